// The system symbols the application's screens name ("gearshape", "xmark"), drawn from the desktop's
// symbolic icon theme and tinted like a template image, and the palette colour of a token in the
// appearance in effect.
#pragma once

#include "MurvaneKit/ColorPalette.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace murvane::Symbols {

// The icon theme's name for a symbol name; empty for a name the table does not know.
QString themeIconName(const QString &symbol);
// The symbol in `color`, `side` pixels square (device pixel ratio 1). A symbol the theme lacks is
// a plain ring, so a missing icon never leaves a hole in a control.
QImage image(const QString &symbol, int side, const QColor &color);
// Draws the symbol fitted into `rect`.
void draw(QPainter &painter, const QString &symbol, const QRectF &rect, const QColor &color);

} // namespace murvane::Symbols

namespace murvane {
// The token's colour in the selected palette of the appearance in effect.
QColor paletteColor(ColorToken token);
// The same colour with an opacity multiplied in.
QColor paletteColor(ColorToken token, double opacity);
// A copy of the colour whose alpha is multiplied by `opacity`.
QColor withOpacity(QColor color, double opacity);
} // namespace murvane
