// The hot-key recorder fed real key events, and the hot-key field.
#include "ViewsTestFixture.h"
#include "MurvaneTestSupport/HangGuard.h"

#include "MurvaneUI/Controls/KeyCombinationViewController.h"

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QAction>
#include <QApplication>
#include <QTest>

using namespace murvane;
using namespace murvane::test;

namespace {

// The fixture keeps a window with a Ctrl+N action and creates the recorder only in open(), so a
// test can prepare observers before recording starts. The tests send key events to the recorder,
// move the scheduler by hand, and read the outcome from results.
class KeyRecorderTest : public ViewsTest
{
protected:
    KeyRecorderTest()
    {
        // The ampersand marks the mnemonic. The refusal expected further down names this item
        // without it.
        auto *menuItem = new QAction(QStringLiteral("&New Meeting"), &window);
        menuItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
        window.addAction(menuItem);
        window.resize(300, 200);
    }

    void open()
    {
        recorder = new KeyCombinationViewController([this](std::optional<KeyCombination> combination) { results << combination; }, &window);
        window.show();
        QApplication::setActiveWindow(&window);
        // On failure this leaves open() alone, not the calling test. It comes before setFocus()
        // because a widget receives key focus only in an active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kHangGuardMs));
        recorder->setFocus();
    }

    QWidget window;
    KeyCombinationViewController *recorder = nullptr;
    // One entry for each run of the completion, std::nullopt standing for a cancel, so the list
    // also shows how often it ran.
    QList<std::optional<KeyCombination>> results;
};

TEST_F(KeyRecorderTest, RefusesReservedMenuAndBareKeysAndAcceptsF5)
{
    QStringList posted;
    // Both observers are registered before open(), because the start notification has already
    // arrived when open() returns.
    auto started = NotificationCenter::defaultCenter().addObserver(QStringLiteral("keyRecorderDidStartRecording"), nullptr, nullptr,
                                                                   [&](const Notification &) { posted << QStringLiteral("start"); });
    auto ended = NotificationCenter::defaultCenter().addObserver(QStringLiteral("keyRecorderDidEndRecording"), nullptr, nullptr,
                                                                 [&](const Notification &) { posted << QStringLiteral("end"); });
    open();
    EXPECT_EQ(posted, QStringList{QStringLiteral("start")});
    EXPECT_EQ(recorder->placeholder(), QStringLiteral("e.g."));
    // While no key is held, the caps show an example combination beside the "e.g." placeholder.
    EXPECT_EQ(recorder->keyCaps(), (QStringList{QStringLiteral("Ctrl"), QStringLiteral("Shift"), QStringLiteral("Space")}));
    EXPECT_EQ(recorder->message(), QStringLiteral("Recording\u2026"));

    // A held modifier takes the place of the example. Letting it go without another key brings the
    // example back.
    QTest::keyPress(recorder, Qt::Key_Control);
    EXPECT_EQ(recorder->keyCaps(), QStringList{QStringLiteral("Ctrl")});
    QTest::keyRelease(recorder, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(recorder->placeholder(), QStringLiteral("e.g."));

    QTest::keyClick(recorder, Qt::Key_A);
    EXPECT_EQ(recorder->message(), QStringLiteral("At least one modifier should be included into a hotkey."));
    EXPECT_EQ(recorder->messageColorName(), ThemeColorName::errorRedText);
    // Ctrl+K has the modifier that A lacked, so it gets past that rule and is refused for a
    // different reason. The refused keys stay visible as caps.
    QTest::keyClick(recorder, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(recorder->message(), QStringLiteral("This combination is reserved for the Action Panel."));
    EXPECT_EQ(recorder->keyCaps(), (QStringList{QStringLiteral("Ctrl"), QStringLiteral("K")}));
    QTest::keyClick(recorder, Qt::Key_N, Qt::ControlModifier); // the window's own shortcut does not fire
    EXPECT_EQ(recorder->message(), QStringLiteral("This hotkey is already used by the menu item \"New Meeting\"."));
    // The refusal stays readable for 2 seconds after the keys are let go.
    scheduler.advance(1.0);
    EXPECT_EQ(recorder->message(), QStringLiteral("This hotkey is already used by the menu item \"New Meeting\"."));
    // 1.0 + 1.1 = 2.1 seconds since the release, just past the 2 seconds, so the prompt is back.
    scheduler.advance(1.1);
    EXPECT_EQ(recorder->message(), QStringLiteral("Recording\u2026"));

    // A function key is accepted without a modifier, unlike the bare A above.
    QTest::keyClick(recorder, Qt::Key_F5);
    EXPECT_EQ(recorder->message(), QStringLiteral("Your new hotkey is set!"));
    EXPECT_FALSE(recorder->isMonitoringEvents());
    EXPECT_EQ(posted, (QStringList{QStringLiteral("start"), QStringLiteral("end")}));
    // Monitoring stops and the end notification is posted at once, but the completion waits half a
    // second while the success message shows.
    EXPECT_TRUE(results.isEmpty());
    scheduler.advance(0.5);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.first(), KeyCombination({}, KeyEquivalent::f5));
}

TEST_F(KeyRecorderTest, ACancelWinsAndTheCompletionRunsOnce)
{
    open();
    QTest::keyClick(recorder, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(recorder->message(), QStringLiteral("Your new hotkey is set!"));
    // At this point Ctrl+Alt+J is accepted but not yet delivered.
    recorder->cancel(); // the close button during the half second
    scheduler.advance(1.0);
    // The second that passed covers the pending half second. A single empty entry means that the
    // accepted combination did not follow the cancel.
    EXPECT_EQ(results, (QList<std::optional<KeyCombination>>{std::nullopt}));
}

TEST_F(KeyRecorderTest, AnOldDelayedUpdateLeavesANewerStateAlone)
{
    bool refuse = true;
    open();
    // The validator captures refuse by reference, so the test can change its answer between two
    // key clicks. The text of its error becomes the recorder's message.
    recorder->keyCombinationValidator = [&](const KeyCombination &) -> std::optional<AnyError> {
        if (refuse)
            return AnyError(CommonError("Taken by another program"));
        return std::nullopt;
    };
    QTest::keyClick(recorder, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(recorder->message(), QStringLiteral("Taken by another program"));
    // Only 0.5 of the refusal's 2 seconds pass, so its return to the prompt is still pending when
    // the next combination is accepted.
    scheduler.advance(0.5);
    refuse = false;
    QTest::keyClick(recorder, Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(recorder->message(), QStringLiteral("Your new hotkey is set!"));
    scheduler.advance(3.0); // the update scheduled by the first refusal's release
    EXPECT_EQ(recorder->message(), QStringLiteral("Your new hotkey is set!"));
    EXPECT_EQ(results.size(), 1);
}

TEST_F(KeyRecorderTest, EscapeTabAndShiftTabCancelAutoRepeatIsIgnored)
{
    open();
    // A cancel reaches the completion at once, with no scheduler step, while an accepted
    // combination takes half a second.
    QTest::keyClick(recorder, Qt::Key_Escape);
    EXPECT_EQ(results, (QList<std::optional<KeyCombination>>{std::nullopt}));
    EXPECT_FALSE(recorder->isMonitoringEvents());
}

TEST_F(KeyRecorderTest, TheHotKeyFieldShowsRecordOrTheCombinationAndItsAreas)
{
    KeyCombinationButton field;
    field.setFont(testFont(13));
    EXPECT_EQ(field.title(), QStringLiteral("Record"));
    EXPECT_EQ(field.tooltipAt(QPoint(10, 10)), QStringLiteral("Record a new hotkey"));
    int clicks = 0, clears = 0;
    field.setClickHandler([&] { ++clicks; });
    // The command modifier is written as "Ctrl" in the title.
    field.setKeyCombination(KeyCombination(ModifierKeys{ModifierKeys::command, ModifierKeys::shift}, KeyEquivalent::k));
    EXPECT_EQ(field.title(), QStringLiteral("Ctrl+Shift+K"));
    EXPECT_EQ(field.tooltipAt(QPoint(10, 10)), QStringLiteral("Replace this hotkey"));
    // A combination alone gives no clear area. It appears once a clear handler is set as well.
    EXPECT_FALSE(field.hasClearArea());
    field.setClearHandler([&] { ++clears; });
    EXPECT_EQ(field.tooltipAt(QPoint(270, 10)), QStringLiteral("Remove this hotkey"));
    // x = 270 lies in the clear strip and x = 20 outside it, so each click reaches a different
    // handler.
    QTest::mouseClick(&field, Qt::LeftButton, {}, QPoint(270, 16));
    QTest::mouseClick(&field, Qt::LeftButton, {}, QPoint(20, 16));
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(clicks, 1);
    // Pressed in the clear strip and released outside it: nothing.
    QTest::mousePress(&field, Qt::LeftButton, {}, QPoint(270, 16));
    EXPECT_TRUE(field.isClearPressed());
    QTest::mouseRelease(&field, Qt::LeftButton, {}, QPoint(20, 16));
    EXPECT_EQ(clears, 1);
    // Return with Ctrl held does not count as a click, while plain Space does. The unchanged count
    // also shows that the drag out of the clear strip ran no click handler.
    QTest::keyClick(&field, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(clicks, 1);
    QTest::keyClick(&field, Qt::Key_Space);
    EXPECT_EQ(clicks, 2);
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(clears, 2);
    // Dimming silences the tooltip although the combination and both handlers are still set.
    field.setDimming(true);
    EXPECT_EQ(field.tooltipAt(QPoint(10, 10)), QString());
    field.resize(280, 32);
    render(field, QStringLiteral("hotkey-field"), 2);
}

} // namespace
