// A short confetti burst from the two bottom corners of the screen under the pointer, drawn in a
// clear window above everything that lets every click through. Bursts on one screen share its
// window, each in a view of its own; the window goes when its last burst ends. Without a
// compositing manager a clear window would be an opaque black sheet, so no burst is shown; nor
// while the desktop asks for reduced motion.
#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QScreen;

namespace murvane::Copilot {

struct Confetti
{
    enum class Shape { circle, rectangle, triangle };
    Shape shape;
    QColor color;
    // The piece's outline in its 8 x 8 area (origin bottom left, y up).
    QPainterPath path() const;
    // Circles, rectangles, triangles, each in red, blue, green, yellow, purple and plum.
    static const QList<Confetti> &all();
};

class ConfettiView final : public QWidget
{
    Q_OBJECT
public:
    enum class Position { bottomLeft, bottomRight };
    static constexpr double burstDuration = 5.0;

    explicit ConfettiView(QWidget *parent = nullptr);
    ~ConfettiView() override;

    std::function<void()> completion;
    bool isAnimating() const { return m_isAnimating; }
    // Plays one burst, then runs `completion`; nothing while one plays.
    void startAnimation();
    // How long the corners emit, 0.1 to 0.3 s, drawn once per process.
    static double emissionTime();
    // Advances the pieces by `seconds` (the frame timer, or tests).
    void step(double seconds);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Particle
    {
        int piece;
        QPointF position;
        QPointF velocity;
        double age = 0;
        double lifetime = 5;
        double angle = 0;
        double spin = 0;
        double spinTarget = 0;
        double gravityTarget = 0;
        double drag = 1;
        QPointF wave;
        double scale = 1;
    };
    struct Emitter
    {
        Position position;
        double birthFrom = 0;
        double birthTo = 0;
        double carry = 0;
        QList<double> longitudes;
        QList<double> ranges;
        QList<double> velocities;
        QList<double> spins;
        QList<double> gravities;
        double drag = 1;
        // The wave's push across, up and into the screen; a flat drawing has no depth to push.
        double waveForce[3] = {0, 0, 0};
    };
    void emit_(Emitter &emitter, double seconds);
    void finish();
    double referenceWidth() const;

    bool m_isAnimating = false;
    bool m_isEmitting = false;
    double m_elapsed = 0;
    std::vector<Emitter> m_emitters;
    std::vector<Particle> m_particles;
    QTimer m_frame;
    QElapsedTimer m_frameClock;
    quint64 m_stopWork = 0;
    quint64 m_finishWork = 0;
};

class ConfettiWindow final : public QWidget
{
    Q_OBJECT
public:
    explicit ConfettiWindow(const QRect &contentRect);
    ~ConfettiWindow() override;

    std::function<void()> completion;
    int pendingAnimations() const { return m_pendingAnimations; }
    void setPendingAnimations(int count);
    QWidget *contentView() const { return m_content; }

private:
    int m_pendingAnimations = 0;
    QWidget *m_content = nullptr;
};

class ConfettiWindowManager final : public QObject
{
    Q_OBJECT
public:
    static ConfettiWindowManager &shared();
    // Tests and a desktop without compositing decide whether a burst can be seen.
    std::function<bool()> canShow;

    // One burst on the screen under the pointer (or the primary screen).
    void showConfetti();
    void showConfetti(QScreen *screen);

private:
    void startBurst(ConfettiWindow &window);

    QList<QPointer<ConfettiWindow>> m_windows;
};

} // namespace murvane::Copilot
