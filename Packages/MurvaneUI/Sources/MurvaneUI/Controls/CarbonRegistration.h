// Global hot keys: a key combination registered with the X server (a passive key grab on every
// screen's root window) runs its handler on the main thread whenever the user presses it, whatever
// window has the keyboard. A key whose character is also on the keypad is registered for both keys.
// Keep the returned token for as long as the hot key should live.
//
//   m_hotKey = KeyCombination(ModifierKeys::command | ModifierKeys::option, KeyEquivalent::digit1)
//                      .observe([this](const CarbonKeys &) { toggleRecording(); return true; });
#pragma once

#include "MurvaneUI/Controls/CarbonKeys.h"

#include "MurvaneCore/AnyCancellable.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace murvane {

class KeyCombination;

using HotKeyHandler = std::function<bool(const CarbonKeys &)>;

// Registers the combination (its key code in the current layout); throws CommonError "Cannot convert
// key combination to carbon keys" when it has none, else as observeCarbonKeys. Main thread only.
AnyCancellable observeKeyCombination(const KeyCombination &combination, HotKeyHandler handler);

// Registers the keys and, for a key that is also on the keypad, the keypad key (with Num Lock on).
// Throws CommonError "Handler for these Carbon keys has already been registered" for keys already
// registered here, and OSError "Cannot register Carbon hotkey" when the X server refuses the grab
// (another program holds the combination), when there is no X11 display (Wayland: no global hot
// keys) or when the keys have no modifier and are not F1 to F20. A failure leaves nothing
// registered. The token's cancellation, or the release of its last copy, unregisters both keys.
AnyCancellable observeCarbonKeys(const CarbonKeys &keys, HotKeyHandler handler);

// Key characters that also exist on the keypad, with the keypad key's virtual key code.
const QHash<QString, quint16> &keypadTwinKeyCodes();

namespace HotKeys {
// Whether the event filter that receives presses is installed (it is while at least one
// registration lives; main thread).
bool isEventHandlerInstalled();
// Lets go of the grab of an X key code with the modifiers on the windows, as a registration does
// when it ends; a refusal is logged ("Cannot unregister Carbon hotkey", warning, reported).
// Returns whether the server let go.
bool ungrabKey(quint8 keycode, quint16 modifiers, const QList<quint32> &windows);
} // namespace HotKeys

} // namespace murvane
