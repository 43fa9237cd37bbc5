/*
 * Finds a tab's text by key and fills counts into it; tabCountText goes through tabText, so its
 * lookups share the same fallback to detailText.
 */
#include "Murvane/RecordingDetail/DetailTabTexts.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/RecordingDetail/DetailTexts.h"

namespace murvane::RecordingDetail {

QString tabText(const QString &key)
{
    const QString text = localized(key);
    return text != key ? text : detailText(key);
}

QString tabCountText(const QString &key, qint64 count)
{
    // One of a thing has its own text where there is one ("1 speaker", not "1 speakers").
    const QString oneKey = key + QStringLiteral(".one");
    const QString one = count == 1 ? tabText(oneKey) : QString();
    // For a count of 1 and the key "speakers", "speakers.one" is tried first; if the lookup hands
    // that key back, there is no such text and the general one serves.
    QString text = count == 1 && one != oneKey ? one : tabText(key);
    const QString number = QString::number(count);
    if (text.contains(QLatin1String("%lld")))
        return text.replace(QStringLiteral("%lld"), number);
    if (text.contains(QLatin1String("%@")))
        return text.replace(QStringLiteral("%@"), number);
    return text.contains(QLatin1String("%1")) ? text.arg(number) : text;
}

} // namespace murvane::RecordingDetail
