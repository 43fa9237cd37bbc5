// Button closures and shortcuts, shortcut tooltips, alerts answered in a nested loop, the dark test
// of appearances and the search-field subrole (offscreen).
#include "ViewsTestFixture.h"
#include "MurvaneTestSupport/HangGuard.h"

#include "MurvaneUI/Components/Tooltip/Tooltip.h"
#include "MurvaneUI/Controls/AccessibilitySubrole.h"
#include "MurvaneUI/Controls/AlertAdditions.h"
#include "MurvaneUI/Controls/ButtonAdditions.h"
#include "MurvaneUI/Controls/KeyCombination.h"
#include "MurvaneUI/Extensions/AppearanceAdditions.h"

#include "MurvaneLog/MurvaneError.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

using namespace murvane;
using namespace murvane::test;

namespace {

using ControlAdditionsTest = ViewsTest;

// A window holding buttons, shown and active so that its shortcuts and focus work.
struct ActiveWindow
{
    // The layout is created with root as its parent, which installs it on root. add() counts on
    // that, since it calls root.layout() without a null check.
    ActiveWindow()
    {
        root.resize(240, 120);
        new QVBoxLayout(&root);
    }
    // Adding to the layout makes root the parent, so the window owns the widget from here on and
    // callers keep only the returned plain pointer. The pointer keeps the type passed in, so one
    // expression can create, add and store a widget.
    template<typename Widget>
    Widget *add(Widget *widget)
    {
        root.layout()->addWidget(widget);
        return widget;
    }
    ::testing::AssertionResult show()
    {
        // Activation arrives later from the window system, so show() waits for it and reports
        // failure as an assertion result. Tests wrap the call in ASSERT_TRUE to stop before they
        // send keys or set focus in an inactive window.
        root.show();
        root.activateWindow();
        if (!QTest::qWaitForWindowActive(&root, kHangGuardMs))
            return ::testing::AssertionFailure() << "window never became active";
        return ::testing::AssertionSuccess();
    }
    QWidget root;
};

// Answers the first visible message box that `find` gives, from the event loop the alert runs in,
// by clicking the button `pick` chooses. Gives up after five seconds by closing every box, so a
// failing test ends instead of waiting for ever.
class AlertAnswerer
{
public:
    using Find = std::function<QMessageBox *()>;
    using Pick = std::function<QAbstractButton *(QMessageBox &)>;

    // Create the answerer before the call that runs the alert: that call blocks until the box
    // closes, and polling happens from timer events inside its loop. The timer is a member, so its
    // connection, which captures this, ends with the object.
    AlertAnswerer(Find find, Pick pick)
        : m_find(std::move(find))
        , m_pick(std::move(pick))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }

    // Stays false when the polling gives up, so a test can tell an answered box from one closed by
    // the fallback.
    bool answered = false;
    // What the box looked like when it was answered.
    Qt::WindowModality modality = Qt::NonModal;
    // Recorded during the run because runModalSheet hands a borrowed alert back without a parent,
    // so asking the box afterwards would give null.
    QWidget *parent = nullptr;
    QString text;
    QString informativeText;
    // Optional step that runs after the fields above are filled and before the button is clicked,
    // while the box still blocks its window.
    std::function<void(QMessageBox &)> inspect;

private:
    void poll()
    {
        // A box that exists but is not yet shown counts as not found, so polling goes on until the
        // alert is really on screen.
        QMessageBox *box = m_find();
        if (box && box->isVisible()) {
            // Stopped before anything else because inspect and the click can let further events
            // run, and a timer still going could then enter poll() a second time for the same box.
            m_timer.stop();
            answered = true;
            modality = box->windowModality();
            parent = box->parentWidget();
            text = box->text();
            informativeText = box->informativeText();
            if (inspect)
                inspect(*box);
            if (QAbstractButton *button = m_pick(*box))
                button->click();
            return;
        }
        // Only polls that found nothing are counted. At 10 ms each, the 501st one trips the limit,
        // a little after five seconds.
        if (++m_polls > 500) {
            m_timer.stop();
            for (QWidget *widget : QApplication::allWidgets()) {
                // Hidden boxes are skipped. The result -2 differs from the -1, the 1 and the
                // Cancel value that the sheet tests compare with.
                if (auto *stray = qobject_cast<QMessageBox *>(widget); stray && stray->isVisible())
                    stray->done(-2);
            }
        }
    }

    Find m_find;
    Pick m_pick;
    QTimer m_timer;
    int m_polls = 0;
};

// Compares the whole text exactly and gives null when no button has it.
QAbstractButton *buttonTitled(QMessageBox &box, const QString &title)
{
    for (QAbstractButton *button : box.buttons()) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

// The search covers all descendants of the window, so an alert created without a parent is found
// only once runModalSheet has put it under that window.
QMessageBox *visibleBoxIn(QWidget &window)
{
    for (QMessageBox *box : window.findChildren<QMessageBox *>()) {
        if (box->isVisible())
            return box;
    }
    return nullptr;
}

} // namespace

TEST_F(ControlAdditionsTest, AHandlerAssignedTwiceKeepsTheSecondAndNoneClearsIt)
{
    QPushButton button;
    QStringList ran;
    NSButton::setActionHandler(&button, [&] { ran.append(QStringLiteral("first")); });
    // Assigning must replace and not add: if the first closure stayed connected, the click would
    // leave both "first" and "second" in the list.
    NSButton::setActionHandler(&button, [&] { ran.append(QStringLiteral("second")); });
    button.click();
    EXPECT_EQ(ran, QStringList{QStringLiteral("second")});

    // Reading gives the closure in place.
    const NSButton::ActionHandler current = NSButton::actionHandler(&button);
    ASSERT_TRUE(current);
    current();
    EXPECT_EQ(ran, (QStringList{QStringLiteral("second"), QStringLiteral("second")}));

    NSButton::setActionHandler(&button, {});
    button.click();
    // Two entries are left from before, one from the click and one from the direct call. The click
    // after clearing adds none.
    EXPECT_EQ(ran.size(), 2);
    EXPECT_FALSE(NSButton::actionHandler(&button));
    EXPECT_TRUE(button.children().isEmpty()); // nothing left attached
}

TEST_F(ControlAdditionsTest, AHandlerMayReplaceOrRemoveItselfWhileItRuns)
{
    QPushButton button;
    int first = 0, second = 0;
    // The closure is replaced from within its own call. The new one must wait for the next click,
    // and the running one must survive being replaced. Click one sets first to 1 and installs the
    // second closure, click two sets second to 1 and clears it, click three finds nothing to run.
    NSButton::setActionHandler(&button, [&] {
        ++first;
        NSButton::setActionHandler(&button, [&] {
            ++second;
            NSButton::setActionHandler(&button, {});
        });
    });
    button.click();
    button.click();
    button.click();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST_F(ControlAdditionsTest, MadeButtonsRunTheirHandler)
{
    int clicks = 0;
    // The button is made without a parent, so the unique_ptr is its sole owner.
    std::unique_ptr<QPushButton> titled(NSButton::makeButton(QStringLiteral("Save"), [&] { ++clicks; }));
    EXPECT_EQ(titled->text(), QStringLiteral("Save"));
    titled->click();
    EXPECT_EQ(clicks, 1);

    // 40 by 32 pixels at a device pixel ratio of 2 make 20 by 16 points, the icon size expected
    // below.
    QImage image(QSize(40, 32), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::red);
    // Adds 10 where the titled button adds 1, so the total of 11 shows that each handler ran
    // exactly once.
    std::unique_ptr<QPushButton> pictured(NSButton::makeButton(image, [&] { clicks += 10; }));
    EXPECT_TRUE(pictured->text().isEmpty());
    EXPECT_EQ(pictured->iconSize(), QSize(20, 16)); // the image's size in points
    pictured->click();
    EXPECT_EQ(clicks, 11);
}

TEST_F(ControlAdditionsTest, ACheckboxClickGivesTheNewStateAndTheHandlerHoldsTheBoxWeakly)
{
    QList<Qt::CheckState> states;
    ActiveWindow window;
    auto *checkbox
            = window.add(NSButton::makeCheckbox(Qt::Unchecked, [&](Qt::CheckState state) { states.append(state); }));
    EXPECT_TRUE(checkbox->text().isEmpty());
    EXPECT_EQ(checkbox->checkState(), Qt::Unchecked);
    ASSERT_TRUE(window.show());
    // Aims near the left edge, where the indicator sits. The box has no text and the layout may
    // stretch it, so a click at its centre could miss the part that reacts.
    QTest::mouseClick(checkbox, Qt::LeftButton, {}, QPoint(8, checkbox->height() / 2));
    checkbox->click();
    EXPECT_EQ(states, (QList<Qt::CheckState>{Qt::Checked, Qt::Unchecked}));

    // A closure taken from a box that is gone does nothing.
    const NSButton::ActionHandler handler = NSButton::actionHandler(checkbox);
    // Deleting the box also takes it out of the window's children, so root does not delete it
    // again. The handler copied above outlives it.
    delete checkbox;
    handler();
    EXPECT_EQ(states.size(), 2);

    // A mixed box shows mixed until clicked; clicks then only check and uncheck.
    QList<Qt::CheckState> mixedStates;
    std::unique_ptr<QCheckBox> mixed(
            NSButton::makeCheckbox(Qt::PartiallyChecked, [&](Qt::CheckState state) { mixedStates.append(state); }));
    EXPECT_EQ(mixed->checkState(), Qt::PartiallyChecked);
    mixed->click();
    mixed->click();
    mixed->click();
    // The third click is the telling one. A box left in Qt's three-state mode would go from mixed
    // to checked, to unchecked and then back to mixed, which differs from plain toggling only at
    // that point.
    EXPECT_EQ(mixedStates, (QList<Qt::CheckState>{Qt::Checked, Qt::Unchecked, Qt::Checked}));
}

TEST_F(ControlAdditionsTest, ShortcutsBecomeTheButtonsKeySequence)
{
    // The expected values follow Qt's macOS naming: command is Qt::CTRL, control is Qt::META and
    // option is Qt::ALT. The delete key is Qt::Key_Backspace, not Qt::Key_Delete.
    const struct
    {
        // A reference is enough even for the last row, which builds its combination in place:
        // brace initialisation of an aggregate extends the temporary's life to that of the array.
        // Giving this struct a constructor would end that and leave the reference dangling.
        const KeyCombination &combination;
        QKeySequence expected;
    } cases[] = {
            {KeyCombination::commandK(), QKeySequence(Qt::CTRL | Qt::Key_K)},
            {KeyCombination::shiftCommandReturn(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return)},
            {KeyCombination::controlTab(), QKeySequence(Qt::META | Qt::Key_Tab)},
            {KeyCombination::optionCommand1(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_1)},
            {KeyCombination::escape(), QKeySequence(Qt::Key_Escape)},
            {KeyCombination::deleteKey(), QKeySequence(Qt::Key_Backspace)},
            {KeyCombination::commandComma(), QKeySequence(Qt::CTRL | Qt::Key_Comma)},
            {KeyCombination::shiftCommandLeftBracket(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketLeft)},
            {KeyCombination::pageDown(), QKeySequence(Qt::Key_PageDown)},
            {KeyCombination::section(), QKeySequence(Qt::Key_section)},
            {KeyCombination(ModifierKeys::command, KeyEquivalent::f5), QKeySequence(Qt::CTRL | Qt::Key_F5)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected.toString().toStdString());
        QPushButton button;
        NSButton::setShortcut(&button, c.combination, false);
        EXPECT_EQ(button.shortcut(), c.expected);
    }

    // A key Qt has no name for leaves the button without a shortcut, and says so.
    QPushButton button;
    // A valid shortcut goes in first, so the empty one found afterwards proves that the failed
    // call cleared it and did not merely leave the button as it was.
    NSButton::setShortcut(&button, KeyCombination::commandK(), false);
    NSButton::setShortcut(&button, KeyCombination(ModifierKeys::command, KeyEquivalent(QStringLiteral("ab"))), false);
    EXPECT_TRUE(button.shortcut().isEmpty());
    EXPECT_EQ(logged(QStringLiteral("No key for the shortcut")), 1);
}

TEST_F(ControlAdditionsTest, EveryPresetsKeySequenceIsTheKeyEventThatMatchesIt)
{
    for (const KeyCombination &preset : everyKeyCombinationPreset()) {
        SCOPED_TRACE(preset.keyEquivalent.displayName().toStdString());
        const auto key = preset.keyEquivalent.qtKey();
        ASSERT_TRUE(key.has_value());
        // Character keys type their character; the others carry no text.
        const QString text = *key < Qt::Key_Escape ? preset.keyEquivalent.rawValue : QString();
        // Key, modifiers and text all come from the preset, so this checks that qtKey() and
        // qtModifiers(), which lead to Qt, agree with matches(), which leads back.
        const QKeyEvent press(QEvent::KeyPress, *key, preset.modifierKeys.qtModifiers(), text);
        EXPECT_TRUE(preset.matches(press));
    }
}

// The text of a view's toolkit tooltip, empty without one.
QString shownTooltipText(const QWidget &view)
{
    // A tooltip with empty text and no tooltip at all both give an empty string, so callers that
    // need to tell them apart must ask Tooltip::tooltip() themselves.
    const auto tooltip = Tooltip::tooltip(&view);
    return tooltip ? tooltip->plainText() : QString();
}

TEST_F(ControlAdditionsTest, AShortcutWithoutTooltipLeavesTheTooltipAlone)
{
    QPushButton button;
    button.setToolTip(QStringLiteral("Search"));
    NSButton::setShortcut(&button, KeyCombination::commandK(), false);
    EXPECT_FALSE(Tooltip::tooltip(&button));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Search"));

    NSButton::setShortcut(&button, KeyCombination::commandK(), true);
    const QString listed = Tooltip(KeyCombination::commandK()).plainText();
    // Without this check the comparison below could pass with no tooltip set, because
    // shownTooltipText() is empty then too.
    ASSERT_FALSE(listed.isEmpty());
    EXPECT_EQ(shownTooltipText(button), listed);
    // Passing false leaves the tooltip as it stands and does not update it: the shortcut is now
    // command-P while the tooltip still lists command-K.
    NSButton::setShortcut(&button, KeyCombination::commandP(), false);
    EXPECT_EQ(button.shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_EQ(shownTooltipText(button), listed);

    NSButton::removeShortcut(&button, false);
    EXPECT_TRUE(button.shortcut().isEmpty());
    EXPECT_EQ(shownTooltipText(button), listed);
    // The shortcut is already gone here, so this call has only the tooltip left to remove.
    NSButton::removeShortcut(&button, true);
    EXPECT_FALSE(Tooltip::tooltip(&button));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Search")); // the widget's own text tooltip stays
}

TEST_F(ControlAdditionsTest, AShortcutKeyPressClicksTheButtonUntilRemoved)
{
    ActiveWindow window;
    int clicks = 0;
    QPushButton *button = window.add(NSButton::makeButton(QStringLiteral("Find"), [&] { ++clicks; }));
    window.add(new QLineEdit);
    NSButton::setShortcut(button, KeyCombination::shiftCommandP(), false);
    ASSERT_TRUE(window.show());

    QTest::keyClick(&window.root, Qt::Key_P, Qt::ControlModifier); // shift missing: not the shortcut
    // A click that must not happen cannot be waited for, so the test lets a fixed time pass. Qt
    // answers a button's shortcut with an animated click that completes about 100 ms later, which
    // 150 ms covers.
    QTest::qWait(150);
    EXPECT_EQ(clicks, 0);
    QTest::keyClick(&window.root, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(waitUntil([&] { return clicks == 1; }, 2000));

    NSButton::removeShortcut(button, false);
    QTest::keyClick(&window.root, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::qWait(150);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ControlAdditionsTest, TheShortcutTooltipShowsTheKeyTokensTwoSpacesApart)
{
    // Two shortcuts: the caps of each, a spacer of two spaces between them and nowhere else.
    const Tooltip both(QList<TooltipItem>{KeyCombination::commandK(), KeyCombination::shiftCommandReturn()});
    // Asserted, not just expected, because the lines below index items 0 to 2.
    ASSERT_EQ(both.staticItems().size(), 3);
    const auto *spacer = std::get_if<TooltipSpacerItem>(&both.staticItems()[1].value);
    ASSERT_TRUE(spacer);
    EXPECT_EQ(spacer->string, QStringLiteral("  "));
    EXPECT_TRUE(std::holds_alternative<KeyCombination>(both.staticItems()[0].value));
    EXPECT_TRUE(std::holds_alternative<KeyCombination>(both.staticItems()[2].value));

    // Shown as the button's card when the pointer moves over it; the platform's text tooltip is
    // not used for it.
    ActiveWindow window;
    QPushButton *button = window.add(new QPushButton(QStringLiteral("Search")));
    NSButton::setShortcut(button, KeyCombination::commandK(), true);
    ASSERT_TRUE(window.show());
    QTest::mouseMove(button, QPoint(10, 10));
    // A second, different point makes the pointer move within the button and not only onto it.
    QTest::mouseMove(button, QPoint(14, 12));
    TooltipPanel *panel = tooltip_detail::shownPanel(button);
    ASSERT_TRUE(panel);
    EXPECT_FALSE(QToolTip::isVisible());
    auto *card = panel->findChild<TooltipView *>();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->tooltip().plainText(), Tooltip(KeyCombination::commandK()).plainText());
    const QImage shown = render(*card, QStringLiteral("shortcut-tooltip"), 2);
    // The caps' plates are drawn on the card: the middle line is not one colour.
    QSet<QRgb> colours;
    // A bare card would give one colour along this line, and flat shapes in a single ink would
    // give two, so the test asks for more than two.
    for (int x = 0; x < shown.width(); ++x)
        colours.insert(shown.pixel(x, shown.height() / 2));
    EXPECT_GT(colours.size(), 2);
    // A text tooltip shown afterwards keeps the platform's panel.
    QToolTip::showText(button->mapToGlobal(QPoint(10, 10)), QStringLiteral("Plain"), button);
    ASSERT_TRUE(waitUntil([] { return QToolTip::text() == QStringLiteral("Plain"); }, 2000));
    QToolTip::hideText();
}

TEST_F(ControlAdditionsTest, AButtonIsFirstResponderWhileItHoldsItsWindowsFocus)
{
    ActiveWindow window;
    QPushButton *button = window.add(new QPushButton(QStringLiteral("OK")));
    QLineEdit *field = window.add(new QLineEdit);
    ASSERT_TRUE(window.show());
    button->setFocus();
    EXPECT_TRUE(NSButton::isFirstResponder(button));
    field->setFocus();
    EXPECT_FALSE(NSButton::isFirstResponder(button));
    // Never shown and without a parent, this button stands for one whose window holds no focus.
    QPushButton loose;
    EXPECT_FALSE(NSButton::isFirstResponder(&loose));
}

TEST_F(ControlAdditionsTest, ASheetReturnsTheResponseOfTheButtonThatClosedIt)
{
    ActiveWindow window;
    QPushButton *inner = window.add(new QPushButton(QStringLiteral("Delete")));
    ASSERT_TRUE(window.show());

    // Standard buttons answer with their own value.
    {
        QMessageBox alert(QMessageBox::Warning, QStringLiteral("Delete"), QStringLiteral("Delete this recording?"),
                          QMessageBox::Ok | QMessageBox::Cancel);
        // The run below blocks, so the answerer must already be polling when it starts. The box is
        // found through window.root although the sheet is given only the inner button.
        AlertAnswerer answerer([&] { return visibleBoxIn(window.root); },
                               [](QMessageBox &box) { return box.button(QMessageBox::Cancel); });
        // While the sheet shows, its window takes no clicks; another window still does.
        int innerClicks = 0, otherClicks = 0;
        NSButton::setActionHandler(inner, [&] { ++innerClicks; });
        QPushButton other(QStringLiteral("Other"));
        NSButton::setActionHandler(&other, [&] { ++otherClicks; });
        other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other, kHangGuardMs));
        answerer.inspect = [&](QMessageBox &) {
            // Clicks go to the window handles so that they pass through Qt's window-level input
            // handling, where modality blocks them; an event sent straight to the widget could get
            // round that. The button's geometry is already in root's coordinates, while the other
            // button is its own window and uses its rect.
            QTest::mouseClick(window.root.windowHandle(), Qt::LeftButton, {}, inner->geometry().center());
            QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {}, other.rect().center());
        };
        const NSAlert::ModalResponse response = NSAlert::runModalSheet(alert, inner); // any view of the window
        EXPECT_EQ(innerClicks, 0);
        EXPECT_EQ(otherClicks, 1);
        // The same click at the same point now counts, which shows that the earlier zero came from
        // the sheet and not from a missed target.
        QTest::mouseClick(window.root.windowHandle(), Qt::LeftButton, {}, inner->geometry().center());
        EXPECT_EQ(innerClicks, 1); // answered: the window takes clicks again
        EXPECT_TRUE(answerer.answered);
        EXPECT_EQ(response, QMessageBox::Cancel);
        EXPECT_EQ(answerer.modality, Qt::WindowModal);
        EXPECT_EQ(answerer.parent, &window.root);
        EXPECT_EQ(alert.parentWidget(), nullptr); // handed back
        EXPECT_FALSE(alert.isVisible());
    }
    // Buttons added with a text answer with their index.
    {
        QMessageBox alert;
        alert.setText(QStringLiteral("Keep the draft?"));
        alert.addButton(QStringLiteral("Keep"), QMessageBox::AcceptRole);
        // Second button added, hence index 1. The order of adding decides, not the role or where
        // the platform places the button.
        alert.addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
        AlertAnswerer answerer([&] { return visibleBoxIn(window.root); },
                               [](QMessageBox &box) { return buttonTitled(box, QStringLiteral("Discard")); });
        EXPECT_EQ(NSAlert::runModalSheet(alert, &window.root), 1);
        EXPECT_TRUE(answerer.answered);
    }
}

TEST_F(ControlAdditionsTest, ASheetWhoseWindowIsDeletedEndsWithoutAnAnswerAndKeepsTheAlert)
{
    auto *window = new QWidget;
    window->resize(200, 100);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kHangGuardMs));
    QMessageBox alert(QMessageBox::Information, QStringLiteral("Upload"), QStringLiteral("Uploading"), QMessageBox::Ok);
    // Fires inside the loop that runModalSheet runs, so the window disappears while the sheet is
    // up.
    QTimer::singleShot(50, [window] { delete window; });
    // The alert lives on the stack but is the window's child during the run. It has to be released
    // before the window deletes its children, or Qt would try to delete a stack object.
    EXPECT_EQ(NSAlert::runModalSheet(alert, window), -1);
    EXPECT_EQ(alert.parentWidget(), nullptr);
    EXPECT_FALSE(alert.isVisible());

    // An alert the window owned goes with it.
    auto *owner = new QWidget;
    owner->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(owner, kHangGuardMs));
    // QPointer turns null when the box is destroyed, so the test can check its fate without
    // touching freed memory.
    QPointer<QMessageBox> owned = new QMessageBox(QMessageBox::Information, QStringLiteral("Upload"),
                                                  QStringLiteral("Done"), QMessageBox::Ok, owner);
    QTimer::singleShot(50, [owner] { delete owner; });
    // The reference passed in dies during this call, so runModalSheet must not use the alert after
    // its loop without knowing that it still exists.
    EXPECT_EQ(NSAlert::runModalSheet(*owned, owner), -1);
    EXPECT_TRUE(owned.isNull());
}

TEST_F(ControlAdditionsTest, AnErrorAlertShowsTheDescriptionAsPlainTextOnAWindowOrForTheApplication)
{
    ActiveWindow window;
    ASSERT_TRUE(window.show());
    // The tags in the text are there to be noticed: read as rich text they would vanish and turn
    // the word bold, while plain text keeps them visible.
    const CommonError error("Could not upload <b>chunk</b> 3",
                            {.recoverySuggestion = Log::message("Check your network and try again.")});

    const auto alert = NSAlert::makeAlert(error);
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);
    EXPECT_EQ(alert->standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(alert->icon(), QMessageBox::Warning);

    AlertAnswerer onWindow([&] { return visibleBoxIn(window.root); },
                           [](QMessageBox &box) { return box.button(QMessageBox::Ok); });
    onWindow.inspect = [](QMessageBox &box) {
        // With the window's own background, as the desktop shows it.
        box.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/rendered/error-alert.png"));
        // Looks at the label that draws the message as well as the box's own setting, since the
        // label decides how the tags appear.
        for (QLabel *label : box.findChildren<QLabel *>()) {
            if (label->text().contains(QStringLiteral("<b>"))) {
                EXPECT_EQ(label->textFormat(), Qt::PlainText);
            }
        }
    };
    NSAlert::show(error, &window.root);
    EXPECT_TRUE(onWindow.answered);
    EXPECT_EQ(onWindow.modality, Qt::WindowModal);
    EXPECT_TRUE(onWindow.text.startsWith(QStringLiteral("Could not upload <b>chunk</b> 3")));

    // A plain exception without a window: an application-modal box with its text.
    AlertAnswerer forApplication([] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); },
                                 [](QMessageBox &box) { return box.button(QMessageBox::Ok); });
    // The temporary exception lives until the full statement ends, so it remains valid for the
    // whole time the alert is up.
    NSAlert::show(std::runtime_error("Disk full"), nullptr);
    EXPECT_TRUE(forApplication.answered);
    EXPECT_EQ(forApplication.modality, Qt::ApplicationModal);
    EXPECT_EQ(forApplication.text, QStringLiteral("Disk full"));
    EXPECT_TRUE(forApplication.informativeText.isEmpty());
}

TEST_F(ControlAdditionsTest, OnlyTheDarkAppearanceIsDark)
{
    EXPECT_TRUE(NSAppearance::isDark(Theme::Appearance::dark));
    EXPECT_FALSE(NSAppearance::isDark(Theme::Appearance::light));
    // No appearance at all counts as not dark.
    EXPECT_FALSE(NSAppearance::isDark(std::nullopt));
}

TEST_F(ControlAdditionsTest, ASearchFieldCarriesItsSubroleWhereAssistiveTechnologyReadsIt)
{
    QLineEdit field;
    // Empty at first, so the text found later can only come from the setter.
    EXPECT_TRUE(field.accessibleDescription().isEmpty());
    NSAccessibility::setAccessibilitySubrole(&field, NSAccessibility::Subrole::murvaneSearchField);
    EXPECT_EQ(field.accessibleDescription(), QStringLiteral("murvane_searchField"));
    // The interface belongs to Qt's accessibility cache, so the test must not delete it. Reading
    // through it checks what an assistive client receives, beyond the widget's own property.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&field);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Description), QStringLiteral("murvane_searchField"));
}
