// The soft shadow a borderless card window casts: the window is larger than its card by the room
// the shadow takes and draws the shadow there itself.
#pragma once

#include <QColor>
#include <QMargins>
#include <QPointF>
#include <QRectF>
#include <QRegion>

class QPainter;
class QPainterPath;
class QWidget;

namespace murvane::CardShadow {

// Whether translucent pixels blend with what lies below the window. On X11 they do only under a
// compositing manager; without one they show black, so a card goes without a shadow there.
bool blends();

// The room around a card for its shadow, which falls 2 points below it; none where the shadow
// cannot blend.
QMargins margins();

// Paints the shadow of a card with rounded corners of `radius` at `card` into a device of `bounds`,
// leaving the card's own pixels untouched (its colour is not darkened from below).
void paint(QPainter &painter, const QRectF &bounds, const QRectF &card, qreal radius);

// Paints the soft shadow `shape` casts inside a view: the shape filled with `color`, blurred over
// `radius` points (a Gaussian with half the radius as its deviation) and moved by `offset`. Drawn
// where the painter is, before the shape itself is painted over it; leave `radius` plus the offset
// of room around the shape. Pictures are kept for the last few shapes, so a shadow redrawn every
// frame is blurred once.
void paintBlurred(QPainter &painter, const QPainterPath &shape, const QColor &color, qreal radius, QPointF offset);

// Where the shadow cannot blend the card fills its window, and the pixels outside its rounded
// corners would show black: the window is cut to the card's shape instead (its corners then show
// what lies beneath). `radius` is the corners' radius at the window's edge. Called at every resize
// of such a window; does nothing where shadows blend.
void cutWindowToCard(QWidget *window, qreal radius);
// The pixels a card with rounded corners of `radius` at `card` covers whole: what such a window
// keeps of itself where shadows cannot blend.
QRegion cardRegion(const QRect &card, qreal radius);

} // namespace murvane::CardShadow
