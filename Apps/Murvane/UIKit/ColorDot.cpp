#include "Murvane/UIKit/ColorDot.h"

#include <QPainter>

namespace murvane {

ColorDot::ColorDot(int side, QColor color, QWidget *parent)
    : QWidget(parent)
    , m_color(std::move(color))
{
    setFixedSize(side, side);
}

void ColorDot::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void ColorDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(rect());
}

} // namespace murvane
