// Colours decided when they are used: a colour obtained anew on every query, light/dark pairs, and
// the contrast-adjusted colour that stays readable on the current appearance's window background.
//
//   auto speaker = contrastAdjusted(NSColor::fromHex(0xFFFFFF));   // a DynamicColor
//   painter.setPen(speaker->wrappedColor());                       // #70777D on a light desktop
#pragma once

#include "MurvaneKit/ColorPalette.h"

#include <QColor>
#include <QList>

#include <functional>
#include <memory>

namespace murvane {

// A colour that answers every query from wrappedColor(), asked anew each time. Subclasses must
// give wrappedColor(); the base stops the program ("Template method").
class WrappedColor
{
public:
    virtual ~WrappedColor() = default;

    virtual QColor wrappedColor() const;
    operator QColor() const { return wrappedColor(); }

    // Equal when both current colours are equal. A wrapped colour is never equal to a plain
    // colour: there is deliberately no comparison with QColor.
    friend bool operator==(const WrappedColor &a, const WrappedColor &b) { return a.wrappedColor() == b.wrappedColor(); }

protected:
    WrappedColor() = default;
};

class DynamicColor final : public WrappedColor
{
public:
    // The only way to make one: a dynamic colour cannot exist without its provider.
    explicit DynamicColor(std::function<QColor()> colorProvider);
    DynamicColor() = delete;

    QColor wrappedColor() const override { return m_colorProvider(); }

    // Ten opaque accents each, the same hue at the same index, for light and dark backgrounds.
    static const QList<QColor> &lightAccentColors();
    static const QList<QColor> &darkAccentColors();
    // The list for the desktop's current appearance.
    static QList<QColor> currentAccentColors();

private:
    std::function<QColor()> m_colorProvider;
};

// A pair of colours for light and dark appearance.
struct ThemedColor
{
    QColor light;
    QColor dark;

    QColor color(ColorPalette::Appearance appearance) const
    {
        return appearance == ColorPalette::Appearance::dark ? dark : light;
    }
    // The colour for the desktop's current appearance.
    QColor current() const;

    // Grey #696969: light at opacity 0.6, dark opaque.
    static const ThemedColor &neutralGray();
    // #FF453A in both.
    static const ThemedColor &red();
};

// A dynamic colour that is the source colour while it contrasts at least 3:1 with the current
// appearance's window background (#141416 dark, #F5F5F4 light), else the nearest accent colour of
// that appearance. Results are cached per appearance (up to 256 sources each).
std::shared_ptr<DynamicColor> contrastAdjusted(const QColor &source);

// The pieces of the rule, for callers that need them: WCAG relative luminance (threshold 0.03928)
// and the CIE 1976 colour difference.
double relativeLuminance(const QColor &color);
double colorDistance(const QColor &a, const QColor &b);

} // namespace murvane
