// Automatic recording: per-event exceptions, automatic start and automatic stop.
#include "MurvaneMeetingKit/Detection/AutoRecordPolicies.h"

#include "MurvaneMeetingKit/EventIdentity.h"

#include <QTimeZone>

#include <cmath>

namespace murvane {

namespace AutoRecordOverride {

// Decides whether an event is recorded without a button press, and when automatic recording starts
// and stops. Exceptions live in a map that callers pass in and get back changed, so nothing here
// keeps state between calls. The update functions drop an entry that equals the value it is
// compared with, so a missing entry means falling back to a broader one or to the default. The
// start and stop decisions are ordered checks in which the first that applies names the outcome.
QString occurrenceKey(const QString &eventId, const QDateTime &start)
{
    return EventReminderPlanner::occurrenceKey(eventId, start);
}

bool defaultEnabled(bool globalEnabled, bool isAllDay, EventRSVP rsvp)
{
    return globalEnabled && !isAllDay && rsvp != EventRSVP::declined;
}

// The most specific entry wins: occurrence, then series, then event id. A found entry is final, so
// a stored true records even an all-day or declined event.
bool isAutoRecordEnabled(bool globalEnabled, const AutoRecordOverrides &overrides, const QString &eventId,
                         const std::optional<QString> &seriesId, const std::optional<QDateTime> &start,
                         bool isAllDay, EventRSVP rsvp)
{
    if (start) {
        const auto found = overrides.constFind(occurrenceKey(eventId, *start));
        if (found != overrides.constEnd())
            return *found;
    }
    if (seriesId) {
        const auto found = overrides.constFind(*seriesId);
        if (found != overrides.constEnd())
            return *found;
    }
    const auto found = overrides.constFind(eventId);
    if (found != overrides.constEnd())
        return *found;
    return defaultEnabled(globalEnabled, isAllDay, rsvp);
}

AutoRecordOverrides updatedOverrides(AutoRecordOverrides overrides, const QString &eventId,
                                     const std::optional<QString> &seriesId, const Scope &scope, bool enabled,
                                     bool globalEnabled, bool isAllDay, EventRSVP rsvp)
{
    const QString seriesKey = seriesId.value_or(eventId);
    if (!scope.occurrenceStart) {
        // The bar is part of the prefix so that changing event ab leaves the keys of event abc
        // alone.
        const QString eventPrefix = eventId + u'|';
        const QString seriesPrefix = seriesKey + u'|';
        // Left in place, single-occurrence entries would still win over the new series choice in
        // isAutoRecordEnabled.
        overrides.removeIf([&](const auto &entry) {
            return entry.key().startsWith(eventPrefix) || entry.key().startsWith(seriesPrefix);
        });
        // A leftover entry under the event id would show through once the series entry is removed
        // below.
        if (seriesKey != eventId)
            overrides.remove(eventId);
        const bool inherited = (isAllDay || rsvp == EventRSVP::declined) ? false : globalEnabled;
        if (enabled == inherited)
            overrides.remove(seriesKey);
        else
            overrides.insert(seriesKey, enabled);
        return overrides;
    }
    const QString key = occurrenceKey(eventId, *scope.occurrenceStart);
    // The value this occurrence has without an entry of its own. If the series holds false while
    // the default is true, enabling one occurrence stores true, and disabling it again removes
    // that entry.
    bool inherited = defaultEnabled(globalEnabled, isAllDay, rsvp);
    if (const auto series = overrides.constFind(seriesKey); series != overrides.constEnd())
        inherited = *series;
    else if (const auto event = overrides.constFind(eventId); event != overrides.constEnd())
        inherited = *event;
    if (enabled == inherited)
        overrides.remove(key);
    else
        overrides.insert(key, enabled);
    return overrides;
}

AutoRecordOverrides toggledOverrides(AutoRecordOverrides overrides, const QString &key, bool globalEnabled,
                                     bool isAllDay, EventRSVP rsvp)
{
    const bool byDefault = defaultEnabled(globalEnabled, isAllDay, rsvp);
    // A missing key counts as the default. With a default of true, the first toggle stores false;
    // the second gives true again, so the entry disappears.
    const bool flipped = !overrides.value(key, byDefault);
    if (flipped == byDefault)
        overrides.remove(key);
    else
        overrides.insert(key, flipped);
    return overrides;
}

AutoRecordOverrides prunedOverrides(AutoRecordOverrides overrides, const QDateTime &now)
{
    const QDateTime local = now.toLocalTime();
    // Local midnight in epoch seconds, to match the key suffix; an event from earlier today keeps
    // its entry until the day is over.
    const double cutoff = double(QDateTime(local.date(), QTime(0, 0), local.timeZone()).toMSecsSinceEpoch()) / 1000.0;
    overrides.removeIf([&](const auto &entry) {
        // Searching from the end tolerates bars inside the id. Keys without a bar, or without a
        // number after it, stay. With a cutoff of 1700000000, the suffix 1699999999 is dropped and
        // 1700000000 is kept.
        const qsizetype bar = entry.key().lastIndexOf(u'|');
        if (bar < 0)
            return false;
        bool isNumber = false;
        const double start = entry.key().mid(bar + 1).toDouble(&isNumber);
        return isNumber && start < cutoff;
    });
    return overrides;
}

bool hasOverride(const AutoRecordOverrides &overrides, const QString &key)
{
    return overrides.contains(key);
}

} // namespace AutoRecordOverride

namespace AutostartPolicy {

Outcome decide(bool autoRecordingEnabled, int minutesSinceStart, int maxMinutesAfterStart, bool machineInUse)
{
    if (!autoRecordingEnabled)
        return Outcome::skippedAutoRecordingOff;
    // The limit itself is already too late: with a limit of 10, minute 9 passes and minute 10 is
    // skipped.
    if (minutesSinceStart >= maxMinutesAfterStart)
        return Outcome::skippedTooLateAfterStart;
    return machineInUse ? Outcome::start : Outcome::deferredMachineNotInUse;
}

QString logText(Outcome outcome)
{
    switch (outcome) {
    case Outcome::start:
        return QStringLiteral("starting");
    case Outcome::skippedAutoRecordingOff:
        return QStringLiteral("skipped — auto-recording off");
    case Outcome::skippedTooLateAfterStart:
        return QStringLiteral("skipped — too long after event start");
    case Outcome::deferredMachineNotInUse:
        return QStringLiteral("deferred — screen locked or session not on console");
    }
    return {};
}

} // namespace AutostartPolicy

namespace AutoStopPolicy {

namespace {
// A duration that is not a number counts as below every threshold.
bool atLeast(double value, double threshold)
{
    return !std::isnan(value) && value >= threshold;
}
Outcome armed(Reason reason)
{
    return {Decision::armCountdown, reason};
}
} // namespace

// The order fixes which outcome is reported when several apply: a short recording in cooldown
// yields skippedCooldown. Past the settling check, the released microphone still needs one more
// sign before the countdown is armed.
Outcome decide(const Input &input)
{
    if (!input.autoStopEnabled)
        return {Decision::skippedDisabled};
    if (!input.isMeetingRecording)
        return {Decision::skippedNotAMeeting};
    if (input.userCancelledTwice)
        return {Decision::skippedUserDeclinedTwice};
    if (input.isInCooldown)
        return {Decision::skippedCooldown};
    if (!atLeast(input.recordingDuration, 120))
        return {Decision::skippedTooEarly};
    if (!input.meetingAppReleasedMic)
        return {Decision::skippedMeetingStillLive};
    if (!atLeast(input.micReleasedFor, 30))
        return {Decision::skippedNotSettled};
    if (input.meetingAppGone)
        return armed(input.scheduledEndPassed ? Reason::appGoneAndScheduledEnd : Reason::appGone);
    if (input.scheduledEndPassed)
        return armed(Reason::scheduledEnd);
    // A browser can stay open after its meeting tab ends, so a longer release serves as the extra
    // sign. With no other sign, 45 gives skippedUncorroborated and 60 gives browserTabReleased.
    if (input.isBrowserMeeting && atLeast(input.micReleasedFor, 60))
        return armed(Reason::browserTabReleased);
    return {Decision::skippedUncorroborated};
}

QString Outcome::logText() const
{
    switch (decision) {
    case Decision::armCountdown:
        // The reason is optional, so an outcome built without one yields just the prefix.
        return QStringLiteral("arming countdown — ") + (reason ? rawValue(*reason) : QString());
    case Decision::skippedDisabled:
        return QStringLiteral("skipped — auto-stop off");
    case Decision::skippedNotAMeeting:
        return QStringLiteral("skipped — not a meeting recording");
    case Decision::skippedTooEarly:
        return QStringLiteral("skipped — recording too young");
    case Decision::skippedMeetingStillLive:
        return QStringLiteral("skipped — meeting app still holds the mic");
    case Decision::skippedNotSettled:
        return QStringLiteral("skipped — mic released too recently");
    case Decision::skippedUncorroborated:
        return QStringLiteral("skipped — mic released but nothing corroborates it");
    case Decision::skippedCooldown:
        return QStringLiteral("skipped — cooling down after a cancel");
    case Decision::skippedUserDeclinedTwice:
        return QStringLiteral("skipped — user cancelled twice");
    }
    return {};
}

} // namespace AutoStopPolicy

} // namespace murvane
