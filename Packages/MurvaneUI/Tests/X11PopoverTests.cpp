// Popover windows on a real X server with a window manager (run by the MurvaneUI.X11 entry under
// Xvfb and openbox; skipped elsewhere): their rounded corners show the window beneath, with a
// compositing manager and without one.
#include "MurvanePlatform/X11Desktop/X11Desktop.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/X11Compositor.h"
#include "ViewsTestFixture.h"
#include "X11Probe.h"

#include "MurvaneUI/Popovers/Popover.h"
#include "MurvaneUI/Views/ViewController.h"

#include <QDir>
#include <QGuiApplication>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <optional>

namespace murvane::ui {
namespace {

// A fixed-size blank content.
class BlankContent : public ViewControllerBase
{
protected:
    void loadView() override
    {
        auto *view = new QWidget;
        view->setFixedSize(220, 140);
        setView(view);
    }
};

class X11Popovers : public test::ViewsTest
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb") || !murvane::test::X11Probe::connection())
            GTEST_SKIP() << "needs an X server (run by the MurvaneUI.X11 test entry)";
        QCursor::setPos(QPoint(2, 2));
    }

    // Shows a popover below a button of a plainly green window and checks what the screen shows
    // at the popover's corners: the green beneath, never black. `cut` says whether the window is
    // cut to its shape (no compositing manager) or blends (one runs).
    void expectCornersShowTheWindowBeneath(bool cut, const char *name)
    {
        QWidget owner;
        QPalette palette = owner.palette();
        palette.setColor(QPalette::Window, QColor(40, 170, 60));
        owner.setPalette(palette);
        owner.setAutoFillBackground(true);
        owner.setGeometry(200, 150, 500, 400);
        auto *button = new QWidget(&owner);
        button->setGeometry(200, 40, 100, 30);
        owner.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.windowHandle(), test::kHangGuardMs));
        const auto popover = Popover::create();
        popover->setAnimates(false);
        popover->setContentViewController(std::make_shared<BlankContent>());
        popover->show(button->rect(), button, Popover::Edge::maxY);
        QWidget *window = popover->popoverWindow();
        ASSERT_TRUE(window);
        ASSERT_TRUE(test::waitUntil([&] { return window->isVisible() && window->windowHandle()->isExposed(); }, 10000));
        EXPECT_EQ(!window->mask().isEmpty(), cut);
        QTest::qWait(400);
        const QRect frame = window->geometry();
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, frame.x() - 20, frame.y() - 20,
                                                                         frame.width() + 40, frame.height() + 40)
                                    .toImage();
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
        QDir().mkpath(folder);
        EXPECT_TRUE(shot.save(folder + QStringLiteral("/x11-popover-%1.png").arg(QLatin1String(name))));
        const QColor green(40, 170, 60);
        // The window's corners, outside the body's rounded ones (the arrow is on the top edge).
        const QPoint corners[] = {{20, 20 + Popover::arrowHeight}, {20 + frame.width() - 1, 20 + Popover::arrowHeight},
                                  {20, 20 + frame.height() - 1}, {20 + frame.width() - 1, 20 + frame.height() - 1},
                                  {22, 20}};
        for (const QPoint &corner : corners)
            EXPECT_EQ(shot.pixelColor(corner).rgb(), green.rgb()) << name << " at " << corner.x() << "," << corner.y();
        // The body itself is the popover's own colour.
        EXPECT_NE(shot.pixelColor(20 + frame.width() / 2, 20 + frame.height() / 2).rgb(), green.rgb()) << name;
        popover->close();
    }
};

TEST_F(X11Popovers, WithoutACompositingManagerTheCornersShowTheWindowBeneath)
{
    if (X11Desktop::hasCompositor())
        GTEST_SKIP() << "a compositing manager runs on this display";
    expectCornersShowTheWindowBeneath(true, "no-compositor");
}

TEST_F(X11Popovers, UnderACompositingManagerTheCornersBlendWithTheWindowBeneath)
{
    test::ScopedCompositor compositor;
    if (!compositor.started())
        GTEST_SKIP() << "needs xcompmgr";
    ASSERT_TRUE(compositor.waitUntilCompositing());
    expectCornersShowTheWindowBeneath(false, "compositor");
}

} // namespace
} // namespace murvane::ui
