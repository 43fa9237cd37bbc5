// Popovers: the frameless window, its placement beside the anchor and its closing.
#include "MurvaneUI/Popovers/Popover.h"

#include "MurvaneCore/NotificationObservation.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneLog/Log.h"
#include "MurvaneUI/Controls/AccessibilityRole.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneUI/Views/Animator.h"
#include "MurvaneUI/Views/CardShadow.h"
#include "MurvaneUI/Views/ViewController.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QVBoxLayout>

namespace murvane {

namespace popover_detail {

// Shows a controller's view in a frameless window beside an anchor rectangle and handles its
// closing. show() records the anchor, prepares the window and calls place(), which runs again when
// the shown window changes size; placement() holds the geometry alone. close(), performClose() and
// a hide by the desktop all end in hideWindow(), and m_hidingOnPurpose tells the popover's own
// hide from one that came from outside. While shown, the popover holds a shared pointer to itself,
// so its owner may let go of it.
constexpr qreal popoverCornerRadius = 10;
constexpr int arrowHalfWidth = 9;

QColor popoverColor(const ThemeColorName &name)
{
    return Theme::current().color(name).wrappedColor();
}

// True when the popover sits above or below its anchor, so that the arrow slides along the
// horizontal axis.
bool isVertical(Popover::Edge edge)
{
    return edge == Popover::Edge::minY || edge == Popover::Edge::maxY;
}

Popover::Edge opposite(Popover::Edge edge)
{
    switch (edge) {
    case Popover::Edge::minX: return Popover::Edge::maxX;
    case Popover::Edge::maxX: return Popover::Edge::minX;
    case Popover::Edge::minY: return Popover::Edge::maxY;
    case Popover::Edge::maxY: return Popover::Edge::minY;
    }
    return edge;
}

// Room beside the anchor on an edge, in the available area.
int roomOn(Popover::Edge edge, const QRect &anchor, const QRect &available)
{
    switch (edge) {
    case Popover::Edge::minX: return anchor.left() - available.left();
    // QRect::right() is the last pixel inside, hence the + 1 on both sides. In an area 1000 wide
    // from 0, an anchor at 900 with width 50 leaves 1000 - 950 = 50.
    case Popover::Edge::maxX: return available.right() + 1 - (anchor.right() + 1);
    case Popover::Edge::minY: return anchor.top() - available.top();
    case Popover::Edge::maxY: return available.bottom() + 1 - (anchor.bottom() + 1);
    }
    return 0;
}

} // namespace popover_detail

// The popover's window: paints the body (and the arrow, unless hidden) and reports when it hides,
// whoever hid it.
class PopoverWindow : public QWidget
{
public:
    explicit PopoverWindow(Popover *popover)
        : m_popover(popover)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating, false);
        auto *layout = new QVBoxLayout(this);
        // The window takes its size from the content's size hint, so content that grows or shrinks
        // resizes the window, and resizeEvent() places it again.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        layout->setSpacing(0);
        m_themeSubscription = Notifications::observe(Theme::didChangeNotification, nullptr,
                                                     [weak = QPointer<QWidget>(this)](const NotificationData &) {
                                                         if (weak)
                                                             weak->update();
                                                     });
    }

    // Destroyed with the anchor's window while shown: the popover counts as closed.
    ~PopoverWindow() override
    {
        if (m_popover)
            m_popover->windowWasHidden();
    }

    void setEdge(Popover::Edge edge)
    {
        // The arrow's band is added to the margin that faces the anchor: with maxX the window
        // stands to the right of it, so the band is on the left. The extra pixel on each side
        // leaves room for the border.
        m_edge = edge;
        const int a = Popover::arrowHeight;
        layout()->setContentsMargins(1 + (edge == Popover::Edge::maxX ? a : 0), 1 + (edge == Popover::Edge::maxY ? a : 0),
                                     1 + (edge == Popover::Edge::minX ? a : 0),
                                     1 + (edge == Popover::Edge::minY ? a : 0));
        // Applies the margins at once, because place() reads the window's size right after this
        // call.
        layout()->activate();
        cutToShape();
        update();
    }
    // Where the arrow points, along the edge, in window coordinates.
    void setArrowCenter(int center)
    {
        // Stored as given; shape() limits it to the straight part of the edge.
        m_arrowCenter = center;
        cutToShape();
        update();
    }

    QRect bodyRect() const
    {
        // The band is left out of the body even when the arrow is hidden, since setEdge() reserves
        // it in either case.
        const int a = Popover::arrowHeight;
        QRect body = rect();
        switch (m_edge) {
        case Popover::Edge::maxY: body.setTop(a); break;
        case Popover::Edge::minY: body.setBottom(body.bottom() - a); break;
        case Popover::Edge::maxX: body.setLeft(a); break;
        case Popover::Edge::minX: body.setRight(body.right() - a); break;
        }
        return body;
    }

    // The body's rounded rectangle with the arrow, in window coordinates.
    QPainterPath shape() const
    {
        // Half a pixel inwards puts the one-pixel border on pixel centres, where it is drawn
        // sharp.
        const QRectF body = QRectF(bodyRect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(body, popover_detail::popoverCornerRadius, popover_detail::popoverCornerRadius);
        if (m_popover && !m_popover->shouldHideArrow()) {
            const qreal half = popover_detail::arrowHalfWidth;
            const bool vertical = popover_detail::isVertical(m_edge);
            const qreal extent = vertical ? width() : height();
            // Keeps the arrow's base clear of the rounded corners: with radius 10 and half width
            // 9, an edge 200 long allows centres from 19 to 181.
            const qreal centre = qBound(popover_detail::popoverCornerRadius + half, qreal(m_arrowCenter),
                                        extent - popover_detail::popoverCornerRadius - half);
            QPolygonF arrow;
            // The base lies one pixel inside the body, so that united() merges the two into one
            // outline without a border line between them.
            switch (m_edge) {
            case Popover::Edge::maxY: arrow << QPointF(centre - half, body.top() + 1) << QPointF(centre, 0.5) << QPointF(centre + half, body.top() + 1); break;
            case Popover::Edge::minY: arrow << QPointF(centre - half, body.bottom() - 1) << QPointF(centre, height() - 0.5) << QPointF(centre + half, body.bottom() - 1); break;
            case Popover::Edge::maxX: arrow << QPointF(body.left() + 1, centre - half) << QPointF(0.5, centre) << QPointF(body.left() + 1, centre + half); break;
            case Popover::Edge::minX: arrow << QPointF(body.right() - 1, centre - half) << QPointF(width() - 0.5, centre) << QPointF(body.right() - 1, centre + half); break;
            }
            QPainterPath arrowPath;
            arrowPath.addPolygon(arrow);
            arrowPath.closeSubpath();
            path = path.united(arrowPath);
        }
        return path;
    }

    // Without a compositing manager the pixels outside the shape would show black: the window is
    // cut to the shape instead, so its corners and the arrow's sides show what lies beneath.
    void cutToShape()
    {
        if (CardShadow::blends()) {
            // Removes a mask that was set while no compositing manager was running.
            if (!mask().isEmpty())
                clearMask();
            return;
        }
        if (!size().isEmpty())
            setMask(QRegion(shape().toFillPolygon().toPolygon(), Qt::WindingFill));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const bool blends = CardShadow::blends();
        // Where the window is cut to the shape, an antialiased edge would be blended with black.
        painter.setRenderHint(QPainter::Antialiasing, blends);
        const QPainterPath path = shape();
        // The window colour, made opaque, stands in for the popover material: there is no blur behind
        // a window on the desktop to lay a translucent tint over.
        QColor fill = popover_detail::popoverColor(ThemeColorName::windowBackground);
        fill.setAlphaF(1.0);
        // The whole rectangle is filled first, so pixels that the mask keeps but the path does not
        // fully cover show the window colour.
        if (!blends)
            painter.fillRect(rect(), fill);
        painter.setPen(QPen(popover_detail::popoverColor(ThemeColorName::actionPanelBorder), 1));
        painter.setBrush(fill);
        painter.drawPath(path);
    }

    void hideEvent(QHideEvent *event) override
    {
        QWidget::hideEvent(event);
        // A spontaneous hide comes from the window system, such as minimising, and does not count
        // as closing.
        if (m_popover && !event->spontaneous())
            m_popover->windowWasHidden();
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        cutToShape();
        // place() can itself resize the window through setEdge(); its m_placing flag ends that
        // recursion.
        if (m_popover && m_popover->isShown())
            m_popover->place();
    }

private:
    QPointer<Popover> m_popover;
    AnyCancellable m_themeSubscription;
    Popover::Edge m_edge = Popover::Edge::maxY;
    int m_arrowCenter = 0;
};

Popover::Placement Popover::placement(QSize windowSize, const QRect &anchor, Edge preferredEdge,
                                      const QRect &available)
{
    using namespace popover_detail;
    const bool vertical = isVertical(preferredEdge);
    const int needed = vertical ? windowSize.height() : windowSize.width();
    Edge edge = preferredEdge;
    // If 300 are needed with 120 below and 400 above, a popover meant for below goes above. With
    // 120 and 200 it goes above too, as the larger side; with 120 and 80 it stays.
    if (roomOn(edge, anchor, available) < needed) {
        const Edge other = opposite(edge);
        if (roomOn(other, anchor, available) >= needed || roomOn(other, anchor, available) > roomOn(edge, anchor, available))
            edge = other;
    }

    QRect frame(QPoint(), windowSize);
    switch (edge) {
    case Edge::maxY: frame.moveTop(anchor.bottom() + 1); break;
    // bottom() is the last row inside, so the window ends directly on the row above the anchor.
    case Edge::minY: frame.moveBottom(anchor.top() - 1); break;
    case Edge::maxX: frame.moveLeft(anchor.right() + 1); break;
    case Edge::minX: frame.moveRight(anchor.left() - 1); break;
    }
    // Centred on the anchor: one at 100 with width 40 and a window 200 wide give 100 + (40 - 200)
    // / 2 = 20.
    if (vertical)
        frame.moveLeft(anchor.left() + (anchor.width() - windowSize.width()) / 2);
    else
        frame.moveTop(anchor.top() + (anchor.height() - windowSize.height()) / 2);

    // Inside the available area along the edge; across it only when there is no room on either side.
    const auto clampAxis = [](int start, int length, int low, int high) {
        // A window longer than the area starts at its low end, so the top or left part stays
        // visible. Otherwise, in an area from 0 to 1000, a window of 200 starting at 900 is moved
        // back to 800.
        return length >= high - low ? low : qBound(low, start, high - length);
    };
    frame.moveLeft(clampAxis(frame.left(), frame.width(), available.left(), available.right() + 1));
    frame.moveTop(clampAxis(frame.top(), frame.height(), available.top(), available.bottom() + 1));
    return {frame, edge};
}

std::shared_ptr<Popover> Popover::create()
{
    // show() and performClose() call shared_from_this(), so a popover has to be owned by a
    // shared_ptr from the start.
    return std::shared_ptr<Popover>(new Popover());
}

Popover::Popover() = default;

Popover::~Popover()
{
    if (m_window) {
        // hide() reaches windowWasHidden() at once. The flag makes that return early;
        // performClose() would call shared_from_this(), which throws when the last owner is
        // already gone.
        m_hidingOnPurpose = true;
        m_window->hide();
        // The content belongs to its controller, which this popover may be the last to hold.
        if (m_contentViewController && m_contentViewController->isViewLoaded())
            m_contentViewController->view()->setParent(nullptr);
        // Deleted from the event loop, since the popover may be ending inside one of this window's
        // own event handlers.
        m_window->deleteLater();
    }
}

void Popover::setShouldHideArrow(bool hide)
{
    m_shouldHideArrow = hide;
    if (m_window)
        m_window->update();
}

void Popover::restorePreviousBehavior()
{
    // The window type follows from the behaviour but is set in ensureWindow(), so a change here
    // reaches the window at the next show().
    if (m_previousBehavior)
        m_behavior = *m_previousBehavior;
}

void Popover::setContentViewController(std::shared_ptr<ViewControllerBase> controller)
{
    if (m_contentViewController == controller)
        return;
    // Taken out of the window before the old controller is released; as a child it would be
    // deleted along with the window.
    if (m_contentViewController && m_contentViewController->isViewLoaded() && m_window)
        m_contentViewController->view()->setParent(nullptr);
    m_contentViewController = std::move(controller);
    // Without a window the view is not asked for yet; ensureWindow() adds it when the window is
    // made.
    if (m_window && m_contentViewController)
        m_window->layout()->addWidget(m_contentViewController->view());
}

QWidget *Popover::popoverWindow() const
{
    return m_window;
}

void Popover::ensureWindow(QWidget *view)
{
    if (!m_window) {
        m_window = new PopoverWindow(this);
        m_window->setObjectName(QStringLiteral("popoverWindow"));
        if (m_contentViewController)
            m_window->layout()->addWidget(m_contentViewController->view());
    }
    // Transient for the anchor's window, so the window manager keeps it above that window.
    const Qt::WindowFlags flags = Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint
            | (m_behavior == Behavior::applicationDefined ? Qt::Tool : Qt::Popup);
    QWidget *parent = view ? view->window() : nullptr;
    // QWidget::setParent() hides a visible window, so it is called only when the parent or the
    // flags differ; show() then makes the window visible again.
    if (m_window->parentWidget() != parent || m_window->windowFlags() != flags)
        m_window->setParent(parent, flags);
}

void Popover::show(const QRect &rect, QWidget *view, Edge preferredEdge)
{
    Q_ASSERT(DispatchQueue::isMainThread());
    QRect positioningRect = rect;
    if (m_shouldHideArrow && popover_detail::isVertical(preferredEdge))
        positioningRect.translate(0, -hiddenArrowShift); // Qt views are flipped: up is y - 5
    // Kept for later calls of place(), which works out the screen position again from the view's
    // current one.
    m_positioningRect = positioningRect;
    m_positioningView = view;
    m_preferredEdge = preferredEdge;
    ensureWindow(view);
    // A screen reader reads the popover as a window named by the control that opened it ("Share").
    NSAccessibility::setAccessibilityRole(m_window, QAccessible::Window);
    if (QAccessibleInterface *anchor = view ? QAccessible::queryAccessibleInterface(view) : nullptr)
        m_window->setAccessibleName(anchor->text(QAccessible::Name));
    // Set before place(), which does nothing for a popover that is not shown.
    m_isShown = true;
    // The popover owns itself from here until releaseSelf(); without this it would vanish as soon
    // as the caller dropped its pointer.
    m_selfWhileShown = shared_from_this();
    place();
    // Showing a popover that is already visible just moves it, without fading in again.
    if (!m_window->isVisible()) {
        m_hidingOnPurpose = false;
        if (m_animates) {
            // Transparent before show(), so the window does not flash at full opacity before the
            // first animation step.
            m_window->setWindowOpacity(0);
            m_fadeIn = Animator::run({.duration = 0.2,
                                      .context = m_window,
                                      .step = [window = m_window](qreal progress) {
                                          if (window)
                                              window->setWindowOpacity(progress);
                                      }, .reducible = true});
        } else {
            m_window->setWindowOpacity(1);
        }
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
    }
}

void Popover::place()
{
    if (!m_window || !m_isShown || m_placing)
        return;
    m_placing = true;
    QRect anchor = m_positioningRect;
    QRect available;
    if (m_positioningView) {
        // The rectangle is given in the view's coordinates; without a view it is taken as screen
        // coordinates.
        anchor.moveTopLeft(m_positioningView->mapToGlobal(anchor.topLeft()));
        QScreen *screen = m_positioningView->screen();
        available = screen ? screen->availableGeometry() : QRect();
    }
    if (available.isEmpty() && QGuiApplication::primaryScreen())
        available = QGuiApplication::primaryScreen()->availableGeometry();

    // The band for the arrow sits on the anchor's side; flipping moves it to the other side.
    m_window->setEdge(m_preferredEdge);
    Placement placed = placement(m_window->size(), anchor, m_preferredEdge, available);
    if (placed.edge != m_preferredEdge) {
        m_window->setEdge(placed.edge);
        placed = placement(m_window->size(), anchor, placed.edge, available);
    }
    m_window->move(placed.frame.topLeft());
    // Measured from the final frame, so the arrow still points at the anchor after the frame was
    // pushed inwards: an anchor centred at 950 with a frame starting at 800 gives 150.
    m_window->setArrowCenter(popover_detail::isVertical(placed.edge) ? anchor.center().x() - placed.frame.left()
                                                                     : anchor.center().y() - placed.frame.top());
    m_placing = false;
}

void Popover::close()
{
    if (!DispatchQueue::isMainThread()) {
        // A weak pointer, so that the queued call does not keep alive a popover that is released
        // in the meantime.
        DispatchQueue::runOnMain([weak = weak_from_this()] {
            if (const auto popover = weak.lock())
                popover->close();
        });
        return;
    }
    // Emits didClose but leaves m_didCloseHandler alone; performClose() is the call that runs it.
    hideWindow();
}

void Popover::performClose(QObject *sender)
{
    if (!DispatchQueue::isMainThread()) {
        QPointer<QObject> guardedSender(sender);
        DispatchQueue::runOnMain([weak = weak_from_this(), guardedSender] {
            if (const auto popover = weak.lock())
                popover->performClose(guardedSender);
        });
        return;
    }
    // Slots on didClose may drop the last outside owner, and the handler is still read from this
    // object afterwards.
    const std::shared_ptr<Popover> keep = shared_from_this();
    hideWindow();
    if (m_didCloseHandler) {
        // Cleared before it runs, so it is called once even if it closes the popover again, and it
        // can install a new handler that is not then overwritten.
        const std::function<void()> handler = std::exchange(m_didCloseHandler, nullptr);
        handler();
    }
}

void Popover::hideWindow()
{
    // Makes a repeated close do nothing, so didClose is emitted once per showing.
    if (!m_isShown)
        return;
    // Cleared before the window is hidden and the signal sent, so a call that comes back in
    // through either returns early.
    m_isShown = false;
    if (m_fadeIn)
        m_fadeIn->stop();
    // When the desktop closed the popover the window is already hidden, and what remains is the
    // signal and the release.
    if (m_window && m_window->isVisible()) {
        m_hidingOnPurpose = true;
        m_window->hide();
        m_hidingOnPurpose = false;
    }
    Q_EMIT didClose();
    releaseSelf();
}

void Popover::windowWasHidden()
{
    // Lets through hides the popover did not start itself, including the destruction of the window
    // along with its parent.
    if (m_hidingOnPurpose || !m_isShown)
        return;
    // Closed by the desktop: a click outside the transient popover, Escape.
    performClose(nullptr);
}

// Moving the pointer out empties m_selfWhileShown at once, so a show() before the queued release
// runs can take a new hold on the popover.
void Popover::releaseSelf()
{
    // Later, so that a popover closed from inside its own window's events is not destroyed there.
    if (m_selfWhileShown)
        DispatchQueue::runOnMain(0, [keep = std::move(m_selfWhileShown)] {});
}

} // namespace murvane
