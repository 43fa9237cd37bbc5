// Decoding and the built-in default of the meeting-detection configuration.
#include "MurvaneCore/MeetingDetectionConfigModel.h"

#include "MurvaneCore/RemoteConfigDecoding.h"

namespace murvane {

using DetectionConfig = MeetingDetectionConfigModel::DetectionConfig;
using BrowserPatternEntry = MeetingDetectionConfigModel::BrowserPatternEntry;

DetectionConfig DetectionConfig::decode(const json::Decoder &decoder)
{
    DetectionConfig config;
    config.tracking_cooldown = decoder.required<double>(QStringLiteral("tracking_cooldown"));
    config.tracking_duration = decoder.required<double>(QStringLiteral("tracking_duration"));
    config.reminder_cooldown = decoder.required<double>(QStringLiteral("reminder_cooldown"));
    config.dismiss_cooldown = RemoteConfig::optional<double>(decoder, QStringLiteral("dismiss_cooldown"));
    config.ignore_cooldown = RemoteConfig::optional<double>(decoder, QStringLiteral("ignore_cooldown"));
    config.switch_app_cooldown = RemoteConfig::optional<double>(decoder, QStringLiteral("switch_app_cooldown"));
    config.dismiss_user_closed_cooldown = RemoteConfig::optional<double>(decoder, QStringLiteral("dismiss_user_closed_cooldown"));
    config.started_cooldown = RemoteConfig::optional<double>(decoder, QStringLiteral("started_cooldown"));
    config.recording_stop_cooldown = RemoteConfig::optional<double>(decoder, QStringLiteral("recording_stop_cooldown"));
    config.daily_reminder_cap = RemoteConfig::optional<qint64>(decoder, QStringLiteral("daily_reminder_cap"));
    config.close_backoff_cooldown = RemoteConfig::optional<double>(decoder, QStringLiteral("close_backoff_cooldown"));
    return config;
}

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

QString BrowserPatternEntry::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::contains: return QStringLiteral("contains");
    case Kind::prefix: return QStringLiteral("prefix");
    case Kind::regex: return QStringLiteral("regex");
    }
    return {};
}

std::optional<BrowserPatternEntry::Kind> BrowserPatternEntry::kindFromRaw(const QString &raw)
{
    for (Kind kind : {Kind::contains, Kind::prefix, Kind::regex}) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

BrowserPatternEntry BrowserPatternEntry::decode(const json::Decoder &decoder)
{
    BrowserPatternEntry entry;
    entry.value = decoder.required<QString>(QStringLiteral("value"));
    if (const auto raw = decoder.optional<QString>(QStringLiteral("kind"))) {
        const auto kind = kindFromRaw(*raw);
        if (!kind)
            decoder.nested(QStringLiteral("kind")).throwDataCorrupted(QStringLiteral("Cannot initialize Kind from invalid String value %1").arg(*raw));
        entry.kind = *kind;
    }
    return entry;
}

size_t qHash(const BrowserPatternEntry &entry, size_t seed)
{
    return qHashMulti(seed, BrowserPatternEntry::rawValue(entry.kind), entry.value);
}

MeetingDetectionConfigModel MeetingDetectionConfigModel::decode(const json::Decoder &decoder)
{
    MeetingDetectionConfigModel model;
    model.global = decoder.required<DetectionConfig>(QStringLiteral("global"));

    // An application entry that cannot be read is kept as listed, timed with `global`.
    const json::Decoder applications = decoder.nested(QStringLiteral("applications"));
    if (applications.value().isObject()) {
        for (const QString &name : applications.keys()) {
            const json::Decoder entry = applications.nested(name);
            if (entry.isNull()) {
                model.applications.emplace(name, std::nullopt);
                continue;
            }
            try {
                model.applications.emplace(name, entry.decode<DetectionConfig>());
            } catch (const json::DecodingError &error) {
                RemoteConfig::IssueCollector::note(error);
                model.applications.emplace(name, std::nullopt);
            }
        }
    } else if (!applications.isNull()) {
        RemoteConfig::IssueCollector::noteTypeMismatch(applications, QStringLiteral("Dictionary"));
    }

    const json::Decoder patterns = decoder.nested(QStringLiteral("browser_patterns"));
    if (patterns.value().isObject()) {
        std::map<QString, QList<BrowserPatternEntry>> table;
        for (const QString &name : patterns.keys()) {
            if (auto list = RemoteConfig::list<BrowserPatternEntry>(patterns, name))
                table.emplace(name, *list);
        }
        model.browser_patterns = std::move(table);
    } else if (!patterns.isNull()) {
        RemoteConfig::IssueCollector::noteTypeMismatch(patterns, QStringLiteral("Dictionary"));
    }
    return model;
}

MeetingDetectionConfigModel MeetingDetectionConfigModel::defaultConfig()
{
    static const MeetingDetectionConfigModel builtIn = [] {
        MeetingDetectionConfigModel model;
        model.global.tracking_cooldown = 30;
        model.global.tracking_duration = 5;
        model.global.reminder_cooldown = 15;
        model.global.dismiss_cooldown = 600;
        model.global.ignore_cooldown = 120;
        model.global.switch_app_cooldown = 60;
        model.global.dismiss_user_closed_cooldown = 900;
        model.global.started_cooldown = 30;
        model.global.recording_stop_cooldown = 30;
        model.global.daily_reminder_cap = 5;
        model.global.close_backoff_cooldown = 14400;
        model.applications.emplace(QStringLiteral("FaceTime"), std::nullopt);
        model.applications.emplace(QStringLiteral("slack"), std::nullopt);
        return model;
    }();
    return builtIn;
}

} // namespace murvane
