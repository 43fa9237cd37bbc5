// Key equivalents, modifier keys, input sources and key-code translation under real xkb layouts.
#include "MurvaneKit/CharacterKeyboard.h"
#include "MurvaneKit/InputSource.h"
#include "MurvaneKit/KeyEquivalent.h"
#include "MurvaneKit/ModifierKeys.h"

#include "MurvaneLog/MurvaneError.h"
#include "MurvanePlatform/Keyboard/KeyboardLayoutService.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSet>
#include <gtest/gtest.h>

#include <thread>

using namespace murvane;

namespace {

// Layouts compiled from xkb-data, installed as the process's service; counts selections.
class TestLayouts : public XkbKeyboardLayoutService
{
public:
    // The character map is shared by the whole process and outlives a test, so it is emptied here;
    // otherwise a map built under an earlier test's layouts would answer the lookups. The first
    // layout in the list is the current one at the start.
    TestLayouts(std::initializer_list<XkbLayoutName> layouts) : XkbKeyboardLayoutService(QList<XkbLayoutName>(layouts))
    {
        KeyboardLayoutService::setShared(this);
        characterToVirtualKeyCode().clear();
    }
    // Takes the pointer to this object out of the service before the object dies, and drops the
    // map built from its layouts. It sets nullptr and not the service that was installed before,
    // so when two of these are nested the outer one should not be used after the inner one is
    // gone.
    ~TestLayouts() override
    {
        KeyboardLayoutService::setShared(nullptr);
        characterToVirtualKeyCode().clear();
    }
    // Counts the call before looking at the flag, so a refused selection counts too. A refusal
    // returns without reaching the base class, which leaves the current layout as it was.
    int selectInputSource(const QString &id) override
    {
        ++selections;
        return refuseSelection ? kSelectionRefused : XkbKeyboardLayoutService::selectInputSource(id);
    }
    // Removes just the name from the returned copy and leaves the id in place, to show how callers
    // treat a source that has no name. The check for a value comes first because the base class
    // may return none.
    std::optional<InputSourceProperties> currentKeyboardInputSource() const override
    {
        auto current = XkbKeyboardLayoutService::currentKeyboardInputSource();
        if (current && hideCurrentName)
            current->localizedName.reset();
        return current;
    }

    int selections = 0;
    bool refuseSelection = false;
    bool hideCurrentName = false;
};

std::string keyOf(quint16 code, bool remap = false, bool deadKeys = false)
{
    const auto key = KeyEquivalent::fromVirtualKeyCode(code, remap, deadKeys);
    return key ? key->rawValue.toStdString() : "<none>";
}

// Builds a key press that can be identified by its scan code alone: the Qt key is 0 and the text
// is empty unless given. Scan codes under xkb are the evdev code plus 8, so the 1 key, virtual
// code 18 and evdev code 2, is sent as 10. The virtual code must have an evdev code, since the
// optional is read unchecked.
QKeyEvent keyPress(quint16 virtualCode, Qt::KeyboardModifiers modifiers, const QString &text = {})
{
    return QKeyEvent(QEvent::KeyPress, 0, modifiers, quint32(*evdevKeyCode(virtualCode) + 8), 0, 0, text);
}

} // namespace

TEST(ModifierKeys, NamesGlyphsAndFlags)
{
    const ModifierKeys all = ModifierKeys::control | ModifierKeys::option | ModifierKeys::shift | ModifierKeys::command;
    // Each of the four keys has its own bit, so together they make 1 + 2 + 4 + 8 = 15.
    EXPECT_EQ(all.rawValue, 15);
    EXPECT_EQ((ModifierKeys{ModifierKeys::command, ModifierKeys::shift}), ModifierKeys::command | ModifierKeys::shift);
    EXPECT_TRUE(all.contains(ModifierKeys::option));
    EXPECT_FALSE(ModifierKeys::shift.contains(all));
    // Names and symbols each have a fixed order of their own, whatever order the set was put
    // together in: names begin with Shift, symbols begin with Command and end with Shift.
    EXPECT_EQ(all.names(), (QStringList{"Shift", "Control", "Option", "Command"}));
    EXPECT_EQ(all.symbols(), (QStringList{"\u2318", "\u2303", "\u2325", "\u21E7"}));
    EXPECT_EQ(all.symbolString(""), QStringLiteral("\u2318\u2303\u2325\u21E7"));
    EXPECT_EQ((ModifierKeys::shift | ModifierKeys::command).symbolString("+"), QStringLiteral("\u2318+\u21E7"));

    EXPECT_EQ(all.modifierFlags(), ModifierFlag::keyModifiers);
    // The sum of Carbon's bits: command 0x100, shift 0x200, option 0x800 and control 0x1000.
    EXPECT_EQ(carbonModifiers(all.modifierFlags()), 0x1B00u);
    EXPECT_EQ(ModifierKeys::fromCarbonModifiers(CarbonModifier::cmdKey | CarbonModifier::optionKey),
              ModifierKeys::command | ModifierKeys::option);
    // Bits that belong to none of the four keys are dropped in both directions: the stray 0x1
    // here, caps lock and the numeric pad flag below.
    EXPECT_EQ(modifierFlagsFromCarbon(CarbonModifier::controlKey | 0x1), ModifierFlag::control);
    EXPECT_TRUE(ModifierKeys::fromModifierFlags(ModifierFlag::capsLock | ModifierFlag::numericPad).isEmpty());
    EXPECT_EQ(ModifierKeys().modifierFlags(), 0u);
    EXPECT_EQ(carbonModifiers(0), 0u);
}

TEST(ModifierKeys, ParsesNamesAndAliases)
{
    // Case does not matter, but the rest of the text must match exactly: spaces are not trimmed,
    // glyphs are not names, and "alt" is not an alias for option.
    const std::pair<const char *, std::optional<ModifierKeys>> cases[] = {
        {"shift", ModifierKeys::shift},   {"SHIFT", ModifierKeys::shift},   {"Ctrl", ModifierKeys::control},
        {"control", ModifierKeys::control}, {"OPT", ModifierKeys::option},  {"Option", ModifierKeys::option},
        {"CMD", ModifierKeys::command},   {"command", ModifierKeys::command}, {"alt", std::nullopt},
        {"\u2318", std::nullopt},         {" shift", std::nullopt},         {"", std::nullopt},
    };
    for (const auto &[name, expected] : cases) {
        if (expected) {
            EXPECT_EQ(ModifierKeys::fromString(QString::fromUtf8(name)), *expected) << name;
            continue;
        }
        // The error is caught by hand because its texts are checked as well as its type.
        // ADD_FAILURE does not leave the test, so the remaining cases still run.
        try {
            ModifierKeys::fromString(QString::fromUtf8(name));
            ADD_FAILURE() << name << " should not parse";
        } catch (const CommonError &error) {
            EXPECT_EQ(error.failureReason().plainText(), QStringLiteral("Cannot conver string to modifier key"));
            EXPECT_EQ(error.helpAnchor()->plainText(), QStringLiteral("String: ") + QString::fromUtf8(name));
        }
    }
    EXPECT_EQ(ModifierKeys::fromStrings({"cmd", "Shift"}), ModifierKeys::command | ModifierKeys::shift);
    EXPECT_TRUE(ModifierKeys::fromStrings({}).isEmpty());
    // One unknown name fails the whole list; the valid "cmd" is not returned on its own.
    EXPECT_THROW(ModifierKeys::fromStrings({"cmd", "hyper", "alt"}), CommonError);

    // The lenient counterpart of fromStrings: it skips names it does not know instead of throwing,
    // and it minds case, so "shift" is unknown while "Shift" is found. Repeated names count once.
    EXPECT_TRUE(ModifierKeys::fromNames({"shift"}).isEmpty());
    EXPECT_EQ(ModifierKeys::fromNames({"x", "Option", "Shift", "Option"}), ModifierKeys::option | ModifierKeys::shift);
}

TEST(KeyEquivalent, ParsingAndDisplayNames)
{
    EXPECT_FALSE(KeyEquivalent::fromString(""));
    EXPECT_FALSE(KeyEquivalent::fromString("ab"));
    // The glyphs for return and delete are read as the keys they stand for, while a letter keeps
    // its case.
    EXPECT_EQ(KeyEquivalent::fromString("\u21B5"), KeyEquivalent::returnKey);
    EXPECT_EQ(KeyEquivalent::fromString("\u232B"), KeyEquivalent::deleteBackward);
    EXPECT_EQ(KeyEquivalent::fromString("A")->rawValue, QStringLiteral("A"));
    EXPECT_EQ(KeyEquivalent::fromString("e\u0301")->rawValue, QStringLiteral("e\u0301")); // one grapheme

    // A character is shown in upper case, which can be longer than the key itself: the sharp s
    // becomes "SS". Both kinds of space share one name.
    const std::pair<KeyEquivalent, const char *> names[] = {
        {KeyEquivalent::nonBreakingSpace, "Space"}, {KeyEquivalent::space, "Space"},
        {KeyEquivalent::deleteForward, "\u2326"},   {KeyEquivalent::f13, "F13"},
        {KeyEquivalent::f1, "F1"},                  {KeyEquivalent::f20, "F20"},
        {KeyEquivalent::sectionSign, "\u00A7"},     {KeyEquivalent::returnKey, "\u21B5"},
        {KeyEquivalent::escape, "Esc"},             {KeyEquivalent::tab, "Tab"},
        {KeyEquivalent::pageDown, "Page Down"},     {KeyEquivalent::home, "Home"},
        {KeyEquivalent::a, "A"},                    {KeyEquivalent(QStringLiteral("\u00DF")), "SS"},
        {KeyEquivalent::control, "\u2303"},         {KeyEquivalent::digit7, "7"},
    };
    for (const auto &[key, name] : names)
        EXPECT_EQ(key.displayName().toStdString(), name);

#define MURVANE_LIST_KEY(name) KeyEquivalent::name,
    const QList<KeyEquivalent> all{MURVANE_KEY_EQUIVALENTS(MURVANE_LIST_KEY)};
#undef MURVANE_LIST_KEY
    // The set drops equal keys, so the same size in both checks means that no two named keys are
    // equal. Adding a key to the list changes both numbers.
    EXPECT_EQ(all.size(), 94);
    EXPECT_EQ(QSet<KeyEquivalent>(all.begin(), all.end()).size(), 94);
    EXPECT_TRUE(KeyEquivalent::f20.isFunctionKey());
    EXPECT_FALSE(KeyEquivalent::a.isFunctionKey());
}

TEST(Keyboard, FixedKeysResolveUnderEveryLayoutAndOnAnyThread)
{
    TestLayouts layouts({{"fr", ""}});
    EXPECT_EQ(keyOf(49), " ");
    EXPECT_EQ(keyOf(36), "\r");
    EXPECT_EQ(keyOf(76), "\u21B5");
    EXPECT_EQ(keyOf(122), "\uF704");
    EXPECT_EQ(keyOf(83), "1");

    std::string special, letter;
    // Space is resolved without asking the layout, so it works on the worker thread, while the
    // letter at code 0 does not. The strings are read after the join, so the two threads never
    // touch them at the same time.
    std::thread worker([&] {
        special = keyOf(49);
        letter = keyOf(0);
    });
    worker.join();
    EXPECT_EQ(special, " ");
    EXPECT_EQ(letter, "<none>"); // layout lookups are for the main thread only
}

TEST(Keyboard, TopRowDigitsDependOnTheLayoutUnlessRemapped)
{
    TestLayouts layouts({{"fr", ""}, {"us", ""}});
    EXPECT_EQ(keyOf(18), "&");
    EXPECT_EQ(keyOf(18, true), "1");
    EXPECT_EQ(keyOf(12), "a");
    // The lookup from character to code uses a map filled on first use with what each key gives
    // without modifiers. Under the French layout code 18 gives "&", so "1" is found at 83 on the
    // keypad, and "a" at 12.
    EXPECT_EQ(KeyEquivalent::digit1.virtualKeyCode(), 83); // the keypad 1 on AZERTY
    EXPECT_EQ(KeyEquivalent::a.virtualKeyCode(), 12);
    EXPECT_EQ(KeyEquivalent(QStringLiteral("A")).virtualKeyCode(), std::nullopt); // needs a modifier

    // Under the US layout a fresh map would give 18 for "1", so the answer below shows that the
    // old map is still in use.
    ASSERT_NO_THROW(InputSource::setCurrentInputSource("xkb:us"));
    // Without an observation token the first map stays.
    EXPECT_EQ(KeyEquivalent::digit1.virtualKeyCode(), 83);
}

TEST(Keyboard, LayoutChangeClearsTheMapAndPostsOnce)
{
    TestLayouts layouts({{"fr", ""}, {"us", ""}, {"de", ""}});
    // The observation lasts as long as this token. While it is held, a layout change empties the
    // map and posts the notification; after the reset further down, neither happens.
    auto token = startObservingKeyboardLayoutChanges();
    int postCount = 0;
    const auto observation = NotificationCenter::defaultCenter().addObserver(
        NotificationName::keyboardLayoutDidChange, nullptr, nullptr, [&](const Notification &) { ++postCount; });
    // This lookup fills the map first, since otherwise finding it empty after the change would
    // prove nothing.
    EXPECT_EQ(KeyEquivalent::digit1.virtualKeyCode(), 83);
    EXPECT_FALSE(characterToVirtualKeyCode().isEmpty());

    // The notification arrives before this call returns, so the count can be checked at once
    // without an event loop.
    InputSource::setCurrentInputSource("xkb:us");
    EXPECT_EQ(postCount, 1);
    EXPECT_TRUE(characterToVirtualKeyCode().isEmpty());
    EXPECT_EQ(KeyEquivalent::digit1.virtualKeyCode(), 18);
    EXPECT_EQ(characterToVirtualKeyCode().value("\r"), 36); // return wins over keypad enter
    EXPECT_EQ(characterToVirtualKeyCode().value("\u21B5"), 76);

    token.reset();
    InputSource::setCurrentInputSource("xkb:de");
    EXPECT_EQ(postCount, 1);
    // The German layout has z at code 16, so a rebuilt map would not give this answer for y.
    EXPECT_EQ(KeyEquivalent::y.virtualKeyCode(), 16); // still the US map
}

TEST(Keyboard, DeadKeysAndKeyEvents)
{
    TestLayouts layouts({{"de", ""}});
    // The caret is a dead key on the German layout. By default its character is returned; with the
    // last argument true there is no key.
    EXPECT_EQ(keyOf(50), "^");
    EXPECT_EQ(keyOf(50, false, true), "<none>");
    EXPECT_EQ(keyOf(16), "z");

    // Command (Ctrl) alone remaps the top row to digits; with shift the layout's key is used.
    TestLayouts azerty({{"fr", ""}});
    // The second service replaced the German one when it was built, so the French layout answers
    // here. Code 18 would give "&", but Command alone turns it into "1".
    EXPECT_EQ(KeyEquivalent::fromEvent(keyPress(18, Qt::ControlModifier))->rawValue, QStringLiteral("1"));
    EXPECT_EQ(KeyEquivalent::fromEvent(keyPress(18, Qt::ControlModifier | Qt::ShiftModifier))->rawValue, QStringLiteral("&"));
    EXPECT_EQ(KeyEquivalent::fromEvent(keyPress(12, Qt::NoModifier))->rawValue, QStringLiteral("a"));
    // No key for the scan code: the event's text, lower-cased.
    QKeyEvent unknown(QEvent::KeyPress, Qt::Key_Q, Qt::ShiftModifier, 0, 0, 0, "Q");
    EXPECT_EQ(KeyEquivalent::fromEvent(unknown)->rawValue, QStringLiteral("q"));
    // Without a key for the scan code, the key's own character comes before the event's text,
    // which with Ctrl held is a control character.
    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *text;
        QString expected;
    };
    // The scan code is 0 in each row, so the answer comes from the Qt key or the text. Key_C with
    // the text "\x03" gives "c", in lower case even with shift held; Key_unknown has no character,
    // so the text is used.
    const Case cases[] = {
            {Qt::Key_C, Qt::ControlModifier, "\x03", QStringLiteral("c")},
            {Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, "\x16", QStringLiteral("v")},
            {Qt::Key_Ampersand, Qt::ControlModifier, "", QStringLiteral("&")},
            {Qt::Key_unknown, Qt::NoModifier, "\u00e9", QStringLiteral("\u00e9")},
    };
    for (const Case &c : cases) {
        QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, 0, 0, 0, QString::fromUtf8(c.text));
        const auto key = KeyEquivalent::fromEvent(event);
        // Ends the test here when there is no key, because the next line reads the optional.
        ASSERT_TRUE(key) << "no key for Qt key " << c.key;
        EXPECT_EQ(key->rawValue, c.expected) << "Qt key " << c.key;
    }

    QMouseEvent click(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(NSEvent::isKeyEvent(click));
    EXPECT_FALSE(KeyEquivalent::fromEvent(click));
    // Modifiers can be read from a mouse event too, although it has no key. Qt's Control stands
    // for Command and its Alt for Option.
    EXPECT_EQ(NSEvent::modifierKeys(click), ModifierKeys::command | ModifierKeys::option);
    EXPECT_EQ(NSEvent::keyModifierFlags(click), ModifierFlag::command | ModifierFlag::option);
}

TEST(InputSource, ListsSelectsAndDescribes)
{
    TestLayouts layouts({{"us", ""}, {"ru", ""}, {"de", "nodeadkeys"}});
    const auto current = InputSource::current();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->id, QStringLiteral("xkb:us"));
    EXPECT_EQ(current->description(), current->localizedName + QStringLiteral("-xkb:us"));
    // The parts are joined with a hyphen and not escaped, so a description cannot be split back
    // into name and id with certainty.
    EXPECT_EQ((InputSource{"a.b-c", "Name-x"}.description()), QStringLiteral("Name-x-a.b-c"));
    EXPECT_EQ(InputSource::available(false).size(), 3);
    EXPECT_EQ(InputSource::available(true).size(), 2);

    // The current source is not selected again.
    InputSource::setCurrentInputSource("xkb:us");
    EXPECT_EQ(layouts.selections, 0);
    InputSource::setCurrentInputSource("xkb:ru");
    EXPECT_EQ(layouts.selections, 1);
    EXPECT_EQ(InputSource::current()->id, QStringLiteral("xkb:ru"));

    try {
        // This id is not among the three installed layouts, so the lookup fails with an error of
        // its own, different from that of a refused selection.
        InputSource::setCurrentInputSource("xkb:fr");
        FAIL();
    } catch (const CommonError &error) {
        EXPECT_EQ(error.failureReason().plainText(), QStringLiteral("No input source under the given source id"));
    }
    layouts.refuseSelection = true;
    try {
        // The current source is "xkb:ru" by now, so this request does reach the service, which
        // refuses it. Asking for the current source would return early and never see the refusal.
        InputSource::setCurrentInputSource("xkb:us");
        FAIL();
    } catch (const CommonError &error) {
        EXPECT_EQ(error.failureReason().plainText(), QStringLiteral("Unable to change to the given input source"));
    }

    // A current source without a name counts as no source at all, though its id is still known.
    layouts.hideCurrentName = true;
    EXPECT_FALSE(InputSource::current());
}

TEST(InputSource, ObserversAreDistinctTokens)
{
    TestLayouts layouts({{"us", ""}, {"de", ""}});
    int calls = 0;
    auto callback = [&] { ++calls; };
    auto first = std::make_unique<InputSourceChangeObserver>(callback);
    auto second = std::make_unique<InputSourceChangeObserver>(callback);
    EXPECT_NE(first.get(), second.get());
    InputSource::setCurrentInputSource("xkb:de");
    // One change reaches both observers, which gives 2. Once the first is destroyed, the change
    // back to US reaches just the second, which gives 3.
    EXPECT_EQ(calls, 2);
    first.reset();
    InputSource::setCurrentInputSource("xkb:us");
    EXPECT_EQ(calls, 3);
}
