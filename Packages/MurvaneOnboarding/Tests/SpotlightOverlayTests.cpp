// The spotlight overlay and its container: the card's placement, visibility of the spotlight, scroll requests, the
// card's buttons; a rendering saved for a person to look at.
#include "MurvaneOnboarding/SpotlightOverlay.h"
#include "MurvaneOnboarding/WalkthroughContainer.h"
#include "MurvaneOnboarding/WalkthroughStorage.h"

#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneUI/Views/Motion.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace murvane;

TEST(SpotlightOverlay, CardPlacement)
{
    const QSizeF bounds(1000, 800);
    using P = TooltipPosition;
    const struct
    {
        QRectF s;
        std::optional<P> position;
        QPointF topLeft;
    } cases[] = {
            // 150 over, 100 under: below.
            {QRectF(400, 150, 100, 550), std::nullopt, QPointF(310, 712)},
            // 250 over, 150 under: above (card of height 100 ends 12 over the spotlight).
            {QRectF(400, 250, 100, 400), std::nullopt, QPointF(310, 138)},
            // 250 over, 200 under: below.
            {QRectF(400, 250, 100, 350), std::nullopt, QPointF(310, 612)},
            // Near the right edge: kept 16 inside.
            {QRectF(900, 300, 40, 40), P::below, QPointF(1000 - 296, 352)},
            // Near the left edge: 16.
            {QRectF(100, 300, 40, 40), P::above, QPointF(16, 188)},
            // Just under the top: at least 56 down.
            {QRectF(100, 0, 40, 20), P::below, QPointF(16, 56)},
            {QRectF(100, 0, 40, 20), P::trailing, QPointF(152, 56)},
            {QRectF(600, 400, 40, 40), P::leading, QPointF(600 - 12 - 280, 345)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SpotlightOverlay::cardGeometry(c.s, bounds, c.position, 56, 100).topLeft(), c.topLeft) << c.s.y();
}

TEST(SpotlightOverlay, VisibilityScrollRequestsAndRendering)
{
    QWidget window;
    window.resize(900, 700);
    window.setStyleSheet(QStringLiteral("background: #f4f4f4;"));
    auto *record = new QPushButton(QStringLiteral("Record"), &window);
    record->setGeometry(760, 16, 110, 32);
    auto *list = new QLabel(QStringLiteral("Team stand-up\nDesign review: onboarding\nCustomer call with Northwind"), &window);
    list->setGeometry(24, 80, 400, 120);
    // A stand-in for the desktop's symbols: a ring, so the card's header shows where the symbol goes.
    TooltipCard::symbolImage = [](const QString &, int side, const QColor &color) {
        QImage ring(side, side, QImage::Format_ARGB32_Premultiplied);
        ring.fill(Qt::transparent);
        QPainter painter(&ring);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(color, 2));
        painter.drawEllipse(QRectF(2, 2, side - 4, side - 4));
        return ring;
    };
    SpotlightOverlay overlay(&window);
    QList<WalkthroughAnchorId> scrolls;
    overlay.onScrollToAnchor = [&](WalkthroughAnchorId anchor) { scrolls.append(anchor); };

    // Exactly at the top edge: not visible, one scroll request per anchor.
    overlay.setAnchors({{QStringLiteral("record_button"), QRectF(760, -40, 110, 37)},
                        {QStringLiteral("recording_list"), QRectF(24, 80, 400, 120)}});
    SpotlightOverlay::Step step{WalkthroughAnchorId::recordButton, std::nullopt,
                                {QStringLiteral("Record a meeting"), QStringLiteral("Starts a recording of this meeting."), QStringLiteral("record.circle")},
                                1, 3};
    overlay.showStep(step);
    overlay.showStep(step);
    EXPECT_FALSE(overlay.spotlight());
    EXPECT_EQ(scrolls, QList<WalkthroughAnchorId>{WalkthroughAnchorId::recordButton});
    overlay.setAnchors({{QStringLiteral("record_button"), QRectF(760, -40, 110, 37.5)},
                        {QStringLiteral("recording_list"), QRectF(24, 80, 400, 120)}});
    EXPECT_TRUE(overlay.spotlight());

    overlay.setAnchors({{QStringLiteral("record_button"), record->geometry()}});
    overlay.showStep(step);
    ASSERT_TRUE(overlay.spotlight());
    auto *next = overlay.card()->findChild<QPushButton *>(QStringLiteral("tooltipNext"));
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->text().startsWith(QStringLiteral("Next")));
    int nexts = 0;
    overlay.onNext = [&] { ++nexts; };
    next->click();
    EXPECT_EQ(nexts, 1);
    EXPECT_EQ(overlay.card()->findChild<QLabel *>(QStringLiteral("tooltipCounter"))->text(), u"2/3");

    // The hole lets clicks through to the control, except in its rounded corners, which are dimmed.
    const QRectF hole = *overlay.spotlight();
    EXPECT_FALSE(overlay.mask().contains(hole.center().toPoint())) << "the hole's middle reaches the control";
    EXPECT_TRUE(overlay.mask().contains((hole.topLeft() + QPointF(1, 1)).toPoint()))
            << "a dimmed corner takes the click";
    EXPECT_TRUE(overlay.mask().contains(QPoint(5, 5))) << "the dimmed window takes the click";

    window.show();
    QCoreApplication::processEvents();
    // The picture of the card at rest, once it has come in.
    EXPECT_TRUE(QTest::qWaitFor([&] { return overlay.card() && !overlay.card()->graphicsEffect(); }, 10000));
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots");
    QDir().mkpath(dir);
    window.grab().save(dir + QStringLiteral("/walkthrough-spotlight.png"));

    // A step without a control at index 0 opens the block.
    overlay.showStep({std::nullopt, std::nullopt, {QStringLiteral("Welcome"), QStringLiteral("A short tour."), QString()}, 0, 1});
    ASSERT_TRUE(overlay.card());
    EXPECT_TRUE(overlay.card()->findChild<QPushButton *>(QStringLiteral("tooltipNext"))->text().startsWith(QStringLiteral("Start")));
    EXPECT_EQ(TooltipCard::primaryButtonKey(0, 1, false), u"walkthrough.button.done");
    EXPECT_EQ(TooltipCard::primaryButtonKey(3, 5, false), u"walkthrough.button.next");
    TooltipCard::symbolImage = nullptr;
}

// An overlay over a window on screen, its animations on the test clock.
class SpotlightOverlayMotion : public ::testing::Test
{
protected:
    SpotlightOverlayMotion()
    {
        window.resize(900, 700);
        window.show(); // a window nobody sees changes at once
    }
    static constexpr double frame = 1.0 / 60;
    FakeClock clock;
    ScopedClock scopedClock{clock};
    ManualScheduler scheduler{&clock};
    ScopedScheduler scopedScheduler{scheduler};
    QWidget window;
    SpotlightOverlay overlay{&window};
};

// The card's header: the step's symbol in white at 20 points, then the title; a step without a
// symbol, or an application that draws none, shows the title alone.
// From one control to the next, hole, ring and card glide over 0.3 s (ease in and out); a card that
// comes grows from 95 % as it fades in. Under reduced motion both are there at once.
TEST_F(SpotlightOverlayMotion, TheSpotlightGlidesToTheNextControlAndACardComesInGrowing)
{
    const QRectF record(760, 16, 110, 32), list(24, 80, 400, 120);
    overlay.setAnchors({{QStringLiteral("record_button"), record}, {QStringLiteral("recording_list"), list}});
    const TextIconContent content{QStringLiteral("Your notes"), QStringLiteral("Every meeting lands here."), QString()};
    const SpotlightOverlay::Step first{WalkthroughAnchorId::recordButton, std::nullopt, content, 1, 3};
    const SpotlightOverlay::Step second{WalkthroughAnchorId::recordingList, std::nullopt, content, 2, 3};
    const double pad = overlay.spotlightPadding;
    const QRectF from = record.adjusted(-pad, -pad, pad, pad), to = list.adjusted(-pad, -pad, pad, pad);

    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "full motion");
        WindowAdditions::setReducedMotionProvider([reduced] { return reduced; });
        overlay.showStep(first);
        // The first card comes in: drawn through its growing fade until it is there.
        ASSERT_TRUE(overlay.card());
        EXPECT_EQ(overlay.card()->graphicsEffect() != nullptr, !reduced);
        scheduler.advance(SpotlightOverlay::glideDuration / 2);
        EXPECT_EQ(overlay.card()->graphicsEffect() != nullptr, !reduced) << "the card came in before its time";
        scheduler.advance(SpotlightOverlay::glideDuration / 2 + frame);
        EXPECT_FALSE(overlay.card()->graphicsEffect());
        EXPECT_EQ(overlay.drawnSpotlight(), from);
        const QRect cardAtFirst = overlay.card()->geometry();

        overlay.showStep(second);
        EXPECT_EQ(overlay.spotlight(), to);
        if (!reduced) {
            EXPECT_EQ(overlay.drawnSpotlight(), from) << "the hole jumped at the start";
            EXPECT_EQ(overlay.card()->geometry(), cardAtFirst);
            EXPECT_FALSE(overlay.card()->graphicsEffect()) << "a card that glides does not come in again";
            EXPECT_TRUE(overlay.mask().contains(to.center().toPoint())) << "the new control is clickable before the hole is there";
            scheduler.advance(SpotlightOverlay::glideDuration / 2);
            const QRectF halfway = *overlay.drawnSpotlight();
            EXPECT_GT(halfway.top(), from.top());
            EXPECT_LT(halfway.top(), to.top());
            EXPECT_LT(halfway.left(), from.left());
            EXPECT_GT(halfway.left(), to.left());
            EXPECT_NE(overlay.card()->geometry().topLeft(), cardAtFirst.topLeft());
            scheduler.advance(SpotlightOverlay::glideDuration / 2 + frame);
        }
        EXPECT_EQ(overlay.drawnSpotlight(), to);
        EXPECT_FALSE(overlay.mask().contains(to.center().toPoint())) << "the hole lets clicks through to the control";
        EXPECT_EQ(overlay.card()->geometry(),
                  SpotlightOverlay::cardGeometry(to, overlay.size(), std::nullopt, overlay.tooltipTopInset,
                                                 overlay.card()->height()).toRect());
        // Back to no step, so that the next round's first card comes in again.
        overlay.showStep({std::nullopt, std::nullopt, content, 0, 1});
        scheduler.advance(1);
    }
    WindowAdditions::setReducedMotionProvider(nullptr);
}

// A card whose step goes (to a step with its card elsewhere, or with its control off screen)
// shrinks back to 95 % as it fades out over 0.3 s, under the card that comes and taking no clicks,
// then goes. Under reduced motion it goes at once.
TEST_F(SpotlightOverlayMotion, TheCardOfAStepThatGoesLeavesShrinkingAsItFades)
{
    overlay.show();
    overlay.setAnchors({{QStringLiteral("record_button"), QRectF(760, 16, 110, 32)}});
    const TextIconContent content{QStringLiteral("Record"), QStringLiteral("Start here."), QString()};
    const SpotlightOverlay::Step anchored{WalkthroughAnchorId::recordButton, std::nullopt, content, 1, 3};
    const struct
    {
        const char *name;
        SpotlightOverlay::Step next;
        bool nextHasCard;
    } cases[] = {
            {"to a centred card", {std::nullopt, std::nullopt, content, 2, 3}, true},
            {"to a control off screen", {WalkthroughAnchorId::recordingList, std::nullopt, content, 2, 3}, false},
    };
    const auto settle = [&] {
        scheduler.advance(1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    for (const auto &c : cases) {
        for (const bool reduced : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (reduced ? ", reduced motion" : ", full motion"));
            WindowAdditions::setReducedMotionProvider([reduced] { return reduced; });
            overlay.showStep(anchored);
            settle();
            QPointer<QWidget> leaving = overlay.card();
            ASSERT_TRUE(leaving);
            const QRect where = leaving->geometry();

            overlay.showStep(c.next);
            EXPECT_EQ(overlay.card() != nullptr, c.nextHasCard);
            if (!reduced) {
                ASSERT_TRUE(leaving) << "the card went at once";
                EXPECT_NE(leaving.data(), overlay.card());
                EXPECT_TRUE(leaving->isVisible()) << "the card vanished at the start";
                EXPECT_TRUE(leaving->testAttribute(Qt::WA_TransparentForMouseEvents)) << "a leaving card still takes clicks";
                EXPECT_EQ(leaving->geometry(), where) << "the leaving card moved";
                if (!c.nextHasCard) {
                    EXPECT_TRUE(overlay.mask().contains(where.center())) << "the leaving card is masked away";
                }
                scheduler.advance(SpotlightOverlay::glideDuration / 2);
                ASSERT_TRUE(leaving);
                EXPECT_TRUE(leaving->isVisible()) << "the card went before its time";
                EXPECT_GT(Motion::opacity(leaving), 0.05) << "half-way the card is still faintly there";
                EXPECT_LT(Motion::opacity(leaving), 0.95) << "half-way the card has begun to fade";
                if (c.nextHasCard) {
                    // The picture half-way: the faint, shrinking card under the centred one coming in.
                    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots");
                    QDir().mkpath(dir);
                    window.grab().save(dir + QStringLiteral("/walkthrough-card-leaving.png"));
                }
                scheduler.advance(SpotlightOverlay::glideDuration / 2 + frame);
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_FALSE(leaving) << "the card that left is still there";
            EXPECT_EQ(overlay.findChildren<TooltipCard *>().size(), c.nextHasCard ? 1 : 0);
            if (!c.nextHasCard) {
                EXPECT_FALSE(overlay.mask().contains(where.center())) << "the overlay takes clicks once the card is gone";
            }
            settle();
        }
    }
    WindowAdditions::setReducedMotionProvider(nullptr);
}

TEST(SpotlightOverlay, TheCardsHeaderShowsTheStepsSymbolBeforeTheTitle)
{
    QStringList asked;
    TooltipCard::symbolImage = [&](const QString &symbol, int side, const QColor &color) {
        asked.append(QStringLiteral("%1 %2 %3").arg(symbol).arg(side).arg(color.name()));
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(symbol == u"unknown" ? Qt::transparent : color);
        return symbol == u"unknown" ? QImage() : image;
    };
    // (symbol) -> a symbol is shown
    const struct
    {
        const char *symbol;
        bool shown;
    } cases[] = {{"sparkles", true}, {"", false}, {"unknown", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.symbol);
        asked.clear();
        TooltipCard card({QStringLiteral("Ask anything"), QStringLiteral("Chat with your meetings."),
                          QString::fromLatin1(c.symbol)},
                         1, 3, false, {}, {});
        auto *symbol = card.findChild<QLabel *>(QStringLiteral("tooltipSymbol"));
        EXPECT_EQ(symbol != nullptr, c.shown);
        if (*c.symbol) {
            EXPECT_EQ(asked, QStringList{QString::fromLatin1(c.symbol) + QStringLiteral(" 20 #ffffff")});
        }
        if (!symbol)
            continue;
        auto *title = card.findChild<QLabel *>(QStringLiteral("tooltipTitle"));
        ASSERT_TRUE(title);
        card.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(symbol->size(), QSize(20, 20));
        EXPECT_LT(symbol->geometry().right(), title->geometry().left()) << "the symbol comes before the title";
    }
    TooltipCard::symbolImage = nullptr;
}

// The card's primary button: the step's word, then the arrow as a text of its own, smaller and at
// half white, 6 points after the word and 16 before the button's end.
TEST(SpotlightOverlay, ThePrimaryButtonsArrowIsATextOfItsOwnAfterTheWord)
{
    // (step index, steps, welcome) -> the word
    const struct
    {
        qint64 step;
        qint64 steps;
        bool welcome;
        const char *word;
    } cases[] = {{0, 3, true, "Start"}, {1, 3, false, "Next"}, {2, 3, false, "Done"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.word);
        TooltipCard card({QStringLiteral("Record a meeting"), QStringLiteral("Starts a recording."), QString()}, c.step,
                         c.steps, c.welcome, {}, {});
        card.show();
        QCoreApplication::processEvents();
        auto *next = card.findChild<QPushButton *>(QStringLiteral("tooltipNext"));
        ASSERT_TRUE(next);
        EXPECT_EQ(next->text(), QString::fromLatin1(c.word)) << "the arrow is not part of the button's word";
        EXPECT_EQ(next->font().pixelSize(), 13);
        EXPECT_EQ(next->font().weight(), QFont::DemiBold);
        auto *skip = card.findChild<QPushButton *>(QStringLiteral("tooltipSkip"));
        ASSERT_TRUE(skip);
        EXPECT_EQ(skip->font().pixelSize(), 13);
        EXPECT_EQ(skip->font().weight(), QFont::Medium);
        auto *arrow = next->findChild<QLabel *>(QStringLiteral("tooltipNextArrow"));
        ASSERT_TRUE(arrow) << "no arrow of its own in the button";
        EXPECT_EQ(arrow->text(), QStringLiteral("→"));
        EXPECT_EQ(arrow->font().pixelSize(), 11);
        EXPECT_TRUE(arrow->styleSheet().contains(QStringLiteral("rgba(255,255,255,0.5)")))
                << qPrintable(arrow->styleSheet());
        EXPECT_EQ(next->width() - arrow->geometry().right() - 1, 16) << "16 points from the arrow to the button's end";
        const int wordEnd = 16 + next->fontMetrics().horizontalAdvance(next->text());
        EXPECT_GE(arrow->geometry().left() - wordEnd, 5) << "the arrow is 6 points after the word";
        EXPECT_LE(arrow->geometry().left() - wordEnd, 7) << "the arrow is 6 points after the word";
    }
}

// The spotlight's ring glows softly into the dimmed window: white light that fades with the
// distance from the ring, and the plain dim far from it.
TEST(SpotlightOverlay, TheRingsGlowFadesIntoTheDim)
{
    QWidget window;
    window.resize(800, 600);
    window.setStyleSheet(QStringLiteral("background: #808080;"));
    SpotlightOverlay overlay(&window);
    overlay.setAnchors({{QStringLiteral("record_button"), QRectF(400, 200, 200, 60)}});
    overlay.showStep({WalkthroughAnchorId::recordButton,
                      std::nullopt,
                      {QStringLiteral("Record a meeting"), QStringLiteral("Starts a recording."), QString()},
                      1,
                      3});
    ASSERT_TRUE(overlay.spotlight());
    const QRectF hole = *overlay.spotlight();
    const QImage image = window.grab().toImage();
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots");
    QDir().mkpath(dir);
    image.save(dir + QStringLiteral("/walkthrough-spotlight-glow.png"));
    // Along a line leftwards from the middle of the hole's left edge, away from the card.
    const int y = qRound(hole.center().y());
    const auto lightness
            = [&](int distance) { return image.pixelColor(qRound(hole.left()) - distance, y).lightness(); };
    const int dim = lightness(120);
    EXPECT_EQ(lightness(60), dim) << "the glow reaches far beyond the ring";
    // distance from the ring, in points: each nearer point lighter than the next farther one
    const int distances[] = {3, 6, 10, 15};
    for (int index = 0; index + 1 < int(std::size(distances)); ++index)
        EXPECT_GT(lightness(distances[index]), lightness(distances[index + 1]))
                << "at " << distances[index] << " and " << distances[index + 1] << " points from the ring";
    EXPECT_GT(lightness(10), dim + 3) << "no glow 10 points out from the ring";
    EXPECT_GT(lightness(15), dim) << "no glow 15 points out from the ring";
}

TEST(WalkthroughContainer, OverlayFollowsTheManagerAndTakesTheKeys)
{
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences(preferences);
    QWidget window;
    window.resize(900, 700);
    auto *first = new QPushButton(QStringLiteral("Record"), &window);
    first->setGeometry(10, 10, 80, 30);
    auto *later = new QPushButton(QStringLiteral("Record"), &window);
    later->setGeometry(700, 10, 80, 30);
    walkthroughAnchor(first, WalkthroughAnchorId::recordButton);
    walkthroughAnchor(later, WalkthroughAnchorId::recordButton);
    WalkthroughManager manager;
    const TextIconContent content{QStringLiteral("T"), QStringLiteral("B"), QString()};
    manager.configure({{WalkthroughBlockId::gettingStarted,
                        {WalkthroughStep(WalkthroughAnchorId::recordButton, content),
                         WalkthroughStep(WalkthroughAnchorId::summaryTab, content),
                         WalkthroughStep(QStringLiteral("end"), content)},
                        WalkthroughTrigger::onFirstAuth()}});
    WalkthroughContainer container(&window, manager);
    window.show();
    // The spotlight shown over the window, if any.
    const auto overlay = [&window]() -> SpotlightOverlay * {
        SpotlightOverlay *shown = window.findChild<SpotlightOverlay *>();
        return shown && shown->isVisible() ? shown : nullptr;
    };
    EXPECT_FALSE(overlay());
    // The later of two views with one tag wins.
    EXPECT_EQ(container.anchors().value(QStringLiteral("record_button")).left(), 700);

    manager.evaluateTriggers();
    ASSERT_TRUE(overlay());
    // Return goes on and passes over the step whose control is not shown.
    QTest::keyClick(overlay(), Qt::Key_Return);
    EXPECT_EQ(manager.currentStepIndex(), 2);
    QTest::keyClick(overlay(), Qt::Key_Escape);
    EXPECT_FALSE(manager.isActive());
    QCoreApplication::processEvents();
    EXPECT_FALSE(overlay());
    EXPECT_EQ(WalkthroughStorage::dismissalCount(), 1);
}
