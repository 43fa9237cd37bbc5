// The increased-contrast display option.
#include "ThemeColor.h"

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <atomic>

namespace murvane::AccessibilityDisplay {

namespace {
std::atomic<bool> g_increaseContrast{false};
}

bool shouldIncreaseContrast()
{
    return g_increaseContrast.load(std::memory_order_relaxed);
}

void setShouldIncreaseContrast(bool increase)
{
    // The exchange stores the new value before the post and returns the old one, so setting the
    // same value again posts nothing and concurrent callers cannot both announce one change.
    if (g_increaseContrast.exchange(increase) != increase)
        NotificationCenter::workspaceCenter().post(optionsDidChangeNotification);
}

} // namespace murvane::AccessibilityDisplay
