// Global hot keys on a real X server (the MurvaneUI.X11 entry runs these under Xvfb and openbox):
// presses typed by xdotool into another client's window, grabs held by another client, and the
// registry's rules where no X server is needed.
#include "ViewsTestFixture.h"

#include "MurvaneUI/Controls/CarbonRegistration.h"
#include "MurvaneUI/Controls/KeyCombination.h"

#include "MurvaneCore/OSError.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/LogCapture.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include <xcb/xcb.h>

using namespace murvane;
using namespace murvane::test;

namespace {

// Made on use: the named keys are themselves made by static initialisation.
KeyCombination controlAlt1()
{
    return KeyCombination(ModifierKeys{ModifierKeys::command, ModifierKeys::option}, KeyEquivalent::digit1);
}
constexpr xcb_keycode_t mainRow1 = 10;  // X key codes of the us layout
constexpr xcb_keycode_t mainRow2 = 11;
constexpr xcb_keycode_t keypad1 = 87;
constexpr xcb_keycode_t letterJ = 44;
constexpr xcb_keycode_t functionF5 = 71;
// Every key of the keypad, which a key without a keypad twin leaves to other programs.
constexpr xcb_keycode_t keypadKeys[] = {63, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 104, 106, 125};
constexpr quint16 controlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
constexpr quint16 numLock = XCB_MOD_MASK_2;

// Another X client: its own connection, a window of its own, and grabs of its own.
class OtherClient
{
public:
    OtherClient()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~OtherClient() { xcb_disconnect(m_connection); }

    // True when the server let this client grab the key.
    bool grab(xcb_keycode_t keycode, quint16 modifiers)
    {
        auto cookie = xcb_grab_key_checked(m_connection, 1, m_root, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t *error = xcb_request_check(m_connection, cookie);
        free(error);
        return error == nullptr;
    }
    void ungrabAll()
    {
        // Checked, so the server has handled the ungrab before this returns: a merely flushed
        // request may still be queued when the test's own client grabs the key.
        xcb_generic_error_t *error = xcb_request_check(
            m_connection, xcb_ungrab_key_checked(m_connection, XCB_GRAB_ANY, m_root, XCB_MOD_MASK_ANY));
        free(error);
    }

    // A mapped window of this client, given the keyboard.
    void showFocusedWindow()
    {
        const xcb_window_t window = xcb_generate_id(m_connection);
        const quint32 values[] = {XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 50, 50, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, values);
        xcb_map_window(m_connection, window);
        xcb_flush(m_connection);
        QTest::qWait(200); // let the window manager map it
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root = 0;
};

bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return test::waitForFinished(process) && process.exitCode() == 0;
}

class X11HotKeys : public ViewsTest
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs an X server (run by the MurvaneUI.X11 test entry)";
    }
    // Every key a test took is free for other programs again when it ends.
    void TearDown() override
    {
        OtherClient other;
        for (const auto &[keycode, modifiers] : {std::pair{mainRow1, controlAlt}, std::pair{mainRow2, controlAlt},
                                                 std::pair{keypad1, quint16(controlAlt | numLock)},
                                                 std::pair{letterJ, controlAlt}, std::pair{functionF5, quint16(0)}})
            EXPECT_TRUE(other.grab(keycode, modifiers)) << "key " << int(keycode) << " is still held";
        other.ungrabAll();
    }
};

TEST_F(X11HotKeys, PressesInAnotherClientsWindowRunTheHandlerOncePerPressFromBothKeys)
{
    OtherClient other;
    other.showFocusedWindow();
    int presses = 0;
    AnyCancellable token = controlAlt1().observe([&](const CarbonKeys &keys) {
        // Each key reports its own keys: the main-row key or the keypad twin.
        EXPECT_TRUE(keys == controlAlt1().carbonKeys() || keys == (CarbonKeys{83, controlAlt1().carbonKeys().modifierKeys}));
        ++presses;
        return true;
    });
    // The main-row key and its keypad twin are ours.
    EXPECT_FALSE(other.grab(mainRow1, controlAlt));
    EXPECT_FALSE(other.grab(keypad1, controlAlt | numLock));

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+1")}));
    EXPECT_TRUE(test::waitUntil([&] { return presses == 1; }, 20000));

    // Held down for a while: auto-repeat is not a new press.
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+1")}));
    EXPECT_TRUE(test::waitUntil([&] { return presses == 2; }, 20000));
    QTest::qWait(900);
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+alt+1")}));
    QTest::qWait(200);
    EXPECT_EQ(presses, 2);

    // The keypad key types 1 with Num Lock on.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+KP_1")}));
    EXPECT_TRUE(test::waitUntil([&] { return presses == 3; }, 20000)) << presses;
    xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});

    token.cancel();
    EXPECT_FALSE(HotKeys::isEventHandlerInstalled());
    // Freed for other programs, in every lock state and on the keypad.
    EXPECT_TRUE(other.grab(mainRow1, controlAlt));
    EXPECT_TRUE(other.grab(mainRow1, controlAlt | XCB_MOD_MASK_LOCK));
    EXPECT_TRUE(other.grab(keypad1, controlAlt | numLock));
    other.ungrabAll();
}

TEST_F(X11HotKeys, AGrabHeldByAnotherClientFailsWithTheReasonAndLeavesNoGrabBehind)
{
    OtherClient other;
    ASSERT_TRUE(other.grab(mainRow2, controlAlt));
    const KeyCombination controlAlt2(ModifierKeys{ModifierKeys::command, ModifierKeys::option}, KeyEquivalent::digit2);
    try {
        (void)controlAlt2.observe([](const CarbonKeys &) { return true; });
        ADD_FAILURE() << "the combination is taken";
    } catch (const OSError &error) {
        EXPECT_EQ(error.failureReason().plainText(), QStringLiteral("Cannot register Carbon hotkey"));
        EXPECT_EQ(error.status(), 10); // BadAccess
        ASSERT_TRUE(error.recoverySuggestion());
        EXPECT_EQ(error.recoverySuggestion()->plainText(), QStringLiteral("Another program already uses this key combination."));
    }
    EXPECT_FALSE(HotKeys::isEventHandlerInstalled());
    // The lock-state grabs that the server did accept were released again.
    EXPECT_TRUE(other.grab(mainRow2, controlAlt | XCB_MOD_MASK_LOCK));
    EXPECT_TRUE(other.grab(mainRow2, controlAlt | numLock));
    other.ungrabAll();
    // Nothing of the failed registration is left: once the other program lets go, the key is ours.
    AnyCancellable again = controlAlt2.observe([](const CarbonKeys &) { return true; });
    EXPECT_FALSE(other.grab(mainRow2, controlAlt));
}

TEST_F(X11HotKeys, AKeypadTwinTakenElsewhereRollsThePrimaryBack)
{
    OtherClient other;
    ASSERT_TRUE(other.grab(keypad1, controlAlt | numLock));
    EXPECT_THROW((void)controlAlt1().observe([](const CarbonKeys &) { return true; }), OSError);
    // The main-row key is not left taken with no token to free it.
    EXPECT_TRUE(other.grab(mainRow1, controlAlt));
    other.ungrabAll();
    // And it can be registered again once the keypad key is free.
    AnyCancellable token = controlAlt1().observe([](const CarbonKeys &) { return true; });
    EXPECT_FALSE(other.grab(mainRow1, controlAlt));
    EXPECT_FALSE(other.grab(keypad1, controlAlt | numLock));
}

TEST_F(X11HotKeys, RegistryRules)
{
    auto handler = [](const CarbonKeys &) { return true; };
    const CarbonKeys keys = controlAlt1().carbonKeys();
    {
        AnyCancellable first = observeCarbonKeys(keys, handler);
        try {
            (void)observeCarbonKeys(keys, handler);
            ADD_FAILURE() << "registered twice";
        } catch (const CommonError &error) {
            EXPECT_EQ(error.failureReason().plainText(), QStringLiteral("Handler for these Carbon keys has already been registered"));
        }
    } // dropping the last copy unregisters
    OtherClient other;
    EXPECT_TRUE(other.grab(mainRow1, controlAlt));
    other.ungrabAll();
    AnyCancellable again = observeCarbonKeys(keys, handler);
    again.cancel();

    // A letter has no keypad twin: the keypad stays free for other programs.
    AnyCancellable letter = KeyCombination(ModifierKeys{ModifierKeys::command, ModifierKeys::option}, KeyEquivalent::j).observe(handler);
    EXPECT_FALSE(other.grab(letterJ, controlAlt));
    for (const xcb_keycode_t keycode : keypadKeys)
        EXPECT_TRUE(other.grab(keycode, controlAlt | numLock)) << "keypad key " << int(keycode) << " was taken";
    other.ungrabAll();
    // A keypad key is its own: it takes no main-row key beside it.
    AnyCancellable keypad = observeCarbonKeys(CarbonKeys{83, CarbonModifier::cmdKey | CarbonModifier::optionKey}, handler);
    EXPECT_FALSE(other.grab(keypad1, controlAlt | numLock));
    EXPECT_TRUE(other.grab(mainRow1, controlAlt)) << "the main-row key was taken with the keypad key";
    other.ungrabAll();
    letter.cancel();
    keypad.cancel();

    // A bare key would take the key from every program; F1 to F20 may go bare.
    EXPECT_THROW((void)KeyCombination({}, KeyEquivalent::space).observe(handler), OSError);
    AnyCancellable f5 = KeyCombination({}, KeyEquivalent::f5).observe(handler);
    EXPECT_FALSE(other.grab(functionF5, 0));
    f5.cancel();
    // A key with no code in the layout.
    EXPECT_THROW((void)KeyCombination(ModifierKeys::command, KeyEquivalent(QStringLiteral("\u4E2D"))).observe(handler), CommonError);
}

// A grab the server will not let go of (here on a window that does not exist, so the server
// answers with an error) is logged as a warning; nothing is thrown.
TEST_F(X11HotKeys, AnUngrabTheServerRefusesIsLogged)
{
    LogCapture logs;
    OtherClient other;
    const xcb_window_t gone = 0x1ffffe; // among the server's own ids, none of its windows
    EXPECT_FALSE(HotKeys::ungrabKey(mainRow1, controlAlt, {gone}));
    bool logged = false;
    for (const FakeSystemLog::Entry &entry : logs.entries())
        if (entry.text.contains(QStringLiteral("Cannot unregister Carbon hotkey"))) {
            logged = true;
            EXPECT_EQ(entry.type, SystemLogger::Type::standard) << "not at warning level: " << entry.text.toStdString();
        }
    EXPECT_TRUE(logged) << "the refused ungrab was not logged: " << logs.texts().join(u'\n').toStdString();
    // A grab the server holds is let go of without a word.
    LogCapture quiet;
    AnyCancellable held = observeCarbonKeys(controlAlt1().carbonKeys(), [](const CarbonKeys &) { return true; });
    held.cancel();
    EXPECT_TRUE(quiet.texts().isEmpty()) << quiet.texts().join(u'\n').toStdString();
    EXPECT_TRUE(other.grab(mainRow1, controlAlt)) << "the key was kept";
    other.ungrabAll();
}

} // namespace

TEST(HotKeysWithoutX11, RegistrationFailsWithTheReason)
{
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        GTEST_SKIP() << "runs where there is no X11 display";
    try {
        (void)controlAlt1().observe([](const CarbonKeys &) { return true; });
        ADD_FAILURE() << "no X11 display, no hot key";
    } catch (const OSError &error) {
        EXPECT_EQ(error.failureReason().plainText(), QStringLiteral("Cannot register Carbon hotkey"));
        ASSERT_TRUE(error.recoverySuggestion());
        EXPECT_TRUE(error.recoverySuggestion()->plainText().contains(QStringLiteral("Wayland")));
    }
    // Nothing of the failed registration is left: trying again fails for the same reason, not as a
    // key registered twice.
    EXPECT_THROW((void)controlAlt1().observe([](const CarbonKeys &) { return true; }), OSError);
    EXPECT_FALSE(HotKeys::isEventHandlerInstalled());
}
