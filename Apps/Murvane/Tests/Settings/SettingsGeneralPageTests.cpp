// The General page: its drop-downs change the application, the help rows say while they work.
#include "SettingsTestSupport.h"

#include "Murvane/Copilot/CopilotWindows.h"
#include "Murvane/AppServices/QuitBehavior.h"
#include "Murvane/Settings/SettingsPages.h"
#include "Murvane/Settings/SettingsRows.h"
#include "Murvane/Settings/SettingsSidebar.h"

#include "MurvaneExtensions/Pasteboard.h"
#include "MurvaneFeatureFlags/FeatureFlags.h"

#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace murvane::test {
namespace {

using namespace Settings;

using SettingsGeneralPageTest = SettingsTest;

TEST_F(SettingsGeneralPageTest, DropDownsApplyTheirChoiceAndTheCurrentChoiceDoesNothing)
{
    auto root = makeRoot(Category::general);
    SettingDropdown *theme = find<SettingPicker>(*root, "settingsThemeMode")->dropdown();
    theme->choose(theme->selection());
    EXPECT_TRUE(configuration(QStringLiteral("Change Theme")).isEmpty());
    theme->choose(2); // dark
    EXPECT_EQ(ThemeAppearanceStore::shared().mode(), ThemeManager::AppearanceMode::dark);
    ASSERT_EQ(configuration(QStringLiteral("Change Theme")).size(), 1);
    EXPECT_EQ(configuration(QStringLiteral("Change Theme")).first().value(QStringLiteral("metadata")), QStringLiteral("dark"));

    SettingDropdown *quit = find<SettingPicker>(*root, "settingsCmdQ")->dropdown();
    quit->choose(2);
    EXPECT_EQ(QuitBehavior::stored(), CmdQBehavior::quit);

    // The style already stored: nothing is written and nothing recorded.
    Copilot::setStoredStyle(Copilot::Style::classic);
    SettingDropdown *copilot = find<SettingPicker>(*root, "settingsCopilotStyle")->dropdown();
    copilot->choose(1);
    EXPECT_TRUE(configuration(QStringLiteral("Change Copilot Style")).isEmpty());
    copilot->choose(0);
    EXPECT_EQ(Copilot::storedStyle(), Copilot::Style::notch);
    EXPECT_EQ(configuration(QStringLiteral("Change Copilot Style")).size(), 1);

    // The text size is stored, scales the fonts and rebuilds the window on the same page.
    find<SettingPicker>(*root, "settingsTextSize")->dropdown()->choose(2);
    EXPECT_EQ(TextSizeSetting::current(), TextSize::large);
    EXPECT_EQ(FontStore::shared().textSize(), TextSize::large);
    ASSERT_EQ(configuration(QStringLiteral("Change Font Size")).size(), 1);
    EXPECT_EQ(configuration(QStringLiteral("Change Font Size")).first().value(QStringLiteral("metadata")), QStringLiteral("large"));
    EXPECT_EQ(root->selectedTab(), Category::general);
}

TEST_F(SettingsGeneralPageTest, ATextSizeChangeAndClosingWithTheSearchFieldFocusedKeepTheWindowWhole)
{
    // The focused search field gives up the focus while the old sidebar is destroyed: its own
    // focus handler must not draw into the parts already gone.
    auto root = makeRoot(Category::general);
    root->activateWindow();
    QLineEdit *search = root->sidebar()->searchField();
    search->setFocus();
    ASSERT_TRUE(waitFor([&] { return search->hasFocus(); }));
    find<SettingPicker>(*root, "settingsTextSize")->dropdown()->choose(2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(find<SettingPicker>(*root, "settingsTextSize"), nullptr) << "the page is built again";
    QLineEdit *rebuilt = root->sidebar()->searchField();
    rebuilt->setFocus();
    ASSERT_TRUE(waitFor([&] { return rebuilt->hasFocus(); }));
    root.reset();
    QCoreApplication::processEvents();
}

TEST_F(SettingsGeneralPageTest, SignedOutTheBetaRowIsAbsentAndTheWalkthroughMenuFollowsTheTeamsFlag)
{
    auto root = makeRoot(Category::general);
    EXPECT_EQ(find<SettingToggle>(*root, "settingsBetaUpdates"), nullptr);
    auto *menu = find<QToolButton>(*root, "settingsWalkthroughMenu")->menu();
    qsizetype blocks = 0;
    for (QAction *action : menu->actions())
        blocks += action->isSeparator() ? 0 : 1;
    EXPECT_EQ(blocks, 1 + (FeatureFlags::isTeamsEnabled() ? 6 : 5));
}

TEST_F(SettingsGeneralPageTest, TheDiagnosticsExportSaysWhileItRunsThenCopiesTheReport)
{
    auto root = makeRoot(Category::general);
    renderWidget(*root, QStringLiteral("settings-general-light"));
    auto *exportRow = find<SettingButton>(*root, "settingsExportDiagnostics");
    ASSERT_NE(exportRow, nullptr);
    // The report may be ready before the click returns: what the row showed is recorded as it changed.
    QList<bool> enabled;
    QObject::connect(&root->state(), &RootState::changed, exportRow, [&] { enabled.append(exportRow->isEnabled()); });
    exportRow->click();
    ASSERT_TRUE(waitFor([&] { return enabled.size() == 2; }));
    EXPECT_EQ(enabled, (QList<bool>{false, true})) << "disabled while it runs, so a second export cannot start";
    EXPECT_TRUE(Pasteboard::general().string(PasteboardType::string()).value_or(QString()).startsWith(
        QStringLiteral("Murvane AI Diagnostics")));
    setDark(true);
    auto dark = makeRoot(Category::general);
    renderWidget(*dark, QStringLiteral("settings-general-dark"));
}

} // namespace
} // namespace murvane::test
