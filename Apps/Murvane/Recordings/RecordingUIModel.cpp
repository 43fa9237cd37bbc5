// The observable model of one recording: creation, the up-to-date check and the merge rules of a
// later fetch.
#include "Murvane/Recordings/RecordingUIModel.h"

#include "Murvane/Recordings/RecordingList.h"
#include "Murvane/Recordings/RecordingPreview.h"
#include "Murvane/Recordings/RecordingsValues.h"

#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvaneRecording/RecordingDirectories.h"

#include <QFileInfo>
#include <QLocale>

#include <cmath>

namespace murvane::MurvaneModelsUI {

// Turns server states of a recording into one live object and answers questions about it. The
// constructor writes the fields directly, while update() passes later states through the setters,
// which stay quiet when the value is unchanged. The analysis is either rebuilt or edited in place,
// and an edited summary lands in a later main-loop turn through scheduleSummaryStep(). The
// availability and progress queries store nothing: they work out their answer on each call from
// the fields, the clock and the files on disk.
Recording::Integrations Recording::Integrations::from(const std::optional<Server::IntegrationLinks> &links)
{
    if (!links)
        return {};
    // By name: the server lists the same links in another order.
    return {links->notionLink, links->miroLink, links->docsLink, links->confluenceLink, links->googleDriveLink};
}

Recording::Recording(const Server &recording, QObject *parent)
    : QObject(parent)
    , m_id(recording.id)
    , m_version(recording.version)
    , m_date(recording.time)
{
    // Has to come before the title, which falls back to this text: an untitled recording made at
    // 14:05 today becomes "Recording from 14:05, Today". update() replaces that title once the
    // server sends one.
    m_dateRepresentable = formattedDate(recording.time);
    m_webLink = recording.webLink;
    m_title = recording.title.value_or(QStringLiteral("Recording from ") + m_dateRepresentable);
    m_tags = recording.tags;
    m_progress = recording.progress;
    m_duration = recording.audio ? recording.audio->duration : 0;
    m_templateId = recording.templateId;
    // With no transcript, summary or notes there is no analysis object at all, so analysis() is
    // null until update() brings one of the three.
    if (recording.transcript || recording.summary || recording.notes) {
        m_analysis = makeAnalysis(recording);
        m_summaryPreview = m_analysis->calloutText();
    }
    m_audioInfo = recording.audio;
    m_integrations = Integrations::from(recording.connections);
    m_durationRepresentable = formattedDuration(m_duration);
    m_event = recording.event;
    m_owner = recording.owner;
    m_calendar = recording.calendar;
    m_source = recording.source;
    m_debugValues = recording.debugValues;
    m_visibility = recording.visibility;
    m_folderId = recording.folderId;
    m_starred = recording.starred.value_or(false);
}

// The new analysis is a child of this recording and dies with it, unless setAnalysis() replaces it
// earlier. It keeps the version it was built from, which update() compares later.
Analysis *Recording::makeAnalysis(const Server &recording)
{
    return new Analysis(recording.id, recording.version, recording.transcript, recording.summary, recording.notes,
                        this);
}

// Three forms by age, with the time first. On a Wednesday, 14:05 reads "14:05, Today", the day
// before "14:05, Tuesday" and anything else "14:05 Mon, Mar 10"; the exact look of the time
// follows the locale.
QString Recording::formattedDate(const QDateTime &date)
{
    const QLocale locale;
    // Days are compared in local time: 23:30 UTC is already the next day for a user two hours
    // ahead.
    const QDateTime local = date.toLocalTime();
    const QDate today = Clock::shared().now().toLocalTime().date();
    const QString time = locale.toString(local.time(), QLocale::ShortFormat);
    if (local.date() == today)
        return time + QStringLiteral(", Today");
    if (local.date() == today.addDays(-1))
        return time + QStringLiteral(", ") + locale.toString(local.date(), QStringLiteral("dddd"));
    return time + QLatin1Char(' ') + locale.toString(local.date(), QStringLiteral("ddd")) + QStringLiteral(", ")
            + locale.toString(local.date(), QStringLiteral("MMM d"));
}

QString Recording::formattedDuration(double seconds)
{
    // One length for one recording: the detail's header and the exports read as the list's rows
    // and Home's cards do (minutes to the nearest under an hour; 1:56 is "2 min" everywhere).
    return Recordings::Preview::durationText(seconds);
}

// Compares without changing anything. Id, progress and version must all match; the two checks
// after that catch content that can arrive while those three stay the same.
bool Recording::isUpToDate(const Server &recording) const
{
    if (m_id != recording.id || !(m_progress == recording.progress) || m_version != recording.version)
        return false;
    // A finished recording with no AI notes here is stale as soon as the server's summary has
    // blocks, even at the same version. update() rebuilds the analysis in that same case.
    if (Recordings::isFinished(m_progress) && (!m_analysis || m_analysis->aiNotes().isEmpty()) && recording.summary
        && !recording.summary->blocks.isEmpty())
        return false;
    // A link already held is enough, whatever link the server sends now. Without one, the model is
    // stale only if the server has a link to give.
    if (m_audioInfo && m_audioInfo->link)
        return true;
    return !(recording.audio && recording.audio->link);
}

// Fields fall into two groups. Duration, owner, source, title, audio, visibility and star keep
// their value when the server leaves them out; web link, template, event, calendar, tags,
// integrations, debug values and folder are overwritten, so a missing value clears them.
void Recording::update(const Server &recording)
{
    setId(recording.id);
    setVersion(recording.version);
    if (recording.audio)
        setDuration(recording.audio->duration);
    setDate(recording.time);
    setWebLink(recording.webLink);
    setTemplateId(recording.templateId);
    setEvent(recording.event);
    if (recording.owner)
        setOwner(recording.owner);
    setCalendar(recording.calendar);
    if (recording.source)
        setSource(recording.source);
    if (recording.title)
        setTitle(*recording.title);

    // Progress never moves backwards unless the server reports an end.
    const qint64 incoming = Recordings::overallPercent(recording.progress);
    const qint64 current = Recordings::overallPercent(m_progress);
    // With 60 percent shown, an incoming 40 is ignored, but a failure or a finish is taken
    // whatever its percentage.
    if (incoming >= current || Recordings::isFailed(recording.progress) || Recordings::isFinished(recording.progress))
        setProgress(recording.progress);

    setTags(recording.tags);

    if (recording.transcript || recording.summary || recording.notes) {
        const QList<Authorized::MurvaneAnalysis::Block> summaryBlocks
                = recording.summary ? recording.summary->blocks : QList<Authorized::MurvaneAnalysis::Block>();
        // A new analysis is needed when there is none, when the version differs, or when the first
        // summary blocks arrive for empty AI notes. Otherwise the existing object is edited, so
        // views holding it keep a valid pointer.
        if (!m_analysis || m_analysis->recordingVersion() != recording.version
            || (m_analysis->aiNotes().isEmpty() && !summaryBlocks.isEmpty())) {
            Analysis *rebuilt = makeAnalysis(recording);
            if (m_analysis && !m_analysis->notes().isEmpty()) {
                // Notes made here that the server does not know yet survive the refresh.
                QList<Authorized::MurvaneAnalysis::Block> notes = rebuilt->notes();
                // Notes are matched by id. For an id on both sides the server's text wins; local
                // ones with other ids go after the server's.
                QSet<QString> known;
                for (const auto &note : notes)
                    known.insert(note.id);
                for (const auto &note : m_analysis->notes()) {
                    if (!known.contains(note.id))
                        notes.append(note);
                }
                rebuilt->setNotes(notes);
            }
            // Only now may the old analysis go: setAnalysis() schedules its deletion, and its
            // notes were read just above.
            setAnalysis(rebuilt);
            setSummaryPreview(rebuilt->calloutText());
        } else {
            if (recording.transcript && recording.transcript->speakers) {
                Analysis::Speakers incomingSpeakers = Analysis::makeSpeakers(*recording.transcript->speakers);
                const Analysis::Speakers &existing = m_analysis->speakers();
                // The key lists are compared first, and a difference there skips the loop. Inside
                // it each key is therefore known to exist in both maps, which matters because the
                // looked-up entry is dereferenced without a check.
                bool differs = incomingSpeakers.keys() != existing.keys();
                for (auto it = incomingSpeakers.cbegin(); !differs && it != incomingSpeakers.cend(); ++it) {
                    const auto &old = existing.value(it.key());
                    differs = old->name != it.value()->name || old->placeholderIndex != it.value()->placeholderIndex;
                }
                if (differs)
                    m_analysis->setSpeakers(std::move(incomingSpeakers));
            }
            if (recording.transcript) {
                m_analysis->setTranscript(recording.transcript->blocks);
                if (recording.transcript->engine)
                    m_analysis->setTranscriptEngine(recording.transcript->engine);
            }
            if (recording.summary) {
                // Stands in for a summary that names no language of its own.
                std::optional<QString> transcriptLanguage;
                if (recording.transcript && recording.transcript->language)
                    transcriptLanguage = rawValue(*recording.transcript->language);
                scheduleSummaryStep(*recording.summary, transcriptLanguage);
            }
        }
    }

    if (recording.audio)
        setAudioInfo(recording.audio);
    setIntegrations(Integrations::from(recording.connections));
    setDebugValues(recording.debugValues);
    if (recording.visibility)
        setVisibility(recording.visibility);
    setFolderId(recording.folderId);
    if (recording.starred)
        setStarred(*recording.starred);
}

void Recording::scheduleSummaryStep(const Server::Summary &summary, std::optional<QString> transcriptLanguage)
{
    // Either object may be gone when the turn runs, for example an analysis that setAnalysis() has
    // replaced, so both are held as guarded pointers. The summary is captured by value because the
    // caller's server state need not live that long.
    QPointer<Recording> self(this);
    QPointer<Analysis> analysis(m_analysis);
    DispatchQueue::runOnMain(0, [self, analysis, summary, transcriptLanguage] {
        if (!self || !analysis)
            return;
        analysis->setAiNotes(summary.blocks);
        analysis->setLength(summary.length);
        analysis->setLanguage(summary.language ? std::optional(rawValue(*summary.language)) : transcriptLanguage);
        analysis->setSummaryKind(summary.kind);
        analysis->setEngine(summary.engine);
        // Read after the new notes are in place, so the preview matches them.
        self->setSummaryPreview(analysis->calloutText());
    });
}

// Needs a link whose host does not start with "none.", no deletion mark, and an expiry that is
// absent or not yet past. At the exact expiry time the audio still counts as available.
bool Recording::isServerAudioAvailable() const
{
    if (!m_audioInfo || !m_audioInfo->link)
        return false;
    if (m_audioInfo->link->host().startsWith(QLatin1String("none.")))
        return false;
    if (m_audioInfo->isDeleted.value_or(false))
        return false;
    return !m_audioInfo->expirationTime || !(*m_audioInfo->expirationTime < Clock::shared().now());
}

// Looks at the disk on each call, so a file removed meanwhile is noticed. The file given by
// setKeptAudioFile() is tried first, then the copy filed under the id, which is looked up only if
// the id can serve as a path component.
bool Recording::hasDurableAudioCopy() const
{
    if (!m_keptAudioFile.isEmpty() && QFileInfo::exists(m_keptAudioFile))
        return true;
    return RecordingDirectories::isSafePathComponent(m_id) && RecordingDirectories::durableAudioCopy(m_id).has_value();
}

// Meant for a recording whose audio is not available: it tells "there was no audio" from the rest,
// and does not check availability itself.
QString Recording::audioUnavailableMessageKey() const
{
    if (!m_audioInfo || !m_audioInfo->link || m_audioInfo->link->host().startsWith(QLatin1String("none.")))
        return QStringLiteral("recording.detail.audio.empty.subtitle");
    return QStringLiteral("recording.detail.audio.expired");
}

// The order of the checks decides. Failure, a skipped transcript, existing AI notes or a finished
// state end the matter before any stage status is looked at.
bool Recording::isInProgress() const
{
    using Status = Authorized::MurvaneRecording::StageStatus;
    if (Recordings::isFailed(m_progress) || Recordings::isTranscriptSkipped(m_progress))
        return false;
    if (m_analysis && !m_analysis->aiNotes().isEmpty())
        return false;
    // Every stage settled: notes that came back empty are not still being made.
    if (Recordings::isFinished(m_progress))
        return false;
    // Still waiting to be processed, with no audio on the server or on this computer: there is
    // nothing to work from, so it is not shown as running.
    if (!isServerAudioAvailable() && !hasDurableAudioCopy() && Recordings::isAwaitingProcessing(m_progress))
        return false;
    if (m_progress.recording.status == Status::inFlight || m_progress.transcript.status == Status::inFlight
        || m_progress.summary.status == Status::inFlight)
        return true;
    if (!m_analysis)
        return true;
    // Here an analysis exists without AI notes and no stage is in flight, so only a reported error
    // means that nothing more is coming.
    return !Recordings::firstError(m_progress).has_value();
}

// Joins event id and start in seconds, so two occurrences sharing an event id differ: "ev1"
// starting at second 1000 gives "ev1_1000". Without an event id or a start there is no identifier.
std::optional<QString> Recording::calendarOccurrenceIdentifier() const
{
    if (!m_calendar || !m_calendar->eventId || !m_calendar->start)
        return std::nullopt;
    return *m_calendar->eventId + QLatin1Char('_') + QString::number(m_calendar->start->toSecsSinceEpoch());
}

void Recording::setAnalysis(Analysis *analysis)
{
    // Setting the stored object again must stop here, or the code below would schedule the
    // deletion of the analysis still in use.
    if (analysis == m_analysis.data())
        return;
    Analysis *old = m_analysis.data();
    // Compared before the swap, while the old object is still at hand. deleteLater() then lets
    // code that is using the old one finish its turn.
    const bool same = old && analysis && old->isSameAs(analysis);
    m_analysis = analysis;
    if (old)
        old->deleteLater();
    if (!same)
        Q_EMIT analysisChanged();
}

// Each setter stores first and signals afterwards, so a slot reading the getter sees the new
// value. The parent list is told last, and an equal value does neither.
#define MURVANE_RECORDING_SETTER(Setter, member, Type, signal) \
    void Recording::Setter(Type value) \
    { \
        if (member == value) \
            return; \
        member = std::move(value); \
        Q_EMIT signal(); \
        Recordings::ListModel::notifyParentList(this); \
    }

// DebugValues is an alias for a reason: the comma in QMap<QString, QString> would split the macro
// argument in two.
MURVANE_RECORDING_SETTER(setSummaryPreview, m_summaryPreview, std::optional<QString>, summaryPreviewChanged)
MURVANE_RECORDING_SETTER(setAudioInfo, m_audioInfo, std::optional<Server::AudioInfo>, audioInfoChanged)
MURVANE_RECORDING_SETTER(setIntegrations, m_integrations, Integrations, integrationsChanged)
MURVANE_RECORDING_SETTER(setTags, m_tags, std::optional<QStringList>, tagsChanged)
MURVANE_RECORDING_SETTER(setProgress, m_progress, Server::RecordingProgress, progressChanged)
MURVANE_RECORDING_SETTER(setDebugValues, m_debugValues, DebugValues, debugValuesChanged)
MURVANE_RECORDING_SETTER(setFolderId, m_folderId, std::optional<QString>, folderIdChanged)
MURVANE_RECORDING_SETTER(setStarred, m_starred, bool, starredChanged)
MURVANE_RECORDING_SETTER(setVisibility, m_visibility, std::optional<Authorized::RecordingVisibility>, visibilityChanged)
MURVANE_RECORDING_SETTER(setId, m_id, QString, idChanged)
MURVANE_RECORDING_SETTER(setTitle, m_title, QString, titleChanged)
MURVANE_RECORDING_SETTER(setWebLink, m_webLink, std::optional<QUrl>, webLinkChanged)
MURVANE_RECORDING_SETTER(setVersion, m_version, int, versionChanged)
MURVANE_RECORDING_SETTER(setDate, m_date, QDateTime, dateChanged)
MURVANE_RECORDING_SETTER(setDuration, m_duration, double, durationChanged)
MURVANE_RECORDING_SETTER(setTemplateId, m_templateId, std::optional<QString>, templateIdChanged)
MURVANE_RECORDING_SETTER(setEvent, m_event, std::optional<Authorized::RecordingEventResponse>, eventChanged)
MURVANE_RECORDING_SETTER(setOwner, m_owner, std::optional<QString>, ownerChanged)
MURVANE_RECORDING_SETTER(setCalendar, m_calendar, std::optional<Authorized::CalendarMetadata>, calendarChanged)
MURVANE_RECORDING_SETTER(setSource, m_source, std::optional<AppSource>, sourceChanged)

#undef MURVANE_RECORDING_SETTER

} // namespace murvane::MurvaneModelsUI
