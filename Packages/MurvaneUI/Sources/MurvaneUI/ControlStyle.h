// Ready-made text styles of controls (a font style with a colour) and icon sizes per text size.
#pragma once

#include "MurvaneUI/Theme.h"

#include <QSizeF>

namespace murvane {

class MurvaneStringStyle;

// name, font style, colour.
#define MURVANE_CONTROL_STYLES(X) \
    X(title1Emphasized, title1Emphasized, text) X(title2Regular, title2Regular, text) \
    X(title2Medium, title2Medium, text) X(headingMedium, headingMedium, text) X(bodyRegular, bodyRegular, text) \
    X(calloutRegularSecondary, calloutRegular, secondaryText) X(regularText, regularText, text) \
    X(regularTextSecondary, regularText, secondaryText) X(regularTextTertiary, regularText, tertiaryText) \
    X(regularTextLink, regularText, link) X(regularTextSmall, regularTextSmall, text) \
    X(regularTextSmallSecondary, regularTextSmall, secondaryText) \
    X(regularTextSmallTertiary, regularTextSmall, tertiaryText) X(regularInputText, regularInputText, text) \
    X(mediumTextSmall, mediumTextSmall, text) X(mediumTextSmallSecondary, mediumTextSmall, secondaryText) \
    X(formLabel, formLabel, secondaryText) X(formDescription, formDescription, secondaryText) \
    X(formDescriptionTertiary, formDescription, tertiaryText) X(formDescriptionLink, formDescriptionLink, link) \
    X(listViewGroupTitle, listViewGroupTitle, secondaryText) \
    X(listViewGroupTitleSecondary, listViewGroupTitleSecondary, tertiaryText) \
    X(navigationBarText, navigationBarText, text) X(tokenText, tokenText, text) X(iconText, iconText, iconText) \
    X(inlineMono, inlineMono, text) X(tabText, tabText, text)

struct ControlStyle
{
    ThemeFontStyleName fontStyleName;
    ThemeColorName colorName;

    friend bool operator==(const ControlStyle &, const ControlStyle &) = default;

    // {"fontStyleName": {"rawValue": …}, "colorName": {"rawValue": …}}; both keys required.
    static ControlStyle decode(const json::Decoder &decoder);
    QJsonValue encode() const;

    // The string style of the pair: its colour name and its font style without traits.
    MurvaneStringStyle stringStyle() const;
    // The colour of the style in the current theme.
    QColor color() const;

    // Ready-made styles (functions, so they are made after the names they hold).
#define MURVANE_DECLARE_CONTROL_STYLE(name, font, color) static const ControlStyle &name();
    MURVANE_CONTROL_STYLES(MURVANE_DECLARE_CONTROL_STYLE)
#undef MURVANE_DECLARE_CONTROL_STYLE
    // The fixed regular style as named when first used.
    static const ControlStyle &fixedRegularTextSecondary();
    // Styles the application may reassign (main thread).
    static ControlStyle &listViewText();
    static ControlStyle &listViewTextSecondary();
};

struct IconSizingStyle
{
    double small = 0;
    double medium = 0;
    double large = 0;

    friend bool operator==(const IconSizingStyle &, const IconSizingStyle &) = default;

    double size(TextSize textSize) const;
    // The size for the current text size, and a square of that edge.
    double current() const;
    QSizeF currentSize() const;

    static const IconSizingStyle small12, medium16, large18, extraLarge28, fixedLarge20;
};

} // namespace murvane
