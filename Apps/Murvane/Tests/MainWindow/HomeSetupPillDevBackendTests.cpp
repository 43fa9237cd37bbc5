// The sidebar's Home row against the development backend: while the first-run setup is open its
// pill shows how far it got ("k/4"), and a click on it brings the user back to the setup.
#include "../Support/DevBackendProcess.h"
#include "../Support/SignedInAppWindow.h"

#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/SessionManager.h"
#include "Murvane/Home/HomeSetupActions.h"
#include "Murvane/Home/HomeSetupModel.h"
#include "Murvane/MainWindow/AuthorizedView.h"
#include "Murvane/MainWindow/MurvaneApp.h"
#include "MurvaneMeetingKit/MenuState.h"
#include "MurvaneNavigation/Router.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>

namespace homesetuppilldevbackendtests {

using namespace murvane;
using namespace murvane::test;

using HomeSetupPillDevBackendTest = SignedInDevBackendTest;

TEST_F(HomeSetupPillDevBackendTest, TheHomeRowShowsTheSetupsProgressAndResumesIt)
{
    SignedInAppWindow app(dev, client);
    ASSERT_TRUE(app.isSignedIn());
    GlobalViewModel &model = app.model;
    MurvaneApp &window = app.window;
    HomeSetupModel *setup = model.authorizedViewModel()->homeSetupModel();
    ASSERT_NE(setup, nullptr);

    QAbstractButton *pill = nullptr;
    ASSERT_TRUE(waitUntil(
            [&] {
                pill = window.findChild<QAbstractButton *>(QStringLiteral("homeSetupPill"));
                return pill && pill->isVisible();
            },
            60000))
            << "the Home row shows no setup progress";
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-3]/4$")).match(pill->text()).hasMatch())
            << pill->text().toStdString();
    EXPECT_EQ(std::optional(pill->text()), setup->sidebarProgressText());
    const QString rendered = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
    QDir().mkpath(rendered);
    window.grab().save(rendered + QStringLiteral("/home-setup-pill.png"));

    // Elsewhere in the window, the pill leads back to the setup on Home.
    model.router().setSelectedSidebarSection(SidebarSection::notes);
    pill->click();
    EXPECT_EQ(model.router().selectedSidebarSection(), SidebarSection::home);

    // A finished setup leaves the row without a pill.
    setup->setPresentation(HomeSetupPresentation::complete());
    EXPECT_TRUE(waitUntil([&] { return !pill->isVisible(); }, 5000));
}

// The admin's celebration plays over the welcome checklist, also when the checklist was skipped.
TEST_F(HomeSetupPillDevBackendTest, TheCelebrationAdminActionBringsTheChecklistBackUnderIt)
{
    SignedInAppWindow app(dev, client);
    ASSERT_TRUE(app.isSignedIn());
    GlobalViewModel::setShared(&app.model);
    const auto unshare = qScopeGuard([] { GlobalViewModel::setShared(nullptr); });
    HomeSetupModel *setup = app.model.authorizedViewModel()->homeSetupModel();
    ASSERT_NE(setup, nullptr);
    setup->dismissWelcome();
    ASSERT_NE(setup->presentation(), HomeSetupPresentation::welcome()) << "the skipped checklist is still up";

    EXPECT_TRUE(Home::runHomeAdminAction(AdminMenuAction::homeStateCelebration));
    EXPECT_TRUE(setup->celebratingCompletion());
    EXPECT_EQ(setup->presentation(), HomeSetupPresentation::welcome())
            << "the celebration played without the checklist under it";
}

} // namespace homesetuppilldevbackendtests
