// Cached control shapes.
#include "MurvaneUI/Controls/ShapeCache.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <cmath>

namespace murvane::ShapeCache {

namespace {

void shapeCacheDrawDirectly(QPainter &painter, const Shape &shape)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (shape.fill && shape.fill->alpha() > 0)
        painter.fillPath(PathAdditions::roundedPath(shape.rect, shape.radius, shape.roundedCorners), *shape.fill);
    if (shape.border && shape.border->alpha() > 0 && shape.borderWidth > 0)
        painter.fillPath(PathAdditions::insideBand(shape.rect, shape.radius, shape.borderWidth, shape.roundedCorners), *shape.border);
    painter.restore();
}

QString shapeCacheKey(const Shape &shape, qreal ratio)
{
    QString corners = QStringLiteral("all");
    if (shape.roundedCorners) {
        corners.clear();
        for (RectCorner corner : *shape.roundedCorners)
            corners += QString::number(int(corner));
    }
    const auto colour = [](const std::optional<QColor> &c) { return c ? QString::number(c->rgba64(), 16) : QStringLiteral("-"); };
    return QStringLiteral("murvane.shape:%1x%2:%3:%4:%5:%6:%7:%8")
        .arg(shape.rect.width())
        .arg(shape.rect.height())
        .arg(shape.radius)
        .arg(corners, colour(shape.fill), colour(shape.border))
        .arg(shape.borderWidth)
        .arg(ratio);
}

} // namespace

void draw(QPainter &painter, const Shape &shape)
{
    const bool hasFill = shape.fill && shape.fill->alpha() > 0;
    const bool hasBorder = shape.border && shape.border->alpha() > 0 && shape.borderWidth > 0;
    if (!hasFill && !hasBorder)
        return;
    // The device drawn on (an image when a widget is rendered into one), its pixel ratio, and where
    // the shape lands on it: only a shape on whole device pixels at that ratio is drawn from the
    // cache, where the image covers exactly the pixels the shape would.
    const QPaintDevice *target = painter.paintEngine() ? painter.paintEngine()->paintDevice() : painter.device();
    const qreal ratio = target ? target->devicePixelRatioF() : 1.0;
    const QTransform transform = painter.deviceTransform();
    const QPointF origin = transform.map(shape.rect.topLeft());
    const auto whole = [](qreal value) { return std::abs(value - std::round(value)) < 1e-6; };
    const bool aligned = transform.type() <= QTransform::TxScale && qFuzzyCompare(transform.m11(), ratio)
        && qFuzzyCompare(transform.m22(), ratio) && whole(origin.x()) && whole(origin.y());
    const QSize pixels(qCeil(shape.rect.width() * ratio), qCeil(shape.rect.height() * ratio));
    if (!aligned || pixels.isEmpty() || pixels.width() * pixels.height() > 512 * 512) {
        shapeCacheDrawDirectly(painter, shape);
        return;
    }
    const QString key = shapeCacheKey(shape, ratio);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = QPixmap(pixels);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter cached(&pixmap);
        Shape local = shape;
        local.rect.moveTopLeft(QPointF(0, 0));
        shapeCacheDrawDirectly(cached, local);
        cached.end();
        QPixmapCache::insert(key, pixmap);
    }
    painter.drawPixmap(shape.rect.topLeft(), pixmap);
}

} // namespace murvane::ShapeCache
