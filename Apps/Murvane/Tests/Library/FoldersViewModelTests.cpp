// The folder list model against the loopback backend: freshness, the in-flight guard and its
// watchdog, answers that arrive late or out of order, and the local changes.
#include "LibraryTestSupport.h"

#include "Murvane/Library/FoldersViewModel.h"
#include "Murvane/Localization/Localization.h"

#include "MurvaneDataStore/DataStoreService.h"

#include <QJsonDocument>
#include <QSignalSpy>

using namespace murvane;
using namespace murvane::test;

namespace {

// Drives the folder list model against a loopback server to check when it fetches, which of
// several answers it keeps and how local changes survive. Two clocks are at work: reply delays are
// real milliseconds, while freshness and the watchdog follow the fixture's scheduler, which moves
// only when a test advances it. A test can therefore let a fetch time out while its answer is
// still on the way. Server routes, recorded requests, toasts and stored settings are shared by the
// models a test makes, so loops over cases reset what they count.
class FoldersViewModelTest : public LibraryBackendTest
{
public:
    // A new model starts with an empty list, so cases in one test do not inherit folders or
    // freshness from each other.
    std::unique_ptr<FoldersViewModelImpl> makeFolders()
    {
        return std::make_unique<FoldersViewModelImpl>(FoldersViewModelImpl::Options{.api = &client, .toasts = toasts});
    }

    // Fetches and waits for the answer.
    static void fetchAndWait(FoldersViewModelImpl &model, bool force = true)
    {
        bool done = false;
        model.fetchFolders(force, [&](const Result<QList<Authorized::Folder>> &) { done = true; });
        // The helper returns void because the ASSERT macros need that. A failed wait ends only the
        // helper, not the test that called it.
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }

    static QStringList names(const QList<Authorized::Folder> &folders)
    {
        QStringList result;
        for (const auto &folder : folders)
            result << folder.name;
        return result;
    }

    // Counts since the last clearRequests.
    int requestsOf(const QByteArray &method)
    {
        int count = 0;
        for (const HttpRequest &request : server.requests())
            count += request.method == method ? 1 : 0;
        return count;
    }

    QList<QString> toastTitles() const
    {
        QList<QString> titles;
        for (const auto &toast : toasts->toasts)
            titles << toast.title;
        return titles;
    }
};

TEST_F(FoldersViewModelTest, SortOrders)
{
    // The server field is the order in which the backend answers, and expected is the order the
    // model must show.
    struct Case
    {
        FolderSortOption option;
        QList<QJsonObject> server;
        QStringList expected;
    };
    // Cherry, Banana, apple tells a case-blind sort from a plain one, which would put the capital
    // B first. In the date cases a larger number is later. Descending is not ascending reversed:
    // that would give late, tie2, tie1, but equal dates keep the server's order both ways.
    const QList<Case> cases{
            {FolderSortOption::name,
             {libraryFolderJson("1", "cherry"), libraryFolderJson("2", "Banana"), libraryFolderJson("3", "apple")},
             {"apple", "Banana", "cherry"}},
            // Names differing only in case are equal keys and keep the backend's order.
            {FolderSortOption::name,
             {libraryFolderJson("1", "abc"), libraryFolderJson("2", "ABC"), libraryFolderJson("3", "Abc")},
             {"abc", "ABC", "Abc"}},
            {FolderSortOption::dateCreated,
             {libraryFolderJson("1", "late", 9), libraryFolderJson("2", "tie1", 1), libraryFolderJson("3", "tie2", 1)},
             {"tie1", "tie2", "late"}},
            {FolderSortOption::dateCreatedDesc,
             {libraryFolderJson("1", "tie1", 1), libraryFolderJson("2", "late", 9), libraryFolderJson("3", "tie2", 1)},
             {"late", "tie1", "tie2"}},
    };
    for (const Case &c : cases) {
        server.on("GET", "/api/folder", HttpReply::json(200, libraryList(c.server)));
        auto model = makeFolders();
        model->setSortOption(c.option);
        QList<Authorized::Folder> answered;
        bool done = false;
        model->fetchFolders(true, [&](const Result<QList<Authorized::Folder>> &result) {
            ASSERT_TRUE(result);
            answered = *result;
            // The list is applied after the completion.
            EXPECT_TRUE(model->folders().isEmpty());
            done = true;
        });
        // The flag is set inside the completion. Once the wait returns, that callback has finished
        // and the sorted list has been applied.
        ASSERT_TRUE(waitUntil([&] { return done; }));
        EXPECT_EQ(names(model->folders()), c.expected) << rawValue(c.option).toStdString();
        EXPECT_EQ(answered.size(), c.server.size());
        EXPECT_EQ(answered.first().id, c.server.first().value("id").toString()) << "the completion gets the server order";
    }
}

TEST_F(FoldersViewModelTest, StoredSortOption)
{
    // A missing value and an unknown one both give date created, the default.
    const QList<std::pair<QVariant, FolderSortOption>> cases{
            {QVariant(), FolderSortOption::dateCreated},
            {QStringLiteral("date_created"), FolderSortOption::dateCreated},
            {QStringLiteral("bogus"), FolderSortOption::dateCreated},
            {QStringLiteral("name"), FolderSortOption::name},
            {QStringLiteral("date_created_desc"), FolderSortOption::dateCreatedDesc},
    };
    for (const auto &[stored, expected] : cases) {
        store.setValue(QStringLiteral("app.folder_sort"), stored);
        EXPECT_EQ(makeFolders()->sortOption(), expected) << stored.toString().toStdString();
    }
    auto model = makeFolders();
    // Overwrites the setting behind the model's back, so the value read at the end can only come
    // from setSortOption having written it.
    store.setValue(QStringLiteral("app.folder_sort"), QStringLiteral("x"));
    model->setSortOption(FolderSortOption::dateCreated); // the same value is stored too
    EXPECT_EQ(store.value(QStringLiteral("app.folder_sort")).toString(), QStringLiteral("date_created"));
}

TEST_F(FoldersViewModelTest, Freshness)
{
    struct Case
    {
        const char *name;
        QList<QJsonObject> list;
        double after;
        bool force;
        bool sends;
    };
    // At 10 s a list is still fresh and at exactly 30 s it no longer is. An empty list is fetched
    // again even at 10 s, and force goes past the age check.
    const QList<Case> cases{
            {"fresh list", {libraryFolderJson("1", "a")}, 10, false, false},
            {"empty list is never fresh", {}, 10, false, true},
            {"30 s old", {libraryFolderJson("1", "a")}, 30, false, true},
            {"forced", {libraryFolderJson("1", "a")}, 10, true, true},
    };
    for (const Case &c : cases) {
        server.on("GET", "/api/folder", HttpReply::json(200, libraryList(c.list)));
        auto model = makeFolders();
        fetchAndWait(*model);
        // Forgets the fetch that filled the model, so the count below is only about the second
        // one.
        server.clearRequests();
        scheduler.advance(c.after);
        bool calledInline = false;
        bool done = false;
        model->fetchFolders(c.force, [&](const Result<QList<Authorized::Folder>> &) { done = true; });
        // Read before the event loop runs again: true here means the completion ran inside the
        // call itself.
        calledInline = done;
        ASSERT_TRUE(waitUntil([&] { return done; })) << c.name;
        EXPECT_EQ(server.requestCount(), c.sends ? 1 : 0) << c.name;
        // Answering inline and sending a request exclude each other: a fresh list is handed back
        // at once, while a fetch completes later.
        EXPECT_EQ(calledInline, !c.sends) << c.name;
    }
}

TEST_F(FoldersViewModelTest, InFlightGuardAnswersAtOnceAndStuckFetchIsReset)
{
    // The delay keeps the first fetch open while the second is made.
    server.on("GET", "/api/folder", HttpReply::json(200, libraryList({libraryFolderJson("1", "a")})).withDelay(400));
    auto model = makeFolders();
    bool firstDone = false;
    model->fetchFolders(true, [&](const Result<QList<Authorized::Folder>> &) { firstDone = true; });
    ASSERT_TRUE(server.waitForRequests(1));
    // Well below the 30 s of the watchdog, so the first fetch still counts as running.
    scheduler.advance(5);
    bool secondInline = false;
    // Even a forced fetch does not get past a running one. Its completion is called at once and no
    // second request goes out, so the count stays at 1.
    model->fetchFolders(true, [&](const Result<QList<Authorized::Folder>> &) { secondInline = true; });
    EXPECT_TRUE(secondInline);
    EXPECT_TRUE(model->isLoading());
    ASSERT_TRUE(waitUntil([&] { return firstDone; }));
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_FALSE(model->isLoading());
}

TEST_F(FoldersViewModelTest, WatchdogEndsAStuckFetch)
{
    server.on("GET", "/api/folder", HttpReply::json(200, libraryList({libraryFolderJson("1", "a")})).withDelay(400));
    auto model = makeFolders();
    // The empty std::function picks the overload whose completion takes no result, and shows that
    // a fetch works without a callback.
    model->fetchFolders(true, std::function<void()>());
    ASSERT_TRUE(server.waitForRequests(1));
    // One second short of the limit the fetch is still loading; the next second brings it to 30
    // and ends it, without any answer having been needed.
    scheduler.advance(29);
    EXPECT_TRUE(model->isLoading());
    scheduler.advance(1);
    EXPECT_FALSE(model->isLoading());
    // With the loading state cleared, a new fetch is let through and really reaches the server.
    model->fetchFolders(true, std::function<void()>());
    EXPECT_TRUE(model->isLoading());
    ASSERT_TRUE(server.waitForRequests(2));
}

// The answer of a fetch the watchdog gave up on lands while a newer fetch is in flight: it must
// neither end the newer fetch's in-flight state nor replace the list the newer one brings.
TEST_F(FoldersViewModelTest, LateAnswerOfAnOlderFetchIsDropped)
{
    int gets = 0;
    // The first answer takes 300 ms and the second 1500 ms, so the older one normally lands while
    // the newer is still open.
    server.on("GET", "/api/folder", [&](const HttpRequest &) {
        ++gets;
        if (gets == 1)
            return HttpReply::json(200, libraryList({libraryFolderJson("1", "old")})).withDelay(300);
        return HttpReply::json(200, libraryList({libraryFolderJson("1", "old"), libraryFolderJson("2", "new")}))
                .withDelay(1500);
    });
    auto model = makeFolders();
    bool firstDone = false;
    model->fetchFolders(true, [&](const Result<QList<Authorized::Folder>> &) { firstDone = true; });
    ASSERT_TRUE(server.waitForRequests(1));
    // Lets the watchdog give up on the first fetch; otherwise the second would be turned away as
    // already running.
    scheduler.advance(30);
    bool secondDone = false;
    model->fetchFolders(true, [&](const Result<QList<Authorized::Folder>> &) { secondDone = true; });
    ASSERT_TRUE(server.waitForRequests(2));
    // The older caller still gets its completion, although its list is no longer wanted by the
    // model.
    ASSERT_TRUE(waitUntil([&] { return firstDone; }));
    // On a slow machine both answers may have landed by now, and then there is no moment in
    // between to check.
    if (!secondDone) {
        EXPECT_TRUE(model->isLoading()) << "the newer fetch is still in flight";
        EXPECT_TRUE(model->folders().isEmpty()) << "the older answer is not applied";
    }
    ASSERT_TRUE(waitUntil([&] { return secondDone; }));
    EXPECT_EQ(names(model->folders()), (QStringList{"old", "new"}));
    EXPECT_FALSE(model->isLoading());
}

// Two fetches whose answers arrive in either order: the list of the newer one stays.
TEST_F(FoldersViewModelTest, NewestFetchWinsInEitherOrder)
{
    for (const bool olderFirst : {true, false}) {
        int gets = 0;
        server.on("GET", "/api/folder", [&](const HttpRequest &) {
            ++gets;
            const bool older = gets == 1;
            const QList<QJsonObject> list = older ? QList<QJsonObject>{libraryFolderJson("1", "a")}
                                                  : QList<QJsonObject>{libraryFolderJson("1", "a"),
                                                                       libraryFolderJson("2", "b")};
            // With olderFirst true the older reply has no delay and the newer waits 600 ms; with
            // false, true == false gives the older 600 ms and the newer 0.
            return HttpReply::json(200, libraryList(list)).withDelay(older == olderFirst ? 0 : 600);
        });
        server.clearRequests();
        auto model = makeFolders();
        int done = 0;
        model->fetchFolders(true, [&](const Result<QList<Authorized::Folder>> &) { ++done; });
        // Clears the in-flight state so that the second fetch is sent, but does not silence the
        // first: both completions run, which is why the wait is for 2.
        model->cancelInFlightFetch();
        model->fetchFolders(true, [&](const Result<QList<Authorized::Folder>> &) { ++done; });
        ASSERT_TRUE(waitUntil([&] { return done == 2; }));
        // The one-folder list must lose both when it comes first and when it comes last.
        EXPECT_EQ(names(model->folders()), (QStringList{"a", "b"})) << olderFirst;
    }
}

// A list asked for before a local change answers after it: it must not drop the created folder or
// bring the deleted one back; the model asks again.
TEST_F(FoldersViewModelTest, LocalChangeDuringFetchIsKept)
{
    struct Case
    {
        const char *name;
        QList<QJsonObject> before;
        QList<QJsonObject> after;
        QStringList expected;
    };
    // Folder b has the later creation number, so under the default date order it belongs after a.
    const QList<Case> cases{
            {"create", {libraryFolderJson("1", "a")}, {libraryFolderJson("1", "a"), libraryFolderJson("2", "b", 5)},
             {"a", "b"}},
            {"delete", {libraryFolderJson("1", "a"), libraryFolderJson("2", "b", 5)}, {libraryFolderJson("1", "a")},
             {"a"}},
    };
    for (const Case &c : cases) {
        const bool creating = QByteArray(c.name) == "create";
        server.on("GET", "/api/folder", HttpReply::json(200, libraryList(c.before)));
        auto model = makeFolders();
        fetchAndWait(*model);
        int gets = 0;
        // Replaces the route after the model has been filled. The first reply is the list from
        // before the change, held back for 1500 ms; the next one is current and comes at once.
        server.on("GET", "/api/folder", [&](const HttpRequest &) {
            ++gets;
            return HttpReply::json(200, libraryList(gets == 1 ? c.before : c.after)).withDelay(gets == 1 ? 1500 : 0);
        });
        server.on("POST", "/api/folder", HttpReply::json(200, libraryOne(libraryFolderJson("2", "b", 5))));
        server.on("DELETE", "/api/folder/2", HttpReply::json(200, libraryOne(true)));
        server.clearRequests();
        model->fetchFolders(true, std::function<void()>());
        // The request has to be at the server before the change is made, or its answer would not
        // be outdated.
        ASSERT_TRUE(server.waitForRequests(1));
        bool changed = false;
        if (creating)
            model->createFolder("b", std::nullopt, std::nullopt, std::nullopt, [&](auto) { changed = true; });
        else
            model->deleteFolder("2", true, [&] { changed = true; });
        ASSERT_TRUE(waitUntil([&] { return changed; })) << c.name;
        // The change shows as soon as it is confirmed, normally well before the delayed list
        // arrives.
        EXPECT_EQ(names(model->folders()), c.expected) << c.name;
        // Two requests and no loading mean that the outdated answer has come in and the model has
        // fetched again by itself.
        ASSERT_TRUE(waitUntil([&] { return gets == 2 && !model->isLoading(); })) << c.name << " asks again";
        EXPECT_EQ(names(model->folders()), c.expected) << c.name;
    }
}

TEST_F(FoldersViewModelTest, FailedFetchKeepsTheList)
{
    server.on("GET", "/api/folder", HttpReply::json(200, libraryList({libraryFolderJson("1", "a")})));
    auto model = makeFolders();
    fetchAndWait(*model);
    // Only the answer changes; the model keeps the folder it got from the earlier success.
    server.on("GET", "/api/folder", HttpReply::json(400, errorBody(400, "bad")));
    bool failed = false;
    model->fetchFolders(true, [&](const Result<QList<Authorized::Folder>> &result) { failed = !result; });
    // Waits for the stored error and not for the completion, so the checks below see the model
    // after it has dealt with the failure.
    ASSERT_TRUE(waitUntil([&] { return model->error().has_value(); }));
    EXPECT_TRUE(failed);
    EXPECT_EQ(names(model->folders()), QStringList{"a"});
    // A failed fetch is reported through the completion and the error, not with a toast.
    EXPECT_TRUE(toasts->toasts.isEmpty());
    // Still fresh from the earlier success.
    server.clearRequests();
    bool inline_ = false;
    // The scheduler has not moved since the success, and the failure does not spoil that
    // freshness, so an unforced call is answered inline.
    model->fetchFolders(false, [&](const Result<QList<Authorized::Folder>> &) { inline_ = true; });
    EXPECT_TRUE(inline_);
}

TEST_F(FoldersViewModelTest, CreateReplacesASameIdFolderAndRefusesASecondCreate)
{
    server.on("GET", "/api/folder",
              HttpReply::json(200, libraryList({libraryFolderJson("1", "a"), libraryFolderJson("2", "b")})));
    auto model = makeFolders();
    fetchAndWait(*model);
    // The answer reuses id 2 under another name, and its delay keeps the first create open while
    // the second is tried.
    server.on("POST", "/api/folder", HttpReply::json(200, libraryOne(libraryFolderJson("2", "renamed", 30))).withDelay(200));
    // The outer optional tells whether the completion has run, the inner one whether it brought a
    // folder.
    std::optional<std::optional<Authorized::Folder>> first;
    std::optional<std::optional<Authorized::Folder>> second;
    model->createFolder("renamed", "d", QStringLiteral("📁"), std::nullopt, [&](auto folder) { first = folder; });
    model->createFolder("other", std::nullopt, std::nullopt, std::nullopt, [&](auto folder) { second = folder; });
    // No waiting here: the second create is refused within the call, with an empty folder.
    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(second->has_value());
    ASSERT_TRUE(waitUntil([&] { return first.has_value(); }));
    ASSERT_TRUE(first->has_value());
    // Two names and not three: the answer took the place of the folder with the same id.
    EXPECT_EQ(names(model->folders()), (QStringList{"a", "renamed"}));
    EXPECT_EQ(requestsOf("POST"), 1);
    const QJsonObject body = QJsonDocument::fromJson(server.requests().last().body).object();
    EXPECT_EQ(body.value("name").toString(), "renamed");
    EXPECT_EQ(body.value("icon").toString(), QStringLiteral("📁"));
    // A create without a team leaves the key out of the body and does not send an empty value.
    EXPECT_FALSE(body.contains("teamId"));
    EXPECT_EQ(toastTitles(), QList<QString>{QStringLiteral("Folder created")});
}

TEST_F(FoldersViewModelTest, DeleteToastsAndCompletion)
{
    struct Case
    {
        const char *name;
        QString id;
        bool showToast;
        int status;
        QList<QString> toasts;
        QStringList remaining;
    };
    // Turning the toast off silences only success, as the bulk failure still reports itself. An id
    // that is not in the list is deleted on the server like another and leaves the list as it was.
    const QList<Case> cases{
            {"single", "2", true, 200, {QStringLiteral("Folder deleted")}, {"a"}},
            {"bulk", "2", false, 200, {}, {"a"}},
            {"bulk failure", "2", false, 400, {QStringLiteral("Could not delete the folder")}, {"a", "b"}},
            {"unknown id", "9", true, 200, {QStringLiteral("Folder deleted")}, {"a", "b"}},
    };
    for (const Case &c : cases) {
        // The toast list belongs to the fixture and not to the model, so each case has to start it
        // afresh.
        toasts->toasts.clear();
        server.on("GET", "/api/folder",
                  HttpReply::json(200, libraryList({libraryFolderJson("1", "a"), libraryFolderJson("2", "b", 1)})));
        server.on("DELETE", "/api/folder/" + c.id,
                  HttpReply::json(c.status, c.status == 200 ? libraryOne(true) : errorBody(400, "bad")));
        auto model = makeFolders();
        fetchAndWait(*model);
        bool completed = false;
        model->deleteFolder(c.id, c.showToast, [&] { completed = true; });
        // Completion comes in the failing case as well, so a bulk delete can count its answers.
        ASSERT_TRUE(waitUntil([&] { return completed; })) << c.name;
        EXPECT_EQ(toastTitles(), c.toasts) << c.name;
        EXPECT_EQ(names(model->folders()), c.remaining) << c.name;
    }
}

TEST_F(FoldersViewModelTest, ShareAndUnshareSendTheTeam)
{
    server.on("PUT", "/api/folder/f1", HttpReply::json(200, libraryOne(libraryFolderJson("f1", "a"))));
    auto model = makeFolders();
    int completed = 0;
    model->shareFolderWithTeam("f1", "team-1", [&] { ++completed; });
    ASSERT_TRUE(waitUntil([&] { return completed == 1; }));
    // The second call starts only after the first has completed, which fixes the order of the two
    // recorded requests.
    model->unshareFolderFromTeam("f1", [&] { ++completed; });
    ASSERT_TRUE(waitUntil([&] { return completed == 2; }));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    const QJsonObject shared = QJsonDocument::fromJson(requests.at(0).body).object();
    const QJsonObject unshared = QJsonDocument::fromJson(requests.at(1).body).object();
    EXPECT_EQ(shared.value("teamId").toString(), "team-1");
    // Looking the key up is not enough, because a missing key also reads as an empty string.
    // Leaving the team has to be sent as an explicit empty teamId.
    ASSERT_TRUE(unshared.contains("teamId"));
    EXPECT_EQ(unshared.value("teamId").toString(), "");
    // Only the team is sent, so an unshare does not write the folder's name.
    EXPECT_FALSE(unshared.contains("name"));
    EXPECT_EQ(toastTitles(), (QList<QString>{localized("toast.folder.shared"), localized("toast.folder.moved_to_personal")}));

    server.on("PUT", "/api/folder/f1", HttpReply::json(400, errorBody(400, "bad")));
    model->shareFolderWithTeam("f1", "team-1", [&] { ++completed; });
    // A failed share does not call its completion, so the third toast is the sign that the answer
    // has come. The count staying at 2 confirms it.
    ASSERT_TRUE(waitUntil([&] { return toasts->toasts.size() == 3; }));
    EXPECT_EQ(toasts->toasts.last().style, Recordings::ToastStyle::failure);
    EXPECT_EQ(completed, 2);
}

TEST_F(FoldersViewModelTest, ReleasedModelDropsItsAnswer)
{
    server.on("GET", "/api/folder", HttpReply::json(200, libraryList({libraryFolderJson("1", "a")})).withDelay(200));
    auto model = makeFolders();
    bool called = false;
    model->fetchFolders(true, [&](const Result<QList<Authorized::Folder>> &) { called = true; });
    ASSERT_TRUE(server.waitForRequests(1));
    // Destroys the model while the request is at the server and its reply is still 200 ms away.
    model.reset();
    // Goes past the 30 s limit, so a watchdog left over from the destroyed model would come due
    // now.
    scheduler.advance(31);
    // Give the answer time to arrive and be dropped.
    QElapsedTimer timer;
    timer.start();
    // The wait is used to keep events running for 400 ms, twice the reply's delay; its result does
    // not matter.
    waitUntil([&] { return timer.elapsed() > 400; });
    EXPECT_FALSE(called);
}

} // namespace
