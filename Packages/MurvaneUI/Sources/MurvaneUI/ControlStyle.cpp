// Control styles and icon sizes.
#include "ControlStyle.h"

#include "MurvanePlatform/Json/JsonCoding.h"

#include <QJsonObject>

namespace murvane {

using N = ThemeFontStyleName;
using C = ThemeColorName;

const ControlStyle ControlStyle::title1Emphasized{N::title1Emphasized, C::text};
const ControlStyle ControlStyle::title2Regular{N::title2Regular, C::text};
const ControlStyle ControlStyle::title2Medium{N::title2Medium, C::text};
const ControlStyle ControlStyle::headingMedium{N::headingMedium, C::text};
const ControlStyle ControlStyle::bodyRegular{N::bodyRegular, C::text};
const ControlStyle ControlStyle::calloutRegularSecondary{N::calloutRegular, C::secondaryText};
const ControlStyle ControlStyle::regularText{N::regularText, C::text};
const ControlStyle ControlStyle::regularTextSecondary{N::regularText, C::secondaryText};
const ControlStyle ControlStyle::regularTextTertiary{N::regularText, C::tertiaryText};
const ControlStyle ControlStyle::regularTextLink{N::regularText, C::link};
const ControlStyle ControlStyle::regularTextSmall{N::regularTextSmall, C::text};
const ControlStyle ControlStyle::regularTextSmallSecondary{N::regularTextSmall, C::secondaryText};
const ControlStyle ControlStyle::regularTextSmallTertiary{N::regularTextSmall, C::tertiaryText};
const ControlStyle ControlStyle::regularInputText{N::regularInputText, C::text};
const ControlStyle ControlStyle::mediumTextSmall{N::mediumTextSmall, C::text};
const ControlStyle ControlStyle::mediumTextSmallSecondary{N::mediumTextSmall, C::secondaryText};
const ControlStyle ControlStyle::formLabel{N::formLabel, C::secondaryText};
const ControlStyle ControlStyle::formDescription{N::formDescription, C::secondaryText};
const ControlStyle ControlStyle::formDescriptionTertiary{N::formDescription, C::tertiaryText};
const ControlStyle ControlStyle::formDescriptionLink{N::formDescriptionLink, C::link};
const ControlStyle ControlStyle::listViewGroupTitle{N::listViewGroupTitle, C::secondaryText};
const ControlStyle ControlStyle::listViewGroupTitleSecondary{N::listViewGroupTitleSecondary, C::tertiaryText};
const ControlStyle ControlStyle::navigationBarText{N::navigationBarText, C::text};
const ControlStyle ControlStyle::tokenText{N::tokenText, C::text};
const ControlStyle ControlStyle::iconText{N::iconText, C::iconText};
const ControlStyle ControlStyle::inlineMono{N::inlineMono, C::text};
const ControlStyle ControlStyle::tabText{N::tabText, C::text};

const ControlStyle &ControlStyle::fixedRegularTextSecondary()
{
    static const ControlStyle style{N::variableFixedRegularText(), C::secondaryText};
    return style;
}

ControlStyle &ControlStyle::listViewText()
{
    static ControlStyle style{N::listViewText, C::text};
    return style;
}

ControlStyle &ControlStyle::listViewTextSecondary()
{
    static ControlStyle style{N::listViewText, C::secondaryText};
    return style;
}

ControlStyle ControlStyle::decode(const json::Decoder &decoder)
{
    return {decoder.required<ThemeFontStyleName>(QStringLiteral("fontStyleName")),
            decoder.required<ThemeColorName>(QStringLiteral("colorName"))};
}

QJsonValue ControlStyle::encode() const
{
    return QJsonObject{{QStringLiteral("fontStyleName"), fontStyleName.encode()},
                       {QStringLiteral("colorName"), colorName.encode()}};
}

QFont ControlStyle::font() const
{
    return Theme::currentFont(fontStyleName, true);
}

QColor ControlStyle::color() const
{
    return Theme::current().color(colorName).wrappedColor();
}

const IconSizingStyle IconSizingStyle::small12{12, 16, 18};
const IconSizingStyle IconSizingStyle::medium16{16, 20, 22};
const IconSizingStyle IconSizingStyle::large18{18, 22, 24};
const IconSizingStyle IconSizingStyle::extraLarge28{28, 30, 32};
const IconSizingStyle IconSizingStyle::fixedLarge20{16, 20, 20};

double IconSizingStyle::size(TextSize textSize) const
{
    switch (textSize) {
    case TextSize::small:
        return small;
    case TextSize::large:
        return large;
    case TextSize::medium:
        break;
    }
    return medium;
}

double IconSizingStyle::current() const
{
    return size(TextSizeSetting::current());
}

QSizeF IconSizingStyle::currentSize() const
{
    return {current(), current()};
}

} // namespace murvane
