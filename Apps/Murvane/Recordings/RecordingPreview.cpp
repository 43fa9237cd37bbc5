// One entry of the notes browser's recordings list.
#include "Murvane/Recordings/RecordingPreview.h"

#include "Murvane/Recordings/RecordingList.h"
#include "Murvane/Recordings/RecordingUIModel.h"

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

bool recordingPreviewSameContents(const Authorized::RecordingPreview &a, const Authorized::RecordingPreview &b)
{
    return a.id == b.id && a.time == b.time && a.version == b.version && a.tags == b.tags && a.progress == b.progress
            && a.duration == b.duration && a.title == b.title && a.preview == b.preview && a.folderId == b.folderId
            && a.starred == b.starred && a.visibility == b.visibility && a.teamId == b.teamId && a.owner == b.owner;
}
} // namespace

// A new entry has nobody to tell about its values: they are taken without change signals.
Preview::Preview(const Value &preview, QObject *parent)
    : QObject(parent)
    , m_id(preview.id)
    , m_title(recordingPreviewTitle(preview))
    , m_value(preview)
{
}

Preview::Preview(Value &&preview, QObject *parent)
    : QObject(parent)
    , m_id(preview.id)
    , m_title(recordingPreviewTitle(preview))
    , m_value(std::move(preview))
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
    return recordingPreviewSameContents(m_value, preview);
}

void Preview::update(const Value &preview)
{
    QString title = recordingPreviewTitle(preview);
    apply(Value(preview), std::move(title));
}

void Preview::update(Value &&preview)
{
    QString title = recordingPreviewTitle(preview);
    apply(std::move(preview), std::move(title));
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
    if (recording.summaryPreview())
        value.preview = recording.summaryPreview();
    value.folderId = recording.folderId();
    value.starred = recording.starred();
    value.owner = recording.owner();
    value.source = recording.source();
    apply(std::move(value), recording.title());
}

void Preview::apply(Value &&next, QString title)
{
    const bool dateChanged = m_value.time != next.time;
    const bool folderChanged = m_value.folderId != next.folderId;
    const bool starredChanged = m_value.starred.value_or(false) != next.starred.value_or(false);
    const bool progressChanged = m_value.progress != next.progress;
    const bool summaryChanged = m_value.preview != next.preview;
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
