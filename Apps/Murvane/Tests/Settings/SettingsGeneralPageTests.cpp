// The General page: its drop-downs change the application, the help rows say while they work.
#include "../Support/WindowTestFixture.h"

#include "Murvane/Copilot/CopilotWindows.h"
#include "Murvane/Main/QuitBehavior.h"
#include "Murvane/Settings/SettingsPages.h"
#include "Murvane/Settings/SettingsRows.h"

#include "MurvaneExtensions/Pasteboard.h"
#include "MurvaneFeatureFlags/FeatureFlags.h"

#include <QMenu>
#include <QToolButton>

namespace murvane::test {
namespace {

using namespace Settings;

class SettingsGeneralPageTest : public WindowTest
{
protected:
    std::unique_ptr<RootView> makeRoot()
    {
        auto root = std::make_unique<RootView>(RootView::Options{
            .selectedTab = Category::general,
            .viewModelEnvironment = {.user = [] { return std::optional<Authorized::MurvaneUser>(); }},
            .pages = defaultPages(),
            .buildText = QStringLiteral("test • v1")});
        root->resize(900, 700);
        root->show();
        return root;
    }
    template<typename T>
    T *find(RootView &root, const char *name)
    {
        return root.findChild<T *>(QString::fromLatin1(name));
    }
    QList<QVariantMap> configuration(const QString &info) const
    {
        QList<QVariantMap> found;
        for (const QVariantMap &properties : eventsNamed(QStringLiteral("app_configuration"))) {
            if (properties.value(QStringLiteral("meta.info")).toString() == info)
                found.append(properties);
        }
        return found;
    }
};

TEST_F(SettingsGeneralPageTest, DropDownsApplyTheirChoiceAndTheCurrentChoiceDoesNothing)
{
    auto root = makeRoot();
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

TEST_F(SettingsGeneralPageTest, SignedOutTheBetaRowIsAbsentAndTheWalkthroughMenuFollowsTheTeamsFlag)
{
    auto root = makeRoot();
    EXPECT_EQ(find<SettingToggle>(*root, "settingsBetaUpdates"), nullptr);
    auto *menu = find<QToolButton>(*root, "settingsWalkthroughMenu")->menu();
    qsizetype blocks = 0;
    for (QAction *action : menu->actions())
        blocks += action->isSeparator() ? 0 : 1;
    EXPECT_EQ(blocks, 1 + (FeatureFlags::isTeamsEnabled() ? 6 : 5));
}

TEST_F(SettingsGeneralPageTest, TheDiagnosticsExportSaysWhileItRunsThenCopiesTheReport)
{
    auto root = makeRoot();
    renderWidget(*root, QStringLiteral("settings-general-light"));
    auto *exportRow = find<SettingButton>(*root, "settingsExportDiagnostics");
    ASSERT_NE(exportRow, nullptr);
    exportRow->click();
    EXPECT_FALSE(exportRow->isEnabled()) << "a second export cannot start";
    ASSERT_TRUE(waitFor([&] { return exportRow->isEnabled(); }));
    EXPECT_TRUE(Pasteboard::general().string(PasteboardType::string()).value_or(QString()).startsWith(
        QStringLiteral("Murvane AI Diagnostics")));
    setDark(true);
    auto dark = makeRoot();
    renderWidget(*dark, QStringLiteral("settings-general-dark"));
}

} // namespace
} // namespace murvane::test
