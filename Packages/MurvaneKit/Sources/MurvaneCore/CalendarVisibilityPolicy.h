// Which calendars the calendar features show, and whether a typed text is an acceptable e-mail address.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace murvane {

namespace CalendarVisibilityPolicy {

struct LocalCalendar
{
    QString id;
    QString title;
    QString sourceTitle;
    QString sourceId;
    friend bool operator==(const LocalCalendar &, const LocalCalendar &) = default;
};

bool isVisible(const std::optional<QString> &platform, const QString &calendarId, const QSet<QString> &localCalendarIds,
               bool hasLocalAccess);
// The device calendars that stand for the calendar; none when the title is ambiguous across accounts.
QStringList matchingLocalCalendarIds(const QString &title, const QString &sourceTitle, const QList<LocalCalendar> &calendars);

} // namespace CalendarVisibilityPolicy

namespace Email {
bool isValid(const QString &text);
} // namespace Email

} // namespace murvane
