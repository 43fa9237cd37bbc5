// The toolbar's appearance toggle and backend menu: who sees the menu, what a choice stores and in
// which order, the toggle's cycle and toasts, and the group rendered in light and dark.
#include "../Support/WindowTestFixture.h"

#include "MurvaneUI/Views/Motion.h"
#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/AuthorizedViewState.h"
#include "Murvane/MainWindow/MainToolbar.h"
#include "Murvane/MainWindow/MainToolbarItems.h"
#include "Murvane/AppServices/NetworkMonitor.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneKit/DebugPreferences.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

using namespace murvane;
using namespace murvane::test;

namespace {

class MainToolbarItemsTest : public WindowTest
{
protected:
    MainToolbarItemsTest()
    {
        ApplicationManager::setShared(&manager);
        host.resize(400, 200);
        manager.setMainWindow(&host);
        savedMode = NetworkMonitor::shared().serverMode();
    }
    ~MainToolbarItemsTest() override
    {
        NetworkMonitor::shared().setServerMode(savedMode);
        ApplicationManager::setShared(nullptr);
    }

    QStringList toastTitles() const
    {
        QStringList titles;
        for (QLabel *label : host.findChildren<QLabel *>(QStringLiteral("toastTitle")))
            titles << label->text();
        return titles;
    }

    ApplicationManager manager;
    QWidget host;
    ServerMode savedMode = ServerMode::prod;
};

} // namespace

TEST_F(MainToolbarItemsTest, BackendMenuIsForStaffAndDebugBuilds)
{
    const struct
    {
        bool staff, debug, shown;
    } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const auto &c : cases)
        EXPECT_EQ(MainToolbarView::showsEnvironmentMenu(c.staff, c.debug), c.shown) << c.staff << c.debug;
}

TEST_F(MainToolbarItemsTest, ChoosingABackendStoresItBeforeTheMonitorSwitches)
{
    NetworkMonitor::shared().setServerMode(ServerMode::prod);
    MainToolbarView group(ServerMode::prod, nullptr, &host);
    QMenu *menu = group.findChild<QToolButton *>(QStringLiteral("environmentMenu"))->menu();
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[0]->text(), u"prod");
    EXPECT_EQ(menu->actions()[1]->text(), u"dev");
    EXPECT_EQ(menu->actions()[2]->text(), u"local");
    EXPECT_FALSE(menu->actions()[0]->icon().isNull()) << "the current one is checked";
    EXPECT_TRUE(menu->actions()[1]->icon().isNull());

    // The entry already checked writes nothing.
    menu->actions()[0]->trigger();
    EXPECT_TRUE(DebugPreferences::stagingEnvironment().isDefaultValue());
    EXPECT_FALSE(preferences.value(QStringLiteral("stagingEnvironment")).isValid());

    QString storedWhenSwitched;
    QObject::connect(&NetworkMonitor::shared(), &NetworkMonitor::serverModeChanged, &group,
                     [&] { storedWhenSwitched = DebugPreferences::stagingEnvironment().value(); });
    menu->actions()[1]->trigger();
    EXPECT_EQ(storedWhenSwitched, u"dev");
    EXPECT_EQ(NetworkMonitor::shared().serverMode(), ServerMode::dev);
    EXPECT_EQ(group.findChild<QToolButton *>(QStringLiteral("environmentMenu"))->text(), u"dev");
    EXPECT_FALSE(menu->actions()[1]->icon().isNull());
    // What the next start reads.
    EXPECT_EQ(MurvaneAPI::serverMode(), ServerMode::dev);
}

// The new mode's symbol replaces the old one on a spring of 0.25 s and 0.8, whether the tap or
// another window changed the mode; under reduced motion at once.
TEST_F(MainToolbarItemsTest, TheToggleSwapsItsSymbolOnASpring)
{
    ThemeManager::apply(ThemeManager::AppearanceMode::dark);
    MainToolbarView group(ServerMode::prod, nullptr, &host);
    host.show();
    ThemeToggleButton *toggle = group.findChild<ThemeToggleButton *>(QStringLiteral("themeToggle"));
    ASSERT_TRUE(toggle);
    const Motion::Spring spring{.response = 0.25, .damping = 0.8};
    toggle->click();
    EXPECT_EQ(toggle->symbolSwap(), 0.0) << "the symbol swapped at once";
    scheduler.advance(0.05);
    EXPECT_NEAR(toggle->symbolSwap(), spring.value(0.05), 0.1);
    scheduler.advance(spring.settlingTime());
    EXPECT_EQ(toggle->symbolSwap(), 1.0);
    ThemeManager::apply(ThemeManager::AppearanceMode::light); // another window
    EXPECT_EQ(toggle->symbolSwap(), 0.0);
    scheduler.advance(spring.settlingTime() + 0.05);
    EXPECT_EQ(toggle->symbolSwap(), 1.0);
    appearance.setReducedMotion(true);
    toggle->click();
    EXPECT_EQ(toggle->symbolSwap(), 1.0) << "reduced motion swaps at once";
}

TEST_F(MainToolbarItemsTest, ToggleCyclesAppliesOnceAndTells)
{
    ThemeManager::apply(ThemeManager::AppearanceMode::dark);
    MainToolbarView group(ServerMode::prod, nullptr, &host);
    host.show();
    ThemeToggleButton *toggle = group.findChild<ThemeToggleButton *>(QStringLiteral("themeToggle"));
    EXPECT_EQ(toggle->accessibleName(), ThemeToggleButton::label(ThemeManager::AppearanceMode::dark))
            << "starts at the stored mode";

    int applied = 0;
    QObject::connect(&ThemeAppearanceStore::shared(), &ThemeAppearanceStore::modeChanged, &group, [&] { ++applied; });
    toggle->click();
    EXPECT_EQ(toggle->accessibleName(), ThemeToggleButton::label(ThemeManager::AppearanceMode::system));
    EXPECT_EQ(ThemeManager::storedMode(), ThemeManager::AppearanceMode::system);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(toastTitles(), QStringList{"System appearance"});
    EXPECT_EQ(toggle->accessibleName(), u"System appearance");

    const struct
    {
        ThemeManager::AppearanceMode from, to;
        const char *label;
    } cycle[] = {{ThemeManager::AppearanceMode::system, ThemeManager::AppearanceMode::light, "Light mode"},
                 {ThemeManager::AppearanceMode::light, ThemeManager::AppearanceMode::dark, "Dark mode"},
                 {ThemeManager::AppearanceMode::dark, ThemeManager::AppearanceMode::system, "System appearance"}};
    for (const auto &step : cycle) {
        EXPECT_EQ(ThemeToggleButton::next(step.from), step.to);
        EXPECT_EQ(ThemeToggleButton::label(step.to), QString::fromLatin1(step.label));
    }

    // Changed elsewhere: followed, without a toast and without a second apply.
    applied = 0;
    ThemeManager::apply(ThemeManager::AppearanceMode::light);
    EXPECT_EQ(toggle->accessibleName(), ThemeToggleButton::label(ThemeManager::AppearanceMode::light));
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(toastTitles().size(), 1);
}

// The toast of a tap is a window of its own over the main window: the main window's own children
// (its menu bar, toolbar and content) stay painted into it, none is made a native window of its
// own (at scale 1.5 such children left a strip unpainted where the toast had slid in).
TEST_F(MainToolbarItemsTest, ToggleToastLeavesTheWindowsChildrenUnnative)
{
    auto *menuBar = new QWidget(&host);
    auto *content = new QWidget(&host);
    auto *group = new MainToolbarView(ServerMode::prod, nullptr, &host);
    content->setGeometry(0, 60, 400, 140);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, test::kHangGuardMs));

    QTest::mouseClick(group->findChild<ThemeToggleButton *>(QStringLiteral("themeToggle")), Qt::LeftButton);
    ASSERT_EQ(toastTitles().size(), 1);
    QWidget *panel = host.findChild<QLabel *>(QStringLiteral("toastTitle"))->window();
    ASSERT_NE(panel, &host);
    EXPECT_NE(panel->internalWinId(), 0u) << "the toast's own window is made before it shows";
    for (QWidget *child : {menuBar, content, static_cast<QWidget *>(group), static_cast<QWidget *>(group->findChild<ThemeToggleButton *>(QStringLiteral("themeToggle")))}) {
        EXPECT_FALSE(child->testAttribute(Qt::WA_NativeWindow)) << child->metaObject()->className();
        EXPECT_EQ(child->internalWinId(), 0u) << child->metaObject()->className();
    }
}

TEST_F(MainToolbarItemsTest, GroupRenderedLightAndDark)
{
    for (const bool dark : {false, true}) {
        setDark(dark);
        MainToolbarView group(ServerMode::local);
        group.setAutoFillBackground(true);
        QPalette palette = group.palette();
        palette.setColor(QPalette::Window, paletteColor(ColorToken::bg));
        group.setPalette(palette);
        group.show();
        // As staff see it.
        group.findChild<QToolButton *>(QStringLiteral("environmentMenu"))->show();
        group.adjustSize();
        QCoreApplication::processEvents();
        ASSERT_TRUE(group.findChild<QToolButton *>(QStringLiteral("environmentMenu"))->isVisible());
        const QImage image = renderWidget(group, QStringLiteral("toolbar-group-") + (dark ? "dark" : "light"), 2);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(group.findChild<ThemeToggleButton *>(QStringLiteral("themeToggle"))->size(), QSize(30, 30));
        // The chip's label is drawn in the muted text colour: some pixels differ from the background.
        const QRect chip = group.findChild<QToolButton *>(QStringLiteral("environmentMenu"))->geometry();
        const QColor background = image.pixelColor(1, 1);
        int inked = 0;
        for (int y = chip.top() * 2; y < chip.bottom() * 2; ++y) {
            for (int x = chip.left() * 2; x < chip.right() * 2; ++x)
                inked += image.pixelColor(x, y) != background;
        }
        EXPECT_GT(inked, 20);
        group.hide();
    }
}

// The desktop's look switched while a search is typed in the toolbar: the typed text takes the new
// look's colour (it kept the old one's: dark grey on the dark toolbar).
TEST_F(MainToolbarItemsTest, TheTypedSearchTakesALookChangedMeanwhile)
{
    Router router;
    AuthorizedViewState state(AuthorizedViewState::Collaborators{.router = &router});
    for (bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "to dark" : "to light");
        setDark(!dark);
        QWidget toolbar;
        fillWithBackground(toolbar, QSize(300, 40));
        auto *field = new ToolbarSearchField(&state, &toolbar);
        field->move(10, 5);
        state.setSearchText(QStringLiteral("weekly product"));
        const int before = paletteColor(ColorToken::text).lightness();
        setDark(dark);
        fillWithBackground(toolbar, QSize(300, 40));
        const QImage image = renderWidget(toolbar, dark ? QStringLiteral("toolbar-search-switched-dark")
                                                        : QStringLiteral("toolbar-search-switched-light"));
        auto *edit = field->findChild<QLineEdit *>(QStringLiteral("toolbarSearchField"));
        ASSERT_NE(edit, nullptr);
        expectTextInTheNewLook(image, QRect(edit->mapTo(&toolbar, QPoint(0, 0)), edit->size()), before,
                               "the search's text");
        state.setSearchText(QString());
    }
}
