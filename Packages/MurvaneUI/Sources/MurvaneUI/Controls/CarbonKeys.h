// A hot key as the registry keeps it: a virtual key code and a hot-key modifier mask.
#pragma once

#include <QHash>
#include <QtGlobal>

namespace murvane {

struct CarbonKeys
{
    // The application's virtual key code (below 65536 when made from a key combination).
    quint32 virtualKeyCode = 0;
    // CarbonModifier bits: cmdKey 0x100, shiftKey 0x200, optionKey 0x800, controlKey 0x1000.
    quint32 modifierKeys = 0;

    friend bool operator==(const CarbonKeys &, const CarbonKeys &) = default;
};

inline size_t qHash(const CarbonKeys &keys, size_t seed = 0)
{
    return qHashMulti(seed, keys.virtualKeyCode, keys.modifierKeys);
}

} // namespace murvane
