// The held modifier keys of a shortcut, their names and glyphs, and conversions to event flags and
// hot-key modifier masks.
#pragma once

#include <QStringList>
#include <qnamespace.h>

#include <cstdint>
#include <initializer_list>

namespace murvane {

// Event modifier flags (the platform's device-independent flag bits, also found in saved data).
namespace ModifierFlag {
inline constexpr quint64 capsLock = 0x10000;
inline constexpr quint64 shift = 0x20000;
inline constexpr quint64 control = 0x40000;
inline constexpr quint64 option = 0x80000;
inline constexpr quint64 command = 0x100000;
inline constexpr quint64 numericPad = 0x200000;
inline constexpr quint64 help = 0x400000;
inline constexpr quint64 function = 0x800000;
// The four modifier flags together.
inline constexpr quint64 keyModifiers = 0x1E0000;
inline constexpr quint64 deviceIndependentFlagsMask = 0xFFFF0000;
} // namespace ModifierFlag

// Hot-key modifier masks.
namespace CarbonModifier {
inline constexpr quint32 cmdKey = 0x100;
inline constexpr quint32 shiftKey = 0x200;
inline constexpr quint32 optionKey = 0x800;
inline constexpr quint32 controlKey = 0x1000;
} // namespace CarbonModifier

class ModifierKeys
{
public:
    constexpr ModifierKeys() = default;
    constexpr explicit ModifierKeys(qint64 raw) : rawValue(raw & 0xF) {}
    // ModifierKeys{ModifierKeys::command, ModifierKeys::shift}
    constexpr ModifierKeys(std::initializer_list<ModifierKeys> members)
    {
        for (ModifierKeys member : members)
            rawValue |= member.rawValue;
    }

    static const ModifierKeys control; // 1
    static const ModifierKeys option;  // 2
    static const ModifierKeys shift;   // 4
    static const ModifierKeys command; // 8

    // One modifier from a name: "shift", "control"/"ctrl", "option"/"opt", "command"/"cmd" in any
    // letter case; anything else throws CommonError.
    static ModifierKeys fromString(const QString &name);
    // The union of fromString over the names; the first failing name throws.
    static ModifierKeys fromStrings(const QStringList &names);
    // The members whose exact display name ("Shift", "Control", "Option", "Command") occurs.
    static ModifierKeys fromNames(const QStringList &names);
    static ModifierKeys fromModifierFlags(quint64 flags);
    static ModifierKeys fromCarbonModifiers(quint32 carbonModifiers);

    // Display names in the order Shift, Control, Option, Command.
    QStringList names() const;
    // Glyphs in the order ⌘ ⌃ ⌥ ⇧.
    QStringList symbolCharacters() const;
    QStringList symbols() const { return symbolCharacters(); }
    QString symbolString(const QString &separator) const { return symbols().join(separator); }
    quint64 modifierFlags() const;
    // The keyboard modifiers a Qt key event or shortcut carries for these keys (command is Ctrl,
    // control is Meta, option is Alt).
    Qt::KeyboardModifiers qtModifiers() const;

    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr bool contains(ModifierKeys other) const { return (rawValue & other.rawValue) == other.rawValue; }
    constexpr ModifierKeys operator|(ModifierKeys other) const { return ModifierKeys(rawValue | other.rawValue); }
    constexpr ModifierKeys operator&(ModifierKeys other) const { return ModifierKeys(rawValue & other.rawValue); }
    constexpr ModifierKeys &operator|=(ModifierKeys other) { rawValue |= other.rawValue; return *this; }
    friend constexpr bool operator==(ModifierKeys, ModifierKeys) = default;

    qint64 rawValue = 0;
};

inline constexpr ModifierKeys ModifierKeys::control{1};
inline constexpr ModifierKeys ModifierKeys::option{2};
inline constexpr ModifierKeys ModifierKeys::shift{4};
inline constexpr ModifierKeys ModifierKeys::command{8};

inline size_t qHash(ModifierKeys keys, size_t seed = 0) { return ::qHash(keys.rawValue, seed); }

// Event flags to a hot-key modifier mask and back; other bits are ignored.
quint32 carbonModifiers(quint64 modifierFlags);
quint64 modifierFlagsFromCarbon(quint32 carbonModifiers);

} // namespace murvane
