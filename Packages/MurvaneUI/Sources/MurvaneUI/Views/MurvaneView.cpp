// The base view: painting, theme names, hover and press tracking.
#include "MurvaneUI/Views/MurvaneView.h"

#include "MurvaneUI/Extensions/ViewAdditions.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneUI/ThemeColor.h"

#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

namespace murvane {

namespace {
// Scrolling moves the hover state with the content at most once per pause of this length.
constexpr double hoverAfterScrollDelay = 0.05;

// Resolves the name against the theme in force at this moment. The result is a plain colour that
// does not follow later theme changes, so adoptCurrentTheme() has to resolve the stored names
// again.
QColor themeColor(const ThemeColorName &name)
{
    return Theme::current().color(name).wrappedColor();
}
} // namespace

MurvaneView::MurvaneView(QWidget *parent)
    : QWidget(parent)
{
    // Our own painting covers only what the background asks for; the rest stays transparent.
    setAttribute(Qt::WA_TranslucentBackground, false);
    Theme::Proxy<MurvaneView>::proxy(this);
}

MurvaneView::~MurvaneView()
{
    // The scheduled block captures this view. An id of 0 stands for no pending update.
    if (m_pendingHoverUpdate)
        Scheduler::shared().cancel(m_pendingHoverUpdate);
}

void MurvaneView::setIgnoresMouseEvents(bool ignores)
{
    m_ignoresMouseEvents = ignores;
    setAttribute(Qt::WA_TransparentForMouseEvents, ignores);
}

void MurvaneView::setOnHover(HoverHandler handler)
{
    // Tracking is rebuilt only when a handler appears or goes. Swapping one handler for another
    // keeps the last hover state, so the new handler hears nothing until that state changes.
    const bool hadHandler = bool(m_onHover);
    m_onHover = std::move(handler);
    if (hadHandler != bool(m_onHover))
        updateHoverTrackingArea();
}

void MurvaneView::setBackgroundColor(std::optional<QColor> color)
{
    m_backgroundColor = color;
    update();
}

void MurvaneView::setBorderColor(std::optional<QColor> color)
{
    m_borderColor = color;
    update();
}

void MurvaneView::setBorderWidth(qreal width)
{
    m_borderWidth = width;
    update();
}

void MurvaneView::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    update();
}

void MurvaneView::setAnchorPoint(QPointF point)
{
    m_anchorPoint = point;
    update();
}

void MurvaneView::setBackgroundColorName(std::optional<ThemeColorName> name)
{
    // The name is kept for adoptCurrentTheme(); passing none clears the colour too. Setting a
    // colour by value leaves the name in place, so the next theme change puts the named colour
    // back.
    m_backgroundColorName = name;
    setBackgroundColor(name ? std::optional<QColor>(themeColor(*name)) : std::nullopt);
}

void MurvaneView::setBorderColorName(std::optional<ThemeColorName> name)
{
    m_borderColorName = name;
    setBorderColor(name ? std::optional<QColor>(themeColor(*name)) : std::nullopt);
}

void MurvaneView::setIsHovered(std::optional<bool> hovered)
{
    // A value takes the same path as a tracked one and may call the handler. None forgets the
    // state silently, and the next evaluation is then reported whatever it finds.
    if (hovered)
        recordHover(*hovered);
    else
        m_isHovered.reset();
}

void MurvaneView::recordHover(bool hovered)
{
    // The new state is stored before the handler runs, so the handler reads it from isHovered()
    // and a nested call with the same value does not report twice. An unknown state counts as
    // different: a first evaluation of false is reported as well.
    const std::optional<bool> previous = m_isHovered;
    m_isHovered = hovered;
    if ((!previous || *previous != hovered) && m_onHover) {
        auto handler = m_onHover; // the handler may replace itself
        handler(*this, hovered);
    }
}

void MurvaneView::adoptCurrentTheme()
{
    if (m_backgroundColorName)
        setBackgroundColor(themeColor(*m_backgroundColorName));
    if (m_borderColorName)
        setBorderColor(themeColor(*m_borderColorName));
}

void MurvaneView::updateHoverTrackingArea()
{
    // Starts from off and turns tracking on only for a visible view with a handler. Turning it off
    // forgets the hover state without calling the handler, so a caller that wants the end of a
    // hover reported must record false beforehand.
    m_hoverTracking = false;
    if (!m_onHover || isHidden() || !isVisible()) {
        setMouseTracking(false);
        for (const auto &connection : std::as_const(m_boundsConnections))
            disconnect(connection);
        m_boundsConnections.clear();
        m_isHovered.reset();
        return;
    }
    m_hoverTracking = true;
    setMouseTracking(true);
    observeBoundsChanges();
    updateHoveredState();
}

void MurvaneView::observeBoundsChanges()
{
    // Dropping the old connections first lets this run again after a change of parent without
    // connecting a bar twice or listening to a former ancestor.
    for (const auto &connection : std::as_const(m_boundsConnections))
        disconnect(connection);
    m_boundsConnections.clear();
    // Every scroll area that holds this view moves it when its scroll bars move.
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(ancestor);
        if (!area)
            continue;
        for (QScrollBar *bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) {
            m_boundsConnections.append(connect(bar, &QScrollBar::valueChanged, this, [this] {
                scheduleHoverUpdate(hoverAfterScrollDelay);
            }));
        }
    }
}

void MurvaneView::scheduleHoverUpdate(double delay)
{
    auto &scheduler = Scheduler::shared();
    // Each call restarts the wait. Bar movements at 0, 0.03 and 0.06 s lead to a single evaluation
    // at about 0.11 s.
    if (m_pendingHoverUpdate)
        scheduler.cancel(m_pendingHoverUpdate);
    m_pendingHoverUpdate = scheduler.schedule(delay, [this] {
        // Cleared before evaluating, because a hover handler reached from here may schedule the
        // next update and must not find the id of the finished one.
        m_pendingHoverUpdate = 0;
        updateHoveredState();
    }, this);
}

void MurvaneView::updateHoveredState()
{
    if (!m_onHover || !window() || !isVisible())
        return;
    // Asks for the pointer's position instead of waiting for a mouse event: content that scrolls
    // under a resting pointer brings no mouse move.
    const QPoint global = QCursor::pos();
    const QPoint local = mapFromGlobal(global);
    recordHover(rect().contains(local) && !isObscuredAt(global));
}

bool MurvaneView::isObscuredAt(QPoint globalPosition) const
{
    // Subviews count as the view (a label inside a card keeps the card hovered).
    const QWidget *top = window();
    return !top || ViewAdditions::isObscured(this, top->mapFromGlobal(globalPosition));
}

void MurvaneView::paintBackground(QPainter &painter) const
{
    // A fully transparent colour counts as none.
    const bool hasBackground = m_backgroundColor && m_backgroundColor->alpha() > 0;
    const bool hasBorder = m_borderColor && m_borderWidth > 0 && m_borderColor->alpha() > 0;
    if (!hasBackground && !hasBorder)
        return;
    const QRectF bounds = QRectF(rect());
    // Limits the radius to half the shorter side: a view of 100 by 20 with a radius of 16 is drawn
    // with 10.
    const qreal radius = std::min({m_cornerRadius, bounds.width() / 2, bounds.height() / 2});
    // Qt hands antialiased fills of many lines to its painting thread pool, and on a busy machine
    // the paint then waits for those threads: a tall rounded background is drawn once per size,
    // scale and colours into an image, and copied from there (small ones are drawn directly).
    QPaintDevice *device = painter.device();
    const qreal scale = device ? device->devicePixelRatioF() : 1.0;
    // The height limit is in device pixels: a view 40 high takes the image at scale 2 (80) but not
    // at scale 1. The image is made for exactly one scale, so a painter that scales or rotates
    // would resample it and draws directly instead.
    if (radius > 0 && device && bounds.height() * scale >= 64 && painter.transform().type() <= QTransform::TxTranslate
        && painter.opacity() == 1.0 && painter.compositionMode() == QPainter::CompositionMode_SourceOver) {
        // The key must hold every value drawBackground() depends on, or a change would keep
        // showing the old image. A background or border that is not drawn enters as 0, so changing
        // its colour while it stays invisible redraws nothing.
        const QString key = QStringLiteral("%1x%2@%3 %4 %5 %6 %7")
                                .arg(bounds.width())
                                .arg(bounds.height())
                                .arg(scale)
                                .arg(hasBackground ? m_backgroundColor->rgba() : 0u)
                                .arg(hasBorder ? m_borderColor->rgba() : 0u)
                                .arg(hasBorder ? m_borderWidth : 0)
                                .arg(radius);
        if (key != m_backgroundImageKey || m_backgroundImage.isNull()) {
            // Sized in device pixels: 200 by 80 at scale 2 makes an image of 400 by 160. With the
            // pixel ratio set, the painter below still works in the view's own coordinates.
            m_backgroundImage = QImage((bounds.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
            m_backgroundImage.setDevicePixelRatio(scale);
            // A new QImage has undefined pixels, which would show outside the rounded corners.
            m_backgroundImage.fill(Qt::transparent);
            QPainter imagePainter(&m_backgroundImage);
            drawBackground(imagePainter, bounds, radius);
            m_backgroundImageKey = key;
        }
        painter.drawImage(QPointF(0, 0), m_backgroundImage);
        return;
    }
    drawBackground(painter, bounds, radius);
}

void MurvaneView::drawBackground(QPainter &painter, const QRectF &bounds, qreal radius) const
{
    const bool hasBackground = m_backgroundColor && m_backgroundColor->alpha() > 0;
    const bool hasBorder = m_borderColor && m_borderWidth > 0 && m_borderColor->alpha() > 0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, m_cornerRadius > 0);
    QPainterPath outer;
    outer.addRoundedRect(bounds, radius, radius);
    if (hasBackground)
        painter.fillPath(outer, *m_backgroundColor);
    if (hasBorder) {
        // The border lies inside the bounds, as a layer border does.
        const qreal inset = m_borderWidth / 2;
        // A pen is centred on its path, so the path moves in by half the border width. With a
        // border of 2 and a radius of 8 the path lies 1 inside with a radius of 7, and the
        // stroke's outer edge meets the bounds at radius 8.
        const QRectF inner = bounds.adjusted(inset, inset, -inset, -inset);
        const qreal innerRadius = std::max<qreal>(0, radius - inset);
        QPen pen(*m_borderColor, m_borderWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(inner, innerRadius, innerRadius);
    }
    painter.restore();
}

void MurvaneView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintBackground(painter);
}

void MurvaneView::mousePressEvent(QMouseEvent *event)
{
    // A press is swallowed, tracked or passed on. Accepting a tracked press makes Qt send the
    // following moves and the release here, even from outside the view; ignoring it offers the
    // press to the parent. The mouse-down handler runs for any button, while only the left one
    // starts tracking.
    if (!m_propogatesMouseDownEvents) {
        event->accept();
        return;
    }
    if (m_onMouseDown) {
        auto handler = m_onMouseDown;
        handler(*this, *event);
    }
    if ((isClickable() || m_onMouseUp) && event->button() == Qt::LeftButton && window()) {
        // Qt's event lives only for this call; the copy is kept for the mouse-up handler.
        m_press.reset(static_cast<QMouseEvent *>(event->clone()));
        m_pressInside = true;
        event->accept();
        return;
    }
    event->ignore();
}

void MurvaneView::mouseMoveEvent(QMouseEvent *event)
{
    // While a press is tracked, only the view's rectangle decides hover and inside; views lying
    // over it are not considered.
    if (m_press) {
        m_pressInside = rect().contains(event->position().toPoint());
        if (m_onHover)
            recordHover(m_pressInside);
        event->accept();
        return;
    }
    if (m_onHover && m_hoverTracking) {
        const bool outside = !rect().contains(event->position().toPoint())
                || isObscuredAt(event->globalPosition().toPoint());
        recordHover(!outside);
    }
    QWidget::mouseMoveEvent(event);
}

void MurvaneView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_press) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Letting go of another button does not end the tracked press.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    // Taken out of the member before any handler runs, so a handler that leads back into this view
    // finds no press in progress.
    const std::unique_ptr<QMouseEvent> press = std::move(m_press);
    // Either handler may delete the view; the guard is checked before its members are used again.
    const QPointer<MurvaneView> guard(this);
    if (m_onMouseUp) {
        auto handler = m_onMouseUp;
        handler(*this, *press); // the press that started it, not the release
    }
    // The mouse-up handler has run wherever the pointer was let go. A click also needs the pointer
    // inside, as the last move found it.
    if (guard && m_pressInside && isClickable()) {
        if (m_onClick) {
            auto handler = m_onClick;
            handler(*this);
        }
        // The click may have moved or replaced views: look again on the next turn.
        if (guard)
            scheduleHoverUpdate(0);
    }
    event->accept();
}

void MurvaneView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (!m_onHover || !m_hoverTracking)
        return;
    if (isObscuredAt(event->globalPosition().toPoint()))
        return;
    recordHover(true);
}

void MurvaneView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // During a press the moves report the hover state, so a leave is not recorded.
    if (m_onHover && m_hoverTracking && !m_press)
        recordHover(false);
}

bool MurvaneView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide: {
        // The base class goes first, so showEvent() and hideEvent() overrides have run before
        // tracking is rebuilt.
        const bool result = QWidget::event(event);
        if (m_onHover) {
            // Must come before the rebuild below, which drops the state without telling the
            // handler.
            if (event->type() == QEvent::Hide && m_isHovered.value_or(false) && !window()->isVisible())
                recordHover(false); // leaving the screen with the window
            updateHoverTrackingArea();
        }
        return result;
    }
    case QEvent::ParentAboutToChange:
        // Reports the end of the hover while the view still has its old parent. ParentChange then
        // rebuilds tracking for the new ancestors.
        if (m_isHovered.value_or(false))
            recordHover(false);
        break;
    case QEvent::ParentChange: {
        const bool result = QWidget::event(event);
        if (m_onHover)
            updateHoverTrackingArea();
        return result;
    }
    case QEvent::KeyPress:
        // Keys pressed while a press is tracked are dropped.
        if (m_press) {
            event->accept();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

} // namespace murvane
