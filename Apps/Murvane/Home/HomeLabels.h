// The plain-text labels of the Home page: one font size and weight, one palette colour.
#pragma once

#include "MurvaneKit/ColorPalette.h"

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace murvane::Home {

QLabel *homeLabel(const QString &text, double size, QFont::Weight weight, ColorToken colour, QWidget *parent);

} // namespace murvane::Home
