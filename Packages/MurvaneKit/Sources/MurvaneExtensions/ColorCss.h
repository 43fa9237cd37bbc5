// Colours read and written in the notations of CSS: a detector for hex, rgb(a), hsl(a) and keyword
// colours, the named-colour table, printers, constructors and the fixed named colours.
//
//   std::optional<QColor> tint = NSColor::fromString(text);      // nothing for text that is no colour
//   QString wire = NSColor::hexStringWithAlpha(color);           // "#RRGGBBAA", how colours travel
#pragma once

#include <QColor>
#include <QFlags>
#include <QHash>
#include <QString>

#include <optional>

namespace murvane {

enum class ColorDetectionOption {
    // Hex colours must begin with "#" and a keyword must be the whole text, in lower case.
    strict = 1,
};
Q_DECLARE_FLAGS(ColorDetectionOptions, ColorDetectionOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(ColorDetectionOptions)

// Whether the detector finds a colour in the text.
bool isColor(const QString &string, ColorDetectionOptions options = {});

// Additions to the platform colour (QColor). Components outside 0...1 (rgb(300, 0, 0)) are kept
// as extended-range components; alpha is always 0...1.
namespace NSColor {

// The colour that the detector finds in the text (trimmed first), or nothing.
std::optional<QColor> fromString(const QString &string, ColorDetectionOptions options = {});

// "#RRGGBB" and "#RRGGBBAA" in upper-case hex; channels are rounded from component × 255 and kept
// within 00...FF, so the text always has six or eight digits.
QString hexString(const QColor &color);
QString hexStringWithAlpha(const QColor &color);
// Reads back what hexString and hexStringWithAlpha write: "#" and six or eight hex digits (either
// case), "#RRGGBB" opaque; nothing for any other text.
std::optional<QColor> fromHexStringWithAlpha(const QString &text);
// The same as hexStringWithAlpha after conversion to device RGB; nothing for an invalid colour.
std::optional<QString> deviceRGBHexString(const QColor &color);
// "rgba(255, 0, 0, 1)", "rgba(100%, 0%, 0%, 0.5)", "hsl(0deg, 100%, 50%)", "hsl(0deg, 100%, 50%, 0.5)".
QString rgbaString(const QColor &color);
QString rgbaPercentString(const QColor &color);
QString hslString(const QColor &color);
QString hslaString(const QColor &color);
// "NSColor(red: 1, green: 0.5, blue: 0.25, alpha: 1)" and the UIColor form.
QString appKitInitializerText(const QColor &color);
QString uiKitInitializerText(const QColor &color);
QColor withAlphaMultiplied(const QColor &color, double factor);

// sRGB colours from 0xRRGGBB (bits above 24 ignored) with alpha 0...1 or 0...255, from bytes
// (not clamped), and from hue in degrees with saturation and lightness in percent (not clamped).
QColor fromHex(quint32 hex, double alpha = 1.0);
QColor fromHexAlpha255(quint32 hex, quint32 alpha255);
QColor fromRGB255(int red255, int green255, int blue255, double alpha = 1.0);
QColor fromHSL(double hue, double saturation, double lightness, double alpha = 1.0);

// The colour with RGB components: itself when it has them, converted otherwise; nothing for an
// invalid colour.
std::optional<QColor> rgbComponentColor(const QColor &color);
bool isOpaqueBlack(const QColor &color);
double hslSaturation(const QColor &color);
double hslLightness(const QColor &color);

namespace Murvane {

// The CSS named colours (both "gray" and "grey" spellings), "transparent", and "fillersColor",
// "fillersVibrant", "grammarWrong" and "pronunciation"; keys are case-sensitive.
const QHash<QString, QColor> &namedColors();

#define MURVANE_NSCOLOR_HUES(X) \
    X(yellow, 0xFFD60A) \
    X(orange, 0xFF9F0A) \
    X(indigo, 0x6361F2) \
    X(berry, 0x9A1B6E) \
    X(pink, 0xFF4169) \
    X(red, 0xFF453A) \
    X(blue, 0x148EFF) \
    X(sky, 0x5AC8F5) \
    X(teal, 0x66D4CF) \
    X(gray, 0x98989D) \
    X(purple, 0xBF5AF2) \
    X(green, 0x32D74B)

// One constant per CSS named colour, except the names that are hues above or their short forms.
#define MURVANE_NSCOLOR_CSS(X) \
    X(aliceblue, 0xF0F8FF) \
    X(antiquewhite, 0xFAEBD7) \
    X(aquamarine, 0x7FFFD4) \
    X(azure, 0xF0FFFF) \
    X(beige, 0xF5F5DC) \
    X(bisque, 0xFFE4C4) \
    X(blanchedalmond, 0xFFEBCD) \
    X(blueviolet, 0x8A2BE2) \
    X(burlywood, 0xDEB887) \
    X(cadetblue, 0x5F9EA0) \
    X(chartreuse, 0x7FFF00) \
    X(chocolate, 0xD2691E) \
    X(coral, 0xFF7F50) \
    X(cornflowerblue, 0x6495ED) \
    X(cornsilk, 0xFFF8DC) \
    X(crimson, 0xDC143C) \
    X(cyan, 0x00FFFF) \
    X(darkblue, 0x00008B) \
    X(darkcyan, 0x008B8B) \
    X(darkgoldenrod, 0xB8860B) \
    X(darkgray, 0xA9A9A9) \
    X(darkgreen, 0x006400) \
    X(darkkhaki, 0xBDB76B) \
    X(darkmagenta, 0x8B008B) \
    X(darkolivegreen, 0x556B2F) \
    X(darkorange, 0xFF8C00) \
    X(darkorchid, 0x9932CC) \
    X(darkred, 0x8B0000) \
    X(darksalmon, 0xE9967A) \
    X(darkseagreen, 0x8FBC8F) \
    X(darkslateblue, 0x483D8B) \
    X(darkslategray, 0x2F4F4F) \
    X(darkturquoise, 0x00CED1) \
    X(darkviolet, 0x9400D3) \
    X(deeppink, 0xFF1493) \
    X(deepskyblue, 0x00BFFF) \
    X(dimgray, 0x696969) \
    X(dodgerblue, 0x1E90FF) \
    X(firebrick, 0xB22222) \
    X(floralwhite, 0xFFFAF0) \
    X(forestgreen, 0x228B22) \
    X(gainsboro, 0xDCDCDC) \
    X(ghostwhite, 0xF8F8FF) \
    X(gold, 0xFFD700) \
    X(goldenrod, 0xDAA520) \
    X(greenyellow, 0xADFF2F) \
    X(honeydew, 0xF0FFF0) \
    X(hotpink, 0xFF69B4) \
    X(indianred, 0xCD5C5C) \
    X(ivory, 0xFFFFF0) \
    X(khaki, 0xF0E68C) \
    X(lavender, 0xE6E6FA) \
    X(lavenderblush, 0xFFF0F5) \
    X(lawngreen, 0x7CFC00) \
    X(lemonchiffon, 0xFFFACD) \
    X(lightblue, 0xADD8E6) \
    X(lightcoral, 0xF08080) \
    X(lightcyan, 0xE0FFFF) \
    X(lightgoldenrodyellow, 0xFAFAD2) \
    X(lightgray, 0xD3D3D3) \
    X(lightgreen, 0x90EE90) \
    X(lightpink, 0xFFB6C1) \
    X(lightsalmon, 0xFFA07A) \
    X(lightseagreen, 0x20B2AA) \
    X(lightskyblue, 0x87CEFA) \
    X(lightslategray, 0x778899) \
    X(lightsteelblue, 0xB0C4DE) \
    X(lightyellow, 0xFFFFE0) \
    X(limegreen, 0x32CD32) \
    X(linen, 0xFAF0E6) \
    X(mediumaquamarine, 0x66CDAA) \
    X(mediumblue, 0x0000CD) \
    X(mediumorchid, 0xBA55D3) \
    X(mediumpurple, 0x9370DB) \
    X(mediumseagreen, 0x3CB371) \
    X(mediumslateblue, 0x7B68EE) \
    X(mediumspringgreen, 0x00FA9A) \
    X(mediumturquoise, 0x48D1CC) \
    X(mediumvioletred, 0xC71585) \
    X(midnightblue, 0x191970) \
    X(mintcream, 0xF5FFFA) \
    X(mistyrose, 0xFFE4E1) \
    X(moccasin, 0xFFE4B5) \
    X(navajowhite, 0xFFDEAD) \
    X(oldlace, 0xFDF5E6) \
    X(olivedrab, 0x6B8E23) \
    X(orangered, 0xFF4500) \
    X(orchid, 0xDA70D6) \
    X(palegoldenrod, 0xEEE8AA) \
    X(palegreen, 0x98FB98) \
    X(paleturquoise, 0xAFEEEE) \
    X(palevioletred, 0xDB7093) \
    X(papayawhip, 0xFFEFD5) \
    X(peachpuff, 0xFFDAB9) \
    X(peru, 0xCD853F) \
    X(plum, 0xDDA0DD) \
    X(powderblue, 0xB0E0E6) \
    X(rebeccapurple, 0x663399) \
    X(rosybrown, 0xBC8F8F) \
    X(royalblue, 0x4169E1) \
    X(saddlebrown, 0x8B4513) \
    X(salmon, 0xFA8072) \
    X(sandybrown, 0xF4A460) \
    X(seagreen, 0x2E8B57) \
    X(seashell, 0xFFF5EE) \
    X(sienna, 0xA0522D) \
    X(skyblue, 0x87CEEB) \
    X(slateblue, 0x6A5ACD) \
    X(slategray, 0x708090) \
    X(snow, 0xFFFAFA) \
    X(springgreen, 0x00FF7F) \
    X(steelblue, 0x4682B4) \
    X(tan, 0xD2B48C) \
    X(thistle, 0xD8BFD8) \
    X(tomato, 0xFF6347) \
    X(turquoise, 0x40E0D0) \
    X(violet, 0xEE82EE) \
    X(wheat, 0xF5DEB3) \
    X(whitesmoke, 0xF5F5F5) \
    X(yellowgreen, 0x9ACD32)

#define MURVANE_NSCOLOR_DECLARE(name, hex) QColor name();
MURVANE_NSCOLOR_HUES(MURVANE_NSCOLOR_DECLARE)
MURVANE_NSCOLOR_CSS(MURVANE_NSCOLOR_DECLARE)
#undef MURVANE_NSCOLOR_DECLARE

} // namespace Murvane
} // namespace NSColor
} // namespace murvane
