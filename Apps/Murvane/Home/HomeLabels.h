// The plain-text labels of the Home page: one font size and weight, one palette colour.
#pragma once

#include "MurvaneKit/ColorPalette.h"

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace murvane::Home {

// The label remembers its colour token (property "homeColorToken") for a change of appearance.
inline constexpr const char *colourTokenProperty = "homeColorToken";
QLabel *homeLabel(const QString &text, double size, QFont::Weight weight, ColorToken colour, QWidget *parent);
// The same on one line that ends with an ellipsis where its width cuts the text (a plain label
// cuts it off mid-word); it asks for no width of its own.
QLabel *homeOneLineLabel(const QString &text, double size, QFont::Weight weight, ColorToken colour, QWidget *parent);
// Gives every Home label below the root the colour of its token in the current appearance.
void recolourHomeLabels(QWidget *root);

} // namespace murvane::Home
