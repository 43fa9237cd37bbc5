// The small string-backed enumerations of the recordings API.
#pragma once

#include "MurvaneAPI/Coding.h"

namespace murvane {

namespace Authorized {

// The trailing underscore is there because private is a C++ keyword. The text sent and read is set
// by the tables at the end, where private_ is "private" and summaryOnly is "summary_only", so a
// constant can be renamed without touching the protocol as long as its table text stays.
enum class RecordingVisibility { private_, team, summaryOnly };
enum class AudioChannel { microphone, system };
// The one enum here whose table has a fallback: a name that is not listed becomes unknown. That
// differs from none, which has its own text. A new engine needs a table row and also a place in
// isLocal or isServer, or both will answer false for it.
enum class ClientTranscriptionEngine {
    whisperTiny,
    whisperBase,
    whisperSmall,
    whisperMedium,
    appleSpeech,
    appleDictation,
    openai,
    elevenlabs,
    mistral,
    none,
    unknown
};
// The raw text is used as a URL segment by exportMeetingSummary, so these names are part of
// endpoint addresses.
enum class MeetingSummaryExportProvider { notion, google_docs, google_drive, miro, atlassian_confluence, webhook };
// Sent as the "source" query value of getRecording. export_ avoids the C++ keyword and travels as
// "export".
enum class GetRecordingSource { sync, details, context_menu, export_, search, notification };
// The wire text of each constant equals its spelling here, so a rename has to leave the table's
// text alone.
enum class UpdateRecordingSource {
    delete_block_id,
    create_speaker,
    change_speaker,
    rename_speaker,
    set_folder,
    unset_folder,
    set_title,
    change_tags,
    toggle_star
};
// Sent as raw text by reanalyseTranscription. ReanalysisState keeps its reason as a plain string,
// so what comes back is not limited to these four.
enum class ReanalysisReason { wrong_language, poor_quality, speaker_errors, other };

// Not the opposite of isServer: none and unknown give false in both, so test for the group that is
// wanted and do not negate the other.
bool isLocal(ClientTranscriptionEngine engine);
bool isServer(ClientTranscriptionEngine engine);
// Returns English text for people, such as "Wrong language". The text for the server is the raw
// value "wrong_language" from the table.
QString displayName(ReanalysisReason reason);
QString emoji(ReanalysisReason reason);

} // namespace Authorized

// The tables stand in murvane after Authorized is closed, hence the qualified names. They pair
// each constant with its wire text for reading and for writing, so a new constant needs a row as
// well. Apart from the engine table they name no fallback, and readers choose how to treat
// unlisted text.
MURVANE_ENUM_TABLE(Authorized::RecordingVisibility, {Authorized::RecordingVisibility::private_, "private"},
                   {Authorized::RecordingVisibility::team, "team"},
                   {Authorized::RecordingVisibility::summaryOnly, "summary_only"})
MURVANE_ENUM_TABLE(Authorized::AudioChannel, {Authorized::AudioChannel::microphone, "microphone"},
                   {Authorized::AudioChannel::system, "system"})
MURVANE_ENUM_TABLE_WITH_FALLBACK(Authorized::ClientTranscriptionEngine, Authorized::ClientTranscriptionEngine::unknown,
                                 {Authorized::ClientTranscriptionEngine::whisperTiny, "whisper_tiny"},
                                 {Authorized::ClientTranscriptionEngine::whisperBase, "whisper_base"},
                                 {Authorized::ClientTranscriptionEngine::whisperSmall, "whisper_small"},
                                 {Authorized::ClientTranscriptionEngine::whisperMedium, "whisper_medium"},
                                 {Authorized::ClientTranscriptionEngine::appleSpeech, "apple_speech"},
                                 {Authorized::ClientTranscriptionEngine::appleDictation, "apple_dictation"},
                                 {Authorized::ClientTranscriptionEngine::openai, "openai"},
                                 {Authorized::ClientTranscriptionEngine::elevenlabs, "elevenlabs"},
                                 {Authorized::ClientTranscriptionEngine::mistral, "mistral"},
                                 {Authorized::ClientTranscriptionEngine::none, "none"},
                                 {Authorized::ClientTranscriptionEngine::unknown, "unknown"})
MURVANE_ENUM_TABLE(Authorized::MeetingSummaryExportProvider,
                   {Authorized::MeetingSummaryExportProvider::notion, "notion"},
                   {Authorized::MeetingSummaryExportProvider::google_docs, "google_docs"},
                   {Authorized::MeetingSummaryExportProvider::google_drive, "google_drive"},
                   {Authorized::MeetingSummaryExportProvider::miro, "miro"},
                   {Authorized::MeetingSummaryExportProvider::atlassian_confluence, "atlassian_confluence"},
                   {Authorized::MeetingSummaryExportProvider::webhook, "webhook"})
MURVANE_ENUM_TABLE(Authorized::GetRecordingSource, {Authorized::GetRecordingSource::sync, "sync"},
                   {Authorized::GetRecordingSource::details, "details"},
                   {Authorized::GetRecordingSource::context_menu, "context_menu"},
                   {Authorized::GetRecordingSource::export_, "export"},
                   {Authorized::GetRecordingSource::search, "search"},
                   {Authorized::GetRecordingSource::notification, "notification"})
MURVANE_ENUM_TABLE(Authorized::UpdateRecordingSource,
                   {Authorized::UpdateRecordingSource::delete_block_id, "delete_block_id"},
                   {Authorized::UpdateRecordingSource::create_speaker, "create_speaker"},
                   {Authorized::UpdateRecordingSource::change_speaker, "change_speaker"},
                   {Authorized::UpdateRecordingSource::rename_speaker, "rename_speaker"},
                   {Authorized::UpdateRecordingSource::set_folder, "set_folder"},
                   {Authorized::UpdateRecordingSource::unset_folder, "unset_folder"},
                   {Authorized::UpdateRecordingSource::set_title, "set_title"},
                   {Authorized::UpdateRecordingSource::change_tags, "change_tags"},
                   {Authorized::UpdateRecordingSource::toggle_star, "toggle_star"})
MURVANE_ENUM_TABLE(Authorized::ReanalysisReason, {Authorized::ReanalysisReason::wrong_language, "wrong_language"},
                   {Authorized::ReanalysisReason::poor_quality, "poor_quality"},
                   {Authorized::ReanalysisReason::speaker_errors, "speaker_errors"},
                   {Authorized::ReanalysisReason::other, "other"})

} // namespace murvane
