// The calendar visibility rule and the e-mail check.
#include "MurvaneCore/CalendarVisibilityPolicy.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace murvane {

bool CalendarVisibilityPolicy::isVisible(const std::optional<QString> &platform, const QString &calendarId,
                                         const QSet<QString> &localCalendarIds, bool hasLocalAccess)
{
    if (!platform || platform->toLower() != QLatin1String("apple"))
        return true;
    return hasLocalAccess ? localCalendarIds.contains(calendarId) : true;
}

QStringList CalendarVisibilityPolicy::matchingLocalCalendarIds(const QString &title, const QString &sourceTitle,
                                                               const QList<LocalCalendar> &calendars)
{
    const QString key = title.toLower() + QLatin1Char('|') + sourceTitle.toLower();
    QStringList ids;
    QSet<QString> sources;
    for (const LocalCalendar &calendar : calendars) {
        if (calendar.title.toLower() + QLatin1Char('|') + calendar.sourceTitle.toLower() != key)
            continue;
        ids.append(calendar.id);
        sources.insert(calendar.sourceId);
    }
    return sources.size() >= 2 ? QStringList() : ids;
}

namespace email_detail {
qsizetype characterCount(const QString &text)
{
    qsizetype count = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}
} // namespace email_detail

bool Email::isValid(const QString &input)
{
    const QString text = input.trimmed();
    const qsizetype length = email_detail::characterCount(text);
    if (text.isEmpty() || length > 254)
        return false;
    const QStringList parts = text.split(QLatin1Char('@'));
    if (parts.size() != 2)
        return false;
    const QString &local = parts[0];
    const QString &domain = parts[1];
    if (local.isEmpty() || email_detail::characterCount(local) > 64 || domain.isEmpty())
        return false;
    if (local.startsWith(QLatin1Char('.')) || local.endsWith(QLatin1Char('.')) || local.contains(QStringLiteral("..")))
        return false;
    if (domain.startsWith(QLatin1Char('.')) || domain.endsWith(QLatin1Char('.')) || domain.contains(QStringLiteral("..")))
        return false;
    for (const QString &label : domain.split(QLatin1Char('.'))) {
        if (label.isEmpty() || label.startsWith(QLatin1Char('-')) || label.endsWith(QLatin1Char('-')))
            return false;
    }
    static const QRegularExpression pattern(QStringLiteral(
        "^[A-Za-z0-9._%+\\-]+@[A-Za-z0-9](?:[A-Za-z0-9\\-]*[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9\\-]*[A-Za-z0-9])?)*\\.[A-Za-z]{2,64}$"));
    return pattern.match(text).hasMatch();
}

} // namespace murvane
