// Scroll state: hiding after 24 points of travel down, revealing after 10 up, the end of a scroll
// at the first quiet tick, and the notifications of both states.
#include "../Support/WindowTestFixture.h"

#include "Murvane/Notes/ScrollLiveState.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QGraphicsOpacityEffect>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>

using namespace murvane;

// Checks how an observer turns scroll offsets into two states, scrolling and scrolled away, and
// how a control fades out and back with the second. Offsets reach the observer either straight
// through handleOffset or from the scroll bar of the area it is attached to. The two areas belong
// to the fixture, so a test can move an observer from one to the other. Time passes only when a
// test advances the inherited clock or scheduler. The time of the last scroll is static, shared by
// all observers, so tests that scroll set it back to 0 at their end.
class ScrollLiveState : public murvane::test::WindowTest
{
protected:
    // Two scroll areas of 200 x 200 over tall content.
    ScrollLiveState()
    {
        for (QScrollArea *area : {&first, &second}) {
            // The scroll area takes ownership of its content in setWidget, so nothing here deletes
            // it.
            auto *content = new QWidget;
            content->resize(200, 2000);
            area->setWidget(content);
            area->resize(200, 200);
        }
    }

    QScrollArea first;
    QScrollArea second;
};

TEST_F(ScrollLiveState, HidesAfterTravelDownAndRevealsAfterTravelUp)
{
    struct Case
    {
        const char *name;
        QList<double> offsets;
        bool scrolledAway;
    };
    // Both limits are strict and the first 24 points count as the top: 48 is exactly 24 past them
    // and hides nothing, while 48.5 does. Going up, 200 to 190 is exactly 10 and keeps the state,
    // while 189.5 reveals. The jitter goes back only 5, too little to reveal.
    const QList<Case> cases{
            {"down to 48 from the top", {10, 24, 30, 48}, false},
            {"down past 48 from the top", {10, 24, 30, 48.5}, true},
            {"up 10 from deep", {100, 200, 190}, true},
            {"up more than 10 from deep", {100, 200, 189.5}, false},
            {"back near the top", {100, 200, 24}, false},
            {"jitter far from the top", {100, 200, 195, 200}, true},
    };
    for (const Case &c : cases) {
        // Travel adds up over the offsets, so each case starts with a new observer.
        ScrollLiveStateObserver observer;
        for (double y : c.offsets)
            observer.handleOffset(y);
        EXPECT_EQ(observer.isScrolledAway(), c.scrolledAway) << c.name;
    }
}

TEST_F(ScrollLiveState, ScrollingEndsAtTheFirstQuietTickAndIsAnnouncedOnce)
{
    ScrollLiveStateObserver observer;
    QList<bool> scrolling;
    QList<bool> away;
    // This one listens with no sender given, the next one with this observer as the sender.
    // Synchronous delivery fills both lists before the checks, with no turn of the event loop.
    auto live = NotificationCenter::defaultCenter().addObserver(
            ScrollLiveStateObserver::scrollLiveStateChanged, nullptr, nullptr,
            [&](const Notification &n) { scrolling.append(n.userInfo.value(QStringLiteral("isScrolling")).toBool()); },
            NotificationCenter::Delivery::Synchronous);
    auto awayObservation = NotificationCenter::defaultCenter().addObserver(
            ScrollLiveStateObserver::scrollAwayStateChanged, &observer, nullptr,
            [&](const Notification &n) { away.append(n.userInfo.value(QStringLiteral("isScrolledAway")).toBool()); },
            NotificationCenter::Delivery::Synchronous);
    observer.handleOffset(60);
    EXPECT_TRUE(observer.isScrolling());
    EXPECT_DOUBLE_EQ(ScrollLiveStateObserver::lastScrollMediaTime(), clock.monotonic());
    clock.advance(0.1);
    observer.handleOffset(70);
    observer.handleOffset(70); // no movement: no new time
    clock.advance(0.1);
    // The last movement was at 0.1 s. This tick comes at 0.2 s, after 0.1 s of quiet, which is too
    // short; the next comes at 0.28 s, after 0.18 s, and ends the scroll.
    observer.idleTick();
    EXPECT_TRUE(observer.isScrolling());
    clock.advance(0.08);
    observer.idleTick();
    EXPECT_FALSE(observer.isScrolling());
    EXPECT_EQ(scrolling, (QList<bool>{true, false}));
    // From 60 to 70 is only 10 points, so the first offset must already count as travel from the
    // top.
    EXPECT_EQ(away, QList<bool>{true});
    ScrollLiveStateObserver::setLastScrollMediaTime(0);
}

TEST_F(ScrollLiveState, FollowsTheScrollAreaItIsAttachedTo)
{
    ScrollLiveStateObserver observer;
    observer.attach(&first);
    // Attaching to the same area again must change nothing.
    observer.attach(&first);
    first.verticalScrollBar()->setValue(100);
    EXPECT_TRUE(observer.isScrolledAway());
    observer.attach(&second);
    EXPECT_EQ(observer.observedView(), &second);
    first.verticalScrollBar()->setValue(0);
    // The second area is still at its top, yet the state stays as it was: neither the switch nor
    // the area left behind changes it.
    EXPECT_TRUE(observer.isScrolledAway());
    // An offset of 10 lies within the top 24 points, so it reveals although the movement is
    // downwards.
    second.verticalScrollBar()->setValue(10);
    EXPECT_FALSE(observer.isScrolledAway());
    ScrollLiveStateObserver::setLastScrollMediaTime(0);
}

// The accessor attaches its observer to the scroll area around it once the event loop turns, and
// again after it moved into another one; the modifier follows only its own observer.
TEST_F(ScrollLiveState, AccessorAttachesToItsScrollAreaAndTheControlGivesWay)
{
    ScrollLiveStateObserver observer;
    auto *accessor = new ScrollStateAccessor(&observer, first.widget());
    // Attaching waits for the event loop, so nothing is observed straight after construction.
    EXPECT_EQ(observer.observedView(), nullptr);
    ASSERT_TRUE(waitFor([&] { return observer.observedView() == &first; }));
    accessor->setParent(second.widget());
    ASSERT_TRUE(waitFor([&] { return observer.observedView() == &second; }));

    QWidget control;
    control.resize(40, 20);
    HidesWhenScrolledAway hides(&control, &observer);
    // A second observer that is scrolled away shows that the control ignores states other than its
    // own observer's.
    ScrollLiveStateObserver other;
    other.handleOffset(0);
    other.handleOffset(300);
    ASSERT_TRUE(other.isScrolledAway());
    EXPECT_FALSE(hides.isScrolledAway());
    EXPECT_FALSE(control.testAttribute(Qt::WA_TransparentForMouseEvents));

    second.verticalScrollBar()->setValue(300);
    ASSERT_TRUE(observer.isScrolledAway());
    EXPECT_TRUE(hides.isScrolledAway());
    auto *opacity = qobject_cast<QGraphicsOpacityEffect *>(control.graphicsEffect());
    ASSERT_NE(opacity, nullptr);
    // It fades out over 0.18 s, taking no clicks from the start.
    EXPECT_TRUE(control.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(opacity->opacity(), 1.0);
    scheduler.advance(HidesWhenScrolledAway::fadeSeconds / 2);
    EXPECT_GT(opacity->opacity(), 0.0);
    EXPECT_LT(opacity->opacity(), 1.0);
    // A whole fade after the half already run goes past the end, so the final value does not
    // depend on how the steps fall.
    scheduler.advance(HidesWhenScrolledAway::fadeSeconds);
    EXPECT_EQ(opacity->opacity(), 0.0);
    second.verticalScrollBar()->setValue(0);
    EXPECT_FALSE(hides.isScrolledAway());
    EXPECT_FALSE(control.testAttribute(Qt::WA_TransparentForMouseEvents));
    scheduler.advance(HidesWhenScrolledAway::fadeSeconds / 2);
    EXPECT_GT(opacity->opacity(), 0.0);
    EXPECT_LT(opacity->opacity(), 1.0);
    scheduler.advance(HidesWhenScrolledAway::fadeSeconds);
    EXPECT_EQ(opacity->opacity(), 1.0);
    EXPECT_FALSE(opacity->isEnabled()) << "a shown control paints directly";
    ScrollLiveStateObserver::setLastScrollMediaTime(0);
}

// With reduced motion the control gives way and comes back at once.
TEST_F(ScrollLiveState, WithReducedMotionTheControlSwitchesAtOnce)
{
    WindowAdditions::setReducedMotionProvider([] { return true; });
    // The provider is global; the guard clears it even when the ASSERT below leaves the test
    // early.
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    ScrollLiveStateObserver observer;
    observer.attach(&first);
    QWidget control;
    HidesWhenScrolledAway hides(&control, &observer);
    first.verticalScrollBar()->setValue(300);
    auto *opacity = qobject_cast<QGraphicsOpacityEffect *>(control.graphicsEffect());
    ASSERT_NE(opacity, nullptr);
    // The scheduler is not advanced before this check or the one after scrolling back, so any fade
    // would still show its starting value.
    EXPECT_EQ(opacity->opacity(), 0.0);
    first.verticalScrollBar()->setValue(0);
    EXPECT_EQ(opacity->opacity(), 1.0);
    ScrollLiveStateObserver::setLastScrollMediaTime(0);
}
