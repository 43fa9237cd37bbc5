// The auto-stop countdown card: one action at most, paused under the pointer, silent once closed,
// and drawn in light and dark for a person to look at.
#include "../Support/WindowTestFixture.h"

#include "Murvane/RecordingControl/AutoStopCountdown.h"
#include "Murvane/UIKit/Symbols.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/OutsideMarkup.h"

#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

using namespace murvane;
using namespace murvane::test;

// Runs a real countdown card through finishing, cancelling, hovering, zero time and hiding, and
// judges it by two counters. The card's two callbacks raise `stops` and `cancels` on the fixture,
// so a card must not outlive its test; each one is a local unique_ptr. The countdown runs on real
// timers, so a test waits on a condition for what should happen and for a fixed time, longer than
// the duration, for what should not.
class AutoStopCountdownTest : public WindowTest
{
protected:
    std::unique_ptr<Copilot::AutoStopCountdown> makeCard(double duration, std::optional<QString> title = {})
    {
        auto card = std::make_unique<Copilot::AutoStopCountdown>(
                std::move(title), duration, [this] { ++stops; }, [this] { ++cancels; });
        // Away from the pointer: a card shown under it starts paused.
        QCursor::setPos(0, 0);
        card->move(400, 300);
        return card;
    }
    // The card's timers run on the real clock: wait for what they do.
    static bool countdownWaitFor(const std::function<bool()> &condition)
    {
        // Two minutes is a ceiling, not a delay: the wait ends as soon as the condition holds, so
        // a slow machine costs time but does not fail the test.
        return waitUntil(condition, 120000);
    }
    int stops = 0;
    int cancels = 0;
};

TEST_F(AutoStopCountdownTest, RunsOutIntoOneStopAndTheBarFills)
{
    auto card = makeCard(0.6, QStringLiteral("Weekly sync"));
    card->show();
    EXPECT_TRUE(card->isRunning());
    ASSERT_TRUE(countdownWaitFor([&] { return stops > 0; }));
    EXPECT_DOUBLE_EQ(card->progress(), 1.0);
    // The stop has already run. Both ways to cancel, the direct call and the button, must now
    // leave `cancels` at 0.
    card->cancelCountdown();
    QTest::mouseClick(card->findChild<QPushButton *>(QStringLiteral("autoStopCancel")), Qt::LeftButton);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(cancels, 0);
    EXPECT_FALSE(card->isRunning());
}

TEST_F(AutoStopCountdownTest, TheMeetingTitleIsShownAsWrittenInTheCardAndItsTooltip)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString title = QStringLiteral("<b>Board</b> ") + localPictureMarkup(folder.path());
    auto card = makeCard(60, title);
    card->show();
    QLabel *subtitle = nullptr;
    // The label is found by its tooltip, which must equal the raw title, markup included.
    for (QLabel *label : card->findChildren<QLabel *>()) {
        if (label->toolTip() == title)
            subtitle = label;
    }
    ASSERT_NE(subtitle, nullptr);
    EXPECT_FALSE(showsLocalPicture(card->grab().toImage()));
    askForToolTip(*subtitle);
    QLabel *tip = shownToolTipLabel();
    ASSERT_NE(tip, nullptr);
    // Qt guesses whether a tooltip is rich text, so the comparison is with what that guess makes
    // of the text, not with the raw string.
    EXPECT_EQ(readAsGuessed(tip->text()), title);
    EXPECT_FALSE(showsLocalPicture(tip->grab().toImage()));
    // The tooltip is shared by the whole application and would otherwise stay up into the next
    // test.
    QToolTip::hideText();
}

TEST_F(AutoStopCountdownTest, CancelByButtonOrEscapeRunsTheCancelOnce)
{
    for (const bool escape : {false, true}) {
        // Both passes share one fixture; without the reset the second would count 2 cancels.
        stops = cancels = 0;
        auto card = makeCard(0.4);
        card->show();
        if (escape) {
            // Sent straight to the card, so the test does not depend on the window having keyboard
            // focus.
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(card.get(), &key);
        } else {
            QTest::mouseClick(card->findChild<QPushButton *>(QStringLiteral("autoStopCancel")), Qt::LeftButton);
        }
        EXPECT_EQ(cancels, 1) << escape;
        EXPECT_FALSE(card->isRunning()) << escape;
        // The stop timer's moment passes: nothing more happens.
        QTest::qWait(600);
        // 600 ms is past the 0.4 s duration, so a timer left running would have raised `stops` to
        // 1 by now.
        EXPECT_EQ(stops, 0) << escape;
        EXPECT_EQ(cancels, 1) << escape;
    }
}

TEST_F(AutoStopCountdownTest, ThePointerOverTheCardHoldsTheCountdown)
{
    // Long enough that a stalled turn of the event loop beside a busy processor does not run the
    // whole countdown out between its first tick and the hover.
    auto card = makeCard(1.5);
    // Hovering before the start pauses nothing.
    card->handleHover(true);
    card->handleHover(false);
    card->show();
    // Progress above 0 means the hover comes in mid-countdown, so the value held below is not just
    // the starting one.
    ASSERT_TRUE(countdownWaitFor([&] { return card->progress() > 0; }));
    card->handleHover(true);
    const double held = card->progress();
    EXPECT_FALSE(card->isRunning());
    QTest::qWait(1600);
    EXPECT_EQ(stops, 0) << "paused past the whole duration";
    EXPECT_DOUBLE_EQ(card->progress(), held) << "the bar stands still";
    card->handleHover(false);
    EXPECT_TRUE(card->isRunning());
    ASSERT_TRUE(countdownWaitFor([&] { return stops > 0; }));
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(cancels, 0);
}

TEST_F(AutoStopCountdownTest, NoTimeLeftStopsAtOnceAndAClosedCardDoesNothing)
{
    auto none = makeCard(0);
    // `stops` is checked with no wait after this call, so the stop has to come from within show()
    // itself.
    none->show();
    EXPECT_EQ(stops, 1);
    stops = 0;
    auto closed = makeCard(0.3);
    closed->show();
    closed->hide();
    QTest::qWait(500);
    EXPECT_EQ(stops + cancels, 0);
    EXPECT_FALSE(closed->isFinished());
}

TEST_F(AutoStopCountdownTest, DrawnInLightAndDark)
{
    for (const bool dark : {false, true}) {
        setDark(dark);
        for (const auto &[name, title] : {std::pair<const char *, std::optional<QString>>{"titled",
                                                  QStringLiteral("Quarterly planning with the product, design and "
                                                                 "engineering leads & <b>guests</b>")},
                                          {"generic", std::nullopt}}) {
            auto card = makeCard(20, title);
            card->adjustSize();
            // Widens the hint to at least 360 and keeps its height: a hint of 300 by 64 becomes
            // 360 by 64. The width check below therefore also fails if the long title pushes the
            // hint past 360.
            card->resize(card->sizeHint().expandedTo(QSize(360, 0)));
            card->show();
            // Paused so that the bar does not move on while the picture is taken.
            card->pauseCountdown();
            const QImage image = renderWidget(*card, QStringLiteral("auto-stop-countdown-%1-%2")
                                                             .arg(QLatin1String(name), dark ? u"dark" : u"light"));
            EXPECT_EQ(image.width(), 360);
            EXPECT_GE(image.height(), 50);
            // The danger-coloured stop sign is on the left.
            const QColor danger = paletteColor(ColorToken::danger);
            bool found = false;
            for (int y = 0; y < image.height() && !found; ++y) {
                // Searches columns 12 to 33 of each row and stops at the first pixel of exactly
                // the danger colour.
                for (int x = 12; x < 34 && !found; ++x)
                    found = image.pixelColor(x, y).rgb() == danger.rgb();
            }
            EXPECT_TRUE(found) << name << dark;
        }
    }
}
