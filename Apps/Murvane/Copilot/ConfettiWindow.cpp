// The confetti burst, drawn by our own particle code: each corner fires the eighteen pieces up and
// inward for a fifth of a second or so; the pieces turn, slow down, sway, fall ever faster and fade over
// their five seconds.
#include "Murvane/Copilot/ConfettiWindow.h"
#include "Murvane/AppServices/ScreenLookup.h"

#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvanePlatform/X11Desktop/X11Desktop.h"
#include "MurvaneUI/Windows/WindowAdditions.h"
#include "MurvaneUI/Windows/X11Window.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QWindow>

#include <cmath>
#include <numbers>

namespace murvane::Copilot {

namespace confettiwindow_detail {

double uniform(double low, double high)
{
    return low + (high - low) * QRandomGenerator::global()->generateDouble();
}

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

// A piece's life and the speed by which it may differ from its cell's.
constexpr double cellLifetime = 5;
constexpr double velocityRange = 800;
// The wave's frequency (per second).
constexpr double waveFrequency = 0.5;
// The forces (gravity and the wave) are drawn at this share of their strength, together, so that
// they keep their proportions.
constexpr double forceScale = 0.05;

// Ease-in from `from` to `to` over `duration`.
double easeIn(double from, double to, double t, double duration)
{
    // Squaring x makes the change slow at first and quickest at the end. The clamp holds the value
    // at `to` once `duration` is over, and the floor of 0.001 keeps a zero duration from dividing
    // by zero. Going from 80 to 20, half the time gives 80 - 60 * 0.25 = 65.
    const double x = std::clamp(t / std::max(duration, 0.001), 0.0, 1.0);
    return from + (to - from) * x * x;
}

} // namespace confettiwindow_detail

using namespace confettiwindow_detail;

QPainterPath Confetti::path() const
{
    QPainterPath path;
    switch (shape) {
    case Shape::circle: path.addEllipse(QRectF(0, 0, 8, 8)); break;
    case Shape::rectangle: path.addRect(QRectF(0, 0, 6, 8)); break;
    case Shape::triangle:
        path.moveTo(0, 0);
        path.lineTo(4, 8);
        path.lineTo(8, 0);
        path.closeSubpath();
        break;
    }
    return path;
}

const QList<Confetti> &Confetti::all()
{
    // Built on the first call and kept. A piece's index in this list is its identity elsewhere:
    // Particle::piece and the per-piece lists of an Emitter go by it. With six colours to a shape,
    // index 7 is the blue rectangle.
    static const QList<Confetti> pieces = [] {
        const QColor colors[] = {QColor(255, 69, 58), QColor(20, 142, 255), QColor(50, 215, 75),
                                 QColor(255, 214, 10), QColor(191, 90, 242), QColor(154, 27, 110)};
        QList<Confetti> list;
        for (const Shape shape : {Shape::circle, Shape::rectangle, Shape::triangle}) {
            for (const QColor &color : colors)
                list.append({shape, color});
        }
        return list;
    }();
    return pieces;
}

// The timer that ends the emission and the easing of the birth rate both read this value, so it
// has to stay one number: the rate arrives at birthTo just as the corners stop.
double ConfettiView::emissionTime()
{
    static const double seconds = uniform(0.1, 0.3);
    return seconds;
}

ConfettiView::ConfettiView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    m_frame.setInterval(16);
    connect(&m_frame, &QTimer::timeout, this, [this] {
        // Steps follow the time really passed, not the nominal 16 ms, so late ticks don't slow the
        // burst. The cap keeps a stall from flinging the pieces: after 0.4 s without a tick they
        // move on by 0.1 s only.
        const double seconds = m_frameClock.isValid() ? double(m_frameClock.restart()) / 1000.0 : 0.016;
        step(std::min(seconds, 0.1));
    });
}

ConfettiView::~ConfettiView()
{
    // Zero means nothing is scheduled; each callback sets its id back to zero when it runs, so
    // just the pending work is cancelled here.
    if (m_stopWork)
        Scheduler::shared().cancel(m_stopWork);
    if (m_finishWork)
        Scheduler::shared().cancel(m_finishWork);
}

double ConfettiView::referenceWidth() const
{
    // window() gives the view itself when it has no parent; there is no surrounding window to
    // measure then, and 2000 stands in.
    const QWidget *top = window();
    return top && top != this && top->isWindow() ? double(top->frameGeometry().width()) : 2000.0;
}

void ConfettiView::startAnimation()
{
    if (m_isAnimating)
        return;
    m_isAnimating = true;
    m_isEmitting = true;
    m_elapsed = 0;
    const double w = referenceWidth();
    const int pieces = int(Confetti::all().size());
    for (const Position position : {Position::bottomLeft, Position::bottomRight}) {
        Emitter emitter;
        emitter.position = position;
        emitter.birthFrom = uniform(50, 100);
        emitter.birthTo = uniform(10, 30);
        emitter.drag = uniform(0.8, 1.2);
        emitter.waveForce[0] = uniform(200, 500);
        emitter.waveForce[1] = uniform(100, 200);
        emitter.waveForce[2] = uniform(50, 100);
        for (int n = 0; n < pieces; ++n) {
            // Angles are in Qt's widget coordinates, where y grows downward and a negative angle
            // points up: -90 is straight up, -30 up and to the right. The right corner's range of
            // -150 to -90 mirrors the left one's, so both fire towards the middle.
            emitter.longitudes.append(position == Position::bottomLeft ? radians(uniform(-90, -30))
                                                                       : radians(uniform(-150, -90)));
            emitter.ranges.append(radians(uniform(10, 50)));
            emitter.velocities.append(uniform(0.7 * w, 1.3 * w));
            emitter.spins.append(uniform(100, 200));
            emitter.gravities.append(uniform(5 * w, 7 * w));
        }
        m_emitters.push_back(emitter);
    }
    QPointer<ConfettiView> self(this);
    m_stopWork = Scheduler::shared().schedule(emissionTime(), [self] {
        if (!self)
            return;
        self->m_stopWork = 0;
        self->m_isEmitting = false;
    });
    m_finishWork = Scheduler::shared().schedule(burstDuration, [self] {
        if (!self)
            return;
        self->m_finishWork = 0;
        self->finish();
    });
    m_frameClock.start();
    m_frame.start();
}

void ConfettiView::emit_(Emitter &emitter, double seconds)
{
    const double rate = easeIn(emitter.birthFrom, emitter.birthTo, m_elapsed, emissionTime());
    const int pieces = int(Confetti::all().size());
    // Every piece's cell is born at the emitter's rate.
    emitter.carry += rate * seconds;
    // `carry` keeps the fraction of a birth left over between frames, so the rate holds whatever
    // the frame length. At 75 births a second a 16 ms frame adds 1.2: one round of eighteen
    // pieces, one of each kind, is born and 0.2 waits for the next frame.
    while (emitter.carry >= 1) {
        emitter.carry -= 1;
        for (int n = 0; n < pieces; ++n) {
            Particle particle;
            particle.piece = n;
            const double x = emitter.position == Position::bottomLeft ? 0 : width();
            particle.position = QPointF(x, height());
            const double angle = emitter.longitudes[n] + uniform(-emitter.ranges[n] / 2, emitter.ranges[n] / 2);
            // The floor matters in a narrow window: at a width of 1000 a piece may start from 700
            // and lose up to 800, and a negative speed would shoot it the opposite way, down and
            // out of the view.
            const double speed = std::max(0.0, emitter.velocities[n] + uniform(-velocityRange, velocityRange));
            particle.velocity = QPointF(std::cos(angle) * speed, std::sin(angle) * speed);
            particle.lifetime = uniform(cellLifetime - 1, cellLifetime + 1);
            particle.angle = uniform(-std::numbers::pi, std::numbers::pi);
            particle.spinTarget = emitter.spins[n];
            particle.gravityTarget = emitter.gravities[n];
            particle.drag = emitter.drag;
            particle.wave = QPointF(emitter.waveForce[0], emitter.waveForce[1]);
            particle.scale = uniform(0.9, 1.1);
            m_particles.push_back(particle);
        }
    }
}

// Emission comes first and reads m_elapsed before it grows, so the first births happen at
// birthFrom's rate, and new pieces already move in the frame that makes them.
void ConfettiView::step(double seconds)
{
    if (!m_isAnimating)
        return;
    if (m_isEmitting) {
        for (Emitter &emitter : m_emitters)
            emit_(emitter, seconds);
    }
    m_elapsed += seconds;
    for (Particle &particle : m_particles) {
        particle.age += seconds;
        // Gravity grows with the burst's time, not the piece's age. With a target of 11520,
        // halfway through the burst gives 200 + 11320 * 0.25 = 3030, which forceScale brings down
        // to 151.5 pixels per second squared.
        const double gravity = easeIn(200, particle.gravityTarget, m_elapsed, burstDuration);
        // A drag of 1 over 16 ms keeps 98.4 % of the velocity. The floor stops a long step from
        // turning the piece round.
        particle.velocity *= std::max(0.0, 1 - particle.drag * seconds);
        particle.velocity.ry() += gravity * seconds * forceScale;
        // The wave sways the piece back and forth over its life.
        particle.velocity
                += particle.wave * std::sin(2 * std::numbers::pi * waveFrequency * particle.age) * seconds * forceScale;
        particle.position += particle.velocity * seconds;
        particle.angle += easeIn(10, particle.spinTarget, m_elapsed, burstDuration) * seconds * 0.05;
    }
    // The margin of 40 lets a piece leave the view whole before it is dropped. Pieces above the
    // top stay, for gravity can bring them back.
    std::erase_if(m_particles, [this](const Particle &particle) {
        return particle.age >= particle.lifetime || particle.position.y() > height() + 40;
    });
    update();
}

// The state is reset before `completion` runs, so that the callback finds an idle view.
void ConfettiView::finish()
{
    m_frame.stop();
    m_emitters.clear();
    m_particles.clear();
    m_isAnimating = false;
    m_isEmitting = false;
    update();
    if (completion)
        completion();
}

void ConfettiView::paintEvent(QPaintEvent *)
{
    if (m_particles.empty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QList<Confetti> &pieces = Confetti::all();
    for (const Particle &particle : m_particles) {
        const Confetti &piece = pieces.at(particle.piece);
        QColor color = piece.color;
        // Every piece fades at its cell's pace: gone at five seconds, whatever its own life.
        color.setAlphaF(float(std::clamp(1 - particle.age / cellLifetime, 0.0, 1.0)));
        painter.save();
        // The calls apply to the outline in reverse: the shift by -4, -4 first puts the middle of
        // its 8 x 8 area on the origin, so scaling and turning happen about that middle, and only
        // then is the piece moved to its place.
        painter.translate(particle.position);
        painter.rotate(particle.angle * 180 / std::numbers::pi);
        // Turning in space: the piece's width shrinks and grows as it tumbles.
        painter.scale(particle.scale * std::cos(particle.angle * 1.7), particle.scale);
        painter.translate(-4, -4);
        painter.fillPath(piece.path(), color);
        painter.restore();
    }
}

ConfettiWindow::ConfettiWindow(const QRect &contentRect)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                               | Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setWindowTitle(QStringLiteral("Murvane Confetti"));
    setGeometry(contentRect);
    m_content = new QWidget(this);
    m_content->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_content->setGeometry(rect());
    create(); // not winId(): see prepareFloating
    if (QWindow *handle = windowHandle()) {
        X11Window::prepareFloating(handle);
        // Every click goes through to the windows beneath.
        X11Desktop::setInputShape(handle, {});
    }
}

ConfettiWindow::~ConfettiWindow() = default;

// Counts the bursts still playing in this window; arriving at zero runs `completion`, by which the
// manager drops the window. Setting zero on an idle window runs it too.
void ConfettiWindow::setPendingAnimations(int count)
{
    m_pendingAnimations = std::max(count, 0);
    if (m_pendingAnimations == 0 && completion)
        completion();
}

ConfettiWindowManager &ConfettiWindowManager::shared()
{
    static ConfettiWindowManager manager;
    return manager;
}

void ConfettiWindowManager::showConfetti()
{
    QScreen *screen = ScreenLookup::withMouse();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    showConfetti(screen);
}

void ConfettiWindowManager::showConfetti(QScreen *screen)
{
    if (!screen)
        return;
    const bool visible = canShow ? canShow() : X11Desktop::hasCompositor();
    if (!visible) {
        Log::info("Confetti skipped: no compositing manager draws clear windows");
        return;
    }
    // Flying pieces are all motion: with reduced motion the burst's end, nothing on screen, comes at once.
    if (WindowAdditions::prefersReducedMotion())
        return;
    // Destroyed windows leave null pointers in the list, and the loop below dereferences the
    // entries it visits.
    m_windows.removeAll(nullptr);
    ConfettiWindow *window = nullptr;
    for (const QPointer<ConfettiWindow> &candidate : m_windows) {
        if (candidate->screen() == screen) {
            window = candidate;
            break;
        }
    }
    if (!window) {
        window = new ConfettiWindow(screen->geometry());
        QPointer<ConfettiWindow> weak(window);
        // This runs inside the window's own setPendingAnimations(), so the window is deleted
        // later, not here. Taking it off the list at once makes a burst that comes before the
        // deletion open a new window instead of reusing the hidden one.
        window->completion = [this, weak] {
            if (!weak)
                return;
            weak->hide();
            m_windows.removeAll(weak);
            weak->deleteLater();
        };
        m_windows.append(window);
    }
    window->show();
    window->raise();
    startBurst(*window);
}

void ConfettiWindowManager::startBurst(ConfettiWindow &window)
{
    QWidget *content = window.contentView();
    if (!content)
        return;
    auto *view = new ConfettiView(content);
    view->setGeometry(content->rect());
    QPointer<ConfettiView> weakView(view);
    QPointer<ConfettiWindow> weakWindow(&window);
    // Each burst that ends takes back the one it added to the window's count. Two bursts begun 2 s
    // apart bring it to 1 and 2, then to 1 at 5 s and to 0 at 7 s, when the window goes.
    view->completion = [weakView, weakWindow] {
        if (weakView) {
            weakView->hide();
            weakView->deleteLater();
        }
        if (weakWindow)
            weakWindow->setPendingAnimations(weakWindow->pendingAnimations() - 1);
    };
    view->show();
    view->startAnimation();
    window.setPendingAnimations(window.pendingAnimations() + 1);
}

} // namespace murvane::Copilot
