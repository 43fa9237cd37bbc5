// The onboarding film's clock and controls: one repeating tick per frame reads the monotonic clock
// and moves the film time on (at most 0.1 s per tick, so a stall or a resume skips nothing); the
// clock stands while the pointer holds the film and stops while the application is inactive or
// once the film has ended. Back, Continue and Skip jump; the end (or Skip) leads to the
// permissions stage once, and finishing that stage ends onboarding once.
#pragma once

#include "Murvane/Onboarding/JourneyFilm.h"

#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QObject>
#include <QPointer>

#include <optional>
#include <set>
#include <utility>

namespace murvane {

class OnboardingFlowModel;

class JourneyFilmController : public QObject
{
    Q_OBJECT

public:
    enum class Stage { film, permissions };

    JourneyFilmController(OnboardingFlowModel *model, bool reduceMotion, QObject *parent = nullptr);
    ~JourneyFilmController() override;

    double elapsed() const { return m_elapsed; }
    // The time the stage shows: a jump of Back or Continue eases there over 0.28 s (at once with
    // reduce motion), while the film's own time is already the target.
    double shownElapsed() const;
    bool isEasingSeek() const;
    bool reduceMotion() const { return m_reduceMotion; }
    Stage stage() const { return m_stage; }
    int currentScene() const { return JourneyFilm::sceneAt(m_elapsed); }
    // Back is offered once the film has played 0.2 s.
    bool showsBack() const { return m_elapsed > 0.2; }

    // The view is shown: the first frame tick is only a reference, and the opening scene is reported.
    void start();
    void tick(double monotonicSeconds);
    void setApplicationActive(bool active);
    void holdBegan();
    void holdEnded();
    void seek(double t);
    void skipFilm();
    void goBack();
    void continueFilm();
    void finishFilm(const QString &reason);
    void finishPermissionsStep();

    static constexpr double kSeekDuration = 0.28;

Q_SIGNALS:
    // The film's time or the time shown moved.
    void elapsedChanged(double elapsed);
    void stageChanged(JourneyFilmController::Stage stage);

private:
    void reportCurrentScene();
    void syncTicking();
    void trackScene(const QString &info, int action, int scene) const;

    QPointer<OnboardingFlowModel> m_model;
    bool m_reduceMotion;
    double m_elapsed = 0;
    bool m_isPlaying = true;
    bool m_held = false;
    bool m_started = false;
    bool m_finished = false;
    std::optional<double> m_lastTick;
    // The eased jump in progress: where it started and when.
    std::optional<std::pair<double, double>> m_seekFrom;
    std::set<int> m_reported;
    Stage m_stage = Stage::film;
    Scheduler::WorkId m_tick = 0;
};

} // namespace murvane
