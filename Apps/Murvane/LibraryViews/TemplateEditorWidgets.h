// Small drawn pieces of the template editor and the team and chat lists: a box with a palette fill
// and outline (rounded, capsule or dashed), the same box as a plain button whose whole rectangle is
// the hit area, and labels in the application font and a palette colour. Colours are resolved at
// every paint, so the pieces follow the palette and the light or dark appearance.
#pragma once

#include "Murvane/UIKit/TokenLabel.h"

#include "MurvaneKit/ColorPalette.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QColor>
#include <QFont>
#include <QWidget>

#include <optional>

namespace murvane::LibraryViews {

// A palette colour at an opacity, or a fixed colour; absent: nothing is drawn.
struct Paint
{
    std::optional<ColorToken> token;
    double opacity = 1;
    std::optional<QColor> fixed;

    static Paint of(ColorToken token, double opacity = 1) { return {token, opacity, std::nullopt}; }
    static Paint color(const QColor &color, double opacity = 1) { return {std::nullopt, opacity, color}; }
    bool isSet() const { return token || fixed; }
    QColor resolve() const;
};

struct BoxStyle
{
    Paint fill;
    Paint stroke;
    double radius = 8;
    bool capsule = false;
    bool dashed = false; // 4 on, 3 off
};

void paintBox(QPainter &painter, const QRectF &rect, const BoxStyle &style);

class Box : public QWidget
{
    Q_OBJECT
public:
    explicit Box(BoxStyle style = {}, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BoxStyle m_style;
};

// A plain button: its content laid out inside, the box behind, hover tracked by pointer enter and exit.
class BoxButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit BoxButton(BoxStyle style = {}, QWidget *parent = nullptr);
    QHBoxLayout *row() const { return m_row; }
    const BoxStyle &style() const { return m_style; }
    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    BoxStyle m_style;
    QHBoxLayout *m_row;
    bool m_hovered = false;
};

QFont editorFont(double size, QFont::Weight weight);
TokenLabel *textLabel(const QString &text, double size, QFont::Weight weight, ColorToken token, QWidget *parent = nullptr);
// A label in a fixed colour (the team violet, the standard red).
QLabel *fixedColorLabel(const QString &text, double size, QFont::Weight weight, const QColor &color,
                        QWidget *parent = nullptr);
// A symbol of the icon theme at a size, tinted with a palette colour.
QLabel *symbolLabel(const QString &symbol, int side, ColorToken token, QWidget *parent = nullptr);

// The team accent: violet 8B5CF6.
QColor teamViolet();

} // namespace murvane::LibraryViews
