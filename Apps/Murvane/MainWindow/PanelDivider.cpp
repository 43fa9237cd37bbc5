// Panel divider.
#include "Murvane/MainWindow/PanelDivider.h"

#include "Murvane/UIKit/Symbols.h"

#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace murvane {

// A left press notes the pointer's x, the first move of a point or more begins the drag, each
// further move passes the total shift, and release ends it. Width is read and set through the
// option callbacks, so the divider holds only the drag's start.
PanelDivider::PanelDivider(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    // The 1-point line sits in a 9-point strip: pointer and drags are caught 4 points either side.
    setFixedWidth(9);
    setCursor(Qt::SizeHorCursor);
    setAttribute(Qt::WA_TranslucentBackground);
}

double PanelDivider::snappedWidth(double startWidth, double translation, double lower, double upper)
{
    // Start 280 moved by 13 gives 293 / 8 = 36.6, rounded to 37, so 296. The clamp comes after the
    // snapping, so a bound that is no multiple of 8 can still be reached: with a lower bound of
    // 250, a proposed 248 becomes 250.
    const double proposed = std::round((startWidth + translation) / 8.0) * 8.0; // halves away from zero
    return std::min(std::max(lower, proposed), upper);
}

void PanelDivider::beginDrag()
{
    // A second begin during a drag keeps the first start width.
    if (!m_dragStartWidth && m_options.width)
        m_dragStartWidth = m_options.width();
}

void PanelDivider::dragTo(double translation)
{
    if (!m_dragStartWidth)
        return;
    // The shift counts from the start width, not from the current one; adding a total shift to an
    // already changed width would count it twice.
    const double clamped = snappedWidth(*m_dragStartWidth, translation, m_options.lower, m_options.upper);
    // Moves within the same step of 8 don't call the setter again.
    if (m_options.width && clamped != m_options.width() && m_options.setWidth)
        m_options.setWidth(clamped);
}

void PanelDivider::endDrag()
{
    if (!m_dragStartWidth)
        return;
    m_dragStartWidth.reset();
    // The stored value is read back from the owner, so it is the width actually in force.
    if (!m_options.persistKey.isEmpty() && m_options.width)
        PreferencesStore::standard().setValue(m_options.persistKey, m_options.width());
}

void PanelDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(QRectF(width() / 2.0 - 0.5, 0, 1, height()), paletteColor(ColorToken::border));
}

void PanelDivider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressX = event->globalPosition().x();
}

void PanelDivider::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressX)
        return;
    // Global coordinates, because the divider itself can move as the column resizes, which would
    // shift local ones.
    const double translation = event->globalPosition().x() - *m_pressX;
    // A drag starts after one point of movement.
    if (!m_dragStartWidth) {
        if (std::abs(translation) < 1)
            return;
        beginDrag();
    }
    dragTo(translation);
}

void PanelDivider::mouseReleaseEvent(QMouseEvent *)
{
    m_pressX.reset();
    // After a plain click no drag has begun, so nothing is stored.
    endDrag();
}

} // namespace murvane
