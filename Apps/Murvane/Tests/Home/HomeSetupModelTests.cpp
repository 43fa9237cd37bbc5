// The Home page's setup model: the four steps' rules against a loaded recordings list and a
// profile from the loopback backend, the presentation's life, the per-user flags.
#include "../Library/LibraryTestSupport.h"

#include "Murvane/AppServices/LaunchHold.h"
#include "Murvane/AudioInput/MicrophoneService.h"
#include "Murvane/Home/HomeSetupModel.h"
#include "Murvane/Library/ProfileModel.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/Recordings/RecordingsViewModel.h"

#include "MurvanePlatform/AudioDevices/AudioSystem.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneTestSupport/AudioFiles.h"

#include <QJsonArray>
#include <QScopeGuard>

using namespace murvane;
using namespace murvane::test;

namespace {

QByteArray connectorsAnswer(bool slack)
{
    QJsonArray connectors;
    if (slack) {
        connectors.append(QJsonObject{
                {QStringLiteral("id"), QStringLiteral("c-slack")},
                {QStringLiteral("provider"), QStringLiteral("slack")},
                {QStringLiteral("kind"), QStringLiteral("account")},
                {QStringLiteral("owner"), QStringLiteral("user-1")},
                {QStringLiteral("status"), QStringLiteral("active")},
                {QStringLiteral("features"),
                 QJsonObject{{QStringLiteral("slack"), QJsonObject{{QStringLiteral("enabled"), true},
                                                                   {QStringLiteral("status"), QStringLiteral("ok")}}}}},
                {QStringLiteral("settings"), QJsonObject()}});
    }
    return libraryOne(QJsonObject{{QStringLiteral("connectors"), connectors}});
}

class HomeSetupModelTest : public LibraryBackendTest
{
public:
    HomeSetupModelTest() { setIntegration(false); }

    void setIntegration(bool connected)
    {
        server.on("GET", "/api/account/connectors", HttpReply::json(200, connectorsAnswer(connected)));
    }

    // The signed-in user's models: a profile with its connectors loaded and, when `previews` is
    // given, the first page of recordings loaded with those tags.
    void signIn(const QString &userId = QStringLiteral("user-1"))
    {
        Authorized::MurvaneUser user = Authorized::MurvaneUser::mockUser();
        user.id = userId;
        user.settings.connectors.reset();
        profile = std::make_unique<Profile::Model>(Profile::Model::Options{
                .api = &client,
                .user = user,
                .toasts = toasts,
                .environment = {.credentials = [] { return std::optional<UserCredentials>(); },
                                .saveCredentials = [](const UserCredentials &) {},
                                .logout = [] {},
                                .openInBrowser = [](const QUrl &) { return true; },
                                .isProductionServer = [] { return false; },
                                .bannerBackground = [] { return QColor(Qt::white); },
                                .identify = [](const Authorized::MurvaneUser &) {}}});
        ASSERT_TRUE(waitUntil([&] { return profile->connectorsLoaded(); }));
        recordingsModel = makeModel();
        recordings = std::make_unique<Recordings::ViewModel>(Recordings::ViewModel::Options{
                .api = &client,
                .recordingsModel = recordingsModel.get(),
                .previews = recordingsModel->previews()->meetingList,
                .toasts = toasts});
    }

    void loadRecordings(const QList<std::optional<QStringList>> &tags)
    {
        QJsonArray page;
        int index = 0;
        for (const std::optional<QStringList> &list : tags) {
            QJsonObject preview = previewJson(QStringLiteral("rec-%1").arg(index),
                                              clock.now().addSecs(-3600 * (index + 1)));
            if (list)
                preview.insert(QStringLiteral("tags"), QJsonArray::fromStringList(*list));
            page.append(preview);
            ++index;
        }
        server.on("GET", "/api/recording/preview", HttpReply::json(200, recordingsEnvelope(page)));
        bool done = false;
        recordings->fetchRecordingsIfNeeded(false, [&] { done = true; });
        ASSERT_TRUE(waitUntil([&] {
            scheduler.advance(0.5);
            return done && recordings->isLoadedRecordings();
        }));
    }

    std::unique_ptr<HomeSetupModel> makeSetup()
    {
        HomeSetupModel::Sources sources{
                .hasMicrophoneAccess = [this] { return microphone; },
                .hasAudioTapPermission = [this] { return audioTap; },
                .isCalendarConnected = [this] { return calendar; },
        };
        auto model = std::make_unique<HomeSetupModel>(profile.get(), recordings.get(), sources);
        welcomePosts = 0;
        return model;
    }

    // Lets the queued refreshes of the observed models run.
    void settle()
    {
        spinFor(30);
        scheduler.advance(0.5);
        spinFor(30);
    }

    bool microphone = false;
    bool audioTap = false;
    bool calendar = false;
    int welcomePosts = 0;
    std::unique_ptr<Profile::Model> profile;
    std::unique_ptr<Recordings::Model> recordingsModel;
    std::unique_ptr<Recordings::ViewModel> recordings;
    NotificationCenter::Observation welcomeObservation = NotificationCenter::defaultCenter().addObserver(
            QString::fromUtf8(HomeSetupModel::welcomeDismissedNotification), nullptr, nullptr,
            [this](const Notification &) { ++welcomePosts; });
};

using P = HomeSetupPresentation;

TEST_F(HomeSetupModelTest, StepRules)
{
    signIn();
    struct Case
    {
        const char *name;
        bool microphone, audioTap, calendar;
        QList<std::optional<QStringList>> recordings;
        QSet<HomeSetupStep> completed;
    };
    const QList<Case> cases{
            {"nothing", false, false, false, {}, {}},
            {"microphone without the audio tap", true, false, false, {}, {}},
            {"both permissions", true, true, false, {}, {HomeSetupStep::permissions}},
            {"a calendar", false, false, true, {}, {HomeSetupStep::calendar}},
            {"only the onboarding recording", false, false, false, {QStringList{"onboarding"}}, {}},
            {"a recording without tags", false, false, false, {QStringList{"onboarding"}, std::nullopt},
             {HomeSetupStep::firstRecording}},
            {"a recording tagged otherwise", false, false, false, {QStringList{"onboarding", "x"}, QStringList{"Onboarding"}},
             {HomeSetupStep::firstRecording}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        microphone = c.microphone;
        audioTap = c.audioTap;
        calendar = c.calendar;
        if (!c.recordings.isEmpty())
            loadRecordings(c.recordings);
        auto setup = makeSetup();
        EXPECT_EQ(setup->completed(), c.completed);
    }
}

TEST_F(HomeSetupModelTest, PreviewsNotLoadedDoNotCount)
{
    signIn();
    auto setup = makeSetup();
    EXPECT_FALSE(setup->completed().contains(HomeSetupStep::firstRecording));
    loadRecordings({std::nullopt});
    settle();
    EXPECT_TRUE(setup->completed().contains(HomeSetupStep::firstRecording));
}

TEST_F(HomeSetupModelTest, SlackCompletesTheIntegrationAndTheCalendarDoesNot)
{
    setIntegration(true);
    signIn();
    calendar = true;
    auto setup = makeSetup();
    EXPECT_TRUE(setup->completed().contains(HomeSetupStep::integration));
    EXPECT_TRUE(setup->completed().contains(HomeSetupStep::calendar));
}

// Made at the start's sign-in, the microphone step reads the last request's grant while the start
// holds its question to the sound server, and the server's answer once the first frame is shown.
TEST_F(HomeSetupModelTest, TheMicrophoneStepAsksTheSoundServerOnceTheStartsFirstFrameIsShown)
{
    if (!hasTestSoundServer())
        GTEST_SKIP() << "no private sound server (run through scripts/run-tests)";
    signIn();
    // The sealed environment's server, through a connection of the test's own that nothing made yet.
    PulseAudioSystem server;
    AudioSystem::setShared(&server);
    LaunchHold::hold();
    const auto restore = qScopeGuard([] {
        LaunchHold::release();
        AudioSystem::setShared(nullptr);
    });
    PreferencesStore::standard().setValue(QString::fromLatin1(MicrophoneService::grantConfirmedKey), false);
    HomeSetupModel setup(profile.get(), recordings.get(),
                         {.hasAudioTapPermission = [] { return true; }, .isCalendarConnected = [] { return false; }});
    EXPECT_FALSE(setup.completed().contains(HomeSetupStep::permissions));
    EXPECT_FALSE(server.isConnected()) << "the sound server was asked before the first frame";
    // The frame: the server's microphone counts.
    LaunchHold::release();
    EXPECT_TRUE(server.isConnected());
    EXPECT_TRUE(setup.completed().contains(HomeSetupStep::permissions));

    // The next start, before its first frame: the server's last answer stands in, and Home's first
    // paint does not ask for a microphone that was there a moment ago.
    LaunchHold::hold();
    HomeSetupModel restarted(profile.get(), recordings.get(),
                             {.hasAudioTapPermission = [] { return true; }, .isCalendarConnected = [] { return false; }});
    EXPECT_TRUE(restarted.completed().contains(HomeSetupStep::permissions))
            << "the microphone step was painted as still to do before the sound server was asked";
}

// Everything already done at creation: the welcome is marked shown at once (posted once), nothing
// is celebrated and nothing shows.
TEST_F(HomeSetupModelTest, AllDoneAtCreation)
{
    setIntegration(true);
    signIn();
    loadRecordings({std::nullopt});
    microphone = audioTap = calendar = true;
    welcomePosts = 0;
    HomeSetupModel setup(profile.get(), recordings.get(),
                         {.hasMicrophoneAccess = [this] { return microphone; },
                          .hasAudioTapPermission = [this] { return audioTap; },
                          .isCalendarConnected = [this] { return calendar; }});
    EXPECT_EQ(welcomePosts, 1);
    EXPECT_TRUE(setup.welcomeDismissed());
    EXPECT_FALSE(setup.celebratingCompletion());
    EXPECT_EQ(setup.presentation(), P::hidden());
    EXPECT_FALSE(setup.sidebarProgressText());
}

// The last step comes while the checklist is up: the celebration, then the complete bar once the
// Home page ends it, then nothing once dismissed; a new run with everything done shows nothing.
TEST_F(HomeSetupModelTest, CompletionDuringTheRun)
{
    setIntegration(true);
    signIn();
    microphone = audioTap = calendar = true;
    auto setup = makeSetup();
    EXPECT_EQ(setup->presentation(), P::welcome());
    // The recordings have not loaded: the count is not known yet.
    EXPECT_FALSE(setup->sidebarProgressText());

    loadRecordings({std::nullopt});
    settle();
    EXPECT_TRUE(setup->completedWithinSession());
    EXPECT_TRUE(setup->celebratingCompletion());
    EXPECT_EQ(setup->presentation(), P::welcome());
    EXPECT_FALSE(setup->storedFlag(HomeSetupModel::welcomeShownKey, QStringLiteral("user-1")));

    setup->setCelebratingCompletion(false);
    setup->markWelcomeShown();
    EXPECT_EQ(setup->presentation(), P::complete());
    setup->dismissCompletion();
    EXPECT_EQ(setup->presentation(), P::hidden());

    auto nextRun = makeSetup();
    EXPECT_EQ(nextRun->presentation(), P::hidden());
}

// After a restart the first count came before the connectors and the recordings had loaded: the
// sidebar showed "0/4" for a frame, then the real count. Nothing shows until both have loaded,
// and the sidebar is told when they have, even with the same steps done.
TEST_F(HomeSetupModelTest, TheSidebarCountWaitsForTheConnectorsAndTheRecordings)
{
    signIn();
    auto setup = makeSetup();
    int announced = 0;
    QObject::connect(setup.get(), &HomeSetupModel::completedChanged, [&] { ++announced; });
    EXPECT_EQ(setup->presentation(), P::welcome());
    EXPECT_FALSE(setup->sidebarProgressText()) << "no count before the recordings load";
    loadRecordings({});
    settle();
    EXPECT_GE(announced, 1);
    EXPECT_EQ(setup->sidebarProgressText(), QStringLiteral("0/4"));
}

TEST_F(HomeSetupModelTest, SkippedChecklistBarNamesTheNextStepAndComesBack)
{
    signIn();
    loadRecordings({});
    microphone = audioTap = true;
    auto setup = makeSetup();
    setup->dismissWelcome();
    EXPECT_EQ(setup->presentation(), P::bar(HomeSetupStep::calendar));
    calendar = true;
    setup->refresh();
    EXPECT_EQ(setup->presentation(), P::bar(HomeSetupStep::firstRecording));
    EXPECT_EQ(setup->sidebarProgressText(), QStringLiteral("2/4"));

    // The permission revoked: the bar names it again.
    microphone = false;
    setup->refresh();
    EXPECT_EQ(setup->presentation(), P::bar(HomeSetupStep::permissions));

    setup->setDebugPresentationOverride(P::complete());
    EXPECT_EQ(setup->presentation(), P::complete());
    setup->setDebugPresentationOverride(std::nullopt);
    EXPECT_EQ(setup->presentation(), P::bar(HomeSetupStep::permissions));
}

TEST_F(HomeSetupModelTest, FlagsAreKeptPerUserAndTheOldSharedOneMigratesOnce)
{
    store.setValue(QStringLiteral("home_home_welcome_shown_v1"), true);
    signIn(QStringLiteral("user-a"));
    auto first = makeSetup();
    EXPECT_TRUE(first->welcomeDismissed());
    EXPECT_FALSE(store.contains(QStringLiteral("home_home_welcome_shown_v1")));
    EXPECT_EQ(store.value(QStringLiteral("home_home_welcome_shown_v1_user-a")), QVariant(true));
    first.reset();

    signIn(QStringLiteral("user-b"));
    auto second = makeSetup();
    EXPECT_FALSE(second->welcomeDismissed());
    EXPECT_EQ(second->presentation(), P::welcome());
}

} // namespace
