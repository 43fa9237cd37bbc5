/*
 * Turns input events into the two calls a subclass implements, userScrolls and hoverMoved.
 * userScrolls comes before the scroll bar moves, so the subclass hears of the takeover first.
 * Home, End and Space are carried out here; the other keys go on to QAbstractScrollArea.
 */
#include "Murvane/Tiles/EngineScrollArea.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace murvane::Tiles {

EngineScrollArea::EngineScrollArea(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events would arrive only while a button is held, and hovering would
    // go unnoticed.
    viewport()->setMouseTracking(true);
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] { userScrolls(); });
}

bool EngineScrollArea::adoptFooter(QWidget *footer)
{
    // Returning early keeps the delete below from destroying the footer that is being handed in. A
    // null footer just removes the earlier one.
    if (m_footer == footer)
        return false;
    delete m_footer;
    m_footer = footer;
    if (footer) {
        footer->setParent(viewport());
        // setParent hides a widget, so it has to be shown again.
        footer->show();
    }
    return true;
}

void EngineScrollArea::wheelEvent(QWheelEvent *event)
{
    // A wheel or touchpad turn is the user scrolling (X11 reports no momentum phase).
    userScrolls();
    QAbstractScrollArea::wheelEvent(event);
}

void EngineScrollArea::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Arrow and page keys only announce the takeover here; the base class moves the bar.
        userScrolls();
        break;
    case Qt::Key_Home:
        userScrolls();
        verticalScrollBar()->setValue(0);
        return;
    case Qt::Key_End:
        userScrolls();
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        return;
    case Qt::Key_Space:
        userScrolls();
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        return;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void EngineScrollArea::mouseMoveEvent(QMouseEvent *event)
{
    hoverMoved(event->position().toPoint());
    QAbstractScrollArea::mouseMoveEvent(event);
}

void EngineScrollArea::leaveEvent(QEvent *event)
{
    hoverMoved(std::nullopt);
    QAbstractScrollArea::leaveEvent(event);
}

} // namespace murvane::Tiles
