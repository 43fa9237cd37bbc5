// A filled circle of one colour: the status dot of a connected service, the colour of a speaker or a
// calendar, the empty transcript's disc.
#pragma once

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

} // namespace murvane
