// Removing a recording against the loopback backend: gone at once, back after a refusal, and never
// brought back by a refresh once the backend confirmed.
#include "RecordingsTestSupport.h"

#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/SessionManager.h"
#include "Murvane/Recordings/RecordingsValues.h"

#include "MurvaneNavigation/Router.h"

#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneRecording/RecordingDirectories.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

using namespace murvane;
using namespace murvane::test;

namespace {
// A fixed UTC date, so the order of the recordings and the values compared never depend on the
// machine's clock or time zone.
const QDateTime removalBase(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC);

// Each id is dated one second after the one before it, so the last id passed is the newest: {"a",
// "r1"} gives a at 10:00:01 and r1 at 10:00:02, and a list that keeps the newest first shows r1
// above a.
QByteArray removalPreviews(const QStringList &ids)
{
    QJsonArray array;
    int offset = 0;
    for (const QString &id : ids)
        array.append(previewJson(id, removalBase.addSecs(++offset)));
    return recordingsEnvelope(array);
}
} // namespace

// Adds nothing to its base and only gives these tests a suite name of their own; server, toasts,
// store and makeModel() are inherited.
class RecordingRemovalTest : public RecordingsBackendTest
{
};

// Every case gets a new model, but the server and the toast recorder are shared, so the DELETE
// reply is registered again and the toasts are cleared on each pass.
TEST_F(RecordingRemovalTest, OutcomesTable)
{
    struct Case
    {
        const char *name;
        HttpReply reply;
        // The expected answer of the callback. The checks on the lists, the pending set and the
        // preference are derived from it too, so one flag describes the whole outcome.
        bool removed;
        // std::nullopt means that no toast at all may appear, which is a stricter check than not
        // looking.
        std::optional<Recordings::ToastStyle> toast;
    };
    // A 404 counts as removed because the backend no longer has the recording, yet it gives no
    // success toast. The last two cases fail without an error body to read, one with a bare 503
    // and one with no answer, and must roll back like the 400 does.
    const QList<Case> cases{
            {"success", HttpReply::json(200, R"({"data":true})"), true, Recordings::ToastStyle::success},
            {"not found counts as done", HttpReply::json(404, errorBody(1001, "entity_not_found")), true, std::nullopt},
            {"error body", HttpReply::json(400, errorBody(1002, "invalid_request", "No")), false,
             Recordings::ToastStyle::failure},
            {"quiet server code", HttpReply::empty(503), false, Recordings::ToastStyle::failure},
            {"dropped connection", HttpReply::closeWithoutAnswer(), false, Recordings::ToastStyle::failure},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        toasts->toasts.clear();
        auto model = makeModel();
        // "keep" is a day newer than r1 and so sits above it. That makes r1 the last row, which is
        // what the check of its place after a refusal relies on.
        model->upsertRecording(makeServerRecording(QStringLiteral("keep"), removalBase.addDays(1)));
        model->upsertRecording(makeServerRecording(QStringLiteral("r1"), removalBase));
        // The pointer is taken before the removal and later only compared, never dereferenced,
        // since after a confirmed deletion the item may no longer exist.
        MurvaneModelsUI::Recording *original = model->recordingList()->item(QStringLiteral("r1"));
        server.on("DELETE", QStringLiteral("/api/recording/r1"), c.reply);
        PreferencesStore::standard().setValue(QStringLiteral("completed_actions_r1"), QStringList{QStringLiteral("t1")});
        // Left empty until the callback runs, so "no answer yet" can be told apart from an answer
        // of false.
        std::optional<bool> outcome;
        model->removeRecording(QStringLiteral("r1"), true, {}, [&](bool done) { outcome = done; });
        // Nothing has turned the event loop since the call, so this and the next check see what
        // removeRecording did by itself, before any reply could be handled.
        EXPECT_FALSE(model->recordingList()->contains(QStringLiteral("r1"))) << "gone at once";
        EXPECT_TRUE(model->recordingsToRemove().contains(QStringLiteral("r1")));
        // It has to be an ASSERT: the next line dereferences the optional, which is not allowed
        // while it is empty.
        ASSERT_TRUE(recordingsWaitUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(*outcome, c.removed);
        EXPECT_EQ(model->recordingList()->contains(QStringLiteral("r1")), !c.removed);
        EXPECT_EQ(model->previews()->meetingList->contains(QStringLiteral("r1")), !c.removed);
        // The expectation runs opposite to that of the lists. After a confirmed deletion the id
        // stays in the set, so a later refresh can still be filtered; after a refusal it has to
        // leave, or the restored recording would count as being deleted.
        EXPECT_EQ(model->recordingsToRemove().contains(QStringLiteral("r1")), c.removed);
        EXPECT_EQ(PreferencesStore::standard().contains(QStringLiteral("completed_actions_r1")), !c.removed)
                << "the ticks of a deleted recording go with it";
        // A refused removal leaves the preference in place, and the standard store outlives this
        // pass, so it is cleared by hand before the next case.
        PreferencesStore::standard().removeValue(QStringLiteral("completed_actions_r1"));
        if (!c.removed) {
            EXPECT_EQ(model->recordingList()->item(QStringLiteral("r1")), original) << "the same item comes back";
            EXPECT_EQ(model->recordingList()->recordings().last()->id(), QStringLiteral("r1")) << "in its place";
        }
        if (c.toast) {
            // Asserted before first() is called, because first() on an empty QList is undefined.
            ASSERT_EQ(toasts->toasts.size(), 1);
            EXPECT_EQ(toasts->toasts.first().style, *c.toast);
        } else {
            EXPECT_TRUE(toasts->toasts.isEmpty());
        }
    }
}

TEST_F(RecordingRemovalTest, ARefreshNeverBringsADeletedRecordingBack)
{
    // The list reply keeps naming r1 for the whole test, also after the DELETE was answered. Every
    // refresh therefore offers the deleted recording again, and only the model can keep it out.
    server.on("GET", QStringLiteral("/api/recording/preview"),
              HttpReply::json(200, removalPreviews({QStringLiteral("a"), QStringLiteral("r1")})));
    // The 200 ms delay holds the deletion open while the second loadPreviews() below is issued.
    server.on("DELETE", QStringLiteral("/api/recording/r1"), HttpReply::json(200, R"({"data":true})").withDelay(200));
    auto model = makeModel();
    model->loadPreviews();
    // Both entries must be listed first; otherwise the removal would act on an entry that was
    // never shown and the test would prove little.
    ASSERT_TRUE(recordingsWaitUntil([&] { return model->previews()->meetingList->count() == 2; }));
    std::optional<bool> outcome;
    model->removeRecording(QStringLiteral("r1"), false, {}, [&](bool done) { outcome = done; });
    // A refresh while the deletion runs, and one long after it was confirmed.
    model->loadPreviews();
    ASSERT_TRUE(recordingsWaitUntil([&] { return outcome.has_value(); }));
    model->loadPreviews();
    // Loading the one recording is a second way back into the lists, beside the list refresh, so
    // it is tried as well.
    model->getRecording(QStringLiteral("r1"), Authorized::GetRecordingSource::sync, false);
    // Three list loads and one DELETE add up to four requests. The result is not asserted: if the
    // wait runs out, the test simply goes on to the checks below.
    recordingsWaitUntil([&] { return server.requestCount() >= 4; });
    recordingsDrainEvents();
    EXPECT_FALSE(model->previews()->meetingList->contains(QStringLiteral("r1")));
    EXPECT_FALSE(model->recordingList()->contains(QStringLiteral("r1")));
    // The other entry has to survive, which rules out a list that lacks r1 only because it is
    // empty.
    EXPECT_TRUE(model->previews()->meetingList->contains(QStringLiteral("a")));
}

TEST_F(RecordingRemovalTest, LocalFilesGoOnlyForIdsThatAreOneSafeComponent)
{
    // Any request is confirmed, whatever its path, so both removals below succeed at the backend
    // and differ only in what happens to local files.
    server.setFallback([](const HttpRequest &) { return HttpReply::json(200, R"({"data":true})"); });
    QTemporaryDir source;
    QFile audio(source.filePath(QStringLiteral("full.m4a")));
    ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
    audio.write(QByteArray(1000, 'a'));
    // Closing writes out what QFile still buffers, so the durable copy is made from all 1000
    // bytes.
    audio.close();
    ASSERT_TRUE(RecordingDirectories::writeDurableAudioCopy(QStringLiteral("r1"), audio.fileName()));
    // A file beside the durable folder that a hostile id would name.
    const QString durableFolder = *RecordingDirectories::durableAudioDirectory();
    QFile outside(QDir(durableFolder).filePath(QStringLiteral("../outside.m4a")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    // Two markers name the same audio file under different ids. r2 is the control: removing r1
    // must drop the marker by id, not by the file it points to.
    Recordings::saveInterruptedSessionMarkers({{QStringLiteral("r1"), audio.fileName(), removalBase},
                                               {QStringLiteral("r2"), audio.fileName(), removalBase}});

    auto model = makeModel();
    std::optional<bool> first;
    model->removeRecording(QStringLiteral("r1"), false, {}, [&](bool done) { first = done; });
    std::optional<bool> second;
    model->removeRecording(QStringLiteral("../outside"), false, {}, [&](bool done) { second = done; });
    // This tests that both optionals are filled, not that they hold true; a removal answered with
    // false would end the wait as well.
    ASSERT_TRUE(recordingsWaitUntil([&] { return first && second; }));
    EXPECT_FALSE(RecordingDirectories::durableAudioCopy(QStringLiteral("r1")).has_value());
    EXPECT_TRUE(QFileInfo::exists(outside.fileName()));
    // One marker left out of two means r1's went and the id "../outside" took none with it.
    ASSERT_EQ(Recordings::loadInterruptedSessionMarkers().size(), 1);
    EXPECT_EQ(Recordings::loadInterruptedSessionMarkers().first().recordingId, QStringLiteral("r2"));
    // The marker of r1 named this file, so its survival shows that the removal deletes the durable
    // copy but does not follow the path stored in the marker.
    EXPECT_TRUE(QFileInfo::exists(audio.fileName())) << "the session's own file is not the removal's business";
}

// The recording the window shows goes from the window too (another one shown stays), and a
// refused deletion is reported, with the backend's error under it, only by the production backend.
TEST_F(RecordingRemovalTest, TheWindowLetsGoOfItAndOnlyProductionRefusalsAreReported)
{
    SessionManager session;
    GlobalViewModel global(session);
    GlobalViewModel::setShared(&global);
    // Declared after global, so it runs before global is destroyed, also when a failing ASSERT
    // leaves the test early. The shared pointer is therefore never left pointing at a destroyed
    // object.
    const auto unshare = qScopeGuard([] { GlobalViewModel::setShared(nullptr); });
    Router &router = global.router();
    LoopbackErrorReports reports;
    // Looks through every report received so far for the exact message with this id. A body that
    // is not a JSON object parses to an empty object, whose message is an empty string, so it just
    // does not match.
    const auto reported = [&reports](const QString &id) {
        for (const HttpRequest &request : reports.server.requests()) {
            const QJsonObject report = QJsonDocument::fromJson(request.body).object();
            if (report[QStringLiteral("message")].toObject()[QStringLiteral("formatted")].toString().contains(
                        QStringLiteral("Error removing recording (%1)").arg(id)))
                return true;
        }
        return false;
    };
    auto model = makeModel();
    for (const char *id : {"shown", "other", "dev-refused", "prod-refused"})
        model->upsertRecording(makeServerRecording(QString::fromLatin1(id), removalBase));

    router.selectRecording(QStringLiteral("shown"), false);
    server.on("DELETE", QStringLiteral("/api/recording/shown"), HttpReply::json(200, R"({"data":true})"));
    // No callback is passed and nothing waits: the check that follows requires the selection to be
    // cleared during the call, not when the backend answers.
    model->removeRecording(QStringLiteral("shown"), false);
    EXPECT_FALSE(router.selectedRecordingId()) << "the window goes on showing a recording that is gone";

    // "other" is never removed. It is selected so that the refused removals of two different
    // recordings can be shown to leave the window alone.
    router.selectRecording(QStringLiteral("other"), false);
    server.on("DELETE", QStringLiteral("/api/recording/dev-refused"), HttpReply::json(400, errorBody(1002, "invalid_request", "No")));
    server.on("DELETE", QStringLiteral("/api/recording/prod-refused"), HttpReply::json(400, errorBody(1002, "invalid_request", "No")));

    // The development backend (here the same loopback server) refuses: nothing is reported.
    store.setValue(ApiSettings::devBaseURLKey, server.url(QStringLiteral("/api/")).toString());
    // Both settings have to be in place before the removal starts, because they decide which
    // backend the request goes to and whether a refusal is reported.
    store.setValue(ApiSettings::stagingEnvironmentKey, QStringLiteral("dev"));
    std::optional<bool> devOutcome;
    model->removeRecording(QStringLiteral("dev-refused"), false, {}, [&](bool done) { devOutcome = done; });
    ASSERT_TRUE(recordingsWaitUntil([&] { return devOutcome.has_value(); }));
    EXPECT_FALSE(*devOutcome);
    EXPECT_EQ(router.selectedRecordingId(), std::optional(QStringLiteral("other")));

    // Without the override the environment falls back to its default, which the following removal
    // expects to be treated as production.
    store.removeValue(ApiSettings::stagingEnvironmentKey);
    std::optional<bool> prodOutcome;
    model->removeRecording(QStringLiteral("prod-refused"), false, {}, [&](bool done) { prodOutcome = done; });
    ASSERT_TRUE(recordingsWaitUntil([&] { return prodOutcome.has_value(); }));
    EXPECT_FALSE(*prodOutcome);
    // The report is a request of its own and may arrive after the removal's callback, hence a
    // second wait.
    ASSERT_TRUE(recordingsWaitUntil([&] { return reported(QStringLiteral("prod-refused")); }));
    recordingsDrainEvents();
    // This is checked only after the later production report has arrived, so a report for the
    // earlier development refusal would have had time to show up too.
    EXPECT_FALSE(reported(QStringLiteral("dev-refused")));
    // Unlike reported(), this matches the id alone and hands back the report itself. With no match
    // it returns an empty object, so the final check fails cleanly instead of reading something
    // invalid.
    const auto reportOf = [&reports](const QString &id) {
        for (const HttpRequest &request : reports.server.requests()) {
            const QJsonObject report = QJsonDocument::fromJson(request.body).object();
            if (report[QStringLiteral("message")].toObject()[QStringLiteral("formatted")].toString().contains(id))
                return report;
        }
        return QJsonObject();
    };
    // The backend's own words travel with the report.
    EXPECT_TRUE(QJsonDocument(reportOf(QStringLiteral("prod-refused"))).toJson().contains("invalid_request"));
}
