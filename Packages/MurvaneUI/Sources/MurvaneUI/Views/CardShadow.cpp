// A card window's soft shadow: rings of falling strength around the card.
#include "MurvaneUI/Views/CardShadow.h"

#include "MurvanePlatform/X11Desktop/X11Desktop.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace murvane::CardShadow {

bool blends()
{
    return QGuiApplication::platformName() != QStringLiteral("xcb") || X11Desktop::hasCompositor();
}

QMargins margins()
{
    return blends() ? QMargins(8, 6, 8, 10) : QMargins();
}

void paint(QPainter &painter, const QRectF &bounds, const QRectF &card, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outside;
    outside.addRect(bounds);
    QPainterPath cardShape;
    cardShape.addRoundedRect(card, radius, radius);
    painter.setClipPath(outside.subtracted(cardShape));
    painter.setPen(Qt::NoPen);
    constexpr int rings = 7;
    for (int ring = rings; ring >= 1; --ring) {
        const qreal spread = ring;
        QPainterPath layer;
        layer.addRoundedRect(card.adjusted(-spread, -spread, spread, spread).translated(0, 2), radius + spread, radius + spread);
        painter.fillPath(layer, QColor(0, 0, 0, 9));
    }
    painter.restore();
}

} // namespace murvane::CardShadow
