// Our own plain drawings of shapes and everyday objects for the image names no icon of the icon
// theme shows: 16-point line drawings in black, which the named-image lookup tints in the theme's
// text colour like the theme's symbolic icons.
#pragma once

#include <QByteArray>
#include <QString>

namespace murvane::NSImage::pictograms {

// The SVG document of a drawing ("anchor", "circle-progress-25", ...); empty for an unknown key.
QByteArray svg(const QString &key);
// Characters (a number, a letter case) set in an outlined rounded square.
QByteArray glyphSvg(const QString &text);

} // namespace murvane::NSImage::pictograms
