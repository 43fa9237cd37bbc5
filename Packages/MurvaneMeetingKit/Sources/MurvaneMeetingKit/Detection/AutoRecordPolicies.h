// When a recording starts or stops without the user pressing a button: the per-event exceptions to
// automatic recording, the automatic-start decision and the automatic-stop decision. Pure functions.
#pragma once

#include "MurvaneMeetingKit/ExchangeRecords.h"
#include "MurvanePlatform/Json/EnumTable.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

namespace murvane {

// Keys: an occurrence key (id|seconds), a series id, or an event id; true records automatically.
using AutoRecordOverrides = QHash<QString, bool>;

namespace AutoRecordOverride {

struct Scope
{
    // Set for one occurrence, absent for the whole series.
    std::optional<QDateTime> occurrenceStart;
    static Scope occurrence(const QDateTime &start) { return {start}; }
    static Scope series() { return {}; }
};

QString occurrenceKey(const QString &eventId, const QDateTime &start);
bool defaultEnabled(bool globalEnabled, bool isAllDay, EventRSVP rsvp);
bool isAutoRecordEnabled(bool globalEnabled, const AutoRecordOverrides &overrides, const QString &eventId,
                         const std::optional<QString> &seriesId, const std::optional<QDateTime> &start,
                         bool isAllDay, EventRSVP rsvp);
AutoRecordOverrides updatedOverrides(AutoRecordOverrides overrides, const QString &eventId,
                                     const std::optional<QString> &seriesId, const Scope &scope, bool enabled,
                                     bool globalEnabled, bool isAllDay, EventRSVP rsvp);
AutoRecordOverrides toggledOverrides(AutoRecordOverrides overrides, const QString &key, bool globalEnabled,
                                     bool isAllDay, EventRSVP rsvp);
// Drops occurrence entries that started before the local day of `now` began.
AutoRecordOverrides prunedOverrides(AutoRecordOverrides overrides, const QDateTime &now);
bool hasOverride(const AutoRecordOverrides &overrides, const QString &key);

} // namespace AutoRecordOverride

namespace AutostartPolicy {

enum class Outcome { start, skippedAutoRecordingOff, skippedTooLateAfterStart, deferredMachineNotInUse };
Outcome decide(bool autoRecordingEnabled, int minutesSinceStart, int maxMinutesAfterStart, bool machineInUse);
QString logText(Outcome outcome);

} // namespace AutostartPolicy

namespace AutoStopPolicy {

struct Input
{
    bool autoStopEnabled = false;
    double recordingDuration = 0;
    bool isMeetingRecording = false;
    bool meetingAppReleasedMic = false;
    double micReleasedFor = 0;
    bool isBrowserMeeting = false;
    bool meetingAppGone = false;
    bool scheduledEndPassed = false;
    bool isInCooldown = false;
    bool userCancelledTwice = false;
    bool operator==(const Input &) const = default;
};

enum class Reason { appGone, scheduledEnd, appGoneAndScheduledEnd, browserTabReleased };

enum class Decision {
    armCountdown,
    skippedDisabled,
    skippedNotAMeeting,
    skippedTooEarly,
    skippedMeetingStillLive,
    skippedNotSettled,
    skippedUncorroborated,
    skippedCooldown,
    skippedUserDeclinedTwice,
};

struct Outcome
{
    Decision decision = Decision::skippedDisabled;
    std::optional<Reason> reason; // set exactly for armCountdown

    bool armsCountdown() const { return decision == Decision::armCountdown; }
    QString logText() const;
    bool operator==(const Outcome &) const = default;
};

Outcome decide(const Input &input);

} // namespace AutoStopPolicy

MURVANE_ENUM_TABLE(AutoStopPolicy::Reason, {AutoStopPolicy::Reason::appGone, "app_gone"},
                   {AutoStopPolicy::Reason::scheduledEnd, "scheduled_end"},
                   {AutoStopPolicy::Reason::appGoneAndScheduledEnd, "app_gone_and_scheduled_end"},
                   {AutoStopPolicy::Reason::browserTabReleased, "browser_tab_released"})

} // namespace murvane
