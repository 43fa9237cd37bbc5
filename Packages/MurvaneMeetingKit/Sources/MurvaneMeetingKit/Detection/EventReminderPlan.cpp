// The calendar reminder decision of the menu-bar helper.
#include "MurvaneMeetingKit/Detection/EventReminderPlan.h"

#include <algorithm>

namespace murvane::EventReminderPlanner {

namespace {
double secondsFrom(const QDateTime &from, const QDateTime &to)
{
    return double(from.msecsTo(to)) / 1000.0;
}
} // namespace

std::optional<MenuEventSnapshot> candidateEvent(const QList<MenuEventSnapshot> &events, const QDateTime &now)
{
    QList<MenuEventSnapshot> current;
    for (const MenuEventSnapshot &event : events) {
        // An event counts from just under 60 seconds before its start until its end: a 10:00
        // meeting is out at 09:59:00 and in at 09:59:01. Events of 24 hours or longer are dropped
        // even without the all-day flag.
        if (!event.isAllDay && secondsFrom(event.start, event.end) < 86400 && secondsFrom(now, event.start) < 60
            && event.end > now)
            current.append(event);
    }
    // Latest start first; the stable sort keeps events with equal starts in input order.
    std::stable_sort(current.begin(), current.end(),
                     [](const MenuEventSnapshot &a, const MenuEventSnapshot &b) { return a.start > b.start; });
    for (const MenuEventSnapshot &event : std::as_const(current)) {
        if (event.hasConference)
            return event;
    }
    return std::nullopt;
}

Decision plan(const Input &input)
{
    using Kind = Decision::Kind;
    if (input.isRecording || !input.machineInUse)
        return {};
    const std::optional<MenuEventSnapshot> event = candidateEvent(input.events, input.now);
    if (!event)
        return {};
    QStringList aliases = eventIdAliases(event->id);
    if (event->seriesId && *event->seriesId != event->id)
        aliases += eventIdAliases(*event->seriesId);
    // An alias of the event or its series in autorecordingEventIds, alone or combined with this
    // start, ends the plan.
    for (const QString &alias : std::as_const(aliases)) {
        if (input.autorecordingEventIds.contains(alias)
            || input.autorecordingEventIds.contains(occurrenceKey(alias, event->start)))
            return {};
    }
    // An occurrence already notified stays silent, except as the pending autostart from 0 to under
    // 120 seconds after its start, when the steps below may decide again.
    if (input.notifiedEventIds.contains(occurrenceKey(event->id, event->start))) {
        const double sinceStart = secondsFrom(event->start, input.now);
        const bool pendingStart = input.pendingAutostartEventId == event->id && sinceStart >= 0 && sinceStart < 120;
        if (!pendingStart)
            return {};
    }
    if (input.autoRecordingSnoozed)
        return input.eventNotificationsEnabled ? Decision{Kind::markNotifiedOnly, event} : Decision{};
    const bool records = AutoRecordOverride::isAutoRecordEnabled(input.autoRecordingEnabled, input.autoRecordOverrides,
                                                                 event->id, event->seriesId, event->start,
                                                                 event->isAllDay, event->rsvp);
    // The difference is negative before the start, so autostart also covers the last minute before
    // it. At 10:06:59 a 10:00 meeting still starts (419 s); from 10:07:00 it can only be reminded
    // of.
    if (records && secondsFrom(event->start, input.now) < 420)
        return {Kind::autostart, event};
    return input.eventNotificationsEnabled ? Decision{Kind::remind, event} : Decision{};
}

} // namespace murvane::EventReminderPlanner
