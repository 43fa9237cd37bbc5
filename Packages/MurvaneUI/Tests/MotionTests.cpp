// The views' motion helper on the test clock: a view shown and hidden with a fade, one growing in
// and shrinking away, colours mixed on the way, and the windows' cross-fade of an animated theme
// change; each at once under the desktop's reduced motion.
#include "TestPeers.h"
#include "ViewsTestFixture.h"

#include "MurvaneUI/Controls/Checkbox.h"
#include "MurvaneUI/Controls/Switch.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneUI/Views/Animator.h"
#include "MurvaneUI/Views/Motion.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

namespace murvane {
namespace {

constexpr double frame = 1.0 / 60;

class MotionTest : public test::ViewsTest
{
protected:
    MotionTest()
    {
        window.resize(200, 120);
        child = new QLabel(QStringLiteral("Moving"), &window);
        child->setGeometry(20, 20, 100, 40);
        window.show();
    }

    QWidget window;
    QLabel *child = nullptr;
};

// Shown with a fade (from nothing), hidden at the end of its fade; scaled and faded alike. Each
// starts where it stands, is part-way at its middle and done at its end.
TEST_F(MotionTest, AViewComesAndGoesWithItsFadeOrAtOnce)
{
    struct Case
    {
        const char *name;
        std::function<void(QWidget *, bool)> change;
    };
    const Case cases[] = {
            {"fade", [](QWidget *w, bool visible) { Motion::fadeVisible(w, visible, 0.2); }},
            {"scale and fade", [](QWidget *w, bool visible) { Motion::scaleFade(w, visible, 0.95, 0.2); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A view of its own for each: a view keeps the effect of the way it was last hidden.
        child = new QLabel(QStringLiteral("Moving"), &window);
        child->setGeometry(20, 20, 100, 40);
        c.change(child, true);
        EXPECT_TRUE(child->isVisible());
        EXPECT_EQ(Motion::opacity(child), 0.0) << "a view shown at full opacity flashes before its fade";
        scheduler.advance(0.1);
        EXPECT_GT(Motion::opacity(child), 0.2);
        EXPECT_LT(Motion::opacity(child), 0.8);
        scheduler.advance(0.1 + frame);
        EXPECT_EQ(Motion::opacity(child), 1.0);
        EXPECT_FALSE(child->graphicsEffect()) << "a view at rest is drawn without an effect";

        c.change(child, false);
        scheduler.advance(0.1);
        EXPECT_TRUE(child->isVisible()) << "hidden before its fade";
        EXPECT_GT(Motion::opacity(child), 0.2);
        EXPECT_LT(Motion::opacity(child), 0.8);
        // Shown again half-way: it comes back from where it stands, and is not hidden by the old fade.
        c.change(child, true);
        scheduler.advance(1);
        EXPECT_TRUE(child->isVisible());
        EXPECT_EQ(Motion::opacity(child), 1.0);
        c.change(child, false);
        scheduler.advance(0.2 + frame);
        EXPECT_TRUE(child->isHidden());

        appearance.setReducedMotion(true);
        c.change(child, true);
        EXPECT_TRUE(child->isVisible());
        EXPECT_EQ(Motion::opacity(child), 1.0) << "reduced motion shows the view at once";
        c.change(child, false);
        EXPECT_TRUE(child->isHidden()) << "reduced motion hides the view at once";
        appearance.setReducedMotion(false);
    }
}

// The toolkit's own movements (a box's tick, a switch's knob, popovers, tooltips, toasts, alerts)
// reach their end at once under reduced motion; a timer run as an animation (a toast's countdown, a
// spinner's turn) keeps its time.
TEST_F(MotionTest, TheToolkitsMovementsEndAtOnceUnderReducedMotionAndItsTimersKeepTheirTime)
{
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "full motion");
        appearance.setReducedMotion(reduced);
        struct Case
        {
            bool reducible;
            bool endsAtOnce;
        };
        for (const auto &[reducible, endsAtOnce] : {Case{true, reduced}, Case{false, false}}) {
            double shown = -1;
            bool finished = false;
            const auto animation = Animator::run({.duration = 0.3,
                                                  .step = [&](qreal t) { shown = t; },
                                                  .completion = [&](bool done) { finished = done; },
                                                  .reducible = reducible});
            EXPECT_EQ(finished, endsAtOnce) << (reducible ? "a movement" : "a timer");
            EXPECT_EQ(shown, endsAtOnce ? 1.0 : 0.0);
            scheduler.advance(0.3 + frame);
            EXPECT_TRUE(finished);
        }
        auto *box = new Checkbox(QStringLiteral("Send summary"), Checkbox::State::off, &window);
        box->show();
        box->setState(Checkbox::State::on);
        if (reduced) {
            EXPECT_EQ(CheckboxTestPeer::tickOpacity(*box), 1.0) << "reduced motion ticks the box at once";
        }
        scheduler.advance(1);
        EXPECT_EQ(CheckboxTestPeer::tickOpacity(*box), 1.0);
    }
}

// A click on a switch slides its knob over in 0.25 s, easing out, while the track's colour changes
// evenly from the one state's to the other's; under reduced motion both are there at once.
TEST_F(MotionTest, ASwitchSlidesItsKnobEasingOutWhileItsTrackChangesColourEvenly)
{
    auto *toggle = new Switch(false, &window);
    toggle->setGeometry(20, 80, 28, 16);
    toggle->show();
    const QColor off = Theme::current().color(ThemeColorName::switchOffStateBackground).wrappedColor();
    const QColor on = Theme::current().color(ThemeColorName::switchOnStateBackground).wrappedColor();
    const auto expectTrack = [&](double fraction, const char *when) {
        const QColor shown = SwitchTestPeer::trackColor(*toggle);
        const auto between = [fraction](double from, double to) { return from + (to - from) * fraction; };
        const QColor expected = QColor::fromRgbF(between(off.redF(), on.redF()), between(off.greenF(), on.greenF()),
                                                 between(off.blueF(), on.blueF()), between(off.alphaF(), on.alphaF()));
        EXPECT_NEAR(shown.alphaF(), expected.alphaF(), 0.03) << when << ": the track is " << fraction << " of the way to the on colour";
        EXPECT_NEAR(shown.redF(), expected.redF(), 0.03) << when << ": the track is " << fraction << " of the way to the on colour";
        EXPECT_NEAR(shown.greenF(), expected.greenF(), 0.03) << when << ": the track is " << fraction << " of the way to the on colour";
        EXPECT_NEAR(shown.blueF(), expected.blueF(), 0.03) << when << ": the track is " << fraction << " of the way to the on colour";
    };
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(14, 8));
    ASSERT_TRUE(toggle->isOn());
    EXPECT_EQ(SwitchTestPeer::knobPosition(*toggle), 0) << "the knob starts at the off end";
    expectTrack(0, "at the click");
    scheduler.advance(0.125);
    const double half = 0.125 / 0.25;
    EXPECT_NEAR(SwitchTestPeer::knobPosition(*toggle), QEasingCurve(QEasingCurve::OutCubic).valueForProgress(half), 0.1)
            << "half way through, the knob easing out is most of the way over";
    expectTrack(half, "half way through");
    render(window, QStringLiteral("motion-switch-sliding"), 2);
    scheduler.advance(0.125 + frame);
    EXPECT_EQ(SwitchTestPeer::knobPosition(*toggle), 1) << "the knob ends at the on end";
    expectTrack(1, "at the end");

    // Dragged over, the knob slides as the pointer passes the middle; released on the way, it slides
    // on to its end rather than jumping there.
    QTest::mousePress(toggle, Qt::LeftButton, {}, QPoint(20, 8));
    QMouseEvent left(QEvent::MouseMove, QPointF(3, 8), QPointF(3, 8), toggle->mapToGlobal(QPointF(3, 8)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(toggle, &left);
    ASSERT_FALSE(toggle->displayedIsOn());
    scheduler.advance(0.05);
    QTest::mouseRelease(toggle, Qt::LeftButton, {}, QPoint(3, 8));
    ASSERT_FALSE(toggle->isOn()) << "the drag is committed on release";
    EXPECT_GT(SwitchTestPeer::knobPosition(*toggle), 0) << "released on the way, the knob is still sliding";
    scheduler.advance(0.2 + frame);
    EXPECT_EQ(SwitchTestPeer::knobPosition(*toggle), 0) << "the knob ends at the off end";
    expectTrack(0, "at the end of the drag's slide");

    appearance.setReducedMotion(true);
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(14, 8));
    ASSERT_TRUE(toggle->isOn());
    EXPECT_EQ(SwitchTestPeer::knobPosition(*toggle), 1) << "reduced motion puts the knob at the on end at once";
    expectTrack(1, "reduced motion, at once");
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(14, 8));
    ASSERT_FALSE(toggle->isOn());
    EXPECT_EQ(SwitchTestPeer::knobPosition(*toggle), 0) << "reduced motion puts the knob at the off end at once";
    expectTrack(0, "reduced motion, at once");
    appearance.setReducedMotion(false);
}

// Mixed with their alpha applied: a nearly transparent end lends its hue only as much as it shows.
// A stopped animation stays where it was stopped: its step is not called again, and another
// under the same owner and key runs as if none had been.
TEST_F(MotionTest, AStoppedAnimationStaysWhereItStopped)
{
    QList<double> steps;
    Motion::animate(&window, "move", 0.2, QEasingCurve::Linear, [&steps](double v) { steps << v; });
    scheduler.advance(0.1);
    ASSERT_FALSE(steps.isEmpty());
    const double stoppedAt = steps.last();
    EXPECT_LT(stoppedAt, 1.0);
    Motion::stop(&window, "move");
    const qsizetype calls = steps.size();
    scheduler.advance(0.3);
    EXPECT_EQ(steps.size(), calls) << "a stopped animation went on stepping";
    EXPECT_EQ(steps.last(), stoppedAt);
    Motion::animate(&window, "move", 0.2, QEasingCurve::Linear, [&steps](double v) { steps << v; });
    scheduler.advance(0.2 + frame);
    EXPECT_EQ(steps.last(), 1.0);
}

TEST_F(MotionTest, ColoursMixWithTheirAlphaApplied)
{
    const QColor grey = QColor::fromRgbF(0.9f, 0.9f, 0.9f, 1);
    const QColor faintBlue = QColor::fromRgbF(0, 0, 1, 0.1f);
    const QColor halfway = Motion::mixed(grey, faintBlue, 0.5);
    EXPECT_NEAR(halfway.alphaF(), 0.55, 1e-3);
    EXPECT_NEAR(halfway.redF(), 0.45 / 0.55, 1e-3) << "the blue end's own red showed through";
    EXPECT_NEAR(halfway.blueF(), (0.45 + 0.05) / 0.55, 1e-3);
    EXPECT_EQ(Motion::mixed(grey, faintBlue, 0), grey);
    EXPECT_EQ(Motion::mixed(grey, faintBlue, 1).rgba(), faintBlue.rgba());
    const QColor opaque = Motion::mixed(Qt::black, Qt::white, 0.25);
    EXPECT_NEAR(opaque.redF(), 0.25, 1e-3) << "opaque colours mix as they are";
}

// An animated theme change: each shown window is covered by a picture of its old look, which fades
// away over 0.33 s; without animation, or under reduced motion, the change is there at once.
// A blurred picture spreads a dot's ink around it, keeps about as much of it, softens its peak and
// stays put; a radius under half a pixel leaves the picture as it is.
TEST_F(MotionTest, ABlurSpreadsInkAroundWhereItWas)
{
    QImage dot(41, 41, QImage::Format_ARGB32_Premultiplied);
    dot.fill(Qt::transparent);
    for (int y = 18; y < 23; ++y)
        for (int x = 18; x < 23; ++x)
            dot.setPixelColor(x, y, QColor(0, 0, 255));
    const auto ink = [](const QImage &image, int x, int y) { return image.pixelColor(x, y).alpha(); };
    const auto total = [&](const QImage &image) {
        qint64 sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += ink(image, x, y);
        return sum;
    };
    EXPECT_EQ(Motion::blurred(dot, 0.3), dot) << "a radius under half a pixel should change nothing";
    const QImage soft = Motion::blurred(dot, 4);
    EXPECT_LT(ink(soft, 20, 20), 255) << "the dot's middle should soften";
    EXPECT_GT(ink(soft, 20, 20), 0);
    EXPECT_GT(ink(soft, 26, 20), 0) << "ink should spread beyond the dot";
    EXPECT_EQ(ink(soft, 26, 20), ink(soft, 14, 20)) << "the blur should spread evenly both ways";
    EXPECT_EQ(ink(soft, 20, 26), ink(soft, 20, 14));
    EXPECT_EQ(ink(soft, 0, 0), 0) << "far corners should stay clear";
    EXPECT_NEAR(double(total(soft)), double(total(dot)), total(dot) * 0.1) << "the blur should keep the ink";
}

TEST_F(MotionTest, AnAnimatedThemeChangeCrossFadesTheWindows)
{
    const auto pictureOf = [&] { return window.findChild<QLabel *>(QStringLiteral("crossfadePicture")); };
    int announced = 0;
    const NotificationCenter::Observation observing = NotificationCenter::defaultCenter().addObserver(
            Theme::didChangeNotification, nullptr, nullptr, [&](const Notification &) { ++announced; });
    Theme::setCurrent(Theme::murvaneDark(), true);
    EXPECT_EQ(announced, 1) << "the change is made and told at once, under the picture";
    EXPECT_TRUE(Theme::isDark());
    QLabel *picture = pictureOf();
    ASSERT_TRUE(picture) << "the window changed its look at once";
    EXPECT_EQ(picture->geometry(), window.rect());
    EXPECT_TRUE(picture->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(Motion::opacity(picture), 1.0);
    scheduler.advance(Theme::animatedChangeDuration / 2);
    EXPECT_GT(Motion::opacity(picture), 0.2);
    EXPECT_LT(Motion::opacity(picture), 0.8);
    scheduler.advance(Theme::animatedChangeDuration / 2 + frame);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(pictureOf()) << "the old look's picture stays after the cross-fade";

    Theme::setCurrent(Theme::murvaneLight());
    EXPECT_FALSE(pictureOf()) << "a change without animation cross-fades";
    appearance.setReducedMotion(true);
    Theme::setCurrent(Theme::murvaneDark(), true);
    EXPECT_EQ(announced, 3);
    EXPECT_FALSE(pictureOf()) << "reduced motion cross-fades";
}

} // namespace
} // namespace murvane
