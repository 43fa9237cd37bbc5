// The import's option rows, readiness, footnote, processing stages and pill texts.
#include "Murvane/Import/ImportOptions.h"

#include "Murvane/Localization/Localization.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace murvane {

// Turns the import's choices and engine states into the texts, flags and numbers that its widgets
// show. Callers pass in the provider, language, Whisper variant and state maps, and the functions
// keep nothing between calls apart from one constant text table. The provider decides the path:
// the Whisper choices are judged by the download state of the selected variant, the speech
// analyzer by its overall status together with a status word per language. The processing card and
// the pill are worked out from the importer's state and the view model's step. Shown texts are
// partly looked up by key through the application's tables, with English as the fallback, and
// partly written here in English.
QString importText(const QString &key)
{
    // Built once, on the first call, and constant afterwards. Placeholders such as %1 stay in the
    // returned text, and the caller fills them with arg(), so a changed text has to keep the
    // placeholders its callers fill.
    static const QHash<QString, QString> english{
            {QStringLiteral("import.default_filename"), QStringLiteral("Imported audio")},
            {QStringLiteral("import.diarization_low_confidence.title"), QStringLiteral("Speakers may be mixed up")},
            {QStringLiteral("import.diarization_low_confidence.detail"),
             QStringLiteral(
                     "We could not tell %1 voices apart with confidence. Check who said what before you upload.")},
            {QStringLiteral("import.diarization_low_confidence.detail.one"),
             QStringLiteral("We found one voice, but we are not sure no one else speaks. Check who said what before "
                            "you upload.")},
            {QStringLiteral("import.action.minimize"), QStringLiteral("Minimize")},
            {QStringLiteral("import.action.continue_background"), QStringLiteral("Continue in the background")},
            {QStringLiteral("import.action.cancel_upload"), QStringLiteral("Cancel upload")},
            {QStringLiteral("import.toast.busy"), QStringLiteral("Another import is still running")},
            {QStringLiteral("import.toast.expand"), QStringLiteral("Show")},
            {QStringLiteral("import.toast.transcribing"), QStringLiteral("Transcribing…")},
            {QStringLiteral("import.toast.uploading"), QStringLiteral("Uploading…")},
            {QStringLiteral("import.toast.finalizing"), QStringLiteral("Finishing…")},
            {QStringLiteral("import.uploading.creating"), QStringLiteral("Creating the recording")},
            {QStringLiteral("import.uploading.creating.subtitle"), QStringLiteral("Setting up your note…")},
            {QStringLiteral("import.uploading.audio"), QStringLiteral("Uploading the audio")},
            {QStringLiteral("import.uploading.audio.subtitle"), QStringLiteral("Sending the audio file to Murvane…")},
            {QStringLiteral("import.uploading.finalizing"), QStringLiteral("Finishing up")},
            {QStringLiteral("import.uploading.finalizing.subtitle"),
             QStringLiteral("Sending the transcript for your AI notes…")},
            {QStringLiteral("import.review.title"), QStringLiteral("Title")},
            {QStringLiteral("import.review.speaker_name"), QStringLiteral("Speaker name")},
            {QStringLiteral("import.review.segment_count"), QStringLiteral("%1 segments")},
            {QStringLiteral("import.review.segment_count.one"), QStringLiteral("%1 segment")},
            {QStringLiteral("import.review.upload"), QStringLiteral("Upload")},
            {QStringLiteral("import.review.copy_markdown"), QStringLiteral("Copy Markdown")},
            {QStringLiteral("import.segment.no_speaker"), QStringLiteral("No speaker")},
            {QStringLiteral("import.segment.add_speaker"), QStringLiteral("Add speaker")},
            {QStringLiteral("import.speaker.reassign"), QStringLiteral("Reassign to")},
            {QStringLiteral("app.action.delete"), QStringLiteral("Delete")},
            {QStringLiteral("app.action.cancel"), QStringLiteral("Cancel")},
            {QStringLiteral("app.action.copied_to_clipboard"), QStringLiteral("Copied to clipboard")},
            {QStringLiteral("import.title"), QStringLiteral("Import a recording")},
            {QStringLiteral("import.description"),
             QStringLiteral("Turn an audio or video file into a transcript with AI notes. It is transcribed on this "
                            "computer before anything is uploaded.")},
            {QStringLiteral("import.speakers.helper"),
             QStringLiteral("Setting the number of speakers helps tell voices apart.")},
            {QStringLiteral("import.drop_zone.hint"), QStringLiteral("Drop an audio or video file here")},
            {QStringLiteral("import.browse_files"), QStringLiteral("Browse files")},
            {QStringLiteral("import.supported_formats"),
             QStringLiteral("MP3, WAV, AIFF, M4A, FLAC, AAC, OGG, MP4, MOV")},
            {QStringLiteral("import.processing.preparing"), QStringLiteral("Preparing audio")},
            {QStringLiteral("import.processing.transcribing"), QStringLiteral("Transcribing")},
            {QStringLiteral("import.processing.diarizing"), QStringLiteral("Identifying speakers")},
            {QStringLiteral("import.processing.merging"), QStringLiteral("Putting it together")},
            {QStringLiteral("import.language"), QStringLiteral("Language")},
            {QStringLiteral("import.model"), QStringLiteral("Model")},
            {QStringLiteral("import.speakers"), QStringLiteral("Speakers")},
            {QStringLiteral("import.language.auto_detect"), QStringLiteral("Auto-detect")},
            {QStringLiteral("import.speakers.auto"), QStringLiteral("Detect automatically")},
            {QStringLiteral("import.speakers.exact"), QStringLiteral("%1 speakers")},
            {QStringLiteral("import.model.download_failed"),
             QStringLiteral("The model could not be downloaded. Choose it again to retry.")},
            {QStringLiteral("import.model.downloading"), QStringLiteral("Downloading Whisper %1 · %2%")},
            {QStringLiteral("import.model.waiting"), QStringLiteral("Whisper %1 (%2) needs to be downloaded first")},
            {QStringLiteral("import.drop_sheet.title"), QStringLiteral("Import this file?")},
            {QStringLiteral("import.drop_sheet.done"), QStringLiteral("Import")},
    };
    // A lookup that gives the key back counts as having no translation, which is what sends the
    // search on to the English table.
    const QString text = localized(key);
    if (text != key)
        return text;
    // A key found in neither place is returned unchanged, so a mistyped key shows up on screen as
    // itself.
    return english.value(key, key);
}

namespace ImportOptions {

namespace {
using StateKind = AudioFileImporter::State::Kind;
using StatusKind = SpeechAnalyzerModelManager::ModelStatus::Kind;
using DownloadKind = WhisperModelManager::DownloadState::Kind;
} // namespace

// These words are stored per language and compared literally by isEngineReady ("installed") and
// footnoteLine ("not_installed"), so a changed spelling has to be changed there as well.
QString statusWord(const SpeechAnalyzerModelManager::ModelStatus &status)
{
    // There is no default label, so a compiler that checks enum switches can point out a newly
    // added kind. The return after the switch covers values outside the enum.
    switch (status.kind) {
    case StatusKind::installed: return QStringLiteral("installed");
    case StatusKind::notInstalled: return QStringLiteral("not_installed");
    case StatusKind::downloading: return QStringLiteral("downloading");
    case StatusKind::failed:
    case StatusKind::notSupported: return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

// Whisper and the automatic choice offer the full picker list, whatever codes are passed. The two
// speech engines are each narrowed by their own set: systemSpeechCodes for one, analyzerCodes for
// the other.
QList<ApiLang> availableLanguages(TranscriptionProviderOption provider, const QSet<QString> &systemSpeechCodes,
                                  const QSet<QString> &analyzerCodes)
{
    switch (provider) {
    case TranscriptionProviderOption::auto_:
    case TranscriptionProviderOption::whisper: return pickerOptions();
    case TranscriptionProviderOption::systemSpeech: return supportedByAppleEngine(systemSpeechCodes);
    case TranscriptionProviderOption::speechAnalyzer: return supportedByAppleEngine(analyzerCodes);
    }
    return pickerOptions();
}

// Only white space starts a new word, and every other character is lowered, so "ENGLISH (us)"
// becomes "English (us)": the bracket takes the place of the word's first character and the u
// after it is lowered.
QString capitalizedWords(const QString &text)
{
    // Works on a copy, because the loop below changes the characters in place.
    QString out = text;
    bool start = true;
    for (QChar &c : out) {
        if (c.isSpace()) {
            start = true;
            continue;
        }
        c = start ? c.toUpper() : c.toLower();
        start = false;
    }
    return out;
}

// Unknown stands for automatic detection and has its own text, which is returned as written. Other
// titles go through capitalizedWords, which also lowers capitals inside a word.
QString languageTitle(ApiLang language)
{
    if (language == ApiLang::unknown)
        return importText(QStringLiteral("import.language.auto_detect"));
    return capitalizedWords(title(language));
}

// Only the pair of a speech engine and unknown is changed. Unknown stays valid for Whisper and the
// automatic choice, and a concrete language passes through for every provider.
ApiLang normalizedLanguage(TranscriptionProviderOption provider, ApiLang language)
{
    const bool speechEngine = provider == TranscriptionProviderOption::speechAnalyzer
                              || provider == TranscriptionProviderOption::systemSpeech;
    return speechEngine && language == ApiLang::unknown ? ApiLang::en : language;
}

QString whisperName(WhisperVariant variant)
{
    switch (variant) {
    case WhisperVariant::tiny: return QStringLiteral("Tiny");
    case WhisperVariant::base: return QStringLiteral("Base");
    case WhisperVariant::small: return QStringLiteral("Small");
    case WhisperVariant::medium: return QStringLiteral("Medium");
    }
    return {};
}

QString whisperSizeText(WhisperVariant variant)
{
    switch (variant) {
    case WhisperVariant::tiny: return QStringLiteral("~75 MB");
    case WhisperVariant::base: return QStringLiteral("~150 MB");
    case WhisperVariant::small: return QStringLiteral("~500 MB");
    case WhisperVariant::medium: return QStringLiteral("~1.5 GB");
    }
    return {};
}

// Truncates rather than rounds, so 0.999 gives 99 and an unfinished download does not read as
// 100%. With clamped the result lies between 0 and 100; without it 1.5 gives 150, and a negative
// fraction stays negative once it reaches a whole percent.
int percentOf(double fraction, bool clamped)
{
    // Has to come before the clamp: a NaN passes through std::clamp unchanged, fails both range
    // tests below, and converting it to int is undefined.
    if (std::isnan(fraction))
        return 0;
    if (clamped)
        fraction = std::clamp(fraction, 0.0, 1.0);
    const double percent = std::trunc(fraction * 100);
    // Converting a double that does not fit into an int is undefined, so huge values and
    // infinities are cut off at one billion either way before the cast.
    if (percent >= 1e9)
        return 1000000000;
    if (percent <= -1e9)
        return -1000000000;
    return int(percent);
}

// No Whisper model ships with this build, so the base model is offered for download like the
// others and is ready only once downloaded.
QString whisperDetail(WhisperVariant variant, const WhisperStates &states)
{
    // A variant without an entry gets the bare arrow. Once its state is known to be notDownloaded,
    // the arrow is followed by the size.
    const auto it = states.constFind(variant);
    if (it == states.constEnd())
        return QStringLiteral(" \u2B07");
    switch (it->kind) {
    case DownloadKind::downloading:
        // Clamped, so progress reported slightly outside 0 to 1 still reads as 0% to 100%.
        return QStringLiteral(" \u00B7 ") + QString::number(percentOf(it->progress, true)) + QLatin1Char('%');
    case DownloadKind::failed: return QStringLiteral(" \u00B7 download failed \u2014 tap to retry");
    case DownloadKind::notDownloaded: return QStringLiteral(" \u2B07 (") + whisperSizeText(variant) + QLatin1Char(')');
    case DownloadKind::downloaded: return {};
    }
    return {};
}

QString whisperRowTitle(WhisperVariant variant, const WhisperStates &states)
{
    return QStringLiteral("\U0001F916 Whisper ") + whisperName(variant) + QLatin1Char(' ') + whisperDetail(variant, states);
}

QString speechEngineName()
{
    return QStringLiteral("PocketSphinx");
}

// A variant that is still downloading does not count as needing a download, so the stored Whisper
// choice is kept then, although isEngineReady stays false until the download has finished. A
// stored speech engine is returned without looking at the Whisper states.
TranscriptionProviderOption defaultProvider(TranscriptionProviderOption stored, WhisperVariant selected,
                                            const WhisperStates &states)
{
    const bool whisper = stored == TranscriptionProviderOption::auto_ || stored == TranscriptionProviderOption::whisper;
    if (whisper && needsWhisperDownload(selected, states))
        return TranscriptionProviderOption::speechAnalyzer;
    return stored;
}

// Both speech choices show the same engine name, so the title alone does not tell them apart. The
// Whisper states matter only for the other two providers.
QString engineTitle(TranscriptionProviderOption provider, WhisperVariant selected, const WhisperStates &states)
{
    if (provider == TranscriptionProviderOption::systemSpeech || provider == TranscriptionProviderOption::speechAnalyzer)
        return speechEngineName();
    const QString title = QStringLiteral("Whisper ") + whisperName(selected) + QLatin1Char(' ') + whisperDetail(selected, states);
    // A downloaded variant has an empty detail, which leaves the separating space at the end;
    // trimming turns it into plain "Whisper Base".
    return title.trimmed();
}

// The status text is added only while the engine is not installed, so an installed one shows its
// bare name.
QString speechEngineRowTitle(const SpeechAnalyzerModelManager::ModelStatus &status)
{
    QString title = QStringLiteral("\U0001F399 ") + speechEngineName();
    if (status.kind != StatusKind::installed)
        title += QStringLiteral(" \u2014 ") + status.statusText();
    return title;
}

// No count means automatic detection. A count is written in the default locale's digits before it
// is put into the text, so 3 gives "3 speakers" with the English table.
QString speakerTitle(std::optional<int> count)
{
    if (!count)
        return importText(QStringLiteral("import.speakers.auto"));
    return importText(QStringLiteral("import.speakers.exact")).arg(QLocale().toString(*count));
}

// Downloading and downloaded both give false, so false does not mean that the model can run;
// isEngineReady answers that.
bool needsWhisperDownload(WhisperVariant variant, const WhisperStates &states)
{
    const auto it = states.constFind(variant);
    return it == states.constEnd() || it->kind == DownloadKind::failed || it->kind == DownloadKind::notDownloaded;
}

// For Whisper only the selected variant counts, and a missing state is not ready. The language
// plays a part for the speech analyzer alone.
bool isEngineReady(TranscriptionProviderOption provider, ApiLang language, WhisperVariant selected,
                   const WhisperStates &states, const SpeechAnalyzerModelManager::ModelStatus &analyzerStatus,
                   const QMap<QString, QString> &statuses)
{
    switch (provider) {
    case TranscriptionProviderOption::auto_:
    case TranscriptionProviderOption::whisper: {
        const auto it = states.constFind(selected);
        return it != states.constEnd() && it->kind == DownloadKind::downloaded;
    }
    case TranscriptionProviderOption::systemSpeech: return true;
    case TranscriptionProviderOption::speechAnalyzer:
        // Both conditions are needed: the engine's overall status and the word stored for this
        // very language. A language missing from the map yields a default string, which does not
        // equal "installed", so it counts as not ready until its state has been read.
        return analyzerStatus.kind == StatusKind::installed
               && statuses.value(rawValue(language)) == QStringLiteral("installed");
    }
    return false;
}

// The speech analyzer returns from its own block; every other provider goes on to the Whisper
// lines below.
FootnoteLine footnoteLine(TranscriptionProviderOption provider, ApiLang language, const SpeechAnalyzerUIState &state,
                          WhisperVariant selected, const WhisperStates &states)
{
    if (provider == TranscriptionProviderOption::speechAnalyzer) {
        const QString code = rawValue(language);
        const QString name = capitalizedWords(title(language));
        // An empty optional never equals a string, so no separate check is needed. This test comes
        // before the status words, so a running download shows its percentage whatever word is
        // stored for the language.
        if (state.downloadingLangId == code)
            return {FootnoteLine::Indicator::spinner, QStringLiteral("Downloading ") + speechEngineName() + u' ' + name
                                                              + QStringLiteral(" \u00B7 ") + QString::number(state.downloadPct)
                                                              + QLatin1Char('%')};
        // A language with no stored word is treated like "not_installed" and gets the waiting
        // line. Any other word gives the preparing line.
        const auto word = state.statuses.constFind(code);
        if (word != state.statuses.constEnd() && *word != QStringLiteral("not_installed"))
            return {FootnoteLine::Indicator::downloadArrow, QStringLiteral("Preparing ") + speechEngineName() + u' ' + name + QStringLiteral("\u2026")};
        return {FootnoteLine::Indicator::downloadArrow,
                QStringLiteral("Waiting for ") + speechEngineName() + u' ' + name + QStringLiteral(" to download\u2026")};
    }
    // Failure and a running download have lines of their own. What remains, including a variant
    // without an entry, gets the waiting line with the download size.
    const auto it = states.constFind(selected);
    if (it != states.constEnd() && it->kind == DownloadKind::failed)
        return {FootnoteLine::Indicator::warning, importText(QStringLiteral("import.model.download_failed"))};
    // Each arg() call fills the lowest placeholder left, so the name has to come before the
    // number. With small at 0.5 the English text becomes "Downloading Whisper Small · 50%", where
    // the last percent sign belongs to the text.
    if (it != states.constEnd() && it->kind == DownloadKind::downloading)
        return {FootnoteLine::Indicator::spinner, importText(QStringLiteral("import.model.downloading"))
                                                          .arg(whisperName(selected))
                                                          .arg(percentOf(it->progress, true))};
    return {FootnoteLine::Indicator::downloadArrow,
            importText(QStringLiteral("import.model.waiting")).arg(whisperName(selected), whisperSizeText(selected))};
}

// Compares the pipeline's position with the stage's own. While diarizing the position is 2, so
// preparing (0) and transcribing (1) are done, diarizing (2) is active and merging (3) is pending.
// Completed is 4, past the last stage, so all four are done.
StageStatus stageStatus(Stage stage, StateKind state)
{
    // The pipeline's order; idle and failed leave every stage pending.
    auto position = [](StateKind kind) -> int {
        // Validating and extracting share position 0 because the card shows both as the one
        // preparing stage.
        switch (kind) {
        case StateKind::validating:
        case StateKind::extractingAudio: return 0;
        case StateKind::transcribing: return 1;
        case StateKind::diarizing: return 2;
        case StateKind::merging: return 3;
        case StateKind::completed: return 4;
        case StateKind::idle:
        case StateKind::failed: return -1;
        }
        return -1;
    };
    const int current = position(state);
    // Relies on the declaration order of Stage, where preparing is 0 and merging is 3. Reordering
    // or inserting a stage means renumbering the positions above.
    const int own = int(stage);
    if (current < 0 || current < own)
        return StageStatus::pending;
    return current == own ? StageStatus::active : StageStatus::done;
}

// Only transcribing has a measured fraction, passed on without clamping. The default branch covers
// idle, validating, extracting and failed, where an empty result differs from a progress of 0.
std::optional<double> progressValue(const AudioFileImporter::State &state)
{
    switch (state.kind) {
    case StateKind::transcribing: return double(state.progress);
    case StateKind::diarizing:
    case StateKind::merging:
    case StateKind::completed: return 1.0;
    default: return std::nullopt;
    }
}

// Minutes are not split into hours: 3675 seconds give "61:15 elapsed". The seconds are padded to
// two digits, and the input is expected not to be negative.
QString elapsedText(qint64 seconds)
{
    return QString::asprintf("%lld:%02lld elapsed", seconds / 60, seconds % 60);
}

// Processing takes its text from the importer's state. Creating and sending the audio share the
// uploading text, and only finalizing differs. The steps without background work, selectFile and
// review, fall back to the transcribing text.
QString pillStageText(const ImportViewModel::Step &step, const AudioFileImporter::State &state)
{
    using Kind = ImportViewModel::Step::Kind;
    switch (step.kind) {
    case Kind::processing: return ImportViewModel::stageText(state);
    case Kind::uploading:
        return importText(step.stage == ImportViewModel::UploadStage::finalizing ? QStringLiteral("import.toast.finalizing")
                                                                                 : QStringLiteral("import.toast.uploading"));
    case Kind::selectFile:
    case Kind::review: return importText(QStringLiteral("import.toast.transcribing"));
    }
    return {};
}

// Empty means that the pill shows no percentage at all. Only transcribing and the audio upload
// have one; the other steps and stages show their text alone.
std::optional<int> pillPercent(const ImportViewModel::Step &step, const AudioFileImporter::State &state,
                               double audioUploadProgress)
{
    using Kind = ImportViewModel::Step::Kind;
    if (step.kind == Kind::processing && state.kind == StateKind::transcribing)
        return percentOf(state.progress, true);
    // An upload that has not moved yet shows no number instead of 0%. From the first progress on,
    // even 0.004 shows, as 0%.
    if (step.kind == Kind::uploading && step.stage == ImportViewModel::UploadStage::audio && audioUploadProgress > 0)
        return percentOf(audioUploadProgress, true);
    return std::nullopt;
}

} // namespace ImportOptions

} // namespace murvane
