// Names, descriptions and language support of the transcription engines.
#include "MurvaneTranscription/ClientTranscriptionEngine.h"

namespace murvane::ClientTranscriptionEngines {

using E = ClientTranscriptionEngine;

// Lenient on purpose of its callers' free-form identifiers: "whisper_base" maps to its engine,
// while "pocketsphinx" is no raw value and gives `unknown`. The result cannot tell a missing
// identifier from an unrecognised one.
ClientTranscriptionEngine engineForIdentifier(const std::optional<QString> &identifier)
{
    if (!identifier)
        return E::unknown;
    return fromRaw<E>(*identifier).value_or(E::unknown);
}

QString displayName(ClientTranscriptionEngine engine)
{
    // There is no default case, so compilers can warn when a new engine has no name here. The
    // empty string after the switch is reached only by a value outside the enum.
    switch (engine) {
    case E::whisperTiny: return QStringLiteral("Whisper Tiny");
    case E::whisperBase: return QStringLiteral("On-device \u2014 Whisper");
    case E::whisperSmall: return QStringLiteral("Whisper Small");
    case E::whisperMedium: return QStringLiteral("Whisper Medium");
    // The two on-device speech engines keep their stored values; what serves them here is pocketsphinx.
    case E::appleSpeech: return QStringLiteral("On-device \u2014 PocketSphinx");
    case E::appleDictation: return QStringLiteral("On-device \u2014 PocketSphinx (whole files)");
    case E::openai: return QStringLiteral("Server \u2014 OpenAI Whisper");
    case E::elevenlabs: return QStringLiteral("Server \u2014 ElevenLabs Scribe");
    case E::mistral: return QStringLiteral("Server \u2014 Mistral Voxtral");
    case E::none: return QStringLiteral("None");
    case E::unknown: return QStringLiteral("Unknown");
    }
    return {};
}

QString subtitle(ClientTranscriptionEngine engine)
{
    switch (engine) {
    case E::whisperTiny:
    case E::whisperBase:
    case E::whisperSmall:
    case E::whisperMedium: return QStringLiteral("Private, runs offline. Wide language coverage with larger models.");
    case E::appleSpeech: return QStringLiteral("On-device, fast. The languages of the installed speech models.");
    case E::appleDictation: return QStringLiteral("Built-in PocketSphinx engine. The languages of the installed speech models.");
    case E::openai: return QStringLiteral("57 languages, reliable accuracy.");
    case E::elevenlabs: return QStringLiteral("99 languages, highest accuracy.");
    case E::mistral: return QStringLiteral("Fast. 9 languages.");
    case E::none:
    case E::unknown: return {};
    }
    return {};
}

namespace {
// Built once on first use (thread-safe static initialisation) and shared afterwards.
const QSet<QString> &dictationCodes()
{
    // Codes are bare language codes without a region, so a tag such as "en-US" is not a member and
    // has to be reduced before a lookup. "yue" is an entry of its own beside "zh".
    static const QSet<QString> codes{"ar", "ca", "cs", "da", "de", "el", "en", "es", "fi", "fr",  "he",
                                     "hi", "hr", "hu", "id", "it", "ja", "ko", "ms", "nl", "no",  "pl",
                                     "pt", "ro", "ru", "sk", "sv", "th", "tr", "uk", "vi", "yue", "zh"};
    return codes;
}
const QSet<QString> &mistralCodes()
{
    // Nine codes, matching the "9 languages" in subtitle(); change the two together.
    static const QSet<QString> codes{"en", "fr", "es", "de", "it", "pt", "nl", "hi", "ar"};
    return codes;
}
} // namespace

LanguageSupport languageSupport(ClientTranscriptionEngine engine)
{
    switch (engine) {
    case E::appleSpeech: return Dynamic{};
    case E::appleDictation: return Restricted{dictationCodes()};
    case E::mistral: return Restricted{mistralCodes()};
    // Covers the Whisper engines, openai and elevenlabs, but also `none` and `unknown`, so Wide
    // does not prove that an engine exists. A new engine lands here silently unless it gets its
    // own case.
    default: return Wide{};
    }
}

bool isServer(ClientTranscriptionEngine engine)
{
    // integrationIdentifier() relies on this list as well: a server engine left out of it would
    // have no integration identifier.
    return engine == E::openai || engine == E::elevenlabs || engine == E::mistral;
}

std::optional<QString> integrationIdentifier(ClientTranscriptionEngine engine)
{
    if (isServer(engine))
        return rawValue(engine);
    return std::nullopt;
}

const QList<ClientTranscriptionEngine> &allCases()
{
    // The `murvane::` qualifier is needed: inside this namespace the plain name finds this
    // function, which is no template.
    static const QList<ClientTranscriptionEngine> cases = murvane::allCases<E>();
    return cases;
}

const QList<ClientTranscriptionEngine> &selectableCases()
{
    // Leaves out the tiny, small and medium Whisper models, appleDictation and the two markers.
    // Those values can still be decoded and displayed.
    static const QList<ClientTranscriptionEngine> cases{E::whisperBase, E::appleSpeech, E::openai, E::elevenlabs,
                                                        E::mistral};
    return cases;
}

ClientTranscriptionEngine decode(const json::Decoder &decoder)
{
    // Unlike engineForIdentifier(), this does not turn an unrecognised string into `unknown`.
    return decodeEnum<E>(decoder);
}

QJsonValue encode(ClientTranscriptionEngine engine)
{
    return rawValue(engine);
}

Authorized::ClientTranscriptionEngine toAuthorized(ClientTranscriptionEngine engine)
{
    // Converting through the string keeps the two enums independent of each other's numbering,
    // which a cast would not. An engine that the other type lacks becomes `unknown`.
    return fromRaw<Authorized::ClientTranscriptionEngine>(rawValue(engine))
            .value_or(Authorized::ClientTranscriptionEngine::unknown);
}

} // namespace murvane::ClientTranscriptionEngines
