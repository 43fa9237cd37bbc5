// The colour vocabulary: semantic colour tokens, the built-in dark and light palettes, their
// registry, and fixed named colours with hex constructors.
#pragma once

#include "MurvanePlatform/Json/EnumTable.h"

#include <QColor>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace murvane {

namespace json {
class Decoder;
}

enum class ColorToken {
    bg,
    surface,
    surfaceSecondary,
    surfaceHover,
    surfaceSelected,
    surfaceOverlay,
    border,
    borderSubtle,
    text,
    textMuted,
    textTertiary,
    textInverse,
    accent,
    focusRing,
    danger,
    warning,
    success,
};

MURVANE_ENUM_TABLE(ColorToken, {ColorToken::bg, "bg"}, {ColorToken::surface, "surface"},
                   {ColorToken::surfaceSecondary, "surfaceSecondary"}, {ColorToken::surfaceHover, "surfaceHover"},
                   {ColorToken::surfaceSelected, "surfaceSelected"}, {ColorToken::surfaceOverlay, "surfaceOverlay"},
                   {ColorToken::border, "border"}, {ColorToken::borderSubtle, "borderSubtle"},
                   {ColorToken::text, "text"}, {ColorToken::textMuted, "textMuted"},
                   {ColorToken::textTertiary, "textTertiary"}, {ColorToken::textInverse, "textInverse"},
                   {ColorToken::accent, "accent"}, {ColorToken::focusRing, "focusRing"}, {ColorToken::danger, "danger"},
                   {ColorToken::warning, "warning"}, {ColorToken::success, "success"})

// The case name ("surfaceHover").
QString rawValue(ColorToken token);
// An exact, case-sensitive case name, else nothing.
std::optional<ColorToken> colorTokenFromRaw(const QString &raw);
const std::array<ColorToken, 17> &allColorTokens();
inline size_t qHash(ColorToken token, size_t seed = 0)
{
    return ::qHash(int(token), seed);
}

// Coded as its raw string.
struct ColorTokenCoding
{
    static ColorToken decode(const json::Decoder &decoder);
    static QJsonValue encode(ColorToken token) { return rawValue(token); }
};

struct ColorPalette
{
    struct TokenValue
    {
        quint32 hex = 0; // 0xRRGGBB, sRGB
        double alpha = 1.0;
        friend bool operator==(const TokenValue &, const TokenValue &) = default;
    };

    enum class Appearance { dark, light };

    QString id; // "graphite"
    QString name; // "Graphite"
    Appearance appearance = Appearance::dark;
    QHash<ColorToken, TokenValue> tokens;

    // The token's value; opaque black when the palette has none.
    TokenValue tokenValue(ColorToken token) const;

    friend bool operator==(const ColorPalette &, const ColorPalette &) = default;
};

MURVANE_ENUM_TABLE(ColorPalette::Appearance, {ColorPalette::Appearance::dark, "dark"},
                   {ColorPalette::Appearance::light, "light"})

// "dark" and "light".
QString rawValue(ColorPalette::Appearance appearance);
std::optional<ColorPalette::Appearance> appearanceFromRaw(const QString &raw);

// Coded as its raw string; any other text fails to decode.
struct AppearanceCoding
{
    static ColorPalette::Appearance decode(const json::Decoder &decoder);
    static QJsonValue encode(ColorPalette::Appearance appearance) { return rawValue(appearance); }
};

namespace PaletteRegistry {
inline const QString defaultDarkID = QStringLiteral("graphite");
inline const QString defaultLightID = QStringLiteral("paper");
// graphite, basalt, umber, onyx.
const QList<ColorPalette> &darkPalettes();
// paper, limestone, vellum, alabaster.
const QList<ColorPalette> &lightPalettes();
// The dark palettes, then the light ones.
const QList<ColorPalette> &allPalettes();
// The first palette with exactly this id.
std::optional<ColorPalette> palette(const QString &id);
ColorPalette defaultDark();
ColorPalette defaultLight();
} // namespace PaletteRegistry

namespace NSColor {
// "#" (optional) and a signed base-16 integer; its lowest 24 bits as an opaque sRGB colour.
// Nothing for an empty rest, another character or a value beyond 64 bits.
std::optional<QColor> fromHexString(const QString &hexString);
} // namespace NSColor

// The UI colours (SwiftUI Color) are platform colours too.
namespace Color {
// An sRGB colour from 0xRRGGBB (bits above 24 ignored) and an opacity.
QColor fromHex(quint32 hex, double opacity = 1.0);
std::optional<QColor> fromHexString(const QString &hexString);

namespace Murvane {
#define MURVANE_COLOR_CONSTANTS(X) \
    X(mint, 0x6CFFC1) \
    X(yellow, 0xFFD60A) X(orange, 0xFF9F0A) X(indigo, 0x6361F2) X(pink, 0xFF4169) X(red, 0xFF453A) X(blue, 0x148EFF) \
            X(sky, 0x5AC8F5) X(teal, 0x66D4CF) X(gray, 0x98989D) X(purple, 0xBF5AF2) X(green, 0x32D74B) \
                    X(denim, 0x316BA9) X(heather, 0xCD56D2) X(grape, 0x522A7A) X(mauve, 0xAA697C) X(ink, 0x182125) \
                            X(frost, 0xFCFCFE) X(cloud, 0xF1F3F7) X(mist, 0xE4E8EF) X(charcoal, 0x292D35) \
                                    X(steel, 0x868990) X(slate, 0xA2A8B4) X(cobalt, 0x396ED6) X(brick, 0xC72E2B)
#define MURVANE_COLOR_DECLARE(name, hex) QColor name();
MURVANE_COLOR_CONSTANTS(MURVANE_COLOR_DECLARE)
#undef MURVANE_COLOR_DECLARE
} // namespace Murvane
} // namespace Color

} // namespace murvane
