// The toolkit's scroll view and clip view.
#include "MurvaneUI/Views/ScrollView.h"

#include "MurvaneUI/Views/Animator.h"
#include "MurvaneUI/Views/Motion.h"

#include "MurvaneKit/KeyEquivalent.h"
#include "MurvaneKit/ModifierKeys.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace murvane {

// Posted by beginScrolling() and endScrolling() with the scroll view as the sender, once each per
// scroll however many wheel events it is made of.
const QString ScrollView::willBeginScrollingNotification = QStringLiteral("murvane_ScrollView_willBeginScrolling");
const QString ScrollView::didEndScrollingNotification = QStringLiteral("murvane_ScrollView_didEndScrollingNotification");

namespace {
// Counted from the start of an animated scroll, in seconds.
constexpr double wheelResumeDelay = 0.4;
// The line a wheel notch scrolls three of: about a line of the lists' text.
constexpr int kWheelLine = 20;
// A scroll by wheel or animation counts as over once nothing has renewed it for this long, in
// seconds.
constexpr double endScrollingDelay = 0.3;
} // namespace

// --- ClipView

ClipView::ClipView(QWidget *parent)
    : QWidget(parent)
{
}

// Scrolls by as far as the point, in this view's coordinates, lies outside: 12 below the bottom
// edge moves the content by 12. Each call makes one step, so a drag scrolls on as further moves
// arrive. The result tells whether a scroll was asked for, not whether the content moved.
bool ClipView::autoscroll(QPointF point)
{
    if (!m_autoscrollEnabled || rect().contains(point.toPoint()))
        return false;
    auto *scrollView = qobject_cast<ScrollView *>(parentWidget());
    if (!scrollView)
        return false;
    const QRectF visible(rect());
    qreal dx = 0;
    qreal dy = 0;
    if (point.y() < visible.top())
        dy = point.y() - visible.top();
    else if (point.y() > visible.bottom())
        dy = point.y() - visible.bottom();
    if (point.x() < visible.left())
        dx = point.x() - visible.left();
    else if (point.x() > visible.right())
        dx = point.x() - visible.right();
    // Its top left corner is the current origin in document coordinates, to which the overshoot is
    // added.
    const QRectF bounds = scrollView->clipBounds();
    scrollView->scrollTo(bounds.topLeft() + QPointF(dx, dy), false, false);
    return true;
}

// --- ScrollView

ScrollView::ScrollView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    // clipView() casts the viewport without a check and relies on this being a ClipView.
    setViewport(new ClipView);
    setFrameShape(QFrame::NoFrame);
    // A wheel notch scrolls three lines of a scroll bar's single step: left at the bar's own 1, a
    // notch moved a transcript 3 points, and a person turned the wheel a hundred times through it.
    verticalScrollBar()->setSingleStep(kWheelLine);
    // A held slider begins a scroll without scheduling its end, so resting the pointer in the
    // middle of a drag does not end it; the release does.
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] { beginScrolling(); });
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, [this] { endScrolling(); });
    // The overlay scroller mirrors the vertical scroll bar, which overlay scrollers keep hidden.
    m_overlayScroller = new QScrollBar(Qt::Vertical, this);
    m_overlayScroller->setObjectName(QStringLiteral("overlayScroller"));
    m_overlayScroller->hide();
    m_overlayScroller->setSingleStep(kWheelLine);
    // A change by the user goes from here to the vertical bar, on to scrollContentsBy() and into
    // setOrigin(). Values that updateGeometries() copies the other way are held back by
    // m_syncingBars.
    connect(m_overlayScroller, &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_syncingBars)
            verticalScrollBar()->setValue(value);
    });
    connect(m_overlayScroller, &QScrollBar::sliderPressed, this, [this] { beginScrolling(); });
    connect(m_overlayScroller, &QScrollBar::sliderReleased, this, [this] {
        endScrolling();
        scheduleScrollerFade();
    });
    updateGeometries();
}

ScrollView::~ScrollView()
{
    auto &scheduler = Scheduler::shared();
    if (m_pendingEndScrolling)
        scheduler.cancel(m_pendingEndScrolling);
    if (m_pendingScrollerFade)
        scheduler.cancel(m_pendingScrollerFade);
    // The animation's step captures this view and writes its origin.
    m_animation.reset();
}

ClipView *ScrollView::clipView() const
{
    return static_cast<ClipView *>(viewport());
}

void ScrollView::setDocumentView(QWidget *view)
{
    // Takes the view over: the previous document is deleted, and null leaves the area empty.
    // Setting the same view again must return here, or it would be deleted and then used.
    if (m_documentView == view)
        return;
    delete m_documentView.data();
    m_documentView = view;
    if (view) {
        view->setParent(viewport());
        // The filter sees the document's mouse moves, for autoscrolling during a drag, and its
        // layout requests, for its height.
        view->installEventFilter(this);
        view->show();
    }
    // The start position includes the insets: with a top inset of 10 the origin is -10 and the
    // document begins 10 below the clip's edge.
    m_origin = {-m_contentInsets.left, -m_contentInsets.top};
    updateGeometries();
}

QRectF ScrollView::clipBounds() const
{
    // The visible part in document coordinates; its top is negative while the content rests below
    // a top inset.
    return {m_origin, QSizeF(viewport()->size())};
}

void ScrollView::setIgnoresAlwaysShowScrollBarPreference(bool ignores)
{
    m_ignoresAlwaysShowScrollBarPreference = ignores;
    // Stores the overlay style whichever way the preference goes, so after turning it off another
    // style has to be set anew.
    setScrollerStyle(ScrollerStyle::overlay);
}

ScrollView::ScrollerStyle ScrollView::scrollerStyle() const
{
    return m_ignoresAlwaysShowScrollBarPreference ? ScrollerStyle::overlay : m_scrollerStyle;
}

void ScrollView::setScrollerStyle(ScrollerStyle style)
{
    m_scrollerStyle = m_ignoresAlwaysShowScrollBarPreference ? ScrollerStyle::overlay : style;
    // Overlay scrollers take no room of their own: they show only while the content is scrolled.
    setVerticalScrollBarPolicy(m_scrollerStyle == ScrollerStyle::overlay ? Qt::ScrollBarAlwaysOff
                                                                         : Qt::ScrollBarAsNeeded);
    updateGeometries();
}

void ScrollView::setContentInsets(const EdgeInsets &insets)
{
    if (insets == m_contentInsets)
        return;
    const qreal oldTop = m_contentInsets.top;
    // The sum of both insets stays the same, so the scroller keeps its place when the content
    // inset changes: 10 for the content and 5 for the scroller become 12 and 3.
    const EdgeInsets total = m_scrollerInsets + m_contentInsets;
    m_contentInsets = insets;
    m_scrollerInsets = total - insets;
    updateGeometries();
    if (m_origin.y() == -oldTop && insets.top != 0) {
        // The content was at its very top: keep it there under the new inset.
        const qreal difference = oldTop - insets.top;
        // Without a size the move waits for resizeEvent(), which runs the stored blocks at the
        // first non-empty size. Going from a top inset of 10 to 30 gives a difference of -20 and
        // takes the origin from -10 to -30.
        if (size().isEmpty()) {
            QPointer<ScrollView> weak(this);
            m_performOnNextNonEmptyBounds.push_back([weak, difference] {
                if (weak)
                    weak->scrollTo(weak->m_origin + QPointF(0, difference), false, false);
            });
        } else {
            scrollTo(m_origin + QPointF(0, difference), false, false);
        }
    }
}

void ScrollView::scrollToTop(bool animated)
{
    scrollTo({0, -m_contentInsets.top}, animated, true);
}

void ScrollView::scrollToBottom(bool animated)
{
    if (!m_documentView)
        return;
    // Puts the document's end above the bottom inset: a document of 1000 in a view of 300 with an
    // inset of 20 gives 720, so the end lies at 280. A short document gives a smaller value, which
    // scrollTo() raises to the top position.
    scrollTo({0, m_documentView->height() - qreal(height()) + m_contentInsets.bottom}, animated, true);
}

void ScrollView::scrollPageUp(bool animated, bool halfPage)
{
    // Nine tenths of the height leave a strip of the old page in sight: a view of 400 moves by
    // 360, or by 200 for half a page.
    scrollTo({0, m_origin.y() - height() * (halfPage ? 0.5 : 0.9)}, animated, true);
}

void ScrollView::scrollPageDown(bool animated, bool halfPage)
{
    scrollTo({0, m_origin.y() + height() * (halfPage ? 0.5 : 0.9)}, animated, true);
}

bool ScrollView::isAnimatingScroll() const
{
    return m_animation && m_animation->isRunning();
}

void ScrollView::scrollTo(QPointF point, bool animated, bool flash)
{
    // The origin never goes above or left of the insets, so callers may pass a target that is too
    // small.
    const QPointF target(std::max(point.x(), -m_contentInsets.left), std::max(point.y(), -m_contentInsets.top));
    // Already there: no flash and no notifications.
    if (target == m_origin)
        return;
    // Two animations would both write the origin. The new one starts from wherever the old one had
    // got to.
    if (m_animation) {
        m_animation->stop();
        m_animation.reset();
    }
    // Reduced motion: the view is there at once.
    animated = animated && !Motion::isReduced();
    if (animated) {
        // The wheel comes back 0.4 s after the last animated scroll: an earlier scroll's resume
        // would hand the wheel back in the middle of a newer animation.
        clipView()->setSuspendScrollWheelEvents(true);
        auto &scheduler = Scheduler::shared();
        if (m_pendingWheelResume)
            scheduler.cancel(m_pendingWheelResume);
        QPointer<ClipView> clip = clipView();
        m_pendingWheelResume = scheduler.schedule(wheelResumeDelay, [this, clip] {
            m_pendingWheelResume = 0;
            if (clip)
                clip->setSuspendScrollWheelEvents(false);
        }, this);
        const QPointF from = m_origin;
        // Each step computes the origin from the fixed start and target, so nothing adds up:
        // halfway from -10 to 190 is 90.
        m_animation = Animator::run({.duration = m_scrollAnimationDuration,
                                     .easing = QEasingCurve::InOutQuad,
                                     .context = this,
                                     .step = [this, from, target](qreal progress) {
                                         setOrigin(from + (target - from) * progress);
                                     }});
    } else {
        setOrigin(target);
    }
    if (flash)
        flashScrollers();
    // Only animated scrolls are announced here; a jump posts neither notification. The end is
    // counted from the start of the animation and is put off by any scrolling that follows.
    if (animated) {
        beginScrolling();
        scheduleEndScrolling(endScrollingDelay);
    }
}

QRectF ScrollView::rectInClip(QWidget *view) const
{
    // The result is in document coordinates. Apart from the document itself, the view has to be a
    // descendant of it, as mapTo() requires.
    if (!view || !m_documentView)
        return {};
    if (view == m_documentView)
        return QRectF(QPointF(0, 0), QSizeF(view->size()));
    return QRectF(QPointF(view->mapTo(m_documentView, QPoint(0, 0))), QSizeF(view->size()));
}

void ScrollView::scrollToVisible(QWidget *view, bool centered, bool animated)
{
    scrollToVisible(rectInClip(view), centered, animated);
}

void ScrollView::scrollToVisible(const QRectF &rect, bool centered, bool animated)
{
    scrollTo(visibleOrigin(rect, centered), animated, true);
}

bool ScrollView::needsScrollToVisible(QWidget *view) const
{
    return needsScrollToVisible(rectInClip(view));
}

bool ScrollView::needsScrollToVisible(const QRectF &rect) const
{
    // Compares the origin scrollToVisible() would choose with the present one, so the two cannot
    // disagree. Only the vertical position counts.
    return visibleOrigin(rect, false).y() != m_origin.y();
}

QPointF ScrollView::visibleOrigin(const QRectF &rect, bool centered) const
{
    // The separate insets, where set, take the place of the content insets in deciding which
    // strips at the top and bottom do not count as visible.
    const qreal top = m_insetTop.value_or(m_contentInsets.top);
    const qreal bottom = m_insetBottom.value_or(m_contentInsets.bottom);
    const QRectF clip = clipBounds();
    // Starting from the present origin means that a rectangle already in view leads to no scroll.
    qreal x = clip.x();
    qreal y = clip.y();
    // Rectangles are in document coordinates with y growing downwards: the minimum y is the top.
    if (centered) {
        // A rectangle 40 high at 500 in a clip of 300 gets 130 above and below it, with the origin
        // at 370.
        y = rect.top() - (clip.height() - rect.height()) / 2;
        x = 0;
    } else if (rect.bottom() > clip.bottom() - bottom) {
        // Aligns the rectangle's bottom with the lower inset: a bottom of 500 in a clip of 300
        // with an inset of 20 gives 220, and the rectangle ends at 280.
        y = bottom + rect.bottom() - clip.height();
        if (rect.top() < top + y)
            y = rect.top() - top; // taller than the visible area: its top edge wins
        x = 0;
    } else if (rect.top() < clip.top() + top) {
        y = rect.top() - top;
        x = 0;
    }
    return {std::max(x, -m_contentInsets.left), std::max(y, -m_contentInsets.top)};
}

void ScrollView::beginScrolling()
{
    // Scrolling that goes on takes back the scheduled end, so a run of wheel events stays one
    // scroll.
    if (m_pendingEndScrolling) {
        Scheduler::shared().cancel(m_pendingEndScrolling);
        m_pendingEndScrolling = 0;
    }
    if (m_isScrolling)
        return;
    NotificationCenter::defaultCenter().post(willBeginScrollingNotification, this);
    m_isScrolling = true;
}

void ScrollView::endScrolling()
{
    if (m_pendingEndScrolling) {
        Scheduler::shared().cancel(m_pendingEndScrolling);
        m_pendingEndScrolling = 0;
    }
    if (!m_isScrolling)
        return;
    // Cleared before posting, so an observer that scrolls in response begins a new scroll with its
    // own notifications.
    m_isScrolling = false;
    NotificationCenter::defaultCenter().post(didEndScrollingNotification, this);
}

void ScrollView::scheduleEndScrolling(double delay)
{
    auto &scheduler = Scheduler::shared();
    if (m_pendingEndScrolling)
        scheduler.cancel(m_pendingEndScrolling);
    m_pendingEndScrolling = scheduler.schedule(delay, [this] {
        m_pendingEndScrolling = 0;
        endScrolling();
    }, this);
}

// Returns whether the key was taken, even if the position does not change. Modifiers must match
// exactly: Page Down with Shift is left to others.
bool ScrollView::scrollForKeyCombination(const KeyEquivalent &key, ModifierKeys modifiers)
{
    const qreal height = this->height();
    const qreal y = m_origin.y();
    const ModifierKeys plain;
    auto is = [&](const KeyEquivalent &wanted, ModifierKeys wantedModifiers) {
        return key == wanted && modifiers == wantedModifiers;
    };
    std::optional<qreal> target;
    if (is(KeyEquivalent::space, plain) || is(KeyEquivalent::pageDown, plain))
        target = y + 0.9 * height;
    else if (is(KeyEquivalent::downArrow, plain))
        target = y + 0.5 * height;
    else if (is(KeyEquivalent::space, ModifierKeys::shift) || is(KeyEquivalent::pageUp, plain))
        target = y - 0.9 * height;
    else if (is(KeyEquivalent::upArrow, plain))
        target = y - 0.5 * height;
    else if (is(KeyEquivalent::home, plain) || is(KeyEquivalent::upArrow, ModifierKeys::command))
        target = -m_contentInsets.top;
    else if (is(KeyEquivalent::end, plain) || is(KeyEquivalent::downArrow, ModifierKeys::command)) {
        if (!m_documentView)
            return true; // handled, with nothing to scroll
        target = m_documentView->height() - height + m_contentInsets.bottom;
    }
    if (!target)
        return false;
    // The horizontal position goes back to 0, and a target above the top is held there by
    // scrollTo().
    scrollTo({0, *target}, true, true);
    return true;
}

QWidget *ScrollView::hitTest(QPointF pointInParent) const
{
    QWidget *parent = parentWidget();
    if (!parent)
        return nullptr;
    const QPoint point = pointInParent.toPoint();
    auto inherited = [&]() -> QWidget * { return parent->childAt(point); };
    if (!m_ignoreContentInsetsInHitTest || !m_documentView)
        return inherited();
    // Both bands are measured upwards from the parent's bottom edge, so they fit a scroll view
    // that reaches down to that edge. With a parent and viewport of 400 and a top inset of 30, a
    // point at y 20 is 380 from the bottom and lies in the top band (370 to 400).
    const qreal fromBottom = parent->height() - pointInParent.y();
    const qreal clipHeight = viewport()->height();
    const bool inBottomBand = m_contentInsets.bottom != 0 && fromBottom >= 0 && fromBottom <= m_contentInsets.bottom;
    const bool inTopBand = m_contentInsets.top != 0 && fromBottom >= clipHeight - m_contentInsets.top
            && fromBottom <= clipHeight;
    if (!inBottomBand && !inTopBand)
        return inherited();
    const QPoint inDocument = m_documentView->mapFrom(parent, point);
    // In the bands the document is asked directly, which finds its views even where a sibling of
    // the scroll view lies over them. Outside the document the parent's ordinary lookup decides.
    if (QWidget *hit = m_documentView->childAt(inDocument))
        return hit;
    if (m_documentView->rect().contains(inDocument))
        return m_documentView;
    return inherited();
}

void ScrollView::flashScrollers()
{
    // Counts every request, including those that show nothing because the style is not overlay or
    // there is nothing to scroll.
    ++m_flashCount;
    const QScrollBar *bar = verticalScrollBar();
    if (scrollerStyle() != ScrollerStyle::overlay || bar->maximum() <= bar->minimum())
        return;
    // A hidden scroller is not kept in place by updateGeometries(), so it is placed before it is
    // shown.
    placeOverlayScroller();
    m_overlayScroller->raise();
    Motion::fadeVisible(m_overlayScroller, true, 0);
    scheduleScrollerFade();
}

void ScrollView::scheduleScrollerFade()
{
    auto &scheduler = Scheduler::shared();
    // Each flash starts the hold anew, so the scroller stays up while scrolling continues.
    if (m_pendingScrollerFade)
        scheduler.cancel(m_pendingScrollerFade);
    m_pendingScrollerFade = scheduler.schedule(
            scrollerFlashHold,
            [this] {
                m_pendingScrollerFade = 0;
                // Held while the pointer is on it or drags it; the release asks again.
                if (m_overlayScroller->isSliderDown())
                    return;
                // Looks again after another hold for as long as the pointer rests on it.
                if (m_overlayScroller->underMouse()) {
                    scheduleScrollerFade();
                    return;
                }
                Motion::fadeVisible(m_overlayScroller, false, scrollerFadeDuration);
            },
            this);
}

void ScrollView::placeOverlayScroller()
{
    const QRect visible = viewport()->geometry();
    const EdgeInsets insets = absoluteScrollerInsets();
    const int extent = m_overlayScroller->sizeHint().width();
    const int top = visible.top() + int(std::max<qreal>(0, insets.top));
    const int bottom = visible.bottom() - int(std::max<qreal>(0, insets.bottom));
    // QRect's right and bottom are the last pixels inside, hence the additions of 1: a viewport
    // from 0 to 299 with a scroller 12 wide puts it at 288. Insets larger than the viewport give a
    // height of 0.
    m_overlayScroller->setGeometry(visible.right() + 1 - extent, top, extent, std::max(0, bottom - top + 1));
}

void ScrollView::setOrigin(QPointF origin)
{
    // Jumps, animation steps and scroll bar moves all end here. The origin keeps its fraction,
    // while the document's position and the bars are rounded from it.
    m_origin = origin;
    if (m_documentView)
        m_documentView->move(QPointF(-origin).toPoint());
    updateGeometries();
}

void ScrollView::updateGeometries()
{
    // Brings the document and both bars in line with the origin, which it reads but never changes.
    // Call it after anything that alters the insets, the viewport or the document's height.
    const QSize visible = viewport()->size();
    if (m_documentView) {
        const int width = visible.width();
        int height = m_documentView->height();
        // A document whose height depends on its width gets exactly that height. One with a layout
        // grows to its size hint but is not made smaller, and any other keeps its height.
        if (m_documentView->hasHeightForWidth())
            height = m_documentView->heightForWidth(width);
        else if (m_documentView->layout())
            height = std::max(height, m_documentView->sizeHint().height());
        m_documentView->resize(width, height);
        m_documentView->move(QPointF(-m_origin).toPoint());
    }
    const qreal documentHeight = m_documentView ? m_documentView->height() : 0;
    // Changing a bar below calls back into scrollContentsBy() and the overlay scroller's handler;
    // while this is set, both take it for our own doing.
    m_syncingBars = true;
    QScrollBar *bar = verticalScrollBar();
    // Bar values are origins: insets of 10 and 20 around a document of 1000 in a viewport of 300
    // give -10 to 720. Content that fits gets an empty range, which also keeps the overlay
    // scroller from flashing.
    const int minimum = int(std::floor(-m_contentInsets.top));
    bar->setRange(minimum, std::max(minimum, int(std::ceil(documentHeight - visible.height() + m_contentInsets.bottom))));
    bar->setPageStep(std::max(1, visible.height()));
    bar->setValue(int(std::round(m_origin.y())));
    horizontalScrollBar()->setRange(0, 0);
    if (m_overlayScroller) {
        m_overlayScroller->setRange(bar->minimum(), bar->maximum());
        m_overlayScroller->setPageStep(bar->pageStep());
        m_overlayScroller->setValue(bar->value());
        if (m_overlayScroller->isVisible())
            placeOverlayScroller();
    }
    m_syncingBars = false;
}

void ScrollView::scrollContentsBy(int, int)
{
    // Without this, a bar set to 10 for an origin of 10.4 would write the 10 back and stop the
    // animation that is running.
    if (m_syncingBars)
        return;
    // The user moved a scroll bar.
    if (m_animation) {
        m_animation->stop();
        m_animation.reset();
    }
    setOrigin({m_origin.x(), qreal(verticalScrollBar()->value())});
}

void ScrollView::wheelEvent(QWheelEvent *event)
{
    if (clipView()->suspendScrollWheelEvents()) {
        event->accept(); // an animated scroll owns the position until shortly after it ends
        return;
    }
    beginScrolling();
    // The base class turns the wheel into a vertical bar change, which arrives in
    // scrollContentsBy().
    QAbstractScrollArea::wheelEvent(event);
    scheduleEndScrolling(endScrollingDelay);
}

bool ScrollView::viewportEvent(QEvent *event)
{
    // Wheel events over the content come through the viewport first, so they are consumed here
    // before the base class can move a bar.
    if (event->type() == QEvent::Wheel && clipView()->suspendScrollWheelEvents()) {
        event->accept();
        return true;
    }
    // The viewport can change size while the scroll view does not, as when a scroll bar appears
    // beside it.
    if (event->type() == QEvent::Resize)
        updateGeometries();
    return QAbstractScrollArea::viewportEvent(event);
}

void ScrollView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateGeometries();
    if (!event->size().isEmpty() && !m_performOnNextNonEmptyBounds.empty()) {
        // The list is emptied before the blocks run, so a block that leads to another resize does
        // not run them a second time.
        auto blocks = std::move(m_performOnNextNonEmptyBounds);
        m_performOnNextNonEmptyBounds.clear();
        for (auto &block : blocks)
            block();
    }
}

bool ScrollView::eventFilter(QObject *watched, QEvent *event)
{
    // The position is mapped to the viewport, as autoscroll() expects, and points inside it are
    // ignored there. The event still goes on to the document.
    if (watched == m_documentView && event->type() == QEvent::MouseMove) {
        auto *move = static_cast<QMouseEvent *>(event);
        if (move->buttons() & Qt::LeftButton)
            clipView()->autoscroll(m_documentView->mapTo(viewport(), move->position().toPoint()));
    }
    // The document's contents may now need another height, which also changes the range of the
    // bars.
    if (watched == m_documentView && event->type() == QEvent::LayoutRequest)
        updateGeometries();
    return QAbstractScrollArea::eventFilter(watched, event);
}

} // namespace murvane
