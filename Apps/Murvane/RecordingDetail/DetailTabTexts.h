// The English texts of the detail tabs' keys, used where the application's tables have none.
#pragma once

#include <QString>

namespace murvane::RecordingDetail {

QString tabText(const QString &key);
// A one-integer format ("%1" or "%lld") filled with the count.
QString tabCountText(const QString &key, qint64 count);

} // namespace murvane::RecordingDetail
