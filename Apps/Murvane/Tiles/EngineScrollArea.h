// The scroll area under the tile grid and the timeline rail: the user's own scrolling (a wheel or
// touchpad turn, a scrolling key) is told to the view's engine as a takeover, the scrolling keys
// move the view, and the item under the pointer is followed for the hover look.
#pragma once

#include <QAbstractScrollArea>
#include <QPoint>
#include <QPointer>

#include <optional>

namespace murvane::Tiles {

class EngineScrollArea : public QAbstractScrollArea
{
    Q_OBJECT
public:
    // No frame, a vertical scroll bar always shown, keyboard focus, the pointer followed; a press
    // on the scroll bar is the user scrolling.
    explicit EngineScrollArea(QWidget *parent = nullptr);

    QWidget *footer() const { return m_footer; }

protected:
    // Puts `footer` (owned from now on) into the viewport in place of the earlier one; false when
    // it is the one already there.
    bool adoptFooter(QWidget *footer);

    // The user scrolls: the engine stops positioning the view.
    virtual void userScrolls() = 0;
    // The pointer moved to `at` in the viewport, or left it (none).
    virtual void hoverMoved(std::optional<QPoint> at) = 0;

    // Keeps the hovered item and redraws when it changed.
    template<typename Hit>
    void trackHover(std::optional<Hit> &hovered, const std::optional<Hit> &hit)
    {
        if (hit == hovered)
            return;
        hovered = hit;
        viewport()->update();
    }

    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

    QPointer<QWidget> m_footer;
};

} // namespace murvane::Tiles
