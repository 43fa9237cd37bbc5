// Where floating windows go: a key per screen and its geometry for remembering a window's position
// on each screen, and the default position of a window in a screen or another window.
#pragma once

#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QScreen;
class QWidget;

namespace murvane::WindowPositions {

// Screen key to window position (the window frame's top-left corner).
using PositionCache = QMap<QString, QPointF>;

// A rectangle as the position keys write it: "(x, y, width, height)", whole numbers with ".0".
QString rectText(const QRectF &rect);
// The screen's identifier (when it has one) followed by its frame's text: a screen that changes
// its resolution or arrangement gets a new key.
QString positionKey(const QString &screenName, const QRectF &frame);
QString positionKey(const QScreen *screen);

// Stores the window's position under the key of the screen holding its top-left corner (else the
// primary screen); with no screen at all nothing is stored.
void storeOrigin(const QWidget *window, PositionCache &cache);
std::optional<QPointF> storedOrigin(const QScreen *screen, const PositionCache &cache);

// The top-left corner for a window of `windowSize` in `container`: centred horizontally (rounded
// down), its top edge where a window of `nominalHeight` (default: its own height) would have it in
// the upper part of the container.
QPointF defaultOrigin(const QSizeF &windowSize, const QRectF &container, std::optional<double> nominalHeight = std::nullopt);

} // namespace murvane::WindowPositions
