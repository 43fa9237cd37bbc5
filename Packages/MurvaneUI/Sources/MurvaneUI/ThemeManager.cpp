// The appearance choice and the palette colours of the current theme.
#include "ThemeManager.h"

#include "PaletteStore.h"

#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QApplication>
#include <QWidget>

namespace murvane {

namespace ThemeManager {

namespace {

// Empty until setEventTracker() is called; apply() tests it first, because calling an empty
// std::function throws.
ThemeManager::EventTracker g_tracker;
// Made on the first ThemeAppearanceStore::shared() and kept until resetForTesting() or program
// exit.
std::unique_ptr<ThemeAppearanceStore> g_store;

// No value stands for `system`: the callers hand it to Theme to say that no appearance is forced.
std::optional<Theme::Appearance> appearanceOf(AppearanceMode mode)
{
    switch (mode) {
    case AppearanceMode::light:
        return Theme::Appearance::light;
    case AppearanceMode::dark:
        return Theme::Appearance::dark;
    case AppearanceMode::system:
        break;
    }
    return std::nullopt;
}

QColor tokenColor(const ColorPalette &palette, ColorToken token, std::optional<double> alpha = std::nullopt)
{
    const ColorPalette::TokenValue value = palette.tokenValue(token);
    return Color::fromHex(value.hex, alpha.value_or(value.alpha));
}

} // namespace

// `system` leaves the switch by break and shares the final return, so a value outside the enum
// would also read as "system".
QString rawValue(AppearanceMode mode)
{
    switch (mode) {
    case AppearanceMode::light:
        return QStringLiteral("light");
    case AppearanceMode::dark:
        return QStringLiteral("dark");
    case AppearanceMode::system:
        break;
    }
    return QStringLiteral("system");
}

// The inverse of rawValue(), found by comparing with each mode's string, so the two can't drift
// apart. The comparison is exact: "dark" gives dark, while "Dark" or an empty string gives no
// value.
std::optional<AppearanceMode> appearanceModeFromRaw(const QString &raw)
{
    for (AppearanceMode mode : allAppearanceModes()) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

// The array is a function-local static, so the reference stays valid for callers to keep.
// appearanceModeFromRaw() searches this list, so a new mode has to be added here to be recognised.
const std::array<AppearanceMode, 3> &allAppearanceModes()
{
    static const std::array<AppearanceMode, 3> modes{AppearanceMode::system, AppearanceMode::light, AppearanceMode::dark};
    return modes;
}

AppearanceMode storedMode()
{
    Theme::current(); // the registry holds the built-in themes from here on
    const auto theme = Theme::preferredTheme(PreferencesStore::standard());
    if (!theme)
        return AppearanceMode::system;
    // Only the theme's appearance counts, not its identifier: any preferred theme that is not dark
    // is reported as light.
    return theme->appearance == Theme::Appearance::dark ? AppearanceMode::dark : AppearanceMode::light;
}

void apply(AppearanceMode mode)
{
    Theme::current();
    switch (mode) {
    case AppearanceMode::light:
        // storedMode() reads this key back through Theme::preferredTheme(), so the identifier must
        // belong to a registered theme of the matching appearance. Otherwise the choice would read
        // back as `system`.
        PreferencesStore::standard().setValue(Theme::preferredThemeKey, QStringLiteral("murvane-light"));
        break;
    case AppearanceMode::dark:
        PreferencesStore::standard().setValue(Theme::preferredThemeKey, QStringLiteral("murvane-dark"));
        break;
    case AppearanceMode::system:
        // Following the system is stored as the absence of a preferred theme, which storedMode()
        // turns back into `system`.
        PreferencesStore::standard().removeValue(Theme::preferredThemeKey);
        break;
    }
    Theme::setApplicationAppearance(appearanceOf(mode));

    if (g_tracker) {
        // The chosen mode travels in "metadata" as its raw string, for example "dark"; the other
        // properties are the same for each choice.
        g_tracker(QStringLiteral("Theme Changed"),
                  {{QStringLiteral("event_type"), QStringLiteral("app_configuration")},
                   {QStringLiteral("screen"), QStringLiteral("settings")},
                   {QStringLiteral("placement"), QStringLiteral("settings")},
                   {QStringLiteral("tab"), QStringLiteral("settings")},
                   {QStringLiteral("action"), QStringLiteral("select")},
                   {QStringLiteral("app_configuration"), QStringLiteral("theme")},
                   {QStringLiteral("metadata"), rawValue(mode)},
                   {QStringLiteral("introduced_in"), QStringLiteral("3.3.1")}});
    }
    // If this call is the one that creates the store, its constructor reads the preference, so the
    // preference has to be written before this point.
    ThemeAppearanceStore::shared().setMode(mode);
}

void applyTemporarily(AppearanceMode mode)
{
    // Read before the next line, which clears the temporary appearance when the mode is `system`.
    // Asking for `system` while nothing was forced therefore skips the palette sync.
    const bool wasForced = Theme::temporaryAppearance().has_value();
    Theme::setTemporaryAppearance(appearanceOf(mode));
    // The forced look drops the palette overrides; coming back restores them.
    if (wasForced && mode == AppearanceMode::system)
        syncPaletteColors();
}

// The flag changes a single entry, the window background: alpha 0.85 in the dark map and 0.9 in
// the light one. Entries without an explicit alpha keep the alpha the palette gives the token.
ThemeColorTable paletteColors(const ColorPalette &palette, bool dark)
{
    using C = ThemeColorName;
    return {
        {C::text, tokenColor(palette, ColorToken::text)},
        {C::secondaryText, tokenColor(palette, ColorToken::textMuted)},
        {C::tertiaryText, tokenColor(palette, ColorToken::accent)},
        {C::quaternaryText, tokenColor(palette, ColorToken::border)},
        {C::windowBackground, tokenColor(palette, ColorToken::bg, dark ? 0.85 : 0.9)},
        {C::toolbarBackground, tokenColor(palette, ColorToken::surface, 0.7)},
        {C::preferencesHeaderBackground, tokenColor(palette, ColorToken::surface, 0.8)},
        {C::innerPanelBackground, tokenColor(palette, ColorToken::surface)},
        {C::separator, tokenColor(palette, ColorToken::surface)},
        {C::fieldBorder, tokenColor(palette, ColorToken::border)},
        {C::placeholderText, tokenColor(palette, ColorToken::textMuted)},
        {C::disabledText, tokenColor(palette, ColorToken::textTertiary)},
    };
}

void syncPaletteColors()
{
    PaletteStore &store = PaletteStore::shared();
    // A selected identifier that the registry doesn't know falls back to the default palette of
    // the same side. Both sides are laid down together, so a later switch between light and dark
    // finds its colours in place.
    const ColorPalette dark = PaletteRegistry::palette(store.selectedDarkPaletteId()).value_or(PaletteRegistry::defaultDark());
    const ColorPalette light =
            PaletteRegistry::palette(store.selectedLightPaletteId()).value_or(PaletteRegistry::defaultLight());
    Theme::current();
    Theme::applyColorOverrides(paletteColors(dark, true), paletteColors(light, false));
}

// update() only schedules a paint for the event loop, while repaint() paints before it returns.
// Hidden windows get only the scheduled kind. findChildren() searches the whole tree below a
// window, not just its direct children.
void refreshAllWindows()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        window->update();
        for (QWidget *child : window->findChildren<QWidget *>())
            child->update();
        if (window->isVisible())
            window->repaint();
    }
}

// Unlike apply(), this only reads the preference: nothing is written back or sent to the tracker.
// Without a preferred theme the appearance is left to the system.
void applyStoredAppearance()
{
    Theme::current();
    const auto preferred = Theme::preferredTheme(PreferencesStore::standard());
    Theme::setApplicationAppearance(preferred ? std::optional(preferred->appearance) : std::nullopt);
    syncPaletteColors();
}

// Replaces the previous tracker; passing an empty function turns the recording off again.
void setEventTracker(EventTracker tracker)
{
    g_tracker = std::move(tracker);
}

} // namespace ThemeManager

ThemeAppearanceStore &ThemeAppearanceStore::shared()
{
    // The constructor is private, so std::make_unique could not reach it and a plain new is used.
    if (!ThemeManager::g_store)
        ThemeManager::g_store.reset(new ThemeAppearanceStore);
    return *ThemeManager::g_store;
}

// References obtained from shared() dangle after this, and signal connections to the old store are
// gone. The next shared() builds a store from the preference as it is then.
void ThemeAppearanceStore::resetForTesting()
{
    ThemeManager::g_store.reset();
}

ThemeAppearanceStore::ThemeAppearanceStore()
    : m_mode(ThemeManager::storedMode())
{
    // Follows changes of the preference made elsewhere than in apply(). Passing `this` as the
    // context ends the connection with the store, so the lambda can't run on a deleted one.
    connect(&PreferencesStore::standard(), &PreferencesStore::valueChanged, this,
            [this] { setMode(ThemeManager::storedMode()); });
}

void ThemeAppearanceStore::setMode(ThemeManager::AppearanceMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    Q_EMIT modeChanged();
}

} // namespace murvane
