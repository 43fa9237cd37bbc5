// One entry of the notes browser's recordings list.
#include "Murvane/Recordings/RecordingPreview.h"

#include "Murvane/Recordings/RecordingList.h"
#include "Murvane/Recordings/RecordingUIModel.h"

namespace murvane::Recordings {

namespace {
QString recordingPreviewTitle(const Authorized::RecordingPreview &preview)
{
    return preview.title.value_or(QStringLiteral("Recording from ")
                                  + MurvaneModelsUI::Recording::formattedDate(preview.time));
}

bool recordingPreviewSameContents(const Authorized::RecordingPreview &a, const Authorized::RecordingPreview &b)
{
    return a.id == b.id && a.time == b.time && a.version == b.version && a.tags == b.tags && a.progress == b.progress
            && a.duration == b.duration && a.title == b.title && a.preview == b.preview && a.folderId == b.folderId
            && a.starred == b.starred && a.visibility == b.visibility && a.teamId == b.teamId && a.owner == b.owner;
}
} // namespace

Preview::Preview(const Value &preview, QObject *parent)
    : QObject(parent)
    , m_id(preview.id)
{
    update(preview);
}

Preview::Preview(const MurvaneModelsUI::Recording &recording, QObject *parent)
    : QObject(parent)
    , m_id(recording.id())
{
    update(recording);
}

bool Preview::isUpToDate(const Value &preview) const
{
    return m_value && recordingPreviewSameContents(*m_value, preview);
}

void Preview::update(const Value &preview)
{
    m_version = preview.version;
    m_duration = preview.duration;
    const bool summaryChanged = m_summary != preview.preview;
    m_summary = preview.preview;
    m_value = preview;
    setTitle(recordingPreviewTitle(preview));
    setDate(preview.time);
    setFolderId(preview.folderId);
    setStarred(preview.starred.value_or(false));
    setProgress(preview.progress);
    if (summaryChanged)
        Q_EMIT contentChanged();
}

void Preview::update(const MurvaneModelsUI::Recording &recording)
{
    m_version = recording.version();
    m_duration = recording.duration();
    if (recording.summaryPreview() && m_summary != recording.summaryPreview()) {
        m_summary = recording.summaryPreview();
        Q_EMIT contentChanged();
    }
    // The stored backend entry follows the recording, so the cache keeps what the list shows.
    Value value = m_value.value_or(Value{});
    value.id = recording.id();
    value.time = recording.date();
    value.version = recording.version();
    value.tags = recording.tags();
    value.progress = recording.progress();
    value.duration = recording.duration();
    value.title = recording.title();
    value.preview = m_summary;
    value.folderId = recording.folderId();
    value.starred = recording.starred();
    value.owner = recording.owner();
    value.source = recording.source();
    m_value = value;
    setTitle(recording.title());
    setDate(recording.date());
    setFolderId(recording.folderId());
    setStarred(recording.starred());
    setProgress(recording.progress());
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
    if (m_date == value)
        return;
    m_date = std::move(value);
    Q_EMIT dateChanged();
}

void Preview::setFolderId(std::optional<QString> value)
{
    if (m_folderId == value)
        return;
    m_folderId = std::move(value);
    if (m_value)
        m_value->folderId = m_folderId;
    Q_EMIT folderIdChanged();
    ListModel::notifyParentList(this);
}

void Preview::setStarred(bool value)
{
    if (m_starred == value)
        return;
    m_starred = value;
    if (m_value)
        m_value->starred = value;
    Q_EMIT starredChanged();
    ListModel::notifyParentList(this);
}

void Preview::setProgress(Progress value)
{
    if (m_progress == value)
        return;
    m_progress = std::move(value);
    if (m_value)
        m_value->progress = m_progress;
    Q_EMIT progressChanged();
    ListModel::notifyParentList(this);
}

} // namespace murvane::Recordings
