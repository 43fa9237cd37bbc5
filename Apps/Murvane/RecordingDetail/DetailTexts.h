// The recording detail's texts, looked up in the application's tables.
#pragma once

#include <QString>

namespace murvane::RecordingDetail {

QString detailText(const QString &key);
// A "%lld" key written for a count.
QString detailCountText(const QString &key, qint64 count);

} // namespace murvane::RecordingDetail
