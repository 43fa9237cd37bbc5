// Painting helpers the film's layers share: the system font at a point size, fixed colours at an
// opacity, wrapped texts whose layouts are kept between frames, the soft card shadow drawn once
// per size, and the brand monogram tiles that stand in for logos.
#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>

class QPainter;

namespace murvane::JourneyFilm {

QFont filmFont(double size, QFont::Weight weight = QFont::Normal, bool italic = false, double tracking = 0);
QColor filmColour(QColor colour, double opacity);
inline QColor filmWhite(double opacity) { return filmColour(QColor(255, 255, 255), opacity); }

// Draws `text` wrapped to `width` with its top left at (left, top) and returns its height; with
// `draw` false it only measures. Its lines stand `lineSpacing` apart beyond their own height.
double filmText(QPainter &painter, const QString &text, const QFont &font, const QColor &colour, double left, double top,
                double width, bool draw = true, bool strike = false, double lineSpacing = 0);
// The size of `text` laid out in at most `width` (its natural width when narrower).
QSizeF filmTextSize(const QString &text, const QFont &font, double width, double lineSpacing = 0);
// One line of text, elided to `width`; returns the width drawn.
double filmLine(QPainter &painter, const QString &text, const QFont &font, const QColor &colour, const QRectF &box,
                Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

// A soft shadow under a rounded rectangle: `colour` at its own alpha, spread by `blur`, moved down
// by `offsetY`. Each size is drawn once and kept.
void paintSoftShadow(QPainter &painter, const QRectF &rect, double cornerRadius, double blur, double offsetY,
                     const QColor &colour);

// Paints `paint` as one layer faded by `opacity`, so its overlapping parts (a fill over its shadow,
// texts over the fill) fade together; `bounds` holds everything it draws, in the painter's space.
void paintFadedGroup(QPainter &painter, const QRectF &bounds, double opacity, const std::function<void(QPainter &)> &paint);

// A brand stand-in: the name's first letter on a rounded tile of its colour.
void paintMonogramTile(QPainter &painter, const QRectF &box, const QString &name, const QColor &colour);

} // namespace murvane::JourneyFilm
