#include "Murvane/UIKit/GlowMask.h"

#include <QPainter>

namespace murvane {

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
}

const QImage &GlowMask::frame(const QRect &rect, const QBrush &brush, const std::optional<QRegion> &clip)
{
    QPainter frame(&m_frame);
    if (clip)
        frame.setClipRegion(*clip);
    frame.setCompositionMode(QPainter::CompositionMode_Source);
    frame.fillRect(rect, brush);
    frame.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    frame.drawImage(0, 0, m_mask);
    return m_frame;
}

} // namespace murvane
