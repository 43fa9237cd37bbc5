// Animations stepped through the shared Scheduler, so that tests move them with a ManualScheduler.
#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QVariantAnimation;

namespace murvane {

// One running animation: a QVariantAnimation from 0 to 1 whose time is advanced by a repeating
// Scheduler tick (60 per second) instead of Qt's animation timer. Dropping the handle stops it
// without completion; stop() reports completion with `finished` false.
class Animator
{
public:
    using Step = std::function<void(qreal progress)>;
    using Completion = std::function<void(bool finished)>;

    struct Options
    {
        double duration = 0.25;
        QEasingCurve easing = QEasingCurve::Linear;
        QObject *context = nullptr; // the animation ends silently when it is destroyed
        Step step;
        Completion completion;
        // A movement on screen (not a timer nor a spinner): it reaches its end at once while the
        // desktop asks for reduced motion.
        bool reducible = false;
    };

    // Runs step(0) at once; a duration of 0 or less runs step(1) and completes at once.
    static std::shared_ptr<Animator> run(Options options);

    ~Animator();
    void stop();
    bool isRunning() const { return m_running; }

private:
    explicit Animator(Options options);
    void tick();
    void finish(bool finished);

    Options m_options;
    std::unique_ptr<QVariantAnimation> m_animation;
    QPointer<QObject> m_context;
    bool m_hasContext = false;
    quint64 m_tickId = 0;
    double m_elapsed = 0;
    bool m_running = false;
};

} // namespace murvane
