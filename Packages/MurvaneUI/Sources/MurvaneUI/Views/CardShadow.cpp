// A card window's soft shadow: rings of falling strength around the card.
#include "MurvaneUI/Views/CardShadow.h"

#include "MurvaneUI/Views/Motion.h"

#include "MurvanePlatform/X11Desktop/X11Desktop.h"

#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <cmath>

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

void paintBlurred(QPainter &painter, const QPainterPath &shape, const QColor &color, qreal radius, QPointF offset)
{
    if (shape.isEmpty() || color.alpha() == 0)
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const qreal sigma = radius / 2;
    const int room = int(std::ceil(sigma * 3)) + 1;
    const QRectF bounds = shape.boundingRect();
    const QPointF origin(std::floor(bounds.left()) - room, std::floor(bounds.top()) - room);
    const QPainterPath placed = shape.translated(-origin);
    struct Picture
    {
        QPainterPath shape;
        QRgb color;
        qreal radius;
        qreal ratio;
        qreal scale; // the picture's pixels per point
        QImage image;
    };
    static QList<Picture> pictures;
    auto found = std::find_if(pictures.begin(), pictures.end(), [&](const Picture &picture) {
        return picture.radius == radius && picture.ratio == ratio && picture.color == color.rgba()
                && picture.shape == placed;
    });
    if (found == pictures.end()) {
        const QSizeF size(std::ceil(bounds.right()) - origin.x() + room,
                          std::ceil(bounds.bottom()) - origin.y() + room);
        // A wide blur is made on a smaller picture (a shadow holds no detail to lose), so that a
        // panel's shadow costs what a button's does.
        const qreal scale = ratio / std::max(1.0, std::floor(sigma * ratio / 3));
        QImage image((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter inside(&image);
            inside.setRenderHint(QPainter::Antialiasing);
            inside.scale(scale, scale);
            inside.fillPath(placed, color);
        }
        image = Motion::blurred(image, sigma * scale);
        if (pictures.size() >= 8)
            pictures.removeFirst();
        pictures.append({placed, color.rgba(), radius, ratio, scale, image});
        found = std::prev(pictures.end());
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(origin + offset, QSizeF(found->image.size()) / found->scale), found->image);
    painter.restore();
}

QRegion cardRegion(const QRect &card, qreal radius)
{
    if (card.isEmpty())
        return {};
    // Only pixels the card covers whole are kept: a pixel its edge covers in part would be blended
    // with black. Each corner row keeps what lies wholly inside the corner's circle.
    const int width = card.width();
    const int height = card.height();
    const int rows = std::min(int(std::ceil(radius)), (height + 1) / 2);
    QRegion region(0, rows, width, height - 2 * rows);
    for (int y = 0; y < rows; ++y) {
        // A pixel's corner farthest from the circle's centre is its outer one.
        const qreal dy = radius - y;
        const qreal reach = dy < radius ? std::sqrt(radius * radius - dy * dy) : 0;
        const int inset = std::min(int(std::ceil(radius - reach)), width / 2);
        region += QRect(inset, y, width - 2 * inset, 1);
        region += QRect(inset, height - 1 - y, width - 2 * inset, 1);
    }
    return region.translated(card.topLeft());
}

void cutWindowToCard(QWidget *window, qreal radius)
{
    if (blends() || window->size().isEmpty())
        return;
    window->setMask(cardRegion(window->rect(), radius));
}

} // namespace murvane::CardShadow
