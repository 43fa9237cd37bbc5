// The short time texts of a calendar event: the status item's prefix ("In 5m", "Now",
// "10m ago", "20m left", "Finished 3m ago"), the reminder card's countdown, and the shortening
// of titles. Pure functions of their inputs and the time given.
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace murvane::EventTitle {

enum class DisplayMode { short_, medium, full };
// "short", "medium", "full"; any other text is medium.
DisplayMode displayMode(const QString &raw);
// The lead time of a reminder option in minutes; nothing for never, always and unknown texts.
std::optional<int> leadMinutes(const QString &popUpOption);

// The abbreviated duration of whole minutes and larger units ("5m", "1h 30m", "3d"), at most
// `maxUnits` units, smaller units cut off; nothing for a negative interval.
std::optional<QString> countdown(qint64 seconds, int maxUnits);

struct Event
{
    QDateTime start;
    QDateTime end;
    bool isAllDay = false;
};

QString menuBarTimeText(const Event &event, DisplayMode mode, const QString &popUpOption, const QDateTime &now);
QString countdownText(const Event &event, const QString &popUpOption, const QDateTime &now);

// "…" appended, a trailing "..." replaced; empty text and text ending in "…" unchanged.
QString withEllipsis(const QString &text);
// Trimmed, each whitespace character made a space, cut to `length` characters with an ellipsis.
QString shortened(const QString &title, int length);

} // namespace murvane::EventTitle
