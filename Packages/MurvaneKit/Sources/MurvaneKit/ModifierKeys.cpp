// Modifier keys: names, glyphs and flag conversions.
#include "MurvaneKit/ModifierKeys.h"

#include "MurvaneLog/MurvaneError.h"

namespace murvane {

namespace modifierKeys {

// Converts a set of modifier keys, held as four bits, to and from names, glyphs, event flags and
// hot-key masks. One table row per modifier ties its bit to those other forms, and the table loops
// build their results from it, so the order of the input does not matter. Parsing loose names and
// producing Qt modifiers are written out by hand instead. Hot-key masks become a key set in two
// steps, by way of event flags.
struct Member
{
    ModifierKeys key;
    quint64 flag;
    quint32 carbon;
    const char *name;
    const char16_t *glyph;
};

// Members in name order: Shift, Control, Option, Command.
constexpr Member kMembers[] = {
    {ModifierKeys(4), ModifierFlag::shift, CarbonModifier::shiftKey, "Shift", u"\u21E7"},
    {ModifierKeys(1), ModifierFlag::control, CarbonModifier::controlKey, "Control", u"\u2303"},
    {ModifierKeys(2), ModifierFlag::option, CarbonModifier::optionKey, "Option", u"\u2325"},
    {ModifierKeys(8), ModifierFlag::command, CarbonModifier::cmdKey, "Command", u"\u2318"},
};
// Glyph order: command, control, option, shift.
constexpr int kGlyphOrder[] = {3, 1, 2, 0};

} // namespace modifierKeys

ModifierKeys ModifierKeys::fromString(const QString &name)
{
    const QString lowered = name.toLower();
    if (lowered == QLatin1String("shift"))
        return shift;
    if (lowered == QLatin1String("control") || lowered == QLatin1String("ctrl"))
        return control;
    if (lowered == QLatin1String("option") || lowered == QLatin1String("opt"))
        return option;
    if (lowered == QLatin1String("command") || lowered == QLatin1String("cmd"))
        return command;
    throw CommonError("Cannot conver string to modifier key", {.helpAnchor = Log::message("String: ", name)});
}

ModifierKeys ModifierKeys::fromStrings(const QStringList &names)
{
    // Starts from the empty set, so an empty list gives no modifiers, and a repeated name changes
    // nothing because the bits are merged with or.
    ModifierKeys keys;
    for (const QString &name : names)
        keys |= fromString(name);
    return keys;
}

ModifierKeys ModifierKeys::fromNames(const QStringList &names)
{
    ModifierKeys keys;
    for (const auto &member : modifierKeys::kMembers) {
        // Unlike fromString, unknown names are skipped and case matters: "Shift" with "cmd" gives
        // shift alone, raw value 4.
        if (names.contains(QString::fromLatin1(member.name), Qt::CaseSensitive))
            keys |= member.key;
    }
    return keys;
}

ModifierKeys ModifierKeys::fromModifierFlags(quint64 flags)
{
    ModifierKeys keys;
    for (const auto &member : modifierKeys::kMembers) {
        // Bits without a row drop out: 0x130000 is caps lock, shift and command, and gives 4 | 8 =
        // 12.
        if (flags & member.flag)
            keys |= member.key;
    }
    return keys;
}

ModifierKeys ModifierKeys::fromCarbonModifiers(quint32 carbon)
{
    // For example 0x300 (command and shift) becomes the flags 0x120000, then raw value 12.
    return fromModifierFlags(modifierFlagsFromCarbon(carbon));
}

QStringList ModifierKeys::names() const
{
    QStringList names;
    for (const auto &member : modifierKeys::kMembers) {
        if (contains(member.key))
            names.append(QString::fromLatin1(member.name));
    }
    return names;
}

QStringList ModifierKeys::symbolCharacters() const
{
    QStringList glyphs;
    // The order list holds indexes into the member table, so moving a table row means renumbering
    // the list as well.
    for (int index : modifierKeys::kGlyphOrder) {
        const auto &member = modifierKeys::kMembers[index];
        if (contains(member.key))
            glyphs.append(QString::fromUtf16(member.glyph));
    }
    return glyphs;
}

quint64 ModifierKeys::modifierFlags() const
{
    quint64 flags = 0;
    for (const auto &member : modifierKeys::kMembers) {
        if (contains(member.key))
            flags |= member.flag;
    }
    return flags;
}

Qt::KeyboardModifiers ModifierKeys::qtModifiers() const
{
    // The inverse of NSEvent::modifierFlags: Qt's cross-platform rule makes Ctrl the command key.
    Qt::KeyboardModifiers modifiers;
    if (contains(shift))
        modifiers |= Qt::ShiftModifier;
    if (contains(control))
        modifiers |= Qt::MetaModifier;
    if (contains(option))
        modifiers |= Qt::AltModifier;
    if (contains(command))
        modifiers |= Qt::ControlModifier;
    return modifiers;
}

quint32 carbonModifiers(quint64 modifierFlags)
{
    quint32 carbon = 0;
    for (const auto &member : modifierKeys::kMembers) {
        if (modifierFlags & member.flag)
            carbon |= member.carbon;
    }
    return carbon;
}

quint64 modifierFlagsFromCarbon(quint32 carbonModifiers)
{
    quint64 flags = 0;
    for (const auto &member : modifierKeys::kMembers) {
        if (carbonModifiers & member.carbon)
            flags |= member.flag;
    }
    return flags;
}

} // namespace murvane
