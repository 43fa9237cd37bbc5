// The stored copilot style.
#include "Murvane/Settings/CopilotStyle.h"

#include "Murvane/HelperLink/MenuExchangeService.h"

#include "MurvaneMeetingKit/AppGroupExchange.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

namespace murvane::Copilot {

// Keeps the copilot style as a string in the preferences and passes each change on to the exchange
// shared with the menu helper.
Style storedStyle()
{
    return PreferencesStore::standard().value(styleKey).toString() == QLatin1String("classic") ? Style::classic
                                                                                               : Style::notch;
}

void setStoredStyle(Style style)
{
    PreferencesStore::standard().setValue(
            styleKey, style == Style::classic ? QStringLiteral("classic") : QStringLiteral("notch"));
    // Read back from the store instead of using the argument, so the helper's flag follows what
    // the preferences now hold.
    const bool notch = storedStyle() == Style::notch;
    MenuExchangeService::shared().update([notch](AppGroupExchange &exchange) { exchange.setNotchCopilot(notch); });
}

} // namespace murvane::Copilot
