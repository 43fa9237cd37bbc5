// Child windows, sliding and shaking, the focus widget and its observation, compositions and the
// icons of paths (offscreen).
#include "ViewsTestFixture.h"
#include "MurvaneTestSupport/HangGuard.h"

#include "MurvaneUI/Images/FileIcon.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QComboBox>
#include <QDir>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

using namespace murvane;
using namespace murvane::test;
namespace WA = murvane::WindowAdditions;

namespace {

// Drives the window helpers with real Qt widgets and checks what they leave behind: parent links,
// positions, opacity, focus reports and icons. Most tests first bring a window to the active
// state, because attaching and focus depend on it. Animations and focus callbacks move through the
// fixture's manual scheduler, while work posted from another thread needs processEvents. Reduced
// motion comes either from a provider set by the test or from the fake appearance service.
class WindowAdditionsTest : public ViewsTest
{
protected:
    // A shown, active top-level window: the application counts as active while it has the focus.
    static void showActive(QWidget &window)
    {
        window.resize(200, 120);
        window.show();
        window.activateWindow();
        // ASSERT_TRUE needs a function returning void. On a timeout it records the failure and
        // leaves this helper only; the calling test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kHangGuardMs));
    }
};

} // namespace

TEST_F(WindowAdditionsTest, AttachingNeedsAVisibleParentOfAnActiveApplication)
{
    QWidget parent, other, child(nullptr, Qt::Tool);
    WA::attachAsChild(&parent, &parent, WA::ChildOrdering::above); // itself
    EXPECT_EQ(WA::parentWindow(&parent), nullptr);
    WA::attachAsChild(&child, &parent, WA::ChildOrdering::above); // hidden parent
    EXPECT_EQ(WA::parentWindow(&child), nullptr);

    // Once the parent is shown and active, the same call that did nothing above takes effect.
    showActive(parent);
    EXPECT_TRUE(WA::isVisibleInActiveApplication(&parent));
    WA::attachAsChild(&child, &parent, WA::ChildOrdering::above);
    EXPECT_EQ(WA::parentWindow(&child), &parent);
    // QWidget::setParent without flags would turn a tool window into an embedded widget, so the
    // window type is checked after attaching.
    EXPECT_TRUE(child.isWindow());
    EXPECT_TRUE(child.windowFlags() & Qt::Tool);

    // A child of another window moves to the new parent.
    showActive(other);
    WA::attachAsChild(&child, &other, WA::ChildOrdering::below);
    EXPECT_EQ(WA::parentWindow(&child), &other);

    // Detaching from a window that is not the parent leaves it attached.
    WA::detach(&child, &parent);
    EXPECT_EQ(WA::parentWindow(&child), &other);
    WA::detach(&child, &other);
    EXPECT_EQ(WA::parentWindow(&child), nullptr);

    parent.hide();
    EXPECT_FALSE(WA::isVisibleInActiveApplication(&parent));
    WA::attachAsChild(&child, &parent, WA::ChildOrdering::above);
    EXPECT_EQ(WA::parentWindow(&child), nullptr);
}

TEST_F(WindowAdditionsTest, AttachingFromAnotherThreadRunsOnTheGuiThreadAndNotForAGoneParent)
{
    QWidget child(nullptr, Qt::Tool);
    auto parent = std::make_unique<QWidget>();
    showActive(*parent);
    // The GUI thread sits in wait() while the worker runs, so the attachment can't happen before
    // processEvents below.
    QThread *worker = QThread::create([&] { WA::attachAsChild(&child, parent.get(), WA::ChildOrdering::above); });
    worker->start();
    worker->wait();
    delete worker;
    EXPECT_EQ(WA::parentWindow(&child), nullptr); // not yet: it waits for the GUI thread's turn
    QCoreApplication::processEvents();
    EXPECT_EQ(WA::parentWindow(&child), parent.get());
    WA::detach(&child, parent.get());

    // Keeps the bare address for the worker. The request is made while the parent lives, and the
    // parent is destroyed before the GUI thread gets to it.
    QWidget *gone = parent.get();
    worker = QThread::create([&] { WA::attachAsChild(&child, gone, WA::ChildOrdering::above); });
    worker->start();
    worker->wait();
    delete worker;
    parent.reset();
    QCoreApplication::processEvents(); // the parent went first: nothing, and no crash
    EXPECT_EQ(WA::parentWindow(&child), nullptr);
}

TEST_F(WindowAdditionsTest, ASlidingChildRisesIntoPlaceWhileFadingIn)
{
    QWidget parent;
    showActive(parent);
    QWidget child(nullptr, Qt::Tool);
    child.setGeometry(40, 300, 100, 50);
    const QPoint home = child.pos();
    WA::addChildWindowSlidingUp(&parent, &child, 20, 0.3);
    EXPECT_EQ(WA::parentWindow(&child), &parent);
    // The y axis points down, so a child that rises by 20 starts 20 pixels below its home.
    EXPECT_EQ(child.pos(), home + QPoint(0, 20));
    EXPECT_DOUBLE_EQ(child.windowOpacity(), 0.0);
    // Half of the 0.3 s. Linear motion would leave 10 of the 20 pixels to go, so fewer than 10
    // shows the ease-out.
    scheduler.advance(0.15);
    EXPECT_GT(child.windowOpacity(), 0.3);
    EXPECT_LT(child.windowOpacity(), 0.7);
    // Ease-out: past the middle of the way at half time.
    EXPECT_LT(child.pos().y(), home.y() + 10);
    EXPECT_GT(child.pos().y(), home.y());
    // The total of 0.45 s is past the end, where position and opacity must be exact and not merely
    // close.
    scheduler.advance(0.3);
    EXPECT_EQ(child.pos(), home);
    EXPECT_DOUBLE_EQ(child.windowOpacity(), 1.0);

    // Under reduced motion it is in its place, opaque, at once.
    QWidget other(nullptr, Qt::Tool);
    other.setGeometry(200, 300, 100, 50);
    const QPoint otherHome = other.pos();
    // The fixture's reset does not touch this provider, so the test takes it out again itself.
    WA::setReducedMotionProvider([] { return true; });
    WA::addChildWindowSlidingUp(&parent, &other, 20, 0.3);
    WA::setReducedMotionProvider(nullptr);
    EXPECT_EQ(other.pos(), otherHome) << "under reduced motion the child does not rise";
    EXPECT_DOUBLE_EQ(other.windowOpacity(), 1.0) << "nor fade in";
}

TEST_F(WindowAdditionsTest, AShakeRunsOnceAtATimeAndNotWithReducedMotion)
{
    QWidget window;
    window.setGeometry(100, 100, 200, 100);
    const QPoint origin = window.pos();
    // The last argument is a share of the window's width: 0.05 of 200 pixels allows a swing of 10
    // to each side.
    WA::shake(&window, 2, 0.3, 0.05);
    EXPECT_TRUE(WA::isShaking(&window));
    int leftmost = origin.x(), rightmost = origin.x();
    for (int i = 0; i < 18; ++i) { // every frame of the 0.3 s
        scheduler.advance(1.0 / 60);
        leftmost = std::min(leftmost, window.pos().x());
        rightmost = std::max(rightmost, window.pos().x());
        // Six frames of 1/60 s have passed at i == 5. Had the second call taken over, its 0.5
        // would allow swings of 100 pixels and break the limits checked below.
        if (i == 5)
            WA::shake(&window, 2, 0.3, 0.5); // 0.1 s later: ignored
    }
    scheduler.advance(0.3);
    EXPECT_FALSE(WA::isShaking(&window));
    EXPECT_EQ(window.pos(), origin);
    // Frames may miss the exact peak, so the widest position seen may lie between 8 and 10 pixels
    // from the origin.
    EXPECT_LE(leftmost, origin.x() - 8); // 200 × 0.05 = 10
    EXPECT_GE(rightmost, origin.x() + 8);
    EXPECT_GE(leftmost, origin.x() - 10);
    EXPECT_LE(rightmost, origin.x() + 10);

    WA::setReducedMotionProvider([] { return true; });
    // A refused shake must leave no running state behind, and the window must not move when time
    // advances.
    WA::shake(&window);
    EXPECT_FALSE(WA::isShaking(&window));
    scheduler.advance(0.1);
    EXPECT_EQ(window.pos(), origin);
    WA::setReducedMotionProvider(nullptr);

    // The desktop's own setting, with no provider set: animations off means no shake.
    appearance.setReducedMotion(true);
    WA::shake(&window);
    EXPECT_FALSE(WA::isShaking(&window)) << "the window shook although the desktop asks for reduced motion";
    scheduler.advance(0.1);
    EXPECT_EQ(window.pos(), origin);
    appearance.setReducedMotion(false);
    WA::shake(&window);
    EXPECT_TRUE(WA::isShaking(&window)) << "with full motion the window did not shake";
    scheduler.advance(0.4);
}

TEST_F(WindowAdditionsTest, TheEffectiveFirstResponderIsTheControlNotItsEditor)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit;
    auto *spin = new QSpinBox;
    auto *combo = new QComboBox;
    combo->setEditable(true);
    layout->addWidget(field);
    layout->addWidget(spin);
    layout->addWidget(combo);
    showActive(window);
    field->setFocus();
    EXPECT_EQ(WA::effectiveFirstResponder(&window), field);
    spin->setFocus();
    EXPECT_EQ(WA::effectiveFirstResponder(&window), spin);
    // Asks the combo box's inner editor for the focus; the answer must still be the combo box that
    // owns it.
    combo->lineEdit()->setFocus();
    EXPECT_EQ(WA::effectiveFirstResponder(&window), combo);
}

TEST_F(WindowAdditionsTest, FocusChangesInOneTurnGiveOneCallAndNoneAfterCancelling)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *first = new QLineEdit;
    auto *second = new QLineEdit;
    layout->addWidget(first);
    layout->addWidget(second);
    showActive(window);
    first->setFocus();
    int calls = 0;
    QWidget *seen = nullptr;
    // The token stands for the subscription and is kept, so that the test can cancel it later.
    AnyCancellable token = WA::observeFirstResponder(&window, [&](QWidget *w) {
        ++calls;
        seen = w;
    });
    // Focus goes away and comes back to where it began. The two changes still give one call, so
    // the callback does not depend on a different final widget.
    second->setFocus();
    first->setFocus();
    EXPECT_EQ(calls, 0); // after the turn, not during it
    scheduler.runPending();
    EXPECT_EQ(calls, 1);
    // The callback receives the observed window, not the field that has the focus.
    EXPECT_EQ(seen, &window);
    token.cancel();
    second->setFocus();
    scheduler.runPending();
    EXPECT_EQ(calls, 1);
}

TEST_F(WindowAdditionsTest, ACompositionInTheFocusedFieldIsSeen)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit;
    layout->addWidget(field);
    showActive(window);
    field->setFocus();
    QCoreApplication::processEvents(); // the tracker is installed on the first turn
    EXPECT_FALSE(WA::hasInputMethodCandidatePanel(&window));
    // Preedit text without a commit string leaves the composition open, as when a candidate is
    // still to be chosen.
    QInputMethodEvent composing(QStringLiteral("ni"), {});
    QApplication::sendEvent(field, &composing);
    EXPECT_TRUE(WA::hasInputMethodCandidatePanel(&window));
    // This event has no preedit text, which ends the composition, and its commit string goes into
    // the field.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("你"));
    QApplication::sendEvent(field, &commit);
    EXPECT_FALSE(WA::hasInputMethodCandidatePanel(&window));
    EXPECT_EQ(field->text(), QStringLiteral("你"));
}

TEST_F(WindowAdditionsTest, PathIconsFollowTheDirectoryTheExtensionAndCloudPlaceholders)
{
    NSWorkspace::ensureIconTheme();
    const QSizeF size(32, 32);
    // No file exists at these paths, so the icon has to follow from the name alone.
    const QImage pdf = NSWorkspace::fileIcon(QStringLiteral("/nowhere/report.pdf"), size);
    // The placeholder's last suffix is "icloud", yet it must get the icon of the pdf inside its
    // name.
    const QImage placeholder = NSWorkspace::fileIcon(QStringLiteral("/nowhere/.Notes.pdf.icloud"), size);
    const QImage plain = NSWorkspace::fileIcon(QStringLiteral("/nowhere/README"), size);
    // The directory case uses a folder that exists, unlike the paths above.
    QTemporaryDir folder;
    const QImage directory = NSWorkspace::fileIcon(folder.path(), size);
    // Two null images compare equal, so without this check the next comparison could pass with no
    // icon at all.
    ASSERT_FALSE(pdf.isNull());
    EXPECT_EQ(placeholder, pdf);
    EXPECT_NE(plain, pdf);
    EXPECT_NE(directory, pdf);
    EXPECT_NE(directory, plain);
}
