// CSS colour strings: what the detector accepts and refuses, and what the printers write.
#include "MurvaneExtensions/ColorCss.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace murvane;

namespace {

// Checks the CSS colour reader and the colour printers against each other and against fixed texts.
// A table of texts goes through one parameterised test, which expects either four components or a
// refusal, in normal or strict mode. Later tests fix the exact printed forms, read printed texts
// back, and cover the constructors and the table of named colours. Two readers appear and must
// stay apart: a lenient one that takes any notation, and one that takes only the hex forms the
// printers write.
struct Rgba
{
    // Nominally 0 to 1, but not limited to it: a red of 300 is expected as 300 / 255, about 1.18.
    double red, green, blue, alpha;
};

struct ColorCase
{
    const char *text;
    ColorDetectionOptions options;
    // No value means that the text must be refused.
    std::optional<Rgba> expected;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the same
// namespace as the type. It makes a failing case show its text and mode.
void PrintTo(const ColorCase &c, std::ostream *os)
{
    *os << '"' << c.text << '"' << (c.options ? " strict" : "");
}

// Scales an 8-bit component to the 0 to 1 range: 0x1E is 30, and 30 / 255 is about 0.118.
constexpr double kByte = 1.0 / 255.0;
const auto strictOption = ColorDetectionOptions(ColorDetectionOption::strict);
const Rgba dodgerBlue{0x1E * kByte, 0x90 * kByte, 1.0, 1.0};
const Rgba red{1, 0, 0, 1};
const Rgba green{0, 1, 0, 1};

class ColorDetection : public testing::TestWithParam<ColorCase>
{
};

TEST_P(ColorDetection, ReadsTheColourOrNothing)
{
    const ColorCase &c = GetParam();
    const auto color = NSColor::fromString(QString::fromUtf8(c.text), c.options);
    // The yes-or-no check has to agree with the full reader for the same text and options, so both
    // are compared with the one expectation.
    EXPECT_EQ(isColor(QString::fromUtf8(c.text), c.options), c.expected.has_value());
    if (!c.expected) {
        // The streamed message is evaluated only when the expectation fails, that is, when there
        // is a colour to dereference.
        EXPECT_FALSE(color) << NSColor::hexStringWithAlpha(*color).toStdString();
        return;
    }
    // Ends the case here if nothing was read, because the lines below dereference the colour.
    ASSERT_TRUE(color);
    // Extended components are held at half precision, hence the tolerance.
    EXPECT_NEAR(color->redF(), c.expected->red, 2e-3);
    EXPECT_NEAR(color->greenF(), c.expected->green, 2e-3);
    EXPECT_NEAR(color->blueF(), c.expected->blue, 2e-3);
    EXPECT_NEAR(color->alphaF(), c.expected->alpha, 2e-3);
}

// Strict mode needs the "#" and an exact lowercase keyword with nothing around it; normal mode
// ignores case, surrounding space and some trailing characters, as in "red!". "facade" is read as
// hex because six hex digits need no "#", while three do. RGB values are kept beyond their range,
// but hues wrap, so 480 - 360 and -240 + 360 both give 120, and a saturation of 150% counts as
// 100%. An alpha of "..." falls back to 1, yet an exponent refuses the whole text. Percent and
// plain numbers must not be mixed in rgb.
INSTANTIATE_TEST_SUITE_P(
        GoodAndBadInputs, ColorDetection,
        testing::Values(
                // hex, six and eight digits
                ColorCase{"#1E90FF", {}, dodgerBlue}, ColorCase{"1E90FF", {}, dodgerBlue},
                ColorCase{"#1e90ff", {}, dodgerBlue}, ColorCase{"1E90FF", strictOption, std::nullopt},
                ColorCase{"#1E90FF", strictOption, dodgerBlue},
                ColorCase{"#1E90FF80", {}, Rgba{dodgerBlue.red, dodgerBlue.green, 1, 128 * kByte}},
                ColorCase{"#1E90FF0", {}, std::nullopt}, ColorCase{"#1E90FF800", {}, std::nullopt},
                ColorCase{"facade", {}, Rgba{0xFA * kByte, 0xCA * kByte, 0xDE * kByte, 1}},
                // hex, three and four digits, always with "#"
                ColorCase{"#abc", {}, Rgba{0xAA * kByte, 0xBB * kByte, 0xCC * kByte, 1}},
                ColorCase{"#abc8", {}, Rgba{0xAA * kByte, 0xBB * kByte, 0xCC * kByte, 0x88 * kByte}},
                ColorCase{"abc", {}, std::nullopt}, ColorCase{"#ab", {}, std::nullopt},
                ColorCase{"#abg", {}, std::nullopt},
                // rgb and rgba
                ColorCase{"  rgb(255, 0, 0)\n", {}, red}, ColorCase{"RGBA(255,0,0,0.5)", {}, Rgba{1, 0, 0, 0.5}},
                ColorCase{"rgb(255, 0, 0, .5)", {}, Rgba{1, 0, 0, 0.5}},
                ColorCase{"rgb(300, 0, 0)", {}, Rgba{300 * kByte, 0, 0, 1}},
                ColorCase{"rgb(-10, 0, 0)", {}, Rgba{-10 * kByte, 0, 0, 1}},
                ColorCase{"rgba(0, 0, 0, ...)", {}, Rgba{0, 0, 0, 1}}, ColorCase{"rgb(255, 0)", {}, std::nullopt},
                ColorCase{"rgb(255, 0, 0", {}, std::nullopt}, ColorCase{"rgb(1.5, 0, 0)", {}, std::nullopt},
                ColorCase{"rgba(255, 0, 0, 1e-05)", {}, std::nullopt},
                ColorCase{"rgb(99999999999999999999999, 0, 0)",
                          {},
                          std::nullopt}, // out of range, and "rgb" is no keyword
                ColorCase{"rgba(100%, 50%, 0%)", {}, Rgba{1, 0.5, 0, 1}},
                ColorCase{"rgb(100%, 50, 0%)", {}, std::nullopt},
                // hsl and hsla
                ColorCase{"hsl(120deg, 100%, 50%)", {}, green}, ColorCase{"hsl(120, 100%, 50%)", {}, green},
                ColorCase{"hsl(480, 100%, 50%)", {}, green}, ColorCase{"hsl(-240, 100%, 50%)", {}, green},
                ColorCase{"hsl(0, 150%, 50%)", {}, red}, ColorCase{"hsl(0, 0%, 0%)", {}, Rgba{0, 0, 0, 1}},
                ColorCase{"hsla(0, 100%, 50%, 0.25)", {}, Rgba{1, 0, 0, 0.25}},
                ColorCase{"hsl(0, 100, 50%)", {}, std::nullopt}, ColorCase{"hsl(., 100%, 50%)", {}, std::nullopt},
                // keywords
                ColorCase{"red", {}, red}, ColorCase{"RED", {}, red}, ColorCase{"  Red \t", {}, red},
                ColorCase{"red", strictOption, red}, ColorCase{"Red", strictOption, std::nullopt},
                ColorCase{"red!", {}, red}, ColorCase{"red!", strictOption, std::nullopt},
                ColorCase{"dark red", {}, std::nullopt}, ColorCase{"red\xC3\xA9", {}, std::nullopt},
                ColorCase{"\xC3\xA9red", {}, std::nullopt}, ColorCase{"\xC3\xA9 red", {}, std::nullopt},
                ColorCase{"red\xC2\xA0", {}, red},
                ColorCase{"rebeccapurple", {}, Rgba{0x66 * kByte, 0x33 * kByte, 0x99 * kByte, 1}},
                ColorCase{"transparent", {}, Rgba{0, 0, 0, 0}},
                ColorCase{"pronunciation", {}, Rgba{197 * kByte, 64 * kByte, 98 * kByte, 1}},
                ColorCase{"grammarWrong", {}, std::nullopt}, ColorCase{"", {}, std::nullopt},
                ColorCase{" \n\t ", {}, std::nullopt}, ColorCase{"#", {}, std::nullopt},
                ColorCase{"\xF0\x9F\x8E\xA8", {}, std::nullopt}, ColorCase{"(((", {}, std::nullopt}));

TEST(ColorCss, PrintersWriteTheDocumentedForms)
{
    const QColor orange = QColor::fromRgbF(1, 0.5, 0, 1);
    // The component 0.5 is 127.5 in 8-bit steps and is rounded up to 128, hence 80.
    EXPECT_EQ(NSColor::hexString(orange), QStringLiteral("#FF8000"));
    // Alpha comes last in the text, and 1 × 0.5 rounds to 80 just like the green component.
    EXPECT_EQ(NSColor::hexStringWithAlpha(NSColor::withAlphaMultiplied(orange, 0.5)), QStringLiteral("#FF800080"));
    // The colour is given as HSV, so the printer has to convert it to RGB before reading
    // components; the alpha is written even when opaque.
    EXPECT_EQ(NSColor::deviceRGBHexString(QColor::fromHsvF(0, 1, 1)), QStringLiteral("#FF0000FF"));
    // An invalid colour gives no text, where reading its components directly would look like
    // black.
    EXPECT_EQ(NSColor::deviceRGBHexString(QColor()), std::nullopt);

    // This local hides the file-level constant of the same name, which has another type.
    const QColor red = NSColor::fromHex(0xFF0000);
    EXPECT_EQ(NSColor::rgbaString(red), QStringLiteral("rgba(255, 0, 0, 1)"));
    EXPECT_EQ(NSColor::rgbaString(NSColor::fromHex(0xFF0000, 0.25)), QStringLiteral("rgba(255, 0, 0, 0.25)"));
    // A tiny alpha prints in exponent form (the platform colour keeps alpha in steps of 1/65535),
    // which the detector does not read back.
    const QString tiny = NSColor::rgbaString(NSColor::fromHex(0xFF0000, 0.00001));
    // 0.00001 × 65535 is about 0.66, which is kept as 1 step; 1 / 65535 is about 1.526e-05 and
    // prints with two significant digits. That is why the text shows 1.5 and not 1.
    EXPECT_EQ(tiny.toStdString(), "rgba(255, 0, 0, 1.5e-05)");
    EXPECT_FALSE(NSColor::fromString(tiny));
    EXPECT_EQ(NSColor::rgbaPercentString(orange), QStringLiteral("rgba(100%, 50%, 0%, 1)"));
    EXPECT_EQ(NSColor::hslString(red), QStringLiteral("hsl(0deg, 100%, 50%)"));
    // A grey has no hue, and QColor reports that as -1; the printer has to write 0deg in its
    // place.
    EXPECT_EQ(NSColor::hslString(QColor::fromRgbF(0.5, 0.5, 0.5)), QStringLiteral("hsl(0deg, 0%, 50%)"));
    EXPECT_EQ(NSColor::hslaString(NSColor::fromHex(0x00FF00, 0.5)), QStringLiteral("hsl(120deg, 100%, 50%, 0.5)"));
    EXPECT_EQ(NSColor::appKitInitializerText(QColor::fromRgbF(1, 0.5, 0.25, 1)),
              QStringLiteral("NSColor(red: 1, green: 0.5, blue: 0.25, alpha: 1)"));
    // A third is cut to three decimals, while the trailing zeros of whole values are dropped.
    EXPECT_EQ(NSColor::uiKitInitializerText(QColor::fromRgbF(1.0f / 3, 0, 0, 1)),
              QStringLiteral("UIColor(red: 0.333, green: 0, blue: 0, alpha: 1)"));

    // Extended components never break the fixed width of the hex forms.
    const auto bright = NSColor::fromString("rgb(300, -20, 0)");
    ASSERT_TRUE(bright);
    // 300 is limited to FF and -20 to 00, so each component still takes exactly two digits.
    EXPECT_EQ(NSColor::hexStringWithAlpha(*bright), QStringLiteral("#FF0000FF"));
    // Whether these texts are accepted is left open. The rule is only that an accepted one prints
    // as "#" and eight digits, nine characters in all, however large its components are.
    for (const char *huge : {"rgb(999999999, 0, 0)", "rgb(0, 0, 0, 99999999999999999999999999999999999999999)",
                             "hsl(1e30, 100%, 50%)", "rgba(100000000%, 0%, 0%)"}) {
        if (const auto color = NSColor::fromString(QString::fromLatin1(huge))) {
            EXPECT_EQ(NSColor::hexStringWithAlpha(*color).size(), 9) << huge;
        }
    }
}

TEST(ColorCss, OrdinaryColoursReadBackFromEveryPrintedForm)
{
    // Black, white and the mid grey are included because they have no hue, which makes them the
    // special cases of the hsl forms.
    for (quint32 hex : {0x1E90FFu, 0x000000u, 0xFFFFFFu, 0xC54062u, 0x808080u, 0x123456u}) {
        const QColor color = NSColor::fromHex(hex);
        const QString texts[] = {NSColor::hexString(color), NSColor::hexStringWithAlpha(color), NSColor::rgbaString(color),
                                 NSColor::rgbaPercentString(color), NSColor::hslString(color), NSColor::hslaString(color)};
        for (const QString &text : texts) {
            const auto read = NSColor::fromString(text);
            ASSERT_TRUE(read) << text.toStdString();
            // Percent and hsl notations keep whole percents and degrees: within about 1.5 %.
            EXPECT_NEAR(read->redF(), color.redF(), 0.015) << text.toStdString();
            EXPECT_NEAR(read->greenF(), color.greenF(), 0.015) << text.toStdString();
            EXPECT_NEAR(read->blueF(), color.blueF(), 0.015) << text.toStdString();
            // Opaque alpha involves no rounding in any of the forms, so its tolerance can be far
            // tighter than that of the colour components.
            EXPECT_NEAR(read->alphaF(), 1.0, 1e-6);
        }
        // The eight-digit hex form loses nothing for these colours, so the packed 8-bit values
        // must match exactly and not just nearly.
        EXPECT_EQ(NSColor::fromString(NSColor::hexStringWithAlpha(color))->rgba(), color.rgba());
    }
}

// The "#RRGGBB" and "#RRGGBBAA" texts the printers write read back as written, alpha last; any
// other text is no colour.
TEST(ColorCss, PrintedHexReadsBackWithItsAlpha)
{
    struct Case
    {
        const char *text;
        // QRgb packs alpha in the highest byte while the text puts it last, so the expectations
        // are built with qRgba and not from the text's digits as one number.
        std::optional<QRgb> expected;
    };
    // "#12345678" has four different bytes, so any mix-up of their order shows. The refused texts
    // include some that the lenient reader takes, such as "red" and hex without "#". "#-1234567"
    // has the right length, so a length check and a signed number parser would not be enough: each
    // character has to be a hex digit. Space before or after the text is not trimmed.
    const Case cases[] = {
            {"#3B82F6", qRgba(0x3B, 0x82, 0xF6, 0xFF)},
            {"#3b82f6", qRgba(0x3B, 0x82, 0xF6, 0xFF)},
            {"#FF000080", qRgba(0xFF, 0x00, 0x00, 0x80)},
            {"#12345678", qRgba(0x12, 0x34, 0x56, 0x78)},
            {"#000000FF", qRgba(0, 0, 0, 0xFF)},
            {"#FFFFFF00", qRgba(0xFF, 0xFF, 0xFF, 0)},
            {"", std::nullopt},
            {"#", std::nullopt},
            {"3B82F6", std::nullopt},
            {"#3B82F", std::nullopt},
            {"#3B82F6F", std::nullopt},
            {"#3B82F6FF00", std::nullopt},
            {"#GG82F6FF", std::nullopt},
            {"#-1234567", std::nullopt},
            {" #3B82F6", std::nullopt},
            {"#3B82F6\n", std::nullopt},
            {"red", std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<QColor> color = NSColor::fromHexStringWithAlpha(QString::fromLatin1(c.text));
        // Both sides are reduced to an optional packed value, so refused and accepted texts share
        // one comparison.
        EXPECT_EQ(color ? std::optional(color->rgba()) : std::nullopt, c.expected) << c.text;
    }
    // 0.25 does not fall on an 8-bit step (63.75), so the first print rounds it. Comparing printed
    // texts then asks that a second round trip change nothing more.
    const QColor translucent = NSColor::withAlphaMultiplied(NSColor::fromHex(0xC54062), 0.25);
    EXPECT_EQ(NSColor::hexStringWithAlpha(*NSColor::fromHexStringWithAlpha(NSColor::hexStringWithAlpha(translucent))),
              NSColor::hexStringWithAlpha(translucent));
}

TEST(ColorCss, ConstructorsAndComponents)
{
    EXPECT_EQ(NSColor::fromHex(0xAB1E90FF).rgb(), QColor(0x1E, 0x90, 0xFF).rgb()); // high bits ignored
    // Here alpha is an integer from 0 to 255, unlike fromHex, where it is a fraction: 51
    // corresponds to 0.2.
    EXPECT_EQ(NSColor::fromHexAlpha255(0x1E90FF, 51).alpha(), 51);
    // 510 / 255 is 2.0, and the value is kept and not limited to 1, so callers can get components
    // outside the usual range.
    EXPECT_NEAR(NSColor::fromRGB255(510, 0, 0).redF(), 2.0, 2e-3);
    // Hue is in degrees, saturation and lightness in percent, whereas the two getters below return
    // fractions.
    const QColor pink = NSColor::fromHSL(350, 100, 88);
    EXPECT_NEAR(NSColor::hslSaturation(pink), 1.0, 0.01);
    EXPECT_NEAR(NSColor::hslLightness(pink), 0.88, 0.01);
    // For black and white the usual HSL formula would divide zero by zero, so the saturation has
    // to be given as 0 explicitly.
    EXPECT_EQ(NSColor::hslSaturation(QColor(Qt::black)), 0.0);
    EXPECT_EQ(NSColor::hslSaturation(QColor(Qt::white)), 0.0);

    // Hue and saturation are set but the value is 0, so the colour is black; the test has to look
    // at the RGB result and not at the stored components.
    EXPECT_TRUE(NSColor::isOpaqueBlack(QColor::fromHsvF(0.3f, 0.5f, 0)));
    EXPECT_FALSE(NSColor::isOpaqueBlack(NSColor::fromHex(0, 0.5)));
    // An invalid colour has zero components too, so validity must be checked separately.
    EXPECT_FALSE(NSColor::isOpaqueBlack(QColor()));
    // The conversion changes the representation, so code that follows can read RGB components
    // directly; an invalid colour yields nothing, as the next line shows.
    EXPECT_EQ(NSColor::rgbComponentColor(QColor::fromHsv(120, 255, 255))->spec(), QColor::Rgb);
    EXPECT_FALSE(NSColor::rgbComponentColor(QColor()));
}

TEST(ColorCss, NamedColoursAndConstants)
{
    const auto &named = NSColor::Murvane::namedColors();
    // Pins the size of the table: adding or removing a name means changing this number too.
    EXPECT_EQ(named.size(), 153);
    EXPECT_EQ(named.value("grey"), named.value("gray"));
    // The names are not limited to CSS keywords; the table also holds names of the program's own,
    // written in camel case.
    EXPECT_EQ(named.value("fillersColor").rgb(), QColor(197, 64, 98).rgb());
    EXPECT_EQ(named.value("transparent").alpha(), 0);
    EXPECT_EQ(NSColor::Murvane::berry().rgb(), QColor(0x9A, 0x1B, 0x6E).rgb());
    EXPECT_EQ(NSColor::Murvane::red().rgb(), QColor(0xFF, 0x45, 0x3A).rgb()); // the hue, not CSS red
    // Named functions and table entries state the same colours in two places, so these lines catch
    // a change made to only one of them.
    EXPECT_EQ(NSColor::Murvane::aliceblue().rgb(), named.value("aliceblue").rgb());
    EXPECT_EQ(NSColor::Murvane::rebeccapurple().rgb(), named.value("rebeccapurple").rgb());
    // The function uses one spelling and the table key the other; both must lead to the same
    // colour.
    EXPECT_EQ(NSColor::Murvane::lightslategray().rgb(), named.value("lightslategrey").rgb());
}

} // namespace
