// Small animations of the views: fades of a widget's opacity, values eased or sprung from one state
// to the next. They run on the shared Scheduler (tests move them with a ManualScheduler) and reach
// their end state at once while the desktop asks for reduced motion.
#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QGraphicsEffect>
#include <QImage>

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QObject;
class QWidget;

namespace murvane::Motion {

// Whether animations are skipped: reduced motion is asked for.
bool isReduced();

// A spring as its response (the period of the undamped oscillation, seconds) and its damping
// fraction (1: no overshoot).
struct Spring
{
    double response = 0.55;
    double damping = 0.825;
    // How far the spring has come at `seconds` after it started (0 to 1, overshooting below 1).
    double value(double seconds) const;
    // When it has come to rest closely enough to stop drawing.
    double settlingTime() const;
};

using Step = std::function<void(double value)>;

// Runs step(0 … 1) over `duration` with the easing, then step(1). A new animation under the same
// owner and key replaces the running one (which stops where it is); the animation ends with its
// owner. Reduced motion or a duration of 0: step(1) at once.
void animate(QObject *owner, const char *key, double duration, const QEasingCurve &easing, Step step);
// The same with a spring: step(value) until it rests, then step(1).
void spring(QObject *owner, const char *key, const Spring &spring, Step step);
// Stops the animation running under the owner and key where it is: its step is not called again.
void stop(QObject *owner, const char *key);

// The colour `progress` (0 … 1) of the way from `from` to `to`, alpha included (mixed premultiplied:
// the colour of a transparent end does not show).
QColor mixed(const QColor &from, const QColor &to, double progress);

// The picture softened as by a Gaussian blur of `radius` device pixels (three box blurs); the
// picture as it is for a radius under half a pixel. Leave room around what is drawn for the blur
// to spread into.
QImage blurred(const QImage &image, double radius);

// Fades the widget's opacity from where it is to `opacity` (0 … 1) with the easing; a widget faded
// to 0 stays in its layout, invisible. Widgets that carry another graphics effect are left as they
// are.
void fade(QWidget *widget, double opacity, double duration, const QEasingCurve &easing = QEasingCurve::InOutQuad);
// Shows the widget and fades it in, or fades it out and hides it at the end (a view that appears and
// disappears with a fade). A hidden widget fades in from nothing; in a window not shown yet the
// change is made at once.
void fadeVisible(QWidget *widget, bool visible, double duration, const QEasingCurve &easing = QEasingCurve::InOutQuad);
// The opacity a fade (or a scale and fade) gave the widget (1 when it was never faded).
double opacity(const QWidget *widget);

// Runs `change` with each of the windows drawn over by a picture of how it looked before, which then
// fades away over `duration`: the windows cross-fade to their new look.
void crossfade(const QList<QWidget *> &windows, double duration, const std::function<void()> &change);

// Leaves a picture of the widget as it looks now over `parent`, one of its ancestors (at the
// widget's place in it), that fades out over `duration` and then goes, taking no clicks: a view
// that is taken away fades out where it was. None under reduced motion or while the widget is not shown; returns the picture,
// for the caller to keep it above what comes in the view's place.
QWidget *fadeOutPicture(QWidget *widget, QWidget *parent, const QString &name, double duration,
                        const QEasingCurve &easing = QEasingCurve::InOutQuad);

// Draws its widget `presence` of the way (0 … 1) in: as transparent as it is out, and scaled about
// its centre from `fromScale` of its size to the full size.
class ScaleFadeEffect final : public QGraphicsEffect
{
public:
    explicit ScaleFadeEffect(double fromScale, QObject *parent = nullptr);
    void setPresence(double presence);
    double presence() const { return m_presence; }

protected:
    void draw(QPainter *painter) override;

private:
    double m_fromScale;
    double m_presence = 1;
};

// Brings the widget in growing from `fromScale` while it fades in (shown first when hidden), or out
// shrinking to it while it fades out (hidden at the end). The effect is dropped once the widget is in;
// a widget that carries another graphics effect only shows or hides.
void scaleFade(QWidget *widget, bool visible, double fromScale, double duration,
               const QEasingCurve &easing = QEasingCurve::InOutQuad);

// A place in a column for a view that comes down from the column's top edge as it fades in and
// goes back up fading out: the place is as tall as the view is in (the rows below move with it),
// with the view at its bottom edge. Put the slot in the layout where the view goes.
class TopEdgeSlot final : public QWidget
{
public:
    explicit TopEdgeSlot(QWidget *content, QWidget *parent = nullptr);
    QWidget *content() const { return m_content; }
    // How far the view is in, 0 to 1; the slot and the view are hidden once it is out.
    double presence() const { return m_presence; }
    // Brings the view in or takes it out over `duration` (at once under reduced motion or while
    // the slot's window is not shown).
    void setShown(bool shown, double duration, const QEasingCurve &easing = QEasingCurve::InOutQuad);
    // The same on a spring, starting `from` of the way in (where it is when none).
    void setShown(bool shown, const Spring &spring, std::optional<double> from = std::nullopt);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setPresence(double presence);
    int contentHeight() const;
    void placeContent();

    QWidget *m_content;
    double m_presence = 0;
    bool m_shown = false;
};

} // namespace murvane::Motion
