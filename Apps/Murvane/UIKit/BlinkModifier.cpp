// Blink modifier and the breathing dot.
#include "Murvane/UIKit/BlinkModifier.h"

#include "Murvane/UIKit/DecorationTicker.h"
#include "Murvane/UIKit/Motion.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace murvane {

// Passing true again restarts the swing from full opacity, because `now` replaces the old start;
// BlinkingDot::setActive() therefore drops repeated calls.
void BlinkModifier::setActive(bool active, double now)
{
    m_active = active;
    if (active)
        m_blinkingSince = now;
    else
        m_blinkingSince.reset();
}

double BlinkModifier::opacity(double now) const
{
    if (!m_active || !m_blinkingSince)
        return 1.0;
    const double elapsed = std::max(0.0, now - *m_blinkingSince);
    // At 0.9 s the cycle is 0.9 and the leg (1.2 - 0.9) / 0.6 = 0.5 on the way back; easing leaves
    // 0.5 as it is, so the opacity is 1.0 - 0.7 * 0.5 = 0.65.
    const double cycle = std::fmod(elapsed, 2 * halfPeriod);
    // 0 -> 1 over the first half (towards faint), back over the second.
    const double leg = cycle < halfPeriod ? cycle / halfPeriod : (2 * halfPeriod - cycle) / halfPeriod;
    const double eased = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(leg);
    return 1.0 - 0.7 * eased;
}

BlinkingDot::BlinkingDot(QColor color, QWidget *parent)
    : QWidget(parent)
    , m_color(std::move(color))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(8, 8);
}

void BlinkingDot::setActive(bool active)
{
    if (m_blink.isActive() == active)
        return;
    // Read before the modifier switches over: once it is inactive, currentOpacity() answers from
    // m_stoppedAt and m_return, and the point the swing had reached is lost.
    const double stoppedAt = currentOpacity();
    m_blink.setActive(active, decorationTime());
    auto &ticker = DecorationTicker::shared(DecorationTicker::Kind::blink);
    if (active) {
        // A return still running from an earlier stop would go on writing m_return during the new
        // swing.
        Motion::stop(this, "blinkReturn");
        m_return = 1.0;
        if (isVisible())
            ticker.attach(this);
        update();
        return;
    }
    ticker.detach(this);
    m_stoppedAt = stoppedAt;
    m_return = 0.0;
    QPointer<BlinkingDot> self(this);
    Motion::spring(this, "blinkReturn", Motion::Spring{}, [self](double value) {
        if (!self)
            return;
        self->m_return = value;
        self->update();
    });
}

void BlinkingDot::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

double BlinkingDot::currentOpacity() const
{
    if (m_blink.isActive())
        return decorationsStill() ? 1.0 : m_blink.opacity(decorationTime()); // a still blink shows fully
    // Stopped at 0.3 and half way back gives 0.3 + 0.7 * 0.5 = 0.65. The clamp catches a spring
    // value that overshoots 1.
    return std::clamp(m_stoppedAt + (1.0 - m_stoppedAt) * m_return, 0.0, 1.0);
}

void BlinkingDot::showEvent(QShowEvent *)
{
    // setActive() does not attach a hidden dot, so one activated before it is shown joins the
    // ticker here.
    if (m_blink.isActive())
        DecorationTicker::shared(DecorationTicker::Kind::blink).attach(this);
}

void BlinkingDot::hideEvent(QHideEvent *)
{
    DecorationTicker::shared(DecorationTicker::Kind::blink).detach(this);
}

void BlinkingDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(currentOpacity());
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(QRectF(rect()));
}

} // namespace murvane
