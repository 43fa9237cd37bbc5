// The progress bar and the sweeping loading line.
#include "MurvaneUI/Controls/LinearProgressIndicator.h"

#include "MurvaneUI/Theme.h"
#include "MurvaneUI/ThemeProxy.h"
#include "MurvaneUI/Views/Animator.h"
#include "MurvaneUI/Views/Motion.h"

#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUuid>

#include <cmath>

namespace murvane {

LinearProgressIndicator::LinearProgressIndicator(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Colours resolved once would keep the old theme's after a switch (a dark bar on dark).
    Theme::Proxy<LinearProgressIndicator>::proxy(this)->onThemeChange(
            [](LinearProgressIndicator &bar) { bar.adoptThemeColours(); });
}

void LinearProgressIndicator::adoptThemeColours()
{
    if (m_foregroundIsThemed)
        m_foregroundColor = Theme::current().color(ThemeColorName::text).wrappedColor();
    if (m_backgroundIsThemed)
        m_backgroundColor = Theme::current().color(ThemeColorName::quaternaryText).wrappedColor();
    update();
}

void LinearProgressIndicator::setMinValue(double value)
{
    m_minValue = value;
    update();
}

void LinearProgressIndicator::setMaxValue(double value)
{
    m_maxValue = value;
    update();
}

void LinearProgressIndicator::setCurrentValue(double value)
{
    m_currentValue = value;
    update();
}

void LinearProgressIndicator::setForegroundColor(const QColor &color)
{
    m_foregroundIsThemed = false;
    m_foregroundColor = color;
    update();
}

void LinearProgressIndicator::setBackgroundColor(const QColor &color)
{
    m_backgroundIsThemed = false;
    m_backgroundColor = color;
    update();
}

std::optional<QRectF> LinearProgressIndicator::progressRect() const
{
    if (m_minValue == m_maxValue)
        return std::nullopt;
    const double fraction = std::clamp((m_currentValue - m_minValue) / (m_maxValue - m_minValue), 0.0, 1.0);
    return QRectF(0, 0, width() * fraction, height());
}

void LinearProgressIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = height() / 2.0;
    QPainterPath track;
    track.addRoundedRect(rect(), radius, radius);
    painter.fillPath(track, m_backgroundColor);
    // The fill is not clipped to the track's rounding (it is a plain rectangle from the left).
    if (const auto filled = progressRect())
        painter.fillRect(*filled, m_foregroundColor);
}

// Loading line --------------------------------------------------------------------------------

LineLoadingIndicator::LineLoadingIndicator(QWidget *parent)
    : QWidget(parent)
{
    // A change of the band's colour setting shows at the next paint.
    connect(&PreferencesStore::standard(), &PreferencesStore::valueChanged, this, [this](const QString &key) {
        if (key == QLatin1String("knightRiderLoadingIndicator"))
            update();
    });
}

LineLoadingIndicator::~LineLoadingIndicator()
{
    Scheduler::shared().cancel(m_delayedStart);
    Scheduler::shared().cancel(m_sweepTick);
}

QColor LineLoadingIndicator::sweepColor() const
{
    const bool knightRider = PreferencesStore::standard().value(QStringLiteral("knightRiderLoadingIndicator")).toBool();
    QColor color = Theme::current().color(knightRider ? ThemeColorName::brand : ThemeColorName::text).wrappedColor();
    color.setAlphaF(color.alphaF() * (knightRider ? 0.8 : 0.6));
    return color;
}

double LineLoadingIndicator::bandCentre() const
{
    // Under reduced motion the band rests at the start of the line.
    if (!m_sweepId || Motion::isReduced())
        return 0;
    const double elapsed = m_animationStartTime.msecsTo(Clock::shared().now()) / 1000.0;
    const double phase = std::fmod(elapsed, 2 * sweepDuration) / sweepDuration; // 0..2
    const double progress = phase <= 1 ? phase : 2 - phase;
    return width() * progress;
}

void LineLoadingIndicator::fade(double to, double duration)
{
    const double from = m_opacity;
    QPointer<LineLoadingIndicator> self(this);
    m_fade = Animator::run({.duration = duration, .context = this, .step = [self, from, to](qreal progress) {
                                if (!self)
                                    return;
                                self->m_opacity = from + (to - from) * progress;
                                self->update();
                            }, .reducible = true});
}

void LineLoadingIndicator::startAnimating(double afterDelay)
{
    if (afterDelay > 0) {
        if (m_delayedStart)
            return;
        QPointer<LineLoadingIndicator> self(this);
        m_delayedStart = Scheduler::shared().schedule(afterDelay, [self] {
            if (!self)
                return;
            self->m_delayedStart = 0;
            self->startAnimating(0);
        }, this);
        return;
    }
    Scheduler::shared().cancel(m_delayedStart);
    m_delayedStart = 0;
    if (m_isAnimating)
        return;
    m_sweepId = QUuid::createUuid().toString();
    if (!m_sweepTick)
        m_sweepTick = Scheduler::shared().scheduleRepeating(1.0 / 60, [this] { sweepFrame(); }, this);
    m_isAnimating = true;
    m_animationStartTime = Clock::shared().now();
    fade(1, 0.3);
}

void LineLoadingIndicator::stopAnimating()
{
    Scheduler::shared().cancel(m_delayedStart);
    m_delayedStart = 0;
    if (!m_isAnimating)
        return;
    const std::optional<QString> sweep = m_sweepId;
    m_isAnimating = false;
    const double elapsed = m_animationStartTime.msecsTo(Clock::shared().now()) / 1000.0;
    const double duration = std::abs(elapsed) > 0.5 ? 0.2 : 0.4;
    fade(0, duration);
    QPointer<LineLoadingIndicator> self(this);
    DispatchQueue::runOnMain(duration, [self, sweep] {
        // A sweep started meanwhile has its own id and keeps running.
        if (!self || self->m_sweepId != sweep)
            return;
        self->m_sweepId.reset();
        Scheduler::shared().cancel(self->m_sweepTick);
        self->m_sweepTick = 0;
        self->update();
    });
}

void LineLoadingIndicator::sweepFrame()
{
    // Standing still the band repaints once at rest and asks for no more frames until motion
    // comes back.
    const bool still = Motion::isReduced();
    if (still && m_sweepStill)
        return;
    m_sweepStill = still;
    update();
}

void LineLoadingIndicator::paintEvent(QPaintEvent *)
{
    if (!m_sweepId || m_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    const double centre = bandCentre();
    const QRectF band(centre - bandWidth / 2, 0, bandWidth, height());
    QLinearGradient gradient(band.topLeft(), band.topRight());
    const QColor colour = sweepColor();
    gradient.setColorAt(0, Qt::transparent);
    gradient.setColorAt(0.48, colour);
    gradient.setColorAt(0.52, colour);
    gradient.setColorAt(1, Qt::transparent);
    painter.fillRect(band, gradient);
}

} // namespace murvane
