// One entry of the notes browser's recordings list.
#include "Murvane/Recordings/RecordingPreview.h"
#include "MurvaneExtensions/Graphemes.h"

#include "Murvane/Recordings/RecordingList.h"
#include "Murvane/Recordings/RecordingUIModel.h"
#include "Murvane/Recordings/RecordingsValues.h"

#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Json/EnumTable.h"

#include <QLocale>

#include <cmath>

namespace murvane::Recordings {

namespace {
// The backend's title, else one made from the date (formatting a date in local time costs more than
// the rest of an entry: only done when there is no title).
QString recordingPreviewTitle(const Authorized::RecordingPreview &preview)
{
    if (preview.title)
        return *preview.title;
    return QStringLiteral("Recording from ") + MurvaneModelsUI::Recording::formattedDate(preview.time);
}

// Top-level blocks of one kind in the recording's AI notes.
std::optional<int> recordingPreviewBlockCount(const MurvaneModelsUI::Recording &recording,
                                              Authorized::MurvaneAnalysis::BlockKind kind)
{
    const MurvaneModelsUI::Analysis *analysis = recording.analysis();
    if (!analysis)
        return std::nullopt;
    int count = 0;
    for (const auto &block : analysis->aiNotes())
        count += block.kind == kind ? 1 : 0;
    return count;
}

// Whether `incoming` would change nothing of `shown`. The summary text and the star an entry leaves
// out are kept by an update (Preview::update), so their absence is no change: a list that never
// sends the star would otherwise update every row it merges.
bool recordingPreviewSameContents(const Authorized::RecordingPreview &shown, const Authorized::RecordingPreview &incoming)
{
    return shown.id == incoming.id && shown.time == incoming.time && shown.version == incoming.version
            && shown.tags == incoming.tags && shown.progress == incoming.progress
            && shown.duration == incoming.duration && shown.title == incoming.title
            && (!incoming.preview || shown.preview == incoming.preview) && shown.folderId == incoming.folderId
            && (!incoming.starred || shown.starred == incoming.starred) && shown.visibility == incoming.visibility
            && shown.teamId == incoming.teamId && shown.owner == incoming.owner;
}
} // namespace

// A new entry has nobody to tell about its values: they are taken without change signals.
Preview::Preview(const Value &preview, QObject *parent)
    : QObject(parent)
    , m_id(preview.id)
    , m_title(recordingPreviewTitle(preview))
    , m_value(preview)
    , m_isEffectivelyProcessing(effectivelyProcessing(preview))
{
}

Preview::Preview(Value &&preview, QObject *parent)
    : QObject(parent)
    , m_id(preview.id)
    , m_title(recordingPreviewTitle(preview))
    , m_value(std::move(preview))
    , m_isEffectivelyProcessing(effectivelyProcessing(m_value))
{
}

Preview::Preview(const MurvaneModelsUI::Recording &recording, QObject *parent)
    : QObject(parent)
    , m_id(recording.id())
{
    update(recording);
}

bool Preview::isUpToDate(const Value &preview) const
{
    // An entry without a title always counts as changed: the title shown is one made up here.
    return preview.title && recordingPreviewSameContents(m_value, preview);
}

// An update keeps what the entry leaves out: the title (no "Recording from" made up again), the
// summary text, the source and the star.
void Preview::update(const Value &preview)
{
    update(Value(preview));
}

void Preview::update(Value &&preview)
{
    QString title = preview.title.value_or(m_title);
    if (!preview.preview)
        preview.preview = m_value.preview;
    if (!preview.source)
        preview.source = m_value.source;
    if (!preview.starred)
        preview.starred = m_value.starred;
    // A label nobody has read yet is worked out from the new time when it is.
    const std::optional<QString> label
            = m_dateRepresentable ? std::optional(dateLabel(preview.time)) : std::nullopt;
    const bool processing = effectivelyProcessing(preview);
    apply(std::move(preview), std::move(title));
    setDerived(label, processing);
}

const QString &Preview::dateRepresentable() const
{
    if (!m_dateRepresentable)
        m_dateRepresentable = dateLabel(m_value.time);
    return *m_dateRepresentable;
}

void Preview::update(const MurvaneModelsUI::Recording &recording)
{
    // The stored backend entry follows the recording, so the cache keeps what the list shows.
    Value value = m_value;
    value.id = recording.id();
    value.time = recording.date();
    value.version = recording.version();
    value.tags = recording.tags();
    value.progress = recording.progress();
    value.duration = recording.duration();
    value.title = recording.title();
    // Only a new summary is cut, and notes without a callout give an empty text: the text the
    // list sent stays whole then.
    if (recording.summaryPreview() && !recording.summaryPreview()->trimmed().isEmpty())
        // The first 100 characters as the user sees them (a cut never splits a letter and its marks).
        value.preview = recording.summaryPreview()->left(Graphemes::offsetAfter(*recording.summaryPreview(), 100));
    value.folderId = recording.folderId();
    value.starred = recording.starred();
    value.owner = recording.owner();
    if (recording.source())
        value.source = recording.source();
    // A recording that has not measured its length yet keeps the entry's.
    if (recording.duration() <= 0)
        value.duration = m_value.duration;
    if (const auto &event = recording.event()) {
        value.platform = event->vc;
        value.participants = int(event->participants.size());
    }
    if (recording.analysis()) {
        value.topics = recordingPreviewBlockCount(recording, Authorized::MurvaneAnalysis::BlockKind::topic);
        value.tasks = recordingPreviewBlockCount(recording, Authorized::MurvaneAnalysis::BlockKind::task);
    }
    apply(std::move(value), recording.title());
    if (m_templateId != recording.templateId()) {
        m_templateId = recording.templateId();
        Q_EMIT templateIdChanged();
    }
    if (m_debugValues != recording.debugValues()) {
        m_debugValues = recording.debugValues();
        Q_EMIT debugValuesChanged();
    }
    setDerived(recording.dateRepresentable(), recording.isInProgress());
}

void Preview::setDerived(const std::optional<QString> &dateRepresentable, bool processing)
{
    if (dateRepresentable && m_dateRepresentable != dateRepresentable) {
        const bool read = m_dateRepresentable.has_value();
        m_dateRepresentable = dateRepresentable;
        if (read)
            Q_EMIT dateRepresentableChanged();
    }
    if (m_isEffectivelyProcessing != processing) {
        m_isEffectivelyProcessing = processing;
        Q_EMIT isEffectivelyProcessingChanged();
        ListModel::notifyParentList(this);
    }
}

void Preview::setTags(std::optional<QStringList> value)
{
    if (m_value.tags == value)
        return;
    m_value.tags = std::move(value);
    Q_EMIT tagsChanged();
}

std::optional<QString> Preview::lang() const
{
    return rawValue(m_value.lang);
}

QString Preview::dateText() const
{
    const QString date = QLocale().toString(m_value.time.toLocalTime().date(), QStringLiteral("MMM d"));
    const QString duration = durationRepresentable();
    return duration.isEmpty() ? date : date + QStringLiteral(" \u2022 ") + duration;
}

std::optional<QString> Preview::sourceLabel() const
{
    if (!m_value.source)
        return std::nullopt;
    switch (*m_value.source) {
    case AppSource::ios: return QStringLiteral("iPhone");
    case AppSource::macos:
    case AppSource::macos_app: return QStringLiteral("Mac");
    case AppSource::web:
    case AppSource::plugin: return QStringLiteral("Web");
    default: return std::nullopt;
    }
}

double Preview::gap(const Preview &other) const
{
    const double end = double(m_value.time.toMSecsSinceEpoch()) / 1000.0 + m_value.duration;
    const double gap = double(other.date().toMSecsSinceEpoch()) / 1000.0 - end;
    return gap > 0 ? gap : 0;
}

QString Preview::durationText(double seconds)
{
    // Lengths from the backend are finite and far below this; anything else shows no label rather
    // than a number that overflowed.
    constexpr double kLongest = 100.0 * 365 * 24 * 3600;
    if (!std::isfinite(seconds) || seconds < 1 || seconds > kLongest)
        return {};
    const QLocale locale;
    const auto number = [&locale](qint64 value) { return locale.toString(value); };
    const qint64 s = qint64(seconds);
    if (s < 60)
        return number(s) + QStringLiteral(" sec");
    if (s < 3600)
        return number(qint64(std::lround(double(s) / 60.0))) + QStringLiteral(" min");
    QString text = number(s / 3600) + QStringLiteral(" hr");
    const qint64 rest = s % 3600;
    if (rest >= 1800)
        text += QLatin1Char(' ') + number(rest / 60) + QStringLiteral(" min");
    return text;
}

QString Preview::gapText(double seconds)
{
    const QString duration = durationText(seconds);
    return duration.isEmpty() ? QString() : duration + QStringLiteral(" gap");
}

QString Preview::dateLabel(const QDateTime &date)
{
    return MurvaneModelsUI::Recording::formattedDate(date);
}

bool Preview::effectivelyProcessing(const Value &preview)
{
    using S = Authorized::MurvaneRecording::StageStatus;
    const Progress &p = preview.progress;
    const double age = double(preview.time.secsTo(Clock::shared().now()));
    if (isAwaitingProcessing(p) && age >= 3600)
        return false;
    if (isTranscriptSkipped(p))
        return false;
    const auto inFlight = [](const Authorized::MurvaneRecording::StageState &stage) {
        return stage.status == S::inFlight;
    };
    const auto reanalysing = [](const Authorized::MurvaneRecording::StageState &stage) {
        return stage.reanalysis && stage.reanalysis->status == S::inFlight;
    };
    if (inFlight(p.recording) || inFlight(p.transcript) || inFlight(p.summary) || reanalysing(p.transcript)
        || reanalysing(p.summary))
        return true;
    if (isFinished(p))
        return false;
    return !isFailed(p);
}

void Preview::apply(Value &&next, QString title)
{
    const bool dateChanged = m_value.time != next.time;
    const bool folderChanged = m_value.folderId != next.folderId;
    const bool starredChanged = m_value.starred.value_or(false) != next.starred.value_or(false);
    const bool progressChanged = m_value.progress != next.progress;
    const bool summaryChanged = m_value.preview != next.preview;
    const bool tagsChanged = m_value.tags != next.tags;
    const bool versionChanged = m_value.version != next.version;
    const bool durationChanged = m_value.duration != next.duration;
    const bool topicsChanged = m_value.topics != next.topics;
    const bool tasksChanged = m_value.tasks != next.tasks;
    const bool langChanged = m_value.lang != next.lang;
    const bool platformChanged = m_value.platform != next.platform;
    const bool participantsChanged = m_value.participants != next.participants;
    const bool sourceChanged = m_value.source != next.source;
    m_value = std::move(next);
    setTitle(std::move(title));
    if (dateChanged)
        Q_EMIT this->dateChanged();
    if (folderChanged) {
        Q_EMIT folderIdChanged();
        ListModel::notifyParentList(this);
    }
    if (starredChanged) {
        Q_EMIT this->starredChanged();
        ListModel::notifyParentList(this);
    }
    if (progressChanged) {
        Q_EMIT this->progressChanged();
        ListModel::notifyParentList(this);
    }
    if (summaryChanged)
        Q_EMIT contentChanged();
    if (tagsChanged)
        Q_EMIT this->tagsChanged();
    if (versionChanged)
        Q_EMIT this->versionChanged();
    if (durationChanged)
        Q_EMIT this->durationChanged();
    if (topicsChanged)
        Q_EMIT this->topicsChanged();
    if (tasksChanged)
        Q_EMIT this->tasksChanged();
    if (langChanged)
        Q_EMIT this->langChanged();
    if (platformChanged)
        Q_EMIT this->platformChanged();
    if (participantsChanged)
        Q_EMIT this->participantsChanged();
    if (sourceChanged)
        Q_EMIT this->sourceChanged();
}

void Preview::setTitle(QString value)
{
    if (m_title == value)
        return;
    m_title = std::move(value);
    Q_EMIT titleChanged();
    ListModel::notifyParentList(this);
}

void Preview::setDate(QDateTime value)
{
    if (m_value.time == value)
        return;
    m_value.time = std::move(value);
    Q_EMIT dateChanged();
}

void Preview::setFolderId(std::optional<QString> value)
{
    if (m_value.folderId == value)
        return;
    m_value.folderId = std::move(value);
    Q_EMIT folderIdChanged();
    ListModel::notifyParentList(this);
}

void Preview::setStarred(bool value)
{
    if (starred() == value)
        return;
    m_value.starred = value;
    Q_EMIT starredChanged();
    ListModel::notifyParentList(this);
}

void Preview::setProgress(Progress value)
{
    if (m_value.progress == value)
        return;
    m_value.progress = std::move(value);
    Q_EMIT progressChanged();
    ListModel::notifyParentList(this);
}

} // namespace murvane::Recordings
