// The switch: state, drag thresholds, keys, focus and painting.
#include "MurvaneUI/Controls/Switch.h"

#include "MurvaneUI/Theme.h"
#include "MurvaneUI/ThemeProxy.h"
#include "MurvaneUI/Views/Animator.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace murvane {

namespace {

QColor switchMix(const QColor &from, const QColor &to, double progress)
{
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * progress, from.greenF() + (to.greenF() - from.greenF()) * progress,
                            from.blueF() + (to.blueF() - from.blueF()) * progress,
                            from.alphaF() + (to.alphaF() - from.alphaF()) * progress);
}

} // namespace

Switch::Switch(QWidget *parent)
    : QWidget(parent)
{
    updateFocusPolicy();
    auto proxy = Theme::Proxy<Switch>::proxy(this);
    proxy->onThemeChange([](Switch &control) { control.updateAppearance(false); });
}

Switch::Switch(bool isOn, QWidget *parent)
    : Switch(parent)
{
    m_isOn = isOn;
    updateAppearance(false);
}

Switch::~Switch() = default;

void Switch::setOn(bool on)
{
    if (on == m_isOn)
        return;
    m_isOn = on;
    updateAppearance(false);
}

void Switch::setOffStateBackgroundColorName(const ThemeColorName &name)
{
    m_offColorName = name;
    updateAppearance(false);
}

void Switch::setOnStateBackgroundColorName(const ThemeColorName &name)
{
    m_onColorName = name;
    updateAppearance(false);
}

void Switch::updateFocusPolicy()
{
    setFocusPolicy(ControlFocus::policy(isEnabled(), m_allowsFocusedState, m_focusOnMouseDown));
}

void Switch::setAllowsFocusedState(bool allows)
{
    m_allowsFocusedState = allows;
    updateFocusPolicy();
}

void Switch::setFocusOnMouseDown(bool focus)
{
    m_focusOnMouseDown = focus;
    updateFocusPolicy();
}

AnyCancellable Switch::observe(bool initial, std::function<void(Switch &)> handler)
{
    return m_observers.add(this, initial, std::move(handler));
}

QRectF Switch::trackRect() const
{
    return QRectF((width() - 28) / 2.0, (height() - 16) / 2.0, 28, 16);
}

QRectF Switch::knobRect() const
{
    const QRectF track = trackRect();
    const double left = track.left() + 3 + (track.width() - 6 - 10) * m_knobPosition;
    return QRectF(left, track.top() + 3, 10, 10);
}

void Switch::updateAppearance(bool animated)
{
    const Theme &theme = Theme::current();
    const QColor target = theme.color(displayedIsOn() ? m_onColorName : m_offColorName).wrappedColor();
    const double targetPosition = displayedIsOn() ? 1 : 0;
    if (!animated) {
        // A slide already on its way to this look carries on (a drag committed on release).
        if (m_animation && m_animation->isRunning() && m_animationTargetPosition == targetPosition && m_animationTargetColor == target)
            return;
        m_animation.reset();
        m_trackColor = target;
        m_knobPosition = targetPosition;
        update();
        return;
    }
    const QColor fromColor = m_trackColor.isValid() ? m_trackColor : target;
    const double fromPosition = m_knobPosition;
    m_animationTargetPosition = targetPosition;
    m_animationTargetColor = target;
    QPointer<Switch> self(this);
    // The track's colour changes evenly; the knob slides easing out.
    m_animation = Animator::run({.duration = 0.25,
                                 .context = this,
                                 .step = [self, fromColor, target, fromPosition, targetPosition](qreal progress) {
                                     if (!self)
                                         return;
                                     const double slid = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(progress);
                                     self->m_trackColor = switchMix(fromColor, target, progress);
                                     self->m_knobPosition = fromPosition + (targetPosition - fromPosition) * slid;
                                     self->update();
                                 }, .reducible = true});
}

void Switch::toggle(bool byDragging)
{
    if (byDragging) {
        // Haptic feedback has no counterpart on Linux desktops.
        m_draggingIsOnState = !displayedIsOn();
        updateAppearance(true);
        m_didToggleByDragging = true;
        return;
    }
    // The slide starts from the look drawn before the click, not from the one the new value puts
    // in place at once.
    const double drawnPosition = m_knobPosition;
    const QColor drawnColor = m_trackColor;
    setOn(!m_isOn);
    m_knobPosition = drawnPosition;
    m_trackColor = drawnColor;
    updateAppearance(true);
    m_didToggleByDragging = false;
    sendSwitchChange();
}

void Switch::sendSwitchChange()
{
    Q_EMIT actionTriggered();
    m_observers.notify(*this);
    if (onSwitchChange)
        onSwitchChange(*this);
}

void Switch::performClick()
{
    toggle(false);
}

void Switch::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

void Switch::mousePressEvent(QMouseEvent *event)
{
    if (!isEnabled())
        return;
    const QPointF p = event->position();
    if (trackRect().contains(p)) {
        if (m_focusOnMouseDown && window()->isVisible() && !hasFocus())
            setFocus(Qt::MouseFocusReason);
        setHighlighted(true);
    }
    m_draggingStartLocation = p;
}

void Switch::mouseMoveEvent(QMouseEvent *event)
{
    if (!isEnabled() || !(event->buttons() & Qt::LeftButton))
        return;
    const QPointF p = event->position();
    const QRectF track = trackRect();
    setHighlighted(track.contains(p));
    double onThreshold = track.center().x();
    double offThreshold = track.center().x();
    if (!m_didToggleByDragging) {
        if (m_draggingStartLocation.x() < track.center().x()) {
            onThreshold = track.center().x();
            offThreshold = track.left();
        } else {
            onThreshold = track.right();
            offThreshold = track.center().x();
        }
    }
    if (p.x() > onThreshold && !displayedIsOn())
        toggle(true);
    else if (p.x() < offThreshold && displayedIsOn())
        toggle(true);
}

void Switch::mouseReleaseEvent(QMouseEvent *event)
{
    if (!isEnabled())
        return;
    const bool inside = trackRect().contains(event->position());
    if (inside && !m_didToggleByDragging) {
        toggle(false);
    } else if (m_didToggleByDragging && m_draggingIsOnState && *m_draggingIsOnState != m_isOn) {
        m_isOn = *m_draggingIsOnState;
        setHighlighted(false);
        m_didToggleByDragging = false;
        m_draggingIsOnState.reset();
        sendSwitchChange();
        return;
    }
    setHighlighted(false);
    m_didToggleByDragging = false;
    if (m_draggingIsOnState) {
        m_draggingIsOnState.reset();
        updateAppearance(true);
    }
}

void Switch::keyPressEvent(QKeyEvent *event)
{
    if (event->modifiers() == Qt::NoModifier
        && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        performClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Switch::focusInEvent(QFocusEvent *event)
{
    if (!isEnabled() || !m_allowsFocusedState) {
        clearFocus();
        return;
    }
    QWidget::focusInEvent(event);
    m_showsFocusBorder = true;
    update();
}

void Switch::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    m_showsFocusBorder = false;
    update();
}

void Switch::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        updateFocusPolicy();
        update();
    }
    QWidget::changeEvent(event);
}

void Switch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.4);
    const QRectF track = trackRect();
    QPainterPath capsule;
    capsule.addRoundedRect(track, 8, 8);
    painter.setClipPath(capsule);
    const Theme &theme = Theme::current();
    painter.fillPath(capsule, m_trackColor);
    if (m_highlighted)
        painter.fillPath(capsule, theme.color(ThemeColorName::switchHighlightedOverlay).wrappedColor());
    if (m_showsFocusBorder)
        painter.strokePath(capsule, QPen(theme.color(ThemeColorName::fieldBorderFocus).wrappedColor(), 2));
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.color(ThemeColorName::switchKnob).wrappedColor());
    painter.drawEllipse(knobRect());
}

} // namespace murvane
