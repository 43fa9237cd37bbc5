// Decoding, resolved tuning values and the version test of the speaker-names configuration.
#include "MurvaneCore/SpeakerNamesConfigModel.h"

#include "MurvaneCore/RemoteConfigDecoding.h"
#include "MurvaneCore/Version.h"

#include <algorithm>

namespace murvane {

AXMatcher AXMatcher::decode(const json::Decoder &decoder)
{
    AXMatcher matcher;
    matcher.role = decoder.optional<QString>(QStringLiteral("role"));
    matcher.subrole = decoder.optional<QString>(QStringLiteral("subrole"));
    matcher.identifier = decoder.optional<QString>(QStringLiteral("identifier"));
    matcher.dom_identifier = decoder.optional<QString>(QStringLiteral("dom_identifier"));
    matcher.dom_class = decoder.optional<QString>(QStringLiteral("dom_class"));
    matcher.title = decoder.optional<QString>(QStringLiteral("title"));
    matcher.description = decoder.optional<QString>(QStringLiteral("description"));
    return matcher;
}

QJsonValue AXMatcher::encode() const
{
    QJsonObject object;
    json::put(object, QStringLiteral("role"), role);
    json::put(object, QStringLiteral("subrole"), subrole);
    json::put(object, QStringLiteral("identifier"), identifier);
    json::put(object, QStringLiteral("dom_identifier"), dom_identifier);
    json::put(object, QStringLiteral("dom_class"), dom_class);
    json::put(object, QStringLiteral("title"), title);
    json::put(object, QStringLiteral("description"), description);
    return object;
}

QString AXReaderRules::rawValue(Signal signal)
{
    return signal == Signal::perParticipant ? QStringLiteral("per_participant") : QStringLiteral("active_speaker");
}

std::optional<AXReaderRules::Signal> AXReaderRules::signalFromRaw(const QString &raw)
{
    for (Signal signal : {Signal::perParticipant, Signal::activeSpeaker}) {
        if (rawValue(signal) == raw)
            return signal;
    }
    return std::nullopt;
}

QString AXReaderRules::rawValue(TextAttribute attribute)
{
    switch (attribute) {
    case TextAttribute::title: return QStringLiteral("title");
    case TextAttribute::description: return QStringLiteral("description");
    case TextAttribute::value: return QStringLiteral("value");
    }
    return {};
}

std::optional<AXReaderRules::TextAttribute> AXReaderRules::textAttributeFromRaw(const QString &raw)
{
    for (TextAttribute attribute : {TextAttribute::title, TextAttribute::description, TextAttribute::value}) {
        if (rawValue(attribute) == raw)
            return attribute;
    }
    return std::nullopt;
}

qint64 AXReaderRules::maxDepth() const
{
    return max_depth ? std::clamp<qint64>(*max_depth, 1, 40) : 25;
}

namespace speakernames_detail {
struct TextAttributeValue
{
    AXReaderRules::TextAttribute attribute;
    static TextAttributeValue decode(const json::Decoder &decoder)
    {
        const QString raw = decoder.decode<QString>();
        const auto attribute = AXReaderRules::textAttributeFromRaw(raw);
        if (!attribute)
            decoder.throwDataCorrupted(QStringLiteral("Cannot initialize TextAttribute from invalid String value %1").arg(raw));
        return {*attribute};
    }
};
} // namespace speakernames_detail

AXReaderRules AXReaderRules::decode(const json::Decoder &decoder)
{
    AXReaderRules rules;
    const QString signal = decoder.required<QString>(QStringLiteral("signal"));
    const auto parsedSignal = signalFromRaw(signal);
    if (!parsedSignal)
        decoder.nested(QStringLiteral("signal")).throwDataCorrupted(QStringLiteral("Cannot initialize Signal from invalid String value %1").arg(signal));
    rules.signal = *parsedSignal;
    // The container path keeps every step: dropping one would change what the path finds.
    rules.container = decoder.nested(QStringLiteral("container")).decodeArray<AXMatcher>();
    rules.participant = decoder.required<AXMatcher>(QStringLiteral("participant"));
    if (!decoder.contains(QStringLiteral("name_attributes")))
        decoder.required<QJsonValue>(QStringLiteral("name_attributes"));
    // Attribute names this client does not know are left out; the others are tried in order.
    for (const auto &attribute : RemoteConfig::list<speakernames_detail::TextAttributeValue>(decoder, QStringLiteral("name_attributes")).value_or(QList<speakernames_detail::TextAttributeValue>()))
        rules.name_attributes.append(attribute.attribute);
    rules.name_pattern = RemoteConfig::optional<QString>(decoder, QStringLiteral("name_pattern"));
    rules.speaking_pattern = RemoteConfig::optional<QString>(decoder, QStringLiteral("speaking_pattern"));
    rules.speaking_indicator = RemoteConfig::optional<AXMatcher>(decoder, QStringLiteral("speaking_indicator"));
    rules.self_pattern = RemoteConfig::optional<QString>(decoder, QStringLiteral("self_pattern"));
    rules.max_depth = RemoteConfig::optional<qint64>(decoder, QStringLiteral("max_depth"));
    return rules;
}

QJsonValue AXReaderRules::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("signal"), rawValue(signal));
    json::put(object, QStringLiteral("container"), container);
    json::put(object, QStringLiteral("participant"), participant);
    QJsonArray attributes;
    for (TextAttribute attribute : name_attributes)
        attributes.append(rawValue(attribute));
    object.insert(QStringLiteral("name_attributes"), attributes);
    json::put(object, QStringLiteral("name_pattern"), name_pattern);
    json::put(object, QStringLiteral("speaking_pattern"), speaking_pattern);
    json::put(object, QStringLiteral("speaking_indicator"), speaking_indicator);
    json::put(object, QStringLiteral("self_pattern"), self_pattern);
    json::put(object, QStringLiteral("max_depth"), max_depth);
    return object;
}

SpeakerNamesConfigModel::App SpeakerNamesConfigModel::App::decode(const json::Decoder &decoder)
{
    App app;
    app.enabled = decoder.required<bool>(QStringLiteral("enabled"));
    app.min_app_version = RemoteConfig::optional<QString>(decoder, QStringLiteral("min_app_version"));
    app.max_app_version = RemoteConfig::optional<QString>(decoder, QStringLiteral("max_app_version"));
    app.reader = RemoteConfig::optional<AXReaderRules>(decoder, QStringLiteral("reader"));
    app.pause_when_hidden = RemoteConfig::optional<bool>(decoder, QStringLiteral("pause_when_hidden"));
    return app;
}

namespace speakernames_detail {
// The longest leading run of numeric characters and full stops, parsed as a version.
std::optional<Version> leadingVersion(const QString &text)
{
    qsizetype end = 0;
    while (end < text.size() && (text[end].isDigit() || text[end].category() == QChar::Number_Letter
                                 || text[end].category() == QChar::Number_Other || text[end] == QLatin1Char('.')))
        ++end;
    return Version::parse(text.left(end));
}
} // namespace speakernames_detail

bool SpeakerNamesConfigModel::App::allowsVersion(const std::optional<QString> &version) const
{
    if (!min_app_version && !max_app_version)
        return true;
    if (!version)
        return false;
    const auto current = speakernames_detail::leadingVersion(*version);
    if (!current)
        return false;
    if (min_app_version) {
        const auto minimum = speakernames_detail::leadingVersion(*min_app_version);
        if (minimum && *current < *minimum)
            return false;
    }
    if (max_app_version) {
        const auto maximum = speakernames_detail::leadingVersion(*max_app_version);
        if (maximum && *maximum < *current)
            return false;
    }
    return true;
}

double SpeakerNamesConfigModel::pollInterval() const
{
    const double seconds = poll_ms ? double(*poll_ms) / 1000.0 : 0.5;
    return std::clamp(seconds, 0.25, 5.0);
}

double SpeakerNamesConfigModel::leadCompensation() const
{
    const double seconds = lead_compensation_ms ? double(*lead_compensation_ms) / 1000.0 : 0.0;
    return std::clamp(seconds, 0.0, 5.0);
}

double SpeakerNamesConfigModel::minNamedSpeechSeconds() const
{
    return std::max(min_named_speech_sec.value_or(3.0), 0.0);
}

double SpeakerNamesConfigModel::minShare() const
{
    return std::clamp(min_share.value_or(0.5), 0.0, 1.0);
}

double SpeakerNamesConfigModel::minMargin() const
{
    return std::max(min_margin.value_or(1.5), 1.0);
}

std::optional<SpeakerNamesConfigModel::App> SpeakerNamesConfigModel::app(const QString &key) const
{
    if (!apps)
        return std::nullopt;
    const auto it = apps->find(key);
    if (it == apps->end() || !it->second.enabled || !it->second.reader)
        return std::nullopt;
    return it->second;
}

SpeakerNamesConfigModel SpeakerNamesConfigModel::decode(const json::Decoder &decoder)
{
    SpeakerNamesConfigModel model;
    model.enabled = decoder.required<bool>(QStringLiteral("enabled"));
    model.poll_ms = RemoteConfig::optional<qint64>(decoder, QStringLiteral("poll_ms"));
    model.lead_compensation_ms = RemoteConfig::optional<qint64>(decoder, QStringLiteral("lead_compensation_ms"));
    model.min_named_speech_sec = RemoteConfig::optional<double>(decoder, QStringLiteral("min_named_speech_sec"));
    model.min_share = RemoteConfig::optional<double>(decoder, QStringLiteral("min_share"));
    model.min_margin = RemoteConfig::optional<double>(decoder, QStringLiteral("min_margin"));
    if (auto markers = RemoteConfig::list<QString>(decoder, QStringLiteral("self_markers")))
        model.self_markers = QStringList(*markers);
    if (auto markers = RemoteConfig::list<QString>(decoder, QStringLiteral("name_markers")))
        model.name_markers = QStringList(*markers);
    const json::Decoder apps = decoder.nested(QStringLiteral("apps"));
    if (apps.value().isObject())
        model.apps = RemoteConfig::entries<App>(apps);
    else if (!apps.isNull())
        RemoteConfig::IssueCollector::noteTypeMismatch(apps, QStringLiteral("Dictionary"));
    return model;
}

} // namespace murvane
