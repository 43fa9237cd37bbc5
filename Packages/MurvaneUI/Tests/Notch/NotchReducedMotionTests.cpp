// The island as its controller builds it follows the desktop's animations switch, read from the
// settings portal on the private test bus, while it runs: springs become a short ease, the panel
// button's icons stand still, the attention shake stays off and the bars stop waving.
#include "../TestPeers.h"
#include "MurvanePlatform/Appearance/AppearanceService.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/SettingsPortal.h"
#include "MurvaneUI/Notch/NotchLayout.h"
#include "MurvaneUI/Notch/NotchPanelController.h"
#include "MurvaneUI/Notch/NotchRootView.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace murvane {
namespace {

using P = NotchLayout::Presentation;

class FullLevel final : public NotchAudioLevelProviding
{
public:
    float currentLevel() override { return 1.0f; }
};

class NotchReducedMotionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(portal.isRegistered()) << "the settings portal stand-in could not own its name";
        controller = std::make_unique<NotchPanelController>(&model, &level);
        view = controller->panel()->findChild<NotchRootView *>();
        ASSERT_NE(view, nullptr);
        model.setMeetingTitle(QStringLiteral("Weekly product sync"));
        model.setElapsed(421);
    }

    // The desktop turns its animations off (or on again) and the island hears of it.
    void switchAnimations(bool enabled)
    {
        portal.changeAnimations(enabled);
        ASSERT_TRUE(test::waitUntil([&] { return view->reduceMotion() == !enabled; }))
                << "the island did not follow the desktop's animations switch to " << enabled;
    }

    // The card under the pointer, with its rows just changed.
    double hover()
    {
        model.pointerEntered();
        clock.advance(0.2);
        EXPECT_EQ(model.presentation(), P::hover);
        return fakeClock.monotonic();
    }

    test::SettingsPortal portal{0};
    PortalAppearanceService desktop;
    ScopedAppearance scopedDesktop{desktop};
    FakeClock fakeClock;
    ScopedClock scopedClock{fakeClock};
    ManualScheduler clock{&fakeClock};
    FullLevel level;
    NotchModel model{NotchStrings(), NotchActions(), std::make_shared<NotchMainScheduler>(&clock)};
    std::unique_ptr<NotchPanelController> controller;
    NotchRootView *view = nullptr;
};

TEST_F(NotchReducedMotionTest, StartsWithFullMotionOnADesktopWithoutTheSetting)
{
    EXPECT_FALSE(view->reduceMotion());
    model.showLive();
    const double changed = hover();
    EXPECT_TRUE(NotchRootViewTestPeer::isCarouselTurning(*view));
    // The rows come in on their spring: under way, not yet there, 0.2 s after their delay.
    const double spring = view->materializeProgress(changed + 0.07 + 0.2);
    EXPECT_GT(spring, 0.3);
    EXPECT_LT(spring, 1);
}

TEST_F(NotchReducedMotionTest, TakesEveryReducedPathWhenTheDesktopTurnsAnimationsOffAndBackWhenOn)
{
    model.showLive();
    clock.advance(1.2);
    switchAnimations(false);

    // Presentation changes: a 0.2 s ease in and out instead of the spring, from the start to the end.
    const double changed = hover();
    const double start = changed + 0.07;
    struct Point
    {
        double at;
        double progress;
    };
    for (const auto &[at, progress] :
         {Point{0, 0}, Point{0.05, 0.125}, Point{0.1, 0.5}, Point{0.15, 0.875}, Point{0.2, 1}})
        EXPECT_NEAR(view->materializeProgress(start + at), progress, 1e-9) << "at " << at << " s";
    // The panel button's icons stand still.
    EXPECT_FALSE(NotchRootViewTestPeer::isCarouselTurning(*view)) << "the carousel turns under reduced motion";
    // The bars follow the level without waving: five equal heights, 0.85 of rest at full level.
    clock.advance(2);
    for (double bar : NotchRootViewTestPeer::topLevels(*view))
        EXPECT_NEAR(bar, 0.85, 0.01);
    // An alert draws attention without shaking: once the island has settled nothing is drawn again.
    model.pointerExited();
    clock.advance(1.2);
    model.setAlert(NotchAlert{QStringLiteral("No audio from the microphone"), QStringLiteral("Fix")});
    clock.advance(1.2);
    EXPECT_FALSE(view->isAnimating()) << "frames keep coming for a shake that reduced motion turns off";

    // Animations on again, while the island runs: the shake of a new alert, the turning icons and
    // the waving bars are back.
    switchAnimations(true);
    model.setAlert(std::nullopt);
    clock.advance(1.2);
    model.setAlert(NotchAlert{QStringLiteral("The recording stopped"), QStringLiteral("Restart")});
    clock.advance(1.2);
    EXPECT_TRUE(view->isAnimating()) << "the attention shake did not come back with full motion";
    model.setAlert(std::nullopt);
    clock.advance(1.2);
    hover();
    EXPECT_TRUE(NotchRootViewTestPeer::isCarouselTurning(*view));
    clock.advance(2);
    const auto bars = NotchRootViewTestPeer::topLevels(*view);
    EXPECT_NE(bars[0], bars[2]) << "the bars stay level with full motion";
}

// The switch thrown while the card is up stops and starts the icons there and then.
TEST_F(NotchReducedMotionTest, TheTurningIconsStopAndStartWithTheSwitch)
{
    model.showLive();
    hover();
    ASSERT_TRUE(NotchRootViewTestPeer::isCarouselTurning(*view));
    switchAnimations(false);
    EXPECT_FALSE(NotchRootViewTestPeer::isCarouselTurning(*view));
    switchAnimations(true);
    EXPECT_TRUE(NotchRootViewTestPeer::isCarouselTurning(*view));
}

} // namespace
} // namespace murvane
