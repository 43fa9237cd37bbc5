// The profile model against the loopback backend: the account fetch, update and deletion with their
// failures, the banner's dismissal, the connectors and the connect flow through the browser.
#include "LibraryTestSupport.h"

#include "Murvane/Library/ProfileModel.h"
#include "Murvane/Localization/Localization.h"

#include "MurvaneAPI/Anonymous/AnonymousAuth.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace murvane;
using namespace murvane::test;

namespace {

using Authorized::IntegrationProvider;

// Drives `Profile::Model` through HTTP requests to a loopback server and checks its published
// state, its toasts and the callbacks it makes to its host. A test sets the answer for a method
// and path, calls the model, waits for a completion or a state, and then counts the requests that
// arrived. The fixture's fields record what the callbacks did. The delayed identification, the
// client's retries and the time-out of a connect run on the manual scheduler, so they move on when
// a test advances it. Answers have to be set before the call that asks for them, which for the
// connectors can be the model's creation.
QJsonObject connectorJson(const QString &id, const QString &provider, const QStringList &features)
{
    QJsonObject featureMap;
    for (const QString &feature : features)
        featureMap.insert(feature, QJsonObject{{QStringLiteral("enabled"), true}, {QStringLiteral("status"), QStringLiteral("ok")}});
    return {{QStringLiteral("id"), id},
            {QStringLiteral("provider"), provider},
            {QStringLiteral("kind"), QStringLiteral("account")},
            {QStringLiteral("owner"), QStringLiteral("user-1")},
            {QStringLiteral("status"), QStringLiteral("active")},
            {QStringLiteral("features"), featureMap},
            {QStringLiteral("settings"), QJsonObject()}};
}

// Two levels deep, unlike the account answer: the list sits under `connectors` inside `data`.
QByteArray connectorsBody(const QList<QJsonObject> &connectors)
{
    QJsonArray array;
    for (const QJsonObject &connector : connectors)
        array.append(connector);
    return libraryOne(QJsonObject{{QStringLiteral("connectors"), array}});
}

// The connectors are cleared rather than set to an empty list: an absent list makes the model ask
// the backend at creation, while an empty one counts as loaded.
Authorized::MurvaneUser sampleUser(const QString &name = QStringLiteral("Sam Sample"))
{
    Authorized::MurvaneUser user = Authorized::MurvaneUser::mockUser();
    user.id = QStringLiteral("user-1");
    user.name = name;
    user.settings.connectors.reset();
    return user;
}

// The account answer: the user, with a connector list embedded when given.
QByteArray accountBody(Authorized::MurvaneUser user, std::optional<QList<QJsonObject>> connectors = std::nullopt)
{
    QJsonObject object = user.encode().toObject();
    QJsonObject settings = object.value(QStringLiteral("settings")).toObject();
    // The key is taken out whatever the encoder wrote for it, so that without `connectors` the
    // record has no list at all. An empty list passed in is written as an empty array, which means
    // something else to the model.
    settings.remove(QStringLiteral("connectors"));
    if (connectors) {
        QJsonArray array;
        for (const QJsonObject &connector : *connectors)
            array.append(connector);
        settings.insert(QStringLiteral("connectors"), array);
    }
    // `settings` is a copy of the nested object, so the changes above reach the answer only once
    // it is put back.
    object.insert(QStringLiteral("settings"), settings);
    return libraryOne(object);
}

// The model's callbacks write into the fields at the end of this class, so a test reads its
// effects there. The callbacks hold `this`, and a model made here must be gone before the fixture
// is; a model held in a local of the test body is.
class ProfileModelTest : public LibraryBackendTest
{
public:
    ProfileModelTest()
    {
        // The connectors the creation asks for when the record carries none.
        server.on("GET", "/api/account/connectors", HttpReply::json(200, connectorsBody({})));
    }

    // Creation may send the connectors request, so a test that wants another list than the
    // fixture's empty one sets it before calling this.
    std::unique_ptr<Profile::Model> makeModel(Authorized::MurvaneUser user = sampleUser())
    {
        // `credentials` and `isProductionServer` read the fields when they are called, not when
        // the model is made. A test can therefore change `storedCredentials` or `production` while
        // a model is alive.
        Profile::Model::Environment environment{
                .credentials = [this] { return storedCredentials; },
                .saveCredentials = [this](const UserCredentials &credentials) {
                    storedCredentials = credentials;
                    ++credentialSaves;
                },
                .logout = [this] { ++logouts; },
                .openInBrowser = [this](const QUrl &url) {
                    opened << url;
                    return true;
                },
                .isProductionServer = [this] { return production; },
                .bannerBackground = [] { return QColor(Qt::white); },
                .identify = [this](const Authorized::MurvaneUser &) { ++identifications; },
        };
        return std::make_unique<Profile::Model>(
                Profile::Model::Options{.api = &client, .user = std::move(user), .toasts = toasts, .environment = environment});
    }

    // Waits with the time of the test moving on, so the client's retries of a dropped connection run.
    bool waitWithRetries(const std::function<bool()> &condition)
    {
        // The condition is looked at before time moves, so nothing advances once it is met. Each
        // further poll moves the clock by 1 and looks again at once, as the advance itself may
        // have run the work that was awaited. Other work due on the scheduler runs along with the
        // retries.
        return waitUntil([&] {
            if (condition())
                return true;
            scheduler.advance(1);
            return condition();
        });
    }

    int requestsTo(const QByteArray &method, const QString &path) const
    {
        int count = 0;
        // The comparison adds 1 or 0. The path has to match in full, so a request to
        // `/api/account/connectors` does not count as one to `/api/account`.
        for (const HttpRequest &request : server.requests())
            count += request.method == method && request.path == path;
        return count;
    }

    QStringList toastTitles() const
    {
        QStringList titles;
        for (const auto &toast : toasts->toasts)
            titles << toast.title;
        return titles;
    }

    // Empty means that there are no stored credentials; `applyUser` then saves nothing.
    std::optional<UserCredentials> storedCredentials;
    int credentialSaves = 0;
    int logouts = 0;
    int identifications = 0;
    // Decides whether a failed load of the profile shows a toast.
    bool production = true;
    QList<QUrl> opened;
};

TEST_F(ProfileModelTest, ARecordWithoutConnectorsAsksForThemOnceAtCreation)
{
    // Replaces the fixture's empty list, and has to come before the model, whose creation sends
    // the request.
    server.on("GET", "/api/account/connectors",
              HttpReply::json(200, connectorsBody({connectorJson("c1", "slack", {"slack"})})));
    auto model = makeModel();
    ASSERT_TRUE(waitUntil([&] { return model->connectorsLoaded(); }));
    EXPECT_TRUE(model->isConnected(IntegrationProvider::slack));
    EXPECT_EQ(model->user().settings.connectors->size(), 1);
    // The list is already there, so this refresh must send nothing. The short spin gives a wrong
    // second request time to reach the server before the count.
    model->refreshConnectors();
    spinFor(50);
    EXPECT_EQ(requestsTo("GET", "/api/account/connectors"), 1);
}

// A fetched record carrying its connectors publishes them without a request of their own; one
// without them and without `withConnectors` leaves the list alone.
TEST_F(ProfileModelTest, FetchedRecordCarriesOrKeepsTheConnectors)
{
    Authorized::MurvaneUser withList = sampleUser();
    // An empty list is a loaded one, so this model starts without a connectors request. That is
    // why the counts below can expect 0.
    withList.settings.connectors = QList<Authorized::Connector>();
    auto model = makeModel(withList);
    EXPECT_TRUE(model->connectorsLoaded());

    server.on("GET", "/api/account", HttpReply::json(200, accountBody(sampleUser("Sam Renamed"),
                                                                      QList{connectorJson("c1", "notion", {"notion"})})));
    // `done` takes the success of the result, so a failed fetch leaves it false and shows up as a
    // wait that runs out.
    bool done = false;
    // The connectors are asked for here, but the record brings its own list, which makes the
    // separate request needless.
    model->fetchUserProfile(false, true, [&](const Result<Authorized::MurvaneUser> &result) { done = bool(result); });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(model->user().name, QStringLiteral("Sam Renamed"));
    EXPECT_TRUE(model->isConnected(IntegrationProvider::notion));
    EXPECT_EQ(requestsTo("GET", "/api/account/connectors"), 0);

    // This record has no list, and the fetch does not ask for one. Notion, taken from the answer
    // before, must stay connected.
    server.on("GET", "/api/account", HttpReply::json(200, accountBody(sampleUser("Sam Again"))));
    done = false;
    model->fetchUserProfile(false, false, [&](const Result<Authorized::MurvaneUser> &result) { done = bool(result); });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(model->isConnected(IntegrationProvider::notion));
    EXPECT_EQ(requestsTo("GET", "/api/account/connectors"), 0);
    // The analytics identification follows each successful fetch half a second later.
    scheduler.advance(Profile::Model::identifyDelay);
    // The test's time stood still during both fetches, so one advance makes both delays due. The
    // count of 2 shows that the second fetch does not cancel the identification of the first.
    EXPECT_EQ(identifications, 2);
}

// Without stored credentials there is nothing to put the user into, so nothing is saved. With
// them, the user is replaced and the access token is kept.
TEST_F(ProfileModelTest, AppliedUserIsStoredInTheCredentialsOnlyWhenThereAreSome)
{
    auto model = makeModel();
    model->applyUser(sampleUser("No Credentials"));
    EXPECT_EQ(credentialSaves, 0);

    storedCredentials = UserCredentials{{QStringLiteral("a"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                                        {QStringLiteral("r"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                                        sampleUser("Old")};
    model->applyUser(sampleUser("New Name"));
    EXPECT_EQ(credentialSaves, 1);
    EXPECT_EQ(storedCredentials->user.name, QStringLiteral("New Name"));
    EXPECT_EQ(storedCredentials->accessToken.token, QStringLiteral("a"));
}

// Failures of the three account requests: which shows a toast, which reaches its completion, and
// the user record left as it was.
TEST_F(ProfileModelTest, AccountFailures)
{
    struct Case
    {
        const char *name;
        HttpReply reply;
        bool production;
    };
    const QList<Case> cases{
            {"server error", HttpReply::json(500, R"({"error":"boom"})"), true},
            {"dropped connection", HttpReply::closeWithoutAnswer(), true},
            {"server error away from production", HttpReply::json(500, R"({"error":"boom"})"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        production = c.production;
        // The toast list belongs to the fixture and is shared by the cases; without clearing it,
        // the counts below would include toasts of the case before.
        toasts->toasts.clear();
        // A new model for each case starts with the sample name and without the error the previous
        // case left behind.
        auto model = makeModel();
        server.on("GET", "/api/account", c.reply);
        server.on("PUT", "/api/account", c.reply);

        // A fetch that is not silent toasts in production, and always reaches its completion.
        std::optional<bool> fetched;
        model->fetchUserProfile(false, false,
                                [&](const Result<Authorized::MurvaneUser> &result) { fetched = bool(result); });
        // The dropped connection is retried on the scheduler's time, so a plain wait would not see
        // the fetch end.
        ASSERT_TRUE(waitWithRetries([&] { return fetched.has_value(); }));
        EXPECT_FALSE(*fetched);
        EXPECT_TRUE(model->error().has_value());
        EXPECT_EQ(model->user().name, QStringLiteral("Sam Sample"));
        // Away from production the failure still reaches `error()` and the completion, but no
        // toast is shown.
        EXPECT_EQ(toastTitles().count(localized("profile.error.load_failed")), c.production ? 1 : 0);

        // A silent one never toasts.
        fetched.reset();
        model->fetchUserProfile(true, false, [&](const Result<Authorized::MurvaneUser> &result) { fetched = bool(result); });
        ASSERT_TRUE(waitWithRetries([&] { return fetched.has_value(); }));
        // The toasts were not cleared after the first fetch, so the same count as before means
        // that the silent one added none.
        EXPECT_EQ(toastTitles().count(localized("profile.error.load_failed")), c.production ? 1 : 0);

        // An update with a completion shows nothing; without one, the save failure shows.
        Authorized::UpdateProfileRequest request;
        request.name = QStringLiteral("Changed");
        std::optional<bool> updated;
        model->updateUserReturningResult(request, [&](const Result<Authorized::MurvaneUser> &result) { updated = bool(result); });
        ASSERT_TRUE(waitWithRetries([&] { return updated.has_value(); }));
        EXPECT_FALSE(*updated);
        EXPECT_EQ(toastTitles().count(localized("toast.settings.save_failed")), 0);
        // Taken after the first update has ended, so its requests, retries included, are already
        // in the number. Retries may send several for one update, which is why the check below
        // asks for more and not for exactly one more.
        const int putsBefore = requestsTo("PUT", "/api/account");
        model->updateUserReturningResult(request);
        // This toast is expected in all three cases, also away from production, unlike the one for
        // a failed load.
        ASSERT_TRUE(waitWithRetries([&] { return toastTitles().count(localized("toast.settings.save_failed")) == 1; }));
        EXPECT_GT(requestsTo("PUT", "/api/account"), putsBefore);
        EXPECT_EQ(model->user().name, QStringLiteral("Sam Sample"));
    }
}

// The order matters: the refused deletion has to leave the user signed in, and the same model must
// then be able to delete on a second call.
TEST_F(ProfileModelTest, DeletionSignsOutOnlyWhenTheBackendDeleted)
{
    auto model = makeModel();
    server.on("DELETE", "/api/account", HttpReply::json(500, R"({"error":"boom"})"));
    model->deleteUser();
    ASSERT_TRUE(waitUntil([&] { return toastTitles().contains(localized("toast.account.delete_failed")); }));
    EXPECT_EQ(logouts, 0);
    EXPECT_TRUE(model->error().has_value());

    server.on("DELETE", "/api/account", HttpReply::json(200, libraryOne(true)));
    model->deleteUser();
    ASSERT_TRUE(waitUntil([&] { return logouts == 1; }));
}

// Dismissing a banner with an id tells the backend; one without an id fetches the profile, which
// brings the banner back while the record still carries it.
TEST_F(ProfileModelTest, BannerDismissal)
{
    Authorized::MurvaneUser::Announcement announcement;
    // No id is set, which sends the dismissal down the path that fetches the profile.
    announcement.title = QStringLiteral("New: recaps");
    announcement.description = QStringLiteral("Weekly recaps of your meetings");
    Authorized::MurvaneUser user = sampleUser();
    user.announcement = announcement;

    auto model = makeModel();
    model->applyUser(user);
    ASSERT_TRUE(model->serverBanner().has_value());

    server.on("GET", "/api/account", HttpReply::json(200, accountBody(user)));
    // The banner is gone as soon as the call returns, before an answer can arrive. The record
    // fetched next still has the announcement, so the banner comes back.
    model->discardBanner(*model->serverBanner());
    EXPECT_FALSE(model->serverBanner().has_value());
    ASSERT_TRUE(waitUntil([&] { return model->serverBanner().has_value(); }));
    EXPECT_EQ(requestsTo("GET", "/api/account"), 1);

    // A copy, because the dismissal clears the model's own banner. The id given here makes the
    // dismissal a PUT that names it.
    Profile::BannerModel withId = *model->serverBanner();
    withId.id = QStringLiteral("ann-7");
    server.on("PUT", "/api/account", HttpReply::json(500, R"({"error":"boom"})"));
    toasts->toasts.clear();
    model->discardBanner(withId);
    ASSERT_TRUE(server.waitForRequests(server.requestCount() + 1));
    // The wait is for the error, so the checks below run after the refusal has been handled and
    // not merely after the request arrived.
    ASSERT_TRUE(waitUntil([&] { return model->error().has_value(); }));
    const HttpRequest put = server.requests().last();
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(QJsonDocument::fromJson(put.body).object().value(QStringLiteral("discardBanner")).toString(),
              QStringLiteral("ann-7"));
    // Its failure is quiet: the dismissal passed a completion of its own.
    spinFor(50);
    EXPECT_TRUE(toasts->toasts.isEmpty());
    // The refusal does not bring the banner back: the dismissal holds in the model even though the
    // backend did not record it.
    EXPECT_FALSE(model->serverBanner().has_value());
}

// A fetch that began before a local change may answer after it. The model must not take the old
// announcement from such an answer, while a fetch begun later may show it again.
TEST_F(ProfileModelTest, TheShownBannersDismissalReachesTheBackendAndAnOlderAnswerCannotBringItBack)
{
    Authorized::MurvaneUser::Announcement announcement;
    announcement.id = QStringLiteral("ann-9");
    announcement.title = QStringLiteral("New: recaps");
    announcement.description = QStringLiteral("Weekly recaps of your meetings");
    Authorized::MurvaneUser announcing = sampleUser();
    announcing.announcement = announcement;
    auto model = makeModel();
    model->applyUser(announcing);
    ASSERT_TRUE(model->serverBanner().has_value());
    // The creation's connectors request has to be over before the requests are cleared. Otherwise
    // it could arrive later and satisfy the wait for one request in place of the account fetch.
    ASSERT_TRUE(waitUntil([&] { return model->connectorsLoaded(); }));

    // A slow fetch asked before the dismissal answers after it, with the banner still in it.
    server.on("GET", "/api/account", HttpReply::json(200, accountBody(announcing)).withDelay(300));
    // The answer to the dismissal carries no announcement, so only the slow fetch could bring the
    // banner back.
    server.on("PUT", "/api/account", HttpReply::json(200, accountBody(sampleUser())));
    server.clearRequests();
    bool fetched = false;
    model->fetchUserProfile(true, false, [&](const Result<Authorized::MurvaneUser> &) { fetched = true; });
    // Makes certain that the fetch reached the server before the dismissal; the order of the two
    // is what this test is about.
    ASSERT_TRUE(server.waitForRequests(1));
    // The banner passed is the model's own, as the views pass it.
    model->discardBanner(*model->serverBanner());
    EXPECT_FALSE(model->serverBanner().has_value());
    ASSERT_TRUE(waitUntil([&] { return requestsTo("PUT", "/api/account") == 1; }));
    // The fetch arrived first and the wait above saw the PUT, so the last request is the
    // dismissal.
    const HttpRequest put = server.requests().last();
    EXPECT_EQ(QJsonDocument::fromJson(put.body).object().value(QStringLiteral("discardBanner")).toString(),
              QStringLiteral("ann-9"));
    // The outdated fetch still calls its completion, so a caller waiting for it is not left
    // hanging.
    ASSERT_TRUE(waitUntil([&] { return fetched; }));
    spinFor(50);
    EXPECT_FALSE(model->serverBanner().has_value()) << "the older answer does not bring the banner back";

    // A fetch asked after the change is taken as usual.
    server.on("GET", "/api/account", HttpReply::json(200, accountBody(announcing)));
    fetched = false;
    model->fetchUserProfile(true, false, [&](const Result<Authorized::MurvaneUser> &) { fetched = true; });
    ASSERT_TRUE(waitUntil([&] { return fetched; }));
    EXPECT_TRUE(model->serverBanner().has_value());
}

// The same rule as for the banner, applied to the connectors: a list requested before a change
// must not overwrite the result of that change.
TEST_F(ProfileModelTest, AConnectorsListAskedBeforeAChangeDoesNotUndoIt)
{
    auto model = makeModel();
    // Ends the creation's own request first, so the delayed list set next goes to the reload and
    // the request waited for below is the reload's.
    ASSERT_TRUE(waitUntil([&] { return model->connectorsLoaded(); }));
    server.on("GET", "/api/account", HttpReply::json(200, accountBody(sampleUser())));
    server.on("GET", "/api/account/connectors",
              HttpReply::json(200, connectorsBody({connectorJson("s", "slack", {"slack"})})).withDelay(300));
    server.clearRequests();
    bool reloaded = false;
    model->reloadConnectors([&](const Result<Authorized::ConnectorsResponse> &) { reloaded = true; });
    ASSERT_TRUE(server.waitForRequests(1));
    // Slack switched off meanwhile: the settings page hands its answer in.
    Authorized::ConnectorsResponse after;
    int answered = 0;
    model->handleConnectorsResponse(after, false, [&](const Result<Authorized::ConnectorsResponse> &) { ++answered; });
    ASSERT_TRUE(waitUntil([&] { return answered == 1; }));
    EXPECT_FALSE(model->isConnected(IntegrationProvider::slack));
    // The reload's completion runs although its list is not taken. Waiting for it is needed, since
    // a check before the late answer would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return reloaded; }));
    spinFor(50);
    EXPECT_FALSE(model->isConnected(IntegrationProvider::slack)) << "the list asked before the change is not taken";
}

TEST_F(ProfileModelTest, ExportIntegrationsAreTheOnlyOnesThatCount)
{
    struct Case
    {
        const char *name;
        QList<QJsonObject> connectors;
        bool hasIntegration;
    };
    // The features decide, not the provider alone: Google with the calendar gives false, and
    // Google with the calendar and Docs gives true.
    const QList<Case> cases{
            {"nothing", {}, false},
            {"a calendar only", {connectorJson("g", "google", {"google_calendar"})}, false},
            {"an AI key only", {connectorJson("o", "openai", {"openai"})}, false},
            {"Slack", {connectorJson("s", "slack", {"slack"})}, true},
            {"Google Docs beside the calendar", {connectorJson("g", "google", {"google_calendar", "google_docs"})}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.on("GET", "/api/account/connectors", HttpReply::json(200, connectorsBody(c.connectors)));
        // Each case needs its own model, because one that has its list does not ask for it again.
        auto model = makeModel();
        ASSERT_TRUE(waitUntil([&] { return model->connectorsLoaded(); }));
        EXPECT_EQ(model->hasConnectedIntegrations(), c.hasIntegration);
        // None of the cases lists these providers, and they must read as not connected whatever
        // else is.
        for (IntegrationProvider local : {IntegrationProvider::craft, IntegrationProvider::obsidian,
                                          IntegrationProvider::apple_calendar})
            EXPECT_FALSE(model->isConnected(local));
    }
}

// A settings page's connector change: the model takes the list, refreshes the profile quietly once,
// and the page hears the answer even when the model has gone meanwhile.
TEST_F(ProfileModelTest, ConnectorsAnswerOfASettingsPage)
{
    auto model = makeModel();
    ASSERT_TRUE(waitUntil([&] { return model->connectorsLoaded(); }));
    server.on("GET", "/api/account", HttpReply::json(200, accountBody(sampleUser())));
    // Drops the creation's requests, so the counts below start at zero.
    server.clearRequests();
    Authorized::ConnectorsResponse response;
    // Built by decoding JSON, so the connector takes the same form as one read from the backend.
    response.connectors = {json::decode<Authorized::Connector>(
            QJsonDocument(connectorJson("s", "slack", {"slack"})).toJson())};
    int answered = 0;
    model->handleConnectorsResponse(response, true, [&](const Result<Authorized::ConnectorsResponse> &) { ++answered; });
    // Waits for both effects, as the page's answer and the quiet profile fetch may come in either
    // order.
    ASSERT_TRUE(waitUntil([&] { return answered == 1 && requestsTo("GET", "/api/account") == 1; }));
    EXPECT_TRUE(model->isConnected(IntegrationProvider::slack));

    // The model is destroyed straight after the call, while the answer is still outstanding. The
    // page's completion must run all the same, but the profile refresh belongs to the model and is
    // dropped, so the count stays at 1.
    model->handleConnectorsResponse(response, true, [&](const Result<Authorized::ConnectorsResponse> &) { ++answered; });
    model.reset();
    ASSERT_TRUE(waitUntil([&] { return answered == 2; }));
    spinFor(50);
    EXPECT_EQ(requestsTo("GET", "/api/account"), 1);
}

// Adds the answers a connect needs. The address for the browser is the `Location` of a redirect,
// which the model reads and hands to `openInBrowser`; the account answer serves the fetch that
// follows a completed connect.
class ProfileConnectTest : public ProfileModelTest
{
public:
    ProfileConnectTest()
    {
        server.on("GET", "/api/oauth2/slack",
                  HttpReply::empty(302).withHeader("Location", "https://slack.example/authorize?state=1"));
        server.on("GET", "/api/account", HttpReply::json(200, accountBody(sampleUser())));
    }
};

TEST_F(ProfileConnectTest, TheAnswerOfTheBrowserCompletesTheConnect)
{
    auto model = makeModel();
    std::optional<bool> connected;
    model->connectIntegration(IntegrationProvider::slack, std::nullopt, [&](bool ok) { connected = ok; });
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened.first(), QUrl("https://slack.example/authorize?state=1"));
    // Opening the browser does not finish the connect; the completion waits for the notification
    // posted next.
    EXPECT_FALSE(connected.has_value());

    // The notification carries no provider and goes through the shared centre, so the model has to
    // be waiting for it at this point.
    NotificationCenter::defaultCenter().post(QStringLiteral("integrationCompleted"));
    ASSERT_TRUE(waitUntil([&] { return connected.has_value(); }));
    // The account and connectors answers list no Slack here, so true reports that the browser's
    // answer came and the profile was fetched, not that the provider was found in a list.
    EXPECT_TRUE(*connected);
    EXPECT_EQ(requestsTo("GET", "/api/account"), 1);
}

// The wait ends after five minutes or when a newer connect replaces it: the connect that was
// waiting hears false, and a late answer of the browser fetches nothing.
TEST_F(ProfileConnectTest, AWaitThatEndsAnswersFalse)
{
    auto model = makeModel();
    std::optional<bool> first;
    std::optional<bool> second;
    model->connectIntegration(IntegrationProvider::slack, std::nullopt, [&](bool ok) { first = ok; });
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    // Sets the two waits 100 apart, so that their time-outs can be told apart below.
    scheduler.advance(100);
    // The second connect replaces the first at once: `first` hears false without its time-out
    // being reached.
    model->connectIntegration(IntegrationProvider::slack, std::nullopt, [&](bool ok) { second = ok; });
    ASSERT_TRUE(waitUntil([&] { return first.has_value(); }));
    EXPECT_FALSE(*first);
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }));

    // The second wait has its own five minutes: the first one's time-out does not cut it short.
    scheduler.advance(Profile::Model::connectTimeout - 100);
    EXPECT_FALSE(second.has_value());
    scheduler.advance(100);
    // No wait is needed: the time-out runs inside `advance`, so the answer is there when it
    // returns.
    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(*second);

    // Nobody is waiting any more, so the late notification must not start the account fetch that a
    // completed connect makes.
    NotificationCenter::defaultCenter().post(QStringLiteral("integrationCompleted"));
    spinFor(50);
    EXPECT_EQ(requestsTo("GET", "/api/account"), 0);
}

TEST_F(ProfileConnectTest, AnAddressThatCannotBeHadAnswersFalseAndOpensNothing)
{
    // Takes the place of the fixture's redirect, so there is no address to open. The connect must
    // answer false by itself, without the time-out, as the test does not advance the clock.
    server.on("GET", "/api/oauth2/slack", HttpReply::json(500, R"({"error":"boom"})"));
    auto model = makeModel();
    std::optional<bool> connected;
    model->connectIntegration(IntegrationProvider::slack, std::nullopt, [&](bool ok) { connected = ok; });
    ASSERT_TRUE(waitUntil([&] { return connected.has_value(); }));
    EXPECT_FALSE(*connected);
    EXPECT_TRUE(opened.isEmpty());
}

} // namespace
