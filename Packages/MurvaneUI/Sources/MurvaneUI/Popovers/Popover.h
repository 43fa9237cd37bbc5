// The toolkit's popover: a frameless window shown beside a rectangle of a view, placed on the
// screen on the preferred edge or flipped to the opposite one, with an arrow that can be hidden, a
// one-shot close handler, and a place for tokens that live exactly as long as the popover.
#pragma once

#include "MurvaneCore/AnyCancellable.h"
#include "MurvaneUI/Popovers/PopoverViewPresentation.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {

class Animator;
class ViewControllerBase;
class PopoverWindow;

// Popovers are shared objects: make them with create(). A shown popover keeps itself alive until it
// has closed, so a caller may drop its reference after showing it.
class Popover : public QObject, public PopoverViewPresenting, public std::enable_shared_from_this<Popover>
{
    Q_OBJECT
public:
    // applicationDefined: closes only when told; transient and semitransient: a click outside the
    // popover or Escape closes it (the desktop has no separate semitransient form).
    enum class Behavior { applicationDefined, transient, semitransient };
    // Edges of a rectangle in the positioning view's own coordinates, where y grows downwards:
    // maxY is the bottom edge, so a popover on maxY opens below its anchor.
    enum class Edge { minX, minY, maxX, maxY };

    // The popover's frame for a window size beside an anchor (both in global coordinates), kept
    // inside the available area: on the preferred edge when the window fits there, else on the
    // opposite edge when it fits there, else on the side with more room, clamped.
    struct Placement
    {
        QRect frame;
        Edge edge;
    };
    static Placement placement(QSize windowSize, const QRect &anchor, Edge preferredEdge, const QRect &available);

    // The band between the popover's body and its anchor, where the arrow is drawn.
    static constexpr int arrowHeight = 9;
    // How far a hidden arrow moves the anchor rectangle up for the edges minY and maxY.
    static constexpr int hiddenArrowShift = 5;

    static std::shared_ptr<Popover> create();
    ~Popover() override;

    // As the presenter of an in-window presentation: shown by its caller; closing it through
    // performClose tells the presentation on the next turn; dismissing closes it if shown.
    void presentPopover(PopoverViewContainer *container, QWidget *contentView, const QVariant &context,
                        std::function<void(bool animated)> onDismiss) override;
    void dismissPopover(bool animated, std::function<void()> completion) override;

    bool shouldBlockMouseEventsOutsidePopoverWindow() const { return m_shouldBlockMouseEvents; }
    void setShouldBlockMouseEventsOutsidePopoverWindow(bool block) { m_shouldBlockMouseEvents = block; }
    bool shouldHideArrow() const { return m_shouldHideArrow; }
    void setShouldHideArrow(bool hide);
    // Runs once after the next performClose(), cleared before it runs.
    const std::function<void()> &didCloseHandler() const { return m_didCloseHandler; }
    void setDidCloseHandler(std::function<void()> handler) { m_didCloseHandler = std::move(handler); }
    // Tokens kept for as long as the popover lives; the popover never reads them.
    QSet<AnyCancellable> &subscriptions() { return m_subscriptions; }

    Behavior behavior() const { return m_behavior; }
    void setBehavior(Behavior behavior) { m_behavior = behavior; }
    void storeCurrentBehavior() { m_previousBehavior = m_behavior; }
    void restorePreviousBehavior();

    // Fades in over 0.2 s when shown.
    bool animates() const { return m_animates; }
    void setAnimates(bool animates) { m_animates = animates; }

    // The content, shown at its view's size; the popover keeps the controller.
    const std::shared_ptr<ViewControllerBase> &contentViewController() const { return m_contentViewController; }
    void setContentViewController(std::shared_ptr<ViewControllerBase> controller);

    // The popover's window; made on the first show.
    QWidget *popoverWindow() const;
    bool isShown() const { return m_isShown; }

    // Shows the popover beside `rect` of `view` (the view's coordinates) on the preferred edge, or
    // moves a shown one there.
    void show(const QRect &rect, QWidget *view, Edge preferredEdge);
    // Closes without running the close handler. Safe from any thread (closes on the main thread).
    void close();
    // Closes, then runs and clears the close handler. Safe from any thread. A click outside a
    // transient popover or Escape closes it this way.
    void performClose(QObject *sender = nullptr);

Q_SIGNALS:
    void didClose();

private:
    friend class PopoverWindow;
    Popover();
    void ensureWindow(QWidget *view);
    void place();
    void hideWindow();
    void windowWasHidden();
    void releaseSelf();

    bool m_shouldBlockMouseEvents = false;
    bool m_shouldHideArrow = false;
    std::function<void()> m_didCloseHandler;
    QSet<AnyCancellable> m_subscriptions;
    Behavior m_behavior = Behavior::applicationDefined;
    std::optional<Behavior> m_previousBehavior;
    bool m_animates = true;
    std::shared_ptr<ViewControllerBase> m_contentViewController;
    QPointer<PopoverWindow> m_window;
    QPointer<QWidget> m_positioningView;
    QRect m_positioningRect;
    Edge m_preferredEdge = Edge::maxY;
    bool m_isShown = false;
    bool m_hidingOnPurpose = false;
    bool m_placing = false;
    std::shared_ptr<Popover> m_selfWhileShown;
    std::shared_ptr<Animator> m_fadeIn;
};

} // namespace murvane
