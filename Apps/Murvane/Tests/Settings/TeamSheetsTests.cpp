// The team configuration sheet and the creation form against the loopback backend: who gets the
// member menu, rights and fields keyed by the team shown, member actions with a failed removal,
// save and delete, the blank and trimmed names of the form, and their renderings.
#include "../Recordings/RecordingsTestSupport.h"
#include "../Support/LiveChild.h"
#include "SettingsTestSupport.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/Teams/TeamCreateForm.h"
#include "Murvane/Teams/TeamSettingsViews.h"
#include "Murvane/Teams/TeamsViewModel.h"

#include "MurvaneAPI/API.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneUI/Controls/Alert.h"

#include <QAbstractButton>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWindow>

namespace murvane::test {
namespace {

// Wraps a payload in the envelope the stubbed team routes answer with. Taking a QJsonValue lets
// the same helper carry an object, an array or a plain true, as the delete reply does.
QByteArray teamDataBody(const QJsonValue &value)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("data"), value}}).toJson(QJsonDocument::Compact);
}

// The teamId is the constant "t" whichever route serves the member, so the tests that tell one
// team's members from another's cannot be leaning on this field.
QJsonObject teamMemberJson(const QString &id, const std::optional<QString> &uid, const QString &email, const QString &role,
                       const QString &status = QStringLiteral("active"))
{
    QJsonObject member{{QStringLiteral("id"), id},
                       {QStringLiteral("teamId"), QStringLiteral("t")},
                       {QStringLiteral("email"), email},
                       {QStringLiteral("role"), role},
                       {QStringLiteral("status"), status},
                       {QStringLiteral("createdAt"), QStringLiteral("2025-01-01T00:00:00Z")}};
    // Without a uid the key is left out altogether rather than sent as null; that is how the
    // invited member is built.
    if (uid)
        member.insert(QStringLiteral("uid"), *uid);
    return member;
}

QJsonObject teamDetailJson(const QString &id, const QString &name, const QString &description)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("description"), description},
            {QStringLiteral("ownerUid"), QStringLiteral("user-1")},
            {QStringLiteral("integrations"), QJsonObject()},
            {QStringLiteral("createdAt"), QStringLiteral("2025-01-01T00:00:00Z")}};
}

// Sets only the id, the name and the viewer's role; the rest of the summary keeps its defaults.
// The role is what the tests vary to change the viewer's rights.
Authorized::TeamSummary teamSummaryOf(const QString &id, const QString &name, const QString &role)
{
    Authorized::TeamSummary team;
    team.id = id;
    team.name = name;
    team.role = role;
    return team;
}

// Joins the view model under test to a loopback server, a recording toast presenter and a captured
// alert list, so a test can follow an action from the widget to the request and back to what the
// user is told.
class TeamSheetsTest : public SettingsTest
{
public:
    TeamSheetsTest()
    {
        // The client member is already built when this body runs, and the server's address is
        // known only now, so the address reaches the client through the preference and not through
        // its constructor.
        preferences.setValue(ApiSettings::prodBaseURLKey, server.url(QStringLiteral("/api/")).toString());
        server.on("GET", "/api/team/product", HttpReply::json(200, teamDataBody(teamDetailJson("product", "Product", "Product people"))));
        server.on("GET", "/api/team/design", HttpReply::json(200, teamDataBody(teamDetailJson("design", "Design", "Designers"))));
        // The order counts: tests pick members by index, with 1 the admin user-2 and 2 the plain
        // member user-3. The list covers all four roles used here, plus one invitation that has no
        // uid yet.
        QJsonArray members{teamMemberJson("m1", QStringLiteral("user-1"), "sam@example.com", "owner"),
                           teamMemberJson("m2", QStringLiteral("user-2"), "priya.raman@example.com", "admin"),
                           teamMemberJson("m3", QStringLiteral("user-3"), "lee@example.com", "member"),
                           teamMemberJson("m4", QStringLiteral("user-4"), "rae@example.com", "guest"),
                           teamMemberJson("m5", std::nullopt, "new.hire@example.com", "member", "invited")};
        server.on("GET", "/api/team/product/member", HttpReply::json(200, teamDataBody(members)));
        server.on("GET", "/api/team/design/member",
                  HttpReply::json(200, teamDataBody(QJsonArray{teamMemberJson("d1", QStringLiteral("user-9"), "dee@example.com", "owner")})));
        // The team list itself answers empty, so a test that needs rows in it puts them there with
        // setTeams.
        server.on("GET", "/api/team", HttpReply::json(200, teamDataBody(QJsonArray{})));
        // Created here because it needs the client and the toast presenter, both ready by now.
        teams = std::make_unique<TeamsViewModel>(TeamsViewModel::Options{.api = client, .toasts = toasts});
        // The presenter is static and so outlives a single test. Catching the alert here lets a
        // test run its action by hand instead of facing a modal dialog.
        TeamGeneralSettingsView::setAlertPresenter([this](const std::shared_ptr<Alert> &alert, QWidget *) { alerts << alert; });
    }
    // The installed lambda captures this fixture, so it has to be taken out before the fixture
    // goes.
    ~TeamSheetsTest() override { TeamGeneralSettingsView::setAlertPresenter({}); }

    // The caller owns the sheet and must let it go before the fixture ends, since the sheet is
    // given the view model by reference and a callback that counts into this fixture.
    std::unique_ptr<TeamConfigSheet> openSheet(const Authorized::TeamSummary &team)
    {
        auto sheet = std::make_unique<TeamConfigSheet>(*teams, team, [this] { ++dismissals; });
        sheet->show();
        return sheet;
    }

    // The shown member lines and whether each offers the menu.
    QStringList memberLines(QWidget &root) const
    {
        QStringList lines;
        for (QWidget *row : root.findChildren<QWidget *>(QStringLiteral("teamMember"))) {
            const bool menu = row->findChild<QAbstractButton *>(QStringLiteral("teamMemberMenu")) != nullptr;
            lines << row->toolTip() + (menu ? QStringLiteral(" menu") : QString());
        }
        return lines;
    }

    // Bodies of the requests matching both method and exact path, in the order the server lists
    // them. A body that is not a JSON object comes back as an empty object, so the size of the
    // list still counts requests.
    QList<QJsonObject> bodies(const QByteArray &method, const QString &path) const
    {
        QList<QJsonObject> found;
        for (const HttpRequest &request : server.requests()) {
            if (request.method == method && request.path == path)
                found.append(QJsonDocument::fromJson(request.body).object());
        }
        return found;
    }

    // Gives every title recorded so far, so a wait that looks for one is not upset by other toasts
    // before or after it.
    QStringList toastTitles() const
    {
        QStringList titles;
        for (const auto &toast : toasts->toasts)
            titles << toast.title;
        return titles;
    }

    // Members are destroyed in reverse order, so the view model goes before the client, the toasts
    // and the server it talks to.
    HttpServer server;
    std::shared_ptr<RecordingToastPresenter> toasts = std::make_shared<RecordingToastPresenter>();
    std::shared_ptr<Authorized::Client> client = std::make_shared<Authorized::Client>(
            UserCredentials{{QStringLiteral("a"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                            {QStringLiteral("r"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                            Authorized::MurvaneUser::mockUser()},
            nullptr);
    std::unique_ptr<TeamsViewModel> teams;
    QList<std::shared_ptr<Alert>> alerts;
    int dismissals = 0;
};

TEST(TeamSheetsInitials, FromTheAddress)
{
    // The cases cover two dotted parts, which give one letter each; a single part, which gives its
    // first two letters; an empty address; a single character; and an address with nothing before
    // the @, where the letters come from what follows it.
    const struct
    {
        const char *email;
        const char *initials;
    } cases[] = {{"first.last@example.com", "FL"}, {"sam@example.com", "SA"}, {"", ""}, {"x", "X"}, {"@a.b", "AB"}};
    for (const auto &c : cases)
        EXPECT_EQ(TeamMembersSettingsView::initials(QString::fromLatin1(c.email)), QString::fromLatin1(c.initials)) << c.email;
}

TEST_F(TeamSheetsTest, TheMenuGoesToManagersForMembersWhoAreNotTheOwnerAndHaveAccepted)
{
    // The viewer's role comes from the summary handed to the sheet, so the same five members serve
    // both cases. An admin gets a menu even on the other admin's row, but not on the owner's or
    // the invited member's.
    const struct
    {
        const char *viewer;
        QStringList lines;
    } cases[] = {
            {"admin",
             {"sam@example.com", "priya.raman@example.com menu", "lee@example.com menu", "rae@example.com menu",
              "new.hire@example.com"}},
            {"member",
             {"sam@example.com", "priya.raman@example.com", "lee@example.com", "rae@example.com", "new.hire@example.com"}},
    };
    for (const auto &c : cases) {
        auto sheet = openSheet(teamSummaryOf("product", "Product", QString::fromLatin1(c.viewer)));
        // The rows appear only after the member request is answered. Waiting for all five first
        // keeps the comparison below from seeing a half-filled list.
        ASSERT_TRUE(waitFor([&] { return memberLines(*sheet).size() == 5; })) << c.viewer;
        EXPECT_EQ(memberLines(*sheet), c.lines) << c.viewer;
    }
}

TEST_F(TeamSheetsTest, RightsAndMembersBelongToTheTeamShownOnly)
{
    // The user owns Design (first in the list) but is only a member of Product.
    teams->setTeams({teamSummaryOf("design", "Design", "owner"), teamSummaryOf("product", "Product", "member")});
    TeamMembersSettingsView product(*teams, QStringLiteral("product"), QString());
    EXPECT_FALSE(product.canManageMembers()) << "rights come from this team's own row, not the first";
    TeamMembersSettingsView unknown(*teams, QStringLiteral("other"), QString());
    EXPECT_FALSE(unknown.canManageMembers()) << "no row, no rights";
    TeamMembersSettingsView design(*teams, QStringLiteral("design"), QString());
    EXPECT_TRUE(design.canManageMembers());

    // Design's members loaded; a Product sheet does not show them as Product's.
    teams->fetchMembers(QStringLiteral("design"));
    // Both conditions matter: the list must be marked as Design's and the load must have ended, or
    // the sheet below could open with nothing to confuse it.
    ASSERT_TRUE(waitFor([&] { return teams->membersTeamId() == std::optional<QString>(QStringLiteral("design")) && !teams->isLoadingMembers(); }));
    auto sheet = openSheet(teamSummaryOf("product", "Product", "member"));
    // Read straight after opening, without a wait in between, so Product's own members are not in
    // yet. Showing Design's list here would give one row instead of none.
    EXPECT_TRUE(memberLines(*sheet).isEmpty());
    ASSERT_TRUE(waitFor([&] { return memberLines(*sheet).size() == 5; }));

    // A detail of another team never fills this team's fields.
    sheet->selectTab(TeamConfigSheet::Tab::general);
    auto *general = test::liveChild<TeamGeneralSettingsView>(sheet.get(), QStringLiteral("teamGeneralSettings"));
    ASSERT_NE(general, nullptr);
    ASSERT_TRUE(waitFor([&] { return general->findChild<QLineEdit *>(QStringLiteral("teamNameField"))->text() == u"Product"; }));
    // The sheet asked for Product's detail as it opened and again for the tab: an answer of those may
    // still come after Design's, so Design's is waited for as it passes.
    QStringList selected;
    // Every id that passes is collected, so Design is noticed even if a later Product answer
    // replaces it before the next poll. Using the view as context ends the connection along with
    // it.
    QObject::connect(teams.get(), &TeamsViewModel::selectedTeamChanged, general, [&] {
        if (teams->selectedTeam())
            selected << teams->selectedTeam()->id;
    });
    teams->fetchTeamDetail(QStringLiteral("design"));
    ASSERT_TRUE(waitFor([&] { return selected.contains(QStringLiteral("design")); }));
    // Design's detail has been through the view model by now, so an unchanged name shows that the
    // view compares ids before it fills its fields.
    EXPECT_EQ(general->findChild<QLineEdit *>(QStringLiteral("teamNameField"))->text(), QStringLiteral("Product"));
    // A null result means the row was not built at all, which is stricter than its being hidden or
    // disabled.
    EXPECT_EQ(general->findChild<QWidget *>(QStringLiteral("teamSaveRow")), nullptr) << "a member neither saves nor deletes";
    EXPECT_EQ(general->findChild<QWidget *>(QStringLiteral("dangerZone")), nullptr);
}

TEST_F(TeamSheetsTest, MemberActionsAndAFailedRemovalThatBringsTheMemberBack)
{
    // The role change is answered with the updated member, while the removal of user-2 is made to
    // fail.
    server.on("PUT", "/api/team/product/member/user-3/role",
              HttpReply::json(200, teamDataBody(teamMemberJson("m3", QStringLiteral("user-3"), "lee@example.com", "admin"))));
    server.on("DELETE", "/api/team/product/member/user-2", HttpReply::json(500, R"({"message":"no"})"));
    auto sheet = openSheet(teamSummaryOf("product", "Product", "owner"));
    ASSERT_TRUE(waitFor([&] { return memberLines(*sheet).size() == 5; }));
    auto *members = test::liveChild<TeamMembersSettingsView>(sheet.get(), QStringLiteral("teamMembersSettings"));
    ASSERT_NE(members, nullptr);
    // A copy, so the indexes used below keep naming the same people while the view model's own
    // list shrinks and grows again.
    const QList<Authorized::TeamMember> loaded = teams->members();
    members->makeAdmin(loaded.at(2));
    ASSERT_TRUE(waitFor([&] { return toastTitles().contains(localized(QStringLiteral("toast.team.role_updated"))); }));
    // The path names the member by uid, user-3, and not by the row id m3.
    EXPECT_EQ(bodies("PUT", QStringLiteral("/api/team/product/member/user-3/role")).first().value(QStringLiteral("role")),
              QStringLiteral("admin"));
    EXPECT_EQ(teams->members().at(2).role, QStringLiteral("admin"));

    // Looked up afresh after the wait, so the test does not depend on the earlier view having
    // outlived the role change.
    members = test::liveChild<TeamMembersSettingsView>(sheet.get(), QStringLiteral("teamMembersSettings"));
    members->remove(loaded.at(1));
    // No events are processed between the call and this check, so the drop from five to four
    // happens before any answer from the server.
    EXPECT_EQ(teams->members().size(), 4) << "gone at once";
    // Each poll also moves the fixture's scheduler on by one, so that work queued on it can run
    // while the reply arrives through the event loop.
    ASSERT_TRUE(waitFor([&] {
        scheduler.advance(1);
        return toastTitles().contains(localized(QStringLiteral("toast.team.member_remove_failed")));
    }));
    EXPECT_EQ(teams->members().size(), 5);
    // The member returns to index 1, its old place, and is not appended at the end.
    EXPECT_EQ(teams->members().at(1).email, QStringLiteral("priya.raman@example.com"));
    // The removal is logged once although it failed: the event records the attempt, not the
    // outcome.
    EXPECT_EQ(eventsWithInfo(QStringLiteral("app_account"), QStringLiteral("Remove Team Member")).size(), 1);
}

TEST_F(TeamSheetsTest, SaveSendsTheTypedTextsAndDeleteClosesTheSheetOnlyOnSuccess)
{
    server.on("PUT", "/api/team/product", HttpReply::json(200, teamDataBody(teamDetailJson("product", " Renamed ", ""))));
    // The replies are used in turn: the first deletion fails and the second succeeds.
    server.on("DELETE", "/api/team/product", QList<HttpReply>{HttpReply::json(500, R"({"message":"no"})"),
                                                               HttpReply::json(200, teamDataBody(QJsonValue(true)))});
    auto sheet = openSheet(teamSummaryOf("product", "Product", "owner"));
    sheet->selectTab(TeamConfigSheet::Tab::general);
    auto *general = test::liveChild<TeamGeneralSettingsView>(sheet.get(), QStringLiteral("teamGeneralSettings"));
    ASSERT_NE(general->findChild<QWidget *>(QStringLiteral("teamSaveRow")), nullptr);
    // The loaded name must be in before the test edits the field, otherwise the arriving detail
    // could overwrite the new text.
    ASSERT_TRUE(waitFor([&] { return general->findChild<QLineEdit *>(QStringLiteral("teamNameField"))->text() == u"Product"; }));
    general->findChild<QLineEdit *>(QStringLiteral("teamNameField"))->setText(QStringLiteral(" Renamed "));
    // QLineEdit::setText resets the modified flag, so it is set by hand to make the text count as
    // typed by the user.
    general->findChild<QLineEdit *>(QStringLiteral("teamNameField"))->setModified(true);
    general->findChild<QLineEdit *>(QStringLiteral("teamDescriptionField"))->clear();
    general->save();
    ASSERT_TRUE(waitFor([&] { return bodies("PUT", QStringLiteral("/api/team/product")).size() == 1; }));
    const QJsonObject body = bodies("PUT", QStringLiteral("/api/team/product")).first();
    // Renaming keeps the outer spaces, unlike the creation form, which trims them.
    EXPECT_EQ(body.value(QStringLiteral("name")), QStringLiteral(" Renamed ")) << "sent as typed";
    EXPECT_FALSE(body.contains(QStringLiteral("description"))) << "an empty field sends nothing";

    // The click only raises the confirmation, caught by the fixture's presenter; the deletion
    // starts when the alert's primary action is run.
    general->findChild<QAbstractButton *>(QStringLiteral("teamDelete"))->click();
    ASSERT_EQ(alerts.size(), 1);
    alerts.first()->primaryAction->handler();
    ASSERT_TRUE(waitFor([&] {
        scheduler.advance(1);
        return toastTitles().contains(localized(QStringLiteral("toast.team.delete_failed")));
    }));
    EXPECT_EQ(dismissals, 0) << "a failed deletion leaves the sheet open";
    general = test::liveChild<TeamGeneralSettingsView>(sheet.get(), QStringLiteral("teamGeneralSettings"));
    // The second attempt calls the confirmed step directly, without another alert, and meets the
    // successful reply.
    general->confirmDelete();
    ASSERT_TRUE(waitFor([&] { return dismissals == 1; }));
    // One event for each attempt, the failed one included.
    EXPECT_EQ(eventsWithInfo(QStringLiteral("app_account"), QStringLiteral("Delete Team")).size(), 2);
}

TEST_F(TeamSheetsTest, TheFormSendsTheTrimmedNameOnceAndStaysOpenAfterAFailure)
{
    // Tabs and spaces go from both ends, while the two spaces inside the name stay.
    EXPECT_EQ(TeamCreateFormView::trimmedName(QStringLiteral(" \tNew  team \t")), QStringLiteral("New  team"));
    // This differs from QString::trimmed, which would strip the line breaks as well.
    EXPECT_EQ(TeamCreateFormView::trimmedName(QStringLiteral("\nx\n")), QStringLiteral("\nx\n")) << "line breaks stay";

    server.on("POST", "/api/team", QList<HttpReply>{HttpReply::json(500, R"({"message":"no"})"),
                                                     HttpReply::json(200, teamDataBody(teamDetailJson("new", "New  team", "")))});
    int created = 0;
    int dismissed = 0;
    TeamCreateFormView form(*teams, [&] { ++created; }, [&] { ++dismissed; });
    form.show();
    // Three spaces trim to an empty name, which is why the button is disabled.
    form.findChild<QLineEdit *>(QStringLiteral("teamCreateName"))->setText(QStringLiteral("   "));
    EXPECT_FALSE(form.findChild<QAbstractButton *>(QStringLiteral("teamCreateAction"))->isEnabled());
    // Return does not go through the button, so the submission needs its own check for a blank
    // name.
    QTest::keyClick(form.findChild<QLineEdit *>(QStringLiteral("teamCreateName")), Qt::Key_Return);
    // This looks at every request the server has had, so nothing earlier in this test may fetch
    // anything.
    EXPECT_TRUE(server.requests().isEmpty()) << "a blank name never leaves the form";
    EXPECT_TRUE(eventsWithInfo(QStringLiteral("app_account"), QStringLiteral("Create Team")).isEmpty());

    form.findChild<QLineEdit *>(QStringLiteral("teamCreateName"))->setText(QStringLiteral("  New  team "));
    QTest::keyClick(form.findChild<QLineEdit *>(QStringLiteral("teamCreateName")), Qt::Key_Return);
    EXPECT_FALSE(form.findChild<QAbstractButton *>(QStringLiteral("teamCreateAction"))->isEnabled()) << "disabled while the creation runs";
    QTest::keyClick(form.findChild<QLineEdit *>(QStringLiteral("teamCreateName")), Qt::Key_Return);
    // Two events but, as checked below, one request: an attempt with a valid name is logged before
    // the form refuses it for being busy. The blank name above was refused earlier still and
    // logged nothing.
    EXPECT_EQ(eventsWithInfo(QStringLiteral("app_account"), QStringLiteral("Create Team")).size(), 2);
    ASSERT_TRUE(waitFor([&] {
        scheduler.advance(1);
        return toastTitles().contains(localized(QStringLiteral("toast.team.creation_failed")));
    }));
    EXPECT_EQ(bodies("POST", QStringLiteral("/api/team")).size(), 1) << "the second Return was refused";
    EXPECT_EQ(bodies("POST", QStringLiteral("/api/team")).first().value(QStringLiteral("name")), QStringLiteral("New  team"));
    EXPECT_EQ(created, 0);
    // The name is still in the field after the failure, so the button comes back and the click
    // below can try again with it.
    EXPECT_TRUE(form.findChild<QAbstractButton *>(QStringLiteral("teamCreateAction"))->isEnabled());

    form.findChild<QAbstractButton *>(QStringLiteral("teamCreateAction"))->click();
    ASSERT_TRUE(waitFor([&] { return created == 1; }));
    // Success calls only the first callback; the second is not called along with it, so a
    // presenter must do its closing in the first.
    EXPECT_EQ(dismissed, 0) << "the presenter closes the sheet from onCreated";
}

TEST_F(TeamSheetsTest, TheSheetsRenderInLightAndDark)
{
    // The mode is set before the widgets are created, and each round builds new ones, so no
    // picture mixes the two appearances.
    for (bool dark : {false, true}) {
        setDark(dark);
        const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
        auto sheet = openSheet(teamSummaryOf("product", "Product", "owner"));
        ASSERT_TRUE(waitFor([&] { return memberLines(*sheet).size() == 5; }));
        // Gives pending layout and paint work a moment to finish before the picture is taken.
        spinFor(20);
        renderWidget(*sheet, QStringLiteral("team-sheet-members-") + mode);
        sheet->selectTab(TeamConfigSheet::Tab::roles);
        spinFor(20);
        renderWidget(*sheet, QStringLiteral("team-sheet-roles-") + mode);
        sheet->selectTab(TeamConfigSheet::Tab::general);
        auto *general = test::liveChild<TeamGeneralSettingsView>(sheet.get(), QStringLiteral("teamGeneralSettings"));
        ASSERT_TRUE(waitFor([&] { return general->findChild<QLineEdit *>(QStringLiteral("teamNameField"))->text() == u"Product"; }));
        spinFor(20);
        renderWidget(*sheet, QStringLiteral("team-sheet-general-") + mode);
        // Nothing is submitted here, so the callbacks can stay empty.
        TeamCreateFormView form(*teams, {}, {});
        form.show();
        form.adjustSize();
        spinFor(20);
        renderWidget(form, QStringLiteral("team-create-form-") + mode);
    }
}

} // namespace
} // namespace murvane::test

namespace murvane::test {

// A team's sheet, and the form that creates one, are modal to the window they open over: the
// island (another window of the program) still takes its Stop, while the window under the sheet
// does not take clicks.
TEST_F(TeamSheetsTest, ASheetBlocksOnlyTheWindowItOpensOver)
{
    // Returns how many clicks reached the button from one simulated press: 1 when its window takes
    // input, 0 when a modal sheet blocks it.
    const auto clicks = [](QPushButton &button) {
        int count = 0;
        QObject::connect(&button, &QPushButton::clicked, [&count] { ++count; });
        QWindow *window = button.window()->windowHandle();
        // Through the window system, where a modal dialog blocks the windows under it.
        QTest::mouseClick(window, Qt::LeftButton, {}, button.mapTo(button.window(), button.rect().center()));
        // Lets the click be delivered before the count is read.
        QCoreApplication::processEvents();
        return count;
    };
    // Both go through the static present functions, which take the window to open over; openSheet
    // gives its sheet no such window.
    const struct
    {
        const char *name;
        std::function<QWidget *(QWidget *window)> present;
    } cases[] = {
            {"the team's settings", [this](QWidget *window) {
                 return TeamConfigSheet::present(window, *teams, teamSummaryOf("product", "Product", "owner"));
             }},
            {"the new team's form", [this](QWidget *window) { return TeamCreateFormView::present(window, *teams); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget main;
        auto *underSheet = new QPushButton(QStringLiteral("Under the sheet"), &main);
        main.resize(800, 600);
        main.show();
        // It has no parent, which makes it a top-level window of its own, outside the family of
        // the window the sheet opens over.
        QWidget island;
        auto *stop = new QPushButton(QStringLiteral("Stop"), &island);
        island.resize(200, 60);
        island.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&island, kHangGuardMs));
        // The pointer turns null if the sheet is deleted while events run, which is what the check
        // before closing relies on.
        QPointer<QWidget> sheet = c.present(&main);
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(waitFor([&] { return sheet->isVisible(); }));
        EXPECT_EQ(clicks(*stop), 1) << "the sheet blocked the island's Stop";
        EXPECT_EQ(clicks(*underSheet), 0) << "the window under the sheet took a click";
        // Closed while the window under it still exists, so that the next case starts without a
        // modal sheet in the way.
        if (sheet)
            sheet->close();
    }
}

} // namespace murvane::test
