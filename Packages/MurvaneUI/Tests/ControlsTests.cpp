// The controls drawn offscreen in their states (light and dark, scale 1 and 2, the fixed test font)
// and driven with real key and mouse events. The images are kept under the build folder
// ("rendered/controls-*.png") for a person to look at.
#include "ViewsTestFixture.h"
#include "TestPeers.h"
#include "MurvaneTestSupport/HangGuard.h"

#include "MurvaneUI/Components/Tooltip/Tooltip.h"
#include "MurvaneUI/Controls/BadgeView.h"
#include "MurvaneUI/Controls/Button.h"
#include "MurvaneUI/Controls/Checkbox.h"
#include "MurvaneUI/Controls/Dropdown.h"
#include "MurvaneUI/Controls/EmptyState.h"
#include "MurvaneUI/Controls/InternalLabel.h"
#include "MurvaneUI/Controls/InternalTableRowView.h"
#include "MurvaneUI/Controls/LinearProgressIndicator.h"
#include "MurvaneUI/Controls/Switch.h"
#include "MurvaneUI/Controls/TextField.h"
#include "MurvaneUI/Controls/TextFieldDelegateHandler.h"
#include "MurvaneUI/Controls/UIFactory.h"
#include "MurvaneUI/Extensions/TextViewAdditions.h"
#include "MurvaneUI/Menus/AsyncMenuModel.h"
#include "MurvaneUI/Menus/MenuItem.h"
#include "MurvaneUI/Menus/MenuModel.h"
#include "MurvaneUI/Menus/MenuViewController.h"
#include "MurvaneUI/Popovers/Popover.h"
#include "MurvaneUI/Views/ScrollView.h"
#include "MurvaneUI/Views/SmallViews.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

using namespace murvane;
using namespace murvane::test;

namespace {

// WCAG 2.1 contrast of two opaque colours.
double contrast(const QColor &a, const QColor &b)
{
    // Each channel, from 0 to 1, is first turned from its stored value into linear light and then
    // weighted, with green counting most. The weights add up to 1, so black gives 0 and white
    // gives 1. Alpha is left out, which is why translucent colours must be blended with their
    // ground before they come here.
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // Taking the larger luminance first makes the order of the arguments irrelevant. Equal colours
    // give 1, and black with white gives 1.05 / 0.05 = 21, so results lie between 1 and 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast a drawn text reaches against its ground inside a rectangle.
double textContrast(const QImage &image, const QRect &area, const QColor &ground)
{
    // The area is given in points and the image is read in device pixels. At scale 2 an area
    // starting at (10, 10) is scanned from pixel (20, 20).
    const qreal scale = image.devicePixelRatio();
    // 1 is the lowest ratio there is, so an area without text returns 1. The maximum is kept
    // rather than an average because the smoothed edges of letters blend into the ground; the
    // middle of a stroke shows the real text colour.
    double best = 1;
    for (int y = int(area.top() * scale); y < int(area.bottom() * scale); ++y) {
        for (int x = int(area.left() * scale); x < int(area.right() * scale); ++x)
            best = std::max(best, contrast(image.pixelColor(x, y), ground));
    }
    return best;
}

// The base of the control tests. It builds on ViewsTest, whose appearance and scheduler the tests
// use: appearance switches dark mode and reduced motion, and scheduler moves the animations' time
// by hand, so a test can stop half way through a fade.
class ControlsTest : public ViewsTest
{
protected:
    ControlsTest()
    {
        // The font is set for the whole application before any control exists, so controls without
        // a font of their own are laid out in it and sizes can be compared with metrics of
        // testFont(13).
        QApplication::setFont(testFont(13));
        appearance.setDark(false);
        Theme::current();
    }

    // A dropdown in a window of its own, once that window is active (nothing when it never is).
    DropdownControl *dropdownInActiveWindow(QWidget &window)
    {
        // The window belongs to the caller and the dropdown is its child, so the returned pointer
        // is good as long as that window lives. The dropdown has no model yet.
        window.resize(320, 240);
        auto *dropdown = new DropdownControl(&window);
        dropdown->setGeometry(10, 10, 200, 56);
        window.show();
        QApplication::setActiveWindow(&window);
        // Keyboard focus depends on an active window, so the wait comes before any test sends a
        // key. A null result means the time ran out; callers check it before using the pointer.
        return QTest::qWaitForWindowActive(&window, kHangGuardMs) ? dropdown : nullptr;
    }
};

// A window of controls in their states.
struct Gallery
{
    // The controls become children of root, so root deletes them and the pointers kept here own
    // nothing. The constructor only sets up resting states; those that depend on focus or on the
    // mouse follow in press(), once the window is active.
    Gallery()
    {
        // The window paints its own background. The test reads the ground colour from an empty
        // spot of it and blends translucent theme colours over that colour, so the ground must be
        // a painted one.
        root.setAutoFillBackground(true);
        root.resize(420, 260);
        // Buttons: normal, toolbar hover, pressed, focused, disabled.
        for (int i = 0; i < 5; ++i) {
            // Only the button with index 3 shows a focus border, which also makes it the one that
            // can take the focus in press().
            buttons[i] = UIFactory::button({.title = QStringLiteral("Save"), .alignment = Qt::AlignHCenter, .showsFocusBorder = i == 3});
            buttons[i]->setParent(&root);
            buttons[i]->setGeometry(10 + i * 80, 10, 70, 28);
        }
        buttons[1]->setHoverStyle(Button::HoverStyle::toolbarButton);
        buttons[4]->setEnabled(false);
        field = UIFactory::inputTextField(true);
        field->setParent(&root);
        field->setPlaceholderText(QStringLiteral("Meeting title"));
        // Only the position and the width are set here; the height is the one the factory gave the
        // field.
        field->setGeometry(10, 50, 190, field->height());
        filled = UIFactory::inputTextField(true);
        filled->setParent(&root);
        filled->setText(QStringLiteral("Weekly sync"));
        filled->setGeometry(210, 50, 190, filled->height());
        // On appears twice on purpose: the last box is switched off as a control below, so the
        // pictures hold an enabled and a disabled checked box.
        const Checkbox::State states[] = {Checkbox::State::off, Checkbox::State::on, Checkbox::State::mixed, Checkbox::State::on};
        for (int i = 0; i < 4; ++i) {
            checkboxes[i] = new Checkbox(QStringLiteral("Notes"), states[i], &root);
            checkboxes[i]->setGeometry(10 + i * 100, 100, 90, 16);
        }
        checkboxes[3]->setEnabled(false);
        // The indicator colour gives this box an extra dot view. The other boxes have none, which
        // the drawing test checks on the second one.
        checkboxes[2]->setIndicatorColor(QColor(0xE5, 0x48, 0x4D));
        for (int i = 0; i < 3; ++i) {
            // Only the middle switch starts on. The third starts off and is left in the middle of
            // a drag by press().
            switches[i] = new Switch(i == 1, &root);
            switches[i]->setGeometry(10 + i * 40, 130, 28, 16);
        }
        progress = new LinearProgressIndicator(&root);
        progress->setGeometry(140, 136, 200, 4);
        // A quarter of the 200-point bar is 50 points, so a probe at x = 25 falls in the filled
        // part and one at x = 150 in the rest.
        progress->setCurrentValue(0.25);
        badge = new BadgeView(&root);
        badge->setText(QStringLiteral("3"));
        badge->setGeometry(360, 130, badge->sizeHint().width(), 12);
        root.show();
        QApplication::setActiveWindow(&root);
    }

    // To be called once the window is active, since a focus request in an inactive window does not
    // give a control the focus. It leaves the hover, pressed, focused and dragged states standing
    // together for the pictures.
    void press()
    {
        // The enter event is sent straight to the button, so the hover state does not depend on
        // where the real pointer is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(buttons[1], &enter);
        buttons[2]->setDown(true);
        // The focus goes to the button, on to the filled field and back. The field has then gained
        // and lost the focus once, and the button ends up with it, as the border check expects.
        buttons[3]->setFocus(Qt::TabFocusReason);
        filled->setFocus(Qt::TabFocusReason);
        buttons[3]->setFocus(Qt::TabFocusReason);
        // The third switch mid-drag: pressed on the left half, dragged past the middle.
        QTest::mousePress(switches[2], Qt::LeftButton, {}, QPoint(6, 8));
        // The move names no button as its cause but reports the left one as held, which is what
        // makes it a drag. No release follows, so the switch shows "on" at x = 18 without having
        // taken it as its state.
        QMouseEvent move(QEvent::MouseMove, QPointF(18, 8), QPointF(18, 8), switches[2]->mapToGlobal(QPointF(18, 8)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(switches[2], &move);
    }

    // Owns the controls below through Qt's parent relation; the pointers are valid as long as this
    // widget is.
    QWidget root;
    Button *buttons[5] = {};
    SingleLineTextField *field = nullptr;
    SingleLineTextField *filled = nullptr;
    Checkbox *checkboxes[4] = {};
    Switch *switches[3] = {};
    LinearProgressIndicator *progress = nullptr;
    BadgeView *badge = nullptr;
};

// The same gallery is drawn four times: light and dark, each at scale 1 and 2. Probes are given in
// the coordinates of a control and compared with theme colours looked up at that moment, so the
// expected values change along with the appearance.
TEST_F(ControlsTest, ControlsDrawTheirStatesInLightAndDarkAtScaleOneAndTwo)
{
    Gallery gallery;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&gallery.root, kHangGuardMs));
    gallery.press();
    // Hover, press and focus may still be fading in. Moving the animation time on by a second
    // brings them to their end, because a colour read half way would match no theme colour.
    scheduler.advance(1.0); // animations done
    for (bool dark : {false, true}) {
        appearance.setDark(dark);
        // Switching between light and dark can set colours moving again, so they are brought to
        // rest once more before drawing.
        scheduler.advance(1.0);
        for (qreal scale : {1.0, 2.0}) {
            const QString name = QStringLiteral("controls-%1@%2x").arg(dark ? "dark" : "light").arg(int(scale));
            SCOPED_TRACE(name.toStdString());
            const QImage image = render(gallery.root, name, scale);
            // Turns a point inside a control into one of the window. The probe positions therefore
            // survive a change of the gallery's layout.
            const auto at = [&](QWidget *control, QPoint point) { return pixelAt(image, control->mapTo(&gallery.root, point)); };
            // The point (2, 2) is free, since the first control starts at (10, 10). The colour is
            // read from the picture and not from the theme, so it is the one really painted.
            const QColor ground = at(&gallery.root, QPoint(2, 2));

            // Buttons: the control fill inside, the ground in the corner the 12-point radius cuts.
            expectColour(at(gallery.buttons[0], QPoint(6, 14)), over(themed(ThemeColorName::controlBackground), ground));
            expectColour(at(gallery.buttons[0], QPoint(0, 0)), ground);
            expectColour(at(gallery.buttons[1], QPoint(6, 14)), over(themed(ThemeColorName::listHoverBackground), ground));
            // The probe is the middle of the top edge of a 70-point button, on a thin border line.
            // Its tolerance of 12 is wider because such a line can be mixed with its surroundings.
            expectColour(at(gallery.buttons[3], QPoint(35, 0)), over(themed(ThemeColorName::fieldBorderFocus), ground), 12);
            EXPECT_TRUE(gallery.buttons[3]->isFocused());
            // Titles read against their fill (3:1 for button labels); disabled ones stay visible.
            const QColor fill = over(themed(ThemeColorName::controlBackground), ground);
            // titleRect() answers in the button's own coordinates, so the position of the button
            // is added before the picture is searched.
            const QRect title = gallery.buttons[0]->titleRect(gallery.buttons[0]->rect()).toAlignedRect();
            EXPECT_GE(textContrast(image, title.translated(gallery.buttons[0]->pos()), fill), 3.0);
            // The rectangle of the first button serves for the disabled one too, as both have the
            // same size and title. The ground is read from the picture, since a disabled button
            // may have another fill than the one computed above.
            EXPECT_GE(textContrast(image, title.translated(gallery.buttons[4]->pos()), at(gallery.buttons[4], QPoint(6, 14))), 2.0);
            // The placeholder keeps 4.5:1 against the field.
            EXPECT_GE(textContrast(image, QRect(gallery.field->pos() + QPoint(10, 10), QSize(60, 12)), ground), 4.5);
            // The focused field's border in the focus colour, the other one's in the border colour.
            expectColour(at(gallery.field, QPoint(95, 0)), over(themed(ThemeColorName::fieldBorder), ground), 12);

            // Checkboxes: a 14-point box at the left, the tick drawn in the text colour when on.
            const QRectF box = gallery.checkboxes[1]->boxRect();
            EXPECT_EQ(box.size(), QSizeF(14, 14));
            expectColour(at(gallery.checkboxes[0], QPoint(7, 7)), ground);
            // The tick is a thin slanted line whose exact pixels depend on the scale. A row of
            // seven points through the middle of the box is searched, and one clear hit is enough.
            bool tickDrawn = false;
            for (int x = 4; x <= 10; ++x)
                tickDrawn = tickDrawn || contrast(at(gallery.checkboxes[1], QPoint(x, int(box.top()) + 7)), ground) > 2;
            EXPECT_TRUE(tickDrawn);
            // The colour dot: an 8-point circle 8 after the box in the indicator colour, the title after it.
            const auto *dot = gallery.checkboxes[2]->findChild<ImageView *>(QStringLiteral("colorIndicatorImageView"));
            ASSERT_TRUE(dot) << "the dot is a view of its own";
            EXPECT_TRUE(dot->isVisible());
            // The box is 14 points wide and the gap is 8, which puts the dot at x = 22. It covers
            // 8 points, so its middle is (26, 8), the next probe.
            EXPECT_EQ(dot->geometry(), QRect(22, 4, 8, 8));
            expectColour(at(gallery.checkboxes[2], QPoint(26, 8)), QColor(0xE5, 0x48, 0x4D), 8);
            // The corner of the dot's square lies outside the circle and should show the ground.
            // The wide tolerance of 24 allows for a little of the smoothed rim reaching that
            // pixel.
            expectColour(at(gallery.checkboxes[2], QPoint(22, 4)), ground, 24); // outside the circle
            EXPECT_FALSE(gallery.checkboxes[1]->findChild<ImageView *>(QStringLiteral("colorIndicatorImageView")));
            // Switches: the knob 3 points in from the edge of the state, the track in its colour.
            expectColour(at(gallery.switches[0], QPoint(8, 8)), over(themed(ThemeColorName::switchKnob), ground), 8);
            expectColour(at(gallery.switches[0], QPoint(22, 8)), over(themed(ThemeColorName::switchOffStateBackground), ground), 8);
            expectColour(at(gallery.switches[1], QPoint(20, 8)), over(themed(ThemeColorName::switchKnob), ground), 8);
            expectColour(at(gallery.switches[1], QPoint(6, 8)), over(themed(ThemeColorName::switchOnStateBackground), ground), 8);
            // The displayed state and the real one differ during a drag. The picture shows the
            // switch as on, while isOn() changes only when the mouse button is released.
            EXPECT_TRUE(gallery.switches[2]->displayedIsOn()); // dragged past the middle, not committed
            EXPECT_FALSE(gallery.switches[2]->isOn());
            // Progress: a quarter filled.
            expectColour(at(gallery.progress, QPoint(25, 2)), over(themed(ThemeColorName::text), ground), 8);
            expectColour(at(gallery.progress, QPoint(150, 2)), over(themed(ThemeColorName::quaternaryText), ground), 8);
        }
    }
}

TEST_F(ControlsTest, ButtonFocusRulesReturnAndTab)
{
    QWidget window;
    auto *first = UIFactory::button({.title = QStringLiteral("First"), .showsFocusBorder = true});
    auto *plain = UIFactory::button({.title = QStringLiteral("Plain")}); // never takes focus
    auto *last = UIFactory::button({.title = QStringLiteral("Last"), .showsFocusBorder = true});
    auto *layout = new QHBoxLayout(&window);
    // Adding a button to the layout of a window makes it a child of that window, which then
    // deletes it. The factory returns the buttons without a parent.
    for (Button *button : {first, plain, last})
        layout->addWidget(button);
    int clicks = 0;
    QObject::connect(first, &QAbstractButton::clicked, [&] { ++clicks; });
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kHangGuardMs));

    first->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(first->isFocused());
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_EQ(clicks, 1);
    // Return with a modifier must pass the button by, so that a shortcut using Shift+Return still
    // works while the button has the focus.
    QTest::keyClick(first, Qt::Key_Return, Qt::ShiftModifier); // not the button's
    EXPECT_EQ(clicks, 1);
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_TRUE(last->isFocused()) << "Tab skips the button that takes no focus";
    QTest::keyClick(last, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(first->isFocused());

    // The spy is set up after the focus has moved back and forth, so it counts just the one change
    // caused by the next line.
    QSignalSpy focusChanges(first, &Button::isFocusedChanged);
    // Taking away the permission drops a focus the button already holds and announces it once, not
    // only future requests.
    first->setAllowsFocusedState(false);
    EXPECT_FALSE(first->isFocused());
    EXPECT_EQ(focusChanges.count(), 1);
    last->setEnabled(false);
    last->setFocus(Qt::OtherFocusReason);
    EXPECT_FALSE(last->isFocused()) << "a disabled button never takes focus";
}

// The size hint is built from parts: the text width rounded up, 20 points of insets, and for an
// image its width with 8 points of spacing if there is a title. The image and title rectangles are
// then computed for bounds passed in, so no window is needed.
TEST_F(ControlsTest, ButtonLayoutFollowsInsetsAlignmentAndCorners)
{
    Button button;
    button.setFont(testFont(13));
    button.setText(QStringLiteral("Save"));
    const QSize hint = button.sizeHint();
    const QFontMetricsF metrics(testFont(13));
    EXPECT_EQ(hint.width(), int(std::ceil(metrics.horizontalAdvance(QStringLiteral("Save")))) + 20);
    button.setImage(QImage(QSize(16, 16), QImage::Format_ARGB32));
    // With a title the image adds 8 + 16 points to the hint. Once the title is removed, the 8
    // points go with it and 16 + 20 = 36 remain.
    EXPECT_EQ(button.sizeHint().width(), hint.width() + 8 + 16); // image spacing only beside a title
    button.setText(QString());
    // Without a title the image is placed freely: in 100 by 40 bounds, x is (100 - 16) / 2 = 42,
    // and y is (40 - 16) / 2 = 12 less the one point, so 11.
    EXPECT_EQ(button.sizeHint().width(), 16 + 20);
    // Without a title the image is centred in the bounds, one point up, whatever the insets.
    EXPECT_EQ(button.imageRect(QRectF(0, 0, 100, 40)), QRectF(42, 11, 16, 16));
    button.setText(QStringLiteral("Save"));
    button.setAlignment(Qt::AlignHCenter);
    const QRectF title = button.titleRect(QRectF(0, 0, 200, 40));
    EXPECT_EQ(title.x(), std::round(title.x())); // centred on whole points
    // A radius above half the height is capped; an empty corner list is a plain rectangle.
    button.setCornerRadius(100);
    // A radius of 100 in a shape 40 high is held at 20. The middle of the top edge is then still
    // inside while the corner is cut; without the limit the curves would overlap.
    EXPECT_TRUE(button.shapePath(QRectF(0, 0, 100, 40)).contains(QPointF(50, 0.5)));
    EXPECT_FALSE(button.shapePath(QRectF(0, 0, 100, 40)).contains(QPointF(1, 1)));
    // The radius is still 100 here. The list decides which corners use it, so an empty list gives
    // square corners whatever the radius.
    button.setRoundedCorners(QList<RectCorner>{});
    EXPECT_TRUE(button.shapePath(QRectF(0, 0, 100, 40)).contains(QPointF(0.5, 0.5)));
    button.setRoundedCorners(QList<RectCorner>{RectCorner::topLeading});
    EXPECT_FALSE(button.shapePath(QRectF(0, 0, 100, 40)).contains(QPointF(0.5, 0.5)));
    // Only the corner named in the list is rounded; the one below it stays square.
    EXPECT_TRUE(button.shapePath(QRectF(0, 0, 100, 40)).contains(QPointF(0.5, 39.5)));
}

// Both controls tell a change by the user from a change by the program: clicks and keys are
// reported, plain setters are silent. The counters run on through the whole test, so the order of
// the steps matters.
TEST_F(ControlsTest, CheckboxAndSwitchAnswerClicksAndKeys)
{
    QWidget window;
    auto *checkbox = new Checkbox(QStringLiteral("Send summary"), Checkbox::State::mixed, &window);
    checkbox->setGeometry(10, 10, 200, 14);
    auto *toggle = new Switch(false, &window);
    toggle->setGeometry(10, 40, 28, 16);
    window.resize(240, 80);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kHangGuardMs));

    QList<Checkbox::State> changes;
    checkbox->stateChanged = [&](Checkbox::State state) { changes << state; };
    int observed = 0;
    // Passing true asks for one call at once, so the count is 1 before anything has changed. The
    // token keeps the observation going; cancelling it below ends the calls.
    AnyCancellable token = checkbox->observe(true, [&](Checkbox &) { ++observed; });
    EXPECT_EQ(observed, 1);
    // A click on a mixed box checks it.
    QTest::mouseClick(checkbox, Qt::LeftButton, {}, QPoint(7, 7));
    EXPECT_EQ(checkbox->state(), Checkbox::State::on);
    EXPECT_EQ(observed, 2);
    // A press beyond the title's end is outside the click band.
    QTest::mouseClick(checkbox, Qt::LeftButton, {}, QPoint(195, 7));
    // The checkbox is 200 points wide, but only the box and its title react. The click at x = 195
    // hits the empty rest and leaves the state as it was.
    EXPECT_EQ(checkbox->state(), Checkbox::State::on);
    checkbox->setFocus(Qt::TabFocusReason);
    QTest::keyClick(checkbox, Qt::Key_Space);
    EXPECT_EQ(checkbox->state(), Checkbox::State::off);
    // With a modifier the key is not the checkbox's, so the state stays off.
    QTest::keyClick(checkbox, Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_EQ(checkbox->state(), Checkbox::State::off);
    checkbox->setState(Checkbox::State::off, true); // the same state: nothing
    // Two entries: the click gave on and the first space bar gave off. The click beyond the title,
    // Shift+Space and setting the same state added none.
    EXPECT_EQ(changes, (QList{Checkbox::State::on, Checkbox::State::off}));
    checkbox->setState(Checkbox::State::on); // code: no observers
    // The count of 3 is made up of the call on registering, the click and the space bar. The
    // setter above changed the state without adding to it.
    EXPECT_EQ(observed, 3);
    token.cancel();
    QTest::keyClick(checkbox, Qt::Key_Return);
    EXPECT_EQ(observed, 3);
    // Return has switched the box off again. Its tick and background fade away, so the time is
    // moved on before both are expected to be exactly 0.
    scheduler.advance(1.0);
    EXPECT_EQ(CheckboxTestPeer::tickOpacity(*checkbox), 0);
    EXPECT_EQ(CheckboxTestPeer::backgroundAlpha(*checkbox), 0);

    int reports = 0;
    toggle->onSwitchChange = [&](Switch &) { ++reports; };
    toggle->setOn(true); // code: silent
    EXPECT_EQ(reports, 0);
    // The setter has left the switch on without a report, so this click turns it off and gives the
    // first one.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(14, 8));
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(reports, 1);
    // A drag that flips and comes back reports nothing.
    QTest::mousePress(toggle, Qt::LeftButton, {}, QPoint(4, 8));
    // The drag runs from x = 4 to 20 and back to 6. At 20 the switch looks on; the state is
    // decided at the release, and there it equals the state before the press.
    QMouseEvent right(QEvent::MouseMove, QPointF(20, 8), QPointF(20, 8), toggle->mapToGlobal(QPointF(20, 8)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(toggle, &right);
    EXPECT_TRUE(toggle->displayedIsOn());
    QMouseEvent back(QEvent::MouseMove, QPointF(6, 8), QPointF(6, 8), toggle->mapToGlobal(QPointF(6, 8)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(toggle, &back);
    QTest::mouseRelease(toggle, Qt::LeftButton, {}, QPoint(6, 8));
    EXPECT_FALSE(toggle->isOn());
    // Still 1, because a report stands for a changed state, not for a finished drag.
    EXPECT_EQ(reports, 1);
    toggle->setFocus(Qt::TabFocusReason);
    QTest::keyClick(toggle, Qt::Key_Return);
    EXPECT_TRUE(toggle->isOn());
    QTest::keyClick(toggle, Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_TRUE(toggle->isOn());
    // Return gave the second report. Shift+Space left the switch alone and gave none.
    EXPECT_EQ(reports, 2);
}

// A paste passes through several steps: line breaks become spaces, the length limit is applied,
// and the handler is asked about the text that would result. Typing skips the paste limit but is
// still put to the handler.
TEST_F(ControlsTest, SingleLineFieldsTurnLineBreaksIntoSpacesAndLimitPastes)
{
    QWidget window;
    auto *field = UIFactory::inputTextField(true);
    field->setParent(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kHangGuardMs));
    field->setFocus();
    QStringList proposed;
    // Keeps the texts it is asked about and allows them. What it is given is the whole text after
    // the change, not just the inserted part.
    field->shouldChangeHandler = [&](SingleLineTextField &, const QString &text, bool) {
        proposed << text;
        return true;
    };
    QGuiApplication::clipboard()->setText(QStringLiteral("two\nwords"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("two words"));
    EXPECT_EQ(proposed, QStringList{QStringLiteral("two words")}); // never asked about the line break
    field->setPasteMaxCharactersCount(3);
    QGuiApplication::clipboard()->setText(QStringLiteral("four"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    // "four" has four characters and the limit is three. The paste is refused as a whole and not
    // shortened to "fou".
    EXPECT_EQ(field->text(), QStringLiteral("two words"));
    QTest::keyClick(field, Qt::Key_X);
    EXPECT_EQ(field->text(), QStringLiteral("two wordsx"));
    // The field now holds "two wordsx", ten characters. One more makes eleven, so the handler
    // refuses it and the text stays.
    field->shouldChangeHandler = [](SingleLineTextField &, const QString &text, bool) { return text.size() <= 10; };
    QTest::keyClick(field, Qt::Key_Y);
    EXPECT_EQ(field->text(), QStringLiteral("two wordsx"));

    // A secure field is as wide as its bullets; pastes of any length pass.
    SingleLineSecureTextField secure;
    secure.setFont(testFont(13));
    // With this set the size hint follows the content, which is what makes the two widths below
    // comparable.
    secure.setCalculatesHorizontalIntrinsicContentSize(true);
    secure.setText(QStringLiteral("abc"));
    const int three = secure.sizeHint().width();
    secure.setText(QStringLiteral("WWWW"));
    // Going from three characters to four adds exactly one bullet, although W is much wider than
    // the letters before it. The width thus depends on the number of characters and gives nothing
    // away about which ones they are.
    EXPECT_EQ(secure.sizeHint().width() - three, int(std::ceil(QFontMetricsF(testFont(13)).horizontalAdvance(QChar(0x2022)))));
    EXPECT_EQ(secure.echoMode(), QLineEdit::Password);
}

// Keys fall into groups here: typing goes to the field, editing keys are offered to
// specialKeyHandler, and some count as handled whatever it answers. The result of handleKeyPress()
// says whether the key stops there; true keeps it from reaching anything else.
TEST_F(ControlsTest, SpecialKeyHandlerTakesEditingKeysAndSwallowsWhatNobodyHandled)
{
    QWidget window;
    auto *field = new QLineEdit(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kHangGuardMs));
    field->setFocus();
    field->setText(QStringLiteral("abc"));
    // Declared after the window, so it is destroyed first, while the field it refers to still
    // exists.
    TextFieldDelegateHandler handler(field, true, true);

    // Without a special-key handler Ctrl+K neither edits nor opens anything, Return passes.
    QTest::keyClick(field, Qt::Key_Home);
    // The cursor stands at the start. In Qt's line edits Ctrl+K can delete to the end of the line,
    // so if the key got through, the whole text would be gone.
    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("abc"));

    QList<KeyCombination> offered;
    // The handler reads this by reference. It says "not handled" for most of the test and changes
    // its answer near the end.
    bool answer = false;
    handler.specialKeyHandler = [&](QLineEdit &, const KeyCombination &key, bool) {
        offered << key;
        return answer;
    };
    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(offered.last(), KeyCombination::commandK());
    QTest::keyClick(field, Qt::Key_D); // typing is the field's
    EXPECT_EQ(field->text(), QStringLiteral("dabc"));
    // Still 1: the letter went into the field at the cursor, giving "dabc", and the handler was
    // not asked.
    EXPECT_EQ(offered.size(), 1);
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(offered.last(), KeyCombination::downArrow());
    // Alt+Up is handled without asking and without moving.
    const int position = field->cursorPosition();
    QTest::keyClick(field, Qt::Key_Up, Qt::AltModifier);
    // The count of 2 comes from Ctrl+K and the Down key. Alt+Up is absent from it.
    EXPECT_EQ(offered.size(), 2);
    EXPECT_EQ(field->cursorPosition(), position);
    // Ctrl+. counts as handled though the handler says no.
    EXPECT_TRUE(handler.handleKeyPress(QKeyEvent(QEvent::KeyPress, Qt::Key_Period, Qt::ControlModifier, QStringLiteral("."))));
    // The answer is still false, yet Return counts as handled, so it cannot go on and trigger
    // something outside the field. Tab is held back in the same way; Shift+Tab is let through, so
    // the focus can still move backwards.
    EXPECT_TRUE(handler.handleKeyPress(QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"))));
    EXPECT_TRUE(handler.handleKeyPress(QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier)));
    EXPECT_FALSE(handler.handleKeyPress(QKeyEvent(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier)));
    // Vim style: Super+H moves back one character.
    NavigationCommandStyleSetting::write(PreferencesStore::standard(), NavigationCommandStyle::vim);
    field->setCursorPosition(2);
    QTest::keyClick(field, Qt::Key_H, Qt::MetaModifier);
    EXPECT_EQ(field->cursorPosition(), 1);
    // Now the handler's own yes decides: Escape is reported as handled because it was taken.
    answer = true;
    handler.preventUnhandledTab = false;
    EXPECT_TRUE(handler.handleKeyPress(QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier)));
}

// The loading line fades in over 0.3 s; stopped, it fades out over 0.4 s after a short sweep and over
// 0.2 s after a long one. Under reduced motion it is there and gone at once.
TEST_F(ControlsTest, TheLoadingLineFadesOutFasterAfterALongSweep)
{
    // One stop of the line: how long it ran before it was stopped, and how long the fade-out
    // should then take.
    struct Case
    {
        double sweptFor;
        double fadeOut;
    };
    for (const auto &[sweptFor, fadeOut] : {Case{0.3, 0.4}, Case{2.0, 0.2}}) {
        SCOPED_TRACE(testing::Message() << "stopped after " << sweptFor << " s");
        LineLoadingIndicator line;
        line.resize(300, 2);
        line.startAnimating();
        EXPECT_DOUBLE_EQ(LineLoadingIndicatorTestPeer::bandOpacity(line), 0) << "the band starts invisible";
        scheduler.advance(0.15);
        // The limits 0.2 and 0.8 are wide on purpose. They show that the band is on its way
        // without fixing the shape of the curve.
        EXPECT_GT(LineLoadingIndicatorTestPeer::bandOpacity(line), 0.2) << "half way through its fade-in the band shows";
        EXPECT_LT(LineLoadingIndicatorTestPeer::bandOpacity(line), 0.8) << "half way through its fade-in the band is faint";
        // The first 0.15 s are already spent, so the rest is added. In the short case 0.15 + 0.15
        // = 0.3 s, exactly the end of the fade-in.
        scheduler.advance(sweptFor - 0.15);
        EXPECT_DOUBLE_EQ(LineLoadingIndicatorTestPeer::bandOpacity(line), 1) << "the fade-in ends within 0.3 s";
        line.stopAnimating();
        scheduler.advance(fadeOut / 2);
        EXPECT_GT(LineLoadingIndicatorTestPeer::bandOpacity(line), 0.2) << "half way through the fade-out of " << fadeOut << " s";
        EXPECT_LT(LineLoadingIndicatorTestPeer::bandOpacity(line), 0.8) << "half way through the fade-out of " << fadeOut << " s";
        // One frame of 1/60 s more than the second half, so the final step is not missed through
        // rounding of the times.
        scheduler.advance(fadeOut / 2 + 1.0 / 60);
        EXPECT_DOUBLE_EQ(LineLoadingIndicatorTestPeer::bandOpacity(line), 0) << "the fade-out ends after " << fadeOut << " s";
        EXPECT_FALSE(LineLoadingIndicatorTestPeer::isSweeping(line)) << "the sweep is removed once faded out";
    }
    // No time is moved on between the calls and the checks below, so the band has to appear and
    // vanish within startAnimating() and stopAnimating() themselves.
    appearance.setReducedMotion(true);
    LineLoadingIndicator line;
    line.resize(300, 2);
    line.startAnimating();
    EXPECT_DOUBLE_EQ(LineLoadingIndicatorTestPeer::bandOpacity(line), 1) << "reduced motion shows the band at once";
    line.stopAnimating();
    EXPECT_DOUBLE_EQ(LineLoadingIndicatorTestPeer::bandOpacity(line), 0) << "reduced motion hides the band at once";
    appearance.setReducedMotion(false);
}

// The first part deals with work that is still waiting when the state changes: a delayed start,
// and the clean-up after a fade-out. Neither may take effect after a later call has overruled it.
// The second part checks the filled width of the progress bar.
TEST_F(ControlsTest, LoadingLineFadesAndDelayedStartsCanBeCancelled)
{
    LineLoadingIndicator line;
    line.resize(300, 2);
    // The start is due after 0.3 s, but the stop comes at 0.1 s. The second that follows goes well
    // past the planned start, so a start that was not cancelled would show up.
    line.startAnimating(0.3);
    scheduler.advance(0.1);
    line.stopAnimating();
    scheduler.advance(1.0);
    EXPECT_FALSE(LineLoadingIndicatorTestPeer::isSweeping(line)); // nothing ever shown
    line.startAnimating();
    scheduler.advance(0.3);
    EXPECT_DOUBLE_EQ(LineLoadingIndicatorTestPeer::bandOpacity(line), 1);
    // The stop and the new start follow without any time between, so the fade-out's clean-up is
    // still pending. The next second is longer than the longest fade-out of 0.4 s and gives it
    // every chance to run.
    line.stopAnimating();
    line.startAnimating(); // the old clean-up leaves the new sweep alone
    scheduler.advance(1.0);
    EXPECT_TRUE(LineLoadingIndicatorTestPeer::isSweeping(line));
    EXPECT_DOUBLE_EQ(LineLoadingIndicatorTestPeer::bandOpacity(line), 1);
    EXPECT_EQ(line.sweepColor().alphaF() > 0, true);

    LinearProgressIndicator bar;
    bar.resize(200, 20);
    // The width is the share of 200 points, held within the bar: 0.25 gives 50, a value below zero
    // gives 0, and 2.0 gives the full 200 rather than 400.
    for (auto [value, width] : {std::pair{0.25, 50.0}, {-1.0, 0.0}, {2.0, 200.0}}) {
        bar.setCurrentValue(value);
        EXPECT_EQ(bar.progressRect()->width(), width);
    }
    bar.setMaxValue(0);
    // With a largest value of 0 there is no share to compute, so there is no rectangle at all, not
    // an empty one.
    EXPECT_EQ(bar.progressRect(), std::nullopt);
    EXPECT_EQ(bar.sizeHint().height(), 4);
}

// Parts of the view appear when they have content and vanish without it. Their flags are read with
// isVisibleTo(), which asks whether a part would show in its parent and so does not depend on the
// window.
TEST_F(ControlsTest, EmptyStateShowsWhatIsSetAndMovesForTheNavigationBar)
{
    const EmptyState noResults = EmptyState::noResults();
    EXPECT_EQ(noResults.title, std::nullopt);
    EXPECT_EQ(noResults.description, QStringLiteral("No Results"));
    EXPECT_EQ(noResults.display, EmptyState::Display::whenEmpty);

    EmptyStateView view;
    view.resize(800, 600);
    view.show();
    view.setTitleText(QStringLiteral("No meetings yet"));
    view.setDescriptionText(QStringLiteral("Recorded meetings show up here."));
    EXPECT_FALSE(view.actionButton()->isVisibleTo(&view));
    int clicks = 0;
    view.setActionButtonTitle(QStringLiteral("Record"));
    view.setActionButtonHandler([&] { ++clicks; });
    EXPECT_TRUE(view.actionButton()->isVisibleTo(&view));
    view.actionButton()->click();
    EXPECT_EQ(clicks, 1);
    // An empty title hides the button even though its handler is still set. The title decides, not
    // the handler.
    view.setActionButtonTitle(QString());
    EXPECT_FALSE(view.actionButton()->isVisibleTo(&view));
    view.setTitleText(std::nullopt);
    EXPECT_FALSE(view.titleLabel()->isVisibleTo(&view));
    // Taken after the title and the button are gone, because each of them changes the height of
    // the column. The offsets below are measured from this value.
    const int centred = view.column()->geometry().center().y();
    view.setShouldAdjustForNavigationBar(true);
    EXPECT_EQ(view.centerYOffset(), -28); // medium text size
    EXPECT_EQ(view.column()->geometry().center().y(), centred - 28);
    view.setShouldAdjustForNavigationBar(false);
    view.setContentInsetTop(10);
    // The move for the navigation bar has been taken back first, so only the inset is left. It
    // shifts the column by its full 10 points, not by half.
    EXPECT_EQ(view.column()->geometry().center().y(), centred + 10);
    // A description too long for the column wraps to three lines at most.
    // Each line is as tall as the description's font style says (regularText: 18 at medium size).
    InternalLabel *description = view.descriptionLabel();
    description->setStringValue(QStringLiteral("Recorded meetings show up here. ").repeated(8));
    // The repeated text has 8 * 32 = 256 characters, more than three lines hold at either width.
    // The height stops at 3 * 18 = 54 in both cases.
    EXPECT_EQ(description->heightForWidth(400), 3 * 18);
    EXPECT_EQ(description->heightForWidth(120), 3 * 18);
}

// The sizes are worked out a second time from the font's metrics and the style's line height, and
// then compared with the label. This covers lines taller than the font's own, lines shorter than
// it, and styles without a line height.
TEST_F(ControlsTest, ALabelSetsItsLinesAsItsFontStyleSays)
{
    using N = ThemeFontStyleName;
    struct Case
    {
        ThemeFontStyleName style;
        TextSize size;
        std::optional<double> lineHeight; // the style's line height (none: the font's own)
        std::optional<double> letterSpacing;
    };
    const Case cases[] = {
            {N::regularText, TextSize::medium, 18, 0.1},
            {N::regularText, TextSize::large, 19, 0.15},
            {N::title2Medium, TextSize::medium, 14, 0.1}, // shorter than the 17-pixel font's own line
            {N::title3Emphasized, TextSize::medium, std::nullopt, 0.1},
            {N::mono, TextSize::small, 13, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style.rawValue.toStdString() + " at text size " + std::to_string(int(c.size)));
        TextSizeSetting::setCurrent(c.size);
        // The factory returns a label without a parent, so the pointer on the next line takes it
        // over and frees it at the end of the round.
        InternalLabel *label = UIFactory::label({.fontStyleName = c.style, .isMultiline = true});
        std::unique_ptr<InternalLabel> owner(label);
        label->setStringValue(QStringLiteral("Hxg"));
        const QFont font = label->font();
        if (c.letterSpacing) {
            EXPECT_EQ(font.letterSpacingType(), QFont::AbsoluteSpacing);
            EXPECT_NEAR(font.letterSpacing(), *c.letterSpacing, 1.0 / 64); // fonts keep 1/64 pixel
        } else {
            // A style without letter spacing may leave the font's spacing untouched or set it to
            // zero; both look the same.
            EXPECT_TRUE(font.letterSpacingType() != QFont::AbsoluteSpacing || font.letterSpacing() == 0);
        }
        const QFontMetricsF metrics(font);
        // The exact line height is used for the differences. A style without its own line height
        // takes the whole-number metrics instead, two lines below, because that is what the label
        // uses then.
        const double natural = metrics.lineSpacing();
        const double lineHeight = c.lineHeight.value_or(QFontMetrics(font).lineSpacing());
        // A line shorter than the font's own grows the label by the overhang above and below.
        const double overhang = c.lineHeight ? std::max(0.0, (natural - lineHeight) / 2) : 0.0;
        // Example with a line height of 14 and a font line of 18: the overhang is (18 - 14) / 2 =
        // 2 at the top and at the bottom, so one line needs 14 + 4 = 18 and two need 28 + 4 = 32.
        // The tiny amount taken off keeps a rounding error from lifting an exact whole number to
        // the next one.
        const auto heightOf = [&](int lines) { return int(std::ceil(lines * lineHeight + 2 * overhang - 1e-6)); };
        EXPECT_EQ(label->sizeHint().height(), heightOf(1));
        label->setStringValue(QStringLiteral("word ").repeated(40));
        const int wrapped = label->heightForWidth(60);
        // The number of lines is worked back from the height, since it depends on where the text
        // breaks. Computing the height again from that number shows that nothing is left over: one
        // overhang pair per label, not one per line.
        const int lines = int(std::lround((wrapped - 2 * overhang) / lineHeight));
        EXPECT_GT(lines, 2);
        EXPECT_EQ(wrapped, heightOf(lines)) << lines << " lines of " << lineHeight;
        // The text keeps the middle of its line: the first baseline is half the difference of
        // the two line heights below the font's ascent, rounded away from zero.
        const double expected = c.lineHeight ? std::round((lineHeight - natural) / 2 + metrics.ascent() + overhang)
                                             : QFontMetrics(font).ascent();
        EXPECT_DOUBLE_EQ(label->firstBaselineOffsetFromTop(), expected);
        // Without text there is no line to centre, so the baseline is the font's plain ascent,
        // without the shift for the line height.
        label->setStringValue(QString());
        EXPECT_DOUBLE_EQ(label->firstBaselineOffsetFromTop(), QFontMetrics(font).ascent()) << "an empty label";
    }
    TextSizeSetting::setCurrent(TextSize::medium);

    // A label that is not text-size aware stays at the medium column.
    InternalLabel fixed;
    fixed.setUsesPreferredTextSize(false);
    fixed.setFontStyleName(N::regularText);
    TextSizeSetting::setCurrent(TextSize::large);
    // The text size has changed after the label was set up, so the label is told to read the theme
    // again. It must still come out at 18, the medium value, and not at the 19 of the large size.
    fixed.adoptCurrentTheme();
    EXPECT_EQ(fixed.sizeHint().height(), 18);
    TextSizeSetting::setCurrent(TextSize::medium);
    // Without a font style the label keeps its font's own line.
    fixed.setFontStyleName(std::nullopt);
    // The style's line height must go together with the style; a remaining 18 would show here if
    // the font's own line differs.
    EXPECT_EQ(fixed.sizeHint().height(), QFontMetrics(fixed.font()).lineSpacing());
}

// The number the label reports is compared with the pixels it paints. Capitals are used since they
// have nothing below the baseline, so the lowest dark row of a line marks it.
TEST_F(ControlsTest, ALabelPaintsItsTextAtTheFirstBaselineItReports)
{
    // Black capitals: their lowest ink sits on the baseline, each line one line height on.
    for (const auto &style :
         {ThemeFontStyleName::regularText, ThemeFontStyleName::title2Medium, ThemeFontStyleName::title3Emphasized}) {
        SCOPED_TRACE(style.rawValue.toStdString());
        InternalLabel *label = UIFactory::label({.fontStyleName = style, .isMultiline = true});
        std::unique_ptr<InternalLabel> owner(label);
        label->setTextColor(Qt::black);
        label->setStringValue(QStringLiteral("HHHH HHHH"));
        // Wide enough for one group of four letters with 4 points to spare, too narrow for both,
        // so the text breaks at the blank into exactly two lines.
        const int width = QFontMetrics(label->font()).horizontalAdvance(QStringLiteral("HHHH")) + 4;
        label->setGeometry(0, 0, width, label->heightForWidth(width));
        const QImage image = render(*label, QStringLiteral("controls-label-lines-") + style.rawValue);
        QList<int> bottoms; // the last inked row of each run of inked rows
        bool inked = false;
        // Goes down the picture row by row. A line of text ends where a row without ink follows
        // one with ink. The magenta ground, with full red and blue, has a grey value of 127, well
        // above the limit of 64 for ink.
        for (int y = 0; y < image.height(); ++y) {
            bool row = false;
            for (int x = 0; x < image.width() && !row; ++x)
                row = qGray(image.pixel(x, y)) < 64; // the ground is magenta
            if (inked && !row)
                bottoms.append(y - 1);
            inked = row;
        }
        // Ink that reaches the last row has no empty row after it, so its end is added here.
        if (inked)
            bottoms.append(image.height() - 1);
        ASSERT_EQ(bottoms.size(), 2) << "two lines of capitals";
        const int baseline = int(label->firstBaselineOffsetFromTop());
        // The baseline is the boundary below the letters, so the last inked row is the one above
        // it, baseline - 1. One pixel either way is allowed for smoothing.
        EXPECT_NEAR(bottoms[0], baseline - 1, 1)
                << "first line's ink ends at " << bottoms[0] << ", baseline " << baseline;
        // The difference between two lines and one is a single line height. Any overhang is
        // contained once in both heights and cancels out, so this works for the short lines of
        // title2Medium too.
        const int pitch = label->heightForWidth(width) - label->sizeHint().height();
        EXPECT_NEAR(bottoms[1] - bottoms[0], pitch, 1) << "one line height apart";
        // Nothing of the letters is cut: the bottom row carries no ink.
        EXPECT_LT(bottoms[1], image.height() - 1) << "the last line reaches the bottom edge";
    }
}

// The last argument of the two setters says whether the button's tooltip should name the
// combination. It has no bearing on the shortcut itself: both buttons answer their keys, with or
// without the tooltip.
TEST_F(ControlsTest, EmptyStateButtonsAnswerTheirKeyCombinations)
{
    EmptyStateView view;
    view.resize(800, 600);
    int primary = 0;
    int secondary = 0;
    view.setActionButtonTitle(QStringLiteral("Record"));
    view.setActionButtonHandler([&] { ++primary; });
    view.setSecondaryActionTitle(QStringLiteral("Import"));
    view.setSecondaryActionHandler([&] { ++secondary; });
    view.setActionButtonKeyCombination(KeyCombination::commandN(), false);
    view.setSecondaryActionButtonKeyCombination(KeyCombination::commandO(), true);
    EXPECT_FALSE(Tooltip::tooltip(view.actionButton())) << "no tooltip was asked for the primary button";
    const auto tooltip = Tooltip::tooltip(view.secondaryActionButton());
    ASSERT_TRUE(tooltip) << "the secondary button names its combination";
    // The tooltip is compared with one made directly from the combination, so the test does not
    // repeat how it is written.
    EXPECT_EQ(tooltip->plainText(), Tooltip(KeyCombination::commandO()).plainText());

    view.show();
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view, kHangGuardMs));
    // A shortcut clicks its button with the click's short animation.
    QTest::keyClick(&view, Qt::Key_N, Qt::ControlModifier);
    // The click comes after a short animation in real time, so the event loop has to run; moving
    // the scheduler on would not bring it about.
    EXPECT_TRUE(QTest::qWaitFor([&] { return primary == 1; }, kHangGuardMs)) << "Ctrl+N clicks the primary button";
    QTest::keyClick(&view, Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return secondary == 1; }, kHangGuardMs)) << "Ctrl+O clicks the secondary button";
    EXPECT_EQ(primary, 1) << "Ctrl+O is not the primary button's combination";
}

// One dropdown goes through its whole life: no model, a model without a choice, a choice made in
// the menu, one made by the program, a new model, and no model again. Each step builds on the
// selection left by the one before.
TEST_F(ControlsTest, DropdownShowsTheChoiceOpensTheMenuAndFollowsTheModel)
{
    const auto item = [](QString id, QString title) {
        // The item's own action does nothing. That the dropdown still changes when it is performed
        // shows that the model takes note of it by itself.
        return MenuItem::create({.id = id, .title = title, .action = MenuItem::Execute{[] {}}});
    };
    const QList<std::shared_ptr<MenuItem>> items{item(QStringLiteral("en"), QStringLiteral("English")),
                                                 item(QStringLiteral("de"), QStringLiteral("German"))};
    QWidget window;
    window.resize(320, 240);
    auto *dropdown = new DropdownControl(&window);
    dropdown->setGeometry(10, 10, 200, 56);
    EXPECT_EQ(dropdown->text(), QStringLiteral("\u2013")); // no model: a dash, disabled
    EXPECT_FALSE(dropdown->isEnabled());
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kHangGuardMs));

    auto model = std::make_shared<DropdownModel>(MenuModel::create(items), nullptr);
    int announced = 0;
    QObject::connect(model.get(), &DropdownModel::selectedItemIdChanged, [&] { ++announced; });
    dropdown->setModel(model);
    EXPECT_EQ(dropdown->text(), QStringLiteral("English")); // the first item when nothing was chosen
    EXPECT_TRUE(dropdown->isEnabled());
    QList<bool> shown;
    dropdown->isPopoverShownChangeHandler = [&](bool isShown) { shown << isShown; };
    dropdown->setFocus();
    QTest::keyClick(dropdown, Qt::Key_Space);
    ASSERT_TRUE(dropdown->isPopoverShown());
    // The list opens with an animation; moving the time on makes the two pictures show it fully
    // open.
    scheduler.advance(1.0);
    render(window, QStringLiteral("controls-dropdown-open"), 2);
    // The popover may have no window, so the picture of the list is taken only if there is one.
    if (QWidget *list = dropdown->popover()->popoverWindow())
        render(*list, QStringLiteral("controls-dropdown-list"), 2);
    EXPECT_EQ(dropdown->chevronColorName(), ThemeColorName::text);

    // Stands for a click on the menu row. The model takes "de" as its choice, the control shows
    // the new title and the list closes.
    items[1]->performAction();
    scheduler.advance(1.0);
    EXPECT_EQ(model->selectedItemId(), QStringLiteral("de"));
    EXPECT_EQ(dropdown->text(), QStringLiteral("German"));
    EXPECT_FALSE(dropdown->isPopoverShown());
    // One opening and one closing. A second report of the same state would make the list longer.
    EXPECT_EQ(shown, (QList<bool>{true, false}));
    // Whoever changes the model, the control follows.
    model->titleFormatter = [](const MenuItem &chosen) -> QString { return QStringLiteral("Language: ") + chosen.title(); };
    model->setSelectedItem(items[0]);
    EXPECT_EQ(dropdown->text(), QStringLiteral("Language: English"));
    EXPECT_GE(announced, 2);
    // A new model without a choice keeps the previous choice's id when it has that item.
    auto next = std::make_shared<DropdownModel>(MenuModel::create({item(QStringLiteral("fr"), QStringLiteral("French")), item(QStringLiteral("en"), QStringLiteral("English (UK)"))}), nullptr);
    dropdown->setModel(next);
    // The previous choice was "en", and the new model has an item with that id in second place. It
    // is chosen over the first item, "French", and shown with its new title.
    EXPECT_EQ(dropdown->text(), QStringLiteral("English (UK)"));
    dropdown->setModel(nullptr);
    EXPECT_FALSE(dropdown->isEnabled());
}

// The row marked in the menu has to match the model each time the list opens, whether the last
// choice came from the menu or from the program.
TEST_F(ControlsTest, ADropdownOpensOnItsCurrentChoice)
{
    const auto item = [](QString id, QString title) {
        return MenuItem::create({.id = id, .title = title, .action = MenuItem::Execute{[] {}}});
    };
    const QList<std::shared_ptr<MenuItem>> items{item(QStringLiteral("en"), QStringLiteral("English")),
                                                 item(QStringLiteral("de"), QStringLiteral("German")),
                                                 item(QStringLiteral("fr"), QStringLiteral("French"))};
    QWidget window;
    DropdownControl *dropdown = dropdownInActiveWindow(window);
    ASSERT_NE(dropdown, nullptr);
    auto model = std::make_shared<DropdownModel>(MenuModel::create(items), items[0]);
    dropdown->setModel(model);
    // Opens the list with the space bar and returns the id of its marked row. No value comes back
    // if the list did not open or does not show a menu, so both cases fail the comparison at the
    // caller.
    const auto open = [&]() -> std::optional<QString> {
        dropdown->setFocus();
        QTest::keyClick(dropdown, Qt::Key_Space);
        scheduler.advance(1.0);
        if (!dropdown->isPopoverShown())
            return std::nullopt;
        EXPECT_TRUE(dropdown->popover()->shouldBlockMouseEventsOutsidePopoverWindow());
        const auto menu = std::dynamic_pointer_cast<MenuViewController>(dropdown->popover()->contentViewController());
        return menu ? menu->topViewController()->selectedItemId() : std::nullopt;
    };
    // Also works when a choice has already closed the list. The second that follows lets the
    // closing animation finish, so that the next opening starts from rest.
    const auto close = [&] {
        if (dropdown->isPopoverShown())
            dropdown->popover()->close();
        scheduler.advance(1.0);
    };

    EXPECT_EQ(open(), QStringLiteral("en"));
    // Performing the item closes the list by itself, so close() is not needed before the next
    // opening.
    items[2]->performAction(); // chosen in the menu
    scheduler.advance(1.0);
    ASSERT_EQ(model->selectedItemId(), QStringLiteral("fr"));
    EXPECT_EQ(open(), QStringLiteral("fr"));
    close();
    model->setSelectedItem(items[1]); // chosen by the program
    EXPECT_EQ(open(), QStringLiteral("de"));
    close();
}

// The model is exchanged while its list is on screen. The list has to stay open with the same
// controller and show the new items, and a choice made there must reach the new model.
TEST_F(ControlsTest, AnOpenListShowsTheMenuOfANewModel)
{
    const auto item
            = [](QString id) { return MenuItem::create({.id = id, .title = id, .action = MenuItem::Execute{[] {}}}); };
    QWidget window;
    DropdownControl *dropdown = dropdownInActiveWindow(window);
    ASSERT_NE(dropdown, nullptr);
    dropdown->setModel(std::make_shared<DropdownModel>(
            MenuModel::create({item(QStringLiteral("en")), item(QStringLiteral("de"))}), nullptr));
    dropdown->showDropdownList();
    scheduler.advance(1.0);
    ASSERT_TRUE(dropdown->isPopoverShown());
    // The controller is fetched before the exchange and used again after it. If the dropdown made
    // a new one, the checks below would look at the old and fail.
    const auto menu = std::dynamic_pointer_cast<MenuViewController>(dropdown->popover()->contentViewController());
    ASSERT_NE(menu, nullptr);

    const QList<std::shared_ptr<MenuItem>> replacement{item(QStringLiteral("fr")), item(QStringLiteral("it"))};
    auto next = std::make_shared<DropdownModel>(MenuModel::create(replacement), nullptr);
    dropdown->setModel(next);
    scheduler.advance(1.0);
    ASSERT_TRUE(dropdown->isPopoverShown()) << "a new model leaves the list open";
    EXPECT_EQ(menu->model(), next->menuModel()) << "the open list shows the new model's menu";
    // The rows are the new menu's, also after the text size has changed under them.
    for (const TextSize size : {TextSize::large, TextSize::small, TextSize::medium}) {
        // A change of text size makes the rows anew, and rows rebuilt from a remembered old menu
        // would come back here. The loop ends at medium, the size used by the other checks.
        TextSizeSetting::setCurrent(size);
        scheduler.advance(1.0);
    }
    if (QWidget *list = dropdown->popover()->popoverWindow())
        render(*list, QStringLiteral("controls-dropdown-new-model"), 2);
    // selectItem() tells by its result whether a row with that id exists, which makes it a test of
    // what the list really contains.
    EXPECT_FALSE(menu->topViewController()->selectItem(QStringLiteral("de"))) << "the old menu's rows are gone";
    EXPECT_TRUE(menu->topViewController()->selectItem(QStringLiteral("it"))) << "the new menu's rows are shown";
    replacement[1]->performAction();
    scheduler.advance(1.0);
    EXPECT_EQ(next->selectedItemId(), QStringLiteral("it")) << "an item of the new menu is chosen";
    EXPECT_FALSE(dropdown->isPopoverShown());
}

// The keys change the selection of the closed control directly. The none item stands before the
// first item, the selection stops at both ends instead of going round, and choosing none calls its
// handler.
TEST_F(ControlsTest, ArrowKeysChooseTheNeighbourItemAndDeleteChoosesNoneWithoutOpeningTheList)
{
    const auto item = [](QString id, QString title) {
        return MenuItem::create({.id = id, .title = title, .action = MenuItem::Execute{[] {}}});
    };
    const QList<std::shared_ptr<MenuItem>> items{item(QStringLiteral("en"), QStringLiteral("English")),
                                                 item(QStringLiteral("de"), QStringLiteral("German"))};
    int noneChosen = 0;
    QWidget window;
    DropdownControl *dropdown = dropdownInActiveWindow(window);
    ASSERT_NE(dropdown, nullptr);
    auto model = std::make_shared<DropdownModel>(MenuModel::create(items), nullptr, DropdownModel::NoSelectionItem{
                                                              .title = QStringLiteral("None"), .handler = [&] { ++noneChosen; }});
    dropdown->setModel(model);
    dropdown->setFocus();
    const QString none = DropdownModel::noSelectionItemId;
    // Falling back to none when the model is made does not run the handler: the first step below
    // expects a count of 1, not 2.
    ASSERT_EQ(model->selectedItemId(), none); // without a choice the none item is chosen

    // A key, the selection expected after it, and how often the none item has been chosen since
    // the start. The count runs on and is not set back between steps.
    struct Step
    {
        Qt::Key key;
        QString chosen;
        int noneChosen;
    };
    const Step steps[] = {
        {Qt::Key_Up, none, 1},                      // nothing before the none item: it runs again
        {Qt::Key_Down, QStringLiteral("en"), 1},    // from the none item, the first item
        {Qt::Key_Down, QStringLiteral("de"), 1},    // across to the next item
        {Qt::Key_Down, QStringLiteral("de"), 1},    // the last item stays
        {Qt::Key_Up, QStringLiteral("en"), 1},      // back to the one before
        {Qt::Key_Up, none, 2},                      // before the first item: the none item
        {Qt::Key_Down, QStringLiteral("en"), 2},
        {Qt::Key_Backspace, none, 3},               // delete chooses none at once
    };
    for (const Step &step : steps) {
        QTest::keyClick(dropdown, step.key);
        scheduler.advance(1.0);
        // The steps depend on each other, so after one failure the later ones may fail too; the
        // name of the key in the message helps to find the first.
        EXPECT_EQ(model->selectedItemId(), std::optional(step.chosen)) << QKeySequence(step.key).toString().toStdString();
        EXPECT_EQ(noneChosen, step.noneChosen) << QKeySequence(step.key).toString().toStdString();
        EXPECT_FALSE(dropdown->isPopoverShown());
    }
    EXPECT_EQ(dropdown->text(), QStringLiteral("None"));

    // A disabled control swallows the keys.
    model->setSelectedItem(items[0]);
    // The model can still be changed by the program, as above; it is the keys that have no effect.
    // With the control enabled, Down would go from "en" to "de".
    dropdown->setEnabled(false);
    QTest::keyClick(dropdown, Qt::Key_Down);
    EXPECT_EQ(model->selectedItemId(), QStringLiteral("en"));
}

// Works on the model alone, without a control: how the first selection is found, what happens when
// the none item is exchanged, and how the list of recent choices is kept.
TEST_F(ControlsTest, DropdownModelsMadeByIdOrItemsAndTheirNoneAndAdditionalItems)
{
    const auto item
            = [](QString id) { return MenuItem::create({.id = id, .title = id, .action = MenuItem::Execute{[] {}}}); };
    const QList<std::shared_ptr<MenuItem>> items{item(QStringLiteral("en")), item(QStringLiteral("de")),
                                                 item(QStringLiteral("fr"))};
    const DropdownModel::NoSelectionItem noChoice{.title = QStringLiteral("None")};
    const QString none = DropdownModel::noSelectionItemId;

    // By id: a match is chosen; an absent or unknown id falls back to the none item, if any.
    struct ByIdCase
    {
        // No id and an unknown id are separate cases that end the same way. Without a none item an
        // unknown id leaves the model without a selection; the first item is not put in its place.
        std::optional<QString> id;
        bool withNoneItem;
        std::optional<QString> chosen;
    };
    const ByIdCase byId[] = {
            {QStringLiteral("de"), false, QStringLiteral("de")},
            {QStringLiteral("de"), true, QStringLiteral("de")},
            {std::nullopt, true, none},
            {QStringLiteral("xx"), true, none},
            {QStringLiteral("xx"), false, std::nullopt},
    };
    for (const ByIdCase &c : byId) {
        const auto model = DropdownModel::withSelectedItemId(MenuModel::create(items), c.id,
                                                             c.withNoneItem ? std::optional(noChoice) : std::nullopt);
        EXPECT_EQ(model->selectedItemId(), c.chosen) << c.id.value_or(QStringLiteral("<none>")).toStdString();
    }

    // From items: one section "items" with the chosen item highlighted at first.
    const auto fromItems = DropdownModel::withItems(items, items[2]);
    ASSERT_EQ(fromItems->menuModel()->sections().size(), 1);
    EXPECT_EQ(fromItems->menuModel()->sections().first().id, QStringLiteral("items"));
    EXPECT_EQ(fromItems->menuModel()->sections().first().items, items);
    // The menu starts on the chosen item, so the highlight and the selection agree from the
    // beginning.
    EXPECT_EQ(fromItems->menuModel()->initiallyHighlightedItemId(), QStringLiteral("fr"));
    EXPECT_EQ(fromItems->selectedItem(), items[2]);

    // A new none item takes the place of the old one as the selection, never of another item.
    const auto withNone = DropdownModel::withSelectedItemId(MenuModel::create(items), std::nullopt, noChoice);
    int announced = 0;
    QObject::connect(withNone.get(), &DropdownModel::selectedItemIdChanged, [&] { ++announced; });
    const auto replacement = item(none);
    // The replacement has the same id as the old none item, but it is another object. The
    // selection has to move to it, and the change is announced although the id reads the same.
    withNone->setNoneItem(replacement);
    EXPECT_EQ(withNone->noneItem(), replacement);
    EXPECT_EQ(withNone->selectedItem(), replacement) << "the none item was the selection";
    EXPECT_EQ(announced, 1);
    withNone->setSelectedItem(items[0]);
    withNone->setNoneItem(item(none));
    EXPECT_EQ(withNone->selectedItem(), items[0]) << "another item stays selected";
    // The second announcement belongs to the choice of "en". Exchanging the none item while
    // another item is selected is silent.
    EXPECT_EQ(announced, 2);

    // The selection goes first among the additional items, once, within the limit.
    const auto recent = DropdownModel::withItems(items, nullptr);
    // The argument is the largest number of additional items to keep.
    recent->addSelectedItemToAdditionalItems(2);
    EXPECT_TRUE(recent->menuModel()->additionalItems().isEmpty()) << "nothing selected, nothing added";
    for (const auto &chosen : {items[0], items[1], items[1], items[2]}) {
        recent->setSelectedItem(chosen);
        recent->addSelectedItemToAdditionalItems(2);
    }
    // Step by step with the limit of 2: "en" gives [en], "de" gives [de, en], "de" again changes
    // nothing, and "fr" gives [fr, de] as "en" drops off the end. An item already in the list is
    // moved to the front rather than added twice.
    EXPECT_EQ(recent->menuModel()->additionalItems(), (QList<std::shared_ptr<MenuItem>>{items[2], items[1]}));
}

// A list opened while its control is moving would be in the wrong place, so the request waits for
// the end of the scrolling. Only one request can wait, and it is used up when the list opens.
TEST_F(ControlsTest, ADropdownInAScrollingListOpensOnceTheScrollingEnds)
{
    const auto item
            = [](QString id) { return MenuItem::create({.id = id, .title = id, .action = MenuItem::Execute{[] {}}}); };
    QWidget window;
    window.resize(320, 240);
    auto *scrollView = new ScrollView(&window);
    scrollView->setGeometry(0, 0, 320, 240);
    auto *content = new QWidget;
    content->resize(320, 600);
    // The content becomes the scrolled part of the view, and the dropdown lies inside it. This
    // nesting is how the dropdown comes to be in a scrolling list.
    scrollView->setDocumentView(content);
    auto *dropdown = new DropdownControl(content);
    dropdown->setGeometry(10, 10, 200, 56);
    dropdown->setModel(DropdownModel::withItems({item(QStringLiteral("en")), item(QStringLiteral("de"))}, nullptr));
    QList<bool> shown;
    dropdown->isPopoverShownChangeHandler = [&](bool isShown) { shown << isShown; };
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kHangGuardMs));

    scrollView->beginScrolling();
    dropdown->showDropdownList();
    dropdown->showDropdownList(); // a second request while waiting replaces the first
    EXPECT_FALSE(dropdown->isPopoverShown()) << "nothing opens while the list scrolls";
    scrollView->endScrolling();
    // No time is moved on between the end of the scrolling and this check, so the opening happens
    // within endScrolling() itself.
    EXPECT_TRUE(dropdown->isPopoverShown()) << "the end of the scrolling opens the list";
    // Two requests were made, but the list opened once, and the handler was told once.
    EXPECT_EQ(shown, QList<bool>{true}) << "one opening for the waiting period";

    // Once the list has closed, a later end of scrolling opens nothing by itself.
    dropdown->popover()->performClose(dropdown);
    scheduler.advance(1.0);
    ASSERT_FALSE(dropdown->isPopoverShown());
    // A complete scroll without a new request. A waiting request left behind from before would
    // open the list here.
    scrollView->beginScrolling();
    scrollView->endScrolling();
    EXPECT_FALSE(dropdown->isPopoverShown());
}

TEST_F(ControlsTest, ADropdownStartsLoadingItsMenuWhenGivenItsModel)
{
    QWidget window;
    DropdownControl *dropdown = dropdownInActiveWindow(window);
    ASSERT_NE(dropdown, nullptr);

    // A menu that loads its items starts loading when its model is given, before the list opens.
    for (const bool wantsPrefetch : {true, false}) {
        int loads = 0;
        // The function runs for each load and counts it. It reports no items and returns an empty
        // token, because only the moment of the start matters here.
        auto menu = AsyncMenuModel::create([&](AsyncMenuModel::Report) {
            ++loads;
            return AnyCancellable();
        });
        // Set before the model reaches the dropdown, since setModel() is the moment when the
        // prefetch is decided.
        menu->setWantsItemsPrefetch(wantsPrefetch);
        dropdown->setModel(std::make_shared<DropdownModel>(menu, nullptr));
        EXPECT_EQ(loads, wantsPrefetch ? 1 : 0) << "prefetch wanted: " << wantsPrefetch;
        // The model is taken away while the counter, which the loading function holds by
        // reference, still exists. The next round then starts with a dropdown without a model.
        dropdown->setModel(nullptr);
    }
}

// Neighbouring selected rows should look like one block. A row does not look at its neighbours; it
// is told about them and rounds the corners on the sides where no selected row follows.
TEST_F(ControlsTest, SelectedRowsRoundOnlyTheOuterCornersOfTheirRun)
{
    QWidget list;
    list.resize(300, 90);
    // The array comes after the list, so the rows are destroyed first and leave their parent in
    // time. The other way round, the list would try to delete objects that live on the stack.
    InternalTableRowView rows[3];
    for (int i = 0; i < 3; ++i) {
        rows[i].setParent(&list);
        rows[i].setGeometry(0, i * 30, 300, 30);
        rows[i].setSelected(true);
        // Gives the first row a selected neighbour below, the middle one on both sides and the
        // last one above.
        rows[i].setPreviousRowSelected(i > 0);
        rows[i].setNextRowSelected(i < 2);
    }
    // A separator on top appears between two selected rows and not at the start of the block.
    EXPECT_FALSE(rows[0].drawsTopSeparator());
    EXPECT_TRUE(rows[1].drawsTopSeparator());
    list.show();
    const QImage image = render(list, QStringLiteral("controls-selected-rows"), 2);
    const QColor ground = pixelAt(image, QPoint(150, 15)); // inside the block
    // The block's outer top corner is cut; the middle row's corners are square.
    EXPECT_NE(pixelAt(image, QPoint(0, 0)).rgb(), ground.rgb());
    EXPECT_EQ(pixelAt(image, QPoint(0, 45)).rgb(), ground.rgb());
    EXPECT_NE(pixelAt(image, QPoint(0, 89)).rgb(), ground.rgb()) << "the block's outer bottom corner is cut";
    // The rows are 30 points high, so 29 is the bottom of the first, 32 just inside the second, 58
    // near its end and 62 just inside the third. The probes at x = 0 would meet a rounded corner
    // if there were one.
    for (const int y : {29, 32, 58, 62})
        EXPECT_EQ(pixelAt(image, QPoint(0, y)).rgb(), ground.rgb()) << "the corners inside the run are square at " << y;

    InternalTableRowView single;
    single.resize(300, 30);
    single.setSelected(true);
    single.setPreviousRowSelected(false);
    single.setNextRowSelected(false);
    const QImage alone = render(single, QStringLiteral("controls-selected-row-alone"), 2);
    const QColor aloneGround = pixelAt(alone, QPoint(150, 15));
    EXPECT_NE(pixelAt(alone, QPoint(0, 0)).rgb(), aloneGround.rgb()) << "a row alone rounds all four corners";
    EXPECT_NE(pixelAt(alone, QPoint(0, 29)).rgb(), aloneGround.rgb()) << "a row alone rounds all four corners";
    // A selected row shows no hover; an unselected one at once, fading out on request.
    single.setHighlighted(true, 0);
    // The request to highlight has no duration, so its effect would be there at once; 0 therefore
    // means that the selection suppresses it, not that it is still to come.
    EXPECT_EQ(InternalTableRowViewTestPeer::highlightOpacity(single), 0);
    InternalTableRowView plain;
    plain.setHighlighted(true, 0);
    EXPECT_EQ(InternalTableRowViewTestPeer::highlightOpacity(plain), 1);
    plain.setHighlighted(false, 0.15);
    // 0.07 s is within the fade of 0.15 s, so something is still visible. The next step takes the
    // total to 0.27 s, well past its end.
    scheduler.advance(0.07);
    EXPECT_GT(InternalTableRowViewTestPeer::highlightOpacity(plain), 0);
    scheduler.advance(0.2);
    EXPECT_EQ(InternalTableRowViewTestPeer::highlightOpacity(plain), 0);
}

} // namespace

// The dropdowns of the factory differ from plain ones in a few settings, which are checked without
// a window: no focus by Tab, a height taken from the text size, and a tooltip that comes from the
// title.
TEST_F(ControlsTest, TheFactoryDropdownTakesNoFocusAndItsHeightFollowsTheTextSize)
{
    const struct { TextSize size; int height; } heights[] = {{TextSize::small, 28}, {TextSize::medium, 32}, {TextSize::large, 36}};
    for (const auto &c : heights) {
        TextSizeSetting::setCurrent(c.size);
        // The text size has to be set before the dropdown is made, as in the line above, because
        // the height is checked straight after. No parent is given, so the pointer owns the
        // dropdown.
        std::unique_ptr<DropdownControl> dropdown(UIFactory::dropdown({.width = 180}));
        EXPECT_EQ(dropdown->height(), c.height);
        EXPECT_EQ(dropdown->width(), 180);
        EXPECT_EQ(dropdown->focusPolicy() & Qt::TabFocus, 0);
        EXPECT_TRUE(dropdown->toolTip().isEmpty()); // no title: no tooltip
    }
    TextSizeSetting::setCurrent(TextSize::medium);
    std::unique_ptr<DropdownControl> titled(UIFactory::dropdown({.title = QStringLiteral("<b>Language</b>"),
                                                                 .chevronTintColorName = ThemeColorName::secondaryText}));
    // The tooltip holds the title exactly as given, marks included.
    EXPECT_EQ(titled->toolTip(), QStringLiteral("<b>Language</b>"));
    EXPECT_EQ(titled->chevronColorName(), ThemeColorName::secondaryText);
    EXPECT_EQ(titled->text(), QStringLiteral("\u2013")); // the title names it; the model's choice shows
}

namespace {
// Four rows of 30 points, one of them selected: what a list gives its table.
class FourRowTable : public InternalTableView
{
public:
    // The row the table calls selected, or -1 for none. Tests set it directly.
    int selected = -1;

protected:
    int rowAtPoint(QPointF point) const override
    {
        // Whole division turns the height into a row: y = 45 gives 45 / 30 = 1, and 119.5 still
        // gives 3. From 120 on, and above 0, there is no row. The x position plays no part.
        return point.y() >= 0 && point.y() < 120 ? int(point.y()) / 30 : -1;
    }
    int selectedRow() const override { return selected; }
};
} // namespace

// The first half is about the visible rectangle and the insets, the second about clickedRow(),
// which names a row only when the point lies on the selected one.
TEST_F(ControlsTest, TheInternalTableTakesNoFocusAndReportsOnlyTheSelectedRowAsClicked)
{
    ScrollView scrollView;
    scrollView.resize(300, 80);
    auto *table = new FourRowTable;
    // Taller than the 80-point view, so it can be scrolled by 40, and taller than the four rows,
    // so an empty area remains from 120 to 200.
    table->setFixedHeight(200);
    scrollView.setDocumentView(table);
    EXPECT_EQ(table->focusPolicy(), Qt::NoFocus);
    scrollView.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scrollView, kHangGuardMs));

    // The visible rectangle is the scrolled part, grown by the scroll view's insets only when asked to.
    scrollView.scrollTo(QPointF(0, 40), false, false);
    const QRectF plain = table->visibleRect();
    EXPECT_EQ(plain.top(), 40);
    EXPECT_EQ(plain.height(), scrollView.viewport()->height());
    scrollView.setContentInsets({.top = 10, .left = 4, .bottom = 6, .right = 2});
    // The insets are set, but the table leaves them out until it is asked to include them on the
    // next line.
    EXPECT_EQ(table->visibleRect(), scrollView.clipBounds());
    table->setShouldExtendtVisibleRectByContentInsets(true);
    // The rectangle grows outwards on each side by the inset of that side: 4 to the left, 10 up, 2
    // to the right and 6 down.
    EXPECT_EQ(table->visibleRect(), scrollView.clipBounds().adjusted(-4, -10, 2, 6));
    // The extension stays switched on. With all insets at zero it adds nothing, so the rectangle
    // is the plain clipped one again.
    scrollView.setContentInsets({});
    EXPECT_EQ(table->visibleRect(), scrollView.clipBounds());

    // The middle of a row in screen coordinates, which clickedRow() expects. For row 1 that is y =
    // 45 in the table before the conversion.
    const auto pointAt = [&](int row) { return QPointF(table->mapToGlobal(QPoint(20, row * 30 + 15))); };
    EXPECT_EQ(table->clickedRow(pointAt(1)), -1) << "nothing is selected";
    table->selected = 1;
    EXPECT_EQ(table->clickedRow(pointAt(1)), 1);
    EXPECT_EQ(table->clickedRow(pointAt(2)), -1) << "a row that is not the selected one";
    // At y = 150 the table is below its last row, so rowAtPoint() gives -1 although row 1 is
    // selected.
    EXPECT_EQ(table->clickedRow(QPointF(table->mapToGlobal(QPoint(20, 150)))), -1) << "the empty area";
}

// The dropdown's chevron turns over in 0.35 s as the list opens (pointing up while it is open) and
// back as it closes; under reduced motion it is turned at once. Probed where the ends of its arms
// lie: pointing down, pointing up, and turned a quarter, half way.
TEST_F(ControlsTest, TheDropdownChevronTurnsOverAsTheListOpensAndBackAsItCloses)
{
    const auto item = [](QString id) { return MenuItem::create({.id = id, .title = id, .action = MenuItem::Execute{[] {}}}); };
    QWidget window;
    DropdownControl *dropdown = dropdownInActiveWindow(window);
    ASSERT_NE(dropdown, nullptr);
    const auto items = QList<std::shared_ptr<MenuItem>>{item(QStringLiteral("English")), item(QStringLiteral("German"))};
    dropdown->setModel(std::make_shared<DropdownModel>(MenuModel::create(items), items[0]));
    // The chevron's middle lies 17 points from the right edge and half way down. In the 200 by 56
    // control that is (183, 28), the point the areas below are measured from.
    const QPointF centre(dropdown->width() - 17, dropdown->height() / 2.0);
    // Small areas about the centre where only one of the looks draws an arm's end.
    const QRectF downArm(-4.5, -2.5, 1, 1); // pointing down
    // The mirror image of the first area: the same distance to the left, but below the centre
    // instead of above it.
    const QRectF upArm(-4.5, 1.5, 1, 1);    // pointing up
    const QRectF sideArm(1.5, -5, 1.5, 1.5); // turned a quarter
    enum class Pointing { down, sideways, up };
    // Draws the control and looks at all three areas. Exactly the one that belongs to the expected
    // direction may hold ink, so a chevron drawn twice or stopped between two positions fails as
    // well.
    const auto expectPointing = [&](Pointing pointing, const QString &name, const char *when) {
        const QImage image = render(*dropdown, name, 2);
        // Taken 10 points above the centre, clear of the arms at any angle, so the comparison
        // works with whatever background the control has.
        const QColor ground = pixelAt(image, (centre + QPointF(0, -10)).toPoint());
        const auto inked = [&](const QRectF &area) {
            // The areas are turned into device pixels. For the downward arm at scale 2 the rows
            // run from (28 - 2.5) * 2 = 51 up to but not including 53, and the columns from 357 up
            // to 359: four pixels in all.
            const qreal scale = image.devicePixelRatio();
            for (int y = int((centre.y() + area.top()) * scale); y < int((centre.y() + area.bottom()) * scale); ++y)
                for (int x = int((centre.x() + area.left()) * scale); x < int((centre.x() + area.right()) * scale); ++x)
                    if (contrast(image.pixelColor(x, y), ground) > 2)
                        return true;
            return false;
        };
        EXPECT_EQ(inked(downArm), pointing == Pointing::down) << when << ": the arm's end pointing down";
        EXPECT_EQ(inked(upArm), pointing == Pointing::up) << when << ": the arm's end pointing up";
        EXPECT_EQ(inked(sideArm), pointing == Pointing::sideways) << when << ": the arm's end turned a quarter";
    };
    expectPointing(Pointing::down, QStringLiteral("controls-dropdown-chevron-closed"), "closed");
    dropdown->showDropdownList();
    ASSERT_TRUE(dropdown->isPopoverShown());
    // No time has passed since the opening, so the chevron must still point down; a turn that
    // jumped to its end would be seen here.
    expectPointing(Pointing::down, QStringLiteral("controls-dropdown-chevron-opening-start"), "as the list opens");
    // Half of the time has to give half of the turn, a quarter of a full circle, so the movement
    // is the same before and after its middle.
    scheduler.advance(0.35 / 2);
    expectPointing(Pointing::sideways, QStringLiteral("controls-dropdown-chevron-opening"), "half way through the turn");
    // The second half and one frame more, so that the last step of the turn has surely been made.
    scheduler.advance(0.35 / 2 + 1.0 / 60);
    expectPointing(Pointing::up, QStringLiteral("controls-dropdown-chevron-open"), "with the list open");
    dropdown->popover()->close();
    // The way back starts from the finished position and takes as long as the way there, so its
    // middle is again the sideways look.
    scheduler.advance(0.35 / 2);
    expectPointing(Pointing::sideways, QStringLiteral("controls-dropdown-chevron-closing"), "half way back");
    scheduler.advance(0.35 / 2 + 1.0 / 60);
    expectPointing(Pointing::down, QStringLiteral("controls-dropdown-chevron-closed-again"), "once the list closed");

    // Under reduced motion the pictures follow the calls directly, with no time moved on, so the
    // direction must already be right when the list is shown or closed.
    appearance.setReducedMotion(true);
    dropdown->showDropdownList();
    ASSERT_TRUE(dropdown->isPopoverShown());
    expectPointing(Pointing::up, QStringLiteral("controls-dropdown-chevron-open-reduced"), "reduced motion, at once on opening");
    dropdown->popover()->close();
    expectPointing(Pointing::down, QStringLiteral("controls-dropdown-chevron-closed-reduced"), "reduced motion, at once on closing");
    appearance.setReducedMotion(false);
}
