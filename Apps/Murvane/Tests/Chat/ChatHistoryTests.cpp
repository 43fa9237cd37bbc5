// The chat history against the loopback server: pages, a chat that moved between pages, the
// paused search and a deletion the backend refused.
#include "ChatTestSupport.h"

#include "Murvane/Chat/ChatHistoryViewModel.h"
#include "Murvane/Localization/Localization.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QJsonArray>

using namespace murvane;
using namespace murvane::test;
using namespace murvane::test::chat;

namespace chathistorytests {

// Ids run on from `from`, so previews(24, 3) gives c24, c25 and c26, and two calls with
// overlapping ranges share ids. The other fields are alike in every chat, which leaves the id as
// the one thing the tests can tell chats apart by.
QJsonArray previews(int from, int count)
{
    QJsonArray list;
    for (int i = from; i < from + count; ++i)
        list.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("c%1").arg(i)},
                                {QStringLiteral("scope"), QJsonObject{{QStringLiteral("entities"), QJsonArray()}}},
                                {QStringLiteral("message_count"), 1},
                                {QStringLiteral("created"), 1},
                                {QStringLiteral("updated"), 1}});
    return list;
}

QStringList ids(const QList<Authorized::ChatPreviewResponse> &chats)
{
    QStringList out;
    for (const auto &chat : chats)
        out.append(chat.id);
    return out;
}

} // namespace chathistorytests

using namespace chathistorytests;

class ChatHistoryTest : public ChatBackendTest
{
public:
    ChatHistoryTest()
    {
        // Both callbacks write to one list, and the prefix keeps the kind, so a test can check
        // kind, title and order of the toasts in a single comparison.
        model.showSuccessToast = [this](const QString &title) { toasts.append(QStringLiteral("ok: ") + title); };
        model.showFailureToast = [this](const CommonError &, const QString &title) {
            toasts.append(QStringLiteral("failed: ") + title);
        };
    }
    ChatHistoryViewModel model{client, nullptr};
    QStringList toasts;
};

TEST_F(ChatHistoryTest, PagesFollowEachOtherAndAChatThatMovedIsListedOnce)
{
    // The reply depends on the cursor: without beforeId it is a full page of 25, with it a short
    // page of 3 that overlaps the first by one chat.
    server.on("GET", QStringLiteral("/api/chat"), [](const HttpRequest &request) {
        if (!request.query.hasQueryItem(QStringLiteral("beforeId")))
            return HttpReply::json(200, dataEnvelope(previews(0, 25)));
        // c24 was updated meanwhile and comes again on the next page.
        return HttpReply::json(200, dataEnvelope(previews(24, 3)));
    });
    // Three calls in a row end in two requests, not three. The wait also asks for isLoading() to
    // be false, because the server counts a request before its answer has reached the list.
    model.loadChats();
    model.loadChats();
    model.loadChats();
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading() && server.requestCount() == 2; }));
    // Two answers with the same 25 chats leave 25 entries, not 50. The page was as long as the
    // limit, so more chats may follow.
    EXPECT_EQ(model.chats().size(), 25);
    EXPECT_TRUE(model.hasMore());
    EXPECT_EQ(server.requests().first().query.queryItemValue(QStringLiteral("limit")), QStringLiteral("25"));

    model.loadMore();
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading() && server.requestCount() == 3; }));
    // The cursor is the id of the last chat listed. The page after it brings c24 again, and the
    // list grows from 25 to 27 entries, so mid(23) holds exactly the four ids around the seam.
    EXPECT_EQ(server.requests().last().query.queryItemValue(QStringLiteral("beforeId")), QStringLiteral("c24"));
    EXPECT_EQ(ids(model.chats()).mid(23), (QStringList{QStringLiteral("c23"), QStringLiteral("c24"), QStringLiteral("c25"),
                                                       QStringLiteral("c26")}));
    // Three chats are fewer than the limit of 25, which marks the end. The next loadMore() must
    // then send nothing, and the short spin gives a wrong request time to show up in the count.
    EXPECT_FALSE(model.hasMore());
    model.loadMore();
    spinFor(50);
    EXPECT_EQ(server.requestCount(), 3);
}

TEST_F(ChatHistoryTest, OnlyTheLastQueryOfABurstIsSearched)
{
    // The scheduler shares the fixture's clock, so the search pause passes only when the test
    // advances it. The model was built before the scheduler is put in place.
    ManualScheduler scheduler(&clock);
    ScopedScheduler scoped(scheduler);
    server.on("GET", QStringLiteral("/api/chat"), HttpReply::json(200, dataEnvelope(previews(0, 2))));
    // Fewer than two characters as the user sees them: one emoji, one accented letter, one letter.
    for (const char *query : {" a ", "\xF0\x9F\x93\x85", "e\xCC\x81", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"}) {
        // QString::size() is two or more for each of these, so a check on it would start a search.
        // Surrounding spaces do not count either.
        model.search(QString::fromUtf8(query));
        EXPECT_FALSE(model.isSearching()) << query;
    }
    // The queries come at 0, 0.1 and 0.2, and the loop ends at 0.3. Nothing has been sent by then,
    // so each query restarts the pause; the further 0.2 brings "abcd" to 0.3 after its own start.
    for (const char *query : {"ab", "abc", "abcd"}) {
        model.search(QString::fromLatin1(query));
        scheduler.advance(0.1);
    }
    // Searching is reported during the pause already, before a request exists.
    EXPECT_TRUE(model.isSearching());
    EXPECT_EQ(server.requestCount(), 0);
    scheduler.advance(0.2);
    ASSERT_TRUE(waitUntil([&] { return !model.isSearching(); }));
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().first().query.queryItemValue(QStringLiteral("q")), QStringLiteral("abcd"));
    EXPECT_EQ(server.requests().first().query.queryItemValue(QStringLiteral("limit")), QStringLiteral("50"));
    ASSERT_TRUE(model.searchResults());
    EXPECT_EQ(model.searchResults()->size(), 2);
    // Results are kept apart from the history, which stays empty because loadChats() was not
    // called here.
    EXPECT_TRUE(model.chats().isEmpty());

    // Clearing the query while a search runs: its answer changes nothing.
    server.on("GET", QStringLiteral("/api/chat"), HttpReply::json(200, dataEnvelope(previews(0, 2))).withDelay(100));
    model.search(QStringLiteral("xy"));
    scheduler.advance(0.3);
    // The request has to be at the server before the query is cleared; otherwise the test would
    // merely cover a search still in its pause. The spin of 200 then outlasts the reply's delay of
    // 100.
    ASSERT_TRUE(server.waitForRequests(2));
    model.search(QString());
    spinFor(200);
    EXPECT_FALSE(model.searchResults());
    EXPECT_FALSE(model.isSearching());
}

TEST_F(ChatHistoryTest, ARefusedDeletionPutsTheChatBackWhereItWas)
{
    server.on("GET", QStringLiteral("/api/chat"), HttpReply::json(200, dataEnvelope(previews(0, 5))));
    model.loadChats();
    ASSERT_TRUE(waitUntil([&] { return model.chats().size() == 5; }));
    server.on("DELETE", QStringLiteral("/api/chat/c2"), HttpReply::json(500, errorEnvelope(1000, QStringLiteral("e"), QStringLiteral("e"))));
    model.deleteChat(QStringLiteral("c2"));
    // The chat leaves the list at once, before the event loop has run, so the refusal has
    // something to undo.
    EXPECT_EQ(model.chats().size(), 4);
    ASSERT_TRUE(waitUntil([&] { return model.chats().size() == 5; }));
    // Back at index 2, between c1 and c3, and not appended at the end.
    EXPECT_EQ(model.chats().at(2).id, QStringLiteral("c2"));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("failed: ") + localized(QStringLiteral("toast.chat.delete_failed"))});

    server.on("DELETE", QStringLiteral("/api/chat/c4"), HttpReply::json(200, dataEnvelope(true)));
    model.deleteChat(QStringLiteral("c4"));
    // The list is already short before the backend answers, so the second toast is what shows that
    // the answer came. A refusal would have put c4 back by then.
    ASSERT_TRUE(waitUntil([&] { return toasts.size() == 2; }));
    EXPECT_EQ(ids(model.chats()), (QStringList{QStringLiteral("c0"), QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3")}));
}
