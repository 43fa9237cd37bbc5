// The remote meeting-detection configuration: reminder timing per meeting application, with fixed
// fallbacks for every optional value and a built-in default. Decoding is all or nothing: any member
// that is missing where required, or of the wrong type anywhere, fails the whole configuration.
#pragma once

#include "MurvanePlatform/Json/EnumTable.h"
#include "MurvanePlatform/Json/JsonCoding.h"

#include <QHash>
#include <QString>

#include <map>
#include <optional>

namespace murvane {

class MeetingDetectionConfigModel
{
public:
    struct DetectionConfig
    {
        double tracking_cooldown = 0;
        double tracking_duration = 0;
        double reminder_cooldown = 0;
        std::optional<double> dismiss_cooldown;
        std::optional<double> ignore_cooldown;
        std::optional<double> switch_app_cooldown;
        std::optional<double> dismiss_user_closed_cooldown;
        std::optional<double> started_cooldown;
        std::optional<double> recording_stop_cooldown;
        std::optional<qint64> daily_reminder_cap;
        std::optional<double> close_backoff_cooldown;

        double dismissCooldown() const { return dismiss_cooldown.value_or(600); }
        double ignoreCooldown() const { return ignore_cooldown.value_or(120); }
        double switchAppCooldown() const { return switch_app_cooldown.value_or(60); }
        double dismissUserClosedCooldown() const { return dismiss_user_closed_cooldown.value_or(dismissCooldown()); }
        double startedCooldown() const { return started_cooldown.value_or(dismissCooldown()); }
        double recordingStopCooldown() const { return recording_stop_cooldown.value_or(dismissCooldown()); }
        qint64 dailyReminderCap() const { return daily_reminder_cap.value_or(5); }
        double closeBackoffCooldown() const { return close_backoff_cooldown.value_or(14400); }

        // The three durations are required; an optional value may be missing or null (its fallback
        // applies), but a value of the wrong type fails the whole configuration.
        static DetectionConfig decode(const json::Decoder &decoder);
        QJsonValue encode() const;
    };

    struct BrowserPatternEntry
    {
        enum class Kind { contains, prefix, regex };

        Kind kind = Kind::contains;
        QString value;

        friend bool operator==(const BrowserPatternEntry &, const BrowserPatternEntry &) = default;
        static BrowserPatternEntry decode(const json::Decoder &decoder);
    };

    DetectionConfig global;
    // Application display name -> its own configuration, or nothing when `global` applies.
    std::map<QString, std::optional<DetectionConfig>> applications;
    std::optional<std::map<QString, QList<BrowserPatternEntry>>> browser_patterns;

    static MeetingDetectionConfigModel decode(const json::Decoder &decoder);
    // The built-in configuration.
    static MeetingDetectionConfigModel defaultConfig();
};

MURVANE_ENUM_TABLE(MeetingDetectionConfigModel::BrowserPatternEntry::Kind,
                   {MeetingDetectionConfigModel::BrowserPatternEntry::Kind::contains, "contains"},
                   {MeetingDetectionConfigModel::BrowserPatternEntry::Kind::prefix, "prefix"},
                   {MeetingDetectionConfigModel::BrowserPatternEntry::Kind::regex, "regex"})

size_t qHash(const MeetingDetectionConfigModel::BrowserPatternEntry &entry, size_t seed = 0);

} // namespace murvane
