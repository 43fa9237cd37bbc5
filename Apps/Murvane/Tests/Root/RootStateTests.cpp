// The root state after sign-in: onboarding until the flow says it is done, then the AI consent
// sheet once while the build is in review; a token refresh keeps the graph, shows the new user and
// loads the first page again; the user is identified a second after sign-in; a sign-out leaves
// nothing of the user behind and releases the graph two seconds later.
// The consent sheet itself: its events, what closes it, its link, and its look for a person.
#include "../Support/LiveChild.h"
#include "../Support/WindowTestFixture.h"

#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/SessionManager.h"
#include "Murvane/Calendar/PrepNoteOutbox.h"
#include "Murvane/Chat/ChatHistoryViewModel.h"
#include "Murvane/Copilot/CopilotPanel.h"
#include "Murvane/Copilot/CopilotViewModel.h"
#include "Murvane/Copilot/CopilotWindows.h"
#include "Murvane/GlobalChat/GlobalChatViewModel.h"
#include "Murvane/HelperLink/MenuExchangeService.h"
#include "Murvane/MainWindow/AuthorizedView.h"
#include "Murvane/MainWindow/MainView.h"
#include "Murvane/MainWindow/MurvaneApp.h"
#include "Murvane/MainWindow/SignOutConfirmView.h"
#include "Murvane/Recordings/RecapViewModel.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/Recordings/RecordingsValues.h"
#include "Murvane/Root/AIConsentView.h"
#include "Murvane/Root/LanguageMenuItem.h"
#include "Murvane/Settings/CopilotStyle.h"

#include "MurvaneAPI/API.h"
#include "MurvaneCore/AppURLs.h"
#include "MurvaneDataStore/DataStoreContainer.h"
#include "MurvaneDataStore/CacheEntities.h"
#include "MurvaneDataStore/DataStoreService.h"
#include "Murvane/Calendar/CalendarAPIService.h"
#include "Murvane/Chat/ChatHistoryViewModel.h"
#include "Murvane/GlobalChat/GlobalChatViewModel.h"
#include "Murvane/Library/FoldersViewModel.h"
#include "Murvane/Library/TemplatesViewModel.h"
#include "Murvane/Recordings/RecapViewModel.h"
#include "MurvaneTestSupport/RunTask.h"

#include "MurvaneFeatureFlags/ClientSettings.h"
#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/Fakes/FakeFeatureFlagProvider.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvaneRecording/UploadRecords.h"
#include <QUuid>

#include <MurvaneTestSupport/HttpServer.h>

#include <QAbstractButton>
#include <QGuiApplication>
#include <QPushButton>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QJsonArray>

using namespace murvane;
using namespace murvane::test;

namespace {

// Feature flags come from the fixture's own fake provider, and ClientSettings is reset before and
// after each test so that values it holds do not pass from one test to the next. The destructor's
// reset runs while the fake provider is still installed, since members go after the destructor's
// body.
class RootState : public WindowTest
{
protected:
    RootState() { ClientSettings::Testing::reset(); }
    ~RootState() override { ClientSettings::Testing::reset(); }

    // The reset follows the new payload, so the next read of the setting takes the new value and
    // not one kept from before. A test can therefore switch the flag several times, as the table
    // in the onboarding test does.
    void setInReview(bool inReview)
    {
        provider.setPayload(QStringLiteral("app_in_review"), QJsonObject{{QStringLiteral("any"), inReview}});
        ClientSettings::Testing::reset();
    }

    // Only the name is set; the id and both tokens keep their defaults. That is enough for tests
    // that sign in with a null client and send nothing.
    static UserCredentials credentialsFor(const QString &name)
    {
        Authorized::MurvaneUser user;
        user.name = name;
        return UserCredentials{.user = user};
    }

    FakeFeatureFlagProvider provider;
    // Declared after provider because it refers to it: members go in reverse order, so the
    // registration ends before the provider does.
    ScopedFeatureFlagProvider scopedProvider{provider};
};

// The analytics' identify calls, by user id.
class IdentifyingAnalyticsTool final : public AnalyticsTool
{
public:
    void trackLogin(const QString &) override {}
    void identify(const QString &userId, const QMap<QString, QString> &) override { identified.append(userId); }
    void track(const QString &, const QVariantMap &) override {}
    void reset() override {}
    QStringList identified;
};

// The onboarding flow's model as the flow would make it; tells when it is released.
class FlowModel final : public OnboardingViewModel
{
public:
    // Only a pointer to the caller's flag is kept, so the flag must outlive the model. The tests
    // declare it before the GlobalViewModel that owns the flow.
    explicit FlowModel(bool *released)
        : m_released(released)
    {
    }
    ~FlowModel() override { *m_released = true; }
    // The flow announces its end from inside its own model.
    void finish()
    {
        // The state changes during this call, while finish() is still on the stack. If the
        // receiver destroyed the model right here, the call would return into a dead object, which
        // is why the release has to wait for the next turn.
        NotificationCenter::defaultCenter().post(GlobalViewModel::onboardingDidCompleteNotification, nullptr, {});
    }

private:
    bool *m_released;
};

// The returned factory captures both pointers by value and uses them each time a flow is made. It
// clears *released for the new model, so the flag turns true again only when that model's
// destructor runs. made is optional and counts the flows.
OnboardingModelFactory flowFactory(bool *released, int *made = nullptr)
{
    return [released, made](AuthorizedViewModel &, const std::shared_ptr<Authorized::Client> &) {
        if (made)
            ++*made;
        *released = false;
        return std::make_unique<FlowModel>(released);
    };
}

// Signed in against the loopback backend, with the cache store in a folder of the test's own.
class SignedInRootState : public RootState
{
protected:
    // The old variables are read in the initialiser list, before the body overwrites them, so the
    // destructor can put them back.
    SignedInRootState()
        : previousDataHome(qgetenv("XDG_DATA_HOME"))
        , previousCacheHome(qgetenv("XDG_CACHE_HOME"))
    {
        // The users' cache stores live in the cache folder: a store an earlier test's graph still
        // writes to must not be the one this test seeds and reads.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.filePath(QStringLiteral("data"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dataHome.filePath(QStringLiteral("cache"))));
        // The base URL ends in /api/, so requests reach the loopback server under paths such as
        // /api/recap, the form the tests script and count.
        preferences.setValue(ApiSettings::prodBaseURLKey, server.url(QStringLiteral("/api/")).toString());
        // Any request a test has not scripted gets an empty list with status 200, so the loads a
        // sign-in starts succeed and bring nothing.
        server.setFallback([](const HttpRequest &) { return HttpReply::json(200, R"({"data":[]})"); });
        // With onboarding done, a sign-in goes straight to the main window.
        GlobalViewModel::onboardingCompleted().setValue(true);
    }
    ~SignedInRootState() override
    {
        // Put back before the members go, so the variables no longer point into dataHome when its
        // folder is deleted.
        qputenv("XDG_DATA_HOME", previousDataHome);
        qputenv("XDG_CACHE_HOME", previousCacheHome);
    }

    // The access token carries the user's id, for example access-user-1, so the Authorization
    // header of a request shows whose session sent it. The refresh token is the same for every
    // user.
    static UserCredentials signedInAs(const QString &id)
    {
        UserCredentials credentials = credentialsFor(QStringLiteral("Sam"));
        credentials.user.id = id;
        credentials.accessToken = {QStringLiteral("access-") + id, QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)};
        credentials.refreshToken = {QStringLiteral("refresh"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)};
        return credentials;
    }
    // The model and the client get the same credentials, so the user shown and the token sent
    // belong together. With a real client, unlike the null one in the RootState tests, loads go
    // out to the loopback server.
    void signIn(GlobalViewModel &model, const QString &id)
    {
        const UserCredentials credentials = signedInAs(id);
        model.sessionDidAuthorize(credentials, std::make_shared<Authorized::Client>(credentials, nullptr));
    }
    // The server keeps its requests for the whole test, so this is a running total: callers expect
    // 1 after the sign-in and 2 after a refresh, not a count since the last call.
    int previewRequests() const
    {
        int count = 0;
        for (const HttpRequest &request : server.requests())
            count += request.path.endsWith(QStringLiteral("/recording/preview")) ? 1 : 0;
        return count;
    }

    // One enabled calendar, which the calendar tests encode into the backend's reply and then look
    // for by its id, "work".
    static Authorized::CalendarRes workCalendar()
    {
        Authorized::CalendarRes work;
        work.id = QStringLiteral("work");
        work.name = QStringLiteral("Work");
        work.platform = QStringLiteral("google");
        work.isEnabled = true;
        return work;
    }
    // The shared calendar service while it lives, reaching the backend through the model's
    // signed-in graph.
    struct SharedCalendarService
    {
        // The lambda looks up the graph on each call, so the service can be made before anyone
        // signs in and follows a change of user; while nobody is signed in it returns null. It
        // holds the model by reference, so the model must be declared first.
        explicit SharedCalendarService(GlobalViewModel &model)
            : service(CalendarAPIService::Environment{.api = [&model] {
                return model.authorizedViewModel() ? model.authorizedViewModel()->api() : nullptr;
            }})
        {
            CalendarAPIService::setShared(&service);
        }
        // The destructor's body runs before the service member is destroyed, so the shared pointer
        // is cleared while it still points at a live object.
        ~SharedCalendarService() { CalendarAPIService::setShared(nullptr); }
        CalendarAPIService service;
    };

    QByteArray previousDataHome;
    QByteArray previousCacheHome;
    QTemporaryDir dataHome;
    HttpServer server;
};

} // namespace

// The sheet needs both conditions: inReview true and not yet shown. Of the three cases only the
// first presents it; the second has been shown already and the third is not inReview.
TEST_F(RootState, OnboardingThenTheAIConsentOnceWhileInReview)
{
    const struct
    {
        bool inReview, alreadyShown, presented;
    } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
    for (const auto &c : cases) {
        setInReview(c.inReview);
        aiConsentShown().setValue(c.alreadyShown);
        GlobalViewModel::onboardingCompleted().setValue(false);
        SessionManager session;
        bool released = false;
        GlobalViewModel model(session, flowFactory(&released));
        model.sessionDidAuthorize(credentialsFor(QStringLiteral("Sam")), nullptr);
        EXPECT_EQ(model.state(), GlobalViewModel::State::onboardng);
        // The cast holds because the only factory this model has makes FlowModel objects. After
        // the call the model no longer hands the flow out, though the object lives until the event
        // loop turns.
        static_cast<FlowModel *>(model.onboardingModel())->finish();
        EXPECT_EQ(model.state(), GlobalViewModel::State::mainView);
        EXPECT_FALSE(model.onboardingModel());
        EXPECT_FALSE(released) << "the flow that announced its end is still inside its model";
        EXPECT_FALSE(model.router().presentingSheet()) << "presented on the next turn";
        // One turn does both postponed jobs: it presents the sheet, if one is due, and releases
        // the flow's model.
        QCoreApplication::processEvents();
        EXPECT_EQ(model.router().presentingSheet() == SheetDestination::aiConsent(), c.presented)
                << c.inReview << c.alreadyShown;
        EXPECT_EQ(aiConsentShown().value(), c.alreadyShown) << "only the sheet's close marks it shown";
        EXPECT_TRUE(released) << "released on the next turn";
    }

    // Onboarding done: a sign-in goes straight to the main window.
    GlobalViewModel::onboardingCompleted().setValue(true);
    SessionManager session;
    GlobalViewModel model(session);
    model.sessionDidAuthorize(credentialsFor(QStringLiteral("Sam")), nullptr);
    EXPECT_EQ(model.state(), GlobalViewModel::State::mainView);
}

// A graph signed in without a client (a window shown before its session has one) that becomes
// active: every cached kind is stale, and each reload without a client is skipped, not sent.
TEST_F(RootState, BecomingActiveWithoutAClientLoadsNothing)
{
    GlobalViewModel::onboardingCompleted().setValue(true);
    SessionManager session;
    GlobalViewModel model(session);
    model.sessionDidAuthorize(credentialsFor(QStringLiteral("Sam")), nullptr);
    AuthorizedViewModel *graph = model.authorizedViewModel();
    ASSERT_NE(graph, nullptr);
    // Emits the signal by hand, so whatever listens for activation runs without a real change of
    // window focus.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    graph->refreshStaleData();
    // Gives postponed work its turn, so a load that was merely queued would show in the checks
    // below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(graph->recapViewModel()->isLoading());
    EXPECT_FALSE(graph->globalChatViewModel()->historyModel()->isLoading());
    bool failed = false;
    // The result is read right after the call with no turn between, so the completion has to run,
    // with an error, before fetchRecap returns. A caller waiting for its completion is never left
    // hanging for lack of a client.
    graph->recapViewModel()->fetchRecap(QStringLiteral("r1"), [&](Result<Authorized::Recap> result) { failed = !result; });
    EXPECT_TRUE(failed) << "a load without a client still ends with its completion";
}

// Onboarding is what the window shows: a device that finished it, or a program without an onboarding
// flow, is signed in to the main window, and the helper is told the same.
TEST_F(RootState, OnboardingOnlyWhileUnfinishedAndAFlowExists)
{
    // Onboarding needs both: a device that has not completed it and a factory that can make the
    // flow. Only the first of the four combinations gives it.
    const struct
    {
        bool completed, flow, onboarding;
    } cases[] = {{false, true, true}, {true, true, false}, {false, false, false}, {true, false, false}};
    for (const auto &c : cases) {
        GlobalViewModel::onboardingCompleted().setValue(c.completed);
        SessionManager session;
        bool released = true;
        int made = 0;
        // An empty OnboardingModelFactory is how a program without an onboarding flow is
        // expressed.
        GlobalViewModel model(session, c.flow ? flowFactory(&released, &made) : OnboardingModelFactory());
        model.sessionDidAuthorize(credentialsFor(QStringLiteral("Sam")), nullptr);
        EXPECT_EQ(model.state() == GlobalViewModel::State::onboardng, c.onboarding) << c.completed << c.flow;
        EXPECT_EQ(model.onboardingModel() != nullptr, c.onboarding) << c.completed << c.flow;
        EXPECT_EQ(made, c.onboarding ? 1 : 0) << "a finished device makes no flow";
        // MainView picks its screen from the model and from the hasOnboardingModel callback, so
        // its choice is checked apart from the model's state; the two must agree in all four
        // cases.
        MainView view(
                {.globalModel = &model, .hasOnboardingModel = [&model] { return model.onboardingModel() != nullptr; }});
        EXPECT_EQ(view.screen(), c.onboarding ? MainView::Screen::onboarding : MainView::Screen::signedIn)
                << c.completed << c.flow;
        EXPECT_EQ(GlobalViewModel::onboardingCompleted().value(), c.completed)
                << "the stored flag is the flow's to write";
    }

    // Finished elsewhere while the flow ran: the next sign-in goes to the main window.
    GlobalViewModel::onboardingCompleted().setValue(false);
    SessionManager session;
    bool released = false;
    GlobalViewModel model(session, flowFactory(&released));
    model.sessionDidAuthorize(credentialsFor(QStringLiteral("Sam")), nullptr);
    ASSERT_EQ(model.state(), GlobalViewModel::State::onboardng);
    // The flag changes while the flow's model is alive and nothing reacts yet; the next
    // sessionDidAuthorize has to read it anew.
    GlobalViewModel::onboardingCompleted().setValue(true);
    model.sessionDidAuthorize(credentialsFor(QStringLiteral("Sam")), nullptr);
    EXPECT_EQ(model.state(), GlobalViewModel::State::mainView);
    EXPECT_FALSE(model.onboardingModel());
    // No turn of the event loop is needed here: the flow did not announce its own end, so none of
    // its code is on the stack and it can be released at once.
    EXPECT_TRUE(released);
}

TEST_F(RootState, TokenRefreshKeepsTheGraphAndShowsTheNewUser)
{
    SessionManager session;
    GlobalViewModel model(session);
    model.sessionDidAuthorize(credentialsFor(QStringLiteral("Sam")), nullptr);
    AuthorizedViewModel *graph = model.authorizedViewModel();
    ASSERT_TRUE(graph);
    int changes = 0;
    // Connected after the first sign-in, so the counter sees only what the refresh does.
    QObject::connect(&model, &GlobalViewModel::authorizedViewModelChanged, [&changes] { ++changes; });
    model.sessionDidRefreshToken(credentialsFor(QStringLiteral("Samantha")), nullptr);
    // Same pointer and no change signal: views that hold the graph keep working through a refresh,
    // and only the user inside it is replaced.
    EXPECT_EQ(model.authorizedViewModel(), graph);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(graph->user().name, QStringLiteral("Samantha"));

    // The session's error shows through the root state.
    int errors = 0;
    QObject::connect(&model, &GlobalViewModel::errorChanged, [&errors] { ++errors; });
    // The error is set on the session, not on the model. The model has to pass the signal on once
    // and return the session's error from its own error().
    session.setError(CommonError("Session expired"));
    EXPECT_EQ(errors, 1);
    ASSERT_TRUE(model.error());
    EXPECT_EQ(model.error()->toPlatformError().localizedDescription(),
              session.error()->toPlatformError().localizedDescription());
}

TEST_F(RootState, ConsentSheetEventsAndClosing)
{
    // Reads the recorded app_configuration events in the order they were sent and returns their
    // meta.info texts. It is called again after the clicks and then gives the whole history, not
    // just what is new.
    auto consentEvents = [this] {
        QStringList infos;
        for (const QVariantMap &event : eventsNamed(QStringLiteral("app_configuration")))
            infos.append(event.value(QStringLiteral("meta.info")).toString());
        return infos;
    };
    int closed = 0;
    // The view gets its way of closing as a callback; here it only counts, so the view stays
    // usable after a button asks to close.
    AIDataSharingDisclosureView view([&closed] { ++closed; });
    view.resize(480, 600);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(consentEvents(), QStringList{"Show AI Consent"});
    const QVariantMap shown = eventsNamed(QStringLiteral("app_configuration")).first();
    // The whole map is compared, so an extra property fails the test just as a changed one does.
    EXPECT_EQ(shown,
              (QVariantMap{{"meta.info", "Show AI Consent"},
                           {"meta.introduced_in", "3.1.0"},
                           {"screen", "permissions"},
                           {"placement", "permissions"},
                           {"action", "show"},
                           {"metadata", "ai_consent"}}));

    // The link opens the policy in the browser any number of times and leaves the sheet open.
    view.findChild<QAbstractButton *>(QStringLiteral("aiConsentLearnMore"))->click();
    view.findChild<QAbstractButton *>(QStringLiteral("aiConsentLearnMore"))->click();
    EXPECT_EQ(closed, 0);
    ASSERT_EQ(workspace.opened().size(), 2);
    EXPECT_EQ(workspace.opened().first().url, AppURLs::webURL(QStringLiteral("ai-usage-policy")));
    // The check above compares with webURL's own result and would follow any change in it; this
    // one makes sure the page's name is really in the path.
    EXPECT_TRUE(workspace.opened().first().url.path().contains(QStringLiteral("ai-usage-policy")))
            << workspace.opened().first().url.toString().toStdString();
    // The close button and the accept button both end in the same callback. As it only counts,
    // both can be clicked on one view, which gives 2.
    view.closeButton()->click();
    view.findChild<QAbstractButton *>(QStringLiteral("aiConsentAccept"))->click();
    EXPECT_EQ(closed, 2);
    // One show, one event for each click on the link, then the two ways out under different names:
    // closing is a dismissal and only the accept button is an acceptance.
    EXPECT_EQ(consentEvents(),
              (QStringList{"Show AI Consent", "Open AI Policy Link", "Open AI Policy Link", "Dismiss AI Consent",
                           "Accept AI Consent"}));
    // Index 0 is the show event, so index 1 is the first click on the link.
    EXPECT_EQ(eventsNamed(QStringLiteral("app_configuration")).at(1).value(QStringLiteral("metadata")),
              QStringLiteral("ai_consent_learn_more"));
    // The last event comes from the accept button, the last one clicked.
    EXPECT_EQ(eventsNamed(QStringLiteral("app_configuration")).last().value(QStringLiteral("action")),
              QStringLiteral("grant"));
}

TEST_F(RootState, TheWindowShowsTheConsentAndClosingMarksItShown)
{
    aiConsentShown().setValue(false);
    GlobalViewModel::onboardingCompleted().setValue(true);
    SessionManager session;
    GlobalViewModel model(session);
    model.sessionDidAuthorize(credentialsFor(QStringLiteral("Sam")), nullptr);
    MurvaneApp window({.globalModel = &model});
    window.show();
    // Each look closes the sheet its own way: the light pass with the accept button, the dark pass
    // with reject(). Both must mark the consent shown and clear the router's sheet.
    for (bool dark : {false, true}) {
        setDark(dark);
        // The sheet is asked for through the router, as the root state does it; the window then
        // has to make the dialog within one turn.
        model.router().presentSheet(SheetDestination::aiConsent());
        QCoreApplication::processEvents();
        auto *sheet = test::liveChild<AIConsentSheet>(window.mainView()->authorizedView()->window(), QString());
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->size(), QSize(480, 600));
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // The pixel checks below use this image; the rendering at double scale is made as well but
        // not examined here.
        const QImage image = renderWidget(*sheet->view(), QStringLiteral("ai-consent-") + look);
        renderWidget(*sheet->view(), QStringLiteral("ai-consent-%1@2x").arg(look), 2);
        // The accept button: white text on the fixed blue a step darker, where white reads at 4.5:1.
        const QAbstractButton *accept = sheet->view()->findChild<QAbstractButton *>(QStringLiteral("aiConsentAccept"));
        // Six pixels in from the button's left edge at half its height, mapped to the view's
        // coordinates: a point that must show the button's fill and not its text.
        const QPoint corner = accept->mapTo(sheet->view(), QPoint(6, accept->height() / 2));
        EXPECT_EQ(image.pixelColor(corner).rgb(), QColor(16, 116, 209).rgb());
        // Measured on the pixel that was drawn, not on a colour constant, so a style that paints
        // the button differently in one look is caught.
        EXPECT_GE(contrastRatio(Qt::white, image.pixelColor(corner)), 4.5);
        if (dark) {
            sheet->reject(); // Escape or the window's own close
        } else {
            sheet->view()->findChild<QAbstractButton *>(QStringLiteral("aiConsentAccept"))->click();
        }
        EXPECT_TRUE(aiConsentShown().value());
        EXPECT_FALSE(model.router().presentingSheet());
        // Back to not shown for the next pass; otherwise its check would succeed on the value the
        // first pass left.
        aiConsentShown().setValue(false);
    }
}

TEST_F(SignedInRootState, SignOutLeavesNothingOfTheUserAndReleasesTheGraphLater)
{
    SessionManager session;
    GlobalViewModel model(session);
    signIn(model, QStringLiteral("user-1"));
    // A QPointer turns null when its object is destroyed, so the test can watch the old graph end
    // without touching freed memory.
    QPointer<AuthorizedViewModel> graph = model.authorizedViewModel();
    ASSERT_TRUE(graph);
    // The cache file is found by user id and exists as soon as the user is signed in.
    const QString store = *DataStoreContainer::storeFilePath(QStringLiteral("user-1"));
    ASSERT_TRUE(QFile::exists(store));
    // From here the test leaves one trace of each kind behind: an upload waiting to be sent, a
    // marker of an interrupted session, a recording the backend has not created, an id held in
    // memory and a selected folder.
    PendingMediaUploadStore(preferences)
            .save({.recordingId = QStringLiteral("r1"),
                   .uploadMediaLink = QUrl(QStringLiteral("https://upload.example/r1")),
                   .audioFilePath = QStringLiteral("/tmp/r1.m4a"),
                   .duration = 12,
                   .contentType = QStringLiteral("audio/mp4"),
                   .createdAt = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC)});
    Recordings::saveInterruptedSessionMarkers(
            {{QStringLiteral("r2"), QStringLiteral("/tmp/r2.m4a"), QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC)}});
    // Read back first, so the empty result after the sign-out proves a removal and not a save that
    // never worked.
    ASSERT_FALSE(Recordings::loadInterruptedSessionMarkers().isEmpty());
    PendingRecordingCreateStore(preferences)
            .save({.sessionId = QStringLiteral("s4"),
                   .recordingType = QStringLiteral("general"),
                   .audioFilePath = QStringLiteral("/tmp/s4.m4a"),
                   .duration = 30,
                   .contentType = QStringLiteral("audio/mp4"),
                   .startedAt = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC)});
    ASSERT_EQ(PendingRecordingCreateStore(preferences).records().size(), 1);
    graph->recordingModel()->insertId(Recordings::Model::IdSet::recentlyUploadedRecordings, QStringLiteral("r3"));
    model.router().setSelectedFolderId(QStringLiteral("folder-1"));

    int graphChanges = 0;
    // Runs inside sessionDidLogout(). Observers must already get null from the model while the old
    // graph is still alive, so views can let go of it before it is destroyed.
    QObject::connect(&model, &GlobalViewModel::authorizedViewModelChanged, [&] {
        ++graphChanges;
        EXPECT_FALSE(model.authorizedViewModel());
        EXPECT_TRUE(graph) << "observers see the graph gone before it ends";
    });
    model.sessionDidLogout();
    EXPECT_EQ(graphChanges, 1);
    EXPECT_FALSE(model.router().selectedFolderId());
    // The file goes at once, although the graph that used it lives on.
    EXPECT_FALSE(QFile::exists(store));
    EXPECT_FALSE(preferences.value(PendingMediaUploadStore::key).isValid());
    EXPECT_TRUE(PendingRecordingCreateStore(preferences).records().isEmpty())
            << "a meeting the backend never made is not created in the next user's workspace";
    EXPECT_TRUE(Recordings::loadInterruptedSessionMarkers().isEmpty());

    // Its sessions end on the next turn; the graph itself lives two seconds longer.
    ASSERT_TRUE(graph);
    // Unlike the stored traces, the sets in memory are still filled until the event loop turns.
    EXPECT_FALSE(graph->recordingModel()->recentlyUploadedRecordings().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_TRUE(graph->recordingModel()->recentlyUploadedRecordings().isEmpty());
    // The test's scheduler moves only when told. Stopping 0.1 short of the lifetime and then
    // adding the rest checks both sides: the graph is not released early, and is released when the
    // time is up.
    scheduler.advance(GlobalViewModel::retiredGraphLifetime - 0.1);
    EXPECT_TRUE(graph);
    scheduler.advance(0.1);
    EXPECT_FALSE(graph);
}

// The copilot of a meeting that runs goes at the sign-out, not when the old graph is released.
TEST_F(SignedInRootState, SignOutHidesTheCopilotAtOnce)
{
    // The test watches copilot()->panel(), which has to exist and be visible once the copilot
    // starts in this style.
    preferences.setValue(Copilot::styleKey, QStringLiteral("classic"));
    // The helper's exchange of this test alone: nothing of it outlives the test.
    MenuExchangeService exchange(QStringLiteral("group.test.") + QUuid::createUuid().toString(QUuid::Id128).left(12),
                                 {.isHelperProcessRunning = [] { return false; }});
    MenuExchangeService::setShared(&exchange);
    // The guard runs on every way out, also when an ASSERT returns early. It is declared after the
    // exchange, so the shared pointer is cleared before the exchange is destroyed.
    const auto unshare = qScopeGuard([] { MenuExchangeService::setShared(nullptr); });
    SessionManager session;
    GlobalViewModel model(session);
    signIn(model, QStringLiteral("user-1"));
    QPointer<AuthorizedViewModel> graph = model.authorizedViewModel();
    ASSERT_TRUE(graph && graph->copilot());
    graph->copilot()->viewModel().start(QUuid::createUuid());
    ASSERT_TRUE(graph->copilot()->panel() && graph->copilot()->panel()->isVisible());
    // Neither the event loop nor the scheduler moves before the check below, so the panel has to
    // be hidden within this call.
    model.sessionDidLogout();
    ASSERT_TRUE(graph) << "the old graph lives on for a while";
    EXPECT_FALSE(graph->copilot()->panel()->isVisible()) << "the copilot stayed on screen after the sign-out";
    // The meeting ends with the test: the application is told that no copilot shows.
    graph->copilot()->viewModel().setStatus(Copilot::Status::idle());
}

TEST_F(SignedInRootState, TheConfirmedSignOutLeavesTheSignedInWindowThenEndsTheSession)
{
    SessionManager session;
    // The test never calls sessionDidLogout() itself: the sign-out has to travel from the button
    // to the session. The two managers are registered as shared for that, and unregistered at the
    // end before they go out of scope.
    SessionManager::setShared(&session);
    ApplicationManager manager;
    ApplicationManager::setShared(&manager);
    GlobalViewModel model(session);
    signIn(model, QStringLiteral("user-1"));
    {
        // The inner block destroys the window before the shared managers are cleared and before
        // the model it points to goes.
        MurvaneApp window({.globalModel = &model});
        // The maximised state matters: it decides how long the sign-out waits before it ends the
        // session.
        window.showMaximized();
        QCoreApplication::processEvents();
        QPointer<AuthorizedToolbar> toolbar = window.findChild<AuthorizedToolbar *>(QStringLiteral("mainToolbar"));
        ASSERT_TRUE(toolbar);

        // Cancel keeps everything; Log Out asks the application to sign out.
        model.setShowSignOutConfirm(true);
        ASSERT_TRUE(window.mainView()->findChild<SignOutConfirmView *>(QStringLiteral("signOutConfirmView")));
        window.mainView()->findChild<SignOutConfirmView *>(QStringLiteral("signOutConfirmView"))->findChild<QPushButton *>(QStringLiteral("signOutCancel"))->click();
        EXPECT_FALSE(model.showSignOutConfirm());
        model.setShowSignOutConfirm(true);
        ASSERT_TRUE(window.mainView()->findChild<SignOutConfirmView *>(QStringLiteral("signOutConfirmView")));
        window.mainView()->findChild<SignOutConfirmView *>(QStringLiteral("signOutConfirmView"))->findChild<QPushButton *>(QStringLiteral("logoutButton"))->click();
        EXPECT_FALSE(model.showSignOutConfirm());
        // Runs only the deletions queued with deleteLater(); processEvents() called from outside a
        // running event loop would leave them pending.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(toolbar) << "the toolbar goes first";
        EXPECT_FALSE(window.windowState() & Qt::WindowMaximized);
        // The maximised window gets the longer wait before the session ends.
        scheduler.advance(0.5);
        // Half a second after the click the user is still signed in; another 0.1 ends the session,
        // so the window has 0.6 seconds to leave its maximised state first.
        EXPECT_TRUE(model.authorizedViewModel());
        scheduler.advance(0.1);
        EXPECT_FALSE(model.authorizedViewModel());
    }
    ApplicationManager::setShared(nullptr);
    SessionManager::setShared(nullptr);
}

TEST_F(SignedInRootState, ASignInRightAfterASignOutReleasesTheOldGraphFirst)
{
    SessionManager session;
    GlobalViewModel model(session);
    signIn(model, QStringLiteral("user-1"));
    QPointer<AuthorizedViewModel> first = model.authorizedViewModel();
    model.sessionDidLogout();
    // One turn lets the sign-out's postponed cleanup run, but the scheduler has not moved, so the
    // old graph's release is still pending at the next sign-in.
    QCoreApplication::processEvents();
    ASSERT_TRUE(first);

    // The same user again before the old graph's two seconds are up: the old store connection is
    // closed before the new one opens the same file, and the old release does not touch the new.
    signIn(model, QStringLiteral("user-1"));
    // Gone as soon as signIn() returns, without waiting for the scheduler.
    EXPECT_FALSE(first);
    QPointer<AuthorizedViewModel> second = model.authorizedViewModel();
    ASSERT_TRUE(second);
    // Passes the moment at which the first graph was due for release. A release that acted on the
    // model's current graph, and not on the one it was scheduled for, would take the second graph
    // here.
    scheduler.advance(GlobalViewModel::retiredGraphLifetime);
    EXPECT_TRUE(second);
    EXPECT_EQ(model.authorizedViewModel(), second.data());
    // The sign-out deleted this file and the second sign-in made it again, so it must outlast the
    // first graph's cleanup.
    EXPECT_TRUE(QFile::exists(*DataStoreContainer::storeFilePath(QStringLiteral("user-1"))));
}

TEST_F(SignedInRootState, TheUserIsIdentifiedASecondAfterSignInWhileStillSignedIn)
{
    auto tool = std::make_shared<IdentifyingAnalyticsTool>();
    // The recording tool is the tracker's only one, so identified holds every identification sent.
    AnalyticsTracker::setShared(std::make_shared<AnalyticsTracker>(std::vector<std::shared_ptr<AnalyticsTool>>{tool}, true));
    SessionManager session;
    GlobalViewModel model(session);
    signIn(model, QStringLiteral("user-1"));
    // Two delays have to pass one after the other; 0.1 short of their sum nobody is identified
    // yet.
    scheduler.advance(2 * GlobalViewModel::identificationDelay - 0.1);
    EXPECT_TRUE(tool->identified.isEmpty());
    scheduler.advance(0.1);
    EXPECT_EQ(tool->identified, QStringList{QStringLiteral("user-1")});

    scheduler.advance(120); // past the analytics' once-a-minute limit

    // Signed out before the delays are over: nobody is identified.
    model.sessionDidLogout();
    signIn(model, QStringLiteral("user-2"));
    // user-2 stays for the first of the two delays only. The second must then find the user gone
    // and stop.
    scheduler.advance(GlobalViewModel::identificationDelay);
    model.sessionDidLogout();
    scheduler.advance(GlobalViewModel::retiredGraphLifetime);
    // Still the first user alone: user-2 was signed in for a while but not to the end of both
    // delays.
    EXPECT_EQ(tool->identified, QStringList{QStringLiteral("user-1")});
    signIn(model, QStringLiteral("user-3"));
    scheduler.advance(2 * GlobalViewModel::identificationDelay);
    // The identification dropped for user-2 does not block the next one: user-3 stays through both
    // delays and is added.
    EXPECT_EQ(tool->identified, (QStringList{QStringLiteral("user-1"), QStringLiteral("user-3")}));
}

// Two users one after the other in one run, both saving the prep note of the same (shared) event:
// each one's first save is counted, and the second user's text, waiting behind the first user's
// request, goes with the second user's own session.
TEST_F(SignedInRootState, TheNextUserSavesPrepNotesAsTheirOwn)
{
    // Two replies in order. The first is held for 300 ms, which keeps user 1's request open while
    // user 2 signs in and saves; the second comes at once.
    server.on("PUT", QStringLiteral("/api/account/calendar/notes"),
              QList<HttpReply>{HttpReply::json(200, R"({"data":true})").withDelay(300),
                               HttpReply::json(200, R"({"data":true})")});
    const QString event = QStringLiteral("shared-event");
    SessionManager session;
    GlobalViewModel model(session);
    // Goes through all recorded analytics events and counts the saves by their meta.info text,
    // whichever user they belong to.
    const auto countedSaves = [this] {
        int count = 0;
        for (const auto &[name, properties] : analytics->events)
            count += properties.value(QStringLiteral("meta.info")).toString() == u"Save Prep Note" ? 1 : 0;
        return count;
    };

    signIn(model, QStringLiteral("user-1"));
    PrepNoteOutbox::trackSavePrepNote(event, analytics::Placement::calendar);
    PrepNoteOutbox::send(event, QStringLiteral("user 1's note"), *model.authorizedViewModel()->api());
    ASSERT_TRUE(server.waitForRequests(1, kHangGuardMs));
    // A second save of the same event by the same user is not counted again, so the total stays 1.
    PrepNoteOutbox::trackSavePrepNote(event, analytics::Placement::calendar);
    EXPECT_EQ(countedSaves(), 1);

    model.sessionDidLogout();
    signIn(model, QStringLiteral("user-2"));
    PrepNoteOutbox::trackSavePrepNote(event, analytics::Placement::calendar);
    EXPECT_EQ(countedSaves(), 2) << "the second user's first save of the event is theirs to count";
    // Called while the first user's request for this event may still be open. The text then has to
    // wait together with the client passed here, not with the one of the request in front of it.
    PrepNoteOutbox::send(event, QStringLiteral("user 2's note"), *model.authorizedViewModel()->api());
    // The flag is kept per event, so it clears only once no request for the shared event is left
    // open.
    ASSERT_TRUE(waitFor([&] { return !PrepNoteOutbox::isInFlight(event); }));

    QStringList sent;
    for (const HttpRequest &request : server.requests()) {
        // The server also holds the loads made at sign-in, so only the PUTs to the notes path are
        // picked. Each entry joins the text and its Authorization header, which shows a note sent
        // under the wrong user at once.
        if (request.method == "PUT" && request.path == u"/api/account/calendar/notes")
            sent << QJsonDocument::fromJson(request.body).object().value(QStringLiteral("content")).toString() + u' '
                            + QString::fromLatin1(request.header("Authorization"));
    }
    EXPECT_EQ(sent, (QStringList{QStringLiteral("user 1's note Bearer access-user-1"),
                                 QStringLiteral("user 2's note Bearer access-user-2")}));
}

TEST_F(SignedInRootState, TokenRefreshLoadsTheFirstPageAgain)
{
    SessionManager session;
    GlobalViewModel model(session);
    signIn(model, QStringLiteral("user-1"));
    // The sign-in's own load has to arrive first; otherwise it could be taken for the one the
    // refresh makes.
    ASSERT_TRUE(waitFor([this] { return previewRequests() == 1; }));
    const UserCredentials refreshed = signedInAs(QStringLiteral("user-1"));
    // The graph's existing client is passed back in, as when a token is renewed in place.
    model.sessionDidRefreshToken(refreshed, model.authorizedViewModel()->api());
    EXPECT_TRUE(waitFor([this] { return previewRequests() == 2; }));
}

// A recaps load under an expired token gets nothing: the refresh in place loads the recaps again,
// with the templates and the first page of recordings.
TEST_F(SignedInRootState, TokenRefreshLoadsTheRecapsAndTemplatesAgain)
{
    // Matches the full path and only GET, so other calls beneath the same path are not counted.
    const auto requestsTo = [this](const QString &path) {
        int count = 0;
        for (const HttpRequest &request : server.requests())
            count += request.method == "GET" && request.path == path ? 1 : 0;
        return count;
    };
    // Without this reply the fallback would answer with an empty list, and recaps that were loaded
    // could not be told from recaps that were not.
    server.on("GET", "/api/recap",
              HttpReply::json(200, R"({"data":[{"id":"r1","title":"Recap r1","from":"2026-03-02T00:00:00Z",)"
                                   R"("to":"2026-03-09T00:00:00Z","kind":"weekly"}]})"));
    SessionManager session;
    GlobalViewModel model(session);
    signIn(model, QStringLiteral("user-1"));
    AuthorizedViewModel *graph = model.authorizedViewModel();
    ASSERT_TRUE(waitFor([this] { return previewRequests() == 1; }));
    // The templates' first load, made at sign-in, has its answer.
    ASSERT_TRUE(waitFor([&] {
        return requestsTo(QStringLiteral("/api/template")) == 1 && !graph->templatesViewModel()->isLoading();
    }));
    // Totals before the refresh. The checks below ask for exactly one more, however many loads the
    // sign-in itself made.
    const int recapLoads = requestsTo(QStringLiteral("/api/recap"));
    const int templateLoads = requestsTo(QStringLiteral("/api/template"));
    model.sessionDidRefreshToken(signedInAs(QStringLiteral("user-1")), graph->api());
    // The one scripted recap in the model means its answer has arrived, so the recap requests can
    // be counted right after without waiting.
    EXPECT_TRUE(waitFor([&] { return graph->recapViewModel()->recaps().size() == 1; }));
    EXPECT_EQ(requestsTo(QStringLiteral("/api/recap")), recapLoads + 1);
    // Waited for separately, since the templates' request may arrive later than the recaps'
    // answer.
    EXPECT_TRUE(waitFor([&] { return requestsTo(QStringLiteral("/api/template")) == templateLoads + 1; }));
}

// A start with stored credentials shows the lists the cache holds before the backend answers, and
// offline too: folders oldest first, templates, recaps and chat previews.
TEST_F(SignedInRootState, TheCachedListsComeBackAtStartEvenOffline)
{
    // Every request fails with 503, so whatever the lists show can only come from the cache.
    server.setFallback([](const HttpRequest &) { return HttpReply::json(503, R"({"error":"down"})"); });
    const QDateTime day(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC);
    {
        // Fills the cache file of the user who signs in below. The block closes this store before
        // the graph opens the same file, and runTask finishes each save before the next starts.
        DataStoreServiceImpl store(DataStoreContainer::makeContainer(QStringLiteral("user-1")));
        Authorized::Folder newer{.id = QStringLiteral("newer"), .name = QStringLiteral("Newer"), .time = day.addDays(1)};
        Authorized::Folder older{.id = QStringLiteral("older"), .name = QStringLiteral("Older"), .time = day};
        // Saved newest first on purpose: the order expected below cannot then come from the order
        // of saving.
        runTask(store.saveFolders({newer, older}));
        Authorized::Template plan;
        plan.id = QStringLiteral("t1");
        plan.name = QStringLiteral("Planning");
        plan.time = day;
        runTask(store.saveTemplates({plan}));
        Authorized::Recap recap;
        recap.id = QStringLiteral("r1");
        recap.title = QStringLiteral("Week 18");
        recap.from = day;
        recap.to = day.addDays(7);
        runTask(store.saveRecaps({recap}));
        Authorized::ChatPreviewResponse chat;
        chat.id = QStringLiteral("c1");
        chat.title = QStringLiteral("Roadmap questions");
        // Chat times are numbers, here milliseconds since the epoch, and not QDateTime values as
        // in the other three kinds.
        chat.created = chat.updated = double(day.toMSecsSinceEpoch());
        runTask(store.saveChatPreviews({chat}));
    }
    SessionManager session;
    GlobalViewModel model(session);
    signIn(model, QStringLiteral("user-1"));
    AuthorizedViewModel *graph = model.authorizedViewModel();
    ASSERT_TRUE(graph);
    // The lists are filled after signIn() returns, each in its own time, so the test waits until
    // all four are there.
    EXPECT_TRUE(waitFor([graph] {
        return graph->foldersViewModel()->folders().size() == 2 && graph->templatesViewModel()->templates().size() == 1
               && graph->recapViewModel()->recaps().size() == 1
               && graph->globalChatViewModel()->historyModel()->chats().size() == 1;
    }));
    const QList<Authorized::Folder> folders = graph->foldersViewModel()->folders();
    ASSERT_EQ(folders.size(), 2);
    // "older" is dated a day before "newer" and was saved after it, so the list has been sorted by
    // time.
    EXPECT_EQ(folders.first().id, QStringLiteral("older"));
    EXPECT_EQ(graph->recapViewModel()->recaps().first().title, QStringLiteral("Week 18"));
    EXPECT_EQ(graph->globalChatViewModel()->historyModel()->chats().first().title, QStringLiteral("Roadmap questions"));
}

// The calendar sync mirrors the backend's events into the signed-in user's cache store, which the
// signed-in graph hands the shared calendar service when it is built.
TEST_F(SignedInRootState, TheCalendarSyncIsMirroredIntoTheUsersCache)
{
    Authorized::CalendarRes work = workCalendar();
    Authorized::CalendarRes::EventRes standup;
    standup.id = QStringLiteral("work-standup");
    standup.title = QStringLiteral("Standup");
    // An hour ahead and half an hour long, so the event lies after the sync's start date, which is
    // now.
    standup.startTime = QDateTime::currentDateTimeUtc().addSecs(3600);
    standup.endTime = standup.startTime.addSecs(1800);
    standup.status = QStringLiteral("confirmed");
    work.events.append(standup);
    // The reply is encoded from the same struct the client decodes, so the test does not keep a
    // JSON text of its own in step with the fields.
    server.on("POST", "/api/account/calendar/sync",
              HttpReply::json(200, QJsonDocument(QJsonObject{{"data", QJsonArray{work.encode()}}}).toJson()));
    SessionManager session;
    GlobalViewModel model(session);
    // Made before the sign-in, because the graph looks for the shared service while it is built; a
    // service registered later would get no store.
    SharedCalendarService shared(model);
    CalendarAPIService &calendarApi = shared.service;
    signIn(model, QStringLiteral("user-1"));
    AuthorizedViewModel *graph = model.authorizedViewModel();
    ASSERT_TRUE(graph);
    bool synced = false;
    // The completion sets synced only on success, so a failed sync ends in the wait below running
    // out.
    calendarApi.syncEvents({.startDate = QDateTime::currentDateTimeUtc()},
                           [&synced](Result<QList<HelperCalendarEvent>> result) { synced = bool(result); });
    ASSERT_TRUE(waitFor([&synced] { return synced; }));
    QList<CachedCalendarEventResult> cached;
    // The completion tells that the backend answered, not that the cache is written, so the store
    // is read repeatedly until the event is there.
    EXPECT_TRUE(waitFor([&] {
        cached = runTask(graph->dataStore().loadCalendarEvents());
        return !cached.isEmpty();
    }));
    ASSERT_EQ(cached.size(), 1);
    EXPECT_EQ(cached.first().event.title, QStringLiteral("Standup"));
    // The event is stored with the id of the calendar it came in, which the reply gives only on
    // the enclosing calendar.
    EXPECT_EQ(cached.first().calendarId, QStringLiteral("work"));
}

// The user's calendar list is loaded a moment after the sign-in and leaves with the sign-out, so the
// next user never sees the calendars of the one before.
TEST_F(SignedInRootState, TheCalendarListLoadsAfterSignInAndLeavesWithTheUser)
{
    Authorized::CalendarRes work = workCalendar();
    server.on("GET", "/api/account/calendar",
              HttpReply::json(200, QJsonDocument(QJsonObject{{"data", QJsonArray{work.encode()}}}).toJson()));
    // The path must end in /account/calendar, so a request to its /sync path does not count.
    const auto calendarRequests = [this] {
        int count = 0;
        for (const HttpRequest &request : server.requests())
            count += request.method == "GET" && request.path.endsWith(QStringLiteral("/account/calendar")) ? 1 : 0;
        return count;
    };
    SessionManager session;
    GlobalViewModel model(session);
    SharedCalendarService shared(model);
    CalendarAPIService &calendarApi = shared.service;
    signIn(model, QStringLiteral("user-1"));
    scheduler.advance(GlobalViewModel::calendarListDelay - 0.1);
    // Lets a request that was started too early go out, so the zero below means something.
    QCoreApplication::processEvents();
    EXPECT_EQ(calendarRequests(), 0) << "the list waits for the window to settle";
    scheduler.advance(0.1);
    // calendars() is an optional: unset means not loaded yet, which differs from a user without
    // calendars, whose list would be loaded and empty.
    ASSERT_TRUE(waitFor([&] { return calendarApi.calendars().has_value(); })) << "no calendar list after sign-in";
    EXPECT_EQ(calendarRequests(), 1);
    ASSERT_EQ(calendarApi.calendars()->size(), 1);
    EXPECT_EQ(calendarApi.calendars()->first().calendarId, QStringLiteral("work"));

    // Filled by hand, so that its being empty after the sign-out shows it was cleared.
    calendarApi.allEnabledCalendars = *calendarApi.calendars();
    model.sessionDidLogout();
    // Unset again and not just empty, so the next user starts as not loaded. No turn of the event
    // loop is needed.
    EXPECT_FALSE(calendarApi.calendars().has_value()) << "the signed-out user's calendars stayed";
    EXPECT_TRUE(calendarApi.allEnabledCalendars.isEmpty());
}

TEST(LanguageMenuItem, FlagNameAndTheTriggerBeforeTheChoice)
{
    // The title is a symbol, two spaces and the language's name. For English the two code points
    // are the regional letters G and B, which draw as one flag; the unknown language has no flag
    // and gets a speaking head.
    const struct
    {
        ApiLang language;
        const char *id;
        QString title;
    } cases[] = {{ApiLang::en, "en", QStringLiteral(u"\U0001F1EC\U0001F1E7  English")},
                 {ApiLang::unknown, "unknown", QStringLiteral(u"\U0001F5E3\uFE0F  Detect Language")}};
    for (const auto &c : cases) {
        QStringList calls;
        // Both callbacks write to one list, so the test sees their order as well as the fact that
        // they ran.
        auto item = languageMenuItem(
                c.language, [&calls] { calls.append(QStringLiteral("trigger")); },
                [&calls](ApiLang chosen) { calls.append(QStringLiteral("select ") + rawValue(chosen)); });
        // The id is the language's raw value, the same text the selection callback gets through
        // rawValue().
        EXPECT_EQ(item->id(), QLatin1String(c.id));
        EXPECT_EQ(item->title(), c.title);
        EXPECT_FALSE(item->image());
        EXPECT_TRUE(item->performAction());
        EXPECT_EQ(calls, (QStringList{QStringLiteral("trigger"), QStringLiteral("select ") + QLatin1String(c.id)}));
    }
    // Without a trigger the choice alone runs.
    std::optional<ApiLang> chosen;
    // The empty trigger must be skipped and not called. chosen starts unset, so it holds de only
    // if the selection ran.
    languageMenuItem(ApiLang::de, {}, [&chosen](ApiLang language) { chosen = language; })->performAction();
    EXPECT_EQ(chosen, ApiLang::de);
}
