// Shortcuts: a key with its modifier keys, the named combinations that windows, alerts, lists, menus
// and toasts compare key events with, and their drawing as a row of key tokens.
#pragma once

#include "MurvaneUI/Controls/CarbonKeys.h"

#include "MurvaneCore/AnyCancellable.h"
#include "MurvaneKit/KeyEquivalent.h"
#include "MurvaneKit/ModifierKeys.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QTextDocument;

namespace murvane {

class KeyCombination
{
public:
    KeyCombination(ModifierKeys modifierKeys, KeyEquivalent keyEquivalent)
        : modifierKeys(modifierKeys), keyEquivalent(std::move(keyEquivalent))
    {
    }

    // The combination a key press (or release) carries; nothing for other events or unknown keys.
    static std::optional<KeyCombination> fromEvent(const QKeyEvent &event);
    bool matches(const QKeyEvent &event) const;

    friend bool operator==(const KeyCombination &, const KeyCombination &) = default;

    // The combination as Linux desktops write it: the modifiers present as "Ctrl", "Alt", "Shift",
    // "Super" in that order, then the key's name ("Enter", "Esc", "Space", "F5", "K").
    QStringList displayComponents() const;
    // The components joined: displayString() is "Ctrl+Shift+K".
    QString displayString(const QString &separator = QStringLiteral("+")) const;
    // The name of one key as shown in shortcuts.
    static QString displayName(const KeyEquivalent &key);

    // The combination as key tokens (the display components), one object of KeyCombinationCell
    // each, separated by single spaces.
    std::unique_ptr<QTextDocument> attributedTokens() const;

    // The hot-key form; throws CommonError when the key has no virtual key code in the current
    // keyboard layout.
    CarbonKeys carbonKeys() const;

    // The stored text: the modifier names ("Shift", "Control", "Option", "Command", in that order)
    // and the key's virtual key code, joined by "-" ("Shift-Command-49"); nothing when the key has
    // no key code in the current layout.
    std::optional<QString> storageString() const;
    bool isStorable() const { return storageString().has_value(); }
    // Reads a stored text back. A damaged text reads as nothing: a bad or missing code, a code no
    // key has, an unknown modifier name (a stored hot key must never lose its modifiers and grab a
    // bare key), or no modifier for a key other than F1 to F20.
    static std::optional<KeyCombination> fromStorageString(const QString &text);

    // Registers the combination as a global hot key (HotKeys.h); the handler runs on the main
    // thread at each press. Throws CommonError when it cannot be registered.
    AnyCancellable observe(std::function<bool(const CarbonKeys &)> handler) const;

    ModifierKeys modifierKeys;
    KeyEquivalent keyEquivalent;

    // Presets: the modifier words (control, option, shift, command), then the key's name. Made once
    // on first use. `return` and `delete` are C++ keywords: they are returnKey and deleteKey.
#define MURVANE_KEY_COMBINATION_PRESETS(X) \
    X(escape) X(commandEscape) X(space) X(shiftSpace) X(deleteKey) X(commandDelete) X(returnKey) X(commandReturn) \
    X(optionReturn) X(controlReturn) X(commandPeriod) X(tab) X(shiftTab) X(graveAccent) X(section) X(caret) \
    X(upArrow) X(leftArrow) X(rightArrow) X(downArrow) X(commandUpArrow) X(optionUpArrow) X(commandLeftArrow) \
    X(optionLeftArrow) X(commandRightArrow) X(optionRightArrow) X(commandDownArrow) X(optionDownArrow) \
    X(controlH) X(controlJ) X(controlK) X(controlL) X(controlB) X(controlN) X(controlP) X(controlF) X(home) X(end) \
    X(pageUp) X(pageDown) X(commandK) X(shiftCommandReturn) X(controlCommandReturn) X(controlX) X(controlShiftX) \
    X(shiftCommandLeftBracket) X(shiftCommandRightBracket) X(commandW) X(commandH) X(optionCommandH) \
    X(optionCommandW) X(commandT) X(controlTab) X(controlShiftTab) X(controlOptionRightArrow) \
    X(controlOptionLeftArrow) X(commandR) X(commandO) X(commandN) X(commandP) X(optionCommandDelete) \
    X(shiftCommandP) X(commandOAlternate) X(commandL) X(shiftCommandE) X(commandY) X(commandLAlternate) X(commandB) \
    X(commandI) X(commandE) X(commandU) X(optionCommand1) X(optionCommand2) X(optionCommand3) X(optionCommand4) \
    X(optionCommand5) X(optionCommand6) X(optionCommand7) X(optionCommand8) X(optionCommand9) X(optionCommand0) \
    X(optionCommandMinus) X(shiftCommandS) X(commandQ) X(commandComma) X(controlOptionShiftCommandI) \
    X(commandTAlternate)
#define MURVANE_DECLARE_KEY_COMBINATION(name) static const KeyCombination &name();
    MURVANE_KEY_COMBINATION_PRESETS(MURVANE_DECLARE_KEY_COMBINATION)
#undef MURVANE_DECLARE_KEY_COMBINATION

    // Lists: the first two may be replaced by the application at run time (main thread).
    static QList<KeyCombination> &returnShortcuts();
    static QList<KeyCombination> &commandReturnShortcuts();
    static const QList<KeyCombination> &optionReturnShortcuts();
    static const QList<KeyCombination> &commandReturnShortcutsAlternate();
    static const QList<KeyCombination> &shiftCommandReturnShortcuts();
    static const QList<KeyCombination> &controlCommandReturnShortcuts();
    static const QList<KeyCombination> &commandCShortcuts();
    static const QList<KeyCombination> &shiftCommandCShortcuts();
    static const QList<KeyCombination> &commandYOrCommandLShortcuts();

    // The virtual key code of the key left of 1 on ISO keyboards.
    static constexpr quint16 isoSectionKeyCode = 10;
    // That key without modifiers as the current layout produces it; nothing when it produces none.
    static std::optional<KeyCombination> isoSection();
};

} // namespace murvane
