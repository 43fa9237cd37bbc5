// Small pieces the import's screens are built from: a tinted symbol, a surface painted by a
// function (rounded fills, borders, the glass card), a button whose label is a row of child widgets
// and plain-text labels in palette colours.
#pragma once

#include "MurvaneKit/ColorPalette.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QString>
#include <QWidget>

#include <functional>

namespace murvane::ImportUI {

using PaintFunction = std::function<void(QPainter &painter, const QRectF &rect, const QWidget &widget)>;
using ColorFunction = std::function<QColor()>;

ColorFunction token(ColorToken token, double opacity = 1);
ColorFunction fixed(QColor color);

class Symbol : public QWidget
{
    Q_OBJECT
public:
    Symbol(QString name, int side, ColorFunction color, QWidget *parent = nullptr);
    void setName(const QString &name);
    void setColor(ColorFunction color);
    const QString &name() const { return m_name; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    int m_side;
    ColorFunction m_color;
};

// A label that shows its text as plain text in a colour resolved at every paint.
class Text : public QLabel
{
    Q_OBJECT
public:
    Text(const QString &text, const QFont &font, ColorFunction color, QWidget *parent = nullptr);
    void setColor(ColorFunction color);

protected:
    void paintEvent(QPaintEvent *event) override;
    // Takes the colour of the look into the palette.
    void applyColor();

private:
    ColorFunction m_color;
};

// A label for a number that changes as it counts: a new text rolls in from below as the old one
// rolls out upwards, both fading, over `rollSeconds` (ease in and out; at once under reduced motion
// or while hidden).
class RollingText : public Text
{
    Q_OBJECT
public:
    static constexpr double rollSeconds = 0.3;
    using Text::Text;
    void setRolledText(const QString &text);
    // How far the latest change has rolled in, 0 to 1 (1 when none is on its way).
    double roll() const { return m_roll; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_previous;
    double m_roll = 1;
};

class Surface : public QWidget
{
    Q_OBJECT
public:
    explicit Surface(PaintFunction paint, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PaintFunction m_paint;
};

// A plain button (no system chrome): its label is the row `content()`, drawn over `background`.
class RowButton : public QAbstractButton
{
    Q_OBJECT
public:
    RowButton(QMargins padding, int spacing, QWidget *parent = nullptr);
    QHBoxLayout *content() const { return m_row; }
    // Adds a child to the label row; it lets clicks through to the button.
    template<typename W>
    W *add(W *widget)
    {
        widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_row->addWidget(widget);
        nameByContent();
        return widget;
    }
    // The caption shown above the button (a picker's "Language"), which its name starts with.
    void setCaption(const QString &caption);
    // Names the button for a screen reader as it reads: its caption, then the texts it shows (again
    // after a text in it changed). A button showing only a symbol keeps the name setAccessibleName gave.
    void nameByContent();
    void setBackground(PaintFunction paint);
    // Opacity of the whole button; the disabled look of the import's buttons.
    void setDrawOpacity(double opacity);
    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QHBoxLayout *m_row;
    QString m_caption;
    PaintFunction m_background;
    double m_opacity = 1;
    bool m_hovered = false;
};

// Rounded rectangle fill and inner border.
PaintFunction roundedFill(double radius, ColorFunction fill, ColorFunction border = {}, double lineWidth = 1);
// The application's glass card.
PaintFunction glass(double radius);
// A capsule (radius = half the height).
PaintFunction capsule(ColorFunction fill, ColorFunction border = {}, double lineWidth = 1);

// Text of a whole number with a percent sign: "42%".
QString percentText(int percent);

} // namespace murvane::ImportUI
