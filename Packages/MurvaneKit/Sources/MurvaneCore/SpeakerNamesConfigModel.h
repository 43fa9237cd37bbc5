// The remote configuration for reading participant names out of meeting applications: tuning values
// with fixed fallbacks and bounds, one entry per application and its accessibility reader rules.
// Decoding is all or nothing: a broken member anywhere fails the whole configuration.
#pragma once

#include "MurvanePlatform/Json/EnumTable.h"
#include "MurvanePlatform/Json/JsonCoding.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace murvane {

struct AXMatcher
{
    std::optional<QString> role;
    std::optional<QString> subrole;
    std::optional<QString> identifier;
    std::optional<QString> dom_identifier;
    std::optional<QString> dom_class;
    std::optional<QString> title;
    std::optional<QString> description;

    friend bool operator==(const AXMatcher &, const AXMatcher &) = default;
    // A field of the wrong type fails the matcher: a constraint is never silently dropped.
    static AXMatcher decode(const json::Decoder &decoder);
    QJsonValue encode() const;
};

struct AXReaderRules
{
    enum class Signal { perParticipant, activeSpeaker };
    enum class TextAttribute { title, description, value };

    Signal signal = Signal::perParticipant;
    QList<AXMatcher> container;
    AXMatcher participant;
    QList<TextAttribute> name_attributes;
    std::optional<QString> name_pattern;
    std::optional<QString> speaking_pattern;
    std::optional<AXMatcher> speaking_indicator;
    std::optional<QString> self_pattern;
    std::optional<qint64> max_depth;

    // 25 when absent, otherwise kept within 1 to 40.
    qint64 maxDepth() const;

    friend bool operator==(const AXReaderRules &, const AXReaderRules &) = default;
    static AXReaderRules decode(const json::Decoder &decoder);
    QJsonValue encode() const;
};
MURVANE_ENUM_TABLE(AXReaderRules::Signal, {AXReaderRules::Signal::perParticipant, "per_participant"},
                   {AXReaderRules::Signal::activeSpeaker, "active_speaker"})
MURVANE_ENUM_TABLE(AXReaderRules::TextAttribute, {AXReaderRules::TextAttribute::title, "title"},
                   {AXReaderRules::TextAttribute::description, "description"},
                   {AXReaderRules::TextAttribute::value, "value"})

class SpeakerNamesConfigModel
{
public:
    struct App
    {
        bool enabled = false;
        std::optional<QString> min_app_version;
        std::optional<QString> max_app_version;
        std::optional<AXReaderRules> reader;
        std::optional<bool> pause_when_hidden;

        // Whether the entry applies to the application's version; both bounds inclusive.
        bool allowsVersion(const std::optional<QString> &version) const;

        friend bool operator==(const App &, const App &) = default;
        static App decode(const json::Decoder &decoder);
    };

    bool enabled = false;
    std::optional<qint64> poll_ms;
    std::optional<qint64> lead_compensation_ms;
    std::optional<double> min_named_speech_sec;
    std::optional<double> min_share;
    std::optional<double> min_margin;
    std::optional<QStringList> self_markers;
    std::optional<QStringList> name_markers;
    std::optional<std::map<QString, App>> apps;

    double pollInterval() const;
    double leadCompensation() const;
    double minNamedSpeechSeconds() const;
    double minShare() const;
    double minMargin() const;

    // The enabled entry with reader rules under exactly this key, or nothing.
    std::optional<App> app(const QString &key) const;

    friend bool operator==(const SpeakerNamesConfigModel &, const SpeakerNamesConfigModel &) = default;
    static SpeakerNamesConfigModel decode(const json::Decoder &decoder);
};

} // namespace murvane
