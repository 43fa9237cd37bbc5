// Toast and tooltip windows on a real X server with a window manager (run by the MurvaneUI.X11
// entry under Xvfb and openbox; skipped elsewhere): placed by their rules, never focused, and
// following their window.
#include "MurvanePlatform/X11Desktop/X11Desktop.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/X11Compositor.h"
#include "MurvaneTestSupport/X11Shapes.h"
#include "TooltipCard.h"
#include "ViewsTestFixture.h"
#include "X11Probe.h"

#include "MurvaneUI/Components/Toast/Toast.h"
#include "MurvaneUI/Components/Toast/ToastPresentation.h"
#include "MurvaneUI/Components/Toast/ToastView.h"
#include "MurvaneUI/Components/Tooltip/Tooltip.h"
#include "MurvaneUI/Notch/NotchPanelController.h"
#include "MurvaneUI/Windows/Windows.h"
#include "MurvaneUI/Windows/X11Window.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

namespace murvane::ui {
namespace {

// Where the X server has a window (its top-left corner on the root window), as xdotool reads it:
// Qt's own geometry is what Qt asked for, not necessarily what the screen shows.
std::optional<QRect> toastServerGeometry(QWidget *window)
{
    // Each call starts a new xdotool process and parses its text, so a poll that uses this is
    // slow. A failed run, a non-zero exit code or output that doesn't parse gives nullopt, which
    // callers in a wait read as "not there yet".
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QString::number(window->winId())});
    if (!test::waitForFinished(xdotool) || xdotool.exitCode() != 0)
        return std::nullopt;
    const QString out = QString::fromUtf8(xdotool.readAllStandardOutput());
    // The minus sign is optional because a window can lie partly left of or above the screen's
    // origin. "Position: 444,445" with "Geometry: 240x39" becomes QRect(444, 445, 240, 39).
    const QRegularExpressionMatch position = QRegularExpression(QStringLiteral("Position: (-?\\d+),(-?\\d+)")).match(out);
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(out);
    // Both patterns have to match: a failed match would give empty captures, which toInt() turns
    // into 0, and so a believable but wrong rectangle.
    if (!position.hasMatch() || !size.hasMatch())
        return std::nullopt;
    return QRect(position.captured(1).toInt(), position.captured(2).toInt(), size.captured(1).toInt(), size.captured(2).toInt());
}

// Fixture for windows that both Qt and the X server have to agree on. The tests wait through
// waitFor(), because a plain wait would leave the scheduler, and with it the toasts' animations,
// standing still.
class X11Toasts : public test::ViewsTest
{
protected:
    void SetUp() override
    {
        // A skip in SetUp() also keeps the test's body from running, so the tests below don't
        // check for the X server again.
        if (QGuiApplication::platformName() != QStringLiteral("xcb") || !murvane::test::X11Probe::connection())
            GTEST_SKIP() << "needs an X server (run by the MurvaneUI.X11 test entry)";
        // Parks the pointer near the top-left corner of the screen, away from the owner windows,
        // which are placed at (100, 100) or further in, so that nothing is hovered by chance.
        QCursor::setPos(QPoint(2, 2));
    }
    // Puts the window at a place and waits until it is the active one.
    static bool activate(ActivatingWindow &window, QPoint at)
    {
        // The place is asked for before the window comes to the front. windowHandle() is read last
        // because a widget has a native window only once it has been created for showing.
        window.move(at);
        window.makeKeyAndOrderFront();
        return QTest::qWaitForWindowActive(window.windowHandle(), test::kHangGuardMs);
    }
    // Where the newest toast's bottom-right corner belongs: 16 points inside the content's.
    static QPoint toastCornerOf(const QWidget &owner)
    {
        // QRect's bottomRight() is the last pixel inside, not one past it. Content of 600x400 at
        // (100, 100) ends at (699, 499), so the toast's corner is (683, 483). Card frames are
        // compared by the same inclusive corner, so no 1 is added.
        const QRect content(owner.mapToGlobal(QPoint()), owner.size());
        return content.bottomRight() - QPoint(16, 16);
    }
    // Real time for the window system, the fixture's scheduler for the toasts' own animations.
    template<typename Condition>
    bool waitFor(Condition condition)
    {
        // Each poll first moves the scheduler on by a thirtieth of a second and then asks the
        // condition. Scheduler time therefore depends on the number of polls, not on the clock;
        // the limit of 10000 ms is real time.
        return test::waitUntil([&] {
            scheduler.advance(1.0 / 30);
            return condition();
        }, 10000);
    }
};

TEST_F(X11Toasts, InWindowToastsSitInTheCornerTakeNoFocusAndFollowTheirWindow)
{
    ActivatingWindow owner(QSize(600, 400));
    ASSERT_TRUE(activate(owner, QPoint(100, 100)));
    // Qt's idea of the active window was waited for above; this waits for the one X11Window
    // reports. It is the starting point for the later check that the toast didn't take the
    // activation.
    ASSERT_TRUE(waitFor([&] { return X11Window::activeWindow() == quint32(owner.winId()); }));

    auto toast = Toast::create(Toast::Style::success, QStringLiteral("Notes copied"));
    toast->setAutohide(Toast::Autohide::never());
    toast->show(&owner);
    // The cast is also a check: showing a toast on a widget has to pick the in-window
    // presentation, and any other controller gives null here.
    auto controller = std::dynamic_pointer_cast<InWindowToastPresentationController>(toast->presentationController());
    ASSERT_TRUE(controller);
    ToastPanel *panel = controller->panel();
    ASSERT_TRUE(panel);
    // The order matters: isVisible() is asked first, so windowHandle() is only used once the panel
    // has been shown and has a native window.
    ASSERT_TRUE(waitFor([&] { return panel->isVisible() && panel->windowHandle()->isExposed(); }));
    ASSERT_TRUE(waitFor([&] { return panel->cardFrame().bottomRight() == toastCornerOf(owner); }))
        << "panel " << panel->cardFrame().x() << "," << panel->cardFrame().y();
    // The probe gives an optional, and an empty one is not equal to false, so a missing connection
    // fails too. It answers true when the hint is absent, so false means that the window really
    // carries the input hint with input off.
    EXPECT_EQ(murvane::test::X11Probe::acceptsFocus(panel->windowHandle()), false);
    const QStringList states = murvane::test::X11Probe::windowStates(panel->windowHandle()).value_or(QStringList());
    EXPECT_TRUE(states.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR"))) << states.join(u' ').toStdString();
    EXPECT_TRUE(waitFor([&] { return X11Window::activeWindow() == quint32(owner.winId()); }));
    // What the screen shows, light and dark, for a person to look at.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
    QDir().mkpath(folder);
    for (const bool dark : {false, true}) {
        appearance.setDark(dark);
        toast->setTitle(dark ? QStringLiteral("Notes copied (dark)") : QStringLiteral("Notes copied"));
        // The first pause lets Qt handle the new theme and title, the half second of scheduler
        // time carries the animations on, and the second pause lets the result reach the screen
        // before the grab.
        QTest::qWait(300);
        scheduler.advance(0.5);
        QTest::qWait(300);
        // Window 0 is the whole screen, so global positions such as cardFrame() can index the
        // image directly, as long as the primary screen starts at (0, 0) and one point is one
        // pixel.
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
        EXPECT_TRUE(shot.save(folder + QStringLiteral("/x11-toast-%1.png").arg(dark ? "dark" : "light")));
        if (panel->layout()->contentsMargins().isNull()) {
            // No compositing manager: the window is cut to the card, so its rounded corners show the
            // window beneath, not black.
            const QImage screen = shot.toImage();
            const QRect card = panel->cardFrame();
            // The sample lies two pixels left of the card, over the owner's plain content. With a
            // card at (444, 445) that is (442, 446). The corner pixels below are inside the card's
            // rectangle but outside its rounded outline.
            const QColor beneath = screen.pixelColor(card.left() - 2, card.top() + 1);
            EXPECT_EQ(screen.pixelColor(card.topLeft()).rgb(), beneath.rgb()) << (dark ? "dark" : "light");
            EXPECT_EQ(screen.pixelColor(card.bottomRight()).rgb(), beneath.rgb()) << (dark ? "dark" : "light");
            // Guards the two checks above: if no card were drawn at all, its corners would match
            // the window beneath as well.
            EXPECT_NE(screen.pixelColor(card.center()).rgb(), beneath.rgb());
        }
    }
    appearance.setDark(false);

    // The window moves: the toast goes with it.
    owner.move(180, 140);
    // The move has to arrive first. Until then the toast still matches the corner at the old
    // place, and the next check could pass without the toast having followed.
    ASSERT_TRUE(waitFor([&] { return owner.pos() == QPoint(180, 140) || owner.frameGeometry().topLeft() == QPoint(180, 140); }));
    EXPECT_TRUE(waitFor([&] { return panel->cardFrame().bottomRight() == toastCornerOf(owner); }))
        << "panel " << panel->cardFrame().x() << "," << panel->cardFrame().y();
    toast->hide();
}

TEST_F(X11Toasts, ATextChangeKeepsTheToastInItsCornerOnScreen)
{
    ActivatingWindow owner(QSize(600, 400));
    ASSERT_TRUE(activate(owner, QPoint(100, 100)));
    auto toast = Toast::create(Toast::Style::success, QStringLiteral("Notes copied"));
    toast->setAutohide(Toast::Autohide::never());
    toast->show(&owner);
    auto controller = std::dynamic_pointer_cast<InWindowToastPresentationController>(toast->presentationController());
    ASSERT_TRUE(controller);
    ToastPanel *panel = controller->panel();
    // Two things have to hold at once: the server's rectangle without the shadow margins ends in
    // the corner, and Qt believes the same geometry. With margins of 16, a window of 272x73 at
    // (428, 427) ends at (699, 499), and its card at (683, 483).
    const auto onScreenAtCorner = [&] {
        const std::optional<QRect> shown = toastServerGeometry(panel);
        return shown && shown->marginsRemoved(panel->layout()->contentsMargins()).bottomRight() == toastCornerOf(owner)
            && panel->geometry() == *shown;
    };
    ASSERT_TRUE(waitFor([&] { return panel->isVisible() && panel->windowHandle()->isExposed(); }));
    // The message is only evaluated when the check fails, so the extra xdotool runs cost nothing
    // otherwise. A position of 0,0 in it can also mean that the geometry could not be read.
    EXPECT_TRUE(waitFor(onScreenAtCorner)) << "shown at " << toastServerGeometry(panel).value_or(QRect()).x() << ","
                                           << toastServerGeometry(panel).value_or(QRect()).y();
    // The theme turns dark and the text grows: the toast is drawn again while it is on screen,
    // grows to the left and stays in the corner.
    appearance.setDark(true);
    toast->setTitle(QStringLiteral("Notes copied to the clipboard"));
    QTest::qWait(300);
    scheduler.advance(0.5);
    QTest::qWait(300);
    // The right edge stays put, so a panel that becomes 60 wider has to move its left edge 60 to
    // the left. One that only grew would end 60 past the corner and fail the next check.
    EXPECT_TRUE(waitFor([&] { return panel->width() > 200; }));
    EXPECT_TRUE(waitFor(onScreenAtCorner)) << "shown at " << toastServerGeometry(panel).value_or(QRect()).x() << ","
                                           << toastServerGeometry(panel).value_or(QRect()).y() << " qt "
                                           << panel->cardFrame().x() << "," << panel->cardFrame().y();
    appearance.setDark(false);
    toast->hide();
}

TEST_F(X11Toasts, ToastsOfTheIslandHangBelowItAndFollowItsShape)
{
    // Toasts come in while this program is the active one.
    ActivatingWindow front(QSize(300, 200));
    ASSERT_TRUE(activate(front, QPoint(400, 400)));
    // The model runs on the fixture's scheduler, so waitFor() drives the island together with the
    // toasts. The island is given a pointer to the model; declared after it, the island is
    // destroyed first.
    NotchModel model(NotchStrings(), NotchActions(), std::make_shared<NotchMainScheduler>(&scheduler));
    model.setMeetingTitle(QStringLiteral("Weekly product sync"));
    NotchPanelController island(&model);
    model.showLive();
    island.present();
    NotchPanel *panel = island.panel();
    ASSERT_TRUE(waitFor([&] { return panel->isVisible() && panel->windowHandle()->isExposed(); }));

    auto first = Toast::create(Toast::Style::success, QStringLiteral("Notes copied"));
    auto second = Toast::create(Toast::Style::info, QStringLiteral("Recording saved to your library"));
    for (const auto &toast : {first, second}) {
        toast->setAutohide(Toast::Autohide::never());
        toast->show(panel);
    }
    ToastPanel *older = std::dynamic_pointer_cast<InWindowToastPresentationController>(first->presentationController())->panel();
    ToastPanel *newer = std::dynamic_pointer_cast<InWindowToastPresentationController>(second->presentationController())->panel();
    // The newest toast is nearest the island, the older one below it, each after a gap of 8. With
    // the anchor at y 40 the newer card starts at 48; if it is 40 high its last row is 87, so the
    // older one starts at 96. The centres may differ by 1 because whole pixels can't halve every
    // width.
    const auto hangBelow = [&](QPointF anchor) {
        const QRect n = newer->cardFrame();
        const QRect o = older->cardFrame();
        return std::abs(n.center().x() - anchor.x()) <= 1 && n.top() == int(anchor.y()) + 8 && o.top() == n.bottom() + 1 + 8
            && std::abs(o.center().x() - anchor.x()) <= 1;
    };
    ASSERT_TRUE(island.toastAnchorPoint());
    // The anchor is read again in each poll because it moves while the island changes shape; a
    // value taken once could be out of date by the time the toasts settle.
    EXPECT_TRUE(waitFor([&] { return hangBelow(*island.toastAnchorPoint()); }))
        << newer->cardFrame().x() << "," << newer->cardFrame().y() << " anchor " << island.toastAnchorPoint()->x() << ","
        << island.toastAnchorPoint()->y();

    // The island opens into its card: the toasts move down with its bottom edge.
    const QPointF pill = *island.toastAnchorPoint();
    model.expand();
    ASSERT_TRUE(waitFor([&] { return island.toastAnchorPoint() && island.toastAnchorPoint()->y() > pill.y(); }));
    EXPECT_TRUE(waitFor([&] { return hangBelow(*island.toastAnchorPoint()); }))
        << newer->cardFrame().x() << "," << newer->cardFrame().y() << " anchor " << island.toastAnchorPoint()->x() << ","
        << island.toastAnchorPoint()->y();
    EXPECT_EQ(murvane::test::X11Probe::acceptsFocus(newer->windowHandle()), false);

    // Without the island the toasts go below the panel's bottom-left corner, one over the other.
    model.setScenario(NotchModel::Scenario::hidden);
    // Here the two cards share one top-left corner instead of being stacked with a gap. A panel
    // frame whose last row is 99 puts both at y 108.
    EXPECT_TRUE(waitFor([&] {
        const QRect frame = panel->frameGeometry();
        return newer->cardFrame().topLeft() == QPoint(frame.left(), frame.bottom() + 1 + 8)
            && older->cardFrame().topLeft() == newer->cardFrame().topLeft();
    })) << newer->cardFrame().x() << "," << newer->cardFrame().y();
    // Neither toast hides by itself, so both are taken down here, while the panel they were shown
    // on still exists.
    InWindowToastPresentationController::hideAll(panel);
}

// Counts the presses the window gets.
class PressCounter : public QObject
{
public:
    int presses = 0;

protected:
    // Returning false passes the event on, so counting doesn't change what the window does. The
    // second press of a double click comes as another event type and isn't counted.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        return false;
    }
};

TEST_F(X11Toasts, OnACompositedDesktopAToastCastsAShadowThatTakesNoClicks)
{
    test::ScopedCompositor compositor;
    if (!compositor.started())
        GTEST_SKIP() << "needs xcompmgr";
    // The toasts are made only after compositing is on, because the checks below need a panel with
    // room for a shadow around its card.
    ASSERT_TRUE(compositor.waitUntilCompositing());

    ActivatingWindow owner(QSize(600, 400));
    ASSERT_TRUE(activate(owner, QPoint(100, 100)));
    PressCounter counter;
    owner.installEventFilter(&counter);
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
    QDir().mkpath(folder);
    for (const bool dark : {false, true}) {
        appearance.setDark(dark);
        auto toast = Toast::create(Toast::Style::failure, QStringLiteral("Upload failed"),
                                   QStringLiteral("Weekly sync.m4a could not be sent"));
        toast->setAutohide(Toast::Autohide::never());
        toast->show(&owner);
        auto controller = std::dynamic_pointer_cast<InWindowToastPresentationController>(toast->presentationController());
        ASSERT_TRUE(controller);
        // A QPointer becomes null when the panel is deleted, which the end of each round waits
        // for.
        QPointer<ToastPanel> panel = controller->panel();
        ASSERT_TRUE(waitFor([&] { return panel->isVisible() && panel->windowHandle()->isExposed(); }));
        const QMargins margins = panel->layout()->contentsMargins();
        ASSERT_FALSE(margins.isNull());
        // The toast itself, not its larger window, sits in the corner, on the screen as in Qt.
        EXPECT_TRUE(waitFor([&] {
            const std::optional<QRect> shown = toastServerGeometry(panel);
            return shown && panel->geometry() == *shown && shown->marginsRemoved(margins).bottomRight() == toastCornerOf(owner);
        })) << "card at " << panel->cardFrame().x() << "," << panel->cardFrame().y();
        const QRect card = panel->cardFrame();
        // Only the card takes the pointer.
        EXPECT_EQ(test::x11InputShape(panel->windowHandle()),
                  QList<QRect>{QRect(QPoint(margins.left(), margins.top()) * panel->devicePixelRatioF(),
                                  card.size() * panel->devicePixelRatioF())});
        QTest::qWait(300);
        scheduler.advance(0.5);
        QTest::qWait(300);
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        EXPECT_TRUE(shot.save(folder + QStringLiteral("/x11-toast-shadow-%1.png").arg(dark ? "dark" : "light")));
        // Below the card the shadow darkens the window; beside the shadow the window shows as it is.
        const QColor ground = shot.pixelColor(card.left() - margins.left() - 4, card.center().y());
        const QColor shadow = shot.pixelColor(card.center().x(), card.bottom() + 3);
        EXPECT_LT(shadow.lightness(), ground.lightness())
            << "shadow " << shadow.name().toStdString() << " ground " << ground.name().toStdString();
        // A click on the shadow reaches the window beneath.
        const int before = counter.presses;
        const QPoint onShadow(card.center().x(), card.bottom() + 4);
        QProcess xdotool;
        // xdotool moves the real pointer, so the X server picks the window by its input shape. An
        // event sent by QTest would go straight to a widget and prove nothing about the shape.
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(onShadow.x()),
                                                  QString::number(onShadow.y()), QStringLiteral("click"), QStringLiteral("1")});
        ASSERT_TRUE(test::waitForFinished(xdotool));
        EXPECT_TRUE(waitFor([&] { return counter.presses > before; }))
            << "the shadow kept the click; under the pointer: " << [&] {
                   QProcess where;
                   where.start(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation")});
                   test::waitForFinished(where);
                   return where.readAllStandardOutput().toStdString();
               }() << " panel " << panel->winId() << " owner " << owner.winId();
        toast->hide();
        QCursor::setPos(QPoint(2, 2));
        // The old panel has to be gone before the next round shows its own toast in the same
        // corner; otherwise the screenshot and colour samples could catch both.
        waitFor([&] { return !panel; });
    }
    appearance.setDark(false);
}

TEST_F(X11Toasts, AFloatingToastGoesUnderItsParentOrAboveItAtTheScreensBottom)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    ActivatingWindow owner(QSize(400, 200));
    owner.move(200, 150);
    owner.makeKeyAndOrderFront();
    ASSERT_TRUE(QTest::qWaitForWindowActive(owner.windowHandle(), test::kHangGuardMs));
    auto toast = Toast::create(Toast::Style::info, QStringLiteral("Saved to Downloads"));
    toast->setAutohide(Toast::Autohide::never());
    FloatingToastPresentationController::present(toast, &owner);
    auto controller = FloatingToastPresentationController::current(&owner);
    ASSERT_TRUE(controller);
    ToastPanel *panel = controller->panel();
    ASSERT_TRUE(waitFor([&] { return panel->isVisible(); }));
    // The toast lines up with the window's frame, title bar included, and not with its content. A
    // frame whose last row is 369 puts the card's top at 382, 12 below.
    EXPECT_TRUE(waitFor([&] {
        const QRect card = panel->cardFrame();
        return card.top() == owner.frameGeometry().bottom() + 1 + 12 && card.x() == owner.frameGeometry().left();
    })) << panel->cardFrame().y() << " " << owner.frameGeometry().bottom();
    EXPECT_EQ(panel->cardFrame().width(), 265);
    EXPECT_EQ(murvane::test::X11Probe::acceptsFocus(panel->windowHandle()), false);
    toast->hide();

    // At the bottom of the screen it goes above the window.
    const QRect visible = screen->availableGeometry();
    // Leaves too little room below. With the last usable row at 799 and a frame 220 high, the
    // window starts at 577 and ends at 796; a toast under it would start at 809, off the screen.
    // Above, the card has to end just before 565.
    owner.move(200, visible.bottom() - owner.frameGeometry().height() - 2);
    ASSERT_TRUE(waitFor([&] { return owner.frameGeometry().bottom() >= visible.bottom() - 40; }));
    auto second = Toast::create(Toast::Style::info, QStringLiteral("Again"));
    second->setAutohide(Toast::Autohide::never());
    FloatingToastPresentationController::present(second, &owner);
    ToastPanel *above = FloatingToastPresentationController::current(&owner)->panel();
    ASSERT_TRUE(waitFor([&] { return above->isVisible(); }));
    // Checked once and not polled, so the panel has to be in its final place by the time it is
    // visible.
    EXPECT_EQ(above->cardFrame().bottom() + 1, owner.frameGeometry().top() - 12);
    second->hide();
}

TEST_F(X11Toasts, ATooltipShowsOverItsViewWithoutTakingTheFocus)
{
    ActivatingWindow owner(QSize(400, 300));
    owner.move(300, 300);
    auto *target = new QWidget(&owner);
    target->setGeometry(140, 130, 120, 40);
    Tooltip::setTooltip(target, Tooltip(QStringLiteral("Start recording")));
    owner.makeKeyAndOrderFront();
    ASSERT_TRUE(QTest::qWaitForWindowActive(owner.windowHandle(), test::kHangGuardMs));
    // Two different points inside the 120x40 target, so the pointer travels over the view and
    // doesn't just arrive there.
    QTest::mouseMove(target, QPoint(10, 10));
    QTest::mouseMove(target, QPoint(20, 12));
    ASSERT_TRUE(waitFor([&] { return tooltip_detail::shownPanel(target) != nullptr; }));
    TooltipPanel *panel = tooltip_detail::shownPanel(target);
    ASSERT_TRUE(waitFor([&] { return panel->isVisible(); }));
    const QPoint top = target->mapToGlobal(QPoint(0, 0));
    // The card is measured, not the panel, which may be larger. With the target's top at 430 the
    // card's last row is 425, which leaves 4 free rows.
    EXPECT_EQ(murvane::test::tooltipCardOnScreen(panel).bottom() + 1, top.y() - 4);
    EXPECT_NEAR(murvane::test::tooltipCardOnScreen(panel).center().x(),
                target->mapToGlobal(target->rect().center()).x(), 1);
    EXPECT_TRUE(waitFor([&] { return X11Window::activeWindow() == quint32(owner.winId()); }));
    // What the screen shows, light and dark (the card itself is dark in both), for a person to look at.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
    QDir().mkpath(folder);
    for (const bool dark : {false, true}) {
        appearance.setDark(dark);
        QTest::qWait(300);
        scheduler.advance(0.5);
        QTest::qWait(300);
        // Only the surroundings of the target are grabbed: 120 to its left and 80 above, where the
        // tooltip is. The image's origin is therefore not the screen's.
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, top.x() - 120, top.y() - 80, 400, 160);
        EXPECT_TRUE(shot.save(folder + QStringLiteral("/x11-tooltip-%1.png").arg(dark ? "dark" : "light")));
        if (murvane::test::tooltipCardOnScreen(panel) == panel->geometry()) {
            // No compositing manager: the card's rounded corners show the window beneath, not black.
            const QImage screen = shot.toImage();
            // Global positions have to be shifted by the origin of the grab. With the target at
            // (440, 430) the image starts at (320, 350), so a card at (450, 400) is found at (130,
            // 50).
            const QRect card = murvane::test::tooltipCardOnScreen(panel).translated(-(top.x() - 120), -(top.y() - 80));
            const QColor beneath = screen.pixelColor(card.left() - 2, card.top() + 1);
            EXPECT_EQ(screen.pixelColor(card.topLeft()).rgb(), beneath.rgb()) << (dark ? "dark" : "light");
            EXPECT_EQ(screen.pixelColor(card.bottomLeft()).rgb(), beneath.rgb()) << (dark ? "dark" : "light");
        }
    }
    appearance.setDark(false);
}

} // namespace
} // namespace murvane::ui
