// A filled circle of one colour: the status dot of a connected service, the colour of a speaker or a
// calendar, the empty transcript's disc.
#pragma once

#include "MurvaneKit/ColorPalette.h"

#include <QColor>
#include <QWidget>

namespace murvane {

class ColorDot : public QWidget
{
    Q_OBJECT
public:
    // A `side` × `side` widget, the circle filling it.
    ColorDot(int side, QColor color, QWidget *parent = nullptr);
    const QColor &color() const { return m_color; }
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

// The same in a palette colour at an opacity, resolved at every paint so it follows the appearance:
// the separator dot of a line of texts.
class TokenDot : public QWidget
{
    Q_OBJECT
public:
    TokenDot(int side, ColorToken token, double opacity, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ColorToken m_token;
    double m_opacity;
};

} // namespace murvane
