// The named shortcuts and their key tokens.
#include "MurvaneUI/Controls/KeyCombination.h"

#include "MurvaneUI/Controls/KeyCombinationCell.h"

#include "MurvaneKit/InputSource.h"
#include "MurvaneLog/MurvaneError.h"

#include <QKeyEvent>
#include <QTextCursor>
#include <QTextDocument>

namespace murvane {

namespace {

using PresetKey = KeyEquivalent;
// Builds named key combinations and converts combinations to and from key events, display text,
// storage strings and Carbon key codes. Key events and storage strings are parsed into a modifier
// set plus a KeyEquivalent, and an input that names no key gives an empty result. Text for the
// user goes through displayComponents, which displayString joins and attributedTokens draws as
// cells. Storage and Carbon output both need a virtual key code for the key, but storageString
// returns nothing without one while carbonKeys throws.
constexpr ModifierKeys presetNoModifiers{};
// These carry the code's own modifier names, not the ones users read: displayComponents shows
// presetControl as Super and presetCommand as Ctrl, so controlReturn reads Super, Enter and
// commandReturn reads Ctrl, Enter.
constexpr ModifierKeys presetControl = ModifierKeys::control;
constexpr ModifierKeys presetOption = ModifierKeys::option;
constexpr ModifierKeys presetShift = ModifierKeys::shift;
constexpr ModifierKeys presetCommand = ModifierKeys::command;

// Each preset is made on first use and then shared.
#define MURVANE_PRESET(name, modifiers, key) \
    const KeyCombination &KeyCombination::name() \
    { \
        static const KeyCombination combination(modifiers, key); \
        return combination; \
    }

} // namespace

// Each line defines one member function with a function-local static, so the returned reference
// stays valid while the program runs and a preset can be used from another static's initialiser.
// The names ending in Alternate hold separate objects built from the same modifiers and key as
// their counterparts.
MURVANE_PRESET(escape, presetNoModifiers, PresetKey::escape)
MURVANE_PRESET(commandEscape, presetCommand, PresetKey::escape)
MURVANE_PRESET(space, presetNoModifiers, PresetKey::space)
MURVANE_PRESET(shiftSpace, presetShift, PresetKey::space)
MURVANE_PRESET(deleteKey, presetNoModifiers, PresetKey::deleteBackward)
MURVANE_PRESET(commandDelete, presetCommand, PresetKey::deleteBackward)
MURVANE_PRESET(returnKey, presetNoModifiers, PresetKey::returnKey)
MURVANE_PRESET(commandReturn, presetCommand, PresetKey::returnKey)
MURVANE_PRESET(optionReturn, presetOption, PresetKey::returnKey)
MURVANE_PRESET(controlReturn, presetControl, PresetKey::returnKey)
MURVANE_PRESET(commandPeriod, presetCommand, PresetKey::period)
MURVANE_PRESET(tab, presetNoModifiers, PresetKey::tab)
MURVANE_PRESET(shiftTab, presetShift, PresetKey::tab)
MURVANE_PRESET(graveAccent, presetNoModifiers, PresetKey::graveAccent)
MURVANE_PRESET(section, presetNoModifiers, PresetKey::sectionSign)
MURVANE_PRESET(caret, presetNoModifiers, PresetKey::caret)
MURVANE_PRESET(upArrow, presetNoModifiers, PresetKey::upArrow)
MURVANE_PRESET(leftArrow, presetNoModifiers, PresetKey::leftArrow)
MURVANE_PRESET(rightArrow, presetNoModifiers, PresetKey::rightArrow)
MURVANE_PRESET(downArrow, presetNoModifiers, PresetKey::downArrow)
MURVANE_PRESET(commandUpArrow, presetCommand, PresetKey::upArrow)
MURVANE_PRESET(optionUpArrow, presetOption, PresetKey::upArrow)
MURVANE_PRESET(commandLeftArrow, presetCommand, PresetKey::leftArrow)
MURVANE_PRESET(optionLeftArrow, presetOption, PresetKey::leftArrow)
MURVANE_PRESET(commandRightArrow, presetCommand, PresetKey::rightArrow)
MURVANE_PRESET(optionRightArrow, presetOption, PresetKey::rightArrow)
MURVANE_PRESET(commandDownArrow, presetCommand, PresetKey::downArrow)
MURVANE_PRESET(optionDownArrow, presetOption, PresetKey::downArrow)
MURVANE_PRESET(controlH, presetControl, PresetKey::h)
MURVANE_PRESET(controlJ, presetControl, PresetKey::j)
MURVANE_PRESET(controlK, presetControl, PresetKey::k)
MURVANE_PRESET(controlL, presetControl, PresetKey::l)
MURVANE_PRESET(controlB, presetControl, PresetKey::b)
MURVANE_PRESET(controlN, presetControl, PresetKey::n)
MURVANE_PRESET(controlP, presetControl, PresetKey::p)
MURVANE_PRESET(controlF, presetControl, PresetKey::f)
MURVANE_PRESET(home, presetNoModifiers, PresetKey::home)
MURVANE_PRESET(end, presetNoModifiers, PresetKey::end)
MURVANE_PRESET(pageUp, presetNoModifiers, PresetKey::pageUp)
MURVANE_PRESET(pageDown, presetNoModifiers, PresetKey::pageDown)
MURVANE_PRESET(commandK, presetCommand, PresetKey::k)
MURVANE_PRESET(shiftCommandReturn, presetShift | presetCommand, PresetKey::returnKey)
MURVANE_PRESET(controlCommandReturn, presetControl | presetCommand, PresetKey::returnKey)
MURVANE_PRESET(controlX, presetControl, PresetKey::x)
MURVANE_PRESET(controlShiftX, presetControl | presetShift, PresetKey::x)
MURVANE_PRESET(shiftCommandLeftBracket, presetShift | presetCommand, PresetKey::leftBracket)
MURVANE_PRESET(shiftCommandRightBracket, presetShift | presetCommand, PresetKey::rightBracket)
MURVANE_PRESET(commandW, presetCommand, PresetKey::w)
MURVANE_PRESET(commandH, presetCommand, PresetKey::h)
MURVANE_PRESET(optionCommandH, presetOption | presetCommand, PresetKey::h)
MURVANE_PRESET(optionCommandW, presetOption | presetCommand, PresetKey::w)
MURVANE_PRESET(commandT, presetCommand, PresetKey::t)
MURVANE_PRESET(controlTab, presetControl, PresetKey::tab)
MURVANE_PRESET(controlShiftTab, presetControl | presetShift, PresetKey::tab)
MURVANE_PRESET(controlOptionRightArrow, presetControl | presetOption, PresetKey::rightArrow)
MURVANE_PRESET(controlOptionLeftArrow, presetControl | presetOption, PresetKey::leftArrow)
MURVANE_PRESET(commandR, presetCommand, PresetKey::r)
MURVANE_PRESET(commandO, presetCommand, PresetKey::o)
MURVANE_PRESET(commandN, presetCommand, PresetKey::n)
MURVANE_PRESET(commandP, presetCommand, PresetKey::p)
MURVANE_PRESET(optionCommandDelete, presetOption | presetCommand, PresetKey::deleteBackward)
MURVANE_PRESET(shiftCommandP, presetShift | presetCommand, PresetKey::p)
MURVANE_PRESET(commandOAlternate, presetCommand, PresetKey::o)
MURVANE_PRESET(commandL, presetCommand, PresetKey::l)
MURVANE_PRESET(shiftCommandE, presetShift | presetCommand, PresetKey::e)
MURVANE_PRESET(commandY, presetCommand, PresetKey::y)
MURVANE_PRESET(commandLAlternate, presetCommand, PresetKey::l)
MURVANE_PRESET(commandB, presetCommand, PresetKey::b)
MURVANE_PRESET(commandI, presetCommand, PresetKey::i)
MURVANE_PRESET(commandE, presetCommand, PresetKey::e)
MURVANE_PRESET(commandU, presetCommand, PresetKey::u)
MURVANE_PRESET(optionCommand1, presetOption | presetCommand, PresetKey::digit1)
MURVANE_PRESET(optionCommand2, presetOption | presetCommand, PresetKey::digit2)
MURVANE_PRESET(optionCommand3, presetOption | presetCommand, PresetKey::digit3)
MURVANE_PRESET(optionCommand4, presetOption | presetCommand, PresetKey::digit4)
MURVANE_PRESET(optionCommand5, presetOption | presetCommand, PresetKey::digit5)
MURVANE_PRESET(optionCommand6, presetOption | presetCommand, PresetKey::digit6)
MURVANE_PRESET(optionCommand7, presetOption | presetCommand, PresetKey::digit7)
MURVANE_PRESET(optionCommand8, presetOption | presetCommand, PresetKey::digit8)
MURVANE_PRESET(optionCommand9, presetOption | presetCommand, PresetKey::digit9)
MURVANE_PRESET(optionCommand0, presetOption | presetCommand, PresetKey::digit0)
MURVANE_PRESET(optionCommandMinus, presetOption | presetCommand, PresetKey::minus)
MURVANE_PRESET(shiftCommandS, presetShift | presetCommand, PresetKey::s)
MURVANE_PRESET(commandQ, presetCommand, PresetKey::q)
MURVANE_PRESET(commandComma, presetCommand, PresetKey::comma)
MURVANE_PRESET(controlOptionShiftCommandI, presetControl | presetOption | presetShift | presetCommand, PresetKey::i)
MURVANE_PRESET(commandTAlternate, presetCommand, PresetKey::t)

#undef MURVANE_PRESET

QList<KeyCombination> &KeyCombination::returnShortcuts()
{
    // Returned by non-const reference: a caller that edits the list changes it for every later
    // caller, and the initial Return entry is put in only once, on first use.
    static QList<KeyCombination> list{returnKey()};
    return list;
}

QList<KeyCombination> &KeyCombination::commandReturnShortcuts()
{
    // Editable and shared in the same way as returnShortcuts, while
    // commandReturnShortcutsAlternate starts with the same entry but is const.
    static QList<KeyCombination> list{commandReturn()};
    return list;
}

// Variadic because a list may hold several combinations: commandYOrCommandLShortcuts passes two.
// The lists made here are const, unlike the two above.
#define MURVANE_SHORTCUT_LIST(name, ...) \
    const QList<KeyCombination> &KeyCombination::name() \
    { \
        static const QList<KeyCombination> list{__VA_ARGS__}; \
        return list; \
    }
MURVANE_SHORTCUT_LIST(optionReturnShortcuts, optionReturn())
MURVANE_SHORTCUT_LIST(commandReturnShortcutsAlternate, commandReturn())
MURVANE_SHORTCUT_LIST(shiftCommandReturnShortcuts, shiftCommandReturn())
MURVANE_SHORTCUT_LIST(controlCommandReturnShortcuts, controlCommandReturn())
MURVANE_SHORTCUT_LIST(commandCShortcuts, KeyCombination(presetCommand, PresetKey::c))
MURVANE_SHORTCUT_LIST(shiftCommandCShortcuts, KeyCombination(presetShift | presetCommand, PresetKey::c))
MURVANE_SHORTCUT_LIST(commandYOrCommandLShortcuts, commandY(), commandL())
#undef MURVANE_SHORTCUT_LIST

std::optional<KeyCombination> KeyCombination::isoSection()
{
    // Looked up on each call instead of being kept in a static like the presets, because the code
    // may have no key equivalent and the caller must then get nothing.
    const auto key = KeyEquivalent::fromVirtualKeyCode(isoSectionKeyCode, false, false);
    if (!key)
        return std::nullopt;
    return KeyCombination(ModifierKeys{}, *key);
}

namespace {

// Keys named by their Qt key: they type no text, or a control character.
std::optional<KeyEquivalent> keyWithoutText(int key)
{
    switch (key) {
    case Qt::Key_Escape: return PresetKey::escape;
    // The main Return key and the keypad's Enter become the same key, so a Return shortcut matches
    // both.
    case Qt::Key_Return:
    case Qt::Key_Enter: return PresetKey::returnKey;
    case Qt::Key_Backspace: return PresetKey::deleteBackward;
    case Qt::Key_Delete: return PresetKey::deleteForward;
    // Backtab loses its Shift here; fromEvent puts it back into the modifiers.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return PresetKey::tab;
    case Qt::Key_Up: return PresetKey::upArrow;
    case Qt::Key_Down: return PresetKey::downArrow;
    case Qt::Key_Left: return PresetKey::leftArrow;
    case Qt::Key_Right: return PresetKey::rightArrow;
    case Qt::Key_Home: return PresetKey::home;
    case Qt::Key_End: return PresetKey::end;
    case Qt::Key_PageUp: return PresetKey::pageUp;
    case Qt::Key_PageDown: return PresetKey::pageDown;
    case Qt::Key_Space: return PresetKey::space;
    default: break;
    }
    // Function keys take consecutive code points, which works because Qt numbers F1 to F20
    // consecutively: F1 gives U+F704, F5 gives U+F708 and F20 gives U+F717.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F20)
        return KeyEquivalent(QString(QChar(char16_t(0xF704 + (key - Qt::Key_F1)))));
    // Letters, digits and the other keys end here, and fromEvent then derives the key from the
    // event itself.
    return std::nullopt;
}

} // namespace

std::optional<KeyCombination> KeyCombination::fromEvent(const QKeyEvent &event)
{
    // Named keys by their Qt key first: their text is a control character ("\x1b" for Escape).
    auto key = keyWithoutText(event.key());
    if (!key)
        key = KeyEquivalent::fromEvent(event);
    if (!key)
        return std::nullopt;
    ModifierKeys modifiers = NSEvent::modifierKeys(event);
    // Without this, shiftTab could miss a Backtab event that does not report Shift; adding a
    // modifier that is already there changes nothing.
    if (event.key() == Qt::Key_Backtab) // Qt turns Shift+Tab into Backtab
        modifiers |= ModifierKeys::shift;
    return KeyCombination(modifiers, *key);
}

// Converts the event with fromEvent and compares whole combinations, so an event that yields no
// key matches nothing.
bool KeyCombination::matches(const QKeyEvent &event) const
{
    const auto combination = fromEvent(event);
    return combination && *combination == *this;
}

QString KeyCombination::displayName(const KeyEquivalent &key)
{
    // The names Linux desktops give keys in shortcuts; the others keep the shared display name.
    static const QHash<QString, QString> linuxNames{
        {PresetKey::returnKey.rawValue, QStringLiteral("Enter")},
        {QStringLiteral("\u21B5"), QStringLiteral("Enter")},
        {PresetKey::deleteBackward.rawValue, QStringLiteral("Backspace")},
        {PresetKey::deleteForward.rawValue, QStringLiteral("Delete")},
    };
    // Looked up by raw value, so both the Return key's own value and the U+21B5 symbol read as
    // Enter.
    if (auto it = linuxNames.constFind(key.rawValue); it != linuxNames.cend())
        return it.value();
    return key.displayName();
}

// The order is fixed whatever order the modifiers were combined in: Ctrl, Alt, Shift, Super, then
// the key, which is always last. shiftCommandReturn gives Ctrl, Shift, Enter.
QStringList KeyCombination::displayComponents() const
{
    // Qt plays the command key with Ctrl and the control key with Super (NSEvent::modifierFlags).
    QStringList components;
    if (modifierKeys.contains(ModifierKeys::command))
        components << QStringLiteral("Ctrl");
    if (modifierKeys.contains(ModifierKeys::option))
        components << QStringLiteral("Alt");
    if (modifierKeys.contains(ModifierKeys::shift))
        components << QStringLiteral("Shift");
    if (modifierKeys.contains(ModifierKeys::control))
        components << QStringLiteral("Super");
    components << displayName(keyEquivalent);
    return components;
}

// With "+" as the separator, shiftCommandReturn gives "Ctrl+Shift+Enter".
QString KeyCombination::displayString(const QString &separator) const
{
    return displayComponents().join(separator);
}

CarbonKeys KeyCombination::carbonKeys() const
{
    const auto code = keyEquivalent.virtualKeyCode();
    // A key without a virtual key code cannot be expressed as Carbon keys, so the caller must be
    // ready for the exception. Its help text names the current input source, or says NOT FOUND
    // when there is none.
    if (!code) {
        const auto source = InputSource::current();
        throw CommonError(Log::Message(QStringLiteral("Virtual Key Code not found for ") + keyEquivalent.displayName()),
                          {.helpAnchor = Log::Message(QStringLiteral("Current input source is ")
                                                      + (source ? source->description() : QStringLiteral("NOT FOUND")))});
    }
    return CarbonKeys{*code, carbonModifiers(modifierKeys.modifierFlags())};
}

// Writes the modifier names and then the decimal key code, joined by hyphens; fromStorageString
// relies on the code being last. Without modifiers the result is the bare number.
std::optional<QString> KeyCombination::storageString() const
{
    const auto code = keyEquivalent.virtualKeyCode();
    if (!code)
        return std::nullopt;
    QStringList components = modifierKeys.names();
    components << QString::number(*code);
    return components.join(u'-');
}

std::optional<KeyCombination> KeyCombination::fromStorageString(const QString &text)
{
    QStringList components = text.split(u'-');
    // Splitting always yields at least one part, so taking the last is valid even for empty text,
    // which then fails the empty check below. "Command-12" leaves Command in components and 12 as
    // the code.
    QString codeText = components.takeLast();
    // One leading plus is accepted, so "+12" reads as 12, while "++12" fails the digit check.
    if (codeText.startsWith(u'+'))
        codeText.remove(0, 1);
    if (codeText.isEmpty())
        return std::nullopt;
    // Checked by hand so that only ASCII digits pass; spaces, letters and digits of other scripts
    // are refused before the conversion.
    for (const QChar c : codeText) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const uint code = codeText.toUInt(&ok);
    // ok is false when the number overflows uint, and the upper bound keeps the cast to quint16
    // below from wrapping: 65536 would otherwise turn into 0.
    if (!ok || code > 0xFFFF)
        return std::nullopt;
    const auto key = KeyEquivalent::fromVirtualKeyCode(quint16(code), false, false);
    if (!key)
        return std::nullopt;
    static const QStringList knownNames{QStringLiteral("Shift"), QStringLiteral("Control"), QStringLiteral("Option"),
                                        QStringLiteral("Command")};
    // One unknown name refuses the whole string instead of being dropped, which would yield a
    // different shortcut. The comparison is case-sensitive, so "command-12" fails, and so does
    // "Command--12" because of its empty part.
    for (const QString &name : std::as_const(components)) {
        if (!knownNames.contains(name))
            return std::nullopt;
    }
    const ModifierKeys modifiers = ModifierKeys::fromNames(components);
    // A code without modifiers is accepted only for a function key, so a stored string cannot turn
    // an ordinary typing key into a shortcut by itself.
    if (modifiers.isEmpty() && !key->isFunctionKey())
        return std::nullopt;
    return KeyCombination(modifiers, *key);
}

// Gives the caller a new document of its own, with one token cell for each part of
// displayComponents in the same order.
std::unique_ptr<QTextDocument> KeyCombination::attributedTokens() const
{
    auto document = std::make_unique<QTextDocument>();
    const QStringList parts = displayComponents();
    QTextCursor cursor(document.get());
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // Spaces go only between tokens, so three parts get two. The explicit default format keeps
        // a token's formatting from carrying over to the space.
        if (i > 0)
            cursor.insertText(QStringLiteral(" "), QTextCharFormat());
        KeyCombinationCell::insert(cursor, parts[i], ThemeColorName::text, ThemeColorName::tokenBackground,
                                   ThemeFontStyleName::mediumTextSmall);
    }
    return document;
}

} // namespace murvane
