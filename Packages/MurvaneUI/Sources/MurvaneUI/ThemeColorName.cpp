// The catalogue of theme colour names and the built-in colour tables.
#include "ThemeColorName.h"

#include "MurvanePlatform/Json/JsonCoding.h"

#include <QJsonObject>

namespace murvane {

// Each name is its own text: link expands to const ThemeColorName
// ThemeColorName::link{QStringLiteral("link")}. Renaming a catalogue entry therefore also changes
// the string that encode() writes, and data coded under the old name no longer matches.
#define MURVANE_DEFINE_COLOR_NAME(name) const ThemeColorName ThemeColorName::name{QStringLiteral(#name)};
// These constants are built during static initialisation, in no fixed order against the statics of
// other source files. The colour tables below use them as keys, so call the table functions only
// once that phase is over, not from another file's static initialiser.
MURVANE_BASE_COLOR_NAMES(MURVANE_DEFINE_COLOR_NAME)
MURVANE_PAIR_COLOR_NAMES(MURVANE_DEFINE_COLOR_NAME)
#undef MURVANE_DEFINE_COLOR_NAME

ThemeColorName ThemeColorName::decode(const json::Decoder &decoder)
{
    // The text is taken as it comes, with no check against the catalogue, so an unknown name
    // decodes normally and shows up only when a lookup finds no colour for it.
    return {decoder.required<QString>(QStringLiteral("rawValue"))};
}

QJsonValue ThemeColorName::encode() const
{
    // The key must stay the same as the one decode() asks for, or names stop surviving a round
    // trip.
    return QJsonObject{{QStringLiteral("rawValue"), rawValue}};
}

namespace ThemeColors {

namespace {

// Splits 0xRRGGBB into channels from 0 to 1: 0xE91F1F gives 233/255, 31/255 and 31/255, about
// 0.91, 0.12 and 0.12. Bits above the low 24 are masked away, so opacity has to come through
// alpha, which must lie in 0 to 1 because Qt returns an invalid colour otherwise.
QColor hex(quint32 rgb, double alpha = 1.0)
{
    return QColor::fromRgbF(float(((rgb >> 16) & 0xFF) / 255.0), float(((rgb >> 8) & 0xFF) / 255.0),
                            float((rgb & 0xFF) / 255.0), float(alpha));
}

// A grey from black (0) to white (1), not only white: white(0, 0.05) is black at 5% opacity, which
// slightly darkens whatever lies beneath.
QColor white(double level, double alpha)
{
    return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
}

// Works on its own copy and replaces the alpha instead of multiplying it, so a colour already at
// 0.5 given 0.5 stays at 0.5, not 0.25.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// The palette constants several rows share, so equal values stay equal.
namespace palette {
QColor paper() { return hex(0xF9F6F2); }
QColor sand() { return hex(0xEAE6E0); }
// Used in both columns, as is clay: tertiaryText is stone in light and clay in dark, while
// secondaryBorder is the reverse. Editing either one changes both themes. The base table's
// windowBorder writes out the same RGB itself and does not follow.
QColor stone() { return hex(0xBEB9AE); }
QColor soot() { return hex(0x1A1613); }
QColor coal() { return hex(0x26221E); }
QColor clay() { return hex(0xA89A88); }
QColor systemWhite() { return QColor(Qt::white); }
QColor systemBlack() { return QColor(Qt::black); }
// Black at zero alpha is still a valid colour, unlike a default-constructed QColor, so a lookup of
// clear yields something that can be painted.
QColor systemClear() { return QColor(0, 0, 0, 0); }
} // namespace palette

using namespace palette;

// name, light, dark; in catalogue order.
#define MURVANE_PAIR_COLOR_VALUES(X) \
    X(brand, hex(0xE91F1F), hex(0xFF6363)) \
    X(text, hex(0x2E2B26), hex(0xD6D2CF)) \
    X(secondaryText, hex(0x5F5B56), hex(0x928E8B)) \
    X(tertiaryText, stone(), clay()) \
    X(quaternaryText, sand(), coal()) \
    X(windowBackground, hex(0xFEFCF9, 0.9), hex(0x0D0A09, 0.85)) \
    X(toolbarBackground, withAlpha(paper(), 0.7), withAlpha(soot(), 0.7)) \
    X(preferencesHeaderBackground, withAlpha(paper(), 0.8), withAlpha(soot(), 0.8)) \
    X(toastHUDBackground, white(0, 0.05), white(0.5, 0.4)) \
    X(actionPanelBackgroundCatalina, white(0, 0.06), soot()) \
    X(actionPanelBackground, white(0, 0.1), white(1, 0.1)) \
    X(actionPanelBorder, white(0, 0.2), coal()) \
    X(actionPanelBackgroundRedesign, white(0, 0.15), withAlpha(soot(), 0.5)) \
    X(actionPanelBorderRedesign, white(0, 0.15), withAlpha(soot(), 0.5)) \
    X(controlBackground, white(0, 0.055), white(1, 0.055)) \
    X(controlBackgroundDisabled, white(0, 0.04), white(1, 0.04)) \
    X(controlBackgroundDestructive, hex(0xE91F1F, 0.15), hex(0xFF6363, 0.15)) \
    X(tooltipBackground, sand(), coal()) \
    X(innerPanelBackground, paper(), soot()) \
    X(listSelectionBackground, hex(0x3A6FD8), hex(0x3A6FD8)) \
    X(listSelectionBackgroundColored, hex(0x3A6FD8), hex(0x3A6FD8)) \
    X(listHoverBackground, white(0, 0.04), withAlpha(soot(), 0.5)) \
    X(listHighlightBackground, white(0, 0.06), white(1, 0.07)) \
    X(separator, paper(), soot()) \
    X(fieldBorder, white(0, 0.5), hex(0x77716B)) \
    X(fieldBorderFocus, white(0, 0.8), white(1, 0.8)) \
    X(fieldBackgroundDisabled, paper(), soot()) \
    X(secondaryBorder, clay(), stone()) \
    X(tokenBackground, white(0, 0.15), coal()) \
    X(tokenSelectedBorder, stone(), clay()) \
    X(successBackground, hex(0x90D2AA), hex(0x1E4D31)) \
    X(successForeground, hex(0x148A44), hex(0x65FFA3)) \
    X(errorRedText, hex(0xC41C1C), hex(0xFF6363)) \
    X(errorBackground, hex(0xFF6363, 0.4), hex(0x4D1E1E)) \
    X(errorForeground, hex(0xFF6363), hex(0xFF6363)) \
    X(switchOffStateBackground, sand(), coal()) \
    X(switchHighlightedOverlay, withAlpha(paper(), 0.5), withAlpha(soot(), 0.5)) \
    X(toastSuccessIndicator, hex(0x00C751), hex(0x65FFA3)) \
    X(toastFailureIndicator, hex(0xE91F1F), hex(0xFF6363)) \
    X(placeholderForeground, withAlpha(paper(), 0.5), withAlpha(soot(), 0.5)) \
    X(progressCircleBackground, paper(), coal()) \
    X(debugAppFlavor, hex(0xC75D07), hex(0xFFC531)) \
    X(stagingEnvironment, hex(0xB12424), hex(0xFF6363)) \
    X(comingSoonLabel, hex(0xE09119, 0.9), hex(0xFFBB56, 0.8)) \
    X(integrationLogoCircleBackground, systemWhite(), hex(0x333333)) \
    X(integrationPendingBackground, systemBlack(), systemWhite()) \
    X(integrationPendingForeground, systemWhite(), systemBlack()) \
    X(markdownSyntaxHeading, hex(0x2E2B26), hex(0xD6D2CF)) \
    X(markdownSyntaxText, hex(0x2E2B26), hex(0xD6D2CF)) \
    X(markdownSyntaxCode, hex(0x2E2B26), hex(0xD6D2CF)) \
    X(markdownSyntaxInlineCodeBackground, paper(), soot()) \
    X(supportGreen, hex(0x008D30), hex(0x59D499)) \
    X(supportGreenTransparent, hex(0x008D30, 0.15), hex(0x59D499, 0.15)) \
    X(supportBlue, hex(0x138AF2), hex(0x56C2FF)) \
    X(supportBlueTransparent, hex(0x138AF2, 0.15), hex(0x56C2FF, 0.15)) \
    X(supportYellow, hex(0xF8A300), hex(0xFFC531)) \
    X(supportYellowTransparent, hex(0xF8A300, 0.15), hex(0xFFC531, 0.15)) \
    X(supportOrange, hex(0xC75D07), hex(0xFF9217)) \
    X(supportOrangeTransparent, hex(0xC75D07, 0.15), hex(0xFF9217, 0.15)) \
    X(supportBrown, hex(0x714426), hex(0x9F6138)) \
    X(supportBrownTransparent, hex(0x714426, 0.15), hex(0x9F6138, 0.15)) \
    X(supportRed, hex(0xB12424), hex(0xFF6363)) \
    X(supportRedTransparent, hex(0xB12424, 0.15), hex(0xFF6363, 0.15)) \
    X(supportMagenta, hex(0x9A1B6E), hex(0xCF2F98)) \
    X(supportMagentaTransparent, hex(0x9A1B6E, 0.15), hex(0xCF2F98, 0.15)) \
    X(supportPurple, hex(0x6A3DEC), hex(0xA485FF)) \
    X(supportPurpleTransparent, hex(0x6A3DEC, 0.15), hex(0xA485FF, 0.15)) \
    X(richTextCodeBackground, paper(), soot()) \
    X(richTextQuoteBorder, stone(), clay()) \
    X(richTextDivider, paper(), soot()) \
    X(floatingNotesText, withAlpha(systemBlack(), 0.75), systemWhite()) \
    X(floatingNotesTheme1ColorFrom, hex(0xFF1C1C, 0.5), hex(0x9977FB, 0.7)) \
    X(floatingNotesTheme1ColorTo, hex(0xAA8DFF, 0.5), hex(0xDD3231, 0.7)) \
    X(floatingNotesTheme2ColorFrom, hex(0x1CFF69, 0.5), hex(0x56D381, 0.7)) \
    X(floatingNotesTheme2ColorTo, hex(0x3F52FF, 0.5), hex(0x1511C2, 0.7)) \
    X(floatingNotesTheme3ColorFrom, hex(0xFF6262, 0.5), hex(0xFEE45B, 0.7)) \
    X(floatingNotesTheme3ColorTo, hex(0xFFF068, 0.5), hex(0xCE3535, 0.7)) \
    X(floatingNotesTheme4ColorFrom, hex(0x65FF62, 0.5), hex(0xFFEF59, 0.7)) \
    X(floatingNotesTheme4ColorTo, hex(0xFFF068, 0.5), hex(0x28B959, 0.7)) \
    X(floatingNotesTheme5Background, hex(0xFF3131, 0.6), hex(0x631C1B, 0.6)) \
    X(floatingNotesTheme5Text, withAlpha(systemBlack(), 0.75), hex(0xFF6363)) \
    X(terminalBlack, hex(0x000000), hex(0x000000)) \
    X(terminalRed, hex(0xB12424), hex(0xFF6363)) \
    X(terminalGreen, hex(0x008D30), hex(0x59D499)) \
    X(terminalYellow, hex(0xF8A300), hex(0xFFC531)) \
    X(terminalBlue, hex(0x138AF2), hex(0x56C2FF)) \
    X(terminalMagenta, hex(0x9A1B6E), hex(0xCF2F98)) \
    X(terminalCyan, hex(0x3EB8BF), hex(0x52EEE5)) \
    X(terminalWhite, hex(0xFFFFFF), hex(0xFFFFFF)) \
    X(placeholderText, hex(0x625E58), hex(0x938E89)) \
    X(disabledText, hex(0x9C978F), hex(0x6E6964)) \
    X(brandButtonBackground, hex(0xE41E1E), hex(0xD42F2F))

} // namespace

// None of these names has a row in the pair table, so a theme that carries only a light or dark
// column gets them through its parent chain.
ThemeColorTable baseColors()
{
    return {
        {ThemeColorName::windowBorder, hex(0xBEB9AE, 0.4)},
        {ThemeColorName::link, hex(0x5685FF)},
        {ThemeColorName::internalAppFlavor, hex(0x5685FF)},
        {ThemeColorName::switchOnStateBackground, hex(0x5685FF)},
        {ThemeColorName::switchKnob, hex(0xFEFCF9)},
        {ThemeColorName::markdownSyntaxLink, hex(0x5685FF)},
        {ThemeColorName::clear, systemClear()},
        {ThemeColorName::iconText, hex(0xFEFCF9)},
    };
}

ThemeColorTable lightColors()
{
    ThemeColorTable table;
    // Matches the number of rows so the table does not rehash while filling. It is only a hint,
    // and a different row count still works.
    table.reserve(92);
#define MURVANE_LIGHT_ROW(name, light, dark) table.insert(ThemeColorName::name, light);
    // Each row becomes one insert and the dark argument is dropped unevaluated: brand inserts
    // hex(0xE91F1F). A row whose name is not declared in the catalogue fails to compile, but a
    // catalogue name without a row compiles and is simply absent from the table.
    MURVANE_PAIR_COLOR_VALUES(MURVANE_LIGHT_ROW)
#undef MURVANE_LIGHT_ROW
    return table;
}

ThemeColorTable darkColors()
{
    ThemeColorTable table;
    table.reserve(92);
#define MURVANE_DARK_ROW(name, light, dark) table.insert(ThemeColorName::name, dark);
    // The same rows with the other column kept, so both tables always hold the same names; brand
    // inserts hex(0xFF6363) here.
    MURVANE_PAIR_COLOR_VALUES(MURVANE_DARK_ROW)
#undef MURVANE_DARK_ROW
    return table;
}

// Holds only the names that change; for the others ThemeColor, given no contrast colour, keeps the
// normal one. Secondary text rises from 0x928E8B to the lighter 0xC2C2C2, while quaternary text
// goes from opaque coal to a translucent grey.
ThemeColorTable darkContrastColors()
{
    return {
        {ThemeColorName::secondaryText, hex(0xC2C2C2)},
        {ThemeColorName::tertiaryText, hex(0xA2A2A2)},
        {ThemeColorName::quaternaryText, hex(0x272727, 0.6)},
    };
}

const QColor &fallbackColor()
{
    // Built once on first use and kept until exit, so the returned reference can be held. Qt takes
    // the hue as a fraction of the circle: 0.49 is about 176 degrees, giving roughly RGB 66, 252,
    // 241. The colour stays in HSV form, and QColor's equality also compares the form, so it never
    // equals an RGB colour of the same look.
    static const QColor color = QColor::fromHsvF(0.49f, 0.74f, 0.99f, 1.0f);
    return color;
}

} // namespace ThemeColors

} // namespace murvane
