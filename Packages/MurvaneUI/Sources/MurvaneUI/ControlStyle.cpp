// Control styles and icon sizes.
#include "ControlStyle.h"

#include "MurvaneStringStyle.h"

#include "MurvanePlatform/Json/JsonCoding.h"

#include <QJsonObject>

namespace murvane {

using N = ThemeFontStyleName;
using C = ThemeColorName;

// Expands once per entry of the list in the header, which also drives the declarations, so a new
// style needs only a new entry there. Each style is built on its first call and shared afterwards.
#define MURVANE_DEFINE_CONTROL_STYLE(name, font, color) \
    const ControlStyle &ControlStyle::name() \
    { \
        static const ControlStyle style{N::font, C::color}; \
        return style; \
    }
MURVANE_CONTROL_STYLES(MURVANE_DEFINE_CONTROL_STYLE)
#undef MURVANE_DEFINE_CONTROL_STYLE

const ControlStyle &ControlStyle::fixedRegularTextSecondary()
{
    static const ControlStyle style{N::variableFixedRegularText(), C::secondaryText};
    return style;
}

ControlStyle &ControlStyle::listViewText()
{
    // Assigning through the returned reference changes this one shared object: later calls see the
    // new pair, while copies taken earlier keep the old one.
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
    // Fields are filled by position, in the struct's order. The keys must stay the same as in
    // encode.
    return {decoder.required<ThemeFontStyleName>(QStringLiteral("fontStyleName")),
            decoder.required<ThemeColorName>(QStringLiteral("colorName"))};
}

QJsonValue ControlStyle::encode() const
{
    return QJsonObject{{QStringLiteral("fontStyleName"), fontStyleName.encode()},
                       {QStringLiteral("colorName"), colorName.encode()}};
}

MurvaneStringStyle ControlStyle::stringStyle() const
{
    return MurvaneStringStyle::fromControlStyle(*this);
}

QColor ControlStyle::color() const
{
    // Looked up in the current theme on each call, so a stored QColor does not follow a theme
    // change.
    return Theme::current().color(colorName).wrappedColor();
}

// Values are for the small, medium and large text size, in that order.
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
    // Medium leaves the switch and shares the final return, which also covers a value outside the
    // enumerators.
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
