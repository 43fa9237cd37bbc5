/*
 * Two fixed-size widgets paint an antialiased ellipse across their whole rectangle, one from a
 * stored colour that can be replaced later, the other from a palette token and opacity that are
 * set once and looked up while painting.
 */
#include "Murvane/UIKit/ColorDot.h"

#include "Murvane/UIKit/Symbols.h"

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
    // Schedules the repaint; storing the colour alone would leave the old one on screen.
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

TokenDot::TokenDot(int side, ColorToken token, double opacity, QWidget *parent)
    : QWidget(parent)
    , m_token(token)
    , m_opacity(opacity)
{
    setFixedSize(side, side);
}

void TokenDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(paletteColor(m_token, m_opacity));
    painter.drawEllipse(QRectF(rect()));
}

} // namespace murvane
