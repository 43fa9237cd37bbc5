// The task menu, provider data, Linear's page read back, and server exports on the loopback server.
#include "Murvane/Integrations/TaskExport.h"

#include "../Recordings/RecordingsTestSupport.h"
#include "IntegrationsTestSupport.h"
#include "Murvane/Localization/Localization.h"

#include "MurvanePlatform/Fakes/FakeWorkspace.h"

#include <QJsonDocument>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace murvane::test::integrations {
namespace {

using P = Authorized::IntegrationProvider;
using Recordings::TaskExportOption;

// Covers the way of a task out to a tracker: which menu entries are offered, which provider
// settings go with an export, how Linear's new-issue address is built, and what an exporter does
// with a chosen entry. An existing link is opened, Linear gets a web page, and a tracker that is
// not connected is connected first and then exported to with a PATCH to the server. This helper
// makes an active Google account whose email and name can each be missing, for testing the account
// labels.
Authorized::Connector googleAccount(const char *id, std::optional<QString> email, std::optional<QString> name)
{
    Authorized::Connector c;
    c.id = QString::fromLatin1(id);
    c.provider = QStringLiteral("google");
    c.kind = Authorized::ConnectorKind::account;
    c.owner = QStringLiteral("u");
    c.status = Authorized::ConnectorStatus::active;
    c.features = {{QStringLiteral("google_tasks"), Authorized::ConnectorFeature{true, Authorized::ConnectorFeatureStatus::ok, std::nullopt, std::nullopt}}};
    c.account = Authorized::ConnectorAccount{std::move(email), std::move(name)};
    return c;
}

QStringList names(const QList<TaskExportOption> &options)
{
    QStringList out;
    for (const auto &o : options)
        out.append(o.displayName);
    return out;
}

TEST(TaskExportMenu, EntriesPerTracker)
{
    // The task already has a Jira link, so Jira gets an Open entry although it is not among the
    // connected providers.
    Authorized::MurvaneAnalysis::TaskContent task{QStringLiteral("Ship"), QStringLiteral("ctx"), std::nullopt,
                                                  {{P::atlassian_jira, QUrl(QStringLiteral("https://jira.test/1"))}}};
    FakeConnections profile;
    // Asana is connected and gets one Export entry, while Google Tasks gets one for each of its
    // three accounts. The others are offered as Connect.
    profile.connected = {P::google_tasks, P::asana};
    // An account is labelled with its email, else its name, else a localized fallback; g1, g2 and
    // g3 take these three paths in turn.
    profile.connectorList = {googleAccount("g1", QStringLiteral("a@x.test"), std::nullopt),
                    googleAccount("g2", std::nullopt, QStringLiteral("Bo")),
                    googleAccount("g3", std::nullopt, std::nullopt)};
    const auto sections = TaskExportOption::options(task, &profile);
    ASSERT_EQ(sections.size(), 1);
    EXPECT_FALSE(sections[0].title);
    const QString fallback = localized(QStringLiteral("settings.integrations.accounts.fallback"));
    EXPECT_EQ(names(sections[0].options),
              (QStringList{"Open in Jira", "Export to Asana", "Connect Linear", "Connect Todoist", "Connect ClickUp",
                           QString::fromUtf8("Export to Google Tasks · a@x.test"),
                           QString::fromUtf8("Export to Google Tasks · Bo"),
                           QString::fromUtf8("Export to Google Tasks · ") + fallback}));
    EXPECT_EQ(sections[0].options[0].url, QUrl(QStringLiteral("https://jira.test/1")));
    // The connector id is part of the entry's id, which keeps several accounts of one provider
    // apart.
    EXPECT_EQ(sections[0].options[5].id(), QStringLiteral("google_tasks:g1"));
    EXPECT_EQ(sections[0].options[6].id(), QStringLiteral("google_tasks:g2"));

    // Signed out: only links and Connect entries.
    EXPECT_EQ(names(TaskExportOption::options(task, nullptr)[0].options),
              (QStringList{"Open in Jira", "Connect Asana", "Connect Linear", "Connect Todoist", "Connect ClickUp",
                           "Connect Google Tasks"}));
}

TEST(TaskExportProviderData, FromTheConnectorSettings)
{
    Authorized::Connector c;
    Authorized::ConnectorChoice bug{QStringLiteral("bug"), QStringLiteral("Bug"), std::nullopt};
    Authorized::ConnectorChoice story{QStringLiteral("story"), QStringLiteral("Story"), std::nullopt};
    // The issue types are children of the project: p1 brings bug and story, and the separately
    // stored type is looked up among them.
    c.settings.jiraProject = Authorized::ConnectorPick{
            QStringLiteral("p1"), {{QStringLiteral("p1"), QStringLiteral("P"), QList<Authorized::ConnectorChoice>{bug, story}}}};
    c.settings.jiraIssueType = Authorized::ConnectorPick{QStringLiteral("story"), {}};
    // No workspace has been picked, so the first one offered, w1, is the one sent.
    c.settings.workspace = Authorized::ConnectorPick{std::nullopt, {{QStringLiteral("w1"), QStringLiteral("W"), std::nullopt}}};
    // Turns the data into key=json so that one string compares both. QJsonObject keeps its keys
    // sorted, which makes the text stable. A null pointer, meaning no data for the provider,
    // becomes none.
    auto encoded = [](const std::shared_ptr<const Authorized::ExportTaskReq::ProviderData> &data) {
        return data ? data->encodingKey() + QLatin1Char('=')
                        + QString::fromUtf8(QJsonDocument(data->encode().toObject()).toJson(QJsonDocument::Compact))
                    : QStringLiteral("none");
    };
    EXPECT_EQ(encoded(Recordings::providerData(P::atlassian_jira, c)),
              QStringLiteral(R"(jira={"issue_type_id":"story","project_id":"p1"})"));
    // The stored type is no longer among the project's types, so the project's first type, bug,
    // takes its place.
    c.settings.jiraIssueType = Authorized::ConnectorPick{QStringLiteral("gone"), {}};
    EXPECT_EQ(encoded(Recordings::providerData(P::atlassian_jira, c)),
              QStringLiteral(R"(jira={"issue_type_id":"bug","project_id":"p1"})"));
    EXPECT_EQ(encoded(Recordings::providerData(P::asana, c)), QStringLiteral(R"(asana={"workspace_gid":"w1"})"));
    EXPECT_EQ(encoded(Recordings::providerData(P::todoist, c)), QStringLiteral("none"));
    EXPECT_EQ(encoded(Recordings::providerData(P::google_tasks, c)), QStringLiteral("none"));
    EXPECT_EQ(encoded(Recordings::providerData(P::asana, std::nullopt)), QStringLiteral("none"));
}

TEST(LinearNewIssue, ValuesReadBackExactly)
{
    MemoryPreferencesStore prefs;
    // These titles hold characters with a meaning of their own in an address. Left unescaped, the
    // second one would end the title early and start a further description item.
    for (const QString &title :
         {QStringLiteral("R&D + Ops #3 = 100%"), QStringLiteral("a&description=evil"), QString()}) {
        const auto url = Recordings::linearNewIssueURL(title, QStringLiteral("ctx & more"), &prefs);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->host(), QStringLiteral("linear.app"));
        const QUrlQuery query(*url);
        // Exactly two items proves that no title broke out of its value. It also proves that the
        // empty title is still sent, since queryItemValue gives an empty string for a missing item
        // too.
        EXPECT_EQ(query.queryItems().size(), 2);
        EXPECT_EQ(query.queryItemValue(QStringLiteral("title"), QUrl::FullyDecoded), title);
        EXPECT_EQ(query.queryItemValue(QStringLiteral("description"), QUrl::FullyDecoded),
                  QStringLiteral("ctx & more\n\n––\n*Created from [Murvane](https://murvane.ai)*"));
    }
    // Without any context the description is left out altogether, footer included.
    EXPECT_FALSE(QUrlQuery(*Recordings::linearNewIssueURL(QStringLiteral("t"), std::nullopt, &prefs))
                         .hasQueryItem(QStringLiteral("description")));
}

// Gives each test a backend model, a fake workspace that records opened addresses, and a fake
// profile that records which providers it was asked to connect.
class TaskExporterTest : public RecordingsBackendTest
{
protected:
    void SetUp() override
    {
        model = makeModel();
        // Any route without its own reply answers with a valid recording, so an export succeeds
        // without further setup.
        server.setFallback([](const HttpRequest &) {
            return HttpReply::json(200, recordingsEnvelope(makeServerRecording(QStringLiteral("r1"), QDateTime::currentDateTimeUtc()).encode()));
        });
    }
    // Picks the exports out of whatever else the model has requested.
    QList<HttpRequest> patches() const
    {
        QList<HttpRequest> out;
        for (const auto &request : server.requests())
            if (request.method == "PATCH")
                out.append(request);
        return out;
    }
    FakeWorkspace workspace;
    // Declared after the workspace it is built on, so it is destroyed first and does not outlast
    // it.
    ScopedWorkspace scopedWorkspace{workspace};
    std::unique_ptr<Recordings::Model> model;
    FakeConnections profile;
    Authorized::MurvaneAnalysis::TaskContent task{QStringLiteral("Ship"), QString(), std::nullopt, {}};
};

TEST_F(TaskExporterTest, ConnectThenExportAfterTheExporterIsGone)
{
    {
        // The exporter lives only in this block. What it leaves waiting for the connection may use
        // the model and the profile, which outlive it, but not the exporter itself.
        Recordings::TaskExporter exporter(QStringLiteral("r1"), *model, &profile, &store);
        exporter.exportTask(QStringLiteral("t1"), task, TaskExportOption{P::asana, {}, {}, {}, {}});
    }
    ASSERT_EQ(profile.asked, QList<P>{P::asana});
    // The connection has been asked for but not answered, so even after queued work has run
    // nothing may have been sent.
    recordingsDrainEvents();
    EXPECT_TRUE(patches().isEmpty());
    // Answers the open connection request with success, which has to set off the export that was
    // waiting.
    profile.pending(true);
    ASSERT_TRUE(waitUntil([&] { return patches().size() == 1; }, 10000));
    EXPECT_TRUE(patches()[0].path.endsWith(QStringLiteral("/recording/r1/task")));
    const auto body = QJsonDocument::fromJson(patches()[0].body).object();
    EXPECT_EQ(body.value(QStringLiteral("integration")).toString(), QStringLiteral("asana"));
    EXPECT_EQ(body.value(QStringLiteral("task_id")).toString(), QStringLiteral("t1"));
}

TEST_F(TaskExporterTest, LinksOpenOnlyWhenWebPagesAndLinearOpensItsPage)
{
    Recordings::TaskExporter exporter(QStringLiteral("r1"), *model, &profile, &store);
    // Both entries carry an address that is not a web page. It must not be opened, and the entry
    // must not turn into an export or a connection request instead.
    exporter.exportTask(QStringLiteral("t1"), task,
                        TaskExportOption{P::linear, QUrl(QStringLiteral("file:///etc/passwd")), {}, {}, {}});
    exporter.exportTask(QStringLiteral("t1"), task,
                        TaskExportOption{P::asana, QUrl(QStringLiteral("javascript:alert(1)")), {}, {}, {}});
    recordingsDrainEvents();
    EXPECT_TRUE(workspace.opened().isEmpty());
    EXPECT_TRUE(patches().isEmpty());

    // Without an address of its own, the Linear entry opens the prefilled new-issue page, and no
    // connection is asked for.
    exporter.exportTask(QStringLiteral("t1"), task, TaskExportOption{P::linear, {}, {}, {}, {}});
    ASSERT_TRUE(waitUntil([&] { return workspace.opened().size() == 1; }, 10000));
    EXPECT_EQ(workspace.opened()[0].url.host(), QStringLiteral("linear.app"));
    // An empty context still gets the footer.
    EXPECT_TRUE(QUrlQuery(workspace.opened()[0].url).hasQueryItem(QStringLiteral("description")));
    EXPECT_TRUE(profile.asked.isEmpty());
}

} // namespace
} // namespace murvane::test::integrations
