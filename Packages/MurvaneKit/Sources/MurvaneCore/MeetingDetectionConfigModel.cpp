// Decoding and the built-in default of the meeting-detection configuration.
#include "MurvaneCore/MeetingDetectionConfigModel.h"


namespace murvane {

using DetectionConfig = MeetingDetectionConfigModel::DetectionConfig;
using BrowserPatternEntry = MeetingDetectionConfigModel::BrowserPatternEntry;

// Keys are spelled exactly like the members and must stay in step with encode(). The three
// required reads give up on the whole object when a key is absent, so no partly filled config is
// returned.
DetectionConfig DetectionConfig::decode(const json::Decoder &decoder)
{
    DetectionConfig config;
    config.tracking_cooldown = decoder.required<double>(QStringLiteral("tracking_cooldown"));
    config.tracking_duration = decoder.required<double>(QStringLiteral("tracking_duration"));
    config.reminder_cooldown = decoder.required<double>(QStringLiteral("reminder_cooldown"));
    // Absent values stay empty here instead of being filled in, because some fallbacks depend on
    // another member: with dismiss_cooldown at 300 and no started_cooldown, startedCooldown()
    // gives 300, not 600.
    config.dismiss_cooldown = decoder.optional<double>(QStringLiteral("dismiss_cooldown"));
    config.ignore_cooldown = decoder.optional<double>(QStringLiteral("ignore_cooldown"));
    config.switch_app_cooldown = decoder.optional<double>(QStringLiteral("switch_app_cooldown"));
    config.dismiss_user_closed_cooldown = decoder.optional<double>(QStringLiteral("dismiss_user_closed_cooldown"));
    config.started_cooldown = decoder.optional<double>(QStringLiteral("started_cooldown"));
    config.recording_stop_cooldown = decoder.optional<double>(QStringLiteral("recording_stop_cooldown"));
    config.daily_reminder_cap = decoder.optional<qint64>(QStringLiteral("daily_reminder_cap"));
    config.close_backoff_cooldown = decoder.optional<double>(QStringLiteral("close_backoff_cooldown"));
    return config;
}

// Hands over the members as stored, not the results of the fallback accessors, so a fallback is
// never written out as if it had been configured.
QJsonValue DetectionConfig::encode() const
{
    QJsonObject object;
    json::put(object, QStringLiteral("tracking_cooldown"), tracking_cooldown);
    json::put(object, QStringLiteral("tracking_duration"), tracking_duration);
    json::put(object, QStringLiteral("reminder_cooldown"), reminder_cooldown);
    json::put(object, QStringLiteral("dismiss_cooldown"), dismiss_cooldown);
    json::put(object, QStringLiteral("ignore_cooldown"), ignore_cooldown);
    json::put(object, QStringLiteral("switch_app_cooldown"), switch_app_cooldown);
    json::put(object, QStringLiteral("dismiss_user_closed_cooldown"), dismiss_user_closed_cooldown);
    json::put(object, QStringLiteral("started_cooldown"), started_cooldown);
    json::put(object, QStringLiteral("recording_stop_cooldown"), recording_stop_cooldown);
    json::put(object, QStringLiteral("daily_reminder_cap"), daily_reminder_cap);
    json::put(object, QStringLiteral("close_backoff_cooldown"), close_backoff_cooldown);
    return object;
}

BrowserPatternEntry BrowserPatternEntry::decode(const json::Decoder &decoder)
{
    BrowserPatternEntry entry;
    entry.value = decoder.required<QString>(QStringLiteral("value"));
    // Without a "kind" the entry keeps the member's initial value, contains. A name that is
    // present but not in the enum table is an error and does not fall back to contains.
    if (const auto raw = decoder.optional<QString>(QStringLiteral("kind"))) {
        const auto kind = fromRaw<Kind>(*raw);
        // The nested decoder ties the error to the "kind" key. The dereference below relies on
        // this call throwing.
        if (!kind)
            decoder.nested(QStringLiteral("kind")).throwDataCorrupted(QStringLiteral("Cannot initialize Kind from invalid String value %1").arg(*raw));
        entry.kind = *kind;
    }
    return entry;
}

// Covers the same two members that the defaulted operator== compares, so equal entries get equal
// hashes.
size_t qHash(const BrowserPatternEntry &entry, size_t seed)
{
    return qHashMulti(seed, rawValue(entry.kind), entry.value);
}

MeetingDetectionConfigModel MeetingDetectionConfigModel::decode(const json::Decoder &decoder)
{
    MeetingDetectionConfigModel model;
    model.global = decoder.required<DetectionConfig>(QStringLiteral("global"));

    // A null entry lists the application without its own timing; any entry that does not decode
    // fails the whole configuration.
    model.applications = decoder.required<std::map<QString, std::optional<DetectionConfig>>>(QStringLiteral("applications"));
    // Stays nullopt when the key is absent, which differs from a present but empty map; readers
    // must check before using it.
    model.browser_patterns = decoder.optional<std::map<QString, QList<BrowserPatternEntry>>>(QStringLiteral("browser_patterns"));
    return model;
}

MeetingDetectionConfigModel MeetingDetectionConfigModel::defaultConfig()
{
    static const MeetingDetectionConfigModel builtIn = [] {
        MeetingDetectionConfigModel model;
        model.global.tracking_cooldown = 30;
        model.global.tracking_duration = 5;
        model.global.reminder_cooldown = 15;
        // This value and those for ignore, switch_app, the daily cap and close_backoff equal the
        // accessors' fallbacks, so a change to one side needs the same change on the other.
        model.global.dismiss_cooldown = 600;
        model.global.ignore_cooldown = 120;
        model.global.switch_app_cooldown = 60;
        // Unset, this and the next two would follow dismissCooldown() and give 600 instead of 900,
        // 30 and 30.
        model.global.dismiss_user_closed_cooldown = 900;
        model.global.started_cooldown = 30;
        model.global.recording_stop_cooldown = 30;
        model.global.daily_reminder_cap = 5;
        model.global.close_backoff_cooldown = 14400;
        // Map keys compare case-sensitively, so "slack" and "Slack" would be separate entries.
        model.applications.emplace(QStringLiteral("FaceTime"), std::nullopt);
        model.applications.emplace(QStringLiteral("slack"), std::nullopt);
        return model;
    }();
    // Returned by value: callers may alter their copy without touching the shared instance, which
    // is built once on first use.
    return builtIn;
}

} // namespace murvane
