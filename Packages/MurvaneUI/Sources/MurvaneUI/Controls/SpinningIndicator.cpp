// The spinning activity indicator.
#include "MurvaneUI/Controls/SpinningIndicator.h"

#include "MurvaneUI/Theme.h"
#include "MurvaneUI/Views/Animator.h"
#include "MurvaneUI/Views/Motion.h"

#include <QPainter>
#include <QPointer>

#include <cmath>

namespace murvane {

SpinningIndicator::SpinningIndicator(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

SpinningIndicator::~SpinningIndicator()
{
    m_isAnimating = false;
    m_animator.reset();
}

void SpinningIndicator::startAnimation()
{
    if (m_isAnimating)
        return;
    m_isAnimating = true;
    turn();
    update();
}

void SpinningIndicator::setDisplayedWhenStopped(bool displayed)
{
    if (m_displayedWhenStopped == displayed)
        return;
    m_displayedWhenStopped = displayed;
    update();
}

void SpinningIndicator::setTint(const QColor &tint)
{
    m_tint = tint;
    update();
}

void SpinningIndicator::showEvent(QShowEvent *)
{
    if (m_isAnimating)
        turn();
}

void SpinningIndicator::hideEvent(QHideEvent *)
{
    m_animator.reset();
}

void SpinningIndicator::turn()
{
    QPointer<SpinningIndicator> guarded(this);
    m_animator = Animator::run({.duration = 1.0,
                                .context = this,
                                .step =
                                        [guarded](qreal progress) {
                                            if (!guarded)
                                                return;
                                            // Under reduced motion the spokes stand still, the
                                            // first one leading, and ask for no frames.
                                            const int spoke = Motion::isReduced()
                                                                      ? 0
                                                                      : int(progress * spokeCount) % spokeCount;
                                            if (spoke != guarded->m_leadingSpoke) {
                                                guarded->m_leadingSpoke = spoke;
                                                guarded->update();
                                            }
                                        },
                                .completion =
                                        [guarded](bool finished) {
                                            if (guarded && finished && guarded->m_isAnimating && guarded->isVisible())
                                                guarded->turn();
                                        }});
}

void SpinningIndicator::paintEvent(QPaintEvent *)
{
    if (!m_isAnimating && !m_displayedWhenStopped)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = m_tint ? *m_tint : Theme::current().color(ThemeColorName::secondaryText).wrappedColor();
    const qreal side = std::min(width(), height());
    const qreal outer = side / 2;
    const qreal inner = outer * 0.45;
    const qreal thickness = std::max<qreal>(1.5, side / 10);
    painter.translate(QRectF(rect()).center());
    for (int i = 0; i < spokeCount; ++i) {
        // Brightest at the leading spoke, fading behind it.
        const int behind = (m_leadingSpoke - i + spokeCount) % spokeCount;
        QColor spokeColour = colour;
        spokeColour.setAlphaF(colour.alphaF() * (1.0 - 0.75 * behind / (spokeCount - 1)));
        painter.setPen(QPen(spokeColour, thickness, Qt::SolidLine, Qt::RoundCap));
        const qreal angle = 2 * M_PI * i / spokeCount;
        const QPointF direction(std::sin(angle), -std::cos(angle));
        painter.drawLine(direction * inner, direction * (outer - thickness / 2));
    }
}

} // namespace murvane
