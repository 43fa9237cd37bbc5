// The card look.
#include "Murvane/Support/GlassModifier.h"

#include "MurvaneUI/PaletteStore.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace murvane {

void GlassModifier::paint(QPainter &painter, const QRectF &rect, bool dark) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(rect, cornerRadius, cornerRadius);
    painter.fillPath(clip, PaletteResolver::resolve(ColorToken::surface, dark));
    // The stroke is inset by half its width, so the clip never cuts it.
    painter.setPen(QPen(PaletteResolver::resolve(ColorToken::border, dark), 1));
    painter.setBrush(Qt::NoBrush);
    const double inner = std::max(0.0, cornerRadius - 0.5);
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), inner, inner);
    painter.restore();
}

bool GlassModifier::isDark(const QWidget &widget)
{
    return widget.palette().color(QPalette::Window).lightnessF() < 0.5;
}

} // namespace murvane
