// The team configuration panel of the teams walkthrough: when the main view shows it and which tab,
// the team's details and members loaded from a loopback backend, and the panel rendered light and
// dark (images kept under the build folder).
#include "../Support/LiveChild.h"
#include "../Support/WindowTestFixture.h"

#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/MainWindow/MainWindowWalkthrough.h"
#include "Murvane/AppServices/SessionManager.h"
#include "Murvane/MainWindow/MainView.h"
#include "Murvane/MainWindow/TeamConfigWalkthroughContent.h"
#include "Murvane/Teams/TeamsViewModel.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneAPI/API.h"
#include "MurvaneOnboarding/WalkthroughManager.h"
#include "MurvaneTestSupport/HttpServer.h"
#include "MurvaneTestSupport/LogCapture.h"

#include <QLabel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

using namespace murvane;
using namespace murvane::test;

namespace {

using Tab = TeamConfigSheet::Tab;
using Anchor = WalkthroughAnchorId;

// Takes its identity from the anchor when there is one, and otherwise from the text id "intro".
// The texts are the same in both cases, because the tests tell steps apart by anchor alone.
WalkthroughStep teamStep(std::optional<Anchor> anchor)
{
    if (anchor)
        return WalkthroughStep(*anchor, {QStringLiteral("Title"), QStringLiteral("Body"), {}});
    return WalkthroughStep(QStringLiteral("intro"), {QStringLiteral("Title"), QStringLiteral("Body"), {}});
}

// The teams block as the application defines it: an introduction, the sidebar's team entries, the
// three tabs and the recording's visibility.
WalkthroughBlock teamsWalkthroughBlock()
{
    // The order matters: the main view test counts its advance() calls against it. From the
    // introduction, one call reaches the team entries, the second to fourth reach the members,
    // roles and general tabs, and the fifth leaves them. A step inserted here shifts those checks.
    WalkthroughBlock block{WalkthroughBlockId::teamsOverview,
                           {teamStep(std::nullopt), teamStep(Anchor::teamNotes), teamStep(Anchor::teamMembersTab),
                            teamStep(Anchor::teamRolesTab), teamStep(Anchor::teamGeneralTab),
                            teamStep(Anchor::recordingVisibility)},
                           WalkthroughTrigger::afterTeamCreated()};
    block.requiresNavigation = true;
    return block;
}

// Wraps a payload as {"data": ...}, the shape in which the loopback server answers both the team
// and the member request.
QByteArray teamEnvelope(const QJsonValue &data)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("data"), data}}).toJson(QJsonDocument::Compact);
}

// The id has to match the "t1" in the served paths and in the team lists the tests set; the owner
// is the user that client() signs in. The name is a parameter so that a test can pass markup
// through the whole path.
Authorized::Team teamFixture(const QString &name)
{
    Authorized::Team team;
    team.id = QStringLiteral("t1");
    team.name = name;
    team.description = QStringLiteral("Research & design");
    team.ownerUid = QStringLiteral("u1");
    team.createdAt = QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
    return team;
}

// Builds the rows through TeamMember::encode(), so the served JSON follows the model's own field
// names. The third row differs on purpose: an invited member without a uid, whose address contains
// markup.
QJsonArray teamMembersFixture()
{
    QJsonArray members;
    const struct
    {
        const char *id, *uid, *email, *role, *status;
    } rows[] = {{"m1", "u1", "kira.holm@example.com", "owner", "active"},
                {"m2", "u2", "jo@example.com", "admin", "active"},
                {"m3", nullptr, "new.person+<b>x</b>@example.com", "member", "invited"}};
    for (const auto &row : rows) {
        Authorized::TeamMember member;
        member.id = QString::fromUtf8(row.id);
        member.teamId = QStringLiteral("t1");
        // The null uid of the invited row leaves the field at its default. Assigning it regardless
        // would store a null string instead.
        if (row.uid)
            member.uid = QString::fromUtf8(row.uid);
        member.email = QString::fromUtf8(row.email);
        member.role = QString::fromUtf8(row.role);
        member.status = QString::fromUtf8(row.status);
        member.createdAt = QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
        members.append(member.encode());
    }
    return members;
}

// Points preferences and the data directory at test-owned places and provides the loopback server.
// The saved variable is initialised before the constructor body overwrites it, and the temporary
// directory and server already exist when that body uses them.
class TeamWalkthrough : public WindowTest
{
protected:
    TeamWalkthrough()
        : previousDataHome(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
        // Has to be set before a client sends anything, so that its requests go to the loopback
        // server under /api/.
        preferences.setValue(ApiSettings::prodBaseURLKey, server.url(QStringLiteral("/api/")).toString());
        GlobalViewModel::onboardingCompleted().setValue(true);
    }
    // The destructor body runs before the members are destroyed, so the variable stops naming the
    // temporary directory before that directory is removed.
    ~TeamWalkthrough() override { qputenv("XDG_DATA_HOME", previousDataHome); }

    // Signs in as u1, the owner in the team fixture. The access token's text comes back in the
    // request header as "Bearer access", which the loading test checks.
    std::shared_ptr<Authorized::Client> client()
    {
        UserCredentials credentials;
        credentials.user.id = QStringLiteral("u1");
        const QDateTime later = QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);
        credentials.accessToken = {QStringLiteral("access"), later};
        credentials.refreshToken = {QStringLiteral("refresh"), later};
        return std::make_shared<Authorized::Client>(credentials, nullptr);
    }

    // Call it before a panel is shown, since showing one starts both requests. A test can register
    // the same path again later to change the answer, as the loading test does for its failures.
    void serveTeam(const QString &name = QStringLiteral("Design & Research"))
    {
        server.on("GET", QStringLiteral("/api/team/t1"), HttpReply::json(200, teamEnvelope(teamFixture(name).encode())));
        server.on("GET", QStringLiteral("/api/team/t1/member"), HttpReply::json(200, teamEnvelope(teamMembersFixture())));
    }

    // Gives entries such as "GET /api/team/t1" in the order the server recorded them, so a
    // comparison checks the order and the number of requests as well as the paths.
    QStringList requestPaths() const
    {
        QStringList paths;
        for (const HttpRequest &request : server.requests())
            paths << QString::fromLatin1(request.method) + u' ' + request.path;
        return paths;
    }

    QByteArray previousDataHome;
    QTemporaryDir dataHome;
    HttpServer server;
    LogCapture log;
};

} // namespace

// Checks the two static decisions as tables, without a window. The panel needs the teams block, a
// step on one of the three tab anchors and a team; each false row breaks one of these conditions.
TEST_F(TeamWalkthrough, ShownOnlyOnTheTeamTabStepsOfAUserWithATeam)
{
    const std::optional<WalkthroughBlockId> teams = WalkthroughBlockId::teamsOverview;
    const struct
    {
        const char *name;
        std::optional<WalkthroughBlockId> block;
        std::optional<WalkthroughStep> step;
        bool hasTeam;
        bool shown;
    } cases[] = {
            {"members tab", teams, teamStep(Anchor::teamMembersTab), true, true},
            {"roles tab", teams, teamStep(Anchor::teamRolesTab), true, true},
            {"general tab", teams, teamStep(Anchor::teamGeneralTab), true, true},
            {"no team, members tab", teams, teamStep(Anchor::teamMembersTab), false, false},
            {"no team, general tab", teams, teamStep(Anchor::teamGeneralTab), false, false},
            {"another anchor of the block", teams, teamStep(Anchor::teamConfigGear), true, false},
            {"a step without anchor", teams, teamStep(std::nullopt), true, false},
            {"no step", teams, std::nullopt, true, false},
            {"another block on a tab anchor", WalkthroughBlockId::powerFeatures, teamStep(Anchor::teamRolesTab), true, false},
            {"no active block", std::nullopt, teamStep(Anchor::teamMembersTab), true, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TeamConfigWalkthroughContent::isShown(c.block, c.step, c.hasTeam), c.shown) << c.name;

    // An anchor that belongs to no tab, or no anchor at all, falls back to the members tab, so
    // tabFor() gives a usable answer even where isShown() says no.
    const struct
    {
        std::optional<Anchor> anchor;
        Tab tab;
    } tabs[] = {{Anchor::teamMembersTab, Tab::members}, {Anchor::teamRolesTab, Tab::roles},
                {Anchor::teamGeneralTab, Tab::general}, {Anchor::teamConfigGear, Tab::members}, {std::nullopt, Tab::members}};
    for (const auto &t : tabs)
        EXPECT_EQ(TeamConfigWalkthroughContent::tabFor(t.anchor), t.tab) << (t.anchor ? rawValue(*t.anchor) : QStringLiteral("none")).toStdString();
}

// Walks the block once without and once with a team, each time with a new session, model and view.
// The model has no backend client here, so the panel shows what the team list holds.
TEST_F(TeamWalkthrough, MainViewFollowsTheStepsWithThePanel)
{
    for (bool withTeam : {false, true}) {
        SessionManager session;
        GlobalViewModel model(session);
        UserCredentials credentials;
        credentials.user.id = QStringLiteral("u1");
        // The authorized view model is fetched after this call, which has to come first. The team
        // list is then filled before the view is built, so the view starts out knowing about the
        // team.
        model.sessionDidAuthorize(credentials, nullptr);
        ASSERT_TRUE(model.authorizedViewModel());
        TeamsViewModel *teams = model.authorizedViewModel()->teamsViewModel();
        ASSERT_TRUE(teams);
        if (withTeam)
            teams->setTeams({{QStringLiteral("t1"), QStringLiteral("Design"), QStringLiteral("admin")}});

        MainView view({.globalModel = &model});
        view.resize(1100, 720);
        ASSERT_EQ(view.screen(), MainView::Screen::signedIn);
        ASSERT_TRUE(view.findChild<MainWindowWalkthrough *>(QStringLiteral("walkthrough")));
        // The static function takes no model, so it can't see the one made here: it has to answer
        // false even in the pass where this model has a team.
        EXPECT_EQ(MainWindowWalkthrough::signedInHasTeam(), false) << "not the shared root state";
        WalkthroughManager &manager = view.findChild<MainWindowWalkthrough *>(QStringLiteral("walkthrough"))->manager();
        // The block must be configured and started before advance() means anything. The same
        // replay and start pair is used further down to begin again from the introduction after
        // the steps have been walked.
        manager.configure({teamsWalkthroughBlock()});
        manager.replay(WalkthroughBlockId::teamsOverview);
        manager.startBlockIfEligible(WalkthroughBlockId::teamsOverview);
        ASSERT_TRUE(manager.isActive()) << withTeam;
        EXPECT_FALSE(test::liveChild<TeamConfigWalkthroughContent>(&view, QStringLiteral("teamConfigWalkthrough"))) << "introduction";
        manager.advance();
        EXPECT_FALSE(test::liveChild<TeamConfigWalkthroughContent>(&view, QStringLiteral("teamConfigWalkthrough"))) << "the sidebar's team entries";

        // Has to follow both the order of the tab steps in the block and the numeric values of
        // Tab, because contentName is indexed with int(tab).
        const Tab expected[] = {Tab::members, Tab::roles, Tab::general};
        for (Tab tab : expected) {
            // Advances before the check for a team, so the pass without one moves through the same
            // steps and ends at the same place.
            manager.advance();
            TeamConfigWalkthroughContent *panel = test::liveChild<TeamConfigWalkthroughContent>(&view, QStringLiteral("teamConfigWalkthrough"));
            if (!withTeam) {
                EXPECT_FALSE(panel) << "never shown without a team";
                continue;
            }
            ASSERT_TRUE(panel) << rawValue(tab).toStdString();
            EXPECT_EQ(panel->selectedTab(), tab);
            EXPECT_EQ(panel->team().name, u"Design");
            EXPECT_EQ(panel->size(), QSize(500, 520));
            // In the 1100 by 720 view, a 500 by 520 panel placed at (300, 100) has its centre at
            // (549, 359), which is also the centre of the view's rectangle.
            EXPECT_EQ(panel->geometry().center(), view.rect().center());
            const char *contentName[] = {"teamMembersSettings", "teamRolesSettings", "teamGeneralSettings"};
            // Only the selected tab's view exists.
            for (Tab other : expected)
                EXPECT_EQ(test::liveChild<QWidget>(panel, QLatin1String(contentName[int(other)])) != nullptr, other == tab)
                        << contentName[int(other)] << " on the tab " << rawValue(tab).toStdString();
            if (tab == Tab::roles) {
                // Over the signed-in screen, with its shadow below.
                const QImage image = renderWidget(view, QStringLiteral("team-walkthrough-in-window"));
                // The panel covers rows 100 to 619, so the samples lie in rows 627 and 679 of its
                // centre column, both inside the 720 rows of the view. The nearer one has to be
                // darker.
                const QRect frame = panel->geometry();
                const QColor under = image.pixelColor(frame.center().x(), frame.bottom() + 8);
                const QColor beside = image.pixelColor(frame.center().x(), frame.bottom() + 60);
                EXPECT_LT(under.lightness(), beside.lightness()) << "the shadow falls below the panel";
            }
        }
        manager.advance();
        EXPECT_FALSE(test::liveChild<TeamConfigWalkthroughContent>(&view, QStringLiteral("teamConfigWalkthrough"))) << "the recording's visibility leaves the tabs";
        if (withTeam) {
            // Leaving the team removes the panel at once, even on a tab step.
            manager.replay(WalkthroughBlockId::teamsOverview);
            // Starting again lands on the introduction, so the two advances that follow stop at
            // the members tab.
            manager.startBlockIfEligible(WalkthroughBlockId::teamsOverview);
            manager.advance();
            manager.advance();
            ASSERT_TRUE(test::liveChild<TeamConfigWalkthroughContent>(&view, QStringLiteral("teamConfigWalkthrough")));
            // The check follows with no event processing in between, so the panel has to go while
            // setTeams() is still running.
            teams->setTeams({});
            EXPECT_FALSE(test::liveChild<TeamConfigWalkthroughContent>(&view, QStringLiteral("teamConfigWalkthrough")));
            manager.dismissAll();
        }
    }
}

// Covers a first load, a repeated member fetch, a reload in which both answers fail, and a view
// model without a client. The same view model lives through the first three, which is how the
// failures can be checked against data already loaded.
TEST_F(TeamWalkthrough, LoadsTheTeamAndItsMembersFromTheBackend)
{
    serveTeam();
    TeamsViewModel teams(client());
    teams.setTeams({{QStringLiteral("t1"), QStringLiteral("Design & Research"), QStringLiteral("owner")}});
    {
        // The inner scope destroys this panel before the second one is created, while the loaded
        // team and members stay in the view model.
        TeamConfigWalkthroughContent panel(teams, teams.teams().first(), Anchor::teamMembersTab);
        panel.show();
        // Loading has to begin inside show(), before the event loop runs. Later waits on
        // isLoadingMembers() depend on this, since they would otherwise pass before a request had
        // started.
        EXPECT_TRUE(teams.isLoadingMembers());
        // Team detail and members are separate requests, so the wait needs both conditions: either
        // one alone could hold while the other answer is still due.
        ASSERT_TRUE(waitFor([&] { return teams.selectedTeam() && !teams.isLoadingMembers(); }));
        EXPECT_EQ(requestPaths(), (QStringList{"GET /api/team/t1", "GET /api/team/t1/member"}));
        for (const HttpRequest &request : server.requests())
            EXPECT_EQ(request.header("Authorization"), "Bearer access");
        EXPECT_EQ(teams.selectedTeam()->description, u"Research & design");
        ASSERT_EQ(teams.members().size(), 3);
        EXPECT_EQ(teams.members()[2].status, u"invited");
        EXPECT_EQ(panel.findChild<QWidget *>(QStringLiteral("teamMembersSettings"))->findChildren<QWidget *>(QStringLiteral("teamMember")).size(), 3);

        // A second fetch while one runs asks nothing more.
        server.clearRequests();
        // The second call comes while the first is still in flight and is dropped, leaving one
        // recorded request.
        teams.fetchMembers(QStringLiteral("t1"));
        teams.fetchMembers(QStringLiteral("t1"));
        ASSERT_TRUE(waitFor([&] { return !teams.isLoadingMembers(); }));
        EXPECT_EQ(requestPaths(), QStringList{"GET /api/team/t1/member"});
    }

    // Shown again: both are asked again. Failures keep what was shown and are logged.
    server.clearRequests();
    server.on("GET", QStringLiteral("/api/team/t1"), HttpReply::json(500, R"({"error":{"message":"boom"}})"));
    // The request itself succeeds with status 200, but the member has a number as its id and lacks
    // the other fields. This exercises the decoding failure, as opposed to the HTTP failure of the
    // team detail.
    server.on("GET", QStringLiteral("/api/team/t1/member"), HttpReply::json(200, R"({"data":[{"id":1}]})"));
    int errors = 0;
    QObject::connect(&teams, &TeamsViewModel::errorChanged, [&errors] { ++errors; });
    TeamConfigWalkthroughContent again(teams, teams.teams().first(), Anchor::teamGeneralTab);
    again.show();
    // Both failures are kept as the error: the team detail's and the broken member answer's.
    ASSERT_TRUE(waitFor([&] { return errors == 2 && !teams.isLoadingMembers(); }));
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_TRUE(teams.error());
    // The selected team and the three members come from the first load; neither failure may clear
    // them.
    EXPECT_EQ(teams.selectedTeam()->name, u"Design & Research") << "the team shown stays";
    EXPECT_EQ(teams.members().size(), 3) << "a broken answer keeps the members shown";
    // Joined into one text so that the two messages are found whichever failure was logged first.
    const QString logged = log.texts().join(u'\n');
    EXPECT_TRUE(logged.contains(QStringLiteral("Failed to fetch team detail"))) << logged.toStdString();
    EXPECT_TRUE(logged.contains(QStringLiteral("Failed to fetch team members"))) << logged.toStdString();

    // Without a backend client nothing is requested.
    server.clearRequests();
    TeamsViewModel offline(nullptr);
    offline.setTeams(teams.teams());
    TeamConfigWalkthroughContent panel(offline, offline.teams().first(), Anchor::teamMembersTab);
    panel.show();
    // Gives work queued by show() a chance to run, so that a request sent late would still be
    // counted.
    QCoreApplication::processEvents();
    EXPECT_FALSE(offline.isLoadingMembers());
    EXPECT_EQ(server.requestCount(), 0);
}

// The general tab exists before the team detail arrives, so its fields have to be filled in place
// when the selection changes.
TEST_F(TeamWalkthrough, GeneralFieldsTakeANewlySelectedTeam)
{
    serveTeam();
    TeamsViewModel teams(client());
    teams.setTeams({{QStringLiteral("t1"), QStringLiteral("Design"), QStringLiteral("member")}});
    TeamConfigWalkthroughContent panel(teams, teams.teams().first(), Anchor::teamGeneralTab);
    auto *general = panel.findChild<TeamGeneralSettingsView *>(QStringLiteral("teamGeneralSettings"));
    ASSERT_TRUE(general);
    // The list entry already has the name "Design", yet the field starts empty: it takes its text
    // from the selected team, not from the list.
    EXPECT_TRUE(general->findChild<QLineEdit *>(QStringLiteral("teamNameField"))->text().isEmpty());
    panel.show();
    // Waits for the team alone; the members may still be loading, and these fields don't depend on
    // them. The same view pointer is used afterwards, so rebuilding the tab instead of updating it
    // would break the test.
    ASSERT_TRUE(waitFor([&] { return teams.selectedTeam().has_value(); }));
    EXPECT_EQ(general->findChild<QLineEdit *>(QStringLiteral("teamNameField"))->text(), u"Design & Research");
    EXPECT_EQ(general->findChild<QLineEdit *>(QStringLiteral("teamDescriptionField"))->text(), u"Research & design");
}

// Renders three tabs in two appearances, six images in all, and samples pixels instead of
// comparing whole pictures. The name contains markup both in the list and in the served detail, so
// either source would reveal a label that interprets it.
TEST_F(TeamWalkthrough, RenderedLightAndDark)
{
    serveTeam(QStringLiteral("Design & <b>Research</b>"));
    TeamsViewModel teams(client());
    teams.setTeams({{QStringLiteral("t1"), QStringLiteral("Design & <b>Research</b>"), QStringLiteral("owner")}});
    for (bool dark : {false, true}) {
        // Set before the panel is built, so that the panel and the expected palette colours use
        // the same appearance.
        setDark(dark);
        for (Anchor anchor : {Anchor::teamMembersTab, Anchor::teamRolesTab, Anchor::teamGeneralTab}) {
            TeamConfigWalkthroughContent panel(teams, teams.teams().first(), anchor);
            panel.show();
            // From the second panel on, the selected team is already there, so the loading flag is
            // what makes this wait for the new requests.
            ASSERT_TRUE(waitFor([&] { return teams.selectedTeam() && !teams.isLoadingMembers(); }));
            // Lets posted layout requests run before the tab geometry is read and the panel is
            // drawn.
            QCoreApplication::processEvents();
            const QImage image = renderWidget(panel, QStringLiteral("team-walkthrough-%1-%2")
                                                             .arg(rawValue(anchor), QLatin1String(dark ? "dark" : "light")));
            // The selected tab sits on its fill, the others on the panel's background.
            for (Tab tab : allCases<Tab>()) {
                auto *tabEntry = panel.findChild<QWidget *>(QStringLiteral("teamTab.") + rawValue(tab));
                ASSERT_TRUE(tabEntry) << rawValue(tab).toStdString();
                // This geometry is relative to the entry's parent but is used as image
                // coordinates, so it holds as long as that parent starts at the panel's top left
                // corner.
                const QRect entry = tabEntry->geometry();
                ASSERT_FALSE(entry.isEmpty());
                // Three pixels in from the left at mid height, to hit the entry's fill and not its
                // text.
                const QColor fill = image.pixelColor(entry.left() + 3, entry.center().y());
                const ColorToken token = tab == panel.selectedTab() ? ColorToken::surfaceSelected : ColorToken::bg;
                EXPECT_EQ(fill.rgb(), paletteColor(token).rgb()) << rawValue(tab).toStdString() << " " << (dark ? "dark" : "light");
            }
            // Rounded corners: the corner pixel stays transparent, the inside is the background.
            EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::magenta));
            // Column 250 is the middle of the 500 pixel width, well away from the rounded corners,
            // and row 6 is just inside the top edge.
            EXPECT_EQ(image.pixelColor(250, 6).rgb(), paletteColor(ColorToken::bg).rgb());
            // The name is plain text: no markup is taken.
            auto *name = panel.findChild<QLabel *>(QStringLiteral("teamName"));
            // A QLabel left on its default automatic format would treat the <b> in this name as
            // rich text, so the format has to be set to plain explicitly.
            ASSERT_TRUE(name);
            EXPECT_EQ(name->textFormat(), Qt::PlainText);
        }
    }
}
