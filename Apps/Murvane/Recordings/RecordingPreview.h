// One entry of the notes browser's recordings list, built from the backend's list entry or from a
// loaded recording.
#pragma once

#include "MurvaneAPI/Authorized/AuthorizedRecordingModel.h"

#include <QObject>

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
    explicit Preview(const MurvaneModelsUI::Recording &recording, QObject *parent = nullptr);

    // Whether the entry already shows that backend entry.
    bool isUpToDate(const Value &preview) const;
    void update(const Value &preview);
    void update(const MurvaneModelsUI::Recording &recording);

    const QString &id() const { return m_id; }
    int version() const { return m_version; }
    const QString &title() const { return m_title; }
    void setTitle(QString value);
    const QDateTime &date() const { return m_date; }
    void setDate(QDateTime value);
    const std::optional<QString> &folderId() const { return m_folderId; }
    void setFolderId(std::optional<QString> value);
    bool starred() const { return m_starred; }
    void setStarred(bool value);
    const Progress &progress() const { return m_progress; }
    void setProgress(Progress value);
    double duration() const { return m_duration; }
    const std::optional<QString> &summary() const { return m_summary; }
    // The backend entry this one was last taken from (the cache stores it).
    const std::optional<Value> &backendValue() const { return m_value; }

Q_SIGNALS:
    void titleChanged();
    void dateChanged();
    void folderIdChanged();
    void starredChanged();
    void progressChanged();
    void contentChanged();

private:
    QString m_id;
    int m_version = 0;
    QString m_title;
    QDateTime m_date;
    std::optional<QString> m_folderId;
    bool m_starred = false;
    Progress m_progress;
    double m_duration = 0;
    std::optional<QString> m_summary;
    std::optional<Value> m_value;
};

} // namespace murvane::Recordings
