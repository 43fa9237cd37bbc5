// Colour tokens, palettes, hex strings and the contrast-adjusted colours.
#include "MurvaneKit/ColorPalette.h"
#include "MurvaneKit/DynamicColor.h"

#include "MurvaneExtensions/ColorCss.h"
#include "MurvanePlatform/Appearance/AppearanceService.h"
#include "MurvanePlatform/Fakes/FakeAppearanceService.h"
#include "MurvanePlatform/Json/JsonCoding.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace murvane;

namespace {

std::string hexOf(const QColor &color)
{
    return NSColor::hexString(color).toStdString();
}

TEST(ColorToken, RawValuesAreTheExactCaseNames)
{
    EXPECT_EQ(allColorTokens().size(), 17u);
    EXPECT_EQ(rawValue(ColorToken::surfaceHover), QStringLiteral("surfaceHover"));
    for (ColorToken token : allColorTokens())
        EXPECT_EQ(colorTokenFromRaw(rawValue(token)), token);
    EXPECT_EQ(colorTokenFromRaw("SurfaceHover"), std::nullopt);
    EXPECT_EQ(colorTokenFromRaw(""), std::nullopt);
    EXPECT_EQ(colorTokenFromRaw("surfaceHover "), std::nullopt);

    EXPECT_EQ(ColorTokenCoding::encode(ColorToken::textMuted), QJsonValue("textMuted"));
    EXPECT_EQ(ColorTokenCoding::decode(json::Decoder(QJsonValue("danger"))), ColorToken::danger);
    EXPECT_THROW(ColorTokenCoding::decode(json::Decoder(QJsonValue("Danger"))), json::DecodingError);

    EXPECT_EQ(appearanceFromRaw("dark"), ColorPalette::Appearance::dark);
    EXPECT_EQ(appearanceFromRaw("Light"), std::nullopt);
    EXPECT_EQ(rawValue(ColorPalette::Appearance::light), QStringLiteral("light"));
    EXPECT_EQ(AppearanceCoding::encode(ColorPalette::Appearance::dark), QJsonValue("dark"));
    EXPECT_EQ(AppearanceCoding::decode(json::Decoder(QJsonValue("light"))), ColorPalette::Appearance::light);
    EXPECT_THROW(AppearanceCoding::decode(json::Decoder(QJsonValue("Dark"))), json::DecodingError);
    EXPECT_THROW(AppearanceCoding::decode(json::Decoder(QJsonValue(1))), json::DecodingError);
}

TEST(PaletteRegistry, ListsAndFindsTheBuiltInPalettes)
{
    QStringList ids;
    for (const ColorPalette &palette : PaletteRegistry::allPalettes())
        ids.append(palette.id);
    EXPECT_EQ(ids, (QStringList{"graphite", "basalt", "umber", "onyx", "paper", "limestone", "vellum", "alabaster"}));
    EXPECT_EQ(PaletteRegistry::palette("Graphite"), std::nullopt);
    EXPECT_EQ(PaletteRegistry::palette("onyx")->name, QStringLiteral("Onyx"));
    EXPECT_EQ(PaletteRegistry::palette("onyx")->appearance, ColorPalette::Appearance::dark);
    EXPECT_EQ(PaletteRegistry::defaultDark().id, QStringLiteral("graphite"));
    EXPECT_EQ(PaletteRegistry::defaultLight().id, QStringLiteral("paper"));

    const auto basalt = PaletteRegistry::palette("basalt");
    EXPECT_EQ(basalt->tokenValue(ColorToken::accent), (ColorPalette::TokenValue{0x3A7375, 1.0}));
    EXPECT_EQ(PaletteRegistry::palette("vellum")->tokenValue(ColorToken::surfaceOverlay),
              (ColorPalette::TokenValue{0xF7F5F1, 0.95}));
    EXPECT_EQ(ColorPalette{}.tokenValue(ColorToken::text), (ColorPalette::TokenValue{0x000000, 1.0}));

    for (const ColorPalette &palette : PaletteRegistry::allPalettes()) {
        EXPECT_EQ(palette.tokens.size(), 17) << palette.id.toStdString();
        EXPECT_EQ(palette.tokenValue(ColorToken::focusRing), palette.tokenValue(ColorToken::accent));
        const ColorPalette &first = palette.appearance == ColorPalette::Appearance::dark ? PaletteRegistry::darkPalettes().first()
                                                                                        : PaletteRegistry::lightPalettes().first();
        for (ColorToken status : {ColorToken::danger, ColorToken::warning, ColorToken::success})
            EXPECT_EQ(palette.tokenValue(status), first.tokenValue(status));
    }
    EXPECT_EQ(PaletteRegistry::palette("paper")->tokenValue(ColorToken::danger).hex, 0xB33A33u);
    EXPECT_NE(PaletteRegistry::palette("paper"), PaletteRegistry::palette("alabaster"));
}

TEST(HexStringColor, ReadsSignedHexIntegersWithoutShorthand)
{
    const std::pair<const char *, const char *> cases[] = {
        {"#1E90FF", "#1E90FF"}, {"1E90FF", "#1E90FF"}, {"1e90ff", "#1E90FF"}, {"FFF", "#000FFF"},
        {"#801E90FF", "#1E90FF"}, {"+ff", "#0000FF"},   {"-1", "#FFFFFF"},
        {"#", nullptr},         {"", nullptr},          {"#GG0000", nullptr}, {"0x1E90FF", nullptr},
        {"##1E90FF", nullptr},  {" 1E90FF", nullptr},   {"1FFFFFFFFFFFFFFFF", nullptr}, {"+", nullptr},
        {"FFF\n", nullptr},     {"#1E90FF\r\n", nullptr}, {"1E90FF ", nullptr},
    };
    for (const auto &[text, expected] : cases) {
        const auto color = NSColor::fromHexString(QString::fromLatin1(text));
        if (!expected) {
            EXPECT_FALSE(color) << text;
            continue;
        }
        ASSERT_TRUE(color) << text;
        EXPECT_EQ(hexOf(*color), expected) << text;
        EXPECT_EQ(color->alphaF(), 1.0f);
        EXPECT_EQ(Color::fromHexString(QString::fromLatin1(text)), color);
    }
    EXPECT_EQ(hexOf(Color::fromHex(0xFF123456)), "#123456");
    EXPECT_NEAR(Color::fromHex(0x123456, 0.3).alphaF(), 0.3, 1e-4);
    EXPECT_EQ(hexOf(Color::Murvane::mint()), "#6CFFC1");
    EXPECT_EQ(hexOf(Color::Murvane::brick()), "#C72E2B");
    EXPECT_EQ(Color::Murvane::teal(), NSColor::Murvane::teal());
}

// Every text token of every palette reads at 4.5:1 over the backgrounds texts are set on, the hint
// colour too; the label colour reads on the accent; the status colours read as texts.
TEST(PaletteRegistry, EveryTextReadsOverItsBackgrounds)
{
    const auto ratio = [](const ColorPalette &palette, ColorToken ink, ColorToken behind) {
        const auto colour = [&](ColorToken token) { return NSColor::fromHex(palette.tokenValue(token).hex); };
        const double a = relativeLuminance(colour(ink)), b = relativeLuminance(colour(behind));
        return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
    };
    for (const ColorPalette &palette : PaletteRegistry::allPalettes()) {
        SCOPED_TRACE(palette.id.toStdString());
        for (ColorToken ink : {ColorToken::text, ColorToken::textMuted, ColorToken::textTertiary, ColorToken::danger,
                               ColorToken::warning, ColorToken::success})
            for (ColorToken behind : {ColorToken::bg, ColorToken::surface, ColorToken::surfaceSecondary})
                EXPECT_GE(ratio(palette, ink, behind), 4.5) << rawValue(ink).toStdString() << " on "
                                                            << rawValue(behind).toStdString();
        EXPECT_GE(ratio(palette, ColorToken::textInverse, ColorToken::accent), 4.5) << "textInverse on accent";
        // The hint stays a step below the muted text.
        EXPECT_LT(ratio(palette, ColorToken::textTertiary, ColorToken::bg), ratio(palette, ColorToken::textMuted, ColorToken::bg));
    }
}

class ContrastAdjusted : public testing::Test
{
protected:
    void setDark(bool dark) { appearance.setDark(dark); }
    std::string adjusted(quint32 hex) { return hexOf(contrastAdjusted(NSColor::fromHex(hex))->wrappedColor()); }

    FakeAppearanceService appearance;
    ScopedAppearance scoped{appearance};
};

TEST_F(ContrastAdjusted, KeepsReadableColoursAndReplacesTheOthersByTheNearestAccent)
{
    setDark(false);
    EXPECT_EQ(adjusted(0xFFFFFF), "#70777D");
    EXPECT_EQ(adjusted(0x000000), "#000000");
    EXPECT_EQ(adjusted(0x56C2FF), "#138AF2");
    EXPECT_EQ(adjusted(0xFFC531), "#F8A300");
    EXPECT_EQ(adjusted(0xFF6363), "#D72A2A");

    setDark(true);
    EXPECT_EQ(adjusted(0x000000), "#4E575F");
    EXPECT_EQ(adjusted(0xFFFFFF), "#FFFFFF");
    EXPECT_EQ(adjusted(0xD72A2A), "#D72A2A");
    EXPECT_EQ(adjusted(0x6A3DEC), "#6A3DEC");
    EXPECT_EQ(adjusted(0x90420F), "#884112");
    EXPECT_EQ(adjusted(0x404549), "#4E575F");

    EXPECT_NEAR(relativeLuminance(NSColor::fromHex(0xFFFFFF)), 1.0, 1e-6);
    EXPECT_EQ(relativeLuminance(QColor()), 0.0);
    EXPECT_EQ(colorDistance(QColor(), NSColor::fromHex(0xFFFFFF)), 0.0);
}

TEST_F(ContrastAdjusted, FollowsTheAppearanceAtEachQuery)
{
    setDark(false);
    const auto color = contrastAdjusted(NSColor::fromHex(0xFFFFFF));
    EXPECT_EQ(hexOf(color->wrappedColor()), "#70777D");
    EXPECT_EQ(hexOf(color->wrappedColor()), "#70777D"); // a cache hit gives the same colour
    setDark(true);
    EXPECT_EQ(hexOf(*color), "#FFFFFF");
    EXPECT_EQ(DynamicColor::currentAccentColors(), DynamicColor::darkAccentColors());
    EXPECT_EQ(ThemedColor::neutralGray().current().alpha(), 255);
    setDark(false);
    EXPECT_EQ(DynamicColor::currentAccentColors(), DynamicColor::lightAccentColors());
    EXPECT_NEAR(ThemedColor::neutralGray().current().alphaF(), 0.6, 1e-4);
}

TEST(DynamicColor, EqualityComparesTheCurrentColours)
{
    DynamicColor first([] { return NSColor::fromHex(0x123456); });
    DynamicColor second([] { return NSColor::fromHex(0x123456); });
    QColor changing = NSColor::fromHex(0x000000);
    DynamicColor third([&] { return changing; });
    EXPECT_TRUE(first == second);
    EXPECT_FALSE(first == third);
    changing = NSColor::fromHex(0x123456);
    EXPECT_TRUE(first == third);
    EXPECT_EQ(ThemedColor::red().color(ColorPalette::Appearance::dark), ThemedColor::red().color(ColorPalette::Appearance::light));
    EXPECT_EQ(DynamicColor::lightAccentColors().size(), 10);
}

TEST(DynamicColorDeathTest, RefusesToExistWithoutAProvider)
{
    EXPECT_DEATH(DynamicColor(std::function<QColor()>()), "Denied");
}

} // namespace
