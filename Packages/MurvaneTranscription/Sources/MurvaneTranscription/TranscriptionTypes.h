// The vocabulary of transcription: segments and word timings, audio channels, provider choices and
// tiers, and the two error types of the module.
#pragma once

#include "MurvaneAPI/Coding.h"
#include "MurvaneLog/MurvaneError.h"
#include "MurvaneTranscription/ClientTranscriptionEngine.h"

#include <QList>
#include <QString>

#include <compare>
#include <exception>
#include <optional>

namespace murvane {

// Which of the two recorded streams a piece of audio or a segment belongs to.
enum class AudioChannel { microphone, system };
MURVANE_ENUM_TABLE(AudioChannel, {AudioChannel::microphone, "microphone"}, {AudioChannel::system, "system"})

inline size_t qHash(AudioChannel channel, size_t seed = 0)
{
    return ::qHash(int(channel), seed);
}

// Timing of one recognised word, on the recording's timeline.
struct WordTimingInfo
{
    QString word;
    double start = 0;
    double end = 0;
    std::optional<float> confidence;

    static WordTimingInfo decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const WordTimingInfo &, const WordTimingInfo &) = default;
};

// One piece of recognised speech. All times are on the recording's timeline: the time inside the
// audio file plus the file's start on that timeline.
struct TranscriptSegment
{
    QString text;
    double timestamp = 0;
    double duration = 0;
    bool isFinal = false;
    AudioChannel channel = AudioChannel::microphone;
    std::optional<QString> language;
    std::optional<double> startTime;
    std::optional<double> endTime;
    std::optional<QList<WordTimingInfo>> words;
    // Where the decoding window that heard the segment began, on the same timeline (Whisper's
    // 30 s windows); kept in memory only, never coded.
    std::optional<double> windowStart;

    static TranscriptSegment decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const TranscriptSegment &, const TranscriptSegment &) = default;
};

// The priority under which a provider is registered with the manager; lower comes first.
enum class TranscriptionTier { system = 1, localWhisper = 2, serverStreaming = 3 };

namespace TranscriptionTiers {
[[nodiscard]] inline int rawValue(TranscriptionTier tier)
{
    return int(tier);
}
[[nodiscard]] std::optional<TranscriptionTier> fromRaw(int raw);
} // namespace TranscriptionTiers

// The user's choice of provider, stored under the preference "transcriptionProvider".
enum class TranscriptionProviderOption { auto_, whisper, systemSpeech, speechAnalyzer };
MURVANE_ENUM_TABLE(TranscriptionProviderOption, {TranscriptionProviderOption::auto_, "auto"},
                   {TranscriptionProviderOption::whisper, "whisper"},
                   {TranscriptionProviderOption::systemSpeech, "system_speech"},
                   {TranscriptionProviderOption::speechAnalyzer, "speech_analyzer"})

namespace TranscriptionProviderOptions {
inline const QString preferenceKey = QStringLiteral("transcriptionProvider");
[[nodiscard]] QString subtitle(TranscriptionProviderOption option);
[[nodiscard]] bool isAvailable(TranscriptionProviderOption option);
// The engine the option corresponds to. Options served by our pocketsphinx engines give `unknown`:
// the backend's engine names describe engines this build does not have.
[[nodiscard]] ClientTranscriptionEngine engine(TranscriptionProviderOption option);
[[nodiscard]] const QList<TranscriptionProviderOption> &selectableOptions();
} // namespace TranscriptionProviderOptions

// The errors of the providers and the manager.
class TranscriberError : public std::exception
{
public:
    enum class Kind {
        providerWarmingUp,
        recognitionFailed,
        modelLoadFailed,
        authorizationDenied,
        providerUnavailable,
        modelNotDownloaded,
        audioConversionFailed
    };

    static TranscriberError providerWarmingUp(const QString &name) { return {Kind::providerWarmingUp, name, {}}; }
    static TranscriberError recognitionFailed(ErrorPtr error)
    {
        return {Kind::recognitionFailed, {}, std::move(error)};
    }
    static TranscriberError modelLoadFailed(ErrorPtr error) { return {Kind::modelLoadFailed, {}, std::move(error)}; }
    static TranscriberError authorizationDenied() { return {Kind::authorizationDenied, {}, {}}; }
    static TranscriberError providerUnavailable() { return {Kind::providerUnavailable, {}, {}}; }
    static TranscriberError modelNotDownloaded() { return {Kind::modelNotDownloaded, {}, {}}; }
    static TranscriberError audioConversionFailed() { return {Kind::audioConversionFailed, {}, {}}; }

    Kind kind() const { return m_kind; }
    // The provider name of providerWarmingUp.
    const QString &text() const { return m_text; }
    // The underlying error of recognitionFailed and modelLoadFailed.
    const ErrorPtr &underlyingError() const { return m_underlying; }
    const QString &localizedDescription() const { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    TranscriberError(Kind kind, QString text, ErrorPtr underlying);
    Kind m_kind;
    QString m_text;
    ErrorPtr m_underlying;
    QString m_description;
    QByteArray m_what;
};

// Errors of the locale checks before a start.
class TranscriberStartError : public std::exception
{
public:
    enum class Kind { localeNotSupported, modelNotInstalled };

    static TranscriberStartError localeNotSupported(const QString &identifier)
    {
        return {Kind::localeNotSupported, identifier};
    }
    static TranscriberStartError modelNotInstalled(const QString &identifier)
    {
        return {Kind::modelNotInstalled, identifier};
    }

    Kind kind() const { return m_kind; }
    const QString &identifier() const { return m_identifier; }
    const QString &localizedDescription() const { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    TranscriberStartError(Kind kind, QString identifier);
    Kind m_kind;
    QString m_identifier;
    QString m_description;
    QByteArray m_what;
};

// The readable description of any error, as logs and error texts show it.
[[nodiscard]] QString localizedDescription(const std::exception &error);

} // namespace murvane
