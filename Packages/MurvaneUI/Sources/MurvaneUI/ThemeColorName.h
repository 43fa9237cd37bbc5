// The vocabulary of theme colours: colour names, the catalogue of built-in names and the colour
// tables the built-in themes are made of.
#pragma once

#include <QColor>
#include <QHash>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <variant>

namespace murvane {

namespace json {
class Decoder;
}

// The catalogue: the eight colours of the base theme, then the light/dark pair table.
#define MURVANE_BASE_COLOR_NAMES(X) \
    X(windowBorder) X(link) X(internalAppFlavor) X(switchOnStateBackground) X(switchKnob) \
    X(markdownSyntaxLink) X(clear) X(iconText)

#define MURVANE_PAIR_COLOR_NAMES(X) \
    X(brand) X(text) X(secondaryText) X(tertiaryText) X(quaternaryText) X(windowBackground) \
    X(toolbarBackground) X(preferencesHeaderBackground) X(toastHUDBackground) \
    X(actionPanelBackgroundCatalina) X(actionPanelBackground) X(actionPanelBorder) \
    X(actionPanelBackgroundRedesign) X(actionPanelBorderRedesign) X(controlBackground) \
    X(controlBackgroundDisabled) X(controlBackgroundDestructive) X(tooltipBackground) \
    X(innerPanelBackground) X(listSelectionBackground) X(listSelectionBackgroundColored) \
    X(listHoverBackground) X(listHighlightBackground) X(separator) X(fieldBorder) X(fieldBorderFocus) \
    X(fieldBackgroundDisabled) X(secondaryBorder) X(tokenBackground) X(tokenSelectedBorder) \
    X(successBackground) X(successForeground) X(errorRedText) X(errorBackground) X(errorForeground) \
    X(switchOffStateBackground) X(switchHighlightedOverlay) X(toastSuccessIndicator) \
    X(toastFailureIndicator) X(placeholderForeground) X(progressCircleBackground) X(debugAppFlavor) \
    X(stagingEnvironment) X(comingSoonLabel) X(integrationLogoCircleBackground) \
    X(integrationPendingBackground) X(integrationPendingForeground) X(markdownSyntaxHeading) \
    X(markdownSyntaxText) X(markdownSyntaxCode) X(markdownSyntaxInlineCodeBackground) X(supportGreen) \
    X(supportGreenTransparent) X(supportBlue) X(supportBlueTransparent) X(supportYellow) \
    X(supportYellowTransparent) X(supportOrange) X(supportOrangeTransparent) X(supportBrown) \
    X(supportBrownTransparent) X(supportRed) X(supportRedTransparent) X(supportMagenta) \
    X(supportMagentaTransparent) X(supportPurple) X(supportPurpleTransparent) X(richTextCodeBackground) \
    X(richTextQuoteBorder) X(richTextDivider) X(floatingNotesText) X(floatingNotesTheme1ColorFrom) \
    X(floatingNotesTheme1ColorTo) X(floatingNotesTheme2ColorFrom) X(floatingNotesTheme2ColorTo) \
    X(floatingNotesTheme3ColorFrom) X(floatingNotesTheme3ColorTo) X(floatingNotesTheme4ColorFrom) \
    X(floatingNotesTheme4ColorTo) X(floatingNotesTheme5Background) X(floatingNotesTheme5Text) \
    X(terminalBlack) X(terminalRed) X(terminalGreen) X(terminalYellow) X(terminalBlue) \
    X(terminalMagenta) X(terminalCyan) X(terminalWhite) X(placeholderText) X(disabledText) \
    X(brandButtonBackground)

// A theme colour's name. Any text may be a name; names outside the catalogue miss when resolved.
// Coded as {"rawValue": "<name>"}, never as a bare string.
struct ThemeColorName
{
    QString rawValue;

    friend bool operator==(const ThemeColorName &, const ThemeColorName &) = default;

    static ThemeColorName decode(const json::Decoder &decoder);
    QJsonValue encode() const;

#define MURVANE_DECLARE_COLOR_NAME(name) static const ThemeColorName name;
    MURVANE_BASE_COLOR_NAMES(MURVANE_DECLARE_COLOR_NAME)
    MURVANE_PAIR_COLOR_NAMES(MURVANE_DECLARE_COLOR_NAME)
#undef MURVANE_DECLARE_COLOR_NAME
};

inline size_t qHash(const ThemeColorName &name, size_t seed = 0) { return qHash(name.rawValue, seed); }

using ThemeColorTable = QHash<ThemeColorName, QColor>;

// A theme colour or a fixed colour, for components that take either.
using ThemeColorNameOrColor = std::variant<ThemeColorName, QColor>;

// Names a theme asset; no values are defined.
struct ThemeAssetName
{
    QString rawValue;
    friend bool operator==(const ThemeAssetName &, const ThemeAssetName &) = default;
};

// The material of a blurred background per appearance, with optional variants for the
// reduce-transparency option. Materials are the caller's own numbers (the desktop has no
// materials of its own).
struct ThemeBlurMaterialStyle
{
    int lightAppearance = 0;
    int darkAppearance = 0;
    std::optional<int> lightAppearanceReducedTransparency;
    std::optional<int> darkAppearanceReducedTransparency;

    // The material for an appearance and the reduce-transparency option.
    int material(bool dark, bool reduceTransparency) const
    {
        if (dark)
            return reduceTransparency ? darkAppearanceReducedTransparency.value_or(darkAppearance) : darkAppearance;
        return reduceTransparency ? lightAppearanceReducedTransparency.value_or(lightAppearance) : lightAppearance;
    }

    friend bool operator==(const ThemeBlurMaterialStyle &, const ThemeBlurMaterialStyle &) = default;
};

namespace ThemeColors {
// The eight appearance-independent colours of the base theme.
ThemeColorTable baseColors();
// The light and the dark column of the pair table (92 names each).
ThemeColorTable lightColors();
ThemeColorTable darkColors();
// The dark theme's increased-contrast replacements of the secondary, tertiary and quaternary text.
ThemeColorTable darkContrastColors();
// The colour a name that no theme defines is drawn with: a bright cyan (hue 0.49, saturation 0.74,
// brightness 0.99).
const QColor &fallbackColor();
} // namespace ThemeColors

} // namespace murvane
