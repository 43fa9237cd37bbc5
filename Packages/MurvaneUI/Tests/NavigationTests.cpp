// The navigation controller: pushes, replacements and pops with their delegate calls and links,
// the bar's back button, tooltip, title and accessories, text sizes, and the rendered bar.
#include "ViewsTestFixture.h"

#include "MurvaneUI/Components/Navigation/NavigationController.h"
#include "MurvaneUI/Components/Tooltip/Tooltip.h"
#include "MurvaneUI/Controls/LinearProgressIndicator.h"
#include "MurvaneUI/TextSize.h"
#include "MurvaneUI/Views/MurvaneView.h"

#include <QLabel>
#include <QTest>

namespace murvane {
namespace {

using test::ViewsTest;

// A controllable stub: the bar's questions are answered straight from public fields, so a test
// sets a field on the screen and then pushes it. The defaults describe an ordinary screen with
// inset content, a regular bar and Escape going back.
class Screen : public ViewController
{
public:
    explicit Screen(QString name, std::optional<NavigationBarItem> item = std::nullopt)
        : name(std::move(name)), item(std::move(item))
    {
    }
    // Points into the screen's own optional, so the pointer holds only while the screen lives and
    // its item is not reset. Null means the screen brings no item.
    const NavigationBarItem *navigationBarItem() const override { return item ? &*item : nullptr; }
    NavigationBarLayout navigationBarLayout() const override { return layout; }
    NavigationBarAppearance navigationBarAppearance() const override { return appearance; }
    bool canNavigateBack() const override { return escapeGoesBack; }
    QString name;
    std::optional<NavigationBarItem> item;
    NavigationBarLayout layout = NavigationBarLayout::insetContent;
    NavigationBarAppearance appearance = NavigationBarAppearance::regular;
    bool escapeGoesBack = true;
};

// Turns delegate calls into strings that a test compares as one list, which checks their number
// and order together. The name is that of the controller handed to the delegate: going back from d
// to root gives "will root pop", not "will d pop".
struct Recorder : NavigationControllerDelegate
{
    void willShow(NavigationController &, ViewController *controller, NavigationOperation operation) override
    {
        // The cast is unchecked, so a navigation watched by this recorder may hold only Screen
        // objects.
        calls << QStringLiteral("will %1 %2").arg(static_cast<Screen *>(controller)->name, operation == NavigationOperation::push ? "push" : "pop");
    }
    void didShow(NavigationController &, ViewController *controller, NavigationOperation operation) override
    {
        calls << QStringLiteral("did %1 %2").arg(static_cast<Screen *>(controller)->name, operation == NavigationOperation::push ? "push" : "pop");
    }
    QStringList calls;
};

// Returns shared ownership so a test can keep a screen alive after the controller has dropped it
// and still ask for its link.
std::shared_ptr<Screen> screenNamed(const QString &name, std::optional<NavigationBarItem> item = std::nullopt)
{
    return std::make_shared<Screen>(name, std::move(item));
}

// Lists the stack from root to top. It relies on the same unchecked cast as the recorder.
QStringList namesOf(const NavigationController &navigation)
{
    QStringList names;
    for (const auto &controller : navigation.viewControllers())
        names << static_cast<Screen *>(controller.get())->name;
    return names;
}

class NavigationTest : public ViewsTest
{
protected:
    // The fixture is constructed anew for each test, so the font is in place before the test body
    // creates its first widget. The pixel sizes expected below are measured with it.
    NavigationTest() { QApplication::setFont(testFont(13)); }
    static void showNavigation(NavigationController &navigation)
    {
        navigation.view()->resize(360, 240);
        navigation.view()->show();
        // Lets the events queued by resizing and showing run, so that geometry read afterwards is
        // settled.
        QCoreApplication::processEvents();
    }
};

TEST_F(NavigationTest, PushesReplacementsAndPopsKeepTheRootAndReportOnce)
{
    auto root = screenNamed(QStringLiteral("root"));
    // The second argument decides whether there is a bar; this test runs without one.
    NavigationController navigation(root, false);
    Recorder recorder;
    navigation.setDelegate(&recorder);
    navigation.view()->resize(300, 200);

    // A replacing push on a stack of one keeps the root.
    auto a = screenNamed(QStringLiteral("a"));
    navigation.push(a, true);
    EXPECT_EQ(namesOf(navigation), (QStringList{"root", "a"}));
    auto b = screenNamed(QStringLiteral("b"));
    navigation.push(b);
    auto c = screenNamed(QStringLiteral("c"));
    // The stack goes from root, a, b to root, a, c: only the top entry is exchanged, and a below
    // it stays.
    navigation.push(c, true);
    EXPECT_EQ(namesOf(navigation), (QStringList{"root", "a", "c"}));
    // The replaced screen keeps its link while it lives; only the top's view is shown.
    EXPECT_EQ(NavigationController::of(b.get()), &navigation);
    // Nothing has been shown on screen yet. isVisibleTo asks whether the child would be visible
    // once the navigation view is, so it works here where isVisible would be false.
    EXPECT_TRUE(c->view()->isVisibleTo(navigation.view()));
    EXPECT_FALSE(a->view()->isVisibleTo(navigation.view()));
    // Without a bar the child fills the whole view.
    navigation.view()->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(c->view()->geometry(), QRect(0, 0, 300, 200));

    // Pushing a screen already on the stack does nothing.
    recorder.calls.clear();
    // Covers both places a duplicate can have: c is the top, a lies in the middle. Neither push
    // may reorder the stack or bring a forward.
    navigation.push(c);
    navigation.push(a);
    EXPECT_EQ(namesOf(navigation), (QStringList{"root", "a", "c"}));
    EXPECT_TRUE(recorder.calls.isEmpty());

    auto d = screenNamed(QStringLiteral("d"));
    navigation.push(d);
    recorder.calls.clear();
    // Three screens leave root, a, c, d at once, yet the delegate hears a single will and did
    // pair, naming the screen that is uncovered.
    navigation.popToRootViewController();
    EXPECT_EQ(namesOf(navigation), QStringList{"root"});
    EXPECT_EQ(recorder.calls, (QStringList{"will root pop", "did root pop"}));
    // Popped screens lose their link at once, even though the test still holds them. This differs
    // from b above, which was replaced and kept its link.
    for (const auto &gone : {a, c, d})
        EXPECT_EQ(NavigationController::of(gone.get()), nullptr);
    EXPECT_TRUE(root->view()->isVisibleTo(navigation.view()));

    // Nothing to pop: nothing happens, nothing is reported.
    recorder.calls.clear();
    // With the root alone the pop returns null. The next call names a, which has already left the
    // stack, and is ignored as well.
    EXPECT_EQ(navigation.popViewController(), nullptr);
    navigation.popToViewController(a.get());
    EXPECT_TRUE(recorder.calls.isEmpty());

    // A popped screen can be pushed again, and the pop hands the same object back to the caller.
    navigation.push(a);
    const auto popped = navigation.popViewController();
    EXPECT_EQ(popped, a);
    EXPECT_EQ(NavigationController::of(a.get()), nullptr);
    // Without a bar the pushes still stop the bar's loading line, which makes the bar object,
    // but its view is never loaded.
    EXPECT_FALSE(navigation.navigationBar()->isViewLoaded());
}

TEST_F(NavigationTest, TheBarShowsTheBackButtonWithItsKeysTitleAndAccessories)
{
    NavigationBarItem titled;
    // The tags belong to the text: the label has to hold them exactly as given, neither stripped
    // nor escaped.
    titled.titleView = NavigationBarItem::Title{QStringLiteral("Meeting <b>notes</b>")};
    auto root = screenNamed(QStringLiteral("root"), titled);
    NavigationController navigation(root, true);
    showNavigation(navigation);
    NavigationBarViewController *bar = navigation.navigationBar();
    // The default title, when the bar shows it.
    const auto shownTitle = [&]() -> std::optional<QString> {
        // The label is looked up by object name on each call, so the lambda reports the present
        // state. A missing label and a hidden one both give nullopt.
        auto *label = bar->view()->findChild<QLabel *>(QStringLiteral("navigationBarTitle"));
        if (!label || !label->isVisibleTo(bar->view()))
            return std::nullopt;
        return label->text();
    };
    // The root has nothing beneath it, so there is no back button until the first push.
    EXPECT_FALSE(bar->backButton()->isVisibleTo(navigation.view()));
    EXPECT_EQ(shownTitle(), QStringLiteral("Meeting <b>notes</b>"));
    // The child starts below the bar.
    EXPECT_EQ(root->view()->geometry().top(), 56);

    auto accessory = new QLabel(QStringLiteral("3 items"));
    auto *custom = new Screen(QStringLiteral("title"));
    NavigationBarItem customItem;
    customItem.titleView = NavigationBarItem::Custom{custom};
    customItem.rightAccessoryViews = QList<QWidget *>{accessory};
    auto second = screenNamed(QStringLiteral("second"), customItem);
    // Set before the push, so the tooltip can already reflect it when the screen reaches the top.
    second->escapeGoesBack = false;
    auto first = screenNamed(QStringLiteral("first"), titled);
    navigation.push(first);
    EXPECT_TRUE(bar->backButton()->isVisibleTo(navigation.view()));
    // Stops the test here if there is no tooltip, since the next line dereferences it.
    ASSERT_TRUE(Tooltip::tooltip(bar->backButton()));
    EXPECT_EQ(Tooltip::tooltip(bar->backButton())->plainText(), QStringLiteral("[Esc]  to go back or  [Ctrl] [Esc]  to go to root search"));

    navigation.push(second);
    // A custom title takes the default title's place; the accessory sits in the bar.
    EXPECT_EQ(shownTitle(), std::nullopt);
    // The bar must hold the very controller given in the item, so the pointers are compared.
    EXPECT_EQ(bar->titleViewController(), custom);
    EXPECT_TRUE(custom->view()->isVisibleTo(bar->view()));
    EXPECT_TRUE(accessory->isVisibleTo(bar->view()));
    // A screen where Escape does not go back names only the way to the root.
    EXPECT_EQ(Tooltip::tooltip(bar->backButton())->plainText(), QStringLiteral("[Ctrl] [Esc]  to go to root search"));

    // A screen without an item empties the title area and takes the accessories away.
    navigation.push(screenNamed(QStringLiteral("bare")));
    EXPECT_EQ(shownTitle(), std::nullopt);
    EXPECT_EQ(bar->titleViewController(), nullptr);
    EXPECT_TRUE(bar->currentRightAccessoryViews().isEmpty());
    EXPECT_FALSE(accessory->isVisibleTo(bar->view()));

    // The back button goes back one screen.
    QTest::mouseClick(bar->backButton(), Qt::LeftButton);
    EXPECT_EQ(navigation.viewControllers().size(), 3u);
    delete accessory;
    delete custom;
}

TEST_F(NavigationTest, EveryScreenOnTopSetsTheBarsSeparatorWithOrWithoutAnItem)
{
    NavigationBarItem titled;
    titled.titleView = NavigationBarItem::Title{QStringLiteral("Notes")};
    // (screen's item, screen's appearance) -> the separator shows
    const struct
    {
        bool hasItem;
        NavigationBarAppearance appearance;
        bool separatorShown;
    } cases[] = {
            {true, NavigationBarAppearance::borderless, false},
            {false, NavigationBarAppearance::borderless, false},
            {false, NavigationBarAppearance::regular, true},
            {true, NavigationBarAppearance::regular, true},
    };
    // The root is regular, so the four pushes lead from regular to borderless, borderless,
    // regular, regular. The third row is the telling one: if a screen without an item left the bar
    // alone, the bar would still be borderless there.
    auto root = screenNamed(QStringLiteral("root"), titled);
    NavigationController navigation(root, true);
    showNavigation(navigation);
    NavigationBarViewController *bar = navigation.navigationBar();
    for (const auto &c : cases) {
        // The explicit optional gives both branches a common type; a bare item and nullopt have
        // none.
        auto screen = screenNamed(QStringLiteral("screen"), c.hasItem ? std::optional(titled) : std::nullopt);
        screen->appearance = c.appearance;
        // The first push keeps the root, and each later one replaces the previous case's screen,
        // so the stack stays at two.
        navigation.push(screen, true);
        EXPECT_EQ(bar->appearance(), c.appearance) << "item " << c.hasItem;
        EXPECT_EQ(bar->bottomSeparator()->isVisibleTo(bar->view()), c.separatorShown)
                << "item " << c.hasItem << ", borderless " << (c.appearance == NavigationBarAppearance::borderless);
    }
}

TEST_F(NavigationTest, TheBarFollowsTheTextSizeAndChildrenKeepTheirOffsetUntilShownAgain)
{
    auto root = screenNamed(QStringLiteral("root"));
    NavigationController navigation(root, true);
    showNavigation(navigation);
    NavigationBarViewController *bar = navigation.navigationBar();
    EXPECT_EQ(bar->view()->height(), 56);
    EXPECT_EQ(bar->backButton()->width(), 24);
    TextSizeSetting::setCurrent(TextSize::large);
    // The theme keeps its value; the call is made for its effect on the views, before the events
    // run and the bar is measured again.
    Theme::setCurrent(Theme::current());
    QCoreApplication::processEvents();
    // Bar and button both grow by 4, so the space around the button stays at 32: 56 - 24 before,
    // 60 - 28 now.
    EXPECT_EQ(bar->view()->height(), 60);
    EXPECT_EQ(bar->backButton()->width(), 28);
    // The root was laid out under the old bar and keeps that offset for now, although the bar is
    // already 60 high.
    EXPECT_EQ(root->view()->geometry().top(), 56);
    auto next = screenNamed(QStringLiteral("next"));
    next->layout = NavigationBarLayout::overlayContent;
    navigation.push(next);
    QCoreApplication::processEvents();
    // A child that lies under the bar fills the whole view.
    EXPECT_EQ(next->view()->geometry().top(), 0);
    // Going back lays the root out again, this time against the bar's present height, which moves
    // its top from 56 to 60.
    navigation.popViewController();
    QCoreApplication::processEvents();
    EXPECT_EQ(root->view()->geometry().top(), 60);
}

// Draws the bar in light and dark at two scales and writes each picture to disk. The only thing
// asserted is that the separator differs from the ground below it.
TEST_F(NavigationTest, RendersTheBar)
{
    for (const bool dark : {false, true}) {
        // This is the fixture's own appearance member. It is switched before the views are built
        // and before the theme's colour is read.
        appearance.setDark(dark);
        NavigationBarItem titled;
        titled.titleView = NavigationBarItem::Title{QStringLiteral("Weekly product sync")};
        auto accessory = std::make_unique<QLabel>(QStringLiteral("Share"));
        titled.rightAccessoryViews = QList<QWidget *>{accessory.get()};
        auto root = screenNamed(QStringLiteral("root"), titled);
        NavigationController navigation(root, true);
        // On a window of the theme.
        QWidget host;
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        QColor ground = Theme::current().color(ThemeColorName::windowBackground).wrappedColor();
        // The image below is created without being filled, so the ground has to be opaque; a
        // translucent one would let uninitialised pixels show through.
        ground.setAlpha(255);
        palette.setColor(QPalette::Window, ground);
        host.setPalette(palette);
        host.resize(360, 120);
        navigation.view()->setParent(&host);
        navigation.view()->resize(360, 120);
        // A second screen is needed for the back button to appear in the picture.
        navigation.push(screenNamed(QStringLiteral("detail"), titled));
        navigation.navigationBar()->startLoading(0);
        host.show();
        QCoreApplication::processEvents();
        for (const qreal scale : {1.0, 2.0}) {
            // The image is sized in device pixels: 360 x 120 at scale 1, 720 x 240 at scale 2. The
            // ratio must be set before rendering, so that the host is drawn enlarged and not into
            // one quarter of the image.
            QImage image(host.size() * scale, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            host.render(&image);
            const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
            QDir().mkpath(folder);
            image.save(folder + QStringLiteral("/navigation-bar-%1@%2x.png").arg(dark ? "dark" : "light").arg(int(scale)));
            // The separator runs along the bar's bottom edge.
            const QColor separator = pixelAt(image, QPoint(200, 55));
            const QColor ground = pixelAt(image, QPoint(200, 80));
            EXPECT_NE(separator, ground);
        }
        navigation.navigationBar()->stopLoading();
        // The host was declared after the navigation and is destroyed first, and a widget deletes
        // its children. Detaching the view keeps the host from deleting what the navigation still
        // uses.
        navigation.view()->setParent(nullptr);
    }
}

} // namespace
} // namespace murvane
