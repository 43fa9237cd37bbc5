// The stored copilot style the settings choose and the copilot follows: the island or the classic
// floating panel.
#pragma once

#include <QString>

namespace murvane::Copilot {

enum class Style { notch, classic };
inline const QString styleKey = QStringLiteral("notifications_copilotStyle");
// "notifications_copilotStyle": "classic" is the panel, anything else the island.
Style storedStyle();
// Stores the style and tells the helper whether the copilot is the island.
void setStoredStyle(Style style);

} // namespace murvane::Copilot
