// The team state against the loopback backend: list freshness per team, answers for a team the
// list has left, member removals that fail, and the team operations.
#include "LibraryTestSupport.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/Teams/TeamsViewModel.h"

#include "MurvaneOnboarding/WalkthroughStorage.h"

using namespace murvane;
using namespace murvane::test;

namespace {

// Puts a TeamsViewModel between canned server answers and recorded toasts. A test registers
// answers by method and path, calls the model, then waits until its loading flags, lists or toasts
// show the outcome, since answers arrive asynchronously. An answer has to be registered before the
// call that asks for it. Delays on single answers set the order in which they arrive, and the
// scheduler moves time forward for the freshness checks. The server, client, scheduler and toasts
// are shared through the fixture, so a test that counts requests has to allow for the ones sent
// while it was setting up.
QJsonObject memberJson(const QString &uid)
{
    return {{"id", QString("m-" + uid)}, {"teamId", "t1"},          {"uid", uid},
            {"email", QString(uid + "@example.com")}, {"role", "member"}, {"status", "active"},
            {"createdAt", "2025-03-01T09:00:00Z"}};
}

// The name is built from the id, so "t1" becomes "Team t1". The role is admin unless the caller
// passes another.
QJsonObject teamSummaryJson(const QString &id, const QString &role = "admin")
{
    return {{"id", id}, {"name", QString("Team " + id)}, {"role", role}};
}

// Goes through the Team type's own encode(), so the answer keeps the field names and date format
// of that type. The fixed UTC time makes the answer the same on every run and in every time zone.
QJsonValue teamJson(const QString &id)
{
    Authorized::Team team;
    team.id = id;
    team.name = "Team " + id;
    team.ownerUid = "u1";
    team.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);
    return team.encode();
}

class TeamsViewModelTest : public LibraryBackendTest
{
public:
    // Passing std::nullopt gives a model with nobody signed in. The lambda holds its own copy of
    // the user, because the model calls it long after this method has returned.
    std::unique_ptr<TeamsViewModel> makeTeams(std::optional<QString> user = QStringLiteral("u1"))
    {
        // The client belongs to the fixture, so the shared pointer gets a deleter that does
        // nothing; the default one would delete an object that was not allocated on its own. The
        // model must therefore not outlive the fixture.
        return std::make_unique<TeamsViewModel>(TeamsViewModel::Options{
                .api = std::shared_ptr<Authorized::Client>(&client, [](Authorized::Client *) {}),
                .toasts = toasts,
                .signedInUserId = [user] { return user; },
        });
    }

    static QStringList folderIds(const TeamsViewModel &model)
    {
        QStringList ids;
        for (const auto &folder : model.teamFolders())
            ids << folder.id;
        return ids;
    }

    static QStringList memberUids(const TeamsViewModel &model)
    {
        QStringList uids;
        // A member without a uid becomes an empty string instead of being skipped, so the list
        // keeps the length and order of members().
        for (const auto &member : model.members())
            uids << member.uid.value_or(QString());
        return uids;
    }

    // Counts by path alone, whatever the HTTP method: a POST and a GET to "/api/team" add up to 2.
    // Requests removed by clearRequests() no longer count.
    int requestsTo(const QString &path)
    {
        int count = 0;
        for (const HttpRequest &request : server.requests())
            count += request.path == path ? 1 : 0;
        return count;
    }
};

TEST_F(TeamsViewModelTest, TeamListFreshness)
{
    struct Case
    {
        const char *name;
        QList<QJsonObject> teams;
        bool force;
        bool sends;
    };
    // The second fetch comes 10 s after the first. That is recent enough for a list with a team in
    // it, but an empty list is not treated as fresh, and force skips the check altogether.
    const QList<Case> cases{
            {"fresh list", {teamSummaryJson("t1")}, false, false},
            {"empty list asks again", {}, false, true},
            {"forced", {teamSummaryJson("t1")}, true, true},
    };
    for (const Case &c : cases) {
        server.on("GET", "/api/team", HttpReply::json(200, libraryList(c.teams)));
        auto model = makeTeams();
        model->fetchTeams(false);
        ASSERT_TRUE(waitUntil([&] { return !model->isLoadingTeams(); }));
        // The first load is taken out of the log, so the count below is 0 or 1 for the second
        // fetch alone.
        server.clearRequests();
        scheduler.advance(10);
        model->fetchTeams(c.force);
        // Where nothing is sent, the wait below ends at once. Pending events get their turn first,
        // so that a request sent against expectation can still be counted.
        recordingsDrainEvents();
        ASSERT_TRUE(waitUntil([&] { return !model->isLoadingTeams(); }));
        EXPECT_EQ(server.requestCount(), c.sends ? 1 : 0) << c.name;
    }
    // The flag is read without a model, so it outlasts the ones made in the loop. The last case
    // loaded one team.
    EXPECT_TRUE(WalkthroughStorage::hasTeam());
}

// Team B's folders are asked for while team A's answer is still coming: A's answer must not
// become B's list.
TEST_F(TeamsViewModelTest, AnswerForAnotherTeamIsDropped)
{
    // Both member lists are needed although the test asks for folders: fetchTeamFolders also loads
    // the members of its team.
    server.on("GET", "/api/team/A/member", HttpReply::json(200, libraryList({memberJson("a1")})));
    server.on("GET", "/api/team/B/member", HttpReply::json(200, libraryList({memberJson("b1")})));
    server.on("GET", "/api/team/A/folder", HttpReply::json(200, libraryList({libraryFolderJson("fa", "A's")})).withDelay(400));
    server.on("GET", "/api/team/B/folder", HttpReply::json(200, libraryList({libraryFolderJson("fb", "B's")})));
    auto model = makeTeams();
    model->fetchTeamFolders("A", false);
    // A's request has to reach the server before B is asked for; otherwise the two would not
    // overlap within A's 400 ms delay.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/api/team/A/folder") == 1; }));
    model->fetchTeamFolders("B", false);
    // Changing the team empties the list at once, before B has answered, so A's folders are not
    // shown under B.
    EXPECT_TRUE(model->teamFolders().isEmpty());
    EXPECT_EQ(model->lastFolderTeamId(), QStringLiteral("B"));
    ASSERT_TRUE(waitUntil([&] { return !model->teamFolders().isEmpty() && !model->isLoadingFolders(); }));
    EXPECT_EQ(folderIds(*model), QStringList{"fb"});
    ASSERT_TRUE(waitUntil([&] { return !model->isLoadingMembers() && memberUids(*model) == QStringList{"b1"}; }))
            << "the members are B's too";
}

TEST_F(TeamsViewModelTest, ListsOfOneTeamLoadTheMembersOnce)
{
    server.on("GET", "/api/team/A/member", HttpReply::json(200, libraryList({memberJson("a1")})));
    server.on("GET", "/api/team/A/folder", HttpReply::json(200, libraryList({libraryFolderJson("fa", "A's")})));
    server.on("GET", "/api/team/A/template", HttpReply::json(200, libraryList({})));
    auto model = makeTeams();
    model->fetchTeamFolders("A", false);
    ASSERT_TRUE(waitUntil([&] { return !model->members().isEmpty() && !model->isLoadingFolders(); }));
    // The templates belong to the team whose members the folder fetch has already loaded, so the
    // member request is not repeated.
    model->fetchTeamTemplates("A", false);
    ASSERT_TRUE(waitUntil([&] { return !model->isLoadingTemplates(); }));
    EXPECT_EQ(requestsTo("/api/team/A/member"), 1);
    // Fresh within 30 s, asked again after.
    model->fetchTeamFolders("A", false);
    EXPECT_EQ(requestsTo("/api/team/A/folder"), 1);
    // Exactly 30 s is already too old: the list is fresh while its age is below the limit, not at
    // it.
    scheduler.advance(30);
    model->fetchTeamFolders("A", false);
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/api/team/A/folder") == 2; }));
}

// Two removals, the first refused after the second went through: only the first comes back.
TEST_F(TeamsViewModelTest, RefusedRemovalRestoresOnlyThatMember)
{
    server.on("GET", "/api/team/t1/member",
              HttpReply::json(200, libraryList({memberJson("u1"), memberJson("u2"), memberJson("u3")})));
    // The 300 ms delay lets the removal of u2 succeed first. The rollback of u1 then meets a list
    // that has changed since u1 was taken out.
    server.on("DELETE", "/api/team/t1/member/u1",
              HttpReply::json(400, errorBody(1005, "action_not_allowed")).withDelay(300));
    server.on("DELETE", "/api/team/t1/member/u2", HttpReply::json(200, libraryOne(true)));
    auto model = makeTeams();
    model->fetchMembers("t1");
    ASSERT_TRUE(waitUntil([&] { return model->members().size() == 3; }));
    model->removeMember("t1", "u1");
    model->removeMember("t1", "u2");
    // Both members leave the list as soon as they are removed, without waiting for the server.
    EXPECT_EQ(memberUids(*model), QStringList{"u3"});
    ASSERT_TRUE(waitUntil([&] { return toasts->toasts.size() == 2; }));
    // From u3 alone, u1 returns to its place in front and u2 stays away. Putting back a copy of
    // the list taken before the removal of u1 would bring u2 back as well.
    EXPECT_EQ(memberUids(*model), (QStringList{"u1", "u3"}));
    // Toasts follow the order of the answers, not of the calls: the success for u2 comes before
    // the failure for u1.
    EXPECT_EQ(toasts->toasts.at(0).title, localized("toast.team.member_removed"));
    EXPECT_EQ(toasts->toasts.at(1).title, localized("toast.team.member_remove_failed"));
    EXPECT_TRUE(model->error().has_value());
}

TEST_F(TeamsViewModelTest, Permissions)
{
    struct Case
    {
        const char *name;
        QList<Authorized::TeamSummary> teams;
        std::optional<QString> user;
        std::optional<QString> owner;
        bool admin;
        bool canEdit;
    };
    const Authorized::TeamSummary owner{"t1", "T", "owner"};
    const Authorized::TeamSummary admin{"t1", "T", "admin"};
    // This one has another team id, so the case that combines it with the admin entry holds two
    // different teams.
    const Authorized::TeamSummary member{"t2", "T", "member"};
    // Without a team everything can be edited. The owner and admin roles may edit any item, while
    // a plain member needs an item whose owner is the signed-in user; an absent owner or user does
    // not match. The first team in the list decides: with member before admin, isTeamAdmin() is
    // false.
    const QList<Case> cases{
            {"no team", {}, "u1", "u1", false, true},
            {"admin, absent owner", {admin}, "u1", std::nullopt, true, true},
            {"owner of another's item", {owner}, "u1", "u9", true, true},
            {"member, own item", {member}, "u1", "u1", false, true},
            {"member, another's item", {member}, "u1", "u9", false, false},
            {"member, absent owner", {member}, "u1", std::nullopt, false, false},
            {"member first, admin second", {member, admin}, "u1", "u9", false, false},
            {"signed out", {member}, std::nullopt, "u1", false, false},
    };
    for (const Case &c : cases) {
        auto model = makeTeams(c.user);
        model->setTeams(c.teams);
        EXPECT_EQ(model->isTeamAdmin(), c.admin) << c.name;
        EXPECT_EQ(model->canEditItem(c.owner), c.canEdit) << c.name;
    }
}

TEST_F(TeamsViewModelTest, CreateOnceAndDeleteClearsTheLists)
{
    // The 200 ms delay keeps the first creation running while the second call is made, which must
    // then neither send a request nor call its completion.
    server.on("POST", "/api/team", HttpReply::json(200, libraryOne(teamJson("t1"))).withDelay(200));
    server.on("GET", "/api/team", HttpReply::json(200, libraryList({teamSummaryJson("t1")})));
    server.on("GET", "/api/team/t1/member", HttpReply::json(200, libraryList({memberJson("u1")})));
    server.on("GET", "/api/team/t1/folder", HttpReply::json(200, libraryList({libraryFolderJson("f", "F")})));
    // The payload is false, yet the deletion is expected to complete: the successful reply counts,
    // not the value in it.
    server.on("DELETE", "/api/team/t1", HttpReply::json(200, libraryOne(false)));
    auto model = makeTeams();
    int created = 0;
    model->createTeam("T", [&] { ++created; });
    model->createTeam("T", [&] { ++created; });
    ASSERT_TRUE(waitUntil([&] { return created == 1 && model->hasTeam(); }));
    // The creation and the list share one path, so 1 POST + 1 GET = 2. A second creation would
    // push the count above that.
    EXPECT_EQ(requestsTo("/api/team"), 2) << "one creation and the reload of the list";

    model->fetchTeamFolders("t1", false);
    ASSERT_TRUE(waitUntil([&] { return !model->teamFolders().isEmpty() && !model->members().isEmpty(); }));
    bool deleted = false;
    model->deleteTeam("t1", [&] { deleted = true; });
    ASSERT_TRUE(waitUntil([&] { return deleted; }));
    EXPECT_FALSE(model->hasTeam());
    EXPECT_TRUE(model->teamFolders().isEmpty());
    EXPECT_TRUE(model->members().isEmpty());
    EXPECT_FALSE(model->selectedTeam().has_value());
    server.clearRequests();
    // Not forced, and still a request goes out, because the deletion left an empty list behind.
    model->fetchTeams(false);
    ASSERT_TRUE(server.waitForRequests(1));
}

TEST_F(TeamsViewModelTest, RenameReloadsTheTeamListDescriptionDoesNot)
{
    // Both updates get the same answer, so the reload must depend on the name passed in and not on
    // what the server returns.
    server.on("PUT", "/api/team/t1", HttpReply::json(200, libraryOne(teamJson("t1"))));
    server.on("GET", "/api/team", HttpReply::json(200, libraryList({teamSummaryJson("t1")})));
    auto model = makeTeams();
    model->updateTeam("t1", std::nullopt, QStringLiteral("about"));
    // No list was loaded before, so the selected team can come only from the answer to the update.
    ASSERT_TRUE(waitUntil([&] { return model->selectedTeam().has_value(); }));
    recordingsDrainEvents();
    EXPECT_EQ(requestsTo("/api/team"), 0);
    model->updateTeam("t1", QStringLiteral("New"), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/api/team") == 1; }));
}

} // namespace
