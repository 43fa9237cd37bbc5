// Analysing and accent-glow borders.
#include "Murvane/UIKit/AnalysingBorder.h"

#include "Murvane/UIKit/DecorationTicker.h"
#include "Murvane/UIKit/Motion.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneUI/PaletteStore.h"

#include <QConicalGradient>
#include <QEasingCurve>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace murvane {

namespace {

// The conical gradient of the stops, starting at the angle. Conical gradients run anticlockwise
// from 3 o'clock in Qt; the arcs start at the angle, clockwise from 3 o'clock.
QConicalGradient ringGradient(const QPointF &centre, const QGradientStops &stops, double angleDegrees)
{
    QConicalGradient gradient(centre, -angleDegrees);
    QGradientStops reversed;
    for (const auto &stop : stops)
        reversed.prepend({1.0 - stop.first, stop.second});
    gradient.setStops(reversed);
    return gradient;
}

// The ring of a rounded rectangle stroked inside its edge.
QPainterPath ringPath(const QRectF &frame, double radius, double width)
{
    QPainterPath outer;
    outer.addRoundedRect(frame, radius, radius);
    QPainterPath inner;
    const double innerRadius = std::max(0.0, radius - width);
    inner.addRoundedRect(frame.adjusted(width, width, -width, -width), innerRadius, innerRadius);
    return outer.subtracted(inner);
}

// The ring filled with a conical gradient.
void paintGradientRing(QPainter &painter, const QRectF &frame, double radius, double width, const QGradientStops &stops,
                       double angleDegrees)
{
    painter.fillPath(ringPath(frame, radius, width), ringGradient(frame.center(), stops, angleDegrees));
}

} // namespace

AnalysingBorder::AnalysingBorder(Options options, QWidget *content)
    : QWidget(content ? content->parentWidget() : nullptr)
    , m_options(std::move(options))
    , m_content(content)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    if (content) {
        content->installEventFilter(this);
        setGeometry(content->geometry().adjusted(-12, -12, 12, 12));
    }
}

QGradientStops AnalysingBorder::stops(const QColor &color, double g)
{
    if (g < 0.01)
        return {{0.0, color}, {1.0, color}};
    const QColor clear(color.red(), color.green(), color.blue(), 0);
    return {{0.0, clear},        {0.05 * g, color}, {0.18, color},        {0.18 + 0.05 * g, clear}, {0.5, clear},
            {0.5 + 0.05 * g, color}, {0.68, color},   {0.68 + 0.05 * g, clear}, {1.0, clear}};
}

double AnalysingBorder::angle(double secondsSinceStart, double cycleDuration)
{
    const double turns = secondsSinceStart / cycleDuration;
    return (turns - std::floor(turns)) * 360.0;
}

void AnalysingBorder::paintArcs(QPainter &painter, const QRectF &frame, const Options &options,
                                double secondsSinceStart)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintGradientRing(painter, frame, options.cornerRadius, options.lineWidth, stops(options.borderColor, 1.0),
                      angle(secondsSinceStart, options.cycleDuration));
    painter.restore();
}

void AnalysingBorder::setPhase(CompletionPhase phase)
{
    m_phase = phase;
    m_phaseStart = decorationTime();
    updateTicking();
    update();
    // Standing still the border asks for no frames: the glow that goes at once after a second
    // is drawn away by a repaint of its own.
    if (phase == CompletionPhase::glowing && decorationsStill()) {
        QPointer<AnalysingBorder> self(this);
        const quint64 generation = m_generation;
        Scheduler::shared().schedule(1.0, [self, generation] {
            if (self && self->m_generation == generation)
                self->update();
        }, this);
    }
}

void AnalysingBorder::setProcessing(bool processing)
{
    const bool firstCall = !m_hasAppeared;
    m_hasAppeared = true;
    const bool changed = m_isProcessing != processing;
    m_isProcessing = processing;
    if (processing && (firstCall || changed)) {
        ++m_generation; // pending completion steps of an earlier run are dropped
        m_animationStart = decorationTime();
        setPhase(CompletionPhase::processing);
        return;
    }
    if (!processing && changed && !firstCall && m_phase == CompletionPhase::processing) {
        const quint64 generation = ++m_generation;
        QPointer<AnalysingBorder> self(this);
        setPhase(CompletionPhase::merging);
        Scheduler &scheduler = Scheduler::shared();
        scheduler.schedule(0.4, [self, generation] {
            if (self && self->m_generation == generation)
                self->setPhase(CompletionPhase::glowing);
        }, this);
        scheduler.schedule(0.4 + 1.5, [self, generation] {
            if (self && self->m_generation == generation)
                self->setPhase(CompletionPhase::done);
        }, this);
    }
}

double AnalysingBorder::gapFraction() const
{
    switch (m_phase) {
    case CompletionPhase::processing:
        return 1.0;
    case CompletionPhase::merging: {
        if (Motion::isReduced())
            return 0.0; // the ring closes at once
        const double p = std::clamp((decorationTime() - m_phaseStart) / 0.4, 0.0, 1.0);
        return 1.0 - QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(p);
    }
    default:
        return 0.0;
    }
}

double AnalysingBorder::glowOpacity() const
{
    if (m_phase != CompletionPhase::glowing)
        return 0.0;
    const double elapsed = decorationTime() - m_phaseStart;
    if (Motion::isReduced())
        return elapsed < 1.0 ? 1.0 : 0.0; // the glow comes and goes at once
    if (elapsed < 1.0)
        return QEasingCurve(QEasingCurve::InQuad).valueForProgress(std::clamp(elapsed / 0.2, 0.0, 1.0));
    return 1.0 - QEasingCurve(QEasingCurve::OutQuad).valueForProgress(std::clamp((elapsed - 1.0) / 0.5, 0.0, 1.0));
}

void AnalysingBorder::setWindowActive(bool active)
{
    if (m_windowActive == active)
        return;
    m_windowActive = active;
    m_frozenAt = decorationTime();
    updateTicking();
    update();
}

void AnalysingBorder::updateTicking()
{
    auto &ticker = DecorationTicker::shared(DecorationTicker::Kind::analysingBorder);
    const bool running = m_phase == CompletionPhase::processing || m_phase == CompletionPhase::merging
                         || m_phase == CompletionPhase::glowing;
    if (running && m_windowActive)
        ticker.attach(this);
    else
        ticker.detach(this);
}

bool AnalysingBorder::event(QEvent *event)
{
    // A window in the background shows its arcs standing still.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        setWindowActive(event->type() == QEvent::WindowActivate);
    return QWidget::event(event);
}

bool AnalysingBorder::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        setGeometry(m_content->geometry().adjusted(-12, -12, 12, 12));
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void AnalysingBorder::paintEvent(QPaintEvent *)
{
    if (m_phase == CompletionPhase::idle || m_phase == CompletionPhase::done)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(12, 12, -12, -12);
    const double glow = glowOpacity();
    if (glow > 0) {
        QColor shadow = m_options.borderColor;
        for (int step = 8; step >= 1; --step) {
            shadow.setAlphaF(glow * (1.0 - step / 9.0) / 4.0);
            QPainterPath ring;
            ring.addRoundedRect(frame.adjusted(-step, -step, step, step), m_options.cornerRadius + step,
                                m_options.cornerRadius + step);
            painter.fillPath(ring, shadow);
        }
    }
    // Standing still, the arcs rest where they start.
    const double now = decorationsStill() ? m_animationStart : m_windowActive ? decorationTime() : m_frozenAt;
    paintGradientRing(painter, frame, m_options.cornerRadius, m_options.lineWidth,
                      stops(m_options.borderColor, gapFraction()), angle(now - m_animationStart, m_options.cycleDuration));
}

AccentGlowBorder::AccentGlowBorder(double cornerRadius, QWidget *parent)
    : RestingDecoration(parent)
    , m_cornerRadius(cornerRadius)
    , m_frozenAt(decorationTime())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    rebuildStops();
    m_paletteObservation = NotificationCenter::defaultCenter().addObserver(
        PaletteStore::paletteDidChange, nullptr, this,
        [this](const Notification &) {
            rebuildStops();
            update();
        },
        NotificationCenter::Delivery::Queued);
}

QGradientStops AccentGlowBorder::accentStops(const QColor &c)
{
    const QColor faint = withOpacity(c, 0.3);
    const QColor clear(c.red(), c.green(), c.blue(), 0);
    return {{0.0, clear}, {0.08, faint}, {0.18, c},    {0.28, faint}, {0.38, clear}, {0.5, clear},
            {0.58, faint}, {0.68, c},    {0.78, faint}, {0.88, clear}, {1.0, clear}};
}

double AccentGlowBorder::angle(double time)
{
    static const double reference = time; // captured the first time any border needs it
    const double t = time - reference;
    return std::fmod(t, 4.0) / 4.0 * 360.0;
}

void AccentGlowBorder::rebuildStops()
{
    m_stops = accentStops(paletteColor(ColorToken::accent));
}

AccentGlowBorder::~AccentGlowBorder()
{
    if (m_wake)
        Scheduler::shared().cancel(m_wake);
}

void AccentGlowBorder::setBorderVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    syncTicker();
    const double from = m_presence;
    const double to = visible ? 1.0 : 0.0;
    QPointer<AccentGlowBorder> self(this);
    Motion::animate(this, "glowPresence", isVisible() ? fadeDuration : 0.0, QEasingCurve::InOutQuad,
                    [self, from, to](double progress) {
                        if (!self)
                            return;
                        self->m_presence = from + (to - from) * progress;
                        self->update();
                    });
}

void AccentGlowBorder::arm()
{
    m_turnsEnd = std::max(m_turnsEnd, decorationTime() + turnsPerArming * turn);
    syncTicker();
}

double AccentGlowBorder::currentAngle() const
{
    if (decorationsStill())
        return 0; // the comets rest where they start
    return angle(m_turning ? decorationTime() : m_frozenAt);
}

void AccentGlowBorder::syncTicker()
{
    auto &ticker = DecorationTicker::shared(DecorationTicker::Kind::accentGlow);
    if (m_wake) {
        Scheduler::shared().cancel(m_wake);
        m_wake = 0;
    }
    const double now = decorationTime();
    const bool wasTurning = m_turning;
    m_turning = m_visible && mayMove() && now < m_turnsEnd;
    m_backdrop.setActive(m_turning);
    if (m_turning) {
        ticker.attach(this);
        QPointer<AccentGlowBorder> self(this);
        m_wake = Scheduler::shared().schedule(
                std::max(m_turnsEnd - now, 0.001),
                [self] {
                    if (!self)
                        return;
                    self->m_wake = 0;
                    self->syncTicker();
                },
                this);
        return;
    }
    ticker.detach(this);
    // The comets stay where they were last drawn: at the end of the armed turns, or where the
    // window went to the background.
    if (wasTurning) {
        m_frozenAt = std::min(now, m_turnsEnd);
        update();
    }
}

void AccentGlowBorder::paintEvent(QPaintEvent *)
{
    if (m_backdrop.isTaking())
        return;
    QPainter painter(this);
    // While it turns, what lies beneath comes from the backdrop's copy: a frame repaints the glow
    // alone.
    m_backdrop.paint(painter);
    if (m_presence <= 0)
        return;
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (pixels.isEmpty())
        return;
    // The rings' shape changes only with the size: drawn once into a mask. Each frame fills the
    // turned gradient and keeps it where the mask is (a path clipped against another every frame
    // cost more than the rest of the window's repaint). The soft glow is the ring blurred: the
    // gradient along the ring changes little over the blur's width, so the blurred ring's coverage
    // filled with the turned gradient is the blur of the gradient's ring.
    const int room = m_glowRoom;
    m_glowMask.prepare(pixels, ratio, m_maskRoom != room, [this, room, pixels, ratio](QPainter &mask) {
        // The frame the rings go round: the widget less the room left for the glow to spread into.
        // Both rings reach `outset` points beyond the frame the parent gives (the frame is laid out
        // that much larger).
        const QRectF frame = QRectF(rect()).adjusted(room, room, -room, -room);
        const QPainterPath ring = ringPath(frame, m_cornerRadius, 3);
        QImage soft(pixels, QImage::Format_ARGB32_Premultiplied);
        soft.setDevicePixelRatio(ratio);
        soft.fill(Qt::transparent);
        {
            QPainter inside(&soft);
            inside.setRenderHint(QPainter::Antialiasing);
            inside.fillPath(ring, Qt::white);
        }
        soft = Motion::blurred(soft, glowBlurRadius / 2 * ratio);
        soft.setDevicePixelRatio(ratio);
        mask.setOpacity(0.7);
        mask.drawImage(QPointF(0, 0), soft);
        mask.setOpacity(1.0);
        mask.fillPath(ring, Qt::white);
    });
    m_maskRoom = room;
    const QImage &frame = m_glowMask.conicFrame(ringGradient(QRectF(rect()).center(), m_stops, currentAngle()));
    painter.setOpacity(m_presence);
    painter.drawImage(0, 0, frame);
}

void AccentGlowBorder::setGlowRoom(int room)
{
    if (m_glowRoom == room)
        return;
    m_glowRoom = room;
    update();
}

} // namespace murvane
