// The notes browser's list model against a scripted backend on 127.0.0.1: paging through a long
// list, the window's growth and slide, refreshes racing older pages, search answers out of order,
// folders, and the loading flags that must not swallow a refresh.
#include "Murvane/Recordings/RecordingsViewModel.h"

#include "RecordingsTestSupport.h"

#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QJsonArray>
#include <QLocale>

namespace murvane::test {
namespace {

using Recordings::Preview;
using Recordings::ViewModel;
using RecordingPreview = Authorized::RecordingPreview;

// A backend of `count` recordings, newest first, twelve hours apart; r0 is the newest. Every
// fifth is in folder "f1".
struct ScriptedPreviews
{
    QDateTime newest;
    int count = 0;

    QString id(int at) const { return QStringLiteral("r%1").arg(at, 4, 10, QLatin1Char('0')); }
    QJsonObject entry(int at) const
    {
        QJsonObject object = previewJson(id(at), newest.addSecs(-qint64(at) * 12 * 3600), 1,
                                         QStringLiteral("Weekly sync %1").arg(at));
        if (at % 5 == 0)
            object.insert(QStringLiteral("folderId"), QStringLiteral("f1"));
        return object;
    }
    // The page the backend answers: after `beforeRID`, at most `limit`, of one folder.
    QByteArray page(const QUrlQuery &query) const
    {
        int start = 0;
        if (query.hasQueryItem(QStringLiteral("beforeRID")))
            start = query.queryItemValue(QStringLiteral("beforeRID")).mid(1).toInt() + 1;
        const int limit = query.hasQueryItem(QStringLiteral("limit"))
                ? query.queryItemValue(QStringLiteral("limit")).toInt()
                : count;
        const QString folder = query.queryItemValue(QStringLiteral("folderId"));
        QJsonArray items;
        for (int at = start; at < count && items.size() < limit; ++at) {
            if (!folder.isEmpty() && at % 5 != 0)
                continue;
            items.append(entry(at));
        }
        return recordingsEnvelope(items);
    }
};

class RecordingsViewModelTest : public RecordingsBackendTest
{
public:
    RecordingsViewModelTest()
        : m_clock(clock)
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        backend.newest = clock.now().addSecs(-3600);
        backend.count = 620;
        model = makeModel();
        viewModel = std::make_unique<ViewModel>(ViewModel::Options{.api = &client,
                                                                   .recordingsModel = model.get(),
                                                                   .previews = model->previews()->meetingList,
                                                                   .toasts = toasts});
    }
    ~RecordingsViewModelTest() override { QLocale::setDefault(QLocale::c()); }

    void serveBackend(int delayMs = 0)
    {
        server.on("GET", QStringLiteral("/api/recording/preview"), [this, delayMs](const HttpRequest &request) {
            return HttpReply::json(200, backend.page(request.query)).withDelay(delayMs);
        });
    }
    QList<HttpRequest> previewRequests() const
    {
        QList<HttpRequest> found;
        for (const HttpRequest &request : server.requests()) {
            if (request.path == QStringLiteral("/api/recording/preview"))
                found.append(request);
        }
        return found;
    }
    // Ids of the shared list in order.
    QStringList listedIds() const
    {
        QStringList ids;
        for (const Preview *preview : model->previews()->meetingList->recordings())
            ids.append(preview->id());
        return ids;
    }
    QStringList expectedIds(int count) const
    {
        QStringList ids;
        for (int at = 0; at < count; ++at)
            ids.append(backend.id(at));
        return ids;
    }
    bool firstPageLoaded()
    {
        bool done = false;
        viewModel->fetchRecordingsIfNeeded(false, [&done] { done = true; });
        return recordingsWaitUntil([&] { return done; });
    }

    FakeClock clock;
    ScriptedPreviews backend;
    std::unique_ptr<Recordings::Model> model;
    std::unique_ptr<ViewModel> viewModel;

private:
    ScopedClock m_clock;
};

TEST_F(RecordingsViewModelTest, PagesThroughTheWholeListGrowingTheWindowToFiveHundredAndSliding)
{
    serveBackend();
    ASSERT_TRUE(firstPageLoaded());
    EXPECT_EQ(listedIds(), expectedIds(150));
    EXPECT_EQ(viewModel->mainPageAnchorId(), backend.id(149));
    EXPECT_TRUE(viewModel->isLoadedRecordings());
    EXPECT_FALSE(viewModel->isLoading());

    // The user keeps reaching the bottom, each time after the cooldown.
    QList<std::pair<qint64, qint64>> windows;
    for (int step = 0; step < 40 && viewModel->mainPagination().hasMoreAtBottom; ++step) {
        clock.advance(0.6);
        viewModel->loadMoreAtBottom();
        ASSERT_TRUE(recordingsWaitUntil([&] { return !viewModel->mainPagination().isLoadingBottom; }));
        windows.append({viewModel->mainPagination().windowStartIndex, viewModel->mainPagination().windowGrowth});
    }
    EXPECT_EQ(listedIds(), expectedIds(620)) << "no recording missing, none twice";
    EXPECT_FALSE(viewModel->mainPagination().hasMoreAtBottom);
    for (const auto &[start, growth] : windows)
        EXPECT_LE(ViewModel::windowSize + growth, ViewModel::maxWindowSize);
    EXPECT_EQ(windows.first(), std::make_pair(qint64(0), qint64(50)));
    EXPECT_EQ(windows.last().second, 400) << "the window stops growing at 500";
    EXPECT_GT(windows.last().first, 0) << "and slides down";
    // Every older page asked from the oldest loaded recording.
    const QList<HttpRequest> requests = previewRequests();
    ASSERT_GE(requests.size(), 5);
    EXPECT_FALSE(requests.first().query.hasQueryItem(QStringLiteral("beforeRID")));
    EXPECT_EQ(requests.at(1).query.queryItemValue(QStringLiteral("beforeRID")), backend.id(149));
    EXPECT_EQ(requests.at(1).query.queryItemValue(QStringLiteral("limit")), QStringLiteral("150"));

    // The window shows 500 in date groups, newest first.
    qint64 shown = 0;
    QDateTime previous;
    for (const auto &[category, entries] : viewModel->windowedGroupedRecordings()) {
        for (const QPointer<Preview> &preview : entries) {
            ASSERT_TRUE(preview);
            if (previous.isValid()) {
                EXPECT_LE(preview->date(), previous);
            }
            previous = preview->date();
            ++shown;
        }
    }
    EXPECT_EQ(shown, std::min<qint64>(500, 620 - viewModel->mainPagination().windowStartIndex));
    EXPECT_GE(shown, 400);

    // A refresh puts the window back at the top.
    ASSERT_TRUE(firstPageLoaded());
    EXPECT_EQ(viewModel->mainPagination().windowStartIndex, 0);
    EXPECT_EQ(viewModel->mainPagination().windowGrowth, 0);
}

TEST_F(RecordingsViewModelTest, ExpansionsWithinTheCooldownAreDroppedAndTheCooldownIsSharedWithTheFolder)
{
    serveBackend();
    ASSERT_TRUE(firstPageLoaded());
    viewModel->fetchFolderRecordings(QStringLiteral("f1"));
    ASSERT_TRUE(recordingsWaitUntil([&] { return !viewModel->isFolderLoading(); }));
    ASSERT_EQ(viewModel->folderRecordings().size(), 124);

    clock.advance(1);
    viewModel->loadMoreAtBottom();
    EXPECT_EQ(viewModel->mainPagination().windowGrowth, 50);
    clock.advance(0.3);
    viewModel->loadMoreAtBottom();
    viewModel->loadMoreFolderAtBottom();
    EXPECT_EQ(viewModel->mainPagination().windowGrowth, 50);
    EXPECT_EQ(viewModel->folderPagination().windowGrowth, 0) << "the main list's expansion blocks the folder's";
    clock.advance(0.3);
    viewModel->loadMoreFolderAtBottom();
    EXPECT_EQ(viewModel->folderPagination().windowGrowth, 50);
}

// A reader who reaches the bottom again within the cooldown: the growth waits for the cooldown's
// end and then happens, though nothing asks again (the list's bottom stayed in view).
TEST_F(RecordingsViewModelTest, AGrowthSkippedForTheCooldownRunsWhenTheCooldownEnds)
{
    serveBackend();
    ASSERT_TRUE(firstPageLoaded());
    ManualScheduler scheduler(&clock);
    ScopedScheduler scopedScheduler(scheduler);

    clock.advance(1);
    viewModel->loadMoreAtBottom();
    EXPECT_EQ(viewModel->mainPagination().windowGrowth, 50);
    // The window reached the end of what was loaded: the next page comes in.
    ASSERT_TRUE(recordingsWaitUntil([&] { return !viewModel->mainPagination().isLoadingBottom; }));
    ASSERT_EQ(listedIds().size(), 300);
    scheduler.advance(0.3);
    viewModel->loadMoreAtBottom();
    viewModel->loadMoreAtBottom();
    EXPECT_EQ(viewModel->mainPagination().windowGrowth, 50) << "within the cooldown";
    scheduler.advance(0.15);
    EXPECT_EQ(viewModel->mainPagination().windowGrowth, 50) << "still within it";
    scheduler.advance(0.1);
    EXPECT_EQ(viewModel->mainPagination().windowGrowth, 100) << "once, when the cooldown ended";
    scheduler.advance(2);
    EXPECT_EQ(viewModel->mainPagination().windowGrowth, 100) << "the two asks made one growth";
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

// An older page asked for before a refresh lands after the refreshed first page: merged, it
// would leave the recordings between the two pages out of the list.
TEST_F(RecordingsViewModelTest, AnOlderPageAskedBeforeARefreshIsDroppedSoTheListHasNoGap)
{
    serveBackend();
    ASSERT_TRUE(firstPageLoaded());
    for (int step = 0; step < 3; ++step) {
        clock.advance(0.6);
        viewModel->loadMoreAtBottom();
        ASSERT_TRUE(recordingsWaitUntil([&] { return !viewModel->mainPagination().isLoadingBottom; }));
    }
    ASSERT_EQ(listedIds().size(), 300);
    // The list on the backend grows by 200 new recordings.
    backend.newest = backend.newest.addDays(200);
    const int pagesBefore = int(previewRequests().size());
    server.on("GET", QStringLiteral("/api/recording/preview"), [this](const HttpRequest &request) {
        // The older page answers late, the refresh at once.
        const int delay = request.query.hasQueryItem(QStringLiteral("beforeRID")) ? 600 : 0;
        return HttpReply::json(200, backend.page(request.query)).withDelay(delay);
    });
    backend.count = 820;
    // Renumbered: the old r0000 is r0200 now; the list still holds the old ids, which the fresh
    // first page (r0000-r0149) replaces.
    clock.advance(0.6);
    viewModel->loadMoreAtBottom();
    ASSERT_TRUE(viewModel->mainPagination().isLoadingBottom);
    ASSERT_TRUE(firstPageLoaded());
    ASSERT_TRUE(recordingsWaitUntil([&] { return !viewModel->mainPagination().isLoadingBottom; }));
    ASSERT_EQ(int(previewRequests().size()), pagesBefore + 2);
    EXPECT_EQ(listedIds(), expectedIds(150)) << "the late older page was not merged onto the fresh one";
    EXPECT_TRUE(viewModel->mainPagination().hasMoreAtBottom);

    // The next request at the bottom continues from the fresh list's end.
    serveBackend();
    clock.advance(0.6);
    viewModel->loadMoreAtBottom();
    ASSERT_TRUE(recordingsWaitUntil([&] { return !viewModel->mainPagination().isLoadingBottom; }));
    EXPECT_EQ(previewRequests().last().query.queryItemValue(QStringLiteral("beforeRID")), backend.id(149));
    EXPECT_EQ(listedIds(), expectedIds(300));
}

TEST_F(RecordingsViewModelTest, OnlyTheLatestQueryCountsWhenAnswersArriveOutOfOrder)
{
    serveBackend();
    ASSERT_TRUE(firstPageLoaded());
    server.on("GET", QStringLiteral("/api/recording/preview"), [this](const HttpRequest &request) {
        const QString content = request.query.queryItemValue(QStringLiteral("content"));
        QJsonArray items;
        if (content == QStringLiteral("we")) {
            // The shorter query matches more, on content the previews do not carry, and answers last.
            items.append(backend.entry(400));
            items.append(backend.entry(401));
            return HttpReply::json(200, recordingsEnvelope(items)).withDelay(700);
        }
        items.append(backend.entry(500));
        return HttpReply::json(200, recordingsEnvelope(items));
    });
    viewModel->performSearch(QStringLiteral("we"));
    viewModel->performSearch(QStringLiteral("Weekly sync 14"));
    EXPECT_TRUE(viewModel->isSearchActive());
    EXPECT_TRUE(viewModel->isLoading());
    ASSERT_TRUE(recordingsWaitUntil([&] { return previewRequests().size() == 3; }));
    ASSERT_TRUE(recordingsWaitUntil([&] { return !viewModel->isLoading(); }));
    QStringList results;
    for (const QPointer<Preview> &preview : viewModel->searchResults())
        results.append(preview->id());
    // Local matches first (title holds both words), then the backend's new hit.
    EXPECT_EQ(results, (QStringList{backend.id(14), backend.id(114), backend.id(140), backend.id(141), backend.id(142), backend.id(143),
                                    backend.id(144), backend.id(145), backend.id(146), backend.id(147), backend.id(148),
                                    backend.id(149), backend.id(500)}));
    EXPECT_EQ(previewRequests().at(2).query.queryItemValue(QStringLiteral("content")), QStringLiteral("weekly sync 14"));
    // The late answer to "we" arrives and changes nothing.
    const int before = model->previews()->meetingList->version();
    test::spinFor(900);
    EXPECT_EQ(viewModel->searchResults().size(), results.size());
    EXPECT_EQ(model->previews()->meetingList->version(), before);
    EXPECT_FALSE(model->previews()->meetingList->contains(backend.id(400)));
}

TEST_F(RecordingsViewModelTest, LocalSearchMatchesEveryWordAcrossTitleTagsAndSummary)
{
    auto *list = model->previews()->meetingList;
    RecordingPreview a;
    a.id = QStringLiteral("a");
    a.time = clock.now();
    a.title = QStringLiteral("Budget Review");
    a.tags = QStringList{QStringLiteral("Finance"), QStringLiteral("Q3")};
    a.preview = QStringLiteral("We agreed on the café budget");
    RecordingPreview b = a;
    b.id = QStringLiteral("b");
    b.title = QStringLiteral("Standup");
    b.tags.reset();
    b.preview.reset();
    list->mergePage(QList<RecordingPreview>{a, b});
    struct Case
    {
        const char *query;
        QStringList ids;
    };
    const QList<Case> cases{
            {"budget finance", {QStringLiteral("a")}}, // title and tag
            {"  BUDGET   q3 ", {QStringLiteral("a")}}, // case, surrounding and repeated spaces
            {"review finance", {QStringLiteral("a")}}, // across the joining space
            {"café", {QStringLiteral("a")}},
            {"cafe", {}}, // marks must match
            {"stand", {QStringLiteral("b")}},
            {"  ", {}},
    };
    for (const Case &c : cases) {
        QStringList ids;
        for (const QPointer<Preview> &p : ViewModel::localMatches(list->recordings(), QString::fromUtf8(c.query)))
            ids.append(p->id());
        EXPECT_EQ(ids, c.ids) << c.query;
    }
}

TEST_F(RecordingsViewModelTest, ARefreshAfterARejectedTokenRunsWhileAFolderLoads)
{
    server.on("GET", QStringLiteral("/api/recording/preview"),
              QList<HttpReply>{HttpReply::json(401, errorBody(2002, QStringLiteral("invalid_access_token")))});
    ASSERT_TRUE(firstPageLoaded());
    EXPECT_FALSE(viewModel->loadingRecordingsError()) << "a rejected token is not an error to show";
    EXPECT_TRUE(toasts->toasts.isEmpty());

    // A folder opens; its page is slow. Meanwhile the token is renewed and the list refetched.
    server.on("GET", QStringLiteral("/api/recording/preview"), [this](const HttpRequest &request) {
        const int delay = request.query.hasQueryItem(QStringLiteral("folderId")) ? 800 : 0;
        return HttpReply::json(200, backend.page(request.query)).withDelay(delay);
    });
    viewModel->fetchFolderRecordings(QStringLiteral("f1"));
    ASSERT_TRUE(viewModel->isFolderLoading());
    ASSERT_TRUE(viewModel->isLoading());
    ASSERT_TRUE(firstPageLoaded());
    EXPECT_TRUE(viewModel->isFolderLoading()) << "the folder was still loading when the list came";
    EXPECT_EQ(listedIds(), expectedIds(150));
    ASSERT_TRUE(recordingsWaitUntil([&] { return !viewModel->isLoading(); }));
    EXPECT_EQ(viewModel->folderRecordings().size(), 124);
}

TEST_F(RecordingsViewModelTest, AFirstPageAskedForWhileAPageLoadsIsAskedAgainOnce)
{
    serveBackend(300);
    int completions = 0;
    viewModel->fetchRecordingsIfNeeded(false, [&] { ++completions; });
    viewModel->fetchRecordingsIfNeeded(false, [&] { ++completions; });
    viewModel->fetchRecordingsIfNeeded(false, [&] { ++completions; });
    EXPECT_EQ(completions, 2) << "skipped calls end at once";
    ASSERT_TRUE(recordingsWaitUntil([&] { return previewRequests().size() == 2 && !viewModel->isPageLoading(); }));
    EXPECT_EQ(completions, 3);
    test::spinFor(500);
    EXPECT_EQ(previewRequests().size(), 2) << "repeated once, not once per skipped call";
}

// A restored session shows the cached list first: the first page's recording still in processing is
// a row the list already holds, unchanged, and it is followed all the same.
TEST_F(RecordingsViewModelTest, ARecordingInProcessingThatTheListAlreadyHoldsIsFollowed)
{
    QJsonObject running = backend.entry(0);
    Authorized::MurvaneRecording::RecordingProgress inFlight = recordingsDone();
    inFlight.summary.status = Authorized::MurvaneRecording::StageStatus::inFlight;
    running.insert(QStringLiteral("progress"), inFlight.encode());
    const RecordingPreview cached = json::decode<RecordingPreview>(QJsonDocument(running).toJson());
    model->previews()->meetingList->upsert(cached);
    server.on("GET", QStringLiteral("/api/recording/preview"), [&](const HttpRequest &) {
        QJsonArray items{running, backend.entry(1)};
        return HttpReply::json(200, recordingsEnvelope(items));
    });
    ASSERT_TRUE(firstPageLoaded());
    EXPECT_EQ(model->recentlyUploadedRecordings(), QSet<QString>{backend.id(0)});
}

TEST_F(RecordingsViewModelTest, AFailedFirstPageKeepsTheListAndShowsTheError)
{
    serveBackend();
    ASSERT_TRUE(firstPageLoaded());
    LoopbackErrorReports reports;
    server.on("GET", QStringLiteral("/api/recording/preview"), HttpReply::json(500, errorBody(1000, QStringLiteral("internal_server_error"))));
    ASSERT_TRUE(firstPageLoaded());
    EXPECT_EQ(listedIds().size(), 150);
    ASSERT_TRUE(viewModel->loadingRecordingsError());
    EXPECT_EQ(viewModel->loadingRecordingsError()->failureReason().plainText(), QStringLiteral("Meetings Load Failed"));
    ASSERT_EQ(toasts->toasts.size(), 1);
    EXPECT_EQ(toasts->toasts.first().title, QStringLiteral("Failed to load meetings"));
    // The failure is a breadcrumb of the request: where it went, how, and the backend's code.
    const QJsonArray crumbs = reports.breadcrumbs();
    const auto failed = std::find_if(crumbs.cbegin(), crumbs.cend(), [](const QJsonValue &crumb) {
        return crumb[QStringLiteral("message")].toString().startsWith(
                QStringLiteral("Failed to fetch recording previews"));
    });
    ASSERT_NE(failed, crumbs.cend()) << QJsonDocument(crumbs).toJson().toStdString();
    EXPECT_EQ((*failed)[QStringLiteral("type")].toString(), QStringLiteral("http"));
    const QJsonObject data = (*failed)[QStringLiteral("data")].toObject();
    EXPECT_TRUE(data[QStringLiteral("url")].toString().endsWith(QStringLiteral("/api/recording/preview")))
            << QJsonDocument(data).toJson().toStdString();
    EXPECT_EQ(data[QStringLiteral("method")].toString(), QStringLiteral("GET"));
    EXPECT_TRUE(data.contains(QStringLiteral("status_code"))) << "the error's code as the status";
}

TEST_F(RecordingsViewModelTest, FolderPagesAddNoRowTwiceAndFollowTheMainList)
{
    // The folder's second page overlaps the first (recordings moved in between).
    server.on("GET", QStringLiteral("/api/recording/preview"), [this](const HttpRequest &request) {
        QJsonArray items;
        const bool older = request.query.hasQueryItem(QStringLiteral("beforeRID"));
        for (int at = older ? 140 : 0; at < (older ? 160 : 150); ++at)
            items.append(backend.entry(at));
        for (QJsonValueRef item : items) {
            QJsonObject object = item.toObject();
            object.insert(QStringLiteral("folderId"), QStringLiteral("f1"));
            item = object;
        }
        return HttpReply::json(200, recordingsEnvelope(items));
    });
    viewModel->fetchFolderRecordings(QStringLiteral("f1"));
    ASSERT_TRUE(recordingsWaitUntil([&] { return !viewModel->isFolderLoading(); }));
    EXPECT_EQ(viewModel->folderRecordings().size(), 150);
    EXPECT_TRUE(viewModel->folderPagination().hasMoreAtBottom) << "a full first page";
    for (int step = 0; step < 3; ++step) {
        clock.advance(0.6);
        viewModel->loadMoreFolderAtBottom();
    }
    ASSERT_TRUE(recordingsWaitUntil([&] { return !viewModel->folderPagination().isLoadingBottom; }));
    QSet<QString> seen;
    for (const QPointer<Preview> &preview : viewModel->folderRecordings()) {
        EXPECT_FALSE(seen.contains(preview->id())) << preview->id().toStdString();
        seen.insert(preview->id());
    }
    EXPECT_EQ(seen.size(), 160);

    // Moved out of the folder in the main list: gone at the next synchronisation.
    Preview *moved = model->previews()->meetingList->item(backend.id(3));
    ASSERT_TRUE(moved);
    moved->setFolderId(QStringLiteral("f2"));
    viewModel->syncFolderRecordingsWithPreviews();
    EXPECT_EQ(viewModel->folderRecordings().size(), 159);
    // Taken out optimistically, still shown in the folder by the main list: back at the next sync.
    viewModel->removeFromFolderCache(backend.id(4));
    EXPECT_EQ(viewModel->folderRecordings().size(), 158);
    viewModel->syncFolderRecordingsWithPreviews();
    ASSERT_EQ(viewModel->folderRecordings().size(), 159);
    EXPECT_EQ(viewModel->folderRecordings().at(3)->id(), backend.id(4)) << "sorted back in by date";
}

TEST_F(RecordingsViewModelTest, SwitchingFoldersDropsTheEarlierFoldersAnswer)
{
    server.on("GET", QStringLiteral("/api/recording/preview"), [this](const HttpRequest &request) {
        const QString folder = request.query.queryItemValue(QStringLiteral("folderId"));
        const bool a = folder == QStringLiteral("A");
        QJsonObject entry = backend.entry(a ? 1 : 2);
        entry.insert(QStringLiteral("folderId"), folder);
        QJsonArray items{entry};
        return HttpReply::json(200, recordingsEnvelope(items)).withDelay(a ? 600 : 0);
    });
    viewModel->fetchFolderRecordings(QStringLiteral("A"));
    viewModel->fetchFolderRecordings(QStringLiteral("B"));
    ASSERT_TRUE(recordingsWaitUntil([&] { return previewRequests().size() == 2 && !viewModel->isLoading(); }));
    test::spinFor(800);
    ASSERT_EQ(viewModel->folderRecordings().size(), 1);
    EXPECT_EQ(viewModel->folderRecordings().first()->id(), backend.id(2));
    EXPECT_FALSE(viewModel->isLoading());
    EXPECT_FALSE(model->previews()->meetingList->contains(backend.id(1))) << "A's page is not merged";
}

// The backend's audio link is played only as a web address: a "file:" or "concat:" link would make
// the player open local files of the link's choosing.
TEST_F(RecordingsViewModelTest, OnlyWebLinksFromTheBackendArePlayable)
{
    struct Case
    {
        const char *link;
        bool playable;
    };
    const QList<Case> cases{{"https://cdn.example.com/a.m4a", true},
                            {"HTTP://cdn.example.com/a.m4a", true},
                            {"file:///etc/passwd", false},
                            {"concat:/etc/passwd|/etc/hosts", false},
                            {"subfile,,start,0,end,0,,:/etc/passwd", false}};
    for (const Case &c : cases) {
        Authorized::MurvaneRecording::AudioInfo audio;
        audio.link = QUrl(QString::fromUtf8(c.link));
        const std::optional<QUrl> playable = model->playableAudioURL(QStringLiteral("no-local-copy"), audio);
        EXPECT_EQ(playable.has_value(), c.playable) << c.link;
    }
}

} // namespace
} // namespace murvane::test
