#include "Murvane/RecordingDetail/DetailTabTexts.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/RecordingDetail/DetailTexts.h"

#include <QHash>

namespace murvane::RecordingDetail {

namespace DetailTabTextsFile {

const QHash<QString, QString> &englishTexts()
{
    static const QHash<QString, QString> table{
            // Summary
            {QStringLiteral("recording.detail.summary.title"), QStringLiteral("Summary")},
            {QStringLiteral("recording.detail.summary.analysing"), QStringLiteral("Analysing your meeting…")},
            {QStringLiteral("recording.detail.summary.transcript_ready"), QStringLiteral("The transcript is ready")},
            {QStringLiteral("recording.detail.summary.transcription_error"), QStringLiteral("Transcription failed")},
            {QStringLiteral("recording.detail.summary.summarization_error"), QStringLiteral("The notes could not be made")},
            {QStringLiteral("recording.detail.summary.too_short.title"), QStringLiteral("Recording too short")},
            {QStringLiteral("recording.detail.summary.too_short.message"),
             QStringLiteral("Recordings shorter than 10 seconds are not analysed.")},
            {QStringLiteral("recording.detail.summary.empty"), QStringLiteral("No notes for this recording")},
            {QStringLiteral("recording.detail.summary.reanalyse"), QStringLiteral("Regenerate")},
            {QStringLiteral("recording.action.retry"), QStringLiteral("Try again")},
            {QStringLiteral("recording.reanalyse_transcription.in_progress_banner"),
             QStringLiteral("The transcript is being made again…")},
            {QStringLiteral("recording.reanalyse_summary.in_progress_banner"),
             QStringLiteral("The notes are being regenerated…")},
            {QStringLiteral("recording.reanalyse_transcription.in_progress_label"), QStringLiteral("Transcribing…")},
            {QStringLiteral("recording.reanalyse_summary.in_progress_label"), QStringLiteral("Regenerating…")},
            {QStringLiteral("recording.summary.topics"), QStringLiteral("Topics (%lld)")},
            {QStringLiteral("recording.summary.actions"), QStringLiteral("Action items")},
            {QStringLiteral("recording.summary.actions.no_topic"), QStringLiteral("Other")},
            {QStringLiteral("recording.summary.actions.open"), QStringLiteral("Open action items")},
            {QStringLiteral("recording.redo.title"), QStringLiteral("Regenerate the notes")},
            {QStringLiteral("recording.redo.submit"), QStringLiteral("Regenerate")},
            {QStringLiteral("recording.redo.template"), QStringLiteral("Template")},
            {QStringLiteral("recording.redo.template.none"), QStringLiteral("As before")},
            {QStringLiteral("app.action.copy"), QStringLiteral("Copy")},
            {QStringLiteral("app.action.copy.all"), QStringLiteral("Copy all")},
            {QStringLiteral("app.action.save"), QStringLiteral("Save")},
            {QStringLiteral("app.action.create"), QStringLiteral("Create")},
            // Transcript
            {QStringLiteral("recording.detail.transcript.title"), QStringLiteral("Transcript")},
            {QStringLiteral("recording.detail.transcript.engine.local.tooltip"),
             QStringLiteral("Transcribed on this computer")},
            {QStringLiteral("recording.detail.transcript.engine.server.tooltip"),
             QStringLiteral("Transcribed by Murvane's servers")},
            {QStringLiteral("recording.detail.transcript.speakers_count"), QStringLiteral("%lld speakers")},
            {QStringLiteral("recording.detail.transcript.reanalyse"), QStringLiteral("Transcribe again")},
            {QStringLiteral("recording.detail.transcript.manage_speakers"), QStringLiteral("Speakers")},
            {QStringLiteral("recording.detail.transcript.copied"), QStringLiteral("Transcript copied")},
            {QStringLiteral("recording.detail.transcript.no_speakers"), QStringLiteral("No speakers yet")},
            {QStringLiteral("recording.detail.transcript.rename_speaker"), QStringLiteral("Rename speaker")},
            {QStringLiteral("recording.detail.transcript.new_speaker"), QStringLiteral("New speaker")},
            {QStringLiteral("recording.detail.transcript.speaker_name"), QStringLiteral("Speaker name")},
            {QStringLiteral("recording.detail.transcript.add_speaker"), QStringLiteral("Add speaker…")},
            {QStringLiteral("recording.detail.transcript.empty"), QStringLiteral("No transcript")},
            {QStringLiteral("recording.detail.transcript.empty.caption"),
             QStringLiteral("This recording has no transcript yet. It appears here once the audio is transcribed.")},
            {QStringLiteral("recording.speakers.invitees.who"), QStringLiteral("Who is this?")},
            {QStringLiteral("recording.speakers.invitees.guess"), QStringLiteral("Is %1 actually %2?")},
            {QStringLiteral("recording.speakers.invitees.yes"), QStringLiteral("Yes")},
            {QStringLiteral("recording.speakers.invitees.no"), QStringLiteral("No")},
            {QStringLiteral("recording.reanalyse_transcription.title"), QStringLiteral("Transcribe again")},
            {QStringLiteral("recording.reanalyse_transcription.subtitle"),
             QStringLiteral("Murvane makes a new transcript from the audio.")},
            {QStringLiteral("recording.reanalyse_transcription.warning"),
             QStringLiteral("Speaker names and changes made to the transcript are replaced by the new transcript.")},
            {QStringLiteral("recording.reanalyse.language"), QStringLiteral("Language")},
            {QStringLiteral("recording.reanalyse.auto_detect"), QStringLiteral("Detect automatically")},
            {QStringLiteral("recording.reanalyse_transcription.reason"), QStringLiteral("Reason")},
            {QStringLiteral("recording.reanalyse_transcription.reason.none"), QStringLiteral("No reason")},
            {QStringLiteral("recording.reanalyse_transcription.speakers"), QStringLiteral("Speakers")},
            {QStringLiteral("recording.reanalyse_transcription.speakers.auto"), QStringLiteral("Automatic")},
            {QStringLiteral("recording.reanalyse_transcription.speakers.exact"), QStringLiteral("%lld speakers")},
            {QStringLiteral("recording.reanalyse_transcription.submit"), QStringLiteral("Transcribe")},
            {QStringLiteral("recording.reanalyse_transcription.retry"), QStringLiteral("Try again")},
            // Action items and chat
            {QStringLiteral("recording.detail.actions.empty.title"), QStringLiteral("No action items")},
            {QStringLiteral("recording.detail.actions.empty.subtitle"),
             QStringLiteral("Action items the notes find in this meeting appear here.")},
            {QStringLiteral("recording.detail.chat.placeholder"), QStringLiteral("Ask about this meeting")},
    };
    return table;
}

} // namespace DetailTabTextsFile

QString tabText(const QString &key)
{
    const QString text = localized(key);
    if (text != key)
        return text;
    if (const auto it = DetailTabTextsFile::englishTexts().constFind(key); it != DetailTabTextsFile::englishTexts().cend())
        return *it;
    return detailText(key);
}

QString tabCountText(const QString &key, qint64 count)
{
    QString text = tabText(key);
    const QString number = QString::number(count);
    if (text.contains(QLatin1String("%lld")))
        return text.replace(QStringLiteral("%lld"), number);
    if (text.contains(QLatin1String("%@")))
        return text.replace(QStringLiteral("%@"), number);
    return text.contains(QLatin1String("%1")) ? text.arg(number) : text;
}

} // namespace murvane::RecordingDetail
