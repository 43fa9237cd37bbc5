// The island's window on X11.
#include "MurvaneUI/Notch/NotchPanel.h"

#include "MurvaneUI/Windows/X11Window.h"
#include "MurvanePlatform/X11Desktop/X11Desktop.h"

#include <QWindow>

namespace murvane {

// Sets up the island's window and keeps its X11 input and bounding shapes in step with what the
// controller asks for. Pointer and focus wishes are stored in members, so they can be set before a
// native window exists; showEvent() then applies the input shape. Shapes are converted from panel
// coordinates to device pixels on the way out.
NotchPanel::NotchPanel()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                               | Qt::X11BypassWindowManagerHint
                               | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    // The controller owns the panel through a unique_ptr, so closing must not delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QStringLiteral("Murvane island"));
    setMouseTracking(true);
}

void NotchPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (QWindow *window = windowHandle()) {
        X11Window::prepareFloating(window);
        applyInputShape();
    }
}

void NotchPanel::setIgnoresMouseEvents(bool ignores, std::optional<QRect> inputRect)
{
    // A missing rectangle is resolved to the panel's size at this call and does not follow a later
    // resize.
    const QRect rect = inputRect.value_or(QRect(QPoint(0, 0), size()));
    if (ignores == m_ignoresMouse && rect == m_inputRect)
        return;
    m_ignoresMouse = ignores;
    m_inputRect = rect;
    applyInputShape();
}

void NotchPanel::applyInputShape()
{
    QWindow *window = windowHandle();
    if (!window || !X11Desktop::isAvailable())
        return;
    const double ratio = devicePixelRatioF();
    // An empty list means no part of the window takes the pointer. At a ratio of 2, a rectangle at
    // (10, 0) of 200 by 32 becomes (20, 0) of 400 by 64.
    QList<QRect> rects;
    if (!m_ignoresMouse) {
        rects.append(QRect((QPointF(m_inputRect.topLeft()) * ratio).toPoint(), (QSizeF(m_inputRect.size()) * ratio).toSize()));
    }
    X11Desktop::setInputShape(window, rects);
}

void NotchPanel::setAcceptsFocus(bool accepts)
{
    if (accepts == m_acceptsFocus)
        return;
    m_acceptsFocus = accepts;
    // This only permits focus; the caller still has to activate the window.
    setAttribute(Qt::WA_X11DoNotAcceptFocus, !accepts);
    if (QWindow *window = windowHandle())
        window->setFlag(Qt::WindowDoesNotAcceptFocus, !accepts);
}

void NotchPanel::setOutline(const QRegion &outline)
{
    QWindow *window = windowHandle();
    if (!window || !X11Desktop::isAvailable())
        return;
    QList<QRect> rects;
    const double ratio = devicePixelRatioF();
    for (const QRect &r : outline)
        rects.append(QRect((QPointF(r.topLeft()) * ratio).toPoint(), (QSizeF(r.size()) * ratio).toSize()));
    X11Desktop::setBoundingShape(window, rects);
}

// A null window gives false, as qobject_cast passes null through.
bool isNotchPanel(const QWidget *window)
{
    return qobject_cast<const NotchPanel *>(window) != nullptr;
}

} // namespace murvane
