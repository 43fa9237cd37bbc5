// The transcript of one imported file as the user edits it before upload: who said each segment,
// the speakers' names, deleted segments and the title. Texts, times and word timings stay as the
// importer made them. The review's list model shows it row by row.
#pragma once

#include "MurvaneRecording/ImportTypes.h"
#include "MurvaneTranscription/TranscriptionTypes.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace murvane {

class ImportTranscriptEditorModel : public QObject
{
    Q_OBJECT

public:
    struct EditableSpeaker
    {
        QString id;
        QString displayName;
        QColor color;
        friend bool operator==(const EditableSpeaker &, const EditableSpeaker &) = default;
    };

    struct EditableSegment
    {
        QString id; // "seg_<position in the importer's list>", never renumbered
        QString text;
        double startTime = 0;
        double endTime = 0;
        std::optional<QString> speakerId;
        std::optional<QString> language;
        std::optional<QList<WordTimingInfo>> words;
        friend bool operator==(const EditableSegment &, const EditableSegment &) = default;
    };

    // Speaker n takes colour n modulo 8; speakers no entry names are grey.
    static const QList<QColor> &speakerPalette();
    static QColor unlistedSpeakerColor();
    // Whole seconds (truncated) as "%d:%02d"; minutes are not wrapped into hours. Times that are
    // not finite or do not fit read "0:00".
    static QString formatTime(double seconds);

    ImportTranscriptEditorModel(const ImportResult &result, QString title, QObject *parent = nullptr);

    const QList<EditableSegment> &segments() const { return m_segments; }
    const QList<EditableSpeaker> &speakers() const { return m_speakers; }
    const QString &title() const { return m_title; }
    void setTitle(const QString &title);

    void renameSpeaker(const QString &id, const QString &name);
    void reassignSegment(qsizetype index, const std::optional<QString> &speakerId);
    void addSpeaker();
    void deleteSegment(qsizetype index);

    QColor speakerColor(const std::optional<QString> &speakerId) const;
    std::optional<QString> displayName(const std::optional<QString> &speakerId) const;
    QString markdown() const;

Q_SIGNALS:
    void titleChanged();
    void speakersChanged();
    // One segment's speaker changed.
    void segmentChanged(int index);
    void segmentAboutToBeRemoved(int index);
    void segmentRemoved(int index);

private:
    const EditableSpeaker *speaker(const std::optional<QString> &speakerId) const;

    QList<EditableSegment> m_segments;
    QList<EditableSpeaker> m_speakers;
    QString m_title;
};

// The review's rows: one per segment. An edit changes or removes its own row (never a reset); a
// renamed speaker changes the rows' data in place.
class ImportReviewListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        TextRole = Qt::UserRole + 1,
        TimeRangeRole,
        SpeakerIdRole, // empty QVariant for a segment without a speaker
        SpeakerNameRole, // the display name, the raw identifier for an unlisted one, empty without one
        SpeakerColorRole,
        SegmentIdRole,
    };

    explicit ImportReviewListModel(ImportTranscriptEditorModel *editor, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    ImportTranscriptEditorModel *m_editor;
};

} // namespace murvane
