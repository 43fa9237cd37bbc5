// The English texts of the recording detail's keys, used where the application's tables have none.
#pragma once

#include <QString>

namespace murvane::RecordingDetail {

QString detailText(const QString &key);
// A "%lld" key written for a count.
QString detailCountText(const QString &key, qint64 count);

} // namespace murvane::RecordingDetail
