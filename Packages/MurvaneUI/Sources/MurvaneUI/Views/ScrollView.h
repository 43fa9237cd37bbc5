// The scroll view of every toolkit list, menu, dropdown and tooltip: programmatic scrolling with an
// optional short animation, content insets (the content may scroll under bands at the top and
// bottom), a scrolling state with two notifications, and a clip view that can refuse autoscrolling
// and ignore the wheel while an animation runs.
#pragma once

#include "MurvaneUI/Views/EdgeInsets.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QAbstractScrollArea>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QScrollBar;

namespace murvane {

class Animator;
class KeyEquivalent;
class ModifierKeys;

// The visible part of the document; its bounds origin is the scroll position.
class ClipView : public QWidget
{
    Q_OBJECT
public:
    explicit ClipView(QWidget *parent = nullptr);

    bool autoscrollEnabled() const { return m_autoscrollEnabled; }
    void setAutoscrollEnabled(bool enabled) { m_autoscrollEnabled = enabled; }
    bool suspendScrollWheelEvents() const { return m_suspendScrollWheelEvents; }
    void setSuspendScrollWheelEvents(bool suspend) { m_suspendScrollWheelEvents = suspend; }

    // Scrolls towards a point of a drag that went past the edge (viewport coordinates); false,
    // without scrolling, when autoscrolling is off or the point is inside.
    bool autoscroll(QPointF point);

private:
    bool m_autoscrollEnabled = true;
    bool m_suspendScrollWheelEvents = false;
};

class ScrollView : public QAbstractScrollArea
{
    Q_OBJECT
    friend struct ScrollViewTestPeer;
public:
    enum class ScrollerStyle { legacy, overlay };

    static const QString willBeginScrollingNotification; // "murvane_ScrollView_willBeginScrolling"
    static const QString didEndScrollingNotification;    // "murvane_ScrollView_didEndScrollingNotification"

    explicit ScrollView(QWidget *parent = nullptr);
    ~ScrollView() override;

    // The scrolled view; the scroll view owns it. Its width follows the visible width.
    QWidget *documentView() const { return m_documentView; }
    void setDocumentView(QWidget *view);

    ClipView *clipView() const;
    // The clip view's bounds: origin = scroll position, size = visible size.
    QRectF clipBounds() const;

    bool ignoresAlwaysShowScrollBarPreference() const { return m_ignoresAlwaysShowScrollBarPreference; }
    void setIgnoresAlwaysShowScrollBarPreference(bool ignores);
    ScrollerStyle scrollerStyle() const;
    void setScrollerStyle(ScrollerStyle style);
    bool ignoreContentInsetsInHitTest() const { return m_ignoreContentInsetsInHitTest; }
    void setIgnoreContentInsetsInHitTest(bool ignore) { m_ignoreContentInsetsInHitTest = ignore; }
    bool wantsForwardedScrollEventsForVerticalAxis() const { return m_wantsForwardedScrollEventsForVerticalAxis; }
    void setWantsForwardedScrollEventsForVerticalAxis(bool wants) { m_wantsForwardedScrollEventsForVerticalAxis = wants; }
    bool isScrolling() const { return m_isScrolling; }
    std::optional<qreal> scrollToVisibleRectInsetTop() const { return m_insetTop; }
    void setScrollToVisibleRectInsetTop(std::optional<qreal> inset) { m_insetTop = inset; }
    std::optional<qreal> scrollToVisibleRectInsetBottom() const { return m_insetBottom; }
    void setScrollToVisibleRectInsetBottom(std::optional<qreal> inset) { m_insetBottom = inset; }
    bool autoscrollEnabled() const { return clipView()->autoscrollEnabled(); }
    void setAutoscrollEnabled(bool enabled) { clipView()->setAutoscrollEnabled(enabled); }

    EdgeInsets contentInsets() const { return m_contentInsets; }
    void setContentInsets(const EdgeInsets &insets);
    EdgeInsets scrollerInsets() const { return m_scrollerInsets; }
    void setScrollerInsets(const EdgeInsets &insets) { m_scrollerInsets = insets; }
    EdgeInsets absoluteScrollerInsets() const { return m_scrollerInsets + m_contentInsets; }
    void setAbsoluteScrollerInsets(const EdgeInsets &insets) { m_scrollerInsets = insets - m_contentInsets; }

    virtual void scrollToTop(bool animated);
    virtual void scrollToBottom(bool animated);
    virtual void scrollPageUp(bool animated, bool halfPage);
    virtual void scrollPageDown(bool animated, bool halfPage);
    virtual void scrollTo(QPointF point, bool animated, bool flashScrollers);
    // How long an animated scroll takes (ease in and out; at once under reduced motion): 0.3 s unless
    // the view's owner gives its own.
    void setScrollAnimationDuration(double seconds) { m_scrollAnimationDuration = seconds; }
    double scrollAnimationDuration() const { return m_scrollAnimationDuration; }
    // Whether an animated scroll is on its way.
    bool isAnimatingScroll() const;
    virtual void scrollToVisible(QWidget *view, bool centered, bool animated);
    virtual void scrollToVisible(const QRectF &rect, bool centered, bool animated);
    virtual bool needsScrollToVisible(QWidget *view) const;
    virtual bool needsScrollToVisible(const QRectF &rect) const;
    virtual QPointF visibleOrigin(const QRectF &rect, bool centered) const;
    virtual void beginScrolling();
    virtual void endScrolling();

    // Scrolls for the keys users expect (Space, Page Up/Down, arrows, Home, End, Ctrl+Up/Down);
    // false, without scrolling, for any other combination.
    bool scrollForKeyCombination(const KeyEquivalent &key, ModifierKeys modifiers);

    // Overlay scrollers take no room and are not on screen at rest: flashing them shows the
    // vertical scroll bar over the content's trailing edge for a moment, then it fades away. It
    // stays while the pointer is on it or drags it. Legacy scroll bars are always on screen.
    static constexpr double scrollerFlashHold = 1.0;
    static constexpr double scrollerFadeDuration = 0.3;
    QScrollBar *overlayScroller() const { return m_overlayScroller; }

    // The view a press at the point (in the parent's coordinates) reaches: with
    // ignoreContentInsetsInHitTest, presses in the inset bands go to the document view.
    QWidget *hitTest(QPointF pointInParent) const;


protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setOrigin(QPointF origin);
    void updateGeometries();
    QRectF rectInClip(QWidget *view) const;
    void flashScrollers();
    void scheduleScrollerFade();
    void placeOverlayScroller();
    void scheduleEndScrolling(double delay);

    QPointer<QWidget> m_documentView;
    QPointF m_origin;
    bool m_ignoresAlwaysShowScrollBarPreference = false;
    ScrollerStyle m_scrollerStyle = ScrollerStyle::legacy;
    bool m_ignoreContentInsetsInHitTest = false;
    bool m_wantsForwardedScrollEventsForVerticalAxis = false;
    bool m_isScrolling = false;
    std::optional<qreal> m_insetTop;
    std::optional<qreal> m_insetBottom;
    EdgeInsets m_contentInsets;
    EdgeInsets m_scrollerInsets;
    std::vector<std::function<void()>> m_performOnNextNonEmptyBounds;
    double m_scrollAnimationDuration = 0.3;
    std::shared_ptr<Animator> m_animation;
    quint64 m_pendingEndScrolling = 0;
    quint64 m_pendingWheelResume = 0;
    int m_flashCount = 0;
    QScrollBar *m_overlayScroller = nullptr;
    quint64 m_pendingScrollerFade = 0;
    bool m_syncingBars = false;
};

} // namespace murvane
