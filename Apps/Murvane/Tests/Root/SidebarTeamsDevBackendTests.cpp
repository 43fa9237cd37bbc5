// The sidebar's teams against the development backend: the user's teams are listed below the
// sections, the plus opens the form that creates a team (the new team shows in the list and the
// form closes), and a team's row opens that team's settings sheet.
#include "../Support/AccessibleTree.h"
#include "../Support/DevBackendProcess.h"
#include "../Support/LiveChild.h"
#include "../Support/SignedInAppWindow.h"

#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/SessionManager.h"
#include "Murvane/MainWindow/MainView.h"
#include "Murvane/MainWindow/MurvaneApp.h"
#include "Murvane/Root/SidebarRow.h"
#include "Murvane/Root/SidebarTeamsList.h"
#include "Murvane/Teams/TeamCreateForm.h"
#include "Murvane/Teams/TeamSettingsViews.h"
#include "Murvane/Teams/TeamsViewModel.h"

#include "Murvane/UIKit/LoadingView.h"
#include "MurvaneFeatureFlags/ClientSettings.h"
#include "MurvaneFeatureFlags/FeatureFlags.h"
#include "MurvanePlatform/Analytics/FeatureFlagProvider.h"
#include "MurvanePlatform/Fakes/FakeFeatureFlagProvider.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace sidebarteamsdevbackendtests {

using namespace murvane;
using namespace murvane::test;

// Teams switched on, as the remote settings do for the accounts that have them.
class SidebarTeamsDevBackendTest : public SignedInDevBackendTest
{
public:
    SidebarTeamsDevBackendTest()
    {
        ClientSettings::Testing::reset();
        flags.setPayload(rawValue(ClientSettings::Setting::app_teams_rollout),
                         QJsonObject{{QStringLiteral("any"), true}});
    }
    ~SidebarTeamsDevBackendTest() override { ClientSettings::Testing::reset(); }

    FakeFeatureFlagProvider flags;
    ScopedFeatureFlagProvider scopedFlags{flags};
};

QString renderedPath(const QString &name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name + QStringLiteral(".png");
}

QStringList teamNames(const SidebarTeamsList &list)
{
    QStringList names;
    for (const SidebarRow *row : list.findChildren<SidebarRow *>(QStringLiteral("sidebarTeam")))
        names << row->accessibleName();
    return names;
}

// The sheet that shows a team form of type T, among the window's live parts.
template<typename T>
QWidget *presentedSheet(const QWidget &window)
{
    T *content = test::liveChild<T>(&window, QString());
    return content ? content->parentWidget() : nullptr;
}

// The signed-in window with the user's teams in the sidebar: every control named, with its role
// (the team rows' marks and the profile's gear among them, the sidebar's dividers no buttons).
TEST_F(SidebarTeamsDevBackendTest, EveryControlOfTheSignedInWindowHasANameAndTheDividersAreNoButtons)
{
    ASSERT_TRUE(FeatureFlags::isTeamsEnabled());
    SignedInAppWindow app(dev, client);
    ASSERT_TRUE(app.isSignedIn());
    auto *list = app.window.findChild<SidebarTeamsList *>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitUntil([&] { return teamNames(*list).size() >= 2; }, 60000));
    QCoreApplication::processEvents();
    const QStringList found = unnamedOrFalseControls(app.window);
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

// Each page of the sidebar as a person opens it, once its content came: every control named, with
// its role.
TEST_F(SidebarTeamsDevBackendTest, EveryControlOfEachSidebarPageHasAName)
{
    SignedInAppWindow app(dev, client);
    ASSERT_TRUE(app.isSignedIn());
    for (const auto &[section, name] :
         {std::pair{SidebarSection::notes, "notes"}, std::pair{SidebarSection::folders, "folders"},
          std::pair{SidebarSection::templates, "templates"}, std::pair{SidebarSection::recaps, "recaps"},
          std::pair{SidebarSection::calendar, "calendar"}, std::pair{SidebarSection::chat, "chat"}}) {
        SCOPED_TRACE(name);
        app.model.router().setSelectedSidebarSection(section);
        // What the page asks the backend for has come: no loading ring shows.
        ASSERT_TRUE(waitUntil(
                [&] {
                    const QList<LoadingView *> rings = app.window.findChildren<LoadingView *>();
                    return std::none_of(rings.cbegin(), rings.cend(),
                                        [](LoadingView *ring) { return ring->isVisible(); });
                },
                60000))
                << "the " << name << " page never finished loading";
        QCoreApplication::processEvents();
        const QStringList found = unnamedOrFalseControls(app.window);
        EXPECT_TRUE(found.isEmpty()) << "the " << name << " page:\n" << found.join(u'\n').toStdString();
    }
}

TEST_F(SidebarTeamsDevBackendTest, TheSidebarCreatesATeamAndOpensItsSettings)
{
    ASSERT_TRUE(FeatureFlags::isTeamsEnabled());
    SignedInAppWindow app(dev, client);
    ASSERT_TRUE(app.isSignedIn());
    GlobalViewModel &model = app.model;
    MurvaneApp &window = app.window;

    auto *list = window.findChild<SidebarTeamsList *>();
    ASSERT_NE(list, nullptr) << "the sidebar lists no teams";
    ASSERT_TRUE(waitUntil(
            [&] {
                QStringList names = teamNames(*list);
                names.sort();
                return names == QStringList{"Design", "Product"};
            },
            60000))
            << teamNames(*list).join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(waitUntil([&] {
        const QList<SidebarRow *> rows = list->findChildren<SidebarRow *>(QStringLiteral("sidebarTeam"));
        return std::all_of(rows.begin(), rows.end(), [](const SidebarRow *row) { return row->isVisible() && row->height() > 0; });
    }));
    window.grab().save(renderedPath(QStringLiteral("sidebar-teams")));

    // The plus opens the form, once: a second click while it shows opens nothing more.
    list->findChild<QAbstractButton *>(QStringLiteral("sidebarCreateTeam"))->click();
    QPointer<QWidget> form = presentedSheet<TeamCreateFormView>(window);
    ASSERT_TRUE(form) << "the plus opens no form";
    auto *creation = form->findChild<TeamCreateFormView *>();
    ASSERT_NE(creation, nullptr);
    list->findChild<QAbstractButton *>(QStringLiteral("sidebarCreateTeam"))->click();
    EXPECT_EQ(presentedSheet<TeamCreateFormView>(window), form.data());
    EXPECT_EQ(window.findChildren<TeamCreateFormView *>().size(), 1);
    QTest::keyClicks(creation->findChild<QLineEdit *>(QStringLiteral("teamCreateName")), QStringLiteral("  Research Guild\t"));
    form->grab().save(renderedPath(QStringLiteral("sidebar-team-create")));
    creation->findChild<QAbstractButton *>(QStringLiteral("teamCreateAction"))->click();

    // The backend made it: the list shows it and the form has closed.
    ASSERT_TRUE(waitUntil([&] { return teamNames(*list).contains(QStringLiteral("Research Guild")); }, 60000))
            << teamNames(*list).join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(waitUntil([&] { return !form; }, 10000)) << "the form stays open after the team exists";
    EXPECT_EQ(presentedSheet<TeamCreateFormView>(window), nullptr);
    EXPECT_EQ(presentedSheet<TeamConfigSheet>(window), nullptr);

    // The new team's row opens the settings of that team, with its creator as its owner.
    SidebarRow *row = list->findChildren<SidebarRow *>(QStringLiteral("sidebarTeam")).at(teamNames(*list).indexOf(QStringLiteral("Research Guild")));
    row->click();
    QPointer<QWidget> sheet = presentedSheet<TeamConfigSheet>(window);
    ASSERT_TRUE(sheet) << "the team's row opens no sheet";
    auto *configuration = sheet->findChild<TeamConfigSheet *>();
    ASSERT_NE(configuration, nullptr);
    bool named = false;
    for (const QLabel *label : configuration->findChildren<QLabel *>())
        named = named || label->text() == QStringLiteral("Research Guild");
    EXPECT_TRUE(named) << "the sheet is not the chosen team's";
    auto *members = test::liveChild<TeamMembersSettingsView>(configuration, QStringLiteral("teamMembersSettings"));
    ASSERT_NE(members, nullptr);
    TeamsViewModel *teams = model.authorizedViewModel()->teamsViewModel();
    ASSERT_TRUE(waitUntil(
            [&] { return teams->membersTeamId() == members->teamId() && !teams->members().isEmpty(); }, 60000));
    EXPECT_EQ(teams->members().first().role, QStringLiteral("owner"));
    QCoreApplication::processEvents();
    sheet->grab().save(renderedPath(QStringLiteral("sidebar-team-settings")));
    // As a screen reader reads the sheet: its close, tabs and member rows named, the tabs as tabs
    // (the chosen one selected), each member an item of the list with the address and role shown.
    const QStringList unnamed = unnamedOrFalseControls(*sheet);
    EXPECT_TRUE(unnamed.isEmpty()) << "the team's sheet:\n" << unnamed.join(u'\n').toStdString();
    QStringList tabs, membersRead;
    walkAccessibleTree(QAccessible::queryAccessibleInterface(sheet.data()),
                       [&](QAccessibleInterface *node, const QString &) {
                           if (node->role() == QAccessible::PageTab)
                               tabs << node->text(QAccessible::Name)
                                               + (node->state().selected ? QStringLiteral(" (selected)") : QString());
                           if (node->role() == QAccessible::ListItem)
                               membersRead << node->text(QAccessible::Name);
                       });
    EXPECT_EQ(tabs,
              (QStringList{QStringLiteral("Members (selected)"), QStringLiteral("Roles"), QStringLiteral("General")}));
    ASSERT_FALSE(membersRead.isEmpty()) << "no member of the team reads as an item of a list";
    EXPECT_TRUE(membersRead.first().startsWith(teams->members().first().email + QStringLiteral(", Owner")))
            << membersRead.first().toStdString();

    // Closed, the sheet lets the next one open.
    sheet->close();
    EXPECT_TRUE(waitUntil([&] { return !sheet; }, 10000));
    list->findChildren<SidebarRow *>(QStringLiteral("sidebarTeam")).first()->click();
    QWidget *next = presentedSheet<TeamConfigSheet>(window);
    EXPECT_NE(next, nullptr);
    delete next;
}

} // namespace sidebarteamsdevbackendtests
