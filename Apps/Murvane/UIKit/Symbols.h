// The system symbols the application's screens name ("gearshape", "xmark"), drawn from the desktop's
// symbolic icon theme and tinted like a template image, and the palette colour of a token in the
// appearance in effect.
#pragma once

#include "MurvaneKit/ColorPalette.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QRectF>
#include <QString>

#include <functional>

class QWidget;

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
// `ink` (with its alpha) as it reads on each of the look's page colours (bg, surface and
// surfaceSecondary, under `tint` where one lies over them, a chip's or a pill's): itself where it
// reads already, else moved towards the page's contrast just far enough to reach `ratio` (4.5:1 for
// text, 3:1 for large text and icons).
QColor readableOnPage(const QColor &ink, double ratio = 4.5, const QColor &tint = Qt::transparent);
// The desktop's neutral gray, the same in light and dark, at the given opacity.
QColor systemGray(double opacity = 1.0);
// For a view that builds palette colours into style sheets, palettes or images: `restyle` runs
// again after every change of theme while the view lives (not at once: the view has just built its
// look). Steps added to one view run in the order they were added.
void onThemeChange(QWidget *view, std::function<void()> restyle);
// Gives a role of the widget's palette the token's colour, now and after every change of theme.
void setTokenColor(QWidget *widget, QPalette::ColorRole role, ColorToken token, double opacity = 1);
} // namespace murvane
