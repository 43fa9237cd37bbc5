// Colour tokens, the built-in palettes and fixed colours.
#include "MurvaneKit/ColorPalette.h"

#include "MurvaneExtensions/ColorCss.h"
#include "MurvanePlatform/Json/JsonCoding.h"

#include <QRegularExpression>

namespace murvane {

namespace colorPalette {

constexpr std::array<ColorToken, 17> kAllTokens = {
    ColorToken::bg,           ColorToken::surface,       ColorToken::surfaceSecondary, ColorToken::surfaceHover,
    ColorToken::surfaceSelected, ColorToken::surfaceOverlay, ColorToken::border,       ColorToken::borderSubtle,
    ColorToken::text,         ColorToken::textMuted,     ColorToken::textTertiary,     ColorToken::textInverse,
    ColorToken::accent,       ColorToken::focusRing,     ColorToken::danger,           ColorToken::warning,
    ColorToken::success,
};

// The fourteen own tokens of a palette, bg ... textInverse and accent; surfaceOverlay is surface at
// 0.95 and focusRing equals accent. Every text token reads at 4.5:1 at least on bg, surface and
// surfaceSecondary (textTertiary too, a step below textMuted), and textInverse on accent.
struct OwnTokens
{
    const char *id;
    const char *name;
    ColorPalette::Appearance appearance;
    quint32 bg, surface, surfaceSecondary, surfaceHover, surfaceSelected, border, borderSubtle, text, textMuted,
        textTertiary, textInverse, accent;
};

constexpr OwnTokens kPalettes[] = {
    {"graphite", "Graphite", ColorPalette::Appearance::dark, 0x0C0D0F, 0x131417, 0x101113, 0x191A1E, 0x202227, 0x23252A,
     0x1A1B1E, 0xDCDEE1, 0x90949A, 0x7E8288, 0xF2F4F7, 0x466BC2},
    {"basalt", "Basalt", ColorPalette::Appearance::dark, 0x0B0E10, 0x12161A, 0x0F1215, 0x181D21, 0x1F262A, 0x22292D,
     0x191E21, 0xD8DEDF, 0x8C9497, 0x7C8386, 0xEEF3F3, 0x3A7375},
    {"umber", "Umber", ColorPalette::Appearance::dark, 0x0E0C0A, 0x171512, 0x13110E, 0x1E1B17, 0x26221D, 0x2A251F,
     0x1C1916, 0xE0DBD5, 0x98918A, 0x87817A, 0xF7F2EC, 0x8F643A},
    {"onyx", "Onyx", ColorPalette::Appearance::dark, 0x0C0C0D, 0x141415, 0x101011, 0x1A1A1B, 0x212123, 0x242426,
     0x1A1A1C, 0xDDDDDE, 0x919193, 0x828284, 0xF4F4F5, 0x6A6F76},
    {"paper", "Paper", ColorPalette::Appearance::light, 0xFCFCFD, 0xF5F6F8, 0xEFF1F4, 0xE9EBEF, 0xE7E9ED, 0xDFE2E7,
     0xECEEF1, 0x2A2D33, 0x62666D, 0x696D74, 0xFFFFFF, 0x2B55B8},
    {"limestone", "Limestone", ColorPalette::Appearance::light, 0xFBFCFC, 0xF3F6F6, 0xEDF1F1, 0xE7ECEC, 0xE3E9EA,
     0xDBE1E1, 0xEAEFEF, 0x26302F, 0x5C6666, 0x656E6E, 0xFFFFFF, 0x1E6068},
    {"vellum", "Vellum", ColorPalette::Appearance::light, 0xFDFCFA, 0xF7F5F1, 0xF1EEE8, 0xEDE9E2, 0xEBE6DE, 0xE2DCD3,
     0xEFEBE5, 0x302B25, 0x67615A, 0x716B63, 0xFFFFFF, 0x7C5324},
    {"alabaster", "Alabaster", ColorPalette::Appearance::light, 0xFCFCFC, 0xF5F5F5, 0xF0F0F0, 0xEAEAEA, 0xE8E8E8,
     0xDEDEDE, 0xEBEBEB, 0x2A2A2B, 0x626264, 0x6C6C6E, 0xFFFFFF, 0x585D63},
};

// The status tokens that all palettes of one appearance share.
QHash<ColorToken, ColorPalette::TokenValue> statusTokens(ColorPalette::Appearance appearance)
{
    if (appearance == ColorPalette::Appearance::dark)
        return {{ColorToken::danger, {0xD96058, 1.0}}, {ColorToken::warning, {0xC89235, 1.0}}, {ColorToken::success, {0x4A9C74, 1.0}}};
    return {{ColorToken::danger, {0xB33A33, 1.0}}, {ColorToken::warning, {0x8A5A0A, 1.0}}, {ColorToken::success, {0x14683F, 1.0}}};
}

ColorPalette build(const OwnTokens &own)
{
    ColorPalette palette{QString::fromLatin1(own.id), QString::fromLatin1(own.name), own.appearance, statusTokens(own.appearance)};
    const std::pair<ColorToken, ColorPalette::TokenValue> values[] = {
        {ColorToken::bg, {own.bg, 1.0}},
        {ColorToken::surface, {own.surface, 1.0}},
        {ColorToken::surfaceSecondary, {own.surfaceSecondary, 1.0}},
        {ColorToken::surfaceHover, {own.surfaceHover, 1.0}},
        {ColorToken::surfaceSelected, {own.surfaceSelected, 1.0}},
        {ColorToken::surfaceOverlay, {own.surface, 0.95}},
        {ColorToken::border, {own.border, 1.0}},
        {ColorToken::borderSubtle, {own.borderSubtle, 1.0}},
        {ColorToken::text, {own.text, 1.0}},
        {ColorToken::textMuted, {own.textMuted, 1.0}},
        {ColorToken::textTertiary, {own.textTertiary, 1.0}},
        {ColorToken::textInverse, {own.textInverse, 1.0}},
        {ColorToken::accent, {own.accent, 1.0}},
        {ColorToken::focusRing, {own.accent, 1.0}},
    };
    for (const auto &[token, value] : values)
        palette.tokens.insert(token, value);
    return palette;
}

QList<ColorPalette> palettesOf(ColorPalette::Appearance appearance)
{
    QList<ColorPalette> palettes;
    for (const OwnTokens &own : kPalettes) {
        if (own.appearance == appearance)
            palettes.append(build(own));
    }
    return palettes;
}

} // namespace colorPalette

QString rawValue(ColorToken token)
{
    return murvane::rawValue<ColorToken>(token);
}

std::optional<ColorToken> colorTokenFromRaw(const QString &raw)
{
    return fromRaw<ColorToken>(raw);
}

const std::array<ColorToken, 17> &allColorTokens()
{
    return colorPalette::kAllTokens;
}

ColorToken ColorTokenCoding::decode(const json::Decoder &decoder)
{
    const QString raw = decoder.decode<QString>();
    if (auto token = colorTokenFromRaw(raw))
        return *token;
    decoder.throwDataCorrupted(QStringLiteral("Cannot initialize ColorToken from invalid String value %1").arg(raw));
}

ColorPalette::Appearance AppearanceCoding::decode(const json::Decoder &decoder)
{
    const QString raw = decoder.decode<QString>();
    if (auto appearance = appearanceFromRaw(raw))
        return *appearance;
    decoder.throwDataCorrupted(QStringLiteral("Cannot initialize Appearance from invalid String value %1").arg(raw));
}

QString rawValue(ColorPalette::Appearance appearance)
{
    return murvane::rawValue<ColorPalette::Appearance>(appearance);
}

std::optional<ColorPalette::Appearance> appearanceFromRaw(const QString &raw)
{
    return fromRaw<ColorPalette::Appearance>(raw);
}

ColorPalette::TokenValue ColorPalette::tokenValue(ColorToken token) const
{
    return tokens.value(token, TokenValue{0x000000, 1.0});
}

namespace PaletteRegistry {

const QList<ColorPalette> &darkPalettes()
{
    static const QList<ColorPalette> palettes = colorPalette::palettesOf(ColorPalette::Appearance::dark);
    return palettes;
}

const QList<ColorPalette> &lightPalettes()
{
    static const QList<ColorPalette> palettes = colorPalette::palettesOf(ColorPalette::Appearance::light);
    return palettes;
}

const QList<ColorPalette> &allPalettes()
{
    static const QList<ColorPalette> palettes = darkPalettes() + lightPalettes();
    return palettes;
}

std::optional<ColorPalette> palette(const QString &id)
{
    for (const ColorPalette &candidate : allPalettes()) {
        if (candidate.id == id)
            return candidate;
    }
    return std::nullopt;
}

ColorPalette defaultDark()
{
    return palette(defaultDarkID).value_or(darkPalettes().first());
}

ColorPalette defaultLight()
{
    return palette(defaultLightID).value_or(lightPalettes().first());
}

} // namespace PaletteRegistry

namespace NSColor {

std::optional<QColor> fromHexString(const QString &hexString)
{
    // Anchored at the very end: "$" alone would also accept a trailing line feed ("FFF\n").
    static const QRegularExpression signedHex(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9a-fA-F]+")));
    const QString rest = hexString.startsWith(QLatin1Char('#')) ? hexString.mid(1) : hexString;
    if (!signedHex.match(rest).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = rest.toLongLong(&ok, 16);
    if (!ok)
        return std::nullopt;
    return fromHex(quint32(quint64(value) & 0xFFFFFF));
}

} // namespace NSColor

namespace Color {

QColor fromHex(quint32 hex, double opacity)
{
    return NSColor::fromHex(hex & 0xFFFFFF, opacity);
}

std::optional<QColor> fromHexString(const QString &hexString)
{
    return NSColor::fromHexString(hexString);
}

namespace Murvane {
#define MURVANE_COLOR_DEFINE(name, hex) \
    QColor name() { return fromHex(hex); }
MURVANE_COLOR_CONSTANTS(MURVANE_COLOR_DEFINE)
#undef MURVANE_COLOR_DEFINE
} // namespace Murvane

} // namespace Color

} // namespace murvane
