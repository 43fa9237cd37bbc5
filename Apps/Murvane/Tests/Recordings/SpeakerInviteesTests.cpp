// Speaker names from the people invited to a recording's calendar event: which invitees are offered,
// when one is suggested, and what naming a speaker changes here and sends to the backend.
#include "RecordingsTestSupport.h"

#include "../../../../Packages/MurvaneAnalytics/Tests/AnalyticsTestSupport.h"

#include "MurvaneFeatureFlags/ClientSettings.h"
#include "MurvaneFeatureFlags/ClientSettingsValues.h"
#include "MurvanePlatform/Analytics/FeatureFlagProvider.h"
#include "MurvanePlatform/Fakes/FakeFeatureFlagProvider.h"

#include <QSignalSpy>

using namespace murvane;
using namespace murvane::test;

namespace {

// Checks how the people invited to a calendar event become speaker names, from the candidate list
// through the single guess to a name being applied. The helpers build a server recording with a
// chosen owner, event and transcript, modelWith puts it into a model with a fixed signed-in user,
// and the tests read the result from the list item r1. The flag is set before the model is asked
// for candidates. Dismissals go through the store, so they outlast one model. Applying a name
// changes the speaker in place, and the test follows it to the loopback server and the analytics.
const QDateTime inviteesBase(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC);

using NameSource = Authorized::MurvaneAnalysis::Speaker::NameSource;

// The unnamed field picks the source the backend would send: true gives placeholder, false gives
// user. The placeholder index stays empty in both cases, so whether such a speaker lacks a name
// rests on the source alone.
struct InviteesSpeaker
{
    QString id;
    QString name;
    bool unnamed;
};

// An absent participants value and an empty one differ: the first leaves the recording without an
// event, the second gives it an event that lists nobody. Speakers have no such split, since an
// empty list leaves out the transcript and so the analysis.
Authorized::MurvaneRecording inviteesRecording(const std::optional<QString> &owner,
                                               const std::optional<QStringList> &participants,
                                               const QList<InviteesSpeaker> &speakers)
{
    // The id is fixed because the tests look the recording up as r1.
    Authorized::MurvaneRecording recording = makeServerRecording(QStringLiteral("r1"), inviteesBase);
    recording.owner = owner;
    if (participants) {
        Authorized::RecordingEventResponse event;
        event.id = QStringLiteral("e1");
        event.title = QStringLiteral("Planning");
        event.participants = *participants;
        recording.event = event;
    }
    if (!speakers.isEmpty()) {
        Authorized::MurvaneRecording::Transcript transcript;
        QList<Authorized::MurvaneAnalysis::Speaker> list;
        for (const InviteesSpeaker &speaker : speakers)
            list.append({speaker.id, speaker.name, speaker.unnamed ? NameSource::placeholder : NameSource::user,
                         std::nullopt});
        transcript.speakers = list;
        recording.transcript = transcript;
    }
    return recording;
}

// Folds name, order and confirmation into one list of strings, so a single comparison checks them
// together. A candidate Ann that needs no confirmation stays "Ann", while one that needs it gains
// a mark, as in "First Second Third?".
QStringList inviteesNames(const QList<Authorized::InviteeNames::Candidate> &candidates)
{
    QStringList names;
    for (const auto &candidate : candidates)
        names.append(candidate.name + (candidate.needsConfirmation ? QStringLiteral("?") : QString()));
    return names;
}

} // namespace

class SpeakerInviteesTest : public RecordingsBackendTest
{
public:
    // The body runs after the members are built, so the fake provider is already installed when
    // the settings are reset. The destructor resets again while the provider still exists, which
    // keeps a test's flag from reaching the next test.
    SpeakerInviteesTest() { ClientSettings::Testing::reset(); }
    ~SpeakerInviteesTest() override { ClientSettings::Testing::reset(); }

    // Tells three states apart: no value sends an "any" object without the key, false sends the
    // key switched off, and true sends it switched on. The reset comes first so that the setting
    // of an earlier table row does not carry over.
    void setInviteesFlag(std::optional<bool> on)
    {
        ClientSettings::Testing::reset();
        QJsonObject any;
        if (on)
            any.insert(QStringLiteral("invitees"), *on);
        provider.setPayload(rawValue(ClientSettings::Setting::app_speakers), QJsonObject{{QStringLiteral("any"), any}});
    }

    // The user's id matches recordings owned by "me", and the address is the one the candidates
    // must leave out. The user provider is set before the recording goes in, so the model knows
    // who is signed in by the time it holds r1.
    std::unique_ptr<Recordings::Model> modelWith(const Authorized::MurvaneRecording &recording)
    {
        auto model = makeModel();
        model->setUserProvider([]() -> std::optional<Authorized::MurvaneUser> {
            Authorized::MurvaneUser user = Authorized::MurvaneUser::mockUser();
            user.id = QStringLiteral("me");
            user.name = QStringLiteral("Mia Self");
            user.email = QStringLiteral("mia@example.com");
            return user;
        });
        model->upsertRecording(recording);
        return model;
    }

    // Declared before the scoped installer, which holds on to it. Members are destroyed in reverse
    // order, so the installer goes first and the provider outlives it.
    FakeFeatureFlagProvider provider;
    ScopedFeatureFlagProvider scopedProvider{provider};
};

TEST_F(SpeakerInviteesTest, CandidatesFollowTheFlagTheOwnerAndTheNamesAlreadyGiven)
{
    // One unnamed speaker is shared by most rows, so their result turns on the flag, the owner or
    // the participants.
    const QList<InviteesSpeaker> unnamedOnly{{QStringLiteral("s1"), QStringLiteral("Speaker 1"), true}};
    struct Case
    {
        const char *name;
        std::optional<bool> flag;
        Authorized::MurvaneRecording recording;
        QStringList expected;
    };
    const QList<Case> cases{
            {"flag absent",
             std::nullopt,
             inviteesRecording(QStringLiteral("me"), QStringList{QStringLiteral("Ann")}, unnamedOnly),
             {}},
            {"flag off",
             false,
             inviteesRecording(QStringLiteral("me"), QStringList{QStringLiteral("Ann")}, unnamedOnly),
             {}},
            {"owned by another user",
             true,
             inviteesRecording(QStringLiteral("someone"), QStringList{QStringLiteral("Ann")}, unnamedOnly),
             {}},
            {"no owner",
             true,
             inviteesRecording(std::nullopt, QStringList{QStringLiteral("Ann")}, unnamedOnly),
             {QStringLiteral("Ann")}},
            {"no event", true, inviteesRecording(QStringLiteral("me"), std::nullopt, unnamedOnly), {}},
            {"no participants", true, inviteesRecording(QStringLiteral("me"), QStringList{}, unnamedOnly), {}},
            {"no analysis", true, inviteesRecording(QStringLiteral("me"), QStringList{QStringLiteral("Ann")}, {}), {}},
            {"repeated participant and the user's own address",
             true,
             inviteesRecording(
                     QStringLiteral("me"),
                     QStringList{QStringLiteral("ann "), QStringLiteral("Ann"), QStringLiteral("MIA@example.com")},
                     unnamedOnly),
             {QStringLiteral("ann")}}, // the entry that sorts first
            {"address after plain names",
             true,
             inviteesRecording(QStringLiteral("me"),
                               QStringList{QStringLiteral("first_second-third@example.com"), QStringLiteral("Zed")},
                               unnamedOnly),
             {QStringLiteral("Zed"), QStringLiteral("First Second Third?")}},
            {"name of a named speaker in another case",
             true,
             inviteesRecording(QStringLiteral("me"), QStringList{QStringLiteral("BOB"), QStringLiteral("Cleo")},
                               {{QStringLiteral("s1"), QStringLiteral("Bob"), false},
                                {QStringLiteral("s2"), QStringLiteral("Speaker 2"), true}}),
             {QStringLiteral("Cleo")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setInviteesFlag(c.flag);
        auto model = modelWith(c.recording);
        const MurvaneModelsUI::Recording *recording = model->recordingList()->item(QStringLiteral("r1"));
        // A missing item ends the whole test here, as the next line dereferences the pointer.
        ASSERT_NE(recording, nullptr);
        EXPECT_EQ(inviteesNames(model->inviteeCandidates(*recording)), c.expected);
    }
}

// A guess needs one unnamed speaker, one candidate and no earlier dismissal. The first row has all
// three, and the rows after it break one condition at a time.
TEST_F(SpeakerInviteesTest, ASuggestionOnlyForOneUnnamedSpeakerAndOneInvitee)
{
    setInviteesFlag(true);
    struct Case
    {
        const char *name;
        QStringList participants;
        QList<InviteesSpeaker> speakers;
        bool dismissed;
        std::optional<QString> speakerId;
    };
    // In the first row the named Bob does not count as a second speaker, so the guess goes to s2.
    // Two unnamed speakers, or two invitees for one speaker, leave the match open and give no
    // guess.
    const QList<Case> cases{
            {"one and one",
             {QStringLiteral("Ann")},
             {{QStringLiteral("s2"), QStringLiteral("Speaker 2"), true},
              {QStringLiteral("s1"), QStringLiteral("Bob"), false}},
             false,
             QStringLiteral("s2")},
            {"two unnamed speakers",
             {QStringLiteral("Ann")},
             {{QStringLiteral("s1"), QStringLiteral("Speaker 1"), true},
              {QStringLiteral("s2"), QStringLiteral("Speaker 2"), true}},
             false,
             std::nullopt},
            {"two invitees",
             {QStringLiteral("Ann"), QStringLiteral("Cleo")},
             {{QStringLiteral("s1"), QStringLiteral("Speaker 1"), true}},
             false,
             std::nullopt},
            {"dismissed before",
             {QStringLiteral("Ann")},
             {{QStringLiteral("s1"), QStringLiteral("Speaker 1"), true}},
             true,
             std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The store is shared by the rows while the model is rebuilt for each. Without this a
        // dismissal of r1 would suppress the guess in any row placed after the dismissed one.
        store.removeValue(QStringLiteral("speakerInviteeGuessDismissed"));
        auto model = modelWith(inviteesRecording(QStringLiteral("me"), c.participants, c.speakers));
        if (c.dismissed)
            model->dismissSpeakerInviteeGuess(QStringLiteral("r1"));
        const MurvaneModelsUI::Recording *recording = model->recordingList()->item(QStringLiteral("r1"));
        const auto guess = model->inviteeGuess(*recording);
        // Compares presence first, so rows without a guess need no branch of their own, and stops
        // before the expected id is dereferenced when the two disagree.
        ASSERT_EQ(guess.has_value(), c.speakerId.has_value());
        if (guess) {
            EXPECT_EQ(guess->speaker->id, *c.speakerId);
            // Compares pointers, not contents: applying a name writes to the speaker object it is
            // handed, so a copy in the guess would leave the transcript's own speaker unchanged.
            EXPECT_EQ(guess->speaker, recording->analysis()->speakers().value(*c.speakerId))
                    << "the analysis's own speaker";
            EXPECT_EQ(guess->candidate.name, QStringLiteral("Ann"));
        }
        if (c.dismissed) {
            EXPECT_FALSE(model->inviteeCandidates(*recording).isEmpty()) << "the speaker menu still lists invitees";
        }
    }
}

// Dismisses r0 to r204, which is 205 ids against a limit of 200. The five oldest, r0 to r4, fall
// out, leaving r5 first and r204 last. Most of these ids match no recording in the model, so a
// dismissal is kept by id alone.
TEST_F(SpeakerInviteesTest, DismissalsKeepTheNewestTwoHundred)
{
    auto model = modelWith(inviteesRecording(QStringLiteral("me"), std::nullopt, {}));
    for (int i = 0; i < 205; ++i)
        model->dismissSpeakerInviteeGuess(QStringLiteral("r%1").arg(i));
    const QStringList kept = store.value(QStringLiteral("speakerInviteeGuessDismissed")).toStringList();
    ASSERT_EQ(kept.size(), 200);
    EXPECT_EQ(kept.first(), QStringLiteral("r5"));
    EXPECT_EQ(kept.last(), QStringLiteral("r204"));
}

TEST_F(SpeakerInviteesTest, ApplyingANameTrimsItMarksTheSpeakerNamedAndStoresIt)
{
    setInviteesFlag(true);
    // Set before a name is applied, so the request that the rename sends finds an answer waiting.
    server.setFallback([](const HttpRequest &) {
        return HttpReply::json(200,
                               recordingsEnvelope(makeServerRecording(QStringLiteral("r1"), inviteesBase, 2).encode()));
    });
    auto model = modelWith(inviteesRecording(QStringLiteral("me"), QStringList{QStringLiteral("Ann")},
                                             {{QStringLiteral("s1"), QStringLiteral("Speaker 1"), true}}));
    MurvaneModelsUI::Analysis *analysis = model->recordingList()->item(QStringLiteral("r1"))->analysis();
    const auto speaker = analysis->speakers().value(QStringLiteral("s1"));
    // A precondition: if the speaker already counted as named, the later checks that naming it
    // worked would prove nothing.
    ASSERT_TRUE(speaker && speaker->isUnnamed());
    // Created before both attempts, so the blank one would be recorded too if it were reported.
    // The single event found at the end therefore also shows that it was not.
    LoopbackAnalytics analytics;

    model->applyInviteeName(QStringLiteral("r1"), speaker, QStringLiteral(" \n "), QStringLiteral("menu"));
    EXPECT_EQ(speaker->name, QStringLiteral("Speaker 1")) << "an empty name changes nothing";
    EXPECT_TRUE(speaker->isUnnamed());

    // Starts listening after the blank attempt, so the count can come just from the real rename.
    QSignalSpy changed(analysis, &MurvaneModelsUI::Analysis::speakersChanged);
    model->applyInviteeName(QStringLiteral("r1"), speaker, QStringLiteral("  Ann \n"), QStringLiteral("guess"));
    EXPECT_EQ(speaker->name, QStringLiteral("Ann"));
    EXPECT_FALSE(speaker->isUnnamed());
    EXPECT_FALSE(speaker->placeholderIndex.has_value());
    // Asks for at least one signal instead of an exact number, as a redraw more than needed does
    // no harm.
    EXPECT_GE(changed.count(), 1) << "the views redraw the renamed speaker";
    ASSERT_TRUE(server.waitForRequests(1));
    const HttpRequest request = server.requests().last();
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // Compares the whole object, so an extra or missing key fails as well. The name went in as "
    // Ann \n" and must leave already trimmed.
    EXPECT_EQ(body.value(QStringLiteral("speaker")).toObject(),
              (QJsonObject{{QStringLiteral("speakerId"), QStringLiteral("s1")},
                           {QStringLiteral("name"), QStringLiteral("Ann")}}));
    // A named speaker is no longer offered a guess, and the name is taken.
    EXPECT_FALSE(model->inviteeGuess(*model->recordingList()->item(QStringLiteral("r1"))).has_value());
    // The toast leaves the animate style once the request has its outcome, so the analytics are
    // read after the rename has settled.
    recordingsWaitUntil([&] {
        return !toasts->toasts.isEmpty() && toasts->toasts.last().style != Recordings::ToastStyle::animate;
    });
    // Only the name that was taken is reported, with where it came from.
    const QList<LoopbackAnalytics::Event> named = analytics.withInfo(QStringLiteral("Speaker Named From Invite"));
    ASSERT_EQ(named.size(), 1);
    EXPECT_EQ(named.first().properties.value("metadata").toString(), QStringLiteral("guess"));
    EXPECT_EQ(named.first().properties.value("feature").toString(), QStringLiteral("transcript_speaker_invitee"));
    EXPECT_EQ(named.first().properties.value("recording_id").toString(), QStringLiteral("r1"));
}
