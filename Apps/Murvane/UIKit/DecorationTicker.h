// The one repeating tick per kind of clock-driven decoration (loading dots, analysing borders,
// accent glow, blinking dot): every widget of a kind repaints on the same tick and reads the time
// from the shared clock, so all of them show the same phase and tests step them with the scheduler.
// The kinds that run at the same time fire from one heartbeat, so that the decorations of a window
// (a banner's sweep beside another's glow) repaint in one frame of the window, not one each.
#pragma once

#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <optional>

class QPainter;

namespace murvane {

class DecorationTicker : public QObject
{
    Q_OBJECT

public:
    enum class Kind { loading, analysingBorder, accentGlow, blink, buttonBorder, symbolEffect };
    // Thirty frames a second, the decorations' frame rate.
    static constexpr double interval = 1.0 / 30.0;

    static DecorationTicker &shared(Kind kind);

    // The widget repaints on every tick until it is detached or destroyed. While decorations stand
    // still (`decorationsStill`) the widgets of an endless kind repaint once into their steady
    // frame and then not at all until they move again (a tap effect, which ends, plays on). The tick runs only
    // while at least one attached widget is shown: with all of them hidden it stops at the next
    // tick, and starts again when one of them is shown.
    void attach(QWidget *widget);
    void detach(QWidget *widget);
    int attachedCount() const;
    bool isRunning() const { return m_running; }

Q_SIGNALS:
    void tick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class DecorationHeartbeat;
    explicit DecorationTicker(Kind kind) : m_kind(kind) {}
    void fire();
    void startIfNeeded();
    void stopIfIdle();

    Kind m_kind;
    QList<QPointer<QWidget>> m_widgets;
    bool m_running = false;
    // The attached widgets were last drawn in their steady frame.
    bool m_still = false;
};

// What lies under a moving decoration, taken once from its window and drawn under each of its
// frames. While it is in use the decoration is opaque within its area (all of it, or its mask), so
// that a frame repaints the decoration alone and not every widget beneath it (without a compositor
// each of those repaints again at every frame). The copy is taken again before the next frame when
// the decoration moves or resizes in its window, when its parent changes state (pointer, focus,
// press, palette, style), and every two seconds, for whatever else may change beneath it. Between a
// change seen and the new copy, and while another widget lies over the decoration, it paints over
// the widgets beneath as usual.
class DecorationBackdrop final : public QObject
{
public:
    // Frames drawn from one copy before it is taken again.
    static constexpr int framesPerCopy = 60;

    explicit DecorationBackdrop(QWidget *decoration);

    // While active, frames paint from the copy once it is taken.
    void setActive(bool active);
    // Before a frame is asked for (never while painting): takes the copy when there is none or it
    // is stale.
    void prepare();
    // First thing in the decoration's paint event: paints the copy and returns true, or returns
    // false when there is none (the widgets beneath have painted themselves).
    bool paint(QPainter &painter) const;
    // While the copy is taken the decoration paints nothing.
    bool isTaking() const { return m_taking; }
    // Something beneath changed: the decoration paints over it until the next copy.
    void invalidate();
    // A widget beside the parent's own painting that the decoration lies over (a sibling beneath
    // it): its changes of state make the copy stale too.
    void watchBeneath(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void take();
    bool coveredFromAbove() const;
    bool onWholePixels() const;
    void setOpaque(bool opaque);
    QRegion area() const;

    QWidget *m_decoration;
    QPointer<QWidget> m_watchedParent;
    QImage m_copy;
    // Where the copy was taken: the decoration's place in its window and size, and where in the
    // decoration the copy's top left corner lies.
    QPoint m_origin;
    QSize m_size;
    qreal m_ratio = 0;
    QPoint m_copyOffset;
    int m_frames = 0;
    bool m_active = false;
    bool m_taking = false;
    bool m_opaque = false;
};

// A decoration that moves for a while when it comes on screen, when its window becomes active and
// when armed again, then rests: a window left alone repaints nothing. Subclasses say how long an
// arming lasts (`arm`) and follow what may run now (`syncTicker`).
// While it moves, its frames paint from a copy of what lies beneath (`DecorationBackdrop`).
class RestingDecoration : public QWidget
{
    Q_OBJECT

public:
    explicit RestingDecoration(QWidget *parent = nullptr);
    virtual void arm() = 0;
    // A sibling the decoration lies over: its changes of state are seen as its parent's are.
    void watchBeneath(QWidget *widget) { m_backdrop.watchBeneath(widget); }

protected:
    virtual void syncTicker() = 0;
    // Shown, in an active window, and not told otherwise.
    bool mayMove() const;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;
    // Subclasses say when they move (attached to their ticker) and paint through the backdrop.
    DecorationBackdrop m_backdrop;

private:
    friend class DecorationTicker;
    bool m_inBackground = false;
};

// Seconds since 1 January 2001 00:00 UTC on the shared clock: the time base of the decorations.
double decorationTime();

// Whether endless decorations stand still: while reduced motion is asked for, a spinner, a turning
// ring, pulsing dots, a blink or a sweep draws one steady frame that still tells its state.
bool decorationsStill();
// The decoration time while decorations move, none while they stand still.
std::optional<double> movingDecorationTime();

} // namespace murvane
