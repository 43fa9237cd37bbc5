// The user's corrections of a transcript and its notes: moving an utterance to another speaker,
// creating and naming speakers, and deleting a block of the AI notes.
#include "Murvane/Recordings/RecordingsModel.h"

#include "MurvaneLog/Log.h"

namespace murvane::Recordings {

namespace {

// Applies a correction to the recording's loaded analysis first, so the change shows there at
// once, and then passes an UpdateRecordingRequest to updateRecording. When the list has no such
// recording or it has no analysis, the local step is skipped and the request still goes out.
// Changing and creating a speaker share setChunkSpeaker for the local part. These two and renaming
// ask for skipMerge; deleteBlock changes nothing locally beforehand and leaves skipMerge off.
MurvaneModelsUI::Analysis *speakerEditsAnalysis(RecordingList *list, const QString &recordingId)
{
    MurvaneModelsUI::Recording *recording = list->item(recordingId);
    return recording ? recording->analysis() : nullptr;
}

Model::UpdateOptions speakerEditOptions(Authorized::UpdateRecordingSource source, bool skipMerge)
{
    return {.source = source, .showToast = true, .skipMerge = skipMerge};
}

} // namespace

// Edits a copy of the transcript and hands it back through setTranscript, so the analysis is
// touched only when the block was found and is an utterance. A null analysis or an unknown id
// changes nothing.
void Model::setChunkSpeaker(const QString &chunkId, const QString &speakerId, MurvaneModelsUI::Analysis *analysis)
{
    if (!analysis)
        return;
    QList<Block> transcript = analysis->transcript();
    for (Block &block : transcript) {
        if (block.id != chunkId)
            continue;
        // get_if gives null when the block with this id holds another kind of content; the search
        // then ends without a change.
        auto *utterance = std::get_if<Authorized::MurvaneAnalysis::Content::Transcript>(&block.content.value);
        if (!utterance)
            return;
        utterance->value.speakerId = speakerId;
        // The list is moved away while the loop still iterates over it, so the return must follow
        // directly.
        analysis->setTranscript(std::move(transcript));
        return;
    }
}

void Model::changeSpeaker(const QString &recordingId, const Authorized::UpdateRecordingRequest::SpeakingChunk &chunk)
{
    Log::debug(Log::message("changeSpeaker: chunk=", chunk.chunkId.left(8), " \u2192 speaker=", chunk.speakerId),
               {.domain = Log::Domain::recording});
    setChunkSpeaker(chunk.chunkId, chunk.speakerId, speakerEditsAnalysis(m_recordingList, recordingId));
    Authorized::UpdateRecordingRequest request;
    request.id = recordingId;
    request.speakingChunk = chunk;
    updateRecording(request, speakerEditOptions(Authorized::UpdateRecordingSource::change_speaker, true));
}

void Model::createSpeaker(const QString &recordingId, const SpeakerPtr &speaker, const QString &chunkId)
{
    if (!speaker)
        return;
    Log::debug(Log::message("createSpeaker: name=", speaker->name, " id=", speaker->id.left(8),
                            " chunk=", chunkId.left(8)),
               {.domain = Log::Domain::recording});
    // The speaker enters the map before the utterance refers to its id, so the transcript does not
    // point at a speaker the analysis lacks.
    if (MurvaneModelsUI::Analysis *analysis = speakerEditsAnalysis(m_recordingList, recordingId)) {
        MurvaneModelsUI::Analysis::Speakers speakers = analysis->speakers();
        speakers.insert(speaker->id, speaker);
        analysis->setSpeakers(speakers);
        setChunkSpeaker(chunkId, speaker->id, analysis);
    }
    Authorized::UpdateRecordingRequest request;
    request.id = recordingId;
    request.speaker = Authorized::UpdateRecordingRequest::Speaker{speaker->id, speaker->name};
    // One request carries both the new speaker and the utterance assigned to it, mirroring the two
    // local changes.
    request.speakingChunk = Authorized::UpdateRecordingRequest::SpeakingChunk{chunkId, speaker->id};
    updateRecording(request, speakerEditOptions(Authorized::UpdateRecordingSource::create_speaker, true));
}

void Model::renameSpeaker(const QString &recordingId, const SpeakerPtr &speaker)
{
    if (!speaker)
        return;
    // The caller's object may or may not be the one in the map, so both are marked as named. This
    // also clears placeholderIndex, without which displayName would go on returning the
    // placeholder label instead of the name.
    speaker->markNamed();
    if (MurvaneModelsUI::Analysis *analysis = speakerEditsAnalysis(m_recordingList, recordingId)) {
        MurvaneModelsUI::Analysis::Speakers speakers = analysis->speakers();
        // An id missing from the map yields a null pointer, which leads to the insertion below.
        if (const SpeakerPtr &existing = speakers.value(speaker->id)) {
            existing->name = speaker->name;
            existing->markNamed();
            // The entry is the same object with a new name: the map compares equal, so tell the
            // views here.
            Q_EMIT analysis->speakersChanged();
        } else {
            speakers.insert(speaker->id, speaker);
            analysis->setSpeakers(speakers);
        }
    }
    Authorized::UpdateRecordingRequest request;
    request.id = recordingId;
    request.speaker = Authorized::UpdateRecordingRequest::Speaker{speaker->id, speaker->name};
    updateRecording(request, speakerEditOptions(Authorized::UpdateRecordingSource::rename_speaker, true));
}

void Model::deleteBlock(const QString &recordingId, const QString &blockId)
{
    Authorized::UpdateRecordingRequest request;
    request.id = recordingId;
    request.deleteBlockId = blockId;
    updateRecording(request, speakerEditOptions(Authorized::UpdateRecordingSource::delete_block_id, false));
}

} // namespace murvane::Recordings
