// Logos drawn with QPainter: a ring around five sound bars; the debug and internal flavours carry a
// coloured corner, the auto-recording form a filled dot.
#include "MurvaneMenu/StatusItem/HelperLogos.h"

#include "MurvaneUI/Images/NamedImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace murvane::HelperLogos {

namespace {

// Paints the helper's icons at run time, so no image files are loaded for them. The lookup takes
// an asset name, splits off the auto-recording suffix, picks a corner colour for the flavour and
// asks for one drawing per pixel size. Coordinates lie on a 22-unit grid scaled to the size, which
// keeps the proportions equal. Later shapes cover earlier ones, so the corner and the dot must
// follow the ring and bars.
QPixmap drawLogo(int size, const QColor &flavourColour, bool autoRecording)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double unit = size / 22.0;
    const QColor ink(0x6b, 0x4e, 0xff);
    painter.setPen(QPen(ink, 1.6 * unit));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(1.5 * unit, 1.5 * unit, 19 * unit, 19 * unit));
    const double heights[] = {4, 8, 11, 8, 4};
    painter.setPen(QPen(ink, 1.8 * unit, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 5; ++i) {
        // Centres fall at 6, 8.5, 11, 13.5 and 16, even about the middle; a height of 8 runs from
        // 7 to 15.
        const double x = (6 + 2.5 * i) * unit;
        painter.drawLine(QPointF(x, 11 * unit - heights[i] * unit / 2), QPointF(x, 11 * unit + heights[i] * unit / 2));
    }
    if (flavourColour.isValid()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(flavourColour);
        painter.drawRect(QRectF(0, 0, 6 * unit, 6 * unit));
    }
    if (autoRecording) {
        painter.setPen(QPen(Qt::white, 1 * unit));
        painter.setBrush(QColor(0xe5, 0x39, 0x35));
        // With half its outline the dot ends at 14 + 7.5 + 0.5 = 22, the pixmap's edge.
        painter.drawEllipse(QRectF(14 * unit, 14 * unit, 7.5 * unit, 7.5 * unit));
    }
    return pixmap;
}

} // namespace

QIcon logo(const QString &name)
{
    const bool autoRecording = name.endsWith(QStringLiteral("-auto-on"));
    // The suffix has 8 characters: "murvane-debug-logo-auto-on" leaves "murvane-debug-logo".
    const QString base = autoRecording ? name.chopped(8) : name;
    // Stays invalid for the plain logo, which therefore gets no corner.
    QColor flavourColour;
    if (base == QLatin1String("murvane-debug-logo"))
        flavourColour = QColor(0xf5, 0x9e, 0x0b);
    else if (base == QLatin1String("murvane-internal-logo"))
        flavourColour = QColor(0x10, 0xb9, 0x81);
    else if (base != QLatin1String("murvane-logo"))
        return QIcon(QPixmap::fromImage(NSImage::systemSymbol("waveform.circle")));
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(drawLogo(size, flavourColour, autoRecording));
    return icon;
}

} // namespace murvane::HelperLogos
