// Keeps the computer and its display awake while a recording runs: a logind inhibitor lock for
// idle sleep (held as its file descriptor) and, when the desktop offers one, the screen saver's
// inhibition for display sleep.
#pragma once

#include "MurvanePlatform/Activity/SystemActivity.h"

#include <QString>

#include <optional>

namespace murvane {

class SleepPreventer
{
public:
    // The process-wide instance used by the recording state reactions.
    static SleepPreventer &shared();

    // Does nothing while an activity is held.
    void begin(const QString &reason);
    // Does nothing while none is held.
    void end();

private:
    // A token may hold no pointer (only its release matters), so holding is its own flag.
    SystemActivity::Token m_activity;
    bool m_held = false;
    std::optional<uint> m_screenSaverCookie;
};

} // namespace murvane
