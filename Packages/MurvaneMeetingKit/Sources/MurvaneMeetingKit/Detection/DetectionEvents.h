// The values that cross between the meeting detection service and its host: the reminder gating
// counters shared by both programs, a reminder request, how a reminder ended, and analytics events
// with the limiter that keeps them from flooding.
#pragma once

#include "MurvanePlatform/Json/EnumTable.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>
#include <variant>

namespace murvane {

struct DetectionGatingState
{
    std::optional<QDateTime> reminderCountDate;
    int reminderCountToday = 0;
    int consecutiveCloseCount = 0;
    std::optional<QDateTime> reminderBackoffUntil;
    bool operator==(const DetectionGatingState &) const = default;
};

struct ReminderRequest
{
    QString appName;
    QString detectedAppKey;
    std::optional<QString> calendarEventTitle;
    double autoDismissDuration = 0;
    bool operator==(const ReminderRequest &) const = default;
};

enum class ReminderDismissReason { dismissed, ignored, started };
MURVANE_ENUM_TABLE(ReminderDismissReason, {ReminderDismissReason::dismissed, "dismissed"},
                   {ReminderDismissReason::ignored, "ignored"}, {ReminderDismissReason::started, "started"})

struct BrowserMeetingDetected
{
    QString detectedAppKey;
    int consecutiveSamples = 0;
    bool operator==(const BrowserMeetingDetected &) const = default;
};
struct VirtualAudioDeviceDetected
{
    QString detectedAppKey;
    QString devicePattern;
    bool operator==(const VirtualAudioDeviceDetected &) const = default;
};
using DetectionAnalyticsEvent = std::variant<BrowserMeetingDetected, VirtualAudioDeviceDetected>;

// At most one accepted report per key and interval.
struct DetectionAnalyticsThrottle
{
    QHash<QString, QDateTime> lastReported;
    double interval = 600;

    // Whether a report for the key may go out now; records it when it may. A clock that went back
    // gives false.
    bool shouldReport(const QString &key, const QDateTime &now);
};

} // namespace murvane
