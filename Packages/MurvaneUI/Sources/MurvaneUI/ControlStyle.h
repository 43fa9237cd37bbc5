// Ready-made text styles of controls (a font style with a colour) and icon sizes per text size.
#pragma once

#include "MurvaneUI/Theme.h"

#include <QSizeF>

namespace murvane {

struct ControlStyle
{
    ThemeFontStyleName fontStyleName;
    ThemeColorName colorName;

    friend bool operator==(const ControlStyle &, const ControlStyle &) = default;

    // {"fontStyleName": {"rawValue": …}, "colorName": {"rawValue": …}}; both keys required.
    static ControlStyle decode(const json::Decoder &decoder);
    QJsonValue encode() const;

    // The font (at the current text size) and colour of the style in the current theme.
    QFont font() const;
    QColor color() const;

    static const ControlStyle title1Emphasized, title2Regular, title2Medium, headingMedium, bodyRegular,
            calloutRegularSecondary, regularText, regularTextSecondary, regularTextTertiary, regularTextLink,
            regularTextSmall, regularTextSmallSecondary, regularTextSmallTertiary, regularInputText, mediumTextSmall,
            mediumTextSmallSecondary, formLabel, formDescription, formDescriptionTertiary, formDescriptionLink,
            listViewGroupTitle, listViewGroupTitleSecondary, navigationBarText, tokenText, iconText, inlineMono,
            tabText;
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
