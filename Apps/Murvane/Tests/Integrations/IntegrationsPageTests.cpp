// The Integrations settings page against the loopback backend: the browser connect and its answer,
// removals, automatic-export switches, the destination and Slack sheets, the webhook, AI keys,
// Craft and Obsidian; the rules of addresses, secrets and keys; renders of the page.
#include "../Library/LibraryTestSupport.h"
#include "../Support/LiveChild.h"
#include "../Support/EventCapturingTool.h"
#include "../Support/FileDialogAnswer.h"
#include "../Support/WindowTestFixture.h"

#include "Murvane/Calendar/CalendarAPIService.h"
#include "Murvane/Integrations/AutoExport.h"
#include "Murvane/Integrations/CraftExport.h"
#include "Murvane/Integrations/IntegrationRows.h"
#include "Murvane/Integrations/IntegrationsPageModel.h"
#include "Murvane/Integrations/ObsidianExport.h"
#include "Murvane/Library/ProfileModel.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/MainWindow/SettingsSheet.h"
#include "Murvane/Settings/SettingsIntegrationsPage.h"
#include "Murvane/Settings/SettingsSection.h"

#include "MurvaneUI/Controls/Alert.h"
#include "MurvaneUI/Controls/Dropdown.h"
#include "MurvaneUI/Menus/MenuModel.h"
#include "MurvaneUI/ThemeManager.h"
#include "MurvaneUI/Views/Motion.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::test;

namespace {

using Authorized::IntegrationProvider;
using Integrations::IntegrationsPageModel;

QJsonObject feature(bool enabled = true, const char *status = "ok", std::optional<bool> autoExport = std::nullopt)
{
    QJsonObject object{{QStringLiteral("enabled"), enabled}, {QStringLiteral("status"), QString::fromLatin1(status)}};
    if (autoExport)
        object.insert(QStringLiteral("autoExport"), *autoExport);
    return object;
}

QJsonObject connector(const QString &id, const QString &provider, const QJsonObject &features,
                      const QJsonObject &settings = {}, const char *status = "active")
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("provider"), provider},
            {QStringLiteral("kind"), QStringLiteral("account")},
            {QStringLiteral("owner"), QStringLiteral("user-1")},
            {QStringLiteral("status"), QString::fromLatin1(status)},
            {QStringLiteral("account"), QJsonObject{{QStringLiteral("email"), QString(id + QStringLiteral("@example.com"))},
                                                    {QStringLiteral("name"), QStringLiteral("Northwind")}}},
            {QStringLiteral("features"), features},
            {QStringLiteral("settings"), settings}};
}

QByteArray connectorsBody(const QList<QJsonObject> &connectors)
{
    QJsonArray array;
    for (const QJsonObject &entry : connectors)
        array.append(entry);
    return libraryOne(QJsonObject{{QStringLiteral("connectors"), array}});
}

QJsonObject notion()
{
    return connector("notion-1", "notion", {{"notion", feature(true, "ok", false)}});
}

QJsonObject google()
{
    return connector("google-1", "google",
                     {{"google_docs", feature(true, "ok", false)}, {"google_drive", feature()}, {"google_calendar", feature()}});
}

QJsonObject jira()
{
    const QJsonArray projects{QJsonObject{{"id", "PRD"}, {"name", "Product"}}, QJsonObject{{"id", "OPS"}, {"name", "Operations"}}};
    const QJsonArray types{QJsonObject{{"id", "10001"}, {"name", "Task"}}, QJsonObject{{"id", "10002"}, {"name", "Bug"}}};
    return connector("jira-1", "atlassian", {{"atlassian_jira", feature()}},
                     {{"jiraProject", QJsonObject{{"value", "PRD"}, {"choices", projects}}},
                      {"jiraIssueType", QJsonObject{{"value", "10001"}, {"choices", types}}}});
}

QJsonObject slack()
{
    return connector("slack-1", "slack", {{"slack", feature()}},
                     {{"defaultChannel", QJsonObject{{"id", "C1"}, {"name", "general"}}}, {"dmSelf", true}});
}

QJsonObject webhook(const QString &format = QStringLiteral("json"))
{
    QJsonObject object = connector("webhook", "webhook", {{"webhook", feature(true, "ok", true)}},
                                   {{"url", "https://hooks.example.com/notes"}, {"format", format}, {"sendAudio", false}});
    object.insert(QStringLiteral("kind"), QStringLiteral("webhook"));
    return object;
}

QJsonObject openaiKey(const QString &hint)
{
    QJsonObject object = connector("conn-openai", "openai", {{"openai", feature()}});
    object.insert(QStringLiteral("kind"), QStringLiteral("api_key"));
    object.insert(QStringLiteral("keyHint"), hint);
    return object;
}

QJsonObject bodyOf(const HttpRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

class IntegrationsPageTest : public LibraryBackendTest
{
public:
    IntegrationsPageTest()
    {
        server.on("GET", "/api/account/connectors", HttpReply::json(200, connectorsBody({})));
        server.on("GET", "/api/account", HttpReply::json(200, libraryOne(user().encode())));
        AnalyticsTracker::setShared(std::make_shared<AnalyticsTracker>(std::vector<std::shared_ptr<AnalyticsTool>>{events}, true));
    }
    ~IntegrationsPageTest() override { AnalyticsTracker::setShared(nullptr); }

    static Authorized::MurvaneUser user()
    {
        Authorized::MurvaneUser user = Authorized::MurvaneUser::mockUser();
        user.id = QStringLiteral("user-1");
        user.settings.connectors.reset();
        return user;
    }

    // The profile with the connector list loaded from the server's answer.
    void makeProfile(const QList<QJsonObject> &connectors)
    {
        server.on("GET", "/api/account/connectors", HttpReply::json(200, connectorsBody(connectors)));
        Profile::Model::Environment environment{
                .credentials = [] { return std::optional<UserCredentials>(); },
                .saveCredentials = [](const UserCredentials &) {},
                .logout = [] {},
                .openInBrowser = [this](const QUrl &url) {
                    opened << url;
                    return true;
                },
                .isProductionServer = [] { return false; },
                .bannerBackground = [] { return QColor(Qt::white); },
                .identify = [](const Authorized::MurvaneUser &) {},
        };
        profile = std::make_unique<Profile::Model>(
                Profile::Model::Options{.api = &client, .user = user(), .toasts = toasts, .environment = environment});
        ASSERT_TRUE(waitUntil([&] { return profile->connectorsLoaded(); }));
        page = std::make_unique<IntegrationsPageModel>(
                profile.get(), IntegrationsPageModel::Environment{
                                       .presentAlert = [this](std::shared_ptr<Alert> alert) { alerts.append(alert); },
                                       .toasts = toasts,
                                       .storage = &store,
                                       .chooseVaultFolder = [this] { return chosenFolder; },
                                   });
    }

    // Waits with the time of the test moving on, so the client's retries of a failed request run.
    bool waitWithRetries(const std::function<bool()> &condition)
    {
        return waitUntil([&] {
            if (condition())
                return true;
            scheduler.advance(1);
            return condition();
        });
    }

    std::shared_ptr<Alert> lastAlert() const { return alerts.isEmpty() ? nullptr : alerts.last(); }

    QList<HttpRequest> requestsTo(const QByteArray &method, const QString &path) const
    {
        QList<HttpRequest> found;
        for (const HttpRequest &request : server.requests()) {
            if (request.method == method && request.path == path)
                found << request;
        }
        return found;
    }

    QStringList toastTitles() const
    {
        QStringList titles;
        for (const auto &toast : toasts->toasts)
            titles << toast.title;
        return titles;
    }

    QList<QVariantMap> configuration(const QString &info) const
    {
        QList<QVariantMap> found;
        for (const auto &[name, properties] : events->snapshot()) {
            if (name == u"app_configuration" && properties.value(QStringLiteral("meta.info")) == info)
                found << properties;
        }
        return found;
    }

    void pressPrimary(const std::shared_ptr<Alert> &alert, const QString &typed = {})
    {
        ASSERT_TRUE(alert && alert->primaryAction);
        // A text alert's button hands over the field's text; the others only press.
        if (alert->textViewModel)
            alert->primaryAction->textHandler(typed);
        else
            alert->primaryAction->handler();
    }

    std::shared_ptr<EventCapturingTool> events = std::make_shared<EventCapturingTool>();
    std::unique_ptr<Profile::Model> profile;
    std::unique_ptr<IntegrationsPageModel> page;
    QList<std::shared_ptr<Alert>> alerts;
    QList<QUrl> opened;
    std::optional<QString> chosenFolder;
};

// ---- Rules ------------------------------------------------------------------------------------------

TEST(IntegrationRules, WebhookAddressesNeedHttpsAndAHost)
{
    const struct
    {
        const char *typed;
        std::optional<QString> accepted;
    } cases[] = {
            {"  HTTPS://Hooks.Example.com/In \n", QStringLiteral("HTTPS://Hooks.Example.com/In")},
            {"https://hooks.example.com", QStringLiteral("https://hooks.example.com")},
            {"https://", std::nullopt},
            {"https:///path", std::nullopt},
            {"http://hooks.example.com", std::nullopt},
            {"hooks.example.com", std::nullopt},
            {"https://exa mple.com", std::nullopt},
            {"", std::nullopt},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(Integrations::acceptedWebhookAddress(QString::fromUtf8(entry.typed)), entry.accepted) << entry.typed;
}

TEST(IntegrationRules, SecretsCountCharactersAfterTrimming)
{
    EXPECT_EQ(Integrations::acceptedWebhookSecret(QStringLiteral(" 0123456789 ")), QStringLiteral("0123456789"));
    EXPECT_FALSE(Integrations::acceptedWebhookSecret(QStringLiteral("012345678")));
    EXPECT_FALSE(Integrations::acceptedWebhookSecret(QStringLiteral("   012345678   ")));
    // Nine letters and a flag made of two code points: ten characters.
    EXPECT_TRUE(Integrations::acceptedWebhookSecret(QStringLiteral("abcdefghi\U0001F1E9\U0001F1EA")));
    EXPECT_FALSE(Integrations::acceptedWebhookSecret(QStringLiteral("abcdefgh\U0001F1E9\U0001F1EA")));
}

TEST(IntegrationRules, KeyRulesPerProvider)
{
    const auto check = [](IntegrationProvider provider, const QString &key) {
        return Integrations::isValidKey(*Integrations::aiKeyProvider(provider), key);
    };
    const QString forty = QString(40, u'x');
    EXPECT_TRUE(check(IntegrationProvider::openai, QStringLiteral("sk-") + forty.left(37)));
    EXPECT_FALSE(check(IntegrationProvider::openai, QStringLiteral("sk-") + forty.left(36)));
    EXPECT_FALSE(check(IntegrationProvider::openai, forty + forty));
    EXPECT_TRUE(check(IntegrationProvider::claude, QStringLiteral("sk-ant-") + forty.left(33)));
    EXPECT_FALSE(check(IntegrationProvider::claude, QStringLiteral("sk-ant-") + forty.left(32)));
    EXPECT_FALSE(check(IntegrationProvider::claude, QStringLiteral("sk-") + forty));
    EXPECT_TRUE(check(IntegrationProvider::perplexity, QStringLiteral("pplx-") + forty.left(20)));
    EXPECT_FALSE(check(IntegrationProvider::perplexity, QStringLiteral("pplx-") + forty.left(19)));
    for (IntegrationProvider provider : {IntegrationProvider::gemini, IntegrationProvider::elevenlabs, IntegrationProvider::mistral}) {
        EXPECT_TRUE(check(provider, forty.left(20)));
        EXPECT_FALSE(check(provider, forty.left(19)));
    }
    EXPECT_EQ(Integrations::keyServiceName(IntegrationProvider::claude), QStringLiteral("anthropic"));
    EXPECT_EQ(Integrations::keyServiceName(IntegrationProvider::mistral), QStringLiteral("mistral"));
    EXPECT_EQ(Integrations::keyPlaceholder(*Integrations::aiKeyProvider(IntegrationProvider::claude)), QStringLiteral("sk-ant-..."));
}

TEST(IntegrationRules, KeyHintsOverFiftyCharactersAreShortened)
{
    const QString fifty = QString(45, u'a') + QStringLiteral("bcdef");
    EXPECT_EQ(Integrations::shortenedKeyHint(fifty), fifty);
    const QString fiftyOne = QString(40, u'a') + QStringLiteral("0123456789z");
    EXPECT_EQ(Integrations::shortenedKeyHint(fiftyOne), QString(40, u'a') + QStringLiteral("...6789z"));
}

TEST(IntegrationRules, CraftSpaceIdsFoundInText)
{
    const QString id = QStringLiteral("1A2b3c4D-0000-4000-8000-00000000abcd");
    EXPECT_EQ(Integrations::craftSpaceIdInText(QStringLiteral("  ") + id + QStringLiteral("\n")), id);
    EXPECT_EQ(Integrations::craftSpaceIdInText(QStringLiteral("https://docs.craft.do/x?spaceId=") + id), id);
    EXPECT_EQ(Integrations::craftSpaceIdInText(QStringLiteral("https://www.craft.do/s/d/") + id
                                               + QStringLiteral("/ffffffff-0000-4000-8000-000000000000")),
              id);
    EXPECT_FALSE(Integrations::craftSpaceIdInText(QStringLiteral("https://craft.me/abc")));
}

TEST(IntegrationRules, MessageKeysAndLogos)
{
    EXPECT_EQ(Integrations::activeMessageKey(IntegrationProvider::apple_calendar),
              QStringLiteral("settings.integrations.apple_calendar.active_message"));
    EXPECT_EQ(Integrations::activeMessageKey(IntegrationProvider::microsoft_outlook),
              QStringLiteral("settings.integrations.outlook.active_message"));
    EXPECT_EQ(Integrations::inactiveMessageKey(IntegrationProvider::atlassian_jira),
              QStringLiteral("settings.integrations.jira.inactive_message"));
    EXPECT_EQ(Integrations::rowIconName(IntegrationProvider::google_drive), QStringLiteral("googledrive-logo32"));
    // A key without a text reads as itself.
    EXPECT_EQ(Integrations::activeMessage(IntegrationProvider::mistral), localized(QStringLiteral("settings.integrations.mistral.active_message")));
    EXPECT_EQ(Integrations::abbreviatedHomePath(QDir::homePath() + QStringLiteral("/Vault")), QStringLiteral("~/Vault"));
    EXPECT_EQ(Integrations::abbreviatedHomePath(QStringLiteral("/srv/vault")), QStringLiteral("/srv/vault"));
}

// ---- The answer of a browser connection ------------------------------------------------------------

TEST_F(IntegrationsPageTest, ACompletedConnectionIsConnectedOnlyOnceTheReloadedListSaysSo)
{
    makeProfile({});
    const int listsBefore = requestsTo("GET", "/api/account/connectors").size();
    server.on("GET", "/api/account/connectors", HttpReply::json(200, connectorsBody({notion()})));
    NotificationCenter::defaultCenter().post(QStringLiteral("integrationCompleted"), nullptr,
                                             {{QStringLiteral("provider"), QStringLiteral("notion")}});
    recordingsDrainEvents();
    EXPECT_TRUE(toastTitles().isEmpty()) << "nothing is said before the list is reloaded";
    scheduler.advance(0.15);
    ASSERT_TRUE(waitUntil([&] { return !toastTitles().isEmpty(); }));
    EXPECT_EQ(requestsTo("GET", "/api/account/connectors").size(), listsBefore + 1);
    EXPECT_TRUE(profile->isConnected(IntegrationProvider::notion)) << "the row is connected before the toast";
    EXPECT_EQ(toastTitles(), QStringList{localized(QStringLiteral("settings.integrations.connected"))});
    ASSERT_EQ(configuration(QStringLiteral("Integration Connected")).size(), 1);
    EXPECT_EQ(configuration(QStringLiteral("Integration Connected")).first().value(QStringLiteral("provider")),
              QStringLiteral("notion"));
}

TEST_F(IntegrationsPageTest, ALinkOfAFailedFlowOrWithoutAProviderIsNoConnection)
{
    makeProfile({});
    for (const QVariantMap &info : {QVariantMap{{QStringLiteral("provider"), QStringLiteral("notion")}}, QVariantMap{},
                                    QVariantMap{{QStringLiteral("provider"), QStringLiteral("nonsense")}}}) {
        toasts->toasts.clear();
        NotificationCenter::defaultCenter().post(QStringLiteral("integrationCompleted"), nullptr, info);
        scheduler.advance(0.15);
        ASSERT_TRUE(waitUntil([&] { return !toastTitles().isEmpty(); }));
        EXPECT_EQ(toastTitles(), QStringList{localized(QStringLiteral("toast.integration.connect_failed"))});
    }
    EXPECT_EQ(configuration(QStringLiteral("Integration Connected")).size(), 1) << "only a named provider is recorded";
    EXPECT_FALSE(profile->isConnected(IntegrationProvider::notion));
}

TEST_F(IntegrationsPageTest, AConnectThatIsNeverFinishedOrIsReplacedStopsSpinningAndSaysSo)
{
    makeProfile({});
    server.on("GET", "/api/oauth2/notion", HttpReply::empty(302).withHeader("Location", "https://notion.example/a"));
    server.on("GET", "/api/oauth2/linear", HttpReply::empty(302).withHeader("Location", "https://linear.example/a"));
    page->connect(IntegrationProvider::notion);
    EXPECT_TRUE(page->isProcessing(IntegrationProvider::notion));
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    // A second connect replaces the first wait: the first row stops spinning and reports.
    page->connect(IntegrationProvider::linear);
    ASSERT_TRUE(waitUntil([&] { return !page->isProcessing(IntegrationProvider::notion); }));
    EXPECT_EQ(toastTitles(), QStringList{localized(QStringLiteral("toast.integration.connect_failed"))});
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }));
    EXPECT_TRUE(page->isProcessing(IntegrationProvider::linear));
    // Five minutes without the browser's answer end the second.
    scheduler.advance(Profile::Model::connectTimeout);
    ASSERT_TRUE(waitUntil([&] { return !page->isProcessing(IntegrationProvider::linear); }));
    EXPECT_EQ(toastTitles().size(), 2);
    EXPECT_EQ(configuration(QStringLiteral("Connect Integration")).size(), 2);
}

// ---- Removal and automatic export -------------------------------------------------------------------

TEST_F(IntegrationsPageTest, DisconnectingAsksThenRemovesTheWholeConnector)
{
    makeProfile({notion()});
    server.on("DELETE", "/api/account/connectors/notion-1", HttpReply::json(200, connectorsBody({})));
    page->disconnect(IntegrationProvider::notion);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(lastAlert()->title, localized(QStringLiteral("settings.integrations.disconnect.title")).arg(QStringLiteral("Notion")));
    EXPECT_TRUE(requestsTo("DELETE", "/api/account/connectors/notion-1").isEmpty());
    pressPrimary(lastAlert());
    ASSERT_TRUE(waitUntil([&] { return !profile->isConnected(IntegrationProvider::notion); }));
    const QList<HttpRequest> removals = requestsTo("DELETE", "/api/account/connectors/notion-1");
    ASSERT_EQ(removals.size(), 1);
    EXPECT_FALSE(removals.first().query.hasQueryItem(QStringLiteral("feature")));
    EXPECT_FALSE(page->isProcessing(IntegrationProvider::notion));
    EXPECT_EQ(configuration(QStringLiteral("Disconnect Integration")).size(), 1);
    EXPECT_TRUE(configuration(QStringLiteral("Remove Account")).isEmpty());
}

TEST_F(IntegrationsPageTest, RemovingAProductOrAFailedRemoval)
{
    makeProfile({google()});
    int calendarReloads = 0;
    page = std::make_unique<IntegrationsPageModel>(
            profile.get(), IntegrationsPageModel::Environment{
                                   .presentAlert = [this](std::shared_ptr<Alert> alert) { alerts.append(alert); },
                                   .toasts = toasts,
                                   .storage = &store,
                                   .reloadCalendars = [&] { ++calendarReloads; }});
    server.on("DELETE", "/api/account/connectors/google-1", HttpReply::json(200, connectorsBody({google()})));
    page->removeConnector(Authorized::Connector::decode(json::Decoder(google())), IntegrationProvider::google_drive,
                          IntegrationProvider::google_drive);
    ASSERT_TRUE(waitUntil([&] { return requestsTo("DELETE", "/api/account/connectors/google-1").size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !page->isProcessing(IntegrationProvider::google_drive); }));
    EXPECT_EQ(requestsTo("DELETE", "/api/account/connectors/google-1").first().query.queryItemValue(QStringLiteral("feature")),
              QStringLiteral("google_drive"));
    EXPECT_EQ(calendarReloads, 0);
    EXPECT_EQ(configuration(QStringLiteral("Remove Account Product")).size(), 1);

    server.on("DELETE", "/api/account/connectors/google-1", HttpReply::json(500, R"({"error":"boom"})"));
    page->removeConnector(Authorized::Connector::decode(json::Decoder(google())), std::nullopt, IntegrationProvider::google_docs);
    ASSERT_TRUE(waitWithRetries([&] { return !page->isProcessing(IntegrationProvider::google_docs); }));
    EXPECT_TRUE(toastTitles().contains(localized(QStringLiteral("toast.integration.disconnect_failed"))));
    EXPECT_TRUE(profile->isConnected(IntegrationProvider::google_docs)) << "the list keeps its content";
    EXPECT_EQ(calendarReloads, 0);
    ASSERT_EQ(configuration(QStringLiteral("Remove Account")).size(), 1);
    EXPECT_EQ(configuration(QStringLiteral("Remove Account")).first().value(QStringLiteral("metadata")), QStringLiteral("0"));
}

// Removing an identity account from the page forgets the backend's calendars at once (none of the
// removed account's stays listed), fetches them again and rebuilds the calendar sections only once
// that fetch has ended.
TEST_F(IntegrationsPageTest, AfterAnAccountsRemovalTheCalendarsAreFetchedAgainBeforeTheSectionsAreRebuilt)
{
    std::shared_ptr<Authorized::Client> shared(&client, [](Authorized::Client *) {});
    CalendarAPIService api(CalendarAPIService::Environment{.api = [shared] { return shared; }});
    CalendarItem stale;
    stale.calendarId = QStringLiteral("removed-account-calendar");
    api.setCalendars(QList<CalendarItem>{stale});
    api.allEnabledCalendars = {stale};
    Authorized::CalendarRes kept;
    kept.id = QStringLiteral("work");
    kept.name = QStringLiteral("Work");
    kept.platform = QStringLiteral("microsoft");
    kept.isEnabled = true;
    server.on("GET", "/api/account/calendar",
              HttpReply::json(200, QJsonDocument(QJsonObject{{"data", QJsonArray{kept.encode()}}}).toJson(QJsonDocument::Compact)));
    std::optional<QStringList> idsWhenRebuilt;
    Settings::reloadCalendarsAfterRemoval(api, [&] {
        QStringList ids;
        for (const CalendarItem &calendar : api.calendars().value_or(QList<CalendarItem>()))
            ids << calendar.calendarId;
        idsWhenRebuilt = ids;
    });
    EXPECT_FALSE(api.calendars().has_value()) << "the removed account's calendars are forgotten at once";
    EXPECT_TRUE(api.allEnabledCalendars.isEmpty());
    EXPECT_FALSE(idsWhenRebuilt) << "the sections wait for the fetch";
    ASSERT_TRUE(waitUntil([&] { return idsWhenRebuilt.has_value(); })) << "the sections were never rebuilt";
    EXPECT_EQ(requestsTo("GET", "/api/account/calendar").size(), 1) << "the calendars are fetched again once";
    EXPECT_EQ(*idsWhenRebuilt, QStringList{QStringLiteral("work")}) << "the sections are rebuilt from the fetched list";
}

TEST_F(IntegrationsPageTest, TheServerAutoExportSwitchSucceedsAsksForConsentOrFails)
{
    makeProfile({google()});
    const Authorized::Connector account = profile->connectors().first();
    QJsonObject switched = google();
    QJsonObject features = switched.value(QStringLiteral("features")).toObject();
    features.insert(QStringLiteral("google_docs"), feature(true, "ok", true));
    switched.insert(QStringLiteral("features"), features);
    server.on("PATCH", "/api/account/connectors/google-1", HttpReply::json(200, connectorsBody({switched})));
    page->setServerAutoExport(true, IntegrationProvider::google_docs, account);
    ASSERT_EQ(configuration(QStringLiteral("Toggle Server Auto-Export")).size(), 1) << "tracked before the answer";
    ASSERT_TRUE(waitUntil([&] {
        return profile->connectors().first().feature(IntegrationProvider::google_docs)->autoExport == std::optional(true);
    }));
    EXPECT_EQ(bodyOf(requestsTo("PATCH", "/api/account/connectors/google-1").first()),
              (QJsonObject{{"features", QJsonObject{{"google_docs", QJsonObject{{"autoExport", true}}}}}}));

    server.on("PATCH", "/api/account/connectors/google-1",
              HttpReply::json(403, R"({"code":1005,"error":"consent","reason":"needs_consent"})"));
    server.on("GET", "/api/oauth2/google_docs", HttpReply::empty(302).withHeader("Location", "https://accounts.example/a"));
    page->setServerAutoExport(false, IntegrationProvider::google_docs, account);
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; })) << "consent is asked for again in the browser";
    EXPECT_EQ(configuration(QStringLiteral("Reconnect Account")).size(), 1);
    EXPECT_TRUE(toastTitles().isEmpty());

    server.on("PATCH", "/api/account/connectors/google-1", HttpReply::json(500, R"({"error":"boom"})"));
    page->setServerAutoExport(false, IntegrationProvider::google_docs, account);
    ASSERT_TRUE(waitWithRetries([&] { return !toastTitles().isEmpty(); }));
    EXPECT_EQ(toastTitles(), QStringList{localized(QStringLiteral("toast.settings.save_failed"))});
}

// ---- Sheets -----------------------------------------------------------------------------------------

TEST_F(IntegrationsPageTest, JiraRefreshesThenItsSheetSendsOnlyTheChangedDestination)
{
    makeProfile({jira()});
    server.on("POST", "/api/account/connectors/jira-1/refresh", HttpReply::json(200, connectorsBody({jira()})));
    server.on("PATCH", "/api/account/connectors/jira-1", HttpReply::json(200, connectorsBody({jira()})));
    page->configureConnector(IntegrationProvider::atlassian_jira);
    EXPECT_TRUE(page->isProcessing(IntegrationProvider::atlassian_jira));
    ASSERT_TRUE(waitUntil([&] { return alerts.size() == 1; }));
    EXPECT_FALSE(page->isProcessing(IntegrationProvider::atlassian_jira));
    const auto sheet = lastAlert();
    EXPECT_EQ(sheet->title, QStringLiteral("Jira"));
    ASSERT_EQ(sheet->dropdowns->size(), 2);
    EXPECT_EQ(sheet->dropdowns->at(0).dropdownModel->selectedItemId(), QStringLiteral("PRD"));
    EXPECT_TRUE(sheet->checkboxModels.isEmpty());
    const auto issueTypes = sheet->dropdowns->at(1).dropdownModel;
    issueTypes->setSelectedItem(issueTypes->menuModel()->itemWithId(QStringLiteral("10002")));
    pressPrimary(sheet);
    ASSERT_TRUE(waitUntil([&] { return requestsTo("PATCH", "/api/account/connectors/jira-1").size() == 1; }));
    EXPECT_EQ(bodyOf(requestsTo("PATCH", "/api/account/connectors/jira-1").first()),
              (QJsonObject{{"settings", QJsonObject{{"jiraIssueType", "10002"}}}}));
    const auto destination = configuration(QStringLiteral("Set Export Destination"));
    ASSERT_EQ(destination.size(), 1);
    EXPECT_EQ(destination.first().value(QStringLiteral("metadata")), QStringLiteral("jiraIssueType"));

    // A failed refresh still opens the sheet, with the choices as they were.
    server.on("POST", "/api/account/connectors/jira-1/refresh", HttpReply::json(500, R"({"error":"boom"})"));
    page->configureConnector(IntegrationProvider::atlassian_jira);
    ASSERT_TRUE(waitUntil([&] { return alerts.size() == 2; }));
    EXPECT_TRUE(toastTitles().contains(localized(QStringLiteral("settings.integrations.refresh_failed"))));
}

TEST_F(IntegrationsPageTest, ASaveWithoutChangesSendsNothing)
{
    makeProfile({notion()});
    const Authorized::Connector connector = profile->connectors().first();
    page->saveConnectorSettings(IntegrationProvider::notion, connector, false, {});
    page->saveSlackSettings(Authorized::Connector::decode(json::Decoder(slack())),
                            Authorized::MurvaneUser::Settings::SlackChannel{QStringLiteral("C1"), QStringLiteral("general")},
                            {.dmSelf = true});
    recordingsDrainEvents();
    EXPECT_TRUE(requestsTo("PATCH", "/api/account/connectors/notion-1").isEmpty());
    EXPECT_TRUE(requestsTo("PATCH", "/api/account/connectors/slack-1").isEmpty());
    EXPECT_TRUE(events->snapshot().isEmpty());
}

TEST_F(IntegrationsPageTest, SlackSettingsListTheDefaultFirstAndSendTheChanges)
{
    makeProfile({slack()});
    server.on("GET", "/api/account/connectors/slack/channels",
              HttpReply::json(200, libraryOne(QJsonObject{{"channels", QJsonArray{QJsonObject{{"id", "C2"}, {"name", "design"}}}}})));
    server.on("PATCH", "/api/account/connectors/slack-1", HttpReply::json(200, connectorsBody({slack()})));
    page->configureConnector(IntegrationProvider::slack);
    EXPECT_TRUE(page->isProcessing(IntegrationProvider::slack)) << "the Slack row spins while its channels load";
    page->configureConnector(IntegrationProvider::slack);
    ASSERT_TRUE(waitUntil([&] { return !alerts.isEmpty(); }));
    recordingsDrainEvents();
    EXPECT_EQ(alerts.size(), 1) << "a second press while loading opens nothing more";
    const auto sheet = lastAlert();
    EXPECT_EQ(sheet->title, QStringLiteral("Slack"));
    const auto channels = sheet->dropdowns->at(0).dropdownModel;
    EXPECT_EQ(channels->selectedItemId(), QStringLiteral("C1"));
    EXPECT_EQ(channels->menuModel()->firstItem()->title(), QStringLiteral("#general")) << "the default not listed comes first";
    channels->setSelectedItem(channels->menuModel()->itemWithId(QStringLiteral("C2")));
    sheet->checkboxModels.at(1)->state = Checkbox::State::on; // direct messages to the owners
    pressPrimary(sheet);
    ASSERT_TRUE(waitUntil([&] { return requestsTo("PATCH", "/api/account/connectors/slack-1").size() == 1; }));
    EXPECT_EQ(bodyOf(requestsTo("PATCH", "/api/account/connectors/slack-1").first()),
              (QJsonObject{{"settings", QJsonObject{{"defaultChannel", QJsonObject{{"id", "C2"}, {"name", "design"}}},
                                                    {"dmOwners", true}}}}));
    EXPECT_EQ(configuration(QStringLiteral("Set Slack Default Channel")).size(), 1);
    ASSERT_EQ(configuration(QStringLiteral("Toggle Slack Setting")).size(), 1);
    EXPECT_EQ(configuration(QStringLiteral("Toggle Slack Setting")).first().value(QStringLiteral("metadata")),
              QStringLiteral("dm_owners"));
}

// ---- Webhook ----------------------------------------------------------------------------------------

TEST_F(IntegrationsPageTest, WebhookConnectChecksTheAddressAndTheSecretTypedAsAPassword)
{
    makeProfile({});
    server.on("PATCH", "/api/account/connectors/webhook", HttpReply::json(200, connectorsBody({webhook()})));
    page->handleWebhookUrl(QStringLiteral("https://"));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(lastAlert()->title, localized(QStringLiteral("settings.integrations.webhook.invalid_url")));
    EXPECT_FALSE(lastAlert()->textViewModel);

    page->handleWebhookUrl(QStringLiteral("  HTTPS://hooks.example.com/notes "));
    ASSERT_EQ(alerts.size(), 2);
    ASSERT_TRUE(lastAlert()->textViewModel);
    EXPECT_TRUE(lastAlert()->textViewModel->secure) << "the secret field echoes dots";
    EXPECT_EQ(page->webhookSetupUrl(), QStringLiteral("HTTPS://hooks.example.com/notes"));
    page->handleWebhookSecret(QStringLiteral("short"));
    EXPECT_EQ(lastAlert()->title, localized(QStringLiteral("settings.integrations.webhook.invalid_secret")));
    EXPECT_TRUE(requestsTo("PATCH", "/api/account/connectors/webhook").isEmpty());

    page->handleWebhookSecret(QStringLiteral("  s3cret-value-42  "));
    EXPECT_TRUE(page->isProcessing(IntegrationProvider::webhook));
    ASSERT_TRUE(waitUntil([&] { return !page->isProcessing(IntegrationProvider::webhook); }));
    EXPECT_EQ(bodyOf(requestsTo("PATCH", "/api/account/connectors/webhook").first()),
              (QJsonObject{{"settings", QJsonObject{{"url", "HTTPS://hooks.example.com/notes"},
                                                    {"secret", "s3cret-value-42"},
                                                    {"sendAudio", true},
                                                    {"sendTranscript", true},
                                                    {"sendSummary", true},
                                                    {"format", "multipart"}}}}));
    EXPECT_TRUE(profile->isConnected(IntegrationProvider::webhook));
    EXPECT_EQ(configuration(QStringLiteral("Connect Webhook")).size(), 1);
    for (const auto &[name, properties] : events->snapshot())
        EXPECT_FALSE(QJsonDocument(QJsonObject::fromVariantMap(properties)).toJson().contains("s3cret")) << "never in analytics";
}

TEST_F(IntegrationsPageTest, WebhookConfigurationSendsTheSettingsAndOnlyAChangedAutoExport)
{
    makeProfile({webhook(QStringLiteral("xml"))});
    server.on("PATCH", "/api/account/connectors/webhook", HttpReply::json(200, connectorsBody({webhook()})));
    page->presentWebhookConfiguration();
    ASSERT_EQ(alerts.size(), 1);
    const auto sheet = lastAlert();
    ASSERT_EQ(sheet->checkboxModels.size(), 5);
    EXPECT_EQ(sheet->checkboxModels.at(0)->state, Checkbox::State::off); // audio stored off
    EXPECT_EQ(sheet->checkboxModels.at(3)->state, Checkbox::State::off); // "xml" is not JSON
    EXPECT_EQ(sheet->checkboxModels.at(4)->state, Checkbox::State::on);
    sheet->checkboxModels.at(4)->state = Checkbox::State::off;
    pressPrimary(sheet);
    ASSERT_TRUE(waitUntil([&] { return requestsTo("PATCH", "/api/account/connectors/webhook").size() == 1; }));
    EXPECT_EQ(bodyOf(requestsTo("PATCH", "/api/account/connectors/webhook").first()),
              (QJsonObject{{"features", QJsonObject{{"webhook", QJsonObject{{"autoExport", false}}}}},
                           {"settings", QJsonObject{{"url", "https://hooks.example.com/notes"},
                                                    {"sendAudio", false},
                                                    {"sendTranscript", true},
                                                    {"sendSummary", true},
                                                    {"format", "multipart"}}}}));
}

// ---- AI keys ----------------------------------------------------------------------------------------

TEST_F(IntegrationsPageTest, KeysAreTypedAsPasswordsCheckedThenSavedUnderTheServiceName)
{
    makeProfile({});
    const QString key = QStringLiteral("sk-ant-") + QString(40, u'k');
    server.on("PATCH", "/api/account/connectors/anthropic", HttpReply::json(200, connectorsBody({})));
    page->presentApiKeyPrompt(IntegrationProvider::claude);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(lastAlert()->textViewModel->secure);
    EXPECT_EQ(lastAlert()->title, QStringLiteral("Claude"));
    pressPrimary(lastAlert(), QStringLiteral("sk-short"));
    recordingsDrainEvents();
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_EQ(lastAlert()->title, localized(QStringLiteral("settings.integrations.invalid_token")));
    EXPECT_TRUE(requestsTo("PATCH", "/api/account/connectors/anthropic").isEmpty());

    pressPrimary(alerts.first(), QStringLiteral("\n ") + key + QStringLiteral(" \t"));
    ASSERT_TRUE(waitUntil([&] { return requestsTo("PATCH", "/api/account/connectors/anthropic").size() == 1; }));
    EXPECT_EQ(bodyOf(requestsTo("PATCH", "/api/account/connectors/anthropic").first()),
              (QJsonObject{{"settings", QJsonObject{{"key", key}}}}));
    ASSERT_TRUE(waitUntil([&] { return !page->isProcessing(IntegrationProvider::claude); }));
    EXPECT_EQ(toastTitles(), QStringList{localized(QStringLiteral("toast.integration.key_saved"))});
    ASSERT_EQ(configuration(QStringLiteral("Save BYOK Token")).size(), 1);
    EXPECT_EQ(configuration(QStringLiteral("Save BYOK Token")).first().value(QStringLiteral("provider")), QStringLiteral("claude"));
    for (const auto &[name, properties] : events->snapshot())
        EXPECT_FALSE(QJsonDocument(QJsonObject::fromVariantMap(properties)).toJson().contains(key.toUtf8()));
}

TEST_F(IntegrationsPageTest, RemovingAKeyWithoutAConnectorSendsNothingButIsRecorded)
{
    makeProfile({});
    page->confirmApiKeyRemoval(IntegrationProvider::gemini);
    pressPrimary(lastAlert());
    recordingsDrainEvents();
    EXPECT_EQ(configuration(QStringLiteral("Disconnect BYOK Token")).size(), 1);
    for (const HttpRequest &request : server.requests())
        EXPECT_NE(request.method, QByteArray("DELETE"));
}

// ---- Craft and Obsidian -----------------------------------------------------------------------------

TEST_F(IntegrationsPageTest, CraftShareLinksAreFollowedToTheirSpace)
{
    makeProfile({});
    const QString id = QStringLiteral("0f0e0d0c-1111-4222-8333-444455556666");
    page = std::make_unique<IntegrationsPageModel>(
            profile.get(), IntegrationsPageModel::Environment{
                                   .presentAlert = [this](std::shared_ptr<Alert> alert) { alerts.append(alert); },
                                   .toasts = toasts,
                                   .storage = &store});
    server.on("HEAD", "/s/short", HttpReply::empty(302).withHeader("Location", ("/space?spaceId=" + id).toUtf8()));
    server.on("HEAD", "/space", HttpReply::empty(200));
    server.on("HEAD", "/s/nothing", HttpReply::empty(200));
    page->submitCraftLink(server.url(QStringLiteral("/s/short")).toString());
    EXPECT_TRUE(page->craftResolving());
    ASSERT_TRUE(waitUntil([&] { return !page->craftResolving(); }));
    EXPECT_EQ(Integrations::craftToken(&store).value(), id);
    EXPECT_TRUE(page->craftIntegrationActive());

    page->submitCraftLink(server.url(QStringLiteral("/s/nothing")).toString());
    ASSERT_TRUE(waitUntil([&] { return !page->craftResolving(); }));
    EXPECT_EQ(Integrations::craftToken(&store).value(), id) << "the old space stays";
    ASSERT_EQ(alerts.size(), 1);
    page->submitCraftLink(QStringLiteral("file:///etc/passwd"));
    ASSERT_TRUE(waitUntil([&] { return alerts.size() == 2; })) << "only web links are followed";
}

TEST_F(IntegrationsPageTest, ACraftSpaceFoundSaysConnectedAndNoneFoundSaysWhy)
{
    makeProfile({});
    server.on("HEAD", "/s/nothing", HttpReply::empty(200));
    const QString connected = localized(QStringLiteral("settings.integrations.craft.connected"));
    struct Case
    {
        const char *name;
        QString entered;
        std::optional<QString> stored;
    };
    const QString id = QStringLiteral("0F0E0D0C-1111-4222-8333-444455556666");
    const Case cases[] = {
            {"a bare id with spaces and a line break", QStringLiteral("  ") + id + QStringLiteral("\n"), id},
            {"a long link", QStringLiteral("https://docs.craft.do/x?spaceId=") + id, id},
            {"a link leading nowhere", server.url(QStringLiteral("/s/nothing")).toString(), std::nullopt},
            {"no link", QStringLiteral("not a link at all"), std::nullopt},
    };
    for (const Case &c : cases) {
        Integrations::craftToken(&store).setValue(std::nullopt);
        toasts->toasts.clear();
        alerts.clear();
        page->submitCraftLink(c.entered);
        ASSERT_TRUE(waitUntil([&] { return !page->craftResolving() && (toasts->toasts.size() + alerts.size()) > 0; }))
                << c.name;
        EXPECT_EQ(Integrations::craftToken(&store).value(), c.stored) << c.name;
        if (c.stored) {
            EXPECT_EQ(toastTitles(), QStringList{connected}) << c.name << ": the success toast";
            EXPECT_EQ(toasts->toasts.first().style, Recordings::ToastStyle::success) << c.name;
            EXPECT_TRUE(alerts.isEmpty()) << c.name;
        } else {
            EXPECT_TRUE(toasts->toasts.isEmpty()) << c.name << ": no toast when nothing was found";
            ASSERT_EQ(alerts.size(), 1) << c.name;
            EXPECT_EQ(lastAlert()->title, localized(QStringLiteral("settings.integrations.invalid_token"))) << c.name;
            EXPECT_EQ(lastAlert()->message, localized(QStringLiteral("settings.integrations.craft.invalid_url")))
                    << c.name;
        }
    }
}

TEST_F(IntegrationsPageTest, ObsidianVaultChosenThenDisconnectedKeepsTheAutoExportSwitch)
{
    makeProfile({});
    QTemporaryDir vault;
    chosenFolder = vault.path();
    page->setObsidianAutoExport(true);
    page->presentObsidianVaultPicker();
    ASSERT_TRUE(waitUntil([&] { return page->obsidianIntegrationActive(); }));
    EXPECT_EQ(Integrations::obsidianVaultPath(&store).value(), QDir::cleanPath(vault.path()));
    page->presentObsidianDisconnect();
    pressPrimary(lastAlert());
    ASSERT_TRUE(waitUntil([&] { return !page->obsidianIntegrationActive(); }));
    EXPECT_FALSE(Integrations::obsidianVaultPath(&store).value().has_value());
    EXPECT_TRUE(RecordingExporter::autoExportToObsidian(&store).value());
    chosenFolder.reset();
    page->presentObsidianVaultPicker();
    recordingsDrainEvents();
    EXPECT_FALSE(page->obsidianIntegrationActive()) << "a cancelled picker changes nothing";
}

// The vault picker is the desktop's folder dialog: it opens in the home folder, then in the folder
// last chosen in a file dialog of the application, here the vault itself.
TEST_F(IntegrationsPageTest, TheVaultPickerOpensAtHomeThenInTheFolderLastChosen)
{
    makeProfile({});
    IntegrationsPageModel picking(profile.get(), IntegrationsPageModel::Environment{.toasts = toasts, .storage = &store});
    QTemporaryDir vault;
    const auto pick = [&] { picking.presentObsidianVaultPicker(); };
    FileDialogAnswer first = answerFileDialog(pick, vault.path());
    ASSERT_TRUE(first.answered);
    EXPECT_EQ(first.openedIn, QDir(QDir::homePath()).absolutePath());
    ASSERT_TRUE(waitUntil([&] { return picking.obsidianIntegrationActive(); }));
    EXPECT_EQ(Integrations::obsidianVaultPath(&store).value(), QDir::cleanPath(vault.path()));
    EXPECT_EQ(answerFileDialog(pick, {}).openedIn, QDir(vault.path()).absolutePath());
}

// ---- The page ---------------------------------------------------------------------------------------

class IntegrationsViewTest : public IntegrationsPageTest
{
public:
    std::unique_ptr<Settings::IntegrationsView> makeView()
    {
        auto *model = new IntegrationsPageModel(
                profile.get(), IntegrationsPageModel::Environment{
                                       .presentAlert = [this](std::shared_ptr<Alert> alert) { alerts.append(alert); },
                                       .toasts = toasts,
                                       .storage = &store});
        auto view = std::make_unique<Settings::IntegrationsView>(model);
        view->resize(640, 1900);
        return view;
    }
};

// The titles of the sections the page shows now, in order.
QStringList sectionTitles(const Settings::IntegrationsView &view)
{
    QStringList titles;
    if (auto *content = test::liveChild<QWidget>(&view, QStringLiteral("integrationsContent")))
        for (Settings::Section *section : content->findChildren<Settings::Section *>())
            titles << section->title();
    return titles;
}

TEST_F(IntegrationsViewTest, CategoriesShowTheirSectionsInOrder)
{
    makeProfile({notion(), google(), slack(), jira(), webhook(), openaiKey(QStringLiteral("sk-…f3a9"))});
    auto view = makeView();
    const QString notes = localized(QStringLiteral("settings.integrations.category.export_notes"));
    const QString tasks = localized(QStringLiteral("settings.integrations.category.export_tasks"));
    const QString models = localized(QStringLiteral("settings.integrations.category.ai_models_short"));
    const QString assistants = localized(QStringLiteral("settings.integrations.ai_assistants.title"));
    EXPECT_EQ(sectionTitles(*view), (QStringList{notes, tasks, models, assistants}));
    view->model().setSelectedCategory(IntegrationsPageModel::Category::aiModels);
    ASSERT_TRUE(waitUntil([&] { return sectionTitles(*view) == QStringList{models}; }));
    view->model().setSelectedCategory(IntegrationsPageModel::Category::calendars);
    ASSERT_TRUE(waitUntil([&] { return sectionTitles(*view).isEmpty(); }));
    view->model().setSelectedCategory(IntegrationsPageModel::Category::all);
    ASSERT_TRUE(waitUntil([&] { return sectionTitles(*view).size() == 4; }));
    EXPECT_EQ(view->row(IntegrationProvider::notion)->control(), Integrations::IntegrationRow::Control::connected);
    EXPECT_NE(view->row(IntegrationProvider::notion)->findChild<QAbstractButton *>(QStringLiteral("configureButton")), nullptr) << "Notion has an auto-export setting";
    EXPECT_EQ(view->row(IntegrationProvider::miro)->control(), Integrations::IntegrationRow::Control::connect);
    EXPECT_EQ(view->row(IntegrationProvider::google_docs)->control(), Integrations::IntegrationRow::Control::addAccount);
    EXPECT_EQ(view->row(IntegrationProvider::openai)->control(), Integrations::IntegrationRow::Control::connected);
    EXPECT_EQ(view->row(IntegrationProvider::craft)->control(), Integrations::IntegrationRow::Control::connect);
    ASSERT_NE(view->content()->findChild<QWidget *>(QStringLiteral("webhookAddressLine")), nullptr);
}

// Under the pointer a connected row's green dot gives way to Disconnect, and back when it leaves,
// each fading over 0.15 s on the test clock; under reduced motion the swap is at once.
TEST_F(IntegrationsViewTest, AConnectedRowsDotAndDisconnectCrossFadeUnderThePointer)
{
    using Integrations::IntegrationRow;
    IntegrationRow row({.service = IntegrationProvider::notion, .isConnected = true});
    row.resize(520, 48);
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row, test::kHangGuardMs));
    auto *disconnect = row.findChild<QAbstractButton *>();
    QWidget *dot = nullptr;
    for (QWidget *child : row.findChildren<QWidget *>())
        if (child->metaObject()->className() == QByteArray("murvane::ColorDot"))
            dot = child;
    ASSERT_TRUE(disconnect && dot) << "a connected row without settings has Disconnect and the status dot";
    // Wherever an earlier test left the pointer: away from the row.
    row.setHovering(false);
    scheduler.advance(1);
    ASSERT_TRUE(dot->isVisible());
    ASSERT_FALSE(disconnect->isVisible());
    const double half = IntegrationRow::hoverFadeSeconds / 2;
    const double frame = 1.0 / 60;
    struct Step
    {
        const char *name;
        bool hovering;
        QWidget *coming;
        QWidget *going;
    };
    for (const Step &step : {Step{"entering", true, disconnect, dot}, Step{"leaving", false, dot, disconnect}}) {
        SCOPED_TRACE(step.name);
        row.setHovering(step.hovering);
        EXPECT_TRUE(step.coming->isVisible() && step.going->isVisible()) << "both show while they cross";
        scheduler.advance(half);
        EXPECT_GT(Motion::opacity(step.coming), 0);
        EXPECT_LT(Motion::opacity(step.coming), 1) << "half-way the coming control is still faint";
        EXPECT_GT(Motion::opacity(step.going), 0) << "half-way the going control has not gone";
        scheduler.advance(half + frame);
        EXPECT_EQ(Motion::opacity(step.coming), 1);
        EXPECT_FALSE(step.going->isVisible()) << "the going control is hidden once faded";
    }
    WindowAdditions::setReducedMotionProvider([] { return true; });
    row.setHovering(true);
    WindowAdditions::setReducedMotionProvider(nullptr);
    EXPECT_TRUE(disconnect->isVisible());
    EXPECT_EQ(Motion::opacity(disconnect), 1) << "under reduced motion Disconnect is there at once";
    EXPECT_FALSE(dot->isVisible());
}

TEST_F(IntegrationsViewTest, RendersOfThePageInLightAndDark)
{
    store.setValue(QStringLiteral("integrations_craftToken"), QStringLiteral("0f0e0d0c-1111-4222-8333-444455556666"));
    store.setValue(QStringLiteral("integrations_obsidianVaultPath"), QString(QDir::homePath() + QStringLiteral("/Documents/Work vault")));
    QJsonObject linear = connector("linear-1", "linear", {{"linear", feature()}}, {}, "needs_reauth");
    linear.insert(QStringLiteral("authError"), QJsonObject{{"code", "revoked"}, {"message", "Linear asks to sign in again."},
                                                           {"at", "2025-03-01T09:00:00Z"}});
    makeProfile({notion(), google(), slack(), jira(), linear, webhook(), openaiKey(QStringLiteral("sk-…f3a9"))});
    server.on("GET", "/api/oauth2/miro", HttpReply::empty(302).withHeader("Location", "https://miro.example/a"));
    for (const bool dark : {false, true}) {
        ThemeManager::apply(dark ? ThemeManager::AppearanceMode::dark : ThemeManager::AppearanceMode::light);
        auto view = makeView();
        view->model().connect(IntegrationProvider::miro); // one row in progress
        view->show();
        ASSERT_TRUE(waitUntil([&] { return opened.size() == (dark ? 2 : 1); }));
        ASSERT_TRUE(waitUntil([&] { return view->row(IntegrationProvider::miro)
                                           && view->row(IntegrationProvider::miro)->control()
                                                      == Integrations::IntegrationRow::Control::spinner; }));
        recordingsDrainEvents();
        view->row(IntegrationProvider::notion)->setHovering(true);
        scheduler.advance(Integrations::IntegrationRow::hoverFadeSeconds + 1.0 / 60);
        EXPECT_TRUE(view->row(IntegrationProvider::linear)->findChild<QLabel *>(QStringLiteral("statusLabel"))->text().contains(QStringLiteral("Linear asks")));
        renderWidget(*view, QStringLiteral("integrations-page-") + (dark ? QStringLiteral("dark") : QStringLiteral("light")));
        // The rows keep the settings window's padding, as the page's title does, never the page's edge.
        const QWidget *notionRow = view->row(IntegrationProvider::notion);
        EXPECT_EQ(notionRow->mapTo(view.get(), QPoint()).x(), Settings::contentPaddings.left());
        EXPECT_EQ(view->width() - notionRow->mapTo(view.get(), QPoint(notionRow->width(), 0)).x(),
                  Settings::contentPaddings.right());
    }
    ThemeManager::apply(ThemeManager::AppearanceMode::light);
}

// A switch slides to its new value over 0.15 s, and a category chip turns selected (the one left
// turns back) over 0.35 s, easing in and out, although the page makes its rows and chips again for
// the change; with reduced motion both are at their end at once.
TEST_F(IntegrationsViewTest, SwitchesSlideAndChipsTurnSelectedAsThePageChanges)
{
    store.setValue(QStringLiteral("integrations_craftToken"), QStringLiteral("0f0e0d0c-1111-4222-8333-444455556666"));
    makeProfile({notion(), openaiKey(QStringLiteral("sk-…f3a9"))});
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        WindowAdditions::setReducedMotionProvider([reduced] { return reduced; });
        auto view = makeView();
        view->show();
        const auto pill = [&] {
            return test::liveChild<Integrations::AutoExportPill>(view.get(), QStringLiteral("autoExportPill-craft"));
        };
        ASSERT_TRUE(waitUntil([&] { return pill() != nullptr; })) << "Craft's configuration line has its switch";
        const bool wasOn = pill()->isChecked();
        const double from = wasOn ? 1.0 : 0.0;
        const double to = 1.0 - from;
        EXPECT_EQ(pill()->switchPosition(), from);
        pill()->click();
        ASSERT_TRUE(waitUntil([&] { return pill() && pill()->isChecked() != wasOn; })) << "the page shows the new value";
        if (!reduced) {
            EXPECT_EQ(pill()->switchPosition(), from) << "the new switch starts where the old one was";
            scheduler.advance(Integrations::AutoExportPill::switchSlideSeconds / 2);
            EXPECT_GT(pill()->switchPosition(), 0.0) << "part-way, the circle is between the ends";
            EXPECT_LT(pill()->switchPosition(), 1.0) << "part-way, the circle is between the ends";
            scheduler.advance(Integrations::AutoExportPill::switchSlideSeconds);
        }
        EXPECT_EQ(pill()->switchPosition(), to) << "the circle ends at the new value's end";

        const auto chip = [&](IntegrationsPageModel::Category category) {
            return test::liveChild<Integrations::CategoryChip>(
                    view.get(), QStringLiteral("chip-") + IntegrationsPageModel::rawValue(category));
        };
        const auto all = IntegrationsPageModel::Category::all;
        const auto models = IntegrationsPageModel::Category::aiModels;
        ASSERT_TRUE(chip(all) && chip(models));
        EXPECT_EQ(chip(all)->selection(), 1.0);
        EXPECT_EQ(chip(models)->selection(), 0.0);
        chip(models)->click();
        ASSERT_TRUE(waitUntil([&] { return view->model().selectedCategory() == models && chip(models)
                                           && sectionTitles(*view).size() == 1; }));
        if (!reduced) {
            EXPECT_EQ(chip(models)->selection(), 0.0) << "the chosen chip starts unselected";
            EXPECT_EQ(chip(all)->selection(), 1.0) << "the chip left starts selected";
            scheduler.advance(Integrations::CategoryChip::selectionSeconds / 2);
            EXPECT_GT(chip(models)->selection(), 0.0) << "part-way, the chosen chip is turning selected";
            EXPECT_LT(chip(models)->selection(), 1.0) << "part-way, the chosen chip is turning selected";
            EXPECT_GT(chip(all)->selection(), 0.0) << "part-way, the chip left is turning back";
            EXPECT_LT(chip(all)->selection(), 1.0) << "part-way, the chip left is turning back";
            renderWidget(*view, QStringLiteral("integrations-chips-part-way"));
            scheduler.advance(Integrations::CategoryChip::selectionSeconds);
        }
        EXPECT_EQ(chip(models)->selection(), 1.0) << "the chosen chip ends selected";
        EXPECT_EQ(chip(all)->selection(), 0.0) << "the chip left ends unselected";
    }
}

// A recording's export to a tool that is not set up (Obsidian, Craft, the webhook, Slack) opens the
// settings where it is set up: the Connections page at the tool's category with its row in view, in
// a sheet no taller than a small screen allows (960 by 540 points at scale 2).
TEST_F(IntegrationsViewTest, TheSettingsOpenAtAToolWithItsRowInView)
{
    makeProfile({notion(), google(), slack(), jira(), webhook(), openaiKey(QStringLiteral("sk-…f3a9"))});
    const struct
    {
        const char *destination;
        std::optional<IntegrationProvider> tool;
        IntegrationsPageModel::Category category;
    } cases[] = {{"integrations.obsidian", IntegrationProvider::obsidian, IntegrationsPageModel::Category::exportNotes},
                 {"integrations.slack", IntegrationProvider::slack, IntegrationsPageModel::Category::exportNotes},
                 {"connections.mistral", IntegrationProvider::mistral, IntegrationsPageModel::Category::aiModels},
                 {"integrations", std::nullopt, IntegrationsPageModel::Category::all},
                 {"integrations.nonsense", std::nullopt, IntegrationsPageModel::Category::all},
                 {"account.obsidian", std::nullopt, IntegrationsPageModel::Category::all}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.destination);
        SettingsSheetWrapper sheet(QString::fromLatin1(c.destination), [] {},
                                   SettingsSheetWrapper::Environment{.profileModel = profile.get()});
        EXPECT_EQ(SettingsSheetWrapper::initialIntegration(QString::fromLatin1(c.destination)), c.tool);
        if (!c.tool)
            continue;
        EXPECT_EQ(sheet.selectedTab(), QStringLiteral("connections"));
        sheet.setAttribute(Qt::WA_DontShowOnScreen);
        sheet.show();
        sheet.resize(900, 540);
        auto *page = test::liveChild<Settings::IntegrationsView>(&sheet, QStringLiteral("settingsIntegrationsPage"));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->model().selectedCategory(), c.category);
        // Once the connectors are in (the rows above it) and the page is laid out.
        ASSERT_TRUE(waitUntil([&] { return page->model().connectorsLoaded() && page->row(*c.tool); }));
        recordingsDrainEvents();
        QWidget *row = page->row(*c.tool);
        QAbstractScrollArea *scroll = nullptr;
        for (QWidget *up = row; up && !scroll; up = up->parentWidget())
            scroll = qobject_cast<QAbstractScrollArea *>(up);
        ASSERT_NE(scroll, nullptr);
        const QRect placed(row->mapTo(scroll->viewport(), QPoint()), row->size());
        const QString image = QStringLiteral("settings-at-") + murvane::rawValue(*c.tool);
        renderWidget(sheet, image);
        EXPECT_TRUE(scroll->viewport()->rect().contains(placed))
                << "the row lies at " << placed.y() << ".." << placed.bottom() << ", out of the page's view (0.."
                << scroll->viewport()->height() << "; " << image.toStdString() << ".png)";
        // For a person to look at: in both looks, at scales 1 and 2.
        if (*c.tool == IntegrationProvider::obsidian) {
            for (const bool dark : {false, true}) {
                ThemeManager::apply(dark ? ThemeManager::AppearanceMode::dark : ThemeManager::AppearanceMode::light);
                recordingsDrainEvents();
                const QString look = image + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
                renderWidget(sheet, look);
                renderWidget(sheet, look + QStringLiteral("@2x"), 2);
            }
            ThemeManager::apply(ThemeManager::AppearanceMode::light);
        }
    }
}

} // namespace
