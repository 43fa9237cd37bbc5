// A command button under one of the copilot's answers: a small filled chip whose title and outline
// light up under the pointer and that gives a little while the mouse button is down on it.
#pragma once

#include "Murvane/Chat/ChatMessage.h"

#include <QImage>
#include <QPushButton>

namespace murvane::Copilot {

class FilledChip final : public QPushButton
{
    Q_OBJECT
public:
    // The pointer's light comes and goes over this long, the press over this long, both easing out.
    static constexpr double hoverSeconds = 0.15;
    static constexpr double pressSeconds = 0.1;
    // The chip's size, about its centre, while the mouse button is down on it.
    static constexpr double pressedScale = 0.96;
    static constexpr int horizontalPadding = 10;
    static constexpr int verticalPadding = 6;
    static constexpr int iconSpacing = 5;

    FilledChip(const Chat::Button &button, QWidget *parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setChipHovered(bool hovered);
    void setChipPressed(bool pressed);
    // Eases `value` (a member) out to 1 or 0 over `seconds`, redrawing as it goes.
    void easeTo(double &value, bool on, const char *key, double seconds);

    QString m_title;
    // The icon in the muted and in the lit colour; the hover blends from one to the other.
    QImage m_mutedIcon;
    QImage m_litIcon;
    bool m_chipHovered = false;
    bool m_chipPressed = false;
    double m_hover = 0; // 0: away, 1: under the pointer
    double m_press = 0; // 0: up, 1: down
};

} // namespace murvane::Copilot
