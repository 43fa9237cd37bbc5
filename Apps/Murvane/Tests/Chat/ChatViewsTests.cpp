// The chat views offscreen: chips and their rows, bubbles and their actions, the input bar, and the
// messages list against a loopback backend, with renders in light and dark under the build folder.
#include "../Support/WholeTexts.h"
#include "ChatWindowTestSupport.h"

#include "Murvane/Chat/ChatViewModel.h"
#include "Murvane/Chat/Views/ChatBubble.h"
#include "Murvane/Chat/Views/ChatInputBar.h"
#include "Murvane/Chat/Views/ChatMessagesList.h"
#include "Murvane/Chat/Views/ChatView.h"
#include "Murvane/Chat/Views/CommandChips.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/UIKit/Motion.h"
#include "MurvaneExtensions/Formatters.h"
#include "MurvaneExtensions/Markdown.h"
#include "MurvaneUI/Notch/NotchFlowLayout.h"
#include "MurvaneUI/Views/AttributedTextView.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

namespace chatviewstests {

using namespace murvane;
using namespace murvane::Chat;
using namespace murvane::test;
using namespace murvane::test::chat;

// The ids of the buttons a bubble's action row offers (the hidden ones are not offered).
QStringList offeredButtons(const QWidget &bubble)
{
    // The bubble must have an action row, since the overlay that findChild returns is used without
    // a check. The ids come in the order of the child tree, which is why tests can compare the
    // exact list.
    QStringList ids;
    for (const ActionButton *button : bubble.findChild<Chat::ActionOverlay *>()->findChildren<ActionButton *>()) {
        // isHidden rather than isVisible: a child of a bubble that was never shown is not visible,
        // yet it is not hidden either. So the row can be read before show(), and also while the
        // whole row is faded out, because then the container is hidden and not the single buttons.
        if (!button->isHidden())
            ids.append(button->id());
    }
    return ids;
}

// The list's bubbles in the order its column shows them (a row taken out waits for its deletion).
QList<ChatBubble *> bubblesOf(const ChatMessagesList &list)
{
    // Goes through the layout and not through findChildren, because a removed row stays a child of
    // the column until its deletion runs, while the layout has already let it go.
    QList<ChatBubble *> bubbles;
    QLayout *rows = list.findChild<QScrollArea *>(QStringLiteral("chatScroll"))->widget()->layout();
    // A layout item without a widget gives a null pointer here, and qobject_cast passes null
    // through, so spacers and rows of other types are skipped.
    for (int i = 0; i < rows->count(); ++i) {
        if (auto *bubble = qobject_cast<ChatBubble *>(rows->itemAt(i)->widget()))
            bubbles.append(bubble);
    }
    return bubbles;
}

// Adds stateless helpers to the base fixture, so every test builds its own messages and widgets
// and nothing made here carries over from one test to the next.
class ChatViewsTest : public ChatWindowTest
{
public:
    // Builds an answer that is already complete. The finish reason decides on the truncation note:
    // "length" brings it, "stop" or no reason does not. With an empty button list the message is
    // plain text data, so its bubble gets no chips.
    static std::shared_ptr<AssistantMessage> answer(const QString &text, std::optional<QString> finishReason = {},
                                                    QList<Button> buttons = {})
    {
        // Each call asks for a new id and takes its time from the shared clock, so two answers
        // with the same text are still separate messages in a model.
        return std::make_shared<AssistantMessage>(newMessageId(), text, Clock::shared().now(),
                                                  buttons.isEmpty() ? MessageData::text() : MessageData::withButtons(buttons),
                                                  finishReason);
    }
    static Button button(QString id, Button::Kind kind, QString title, std::optional<QString> image = {})
    {
        Button b;
        b.id = std::move(id);
        b.kind = kind;
        b.title = std::move(title);
        b.imageName = std::move(image);
        // Reads b.id and not the parameter, which was moved from a few lines above and no longer
        // holds the text.
        if (kind == Button::Kind::link)
            b.url = QUrl(b.id);
        return b;
    }
    // The hrefs of the text's anchors.
    static QStringList anchors(AttributedTextView *view)
    {
        // A fragment is a run of text with one character format, so a link whose text changes
        // format half-way, say to bold, would be listed once for each run. The texts used here
        // keep one format within each link.
        QStringList hrefs;
        for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isAnchor())
                    hrefs.append(it.fragment().charFormat().anchorHref());
        return hrefs;
    }
    // The text a bubble shows.
    static AttributedTextView *textOf(const QWidget &bubble)
    {
        // Looks the view up by its object name and gives null when the bubble has none. Callers
        // use the result directly, so they ask only for bubbles that show a text.
        return bubble.findChild<AttributedTextView *>(QStringLiteral("chatBubbleText"));
    }
    // What a button draws now.
    static QImage drawn(QWidget *button) { return button->grab().toImage(); }
};


// The rule under test: a chip stays on its row when its right edge is at most the width, and the
// gap counts between chips but not after the last one. A row's first chip stays whatever its
// width.
TEST(ChatChipRows, RowsBreakOnlyWhenTheNextChipWouldPassTheWidth)
{
    struct Case
    {
        // Widths of the chips from first to last, and the top left corner expected for each of
        // them. Both lists must have the same length, because the placements are compared as a
        // whole.
        QList<double> widths;
        QList<QPointF> corners;
    };
    // Chips 20 high, 6 apart, in a width of 300.
    const Case cases[] = {
        {{100, 100, 100}, {{0, 0}, {106, 0}, {0, 26}}}, // the second ends at 206, the third would end at 312
        {{100, 100, 88}, {{0, 0}, {106, 0}, {212, 0}}}, // ends exactly at 300 and stays
        {{400, 50}, {{0, 0}, {0, 26}}},                 // wider than the row: alone, not shrunk
    };
    for (const Case &c : cases) {
        // Every chip gets the same height of 20, so with the gap of 6 a second row starts at y =
        // 26, as the corners above expect.
        QList<QSizeF> sizes;
        for (double w : c.widths)
            sizes.append(QSizeF(w, 20));
        // The rectangle has no height on purpose: placement depends on the width alone, and rows
        // run on below the rectangle.
        EXPECT_EQ(NotchFlowLayout::placements(QRectF(0, 0, 300, 0), sizes, 6), c.corners) << c.widths.size();
    }
    // Rows are as high as their highest chip; without a width everything stays on one row.
    EXPECT_EQ(NotchFlowLayout::sizeThatFits(300, {{100, 20}, {100, 26}, {100, 22}}, 6).height(), 26 + 6 + 22);
    // With 300 to fill, the third chip would end at 312, so the rows are 26 and 22 high and come
    // to 54 with the gap. With no width there is nothing to wrap at, and the tallest chip, 26,
    // sets the height.
    EXPECT_EQ(NotchFlowLayout::sizeThatFits(std::nullopt, {{100, 20}, {100, 26}, {100, 22}}, 6).height(), 26);
}

// Checks the real widget on top of the pure placement: the chips sit where the flow puts them, and
// a click hands over the very button the chip was made from.
TEST_F(ChatViewsTest, ChipsWrapPlaceTheirTopsTogetherAndHandTheirButtonOver)
{
    // Captured by reference in the click handler, so it is declared before the chips and outlives
    // them.
    QList<Button> clicked;
    CommandChipsView chips({button(QStringLiteral("/a"), Button::Kind::command, QStringLiteral("Summary of the meeting")),
                            button(QStringLiteral("cat"), Button::Kind::category, QStringLiteral("More")),
                            button(QStringLiteral("https://example.com"), Button::Kind::link, QStringLiteral("Open the plan"))},
                           [&](const Button &b) { clicked.append(b); });
    // The height follows from the width through the wrapping, so it is asked for at the width the
    // view is about to get.
    chips.resize(220, chips.heightForWidth(220));
    chips.show();
    // Lets the layout run, since the positions read below are not settled before it has.
    QCoreApplication::processEvents();
    // The chips are children in the order their buttons were given, so index 1 is the category and
    // index 2 the link.
    const QList<CommandChip *> list = chips.findChildren<CommandChip *>();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list.at(0)->y(), 0);
    EXPECT_GT(list.at(2)->y(), list.at(0)->y()) << "the last chip wraps to a second row";
    EXPECT_EQ(list.at(0)->x(), 0);
    QTest::mouseClick(list.at(1), Qt::LeftButton);
    // An ASSERT, because first() on an empty list is not allowed; a click that went nowhere must
    // end the test here.
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked.first().id, QStringLiteral("cat"));
}

// A chip eases into its hovered look (fill and text) with an ease-out of 0.15 s and back out when
// the pointer leaves; under reduced motion the look changes at once.
TEST_F(ChatViewsTest, AChipEasesIntoItsHoveredLook)
{
    // A single chip with a handler that does nothing, as this test never clicks. The chip's own
    // hoverLook, 0 at rest and 1 when hovered, is what gets followed along the test clock.
    CommandChipsView chips({button(QStringLiteral("/a"), Button::Kind::command, QStringLiteral("Summary"))}, [](const Button &) {});
    chips.resize(220, chips.heightForWidth(220));
    chips.show();
    QCoreApplication::processEvents();
    CommandChip *chip = chips.findChild<CommandChip *>();
    ASSERT_TRUE(chip);
    // One frame is added to the second half of each ease, so that the end value is reached even if
    // the duration does not fall exactly on a frame.
    constexpr double frame = 1.0 / 60;
    const double d = HoverButton::hoverSeconds;
    // Taken before the pointer enters. It is the reference for both directions: the hovered chip
    // must differ from it and the chip after leaving must match it pixel for pixel.
    const QImage resting = chip->grab().toImage();
    // The event is sent straight to the chip, so the test does not depend on where the real
    // pointer is. sendEvent returns after the chip has handled it, which allows the checks
    // directly afterwards.
    const auto enter = [&] {
        QEnterEvent event(QPointF(4, 4), QPointF(4, 4), chip->mapToGlobal(QPointF(4, 4)));
        QCoreApplication::sendEvent(chip, &event);
    };
    const auto leave = [&] {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(chip, &event);
    };
    enter();
    EXPECT_TRUE(chip->isHovered());
    // The hovered state flips at once, but its look moves only when the clock does. A value other
    // than 0 here would show as a jump on screen.
    EXPECT_EQ(chip->hoverLook(), 0.0) << "the look jumped";
    scheduler.advance(d / 2);
    EXPECT_GT(chip->hoverLook(), 0.5) << "an ease-out covers most of the way in its first half";
    EXPECT_LT(chip->hoverLook(), 1.0);
    scheduler.advance(d / 2 + frame);
    EXPECT_EQ(chip->hoverLook(), 1.0);
    EXPECT_NE(chip->grab().toImage(), resting) << "the hovered chip is drawn in its hovered look";
    leave();
    scheduler.advance(d / 2);
    // Going back uses an ease-out as well, so after half the time more than half of the way is
    // gone and the look is below 0.5, the mirror of the check on the way in.
    EXPECT_GT(chip->hoverLook(), 0.0);
    EXPECT_LT(chip->hoverLook(), 0.5);
    scheduler.advance(d / 2 + frame);
    EXPECT_EQ(chip->grab().toImage(), resting);

    // No clock step follows in this part: the look has to be final as soon as the event is
    // handled. Only EXPECTs stand between here and the reset below, and they do not leave the
    // test, so the setting is put back.
    appearance.setReducedMotion(true);
    enter();
    EXPECT_EQ(chip->hoverLook(), 1.0) << "reduced motion shows the look at once";
    leave();
    EXPECT_EQ(chip->hoverLook(), 0.0);
    appearance.setReducedMotion(false);
}

TEST_F(ChatViewsTest, ChipIconsComeOnlyFromSymbolsAndTheApplicationsImages)
{
    EXPECT_FALSE(CommandChip::icon(QStringLiteral("xmark"), 11, Qt::black).isNull());
    // An emoji, an unknown name, a file path, a web address and the empty name. The path and the
    // address matter most: drawing a chip must not read a file or fetch from the network.
    for (const char *name : {"🎉", "no.such.symbol.at.all", "/etc/passwd", "https://example.com/a.png", ""})
        EXPECT_TRUE(CommandChip::icon(QString::fromUtf8(name), 11, Qt::black).isNull()) << name;
    EXPECT_TRUE(CommandChip::icon(std::nullopt, 11, Qt::black).isNull());
}

// dotOpacity is a pure function of the seconds since the start, so the curve can be checked here
// without showing a widget or moving the clock.
TEST_F(ChatViewsTest, TheThinkingLinePicksOneOfTwentyPhrasesAndPulsesForAboutFortyTwoSeconds)
{
    EXPECT_EQ(ThinkingIndicator::phraseKeys().size(), 20);
    EXPECT_EQ(ThinkingIndicator::phraseKeys().first(), QStringLiteral("chat.thinking.01"));
    EXPECT_EQ(ThinkingIndicator::phraseKeys().last(), QStringLiteral("chat.thinking.20"));
    ThinkingIndicator indicator;
    // The indicator picks its phrase when it is made. A phrase that still begins with the prefix
    // of the keys would be a bare key shown to the user.
    EXPECT_FALSE(indicator.phrase().startsWith(QStringLiteral("chat.thinking"))) << "every phrase has a text";
    // One run lasts 0.7 s: down from 1 to 0.35, then back up to 1 at 1.4 s. The value at 100 s
    // lies about 142.9 runs in, which is no turning point, so exactly 0.35 there means that the
    // pulse has ended and the dot rests dimmed.
    EXPECT_DOUBLE_EQ(ThinkingIndicator::dotOpacity(0), 1);
    EXPECT_NEAR(ThinkingIndicator::dotOpacity(0.7), 0.35, 1e-9);
    EXPECT_NEAR(ThinkingIndicator::dotOpacity(1.4), 1, 1e-9);
    EXPECT_NEAR(ThinkingIndicator::dotOpacity(100), 0.35, 1e-9);
}

// The dot's pulse runs on the test clock: full at first, part-way after a third of a run, at 0.35
// after a run; with reduced motion it rests at 0.35 from the start.
TEST_F(ChatViewsTest, TheThinkingDotPulsesOnTheClockAndRestsUnderReducedMotion)
{
    // A scope guard puts the provider back however the test ends; it is set for the whole process
    // and would otherwise reach later tests.
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    // Kept outside the block, because the dimmed dot of the first indicator is the reference for
    // the second one. The first indicator itself is gone by then and takes no part in the later
    // clock steps.
    QImage dim;
    {
        ThinkingIndicator indicator;
        indicator.resize(indicator.sizeHint());
        indicator.show();
        // Cuts out the leftmost 6 pixels over the full height, which hold the dot and none of the
        // phrase.
        const auto dotOf = [](const QImage &image) { return image.copy(0, 0, 6, image.height()); };
        const QImage full = dotOf(renderWidget(indicator, QStringLiteral("chat-thinking-dot-start")));
        scheduler.advance(0.7 / 3);
        const QImage partWay = dotOf(renderWidget(indicator, QStringLiteral("chat-thinking-dot-part-way")));
        // The two steps add up to one full run of 0.7 s, the moment at which the dot is at its
        // lowest.
        scheduler.advance(0.7 - 0.7 / 3);
        dim = dotOf(renderWidget(indicator, QStringLiteral("chat-thinking-dot-dim")));
        EXPECT_NE(partWay, full) << "a third of a run in, the dot is no longer at full opacity";
        EXPECT_NE(partWay, dim) << "a third of a run in, the dot has not reached 0.35";
        EXPECT_NE(full, dim) << "after a run the dot is dimmed";
    }
    // Set before the second indicator is made, so that it starts under reduced motion and does not
    // switch over while running.
    WindowAdditions::setReducedMotionProvider([] { return true; });
    ThinkingIndicator reduced;
    reduced.resize(reduced.sizeHint());
    reduced.show();
    // Only the dot is compared: each indicator picks its phrase at random.
    const auto dotOf = [](const QImage &image) { return image.copy(0, 0, 6, image.height()); };
    EXPECT_EQ(dotOf(renderWidget(reduced, QStringLiteral("chat-thinking-dot-reduced"))), dim)
            << "under reduced motion the dot rests at 0.35 at once";
    // Moves on by the same third of a run at which the pulsing dot differed from the dimmed one,
    // so a pulse that was still running would be seen here.
    scheduler.advance(0.7 / 3);
    EXPECT_EQ(dotOf(renderedImage(reduced)), dim) << "under reduced motion the dot does not pulse";
}

// With the gradient outline, taking the focus blends the muted line into the gradient over 0.35 s
// (ease in and out) and losing it blends back; under reduced motion the outline changes at once.
TEST_F(ChatViewsTest, TheGradientOutlineEasesWithTheFocus)
{
    // Needed as a guard and not as a last line, because the ASSERTs below can leave the test in
    // the middle of the loop.
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        WindowAdditions::setReducedMotionProvider([reduced] { return reduced; });
        // Serves as the window and as the other place for the focus. Without a focus policy of its
        // own it could not take the focus from the field by a mouse reason.
        QWidget other;
        other.setFocusPolicy(Qt::StrongFocus);
        // The bar is a child that lives on the stack, so it is declared after its parent and
        // destroyed first. In the reverse order the parent would delete an object it does not own
        // on the heap.
        ChatInputBar bar({.onSend = [](const QString &) { return true; }, .placeholder = QStringLiteral("Ask"),
                          .showGradientBorder = true},
                         &other);
        other.resize(400, 80);
        bar.setGeometry(0, 0, 400, 60);
        other.show();
        other.activateWindow();
        QApplication::setActiveWindow(&other);
        // The window hands its first field the focus as it is activated: start from the field unfocused.
        other.setFocus(Qt::MouseFocusReason);
        // Focus changes follow the activation of the window, so the test waits for the state it
        // needs and does not assume it.
        ASSERT_TRUE(waitUntil([&] { return !bar.editor()->hasFocus(); })) << "the focus never left the field";
        // Activating the window may have started a blend. Twice the duration lets it run out, so
        // the look is at 0 and the image below shows the plain muted line.
        scheduler.advance(ChatInputBar::focusDuration * 2);
        const QImage unfocused = renderedImage(bar);
        EXPECT_EQ(bar.focusLook(), 0.0) << "the unfocused field draws the muted line";
        // The order matters: the first pass starts from the unfocused look and the second from the
        // focused look that the first one left behind.
        for (const bool focused : {true, false}) {
            SCOPED_TRACE(focused ? "focus in" : "focus out");
            if (focused)
                bar.editor()->setFocus(Qt::MouseFocusReason);
            else
                other.setFocus(Qt::MouseFocusReason);
            ASSERT_TRUE(waitUntil([&] { return bar.editor()->hasFocus() == focused; })) << "the focus never moved";
            const double to = focused ? 1.0 : 0.0;
            if (!reduced) {
                // The blend starts at the opposite end: gaining the focus goes from 0 to 1, so the
                // look is still 1 - 1 = 0, and losing it starts at 1 - 0 = 1.
                EXPECT_EQ(bar.focusLook(), 1 - to) << "the blend starts where the outline was";
                scheduler.advance(ChatInputBar::focusDuration / 2);
                EXPECT_GT(bar.focusLook(), 0.0) << "half-way the outline is between its two looks";
                EXPECT_LT(bar.focusLook(), 1.0) << "half-way the outline is between its two looks";
                if (focused)
                    renderWidget(bar, QStringLiteral("chat-input-focus-part-way"));
                // A full duration on top of the half already spent, so the blend is over well
                // before the check of its end value.
                scheduler.advance(ChatInputBar::focusDuration);
            }
            // Reached under both settings. With reduced motion no clock step came before it, so
            // the look must have changed together with the focus.
            EXPECT_EQ(bar.focusLook(), to) << "the outline ends in the look of the focus";
            // The file name carries direction and setting, for example
            // chat-input-focus-in-reduced, so that the four end states do not overwrite one
            // another.
            const QImage image = renderWidget(bar, QStringLiteral("chat-input-focus-%1%2")
                                                           .arg(focused ? QStringLiteral("in") : QStringLiteral("out"),
                                                                reduced ? QStringLiteral("-reduced") : QString()));
            if (focused)
                EXPECT_NE(image, unfocused) << "the focused field draws the gradient outline";
        }
    }
}

// Goes through the kinds of message one by one, as the kind and state of a message decide which
// parts its bubble builds at all.
TEST_F(ChatViewsTest, BubblesShowWhatTheirMessageIs)
{
    // A question is plain text: a web address in it is no link.
    ChatBubble question(UserMessage::typed(QStringLiteral("see **https://example.com**")), false, {.onCopy = [] {}});
    // The asterisks are still in the text, which shows that a question does not pass through the
    // Markdown reader, where they would turn into bold type.
    EXPECT_TRUE(anchors(textOf(question)).isEmpty());
    EXPECT_TRUE(textOf(question)->toPlainText().contains(QStringLiteral("**")));

    // A system message takes no room.
    ChatBubble system(std::make_shared<SystemMessage>(QStringLiteral("s"), QStringLiteral("x"), QDateTime(), std::nullopt),
                      false, {});
    // The bubble is still made for a system message, so the list can hold one for each message; a
    // height of 0 is what keeps it out of sight.
    EXPECT_EQ(system.sizeHint().height(), 0);

    // An answer not begun shows only the thinking line: no action row, chips or note.
    auto placeholder = StreamingMessage::make();
    // Both owner actions are given, so the missing action row below comes from the streaming state
    // and not from a lack of actions.
    ChatBubble streaming(placeholder, true, {.onCopy = [] {}, .onDelete = [] {}});
    // Shown first, because isVisible is false for any child of a window that is not on screen, and
    // the checks of the thinking line would mean nothing.
    streaming.show();
    EXPECT_TRUE(streaming.findChild<ThinkingIndicator *>(QStringLiteral("thinkingIndicator"))->isVisible());
    // Null means that the row was never built. A row that was merely hidden would still be found
    // and would fail this check.
    EXPECT_EQ(streaming.findChild<Chat::ActionOverlay *>(), nullptr);
    EXPECT_EQ(streaming.findChild<Chat::CommandChipsView *>(), nullptr);
    // Streamed text is plain: its Markdown markers stay until the answer is finished.
    placeholder->update(QStringLiteral("**Bo"));
    // No event loop runs between the update and this check: the bubble has to follow its message
    // directly, swapping the thinking line for the text.
    EXPECT_FALSE(streaming.findChild<ThinkingIndicator *>(QStringLiteral("thinkingIndicator"))->isVisible());
    // The bold marker is not closed yet. Read as Markdown, half-finished text would change its
    // look with every token, so the raw characters are expected.
    EXPECT_EQ(textOf(streaming)->toPlainText(), QStringLiteral("**Bo"));

    // A finished answer is Markdown; only web pages and mail addresses become links.
    ChatBubble finished(answer(QStringLiteral("**Bold** [plan](https://example.com/plan) [me](mailto:a@example.com) "
                                              "[stop](murvane://recording/stop) [file](file:///etc/passwd)")),
                        false, {.onCopy = [] {}});
    EXPECT_FALSE(textOf(finished)->toPlainText().contains(QStringLiteral("**")));
    // Four links go in and two come out. The scheme decides: https and mailto stay, while the
    // application's own scheme and file addresses are left as text without an anchor.
    EXPECT_EQ(anchors(textOf(finished)),
              (QStringList{QStringLiteral("https://example.com/plan"), QStringLiteral("mailto:a@example.com")}));
    EXPECT_EQ(finished.findChild<QWidget *>(QStringLiteral("truncationNote")), nullptr);

    // Same text, different finish reason: "length" says that the answer was cut off, which the
    // note tells the reader, while "stop" is a normal end and gets none.
    ChatBubble cut(answer(QStringLiteral("Long"), QStringLiteral("length")), false, {.onCopy = [] {}});
    EXPECT_NE(cut.findChild<QWidget *>(QStringLiteral("truncationNote")), nullptr);
    ChatBubble stopped(answer(QStringLiteral("Long"), QStringLiteral("stop")), false, {.onCopy = [] {}});
    EXPECT_EQ(stopped.findChild<QWidget *>(QStringLiteral("truncationNote")), nullptr);
}

// A button is offered when the owner passes a callback for it and the kind of message allows it.
// Hovering is a separate matter and decides whether the offered buttons can be used.
TEST_F(ChatViewsTest, TheActionRowOffersWhatTheOwnerGivesAndOnlyWhileHovered)
{
    int copies = 0;
    QList<std::optional<QString>> ratings;
    // All four callbacks are given, so what is missing for the question below is left out because
    // of its kind. The counters they capture are declared earlier and outlive the bubbles.
    const BubbleActions everything{.onCopy = [&] { ++copies; },
                                   .onFeedback = [&](const std::optional<QString> &f) { ratings.append(f); },
                                   .onDelete = [] {},
                                   .onRestore = [] {}};
    ChatBubble question(UserMessage::typed(QStringLiteral("Hi")), false, everything);
    EXPECT_EQ(offeredButtons(question), (QStringList{QStringLiteral("copy"), QStringLiteral("delete")}))
            << "a question is never rated or restored to";
    ChatBubble reply(answer(QStringLiteral("Hello")), false, everything);
    // The order is checked too: rating sits between copy and restore, and delete comes last.
    EXPECT_EQ(offeredButtons(reply),
              (QStringList{QStringLiteral("copy"), QStringLiteral("like"), QStringLiteral("dislike"),
                           QStringLiteral("restore"), QStringLiteral("delete")}));
    ChatBubble unrated(answer(QStringLiteral("Hello")), false, {.onCopy = [] {}, .onDelete = [] {}});
    EXPECT_EQ(offeredButtons(unrated), (QStringList{QStringLiteral("copy"), QStringLiteral("delete")}));

    reply.show();
    // Hidden buttons take no clicks; the date stays.
    reply.findChild<Chat::ActionOverlay *>()->button(QStringLiteral("copy"))->click();
    // The click came before any hovering, so the callback must not have run. The same click is
    // repeated after setHovered(true), and the count of 1 shows that the button itself works.
    EXPECT_EQ(copies, 0);
    EXPECT_FALSE(
            reply.findChild<Chat::ActionOverlay *>()->findChild<QLabel *>(QStringLiteral("date"))->text().isEmpty());
    // Stands in for the pointer over the message. The bubble stays hovered from here on, as the
    // rating buttons below need it too.
    reply.setHovered(true);
    reply.findChild<Chat::ActionOverlay *>()->button(QStringLiteral("copy"))->click();
    EXPECT_EQ(copies, 1);

    // Like, like again, like, dislike.
    ActionButton *like = reply.findChild<Chat::ActionOverlay *>()->button(QStringLiteral("like"));
    ActionButton *dislike = reply.findChild<Chat::ActionOverlay *>()->button(QStringLiteral("dislike"));
    // A rated button draws its filled symbol; withdrawn, the outline again.
    const QImage likeOutline = drawn(like), dislikeOutline = drawn(dislike);
    like->click();
    EXPECT_NE(drawn(like), likeOutline) << "like drawn as chosen";
    // A second click on the chosen rating withdraws it. The owner then gets an empty optional and
    // not another "like".
    like->click();
    EXPECT_EQ(drawn(like), likeOutline) << "like drawn as not chosen";
    like->click();
    // Choosing dislike while like is chosen moves the rating in one step: the owner hears
    // "dislike" once, with no withdrawal in between, as the four entries below show.
    dislike->click();
    EXPECT_EQ(drawn(like), likeOutline) << "like drawn as not chosen after dislike";
    EXPECT_NE(drawn(dislike), dislikeOutline) << "dislike drawn as chosen";
    EXPECT_EQ(ratings, (QList<std::optional<QString>>{QStringLiteral("like"), std::nullopt, QStringLiteral("like"),
                                                      QStringLiteral("dislike")}));
}

// The pointer over a message fades its action buttons in over 0.12 s and leaving fades them out;
// with reduced motion they come and go at once. They keep their room either way.
TEST_F(ChatViewsTest, TheActionButtonsFadeInAndOutWithThePointer)
{
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        WindowAdditions::setReducedMotionProvider([reduced] { return reduced; });
        // A new bubble for each setting, so each pass starts from buttons that are fully faded
        // out.
        ChatBubble reply(answer(QStringLiteral("Hello")), false, {.onCopy = [] {}, .onDelete = [] {}});
        reply.resize(400, reply.sizeHint().height());
        reply.show();
        QWidget *buttons = reply.findChild<Chat::ActionOverlay *>()->actionButtons();
        // Remembered before any hovering. The same rectangle is expected after each change, so the
        // text around the row does not move when the pointer comes and goes.
        const QRect place = buttons->geometry();
        EXPECT_EQ(Motion::opacity(buttons), 0.0);
        // The buttons keep their room even when they cannot be seen, so without this attribute
        // they would catch the mouse over a spot that looks empty.
        EXPECT_TRUE(buttons->testAttribute(Qt::WA_TransparentForMouseEvents));
        for (const bool hovered : {true, false}) {
            SCOPED_TRACE(hovered ? "pointer in" : "pointer out");
            // Read before the change, since the fade must begin from the current opacity and not
            // jump to either end.
            const double from = Motion::opacity(buttons), to = hovered ? 1.0 : 0.0;
            reply.setHovered(hovered);
            // Whether the mouse reaches the buttons changes at once with the hovering, ahead of
            // the fade. While fading in they can already be clicked, and while fading out they no
            // longer can.
            EXPECT_EQ(buttons->testAttribute(Qt::WA_TransparentForMouseEvents), !hovered);
            if (!reduced) {
                EXPECT_EQ(Motion::opacity(buttons), from) << "the fade starts where the buttons are";
                scheduler.advance(Chat::ActionOverlay::actionsFadeSeconds / 2);
                EXPECT_GT(Motion::opacity(buttons), 0.0);
                EXPECT_LT(Motion::opacity(buttons), 1.0);
                // Half the fade has passed, so a whole one more goes beyond the end and leaves no
                // doubt about the last frame.
                scheduler.advance(Chat::ActionOverlay::actionsFadeSeconds);
            }
            EXPECT_EQ(Motion::opacity(buttons), to);
            EXPECT_EQ(buttons->geometry(), place) << "the buttons keep their room";
            // isVisibleTo asks about the state relative to the bubble. An opacity of 0 alone would
            // leave the buttons reachable by keyboard, so the container is hidden as well once the
            // fade is over.
            EXPECT_EQ(buttons->isVisibleTo(&reply), hovered)
                    << "faded out, the buttons are hidden from the keyboard and the screen reader";
        }
    }
}

// The present time is passed in, so the result does not depend on the day the test runs. There are
// three forms: the same day gives the time alone, the same year adds the day, and another year
// gives the date without a time.
TEST(ChatSmartTimestamp, TheFormFollowsTheDistanceFromNow)
{
    const QDateTime now(QDate(2026, 12, 16), QTime(15, 30)); // a Wednesday
    EXPECT_EQ(Date::smartTimestamp(QDateTime(QDate(2026, 12, 16), QTime(9, 5)), now), QStringLiteral("09:05"));
    // Looks for parts of the text and not for the whole, which leaves the order and the wording of
    // the month open. The year must be there and the time must not.
    const QString older = Date::smartTimestamp(QDateTime(QDate(2024, 3, 5), QTime(9, 5)), now);
    EXPECT_TRUE(older.contains(QStringLiteral("2024")) && older.contains(QStringLiteral("5"))) << older.toStdString();
    EXPECT_FALSE(older.contains(QStringLiteral("09:05"))) << older.toStdString();
    // The same calendar day as above but in the year of the given present: now the time is shown
    // and the year is left out.
    const QString thisYear = Date::smartTimestamp(QDateTime(QDate(2026, 3, 5), QTime(9, 5)), now);
    EXPECT_TRUE(thisYear.contains(QStringLiteral("09:05")) && !thisYear.contains(QStringLiteral("2026"))) << thisYear.toStdString();
}

// The owner's answer to onSend decides what happens to the field: true empties it, false leaves
// the text as typed. The handler reads the variable accept at each call, so the test can change
// the answer along the way.
TEST_F(ChatViewsTest, SubmitTrimsEmptiesTheFieldAndKeepsARefusedText)
{
    QStringList sent;
    int empties = 0;
    bool accept = true;
    ChatInputBar bar({.onSend = [&](const QString &t) { sent.append(t); return accept; },
                      .onEmptyText = [&] { ++empties; },
                      .placeholder = QStringLiteral("Ask")});
    bar.resize(400, 60);
    bar.show();
    EXPECT_FALSE(bar.findChild<QAbstractButton *>(QStringLiteral("sendButton"))->isEnabled());
    // With nothing to send, Return calls onEmptyText and not onSend, so the owner can react to it
    // in its own way.
    QTest::keyClick(bar.editor(), Qt::Key_Return);
    EXPECT_EQ(empties, 1);
    // Spaces alone count as empty, but they stay in the field: only a text that was sent is
    // cleared.
    bar.setText(QStringLiteral("   "));
    QTest::keyClick(bar.editor(), Qt::Key_Return);
    EXPECT_EQ(empties, 2);
    EXPECT_EQ(bar.text(), QStringLiteral("   "));

    // Trimming takes the two leading spaces and the line break at the end, so the owner gets
    // "hello". The field is then emptied, although its content was not the same as what was sent.
    bar.setText(QStringLiteral("  hello\n"));
    EXPECT_TRUE(bar.findChild<QAbstractButton *>(QStringLiteral("sendButton"))->isEnabled());
    QTest::keyClick(bar.editor(), Qt::Key_Return);
    EXPECT_EQ(sent, QStringList{QStringLiteral("hello")});
    EXPECT_TRUE(bar.text().isEmpty());

    // Shift-Return and Alt-Return break the line.
    bar.setText(QStringLiteral("a"));
    // Puts the cursor behind the letter, so the breaks land after it and not wherever setText left
    // the cursor.
    bar.editor()->moveCursor(QTextCursor::End);
    QTest::keyClick(bar.editor(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(bar.editor(), Qt::Key_Return, Qt::AltModifier);
    // Two breaks, one from each modifier. The text is still there, which shows that neither key
    // press sent it.
    EXPECT_EQ(bar.text(), QStringLiteral("a\n\n"));

    // The owner refuses (too long): nothing typed is lost.
    accept = false;
    // The text does reach the owner, as the check of the last sent entry shows. It is the returned
    // false that keeps it in the field.
    bar.setText(QStringLiteral("refused"));
    QTest::keyClick(bar.editor(), Qt::Key_Return);
    EXPECT_EQ(sent.last(), QStringLiteral("refused"));
    EXPECT_EQ(bar.text(), QStringLiteral("refused"));

    // Return while streaming still sends.
    accept = true;
    // Streaming changes the look of the bar but does not block Return; the owner decides what a
    // message sent during an answer means.
    bar.setStreaming(true);
    bar.setText(QStringLiteral("next"));
    QTest::keyClick(bar.editor(), Qt::Key_Return);
    EXPECT_EQ(sent.last(), QStringLiteral("next"));
}

// The limit counts characters as a reader sees them and not UTF-16 units, which is what
// QString::size gives. The two differ for flags and many other emoji.
TEST_F(ChatViewsTest, TheCharacterLimitCountsWhatAPersonSees)
{
    int longTexts = 0;
    QStringList changes;
    ChatInputBar bar({.onSend = [](const QString &) { return true; },
                      .onLongText = [&] { ++longTexts; },
                      .onTextChange = [&](const QString &t) { changes.append(t); },
                      .maxCharacterLimit = 2000});
    bar.show();
    // Exactly at the limit: 2000 letters are allowed, so there must be no report of a text that is
    // too long.
    bar.editor()->insertPlainText(QString(2000, QLatin1Char('a')));
    EXPECT_EQ(longTexts, 0);
    bar.editor()->clear();
    // 1999 letters, then a flag made of two code points (four UTF-16 units), then more.
    bar.editor()->insertPlainText(QString(1999, QLatin1Char('a')) + QString::fromUtf8("🇩🇪") + QStringLiteral("bbb"));
    // The 1999 letters and the flag make 2000 visible characters but 2003 units. A count of units
    // would cut the flag apart or drop it; here it stays whole and only "bbb" goes. The one
    // insertion gives one report.
    EXPECT_EQ(longTexts, 1);
    EXPECT_EQ(bar.text(), QString(1999, QLatin1Char('a')) + QString::fromUtf8("🇩🇪"));
    // The last change the owner hears of carries the shortened text, so its copy and the field
    // agree.
    EXPECT_EQ(changes.last(), bar.text());
}

// A narrow column shows the placeholder cut after a whole word, with an ellipsis, never mid-word.
TEST_F(ChatViewsTest, APlaceholderTooLongForTheFieldEndsAtAWord)
{
    const QString placeholder = QStringLiteral("Ask about all your meetings, or type @ to choose...");
    ChatInputBar bar({.onSend = [](const QString &) { return true; }, .placeholder = placeholder});
    // Wide enough for the whole sentence, which sets the reference: nothing is cut as long as
    // there is room.
    bar.resize(900, 80);
    bar.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar.editor()->shownPlaceholder(), placeholder) << "a wide field shows it whole";
    for (const int width : {320, 260, 200}) {
        bar.resize(width, 80);
        // The shown text is worked out for the new width, so the resize has to be handled before
        // it is read.
        QCoreApplication::processEvents();
        const QString shown = bar.editor()->shownPlaceholder();
        // An ASSERT, because the lines below take the last character off and look one place beyond
        // the rest, which only makes sense for a text that was really cut.
        ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << width << ": " << shown.toStdString();
        const QString words = shown.chopped(1);
        EXPECT_TRUE(placeholder.startsWith(words)) << shown.toStdString();
        // The character that would have come next in the full sentence tells where the cut fell. A
        // space or a comma means that the last word is complete; a letter would mean a cut in the
        // middle of a word.
        EXPECT_TRUE(placeholder.at(words.size()) == QLatin1Char(' ') || placeholder.at(words.size()) == QLatin1Char(','))
                << width << ": cut mid-word: " << shown.toStdString();
        // Measured with the editor's own font against its viewport, less 2 pixels, so the ellipsis
        // itself is not clipped at the edge.
        EXPECT_LE(QFontMetrics(bar.editor()->font()).horizontalAdvance(shown), bar.editor()->viewport()->width() - 2);
        renderWidget(bar, QStringLiteral("chat-input-placeholder-%1").arg(width));
    }
}

// The height follows the text between two bounds: an empty field has the least height, and text
// beyond the greatest height no longer makes the field grow.
TEST_F(ChatViewsTest, TheEditorGrowsFromOneLineToItsLimit)
{
    ChatInputBar bar({.onSend = [](const QString &) { return true; }});
    bar.resize(360, 80);
    bar.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar.editorHeight(), ChatInputBar::minEditorHeight);
    bar.setText(QStringLiteral("one\ntwo\nthree"));
    // Three lines must lie strictly between the bounds, otherwise this would not show growth but
    // only one of the limits.
    const int three = bar.editorHeight();
    EXPECT_GT(three, ChatInputBar::minEditorHeight);
    EXPECT_LT(three, ChatInputBar::maxEditorHeight);
    bar.setText(QStringList(30, QStringLiteral("line")).join(QLatin1Char('\n')));
    EXPECT_EQ(bar.editorHeight(), ChatInputBar::maxEditorHeight);
    // The editor widget must really have that height, and not just be reported with it.
    EXPECT_EQ(bar.editor()->height(), ChatInputBar::maxEditorHeight);
}

// The commands control comes in two forms, an icon or a chip at the end. A bar has one or the
// other, so the chip is looked for in the icon's bar and must not exist there.
TEST_F(ChatViewsTest, CommandsControlsHideWhileTypingOrStreaming)
{
    ChatInputBar icon({.onSend = [](const QString &) { return true; }, .onCommands = [] {}});
    ChatInputBar chip({.onSend = [](const QString &) { return true; }, .onCommands = [] {}, .commandsAsTrailingChip = true});
    icon.show();
    chip.show();
    EXPECT_TRUE(icon.findChild<QAbstractButton *>(QStringLiteral("commandsButton"))->isVisible());
    EXPECT_EQ(icon.findChild<QAbstractButton *>(QStringLiteral("commandsChip")), nullptr);
    EXPECT_TRUE(chip.findChild<QAbstractButton *>(QStringLiteral("commandsChip"))->isVisible());
    icon.setText(QStringLiteral("x"));
    // The icon eases away and is hidden at the end of the ease, so the clock has to pass the
    // duration before isVisible can be false.
    scheduler.advance(ChatInputBar::emptinessDuration + 1.0 / 60);
    EXPECT_FALSE(icon.findChild<QAbstractButton *>(QStringLiteral("commandsButton"))->isVisible());
    icon.setText(QString());
    // No clock step is needed this time: on its way back the icon is shown first and then grows,
    // so it counts as visible from the start.
    EXPECT_TRUE(icon.findChild<QAbstractButton *>(QStringLiteral("commandsButton"))->isVisible());
    // Streaming takes the chip away without an ease, hence no step of the clock before the check.
    chip.setStreaming(true);
    EXPECT_FALSE(chip.findChild<QAbstractButton *>(QStringLiteral("commandsChip"))->isVisible());
}

// Between an empty and a written text the commands icon shrinks away to nothing fading and grows
// back, the chip fades, and the send button eases between its dimmed and its full look, over 0.15 s
// ease-in-out; under reduced motion all at once.
TEST_F(ChatViewsTest, TheControlsEaseBetweenAnEmptyAndAWrittenText)
{
    // Two bars are driven in step, one for each form of the commands control, so a single table of
    // expectations covers both.
    ChatInputBar icon({.onSend = [](const QString &) { return true; }, .onCommands = [] {}});
    ChatInputBar chip({.onSend = [](const QString &) { return true; }, .onCommands = [] {}, .commandsAsTrailingChip = true});
    icon.resize(360, 60);
    chip.resize(360, 60);
    icon.show();
    chip.show();
    QCoreApplication::processEvents();
    auto *commands = icon.findChild<QAbstractButton *>(QStringLiteral("commandsButton"));
    auto *chipButton = chip.findChild<QAbstractButton *>(QStringLiteral("commandsChip"));
    ASSERT_TRUE(commands && chipButton);
    constexpr double frame = 1.0 / 60;
    const double d = ChatInputBar::emptinessDuration;
    struct Step
    {
        // Seconds to advance since the step before, not since the start. The three steps of 0, d/2
        // and d/2 plus a frame therefore add up to one whole ease and a frame.
        double at;
        double commandsIn; // expected: 1 in, 0 out, -1 strictly between
        // The look of the send button, 0 dimmed and 1 full, with -1 again for a value strictly
        // between.
        double sendLook;
    };
    // The two passes build on each other: typing starts from the empty fields and emptying starts
    // from the finished state of the first pass.
    for (const bool writing : {true, false}) {
        SCOPED_TRACE(writing ? "typing the first letter" : "emptying the field");
        for (ChatInputBar *bar : {&icon, &chip})
            bar->setText(writing ? QStringLiteral("x") : QString());
        const double start = writing ? 1 : 0;
        const double end = writing ? 0 : 1;
        // The send button runs opposite to the commands control. While writing, the control goes
        // 1, between, 0 and the send look 0, between, 1; while emptying, both go the other way.
        for (const Step &step : {Step{0, start, 1 - start}, Step{d / 2, -1, -1}, Step{d / 2 + frame, end, 1 - end}}) {
            scheduler.advance(step.at);
            SCOPED_TRACE(testing::Message() << "at " << step.at);
            for (QAbstractButton *control : {commands, chipButton}) {
                // A hidden control counts as 0 whatever opacity it holds, since the end of the
                // fade is reached by hiding it.
                const double shown = control->isVisible() ? Motion::opacity(control) : 0.0;
                if (step.commandsIn < 0) {
                    EXPECT_GT(shown, 0.0) << control->objectName().toStdString() << " should be part-way";
                    EXPECT_LT(shown, 1.0) << control->objectName().toStdString() << " should be part-way";
                } else {
                    EXPECT_EQ(shown, step.commandsIn) << control->objectName().toStdString();
                }
            }
            // Read from the icon's bar alone; the bar with the chip is followed here just for its
            // commands control.
            if (step.sendLook < 0) {
                EXPECT_GT(icon.sendLook(), 0.0) << "the send button's look should be on its way";
                EXPECT_LT(icon.sendLook(), 1.0) << "the send button's look should be on its way";
            } else {
                EXPECT_EQ(icon.sendLook(), step.sendLook);
            }
            if (step.commandsIn < 0 && writing)
                renderWidget(icon, QStringLiteral("chat-input-commands-leaving"));
        }
    }
    // Only the emptiness eases: a streaming answer takes the controls away at once.
    chip.setStreaming(true);
    EXPECT_FALSE(chipButton->isVisible()) << "streaming should take the chip away at once";
    chip.setStreaming(false);

    // From here on no clock step follows, so each change of the text must show its final state
    // directly.
    WindowAdditions::setReducedMotionProvider([] { return true; });
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    icon.setText(QStringLiteral("x"));
    EXPECT_FALSE(commands->isVisible()) << "reduced motion takes the icon away at once";
    EXPECT_EQ(icon.sendLook(), 1.0) << "reduced motion enables the send button's look at once";
    icon.setText(QString());
    EXPECT_TRUE(commands->isVisible());
    EXPECT_EQ(Motion::opacity(commands), 1.0) << "reduced motion brings the icon back at once";
    EXPECT_EQ(icon.sendLook(), 0.0);
}

// Follows one question from sending to the finished answer. The rows belong to the messages, so
// the answer may change its own row but must not touch that of the question.
TEST_F(ChatViewsTest, AnAnswerStreamsIntoItsOwnRowAndTheRowsFollowTheModel)
{
    // The answer text arrives in two tokens, and the command comes as a separate attachment before
    // the end, so both the joining of the text and the late arrival of the chips are covered.
    server.on("POST", QStringLiteral("/api/chat/message"),
              HttpReply::chunked(200, {start(), token("Hel"), token("lo **there**"),
                                       attachment(commandAttachment(QStringLiteral("Summary"), QStringLiteral("/summary"))),
                                       done()},
                                 20));
    // The list works on the model by pointer, so the model is declared first and destroyed last.
    // The other tests keep the same order.
    ViewModel model(client, Placement::general);
    ChatMessagesList list({.viewModel = &model});
    list.resize(600, 400);
    list.show();
    EXPECT_EQ(list.content(), ChatMessagesList::Content::empty);
    ASSERT_TRUE(model.sendMessage(QStringLiteral("Hi")));
    EXPECT_EQ(list.content(), ChatMessagesList::Content::messages);
    // Two rows exist before any token has come in: the question and the placeholder that the
    // answer streams into.
    ASSERT_EQ(bubblesOf(list).size(), 2);
    // Kept as a pointer to compare identity later on. An equal text in a rebuilt row would not be
    // enough.
    ChatBubble *questionBubble = bubblesOf(list).first();
    EXPECT_TRUE(bubblesOf(list).last()->isStreaming());
    // Waits for both: the message has to be out of its streaming state and the service has to be
    // done. The bubble is checked in its finished form only after that.
    ASSERT_TRUE(waitUntil([&] { return !model.streamingMessage() && !model.streamingService()->isStreaming(); }));
    ASSERT_EQ(bubblesOf(list).size(), 2);
    EXPECT_EQ(bubblesOf(list).first(), questionBubble) << "the question's row is not rebuilt by the answer";
    ChatBubble *reply = bubblesOf(list).last();
    EXPECT_FALSE(reply->isStreaming());
    // The markers are gone now that the answer is complete: "Hel" and "lo **there**" were joined
    // first and then read as Markdown.
    EXPECT_EQ(textOf(*reply)->toPlainText(), QStringLiteral("Hello there"));
    ASSERT_NE(reply->findChild<Chat::CommandChipsView *>(), nullptr);
    // The last answer offers no restore; a question never does.
    EXPECT_FALSE(offeredButtons(*reply).contains(QStringLiteral("restore")));
}

// Asked to, the list goes to its end 0.05 s later, easing out over 0.2 s; under reduced motion it
// is there at once after the same wait.
TEST_F(ChatViewsTest, TheListEasesOutToItsEndWhenAsked)
{
    // The messages are set before the list is made, so this test deals with a long conversation
    // that is opened, not one that grows.
    ViewModel model(client, Placement::recording);
    QList<ChatMessagePtr> messages;
    for (int i = 0; i < 12; ++i) {
        messages.append(UserMessage::typed(QStringLiteral("Question %1").arg(i)));
        messages.append(answer(QStringLiteral("Answer %1, long enough to take a line of its own.").arg(i)));
    }
    model.setMessages(messages);
    ChatMessagesList list({.viewModel = &model});
    list.resize(600, 300);
    list.show();
    QCoreApplication::processEvents();
    QScrollBar *bar = list.findChild<QScrollArea *>(QStringLiteral("chatScroll"))->verticalScrollBar();
    constexpr double frame = 1.0 / 60;
    const double d = ChatMessagesList::scrollToEndSeconds;
    // A second on the clock lets any movement left from opening the list run out, so it cannot mix
    // with the scroll that is measured below.
    scheduler.advance(1);
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "animated");
        appearance.setReducedMotion(reduced);
        // Without enough overflow the top and the end would be nearly the same place and the
        // checks below would hold without any scrolling.
        ASSERT_GT(bar->maximum(), 200) << "the messages overflow the list";
        // Each pass starts at the top, since the pass before it ended at the bottom.
        bar->setValue(0);
        // Asked for a second time in the second pass, which also shows that one request does not
        // use up the next.
        model.setShouldScrollToBottom(true);
        EXPECT_EQ(bar->value(), 0) << "the scroll waits for the rows to lay out";
        // Passes the wait. Under reduced motion this alone must bring the list to its end, and the
        // check after the branch follows directly.
        scheduler.advance(0.05);
        if (!reduced) {
            scheduler.advance(d / 2);
            EXPECT_GT(bar->value(), bar->maximum() / 2) << "an ease-out covers most of the way in its first half";
            EXPECT_LT(bar->value(), bar->maximum());
            scheduler.advance(d / 2 + frame);
        }
        EXPECT_EQ(bar->value(), bar->maximum());
    }
    appearance.setReducedMotion(false);
}

// Restoring goes back to an earlier point of the conversation, so the answer that is the last
// entry does not offer it. Questions never do, wherever they stand.
TEST_F(ChatViewsTest, RestoreIsOfferedByEveryAnswerButTheLastEntry)
{
    ViewModel model(client, Placement::recording);
    model.setMessages({UserMessage::typed(QStringLiteral("q1")), answer(QStringLiteral("a1")),
                       UserMessage::typed(QStringLiteral("q2")), answer(QStringLiteral("a2")),
                       std::make_shared<SystemMessage>(QStringLiteral("s"), QStringLiteral("sys"), QDateTime(), std::nullopt)});
    ChatMessagesList list({.viewModel = &model});
    // Gives one flag for each bubble that has an action row. The system message has none and drops
    // out, so five messages give four flags.
    const auto restores = [&] {
        QList<bool> out;
        for (ChatBubble *bubble : bubblesOf(list))
            if (bubble->findChild<Chat::ActionOverlay *>())
                out.append(offeredButtons(*bubble).contains(QStringLiteral("restore")));
        return out;
    };
    // The system message at the end is not an entry: the last answer is.
    EXPECT_EQ(restores(), (QList<bool>{false, true, false, false}));
    model.addMessage(UserMessage::typed(QStringLiteral("q3")));
    // The new question makes the second answer an earlier entry, so its flag turns from false to
    // true. The list has to update the row of a message that did not change itself.
    EXPECT_EQ(restores(), (QList<bool>{false, true, false, true, false}));
}

// Every button of a message goes through handleButton, which branches on its kind: links open
// outside, categories go one level down, and commands go to the owner.
TEST_F(ChatViewsTest, ButtonsOfAMessageOpenOnlyWebLinksAndStepThroughCategories)
{
    ViewModel model(client, Placement::general);
    QStringList categories;
    QList<MessageCommand> commands;
    ChatMessagesList list({.viewModel = &model,
                           .onCategoryClick = [&](const QString &t) { categories.append(t); },
                           .onCommandClick = [&](const MessageCommand &c) { commands.append(c); }});
    Button more = button(QStringLiteral("more"), Button::Kind::category, QStringLiteral("More"));
    // The category holds one command as its child, so going down and coming back can be told apart
    // by the first id of the current commands.
    more.children = {button(QStringLiteral("/deep"), Button::Kind::command, QStringLiteral("Deep"))};
    auto message = answer(QStringLiteral("Pick"), std::nullopt, {more});
    model.addMessage(message);

    // None of these may leave the application: its own scheme, a local file and a script. The
    // workspace records what was opened, and after all three the record must be empty.
    for (const char *link : {"murvane://recording/stop", "file:///etc/passwd", "javascript:alert(1)"})
        list.handleButton(message, button(QString::fromLatin1(link), Button::Kind::link, QStringLiteral("x")));
    EXPECT_TRUE(workspace.opened().isEmpty());
    list.handleButton(message, button(QStringLiteral("https://example.com/plan"), Button::Kind::link, QStringLiteral("x")));
    list.handleButton(message, button(QStringLiteral("mailto:a@example.com"), Button::Kind::link, QStringLiteral("x")));
    // Only the two links after the loop were opened, a web page and a mail address, which are the
    // same schemes that a bubble keeps as anchors.
    ASSERT_EQ(workspace.opened().size(), 2);
    EXPECT_EQ(workspace.opened().first().url, QUrl(QStringLiteral("https://example.com/plan")));

    // Two things happen on this click: the owner hears the title of the category, and the message
    // now shows its children, so "/deep" comes first.
    list.handleButton(message, more);
    EXPECT_EQ(categories, QStringList{QStringLiteral("More")});
    EXPECT_EQ(message->currentCommands()->first().id, QStringLiteral("/deep"));
    // This id is handled by the list even though the button is a command. It goes back up one
    // level, where "more" is first again, and is not passed on.
    list.handleButton(message, button(QStringLiteral("copilot_backButton"), Button::Kind::command, QStringLiteral("Back")));
    EXPECT_EQ(message->currentCommands()->first().id, QStringLiteral("more"));
    EXPECT_TRUE(commands.isEmpty()) << "the back button is the list's own";
    // An ordinary command does reach the owner, and the id of the button arrives as the command.
    list.handleButton(message, button(QStringLiteral("/summary"), Button::Kind::command, QStringLiteral("Summary")));
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands.first().command, QStringLiteral("/summary"));
}

TEST_F(ChatViewsTest, AnExampleQuestionIsSentWithoutItsQuotationMarksAndCounted)
{
    // The shown form and the sent form are worked out by two functions that must agree, so that
    // the user sends just what the row shows.
    EXPECT_EQ(ChatMessagesList::suggestionDisplay(QString::fromUtf8("“What was decided?”")), QStringLiteral("What was decided?"));
    EXPECT_EQ(ChatMessagesList::suggestionMessage(QString::fromUtf8("“What was decided?”")), QStringLiteral("What was decided?"));
    EXPECT_EQ(ChatMessagesList::suggestionDisplay(QStringLiteral("Plain")), QStringLiteral("Plain"));
    // Only a real pair of quotation marks goes: an example without them keeps its first and last letters.
    const struct {
        // The example as it is written and the text expected to be sent. A lone mark at one end
        // stays, a single letter is no pair, and two marks with nothing between them give an empty
        // text.
        QString text;
        QString sent;
    } cases[] = {
        {QStringLiteral("What did we decide last week?"), QStringLiteral("What did we decide last week?")},
        {QStringLiteral("\"Quoted\""), QStringLiteral("Quoted")},
        {QString::fromUtf8("“Curly”"), QStringLiteral("Curly")},
        {QStringLiteral("\"Opened only"), QStringLiteral("\"Opened only")},
        {QString::fromUtf8("Closed only”"), QString::fromUtf8("Closed only”")},
        {QStringLiteral("x"), QStringLiteral("x")},
        {QStringLiteral("\"\""), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChatMessagesList::suggestionMessage(c.text), c.sent) << qPrintable(c.text);

    // A short answer is set up because a click on an example sends a real message through the
    // model.
    server.on("POST", QStringLiteral("/api/chat/message"), HttpReply::chunked(200, {start(), token("Ok"), done()}, 5));
    ViewModel model(client, Placement::general);
    ChatMessagesList list({.viewModel = &model});
    const QList<QAbstractButton *> rows = list.findChildren<QAbstractButton *>(QStringLiteral("suggestionRow"));
    // The page has room for three examples, and the click below takes the first of them.
    ASSERT_EQ(rows.size(), 3) << "the first three of four examples";
    rows.first()->click();
    // The question is in the model right after the click, before any answer, so nothing has to be
    // waited for here.
    ASSERT_FALSE(model.messages().isEmpty());
    const QString sent = model.messages().first()->text();
    // What arrives is the question the row shows, whole.
    EXPECT_EQ(sent, rows.first()->accessibleName());
    EXPECT_EQ(sent, localized(QStringLiteral("chat.general_example_1")));
    const QList<QVariantMap> events = eventsNamed(QStringLiteral("app_chat"));
    ASSERT_EQ(events.size(), 1);
    // The count in the event is that of QString::size for the text that was sent, after the
    // quotation marks were taken off.
    EXPECT_EQ(events.first().value(QStringLiteral("characters")).toInt(), sent.size());
    // The answer has to be finished before the model is shown again below, so the pictures do not
    // catch it half-way.
    ASSERT_TRUE(waitUntil([&] { return !model.streamingMessage(); }));
    // The question in its bubble, whole, as the conversation shows it.
    for (const bool dark : {false, true}) {
        // The theme is set before the list is made, and a new list is built for each theme on the
        // same finished conversation.
        setDark(dark);
        ChatMessagesList shown({.viewModel = &model});
        shown.resize(560, 300);
        shown.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown, test::kHangGuardMs));
        QCoreApplication::processEvents();
        renderWidget(shown, QStringLiteral("chat-example-sent-%1").arg(dark ? "dark" : "light"));
        ASSERT_FALSE(bubblesOf(shown).isEmpty());
    }
}

// The example questions read whole in a column with room for them, and still fit a narrow one.
TEST_F(ChatViewsTest, ExampleQuestionsUseTheColumnsWidth)
{
    // One list is used for both widths, so the second pass also covers an open page that becomes
    // narrower.
    ViewModel model(client, Placement::general);
    ChatMessagesList list({.viewModel = &model});
    for (const int width : {760, 360}) {
        SCOPED_TRACE(width);
        list.resize(width, 560);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list, test::kHangGuardMs));
        QCoreApplication::processEvents();
        renderWidget(list, QStringLiteral("chat-examples-%1").arg(width));
        const QList<QAbstractButton *> rows = list.findChildren<QAbstractButton *>(QStringLiteral("suggestionRow"));
        ASSERT_EQ(rows.size(), 3);
        for (QAbstractButton *row : rows) {
            // Brings the row into the coordinates of the list, as its own position is relative to
            // a container inside the scroll area.
            const QRect frame(row->mapTo(&list, QPoint(0, 0)), row->size());
            EXPECT_TRUE(list.rect().contains(frame)) << qPrintable(row->accessibleName());
            // The block's full width (560) where the column has it, not the width of its subtitle's hint.
            if (width == 760) {
                // The block stops growing at 560: in a column of 760 the row has that full width,
                // while at 360 it only has to stay inside the list.
                EXPECT_EQ(row->width(), 560) << qPrintable(row->accessibleName());
            }
        }
    }
}

// In a column shorter than the empty page (a large scale factor under tall banners) the page
// scrolls: its title, its subtitle and the example questions keep the height their text needs.
TEST_F(ChatViewsTest, AShortColumnKeepsTheEmptyPageWhole)
{
    // Declared before the host, which owns the list and deletes it, so the model is still there
    // when the list goes away.
    ViewModel model(client, Placement::general);
    // Placed in a host without a layout, so the list gets exactly the height a crowded window gives it.
    QWidget host;
    host.resize(360, 180);
    auto *list = new ChatMessagesList({.viewModel = &model}, &host);
    list->setGeometry(0, 0, 360, 180);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, test::kHangGuardMs));
    QCoreApplication::processEvents();
    renderWidget(host, QStringLiteral("chat-empty-short"));
    ASSERT_EQ(list->findChildren<QAbstractButton *>(QStringLiteral("suggestionRow")).size(), 3);
    // Checks each text of the empty page for its full height and returns how many it looked at.
    // The count is compared below, so that a check which found hardly any texts cannot pass.
    const int checked = test::expectTextsWhole(*list->emptyState(), *list);
    EXPECT_GE(checked, 6);
}

// The theme changes while the empty chat page is open, both ways, in the chat section and in a
// note's chat: it is drawn as the same page built in the new theme.
TEST_F(ChatViewsTest, AChangeOfThemeRedrawsTheEmptyPageAsAFreshOne)
{
    // Both kinds of empty page are covered, as each placement has a page of its own, and each is
    // switched in both directions.
    for (const Placement placement : {Placement::general, Placement::recording}) {
        for (const bool dark : {true, false}) {
            SCOPED_TRACE(dark ? "to dark" : "to light");
            // Starts in the opposite theme, so the switch further down is a real change in every
            // pass.
            setDark(!dark);
            ViewModel model(client, placement);
            // The same size and the same steps for both lists, because the pictures are compared
            // with each other. It uses EXPECT, as an ASSERT would leave just the lambda and not
            // the test.
            const auto shown = [&](ChatMessagesList &list) {
                list.resize(560, 420);
                list.show();
                EXPECT_TRUE(QTest::qWaitForWindowExposed(&list, test::kHangGuardMs));
                QCoreApplication::processEvents();
            };
            ChatMessagesList switched({.viewModel = &model});
            shown(switched);
            // Changed while the page is on screen; colours and pictures taken when it was built
            // now have to be replaced.
            setDark(dark);
            QCoreApplication::processEvents();
            const QString name = QStringLiteral("chat-empty-%1-switched-to-%2")
                                         .arg(placement == Placement::general ? "general" : "recording", dark ? "dark" : "light");
            const QImage drawn = renderWidget(switched, name);
            // Built after the switch on the same model, so the theme at the time of building is
            // the only difference between the two lists.
            ChatMessagesList fresh({.viewModel = &model});
            shown(fresh);
            // Fewer than 2 in 1000 pixels may differ. That leaves room for small drawing
            // differences, while a label or an icon in the old colour would show up.
            EXPECT_LT(differingShare(drawn, renderWidget(fresh, name + QStringLiteral("-fresh"))), 0.002);
        }
    }
}

// Compares nothing: it draws the whole chat view in its main states, and the images are there to
// be looked at.
TEST_F(ChatViewsTest, ChatViewsRenderInLightAndDark)
{
    for (const bool dark : {false, true}) {
        setDark(dark);
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        ViewModel model(client, Placement::general);
        // Kept in a variable, as the same message is shown first without text and is then filled
        // to get the second picture.
        auto placeholder = StreamingMessage::make();
        // One conversation with as many looks as possible: an answer with a link and all three
        // kinds of button, one cut off by its length, and one not begun.
        model.setMessages({UserMessage::typed(QStringLiteral("What did we decide about the launch date?")),
                           answer(QStringLiteral("We moved the launch to **May 4**. See [the plan](https://example.com/plan)."),
                                  std::nullopt,
                                  {button(QStringLiteral("/summary"), Button::Kind::command, QStringLiteral("Summary")),
                                   button(QStringLiteral("more"), Button::Kind::category, QStringLiteral("More")),
                                   button(QStringLiteral("https://example.com"), Button::Kind::link, QStringLiteral("Open plan"))}),
                           UserMessage::typed(QStringLiteral("And the budget?")),
                           answer(QStringLiteral("The budget stays as it was, with one change to the travel line: the team moves the "
                                                 "offsite to March, so the venue deposit is paid this quarter and the rest"),
                                  QStringLiteral("length")),
                           UserMessage::typed(QStringLiteral("Who owns the follow-up?")), placeholder});
        ChatView view({.viewModel = &model, .placeholder = QStringLiteral("Ask a follow-up…")});
        view.resize(640, 760);
        view.show();
        QCoreApplication::processEvents();
        // Index 1 is the first answer, so the picture shows its action buttons along with its
        // chips.
        bubblesOf(*view.findChild<Chat::ChatMessagesList *>()).at(1)->setHovered(true);
        QCoreApplication::processEvents();
        renderWidget(view, QStringLiteral("chat-conversation") + suffix);
        // Gives the placeholder its first text, with complete bold markers in it. As the answer is
        // still streaming, they should be drawn as plain characters.
        placeholder->update(QStringLiteral("Dana owns it, **with**"));
        QCoreApplication::processEvents();
        renderWidget(view, QStringLiteral("chat-streaming") + suffix);

        ViewModel empty(client, Placement::general);
        ChatView emptyView({.viewModel = &empty, .placeholder = QStringLiteral("Ask about all your meetings")});
        emptyView.resize(640, 480);
        emptyView.show();
        QCoreApplication::processEvents();
        renderWidget(emptyView, QStringLiteral("chat-empty-general") + suffix);
        // The recording page is drawn narrower and with the commands as a chip with its badge, so
        // that this form of the input bar gets a picture too.
        ViewModel recording(client, Placement::recording);
        ChatView recordingView({.viewModel = &recording,
                                .placeholder = QStringLiteral("Ask about this meeting"),
                                .inputBar = {.onCommands = [] {}, .commandsAsTrailingChip = true, .showCommandsBadge = true}});
        recordingView.resize(480, 420);
        recordingView.show();
        QCoreApplication::processEvents();
        renderWidget(recordingView, QStringLiteral("chat-empty-recording") + suffix);
    }
}

} // namespace chatviewstests
