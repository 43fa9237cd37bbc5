// Translation between virtual key codes and the characters of keys under the current layout.
#include "MurvaneKit/CharacterKeyboard.h"

#include "MurvaneKit/InputSource.h"
#include "MurvaneKit/KeyEquivalent.h"
#include "MurvaneKit/ModifierKeys.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneLog/Log.h"
#include "MurvaneLog/Trace.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Keyboard/KeyboardLayoutService.h"

#include <QKeyEvent>

namespace murvane {

namespace characterKeyboard {


QString currentSourceText()
{
    const auto current = InputSource::current();
    return current ? current->description() : QStringLiteral("NOT FOUND");
}

void reportMissingKeyCode(const QString &character)
{
    CommonError error("Virtual key code not found",
                      {.helpAnchor = Log::message("Key code: ", character, ". Count of characterToVirtualKeyCode dictionary is ",
                                                  characterToVirtualKeyCode().size(), ". Current input source is ",
                                                  currentSourceText())});
    Log::error(std::move(error));
}

// The character the key types without modifiers, taken from Qt's key code: with Ctrl held the
// event's text is a control character (Ctrl+C gives U+0003), never the key's own character.
QString charactersIgnoringModifiers(const QKeyEvent &event)
{
    const int key = event.key();
    if (key < 0x20 || key == 0x7F || key >= Qt::Key_Escape || !QChar::isPrint(char32_t(key)))
        return QString();
    const char32_t character = char32_t(key);
    return QString::fromUcs4(&character, 1);
}

} // namespace characterKeyboard

namespace Character {
QString digit(int value)
{
    return QString::number(value);
}
QString functionKey(int number)
{
    return QString(QChar(char16_t(0xF704 + number - 1)));
}
} // namespace Character

const QHash<quint16, QString> &specialKeyCharacters()
{
    static const QHash<quint16, QString> table = [] {
        QHash<quint16, QString> keys{
            {36, Character::returnKey}, {51, Character::deleteBackward}, {117, Character::deleteForward},
            {48, Character::tab},       {126, Character::upArrow},       {125, Character::downArrow},
            {123, Character::leftArrow}, {124, Character::rightArrow},   {116, Character::pageUp},
            {121, Character::pageDown}, {115, Character::home},          {119, Character::end},
            {76, Character::enter},     {53, Character::escape},         {49, Character::space},
        };
        const quint16 functionKeyCodes[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109,
                                            103, 111, 105, 107, 113, 106, 64, 79, 80, 90};
        for (int i = 0; i < 20; ++i)
            keys.insert(functionKeyCodes[i], Character::functionKey(i + 1));
        const quint16 keypadDigitCodes[] = {82, 83, 84, 85, 86, 87, 88, 89, 91, 92};
        for (int i = 0; i < 10; ++i)
            keys.insert(keypadDigitCodes[i], Character::digit(i));
        return keys;
    }();
    return table;
}

const QHash<quint16, QString> &numericKeyCharacters()
{
    static const QHash<quint16, QString> table = [] {
        QHash<quint16, QString> keys;
        const quint16 codes[] = {29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
        for (int i = 0; i < 10; ++i)
            keys.insert(codes[i], Character::digit(i));
        return keys;
    }();
    return table;
}

QHash<QString, quint16> &characterToVirtualKeyCode()
{
    static QHash<QString, quint16> map;
    return map;
}

QHash<QString, quint16> loadCharToKeyCodeMap()
{
    return Trace::withTrace(
        "Load character to key code map", "utils-keyboard-loadchar", Trace::Exclusivity::unique(), false,
        [] {
            QHash<QString, quint16> map;
            // When several keys give one character, the lowest code wins.
            for (quint16 code = 0; code <= 128; ++code) {
                const auto key = KeyEquivalent::fromVirtualKeyCode(code, false, false);
                if (key && !map.contains(key->rawValue))
                    map.insert(key->rawValue, code);
            }
            return map;
        },
        {.domain = Log::Domain::accessibility});
}

std::optional<KeyEquivalent> KeyEquivalent::fromVirtualKeyCode(quint16 virtualKeyCode, bool remapNumericKeys,
                                                                bool deadKeyProcessing)
{
    if (auto it = specialKeyCharacters().constFind(virtualKeyCode); it != specialKeyCharacters().cend())
        return KeyEquivalent(it.value());
    if (remapNumericKeys) {
        if (auto it = numericKeyCharacters().constFind(virtualKeyCode); it != numericKeyCharacters().cend())
            return KeyEquivalent(it.value());
    }
    if (!DispatchQueue::isMainThread()) {
        Log::info(Log::message("No virtual key found for code ", virtualKeyCode,
                               " Call on main thread to get key from input source"));
        return std::nullopt;
    }
    KeyboardLayoutService &service = KeyboardLayoutService::shared();
    const auto layout = service.currentASCIICapableKeyboardLayout();
    if (!layout)
        return std::nullopt;
    const KeyTranslation translation = service.translate(*layout, virtualKeyCode, deadKeyProcessing);
    if (translation.status != 0) {
        Log::info(Log::message("No virtual key found for code ", virtualKeyCode, ". ", translation.status));
        return std::nullopt;
    }
    if (translation.text.isEmpty()) {
        Log::info(Log::message("No virtual key found for code ", virtualKeyCode));
        return std::nullopt;
    }
    return KeyEquivalent(translation.text);
}

std::optional<KeyEquivalent> KeyEquivalent::fromEvent(const QEvent &event)
{
    if (!NSEvent::isKeyEvent(event))
        return std::nullopt;
    const auto &keyEvent = static_cast<const QKeyEvent &>(event);
    const ModifierKeys held = NSEvent::modifierKeys(keyEvent);
    const bool remapNumericKeys = held.contains(ModifierKeys::command)
                                  && (held & (ModifierKeys::control | ModifierKeys::option | ModifierKeys::shift)).isEmpty();
    QString text;
    // The native scan code of a key event is the XKB keycode, evdev + 8.
    if (const auto code = murvane::virtualKeyCode(int(keyEvent.nativeScanCode()) - 8)) {
        if (const auto key = fromVirtualKeyCode(*code, remapNumericKeys, false))
            text = key->rawValue;
    }
    if (text.isEmpty())
        text = characterKeyboard::charactersIgnoringModifiers(keyEvent);
    if (text.isEmpty())
        text = keyEvent.text();
    if (text.isEmpty())
        return std::nullopt;
    return fromString(text.toLower());
}

std::optional<quint16> KeyEquivalent::virtualKeyCode() const
{
    QHash<QString, quint16> &map = characterToVirtualKeyCode();
    if (map.isEmpty())
        map = loadCharToKeyCodeMap();
    if (auto it = map.constFind(rawValue); it != map.cend())
        return it.value();
    const QString character = rawValue;
    DispatchQueue::runOnMain([character] { characterKeyboard::reportMissingKeyCode(character); });
    return std::nullopt;
}

std::shared_ptr<InputSourceChangeObserver> startObservingKeyboardLayoutChanges()
{
    return std::make_shared<InputSourceChangeObserver>([] {
        if (const auto source = InputSource::current()) {
            const QString description = source->description();
            Log::info("Keyboard input source did change",
                      {.configure = [description](Log::Event &event) { event.metadata.set(QStringLiteral("Input Source"), description); }});
        }
        characterToVirtualKeyCode().clear();
        NotificationCenter::defaultCenter().post(NotificationName::keyboardLayoutDidChange);
    });
}

} // namespace murvane
