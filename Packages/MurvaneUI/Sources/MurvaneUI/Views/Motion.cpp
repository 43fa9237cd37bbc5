/*
 * Runs the short animations of widgets (fades, scaling fades, crossfades of window pictures and a
 * slot that slides a view in at its top edge) and computes the colour mixes and blurs that go with
 * them. The animations meet in animate(), which hands a step closure its progress up to 1 and
 * holds one animation per owner and key, so a later call replaces an earlier one and starts from
 * the value then on screen. With reduced motion or no duration, step(1) runs before animate()
 * returns. Work that ends an animation, such as hiding a widget or removing its effect, therefore
 * hangs on progress reaching 1.
 */
#include "MurvaneUI/Views/Motion.h"

#include "MurvaneUI/Views/Animator.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace murvane::Motion {

namespace motion_detail {

// Keeps the running animation of one owner and key alive, and drops it with the owner.
class MotionHolder final : public QObject
{
public:
    // The holder is a direct child named after the key, so deleting the owner releases the
    // animation too. Assigning to m_animation lets go of the earlier animation under that key.
    static void keep(QObject *owner, const char *key, std::shared_ptr<Animator> animation)
    {
        const QString name = QStringLiteral("murvane_motion_") + QLatin1String(key);
        auto *holder = owner->findChild<MotionHolder *>(name, Qt::FindDirectChildrenOnly);
        if (!holder) {
            holder = new MotionHolder;
            holder->setObjectName(name);
            holder->setParent(owner);
        }
        holder->m_animation = std::move(animation);
    }
    // The emptied holder stays for the next keep(); an unknown key does nothing.
    static void drop(QObject *owner, const char *key)
    {
        const QString name = QStringLiteral("murvane_motion_") + QLatin1String(key);
        if (auto *holder = owner->findChild<MotionHolder *>(name, Qt::FindDirectChildrenOnly))
            holder->m_animation.reset();
    }

private:
    std::shared_ptr<Animator> m_animation;
};

} // namespace motion_detail

// Asked anew at each start, so a changed setting counts from the next animation on.
bool isReduced()
{
    return WindowAdditions::prefersReducedMotion();
}

// The position at a given time of a spring released at rest: 0 at the start, tending to 1. It is a
// closed formula without state, so skipped frames do not change the path. With damping below 1 it
// overshoots: at damping 0.5 the peak is about 1.16.
double Spring::value(double seconds) const
{
    if (seconds <= 0)
        return 0;
    // The response is the undamped period in seconds: 0.5 gives omega of about 12.57. The floor
    // keeps a zero response from dividing by zero.
    const double omega = 2 * M_PI / std::max(response, 0.01);
    const double zeta = std::clamp(damping, 0.0, 1.0);
    // Critical damping needs its own formula: the damped frequency below would be 0 and is divided
    // by.
    if (zeta >= 1.0)
        return 1 - std::exp(-omega * seconds) * (1 + omega * seconds);
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    return 1
            - std::exp(-zeta * omega * seconds)
            * (std::cos(damped * seconds) + zeta * omega / damped * std::sin(damped * seconds));
}

double Spring::settlingTime() const
{
    // The envelope falls under 0.1 % of the distance.
    const double omega = 2 * M_PI / std::max(response, 0.01);
    // Response 0.5 and damping 0.8 give 6.91 / (0.8 * 12.57), about 0.69 s. The floor keeps the
    // time finite for an undamped spring, which would swing for ever.
    return std::log(1000.0) / (std::max(damping, 0.05) * omega);
}

void animate(QObject *owner, const char *key, double duration, const QEasingCurve &easing, Step step)
{
    if (!owner || !step)
        return;
    if (isReduced() || duration <= 0) {
        // Dropped before the last step, because that step may start another animation under the
        // same key or destroy the owner; neither is touched afterwards.
        motion_detail::MotionHolder::drop(owner, key);
        step(1);
        return;
    }
    // The new animation is started before keep() releases the one it replaces.
    motion_detail::MotionHolder::keep(owner, key,
                                      Animator::run({.duration = duration,
                                                     .easing = easing,
                                                     .context = owner,
                                                     .step = [step](qreal progress) { step(progress); },
                                                     .completion = {}}));
}

void spring(QObject *owner, const char *key, const Spring &spring, Step step)
{
    const double length = spring.settlingTime();
    // Linear, because the curve comes from the spring itself: progress times length is the time in
    // seconds.
    animate(owner, key, length, QEasingCurve::Linear, [spring, length, step](double progress) {
        // At the settling time the spring can still be a fraction off, so the last step is exactly
        // 1.
        step(progress >= 1 ? 1.0 : spring.value(progress * length));
    });
}

// Calls no final step: the value is not moved to its end, and a fade's closing work is not run
// from here.
void stop(QObject *owner, const char *key)
{
    if (owner)
        motion_detail::MotionHolder::drop(owner, key);
}

QColor mixed(const QColor &from, const QColor &to, double progress)
{
    // Mixed with their alpha applied, so that a nearly transparent end lends its hue only as much as
    // it shows.
    const double alpha = from.alphaF() + (to.alphaF() - from.alphaF()) * progress;
    // Both ends are clear here, and the division by alpha below would fail. The target's hue is
    // kept.
    if (alpha <= 0)
        return QColor::fromRgbF(to.redF(), to.greenF(), to.blueF(), 0);
    // Weights each channel by its alpha, mixes, then divides the mixed alpha out again. Halfway
    // from fully clear red to opaque blue, alpha is 0.5 and blue is 0.5 / 0.5 = 1: pure blue at
    // half strength, without a purple tint.
    const auto at = [&](double a, double b) {
        return float((a * from.alphaF() + (b * to.alphaF() - a * from.alphaF()) * progress) / alpha);
    };
    return QColor::fromRgbF(at(from.redF(), to.redF()), at(from.greenF(), to.greenF()), at(from.blueF(), to.blueF()),
                            float(alpha));
}

QImage blurred(const QImage &image, double radius)
{
    if (radius < 0.5 || image.isNull())
        return image;
    // Premultiplied, so that clear pixels add no hidden colour to the sums.
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = out.width();
    const int h = out.height();
    // Three passes of a box of this half-width come close to a Gaussian of the radius as its
    // standard deviation.
    const int half = std::max(1, int(std::lround(radius * 0.9)));
    // A copy of the row or column being worked on. The pass writes in place, yet must later
    // subtract the unblurred values of pixels it has already overwritten.
    std::vector<quint32> line(std::max(w, h));
    // One pass along `length` pixels `stride` apart from `first`: the box's sums run along the
    // line, one pixel in and one out per step.
    const auto pass = [&](quint32 *first, int length, qsizetype stride) {
        for (int i = 0; i < length; ++i)
            line[i] = first[i * stride];
        int sum[4] = {0, 0, 0, 0};
        const auto add = [&](quint32 pixel, int sign) {
            sum[0] += sign * int(pixel >> 24);
            sum[1] += sign * int((pixel >> 16) & 0xff);
            sum[2] += sign * int((pixel >> 8) & 0xff);
            sum[3] += sign * int(pixel & 0xff);
        };
        // The sums for pixel 0: itself and up to `half` pixels after it. What lies before the edge
        // counts as clear.
        for (int k = 0; k <= std::min(length - 1, half); ++k)
            add(line[k], 1);
        // Counted over the whole box, so that the picture fades into the clear room around it.
        const int count = 2 * half + 1;
        // Rounds to nearest. A sum is at most 255 * count, so the mean stays within 255 and never
        // spills into the neighbouring channel when shifted.
        const auto mean = [count](int value) { return quint32((value + count / 2) / count); };
        for (int i = 0; i < length; ++i) {
            first[i * stride] = mean(sum[0]) << 24 | mean(sum[1]) << 16 | mean(sum[2]) << 8 | mean(sum[3]);
            // Moves the box on by one. With half = 2, pixel 5 was the mean of 3 to 7; now 8 comes
            // in and 3 goes out.
            if (i + half + 1 < length)
                add(line[i + half + 1], 1);
            if (i - half >= 0)
                add(line[i - half], -1);
        }
    };
    // bits() detaches the image, so the caller's picture stays unchanged even if the conversion
    // shared its data.
    auto *bits = reinterpret_cast<quint32 *>(out.bits());
    // Rows are stepped by the image's own line length in pixels, not by its width.
    const qsizetype pitch = out.bytesPerLine() / qsizetype(sizeof(quint32));
    for (int round = 0; round < 3; ++round) {
        for (int y = 0; y < h; ++y)
            pass(bits + y * pitch, w, 1);
        for (int x = 0; x < w; ++x)
            pass(bits + x, h, pitch);
    }
    return out;
}

namespace {

// Starts from the opacity the widget has now, so a fade turned round midway does not jump. `done`
// is called at the end of the fade, not when another fade replaces it or the effect is removed
// before.
void fadeTo(QWidget *widget, double opacity, double duration, const QEasingCurve &easing, std::function<void()> done)
{
    if (!widget)
        return;
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    if (!effect) {
        // Another effect stays, unfaded; the end of the fade is still reached.
        if (widget->graphicsEffect() || (opacity >= 1 && duration <= 0)) {
            if (done)
                done();
            return;
        }
        effect = new QGraphicsOpacityEffect(widget);
        effect->setOpacity(1);
        widget->setGraphicsEffect(effect);
    }
    const double from = effect->opacity();
    QPointer<QGraphicsOpacityEffect> guard(effect);
    // The closure can outlive both objects, and setting another effect on the widget deletes this
    // one.
    QPointer<QWidget> target(widget);
    animate(widget, "fade", duration, easing, [guard, target, from, opacity, done](double progress) {
        if (!guard)
            return;
        guard->setOpacity(from + (opacity - from) * progress);
        if (progress < 1)
            return;
        // A fully opaque widget needs no effect and paints directly again. Removing the effect
        // deletes it, which clears the guard. After a fade to less than 1 the effect stays and
        // holds the opacity.
        if (opacity >= 1 && target && target->graphicsEffect() == guard)
            target->setGraphicsEffect(nullptr);
        if (done)
            done();
    });
}

} // namespace

void fade(QWidget *widget, double opacity, double duration, const QEasingCurve &easing)
{
    fadeTo(widget, opacity, duration, easing, {});
}

void fadeVisible(QWidget *widget, bool visible, double duration, const QEasingCurve &easing)
{
    if (!widget)
        return;
    // In a window nobody sees yet there is nothing to fade.
    if (!widget->window()->isVisible())
        duration = 0;
    if (!visible) {
        // Asks for the widget's own hidden flag, so it also works while a parent is not shown.
        if (widget->isHidden())
            return;
        // Hidden only once the fade ends. The effect stays at 0 on it, ready for the next showing.
        QPointer<QWidget> target(widget);
        fadeTo(widget, 0, duration, easing, [target] {
            if (target)
                target->hide();
        });
        return;
    }
    if (widget->isHidden()) {
        // From nothing: a widget shown at full opacity would flash for a frame.
        fadeTo(widget, 0, 0, easing, {});
        widget->show();
    }
    // If the widget was on its way out at 0.4, it goes from 0.4 back to 1, and the hiding tied to
    // the replaced fade does not follow.
    fadeTo(widget, 1, duration, easing, {});
}

// Covers each visible window with a picture of its present look, makes the change underneath, then
// fades the pictures away. The change is made once in any case, also when no picture is taken.
void crossfade(const QList<QWidget *> &windows, double duration, const std::function<void()> &change)
{
    QList<QPointer<QWidget>> pictures;
    if (!isReduced() && duration > 0) {
        for (QWidget *window : windows) {
            if (!window || !window->isVisible())
                continue;
            auto *picture = new QLabel(window);
            picture->setObjectName(QStringLiteral("crossfadePicture"));
            picture->setAttribute(Qt::WA_TransparentForMouseEvents);
            // Taken before the label is shown, so the picture does not contain its own label.
            picture->setPixmap(window->grab());
            picture->setGeometry(window->rect());
            picture->show();
            picture->raise();
            pictures.append(picture);
        }
    }
    if (change)
        change();
    for (const QPointer<QWidget> &picture : pictures) {
        // The change may have destroyed a window, and its picture with it.
        if (!picture)
            continue;
        fadeTo(picture, 0, duration, QEasingCurve::InOutQuad, [picture] {
            // Deleted later, since this runs inside a step of the label's own animation.
            if (picture)
                picture->deleteLater();
        });
    }
}

// Leaves a fading picture of the widget in `parent`, which must be one of its ancestors for
// mapTo(). The widget itself is neither hidden nor changed. The picture deletes itself after the
// fade, so the returned pointer must not be used beyond that; it is null when nothing fades.
QWidget *fadeOutPicture(QWidget *widget, QWidget *parent, const QString &name, double duration, const QEasingCurve &easing)
{
    if (!widget || !parent || !widget->isVisible() || isReduced() || duration <= 0)
        return nullptr;
    // Drawn on nothing: what comes in the view's place shows through as it fades.
    QPixmap picture(widget->size() * widget->devicePixelRatioF());
    // Makes the picture count in logical units: a 100 by 40 widget at ratio 2 has 200 by 80 pixels
    // but still draws at 100 by 40.
    picture.setDevicePixelRatio(widget->devicePixelRatioF());
    picture.fill(Qt::transparent);
    widget->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    auto *leaving = new QLabel(parent);
    leaving->setObjectName(name);
    leaving->setAttribute(Qt::WA_TransparentForMouseEvents);
    leaving->setPixmap(picture);
    leaving->setGeometry(QRect(widget->mapTo(parent, QPoint()), widget->size()));
    leaving->show();
    leaving->raise();
    QPointer<QLabel> self(leaving);
    fadeTo(leaving, 0, duration, easing, [self] {
        if (self)
            self->deleteLater();
    });
    return leaving;
}

ScaleFadeEffect::ScaleFadeEffect(double fromScale, QObject *parent) : QGraphicsEffect(parent), m_fromScale(fromScale) {}

void ScaleFadeEffect::setPresence(double presence)
{
    m_presence = presence;
    update();
}

void ScaleFadeEffect::draw(QPainter *painter)
{
    // Fully present, the widget is drawn directly, without the detour over a pixmap.
    if (m_presence >= 1) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
    if (pixmap.isNull())
        return;
    const double shown = std::clamp(m_presence, 0.0, 1.0);
    const QPointF centre = sourceBoundingRect(Qt::LogicalCoordinates).center();
    // From scale 0.9, a presence of 0.5 gives scale 0.95 at half opacity.
    const double scale = m_fromScale + (1 - m_fromScale) * shown;
    painter->save();
    painter->setOpacity(painter->opacity() * shown);
    // Moved to the centre and back, so that the view grows about its middle and not from the
    // origin.
    painter->translate(centre);
    painter->scale(scale, scale);
    painter->translate(-centre);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

void scaleFade(QWidget *widget, bool visible, double fromScale, double duration, const QEasingCurve &easing)
{
    if (!widget)
        return;
    auto *effect = dynamic_cast<ScaleFadeEffect *>(widget->graphicsEffect());
    // A widget has room for one effect: another one is kept, and the widget shows or hides at
    // once.
    if (!effect && widget->graphicsEffect()) {
        widget->setVisible(visible);
        return;
    }
    if (!visible && widget->isHidden())
        return;
    if (!widget->window()->isVisible())
        duration = 0;
    if (!effect) {
        // `fromScale` counts only when the effect is made; one left over from an earlier hiding
        // keeps its own scale.
        effect = new ScaleFadeEffect(fromScale, widget);
        effect->setPresence(widget->isHidden() ? 0 : 1);
        widget->setGraphicsEffect(effect);
    }
    // Shown for both directions. A hidden widget has presence 0 by now, so it does not flash.
    widget->show();
    const double from = effect->presence();
    const double to = visible ? 1 : 0;
    QPointer<QWidget> target(widget);
    QPointer<ScaleFadeEffect> guard(effect);
    animate(widget, "scaleFade", duration, easing, [target, guard, from, to](double progress) {
        if (!guard || !target)
            return;
        guard->setPresence(from + (to - from) * progress);
        if (progress < 1)
            return;
        // Shown in full, the effect goes; hidden, it stays at presence 0, from where the next
        // showing starts.
        if (to > 0)
            target->setGraphicsEffect(nullptr);
        else
            target->hide();
    });
}

// The opacity given by the effect alone: a hidden widget without one still reports 1, as do a null
// widget and any other kind of effect.
double opacity(const QWidget *widget)
{
    const QGraphicsEffect *any = widget ? widget->graphicsEffect() : nullptr;
    if (const auto *scaled = dynamic_cast<const ScaleFadeEffect *>(any))
        return std::clamp(scaled->presence(), 0.0, 1.0);
    const auto *effect = qobject_cast<const QGraphicsOpacityEffect *>(any);
    return effect ? effect->opacity() : 1.0;
}

TopEdgeSlot::TopEdgeSlot(QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
{
    content->setParent(this);
    setPresence(0);
}

void TopEdgeSlot::setShown(bool shown, double duration, const QEasingCurve &easing)
{
    const double from = m_presence;
    const double to = shown ? 1.0 : 0.0;
    // Set before animating, because setPresence() reads it and may run within the animate() call.
    m_shown = shown;
    QPointer<TopEdgeSlot> self(this);
    // The same key as in the spring version, so either kind of movement replaces the other.
    animate(this, "topEdgeSlot", window()->isVisible() ? duration : 0, easing, [self, from, to](double progress) {
        if (self)
            self->setPresence(from + (to - from) * progress);
    });
}

void TopEdgeSlot::setShown(bool shown, const Spring &spring, std::optional<double> from)
{
    // Placed before the start is read, so the spring sets out from here.
    if (from)
        setPresence(*from);
    if (!window()->isVisible()) {
        setShown(shown, 0);
        return;
    }
    const double start = m_presence;
    const double to = shown ? 1.0 : 0.0;
    m_shown = shown;
    QPointer<TopEdgeSlot> self(this);
    // A spring comes briefly past its end: the place never grows past the view nor below nothing.
    Motion::spring(this, "topEdgeSlot", spring, [self, start, to](double value) {
        if (self)
            self->setPresence(start + (to - start) * value);
    });
}

// Before the slot has a width, the size hint stands in for the height at that width.
int TopEdgeSlot::contentHeight() const
{
    return m_content->hasHeightForWidth() && width() > 0 ? m_content->heightForWidth(width())
                                                         : m_content->sizeHint().height();
}

void TopEdgeSlot::setPresence(double presence)
{
    m_presence = std::clamp(presence, 0.0, 1.0);
    // A view 40 high at presence 0.25 gives the slot a height of 10; the layout around it follows.
    setFixedHeight(int(std::lround(contentHeight() * m_presence)));
    // Shown from the start of its way in until the end of its way out.
    const bool visible = m_presence > 0 || m_shown;
    setVisible(visible);
    m_content->setVisible(visible);
    placeContent();
    // With duration 0 the opacity is set at once, so it keeps step with the height under the
    // slot's own animation.
    fade(m_content, m_presence, 0);
}

void TopEdgeSlot::resizeEvent(QResizeEvent *event)
{
    // setFixedHeight() can bring on another resize; that one finds the height already right, so it
    // ends there.
    QWidget::resizeEvent(event);
    // A new width can wrap the view's text onto another number of lines.
    if (const int height = int(std::lround(contentHeight() * m_presence)); height != this->height())
        setFixedHeight(height);
    placeContent();
}

void TopEdgeSlot::placeContent()
{
    const int full = contentHeight();
    // The view keeps its full height and its bottom edge sits on the slot's. At full height 40 and
    // slot height 10 its top is at -30: only the lowest 10 show, and it slides down as the slot
    // grows.
    m_content->setGeometry(0, height() - full, width(), full);
}

} // namespace murvane::Motion
