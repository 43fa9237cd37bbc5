// Onboarding film clock and controls.
#include "Murvane/Onboarding/JourneyFilmController.h"

#include "Murvane/Onboarding/OnboardingFlowModel.h"
#include "Murvane/Onboarding/OnboardingStepViews.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvanePlatform/Clock/Clock.h"

namespace murvane {

namespace {

// Moves the onboarding film's time on with a repeating tick and turns the viewer's commands into
// jumps, a stage change and analytics events. syncTicking works out from the started, playing and
// stage fields whether a tick should be scheduled, so code that changes one of them calls it
// afterwards. A jump sets the film time at once and leaves the easing to shownElapsed, while scene
// reports and the next jump work from the film time. finishFilm is the one way from the film to
// the permissions stage.
constexpr double kFilmFrameInterval = 1.0 / 60.0;

void trackFilmEvent(const QString &info, analytics::UserAction action, std::optional<QString> step, std::optional<int> index)
{
    analytics::AppNavigation input{.meta = analytics::Meta{info, Version(3, 0, 0)}};
    input.placement = analytics::Placement::onboarding;
    input.action = action;
    input.onboardingStep = std::move(step);
    input.onboardingStepIndex = index;
    AnalyticsTracker::trackEvent(AnalyticsEvent::appNavigation(input));
}

} // namespace

JourneyFilmController::JourneyFilmController(OnboardingFlowModel *model, bool reduceMotion, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_reduceMotion(reduceMotion)
{
}

JourneyFilmController::~JourneyFilmController()
{
    // The scheduled lambda holds this, so the repeating work is cancelled before the object goes.
    if (m_tick)
        Scheduler::shared().cancel(m_tick);
}

void JourneyFilmController::start()
{
    if (m_started)
        return;
    m_started = true;
    // Reported here because the first tick after a start returns before it reaches its own report.
    reportCurrentScene();
    syncTicking();
}

void JourneyFilmController::syncTicking()
{
    // An m_tick of 0 means nothing is scheduled, so repeated calls neither schedule a second tick
    // nor cancel twice.
    const bool wanted = m_started && m_isPlaying && m_stage == Stage::film;
    if (wanted && !m_tick) {
        // The first tick after a (re)start only sets the reference time.
        m_lastTick.reset();
        m_tick = Scheduler::shared().scheduleRepeating(
                kFilmFrameInterval, [this] { tick(Clock::shared().monotonic()); }, this);
    } else if (!wanted && m_tick) {
        Scheduler::shared().cancel(m_tick);
        m_tick = 0;
    }
}

double JourneyFilmController::shownElapsed() const
{
    if (!m_seekFrom)
        return m_elapsed;
    // With 0.14 s gone since the jump, p is 0.14 / 0.28 = 0.5. From 1 on the jump is over, and a
    // clock reading from before the jump also gives the plain film time.
    const double p = (Clock::shared().monotonic() - m_seekFrom->second) / kSeekDuration;
    if (p >= 1 || p < 0)
        return m_elapsed;
    return m_seekFrom->first + (m_elapsed - m_seekFrom->first) * JourneyFilm::easeInOut(p);
}

bool JourneyFilmController::isEasingSeek() const
{
    if (!m_seekFrom)
        return false;
    const double p = (Clock::shared().monotonic() - m_seekFrom->second) / kSeekDuration;
    return p >= 0 && p < 1;
}

void JourneyFilmController::tick(double now)
{
    // A jump still easing needs its frames even while the film itself stands.
    const bool easing = isEasingSeek();
    if (!easing)
        m_seekFrom.reset();
    // The reference time follows the clock during a hold too, so the length of the hold is not
    // added to the film on release.
    if (!m_lastTick || !m_isPlaying || m_held) {
        m_lastTick = now;
        if (easing)
            Q_EMIT elapsedChanged(m_elapsed);
        return;
    }
    double dt = now - *m_lastTick;
    m_lastTick = now;
    dt = std::min(dt, 0.1);
    if (dt <= 0) {
        if (easing)
            Q_EMIT elapsedChanged(m_elapsed);
        return;
    }
    // At 39.15 a step of 0.06 gives 39.21, past the length of 39.2: the film finishes and
    // m_elapsed stays at 39.15.
    if (m_elapsed + dt >= JourneyFilm::kLength) {
        finishFilm(QStringLiteral("Film Complete"));
        return;
    }
    m_elapsed += dt;
    Q_EMIT elapsedChanged(m_elapsed);
    reportCurrentScene();
}

void JourneyFilmController::setApplicationActive(bool active)
{
    if (m_stage != Stage::film)
        return;
    m_isPlaying = active;
    syncTicking();
}

void JourneyFilmController::holdBegan()
{
    if (!m_held)
        m_held = true;
}

void JourneyFilmController::holdEnded() { m_held = false; }

void JourneyFilmController::reportCurrentScene()
{
    const int scene = currentScene();
    // The insert fails for a scene already in the set, so playing a scene again after Back records
    // nothing.
    if (!m_reported.insert(scene).second)
        return;
    trackScene(QStringLiteral("Show Onboarding Scene"), int(analytics::UserAction::show), scene);
}

void JourneyFilmController::trackScene(const QString &info, int action, int scene) const
{
    const JourneyFilm::Beat beat = JourneyFilm::scenes()[scene].beat;
    trackFilmEvent(info, analytics::UserAction(action), JourneyFilm::stepName(beat), JourneyFilm::stepIndex(beat));
}

void JourneyFilmController::seek(double t)
{
    const double now = Clock::shared().monotonic();
    // shownElapsed is read before m_elapsed takes the target, so a second jump during an easing
    // one starts from the picture on show.
    if (m_reduceMotion)
        m_seekFrom.reset();
    else
        m_seekFrom = std::make_pair(shownElapsed(), now);
    m_lastTick = now;
    m_elapsed = t;
    Q_EMIT elapsedChanged(m_elapsed);
    reportCurrentScene();
}

void JourneyFilmController::skipFilm()
{
    if (m_stage != Stage::film)
        return;
    trackScene(QStringLiteral("Skip Onboarding Scene"), int(analytics::UserAction::skip), currentScene());
    finishFilm(QStringLiteral("Skip To Permissions"));
}

void JourneyFilmController::goBack()
{
    if (m_stage != Stage::film)
        return;
    // Judged by the film time, not the eased one: a second press straight after a jump to a
    // scene's start finds less than 0.6 s played and goes one scene further back.
    const std::optional<double> target = JourneyFilm::backTarget(m_elapsed);
    if (!target)
        return;
    trackScene(QStringLiteral("Go Back Onboarding"), int(analytics::UserAction::backward), currentScene());
    seek(*target);
}

void JourneyFilmController::continueFilm()
{
    if (m_stage != Stage::film)
        return;
    const int scene = currentScene();
    trackScene(QStringLiteral("Continue Onboarding Scene"), int(analytics::UserAction::forward), scene);
    const bool inFilm = m_elapsed >= 0 && m_elapsed < JourneyFilm::kLength;
    // The seven scenes have indices 0 to 6, so 5 is the last one with a successor to jump to.
    if (inFilm && scene <= 5)
        seek(JourneyFilm::scenes()[scene + 1].start);
    else
        finishFilm(QStringLiteral("Film Complete"));
}

void JourneyFilmController::finishFilm(const QString &reason)
{
    // The film ends once: a key pressed again during or after the change to the permissions stage
    // neither records a second end nor starts the change again.
    if (m_stage != Stage::film)
        return;
    m_isPlaying = false;
    // Set before syncTicking, which reads it to cancel the tick, and before the signal, so
    // listeners find the new stage.
    m_stage = Stage::permissions;
    syncTicking();
    trackFilmEvent(reason, analytics::UserAction::show, JourneyFilm::stepName(JourneyFilm::Beat::permissions),
                   JourneyFilm::stepIndex(JourneyFilm::Beat::permissions));
    Q_EMIT stageChanged(m_stage);
}

void JourneyFilmController::finishPermissionsStep()
{
    if (m_stage != Stage::permissions || m_finished)
        return;
    // Set before the calls below, so a call that comes back here while they run returns at once.
    m_finished = true;
    if (m_model)
        m_model->advance();
    OnboardingAnalytics::trackFinishPermissionsStep();
    // The announcement may switch the window away at once; nothing is touched after it.
    OnboardingFlowModel::complete();
}

} // namespace murvane
