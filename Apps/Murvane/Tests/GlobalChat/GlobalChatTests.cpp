// The global chat's model and window against a loopback backend: the "@" mention, scopes and their
// equality, new and opened chats, the id a new chat learns, renaming, the debounced recording
// search, a chat switch during an answer, the picker's lists, and renders in light and dark.
#include "../Chat/ChatWindowTestSupport.h"
#include "../Recordings/RecordingsTestSupport.h"

#include "Murvane/Detail/GlobalChatSelection.h"
#include "Murvane/GlobalChat/GlobalChatView.h"
#include "Murvane/GlobalChat/GlobalChatViewModel.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/Recordings/RecordingPreview.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/UIKit/Symbols.h"
#include "MurvaneCore/Bundle.h"

#include "MurvaneFeatureFlags/ClientSettings.h"
#include "MurvaneNavigation/Router.h"
#include "MurvaneTestSupport/DrawnText.h"
#include "MurvanePlatform/Analytics/FeatureFlagProvider.h"
#include "MurvanePlatform/Fakes/FakeFeatureFlagProvider.h"
#include "MurvaneUI/Views/ElidedLabel.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QTest>
#include <QWheelEvent>

namespace globalchattests {

using namespace murvane;
using namespace murvane::GlobalChat;
using namespace murvane::test;
using namespace murvane::test::chat;

// Drives the global chat's view model, and the window built on it, against a server whose replies
// the tests register themselves. The fixture starts with an empty history; a test that needs chats
// fills `history` and registers the route again. Calls on the model send requests, replies return
// through the event loop, and the tests wait on the model's state before they read results or
// count requests. The search pause and the picker's transition run on `scheduler`, which the tests
// advance by hand. The window tests find widgets by type or object name, read their state and save
// renders for the eye.
class GlobalChatTest : public ChatWindowTest
{
public:
    GlobalChatTest()
    {
        // The members are already built when this body runs, so `history` is empty and the reply
        // is an empty list. The JSON is made once, here: a test that changes `history` afterwards
        // has to call on() again for the server to send the new chats.
        server.on("GET", QStringLiteral("/api/chat"), HttpReply::json(200, dataEnvelope(chats())));
    }
    QJsonArray chats() const
    {
        QJsonArray list;
        for (const auto &[id, title] : history)
            list.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("title"), title},
                                    {QStringLiteral("scope"), QJsonObject{{QStringLiteral("entities"), QJsonArray()}}},
                                    {QStringLiteral("message_count"), 1}, {QStringLiteral("created"), 1},
                                    {QStringLiteral("updated"), 1}});
        return list;
    }
    // Counts from the start of the test, with the path matched whole: a request for "/api/chat/c1"
    // does not count towards "/api/chat". A query does not matter, as the request holds it apart
    // from the path. A test that expects 1 therefore also proves that nothing earlier in it asked
    // for the same path.
    int requestsTo(const QString &method, const QString &path) const
    {
        int n = 0;
        for (const HttpRequest &request : server.requests())
            if (request.method == method.toLatin1() && request.path == path)
                ++n;
        return n;
    }
    // A history entry with just the two fields openChat() is tested on, the id and the scope;
    // title, count and times keep their defaults.
    static Authorized::ChatPreviewResponse stored(const QString &id, QList<Authorized::ChatScopeEntity> entities)
    {
        Authorized::ChatPreviewResponse chat;
        chat.id = id;
        chat.scope.entities = std::move(entities);
        return chat;
    }
    QStringList seen() const { return transcript(model.chatModel()->messages()); }

    // Pairs of id and title, turned into JSON by chats() in this order. Changing the list does not
    // by itself change what the server answers.
    QList<std::pair<QString, QString>> history;
    GlobalChat::ViewModel model{client, nullptr};
};

TEST_F(GlobalChatTest, AnAtAtAWordStartWithNoSpaceAfterItOpensThePicker)
{
    struct Case
    {
        const char *draft;
        bool opens;
        const char *filter;
    };
    // The "@" must stand at the start of the draft or after white space: "hello@pro" stays shut,
    // while a newline before it will do. A space after it ends the mention, so "hello @pro x" is
    // shut too, but a tab does not, and the filter becomes "pro" with the tab and "x" behind it. A
    // bare "@" opens the picker with an empty filter, which is why `opens` and `filter` are
    // separate columns.
    const Case cases[] = {
        {"hello @pro", true, "pro"},     {"hello@pro", false, ""},        {"@pro", true, "pro"},
        {"hello @pro x", false, ""},     {"hello\n@pro", true, "pro"},    {"hello @pro\tx", true, "pro\tx"},
        {"no mention", false, ""},       {"@", true, ""},
    };
    for (const Case &c : cases) {
        model.updateDraft(QString::fromUtf8(c.draft));
        EXPECT_EQ(model.showScopePicker(), c.opens) << c.draft;
        // One model goes through all the cases, so this also checks that an old filter is cleared:
        // "@pro" leaves "pro" behind, and the next draft, "hello @pro x", has to bring it back to
        // empty.
        EXPECT_EQ(model.scopeFilterText(), QString::fromUtf8(c.filter)) << c.draft;
        EXPECT_EQ(model.draftText(), QString::fromUtf8(c.draft));
    }
    // A chat with an id, or a locked scope, never opens it.
    model.openChat(stored(QStringLiteral("c9"), {}), {}, {}, {});
    // This draft opened the picker in the first case above. The chat was opened with no scope
    // entities, so its id is what keeps the picker shut here.
    model.updateDraft(QStringLiteral("hello @pro"));
    EXPECT_FALSE(model.showScopePicker());
}

TEST_F(GlobalChatTest, ScopesAreKeptOnceMergedInOrderAndCutTheMentionFromTheDraft)
{
    // With nothing picked the scope is absent, not a scope with an empty list. The end of the test
    // checks that removing the last option returns to this state.
    EXPECT_EQ(model.chatModel()->currentScope(), std::nullopt);
    model.updateDraft(QStringLiteral("hello @pro"));
    model.addScope(ScopeOption::folder(QStringLiteral("f1"), QStringLiteral("Product")));
    // The cut takes the space before the "@" along with the mention: "hello @pro" leaves "hello"
    // with nothing trailing.
    EXPECT_EQ(model.draftText(), QStringLiteral("hello"));
    EXPECT_FALSE(model.showScopePicker());
    EXPECT_TRUE(model.scopeFilterText().isEmpty());
    model.addScope(ScopeOption::folder(QStringLiteral("f1"), QStringLiteral("Product")));
    model.addScope(ScopeOption::recording(QStringLiteral("r1"), QStringLiteral("A")));
    model.addScope(ScopeOption::recording(QStringLiteral("r1"), std::nullopt));
    model.addScope(ScopeOption::tag(QStringLiteral("design")));
    // Five picks give four options. The folder f1 was picked twice with the same title and counts
    // once; r1 was picked with the title "A" and with none, which makes two, since the title is
    // part of the comparison; the tag is the fourth.
    EXPECT_EQ(model.selectedScopes().size(), 4) << "a recording with and without its title are two options";
    EXPECT_TRUE(model.draftText().isEmpty()) << "an option picked with no @ in the draft empties it";
    ASSERT_TRUE(model.chatModel()->currentScope());
    // An entity holds a type and an id but no title, so both options for r1 turn into the same
    // entity and still take two places. The order is that of the picks: the folder first, the tag
    // last.
    const QList<Authorized::ChatScopeEntity> entities = model.chatModel()->currentScope()->entities;
    ASSERT_EQ(entities.size(), 4);
    EXPECT_EQ(entities.at(0), (Authorized::ChatScopeEntity{Authorized::ChatScopeType::folder, QStringLiteral("f1")}));
    EXPECT_EQ(entities.at(3), (Authorized::ChatScopeEntity{Authorized::ChatScopeType::tag, QStringLiteral("design")}));

    // Removal goes by the same equality, title included: the option titled "A" leaves, and the
    // untitled one with the same id stays.
    model.removeScope(ScopeOption::recording(QStringLiteral("r1"), QStringLiteral("A")));
    EXPECT_EQ(model.selectedScopes().size(), 3);
    // The loop runs over a copy, because removeScope() changes the model's own list and would
    // disturb an iteration over it.
    for (const ScopeOption &option : QList<ScopeOption>(model.selectedScopes()))
        model.removeScope(option);
    EXPECT_EQ(model.chatModel()->currentScope(), std::nullopt);
}

TEST(GlobalChatScopeOption, TitlesScopesAndStoredEntities)
{
    // A missing title and an empty one are different things. Without a title the option falls back
    // to the name of its kind, here "Recording"; an empty string counts as a title and is returned
    // as it is. The inequality at the end of this group rests on the same difference.
    EXPECT_EQ(ScopeOption::recording(QStringLiteral("r"), std::nullopt).title(), QStringLiteral("Recording"));
    EXPECT_EQ(ScopeOption::recording(QStringLiteral("r"), QString()).title(), QString());
    EXPECT_EQ(ScopeOption::folder(QStringLiteral("f"), std::nullopt).title(), QStringLiteral("Folder"));
    EXPECT_EQ(ScopeOption::template_(QStringLiteral("t"), std::nullopt).title(), QStringLiteral("Template"));
    EXPECT_EQ(ScopeOption::tag(QStringLiteral("q3")).title(), QStringLiteral("q3"));
    EXPECT_EQ(ScopeOption().title(), QStringLiteral("General"));
    EXPECT_EQ(ScopeOption().chatScope(), std::nullopt);
    EXPECT_NE(ScopeOption::recording(QStringLiteral("r"), std::nullopt), ScopeOption::recording(QStringLiteral("r"), QString()));

    const QList<Authorized::Folder> folders{{.id = QStringLiteral("f1"), .name = QStringLiteral("Product")}};
    // A template without an id stands ahead of the named one in the lookup further down, so
    // finding "Standup" for t1 shows that the search passes over it and goes on.
    Authorized::Template withoutId;
    withoutId.name = QStringLiteral("Loose");
    Authorized::Template named;
    named.id = QStringLiteral("t1");
    named.name = QStringLiteral("Standup");
    const QList<RecordingChoice> recordings{{QStringLiteral("r1"), QStringLiteral("Design review"), {}}};
    using T = Authorized::ChatScopeType;
    EXPECT_EQ(ScopeOption::fromEntity({T::recording, QStringLiteral("r1")}, folders, {named}, recordings)->title(),
              QStringLiteral("Design review"));
    EXPECT_EQ(ScopeOption::fromEntity({T::folder, QStringLiteral("f1")}, folders, {}, {})->title(), QStringLiteral("Product"));
    EXPECT_EQ(ScopeOption::fromEntity({T::template_, QStringLiteral("t1")}, {}, {withoutId, named}, {})->title(),
              QStringLiteral("Standup"));
    // An id that is in none of the lists still yields an option, with the fallback title, so a
    // stored scope survives when its folder can no longer be found. A recap is different: there is
    // no option for that kind, and the result is nullopt.
    EXPECT_EQ(ScopeOption::fromEntity({T::folder, QStringLiteral("gone")}, folders, {}, {})->title(), QStringLiteral("Folder"));
    EXPECT_EQ(ScopeOption::fromEntity({T::recap, QStringLiteral("x")}, {}, {}, {}), std::nullopt);

    // The picker offers no template without an id (it would aim the chat at an empty id).
    ScopePicker::Content content{.templates = {withoutId, named}};
    const QList<Authorized::Template> offered = ScopePicker::filteredTemplates(content);
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered.first().id, QStringLiteral("t1"));
    content.filterText = QStringLiteral("STAND");
    EXPECT_EQ(ScopePicker::filteredTemplates(content).size(), 1) << "matching ignores case";
    // The leading space has to match as well, and "Standup" does not contain " stand". The other
    // lists in `content` are empty, so with the template gone the picker has no results at all.
    content.filterText = QStringLiteral(" stand");
    EXPECT_TRUE(ScopePicker::hasNoResults(content)) << "the filter is not trimmed";
}

TEST_F(GlobalChatTest, OpeningAndStartingChatsSetScopeLockAndSelection)
{
    // The reply carries an empty scope, while the previews passed to openChat() carry entities.
    // The options checked straight after the call, before any wait, therefore come from the
    // preview and not from the server.
    server.on("GET", QStringLiteral("/api/chat/c7"),
              HttpReply::json(200, dataEnvelope(QJsonObject{{QStringLiteral("id"), QStringLiteral("c7")},
                                                            {QStringLiteral("scope"), QJsonObject{{QStringLiteral("entities"), QJsonArray()}}},
                                                            {QStringLiteral("messages"), QJsonArray()},
                                                            {QStringLiteral("created"), 1}, {QStringLiteral("updated"), 1}})));
    using T = Authorized::ChatScopeType;
    // Three entities go in and two options come out: the recording and the tag are kept, and the
    // recap is dropped because it has no option. The lists passed for titles are empty, which does
    // not cost the other two their place.
    model.openChat(stored(QStringLiteral("c7"), {{T::recording, QStringLiteral("r1")}, {T::tag, QStringLiteral("q3")},
                                                {T::recap, QStringLiteral("w1")}}),
                   {}, {}, {});
    EXPECT_EQ(model.selectedChatId(), QStringLiteral("c7"));
    EXPECT_EQ(model.selectedScopes().size(), 2);
    EXPECT_TRUE(model.isScopeLocked());
    EXPECT_EQ(model.chatModel()->activeChatId(), QStringLiteral("c7"));

    // Opening a chat replaces the options of the one before it. The two left from above must go,
    // and the lone recap adds none, so there is nothing to lock.
    model.openChat(stored(QStringLiteral("c7"), {{T::recap, QStringLiteral("w1")}}), {}, {}, {});
    EXPECT_TRUE(model.selectedScopes().isEmpty());
    EXPECT_FALSE(model.isScopeLocked()) << "a chat of recaps alone opens unscoped";

    model.setDraftText(QStringLiteral("draft"));
    model.startNewChat();
    EXPECT_EQ(model.selectedChatId(), std::nullopt);
    EXPECT_EQ(model.chatModel()->activeChatId(), std::nullopt);
    EXPECT_TRUE(model.chatModel()->showEmptyScreen());
    EXPECT_EQ(model.draftText(), QStringLiteral("draft"));
    // The count below has to wait until loading is over; a zero read while requests are still
    // under way would prove little.
    ASSERT_TRUE(waitUntil([&] { return !model.chatModel()->isLoading(); }));
    EXPECT_EQ(requestsTo(QStringLiteral("DELETE"), QStringLiteral("/api/chat/c7")), 0) << "the old chat stays";
}

TEST_F(GlobalChatTest, ANewChatLocksAtOnceAndLearnsItsIdWhenTheAnswerStarts)
{
    history = {{QStringLiteral("c1"), QStringLiteral("Launch")}};
    // Registered again because the fixture's reply was built from an empty history. Its one chat
    // is c1, the id that start() without an argument gives to the new chat, so the history and the
    // answer speak of the same chat.
    server.on("GET", QStringLiteral("/api/chat"), HttpReply::json(200, dataEnvelope(chats())));
    server.on("POST", QStringLiteral("/api/chat/message"), HttpReply::chunked(200, {start(), token("Hi"), done()}, 10));
    model.addScope(ScopeOption::recording(QStringLiteral("rec-design"), QStringLiteral("Design")));
    ASSERT_TRUE(model.send(QStringLiteral("What was decided?")));
    // No event has been handled since send() returned, so this is the state between the question
    // and the first part of the answer: the scope is already locked while the chat has no id yet.
    // Code that takes a locked scope to mean a known id would go wrong here.
    EXPECT_TRUE(model.isScopeLocked());
    EXPECT_EQ(model.selectedChatId(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return model.selectedChatId() == QStringLiteral("c1"); }));
    ASSERT_TRUE(waitUntil([&] { return !model.historyModel()->chats().isEmpty(); }));
    // Learning the id reloads the history once. Neither building the model nor picking a scope
    // asked for it, or the count would be higher.
    EXPECT_EQ(requestsTo(QStringLiteral("GET"), QStringLiteral("/api/chat")), 1);
    // The chat had no id when the question went out, so the scope has to travel in the message
    // itself; the body is searched for the recording picked above.
    QJsonObject body;
    for (const HttpRequest &request : server.requests())
        if (request.path == QStringLiteral("/api/chat/message"))
            body = QJsonDocument::fromJson(request.body).object();
    EXPECT_EQ(body.value(QStringLiteral("scope")).toObject().value(QStringLiteral("entities")).toArray().first()
                      .toObject().value(QStringLiteral("id")).toString(),
              QStringLiteral("rec-design"));

    // Too long: refused, the scope stays open for editing in a chat not yet sent.
    model.startNewChat();
    EXPECT_FALSE(model.send(QString(2001, QLatin1Char('a'))));
    EXPECT_FALSE(model.isScopeLocked());
}

TEST_F(GlobalChatTest, SwitchingChatsDuringAnAnswerKeepsTheAnswerOutOfTheChatShown)
{
    // The pause between the parts keeps the answer unfinished while the test opens another chat.
    // Its first part names the chat c-old, an id that must not end up as the selected one once c2
    // is open.
    server.on("POST", QStringLiteral("/api/chat/message"),
              HttpReply::chunked(200, {start(QStringLiteral("c-old")), token("Old "), token("answer"), done()}, 80));
    server.on("GET", QStringLiteral("/api/chat/c2"),
              HttpReply::json(200, dataEnvelope(QJsonObject{
                                           {QStringLiteral("id"), QStringLiteral("c2")},
                                           {QStringLiteral("scope"), QJsonObject{{QStringLiteral("entities"), QJsonArray()}}},
                                           {QStringLiteral("messages"),
                                            QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("x")},
                                                                   {QStringLiteral("role"), QStringLiteral("user")},
                                                                   {QStringLiteral("text"), QStringLiteral("Other chat")},
                                                                   {QStringLiteral("timestamp"), 1700000000000.0}}}},
                                           {QStringLiteral("created"), 1}, {QStringLiteral("updated"), 1}})));
    ASSERT_TRUE(model.send(QStringLiteral("Question")));
    // Switching before the stream has begun would leave no answer to keep out, so the test first
    // waits for it to start.
    ASSERT_TRUE(waitUntil([&] { return model.chatModel()->streamingService()->isStreaming(); }));
    model.openChat(stored(QStringLiteral("c2"), {}), {}, {}, {});
    // Both have to end before the transcript means anything: the load brings in the messages of
    // c2, and while the old stream runs, a part of its answer could still arrive and land in the
    // wrong chat.
    ASSERT_TRUE(waitUntil([&] { return !model.chatModel()->isLoading() && !model.chatModel()->streamingService()->isStreaming(); }));
    // The whole transcript is compared, not just its last line, so a leftover "Question" or a
    // piece of "Old answer" would fail the test too.
    ASSERT_TRUE(waitUntil([&] { return seen() == QStringList{QStringLiteral("user: Other chat")}; }));
    EXPECT_EQ(model.selectedChatId(), QStringLiteral("c2"));
    EXPECT_EQ(model.chatModel()->activeChatId(), QStringLiteral("c2"));
}

TEST_F(GlobalChatTest, RenamingSendsOnlyATitleForAChatAndReloadsTheHistory)
{
    // Of three renames one may reach the server. This one has no chat to name, the next has an
    // empty title, and the last, three spaces, is sent as it stands: the title is checked for
    // being empty but is not trimmed.
    model.renameChat(QStringLiteral("No chat yet"));
    model.openChat(stored(QStringLiteral("c1"), {}), {}, {}, {});
    model.renameChat(QString());
    server.on("PUT", QStringLiteral("/api/chat/c1"),
              HttpReply::json(200, dataEnvelope(QJsonObject{{QStringLiteral("id"), QStringLiteral("c1")},
                                                            {QStringLiteral("scope"), QJsonObject{{QStringLiteral("entities"), QJsonArray()}}},
                                                            {QStringLiteral("messages"), QJsonArray()},
                                                            {QStringLiteral("created"), 1}, {QStringLiteral("updated"), 1}})));
    model.renameChat(QStringLiteral("   "));
    // The history is reloaded after a rename, so its arrival is the sign that the rename has gone
    // through. By then a request caused by either of the first two calls would show in the count
    // as well.
    ASSERT_TRUE(waitUntil([&] { return requestsTo(QStringLiteral("GET"), QStringLiteral("/api/chat")) == 1; }));
    EXPECT_EQ(requestsTo(QStringLiteral("PUT"), QStringLiteral("/api/chat/c1")), 1);
    for (const HttpRequest &request : server.requests()) {
        if (request.method == "PUT") {
            EXPECT_EQ(QJsonDocument::fromJson(request.body).object().value(QStringLiteral("title")).toString(),
                      QStringLiteral("   "));
        }
    }
}

TEST_F(GlobalChatTest, TheRecordingSearchWaitsForAPauseAndDropsStaleAnswers)
{
    // The reply is made from the query, so a result tells which search it belongs to: "ab" gives
    // r-ab and "abc" gives r-abc. The delay on "ab" lets the later search be answered first, the
    // order in which a stale answer could do harm.
    server.on("GET", QStringLiteral("/api/recording/preview"), [](const HttpRequest &request) {
        const QString content = request.query.queryItemValue(QStringLiteral("content"), QUrl::FullyDecoded);
        return HttpReply::json(200, dataEnvelope(QJsonArray{previewJson(QStringLiteral("r-") + content,
                                                                          QDateTime(QDate(2026, 1, 2), QTime(9, 0), Qt::UTC),
                                                                          1, QStringLiteral("Found ") + content)}))
                .withDelay(content == QStringLiteral("ab") ? 150 : 0);
    });
    // Three characters with the spaces but one without them. No search goes out even after the
    // full pause, so the minimum of two is measured on the trimmed text.
    model.setScopeFilterText(QStringLiteral(" a "));
    scheduler.advance(0.3);
    EXPECT_EQ(requestsTo(QStringLiteral("GET"), QStringLiteral("/api/recording/preview")), 0) << "under two characters";
    model.setScopeFilterText(QStringLiteral("a"));
    model.setScopeFilterText(QStringLiteral("ab"));
    // The pause is 0.3 s: after 0.29 s nothing has been sent, and the next 0.01 s completes it.
    // The steps come from the scheduler, so the speed of the machine does not decide the outcome.
    scheduler.advance(0.29);
    EXPECT_EQ(requestsTo(QStringLiteral("GET"), QStringLiteral("/api/recording/preview")), 0);
    scheduler.advance(0.01);
    ASSERT_TRUE(waitUntil([&] { return requestsTo(QStringLiteral("GET"), QStringLiteral("/api/recording/preview")) == 1; }));
    // The filter moves on before the answer comes: it is dropped.
    model.setScopeFilterText(QStringLiteral("abc"));
    scheduler.advance(0.3);
    ASSERT_TRUE(waitUntil([&] {
        return !model.scopeRecordingResults().isEmpty() && model.scopeRecordingResults().first().id == QStringLiteral("r-abc");
    }));
    // Longer than the 150 that the answer for "ab" is held back, so that answer has had its time
    // to arrive. Without this wait the check could pass merely because the stale result was not
    // there yet.
    test::spinFor(300);
    EXPECT_EQ(model.scopeRecordingResults().first().id, QStringLiteral("r-abc"));
}

// Meetings "r0", "r1", ... at 09:00 UTC on 1 January 2026, each named and tagged by `fill`.
QList<Authorized::RecordingPreview> meetingsOnNewYearsDay(int count,
                                                          const std::function<void(int, Authorized::RecordingPreview &)> &fill)
{
    QList<Authorized::RecordingPreview> values;
    for (int i = 0; i < count; ++i) {
        Authorized::RecordingPreview value;
        value.id = QStringLiteral("r%1").arg(i);
        value.time = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
        // Called after the id and time are set, so `fill` sees both and may replace them.
        fill(i, value);
        values.append(value);
    }
    return values;
}

TEST_F(GlobalChatTest, TheWindowTitlesRenamesAndOffersTheRightRecordings)
{
    Recordings::Previews previews;
    previews.meetingList->replaceWithFirstPage(
            meetingsOnNewYearsDay(25, [](int i, Authorized::RecordingPreview &value) {
                // The picker shows 20 of these 25 without a filter, and the one title that matches
                // "design" belongs to the last meeting in the list. Finding it shows that the
                // filter runs over the whole list and that the cut to 20 comes afterwards.
                value.title = i == 24 ? QStringLiteral("Design Review") : QStringLiteral("Meeting %1").arg(i);
                // Odd meetings have both spellings and even ones have the first, so the tags
                // repeat many times over. The picker lists each spelling once, and does not merge
                // the two, since tags that differ in case are different tags.
                value.tags = i % 2 ? QStringList{QStringLiteral("Design"), QStringLiteral("design")}
                                   : QStringList{QStringLiteral("Design")};
            }));
    int closes = 0;
    MainView view({.viewModel = &model, .previews = &previews, .onClose = [&] { ++closes; }});
    view.resize(750, 550);
    view.show();
    EXPECT_EQ(view.chatTitle(), localized(QStringLiteral("chat.default_title")));
    // A title can be edited when there is a chat to rename. The model has no selected chat yet, so
    // the double click must leave the header as it is.
    QTest::mouseDClick(view.findChild<ElidedLabel *>(QStringLiteral("chatTitle")), Qt::LeftButton);
    EXPECT_FALSE(view.isEditingTitle()) << "no chat selected";
    EXPECT_EQ(view.pickerRecordings().size(), 20);
    EXPECT_EQ(view.pickerTags(), (QStringList{QStringLiteral("Design"), QStringLiteral("design")}));
    // The spaces are trimmed and case is ignored here, so " design " finds "Design Review"; the
    // picker's template filter, by contrast, keeps its spaces. All 25 meetings carry the tag
    // "Design", and still one is found: the title is matched, not the tags. The scheduler stands
    // still, so no server search has a part in this.
    model.setScopeFilterText(QStringLiteral(" design "));
    ASSERT_EQ(view.pickerRecordings().size(), 1);
    EXPECT_EQ(view.pickerRecordings().first().id, QStringLiteral("r24"));
    EXPECT_EQ(view.placeholder(), localized(QStringLiteral("chat.global_input_placeholder")));
    EXPECT_EQ(view.findChild<Chat::ChatInputBar *>()->findChild<QLabel *>(QStringLiteral("scopeLabel"))->text(), localized(QStringLiteral("chat.scope.all_recordings")));
    model.addScope(ScopeOption::tag(QStringLiteral("Design")));
    EXPECT_TRUE(view.findChild<Chat::ChatInputBar *>()->findChild<QLabel *>(QStringLiteral("scopeLabel"))->isHidden());
    // A widget released with deleteLater() stays a child of its parent until its DeferredDelete
    // event is handled, and findChildren() would count it. Sending those events first leaves the
    // chips that are really in use.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<QWidget *> scopeChips = view.findChild<ScopeChipsBar *>(QStringLiteral("scopeChipsBar"))->findChildren<QWidget *>(QStringLiteral("scopeChip"));
    ASSERT_EQ(scopeChips.size(), 1);
    EXPECT_FALSE(scopeChips.first()->findChild<QLabel *>(QStringLiteral("removeScope"))->isHidden());

    history = {{QStringLiteral("c1"), QString()}};
    server.on("GET", QStringLiteral("/api/chat"), HttpReply::json(200, dataEnvelope(chats())));
    model.historyModel()->loadChats();
    ASSERT_TRUE(waitUntil([&] { return !model.historyModel()->chats().isEmpty(); }));
    model.openChat(stored(QStringLiteral("c1"), {}), {}, {}, {});
    EXPECT_EQ(view.placeholder(), localized(QStringLiteral("chat.message_input_placeholder")));
    EXPECT_EQ(view.chatTitle(), localized(QStringLiteral("chat.default_title"))) << "an empty title reads as the default";
    view.beginEditingTitle();
    // The field opens with the title as shown, not as stored: the chat's own title is empty, so
    // the default text is what the user starts from.
    EXPECT_EQ(view.findChild<QLineEdit *>(QStringLiteral("chatTitleField"))->text(), localized(QStringLiteral("chat.default_title")));
    QTest::keyClick(view.findChild<QLineEdit *>(QStringLiteral("chatTitleField")), Qt::Key_Escape);
    EXPECT_FALSE(view.isEditingTitle());
    view.beginEditingTitle();
    view.findChild<QLineEdit *>(QStringLiteral("chatTitleField"))->clear();
    QTest::keyClick(view.findChild<QLineEdit *>(QStringLiteral("chatTitleField")), Qt::Key_Return);
    EXPECT_FALSE(view.isEditingTitle());
    // The model refuses an empty title, so Return closes the field without a request. The
    // analytics event is sent all the same, and the count of exactly one also shows that the edit
    // ended with Escape was not counted.
    EXPECT_EQ(requestsTo(QStringLiteral("PUT"), QStringLiteral("/api/chat/c1")), 0) << "an empty title is not sent";
    EXPECT_EQ(eventsNamed(QStringLiteral("app_chat")).size(), 1) << "the rename is still counted";

    view.closeButton()->click();
    EXPECT_EQ(closes, 1);
}

// A sent message is counted in characters as its writer sees them: an accented letter written
// with its combining mark, or an emoji with its skin tone, is one.
TEST_F(GlobalChatTest, ASentMessageIsCountedInTheCharactersTheUserSees)
{
    server.on("POST", QStringLiteral("/api/chat/message"), HttpReply::chunked(200, {start(), token("Ok"), done()}, 5));
    MainView view({.viewModel = &model});
    view.resize(750, 550);
    view.show();
    auto *bar = view.findChild<Chat::ChatInputBar *>();
    ASSERT_TRUE(bar);
    // By what the reader sees: C, a, f and the accented e make 4, the space 5, the thumb with its
    // skin tone 6, the second space 7, and "ok" 9. In UTF-16 the accent is a unit of its own and
    // the thumb and the tone take two each, so the same text is 5 + 1 + 4 + 1 + 2 = 13 units.
    // QString::size() gives the second number, which is why it cannot be used for the count.
    const QString text = QStringLiteral("Cafe\u0301 \U0001F44D\U0001F3FD ok");
    ASSERT_EQ(text.size(), 13);
    bar->setText(text);
    bar->submit();
    // Other actions in the chat share the event name app_chat, as the rename does, so the sends
    // are picked out by their meta.info.
    QList<QVariantMap> sent;
    for (const QVariantMap &event : eventsNamed(QStringLiteral("app_chat")))
        if (event.value(QStringLiteral("meta.info")).toString() == u"Send Chat Message")
            sent.append(event);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().value(QStringLiteral("characters")).toInt(), 9) << "nine characters, thirteen UTF-16 units";
    ASSERT_TRUE(waitUntil([&] { return !model.chatModel()->streamingService()->isStreaming(); }));
}

// A send is counted even when the chat keeps the text back (a question over the length limit).
TEST_F(GlobalChatTest, EverySendIsCountedEvenARefusedOne)
{
    Bundle::setMainForTesting(Bundle(QStringLiteral("murvane.ai.macos"), {})); // where the limit holds
    // The main bundle is shared by the whole process. The guard puts it back however the test
    // ends, including the early return of a failed ASSERT.
    const auto restore = qScopeGuard([] { Bundle::setMainForTesting(std::nullopt); });
    MainView view({.viewModel = &model});
    view.resize(750, 550);
    view.show();
    auto *bar = view.findChild<Chat::ChatInputBar *>();
    ASSERT_TRUE(bar);
    bar->setText(QString(2001, QLatin1Char('a')));
    bar->submit();
    EXPECT_EQ(requestsTo(QStringLiteral("POST"), QStringLiteral("/api/chat/message")), 0)
            << "the long question went out";
    QList<QVariantMap> sent;
    for (const QVariantMap &event : eventsNamed(QStringLiteral("app_chat")))
        if (event.value(QStringLiteral("meta.info")).toString() == u"Send Chat Message")
            sent.append(event);
    ASSERT_EQ(sent.size(), 1) << "the refused send was not counted";
    // The full length is reported, not one cut down to the limit.
    EXPECT_EQ(sent.first().value(QStringLiteral("characters")).toInt(), 2001);
}

// The model menu's label: the engine's name and, 5 apart, a small chevron in the faint text
// colour (as far as it reads).
TEST_F(GlobalChatTest, TheModelMenusLabelEndsInASmallChevron)
{
    MainView view({.viewModel = &model});
    view.resize(750, 550);
    view.show();
    // Lets the pending layout run, since the positions measured below are not settled before it.
    QCoreApplication::processEvents();
    auto *button = view.findChild<QToolButton *>(QStringLiteral("aiModelMenu"));
    ASSERT_TRUE(button);
    auto *name = button->findChild<QLabel *>(QStringLiteral("aiModelName"));
    auto *chevron = button->findChild<QLabel *>(QStringLiteral("aiModelChevron"));
    ASSERT_TRUE(name && chevron);
    EXPECT_EQ(name->text(), model.chatModel()->selectedAiProvider().displayName());
    // Both images are brought to one format first, because QImage treats images of different
    // formats as unequal even when they look the same.
    EXPECT_EQ(chevron->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              Symbols::image(QStringLiteral("chevron.down"), 7,
                             readableOnPage(paletteColor(ColorToken::textTertiary, 0.7), 3.0))
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied));
    // QRect::right() is the last column inside the rectangle, x + width - 1, so one more has to
    // come off to get the gap. A name at x 0 and 40 wide has its right at 39; a chevron at x 45
    // then gives 45 - 39 - 1 = 5.
    EXPECT_EQ(chevron->x() - name->geometry().right() - 1, 5) << "the chevron is not 5 from the name";
    EXPECT_LE(chevron->geometry().right(), button->width() - 8) << "the chevron runs past the label's padding";
    renderWidget(*button, QStringLiteral("global-chat-model-label"), 3);
}

// The model menu lists the remote setting's engines, each row led by the engine's logo.
TEST_F(GlobalChatTest, TheModelMenusRowsShowTheEnginesLogos)
{
    FakeFeatureFlagProvider flags;
    ScopedFeatureFlagProvider scopedFlags{flags};
    // Reset before the payload is set and again on the way out, so the test does not start from
    // settings read earlier and does not pass its two engines on. The guard is declared after the
    // fake provider and so runs while the fake is still in place.
    ClientSettings::Testing::reset();
    flags.setPayload(rawValue(ClientSettings::Setting::app_supported_ai_providers),
                     QJsonObject{{QStringLiteral("any"), QJsonArray{QStringLiteral("claude"), QStringLiteral("openai")}}});
    const auto resetSettings = qScopeGuard([] { ClientSettings::Testing::reset(); });
    // The payload has to be in place before the view is built: the menu is read right after this,
    // with no turn of the event loop in which it could be filled again.
    MainView view({.viewModel = &model});
    auto *button = view.findChild<QToolButton *>(QStringLiteral("aiModelMenu"));
    ASSERT_TRUE(button && button->menu());
    const QList<QAction *> rows = button->menu()->actions();
    // The rows keep the order of the setting, and its lower-case names appear under their display
    // names.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->text(), QStringLiteral("Claude"));
    EXPECT_EQ(rows[1]->text(), QStringLiteral("OpenAI"));
    for (QAction *row : rows)
        EXPECT_FALSE(row->icon().isNull()) << qPrintable(row->text()) << " has no logo";
}

// The chat's title in its header, in a column as narrow as a scale of 1.5 leaves it: shown whole
// where it fits, otherwise cut with an ellipsis, never clipped mid-word.
TEST_F(GlobalChatTest, TheHeadersTitleShowsWholeOrEndsWithAnEllipsis)
{
    Recordings::Previews previews;
    MainView view({.viewModel = &model, .previews = &previews});
    view.resize(480, 500);
    view.show();
    history = {{QStringLiteral("c1"), QStringLiteral("What did we decide about the onboarding copy and the permissions step")}};
    server.on("GET", QStringLiteral("/api/chat"), HttpReply::json(200, dataEnvelope(chats())));
    model.historyModel()->loadChats();
    ASSERT_TRUE(waitUntil([&] { return !model.historyModel()->chats().isEmpty(); }));
    model.openChat(stored(QStringLiteral("c1"), {}), {}, {}, {});
    // The narrow width may cut the title and the wide one must not. One view is resized for both,
    // so the title also has to recover its full text after it was cut.
    for (const int width : {480, 1100}) {
        view.resize(width, 500);
        QCoreApplication::processEvents();
        renderWidget(view, QStringLiteral("global-chat-title-w%1").arg(width));
        const QString full = view.chatTitle();
        // What the label really paints, as opposed to the text it holds. If it paints nothing,
        // value(0) is an empty string, which then fails the check for the ellipsis.
        const QString shown = drawnStrings(*view.findChild<ElidedLabel *>(QStringLiteral("chatTitle"))).value(0);
        const QFontMetrics metrics(view.findChild<ElidedLabel *>(QStringLiteral("chatTitle"))->font());
        EXPECT_LE(metrics.horizontalAdvance(shown), view.findChild<ElidedLabel *>(QStringLiteral("chatTitle"))->width())
                << "drawn past its width at " << width;
        if (shown != full) {
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            // Without its last character, the ellipsis, the drawn text must be the beginning of
            // the full title: "What did we…" gives "What did we". A text shortened in the middle
            // or at the front would fail here.
            EXPECT_TRUE(full.startsWith(shown.chopped(1))) << shown.toStdString();
        }
        if (width >= 1100) {
            EXPECT_EQ(shown, full) << "with room the whole title";
        }
    }
}

TEST_F(GlobalChatTest, TheChatDetailShowsTheGlobalChatTheRouterNames)
{
    history = {{QStringLiteral("c1"), QStringLiteral("Roadmap")}, {QStringLiteral("c2"), QStringLiteral("Hiring")}};
    server.on("GET", QStringLiteral("/api/chat"), HttpReply::json(200, dataEnvelope(chats())));
    for (const char *id : {"c1", "c2"})
        server.on("GET", QStringLiteral("/api/chat/") + QLatin1String(id),
                  HttpReply::json(200, dataEnvelope(QJsonObject{{QStringLiteral("id"), QLatin1String(id)},
                                                                {QStringLiteral("scope"), QJsonObject{{QStringLiteral("entities"), QJsonArray()}}},
                                                                {QStringLiteral("messages"), QJsonArray()},
                                                                {QStringLiteral("created"), 1}, {QStringLiteral("updated"), 1}})));
    Router router;
    Detail::GlobalChatSelection selection(&model);
    bool closed = false;
    // Both a close handler and loading on appear are asked for on purpose. The detail panel has to
    // set them aside: the window it shows has no close button, and showing it sends no request for
    // the history.
    const auto makeView = Detail::makeChatView({.viewModel = &model, .onClose = [&] { closed = true; }, .loadsHistoryOnAppear = true});
    // Builds a new panel as the router would for a chat id, with the same model, router and
    // selection behind it. When the result is assigned to `shown`, the new panel is complete
    // before the old one is destroyed, so for a moment both exist on the shared selection.
    auto panel = [&](const QString &id) {
        return std::make_unique<Detail::ChatDetailPanelView>(
                Detail::ChatDetailPanelView::Options{.chatId = id, .router = &router, .selection = &selection, .makeChatView = makeView});
    };
    // Before the history is loaded a chat id opens nothing, and the detail's window loads no history itself.
    auto shown = panel(QStringLiteral("c2"));
    auto *view = shown->findChild<MainView *>();
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->closeButton()) << "the detail has no close";
    view->resize(600, 500);
    view->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(model.selectedChatId(), std::nullopt);
    EXPECT_EQ(requestsTo(QStringLiteral("GET"), QStringLiteral("/api/chat")), 0);

    model.historyModel()->loadChats();
    ASSERT_TRUE(waitUntil([&] { return model.historyModel()->chats().size() == 2; }));
    // The same id as before, now that the history holds it. It is looked up when a panel is made,
    // so the test makes a fresh one.
    shown = panel(QStringLiteral("c2"));
    EXPECT_EQ(model.selectedChatId(), QStringLiteral("c2"));
    EXPECT_EQ(model.chatModel()->activeChatId(), QStringLiteral("c2"));
    EXPECT_EQ(router.selectedChatId(), QStringLiteral("c2")) << "the model's pick goes back to the router";
    shown = panel(QStringLiteral("missing"));
    EXPECT_EQ(model.selectedChatId(), QStringLiteral("c2")) << "an id not in the history leaves the chat shown";
    // A chat picked inside the window (here: the model opens another) becomes the router's.
    selection.openChat(QStringLiteral("c1"));
    EXPECT_EQ(router.selectedChatId(), QStringLiteral("c1"));
    // "new" is not looked up in the history like the id above; it starts an empty chat, and so
    // clears the selection that "missing" left alone.
    shown = panel(QStringLiteral("new"));
    EXPECT_EQ(model.selectedChatId(), std::nullopt);
    EXPECT_TRUE(model.chatModel()->showEmptyScreen());
    EXPECT_FALSE(closed);
}

TEST_F(GlobalChatTest, TheGlobalChatRendersInLightAndDark)
{
    Recordings::Previews previews;
    Authorized::RecordingPreview value;
    value.id = QStringLiteral("rec-design");
    value.title = QStringLiteral("Design review");
    value.time = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
    value.tags = QStringList{QStringLiteral("design")};
    previews.meetingList->replaceWithFirstPage(QList<Authorized::RecordingPreview>{value});
    for (const bool dark : {false, true}) {
        setDark(dark);
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        // A model of its own for each pass, so the draft and scopes of the light pass do not show
        // up in the dark one.
        GlobalChat::ViewModel global(client, nullptr);
        MainView view({.viewModel = &global,
                       .previews = &previews,
                       .folders = [] { return QList<Authorized::Folder>{{.id = QStringLiteral("f1"), .name = QStringLiteral("Product")}}; },
                       .onClose = [] {}});
        view.resize(750, 550);
        view.show();
        QCoreApplication::processEvents();
        renderWidget(view, QStringLiteral("global-chat-empty") + suffix);
        global.updateDraft(QStringLiteral("What did we decide @de"));
        QCoreApplication::processEvents();
        // One sixtieth of a second more than the transition lasts, so the render is not taken a
        // step short of the end.
        scheduler.advance(MainView::pickerTransitionSeconds + 1.0 / 60); // it has come up to its place
        renderWidget(view, QStringLiteral("global-chat-picker") + suffix);
        // The first pick cuts "@de" from the draft. The second finds no "@" and empties what is
        // left, so this render shows two chips above an input without text.
        global.addScope(ScopeOption::recording(QStringLiteral("rec-design"), QStringLiteral("Design review")));
        global.addScope(ScopeOption::tag(QStringLiteral("design")));
        QCoreApplication::processEvents();
        renderWidget(view, QStringLiteral("global-chat-scoped") + suffix);
    }
}

// The "@" picker over a chat as tall as the window leaves it at scale 1, and as short as a column
// at scales 1.5 and 2 leaves it: it opens above the input it completes, inside the chat, and the
// input with its text shows under it (at scale 2 it lay over the input).
TEST_F(GlobalChatTest, TheScopePickerOpensAboveTheInputItCompletes)
{
    Recordings::Previews previews;
    previews.meetingList->replaceWithFirstPage(meetingsOnNewYearsDay(8, [](int i, Authorized::RecordingPreview &value) {
        value.title = QStringLiteral("Design review %1").arg(i + 1);
        value.tags = QStringList{QStringLiteral("design")};
    }));
    const struct
    {
        const char *name;
        QSize size;
    } sizes[] = {{"x1", QSize(750, 550)}, {"x1.5", QSize(366, 330)}, {"x2", QSize(300, 230)}};
    // The model and the view are built anew for each size and theme, so no picker position is
    // carried over from a larger window to a smaller one.
    for (const auto &size : sizes) {
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(std::string(size.name) + (dark ? " dark" : " light"));
            setDark(dark);
            GlobalChat::ViewModel global(client, nullptr);
            MainView view({.viewModel = &global,
                           .previews = &previews,
                           .folders =
                                   [] {
                                       return QList<Authorized::Folder>{
                                               {.id = QStringLiteral("f1"), .name = QStringLiteral("Product")}};
                                   },
                           .onClose = [] {}});
            view.resize(size.size);
            view.show();
            QCoreApplication::processEvents();
            auto *input = view.findChild<Chat::ChatInputBar *>();
            auto *editor = view.findChild<Chat::ChatInputEditor *>();
            ASSERT_TRUE(input && editor);
            editor->setFocus();
            // Typed into the editor and not set through updateDraft(), so that the editor has a
            // real text and caret, whose place is checked below.
            QTest::keyClicks(editor, QStringLiteral("What did we decide @"));
            QCoreApplication::processEvents();
            ASSERT_TRUE(global.showScopePicker());
            auto *picker = view.findChild<ScopePicker *>();
            ASSERT_TRUE(picker && picker->isVisible());
            scheduler.advance(MainView::pickerTransitionSeconds + 1.0 / 60); // it has come up to its place
            renderWidget(view, QStringLiteral("global-chat-picker-%1-%2").arg(size.name, dark ? "dark" : "light"));
            // The picker's widget is larger than the box one sees, by the room for its shadow on
            // all four sides. The shadow may reach over the input; the box may not, so the shadow
            // is taken off before comparing.
            const QRect box = picker->geometry().adjusted(ScopePicker::shadow, ScopePicker::shadow,
                                                          -ScopePicker::shadow, -ScopePicker::shadow);
            // Mapped into the view's coordinates, because the input bar's own position is relative
            // to its parent and could not be compared with the box.
            const QRect field(input->mapTo(&view, QPoint()), input->size());
            EXPECT_LT(box.bottom(), field.top())
                    << "the picker lies over the input (" << box.bottom() << " below " << field.top() << ")";
            EXPECT_GE(box.top(), 0) << "the picker reaches over the chat's top";
            EXPECT_TRUE(QRect(QPoint(), view.size()).contains(box));
            // What was typed shows, and the caret's line is not under the picker.
            const QRect caret = editor->cursorRect().translated(editor->viewport()->mapTo(&view, QPoint()));
            // childAt() returns the topmost visible child at a point. If the picker lay over the
            // caret's line, it or one of its children would come back in place of the viewport.
            EXPECT_EQ(view.childAt(caret.center()), editor->viewport()) << "the typed text is covered";
            // A short chat gives the picker less room: its list scrolls, rather than the picker growing over the input.
            EXPECT_GE(box.height(), 60) << "too little of the picker shows";
        }
    }
}


// Many chosen scopes never widen the chat: the chips scroll sideways (the wheel moves them) and the
// last one can be brought into view; with no scope the bar takes no room.
TEST_F(GlobalChatTest, ManyScopeChipsScrollSidewaysWithinTheWindow)
{
    Recordings::Previews previews;
    MainView view({.viewModel = &model, .previews = &previews, .onClose = [] {}});
    view.resize(600, 500);
    view.show();
    QCoreApplication::processEvents();
    auto *bar = view.findChild<ScopeChipsBar *>(QStringLiteral("scopeChipsBar"));
    ASSERT_TRUE(bar);
    auto *scroll = bar->findChild<QScrollArea *>(QStringLiteral("scopeChipsScroll"));
    ASSERT_TRUE(scroll) << "the chips are not in a sideways scroll view";
    EXPECT_EQ(scroll->height(), 0) << "an empty bar takes room";
    for (int i = 0; i < 20; ++i)
        model.addScope(ScopeOption::folder(QStringLiteral("f%1").arg(i), QStringLiteral("Quarterly planning folder %1").arg(i)));
    // The pending layout runs first, then the chips released along the way are deleted, so the
    // count below sees the twenty in use and none of their forerunners.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<QWidget *> chips = bar->findChildren<QWidget *>(QStringLiteral("scopeChip"));
    ASSERT_EQ(chips.size(), 20);
    // In a plain row the chips' widths would add up in the window's minimum size and push it
    // wider. The scroll area takes them out of that sum, so the window can still be 600 wide.
    EXPECT_LE(view.minimumSizeHint().width(), 600) << "the chips widen the window to " << view.minimumSizeHint().width();
    EXPECT_EQ(view.width(), 600);
    EXPECT_LE(bar->width(), view.width());
    EXPECT_GT(scroll->height(), 0);
    EXPECT_EQ(scroll->horizontalScrollBar()->isVisible(), false) << "the sideways scroll shows a bar";
    renderWidget(view, QStringLiteral("global-chat-many-scopes"));
    QWidget *last = chips.last();
    // The chip has to lie wholly inside the viewport; one cut off at the edge does not count as
    // visible.
    const auto lastVisible = [&] {
        const QRect inViewport(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size());
        return scroll->viewport()->rect().contains(inViewport);
    };
    EXPECT_FALSE(lastVisible()) << "twenty chips all fit: the case tests nothing";
    // An ordinary wheel turns up and down, so the events carry a vertical step, -120 being one
    // notch towards the user, and the bar has to turn it into a sideways move. The limit of 200
    // turns ends the loop if the chips do not move, and the check after it then reports the
    // failure.
    for (int turn = 0; turn < 200 && !lastVisible(); ++turn) {
        QWheelEvent wheel(QPointF(20, 10), scroll->viewport()->mapToGlobal(QPointF(20, 10)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(scroll->viewport(), &wheel);
    }
    EXPECT_TRUE(lastVisible()) << "the wheel never brought the last chip into view";
    renderWidget(view, QStringLiteral("global-chat-many-scopes-scrolled"));
}

// The "@" picker comes up from the chat's bottom edge while it fades in, over 0.15 s, and goes back
// down fading out; under reduced motion it is there, and gone, at once.
TEST_F(GlobalChatTest, TheScopePickerRisesAndFadesInAndLeavesTheSameWay)
{
    // The provider is shared by the process and captures a value from the loop, so it is taken
    // away however the test ends.
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    Recordings::Previews previews;
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        WindowAdditions::setReducedMotionProvider([reduced] { return reduced; });
        GlobalChat::ViewModel global(client, nullptr);
        // In a host that paints its ground, as the chat's sheet, dock and panel do.
        QWidget host;
        host.setAutoFillBackground(true);
        auto *hostLayout = new QVBoxLayout(&host);
        hostLayout->setContentsMargins(0, 0, 0, 0);
        // The host owns this view as its parent and deletes it. As the host is declared after
        // `global`, it goes first, and the view does not outlive the model it points to.
        auto *shown = new MainView({.viewModel = &global,
                                    .previews = &previews,
                                    .folders = [] { return QList<Authorized::Folder>{{.id = QStringLiteral("f1"), .name = QStringLiteral("Product")}}; },
                                    .onClose = [] {}},
                                   &host);
        hostLayout->addWidget(shown);
        MainView &view = *shown;
        host.resize(750, 550);
        host.show();
        QCoreApplication::processEvents();
        auto *picker = view.findChild<ScopePicker *>();
        ASSERT_TRUE(picker);
        // An effect that is absent or switched off leaves the widget fully opaque, so both read as
        // 1.0. That is what the picker may look like at rest, and under reduced motion from the
        // start.
        const auto opacity = [picker] {
            const auto *effect = qobject_cast<QGraphicsOpacityEffect *>(picker->graphicsEffect());
            return effect && effect->isEnabled() ? effect->opacity() : 1.0;
        };
        global.updateDraft(QStringLiteral("What did we decide @"));
        QCoreApplication::processEvents();
        ASSERT_TRUE(picker->isVisible());
        const double d = MainView::pickerTransitionSeconds;
        if (!reduced) {
            // The picker is visible to Qt but still fully transparent, as the scheduler has not
            // moved yet. The position taken next is therefore the start of the rise.
            EXPECT_EQ(opacity(), 0.0) << "the picker came at once";
            const int start = picker->y();
            // Halfway through, the opacity has to lie strictly between its ends, which a jump to
            // either would fail. In Qt y grows downwards, so a smaller y means the picker has
            // risen.
            scheduler.advance(d / 2);
            EXPECT_GT(opacity(), 0.0);
            EXPECT_LT(opacity(), 1.0);
            EXPECT_LT(picker->y(), start) << "it does not rise from the bottom edge";
            // Grabbed as the screen composes it (rendering into an image skips the ground under a
            // fading child).
            QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/rendered"));
            host.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/rendered/global-chat-picker-rising.png"));

            // With the half already run this makes one and a half times the duration, 0.075 + 0.15
            // = 0.225 s for a transition of 0.15 s, so the end is passed with room to spare.
            scheduler.advance(d);
        }
        // Reached on both paths: with motion after the scheduler has run the transition, under
        // reduced motion without any advance, so there the picker must be in place at once.
        EXPECT_EQ(opacity(), 1.0);
        const int rest = picker->y();
        EXPECT_LT(rest + picker->height(), view.height()) << "at rest it still reaches the bottom edge";
        global.updateDraft(QStringLiteral("What did we decide"));
        QCoreApplication::processEvents();
        if (!reduced) {
            // The draft has lost its "@" and the picker is no longer wanted, yet the widget has to
            // stay visible until the fade is over. Hiding it at once would cut the way out short.
            EXPECT_TRUE(picker->isVisible()) << "it left without its fade";
            scheduler.advance(d / 2);
            EXPECT_GT(opacity(), 0.0);
            EXPECT_LT(opacity(), 1.0);
            // Compared with the place at rest, not with the start of the rise: halfway down it
            // need only be lower than where it stood.
            EXPECT_GT(picker->y(), rest) << "it does not go back down";
            scheduler.advance(d);
        }
        EXPECT_FALSE(picker->isVisible()) << "the picker stayed";
    }
}

} // namespace globalchattests
