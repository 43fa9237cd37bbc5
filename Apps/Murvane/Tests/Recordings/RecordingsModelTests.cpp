// The recordings model against a real SQLite cache and a loopback backend: list loading, edits with
// their rollbacks, loading one recording and the deletion guard.
#include "RecordingsTestSupport.h"

#include "../Support/EventCapturingTool.h"

// DataStoreService.h names sql::Database without including its header.
#include "MurvaneDataStore/SqliteDatabase.h"

#include "Murvane/Import/ImportViewModel.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/SessionManager.h"
#include "MurvaneDataStore/DataStoreService.h"
#include "MurvaneFeatureFlags/ClientSettingsValues.h"
#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <MurvaneTestSupport/RunTask.h>

#include <QSignalSpy>
#include <QTimer>
#include <QUuid>

using namespace murvane;
using namespace murvane::test;
using Recordings::Model;

namespace {

// The fixed UTC time behind all dates here. Some tests also start a fake clock at it, so the age
// of a recording is an exact number of seconds.
const QDateTime modelBase(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC);

// The entries go out in the order given and are not sorted, so a test can send them out of order
// and see the model sort them.
QByteArray recordingsPreviewsBody(const QList<QJsonObject> &previews)
{
    QJsonArray array;
    for (const QJsonObject &preview : previews)
        array.append(preview);
    return recordingsEnvelope(array);
}

// The body is made with the recording's own encode(), so what a test sets on the value is what the
// loopback backend sends.
QByteArray recordingsRecordingBody(const Authorized::MurvaneRecording &recording)
{
    return recordingsEnvelope(recording.encode());
}

// Each store belongs to a new random user, so it starts empty and never sees what another test
// cached.
std::shared_ptr<DataStoreService> recordingsFreshStore()
{
    return makeDataStoreService(QStringLiteral("user-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
}

// Lists the ids from the top row down, so comparing the result checks the order as well as which
// entries are present.
QStringList recordingsPreviewIds(const Model &model)
{
    QStringList ids;
    for (const Recordings::Preview *preview : model.previews()->meetingList->recordings())
        ids.append(preview->id());
    return ids;
}
} // namespace

// Only gives the suite its name; the loopback server, the client, the toast recorder and
// makeModel() are inherited.
class RecordingsModelTest : public RecordingsBackendTest
{
};

// The cached answer and the backend's each run the progress follow-ups after their merge; only the
// backend's goes to the copilot, before the caller hears of it.
TEST_F(RecordingsModelTest, LoadedRecordingsReachTheFollowUpsAndOnlyTheBackendsReachesTheCopilot)
{
    std::shared_ptr<DataStoreService> store = recordingsFreshStore();
    Authorized::MurvaneRecording cached = makeServerRecording(QStringLiteral("r1"), modelBase, 1);
    cached.title = QStringLiteral("Cached");
    // Waits until the value is saved, so the cache can answer as soon as the model asks.
    runTask(store->saveRecordingDetail(cached));
    Authorized::MurvaneRecording fresh = cached;
    fresh.version = 2;
    fresh.title = QStringLiteral("Fresh");
    server.on("GET", QStringLiteral("/api/recording/r1"),
              HttpReply::json(200, recordingsRecordingBody(fresh)).withDelay(300));
    auto log = std::make_shared<RecordingsFollowUpLog>();
    // One log is passed in both roles, so progress and copilot events end up in a single sequence
    // and their order relative to the callback can be checked.
    Model model(Model::Options{.api = &client, .dataStore = store, .progressFollowUps = log, .copilot = log});
    // The callback runs once for each answer, the cached and the fetched one, and notes the title
    // it was given.
    model.getRecording(QStringLiteral("r1"), Authorized::GetRecordingSource::details, false,
                       [&](Result<MurvaneModelsUI::Recording *> result) {
                           log->events.append(QStringLiteral("done:")
                                              + (result ? (*result)->title() : QStringLiteral("error")));
                       });
    ASSERT_TRUE(recordingsWaitUntil([&] { return log->events.size() == 5; }));
    // The cached answer gives a callback and then its progress follow-up. The backend's gives
    // copilot, callback and progress, so whoever is called back can count on the copilot having
    // the new content. There is no "copilot:Cached".
    EXPECT_EQ(log->events, (QStringList{"done:Cached", "progress:r1", "copilot:Fresh", "done:Fresh", "progress:r1"}));
}

// A loaded recording's list entry counts the topics and tasks of its notes and reads as settled,
// as the backend's entry said; its summary text stays when the notes give none.
TEST_F(RecordingsModelTest, ALoadedRecordingsEntryKeepsItsCountsTextAndSettledState)
{
    Authorized::MurvaneRecording recording = makeServerRecording(QStringLiteral("r1"), modelBase, 1);
    auto block = [](const QString &id, Authorized::MurvaneAnalysis::BlockKind kind, Authorized::MurvaneAnalysis::Content content) {
        Authorized::MurvaneAnalysis::Block b;
        b.id = id;
        b.kind = kind;
        b.content = std::move(content);
        return b;
    };
    using Content = Authorized::MurvaneAnalysis::Content;
    using Kind = Authorized::MurvaneAnalysis::BlockKind;
    // Two topic blocks and one task block; the list entry must come out with 2 topics and 1 task,
    // counted from the loaded notes.
    recording.summary = Authorized::MurvaneRecording::Summary{
            {block(QStringLiteral("t1"), Kind::topic, Content{Content::Topic{{{}, std::nullopt}}}),
             block(QStringLiteral("t2"), Kind::topic, Content{Content::Topic{{{}, std::nullopt}}}),
             block(QStringLiteral("k1"), Kind::task, Content{Content::Task{{QStringLiteral("Ship"), {}, {}, {}}}})}};
    server.on("GET", QStringLiteral("/api/recording/r1"), HttpReply::json(200, recordingsRecordingBody(recording)));
    // The store is new and empty, so no cached answer can set done before the backend has replied.
    Model model(Model::Options{.api = &client, .dataStore = recordingsFreshStore()});
    bool done = false;
    model.getRecording(QStringLiteral("r1"), Authorized::GetRecordingSource::details, false,
                       [&](Result<MurvaneModelsUI::Recording *>) { done = true; });
    ASSERT_TRUE(recordingsWaitUntil([&] { return done; }));
    // The entry's counts may be filled in after the callback, so they get a wait of their own. The
    // null check covers the time before the entry exists.
    ASSERT_TRUE(recordingsWaitUntil([&] {
        const Recordings::Preview *entry = model.previews()->meetingList->item(QStringLiteral("r1"));
        return entry && entry->topics() == 2 && entry->tasks() == 1;
    }));
    const Recordings::Preview *entry = model.previews()->meetingList->item(QStringLiteral("r1"));
    EXPECT_FALSE(entry->isEffectivelyProcessing());

    // Settled notes without a callout keep the entry's summary text, and notes that came back
    // empty do not read as still analysing.
    Authorized::MurvaneRecording plain = makeServerRecording(QStringLiteral("r2"), modelBase, 1);
    // One rich text block and no callout, so these notes offer no text from which a new summary
    // line could be taken.
    plain.summary = Authorized::MurvaneRecording::Summary{
            {block(QStringLiteral("p1"), Kind::rich_text, Content{Content::RichText{}})}};
    Authorized::MurvaneRecording empty = makeServerRecording(QStringLiteral("r3"), modelBase, 1);
    // The summary is present but has no blocks. That differs from an absent summary and must read
    // as finished, not as still being worked on.
    empty.summary = Authorized::MurvaneRecording::Summary{};
    for (const Authorized::MurvaneRecording &served : {plain, empty}) {
        server.on("GET", QStringLiteral("/api/recording/") + served.id, HttpReply::json(200, recordingsRecordingBody(served)));
        Recordings::Preview::Value listed;
        listed.id = served.id;
        listed.time = served.time;
        listed.progress = served.progress;
        listed.preview = QStringLiteral("Budget approved.");
        // The entry is listed with its text before the recording is loaded; without it there would
        // be nothing for the load to keep or overwrite.
        model.previews()->meetingList->insertSorted(new Recordings::Preview(listed));
        bool loaded = false;
        model.getRecording(served.id, Authorized::GetRecordingSource::details, false,
                           [&](Result<MurvaneModelsUI::Recording *>) { loaded = true; });
        ASSERT_TRUE(recordingsWaitUntil([&] { return loaded; }));
        const Recordings::Preview *row = model.previews()->meetingList->item(served.id);
        EXPECT_EQ(row->summaryPreview(), QStringLiteral("Budget approved.")) << served.id.toStdString();
        EXPECT_FALSE(row->isEffectivelyProcessing()) << served.id.toStdString();
    }
}

// An unfinished recording is watched at once and its polling starts 30 s later: a recent one (or
// one without a date) as recently uploaded, one older than the longest recording plus 15 minutes
// as reconciling; a finished or already watched one starts nothing, nor does a released model.
TEST(RecordingsFollowUps, UnfinishedRecordingsStartTheirPollingAfterThirtySeconds)
{
    FakeClock clock(modelBase);
    ManualScheduler scheduler(&clock);
    ScopedClock scopedClock(clock);
    // The clock and the scheduler are installed before the model is made, so the 30 seconds pass
    // only when the test calls advance().
    ScopedScheduler scopedScheduler(scheduler);
    auto log = std::make_shared<RecordingsFollowUpLog>();
    // Held by a pointer so that the model can be destroyed further down while a start is still
    // pending. It has neither a client nor a store, since only the follow-up log matters here.
    auto model = std::make_unique<Model>(Model::Options{.progressFollowUps = log});
    Authorized::MurvaneRecording::RecordingProgress running = recordingsDone();
    // Starting from a finished progress, the summary alone is put back in flight, which is enough
    // to make the recording unfinished.
    running.summary.status = Authorized::MurvaneRecording::StageStatus::inFlight;
    // Read from the settings rather than written out, so the age limit tested below follows the
    // configured maximum.
    const double longest = ClientSettings::recordingConfiguration().recording_max_duration;

    model->watchProcessingIfNeeded(QStringLiteral("recent"), running, modelBase.addSecs(-60));
    model->watchProcessingIfNeeded(QStringLiteral("undated"), running, std::nullopt);
    // The limit is the longest recording plus 900 seconds. At 901 the recording is past it and
    // reconciles; "edge" below, at exactly 900, still counts as recent.
    model->watchProcessingIfNeeded(QStringLiteral("old"), running, modelBase.addSecs(-qint64(longest) - 901));
    model->watchProcessingIfNeeded(QStringLiteral("edge"), running, modelBase.addSecs(-qint64(longest) - 900));
    model->watchProcessingIfNeeded(QStringLiteral("done"), recordingsDone(), modelBase.addSecs(-60));
    // "recent" and "old" are handed in a second time while already watched. Each must still give a
    // single start in the list below.
    model->watchProcessingIfNeeded(QStringLiteral("recent"), running, modelBase.addSecs(-60));
    model->watchProcessingIfNeeded(QStringLiteral("old"), running, modelBase.addSecs(-qint64(longest) - 901));
    // Checked before time has moved: the ids enter their sets at once, and only the polling waits.
    EXPECT_EQ(model->recentlyUploadedRecordings(), (QSet<QString>{"recent", "undated", "edge"}));
    EXPECT_EQ(model->ids(Model::IdSet::reconcilingRecordings), (QSet<QString>{"old"}));

    // 29 seconds and then 1 more pin the delay down: nothing may start early, and everything must
    // start at 30.
    scheduler.advance(29);
    EXPECT_TRUE(log->events.isEmpty());
    scheduler.advance(1);
    QStringList started = log->events;
    // All starts fall due at the same moment and their order is not part of the rule, so they are
    // sorted before comparing.
    started.sort();
    EXPECT_EQ(started, (QStringList{"recent:edge:45", "recent:recent:45", "recent:undated:45", "reconcile:old:0:45"}));

    log->events.clear();
    model->watchProcessingIfNeeded(QStringLiteral("later"), running, std::nullopt);
    // The start of "later" is still pending when the model goes. Advancing by 60 seconds, twice
    // the delay, would run it if it were not tied to the model's lifetime.
    model.reset();
    scheduler.advance(60);
    EXPECT_TRUE(log->events.isEmpty());
}

// A processing run that starts in the application (an upload that ended, a summary or transcript
// made again) is polled 30 s later, once: a second start while the first is followed adds no poll.
// Nothing else would ask the backend about the recording, so without the poll it stays in
// processing on screen until the next start.
TEST_F(RecordingsModelTest, ANewProcessingRunIsPolledOnceThirtySecondsLater)
{
    FakeClock clock(modelBase);
    ManualScheduler scheduler(&clock);
    ScopedClock scopedClock(clock);
    ScopedScheduler scopedScheduler(scheduler);
    // Every request gets the same finished recording at version 2, so the two kinds of remaking
    // succeed without a route for each of their paths.
    server.setFallback([](const HttpRequest &) {
        return HttpReply::json(200, recordingsRecordingBody(makeServerRecording(QStringLiteral("r1"), modelBase, 2)));
    });
    struct Start
    {
        const char *name;
        // Starts one run on the model and calls the function it is given once that start has been
        // answered.
        std::function<void(Model &, std::function<void(bool)>)> run;
    };
    // followProcessing() takes no callback, so that case reports for itself. All three can then be
    // awaited in the same way.
    const QList<Start> starts{
            {"upload ended", [](Model &m, auto done) {
                 m.followProcessing(QStringLiteral("r1"));
                 done(true);
             }},
            {"summary made again",
             [](Model &m, auto done) { m.reanalyseRecording(QStringLiteral("r1"), {}, {}, {}, {}, {}, done); }},
            {"transcript made again",
             [](Model &m, auto done) { m.reanalyseTranscription(QStringLiteral("r1"), {}, {}, {}, done); }},
    };
    for (const Start &start : starts) {
        SCOPED_TRACE(start.name);
        auto log = std::make_shared<RecordingsFollowUpLog>();
        auto model = makeModel(nullptr, log);
        int answered = 0;
        start.run(*model, [&](bool) { ++answered; });
        // The same run is started again while the first is being followed, which must not schedule
        // another poll.
        start.run(*model, [&](bool) { ++answered; });
        ASSERT_TRUE(recordingsWaitUntil([&] { return answered == 2; }));
        EXPECT_EQ(model->recentlyUploadedRecordings(), QSet<QString>{QStringLiteral("r1")});
        // Time is moved only after both starts were answered, so a poll scheduled by either one
        // would be due by the end of these 30 seconds.
        scheduler.advance(29);
        // Filtered by prefix because the log also takes other events, such as the progress
        // follow-up that comes after a merge.
        EXPECT_TRUE(log->events.filter(QStringLiteral("recent:")).isEmpty());
        scheduler.advance(1);
        EXPECT_EQ(log->events.filter(QStringLiteral("recent:")), QStringList{QStringLiteral("recent:r1:45")});
    }
}

TEST_F(RecordingsModelTest, LoadsTheListFromAnEmptyCacheAndKeepsIt)
{
    // The entries are sent as a, c, b while their dates rank c, b, a, so the expected order can
    // only come from the model's own sorting.
    server.on("GET", QStringLiteral("/api/recording/preview"),
              HttpReply::json(200,
                              recordingsPreviewsBody({previewJson(QStringLiteral("a"), modelBase),
                                                      previewJson(QStringLiteral("c"), modelBase.addDays(2)),
                                                      previewJson(QStringLiteral("b"), modelBase.addDays(1))})));
    // The test keeps its own hold on the store so that it can read back what the model saved
    // there.
    std::shared_ptr<DataStoreService> store = recordingsFreshStore();
    auto model = makeModel(store);
    model->loadPreviews();
    ASSERT_TRUE(recordingsWaitUntil([&] {
        return recordingsPreviewIds(*model)
                == QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")};
    })) << recordingsPreviewIds(*model).join(u',').toStdString();
    // The backend's list reached the cache.
    ASSERT_TRUE(recordingsWaitUntil([&] { return runTask(store->loadRecordingPreviews()).size() == 3; }));
}

// The first page's recordings still in processing are followed (the sample's in-flight ones were
// never polled when only the list view model's pages watched them).
TEST_F(RecordingsModelTest, TheFirstPagesRecordingsInProcessingAreFollowed)
{
    // With the clock held at modelBase, "running" is exactly 300 seconds old and clearly belongs
    // to the recent recordings.
    FakeClock clock(modelBase);
    ScopedClock scopedClock(clock);
    QJsonObject running = previewJson(QStringLiteral("running"), modelBase.addSecs(-300));
    Authorized::MurvaneRecording::RecordingProgress inFlight = recordingsDone();
    inFlight.summary.status = Authorized::MurvaneRecording::StageStatus::inFlight;
    // Inserting under an existing key replaces its value, so the finished progress is swapped for
    // one whose summary is in flight.
    running.insert(QStringLiteral("progress"), inFlight.encode());
    server.on("GET", QStringLiteral("/api/recording/preview"),
              HttpReply::json(200, recordingsPreviewsBody({running, previewJson(QStringLiteral("done"), modelBase)})));
    auto log = std::make_shared<RecordingsFollowUpLog>();
    Model model(Model::Options{.api = &client, .toasts = toasts, .progressFollowUps = log});
    model.loadPreviews();
    ASSERT_TRUE(recordingsWaitUntil([&] { return !model.recentlyUploadedRecordings().isEmpty(); }));
    ASSERT_TRUE(recordingsWaitUntil([&] { return model.previews()->meetingList->count() == 2; }));
    // The finished entry sits in the same page but must not be followed. The wait on the count
    // above makes sure it was merged before this is checked.
    EXPECT_EQ(model.recentlyUploadedRecordings(), QSet<QString>{QStringLiteral("running")});
}

// A restored session: the list view model's first page lands while the model's own merge of the
// backend's first page is still running in slices and drops the rest of it. The recording still in
// processing is followed all the same (it was never polled when the follow-up waited for the end of
// the merge).
TEST_F(RecordingsModelTest, ARecordingInProcessingIsFollowedWhenALaterMergeOvertakesTheFirstPage)
{
    // Fixes the age of "running" at 30 seconds, so it counts as recent whenever the test runs.
    FakeClock clock(modelBase);
    ScopedClock scopedClock(clock);
    QList<QJsonObject> entries;
    // Enough entries that the merge cannot finish in its first slice. They are dated from 60
    // seconds back, so "running", 30 seconds back, is the newest although it is sent last.
    for (int at = 0; at < 5000; ++at)
        entries.append(previewJson(QStringLiteral("r%1").arg(at), modelBase.addSecs(-60 - at)));
    QJsonObject running = previewJson(QStringLiteral("running"), modelBase.addSecs(-30));
    Authorized::MurvaneRecording::RecordingProgress inFlight = recordingsDone();
    inFlight.summary.status = Authorized::MurvaneRecording::StageStatus::inFlight;
    running.insert(QStringLiteral("progress"), inFlight.encode());
    entries.append(running);
    server.on("GET", QStringLiteral("/api/recording/preview"), HttpReply::json(200, recordingsPreviewsBody(entries)));
    auto log = std::make_shared<RecordingsFollowUpLog>();
    Model model(Model::Options{.api = &client, .toasts = toasts, .progressFollowUps = log});
    // The first rows of the first slice arrive: the list view model's first page (the newest
    // entry alone) lands before the next slice.
    Recordings::List<Recordings::Preview> *list = model.previews()->meetingList;
    const QList<Authorized::RecordingPreview> page{
            json::decode<Authorized::RecordingPreview>(QJsonDocument(running).toJson())};
    // Holds the row count after the first insert and also serves as the sign that the handler has
    // already run.
    std::optional<int> firstSlice;
    bool overtaken = false;
    QObject::connect(list, &QAbstractItemModel::rowsInserted, list, [&] {
        if (firstSlice)
            return;
        firstSlice = list->count();
        // Put off to the next turn of the event loop: replacing the rows straight from
        // rowsInserted would change the list in the middle of the merge that sent the signal.
        QTimer::singleShot(0, list, [&] {
            list->replaceWithFirstPage(page);
            overtaken = true;
        });
    });
    model.loadPreviews();
    ASSERT_TRUE(recordingsWaitUntil([&] { return overtaken; }));
    // Guards the setup. Had all 5001 entries gone in at once, there would have been no unfinished
    // merge to overtake and the rest would prove nothing.
    EXPECT_LT(qsizetype(*firstSlice), entries.size()) << "the merge ran in one slice: nothing was overtaken";
    // The rest of the first merge was dropped: the page stands.
    QCoreApplication::processEvents();
    // Only the page's one entry may be left; a slice still running from the dropped merge would
    // have added rows again.
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(model.recentlyUploadedRecordings(), QSet<QString>{QStringLiteral("running")});
}

TEST_F(RecordingsModelTest, WarmCacheShowsFirstAndTheSlowBackendReplacesItInPlace)
{
    std::shared_ptr<DataStoreService> store = recordingsFreshStore();
    QList<Authorized::RecordingPreview> cached;
    // Offsets in seconds from modelBase. Newest first, the cached list reads gone (3), a (2), b
    // (1).
    const QList<std::pair<QString, int>> entries{
            {QStringLiteral("a"), 2}, {QStringLiteral("b"), 1}, {QStringLiteral("gone"), 3}};
    for (const auto &[id, offset] : entries)
        cached.append(json::decode<Authorized::RecordingPreview>(
                QJsonDocument(previewJson(id, modelBase.addSecs(offset))).toJson()));
    // Saved before the model exists, so its first load finds a filled cache.
    runTask(store->saveRecordingPreviews(cached));

    bool released = false;
    server.on("GET", QStringLiteral("/api/recording/preview"), [&](const HttpRequest &) {
        // Answers only after the cached list was shown.
        return HttpReply::json(200,
                               recordingsPreviewsBody({previewJson(QStringLiteral("a"), modelBase.addSecs(2), 2,
                                                                   QStringLiteral("Renamed")),
                                                       previewJson(QStringLiteral("b"), modelBase.addSecs(1)),
                                                       previewJson(QStringLiteral("new"), modelBase.addDays(1))}))
                .withDelay(released ? 0 : 300);
    });
    auto model = makeModel(store);
    // Attached before the first load, so neither the cached list nor the one that replaces it may
    // arrive as a reset.
    QSignalSpy reset(model->previews()->meetingList, &QAbstractItemModel::modelReset);
    model->loadPreviews();
    const QStringList cachedIds{QStringLiteral("gone"), QStringLiteral("a"), QStringLiteral("b")};
    const QStringList fetchedIds{QStringLiteral("new"), QStringLiteral("a"), QStringLiteral("b")};
    // Either state ends the wait. If the backend came first, the next check then says so at once
    // instead of the wait running out without a reason.
    ASSERT_TRUE(recordingsWaitUntil([&] {
        const QStringList shown = recordingsPreviewIds(*model);
        return shown == cachedIds || shown == fetchedIds;
    }));
    EXPECT_EQ(recordingsPreviewIds(*model), cachedIds) << "the cache answered after the backend";
    // The row object from the cached list, kept to show that the backend's list updates this same
    // object, so whoever holds it keeps a current one.
    Recordings::Preview *a = model->previews()->meetingList->item(QStringLiteral("a"));
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(recordingsWaitUntil([&] { return recordingsPreviewIds(*model) == fetchedIds; }));
    // The same object, renamed in place; the gone entry removed, the new one inserted.
    EXPECT_EQ(model->previews()->meetingList->item(QStringLiteral("a")), a);
    EXPECT_EQ(a->title(), QStringLiteral("Renamed"));
    EXPECT_EQ(recordingsPreviewIds(*model),
              (QStringList{QStringLiteral("new"), QStringLiteral("a"), QStringLiteral("b")}));
    // The change from the cached list to the fetched one has to come as single inserts, removals
    // and changes, which lets a view keep its place.
    EXPECT_EQ(reset.count(), 0);
}

TEST_F(RecordingsModelTest, DeletedRecordingStaysGoneWhenARefreshBringsItBack)
{
    server.on("GET", QStringLiteral("/api/recording/preview"),
              HttpReply::json(200,
                              recordingsPreviewsBody({previewJson(QStringLiteral("a"), modelBase),
                                                      previewJson(QStringLiteral("doomed"), modelBase.addDays(1))})));
    auto model = makeModel();
    // Puts the id into the set directly, which gives the state of a running deletion without any
    // request to the backend.
    model->insertId(Model::IdSet::recordingsToRemove, QStringLiteral("doomed"));
    model->loadPreviews();
    ASSERT_TRUE(recordingsWaitUntil([&] { return recordingsPreviewIds(*model) == QStringList{QStringLiteral("a")}; }))
            << recordingsPreviewIds(*model).join(u',').toStdString();
    bool dropped = false;
    // The last argument is called when the recording is refused. It has run by the next line, so
    // the refusal happens during the call.
    model->upsertRecording(makeServerRecording(QStringLiteral("doomed"), modelBase), {}, [&] { dropped = true; });
    EXPECT_TRUE(dropped);
    EXPECT_FALSE(model->recordingList()->contains(QStringLiteral("doomed")));
}

TEST_F(RecordingsModelTest, StarTogglesApplyOnlyTheNewestAnswer)
{
    Authorized::MurvaneRecording recording = makeServerRecording(QStringLiteral("r1"), modelBase);
    auto model = makeModel();
    model->upsertRecording(recording);
    Authorized::MurvaneRecording starred = recording;
    starred.starred = true;
    Authorized::MurvaneRecording unstarred = recording;
    unstarred.starred = false;
    // The first answer (starred) comes late, after the second toggle's answer.
    server.on("PUT", QStringLiteral("/api/recording/r1"),
              QList<HttpReply>{HttpReply::json(200, recordingsRecordingBody(starred)).withDelay(300),
                               HttpReply::json(200, recordingsRecordingBody(unstarred))});
    model->toggleStar(QStringLiteral("r1"), true);
    // Both toggles go out before any answer. They get the sequence numbers 1 and 2, and an answer
    // counts only if its number is still the newest.
    model->toggleStar(QStringLiteral("r1"), false);
    ASSERT_TRUE(recordingsWaitUntil([&] { return server.requestCount() == 2; }));
    // Longer than the 300 ms by which the first answer is held back, so "starred" has arrived by
    // now and must have been ignored.
    spinFor(600);
    EXPECT_EQ(model->starToggleSeq().value(QStringLiteral("r1")), 2);
    EXPECT_FALSE(model->recordingList()->item(QStringLiteral("r1"))->starred());
    // The star is kept in the recording and in its list entry, and a late answer must change
    // neither.
    EXPECT_FALSE(model->previews()->meetingList->item(QStringLiteral("r1"))->starred());
}

TEST_F(RecordingsModelTest, FailedStarTogglesRollBackOnlyTheNewest)
{
    auto model = makeModel();
    model->upsertRecording(makeServerRecording(QStringLiteral("r1"), modelBase));
    server.on("PUT", QStringLiteral("/api/recording/r1"), HttpReply::json(500, errorBody(1000, "internal")));
    model->toggleStar(QStringLiteral("r1"), true);
    model->toggleStar(QStringLiteral("r1"), false);
    // Three toggles, on, off and on, all fail. Rolling back the first or the second would
    // overwrite a newer choice, so only number 3 is undone, back to the unstarred state before it.
    model->toggleStar(QStringLiteral("r1"), true);
    ASSERT_TRUE(recordingsWaitUntil([&] { return server.requestCount() == 3; }));
    // The requests have been received, but their failures may still be on the way back; this
    // leaves time for all three to be handled.
    spinFor(300);
    EXPECT_EQ(model->starToggleSeq().value(QStringLiteral("r1")), 3);
    EXPECT_FALSE(model->recordingList()->item(QStringLiteral("r1"))->starred());
}

TEST_F(RecordingsModelTest, EachStarToggleIsTrackedWithItsDirection)
{
    auto tool = std::make_shared<EventCapturingTool>();
    // Replaces the shared tracker so that events end up in tool. It is taken out again before the
    // checks, so an ASSERT that fails there cannot leave it in place for later tests.
    AnalyticsTracker::setShared(std::make_shared<AnalyticsTracker>(std::vector<std::shared_ptr<AnalyticsTool>>{tool}, true));
    auto model = makeModel();
    server.on("PUT", QStringLiteral("/api/recording/r1"), HttpReply::json(500, errorBody(1000, "internal")));
    // Tracked before the request, whatever its outcome and whether the recording is listed.
    model->toggleStar(QStringLiteral("r1"), true);
    model->toggleStar(QStringLiteral("r1"), false);
    AnalyticsTracker::setShared(nullptr);
    const auto events = tool->snapshot();
    // Asserted first, because the loop reads entries 0 and 1 by index.
    ASSERT_EQ(events.size(), 2);
    const QStringList actions{QStringLiteral("enable"), QStringLiteral("disable")};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events.at(i).first, QStringLiteral("app_recording"));
        const QVariantMap &properties = events.at(i).second;
        EXPECT_EQ(properties.value(QStringLiteral("meta.info")), QStringLiteral("Toggle Star"));
        EXPECT_EQ(properties.value(QStringLiteral("meta.introduced_in")), QStringLiteral("3.1.0"));
        EXPECT_EQ(properties.value(QStringLiteral("feature")), QStringLiteral("recording_edit"));
        EXPECT_EQ(properties.value(QStringLiteral("screen")), QStringLiteral("recordings"));
        EXPECT_EQ(properties.value(QStringLiteral("placement")), QStringLiteral("recordings"));
        EXPECT_EQ(properties.value(QStringLiteral("action")), actions.at(i));
        EXPECT_EQ(properties.value(QStringLiteral("recording_id")), QStringLiteral("r1"));
        EXPECT_EQ(properties.value(QStringLiteral("metadata")), QStringLiteral("star"));
    }
    // Tracking does not stand in for the edit itself: both toggles must still reach the backend.
    ASSERT_TRUE(recordingsWaitUntil([&] { return server.requestCount() == 2; }));
}

TEST_F(RecordingsModelTest, MoveRollsBackOnEveryKindOfFailure)
{
    struct Case
    {
        const char *name;
        HttpReply reply;
        // Whether the move holds. It decides the callback's answer, the folder expected at the end
        // and the toast.
        bool stands;
    };
    // What the backend sends on success: the same recording, already in f1.
    Authorized::MurvaneRecording moved = makeServerRecording(QStringLiteral("r1"), modelBase);
    moved.folderId = QStringLiteral("f1");
    const QList<Case> cases{
            {"success", HttpReply::json(200, recordingsRecordingBody(moved)), true},
            {"error body", HttpReply::json(400, errorBody(1002, "invalid_request", "Folder is gone")), false},
            {"quiet server code", HttpReply::empty(503), false},
            {"dropped connection", HttpReply::closeWithoutAnswer(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        toasts->toasts.clear();
        Authorized::MurvaneRecording original = makeServerRecording(QStringLiteral("r1"), modelBase);
        // Starts in f0 rather than in no folder, so a rollback has to restore the old folder and
        // cannot pass by just clearing it.
        original.folderId = QStringLiteral("f0");
        auto model = makeModel();
        model->upsertRecording(original);
        server.on("PUT", QStringLiteral("/api/recording/r1"), c.reply);
        std::optional<bool> outcome;
        QSignalSpy folderContents(model.get(), &Model::folderContentsChanged);
        model->moveRecording(QStringLiteral("r1"), QStringLiteral("f1"), true, [&](bool stood) { outcome = stood; });
        // Checked before any answer can arrive: the entry shows the new folder at once, and the
        // failing cases later take that back.
        EXPECT_EQ(model->previews()->meetingList->item(QStringLiteral("r1"))->folderId(), QStringLiteral("f1"));
        ASSERT_TRUE(recordingsWaitUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(*outcome, c.stands);
        // One signal for each move, whether it holds or is rolled back, so a folder view does not
        // reload twice.
        EXPECT_EQ(folderContents.count(), 1);
        const QString expectedFolder = c.stands ? QStringLiteral("f1") : QStringLiteral("f0");
        EXPECT_EQ(model->previews()->meetingList->item(QStringLiteral("r1"))->folderId(), expectedFolder);
        // The recording and its list entry each carry a folder, and a rollback that reached only
        // one would leave the two in disagreement.
        EXPECT_EQ(model->recordingList()->item(QStringLiteral("r1"))->folderId(), expectedFolder);
        ASSERT_EQ(toasts->toasts.size(), 1);
        EXPECT_EQ(toasts->toasts.first().title,
                  c.stands ? QStringLiteral("Added to folder") : QStringLiteral("Failed to update 💔"));
    }
}

TEST_F(RecordingsModelTest, GetRecordingAnswersFromCacheThenFromTheBackend)
{
    std::shared_ptr<DataStoreService> store = recordingsFreshStore();
    Authorized::MurvaneRecording cached = makeServerRecording(QStringLiteral("r1"), modelBase, 1);
    cached.title = QStringLiteral("Cached");
    runTask(store->saveRecordingDetail(cached));
    Authorized::MurvaneRecording fresh = cached;
    // Higher than the cached version 1, so the backend's answer replaces the cached one when it
    // arrives after 300 ms.
    fresh.version = 2;
    fresh.title = QStringLiteral("Fresh");
    server.on("GET", QStringLiteral("/api/recording/r1"),
              HttpReply::json(200, recordingsRecordingBody(fresh)).withDelay(300));
    auto model = makeModel(store);
    QStringList answers;
    // Called once with the cached recording and again with the fetched one, so a caller must
    // expect more than one answer.
    model->getRecording(QStringLiteral("r1"), Authorized::GetRecordingSource::details, true,
                        [&](Result<MurvaneModelsUI::Recording *> result) {
                            answers.append(result ? (*result)->title() : QStringLiteral("error"));
                        });
    ASSERT_TRUE(recordingsWaitUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers, (QStringList{QStringLiteral("Cached"), QStringLiteral("Fresh")}));
    // The list ends with the fetched version, which shows that the second answer was merged and
    // not only passed to the callback.
    EXPECT_EQ(model->recordingList()->item(QStringLiteral("r1"))->version(), 2);
    // "withChat" true asks the backend with the value false.
    EXPECT_EQ(server.requests().first().query.queryItemValue(QStringLiteral("withChat")), QStringLiteral("false"));
}

TEST_F(RecordingsModelTest, AnAnswerTheBackendAlreadyGaveIsNeverReplacedByTheCache)
{
    std::shared_ptr<DataStoreService> store = recordingsFreshStore();
    Authorized::MurvaneRecording cached = makeServerRecording(QStringLiteral("r1"), modelBase, 1);
    cached.title = QStringLiteral("Cached");
    runTask(store->saveRecordingDetail(cached));
    // Version 3 against the cached 1 leaves no doubt which of the two is newer.
    Authorized::MurvaneRecording fresh = makeServerRecording(QStringLiteral("r1"), modelBase, 3);
    fresh.title = QStringLiteral("Fresh");
    server.on("GET", QStringLiteral("/api/recording/r1"), HttpReply::json(200, recordingsRecordingBody(fresh)));
    auto model = makeModel(store);
    // A first load puts the backend's answer in place; a second one may get the cache's late.
    bool done = false;
    // done turns true only for version 3, so a first answer from the cache at version 1 does not
    // end the wait.
    model->getRecording(
            QStringLiteral("r1"), Authorized::GetRecordingSource::sync, false,
            [&](Result<MurvaneModelsUI::Recording *> result) { done = result && (*result)->version() == 3; });
    ASSERT_TRUE(recordingsWaitUntil([&] { return done; }));
    model->getRecording(QStringLiteral("r1"), Authorized::GetRecordingSource::sync, false);
    recordingsWaitUntil([&] { return server.requestCount() == 2; });
    // Gives a late cached answer of the second load time to arrive; it must not bring back the
    // older title.
    spinFor(300);
    EXPECT_EQ(model->recordingList()->item(QStringLiteral("r1"))->title(), QStringLiteral("Fresh"));
    EXPECT_EQ(model->recordingList()->item(QStringLiteral("r1"))->version(), 3);
}

TEST_F(RecordingsModelTest, NotFoundRemovesTheRecordingEverywhere)
{
    auto model = makeModel();
    model->upsertRecording(makeServerRecording(QStringLiteral("r1"), modelBase));
    // Marks the recording as followed, to check that a 404 also ends the following and not only
    // the listing.
    model->insertId(Model::IdSet::recentlyUploadedRecordings, QStringLiteral("r1"));
    server.on("GET", QStringLiteral("/api/recording/r1"), HttpReply::json(404, errorBody(1001, "entity_not_found")));
    // Read after the setup, so the comparison below counts only the changes made by the failed
    // load.
    const int version = model->previewContentVersion();
    std::optional<bool> failed;
    model->getRecording(QStringLiteral("r1"), Authorized::GetRecordingSource::sync, false,
                        [&](Result<MurvaneModelsUI::Recording *> result) { failed = !result; });
    ASSERT_TRUE(recordingsWaitUntil([&] { return failed.has_value(); }));
    EXPECT_TRUE(*failed);
    EXPECT_FALSE(model->recordingList()->contains(QStringLiteral("r1")));
    EXPECT_FALSE(model->previews()->meetingList->contains(QStringLiteral("r1")));
    // Raised by exactly one, although the recording leaves several places at once.
    EXPECT_EQ(model->previewContentVersion(), version + 1);
    EXPECT_FALSE(model->recentlyUploadedRecordings().contains(QStringLiteral("r1")));
}

TEST_F(RecordingsModelTest, RefusedLoadsNeverReachTheBackend)
{
    bool unlocked = false;
    // The lambda refers to the local variable, so the test can unlock the laptop later without
    // building another model.
    auto model = std::make_unique<Model>(Model::Options{.api = &client, .isLaptopUnlocked = [&] { return unlocked; }});
    QStringList errors;
    // A successful load would add an empty string, so it shows up in the comparison below instead
    // of passing unseen.
    const auto collect = [&](Result<MurvaneModelsUI::Recording *> result) {
        errors.append(result ? QString() : result.error().failureReason().plainText());
    };
    model->insertId(Model::IdSet::recordingsToRemove, QStringLiteral("r1"));
    // Two reasons to refuse hold at once here, the lock and the running deletion. The first
    // message expected is the lock's, so the lock is checked before the id; with the lock gone,
    // the deletion is named.
    model->getRecording(QStringLiteral("r1"), Authorized::GetRecordingSource::sync, false, collect);
    unlocked = true;
    model->getRecording(QStringLiteral("r1"), Authorized::GetRecordingSource::sync, false, collect);
    // An id made up locally is unknown to the backend, so asking for it is pointless. The refusal
    // also takes it out of the recently uploaded set, which ends any following of it.
    model->insertId(Model::IdSet::recentlyUploadedRecordings, QStringLiteral("x_local_id_42"));
    model->getRecording(QStringLiteral("x_local_id_42"), Authorized::GetRecordingSource::sync, false, collect);
    // Compared without waiting, so all three refusals must call back during the call itself.
    EXPECT_EQ(errors,
              (QStringList{QStringLiteral("Laptop locked, skipping the getRecording request"),
                           QStringLiteral("Recording is being deleted"),
                           QStringLiteral("Trying to loading recording with localId: x_local_id_42")}));
    EXPECT_FALSE(model->recentlyUploadedRecordings().contains(QStringLiteral("x_local_id_42")));
    // Lets queued work run before the count is checked, so a request that was merely postponed
    // would be seen.
    recordingsDrainEvents();
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(RecordingsModelTest, AFinishedBackgroundImportIsAnnouncedOnceWithAnOpenAction)
{
    using S = Authorized::MurvaneRecording::StageStatus;
    SessionManager session;
    GlobalViewModel global(session);
    // The toast's action finds the router through the shared view model, so this has to be set
    // before the action runs.
    GlobalViewModel::setShared(&global);
    auto model = makeModel();
    // Only ids in this set are announced. A recording that nobody imported in the background would
    // give no toast.
    model->insertId(Model::IdSet::backgroundImportAwaitingAnalysis, QStringLiteral("r1"));

    struct Step
    {
        const char *name;
        Authorized::MurvaneRecording::RecordingProgress progress;
        int toasts; // toasts shown so far
    };
    // A failed summary still ends the run, so the second step announces the note. That also takes
    // the id out of the set, which is why the third step, although finished too, leaves the count
    // at 1.
    const QList<Step> steps{
            {"transcript running", recordingsProgress(S::completed, S::inFlight, S::notStarted, 40), 0},
            {"ended, summary failed", recordingsProgress(S::completed, S::completed, S::failed, 100), 1},
            {"merged again", recordingsDone(), 1},
    };
    int version = 1;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        // Each step has a higher version than the last, so none is turned away as an older copy.
        Authorized::MurvaneRecording recording = makeServerRecording(QStringLiteral("r1"), modelBase, version++);
        recording.title = QStringLiteral("Imported <i>call</i>");
        recording.progress = step.progress;
        model->upsertRecording(recording);
        // Read directly after the merge: the toast is shown during upsertRecording and not at some
        // later turn.
        EXPECT_EQ(toasts->toasts.size(), step.toasts);
    }
    ASSERT_EQ(toasts->toasts.size(), 1);
    const RecordedToast toast = toasts->toasts.first();
    EXPECT_EQ(toast.style, Recordings::ToastStyle::success);
    EXPECT_EQ(toast.title, QStringLiteral("Your note is ready"));
    // The title reaches the message unchanged, with its angle brackets, so it is neither stripped
    // nor escaped on the way to the toast.
    EXPECT_EQ(toast.message, QStringLiteral("Imported <i>call</i>"));
    EXPECT_FALSE(model->ids(Model::IdSet::backgroundImportAwaitingAnalysis).contains(QStringLiteral("r1")));
    ASSERT_TRUE(toast.primaryAction.has_value());
    EXPECT_EQ(toast.primaryAction->title, QStringLiteral("Open"));

    // Starts from another section, so that finding "notes" selected afterwards is the work of the
    // action.
    global.router().setSelectedSidebarSection(SidebarSection::home);
    toast.primaryAction->handler();
    EXPECT_TRUE(recordingsWaitUntil([&] { return global.router().selectedRecordingId() == QStringLiteral("r1"); }));
    EXPECT_EQ(global.router().selectedSidebarSection(), SidebarSection::notes);
    // global is a local object, so the shared pointer has to be cleared before the test returns.
    GlobalViewModel::setShared(nullptr);
}

namespace {
// An import flow that notes every recording it was told about.
class RecordingsImportLog final : public ImportViewModel
{
public:
    // Writes one line for each call, such as "r1|Meeting r1". An absent title becomes "-", which
    // keeps it apart from an empty one.
    void resolveIfWaitingOnFinalize(const QString &recordingId, const std::optional<QString> &title) override
    {
        calls.append(recordingId + QLatin1Char('|') + title.value_or(QStringLiteral("-")));
    }
    QStringList calls;
};
} // namespace

TEST_F(RecordingsModelTest, AnEndedRecordingWakesTheWaitingImports)
{
    using S = Authorized::MurvaneRecording::StageStatus;
    using Progress = Authorized::MurvaneRecording::RecordingProgress;
    SessionManager session;
    GlobalViewModel global(session);
    GlobalViewModel::setShared(&global);
    // The transcript was skipped at first and is now being analysed again. The second value below
    // differs from this one only in that the new analysis is completed.
    Progress skippedReanalysing = recordingsProgress(S::completed, S::skipped, S::inFlight, 50);
    skippedReanalysing.transcript.reanalysis = Authorized::MurvaneRecording::ReanalysisState{S::inFlight, 10};
    Progress skippedReanalysed = skippedReanalysing;
    (*skippedReanalysed.transcript.reanalysis).status = S::completed;
    struct Case
    {
        const char *name;
        Progress progress;
        bool wakes;
    };
    // An import waits until the transcript is settled, not until everything is. Failed or skipped
    // is enough even with the summary in flight, and so is a failed recording. A new analysis
    // still in flight holds it back, since a skipped transcript may yet get its text.
    const QList<Case> cases{
            {"all stages completed", recordingsDone(), true},
            {"ended with a failed summary", recordingsProgress(S::completed, S::completed, S::failed, 100), true},
            {"recording failed", recordingsProgress(S::failed, S::notStarted, S::notStarted), true},
            {"transcript failed, summary running", recordingsProgress(S::completed, S::failed, S::inFlight), true},
            {"transcript skipped, summary running", recordingsProgress(S::completed, S::skipped, S::inFlight), true},
            {"transcript skipped and re-analysed", skippedReanalysed, true},
            {"transcript skipped but being re-analysed", skippedReanalysing, false},
            {"transcript running", recordingsProgress(S::completed, S::inFlight, S::notStarted, 40), false},
            {"not started", recordingsProgress(S::notStarted, S::notStarted, S::notStarted), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The two places a waiting import can be registered, the global view model and the current
        // upload, get a log each, so both are shown to be told.
        auto background = std::make_shared<RecordingsImportLog>();
        auto uploading = std::make_shared<RecordingsImportLog>();
        global.setBackgroundImport(background);
        ImportViewModel::setCurrentUpload(uploading);
        auto model = makeModel();
        Authorized::MurvaneRecording recording = makeServerRecording(QStringLiteral("r1"), modelBase);
        recording.progress = c.progress;
        model->upsertRecording(recording);
        // "Meeting r1" is the title that makeServerRecording gives by itself.
        const QStringList expected = c.wakes ? QStringList{QStringLiteral("r1|Meeting r1")} : QStringList{};
        EXPECT_EQ(background->calls, expected);
        EXPECT_EQ(uploading->calls, expected);
        // No import toast: nothing waited for its analysis.
        EXPECT_TRUE(toasts->toasts.isEmpty());
    }

    // One flow named twice is told twice; an untitled recording passes no title; a released upload
    // flow is not told; a recording being deleted wakes nobody.
    auto flow = std::make_shared<RecordingsImportLog>();
    // The same object is registered in both places. Nothing removes duplicates, so it is told once
    // for each.
    global.setBackgroundImport(flow);
    ImportViewModel::setCurrentUpload(flow);
    auto model = makeModel();
    Authorized::MurvaneRecording untitled = makeServerRecording(QStringLiteral("r2"), modelBase);
    untitled.title.reset();
    model->upsertRecording(untitled);
    EXPECT_EQ(flow->calls, (QStringList{QStringLiteral("r2|-"), QStringLiteral("r2|-")}));
    // The background registration is given up first. After flow.reset() nobody holds the object
    // any more and currentUpload() is null, so registering an upload does not keep it alive.
    global.setBackgroundImport(nullptr);
    flow.reset();
    EXPECT_EQ(ImportViewModel::currentUpload(), nullptr);
    // With no flow registered anywhere, a finished recording must be merged without anyone to
    // tell.
    model->upsertRecording(makeServerRecording(QStringLiteral("r3"), modelBase));

    auto waiting = std::make_shared<RecordingsImportLog>();
    global.setBackgroundImport(waiting);
    // A recording being deleted is refused before the imports are told, so the log stays empty
    // although its progress is finished.
    model->insertId(Model::IdSet::recordingsToRemove, QStringLiteral("r4"));
    model->upsertRecording(makeServerRecording(QStringLiteral("r4"), modelBase));
    EXPECT_TRUE(waiting->calls.isEmpty());
    // The counterpart to r4: the same flow is told of a recording that is not being deleted, so
    // the silence before was not for want of a registration.
    model->upsertRecording(makeServerRecording(QStringLiteral("r5"), modelBase));
    EXPECT_EQ(waiting->calls, QStringList{QStringLiteral("r5|Meeting r5")});
    global.setBackgroundImport(nullptr);
    // Cleared while global still exists, so no later test reaches a destroyed object through the
    // shared pointer.
    GlobalViewModel::setShared(nullptr);
}
