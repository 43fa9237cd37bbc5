// CSS colour strings: detection, printing, constructors and the named colours.
#include "MurvaneExtensions/ColorCss.h"

#include <QRegularExpression>

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace murvane {

namespace colorCss {

// Turns CSS colour text into QColor values and prints QColor values back as text. Reading goes
// through one detector that tries hex, rgb, hsl and keyword forms in a fixed order, each built
// from a compiled expression, a group reader and a number scanner, and stops at the first form
// that yields a colour. Constructors end in one helper that clamps alpha but lets channels run
// past 0...1, while the printers share a rounding helper. The state kept between calls is the
// expressions and the keyword table, each built on first use and constant afterwards.
struct NamedColor
{
    // Lower-case Latin-1 text: keyword lookup lower-cases the word it found before searching, so
    // an entry with a capital letter here would not be found that way.
    const char *name;
    // 0xRRGGBB without alpha; the table builder makes each entry opaque.
    quint32 hex;
};

// The named colours of CSS Color Module Level 4, with their sRGB values.
constexpr NamedColor kCssNamedColors[] = {
    {"aliceblue", 0xF0F8FF}, {"antiquewhite", 0xFAEBD7}, {"aqua", 0x00FFFF}, {"aquamarine", 0x7FFFD4},
    {"azure", 0xF0FFFF}, {"beige", 0xF5F5DC}, {"bisque", 0xFFE4C4}, {"black", 0x000000},
    {"blanchedalmond", 0xFFEBCD}, {"blue", 0x0000FF}, {"blueviolet", 0x8A2BE2}, {"brown", 0xA52A2A},
    {"burlywood", 0xDEB887}, {"cadetblue", 0x5F9EA0}, {"chartreuse", 0x7FFF00}, {"chocolate", 0xD2691E},
    {"coral", 0xFF7F50}, {"cornflowerblue", 0x6495ED}, {"cornsilk", 0xFFF8DC}, {"crimson", 0xDC143C},
    {"cyan", 0x00FFFF}, {"darkblue", 0x00008B}, {"darkcyan", 0x008B8B}, {"darkgoldenrod", 0xB8860B},
    {"darkgray", 0xA9A9A9}, {"darkgreen", 0x006400}, {"darkgrey", 0xA9A9A9}, {"darkkhaki", 0xBDB76B},
    {"darkmagenta", 0x8B008B}, {"darkolivegreen", 0x556B2F}, {"darkorange", 0xFF8C00}, {"darkorchid", 0x9932CC},
    {"darkred", 0x8B0000}, {"darksalmon", 0xE9967A}, {"darkseagreen", 0x8FBC8F}, {"darkslateblue", 0x483D8B},
    {"darkslategray", 0x2F4F4F}, {"darkslategrey", 0x2F4F4F}, {"darkturquoise", 0x00CED1}, {"darkviolet", 0x9400D3},
    {"deeppink", 0xFF1493}, {"deepskyblue", 0x00BFFF}, {"dimgray", 0x696969}, {"dimgrey", 0x696969},
    {"dodgerblue", 0x1E90FF}, {"firebrick", 0xB22222}, {"floralwhite", 0xFFFAF0}, {"forestgreen", 0x228B22},
    {"fuchsia", 0xFF00FF}, {"gainsboro", 0xDCDCDC}, {"ghostwhite", 0xF8F8FF}, {"gold", 0xFFD700},
    {"goldenrod", 0xDAA520}, {"gray", 0x808080}, {"green", 0x008000}, {"greenyellow", 0xADFF2F},
    {"grey", 0x808080}, {"honeydew", 0xF0FFF0}, {"hotpink", 0xFF69B4}, {"indianred", 0xCD5C5C},
    {"indigo", 0x4B0082}, {"ivory", 0xFFFFF0}, {"khaki", 0xF0E68C}, {"lavender", 0xE6E6FA},
    {"lavenderblush", 0xFFF0F5}, {"lawngreen", 0x7CFC00}, {"lemonchiffon", 0xFFFACD}, {"lightblue", 0xADD8E6},
    {"lightcoral", 0xF08080}, {"lightcyan", 0xE0FFFF}, {"lightgoldenrodyellow", 0xFAFAD2}, {"lightgray", 0xD3D3D3},
    {"lightgreen", 0x90EE90}, {"lightgrey", 0xD3D3D3}, {"lightpink", 0xFFB6C1}, {"lightsalmon", 0xFFA07A},
    {"lightseagreen", 0x20B2AA}, {"lightskyblue", 0x87CEFA}, {"lightslategray", 0x778899}, {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xB0C4DE}, {"lightyellow", 0xFFFFE0}, {"lime", 0x00FF00}, {"limegreen", 0x32CD32},
    {"linen", 0xFAF0E6}, {"magenta", 0xFF00FF}, {"maroon", 0x800000}, {"mediumaquamarine", 0x66CDAA},
    {"mediumblue", 0x0000CD}, {"mediumorchid", 0xBA55D3}, {"mediumpurple", 0x9370DB}, {"mediumseagreen", 0x3CB371},
    {"mediumslateblue", 0x7B68EE}, {"mediumspringgreen", 0x00FA9A}, {"mediumturquoise", 0x48D1CC}, {"mediumvioletred", 0xC71585},
    {"midnightblue", 0x191970}, {"mintcream", 0xF5FFFA}, {"mistyrose", 0xFFE4E1}, {"moccasin", 0xFFE4B5},
    {"navajowhite", 0xFFDEAD}, {"navy", 0x000080}, {"oldlace", 0xFDF5E6}, {"olive", 0x808000},
    {"olivedrab", 0x6B8E23}, {"orange", 0xFFA500}, {"orangered", 0xFF4500}, {"orchid", 0xDA70D6},
    {"palegoldenrod", 0xEEE8AA}, {"palegreen", 0x98FB98}, {"paleturquoise", 0xAFEEEE}, {"palevioletred", 0xDB7093},
    {"papayawhip", 0xFFEFD5}, {"peachpuff", 0xFFDAB9}, {"peru", 0xCD853F}, {"pink", 0xFFC0CB},
    {"plum", 0xDDA0DD}, {"powderblue", 0xB0E0E6}, {"purple", 0x800080}, {"rebeccapurple", 0x663399},
    {"red", 0xFF0000}, {"rosybrown", 0xBC8F8F}, {"royalblue", 0x4169E1}, {"saddlebrown", 0x8B4513},
    {"salmon", 0xFA8072}, {"sandybrown", 0xF4A460}, {"seagreen", 0x2E8B57}, {"seashell", 0xFFF5EE},
    {"sienna", 0xA0522D}, {"silver", 0xC0C0C0}, {"skyblue", 0x87CEEB}, {"slateblue", 0x6A5ACD},
    {"slategray", 0x708090}, {"slategrey", 0x708090}, {"snow", 0xFFFAFA}, {"springgreen", 0x00FF7F},
    {"steelblue", 0x4682B4}, {"tan", 0xD2B48C}, {"teal", 0x008080}, {"thistle", 0xD8BFD8},
    {"tomato", 0xFF6347}, {"turquoise", 0x40E0D0}, {"violet", 0xEE82EE}, {"wheat", 0xF5DEB3},
    {"white", 0xFFFFFF}, {"whitesmoke", 0xF5F5F5}, {"yellow", 0xFFFF00}, {"yellowgreen", 0x9ACD32},
};

// The detector's expressions, compiled once, case-insensitively. Word characters, digits and
// blanks are those of Unicode: "\w+" takes the whole word "redé", not the "red" in it.
QRegularExpression compile(const char *pattern)
{
    return QRegularExpression(QString::fromLatin1(pattern),
                              QRegularExpression::CaseInsensitiveOption
                                      | QRegularExpression::UseUnicodePropertiesOption);
}

// The "#" is optional, so both "#FF8000" and "FF8000" match, as does "FF800080" with its last two
// digits as alpha. Seven digits match nothing because the alpha pair is taken whole or not at all.
const QRegularExpression &hex6Lenient()
{
    static const QRegularExpression re = compile(R"(^#?(?<rgb>[a-f0-9]{6})(?<alpha>[a-f0-9]{2})?$)");
    return re;
}
// Differs from the lenient form in requiring "#", which keeps a plain word made of hex letters,
// such as "facade", from being read as a colour.
const QRegularExpression &hex6Strict()
{
    static const QRegularExpression re = compile(R"(^#(?<rgb>[a-f0-9]{6})(?<alpha>[a-f0-9]{2})?$)");
    return re;
}
// The short form needs its "#" in both modes: "#f80" matches and "f80" does not. A fourth digit is
// the alpha.
const QRegularExpression &hex3()
{
    static const QRegularExpression re = compile(R"(^#(?<rgb>[a-f0-9]{3})(?<alpha>[a-f0-9]{1})?$)");
    return re;
}
// Channels are signed whole numbers, so "rgb(300, -20, 0)" matches but "rgb(1.5, 0, 0)" does not.
// The alpha is independent of the spelling: "rgb" may carry one and "rgba" may omit it. The alpha
// class also admits text such as "1.2.3"; the float scanner decides what that is worth.
const QRegularExpression &rgbNumeric()
{
    static const QRegularExpression re = compile(
        R"(^rgba?\(\s*(?<red>[+-]?\d+)\s*,\s*(?<green>[+-]?\d+)\s*,\s*(?<blue>[+-]?\d+)\s*(?:,\s*(?<alpha>[+-]?[\d\.]+)\s*)?\)$)");
    return re;
}
// All three channels must carry a percent sign; a mix of plain numbers and percentages matches
// neither this expression nor the numeric one.
const QRegularExpression &rgbPercent()
{
    static const QRegularExpression re = compile(
        R"(^rgba?\(\s*(?<red>[+-]?\d+)\%\s*,\s*(?<green>[+-]?\d+)\%\s*,\s*(?<blue>[+-]?\d+)\%\s*(?:,\s*(?<alpha>[+-]?[\d\.]+)\s*)?\)$)");
    return re;
}
// The hue may be fractional, may start with a point and may end in "deg"; saturation and lightness
// must have their percent signs. The "deg" form is what hslString and hslaString print, so their
// output can be read back.
const QRegularExpression &hsl()
{
    static const QRegularExpression re = compile(
        R"(^hsla?\(\s*(?<hue>[+-]?(?:\d*\.)?\d+)(?:deg)?\s*,\s*(?<saturation>[+-]?[\d\.]+)%\s*,\s*(?<lightness>[+-]?[\d\.]+)%\s*(?:,\s*(?<alpha>[+-]?[\d\.]+)\s*)?\)$)");
    return re;
}
// Not anchored, unlike the other expressions: the match is the first word found anywhere in the
// text, and strict mode has to compare it with the whole text afterwards.
const QRegularExpression &keyword()
{
    static const QRegularExpression re = compile(R"((?<keyword>\w+))");
    return re;
}

// A named group's text, or nothing when the group took no part in the match.
std::optional<QString> group(const QRegularExpressionMatch &match, const char *name)
{
    const QString groupName = QString::fromLatin1(name);
    // An optional group that was skipped has start -1. Testing the start separates "no alpha
    // given" from a captured text, which captured() alone would not do.
    if (match.capturedStart(groupName) < 0)
        return std::nullopt;
    return match.captured(groupName);
}

// Number scanners: each reads the longest valid prefix of the text.
std::optional<long long> scanInteger(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QByteArray bytes = text->toLatin1();
    char *end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would otherwise be taken for an overflow here.
    errno = 0;
    const long long value = std::strtoll(bytes.constData(), &end, 10);
    // No digits read, or a number beyond long long, counts as unreadable; for a channel that means
    // the whole colour is refused rather than pinned to the largest integer.
    if (end == bytes.constData() || errno == ERANGE)
        return std::nullopt;
    return value;
}
std::optional<float> scanFloat(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QByteArray bytes = text->toLatin1();
    char *end = nullptr;
    const float value = std::strtof(bytes.constData(), &end);
    // Text such as "." passes the expressions but holds no number, and a very long digit string
    // overflows to infinity; both give nothing. "1.2.3" gives 1.2, the part before the second
    // point.
    if (end == bytes.constData() || !std::isfinite(value))
        return std::nullopt;
    return value;
}
std::optional<quint32> scanHex(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const quint32 value = text->toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return value;
}

// Alpha is clamped because QColor refuses a value outside 0...1 and would return an invalid
// colour. Red, green and blue go through as they are: outside 0...1 they make QColor choose its
// extended RGB form, so rgb(300, 0, 0) keeps a red of about 1.18.
QColor fromComponents(double red, double green, double blue, double alpha)
{
    return QColor::fromRgbF(float(red), float(green), float(blue), float(std::clamp(alpha, 0.0, 1.0)));
}

// Hue is a fraction of a full turn, in any range. The turn is divided into six sectors; within
// each, one channel stays at the brightness, one at the minimum p, and the third moves between
// them along q (falling) or t (rising). Hue 1/12 with saturation and brightness 1 scales to 0.5:
// sector 0, f = 0.5, t = 0.5, giving red 1, green 0.5, blue 0.
QColor fromHSB(double hue, double saturation, double brightness, double alpha)
{
    // fmod keeps the sign of its input, so -0.25 stays -0.25 and needs the added turn to become
    // 0.75.
    double h = std::fmod(hue, 1.0);
    if (h < 0)
        h += 1.0;
    const double scaled = h * 6.0;
    // A tiny negative hue plus 1.0 can round to exactly 1.0, which scales to 6; the remainder
    // brings it back to sector 0.
    const int sector = int(std::floor(scaled)) % 6;
    const double f = scaled - std::floor(scaled);
    const double p = brightness * (1 - saturation);
    const double q = brightness * (1 - saturation * f);
    const double t = brightness * (1 - saturation * (1 - f));
    switch (sector) {
    case 0:
        return fromComponents(brightness, t, p, alpha);
    case 1:
        return fromComponents(q, brightness, p, alpha);
    case 2:
        return fromComponents(p, brightness, t, alpha);
    case 3:
        return fromComponents(p, q, brightness, alpha);
    case 4:
        return fromComponents(t, p, brightness, alpha);
    default:
        return fromComponents(brightness, p, q, alpha);
    }
}

// Shared by the six-digit and three-digit forms. With doubleDigits each digit is repeated before
// scanning, so "#f80" becomes ff8800 and a fourth digit "8" becomes 88, or 136 of 255. The
// expression must define the groups "rgb" and "alpha".
std::optional<QColor> hexColor(const QRegularExpression &expression, const QString &text, bool doubleDigits)
{
    const QRegularExpressionMatch match = expression.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    auto twice = [&](std::optional<QString> digits) -> std::optional<QString> {
        if (!digits || !doubleDigits)
            return digits;
        QString doubled;
        for (QChar c : *digits)
            doubled += QString(2, c);
        return doubled;
    };
    const auto rgb = scanHex(twice(group(match, "rgb")));
    if (!rgb)
        return std::nullopt;
    // A missing alpha group travels through both helpers as nothing and ends up as 255, opaque.
    const quint32 alpha = scanHex(twice(group(match, "alpha"))).value_or(255);
    return NSColor::fromHexAlpha255(*rgb, alpha);
}

// rgb()/rgba() with numeric channels (integers / 255) or percentages (numbers / 100); the alpha is
// optional (1 when absent or unreadable); nothing is clamped.
template<typename Scan>
std::optional<QColor> rgbFunctionColor(const QRegularExpression &expression, const QString &text, Scan scanChannel,
                                       double divisor)
{
    // The scanner sets which numbers count as channels and the divisor sets what counts as full:
    // 255 for plain integers, 100 for percentages. "rgb(50%, 0%, 0%)" gives a red of 50 / 100 =
    // 0.5.
    const QRegularExpressionMatch match = expression.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto red = scanChannel(group(match, "red"));
    const auto green = scanChannel(group(match, "green"));
    const auto blue = scanChannel(group(match, "blue"));
    // An unreadable channel rejects the colour, whereas an unreadable alpha merely falls back to
    // 1.
    if (!red || !green || !blue)
        return std::nullopt;
    const float alpha = scanFloat(group(match, "alpha")).value_or(1.0f);
    return fromComponents(double(*red) / divisor, double(*green) / divisor, double(*blue) / divisor, alpha);
}

// Saturation and lightness are clamped to 0...100 here because fromHSL takes them as given. Hue is
// wrapped instead: -30 becomes 330, and 360 becomes 0.
std::optional<QColor> hslColor(const QString &text)
{
    const QRegularExpressionMatch match = hsl().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto hue = scanFloat(group(match, "hue"));
    const auto saturation = scanFloat(group(match, "saturation"));
    const auto lightness = scanFloat(group(match, "lightness"));
    if (!hue || !saturation || !lightness)
        return std::nullopt;
    const float alpha = scanFloat(group(match, "alpha")).value_or(1.0f);
    const float wrappedHue = std::fmod(*hue + 360.0f, 360.0f);
    return NSColor::fromHSL(wrappedHue, std::clamp(*saturation, 0.0f, 100.0f), std::clamp(*lightness, 0.0f, 100.0f), alpha);
}

// Looks up the first word of the text, so "red-ish" gives red in lenient mode, while "very red"
// gives nothing because "very" is looked up and no later word is tried.
std::optional<QColor> keywordColor(const QString &text, ColorDetectionOptions options)
{
    const QRegularExpressionMatch match = keyword().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QString lowered = match.captured(QStringLiteral("keyword")).toLower();
    // One comparison enforces both strict rules: "Red" differs from its lowered form, and
    // "red-ish" differs from the word "red".
    if (options.testFlag(ColorDetectionOption::strict) && lowered != text)
        return std::nullopt;
    const auto &named = NSColor::Murvane::namedColors();
    auto it = named.constFind(lowered);
    if (it == named.cend())
        return std::nullopt;
    return it.value();
}

// Trimming comes first because the hex and function expressions are anchored at both ends. A form
// that matches but has an unreadable number yields nothing and the next one is tried. Keywords
// come last since their expression accepts a word anywhere; in lenient mode a bare six-letter word
// of hex digits is therefore taken as hex first.
std::optional<QColor> detect(const QString &string, ColorDetectionOptions options)
{
    const QString text = string.trimmed();
    const bool strict = options.testFlag(ColorDetectionOption::strict);
    if (auto color = hexColor(strict ? hex6Strict() : hex6Lenient(), text, false))
        return color;
    if (auto color = hexColor(hex3(), text, true))
        return color;
    if (auto color = rgbFunctionColor(rgbNumeric(), text, scanInteger, 255.0))
        return color;
    if (auto color = rgbFunctionColor(rgbPercent(), text, scanFloat, 100.0))
        return color;
    if (auto color = hslColor(text))
        return color;
    return keywordColor(text, options);
}

// component × scale in single precision, to the nearest integer, halves away from zero.
long channel(double component, float scale = 255.0f)
{
    // Not clamped, so an extended component stays visible in the printed number. 0.5 × 255 = 127.5
    // prints as 128.
    return std::lround(float(component) * scale);
}

QString hexByte(double component)
{
    // Clamping keeps extended components to two digits: 300 would need three hex digits and shift
    // the ones after it. The zero fill makes 10 print as "0A".
    return QStringLiteral("%1").arg(std::clamp(channel(component), 0L, 255L), 2, 16, QLatin1Char('0')).toUpper();
}

QString twoSignificant(double value)
{
    return QString::asprintf("%.2g", value);
}

// 0 for achromatic colours, whose hue the platform reports as -1.
double hueComponent(const QColor &color)
{
    const float hue = color.toHsv().hsvHueF();
    return hue < 0 ? 0.0 : hue;
}

// Both initializer texts come from here and differ in the type name alone.
QString initializerText(const char *type, const QColor &color)
{
    auto number = [](double component) {
        const float narrowed = float(component);
        if (!std::isfinite(narrowed))
            return QStringLiteral("0");
        // Three decimals, then trailing zeros removed: 0.5 goes from "0.500" to "0.5". The zero
        // loop stops at the point, so "10.000" becomes "10." and then "10", not "1".
        QString text = QString::number(double(narrowed), 'f', 3);
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        // A small negative component such as -0.0004 rounds to "-0.000" and is stripped to "-0".
        if (text == QLatin1String("-0"))
            text = QStringLiteral("0");
        return text;
    };
    return QString::fromLatin1(type) + QStringLiteral("(red: ") + number(color.redF()) + QStringLiteral(", green: ")
           + number(color.greenF()) + QStringLiteral(", blue: ") + number(color.blueF()) + QStringLiteral(", alpha: ")
           + number(color.alphaF()) + QLatin1Char(')');
}

} // namespace colorCss

// Uses the same detector as fromString, so both apply the same options and the same trimming.
bool isColor(const QString &string, ColorDetectionOptions options)
{
    return colorCss::detect(string, options).has_value();
}

namespace NSColor {

std::optional<QColor> fromString(const QString &string, ColorDetectionOptions options)
{
    const auto detected = colorCss::detect(string, options);
    if (!detected)
        return std::nullopt;
    const auto rgb = rgbComponentColor(*detected);
    if (!rgb)
        return std::nullopt;
    return colorCss::fromComponents(rgb->redF(), rgb->greenF(), rgb->blueF(), rgb->alphaF());
}

// Alpha is left out, and extended channels are cut to the byte range: rgb(300, 0, 0) prints as
// "#FF0000" and does not read back as the same colour.
QString hexString(const QColor &color)
{
    return QLatin1Char('#') + colorCss::hexByte(color.redF()) + colorCss::hexByte(color.greenF())
           + colorCss::hexByte(color.blueF());
}

QString hexStringWithAlpha(const QColor &color)
{
    return hexString(color) + colorCss::hexByte(color.alphaF());
}

// Stricter than the detector: no trimming, no short form, no missing "#". The anchored expression
// must match the whole text.
std::optional<QColor> fromHexStringWithAlpha(const QString &text)
{
    static const QRegularExpression printed(
            QRegularExpression::anchoredPattern(QStringLiteral("#([0-9a-fA-F]{6}|[0-9a-fA-F]{8})")));
    if (!printed.match(text).hasMatch())
        return std::nullopt;
    // Channel n starts at position 1 + 2n, after the "#": in "#FF000080" channel 3 is at position
    // 7 and reads 128. The match above guarantees hex digits, so the conversion needs no success
    // flag.
    const auto channel = [&](int index) { return text.mid(1 + 2 * index, 2).toInt(nullptr, 16); };
    return QColor(channel(0), channel(1), channel(2), text.size() == 9 ? channel(3) : 255);
}

std::optional<QString> deviceRGBHexString(const QColor &color)
{
    if (!color.isValid())
        return std::nullopt;
    return hexStringWithAlpha(color.toRgb());
}

// Channels are printed unclamped, so a red of 300 stays "300" and the detector can read it back;
// alpha is shortened to two significant digits, 0.333 to "0.33".
QString rgbaString(const QColor &color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colorCss::channel(color.redF()))
        .arg(colorCss::channel(color.greenF()))
        .arg(colorCss::channel(color.blueF()))
        .arg(colorCss::twoSignificant(color.alphaF()));
}

QString rgbaPercentString(const QColor &color)
{
    // In "%1%" the first part is the placeholder and the second percent sign is literal text.
    // Components are scaled by 100, so 0.5 prints as "50%".
    return QStringLiteral("rgba(%1%, %2%, %3%, %4)")
        .arg(colorCss::channel(color.redF(), 100.0f))
        .arg(colorCss::channel(color.greenF(), 100.0f))
        .arg(colorCss::channel(color.blueF(), 100.0f))
        .arg(colorCss::twoSignificant(color.alphaF()));
}

// The hue fraction is scaled to degrees and may round up to 360; the detector wraps that to 0.
// Alpha is not printed; hslaString adds it.
QString hslString(const QColor &color)
{
    return QStringLiteral("hsl(%1deg, %2%, %3%)")
        .arg(colorCss::channel(colorCss::hueComponent(color), 360.0f))
        .arg(colorCss::channel(hslSaturation(color), 100.0f))
        .arg(colorCss::channel(hslLightness(color), 100.0f));
}

QString hslaString(const QColor &color)
{
    return QStringLiteral("hsl(%1deg, %2%, %3%, %4)")
        .arg(colorCss::channel(colorCss::hueComponent(color), 360.0f))
        .arg(colorCss::channel(hslSaturation(color), 100.0f))
        .arg(colorCss::channel(hslLightness(color), 100.0f))
        .arg(colorCss::twoSignificant(color.alphaF()));
}

QString appKitInitializerText(const QColor &color)
{
    return colorCss::initializerText("NSColor", color);
}

QString uiKitInitializerText(const QColor &color)
{
    return colorCss::initializerText("UIColor", color);
}

// The product is clamped, so a factor of 3 on alpha 0.5 gives 1 and a negative factor gives 0. The
// other components are left alone.
QColor withAlphaMultiplied(const QColor &color, double factor)
{
    QColor result = color;
    result.setAlphaF(float(std::clamp(factor * color.alphaF(), 0.0, 1.0)));
    return result;
}

QColor fromHex(quint32 hex, double alpha)
{
    // Each channel is masked to its own byte: 0xFF8000 gives 255, 128 and 0, each divided by 255.
    // The mask on red is what drops any bits above the lower 24.
    return colorCss::fromComponents(((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0, alpha);
}

// An alpha above 255 ends up opaque through the clamp in fromComponents.
QColor fromHexAlpha255(quint32 hex, quint32 alpha255)
{
    return fromHex(hex, alpha255 / 255.0);
}

QColor fromRGB255(int red255, int green255, int blue255, double alpha)
{
    return colorCss::fromComponents(red255 / 255.0, green255 / 255.0, blue255 / 255.0, alpha);
}

// Converts to hue, saturation and brightness first. m is the distance from the lightness to the
// nearer of black and white, and s × m is how far the brightest channel lies above the lightness.
// For hue 0, saturation 100, lightness 75: m = 0.25, brightness = 1, saturation = 0.5 / 1 = 0.5,
// giving red 1, green 0.5, blue 0.5.
QColor fromHSL(double hue, double saturation, double lightness, double alpha)
{
    const double s = saturation / 100.0;
    const double l = lightness / 100.0;
    const double m = l < 0.5 ? l : 1.0 - l;
    const double sPrime = s * m;
    const double brightness = l + sPrime;
    // Black has brightness 0 and would divide zero by zero.
    const double hsbSaturation = brightness == 0 ? 0.0 : 2.0 * sPrime / (l + sPrime);
    return colorCss::fromHSB(hue / 360.0, hsbSaturation, brightness, alpha);
}

std::optional<QColor> rgbComponentColor(const QColor &color)
{
    if (!color.isValid())
        return std::nullopt;
    // Extended colours pass unchanged: the plain RGB form holds 0...1 only, so converting them
    // would lose the values outside it.
    if (color.spec() == QColor::Rgb || color.spec() == QColor::ExtendedRgb)
        return color;
    return color.toRgb();
}

bool isOpaqueBlack(const QColor &color)
{
    // An invalid QColor reports components 0, 0, 0 with alpha 1 and would otherwise pass the test
    // below.
    if (!color.isValid())
        return false;
    const QColor rgb = color.toRgb();
    return rgb.redF() == 0 && rgb.greenF() == 0 && rgb.blueF() == 0 && rgb.alphaF() == 1;
}

double hslLightness(const QColor &color)
{
    const double r = color.redF(), g = color.greenF(), b = color.blueF();
    // Midpoint of the largest and smallest channel: (1, 0.5, 0.5) gives 0.75.
    return (std::max({r, g, b}) + std::min({r, g, b})) / 2.0;
}

double hslSaturation(const QColor &color)
{
    const double r = color.redF(), g = color.greenF(), b = color.blueF();
    const double max = std::max({r, g, b}), min = std::min({r, g, b});
    // The divisor is the widest spread possible at this lightness, so the result is a fraction of
    // it. (1, 0.5, 0.5) has lightness 0.75 and gives 0.5 / (2 - 1.5) = 1.
    double saturation = hslLightness(color) > 0.5 ? (max - min) / (2.0 - max - min) : (max - min) / (max + min);
    // Black and white both produce 0 / 0 above, the first through max + min and the second through
    // 2 - max - min.
    if (std::isnan(saturation))
        saturation = 0;
    const QColor hsv = color.toHsv();
    if (!(hsv.hsvSaturationF() > 0.00001) && !(hsv.valueF() > 9.9999))
        saturation = 0;
    return saturation;
}

namespace Murvane {

// Built once on the first call, which C++ makes thread-safe for a local static; the returned
// reference stays good for later calls.
const QHash<QString, QColor> &namedColors()
{
    static const QHash<QString, QColor> colors = [] {
        QHash<QString, QColor> table;
        for (const auto &entry : colorCss::kCssNamedColors)
            table.insert(QString::fromLatin1(entry.name), fromHex(entry.hex));
        // Black with alpha 0, added separately because table entries have no alpha.
        table.insert(QStringLiteral("transparent"), fromHex(0x000000, 0.0));
        for (const char *name : {"fillersColor", "fillersVibrant", "grammarWrong", "pronunciation"})
            table.insert(QString::fromLatin1(name), fromHex(0xC54062));
        return table;
    }();
    return colors;
}

// Expands the header's lists into function bodies. The same lists produce the declarations there,
// so adding a row to a list both declares and defines its function.
#define MURVANE_NSCOLOR_DEFINE(name, hex) \
    QColor name() { return fromHex(hex); }
// These hues are separate from the CSS table: red() returns 0xFF453A, while namedColors() holds
// 0xFF0000 under "red", and that is the value the detector gives for the keyword.
MURVANE_NSCOLOR_HUES(MURVANE_NSCOLOR_DEFINE)
MURVANE_NSCOLOR_CSS(MURVANE_NSCOLOR_DEFINE)
#undef MURVANE_NSCOLOR_DEFINE

} // namespace Murvane
} // namespace NSColor
} // namespace murvane
