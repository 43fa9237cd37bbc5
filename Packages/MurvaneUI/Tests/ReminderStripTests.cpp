// The helper's reminder card: countdown, hover pause, outcomes, snooze menu, layout and looks.
#include "ViewsTestFixture.h"

#include "MurvaneTestSupport/Contrast.h"
#include "MurvaneTestSupport/DrawnText.h"

#include "MurvaneUI/Controls/LinearProgressIndicator.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneUI/Views/ElidedLabel.h"
#include "MurvaneUI/Views/HelperReminderStrip.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <stdexcept>

using namespace murvane;
using namespace murvane::test;

namespace {

// Drives the reminder card through simulated time and sent events, then checks the callbacks it
// makes and the pixels it paints. Each test builds its options with handlers that count into an
// Outcomes value, makes a strip from them and moves the fixture's scheduler forward by seconds, so
// no test waits for real time. Behaviour is read from the counts and the countdown bar, looks from
// rendered images sampled at points mapped into the strip's coordinates. The countdown runs only
// after startProgress(), while showing the strip is needed just for the tests of layout and looks.
struct Outcomes
{
    int records = 0;
    int closes = 0;
    int expiries = 0;
    QStringList snoozes;
};

QIcon reminderTestIcon()
{
    QPixmap pixmap(40, 40);
    pixmap.fill(QColor(0x30, 0x80, 0xE0));
    return QIcon(pixmap);
}

// The handlers keep a reference to the outcomes, which therefore have to outlive the strip; the
// tests declare them first so that they are destroyed last. Passing false for a flag leaves that
// handler unset, which is how the fallbacks are reached.
HelperReminderStrip::Options reminderOptions(Outcomes &outcomes, double duration, bool withExpire = true,
                                             bool withSnooze = true)
{
    HelperReminderStrip::Options options;
    options.icon = reminderTestIcon();
    options.title = QStringLiteral("Weekly design review");
    options.subtitle = QStringLiteral("Starts in 2 minutes · Google Meet");
    options.recordTitle = QStringLiteral("Record");
    options.autoDismissDuration = duration;
    options.style = {.width = 356, .cornerRadius = 16};
    options.onRecord = [&outcomes] { ++outcomes.records; };
    options.onClose = [&outcomes] { ++outcomes.closes; };
    if (withExpire)
        options.onExpire = [&outcomes] { ++outcomes.expiries; };
    if (withSnooze) {
        options.snoozeLabels = HelperReminderStrip::SnoozeLabels{
                .title2h = QStringLiteral("Snooze for 2 hours"), .titleRestOfDay = QStringLiteral("Snooze for today"),
                .kind2h = QStringLiteral("2h"), .kindRestOfDay = QStringLiteral("rest_of_day")};
        options.onSnooze = [&outcomes](const QString &kind) { outcomes.snoozes.append(kind); };
    }
    return options;
}

// Delivers the events directly and synchronously, so the strip has reacted by the time this
// returns and no real pointer is involved.
void hoverStrip(HelperReminderStrip &strip, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
        QCoreApplication::sendEvent(&strip, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&strip, &leave);
    }
}

// The countdown bar along the card's bottom edge, found as the strip's progress indicator.
LinearProgressIndicator &countdownBar(const HelperReminderStrip &strip)
{
    // A missing bar throws because GoogleTest's ASSERT macros work only in functions returning
    // void; the exception still fails the test, and the reference returned is valid.
    auto *bar = strip.findChild<LinearProgressIndicator *>();
    if (!bar)
        throw std::runtime_error("the strip shows no countdown bar");
    return *bar;
}

} // namespace

using ReminderStrip = ViewsTest;

TEST_F(ReminderStrip, TenSecondCountdownFillsTurnsRedAndExpiresOnce)
{
    Outcomes outcomes;
    HelperReminderStrip strip(reminderOptions(outcomes, 10));
    strip.startProgress();
    scheduler.advance(5);
    EXPECT_NEAR(countdownBar(strip).currentValue(), 0.5, 0.01);
    // The hue falls in step with the progress: from 0.33, green, at the start to 0, red, at the
    // end, so half way it is 0.165.
    EXPECT_NEAR(countdownBar(strip).foregroundColor().hueF(), 0.165, 0.01);
    // Goes a little past the 10 seconds, to 10.05, so the end does not hang on rounding; the value
    // must still stop at exactly 1.
    scheduler.advance(5.05);
    EXPECT_DOUBLE_EQ(countdownBar(strip).currentValue(), 1.0);
    EXPECT_EQ(countdownBar(strip).foregroundColor().hue(), 0);
    EXPECT_EQ(outcomes.expiries, 1);
    EXPECT_EQ(outcomes.closes, 0);
    // The countdown ended with its expiry: nothing more comes.
    scheduler.advance(20);
    EXPECT_EQ(outcomes.expiries, 1);
    EXPECT_DOUBLE_EQ(countdownBar(strip).currentValue(), 1.0);
}

TEST_F(ReminderStrip, TheCountdownIsTheToolkitsProgressBarAlongTheCardsBottom)
{
    Outcomes outcomes;
    HelperReminderStrip strip(reminderOptions(outcomes, 10));
    strip.setFont(testFont(13));
    strip.show();
    strip.adjustSize();
    auto *bar = strip.findChild<LinearProgressIndicator *>();
    ASSERT_NE(bar, nullptr);
    QWidget *card = strip.container();
    // Three points high, the card's width, on its bottom edge; green on the separator colour.
    EXPECT_EQ(QRect(bar->mapTo(card, QPoint(0, 0)), bar->size()), QRect(0, card->height() - 3, card->width(), 3));
    EXPECT_EQ(bar->backgroundColor(), Theme::current().color(ThemeColorName::separator).wrappedColor());
    EXPECT_NEAR(bar->foregroundColor().hueF(), 0.33, 0.01);
    EXPECT_EQ(bar->currentValue(), 0);

    strip.startProgress();
    scheduler.advance(2.5);
    EXPECT_NEAR(bar->currentValue(), 0.25, 0.01);
    EXPECT_EQ(bar->foregroundColor(), countdownBar(strip).foregroundColor());
    const QImage image = render(strip, QStringLiteral("reminder-strip-countdown"), 2);
    // One row up from the bottom row, the middle of the three the bar takes.
    const int y = card->mapTo(&strip, QPoint(0, card->height() - 2)).y();
    // At 2.5 of 10 seconds a quarter of the bar is filled: an eighth of the width lies inside the
    // fill, three quarters well beyond it.
    const int left = card->mapTo(&strip, QPoint(card->width() / 8, 0)).x();
    const int right = card->mapTo(&strip, QPoint(card->width() * 3 / 4, 0)).x();
    EXPECT_NEAR(pixelAt(image, QPoint(left, y)).hueF(), countdownBar(strip).foregroundColor().hueF(), 0.03);
    EXPECT_NE(pixelAt(image, QPoint(right, y)), pixelAt(image, QPoint(left, y))); // the track beyond the fill
}

TEST_F(ReminderStrip, ExpiryWithoutExpireClosureCloses)
{
    Outcomes outcomes;
    // With no expiry handler set, running out is reported through onClose instead, so the owner
    // still hears that the card is done.
    HelperReminderStrip strip(reminderOptions(outcomes, 2, /*withExpire=*/false));
    strip.startProgress();
    scheduler.advance(3);
    EXPECT_EQ(outcomes.closes, 1);
}

TEST_F(ReminderStrip, SecondStartDoesNotExpireTwice)
{
    Outcomes outcomes;
    HelperReminderStrip strip(reminderOptions(outcomes, 2));
    strip.startProgress();
    scheduler.advance(1);
    strip.startProgress(); // while running
    scheduler.advance(1.1);
    strip.startProgress(); // after the expiry
    // The 2 seconds ran out between the second and third start, at 1 + 1.1 = 2.1. Five more would
    // hold a whole new countdown, so a restart would show up as a second expiry.
    scheduler.advance(5);
    EXPECT_EQ(outcomes.expiries, 1);
}

TEST_F(ReminderStrip, NoCountdownWithoutDuration)
{
    Outcomes outcomes;
    // A duration of 0 means no countdown: starting does nothing, hovering has nothing to pause,
    // and the bar exists but stays empty.
    HelperReminderStrip strip(reminderOptions(outcomes, 0));
    strip.startProgress();
    hoverStrip(strip, true);
    EXPECT_FALSE(strip.isPaused());
    hoverStrip(strip, false);
    scheduler.advance(60);
    EXPECT_EQ(countdownBar(strip).currentValue(), 0);
    EXPECT_EQ(outcomes.expiries + outcomes.closes, 0);
}

TEST_F(ReminderStrip, HoveringPausesTheCountdownAndFadesTheCloseButton)
{
    Outcomes outcomes;
    HelperReminderStrip strip(reminderOptions(outcomes, 10));
    // The opacity the close button is painted at.
    const auto closeButtonOpacity = [&] {
        // Looked up on each call, so an effect put on or taken off during a fade is seen. No
        // effect reads as 0, which means only the checks for a visible button prove that one is
        // there.
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(strip.closeButton()->graphicsEffect());
        return effect ? effect->opacity() : 0.0;
    };
    strip.startProgress();
    scheduler.advance(4);
    EXPECT_EQ(closeButtonOpacity(), 0);
    hoverStrip(strip, true);
    EXPECT_TRUE(strip.isPaused());
    // Short enough to land inside the fade, which shows that the button does not simply jump to
    // full opacity.
    scheduler.advance(0.06);
    EXPECT_GT(closeButtonOpacity(), 0.1);
    EXPECT_LT(closeButtonOpacity(), 1.0);
    scheduler.advance(2.94); // 3 s over the card
    EXPECT_DOUBLE_EQ(closeButtonOpacity(), 1.0);
    hoverStrip(strip, false);
    scheduler.advance(0.2);
    EXPECT_DOUBLE_EQ(closeButtonOpacity(), 0.0);
    // Counted time is 4 s before the hover, 0.2 s during the fade out and 5.7 s here, 9.9 s in
    // all. Had the 3 s of hovering counted too, the expiry would have come within this step.
    scheduler.advance(5.7); // 9.9 s of countdown in all
    EXPECT_EQ(outcomes.expiries, 0);
    scheduler.advance(0.2);
    EXPECT_EQ(outcomes.expiries, 1);
}

TEST_F(ReminderStrip, AnsweringEndsTheCountdownEvenWhilePausedByHover)
{
    Outcomes outcomes;
    HelperReminderStrip strip(reminderOptions(outcomes, 10));
    strip.startProgress();
    scheduler.advance(2);
    hoverStrip(strip, true); // the pointer is over the card to press its button
    strip.recordButton()->click();
    // Leaving the card normally resumes a paused countdown, so this step would bring the answered
    // one back to life if the click had merely left it paused.
    hoverStrip(strip, false);
    scheduler.advance(30);
    EXPECT_EQ(outcomes.records, 1);
    EXPECT_EQ(outcomes.expiries, 0);

    // Counted apart, since the first strip is still alive and runs on the same scheduler.
    Outcomes closed;
    HelperReminderStrip other(reminderOptions(closed, 10));
    other.startProgress();
    other.closeButton()->click();
    scheduler.advance(30);
    EXPECT_EQ(closed.closes, 1);
    EXPECT_EQ(closed.expiries, 0);
}

TEST_F(ReminderStrip, SnoozeMenuHandsTheKindOfThePickedItem)
{
    Outcomes outcomes;
    HelperReminderStrip strip(reminderOptions(outcomes, 10));
    strip.startProgress();
    ASSERT_NE(strip.snoozeMenu(), nullptr);
    const QList<QAction *> items = strip.snoozeMenu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Snooze for 2 hours"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("Snooze for today"));
    // Picks the second item, so a menu that always reported its first kind, or passed on the title
    // in place of the kind, would fail.
    items[1]->trigger();
    EXPECT_EQ(outcomes.snoozes, QStringList{QStringLiteral("rest_of_day")});
    // Well past the 10 seconds: picking a snooze ends the countdown just as the buttons do.
    scheduler.advance(30);
    EXPECT_EQ(outcomes.expiries, 0);

    // QVariant would readily turn 42 into the string "42", so the strip has to check the type of
    // the value and not merely convert it.
    strip.snoozeMenuSelected(QVariant(42)); // not a kind: nothing
    EXPECT_EQ(outcomes.snoozes.size(), 1);
}

TEST_F(ReminderStrip, NoSnoozeButtonWithoutLabelsOrHandler)
{
    Outcomes outcomes;
    auto options = reminderOptions(outcomes, 10);
    // The labels stay and only the handler goes; the last strip below has neither, and both must
    // do without the button.
    options.onSnooze = {};
    HelperReminderStrip withSnooze(reminderOptions(outcomes, 10));
    // Proves that the object name finds the button when there is one; otherwise the null checks
    // below would pass for any wrong name.
    EXPECT_NE(withSnooze.findChild<QToolButton *>(QStringLiteral("reminderSnooze")), nullptr);
    HelperReminderStrip withoutHandler(options);
    EXPECT_EQ(withoutHandler.findChild<QToolButton *>(QStringLiteral("reminderSnooze")), nullptr);
    EXPECT_EQ(withoutHandler.snoozeMenu(), nullptr);
    HelperReminderStrip withoutLabels(reminderOptions(outcomes, 10, true, /*withSnooze=*/false));
    EXPECT_EQ(withoutLabels.findChild<QToolButton *>(QStringLiteral("reminderSnooze")), nullptr);
}

TEST_F(ReminderStrip, LayoutLongTextsAndLooks)
{
    appearance.setDark(true);
    Outcomes outcomes;
    auto options = reminderOptions(outcomes, 10);
    options.title = QStringLiteral("Quarterly planning with the whole product and engineering organisation");
    options.subtitle = QStringLiteral("Starts in 2 minutes · Zoom · with Alice, Bob, Carol, Dave, Erin, "
                                      "Frank, Grace, Heidi, Ivan and Judy from three teams");
    HelperReminderStrip strip(options);
    strip.setFont(testFont(13));
    strip.show();
    strip.adjustSize();
    EXPECT_EQ(strip.width(), 356);
    // The style's width of 356 is the whole strip's. The card starts 11 points in and reaches the
    // right edge, which leaves it 345 wide; QRect's right() is the last column inside, hence the 1
    // taken off below.
    EXPECT_EQ(strip.container()->geometry().topLeft(), QPoint(11, 11));
    EXPECT_EQ(strip.container()->geometry().right(), strip.width() - 1);
    // The close button is centred on the card's top-leading corner.
    EXPECT_EQ(strip.closeButton()->geometry().center(), QPoint(10, 10));
    // At this size the button fills columns 0 to 21, whose centre QRect rounds down to 10, and the
    // card's corner at 11 splits it into two halves.
    EXPECT_EQ(strip.closeButton()->size(), QSize(22, 22));

    // The casts are unchecked and hold only as long as the strip builds both labels as
    // ElidedLabel; another type there has to be changed here too.
    auto *title = static_cast<ElidedLabel *>(strip.titleLabel());
    auto *subtitle = static_cast<ElidedLabel *>(strip.subtitleLabel());
    const QList<DrawnText> titleLines = drawnTexts(*title);
    const QStringList subtitleLines = drawnStrings(*subtitle);
    // The title gets one line and the subtitle two. Both texts are too long for that, so the last
    // line drawn has to end in the ellipsis character.
    ASSERT_EQ(titleLines.size(), 1);
    EXPECT_TRUE(titleLines.first().text.endsWith(QChar(0x2026)));
    ASSERT_EQ(subtitleLines.size(), 2);
    EXPECT_TRUE(subtitleLines.last().endsWith(QChar(0x2026)));
    // The shortened text must really fit, ellipsis included, and not be cut off by the label's
    // edge.
    EXPECT_LE(titleLines.first().position.x() + titleLines.first().width, title->width());

    strip.startProgress();
    // Half of the 345-point card is then filled, to about x = 183, so the sample taken at x = 60
    // lies well inside the fill.
    scheduler.advance(5);
    const QImage image = render(strip, QStringLiteral("reminder-strip-dark"), 2);
    // Inside the card: the dark window background tint, not the magenta ground.
    EXPECT_NE(pixelAt(image, QPoint(200, 15)), QColor(Qt::magenta));
    // Left of the card, which begins at 11, and below the close button, which ends at row 21.
    EXPECT_EQ(pixelAt(image, QPoint(2, 40)), QColor(Qt::magenta)); // the outer margin stays clear
    // The bar's left half is filled in the countdown colour.
    const QColor bar = pixelAt(image, QPoint(60, strip.height() - 2));
    EXPECT_NEAR(bar.hueF(), countdownBar(strip).foregroundColor().hueF(), 0.03);
}

// The icon is fitted into its 40 x 40 place keeping its proportions, scaled up or down, and
// centred: a wide icon is not stretched into a square.
TEST_F(ReminderStrip, TheIconKeepsItsProportionsInItsPlace)
{
    struct Case
    {
        QSize icon;
        QSize drawn;
    };
    // The scale is the smaller of the two side ratios: for 80x40 that is min(40/80, 40/40) = 0.5,
    // giving 40x20, and for 10x20 min(40/10, 40/20) = 2, giving 20x40.
    const Case cases[] = {
            {QSize(40, 40), QSize(40, 40)}, // as it is
            {QSize(80, 40), QSize(40, 20)}, // wide: down to the width
            {QSize(10, 20), QSize(20, 40)}, // small and tall: up to the height
    };
    const QColor ink(0x00, 0xC8, 0x00);
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.icon.width()).arg(c.icon.height()).toStdString());
        Outcomes outcomes;
        auto options = reminderOptions(outcomes, 0);
        QPixmap pixmap(c.icon);
        pixmap.fill(ink);
        options.icon = QIcon(pixmap);
        HelperReminderStrip strip(options);
        strip.setFont(testFont(13));
        strip.show();
        auto *place = strip.findChild<QWidget *>(QStringLiteral("reminderIcon"));
        ASSERT_NE(place, nullptr);
        ASSERT_EQ(place->size(), QSize(40, 40));
        const QImage image
                = render(strip, QStringLiteral("reminder-icon-%1x%2").arg(c.icon.width()).arg(c.icon.height()));
        const QRect box(place->mapTo(&strip, QPoint(0, 0)), place->size());
        // Starts null, and uniting a null rectangle with a pixel gives just that pixel, so this
        // grows into the bounding box of the ink. If no ink is found its size stays 0 and the
        // checks below fail.
        QRect inked;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor pixel = pixelAt(image, QPoint(x, y));
                // Loose limits around the ink colour, whose green is 200. Smoothed edge pixels may
                // fall on either side of them, which is why sizes and centres are allowed to be
                // off by 1.
                if (pixel.green() > 150 && pixel.red() < 60 && pixel.blue() < 60)
                    inked |= QRect(x, y, 1, 1);
            }
        }
        EXPECT_NEAR(inked.width(), c.drawn.width(), 1) << "the icon drawn " << inked.width() << " wide";
        EXPECT_NEAR(inked.height(), c.drawn.height(), 1) << "the icon drawn " << inked.height() << " high";
        EXPECT_NEAR(inked.center().x(), box.center().x(), 1);
        EXPECT_NEAR(inked.center().y(), box.center().y(), 1);
    }
}

// The record button sets its title 5 points after its symbol: one point more than a push button
// gives the same symbol and title by itself.
TEST_F(ReminderStrip, TheRecordTitleStandsFivePointsAfterItsSymbol)
{
    appearance.setDark(false);
    Outcomes outcomes;
    HelperReminderStrip strip(reminderOptions(outcomes, 0));
    strip.setFont(testFont(13));
    strip.show();
    QPushButton *button = strip.recordButton();
    // The same symbol, title and look with the push button's own spacing.
    const QPixmap symbol = button->icon().pixmap(button->iconSize(), 2.0).copy(0, 0, 28, 28);
    QPushButton reference(button->text());
    reference.setStyleSheet(button->styleSheet());
    reference.setFont(button->font());
    reference.setIcon(QIcon(symbol));
    // 14 points at scale 2 are the 28 pixels copied above. Whatever the strip's own icon holds to
    // the right of them is left out, so the reference shows only the spacing Qt adds.
    reference.setIconSize(QSize(14, 14));
    // The reference is in no layout, so it has to be given its natural size by hand.
    reference.resize(reference.sizeHint());
    // Blank columns between the symbol's white ink and the title's, in pixels at scale 2.
    const auto gap = [](const QImage &image) {
        QList<bool> inked;
        for (int x = 0; x < image.width(); ++x) {
            bool white = false;
            for (int y = 0; y < image.height() && !white; ++y) {
                const QColor c = image.pixelColor(x, y);
                white = c.red() > 200 && c.green() > 200 && c.blue() > 200;
            }
            inked.append(white);
        }
        // Finds the first inked column, the first blank one after it and the next inked one: for
        // columns 0011100011 these are 2, 5 and 8, a gap of 3. The symbol must have no blank
        // column within itself. A failed search is passed on as -1 and not used as a start,
        // because indexOf counts a negative start from the end.
        const qsizetype symbolStart = inked.indexOf(true);
        const qsizetype symbolEnd = symbolStart < 0 ? -1 : inked.indexOf(false, symbolStart);
        const qsizetype titleStart = symbolEnd < 0 ? -1 : inked.indexOf(true, symbolEnd);
        return titleStart < 0 ? -1 : int(titleStart - symbolEnd);
    };
    const int ours = gap(render(*button, QStringLiteral("reminder-record-button"), 2));
    const int plain = gap(render(reference, QStringLiteral("reminder-record-button-plain"), 2));
    ASSERT_GT(plain, 0) << "no gap found between the symbol and the title";
    // One point more is two pixels at scale 2.
    EXPECT_EQ(ours, plain + 2) << "the title stands " << ours << " pixels after the symbol at scale 2, a push button's "
                               << plain;
}

TEST_F(ReminderStrip, HoveredAndPressedLooks)
{
    appearance.setDark(false);
    Outcomes outcomes;
    HelperReminderStrip strip(reminderOptions(outcomes, 10));
    strip.setFont(testFont(13));
    strip.show();
    const QImage resting = render(strip, QStringLiteral("reminder-strip-light"));
    // The close button is invisible at rest and shows once the pointer is over the card.
    // A point of the disc beside the cross, which is cut out of it.
    const QPoint closeCentre = strip.closeButton()->geometry().center() + QPoint(0, -5);
    hoverStrip(strip, true);
    scheduler.advance(0.2);
    const QImage hovered = render(strip, QStringLiteral("reminder-strip-light-hovered"));
    EXPECT_NE(pixelAt(hovered, closeCentre), pixelAt(resting, closeCentre));

    // Pressing the record button darkens it.
    const QPoint buttonPoint = strip.recordButton()->geometry().topLeft() + QPoint(4, strip.recordButton()->height() / 2);
    // geometry() is given in the parent's coordinates, so the mapping starts from the button's
    // parent; starting from the button would add its offset twice. The point lies 4 points in from
    // the button's left edge, at half its height.
    const QPoint inStrip = strip.recordButton()->parentWidget()->mapTo(&strip, buttonPoint);
    // Shows the pressed look without a click, so onRecord is not called and the card stays
    // unanswered.
    strip.recordButton()->setDown(true);
    const QImage pressed = render(strip, QStringLiteral("reminder-strip-light-pressed"));
    // Compared with the hovered image and not the resting one, so that the press is the only thing
    // that changed between the two.
    EXPECT_LT(pixelAt(pressed, inStrip).lightness(), pixelAt(hovered, inStrip).lightness());
}

// The card showing while the desktop switches between light and dark: its title and subtitle take
// the new look's colours and stay readable (the title stayed near-black on the dark card).
TEST_F(ReminderStrip, TheShownCardsTextsTakeTheDesktopsSwitch)
{
    for (const bool dark : {true, false}) {
        // The card is built and shown in the opposite look first; built in the final one, it would
        // have the right colours without ever handling a switch.
        appearance.setDark(!dark);
        Outcomes outcomes;
        HelperReminderStrip strip(reminderOptions(outcomes, 10));
        strip.setFont(testFont(13));
        strip.show();
        appearance.setDark(dark);
        // Lets any queued change events and repaints arrive before the picture is taken.
        QCoreApplication::processEvents();
        const QString name = QStringLiteral("reminder-strip-switched-to-%1").arg(dark ? "dark" : "light");
        SCOPED_TRACE(name.toStdString());
        const QImage image = render(strip, name, 1);
        const auto rectIn = [&](const QWidget *widget) { return QRect(widget->mapTo(&strip, QPoint(0, 0)), widget->size()); };
        const auto title = contrast::measure(image, rectIn(strip.titleLabel()));
        EXPECT_GE(title.ratio, contrast::bodyText) << "title: " << title.describe();
        const auto subtitle = contrast::measure(image, rectIn(strip.subtitleLabel()));
        EXPECT_GE(subtitle.ratio, contrast::bodyText) << "subtitle: " << subtitle.describe();
    }
}

TEST_F(ReminderStrip, TextAndTheRecordLabelMeetTheAaLevels)
{
    for (const bool dark : {false, true}) {
        appearance.setDark(dark);
        Outcomes outcomes;
        HelperReminderStrip strip(reminderOptions(outcomes, 10));
        strip.setFont(testFont(13));
        strip.show();
        const auto rectIn = [&](const QWidget *widget) {
            return QRect(widget->mapTo(&strip, QPoint(0, 0)), widget->size());
        };
        // Smoothing gives thin strokes different pixel colours at each scale, so a text that
        // passes at one scale may still fall short at the other.
        for (qreal scale : {1.0, 2.0}) {
            const QString name = QStringLiteral("reminder-contrast-%1@%2x").arg(dark ? "dark" : "light").arg(int(scale));
            SCOPED_TRACE(name.toStdString());
            const QImage image = render(strip, name, scale);
            const auto title = contrast::measure(image, rectIn(strip.titleLabel()));
            EXPECT_GE(title.ratio, contrast::bodyText) << "title: " << title.describe();
            const auto subtitle = contrast::measure(image, rectIn(strip.subtitleLabel()));
            EXPECT_GE(subtitle.ratio, contrast::bodyText) << "subtitle: " << subtitle.describe();
            // Drawn in by 4 points on each side, so that the button's edge and the card around it
            // do not enter the measurement.
            const QRect button = rectIn(strip.recordButton()).adjusted(4, 4, -4, -4);
            const auto label = contrast::measure(image, button);
            // The record label is held to the nonText level, while the title and subtitle have to
            // meet bodyText.
            EXPECT_GE(label.ratio, contrast::nonText) << "record: " << label.describe();
        }
    }
}
