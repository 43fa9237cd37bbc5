// Export menu entries and their routing, against a real recordings model on the loopback server:
// server exports with and without a connection, links from the backend opened only when they are
// web pages, the extras, and notes that are not ready.
#include "Murvane/Integrations/MeetingExport.h"

#include "../Recordings/RecordingsTestSupport.h"
#include "../Support/EventCapturingTool.h"
#include "IntegrationsTestSupport.h"
#include "Murvane/Localization/Localization.h"

#include "MurvanePlatform/Fakes/FakeWorkspace.h"

#include <QGuiApplication>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace murvane::test::integrations {
namespace {

using Option = Recordings::MeetingExportOption;
using Kind = Option::Kind;
using P = Authorized::IntegrationProvider;

TEST(MeetingExportOption, RawValuesTitlesImagesAndIds)
{
    EXPECT_EQ(Option::kindFromRawValue(QStringLiteral("summaryEmail")), Kind::summaryEmail);
    EXPECT_EQ(Option::kindFromRawValue(QStringLiteral("copyContent")), Kind::copyContent);
    // Raw values are matched exactly: a different case, an underscore or an empty text gives no
    // kind. "Notion" is a title, while the raw value is "notion".
    for (const char *wrong : {"summaryemail", "copy_content", "Notion", ""})
        EXPECT_FALSE(Option::kindFromRawValue(QString::fromLatin1(wrong))) << wrong;
    const std::tuple<Kind, const char *, const char *> tools[] = {
            {Kind::notion, "Notion", "notion-logo-16"},     {Kind::docs, "Google Docs", "googledocs-logo-16"},
            {Kind::drive, "Google Drive", "googledrive-logo32"}, {Kind::confluence, "Confluence", "confluence-logo"},
            {Kind::webhook, "Webhook", "webhook-logo"},     {Kind::slack, "Slack", "slack-16"},
    };
    for (const auto &[kind, title, image] : tools) {
        EXPECT_EQ(Option::kindTitle(kind), QLatin1String(title));
        EXPECT_EQ(Option::kindImage(kind), QLatin1String(image));
        // Goes through the raw value and back, so each tool in the table must have a raw value
        // that the parser also knows.
        EXPECT_EQ(Option::kindFromRawValue(Option::rawValue(kind)), kind);
    }
    // The extras' titles are texts of the localisation tables, never a key shown as it is.
    const std::pair<Kind, const char *> extras[] = {{Kind::summaryEmail, "app.action.generate.email_template"},
                                                    {Kind::url, "app.action.generate.sharable_link"},
                                                    {Kind::copyContent, "app.action.copy.all"},
                                                    {Kind::downloadAudio, "app.action.download_audio"}};
    for (const auto &[kind, key] : extras) {
        EXPECT_EQ(Option::kindTitle(kind), localized(QString::fromLatin1(key))) << key;
        // The check above compares with localized() itself, so it would still hold if a missing
        // text came back as its own key. This one fails in that case.
        EXPECT_NE(Option::kindTitle(kind), QLatin1String(key)) << "no text for " << key;
    }

    // Two accounts of the same tool with the same title must remain separate menu entries. The id
    // appends the connector, giving docs:c1 and docs:c2, and an option without a connector is just
    // its kind, "notion".
    Authorized::Connector a, b;
    a.id = QStringLiteral("c1");
    b.id = QStringLiteral("c2");
    const Option first{Kind::docs, std::nullopt, QStringLiteral("googledocs-logo-16"), a, QStringLiteral("A")};
    const Option second{Kind::docs, std::nullopt, QStringLiteral("googledocs-logo-16"), b, QStringLiteral("A")};
    EXPECT_EQ(first.id(), QStringLiteral("docs:c1"));
    EXPECT_NE(first.id(), second.id());
    EXPECT_FALSE(first == second);
    EXPECT_EQ((Option{Kind::notion, {}, {}, {}, {}}).id(), QStringLiteral("notion"));
}

// Runs the exporter against the loopback server with the workspace, connections and settings
// callback replaced by recorders. A test sets up connections and exportedLink, exports one option,
// then looks at what was opened, sent, asked for or shown as a toast.
class MeetingExporterTest : public RecordingsBackendTest
{
protected:
    void SetUp() override
    {
        model = makeModel();
        // The answer is built per request and reads exportedLink through this, so a test can
        // change the link between two exports without setting the handler again. Both the Notion
        // and the Docs link carry the same address.
        server.setFallback([this](const HttpRequest &) {
            Authorized::MurvaneRecording answer = makeServerRecording(QStringLiteral("r1"), QDateTime::currentDateTimeUtc());
            Authorized::MurvaneRecording::IntegrationLinks links;
            links.notionLink = exportedLink;
            links.docsLink = exportedLink;
            answer.connections = links;
            return HttpReply::json(200, recordingsEnvelope(answer.encode()));
        });
    }
    // Each call makes a new exporter for recording "r1", whereas makeRecording names its recording
    // "rec-1". The request path shows the former and the analytics event the latter, so the two
    // ids reveal where each value was taken from.
    std::unique_ptr<Recordings::MeetingExporter> exporter()
    {
        return std::make_unique<Recordings::MeetingExporter>(
                QStringLiteral("r1"), *model, connections,
                Recordings::MeetingExporter::Environment{[this](Authorized::IntegrationProvider provider) {
                                                             // Counts the calls and keeps the provider, so a test
                                                             // can tell both that the settings opened once and at
                                                             // which integration.
                                                             ++settingsOpened;
                                                             settingsAt = provider;
                                                         },
                                                         {}, [] { return std::nullopt; },
                                                         &store});
    }
    // A single paragraph is enough to give the recording an analysis with notes, which the
    // document exports ask for before they do anything else.
    std::unique_ptr<MurvaneModelsUI::Recording> withNotes() { return makeRecording(QStringLiteral("T"), 60, {paragraph("x")}); }
    // Exports are sent as PATCH, so filtering by method keeps any other traffic out of the counts.
    QList<HttpRequest> exportRequests() const
    {
        QList<HttpRequest> out;
        for (const auto &request : server.requests())
            if (request.method == "PATCH")
                out.append(request);
        return out;
    }

    // Must be declared before scopedWorkspace, which is built from it and, as members are
    // destroyed in reverse order, is gone before it.
    FakeWorkspace workspace;
    ScopedWorkspace scopedWorkspace{workspace};
    std::unique_ptr<Recordings::Model> model;
    FakeConnections connections;
    QUrl exportedLink{QStringLiteral("https://notion.test/page")};
    int settingsOpened = 0;
    std::optional<Authorized::IntegrationProvider> settingsAt;
};

TEST_F(MeetingExporterTest, ConnectedServerExportOpensTheDocument)
{
    connections.connected = {P::google_docs};
    Authorized::Connector account;
    account.id = QStringLiteral("acct-7");
    // Both the exporter and the recording are temporaries that end with this statement, while the
    // answer arrives later. The export must therefore not rely on either of them once it has
    // started.
    exporter()->exportOption(Option{Kind::docs, {}, {}, account, {}}, withNotes().get());
    ASSERT_TRUE(waitUntil([&] { return workspace.opened().size() == 1; }, 10000));
    EXPECT_EQ(workspace.opened()[0].url, exportedLink);
    ASSERT_EQ(exportRequests().size(), 1);
    EXPECT_TRUE(exportRequests()[0].path.endsWith(QStringLiteral("/recording/r1/google_docs")))
            << exportRequests()[0].path.toStdString();
    // Body and query are joined before the search, so the test requires that the chosen account is
    // sent but not in which of the two places.
    EXPECT_TRUE(QString(QString::fromUtf8(exportRequests()[0].body) + exportRequests()[0].query.toString()).contains(QStringLiteral("acct-7")));
}

TEST_F(MeetingExporterTest, NotConnectedConnectsFirstThenExports)
{
    // Kept in a variable because the connect flow is finished further down, and the recording has
    // to be alive when the export resumes.
    auto recording = withNotes();
    exporter()->exportOption(Option{Kind::notion, {}, {}, {}, {}}, recording.get());
    ASSERT_EQ(connections.asked, QList<P>{P::notion});
    // Lets queued work run first, so the empty list shows that nothing is sent while the
    // connection is still pending, not merely that it had not been sent yet.
    recordingsDrainEvents();
    EXPECT_TRUE(exportRequests().isEmpty());
    // Success of the callback alone sets off the export: connections.connected is still empty at
    // this point. The exporter that began the flow is already destroyed too.
    connections.pending(true);
    ASSERT_TRUE(waitUntil([&] { return workspace.opened().size() == 1; }, 10000));
    EXPECT_EQ(exportRequests().size(), 1);
}

TEST_F(MeetingExporterTest, LinksThatAreNotWebPagesAreNeverOpened)
{
    connections.connected = {P::notion};
    // A local file, a script, the app's own scheme, and an https address without a host. The last
    // shows that checking the scheme is not enough.
    for (const char *link : {"file:///etc/passwd", "javascript:alert(1)", "murvane://integration_complete", "https://"}) {
        SCOPED_TRACE(link);
        // From the backend's answer...
        exportedLink = QUrl(QString::fromLatin1(link));
        // The wait below looks for exactly one request, so those of the previous link have to be
        // dropped first.
        server.clearRequests();
        exporter()->exportOption(Option{Kind::notion, {}, {}, {}, {}}, withNotes().get());
        // No opened page will signal the end here, so the test waits for the request and then
        // drains the events to let the answer be handled.
        ASSERT_TRUE(waitUntil([&] { return exportRequests().size() == 1; }, 10000));
        recordingsDrainEvents();
        // ...and from an option's earlier document.
        exporter()->exportOption(Option{Kind::notion, QUrl(QString::fromLatin1(link)), {}, {}, {}}, withNotes().get());
        recordingsDrainEvents();
    }
    EXPECT_TRUE(workspace.opened().isEmpty());
}

TEST_F(MeetingExporterTest, AnEarlierDocumentOpensInsteadOfExporting)
{
    // Neither a connection nor a recording is supplied: an option that already has a web link
    // needs only that link, so the null recording must not be touched on this path.
    exporter()->exportOption(Option{Kind::obsidian, QUrl(QStringLiteral("https://notion.test/old")), {}, {}, {}},
                             nullptr);
    ASSERT_TRUE(waitUntil([&] { return workspace.opened().size() == 1; }, 10000));
    EXPECT_TRUE(exportRequests().isEmpty());
    EXPECT_TRUE(connections.asked.isEmpty());
}

TEST_F(MeetingExporterTest, NotesNotReadyAndExtras)
{
    // Made without notes or transcript, so it has no analysis.
    auto empty = makeRecording(QStringLiteral("T"));
    for (Kind kind : {Kind::notion, Kind::craft, Kind::obsidian, Kind::webhook, Kind::summaryEmail}) {
        // Each kind has to give exactly one toast, so those of the previous round are cleared
        // before the next export.
        toasts->toasts.clear();
        exporter()->exportOption(Option{kind, {}, {}, {}, {}}, empty.get());
        ASSERT_EQ(toasts->toasts.size(), 1) << int(kind);
        EXPECT_EQ(toasts->toasts[0].title, localized(QStringLiteral("recording.export.summary_not_ready")));
    }
    toasts->toasts.clear();
    const QUrl share(QStringLiteral("https://murvane.test/s/1"));
    // The same recording without notes works here, because sharing a link needs no summary. The
    // success toast carries the address itself as its message.
    exporter()->exportOption(Option{Kind::url, share, {}, {}, {}}, empty.get());
    ASSERT_EQ(toasts->toasts.size(), 1);
    EXPECT_EQ(toasts->toasts[0].style, Recordings::ToastStyle::success);
    EXPECT_EQ(toasts->toasts[0].message, share.toString());

    toasts->toasts.clear();
    auto notes = withNotes();
    exporter()->exportOption(Option{Kind::copyContent, {}, {}, {}, {}}, notes.get());
    EXPECT_TRUE(toasts->toasts.isEmpty()) << "the copied toast comes on the next turn";
    // The toast is absent right after the call and has to be waited for; checking its title at
    // once would index an empty list.
    ASSERT_TRUE(waitUntil([&] { return toasts->toasts.size() == 1; }, 5000));
    EXPECT_EQ(toasts->toasts[0].title, localized(QStringLiteral("app.action.copied")));
    EXPECT_TRUE(exportRequests().isEmpty());
}

// Unlike Notion, an unconnected webhook starts no connect flow, hence the empty asked list. The
// user is sent to the settings instead, and nothing goes to the server even though the notes are
// ready.
TEST_F(MeetingExporterTest, WebhookNotSetUpOpensTheSettings)
{
    exporter()->exportOption(Option{Kind::webhook, {}, {}, {}, {}}, withNotes().get());
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_EQ(settingsAt, Authorized::IntegrationProvider::webhook) << "the settings open at the webhook";
    recordingsDrainEvents();
    EXPECT_TRUE(exportRequests().isEmpty());
    EXPECT_TRUE(connections.asked.isEmpty());
}

TEST_F(MeetingExporterTest, EveryKindButSlackTracksOneExportEvent)
{
    auto tool = std::make_shared<EventCapturingTool>();
    // The shared tracker is global, so the capturing tool replaces it for this test only.
    AnalyticsTracker::setShared(std::make_shared<AnalyticsTracker>(std::vector<std::shared_ptr<AnalyticsTool>>{tool}, true));
    auto recording = withNotes();
    // Slack goes first and webhook second. One event in total, with webhook as its metadata, shows
    // that the Slack export added none.
    exporter()->exportOption(Option{Kind::slack, {}, {}, {}, {}}, recording.get());
    exporter()->exportOption(Option{Kind::webhook, {}, {}, {}, {}}, recording.get());
    // Reset before the assertions, since a failing ASSERT leaves the test at once and would
    // otherwise keep the capturing tracker installed for later tests. The tool stays readable
    // through its own pointer.
    AnalyticsTracker::setShared(nullptr);
    const auto events = tool->snapshot();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.at(0).first, QStringLiteral("app_recording"));
    const QVariantMap &properties = events.at(0).second;
    EXPECT_EQ(properties.value(QStringLiteral("meta.info")), QStringLiteral("Export Recording"));
    EXPECT_EQ(properties.value(QStringLiteral("meta.introduced_in")), QStringLiteral("3.0.0"));
    EXPECT_EQ(properties.value(QStringLiteral("feature")), QStringLiteral("recording_export"));
    EXPECT_EQ(properties.value(QStringLiteral("screen")), QStringLiteral("recording"));
    EXPECT_EQ(properties.value(QStringLiteral("action")), QStringLiteral("export"));
    EXPECT_EQ(properties.value(QStringLiteral("metadata")), QStringLiteral("webhook"));
    EXPECT_EQ(properties.value(QStringLiteral("recording_id")), QStringLiteral("rec-1"));
}

} // namespace
} // namespace murvane::test::integrations
