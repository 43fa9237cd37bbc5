#include "Murvane/RecordingDetail/DetailTexts.h"

#include "Murvane/Localization/Localization.h"

#include <QHash>

namespace murvane::RecordingDetail {

namespace DetailTextsFile {

const QHash<QString, QString> &englishTexts()
{
    static const QHash<QString, QString> table{
            {QStringLiteral("recording.detail.error"), QStringLiteral("Couldn't load this recording")},
            {QStringLiteral("recording.detail.empty.title"), QStringLiteral("No recording selected")},
            {QStringLiteral("recording.detail.empty.subtitle"),
             QStringLiteral("Choose a recording from the list to see its notes, transcript and action items.")},
            {QStringLiteral("recording.detail.tab.summary"), QStringLiteral("Summary")},
            {QStringLiteral("recording.detail.tab.notes"), QStringLiteral("Notes")},
            {QStringLiteral("recording.detail.tab.actions"), QStringLiteral("Action items")},
            {QStringLiteral("recording.detail.tab.transcript"), QStringLiteral("Transcript")},
            {QStringLiteral("recording.status.processing"), QStringLiteral("Processing")},
            {QStringLiteral("recording.detail.recording_title"), QStringLiteral("Recording title")},
            {QStringLiteral("recording.detail.audio.preparing"), QStringLiteral("Preparing audio…")},
            {QStringLiteral("recording.detail.audio.empty.subtitle"), QStringLiteral("No audio for this recording")},
            {QStringLiteral("recording.detail.audio.expired"), QStringLiteral("The audio of this recording has expired")},
            {QStringLiteral("app.action.download_audio"), QStringLiteral("Download audio")},
            {QStringLiteral("recording.menu.edit_title"), QStringLiteral("Edit title")},
            {QStringLiteral("recording.menu.move_to_folder"), QStringLiteral("Move to folder")},
            {QStringLiteral("recording.menu.star"), QStringLiteral("Star")},
            {QStringLiteral("recording.menu.unstar"), QStringLiteral("Unstar")},
            {QStringLiteral("app.action.delete"), QStringLiteral("Delete")},
            {QStringLiteral("app.action.retry"), QStringLiteral("Retry")},
            {QStringLiteral("app.action.cancel"), QStringLiteral("Cancel")},
            {QStringLiteral("recording.detail.delete.title"), QStringLiteral("Delete this recording?")},
            {QStringLiteral("recording.detail.delete.message"),
             QStringLiteral("The recording, its notes and its transcript will be deleted.")},
            {QStringLiteral("recording.detail.header.copied_id"), QStringLiteral("Recording ID copied")},
            {QStringLiteral("app.action.copied"), QStringLiteral("Copied")},
            {QStringLiteral("%lldp"), QStringLiteral("%lldp")},
            {QStringLiteral("%lld"), QStringLiteral("%lld")},
    };
    return table;
}

} // namespace DetailTextsFile

QString detailText(const QString &key)
{
    const QString text = localized(key);
    if (text != key)
        return text;
    return DetailTextsFile::englishTexts().value(key, key);
}

QString detailCountText(const QString &key, qint64 count)
{
    return detailText(key).replace(QStringLiteral("%lld"), QString::number(count));
}

} // namespace murvane::RecordingDetail
