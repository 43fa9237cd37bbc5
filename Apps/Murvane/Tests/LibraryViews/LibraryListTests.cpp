// The chat list and the team lists: owner initials, the chat search with the server's results, the
// team search and duration texts, the team folder edit against the loopback backend (an emptied
// description is cleared, the list is asked for again only after the backend took the change), the
// team template actions, and the lists rendered in light and dark.
#include "../Library/LibraryTestSupport.h"
#include "../Support/EventCounter.h"
#include "../Support/ListedRows.h"
#include "../Support/LiveChild.h"
#include "../Support/WindowTestFixture.h"
#include "MurvaneTestSupport/OutsideMarkup.h"
#include <MurvaneTestSupport/DrawnText.h>

#include "Murvane/Chat/ChatHistoryViewModel.h"
#include "Murvane/Library/FoldersViewModel.h"
#include "Murvane/Library/TemplatesViewModel.h"
#include "Murvane/LibraryViews/ChatListView.h"
#include "Murvane/LibraryViews/OwnerBadge.h"
#include "Murvane/LibraryViews/TeamListViews.h"
#include "Murvane/Recordings/FolderGridView.h"
#include "Murvane/Teams/TeamsViewModel.h"

#include "MurvaneNavigation/Router.h"

#include <QJsonDocument>
#include <QLabel>
#include <QToolTip>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

using namespace murvane;
using namespace murvane::LibraryViews;
using namespace murvane::test;

namespace library_list_tests {

// Sets just the two fields the owner lookup is tested on. A nullopt uid makes a member without a
// user id.
Authorized::TeamMember member(std::optional<QString> uid, const QString &email)
{
    Authorized::TeamMember result;
    result.uid = std::move(uid);
    result.email = email;
    return result;
}

// All chats get the same count and update time, so the orders expected in the search table come
// from list positions and not from dates.
Authorized::ChatPreviewResponse chat(const QString &id, std::optional<QString> title, std::optional<QString> lastMessage = {})
{
    Authorized::ChatPreviewResponse result;
    result.id = id;
    result.title = std::move(title);
    result.lastMessage = std::move(lastMessage);
    result.messageCount = 4;
    result.updated = double(QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch());
    return result;
}

// Keeps order and repeats, so comparing the result catches a wrong order as well as a duplicate.
QStringList idsOf(const QList<Authorized::ChatPreviewResponse> &chats)
{
    QStringList ids;
    for (const auto &item : chats)
        ids << item.id;
    return ids;
}

TEST(OwnerBadgeTable, InitialsAndEmail)
{
    // The list holds u1 twice, a member without an id, a one-letter address, one without an @ and
    // one with nothing before the @. Each is the subject of a row in the case table.
    const QList<Authorized::TeamMember> members{member(std::nullopt, "ghost@example.com"), member("u1", "abc@example.com"),
                                                member("u2", "q@example.com"),  member("u3", "xyz"),
                                                member("u4", "@example.com"),   member("u1", "second@example.com"),
                                                member("u5", QString::fromUtf8("\xC3\xA9\xCC\x81lan@example.com")),
                                                member("u6", QString::fromUtf8("\xE5\xBC\xA0\xE4\xBC\x9F\xE6\x98\x8E@example.com"))};
    struct Case
    {
        std::optional<QString> owner;
        std::optional<QString> initials;
        std::optional<QString> email;
    };
    const QList<Case> cases{
            {"u1", "AB", "abc@example.com"}, // the first of two members with one id wins
            {"u2", "Q", "q@example.com"},
            {"u3", "XY", "xyz"},
            {"u4", "", "@example.com"},
            {std::nullopt, std::nullopt, std::nullopt},
            {"nobody", std::nullopt, std::nullopt},
            {"", std::nullopt, std::nullopt}, // members without a user id never match
            {"u5", QString::fromUtf8("\xC3\x89\xCC\x81L"), QString::fromUtf8("\xC3\xA9\xCC\x81lan@example.com")},
            {"u6", QString::fromUtf8("\xE5\xBC\xA0\xE4\xBC\x9F"), QString::fromUtf8("\xE5\xBC\xA0\xE4\xBC\x9F\xE6\x98\x8E@example.com")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.owner.value_or("(none)").toStdString());
        EXPECT_EQ(ownerInitials(c.owner, members), c.initials);
        EXPECT_EQ(ownerEmail(c.owner, members), c.email);
        OwnerBadge badge(c.owner, members);
        // The initials as the badge paints them (a badge without any paints no text).
        EXPECT_EQ(drawnStrings(badge).value(0), c.initials.value_or(QString()));
        // The size follows whether the initials have a value and not whether they have text: u4
        // has empty initials and still takes space, while an unknown owner takes none.
        EXPECT_EQ(badge.sizeHint().isEmpty(), !c.initials) << "an empty badge takes no space";
        EXPECT_EQ(badge.toolTip(), c.email.value_or(QString()));
    }
    EXPECT_FALSE(ownerInitials("u1", {})) << "no badge while the members are still loading";
}

TEST(ChatListFilter, SearchTable)
{
    // c2 has no title and can be found through its last message alone. c3 has a title and a
    // message, and the search for a space and b finds it through the message "a b", so having a
    // title doesn't keep the message from being searched.
    const QList<Authorized::ChatPreviewResponse> chats{chat("c1", "Pricing review"), chat("c2", std::nullopt, "we talked pricing"),
                                                       chat("c3", "Roadmap", "a b"), chat("c4", "Hiring")};
    // c1 is also in the local list and s1 comes twice, so a merge that doesn't drop known ids
    // shows up as a repeated id.
    const QList<Authorized::ChatPreviewResponse> server{chat("c1", "Pricing review"), chat("s1", "Old pricing"), chat("s1", "Old pricing"),
                                                        chat("s2", "Price list")};
    struct Case
    {
        const char *text;
        bool withServer;
        QStringList ids;
    };
    // Tracing pric with the server: c1 matches by title and c2 by message, then the server's c1 is
    // skipped as known, s1 is added once and s2 follows. For zz no local chat matches, yet the
    // server's three ids stay, so server results aren't filtered by the text again. Below two
    // characters the server list is ignored and the local list is returned whole.
    const QList<Case> cases{
            {"p", true, {"c1", "c2", "c3", "c4"}}, // one letter: everything, nothing from the server
            {"PRIC", false, {"c1", "c2"}}, // title, else last message; case-insensitive
            {"pric", true, {"c1", "c2", "s1", "s2"}}, // server results once, after the local ones
            {" b", false, {"c3"}}, // a space counts: two characters, filtered locally with the space
            {"zz", true, {"c1", "s1", "s2"}}, // the server may list one the local filter left out
            {"zz", false, {}},
            {"\xF0\x9F\x93\x85", true, {"c1", "c2", "c3", "c4"}}, // one emoji is one character, however many units
            {"e\xCC\x81", true, {"c1", "c2", "c3", "c4"}}, // and so is a letter with a combining accent
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(idsOf(filteredChats(chats, c.withServer ? std::optional(server) : std::nullopt, QString::fromUtf8(c.text))), c.ids);
    }
}

TEST(ChatListFilter, ScopeLabelsAndTimes)
{
    // A default scope has no entities and gives an empty label. One entity is labelled by its
    // type, and several give a count, whatever types they mix.
    Authorized::ChatScope scope;
    EXPECT_EQ(chatScopeLabel(scope), QString());
    scope.entities = {{Authorized::ChatScopeType::tag, "t"}};
    EXPECT_EQ(chatScopeLabel(scope), QStringLiteral("Tag"));
    scope.entities = {{Authorized::ChatScopeType::template_, "t"}};
    EXPECT_EQ(chatScopeLabel(scope), QStringLiteral("Template"));
    scope.entities = {{Authorized::ChatScopeType::tag, "t"}, {Authorized::ChatScopeType::folder, "f"}, {Authorized::ChatScopeType::recording, "r"}};
    EXPECT_EQ(chatScopeLabel(scope), QStringLiteral("3 items"));
    // The current time is passed in, so the expected texts don't depend on the clock of the
    // machine. Times before it read as ago, and a time after it reads as in.
    const QDateTime now(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC);
    EXPECT_EQ(abbreviatedRelativeTime(now.addSecs(-5 * 60), now), QStringLiteral("5 min. ago"));
    EXPECT_EQ(abbreviatedRelativeTime(now.addSecs(-2 * 3600), now), QStringLiteral("2 hr. ago"));
    EXPECT_EQ(abbreviatedRelativeTime(now.addDays(-1), now), QStringLiteral("1 day ago"));
    EXPECT_EQ(abbreviatedRelativeTime(now.addDays(-3), now), QStringLiteral("3 days ago"));
    EXPECT_EQ(abbreviatedRelativeTime(now.addSecs(3600), now), QStringLiteral("in 1 hr."));
}

TEST(TeamListTexts, DurationsSearchAndKinds)
{
    struct Duration
    {
        double seconds;
        const char *text;
    };
    // Seconds are cut off and not rounded: 3725 is one hour plus 125 seconds, which gives two
    // whole minutes and drops five seconds, and 59.9 is still 0m. A full hour keeps its 0m. NaN,
    // infinity and negative values all read as 0m.
    for (const Duration &d : QList<Duration>{{0, "0m"}, {59, "0m"}, {59.9, "0m"}, {3599, "59m"}, {3600, "1h 0m"}, {3725, "1h 2m"},
                                             {std::nan(""), "0m"}, {-30, "0m"}, {std::numeric_limits<double>::infinity(), "0m"}}) {
        EXPECT_EQ(teamDurationText(d.seconds), QString::fromUtf8(d.text)) << d.seconds;
    }
    // Converting a double that doesn't fit the integer type is undefined in C++, so the value has
    // to be limited before the conversion. The check looks at the ending alone and leaves the
    // limit itself open.
    EXPECT_TRUE(teamDurationText(1e30).endsWith(u'm')) << "a huge duration is clamped, never undefined";
    // Roadmap contains no z, so this passes because one character doesn't filter yet.
    EXPECT_TRUE(teamSearchMatches("Roadmap", "z"));
    EXPECT_TRUE(teamSearchMatches("Road map", "D M"));
    // Two spaces are a real search and aren't trimmed away: Roadmap has no such pair, while the
    // double space in the next name matches.
    EXPECT_FALSE(teamSearchMatches("Roadmap", "  "));
    EXPECT_TRUE(teamSearchMatches("Board  prep", "  "));
    EXPECT_FALSE(teamSearchMatches("", "ro"));
    EXPECT_TRUE(teamSearchMatches("Roadmap", QString::fromUtf8("📅"))) << "one character: no filter yet";
    // Underscores in the kind turn into spaces and each word gets a capital. The trailing
    // underscore of default_, there because default is a C++ keyword, doesn't reach the text.
    EXPECT_EQ(kindBadgeText(Authorized::TemplateKind::default_), QStringLiteral("Default"));
    EXPECT_EQ(kindBadgeText(Authorized::TemplateKind::spring_planning), QStringLiteral("Spring Planning"));
    EXPECT_EQ(kindBadgeText(Authorized::TemplateKind::one_to_one), QStringLiteral("One To One"));
}

// The role is member for everybody, even where a test makes the user an admin. The rights tested
// come from the role on the team, which setRole sets.
QJsonObject memberJson(const QString &uid, const QString &email)
{
    return {{"id", QString("m-" + uid)}, {"teamId", "team1"}, {"uid", uid}, {"email", email}, {"role", "member"}, {"status", "active"},
            {"createdAt", "2025-03-01T09:00:00Z"}};
}

// An empty description leaves the key out of the reply instead of sending an empty string.
QJsonObject sharedFolderJson(const QString &id, const QString &name, const QString &owner, const QString &description = QString())
{
    QJsonObject folder = libraryFolderJson(id, name);
    folder.insert("owner", owner);
    if (!description.isEmpty())
        folder.insert("description", description);
    return folder;
}

// Shared templates differ in id, name and owner alone, so a row's menu or a search hit can be
// traced to one of these.
QJsonObject sharedTemplateJson(const QString &id, const QString &name, const QString &owner)
{
    return {{"id", id}, {"name", name}, {"time", "2025-03-01T09:00:00Z"}, {"tags", QJsonArray()}, {"context", ""},
            {"kind", "spring_planning"}, {"eventIds", QJsonArray()}, {"owner", owner}, {"engine", "claude"}, {"used", 1}};
}

// Runs the real view models against canned replies. A test first calls setRole and registers the
// team list's reply, then builds the list widget, since the team must be known and the reply in
// place by the time the list asks.
class TeamListTest : public LibraryBackendTest
{
public:
    TeamListTest()
    {
        // The tracker is shared by the whole process, so the destructor takes it back. Without
        // that, later tests would still report into this fixture's capturing tool.
        AnalyticsTracker::setShared(std::make_shared<AnalyticsTracker>(std::vector<std::shared_ptr<AnalyticsTool>>{analytics}, true));
        // The replies are registered before the models are built, so a request sent while a model
        // starts up already has its answer. The personal lists stay empty, which keeps their items
        // out of the team tests.
        server.on("GET", "/api/folder", HttpReply::json(200, libraryList({})));
        server.on("GET", "/api/template", HttpReply::json(200, libraryList({})));
        server.on("GET", "/api/team/team1/member",
                  HttpReply::json(200, libraryList({memberJson("me", "sam@example.com"), memberJson("priya", "priya@example.com")})));
        // The deleter does nothing because the fixture owns the client. A normal shared_ptr would
        // delete a member object. The client sits in the base class, so it outlives the models
        // declared here.
        teams = std::make_unique<TeamsViewModel>(TeamsViewModel::Options{
                .api = std::shared_ptr<Authorized::Client>(&client, [](Authorized::Client *) {}),
                .toasts = toasts,
                .signedInUserId = [] { return std::optional<QString>("me"); }});
        folders = std::make_unique<FoldersViewModelImpl>(FoldersViewModelImpl::Options{.api = &client, .toasts = toasts});
        templates = std::make_unique<TemplatesViewModel>(TemplatesViewModel::Options{.api = &client, .toasts = toasts});
    }
    ~TeamListTest() override { AnalyticsTracker::setShared(nullptr); }

    // Replaces the user's teams with a single one. Its id must stay team1, because the registered
    // reply paths contain it.
    void setRole(const QString &role) { teams->setTeams({{.id = "team1", .name = "Product", .role = role}}); }

    // Counts exact matches of method and path since the last clearRequests. Each comparison adds 0
    // or 1.
    int requestsTo(const QByteArray &method, const QString &path) const
    {
        int count = 0;
        for (const HttpRequest &request : server.requests())
            count += request.method == method && request.path == path;
        return count;
    }

    Router router;
    std::shared_ptr<CapturingAnalyticsTool> analytics = std::make_shared<CapturingAnalyticsTool>();
    std::unique_ptr<TeamsViewModel> teams;
    std::unique_ptr<FoldersViewModelImpl> folders;
    std::unique_ptr<TemplatesViewModel> templates;
};

TEST_F(TeamListTest, FolderEditClearsAnEmptiedDescriptionAndRefreshesOnlyAfterTheBackendTookIt)
{
    setRole("member");
    // One folder belongs to the signed-in user and one to priya, so a plain member should get a
    // menu on the first row alone.
    server.on("GET", "/api/team/team1/folder",
              HttpReply::json(200, libraryList({sharedFolderJson("f1", "Shared", "me", "Old text"), sharedFolderJson("f2", "Theirs", "priya")})));
    TeamFolderListView list(teams.get(), folders.get(), &router);
    list.show();
    ASSERT_TRUE(waitUntil([&] { return listedRows(&list).size() == 2; }));
    EXPECT_TRUE(listedRows(&list).at(0)->property("hasMenu").toBool()) << "the user's own folder";
    EXPECT_FALSE(listedRows(&list).at(1)->property("hasMenu").toBool())
            << "another member's folder, without admin rights";

    // The refused round has to run first. It leaves the folder as it was, so the second round can
    // open the form and find Old text again, which also shows that a refused edit changed nothing
    // locally.
    for (const bool accepted : {false, true}) {
        SCOPED_TRACE(accepted ? "accepted" : "refused");
        server.clearRequests();
        // The delay of 150 ms leaves a gap in which the request has arrived but has no answer yet.
        // The check for no early refresh needs that gap.
        server.on("PUT", "/api/folder/f1",
                  accepted ? HttpReply::json(200, libraryOne(sharedFolderJson("f1", "Renamed", "me"))).withDelay(150)
                           : HttpReply::json(500, errorBody(1000, "internal")).withDelay(150));
        list.edit(teams->teamFolders().first());
        EXPECT_EQ(list.folderFormDescription, QStringLiteral("Old text"));
        // This save must send nothing. The exact count of one PUT further down would also fail if
        // it did, as both saves fall in the same round.
        list.folderFormName = "";
        list.saveEdit();
        EXPECT_TRUE(list.editingFolder()) << "an empty name saves nothing";
        list.folderFormName = "Renamed";
        list.folderFormDescription = "";
        list.saveEdit();
        // The form closes as soon as the save is sent, in the refused round too, without waiting
        // for the answer.
        EXPECT_FALSE(list.editingFolder());
        ASSERT_TRUE(waitUntil([&] { return requestsTo("PUT", "/api/folder/f1") == 1; }));
        const QJsonObject body = QJsonDocument::fromJson(server.requests().last().body).object();
        // The key must be there: reading a missing key as a string also gives an empty one, so the
        // value check alone couldn't tell cleared from left out. The icon wasn't edited and isn't
        // sent.
        EXPECT_TRUE(body.contains("description"));
        EXPECT_EQ(body.value("description").toString(), QString()) << "cleared, not left unchanged";
        EXPECT_FALSE(body.contains("icon"));
        EXPECT_EQ(requestsTo("GET", "/api/team/team1/folder"), 0) << "no refresh before the answer";
        // A fixed wait, because the refused round has to show that nothing happens. 400 ms covers
        // the 150 ms answer and leaves time for a refresh to follow.
        spinFor(400);
        EXPECT_EQ(requestsTo("GET", "/api/team/team1/folder"), accepted ? 1 : 0);
    }
}

TEST_F(TeamListTest, TemplateActions)
{
    setRole("admin");
    server.on("GET", "/api/team/team1/template",
              HttpReply::json(200, libraryList({sharedTemplateJson("a", "Design review", "priya"), sharedTemplateJson("b", "Planning", "priya")})));
    // Both answers are held back for 200 ms, so the checks right after each call see the list
    // before the backend has replied. That is what tells a delete, which takes effect at once,
    // from a move, which waits.
    server.on("DELETE", "/api/template/a", HttpReply::json(500, errorBody(1000, "internal")).withDelay(200));
    server.on("PUT", "/api/template/b", HttpReply::json(200, libraryOne(sharedTemplateJson("b", "Planning", "priya"))).withDelay(200));
    TeamTemplateListView list(teams.get(), templates.get(), &router);
    list.show();
    ASSERT_TRUE(waitUntil([&] { return listedRows(&list).size() == 2; }));
    EXPECT_TRUE(listedRows(&list).at(0)->property("hasMenu").toBool()) << "an admin manages every item";

    list.select(teams->teamTemplates().first());
    EXPECT_EQ(router.selectedTemplateId(), QStringLiteral("a"));
    list.remove(teams->teamTemplates().first());
    EXPECT_EQ(teams->teamTemplates().size(), 1) << "a delete leaves the team list at once";
    // With a already gone from the list, the first template is now b, the one whose PUT is
    // accepted.
    list.moveToPersonal(teams->teamTemplates().first());
    EXPECT_EQ(teams->teamTemplates().size(), 1) << "a move waits for the backend";
    ASSERT_TRUE(waitUntil([&] { return teams->teamTemplates().isEmpty(); }));
    // Moving to personal sends an empty teamId. The default "absent" would come back if the key
    // were missing, so leaving it out doesn't pass.
    const QJsonObject body = QJsonDocument::fromJson(server.requests().last().body).object();
    EXPECT_EQ(body.value("teamId").toString("absent"), QString());

    // Other events may be captured too, so the list is narrowed to those of templates before the
    // order is compared.
    QStringList infos;
    for (const auto &[event, properties] : analytics->events) {
        if (event == "app_template")
            infos << properties.value("meta.info").toString();
    }
    // One delete from the team list reports two events, while selecting and moving report one
    // each. The refusal of the delete adds no event.
    EXPECT_EQ(infos, (QStringList{"Select Team Template", "Delete Template", "Delete Team Template", "Move Template To Personal"}));
}

TEST_F(TeamListTest, MemberSeesNoMenuOnItemsOfOthersAndSearchFilters)
{
    setRole("member");
    server.on("GET", "/api/team/team1/template",
              HttpReply::json(200, libraryList({sharedTemplateJson("a", "Design review", "priya"), sharedTemplateJson("b", "Planning", "me")})));
    TeamTemplateListView list(teams.get(), templates.get(), &router);
    list.show();
    ASSERT_TRUE(waitUntil([&] { return listedRows(&list).size() == 2; }));
    EXPECT_FALSE(listedRows(&list).at(0)->property("hasMenu").toBool());
    EXPECT_TRUE(listedRows(&list).at(1)->property("hasMenu").toBool());
    // One character doesn't filter. The second search then tells the rows apart by PLAN, which
    // also shows that case is ignored.
    list.findChild<QLineEdit *>(QStringLiteral("teamListSearch"))->setText("p");
    // refreshNow brings the rows up to date at once, so the count below isn't taken from the rows
    // of the previous search.
    list.refreshNow();
    EXPECT_EQ(listedRows(&list).size(), 2);
    list.findChild<QLineEdit *>(QStringLiteral("teamListSearch"))->setText("PLAN");
    list.refreshNow();
    EXPECT_EQ(listedRows(&list).size(), 1);
    list.findChild<QLineEdit *>(QStringLiteral("teamListSearch"))->setText("nothing");
    list.refreshNow();
    EXPECT_TRUE(test::liveChild<QWidget>(&list, QStringLiteral("teamListEmpty")));
}

// The lists on screen, with a loopback backend behind the models, in light and dark.
class LibraryListRenderTest : public WindowTest
{
public:
    // Everything a list can ask for is registered here, before the models are built. Individual
    // tests replace a reply by registering the same path again.
    LibraryListRenderTest()
    {
        // Points the client at the loopback server through the base URL preference, so it has to
        // be set before the first request.
        preferences.setValue(ApiSettings::prodBaseURLKey, server.url(QStringLiteral("/api/")).toString());
        server.on("GET", "/api/folder", HttpReply::json(200, libraryList({})));
        server.on("GET", "/api/template", HttpReply::json(200, libraryList({})));
        server.on("GET", "/api/team/team1/member",
                  HttpReply::json(200, libraryList({memberJson("me", "sam@example.com"), memberJson("priya", "priya@example.com")})));
        server.on("GET", "/api/team/team1/folder",
                  HttpReply::json(200, libraryList({sharedFolderJson("f1", "Shared product notes", "priya", "Specs and reviews"),
                                                    sharedFolderJson("f2", "Customer calls", "me")})));
        server.on("GET", "/api/team/team1/template",
                  HttpReply::json(200, libraryList({sharedTemplateJson("a", "Design review", "priya"), sharedTemplateJson("b", "Sprint planning", "me")})));
        // Owned by priya, which the badge check in the Renders test relies on. The 3725 seconds
        // exercise the hours and minutes text, 1h 2m.
        QJsonObject recording = previewJson("r1", QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC), 1, "Roadmap review");
        recording.insert("duration", 3725);
        recording.insert("preview", "We agreed to ship the importer first.");
        recording.insert("owner", "priya");
        server.on("GET", "/api/team/team1/recording/preview", HttpReply::json(200, libraryList({recording})));
        // The number of entities picks the scope label: none gives no label, one gives its type,
        // and three give "3 items".
        auto chatJson = [](const QString &id, const QString &title, const QString &last, int entities) {
            QJsonArray list;
            for (int i = 0; i < entities; ++i)
                list.append(QJsonObject{{"type", "recording"}, {"id", QString("r%1").arg(i)}});
            return QJsonObject{{"id", id}, {"title", title}, {"scope", QJsonObject{{"entities", list}}}, {"message_count", 6},
                               {"last_message", last}, {"created", 1.7e12}, {"updated", 1.7e12}};
        };
        // The three chats cover a title too long for the row with Markdown in its message, an
        // empty message with several scope entities, and a chat without a scope.
        server.on("GET", "/api/chat",
                  HttpReply::json(200,
                                  libraryList({chatJson("c1",
                                                        "Pricing questions for the enterprise plan and the pilot "
                                                        "customers of the spring",
                                                        "**The pilot price** stays until `June`.", 1),
                                               chatJson("c2", "Hiring plan", "", 3),
                                               chatJson("c3", "Weekly digest", "Three decisions.", 0)})));
        teams = std::make_unique<TeamsViewModel>(TeamsViewModel::Options{
                .api = std::shared_ptr<Authorized::Client>(&client, [](Authorized::Client *) {}),
                .toasts = toasts,
                .signedInUserId = [] { return std::optional<QString>("me"); }});
        teams->setTeams({{.id = "team1", .name = "Product", .role = "member"}});
        folders = std::make_unique<FoldersViewModelImpl>(FoldersViewModelImpl::Options{.api = &client, .toasts = toasts});
        templates = std::make_unique<TemplatesViewModel>(TemplatesViewModel::Options{.api = &client, .toasts = toasts});
    }

    // The server, the toasts and the client are declared before the models, so they are destroyed
    // after them. The models hold the client without owning it.
    HttpServer server;
    std::shared_ptr<RecordingToastPresenter> toasts = std::make_shared<RecordingToastPresenter>();
    Authorized::Client client{{{QStringLiteral("a"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               {QStringLiteral("r"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               Authorized::MurvaneUser::mockUser()},
                              nullptr};
    Router router;
    std::unique_ptr<TeamsViewModel> teams;
    std::unique_ptr<FoldersViewModelImpl> folders;
    std::unique_ptr<TemplatesViewModel> templates;
};

// The tooltip of outside text reads as written: what Qt's tooltip label draws, not entities.
TEST_F(LibraryListRenderTest, TooltipsShowAmpersandsAsWritten)
{
    const QList<Authorized::TeamMember> members{member("u1", "r&d@example.com")};
    OwnerBadge badge(QStringLiteral("u1"), members);
    Authorized::Folder notes;
    notes.id = QStringLiteral("f1");
    notes.name = QStringLiteral("Notes & Ideas");
    Recordings::FolderCard card(notes);
    // The table holds plain pointers to the two widgets above, so these must stay alive until the
    // loop ends.
    const QList<std::pair<QWidget *, QString>> cases{{&badge, QStringLiteral("r&d@example.com")},
                                                     {&card, QStringLiteral("Notes & Ideas")}};
    int index = 0;
    for (const auto &[widget, written] : cases) {
        SCOPED_TRACE(written.toStdString());
        widget->resize(120, 40);
        widget->show();
        test::askForToolTip(*widget);
        QLabel *tip = test::shownToolTipLabel();
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(test::readAsGuessed(tip->text()), written);
        // The label is fitted to its text first, so the picture isn't cut off.
        tip->adjustSize();
        renderWidget(*tip, QStringLiteral("library-tooltip-ampersand-%1").arg(++index));
        // The tooltip label is looked up across the application, so it is hidden before the next
        // widget asks. Otherwise the second case could read the first one's text.
        QToolTip::hideText();
        widget->hide();
    }
}

// A window restored from its minimised state shows its lists again without their coming on
// screen anew: the chat list keeps the pages it holds and a team list asks for nothing. Only a
// real appearance (hidden, then shown) loads again.
TEST_F(LibraryListRenderTest, RestoringAMinimisedWindowLoadsNothingAgain)
{
    // No team notes: the teams model would ask again on every appearance.
    server.on("GET", "/api/team/team1/recording/preview", HttpReply::json(200, libraryList({})));
    auto history = std::make_shared<ChatHistoryViewModel>(std::shared_ptr<Authorized::Client>(&client, [](Authorized::Client *) {}), nullptr);
    // Counts requests by path, whatever their method. The counts run on through the whole test, so
    // each case compares with its own starting value.
    const auto requestsTo = [&](const QString &path) {
        int count = 0;
        for (const HttpRequest &request : server.requests())
            count += request.path == path ? 1 : 0;
        return count;
    };
    struct Case
    {
        const char *name;
        QString path;
        std::function<QWidget *(QWidget *)> make;
        std::function<bool()> idle;
    };
    // Each case brings the path to watch, a way to build the list in a parent, and a test for
    // whether its model has finished loading.
    const QList<Case> cases{
            {"chat list", QStringLiteral("/api/chat"),
             [&](QWidget *parent) { return new ChatListView({.historyModel = history.get(), .router = &router}, parent); },
             [&] { return !history->isLoading(); }},
            {"team notes list", QStringLiteral("/api/team/team1/recording/preview"),
             [&](QWidget *parent) { return new TeamRecordingListView(teams.get(), &router, parent); },
             [&] { return !teams->isLoadingRecordings(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The window is new for each case and owns the list as its parent, so no list from an
        // earlier case can add requests.
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        QWidget *list = c.make(&window);
        layout->addWidget(list);
        int spontaneousShows = 0;
        // Qt marks a show event as spontaneous when it comes from the window system, as on
        // restoring a window, and not when it comes from show(). Counting these proves that the
        // list really got the event it has to ignore.
        EventCounter counter(list, [&](QEvent *event) {
            if (event->type() == QEvent::Show && event->spontaneous())
                ++spontaneousShows;
        });
        const int before = requestsTo(c.path);
        window.resize(380, 420);
        window.show();
        // Being idle is part of the condition so that the first load is over before the window is
        // minimised. A load still running could hide a second request.
        ASSERT_TRUE(waitUntil([&] { return requestsTo(c.path) == before + 1 && c.idle(); }))
                << "the list asks once as it comes on screen; requests: " << requestsTo(c.path) - before;

        window.setWindowState(Qt::WindowMinimized);
        window.setWindowState(Qt::WindowNoState);
        // Without this check the test would pass emptily on a platform that sends the list no such
        // event.
        ASSERT_GE(spontaneousShows, 1) << "restoring the window shows the list again";
        ASSERT_TRUE(waitUntil([&] { return c.idle(); }));
        // A real appearance afterwards asks exactly once more: a request of the restore would be one too many.
        list->hide();
        list->show();
        // At least two and not exactly two, so a surplus request ends the wait as well and fails
        // at the exact check below instead of running into the time limit.
        ASSERT_TRUE(waitUntil([&] { return requestsTo(c.path) >= before + 2 && c.idle(); }));
        // Lets queued work run first, so a late extra request is still counted. The expected total
        // is one for the first show and one for the hide and show.
        QCoreApplication::processEvents();
        EXPECT_EQ(requestsTo(c.path), before + 2)
                << "a restored window asks for nothing; only the list's own appearance does";
    }
}

TEST_F(LibraryListRenderTest, Renders)
{
    // One history serves both the light and the dark pass, so the second pass starts with the
    // chats the first has loaded.
    auto history = std::make_shared<ChatHistoryViewModel>(std::shared_ptr<Authorized::Client>(&client, [](Authorized::Client *) {}), nullptr);
    for (const bool dark : {false, true}) {
        setDark(dark);
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        // Takes a TeamListFrame, so the chat list further down repeats these steps itself. A
        // failed ASSERT in here leaves just the lambda and the test goes on, which is why the
        // notes block checks for rows again before it uses the first one.
        const auto render = [&](TeamListFrame &list, const QString &name) {
            list.resize(380, 420);
            list.show();
            ASSERT_TRUE(waitUntil([&] { return !listedRows(&list).isEmpty(); })) << name.toStdString();
            QCoreApplication::processEvents();
            list.refreshNow();
            renderWidget(list, name + suffix);
        };
        {
            TeamRecordingListView list(teams.get(), &router);
            render(list, QStringLiteral("team-notes-list"));
            ASSERT_TRUE(waitUntil([&] { return !teams->members().isEmpty(); }));
            list.refreshNow();
            ASSERT_FALSE(listedRows(&list).isEmpty());
            EXPECT_EQ(drawnStrings(*listedRows(&list).first()->findChild<OwnerBadge *>()).value(0),
                      QStringLiteral("PR"));
            renderWidget(list, QStringLiteral("team-notes-list") + suffix);
        }
        {
            TeamFolderListView list(teams.get(), folders.get(), &router);
            render(list, QStringLiteral("team-folders-list"));
        }
        {
            // Selected before the list is built, so the list starts out with a selected template.
            // The chat list below does the same with c1.
            router.selectTemplate("b");
            TeamTemplateListView list(teams.get(), templates.get(), &router);
            render(list, QStringLiteral("team-templates-list"));
        }
        {
            router.selectChat("c1");
            ChatListView list({.historyModel = history.get(), .router = &router});
            list.resize(380, 420);
            list.show();
            ASSERT_TRUE(waitUntil([&] { return !history->isLoading() && !history->chats().isEmpty(); }))
                    << history->chats().size() << " " << server.requestCount() << " " << server.requests().last().path.toStdString();
            ASSERT_TRUE(waitUntil([&] { return listedRows(&list).size() == 3; })) << listedRows(&list).size();
            renderWidget(list, QStringLiteral("chat-list") + suffix);
            // A long title ends with an ellipsis; the preview is plain text, without Markdown marks.
            QStringList titles;
            QStringList messages;
            // A row may lack one of the labels, for instance the message for the chat whose last
            // message is empty. Missing ones are skipped, so positions in the two lists needn't
            // correspond, and the message is searched for and not read by index.
            for (QWidget *row : listedRows(&list)) {
                if (auto *title = row->findChild<QLabel *>(QStringLiteral("chatRowTitle")))
                    titles << title->text();
                if (auto *message = row->findChild<QLabel *>(QStringLiteral("chatRowMessage")))
                    messages << message->text();
            }
            ASSERT_FALSE(titles.isEmpty());
            // The ellipsis is expected in the label's own text, so the title is shortened before
            // it is set and not just clipped while painting.
            EXPECT_TRUE(titles.first().startsWith(QStringLiteral("Pricing questions")) && titles.first().endsWith(u'…'))
                    << titles.join(u'|').toStdString();
            EXPECT_TRUE(messages.contains(QStringLiteral("The pilot price stays until June.")))
                    << messages.join(u'|').toStdString();
            // Two characters are enough to filter, and none of the three chats contains them.
            list.findChild<QLineEdit *>(QStringLiteral("chatListSearch"))->setText("zz");
            ASSERT_TRUE(waitUntil([&] {
                return listedRows(&list).isEmpty() && test::liveChild<QWidget>(&list, QStringLiteral("chatListEmpty"));
            }));
            // The empty state fades in over 0.2 s.
            scheduler.advance(0.25);
            renderWidget(list, QStringLiteral("chat-list-empty") + suffix);
            // The rows come back and the empty state fades out over them in 0.2 s, as a picture.
            list.findChild<QLineEdit *>(QStringLiteral("chatListSearch"))->clear();
            ASSERT_TRUE(waitUntil([&] { return listedRows(&list).size() == 3; })) << listedRows(&list).size();
            // Looks among the direct children of the list, where the fading picture is placed, and
            // is evaluated anew at each call, since the widget is meant to disappear.
            const auto emptyLeaving = [&] {
                return list.findChild<QWidget *>(QStringLiteral("emptyStateLeaving"), Qt::FindDirectChildrenOnly);
            };
            ASSERT_NE(emptyLeaving(), nullptr) << "the empty state should fade out as the rows come back";
            // Time moves here by the test's scheduler and not by the clock. After 0.1 of 0.2 s the
            // opacity should be near the middle, and the bounds of 0.2 and 0.8 leave room for an
            // easing curve.
            scheduler.advance(0.1);
            auto *fading = qobject_cast<QGraphicsOpacityEffect *>(emptyLeaving()->graphicsEffect());
            ASSERT_NE(fading, nullptr);
            EXPECT_GT(fading->opacity(), 0.2) << "half way through its 0.2 s fade";
            EXPECT_LT(fading->opacity(), 0.8) << "half way through its 0.2 s fade";
            renderWidget(list, QStringLiteral("chat-list-empty-leaving") + suffix);
            // Together with the 0.1 s above this makes 0.21 s, just past the end of the fade.
            scheduler.advance(0.11);
            // An object given to deleteLater goes away when its deferred delete event is
            // delivered, which plain event processing inside a test doesn't ensure. Without this
            // line the picture could still be found after its fade has ended.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_EQ(emptyLeaving(), nullptr) << "after 0.2 s the empty state is gone";
        }
    }
}

} // namespace library_list_tests
