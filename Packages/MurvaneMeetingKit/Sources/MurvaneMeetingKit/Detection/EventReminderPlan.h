// What the helper does when a calendar meeting is about to begin: remind, start the recording
// automatically through the main application, only mark the meeting as handled, or nothing.
#pragma once

#include "MurvaneMeetingKit/Detection/AutoRecordPolicies.h"
#include "MurvaneMeetingKit/EventIdentity.h"
#include "MurvaneMeetingKit/ExchangeRecords.h"

#include <QList>
#include <QStringList>

#include <optional>

namespace murvane::EventReminderPlanner {

struct Input
{
    QList<MenuEventSnapshot> events;
    QDateTime now;
    bool isRecording = false;
    bool eventNotificationsEnabled = false;
    bool autoRecordingEnabled = false;
    bool autoRecordingSnoozed = false;
    AutoRecordOverrides autoRecordOverrides;
    QStringList notifiedEventIds;
    QStringList autorecordingEventIds;
    std::optional<QString> pendingAutostartEventId;
    bool machineInUse = false;
};

struct Decision
{
    enum class Kind { markNotifiedOnly, remind, autostart, none };
    Kind kind = Kind::none;
    std::optional<MenuEventSnapshot> event; // set for every kind but none
    bool operator==(const Decision &) const = default;
};

// Among running and imminent meetings with a conference link, the one that began last.
std::optional<MenuEventSnapshot> candidateEvent(const QList<MenuEventSnapshot> &events, const QDateTime &now);
Decision plan(const Input &input);

} // namespace murvane::EventReminderPlanner
