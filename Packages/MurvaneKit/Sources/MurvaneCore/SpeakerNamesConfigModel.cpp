// Decoding, resolved tuning values and the version test of the speaker-names configuration.
#include "MurvaneCore/SpeakerNamesConfigModel.h"

#include "MurvaneCore/Version.h"

#include <algorithm>

namespace murvane {

// A missing key leaves its field empty, so an object with none of these keys still decodes, to a
// matcher without constraints. Errors are not caught here and reach whoever decodes the enclosing
// rules.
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

// The keys must stay the same as in decode(). A field added to the struct has to be entered in
// both, or it is lost when a matcher is written and read back.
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

// The limit is applied on reading only: max_depth keeps the decoded number, so encode() writes
// back what was received. A stored 0 gives 1, and 100 gives 40.
qint64 AXReaderRules::maxDepth() const
{
    return max_depth ? std::clamp<qint64>(*max_depth, 1, 40) : 25;
}

namespace speakernames_detail {
// Gives one attribute a decode function of its own, so that the list under "name_attributes" can
// be read element by element through the decoder's list support.
struct TextAttributeValue
{
    AXReaderRules::TextAttribute attribute;
    static TextAttributeValue decode(const json::Decoder &decoder)
    {
        const QString raw = decoder.decode<QString>();
        const auto attribute = fromRaw<AXReaderRules::TextAttribute>(raw);
        // A string outside the enum table, such as "label", is an error rather than a skipped
        // element, and it fails the rules as a whole.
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
    const auto parsedSignal = fromRaw<Signal>(signal);
    // The error is raised on the nested decoder so that its coding path names the "signal" key and
    // not just the object around it.
    if (!parsedSignal)
        decoder.nested(QStringLiteral("signal")).throwDataCorrupted(QStringLiteral("Cannot initialize Signal from invalid String value %1").arg(signal));
    rules.signal = *parsedSignal;
    // The container, participant and name_attributes keys must be present, but an empty list is
    // accepted here; a user of the rules has to cope with no matchers or no attributes.
    rules.container = decoder.required<QList<AXMatcher>>(QStringLiteral("container"));
    rules.participant = decoder.required<AXMatcher>(QStringLiteral("participant"));
    for (const auto &attribute : decoder.required<QList<speakernames_detail::TextAttributeValue>>(QStringLiteral("name_attributes")))
        rules.name_attributes.append(attribute.attribute);
    rules.name_pattern = decoder.optional<QString>(QStringLiteral("name_pattern"));
    rules.speaking_pattern = decoder.optional<QString>(QStringLiteral("speaking_pattern"));
    rules.speaking_indicator = decoder.optional<AXMatcher>(QStringLiteral("speaking_indicator"));
    rules.self_pattern = decoder.optional<QString>(QStringLiteral("self_pattern"));
    rules.max_depth = decoder.optional<qint64>(QStringLiteral("max_depth"));
    return rules;
}

QJsonValue AXReaderRules::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("signal"), rawValue(signal));
    json::put(object, QStringLiteral("container"), container);
    json::put(object, QStringLiteral("participant"), participant);
    QJsonArray attributes;
    // The order of the attributes is kept, and an empty list is written as an empty array, because
    // decode() requires the key.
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

// Only "enabled" is mandatory. An entry without a reader decodes, but
// SpeakerNamesConfigModel::app() will not hand it out.
SpeakerNamesConfigModel::App SpeakerNamesConfigModel::App::decode(const json::Decoder &decoder)
{
    App app;
    app.enabled = decoder.required<bool>(QStringLiteral("enabled"));
    app.min_app_version = decoder.optional<QString>(QStringLiteral("min_app_version"));
    app.max_app_version = decoder.optional<QString>(QStringLiteral("max_app_version"));
    app.reader = decoder.optional<AXReaderRules>(QStringLiteral("reader"));
    app.pause_when_hidden = decoder.optional<bool>(QStringLiteral("pause_when_hidden"));
    return app;
}

namespace speakernames_detail {
// The longest leading run of numeric characters and full stops, parsed as a version.
std::optional<Version> leadingVersion(const QString &text)
{
    // "5.17.11 (34827)" stops at the space and is parsed as "5.17.11", while "v2.0" stops at once
    // and passes an empty text to the parser. Besides decimal digits the run takes letter-like and
    // other numerals, such as Roman numeral characters.
    qsizetype end = 0;
    while (end < text.size() && (text[end].isDigit() || text[end].category() == QChar::Number_Letter
                                 || text[end].category() == QChar::Number_Other || text[end] == QLatin1Char('.')))
        ++end;
    return Version::parse(text.left(end));
}
} // namespace speakernames_detail

bool SpeakerNamesConfigModel::App::allowsVersion(const std::optional<QString> &version) const
{
    // This test comes first so that an entry without bounds applies even when the application's
    // version is unknown.
    if (!min_app_version && !max_app_version)
        return true;
    // Once there is a bound, a version that is missing or cannot be parsed is refused, since it
    // cannot be shown to lie within the range.
    if (!version)
        return false;
    const auto current = speakernames_detail::leadingVersion(*version);
    if (!current)
        return false;
    if (min_app_version) {
        const auto minimum = speakernames_detail::leadingVersion(*min_app_version);
        // A bound that does not parse is passed over and limits nothing, unlike an unreadable
        // current version, which refuses the entry.
        if (minimum && *current < *minimum)
            return false;
    }
    if (max_app_version) {
        const auto maximum = speakernames_detail::leadingVersion(*max_app_version);
        // The operands are swapped so that only the less-than operator is needed; a version equal
        // to the maximum passes.
        if (maximum && *maximum < *current)
            return false;
    }
    return true;
}

double SpeakerNamesConfigModel::pollInterval() const
{
    // Converts milliseconds to seconds, with half a second when the key is absent. A poll_ms of
    // 100 becomes 0.1 and is raised to 0.25, and 10000 becomes 10 and is lowered to 5.
    const double seconds = poll_ms ? double(*poll_ms) / 1000.0 : 0.5;
    return std::clamp(seconds, 0.25, 5.0);
}

double SpeakerNamesConfigModel::leadCompensation() const
{
    const double seconds = lead_compensation_ms ? double(*lead_compensation_ms) / 1000.0 : 0.0;
    // A negative setting counts as no compensation: -200 becomes -0.2 and then 0.
    return std::clamp(seconds, 0.0, 5.0);
}

double SpeakerNamesConfigModel::minNamedSpeechSeconds() const
{
    // Bounded below only: a negative number becomes 0, and a large one is taken as given.
    return std::max(min_named_speech_sec.value_or(3.0), 0.0);
}

double SpeakerNamesConfigModel::minShare() const
{
    // Kept as a fraction from 0 to 1, so 1.2 is read as 1; half when absent.
    return std::clamp(min_share.value_or(0.5), 0.0, 1.0);
}

double SpeakerNamesConfigModel::minMargin() const
{
    // The result does not fall below 1, so a configured 0.8 is read as 1; there is no upper limit.
    return std::max(min_margin.value_or(1.5), 1.0);
}

// Returns a copy of the entry. Neither the model's own enabled flag nor the version bounds are
// looked at here, so a caller has to check enabled and allowsVersion() separately.
std::optional<SpeakerNamesConfigModel::App> SpeakerNamesConfigModel::app(const QString &key) const
{
    if (!apps)
        return std::nullopt;
    const auto it = apps->find(key);
    // An unknown key, a disabled entry and an entry without reader rules look the same to the
    // caller.
    if (it == apps->end() || !it->second.enabled || !it->second.reader)
        return std::nullopt;
    return it->second;
}

SpeakerNamesConfigModel SpeakerNamesConfigModel::decode(const json::Decoder &decoder)
{
    SpeakerNamesConfigModel model;
    // The one mandatory key. The tuning values stay empty when absent, and their fallbacks are
    // applied later by the getters, which keeps "not set" distinct from "set to the fallback".
    model.enabled = decoder.required<bool>(QStringLiteral("enabled"));
    model.poll_ms = decoder.optional<qint64>(QStringLiteral("poll_ms"));
    model.lead_compensation_ms = decoder.optional<qint64>(QStringLiteral("lead_compensation_ms"));
    model.min_named_speech_sec = decoder.optional<double>(QStringLiteral("min_named_speech_sec"));
    model.min_share = decoder.optional<double>(QStringLiteral("min_share"));
    model.min_margin = decoder.optional<double>(QStringLiteral("min_margin"));
    model.self_markers = decoder.optional<QStringList>(QStringLiteral("self_markers"));
    model.name_markers = decoder.optional<QStringList>(QStringLiteral("name_markers"));
    model.apps = decoder.optional<std::map<QString, App>>(QStringLiteral("apps"));
    return model;
}

} // namespace murvane
