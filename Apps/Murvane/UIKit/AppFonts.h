// Interface fonts that follow the text size and the font family in place: a widget given its font
// through `setAppFont` remembers the size, weight and design it asked for, and `refreshAppFonts`
// sets each such font again from the current choice, so a window can re-lay out and repaint
// instead of building its widgets anew. Widgets that paint with `appFont` pick the choice up on
// their next paint and size hint.
#pragma once

#include "MurvaneUI/FontStore.h"

#include <QWidget>

#include <functional>

namespace murvane {

void setAppFont(QWidget *widget, double size, QFont::Weight weight, FontDesign design = FontDesign::standard);
// Runs `apply` now and again after each refresh that reaches `widget`: for sizes a widget fixes
// from its fonts' metrics.
void followAppFonts(QWidget *widget, std::function<void()> apply);
// A font of the interface as `appFont` makes it.
struct AppFontSpec
{
    double size;
    QFont::Weight weight;
    FontDesign design = FontDesign::standard;
};
// Loads the fonts (each one's font engine, as the first label measured or painted in it would) one
// a turn of the event loop, while `wanted` holds and `context` lives: the idle turns of a wait
// load the fonts of a screen about to be built, which then finds them loaded.
void preloadAppFonts(QObject *context, QList<AppFontSpec> fonts, std::function<bool()> wanted);
// The remembered fonts under `root` (itself included) set again, keeping each one's letter
// spacing; every widget's size hint and paint are renewed.
void refreshAppFonts(QWidget *root);

} // namespace murvane
