/*
 * Looks texts up by key and writes a count in place of "%lld".
 */
#include "Murvane/RecordingDetail/DetailTexts.h"

#include "Murvane/Localization/Localization.h"

namespace murvane::RecordingDetail {

QString detailText(const QString &key)
{
    return localized(key);
}

QString detailCountText(const QString &key, qint64 count)
{
    // A text without the marker comes back unchanged.
    return detailText(key).replace(QStringLiteral("%lld"), QString::number(count));
}

} // namespace murvane::RecordingDetail
