// Activating windows, floating panels and key interception by child windows (offscreen).
#include "ViewsTestFixture.h"
#include "TestPeers.h"

#include "MurvaneUI/Views/SmallViews.h"
#include "MurvaneUI/Windows/Windows.h"

#include <QKeyEvent>
#include <QTest>

using namespace murvane;
using namespace murvane::test;

namespace {

// Checks how activating windows open and close, how key presses are offered to child windows, and
// how floating panels handle focus and mouse presses. Open and close notifications are gathered in
// one list, so a test can compare their order as well as their number. Small subclasses count the
// calls that reach them, which tells a handler that declined from one that was not reached.
struct PresentationLog
{
    explicit PresentationLog(ActivatingWindow *window)
        : open(NotificationCenter::defaultCenter().addObserver(
                  ActivatingWindow::willOpenNotification, window, nullptr,
                  [this](const Notification &) { events.append(QStringLiteral("open")); }))
        , close(NotificationCenter::defaultCenter().addObserver(
                  ActivatingWindow::didCloseNotification, window, nullptr,
                  [this](const Notification &) { events.append(QStringLiteral("close")); }))
    {
    }
    // Both callbacks append here, so the list is declared before the observations that register
    // them.
    QStringList events;
    NotificationCenter::Observation open;
    NotificationCenter::Observation close;
};

class InterceptingChild : public QWidget, public ParentEventInterceptingWindow
{
public:
    InterceptingChild(QWidget *parent, bool consumes)
        : QWidget(parent, Qt::Tool), m_consumes(consumes)
    {
    }
    bool interceptParentEvent(QKeyEvent &) override
    {
        // Counted before answering, so a child that declines still shows that it was asked.
        ++asked;
        return m_consumes;
    }
    int asked = 0;

private:
    bool m_consumes;
};

} // namespace

using Windows = ViewsTest;

TEST_F(Windows, PresentingTwiceAnnouncesOnceAndClosingOnce)
{
    ActivatingWindow window(QSize(300, 200));
    PresentationLog log(&window);
    window.close(); // never shown: nothing
    EXPECT_TRUE(log.events.isEmpty());
    // Two different ways of presenting follow each other; the second finds the window already
    // presented and adds no "open".
    window.makeKeyAndOrderFront();
    window.orderFrontRegardless();
    EXPECT_EQ(log.events, QStringList{"open"});
    window.close();
    EXPECT_EQ(log.events, (QStringList{"open", "close"}));
    EXPECT_FALSE(window.isPresented());
    window.orderFrontRegardless(); // still alive: shows again
    EXPECT_EQ(log.events, (QStringList{"open", "close", "open"}));
    // Hiding changes visibility but not the presented state, which close() ended above.
    window.hide(); // ordered out otherwise: still presented
    EXPECT_TRUE(window.isPresented());
}

TEST_F(Windows, ActivatingWindowStartsAtTheOriginWithTheBlurContent)
{
    ActivatingWindow sized(QSize(300, 200));
    EXPECT_EQ(sized.geometry(), QRect(0, 0, 300, 200));
    ActivatingWindow empty;
    EXPECT_FALSE(empty.testAttribute(Qt::WA_DeleteOnClose));
    WindowContainerViewController *container = sized.contentContainerViewController();
    EXPECT_EQ(container->backgroundTintColorName(), ThemeColorName::windowBackground);
    // The dark appearance has its own value for reduced transparency, while the light one leaves
    // it unset.
    EXPECT_EQ(container->materialStyle().darkAppearanceReducedTransparency.has_value(), true);
    EXPECT_FALSE(container->materialStyle().lightAppearanceReducedTransparency.has_value());
    sized.show();
    EXPECT_EQ(container->view()->parentWidget(), &sized);
    EXPECT_EQ(container->blurView()->size(), QSize(300, 200));
}

TEST_F(Windows, EscapeAndCtrlWCloseButOtherCombinationsPassOn)
{
    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool closes;
    };
    // Modifiers must match exactly: Ctrl+W closes, but adding Shift or leaving out Ctrl does not.
    const Case cases[] = {
        {Qt::Key_Escape, Qt::NoModifier, true},
        {Qt::Key_W, Qt::ControlModifier, true},
        {Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier, false},
        {Qt::Key_Escape, Qt::ShiftModifier, false},
        {Qt::Key_W, Qt::NoModifier, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
        // A new window for each case, so one that closed can't affect the next.
        ActivatingWindow window(QSize(200, 100));
        window.makeKeyAndOrderFront();
        QTest::keyClick(&window, c.key, c.modifiers);
        // Presented state and visibility can differ after hide(), so both are checked.
        EXPECT_EQ(!window.isPresented(), c.closes);
        EXPECT_EQ(!window.isVisible(), c.closes);
    }
}

TEST_F(Windows, ChildWindowsInterceptKeyPressesInOrder)
{
    QWidget parent;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(WindowAdditions::handleKeyDownInChildWindows(&parent, press)); // no children

    // A tool window without the intercepting interface must be passed over and not stop the
    // search.
    auto *plain = new QWidget(&parent, Qt::Tool);
    Q_UNUSED(plain);
    // Children are asked in the order they were created: this one declines, the next consumes the
    // press and ends the search, so the last is not asked. The parent owns and deletes them.
    auto *declines = new InterceptingChild(&parent, false);
    auto *consumes = new InterceptingChild(&parent, true);
    auto *never = new InterceptingChild(&parent, true);
    EXPECT_TRUE(WindowAdditions::handleKeyDownInChildWindows(&parent, press));
    EXPECT_EQ(declines->asked, 1);
    EXPECT_EQ(consumes->asked, 1);
    EXPECT_EQ(never->asked, 0);

    // Only presses are offered: the release returns false and the count stays at 1.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(WindowAdditions::handleKeyDownInChildWindows(&parent, release));
    EXPECT_EQ(declines->asked, 1);
}

TEST_F(Windows, FloatingPanelIsAFramelessToolWindowThatNeverTakesFocus)
{
    FloatingPanel panel;
    const Qt::WindowFlags flags = panel.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(panel.windowType(), Qt::Tool);
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_FALSE(panel.canBecomeKeyWindow());
}

TEST_F(Windows, APressOnAPanelWithoutParentReachesThePanel)
{
    // Counts presses that arrive at the panel's own handler, as opposed to those taken for
    // dragging the parent.
    struct Panel : FloatingPanel
    {
        int presses = 0;
        void mousePressEvent(QMouseEvent *) override { ++presses; }
    } panel;
    panel.setPerformDragOnParentWindow(true);
    panel.resize(100, 50);
    panel.show();
    // Sent to the native window, which exists only after show(), so the press passes through
    // window-level handling before it reaches the widget.
    QTest::mouseClick(panel.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(panel.presses, 1);
    EXPECT_EQ(FloatingPanelTestPeer::parentDragCount(panel), 0);

    QWidget owner;
    owner.resize(300, 300);
    owner.show();
    // Declared after its owner and so destroyed first, which removes it from the owner before the
    // owner deletes its children.
    Panel child;
    // Passing the flags again keeps the panel a window of its own; setParent with the parent alone
    // would embed it.
    child.setParent(&owner, child.windowFlags());
    child.setPerformDragOnParentWindow(true);
    child.resize(100, 50);
    child.show();
    QTest::mousePress(child.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
    // With a parent, the same press starts a drag of the parent and does not reach the handler.
    EXPECT_EQ(child.presses, 0);
    EXPECT_EQ(FloatingPanelTestPeer::parentDragCount(child), 1);
    QTest::mouseRelease(child.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
}
