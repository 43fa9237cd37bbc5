// The colour of a palette token in light or dark, with an opacity: the tiles and the timeline paint
// for the appearance they are given, not only the one in effect.
#pragma once

#include "MurvaneKit/ColorPalette.h"
#include "MurvaneUI/PaletteStore.h"

#include <QColor>

namespace murvane::Tiles {

inline QColor tileColor(ColorToken token, bool dark, double opacity = 1)
{
    QColor colour = PaletteResolver::resolve(token, dark);
    colour.setAlphaF(colour.alphaF() * opacity);
    return colour;
}

} // namespace murvane::Tiles
