// A turning glow's ring drawn once into a mask at the widget's pixel size, and each frame's
// gradient kept where the mask is: the ring's shape changes only with the size (or the caller's
// radius), the gradient every frame, and filling a gradient through a mask costs far less than
// clipping a path against another every frame.
#pragma once

#include <QBrush>
#include <QImage>
#include <QRegion>
#include <QSize>

#include <functional>
#include <optional>

class QPainter;

namespace murvane {

class GlowMask
{
public:
    // Redraws the mask when `pixels` differs from its size or when `stale`: a cleared image at the
    // device pixel ratio, handed to `drawRing` through an antialiased painter (in points).
    void prepare(const QSize &pixels, qreal ratio, bool stale, const std::function<void(QPainter &)> &drawRing);
    // The frame: `brush` over `rect`, kept where the mask is; only inside `clip` when one is given.
    const QImage &frame(const QRect &rect, const QBrush &brush, const std::optional<QRegion> &clip = std::nullopt);

private:
    QImage m_mask;
    QImage m_frame;
};

} // namespace murvane
