// What the import's option pickers, model footnote, processing card and background pill show,
// worked out from the choices and the engines' states: the languages each engine offers, the Whisper
// rows' details, the readiness test of the chosen engine, the footnote line, the processing stages
// and the pill's stage text and percentage. Pure functions; the widgets only draw them.
#pragma once

#include "Murvane/Import/ImportViewModel.h"

#include "MurvaneAPI/ApiLang.h"
#include "MurvaneRecording/AudioFileImporter.h"
#include "MurvaneTranscription/SpeechAnalyzerModelManager.h"
#include "MurvaneTranscription/TranscriptionTypes.h"
#include "MurvaneTranscription/WhisperModelManager.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace murvane {

// The import's own texts by key: the application's tables first, then the import's English texts.
QString importText(const QString &key);

namespace ImportOptions {

using WhisperVariant = WhisperModelManager::ModelVariant;
using WhisperStates = QHash<WhisperVariant, WhisperModelManager::DownloadState>;

// The per-language install state of the on-device speech engine's models, owned by the screen
// that hosts the pickers. Status words: "installed", "not_installed", "downloading", "unknown".
struct SpeechAnalyzerUIState
{
    QSet<QString> languageCodes;
    QMap<QString, QString> statuses;
    std::optional<QString> downloadingLangId;
    int downloadPct = 0;
    friend bool operator==(const SpeechAnalyzerUIState &, const SpeechAnalyzerUIState &) = default;
};

QString statusWord(const SpeechAnalyzerModelManager::ModelStatus &status);

// The languages the language menu lists for an engine.
QList<ApiLang> availableLanguages(TranscriptionProviderOption provider, const QSet<QString> &systemSpeechCodes,
                                  const QSet<QString> &analyzerCodes);
// "English", "Auto-detect" for unknown; each word capitalised.
QString languageTitle(ApiLang language);
QString capitalizedWords(const QString &text);
// The provider and language the engine can run with: automatic detection turns into English for
// the speech engines.
ApiLang normalizedLanguage(TranscriptionProviderOption provider, ApiLang language);

// "Tiny", "~75 MB", ...
QString whisperName(WhisperVariant variant);
QString whisperSizeText(WhisperVariant variant);
// The detail after a Whisper row's name: " ⬇", " · 42%", " · download failed — tap to retry",
// " ⬇ (~500 MB)" or empty once downloaded.
QString whisperDetail(WhisperVariant variant, const WhisperStates &states);
QString whisperRowTitle(WhisperVariant variant, const WhisperStates &states);
QString engineTitle(TranscriptionProviderOption provider, WhisperVariant selected, const WhisperStates &states);
// The name of the on-device speech engine (the speech-analyzer and system-speech choices).
QString speechEngineName();
// The engine an import starts with: the stored choice, except a Whisper choice (automatic too)
// whose model is not installed, which would fail: the on-device speech engine then.
TranscriptionProviderOption defaultProvider(TranscriptionProviderOption stored, WhisperVariant selected,
                                            const WhisperStates &states);
QString speechEngineRowTitle(const SpeechAnalyzerModelManager::ModelStatus &status);
QString speakerTitle(std::optional<int> count);
// Whether the Whisper variant needs a download before it can run (no state, failed, not downloaded).
bool needsWhisperDownload(WhisperVariant variant, const WhisperStates &states);

// The one readiness test of the chosen engine's on-device model.
bool isEngineReady(TranscriptionProviderOption provider, ApiLang language, WhisperVariant selected,
                   const WhisperStates &states, const SpeechAnalyzerModelManager::ModelStatus &analyzerStatus,
                   const QMap<QString, QString> &statuses);

struct FootnoteLine
{
    enum class Indicator { spinner, downloadArrow, warning };
    Indicator indicator = Indicator::downloadArrow;
    QString text;
    friend bool operator==(const FootnoteLine &, const FootnoteLine &) = default;
};
FootnoteLine footnoteLine(TranscriptionProviderOption provider, ApiLang language, const SpeechAnalyzerUIState &state,
                          WhisperVariant selected, const WhisperStates &states);

// The processing card's stages.
enum class Stage { preparing, transcribing, diarizing, merging };
enum class StageStatus { pending, active, done };
StageStatus stageStatus(Stage stage, AudioFileImporter::State::Kind state);
// The transcription's progress, 1 once past it, none before it and after a failure.
std::optional<double> progressValue(const AudioFileImporter::State &state);
// "1:15 elapsed".
QString elapsedText(qint64 seconds);
// A fraction as a whole percentage, truncated; a fraction that is not a number counts as 0.
int percentOf(double fraction, bool clamped);

// The background pill's stage line and percentage.
QString pillStageText(const ImportViewModel::Step &step, const AudioFileImporter::State &state);
std::optional<int> pillPercent(const ImportViewModel::Step &step, const AudioFileImporter::State &state,
                               double audioUploadProgress);

} // namespace ImportOptions

} // namespace murvane
