// The appearance choice (system, light, dark): applying and storing it, copying the selected
// palettes into the current theme, and the observable store views read the mode from.
#pragma once

#include "MurvaneUI/Theme.h"

#include "MurvaneKit/ColorPalette.h"

#include <QObject>
#include <QVariantMap>

#include <array>
#include <functional>
#include <optional>

namespace murvane {

namespace ThemeManager {

enum class AppearanceMode { system, light, dark };
QString rawValue(AppearanceMode mode);
std::optional<AppearanceMode> appearanceModeFromRaw(const QString &raw);
const std::array<AppearanceMode, 3> &allAppearanceModes();

// The mode stored as the preferred theme: nothing or an unknown theme is `system`.
AppearanceMode storedMode();
// Stores the mode as the user's choice, applies it, records "Theme Changed" and publishes it, also
// when it is the mode already in force.
void apply(AppearanceMode mode);
// A look a flow forces for a while (the walkthrough's dark look): applied, but neither stored as
// the user's choice nor recorded nor published. `system` ends it and the stored choice is back.
void applyTemporarily(AppearanceMode mode);

// The twelve theme colours taken from a palette (dark or light map).
ThemeColorTable paletteColors(const ColorPalette &palette, bool dark);
// Lays the selected palettes' colours over the current theme and announces the change.
void syncPaletteColors();
// Repaints every window and all its widgets at once.
void refreshAllWindows();
// At application start, before any window: the stored appearance, then the palette colours.
void applyStoredAppearance();

// Where "Theme Changed" goes (the analytics tracker installs itself; nothing by default).
using EventTracker = std::function<void(const QString &name, const QVariantMap &properties)>;
void setEventTracker(EventTracker tracker);

} // namespace ThemeManager

class ThemeAppearanceStore : public QObject
{
    Q_OBJECT

public:
    static ThemeAppearanceStore &shared();

    ThemeManager::AppearanceMode mode() const { return m_mode; }
    // Publishes the mode, also when it is the one already held.
    void setMode(ThemeManager::AppearanceMode mode);

    // Tests only.
    static void resetForTesting();

Q_SIGNALS:
    void modeChanged();

private:
    ThemeAppearanceStore();

    ThemeManager::AppearanceMode m_mode = ThemeManager::AppearanceMode::system;
};

} // namespace murvane
