// Naming speakers: the user's renames and the names proposed from the people invited to the
// recording's calendar event.
#include "Murvane/Recordings/RecordingsModel.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneFeatureFlags/ClientSettingsValues.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <algorithm>

namespace murvane::Recordings {

namespace {

// Proposes a name for an unnamed speaker from the participants of the recording's event and
// handles the user's answer. inviteeGuess combines the unnamed speakers with inviteeCandidates and
// returns a proposal only when soleMatch finds one. Accepting goes through applyInviteeName into
// renameSpeaker; dismissing stores the recording's id in the preferences, which inviteeGuess
// checks before anything else.
const QString kInviteeGuessDismissedKey = QStringLiteral("speakerInviteeGuessDismissed");
constexpr qsizetype kInviteeGuessDismissedLimit = 200;

QStringList inviteesDismissedGuesses()
{
    return PreferencesStore::standard().value(kInviteeGuessDismissedKey).toStringList();
}

} // namespace

// Gathers what InviteeNames::candidates needs, or returns an empty list when the setting is absent
// or off, or when the recording has no participants or no analysis. A recording without an owner
// passes the ownership test; one with an owner needs a current user with the same id.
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
    // Names already given to speakers are passed along as taken. Unnamed speakers are left out,
    // since their name is not one the user or an invitee supplied.
    QStringList taken;
    for (const SpeakerPtr &speaker : analysis->speakers()) {
        if (speaker && !speaker->isUnnamed())
            taken.append(speaker->name);
    }
    return Authorized::InviteeNames::candidates(recording.event()->participants,
                                                user ? std::optional(user->email) : std::nullopt,
                                                user ? std::optional(user->name) : std::nullopt, taken);
}

// Dismissal counts for the whole recording, not for a single speaker or name: once its id is
// stored, no guess is made for it.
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
    // Sorting makes the input of soleMatch independent of the order in which the speakers were
    // visited.
    std::sort(unnamed.begin(), unnamed.end());
    const auto match = Authorized::InviteeNames::soleMatch(inviteeCandidates(recording), unnamed);
    if (!match)
        return std::nullopt;
    // The first part of the match is a speaker id, the second the proposed name. The id is looked
    // up again to return the shared speaker object itself.
    SpeakerPtr speaker = analysis->speakers().value(match->first);
    if (!speaker)
        return std::nullopt;
    return InviteeGuess{std::move(speaker), match->second};
}

// A name of nothing but whitespace, or a null speaker, is ignored and not tracked. The source text
// goes into the event's metadata.
void Model::applyInviteeName(const QString &recordingId, const SpeakerPtr &speaker, const QString &name,
                             const QString &source)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || !speaker)
        return;
    // The name must be set before the call, because renameSpeaker reads it from this object for
    // both the map entry and the request.
    speaker->name = trimmed;
    renameSpeaker(recordingId, speaker);
    AnalyticsTracker::trackEvent(AnalyticsEvent::appRecording(analytics::AppRecording{
            .meta = {QStringLiteral("Speaker Named From Invite"), Version(3, 5, 1)},
            .feature = analytics::AppFeature::transcript_speaker_invitee,
            .placement = analytics::Placement::recording,
            .action = analytics::UserAction::select,
            .recordingId = recordingId,
            .metadata = source,
    }));
}

void Model::dismissSpeakerInviteeGuess(const QString &recordingId)
{
    QStringList dismissed = inviteesDismissedGuesses();
    dismissed.append(recordingId);
    // New ids go to the end, so cutting from the front drops the oldest: with 201 entries, mid(1)
    // keeps the last 200.
    if (dismissed.size() > kInviteeGuessDismissedLimit)
        dismissed = dismissed.mid(dismissed.size() - kInviteeGuessDismissedLimit);
    PreferencesStore::standard().setValue(kInviteeGuessDismissedKey, dismissed);
    AnalyticsTracker::trackEvent(AnalyticsEvent::appRecording(analytics::AppRecording{
            .meta = {QStringLiteral("Speaker Invite Guess Dismissed"), Version(3, 5, 1)},
            .feature = analytics::AppFeature::transcript_speaker_invitee,
            .placement = analytics::Placement::recording,
            .action = analytics::UserAction::dismiss,
            .recordingId = recordingId,
    }));
}

} // namespace murvane::Recordings
