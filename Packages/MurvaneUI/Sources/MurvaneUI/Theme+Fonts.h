// Font styles of the themes: style names, weights, traits, the style record and the font it gives.
#pragma once

#include "MurvaneUI/TextSize.h"

#include <QFlags>
#include <QFont>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace murvane {

namespace json {
class Decoder;
}

// The names of the base theme's font-style table, in table order.
#define MURVANE_FONT_STYLE_NAMES(X) \
    X(title2Regular) X(title2Medium) X(bodyRegular) X(calloutRegular) X(calloutMedium) \
    X(fixedMediumTextSmall) X(fixedRegularTextSmall) X(fixedRegularText) X(title1Emphasized) \
    X(headingMedium) X(regularText) X(regularTextSmall) X(mediumText) X(mediumTextSmall) \
    X(title3Emphasized) X(semiboldTextSmall) X(semiboldTextTiny) X(regularInputText) X(mono) \
    X(monoSmall) X(inlineMono) X(tooltipText) X(listViewText) X(listViewGroupTitle) \
    X(listViewGroupTitleSecondary) X(listViewGroupTitleSmall) X(hotkeyText) X(commandPaletteListText) \
    X(navigationBarText) X(tabText) X(formLabel) X(formDescription) X(formDescriptionLink) X(tokenText) \
    X(iconText) X(hudWindowTitle) X(richTextHeading1) X(richTextHeading2) X(richTextHeading3) \
    X(richTextPrimaryText) X(richTextQuoteText) X(markdownSyntaxHeading) X(markdownSyntaxText) \
    X(markdownSyntaxCode) X(preferencesTextSize)

// A font style's name; coded as {"rawValue": "<name>"}.
struct ThemeFontStyleName
{
    QString rawValue;

    friend bool operator==(const ThemeFontStyleName &, const ThemeFontStyleName &) = default;

    static ThemeFontStyleName decode(const json::Decoder &decoder);
    QJsonValue encode() const;

#define MURVANE_DECLARE_FONT_STYLE_NAME(name) static const ThemeFontStyleName name;
    MURVANE_FONT_STYLE_NAMES(MURVANE_DECLARE_FONT_STYLE_NAME)
#undef MURVANE_DECLARE_FONT_STYLE_NAME

    // Names the application may point at another style (main thread).
    static ThemeFontStyleName &variableFixedMediumTextSmall();
    static ThemeFontStyleName &variableFixedRegularTextSmall();
    static ThemeFontStyleName &variableFixedRegularText();

    // The 40 names offered to pickers; built on first use.
    static const QList<ThemeFontStyleName> &catalog();
};

inline size_t qHash(const ThemeFontStyleName &name, size_t seed = 0) { return qHash(name.rawValue, seed); }

enum class ThemeFontWeight { regular, medium, semibold, bold };
QString rawValue(ThemeFontWeight weight);
std::optional<ThemeFontWeight> fontWeightFromRaw(const QString &raw);
// Qt's weight for the style weight.
QFont::Weight qtFontWeight(ThemeFontWeight weight);

enum class ThemeFontTrait { bold = 1, italic = 2 };
Q_DECLARE_FLAGS(ThemeFontTraits, ThemeFontTrait)
Q_DECLARE_OPERATORS_FOR_FLAGS(ThemeFontTraits)

// What a control asks for: a style name and extra traits.
struct ThemeFontSpec
{
    ThemeFontStyleName styleName;
    ThemeFontTraits traits;

    friend bool operator==(const ThemeFontSpec &, const ThemeFontSpec &) = default;
    // Spec(styleName: "regularText", traits: [bold]).
    QString description() const;
};

struct ThemeFontStyle
{
    ThemeFontStyleName name;
    TextSized<ThemeFontWeight> fontWeight{ThemeFontWeight::regular};
    bool isItalic = false;
    TextSized<double> fontSize{13.0};
    // Absent: the system font's family.
    std::optional<QString> fontFamily;
    std::optional<TextSized<double>> lineHeight;
    std::optional<TextSized<double>> letterSpacing;

    // The font at a text size with extra traits; nothing (and an error in the log) when the family
    // is not installed. A font lacking a wanted trait is returned and logged.
    std::optional<QFont> font(TextSize size, ThemeFontTraits traits = {}) const;
};

namespace ThemeFonts {
// The font of last resort: the system font, bold, 48 pixels.
const QFont &fallbackFont();
// The system font's family name.
QString systemFamily();
// Whether a family is installed (exact name, as the font database lists it).
bool isFamilyAvailable(const QString &family);
} // namespace ThemeFonts

} // namespace murvane
