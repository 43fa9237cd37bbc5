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
    // The backend entry this one was last taken from, with the local changes made since (the cache
    // stores it). Every value the entry shows is read from it: one copy per entry.
    const Value &backendValue() const { return m_value; }

Q_SIGNALS:
    void titleChanged();
    void dateChanged();
    void folderIdChanged();
    void starredChanged();
    void progressChanged();
    void contentChanged();

private:
    // Takes `next` as the entry's value and tells what changed, in the order the setters do.
    void apply(Value &&next, QString title);

    QString m_id;
    QString m_title;
    Value m_value;
};

} // namespace murvane::Recordings
