// The 45 font styles of the base theme.
#include "Theme.h"

#include <QFontDatabase>
#include <QFontInfo>

namespace murvane {

namespace baseFontStyles {

// The design's families where installed; else the system's own families. A monospaced style keeps
// a monospaced face: without the design's mono family it takes the system's fixed-width family.
const std::optional<QString> &textFamily()
{
    // An absent family is a valid answer: ThemeFontStyle::font() then takes
    // ThemeFonts::systemFamily(). Naming a family that is not installed would instead make font()
    // give nothing. The static settles the choice at the first call for the rest of the process.
    static const std::optional<QString> family = ThemeFonts::isFamilyAvailable(QStringLiteral("SFPro"))
            ? std::optional(QStringLiteral("SFPro"))
            : std::nullopt;
    return family;
}

// Gives a name in both cases, unlike textFamily(): with an absent family, font() would take the
// general system font, which need not be monospaced.
const std::optional<QString> &monoFamily()
{
    // QFontInfo gives the family that the fixed-width font resolves to. The requested name may be
    // a mere alias, which the font database does not list and isFamilyAvailable() would therefore
    // refuse.
    static const std::optional<QString> family = ThemeFonts::isFamilyAvailable(QStringLiteral("SFPro-Mono"))
            ? QStringLiteral("SFPro-Mono")
            : QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family();
    return family;
}

using Sized = TextSized<double>;
using W = ThemeFontWeight;
// Unscoped, so the table rows can write text and monospaced without a prefix.
enum Family { text, monospaced };

// Turns one table row into a style record. Size, line height and letter spacing vary with the text
// size, whereas the weight is given once and holds for all three. An absent line height or letter
// spacing stays absent in the record.
ThemeFontStyle style(const ThemeFontStyleName &name, W weight, bool italic, Sized size, Family family,
                     std::optional<Sized> lineHeight, std::optional<Sized> letterSpacing)
{
    ThemeFontStyle result;
    result.name = name;
    // The one-argument constructor copies the weight into small, medium and large.
    result.fontWeight = TextSized<W>(weight);
    result.isItalic = italic;
    result.fontSize = size;
    // Resolves the row's choice to a family now, so the record holds a plain name or nothing and
    // font() needs no knowledge of the enum.
    result.fontFamily = family == monospaced ? monoFamily() : textFamily();
    result.lineHeight = lineHeight;
    result.letterSpacing = letterSpacing;
    return result;
}

// Keeps the rows short; the arguments run small, medium, large. For s(11, 13, 15),
// value(TextSize::medium) is 13 and value(TextSize::large) is 15.
Sized s(double small, double medium, double large)
{
    // The outer two parameters of this constructor are optional and fall back to medium; here all
    // three are present, so no fallback happens.
    return Sized(small, medium, large);
}

// Marks a row without a line height or letter spacing. That differs from s(0, 0, 0), which is a
// present value of zero, as in the last row.
constexpr std::nullopt_t none = std::nullopt;

} // namespace baseFontStyles

// Builds a new list at each call. murvaneBase() puts it into a hash keyed by style name, where a
// repeated name would leave just the later row in force. The built-in dark and light themes carry
// no styles of their own and reach these through their parent. A name added to
// MURVANE_FONT_STYLE_NAMES needs a row here too; without one fontWithSpec() logs a miss and gives
// the fallback font.
QList<ThemeFontStyle> Theme::baseFontStyles()
{
    using namespace baseFontStyles;
    using N = ThemeFontStyleName;
    // Columns: name, weight, italic, font size, family, line height, letter spacing. The
    // regularText row at the large text size gives 15 pixels, line height 19 and letter spacing
    // 0.15. A row with three equal sizes, such as s(12, 12, 12), keeps its font size whatever the
    // user's text size is.
    return {
        style(N::title2Regular, W::regular, false, s(17, 17, 17), text, s(18, 18, 18), s(0.1, 0.1, 0.1)),
        style(N::title2Medium, W::medium, false, s(17, 17, 17), text, s(14, 14, 14), s(0.1, 0.1, 0.1)),
        style(N::bodyRegular, W::regular, false, s(15, 15, 15), text, s(14, 18, 19), s(0.05, 0.1, 0.15)),
        style(N::calloutRegular, W::regular, false, s(12, 12, 12), text, s(14, 18, 19), s(0.05, 0.1, 0.15)),
        style(N::calloutMedium, W::medium, false, s(12, 12, 12), text, s(14, 18, 19), s(0.05, 0.1, 0.15)),
        style(N::fixedMediumTextSmall, W::medium, false, s(12, 12, 12), text, s(14, 14, 14), s(0.1, 0.1, 0.1)),
        style(N::fixedRegularTextSmall, W::regular, false, s(12, 12, 12), text, s(15, 15, 15), s(0.1, 0.1, 0.1)),
        style(N::fixedRegularText, W::regular, false, s(13, 13, 13), text, s(18, 18, 18), s(0.1, 0.1, 0.1)),
        style(N::title1Emphasized, W::bold, false, s(22, 22, 22), text, s(25, 28, 31), s(-0.1, -0.05, 0)),
        style(N::headingMedium, W::semibold, false, s(14, 16, 18), text, s(18, 21, 24), s(-0.1, -0.05, 0)),
        style(N::regularText, W::regular, false, s(11, 13, 15), text, s(14, 18, 19), s(0.05, 0.1, 0.15)),
        style(N::regularTextSmall, W::regular, false, s(10, 12, 14), text, s(11, 15, 17), s(0.05, 0.1, 0.15)),
        style(N::mediumText, W::medium, false, s(11, 13, 15), text, s(13, 16, 19), s(0.05, 0.1, 0.15)),
        style(N::mediumTextSmall, W::medium, false, s(11, 12, 13), text, s(11, 14, 17), s(0.05, 0.1, 0.15)),
        style(N::title3Emphasized, W::semibold, false, s(15, 15, 15), text, none, s(0.05, 0.1, 0.15)),
        style(N::semiboldTextSmall, W::semibold, false, s(11, 12, 13), text, none, s(0.05, 0.1, 0.15)),
        style(N::semiboldTextTiny, W::semibold, false, s(8, 8, 9), text, none, s(0.05, 0.1, 0.15)),
        style(N::regularInputText, W::regular, false, s(11, 13, 16), text, none, s(0.05, 0.1, 0.15)),
        style(N::mono, W::regular, false, s(9, 11, 13), monospaced, s(13, 16, 19), none),
        style(N::monoSmall, W::regular, false, s(8, 10, 11), monospaced, s(12, 14, 16), none),
        style(N::inlineMono, W::regular, false, s(9, 11, 13), monospaced, none, none),
        style(N::tooltipText, W::regular, false, s(9, 11, 13), text, s(11, 14, 17), s(0.05, 0.1, 0.15)),
        style(N::listViewText, W::regular, false, s(10, 12, 14), text, none, s(0.05, 0.1, 0.15)),
        style(N::listViewGroupTitle, W::medium, false, s(10, 12, 14), text, s(9, 12, 15), s(0.05, 0.1, 0.15)),
        style(N::listViewGroupTitleSecondary, W::regular, false, s(10, 12, 14), text, s(9, 12, 15), s(0.05, 0.1, 0.15)),
        style(N::listViewGroupTitleSmall, W::regular, false, s(9, 11, 13), text, none, s(0.05, 0.1, 0.15)),
        style(N::hotkeyText, W::medium, false, s(8, 10, 12), text, s(7, 10, 13), s(0.6, 0.8, 1)),
        style(N::commandPaletteListText, W::regular, false, s(10, 12, 14), text, s(9, 12, 15), s(0.05, 0.1, 0.15)),
        style(N::navigationBarText, W::regular, false, s(14, 16, 18), text, none, s(0.15, 0.1, 0.15)),
        style(N::tabText, W::medium, false, s(11, 11, 11), text, s(14, 14, 14), s(0.1, 0.1, 0.1)),
        style(N::formLabel, W::medium, false, s(10, 11, 12), text, none, s(0.05, 0.1, 0.15)),
        style(N::formDescription, W::regular, false, s(10, 11, 12), text, none, s(0.05, 0.2, 0.25)),
        style(N::formDescriptionLink, W::medium, false, s(10, 11, 12), text, none, s(0.1, 0.2, 0.25)),
        style(N::tokenText, W::medium, false, s(10, 11, 12), text, none, s(0.05, 0.1, 0.15)),
        style(N::iconText, W::semibold, false, s(8, 9, 10), text, none, s(0.05, 0.1, 0.15)),
        style(N::hudWindowTitle, W::medium, false, s(14, 14, 14), text, none, s(0.1, 0.1, 0.1)),
        style(N::richTextHeading1, W::semibold, false, s(22, 24, 26), text, s(25, 26, 31), s(0.1, 0, -0.1)),
        style(N::richTextHeading2, W::semibold, false, s(14, 18, 22), text, s(18, 20, 24), s(0, -0.05, -0.1)),
        style(N::richTextHeading3, W::semibold, false, s(11, 14, 16), text, s(13, 22, 26), s(0.5, 0.1, 0.05)),
        style(N::richTextPrimaryText, W::regular, false, s(11, 14, 16), text, s(13, 22, 26), s(0.15, 0.1, 0.05)),
        style(N::richTextQuoteText, W::regular, true, s(11, 14, 16), text, s(13, 22, 26), s(0.15, 0.1, 0.05)),
        style(N::markdownSyntaxHeading, W::semibold, false, s(11, 13, 15), text, s(14, 19, 18), s(0.05, -0.05, 0.15)),
        style(N::markdownSyntaxText, W::regular, false, s(11, 13, 14), text, s(14, 19, 18), s(0.1, 0.1, 0.15)),
        style(N::markdownSyntaxCode, W::regular, false, s(9, 11, 13), monospaced, none, none),
        style(N::preferencesTextSize, W::semibold, false, s(12, 16, 20), text, s(24, 24, 24), s(0, 0, 0)),
    };
}

} // namespace murvane
