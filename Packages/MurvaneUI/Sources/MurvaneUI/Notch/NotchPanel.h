// The island's window: frameless, translucent, above other windows on every desktop, out of the
// task bar, never focused unless the composer asks, and click-through outside the island.
#pragma once

#include <QPointF>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

namespace murvane {

class NotchPanel : public QWidget
{
    Q_OBJECT

public:
    NotchPanel();

    // Where toasts shown in this panel attach (global, top-down), or nothing while the island is hidden.
    std::function<std::optional<QPointF>()> toastAnchor;

    // While ignoring, every click passes through to the windows beneath; otherwise the panel takes
    // the pointer over `inputRect` (panel coordinates; the whole panel when none is given).
    void setIgnoresMouseEvents(bool ignores, std::optional<QRect> inputRect = std::nullopt);
    bool ignoresMouseEvents() const { return m_ignoresMouse; }
    QRect inputRect() const { return m_inputRect; }
    // Lets the panel take keyboard focus (the composer) or returns it to never taking focus.
    void setAcceptsFocus(bool accepts);
    bool acceptsFocus() const { return m_acceptsFocus; }
    // The drawn outline where no compositing manager blends translucent windows.
    void setOutline(const QRegion &outline);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applyInputShape();

    bool m_ignoresMouse = true;
    bool m_acceptsFocus = false;
    QRect m_inputRect;
};

// Whether a window is the island's panel.
bool isNotchPanel(const QWidget *window);

} // namespace murvane
