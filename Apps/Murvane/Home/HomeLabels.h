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
// The same wrapped onto as many lines as it needs, at most `maximumWidth` wide.
QLabel *homeWrappedLabel(const QString &text, double size, QFont::Weight weight, ColorToken colour, int maximumWidth,
                         QWidget *parent);
// Wraps the label onto the lines the width its layout gives it needs (its own width policy
// ignored): a policy set after the wrap alone drops the height for the width, and the label took
// the lines of its size hint's narrow guess, one line of text drawn amid two lines' room.
void wrapToGivenWidth(QLabel *label);
// The same on one line, ending in an ellipsis where the label ends (a plain label cuts the text
// through a letter); its whole text is its tooltip. Its width comes from its layout.
QLabel *homeElidedLabel(const QString &text, double size, QFont::Weight weight, ColorToken colour, QWidget *parent);
// A token's colour as a label's text in the current appearance: the accent and the status colours
// moved just as far from the page (and from a badge's accent tint) as they need to read.
QColor homeLabelInk(ColorToken colour);
// Gives every Home label below the root the colour of its token in the current appearance.
void recolourHomeLabels(QWidget *root);

} // namespace murvane::Home
