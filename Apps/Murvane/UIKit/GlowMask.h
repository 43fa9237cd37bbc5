// A turning glow's ring drawn once into a mask at the widget's pixel size, and each frame's
// gradient kept where the mask is: the ring's shape changes only with the size (or the caller's
// radius), the gradient every frame, and filling a gradient through a mask costs far less than
// clipping a path against another every frame.
#pragma once

#include <QBrush>
#include <QConicalGradient>
#include <QImage>
#include <QRegion>
#include <QSize>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace murvane {

class GlowMask
{
public:
    // Redraws the mask when `pixels` differs from its size or when `stale`: a cleared image at the
    // device pixel ratio, handed to `drawRing` through an antialiased painter (in points).
    void prepare(const QSize &pixels, qreal ratio, bool stale, const std::function<void(QPainter &)> &drawRing);
    // The frame of a conic gradient over the whole mask: the gradient kept where the mask is, with
    // the pixels the painter gives it: each covered pixel's arc tangent (most of the painter's cost for such a
    // gradient) is worked out once per mask and centre, and the gradient's colours once per set of stops. Pixels the
    // mask leaves clear are clear.
    const QImage &conicFrame(const QConicalGradient &gradient);

private:
    struct ConicPixel
    {
        int offset;
        quint8 coverage;
        double arcTangent;
    };
    void prepareConicPixels(const QPointF &centre);

    QImage m_mask;
    QImage m_frame;
    // The covered pixels of the mask for the conic frames, and the centre they were worked out for.
    std::vector<ConicPixel> m_conicPixels;
    std::optional<QPointF> m_conicCentre;
    // The gradient's colour table (as the painter builds it: 1,024 premultiplied colours), and the
    // stops it was built for.
    std::array<uint, 1024> m_colours{};
    QGradientStops m_colourStops;
};

} // namespace murvane
