// The kit's views that hold state: the blur view's mask and outline, the effect view's tint, the
// window accessors, the attribute-tracking text view, the line-spaced editor, image loading from a
// loopback server and base64 text, and the looping video decoded from a clip made from our drawings.
#include "../Support/WindowTestFixture.h"
#include "MurvaneTestSupport/HangGuard.h"

#include "Murvane/UIKit/AttributeTrackableTextView.h"
#include "Murvane/UIKit/ImageViews.h"
#include "Murvane/UIKit/LineSpacedTextEditor.h"
#include "Murvane/UIKit/VideoBackgroundView.h"
#include "Murvane/UIKit/VisualEffectViews.h"
#include "Murvane/UIKit/WindowAccessors.h"
#include "MurvaneUI/PaletteStore.h"

#include "MurvaneTestSupport/HttpServer.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

using namespace murvane;
using namespace murvane::test;

using KitViews = WindowTest;

// One view is carried through the mask and outline steps, so each step starts from the state that
// the one before left.
TEST_F(KitViews, BlurViewMaskOutlineAndTint)
{
    Kit::BlurView view;
    view.resize(100, 60);
    EXPECT_TRUE(view.mask().isEmpty());
    // The mask follows the radius both ways: 12 cuts the corners, and 0 must take the mask off
    // again. Qt returns an empty region from mask() when none is set, so isEmpty() here means "not
    // clipped".
    view.setCornerRadius(12);
    EXPECT_FALSE(view.mask().isEmpty());
    view.setCornerRadius(0);
    EXPECT_TRUE(view.mask().isEmpty());
    // The outline needs both a colour and a width above zero. The steps below supply the two
    // separately and then take each away in turn, so neither may be enough by itself.
    view.setBorderColor(QColor(Qt::red));
    EXPECT_FALSE(view.isBorderShown()) << "no width yet";
    view.setBorderWidth(2);
    EXPECT_TRUE(view.isBorderShown());
    // Kept only for the comparison below: going to width 0 and back to 1 must bring back this same
    // widget and not build a second outline.
    QWidget *outline = view.borderView();
    view.setBorderWidth(0);
    EXPECT_FALSE(view.isBorderShown());
    view.setBorderWidth(1);
    EXPECT_EQ(view.borderView(), outline) << "the same outline comes back";
    view.setBorderColor(std::nullopt);
    EXPECT_FALSE(view.isBorderShown());

    // The effect view holds the tint switch and writes the resulting colour into the blur view it
    // is handed. The second argument of updateView picks dark (black at 0.6) or light (white at
    // 0.7).
    Kit::VisualEffectView effect(true);
    effect.updateView(&view, true);
    EXPECT_EQ(view.tintColor(), QColor::fromRgbF(0, 0, 0, 0.6f));
    effect.updateView(&view, false);
    EXPECT_EQ(view.tintColor(), QColor::fromRgbF(1, 1, 1, 0.7f));
    effect.setEnableTint(false);
    // The call asks for dark while the view still holds the light tint. If the switch were
    // ignored, the colour would turn to black at 0.6, so an unchanged white proves that nothing
    // was written.
    effect.updateView(&view, true);
    EXPECT_EQ(view.tintColor(), QColor::fromRgbF(1, 1, 1, 0.7f)) << "switching the tint off keeps the last one";
    // Updating also makes the blur active again, and does so while the tint is switched off.
    view.setActive(false);
    effect.updateView(&view, true);
    EXPECT_TRUE(view.isActive());
}

TEST_F(KitViews, BlurredViewWashesItsBlurAndFollowsTheAppearance)
{
    // The colour wash lies over the frosted background, under the content; an appearance change
    // tints the background anew, and a shown view that nothing changes paints nothing more.
    QLabel *content = new QLabel(QStringLiteral("Over the blur"));
    content->setAlignment(Qt::AlignCenter);
    Kit::BlurredView view(content, QColor(200, 0, 0, 200), true);
    view.resize(160, 60);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Looks the blur view up among the children at each call and reads its current tint. It relies
    // on there being one, since findChild gives null otherwise.
    const auto tintNow = [&view] { return view.findChild<Kit::BlurView *>()->tintColor(); };
    EXPECT_EQ(tintNow(), Kit::VisualEffectView::tint(false));
    const QImage light = renderWidget(view, QStringLiteral("kit-blurred-view-light"));
    // A pixel near the corner, away from the centred label, so it shows the wash and no text. The
    // wash has alpha 200 of 255: its red gives 200 * 200 / 255, about 157, even over black, and
    // the 55 parts left give a green of at most 55 over white. The bounds of 150 and 80 therefore
    // hold whatever opaque background lies beneath.
    const QColor corner = light.pixelColor(3, 3);
    EXPECT_GT(corner.red(), 150) << "the red wash shows over the blur: " << corner.name().toStdString();
    EXPECT_LT(corner.green(), 80) << corner.name().toStdString();

    int paints = 0;
    // Counts the paint events of the widgets it is installed on.
    struct Counter : QObject
    {
        int *count;
        explicit Counter(int *c)
            : count(c)
        {
        }
        bool eventFilter(QObject *, QEvent *event) override
        {
            // The event is only counted. Returning false passes it on, so the widget really
            // paints; swallowing it would also swallow any further paint that painting asks for,
            // which is what this test looks for.
            if (event->type() == QEvent::Paint)
                ++*count;
            return false;
        }
    } counter(&paints);
    // Both widgets are watched because each gets its own paint events, and a loop could run in the
    // blur view alone. The counter is declared after the view and so is destroyed first; Qt then
    // drops it as a filter by itself.
    view.installEventFilter(&counter);
    view.findChild<Kit::BlurView *>()->installEventFilter(&counter);
    // repaint() paints before it returns. This proves that the counter sees paints; without it,
    // the zero expected below could also mean that the filter never worked.
    view.repaint();
    ASSERT_GT(paints, 0);
    paints = 0;
    // Several rounds, because an update requested while painting is posted and handled in a later
    // pass of the event loop.
    for (int round = 0; round < 10; ++round)
        QCoreApplication::processEvents();
    EXPECT_EQ(paints, 0) << "painting asked for another paint";

    setDark(true);
    EXPECT_EQ(tintNow(), Kit::VisualEffectView::tint(true)) << "the dark appearance tints black";
    renderWidget(view, QStringLiteral("kit-blurred-view-dark"));
}

TEST_F(KitViews, WindowAccessors)
{
    QWidget first;
    QWidget second;
    // The state is set before the observer sees the window, so observe() has to read it itself: no
    // state change will follow to tell it.
    first.setWindowState(Qt::WindowFullScreen);
    FullScreenStateObserver observer;
    observer.observe(&first);
    EXPECT_TRUE(observer.isFullScreen()) << "at once, without a notification";
    observer.observe(&first);
    EXPECT_TRUE(observer.isFullScreen());
    observer.observe(&second);
    EXPECT_FALSE(observer.isFullScreen());
    // Leaving and entering full screen makes the first window send state changes. An observer
    // still attached to it would turn true here, although it now watches the second window.
    first.setWindowState(Qt::WindowNoState);
    first.setWindowState(Qt::WindowFullScreen);
    QCoreApplication::processEvents();
    EXPECT_FALSE(observer.isFullScreen()) << "the first window is no longer watched";

    // The token joins the palette version, the appearance and a flag into one string, so a change
    // in any of the three gives a different token.
    EXPECT_EQ(TransparentTitlebarAccessor::appearanceToken(3, true, false), QStringLiteral("3-dark-false"));
    const auto background = [](const QWidget &window) { return window.palette().color(QPalette::Window); };
    const QColor light = PaletteResolver::resolve(ColorToken::bg, false);
    // A marker colour that the palette does not use for the background. A window that still has it
    // was left alone by the accessor, and one that has the light colour was written to. The check
    // below keeps the two distinguishable.
    const QColor elsewhere(0x12, 0x34, 0x56);
    ASSERT_NE(light, elsewhere);
    const auto paintElsewhere = [&](QWidget &window) {
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, elsewhere);
        window.setPalette(palette);
    };
    paintElsewhere(first);
    paintElsewhere(second);
    TransparentTitlebarAccessor accessor;
    // A null window must be accepted and must not count as done: the next call comes with the same
    // version and appearance and still has to set the second window.
    accessor.update(nullptr, 1, false);
    accessor.update(&second, 1, false);
    EXPECT_EQ(background(second), light);
    // Putting the marker back makes a repeated write visible. Without it, skipping the work and
    // doing it twice would look the same.
    paintElsewhere(second);
    accessor.update(&second, 1, false);
    EXPECT_EQ(background(second), elsewhere) << "same token and window: not set again";
    EXPECT_TRUE(TransparentTitlebarAccessor::hasSpacer(&second));
    accessor.update(&second, 2, false);
    EXPECT_EQ(background(second), light) << "a new palette version sets it again";
    EXPECT_EQ(background(first), elsewhere);
    // The version and appearance equal those of the call before and only the window differs, so
    // the accessor has to compare the window as well as the token.
    accessor.update(&first, 2, false);
    EXPECT_EQ(background(first), light) << "another window is set too";
}

namespace kitviewtests {

// "Call Kira Holm" and a tail, the name marked with the tracked attribute, shown in a view.
QTextCursor writeMarkedCall(QTextDocument &text, int tracked, const QString &tail)
{
    QTextCursor cursor(&text);
    cursor.insertText(QStringLiteral("Call "));
    QTextCharFormat marked;
    marked.setProperty(tracked, QStringLiteral("speaker-1"));
    cursor.insertText(QStringLiteral("Kira Holm"), marked);
    // The plain format is passed on purpose. Without a format the cursor would go on with the one
    // it used last, and the tail would become part of the marked run.
    cursor.insertText(tail, QTextCharFormat());
    return cursor;
}

// The view is sized and shown before it gets the text, so that the positions the tests measure
// belong to a layout at the wanted width.
void showText(AttributeTrackableTextView &view, const QTextDocument &text, int width)
{
    view.resize(width, 100);
    view.show();
    view.setAttributedText(text);
}

} // namespace kitviewtests

TEST_F(KitViews, AttributeTrackingReportsWholeRuns)
{
    // Qt leaves property ids from UserProperty upwards to applications, so the tracked id cannot
    // clash with one of its own text properties.
    const int tracked = QTextFormat::UserProperty + 7;
    QTextDocument text;
    kitviewtests::writeMarkedCall(text, tracked, QStringLiteral(" today."));
    AttributeTrackableTextView view;
    kitviewtests::showText(view, text, 400);
    QList<std::optional<StringAttributeInfo>> reports;
    view.didUpdateLastClick = [&reports](const std::optional<StringAttributeInfo> &info) { reports.append(info); };
    // Without a tracked attribute, clicks never report.
    const QRectF first = view.document()->documentLayout()->blockBoundingRect(view.document()->firstBlock());
    // The point just after "Call K" lies inside the name, at character 6. Measuring with the
    // view's font works because the mark sets no font property. The text fits on one line, so the
    // middle of the block is the middle of that line.
    const QPointF onName(first.left() + QFontMetricsF(view.font()).horizontalAdvance(QStringLiteral("Call K")), first.center().y());
    view.trackClick(onName);
    EXPECT_TRUE(reports.isEmpty());
    view.setTrackedAttribute(tracked);
    view.trackClick(onName);
    // Hits are reported every time, even for the same run, unlike the misses further down.
    view.trackClick(onName);
    ASSERT_EQ(reports.size(), 2) << "the same run twice reports twice";
    ASSERT_TRUE(reports.first());
    EXPECT_EQ(reports.first()->value, QVariant(QStringLiteral("speaker-1")));
    // The run starts after the five characters of "Call " and is nine long, its inner space
    // included. The whole run is reported, not just the character that was hit.
    EXPECT_EQ(reports.first()->characterStart, 5);
    EXPECT_EQ(reports.first()->characterLength, 9);
    EXPECT_FALSE(reports.first()->boundingRect.isEmpty());
    EXPECT_TRUE(reports.first()->sameIdentity(*reports.last()));
    // Past the line's end: none once, then nothing.
    view.trackClick(QPointF(390, first.center().y()));
    // Two clicks beside the text add one report, from 2 to 3: a miss is told only when the last
    // click was a hit.
    view.trackClick(QPointF(390, first.center().y()));
    ASSERT_EQ(reports.size(), 3);
    EXPECT_FALSE(reports.last().has_value());
    EXPECT_EQ(view.intrinsicContentSize().width(), 0);
    EXPECT_GT(view.intrinsicContentSize().height(), 0);
}

TEST_F(KitViews, AttributeTrackingHitsTheCharacterUnderThePress)
{
    const int tracked = QTextFormat::UserProperty + 7;
    QTextDocument text;
    // The finished line reads "Call Kira Holm today, see agenda", with the link appended at the
    // returned cursor.
    QTextCursor cursor = kitviewtests::writeMarkedCall(text, tracked, QStringLiteral(" today, see "));
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("https://example.com/agenda"));
    cursor.insertText(QStringLiteral("agenda"), link);
    AttributeTrackableTextView view;
    kitviewtests::showText(view, text, 500);
    view.setTrackedAttribute(tracked);
    QList<std::optional<StringAttributeInfo>> reports;
    view.didUpdateLastClick = [&reports](const std::optional<StringAttributeInfo> &info) { reports.append(info); };
    const QFontMetricsF metrics(view.font());
    const QRectF line = view.document()->documentLayout()->blockBoundingRect(view.document()->firstBlock());
    // The x of the right edge of a prefix, in the view's own font. It holds only while the whole
    // text stays on the first line, which the width of 500 is there for.
    const auto xAfter
            = [&](const char *prefix) { return line.left() + metrics.horizontalAdvance(QString::fromLatin1(prefix)); };
    const double y = line.center().y();

    // Where on a glyph the click lands, and what it reports: the right half of the run's last
    // letter is still the run; the right half of the letter before it is not.
    struct Case
    {
        const char *name;
        double x;
        bool hit;
    };
    const double mWidth = metrics.horizontalAdvance(QLatin1Char('m'));
    const double spaceWidth = metrics.horizontalAdvance(QLatin1Char(' '));
    // The points lie a fifth of a glyph from its edge, where the nearest caret position and the
    // character under the mouse differ. At 80 percent of the "m" (character 13) the nearest caret
    // is 14, outside the run, yet the click is a hit. At 80 percent of the space (character 4) the
    // nearest caret is 5, inside the run, yet it is a miss. Hit testing by the nearest caret would
    // get both wrong.
    const QList<Case> cases = {
            {"right half of the run's last letter", xAfter("Call Kira Holm") - mWidth * 0.2, true},
            {"right half of the space before the run", xAfter("Call ") - spaceWidth * 0.2, false},
            {"left half of the run's first letter", xAfter("Call ") + 0.5, true},
            {"left half of the space after the run", xAfter("Call Kira Holm") + spaceWidth * 0.2, false},
    };
    for (const Case &c : cases) {
        // From a hit, so that a miss reports too.
        view.setLastClick(StringAttributeInfo{});
        // Cleared after the last click is set, so that exactly the report of the click below is
        // counted.
        reports.clear();
        view.trackClick(QPointF(c.x, y));
        ASSERT_EQ(reports.size(), 1) << c.name;
        EXPECT_EQ(reports.first().has_value(), c.hit) << c.name;
    }

    // A real press that drags off the run to select reports the run under the press.
    view.setLastClick(std::nullopt);
    reports.clear();
    const QPoint onName(int(xAfter("Call K")), int(y));
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, onName);
    // The pointer ends in the middle of "today". If the release were tracked as well, it would add
    // a miss and make two reports.
    QTest::mouseMove(view.viewport(), QPoint(int(xAfter("Call Kira Holm tod")), int(y)));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(int(xAfter("Call Kira Holm tod")), int(y)));
    ASSERT_EQ(reports.size(), 1);
    ASSERT_TRUE(reports.first()) << "the press was on the run";
    EXPECT_EQ(reports.first()->characterStart, 5);
    EXPECT_TRUE(view.textCursor().hasSelection()) << "the drag still selects";
    // Below the last line nothing is hit.
    view.trackClick(QPointF(xAfter("Call K"), line.bottom() + 20));
    ASSERT_EQ(reports.size(), 2);
    EXPECT_FALSE(reports.last().has_value());

    // A click on a link opens it in the browser.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(int(xAfter("Call Kira Holm today, see ag")), int(y)));
    ASSERT_EQ(workspace.opened().size(), 1);
    EXPECT_EQ(workspace.opened().first().url, QUrl(QStringLiteral("https://example.com/agenda")));

    // As tall as the laid-out text, without a margin around it, and the size hint says so.
    const QRectF last = view.document()->documentLayout()->blockBoundingRect(view.document()->lastBlock());
    // The height is rounded up, since rounding down would cut a fraction off the last line.
    // Equality with the bottom of the last block also shows that no document margin is added below
    // it.
    EXPECT_EQ(view.intrinsicContentSize(), QSize(0, int(std::ceil(last.bottom()))));
    EXPECT_EQ(view.sizeHint(), view.intrinsicContentSize());
}

TEST_F(KitViews, AttributeTrackingBoundsAWrappedRun)
{
    const int tracked = QTextFormat::UserProperty + 3;
    QTextDocument text;
    QTextCursor cursor(&text);
    QTextCharFormat marked;
    // The value is a number here and a string in the other tests: the view hands back whatever the
    // property holds.
    marked.setProperty(tracked, 42);
    cursor.insertText(QStringLiteral("A "));
    cursor.insertText(QStringLiteral("long marked run that wraps over lines"), marked);
    AttributeTrackableTextView view;
    view.resize(120, 200);
    view.show();
    view.setAttributedText(text);
    // The check on the height makes sure that the text takes more than two lines. On a single line
    // the rectangle test at the end would prove nothing.
    const int oneLine = QFontMetrics(view.font()).height();
    ASSERT_GT(view.intrinsicContentSize().height(), 2 * oneLine) << "the text wraps at the view's width";
    view.setTrackedAttribute(tracked);
    std::optional<StringAttributeInfo> got;
    view.didUpdateLastClick = [&got](const std::optional<StringAttributeInfo> &info) { got = info; };
    const QRectF block = view.document()->documentLayout()->blockBoundingRect(view.document()->firstBlock());
    // Half a line above the bottom of the block and just inside its left edge, so the click lands
    // on the first letters of the last line.
    view.trackClick(QPointF(block.left() + 2, block.bottom() - oneLine / 2.0));
    ASSERT_TRUE(got) << "the last line holds the run";
    EXPECT_EQ(got->value, QVariant(42));
    EXPECT_EQ(got->characterStart, 2);
    EXPECT_GT(got->glyphLength, 0);
    // The click is on the last line, but the rectangle must reach up to the first, where the run
    // begins after "A ". One pixel is allowed because the view's height is rounded up.
    EXPECT_GE(got->boundingRect.height(), view.intrinsicContentSize().height() - 1)
            << "the rectangle covers every line of the run: " << got->boundingRect.height();
}

TEST_F(KitViews, LineSpacedEditorKeepsTheSelection)
{
    QString bound = QStringLiteral("First line\nSecond line");
    // The editor reads its text through get and writes edits back through set. Both refer to the
    // string above, which is declared first and so outlives the editor.
    LineSpacedTextEditor editor({.get = [&] { return bound; }, .set = [&](const QString &text) { bound = text; }}, 4);
    QTextCursor selection = editor.textCursor();
    // The anchor is 2 and the caret 8, set apart so that a lost selection or swapped ends would
    // show after the rebuild.
    selection.setPosition(2);
    selection.setPosition(8, QTextCursor::KeepAnchor);
    editor.setTextCursor(selection);
    // A rebuild sets the text and spacing anew: the document tells of a change.
    QSignalSpy rebuilt(editor.document(), &QTextDocument::contentsChanged);
    editor.updateView(4);
    EXPECT_EQ(rebuilt.count(), 0) << "the same spacing changes nothing";
    editor.updateView(10);
    EXPECT_GT(rebuilt.count(), 0);
    EXPECT_EQ(editor.document()->firstBlock().blockFormat().lineHeight(), 10);
    EXPECT_EQ(editor.textCursor().anchor(), 2);
    EXPECT_EQ(editor.textCursor().position(), 8);
    bound = QStringLiteral("Short");
    // The spacing is unchanged here, so the different text alone has to cause the rebuild. The old
    // selection ended at 8, but the new text has only five characters, so its positions must be
    // cut back.
    editor.updateView(10);
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("Short"));
    EXPECT_LE(editor.textCursor().position(), 5) << "kept within the new text";
    editor.insertPlainText(QStringLiteral("!"));
    EXPECT_EQ(bound, editor.toPlainText()) << "typing writes the binding";
    // The signals of the rebuilds and of the insertion are dropped first. The insertion has
    // already gone into the binding, so the update finds text and spacing equal and must leave the
    // document alone.
    rebuilt.clear();
    editor.updateView(10);
    EXPECT_EQ(rebuilt.count(), 0) << "no rebuild after typing";
}

TEST_F(KitViews, LineSpacedEditorSpacesItsLines)
{
    // The spacing is extra room between laid-out lines, not only a stored format.
    QString bound = QStringLiteral("First line\nSecond line");
    // The top of the caret at the start of the second block, which is where that line was really
    // laid out.
    const auto secondLineTop = [](const LineSpacedTextEditor &editor) {
        QTextCursor second(editor.document());
        second.movePosition(QTextCursor::NextBlock);
        return editor.cursorRect(second).top();
    };
    // Both editors read the same string, and their setters drop what they get. The insertion into
    // the second editor further down therefore cannot change what the first one reads.
    LineSpacedTextEditor tight({.get = [&] { return bound; }, .set = [](const QString &) {}}, 0);
    LineSpacedTextEditor loose({.get = [&] { return bound; }, .set = [](const QString &) {}}, 20);
    for (LineSpacedTextEditor *editor : {&tight, &loose}) {
        editor->resize(300, 200);
        editor->show();
    }
    QCoreApplication::processEvents();
    EXPECT_GE(secondLineTop(loose) - secondLineTop(tight), 20)
            << "second line at " << secondLineTop(tight) << " with no spacing and " << secondLineTop(loose)
            << " with 20";
    // The first editor goes from 0 to 20 and must then place its line exactly where the one built
    // with 20 has it.
    tight.updateView(20);
    QCoreApplication::processEvents();
    EXPECT_EQ(secondLineTop(tight), secondLineTop(loose)) << "a new spacing lays the text out anew";
    // A new line typed at the end takes the spacing too.
    QTextCursor end(loose.document());
    end.movePosition(QTextCursor::End);
    loose.setTextCursor(end);
    // The line break starts a new block, and the spacing is kept per block, so the new one needs
    // it as well.
    loose.insertPlainText(QStringLiteral("\nThird"));
    EXPECT_EQ(loose.document()->lastBlock().blockFormat().lineHeight(), 20);
    EXPECT_EQ(bound, QStringLiteral("First line\nSecond line")) << "the set binding was not this one's";
}

TEST_F(KitViews, LineSpacedEditorTakesFocusWhileASheetIsOpen)
{
    // For each kind of focused text view: whether the update takes the focus, with a sheet open or
    // not, and in a window that is shown or hidden.
    struct Case
    {
        const char *name;
        std::function<QWidget *(QWidget *)> make;
        bool sheet;
        bool shown;
        bool focusKept;
    };
    // The editor takes the focus only when three things hold: the focused widget is a text view, a
    // sheet is open and the window is shown. The first three rows meet them all; each later row
    // breaks one of them, and the focus stays.
    const QList<Case> cases = {
            {"text edit, sheet", [](QWidget *w) { return new QTextEdit(w); }, true, true, false},
            {"plain text edit, sheet", [](QWidget *w) { return new QPlainTextEdit(w); }, true, true, false},
            {"text field, sheet", [](QWidget *w) { return new QLineEdit(w); }, true, true, false},
            {"button, sheet", [](QWidget *w) { return new QPushButton(w); }, true, true, true},
            {"text edit, no sheet", [](QWidget *w) { return new QTextEdit(w); }, false, true, true},
            {"text edit, hidden window", [](QWidget *w) { return new QTextEdit(w); }, true, false, true},
    };
    for (const Case &c : cases) {
        // A new window for each row, so that neither focus nor an open sheet carries over to the
        // next.
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        QString bound;
        auto *editor = new LineSpacedTextEditor(
                {.get = [&] { return bound; }, .set = [&](const QString &t) { bound = t; }}, 4);
        QWidget *other = c.make(&window);
        layout->addWidget(editor);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
        other->setFocus();
        // Makes sure the other widget is the window's focus widget to begin with; otherwise the
        // rows that expect a lost focus could pass without the editor doing anything.
        ASSERT_EQ(window.focusWidget(), other) << c.name;
        // The dialog is a child of the window but lives on the stack. Being declared after the
        // window it is destroyed first and leaves its parent's list, so the window does not delete
        // it again.
        QDialog sheet(&window);
        if (c.sheet) {
            // Qt applies a window's modality when it is shown, so it has to be set before show().
            sheet.setWindowModality(Qt::WindowModal);
            sheet.show();
        }
        // Hidden only after the sheet is open, so that this row differs from the first in nothing
        // but the window being shown.
        if (!c.shown)
            window.hide();
        editor->updateView(4);
        // While a sheet is active the widget behind it has no keyboard focus, so the focus widget
        // that the window remembers counts too.
        EXPECT_EQ(other->hasFocus() || window.focusWidget() == other, c.focusKept) << c.name;
    }
}

namespace kitviewtests {

QImage greenPicture()
{
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    return picture;
}

QByteArray pngOf(const QImage &picture)
{
    QByteArray png;
    // The buffer writes straight into the array, so the bytes are complete when save() returns.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

} // namespace kitviewtests

TEST_F(KitViews, ImagesLoadOncePerUrlWhateverTheStatus)
{
    // Both caches are shared by the whole process. A picture or loader left by another test would
    // change the request counts below.
    ImageCache::shared().clear();
    ImageLoaderCache::shared().clear();
    const QImage picture = kitviewtests::greenPicture();
    const QByteArray png = kitviewtests::pngOf(picture);
    HttpServer server;
    // The two replies are opposites: a picture under status 404 and a page under status 200. What
    // counts is whether the bytes decode, not the status.
    server.on("GET", QStringLiteral("/avatar.png"), HttpReply::text(404, png));
    server.on("GET", QStringLiteral("/page.png"), HttpReply::text(200, "<html>no</html>"));
    const QUrl avatar = server.url(QStringLiteral("/avatar.png"));
    AsyncImageView first(avatar);
    AsyncImageView second(avatar);
    // Views of one address share a loader, which is why two views lead to a single request.
    EXPECT_EQ(first.loader(), second.loader());
    ASSERT_TRUE(waitFor([&] { return first.loader()->image().has_value(); })) << "image bytes under a 404 count";
    EXPECT_EQ(server.requests().size(), 1);
    auto *placeholder = new QWidget;
    AsyncImageView failing(server.url(QStringLiteral("/page.png")), placeholder);
    ASSERT_TRUE(waitFor([&] { return !failing.loader()->isLoading(); }));
    EXPECT_FALSE(failing.loader()->image().has_value());
    EXPECT_FALSE(placeholder->isHidden());
    AsyncImageView again(server.url(QStringLiteral("/page.png")));
    // One request for the avatar and one for the page; the second view of the page found the
    // failed loader in the cache.
    EXPECT_EQ(server.requests().size(), 2) << "a cached failed loader is not restarted";

    EXPECT_TRUE(Base64ImageView::decode(QString::fromLatin1(png.toBase64())).has_value());
    // The same text with one line break inside is refused, so decoding is strict and does not skip
    // white space.
    EXPECT_FALSE(Base64ImageView::decode(QString::fromLatin1(png.toBase64()).insert(8, QLatin1Char('\n'))).has_value());
    EXPECT_FALSE(Base64ImageView::decode(QStringLiteral("aGVsbG8=")).has_value()) << "base64, but not a picture";
    EXPECT_FALSE(AppImages::named(QStringLiteral("no-such-asset")).has_value());
    EXPECT_FALSE(AppImages::appLogo(QStringLiteral("AppIcon-Missing"), 32).isNull()) << "the app symbol instead";
    EXPECT_TRUE(AppImages::named(QStringLiteral("AppIcon")).has_value());
}

// A picture that arrives grows from the centre of its circle over 0.35 s; a picture already
// there when the view is made shows at full size at once.
TEST_F(KitViews, AnArrivingPictureGrowsFromTheCentre)
{
    ImageCache::shared().clear();
    ImageLoaderCache::shared().clear();
    HttpServer server;
    server.on("GET", QStringLiteral("/grow.png"),
              HttpReply::text(200, kitviewtests::pngOf(kitviewtests::greenPicture())));
    const QUrl url = server.url(QStringLiteral("/grow.png"));
    // Counts the pixels showing the picture. Green alone is not enough, since a white background
    // has full green too; the low red rules it out.
    const auto greenPixels = [](QWidget &view) {
        const QImage image = view.grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixelColor(x, y).green() > 200 && image.pixelColor(x, y).red() < 60;
        return count;
    };
    AsyncImageView arriving(url);
    arriving.resize(40, 40);
    ASSERT_TRUE(waitFor([&] { return arriving.loader()->image().has_value(); }));
    const int atArrival = greenPixels(arriving);
    // The test moves the clock itself. 0.175 is half of the 0.35 s of growth, and the 0.2 after it
    // brings the total to 0.375, just past the end.
    scheduler.advance(0.175);
    const int halfway = greenPixels(arriving);
    scheduler.advance(0.2);
    const int settled = greenPixels(arriving);
    EXPECT_LT(atArrival, 5) << "it starts from almost nothing";
    EXPECT_GT(halfway, atArrival);
    EXPECT_LT(halfway, settled);
    // A circle 40 across covers about 3.14 * 20 * 20, or 1257 pixels; the bound of 1000 leaves
    // room for blended edge pixels.
    EXPECT_GT(settled, 1000) << "the whole circle of 40 points";

    AsyncImageView cached(url);
    cached.resize(40, 40);
    // The clock does not move between making this view and counting, so any growth would show as a
    // smaller number.
    EXPECT_EQ(greenPixels(cached), settled) << "a cached picture is there at once";
}

TEST_F(KitViews, ImagesComeOnlyOverTheWebAndWithinTheSizeBound)
{
    ImageCache::shared().clear();
    ImageLoaderCache::shared().clear();
    const QImage picture = kitviewtests::greenPicture();
    const QByteArray png = kitviewtests::pngOf(picture);
    QTemporaryDir folder;
    ASSERT_TRUE(picture.save(folder.filePath(QStringLiteral("local.png"))));

    // A picture the backend names on this machine, inline or in the program's resources is never read.
    for (const QUrl &url : {QUrl::fromLocalFile(folder.filePath(QStringLiteral("local.png"))),
                            QUrl(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64())),
                            QUrl(QStringLiteral("qrc:/qt-project.org/qmessagebox/images/qtlogo-64.png"))}) {
        // Loaders are made directly here, not through the cache. A refused address must have ended
        // by the time load() returns, so nothing is waited for. The local file and the inline data
        // hold a good picture, so its absence is not a decoding failure.
        ImageLoader loader(url);
        loader.load();
        EXPECT_FALSE(loader.isLoading()) << url.toString().left(60).toStdString();
        EXPECT_FALSE(loader.image().has_value()) << url.toString().left(60).toStdString();
    }

    // A picture followed by more than the bound is dropped, announced or not.
    const QByteArray padding(int(ImageLoader::maxDownloadBytes), '\0');
    HttpServer server;
    server.on("GET", QStringLiteral("/small.png"), HttpReply::text(200, png));
    server.on("GET", QStringLiteral("/announced.png"), HttpReply::text(200, png + padding));
    QList<QByteArray> pieces{png};
    // Sends 41 pieces of 1 MiB after the picture. Their sum has to stay above maxDownloadBytes, so
    // raising the bound means raising this count.
    for (int index = 0; index < 41; ++index)
        pieces.append(QByteArray(1024 * 1024, '\0'));
    // A chunked reply carries no length up front, so the loader can notice the excess only while
    // the bytes arrive.
    server.on("GET", QStringLiteral("/streamed.png"), HttpReply::chunked(200, pieces, 1, HttpReply::StreamEnd::Finish, "image/png"));
    for (const char *path : {"/announced.png", "/streamed.png"}) {
        ImageLoader loader(server.url(QString::fromLatin1(path)));
        loader.load();
        ASSERT_TRUE(waitFor([&] { return !loader.isLoading(); })) << path;
        EXPECT_FALSE(loader.image().has_value()) << path;
    }
    // The same picture without padding does load, which shows that the two replies above were
    // dropped for their size.
    ImageLoader small(server.url(QStringLiteral("/small.png")));
    small.load();
    ASSERT_TRUE(waitFor([&] { return small.image().has_value(); }));
}

// A clip the application draws plays where no file of its name exists: painted at the view's size
// at the frame's time, looping at its length; a name with neither keeps it.
TEST_F(KitViews, ADrawnClipPlaysWithoutAFileAndLoops)
{
    const QString clip = QStringLiteral("kit-test-drawn-%1").arg(QCoreApplication::applicationPid());
    QList<double> painted;
    // The clip has to be registered before the view is made, since the view model already has a
    // player right after construction. The paint function records each time it is asked for, to
    // compare with the model's own time.
    PlayerViewModel::registerDrawnClip(clip, {.length = 0.5, .paint = [&painted](QPainter &painter, const QRectF &area, double t) {
                                                  painted.append(t);
                                                  painter.fillRect(area, QColor(200, 40, 40));
                                              }});
    VideoBackgroundView view(clip, std::nullopt, new QWidget);
    ASSERT_TRUE(view.viewModel()->hasPlayer());
    EXPECT_EQ(view.viewModel()->frameCount(), 15) << "half a second at 30 frames a second";
    view.resize(120, 80);
    view.show();
    EXPECT_TRUE(view.viewModel()->isPlaying());
    scheduler.advance(0.2);
    // The drawn time moves in steps of a frame, 1/30 s or about 0.033, so it may lag the clock by
    // that much; 0.04 allows one frame.
    EXPECT_NEAR(view.viewModel()->drawnTime(), 0.2, 0.04);
    const QImage image = view.grab().toImage();
    // Grabbing the view paints it, which also adds the time checked below. The pixel is the middle
    // of the 120 by 80 view.
    EXPECT_EQ(QColor(image.pixel(60, 40)), QColor(200, 40, 40));
    ASSERT_FALSE(painted.isEmpty());
    EXPECT_NEAR(painted.last(), view.viewModel()->drawnTime(), 1e-9) << "painted at the frame's time";
    // The clock is now at 0.55. Less the length of 0.5 this leaves 0.05, so the drawn time must be
    // below 0.1.
    scheduler.advance(0.35);
    EXPECT_LT(view.viewModel()->drawnTime(), 0.1) << "looped back to the start";
    view.setVideoName(QStringLiteral("missing-clip"));
    EXPECT_TRUE(view.viewModel()->drawnClip().has_value()) << "a missing clip keeps the old one";
}

TEST_F(KitViews, VideoLoopsFromZero)
{
    // A short clip of our own drawings, made with ffmpeg into the program's asset folder, named
    // for this process: test programs of one build folder that run side by side share that folder.
    const QString clip = QStringLiteral("kit-test-loop-%1").arg(QCoreApplication::applicationPid());
    const QString assets = QCoreApplication::applicationDirPath() + QStringLiteral("/Assets");
    QDir().mkpath(assets);
    QTemporaryDir frames;
    // Six frames, each with its own hue and a square moved 8 pixels further, so no two are alike.
    for (int index = 0; index < 6; ++index) {
        QImage frame(64, 36, QImage::Format_RGB32);
        frame.fill(QColor::fromHsv(index * 60, 200, 220));
        QPainter painter(&frame);
        painter.fillRect(QRect(index * 8, 8, 12, 12), Qt::white);
        // The painter must let go of the image before it is saved.
        painter.end();
        frame.save(frames.filePath(QStringLiteral("frame%1.png").arg(index)));
    }
    QProcess ffmpeg;
    // Six frames at 6 a second make a clip of one second. The yuv420p format halves the colour
    // planes and needs even sides, which 64 by 36 has. The -y option keeps ffmpeg from asking
    // before it overwrites a file of that name.
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                                            QStringLiteral("-framerate"), QStringLiteral("6"), QStringLiteral("-i"),
                                            frames.filePath(QStringLiteral("frame%d.png")), QStringLiteral("-pix_fmt"),
                                            QStringLiteral("yuv420p"), assets + QLatin1Char('/') + clip + QStringLiteral(".mp4")});
    test::waitForFinished(ffmpeg);
    ASSERT_EQ(ffmpeg.exitCode(), 0);

    auto *content = new QWidget;
    VideoBackgroundView view(clip, std::nullopt, content);
    ASSERT_TRUE(view.viewModel()->hasPlayer());
    EXPECT_EQ(view.viewModel()->frameCount(), 6);
    view.resize(320, 100);
    view.show();
    EXPECT_TRUE(view.viewModel()->isPlaying());
    // A frame lasts 1/6 s, so 1/12 s past the end is the middle of the first frame of the second
    // round. The drawn time is the start of that frame, hence exactly 0.
    scheduler.advance(1.0 + 1.0 / 12); // past the last frame
    EXPECT_EQ(view.viewModel()->drawnTime(), 0) << "looped back to the first frame";
    view.setVideoName(QStringLiteral("missing-clip"));
    EXPECT_TRUE(view.viewModel()->hasPlayer()) << "a missing clip keeps the old one";
    // The asset folder outlasts the test, unlike the temporary one for the frames, so the clip has
    // to be removed by hand.
    QFile::remove(assets + QLatin1Char('/') + clip + QStringLiteral(".mp4"));
}
