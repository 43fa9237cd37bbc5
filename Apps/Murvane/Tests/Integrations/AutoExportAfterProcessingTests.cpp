// The automatic export as the signed-in graph runs it: a recording uploaded from here whose notes
// the loopback backend has finished is fetched again, goes to the Obsidian vault and to Craft (where
// a program takes Craft's addresses), each once, and each export reaches the analytics service.
#include "../../../../Packages/MurvaneAnalytics/Tests/AnalyticsTestSupport.h"
#include "../Recordings/RecordingsTestSupport.h"
#include "../Support/SignedInCredentials.h"
#include "../Support/WindowTestFixture.h"

#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/SessionManager.h"
#include "Murvane/Integrations/AutoExport.h"
#include "Murvane/Integrations/CraftExport.h"
#include "Murvane/Integrations/ObsidianExport.h"
#include "Murvane/Recordings/RecordingsModel.h"

#include "MurvaneAPI/API.h"

#include <MurvaneTestSupport/HttpServer.h>

#include <QDir>
#include <QTemporaryDir>

namespace murvane::test {
namespace {

// Drives the automatic export through the signed-in models against a loopback HTTP server, with
// the vault and the data directory inside a temporary directory. The constructor redirects the
// data directory and the API address, installs the shared managers and signs in; the destructor
// takes this back. A test sets its destinations first and then calls finishProcessing, which
// serves a finished recording and has the model fetch it. The export follows from that fetch, not
// from a call made here, so the tests poll the vault folder, the opened addresses, the stored id
// lists and the received events.
class AutoExportAfterProcessing : public WindowTest
{
protected:
    AutoExportAfterProcessing()
        : previousDataHome(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", dataHome.filePath(QStringLiteral("data")).toLocal8Bit());
        // Set before the sign-in below, so that the signed-in model's requests already find the
        // loopback server.
        preferences.setValue(ApiSettings::prodBaseURLKey, server.url(QStringLiteral("/api/")).toString());
        // A path with no reply of its own gets an empty list with status 200, so other requests of
        // the models do not end in an error.
        server.setFallback([](const HttpRequest &) { return HttpReply::json(200, R"({"data":[]})"); });
        GlobalViewModel::onboardingCompleted().setValue(true);
        vault = dataHome.filePath(QStringLiteral("Vault"));
        QDir().mkpath(vault);
        // The shared pointers refer to members of this fixture and must be cleared before the
        // members are destroyed.
        ApplicationManager::setShared(&manager);
        GlobalViewModel::setShared(&model);
        const UserCredentials credentials = test::signedInCredentials();
        model.sessionDidAuthorize(credentials, std::make_shared<Authorized::Client>(credentials, nullptr));
    }
    ~AutoExportAfterProcessing() override
    {
        // Logging out comes first, while both shared pointers are still set. Members are destroyed
        // only after this body, so no shared pointer outlives its object.
        model.sessionDidLogout();
        GlobalViewModel::setShared(nullptr);
        ApplicationManager::setShared(nullptr);
        qputenv("XDG_DATA_HOME", previousDataHome);
    }

    // The backend finished the recording; the model hears of it when it fetches the recording.
    void finishProcessing(const QString &id)
    {
        Recordings::Model *recordings = model.authorizedViewModel()->recordingModel();
        // The reply must be registered before the fetch, or the fallback's empty list would answer
        // it.
        server.on("GET", QStringLiteral("/api/recording/") + id,
                  HttpReply::json(200, recordingsEnvelope(recordingWithNoteBlock(id, clock.now().addSecs(-600)).encode())));
        // Marks the recording as uploaded from here, and does so before the fetch whose reply
        // leads to the export.
        recordings->insertId(Recordings::Model::IdSet::recentlyUploadedRecordings, id);
        // The user looks at it, so no desktop notice is sent.
        recordings->setSelectedRecordingId(id);
        // The reply arrives through the event loop later, so callers have to wait for the results.
        recordings->getRecording(id, Authorized::GetRecordingSource::sync, false);
    }
    int fetchesOf(const QString &id) const
    {
        int count = 0;
        // The whole path is compared, so a request for r10 or for a path below r1 does not count
        // for r1.
        for (const HttpRequest &request : server.requests())
            count += request.path == QStringLiteral("/api/recording/") + id ? 1 : 0;
        return count;
    }
    // A folder that does not exist gives an empty list, so this can be polled before the first
    // note creates it.
    QStringList notes() const { return QDir(vault + QStringLiteral("/Meetings")).entryList(QDir::Files); }

    QByteArray previousDataHome;
    QTemporaryDir dataHome;
    QString vault;
    HttpServer server;
    LoopbackAnalytics analytics;
    ApplicationManager manager;
    SessionManager session;
    // Declared after session because it is built on it; it is therefore also destroyed before it.
    GlobalViewModel model{session};
};

TEST_F(AutoExportAfterProcessing, TheFinishedRecordingGoesToEachDestinationOnceAndIsRecorded)
{
    Integrations::obsidianVaultPath().setValue(vault);
    // Obsidian needs its switch as well as a path, while Craft's switch is on by default and needs
    // only the token.
    RecordingExporter::autoExportToObsidian().setValue(true);
    Integrations::craftToken().setValue(QStringLiteral("space-1"));
    workspace.setHandler(QStringLiteral("x-scheme-handler/craftdocs"), QStringLiteral("craft.desktop"));

    finishProcessing(QStringLiteral("r1"));
    // The two destinations finish separately, so both are awaited before anything is compared.
    ASSERT_TRUE(waitUntil([&] { return notes().size() == 1 && workspace.opened().size() == 1; }, 20000))
            << notes().join(u',').toStdString();
    EXPECT_EQ(workspace.opened().constFirst().url.scheme(), QStringLiteral("craftdocs"));
    EXPECT_EQ(RecordingExporter::autoExportedToCraftIds().value(), QStringList{QStringLiteral("r1")});
    EXPECT_EQ(RecordingExporter::autoExportedToObsidianIds().value(), QStringList{QStringLiteral("r1")});

    struct Expected
    {
        const char *info;
        const char *provider;
    };
    for (const Expected &expected : {Expected{"Auto Export To Craft", "craft"}, Expected{"Auto Export To Obsidian", "obsidian"}}) {
        SCOPED_TRACE(expected.info);
        const QList<LoopbackAnalytics::Event> sent = analytics.withInfo(QString::fromLatin1(expected.info));
        // Fatal on a wrong count, because the first event is read right after.
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].name, QStringLiteral("app_recording"));
        const QJsonObject &p = sent[0].properties;
        EXPECT_EQ(p.value(QStringLiteral("provider")).toString(), QString::fromLatin1(expected.provider));
        EXPECT_EQ(p.value(QStringLiteral("recording_id")).toString(), QStringLiteral("r1"));
        EXPECT_EQ(p.value(QStringLiteral("feature")).toString(), QStringLiteral("recording_export"));
        EXPECT_EQ(p.value(QStringLiteral("action")).toString(), QStringLiteral("export"));
        EXPECT_EQ(p.value(QStringLiteral("metadata")).toString(), QStringLiteral("autoexport"));
        EXPECT_EQ(p.value(QStringLiteral("meta.introduced_in")).toString(), QStringLiteral("3.0.0"));
    }

    // Processing that ends again (a re-analysis) exports nothing a second time.
    finishProcessing(QStringLiteral("r1"));
    // Each round makes two requests, the model's fetch and the export's own, so two rounds make 4.
    // Waiting for the fourth proves that the second export really began before the counts below
    // are compared.
    ASSERT_TRUE(waitUntil([&] { return fetchesOf(QStringLiteral("r1")) == 4; }, 20000)) << "the fetch and the export's";
    recordingsDrainEvents();
    EXPECT_EQ(notes().size(), 1);
    EXPECT_EQ(workspace.opened().size(), 1);
    EXPECT_EQ(analytics.withInfo(QStringLiteral("Auto Export To Craft")).size(), 1);
}

// Without a program for Craft's addresses the Craft export makes nothing and sends nothing; the
// recording still counts as attempted, as the menu's export says Craft was not found.
TEST_F(AutoExportAfterProcessing, WithoutACraftProgramNothingIsOpenedOrSent)
{
    Integrations::craftToken().setValue(QStringLiteral("space-1"));
    finishProcessing(QStringLiteral("r2"));
    // With nothing opened or sent, the stored id is the one visible sign that the export has run.
    ASSERT_TRUE(waitUntil([&] { return !RecordingExporter::autoExportedToCraftIds().value().isEmpty(); }, 20000));
    // Gives a late opening or event the chance to appear before its absence is checked.
    recordingsDrainEvents();
    EXPECT_TRUE(workspace.opened().isEmpty());
    EXPECT_TRUE(analytics.withInfo(QStringLiteral("Auto Export To Craft")).isEmpty());
}

} // namespace
} // namespace murvane::test
