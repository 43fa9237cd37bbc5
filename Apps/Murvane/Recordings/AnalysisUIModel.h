// The analysis of one recording as the views show it: AI notes, transcript with its speakers, and
// the personal notes.
#pragma once

#include "Murvane/Recordings/SpeakerUIModel.h"

#include "MurvaneAPI/Authorized/AuthorizedRecordingModel.h"

#include <QHashFunctions>
#include <QMap>
#include <QObject>

#include <memory>

namespace murvane::MurvaneModelsUI {

class Analysis : public QObject
{
    Q_OBJECT
public:
    using Block = Authorized::MurvaneAnalysis::Block;
    using Speakers = QMap<QString, std::shared_ptr<Speaker>>;

    Analysis(QString recordingId, qint64 recordingVersion,
             const std::optional<Authorized::MurvaneRecording::Transcript> &transcript,
             const std::optional<Authorized::MurvaneRecording::Summary> &summary,
             const std::optional<Authorized::MurvaneRecording::Notes> &notes, QObject *parent = nullptr);

    const QString &recordingId() const { return m_recordingId; }
    qint64 recordingVersion() const { return m_recordingVersion; }

    const Speakers &speakers() const { return m_speakers; }
    // Always tells the readers: a speaker has no equality of its own (callers that want to spare
    // them a needless change compare the maps first).
    void setSpeakers(Speakers speakers);
    const std::optional<Authorized::SummaryLength> &length() const { return m_length; }
    void setLength(std::optional<Authorized::SummaryLength> length);
    const std::optional<QString> &language() const { return m_language; }
    void setLanguage(std::optional<QString> language);
    const std::optional<Authorized::TemplateKind> &summaryKind() const { return m_summaryKind; }
    void setSummaryKind(std::optional<Authorized::TemplateKind> kind);
    const std::optional<Authorized::AIEngine> &engine() const { return m_engine; }
    void setEngine(std::optional<Authorized::AIEngine> engine);
    const QList<Block> &aiNotes() const { return m_aiNotes; }
    void setAiNotes(QList<Block> blocks);
    const QList<Block> &transcript() const { return m_transcript; }
    void setTranscript(QList<Block> blocks);
    const std::optional<Authorized::MurvaneRecording::Transcript::Engine> &transcriptEngine() const
    {
        return m_transcriptEngine;
    }
    void setTranscriptEngine(std::optional<Authorized::MurvaneRecording::Transcript::Engine> engine);
    const QList<Block> &notes() const { return m_notes; }
    void setNotes(QList<Block> blocks);
    // The first note with the id is taken out and returned; nothing when no note has it.
    std::optional<Block> removeNote(const QString &id);
    // Puts the block in place of the first note with the id, else appends it (the id may be a
    // provisional one that the block replaces).
    void upsertNote(const QString &id, const Block &note);
    // Puts the block in place of the first note with the id; nothing changes when no note has it.
    void replaceNote(const QString &id, const Block &note);

    // The text of the first callout among the top-level AI notes: its child blocks' plain texts
    // joined with newlines; empty when there is none.
    QString calloutText() const;

    // Two analyses of the same recording and version are equal (their blocks are not compared):
    // a replacement by another analysis of that version is no change, content changes are
    // followed through the signals.
    bool isSameAs(const Analysis *other) const
    {
        return other && other->m_recordingId == m_recordingId && other->m_recordingVersion == m_recordingVersion;
    }

    static Speakers makeSpeakers(const QList<Authorized::MurvaneAnalysis::Speaker> &speakers);

Q_SIGNALS:
    // One signal per property, sent only on a real change (speakers: at every store).
    void speakersChanged();
    void lengthChanged();
    void languageChanged();
    void summaryKindChanged();
    void engineChanged();
    void aiNotesChanged();
    void transcriptChanged();
    void transcriptEngineChanged();
    void notesChanged();
    // Any of the summary's settings (length, language, kind, engine) changed.
    void summaryChanged();

private:
    QString m_recordingId;
    qint64 m_recordingVersion = 0;
    Speakers m_speakers;
    std::optional<Authorized::SummaryLength> m_length;
    std::optional<QString> m_language;
    std::optional<Authorized::TemplateKind> m_summaryKind;
    std::optional<Authorized::AIEngine> m_engine;
    QList<Block> m_aiNotes;
    QList<Block> m_transcript;
    std::optional<Authorized::MurvaneRecording::Transcript::Engine> m_transcriptEngine;
    QList<Block> m_notes;
};

} // namespace murvane::MurvaneModelsUI
