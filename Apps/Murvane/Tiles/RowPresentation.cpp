/*
 * Turns a recording's state into the pieces its row shows: a status cell, a tag line, a language
 * badge and a line of date, duration, platform and source. The status is chosen by a chain of
 * early returns, so the order of the tests is the order of precedence. The preview overload of
 * `statusCell` settles the states known from the id alone, then leaves the rest to the overload
 * that works on plain values. Nothing is kept between calls.
 */
#include "Murvane/Tiles/RowPresentation.h"

#include "Murvane/Localization/NotesListTexts.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/Recordings/RecordingsValues.h"

#include <QLocale>

namespace murvane::NotesList {

namespace row_presentation {

using Status = Authorized::MurvaneRecording::StageStatus;

// Ended means that no more work is expected, not that the work succeeded: failed and skipped count
// as well.
bool isEnded(Status status)
{
    return status == Status::completed || status == Status::failed || status == Status::skipped;
}

} // namespace row_presentation

// A failed recording stage always counts. A failed transcript is forgiven once the summary has
// completed, and a failed summary alone is not treated as an error.
bool progressHasFailed(const Progress &progress)
{
    using row_presentation::Status;
    return progress.recording.status == Status::failed
           || (progress.transcript.status == Status::failed && progress.summary.status != Status::completed);
}

bool progressIsFinished(const Progress &progress)
{
    return row_presentation::isEnded(progress.recording.status) && row_presentation::isEnded(progress.transcript.status)
           && row_presentation::isEnded(progress.summary.status);
}

// Both a missing platform and `other` give no label, so the caller needs to handle just one empty
// case.
std::optional<QString> platformLabel(const std::optional<Authorized::MeetingPlatform> &platform)
{
    if (!platform)
        return std::nullopt;
    using P = Authorized::MeetingPlatform;
    switch (*platform) {
    case P::around: return QStringLiteral("Around");
    case P::bluejeans: return QStringLiteral("BlueJeans");
    case P::google: return QStringLiteral("Google Meet");
    case P::jitsi: return QStringLiteral("Jitsi");
    case P::skype: return QStringLiteral("Skype");
    case P::teams: return QStringLiteral("Teams");
    case P::webex: return QStringLiteral("Webex");
    case P::whereby: return QStringLiteral("Whereby");
    case P::workplace: return QStringLiteral("Workplace");
    case P::zoom: return QStringLiteral("Zoom");
    case P::other: return std::nullopt;
    }
    // Reached only by a value outside the listed ones, as each case above returns.
    return std::nullopt;
}

// Processing outranks a failure, so a recording being worked on again shows as analysing even if a
// stage failed before.
StatusCell statusCell(bool effectivelyProcessing, const Progress &progress, std::optional<int> topics,
                      std::optional<int> tasks, const std::optional<QString> &summaryPreview)
{
    StatusCell cell;
    if (effectivelyProcessing) {
        cell.kind = StatusKind::analysing;
        cell.text = text(QStringLiteral("recordings.status.analysing"));
        return cell;
    }
    if (progressHasFailed(progress)) {
        cell.kind = StatusKind::error;
        cell.text = text(QStringLiteral("recordings.status.error"));
        return cell;
    }
    const int t = topics.value_or(0);
    const int a = tasks.value_or(0);
    // Empty is claimed only when every stage has ended and there is nothing to show; a summary of
    // mere spaces counts as nothing. Until then zero counts may still grow.
    if (progressIsFinished(progress) && t == 0 && a == 0 && summaryPreview.value_or(QString()).trimmed().isEmpty()) {
        cell.kind = StatusKind::empty;
        cell.text = text(QStringLiteral("calendar.event.recording.empty"));
        return cell;
    }
    // Nothing to count but not empty either, for example a finished recording with a summary and
    // no topics: the cell stays as default-constructed, without text.
    if (t < 1 && a < 1)
        return cell;
    cell.kind = StatusKind::counts;
    // Each count is filled on its own, so 1 topic and 0 tasks gives the singular topics text and
    // leaves the actions text unset.
    if (t >= 1)
        cell.topicsText = text(t == 1 ? QStringLiteral("recordings.topics_count.one") : QStringLiteral("recordings.topics_count"),
                               {QLocale().toString(t)});
    if (a >= 1)
        cell.actionsText = text(a == 1 ? QStringLiteral("recordings.actions_count.one") : QStringLiteral("recordings.actions_count"),
                                {QLocale().toString(a)});
    return cell;
}

StatusCell statusCell(const Recordings::Preview &preview)
{
    // Tested before the stages, because an id the backend has not created yet decides the status
    // whatever the progress says.
    if (Recordings::isUncreatedRecordingId(preview.id()))
    {
        StatusCell cell;
        cell.kind = StatusKind::error;
        cell.text = text(QStringLiteral("recordings.status.not_uploaded"));
        return cell;
    }
    // Still being recorded here: its stages are in flight, but nothing is analysed yet.
    if (Recordings::Model::isBeingRecorded(preview.id())) {
        StatusCell cell;
        cell.kind = StatusKind::recording;
        cell.text = text(QStringLiteral("recordings.status.recording"));
        return cell;
    }
    return statusCell(preview.isEffectivelyProcessing(), preview.progress(), preview.topics(), preview.tasks(),
                      preview.summaryPreview());
}

TagLine tagLine(const std::optional<QStringList> &tags)
{
    TagLine line;
    if (!tags || tags->isEmpty())
        return line;
    // Up to three tags are shown and the rest become a number: five tags give three and "+2",
    // while exactly three leave `more` unset.
    line.shown = tags->mid(0, 3);
    if (tags->size() > 3)
        line.more = text(QStringLiteral("+%lld"), {QString::number(tags->size() - 3)});
    return line;
}

QString languageBadge(const std::optional<QString> &lang)
{
    if (!lang || lang->isEmpty())
        return {};
    // Cutting to two letters drops a region, so "en-US" becomes "EN".
    return lang->toUpper().left(2);
}

MetaLine metaLine(const Recordings::Preview &preview)
{
    MetaLine line;
    // One fixed month-and-day format for every row, in the user's locale and time zone.
    line.date = QLocale().toString(preview.date().toLocalTime().date(), QStringLiteral("MMM d"));
    line.duration = preview.durationRepresentable();
    line.platform = platformLabel(preview.platform());
    line.source = preview.sourceLabel();
    // The symbol goes with the label: without a source label none is set, and a source that is
    // neither iOS nor macOS gets the globe.
    if (line.source && preview.source()) {
        switch (AppSource::Value(*preview.source())) {
        case AppSource::ios: line.sourceSymbol = QStringLiteral("iphone"); break;
        case AppSource::macos:
        case AppSource::macos_app: line.sourceSymbol = QStringLiteral("laptopcomputer"); break;
        default: line.sourceSymbol = QStringLiteral("globe"); break;
        }
    }
    return line;
}

} // namespace murvane::NotesList
