// Coding and descriptions of the transcription vocabulary.
#include "MurvaneTranscription/TranscriptionTypes.h"

namespace murvane {

// Converts word timings and segments to and from JSON, maps provider options to texts and engines,
// and builds the module's error texts. Decoding reads each field by the same key that encoding
// writes, so a key has to change on both sides together. An error composes its whole text in its
// constructor, and a wrapped error's text comes from localizedDescription, which in turn
// recognises the module's own two error types first. That makes nested errors readable down to the
// innermost one.
WordTimingInfo WordTimingInfo::decode(const json::Decoder &decoder)
{
    WordTimingInfo info;
    info.word = decoder.required<QString>(QStringLiteral("word"));
    info.start = decoder.required<double>(QStringLiteral("start"));
    info.end = decoder.required<double>(QStringLiteral("end"));
    info.confidence = decoder.optional<float>(QStringLiteral("confidence"));
    return info;
}

QJsonValue WordTimingInfo::encode() const
{
    QJsonObject object{{QStringLiteral("word"), word}, {QStringLiteral("start"), start}, {QStringLiteral("end"), end}};
    // The key is left out when there is no confidence, not written as null. The float is widened
    // because a JSON number is a double.
    if (confidence)
        object.insert(QStringLiteral("confidence"), double(*confidence));
    return object;
}

// windowStart has no key, so a decoded segment has it empty. Since the defaulted equality compares
// it too, a segment that carried a windowStart does not equal its own decoded copy.
TranscriptSegment TranscriptSegment::decode(const json::Decoder &decoder)
{
    TranscriptSegment segment;
    segment.text = decoder.required<QString>(QStringLiteral("text"));
    segment.timestamp = decoder.required<double>(QStringLiteral("timestamp"));
    segment.duration = decoder.required<double>(QStringLiteral("duration"));
    segment.isFinal = decoder.required<bool>(QStringLiteral("isFinal"));
    segment.channel = requiredEnum<AudioChannel>(decoder, QStringLiteral("channel"));
    segment.language = decoder.optional<QString>(QStringLiteral("language"));
    segment.startTime = decoder.optional<double>(QStringLiteral("startTime"));
    segment.endTime = decoder.optional<double>(QStringLiteral("endTime"));
    segment.words = decoder.optional<QList<WordTimingInfo>>(QStringLiteral("words"));
    return segment;
}

QJsonValue TranscriptSegment::encode() const
{
    QJsonObject object{{QStringLiteral("text"), text},
                       {QStringLiteral("timestamp"), timestamp},
                       {QStringLiteral("duration"), duration},
                       {QStringLiteral("isFinal"), isFinal},
                       {QStringLiteral("channel"), rawValue(channel)}};
    json::put(object, QStringLiteral("language"), language);
    json::put(object, QStringLiteral("startTime"), startTime);
    json::put(object, QStringLiteral("endTime"), endTime);
    json::put(object, QStringLiteral("words"), words);
    return object;
}

std::optional<TranscriptionTier> TranscriptionTiers::fromRaw(int raw)
{
    // The range is checked before the cast, so 2 gives localWhisper while 0 and 4 give nullopt.
    // The bounds repeat the enum's values and have to follow them when a tier is added.
    if (raw >= 1 && raw <= 3)
        return TranscriptionTier(raw);
    return std::nullopt;
}

namespace TranscriptionProviderOptions {

QString subtitle(TranscriptionProviderOption option)
{
    switch (option) {
    case TranscriptionProviderOption::auto_:
        return QStringLiteral("Picks the best model for your device automatically");
    case TranscriptionProviderOption::whisper:
        return QStringLiteral("Fast and accurate, it works entirely offline and is ideal for many languages with larger models");
    case TranscriptionProviderOption::systemSpeech:
        return QStringLiteral("Built-in PocketSphinx engine. Works with the installed language models, requires language selection");
    case TranscriptionProviderOption::speechAnalyzer:
        return QStringLiteral("On-device streaming recognizer (PocketSphinx) for the installed language models");
    }
    // Reached for a value outside the enum; the switch has no default, so the compiler can warn
    // about an option that was not handled.
    return {};
}

bool isAvailable(TranscriptionProviderOption)
{
    // Every provider of this build is compiled in; whether its model is installed is the
    // provider's own availability.
    return true;
}

// Automatic and whisper both report whisperBase, whichever Whisper model size is selected.
ClientTranscriptionEngine engine(TranscriptionProviderOption option)
{
    switch (option) {
    case TranscriptionProviderOption::auto_:
    case TranscriptionProviderOption::whisper: return ClientTranscriptionEngine::whisperBase;
    case TranscriptionProviderOption::systemSpeech:
    case TranscriptionProviderOption::speechAnalyzer: return ClientTranscriptionEngine::unknown;
    }
    return ClientTranscriptionEngine::unknown;
}

// systemSpeech is not offered here, although subtitle and engine still answer for it. The list is
// built on the first call and lives until exit, so the reference stays valid.
const QList<TranscriptionProviderOption> &selectableOptions()
{
    static const QList<TranscriptionProviderOption> options{
            TranscriptionProviderOption::auto_, TranscriptionProviderOption::whisper,
            TranscriptionProviderOption::speechAnalyzer};
    return options;
}

} // namespace TranscriptionProviderOptions

// Tries the two types that carry their own QString description and hands everything else to
// asPlatformError. The casts are on pointers, so a mismatch gives null instead of throwing.
QString localizedDescription(const std::exception &error)
{
    if (auto *transcriber = dynamic_cast<const TranscriberError *>(&error))
        return transcriber->localizedDescription();
    if (auto *start = dynamic_cast<const TranscriberStartError *>(&error))
        return start->localizedDescription();
    return asPlatformError(error).localizedDescription();
}

namespace {
QString underlyingDescription(const ErrorPtr &error)
{
    // A null error gives an empty string, so the caller's text then ends after its colon.
    return error ? localizedDescription(*error) : QString();
}
} // namespace

TranscriberError::TranscriberError(Kind kind, QString text, ErrorPtr underlying)
    : m_kind(kind), m_text(std::move(text)), m_underlying(std::move(underlying))
{
    // The parameters text and underlying were moved from in the initializer list, so the body has
    // to read the members instead.
    switch (kind) {
    case Kind::providerWarmingUp:
        m_description = QStringLiteral("Provider '") + m_text + QStringLiteral("' is still warming up");
        break;
    case Kind::recognitionFailed:
        m_description = QStringLiteral("Speech recognition failed: ") + underlyingDescription(m_underlying);
        break;
    case Kind::modelLoadFailed:
        m_description = QStringLiteral("Failed to load Whisper model: ") + underlyingDescription(m_underlying);
        break;
    case Kind::authorizationDenied:
        m_description = QStringLiteral("Speech recognition authorization was denied");
        break;
    case Kind::providerUnavailable:
        m_description = QStringLiteral("No transcription provider is available");
        break;
    case Kind::modelNotDownloaded:
        m_description = QStringLiteral("Whisper model is not downloaded");
        break;
    case Kind::audioConversionFailed:
        m_description = QStringLiteral("Failed to convert audio to required format");
        break;
    }
    // what() returns a pointer into this array, so the UTF-8 bytes are kept in the object, not
    // made per call. It has to follow the switch that fills m_description.
    m_what = m_description.toUtf8();
}

TranscriberStartError::TranscriberStartError(Kind kind, QString identifier) : m_kind(kind), m_identifier(std::move(identifier))
{
    // The else branch stands for modelNotInstalled; a third kind would get its text unless it had
    // a branch of its own.
    if (kind == Kind::localeNotSupported)
        m_description = QStringLiteral("Locale '") + m_identifier + QStringLiteral("' not supported for on-device transcription");
    else
        m_description = QStringLiteral("Speech model for '") + m_identifier + QStringLiteral("' not installed");
    m_what = m_description.toUtf8();
}

} // namespace murvane
