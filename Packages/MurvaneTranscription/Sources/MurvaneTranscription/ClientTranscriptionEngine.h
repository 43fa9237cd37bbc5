// The engines that produce a recording's transcript: on-device engines, server engines and the two
// markers `none` and `unknown`.
#pragma once

#include "MurvaneAPI/Authorized/AuthorizedRecordingIdentifiers.h"
#include "MurvaneAPI/Coding.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <variant>

namespace murvane {

enum class ClientTranscriptionEngine {
    whisperTiny,
    whisperBase,
    whisperSmall,
    whisperMedium,
    appleSpeech,
    appleDictation,
    openai,
    elevenlabs,
    mistral,
    none,
    unknown
};

MURVANE_ENUM_TABLE(ClientTranscriptionEngine, {ClientTranscriptionEngine::whisperTiny, "whisper_tiny"},
                   {ClientTranscriptionEngine::whisperBase, "whisper_base"},
                   {ClientTranscriptionEngine::whisperSmall, "whisper_small"},
                   {ClientTranscriptionEngine::whisperMedium, "whisper_medium"},
                   {ClientTranscriptionEngine::appleSpeech, "apple_speech"},
                   {ClientTranscriptionEngine::appleDictation, "apple_dictation"},
                   {ClientTranscriptionEngine::openai, "openai"},
                   {ClientTranscriptionEngine::elevenlabs, "elevenlabs"},
                   {ClientTranscriptionEngine::mistral, "mistral"},
                   {ClientTranscriptionEngine::none, "none"},
                   {ClientTranscriptionEngine::unknown, "unknown"})

namespace ClientTranscriptionEngines {

// Which languages an engine handles.
struct Restricted
{
    QSet<QString> codes;
    friend bool operator==(const Restricted &, const Restricted &) = default;
};
struct Wide
{
    friend bool operator==(const Wide &, const Wide &) = default;
};
// Depends on the language models installed on this device.
struct Dynamic
{
    friend bool operator==(const Dynamic &, const Dynamic &) = default;
};
using LanguageSupport = std::variant<Restricted, Wide, Dynamic>;

// `unknown` for a missing identifier or one that is no raw value.
[[nodiscard]] ClientTranscriptionEngine engineForIdentifier(const std::optional<QString> &identifier);
[[nodiscard]] QString displayName(ClientTranscriptionEngine engine);
[[nodiscard]] QString subtitle(ClientTranscriptionEngine engine);
[[nodiscard]] LanguageSupport languageSupport(ClientTranscriptionEngine engine);
[[nodiscard]] bool isServer(ClientTranscriptionEngine engine);
// "openai", "elevenlabs", "mistral" for the server engines; nothing otherwise.
[[nodiscard]] std::optional<QString> integrationIdentifier(ClientTranscriptionEngine engine);
[[nodiscard]] const QList<ClientTranscriptionEngine> &allCases();
[[nodiscard]] const QList<ClientTranscriptionEngine> &selectableCases();

// Strict JSON coding: a single string that must be one of the eleven raw values.
[[nodiscard]] ClientTranscriptionEngine decode(const json::Decoder &decoder);
[[nodiscard]] QJsonValue encode(ClientTranscriptionEngine engine);

// The backend client's copy of the type, through the wire value.
[[nodiscard]] Authorized::ClientTranscriptionEngine toAuthorized(ClientTranscriptionEngine engine);

} // namespace ClientTranscriptionEngines

} // namespace murvane
