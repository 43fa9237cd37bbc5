// One entry of the notes browser's recordings list, built from the backend's list entry or from a
// loaded recording.
#pragma once

#include "MurvaneAPI/Authorized/AuthorizedRecordingModel.h"

#include <QMap>
#include <QObject>
#include <QStringList>

namespace murvane::MurvaneModelsUI {
class Recording;
}

namespace murvane::Recordings {

class Preview : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QDateTime date READ date NOTIFY dateChanged)
    Q_PROPERTY(bool starred READ starred NOTIFY starredChanged)
public:
    using Value = Authorized::RecordingPreview;
    using Progress = Authorized::MurvaneRecording::RecordingProgress;

    explicit Preview(const Value &preview, QObject *parent = nullptr);
    // Takes the entry over without copying it (a freshly loaded list hands its entries in).
    explicit Preview(Value &&preview, QObject *parent = nullptr);
    explicit Preview(const MurvaneModelsUI::Recording &recording, QObject *parent = nullptr);

    // Whether the entry already shows that backend entry.
    bool isUpToDate(const Value &preview) const;
    void update(const Value &preview);
    void update(Value &&preview);
    void update(const MurvaneModelsUI::Recording &recording);

    const QString &id() const { return m_id; }
    int version() const { return m_value.version; }
    const QString &title() const { return m_title; }
    void setTitle(QString value);
    const QDateTime &date() const { return m_value.time; }
    void setDate(QDateTime value);
    const std::optional<QString> &folderId() const { return m_value.folderId; }
    void setFolderId(std::optional<QString> value);
    bool starred() const { return m_value.starred.value_or(false); }
    void setStarred(bool value);
    const Progress &progress() const { return m_value.progress; }
    void setProgress(Progress value);
    double duration() const { return m_value.duration; }
    const std::optional<QString> &summary() const { return m_value.preview; }
    const std::optional<QString> &summaryPreview() const { return m_value.preview; }
    const std::optional<QStringList> &tags() const { return m_value.tags; }
    void setTags(std::optional<QStringList> value);
    std::optional<int> topics() const { return m_value.topics; }
    std::optional<int> tasks() const { return m_value.tasks; }
    // The language code of the recording, as the backend writes it.
    std::optional<QString> lang() const;
    const std::optional<Authorized::MeetingPlatform> &platform() const { return m_value.platform; }
    std::optional<int> participants() const { return m_value.participants; }
    const std::optional<AppSource> &source() const { return m_value.source; }
    const std::optional<QString> &templateId() const { return m_templateId; }
    const std::optional<QMap<QString, QString>> &debugValues() const { return m_debugValues; }
    // Worked out when first read: a list of thousands loads without formatting a date per entry.
    const QString &dateRepresentable() const;
    QString durationRepresentable() const { return durationText(m_value.duration); }
    bool isEffectivelyProcessing() const { return m_isEffectivelyProcessing; }

    // "Mar 4 • 45 min" (the date alone without a duration label).
    QString dateText() const;
    // "iPhone", "Mac" or "Web"; nothing for other and unknown sources.
    std::optional<QString> sourceLabel() const;
    // Seconds from this recording's end to the other's start, never below 0.
    double gap(const Preview &other) const;

    // "45 sec", "2 min", "1 hr 45 min"; empty under one second (and for a length that is not a
    // number or lies beyond a hundred years, which no recording has).
    static QString durationText(double seconds);
    // "12 min gap"; empty under one second.
    static QString gapText(double seconds);
    // "9:41 AM, Today", "9:41 AM, Monday" (yesterday), "9:41 AM Tue, Mar 4".
    static QString dateLabel(const QDateTime &date);
    // Whether the list shows the entry as still being processed (an upload whose processing never
    // started stops counting after an hour).
    static bool effectivelyProcessing(const Value &preview);

Q_SIGNALS:
    void titleChanged();
    void dateChanged();
    void folderIdChanged();
    void starredChanged();
    void progressChanged();
    // The summary text changed.
    void contentChanged();
    void tagsChanged();
    void versionChanged();
    void durationChanged();
    void topicsChanged();
    void tasksChanged();
    void langChanged();
    void platformChanged();
    void participantsChanged();
    void sourceChanged();
    void templateIdChanged();
    void debugValuesChanged();
    void dateRepresentableChanged();
    void isEffectivelyProcessingChanged();
    // This application started or stopped recording it (Model::isBeingRecorded).
    void isBeingRecordedChanged();

private:
    // Takes `next` as the entry's value and tells what changed, in the order the setters do.
    void apply(Value &&next, QString title);
    // A label of nothing keeps the one not worked out yet.
    void setDerived(const std::optional<QString> &dateRepresentable, bool processing);

    QString m_id;
    QString m_title;
    // Nothing until read or given: nobody has been shown a label yet.
    mutable std::optional<QString> m_dateRepresentable;
    Value m_value;
    std::optional<QString> m_templateId;
    std::optional<QMap<QString, QString>> m_debugValues;
    bool m_isEffectivelyProcessing = false;
};

} // namespace murvane::Recordings
