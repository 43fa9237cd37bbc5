// Import drop zone.
#include "Murvane/MainWindow/ImportDropOverlay.h"

#include "Murvane/Localization/WindowTexts.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneUI/FontStore.h"

#include <QPainter>
#include <QPainterPath>

namespace murvane {

// Paints a faint rounded zone with a dashed border and, centred in it, a card with a symbol above
// one line of text, all in a single paint pass from the current size and colours, with no child
// widgets or stored state to keep in step.
ImportDropOverlay::ImportDropOverlay(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ImportDropOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF zone = QRectF(rect()).adjusted(12, 12, -12, -12);
    QPainterPath shape;
    shape.addRoundedRect(zone, 12, 12);
    painter.fillPath(shape, paletteColor(ColorToken::accent, 0.04));
    QPen dashed(paletteColor(ColorToken::accent, 0.5), 1.5);
    // Qt counts dash lengths in pen widths, so dividing by the pen's 1.5 gives dashes of 6 and
    // gaps of 4.
    dashed.setDashPattern({6 / 1.5, 4 / 1.5});
    QPainterPath inner;
    // A stroke lies half on each side of its path: inset by 0.75, its outer edge meets the zone's
    // edge.
    inner.addRoundedRect(zone.adjusted(0.75, 0.75, -0.75, -0.75), 11.25, 11.25);
    painter.setPen(dashed);
    painter.drawPath(inner);

    const QFont font = appFont(13, QFont::Normal);
    const QString text = WindowTexts::text("import.drop_overlay.title");
    const QFontMetricsF metrics(font);
    // The height adds up as 20 above the symbol, 32 for it, a gap of 10, the text and 20 below.
    const QSizeF card(qMax<qreal>(32, metrics.horizontalAdvance(text)) + 56, 32 + 10 + metrics.height() + 40);
    const QRectF cardRect(zone.center().x() - card.width() / 2, zone.center().y() - card.height() / 2, card.width(),
                          card.height());
    QPainterPath cardShape;
    cardShape.addRoundedRect(cardRect, 12, 12);
    painter.fillPath(cardShape, paletteColor(ColorToken::bg, 0.9));
    Symbols::draw(painter, QStringLiteral("arrow.down.doc"), QRectF(cardRect.center().x() - 16, cardRect.top() + 20, 32, 32),
                  paletteColor(ColorToken::accent));
    painter.setFont(font);
    painter.setPen(paletteColor(ColorToken::text));
    painter.drawText(QRectF(cardRect.left(), cardRect.top() + 62, cardRect.width(), metrics.height()), Qt::AlignCenter, text);
}

} // namespace murvane
