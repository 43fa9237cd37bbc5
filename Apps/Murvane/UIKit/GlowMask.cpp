#include "Murvane/UIKit/GlowMask.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace murvane {

namespace {

// A premultiplied colour times an 8-bit alpha, rounded as the painter rounds it.
inline uint byteMultiply(uint x, uint a)
{
    uint t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
}

} // namespace

void GlowMask::prepare(const QSize &pixels, qreal ratio, bool stale, const std::function<void(QPainter &)> &drawRing)
{
    if (m_mask.size() == pixels && !stale)
        return;
    m_mask = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_mask.setDevicePixelRatio(ratio);
    m_mask.fill(Qt::transparent);
    {
        QPainter mask(&m_mask);
        mask.setRenderHint(QPainter::Antialiasing);
        drawRing(mask);
    }
    m_frame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_frame.setDevicePixelRatio(ratio);
    m_conicPixels.clear();
    m_conicCentre.reset();
}

void GlowMask::prepareConicPixels(const QPointF &centre)
{
    m_conicPixels.clear();
    m_frame.fill(Qt::transparent);
    // The painter works in points: a device pixel's centre, scaled back by the pixel ratio.
    const double scale = 1.0 / m_mask.devicePixelRatio();
    const int stride = int(m_mask.bytesPerLine() / 4);
    for (int y = 0; y < m_mask.height(); ++y) {
        const auto *line = reinterpret_cast<const uint *>(m_mask.constScanLine(y));
        const double ry = scale * (y + 0.5) - centre.y();
        for (int x = 0; x < m_mask.width(); ++x) {
            const uint coverage = qAlpha(line[x]);
            if (coverage == 0)
                continue;
            const double rx = scale * (x + 0.5) - centre.x();
            m_conicPixels.push_back({y * stride + x, quint8(coverage), std::atan2(ry, rx)});
        }
    }
    m_conicCentre = centre;
}

const QImage &GlowMask::conicFrame(const QConicalGradient &gradient)
{
    if (m_mask.isNull())
        return m_frame;
    if (!m_conicCentre || *m_conicCentre != gradient.center())
        prepareConicPixels(gradient.center());
    if (gradient.stops() != m_colourStops) {
        // The painter's own table: a linear gradient of the stops across 1,024 pixels reads it
        // back one entry a pixel.
        QImage table(int(m_colours.size()), 1, QImage::Format_ARGB32_Premultiplied);
        table.fill(Qt::transparent);
        {
            QPainter painter(&table);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            QLinearGradient line(QPointF(0.5, 0), QPointF(double(m_colours.size()) - 0.5, 0));
            line.setStops(gradient.stops());
            painter.fillRect(table.rect(), line);
        }
        const auto *colours = reinterpret_cast<const uint *>(table.constScanLine(0));
        std::copy(colours, colours + m_colours.size(), m_colours.begin());
        m_colourStops = gradient.stops();
    }
    // As the painter reads a conic gradient: the turn's fraction from the pixel's arc tangent and
    // the gradient's angle (anticlockwise), repeating.
    const double angle = gradient.angle() * M_PI / 180.0;
    const int size = int(m_colours.size());
    auto *bits = reinterpret_cast<uint *>(m_frame.bits());
    for (const ConicPixel &pixel : m_conicPixels) {
        const double turned = pixel.arcTangent + angle;
        int index = int((1 - turned / (2 * M_PI)) * (size - 1) + 0.5);
        index %= size;
        if (index < 0)
            index += size;
        bits[pixel.offset] = byteMultiply(m_colours[size_t(index)], pixel.coverage);
    }
    return m_frame;
}

} // namespace murvane
