// The analysis of one recording as the views show it.
#include "Murvane/Recordings/AnalysisUIModel.h"

namespace murvane::MurvaneModelsUI {

// Holds one recording's summary, transcript, speakers and notes, and tells the views through
// signals when they change. The constructor copies whatever parts exist straight into the members,
// so it sends no signal and a missing part leaves its members empty. After that, changes go
// through the setters and the three note edits, which store first and emit afterwards, so a slot
// that reads back sees the new value. The note edits share one lookup by id.
Analysis::Analysis(QString recordingId, qint64 recordingVersion,
                   const std::optional<Authorized::MurvaneRecording::Transcript> &transcript,
                   const std::optional<Authorized::MurvaneRecording::Summary> &summary,
                   const std::optional<Authorized::MurvaneRecording::Notes> &notes, QObject *parent)
    : QObject(parent)
    , m_recordingId(std::move(recordingId))
    , m_recordingVersion(recordingVersion)
{
    if (transcript) {
        if (transcript->speakers)
            m_speakers = makeSpeakers(*transcript->speakers);
        m_transcript = transcript->blocks;
        m_transcriptEngine = transcript->engine;
    }
    if (summary) {
        m_length = summary->length;
        m_summaryKind = summary->kind;
        m_engine = summary->engine;
        m_aiNotes = summary->blocks;
        if (summary->language)
            m_language = rawValue(*summary->language);
    }
    // The summary's language wins; the transcript's is used when there is no summary or the
    // summary names none.
    if (!m_language && transcript && transcript->language)
        m_language = rawValue(*transcript->language);
    if (notes)
        m_notes = notes->blocks;
}

// The index given to a speaker is its position in the list, not a count of distinct speakers: ids
// a, b, a, c give a 0, b 1 and c 3, because the repeated a is skipped but still uses up position
// 2.
Analysis::Speakers Analysis::makeSpeakers(const QList<Authorized::MurvaneAnalysis::Speaker> &speakers)
{
    Speakers result;
    for (int index = 0; index < speakers.size(); ++index) {
        // A repeated id keeps its first speaker, so the colours follow the first appearance.
        if (!result.contains(speakers.at(index).id))
            result.insert(speakers.at(index).id, std::make_shared<Speaker>(speakers.at(index), index));
    }
    return result;
}

// A store compares first and stays silent when nothing changed; the summary's settings also send
// the shared summaryChanged, the transcript's engine the transcriptChanged its readers follow.
#define MURVANE_ANALYSIS_SETTER(Setter, member, Type, signal, group) \
    void Analysis::Setter(Type value) \
    { \
        if (member == value) \
            return; \
        member = std::move(value); \
        Q_EMIT signal(); \
        group \
    }

// The own signal goes out before the shared one. Setters with an empty last argument send just
// their own, so new AI notes do not raise summaryChanged.
MURVANE_ANALYSIS_SETTER(setLength, m_length, std::optional<Authorized::SummaryLength>, lengthChanged,
                        Q_EMIT summaryChanged();)
MURVANE_ANALYSIS_SETTER(setLanguage, m_language, std::optional<QString>, languageChanged, Q_EMIT summaryChanged();)
MURVANE_ANALYSIS_SETTER(setSummaryKind, m_summaryKind, std::optional<Authorized::TemplateKind>, summaryKindChanged,
                        Q_EMIT summaryChanged();)
MURVANE_ANALYSIS_SETTER(setEngine, m_engine, std::optional<Authorized::AIEngine>, engineChanged,
                        Q_EMIT summaryChanged();)
MURVANE_ANALYSIS_SETTER(setAiNotes, m_aiNotes, QList<Block>, aiNotesChanged, )
MURVANE_ANALYSIS_SETTER(setTranscript, m_transcript, QList<Block>, transcriptChanged, )
MURVANE_ANALYSIS_SETTER(setTranscriptEngine, m_transcriptEngine,
                        std::optional<Authorized::MurvaneRecording::Transcript::Engine>, transcriptEngineChanged,
                        Q_EMIT transcriptChanged();)
MURVANE_ANALYSIS_SETTER(setNotes, m_notes, QList<Block>, notesChanged, )

#undef MURVANE_ANALYSIS_SETTER

void Analysis::setSpeakers(Speakers speakers)
{
    m_speakers = std::move(speakers);
    Q_EMIT speakersChanged();
}

namespace {

// Gives the first match, or -1, which callers must test before indexing.
qsizetype analysisNoteIndex(const QList<Analysis::Block> &notes, const QString &id)
{
    for (qsizetype i = 0; i < notes.size(); ++i) {
        if (notes.at(i).id == id)
            return i;
    }
    return -1;
}

} // namespace

std::optional<Analysis::Block> Analysis::removeNote(const QString &id)
{
    const qsizetype at = analysisNoteIndex(m_notes, id);
    if (at < 0)
        return std::nullopt;
    // Taken out before the signal, so a slot that edits the notes cannot alter what is returned.
    Block removed = m_notes.takeAt(at);
    Q_EMIT notesChanged();
    return removed;
}

// After a block with id "n7" replaces provisional "tmp", a second call with "tmp" finds nothing
// and appends.
void Analysis::upsertNote(const QString &id, const Block &note)
{
    const qsizetype at = analysisNoteIndex(m_notes, id);
    if (at < 0)
        m_notes.append(note);
    else
        m_notes[at] = note;
    Q_EMIT notesChanged();
}

void Analysis::replaceNote(const QString &id, const Block &note)
{
    const qsizetype at = analysisNoteIndex(m_notes, id);
    // Unlike upsertNote, a miss stays silent, so an update for a note already removed does not
    // bring it back.
    if (at < 0)
        return;
    m_notes[at] = note;
    Q_EMIT notesChanged();
}

QString Analysis::calloutText() const
{
    for (const Block &block : m_aiNotes) {
        // The first callout decides: if it has no plain text the result is empty, and later
        // callouts are not tried.
        if (std::holds_alternative<Authorized::MurvaneAnalysis::Content::Callout>(block.content.value))
            return block.plainText().value_or(QString());
    }
    return {};
}

} // namespace murvane::MurvaneModelsUI
