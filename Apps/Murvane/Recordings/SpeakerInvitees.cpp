// Naming speakers: the user's renames and the names proposed from the people invited to the
// recording's calendar event.
#include "Murvane/Recordings/RecordingsModel.h"

#include "MurvaneFeatureFlags/ClientSettingsValues.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <algorithm>

namespace murvane::Recordings {

namespace {

const QString kInviteeGuessDismissedKey = QStringLiteral("speakerInviteeGuessDismissed");
constexpr qsizetype kInviteeGuessDismissedLimit = 200;

QStringList inviteesDismissedGuesses()
{
    return PreferencesStore::standard().value(kInviteeGuessDismissedKey).toStringList();
}

} // namespace

void Model::renameSpeaker(const QString &recordingId, const SpeakerPtr &speaker)
{
    if (!speaker)
        return;
    speaker->markNamed();
    MurvaneModelsUI::Recording *recording = m_recordingList->item(recordingId);
    if (MurvaneModelsUI::Analysis *analysis = recording ? recording->analysis() : nullptr) {
        MurvaneModelsUI::Analysis::Speakers speakers = analysis->speakers();
        if (const SpeakerPtr &existing = speakers.value(speaker->id); existing && existing != speaker) {
            existing->name = speaker->name;
            existing->markNamed();
        } else if (!existing) {
            speakers.insert(speaker->id, speaker);
        }
        // The entry may be the same object with a new name: the views hear of it either way.
        analysis->setSpeakers(speakers);
        Q_EMIT analysis->speakersChanged();
    }
    Authorized::UpdateRecordingRequest request;
    request.id = recordingId;
    request.speaker = Authorized::UpdateRecordingRequest::Speaker{speaker->id, speaker->name};
    updateRecording(
            request,
            {.source = Authorized::UpdateRecordingSource::rename_speaker, .showToast = true, .skipMerge = true});
}

QList<Authorized::InviteeNames::Candidate> Model::inviteeCandidates(const MurvaneModelsUI::Recording &recording) const
{
    const std::optional<ClientSettings::SpeakersConfig> config = ClientSettings::speakersConfig();
    if (!config || !config->invitees.value_or(false))
        return {};
    const std::optional<Authorized::MurvaneUser> user = m_user ? m_user() : std::nullopt;
    // A recording shared by someone else gets no names from its owner's invitees.
    if (recording.owner() && (!user || *recording.owner() != user->id))
        return {};
    if (!recording.event() || recording.event()->participants.isEmpty())
        return {};
    const MurvaneModelsUI::Analysis *analysis = recording.analysis();
    if (!analysis)
        return {};
    QStringList taken;
    for (const SpeakerPtr &speaker : analysis->speakers()) {
        if (speaker && !speaker->isUnnamed())
            taken.append(speaker->name);
    }
    return Authorized::InviteeNames::candidates(recording.event()->participants,
                                                user ? std::optional(user->email) : std::nullopt,
                                                user ? std::optional(user->name) : std::nullopt, taken);
}

std::optional<Model::InviteeGuess> Model::inviteeGuess(const MurvaneModelsUI::Recording &recording) const
{
    if (inviteesDismissedGuesses().contains(recording.id()))
        return std::nullopt;
    const MurvaneModelsUI::Analysis *analysis = recording.analysis();
    if (!analysis)
        return std::nullopt;
    QStringList unnamed;
    for (const SpeakerPtr &speaker : analysis->speakers()) {
        if (speaker && speaker->isUnnamed())
            unnamed.append(speaker->id);
    }
    std::sort(unnamed.begin(), unnamed.end());
    const auto match = Authorized::InviteeNames::soleMatch(inviteeCandidates(recording), unnamed);
    if (!match)
        return std::nullopt;
    SpeakerPtr speaker = analysis->speakers().value(match->first);
    if (!speaker)
        return std::nullopt;
    return InviteeGuess{std::move(speaker), match->second};
}

void Model::applyInviteeName(const QString &recordingId, const SpeakerPtr &speaker, const QString &name,
                             const QString &source)
{
    Q_UNUSED(source);
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || !speaker)
        return;
    speaker->name = trimmed;
    renameSpeaker(recordingId, speaker);
}

void Model::dismissInviteeGuess(const QString &recordingId)
{
    QStringList dismissed = inviteesDismissedGuesses();
    dismissed.append(recordingId);
    if (dismissed.size() > kInviteeGuessDismissedLimit)
        dismissed = dismissed.mid(dismissed.size() - kInviteeGuessDismissedLimit);
    PreferencesStore::standard().setValue(kInviteeGuessDismissedKey, dismissed);
}

} // namespace murvane::Recordings
