// The speaker timeline recorder: polling, outcomes, back-off and giving up.
#include "MurvaneMeetingKit/SpeakerNames/SpeakerTimelineRecorder.h"

#include "MurvanePlatform/Clock/Clock.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <cmath>

namespace murvane {

// Blocks until the new thread has built m_scheduler, so scheduler() can be used as soon as
// construction ends. The scheduler is created on that thread because its timers have to run there.
ThreadPollQueue::ThreadPollQueue(const QString &name)
{
    m_thread.setObjectName(name);
    m_thread.start();
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    QMetaObject::invokeMethod(
            m_context, [this] { m_scheduler = std::make_unique<TimerScheduler>(); }, Qt::BlockingQueuedConnection);
}

// Must run on a thread other than the queue's own: the blocking call and wait() would otherwise
// wait for themselves. Scheduler and context are destroyed on the thread they live on, while its
// event loop still runs; work still queued for the context is discarded with it.
ThreadPollQueue::~ThreadPollQueue()
{
    QMetaObject::invokeMethod(
            m_context,
            [this] {
                m_scheduler.reset();
                delete m_context;
            },
            Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void ThreadPollQueue::async(std::function<void()> work)
{
    QMetaObject::invokeMethod(m_context, std::move(work), Qt::QueuedConnection);
}

namespace recorder_detail {

// The queue's own thread must not drop the last reference to the recorder: that would destroy
// the queue from inside its thread. The main thread drops it instead.
void releaseOffQueue(std::shared_ptr<SpeakerTimelineRecorder> self)
{
    if (self.use_count() == 1 && QCoreApplication::instance())
        QMetaObject::invokeMethod(
                QCoreApplication::instance(), [keep = std::move(self)] {}, Qt::QueuedConnection);
}

} // namespace recorder_detail

// Expects ascending input. With 20 values and q = 0.95, round(18.05) gives index 18, the second
// largest, so one outlier does not decide the result; with 10 values, round(8.55) gives index 9,
// the largest.
std::optional<double> speakerTimelinePercentile(const QList<double> &sorted, double q)
{
    if (sorted.isEmpty())
        return std::nullopt;
    const auto index = qsizetype(std::round(q * double(sorted.size() - 1)));
    return sorted[std::min(sorted.size() - 1, index)];
}

// Converts poll_ms to seconds and derives the slow interval from the unclamped value. 500 gives
// 0.5 and 1.0, 2000 gives 2.0 and 4.0, 100 gives 0.25 and 1.0, 8000 gives 5.0 and 10.0. The slow
// interval thus stays above the normal one, which adjustSchedule() relies on to detect that it has
// not backed off yet.
SpeakerTimelineRecorder::Tuning SpeakerTimelineRecorder::Tuning::fromConfig(const SpeakerNamesConfigModel &config)
{
    Tuning tuning;
    const double quotient = double(config.poll_ms.value_or(500)) / 1000.0;
    tuning.pollInterval = std::clamp(quotient, 0.25, 5.0);
    if (quotient <= 0.25)
        tuning.slowPollInterval = 1.0;
    else if (quotient > 5)
        tuning.slowPollInterval = 10.0;
    else
        tuning.slowPollInterval = std::max(2 * quotient, 1.0);
    return tuning;
}

SpeakerTimelineRecorder::Environment SpeakerTimelineRecorder::Environment::live(LiveSources sources)
{
    Environment environment;
    // An empty source is replaced by a neutral answer (no applications, no microphone holder, no
    // version, not hidden), so poll() can call these functions without testing them.
    environment.runningApps
            = sources.runningApps ? sources.runningApps : [] { return QList<MeetingAppTargetResolver::RunningApp>(); };
    environment.micHolders = sources.micHolders ? sources.micHolders : [] {
        return std::function<bool(qint32)>([](qint32) { return false; });
    };
    environment.appVersion = sources.appVersion ? sources.appVersion : [](qint32) { return std::optional<QString>(); };
    environment.windowsHidden = sources.windowsHidden ? sources.windowsHidden : [](qint32) { return false; };
    environment.appRoot = [](qint32 pid, const std::shared_ptr<AXReadBudget> &budget) -> AXNodePtr {
        AccessibilityService &service = AccessibilityService::shared();
        const auto application = service.applicationElement(pid);
        if (!application)
            return nullptr;
        return LiveAXNode::make(*application, budget, service);
    };
    environment.clock = [] { return Clock::shared().monotonic(); };
    environment.prepare = [] {
        // The accessibility service is shared by the whole process, so its timeout is set once,
        // however many recorders start.
        static std::once_flag once;
        std::call_once(once, [] { AccessibilityService::shared().setMessagingTimeout(0.25); });
    };
    return environment;
}

// An application without a config entry, without reader rules, or whose rules make() turns down is
// left out of the map. poll() builds its supported set from the same map, so such an application
// is not offered to the resolver.
SpeakerTimelineRecorder::AppReaders SpeakerTimelineRecorder::appReaders(const SpeakerNamesConfigModel &config)
{
    AppReaders readers;
    for (SpeakerNamesApp app : allCases<SpeakerNamesApp>()) {
        const std::optional<SpeakerNamesConfigModel::App> entry = config.app(rawValue(app));
        if (!entry || !entry->reader)
            continue;
        auto reader = RuleBasedAXReader::make(app, *entry->reader, config.self_markers.value_or(QStringList()),
                                              config.name_markers.value_or(QStringList()));
        if (!reader)
            continue;
        readers[app]
                = AppReader{std::make_shared<RuleBasedAXReader>(std::move(*reader)),
                            [entry](const std::optional<QString> &version) { return entry->allowsVersion(version); },
                            entry->pause_when_hidden.value_or(false)};
    }
    return readers;
}

SpeakerTimelineRecorder::SpeakerTimelineRecorder(AppReaders apps, Environment environment, Tuning tuning,
                                                 std::shared_ptr<PollQueue> queue)
    : m_apps(std::move(apps))
    , m_environment(std::move(environment))
    , m_tuning(tuning)
    , m_queue(std::move(queue))
    , m_interval(tuning.pollInterval)
    , m_scheduledInterval(tuning.pollInterval)
{
}

// The constructor is private so that each recorder is owned by a shared_ptr; weak_from_this() in
// start() and scheduleTick() would yield an empty pointer otherwise, and no poll would run.
std::shared_ptr<SpeakerTimelineRecorder> SpeakerTimelineRecorder::create(AppReaders apps, Environment environment,
                                                                         Tuning tuning,
                                                                         std::shared_ptr<PollQueue> queue)
{
    return std::shared_ptr<SpeakerTimelineRecorder>(
            new SpeakerTimelineRecorder(std::move(apps), std::move(environment), tuning, std::move(queue)));
}

// Takes effect once: a second call, or a call after stop(), returns without queuing anything. The
// queued work holds a weak pointer, so waiting work does not keep an abandoned recorder alive.
void SpeakerTimelineRecorder::start(std::optional<SpeakerNamesApp> platformHint)
{
    {
        std::lock_guard lock(m_lock);
        if (m_started || m_stopped)
            return;
        m_started = true;
    }
    std::weak_ptr<SpeakerTimelineRecorder> weak = weak_from_this();
    m_queue->async([weak, platformHint] {
        auto self = weak.lock();
        if (!self)
            return;
        // Set here and not in start() itself, because the hint is confined to the queue thread
        // like the other polling state.
        self->m_platformHint = platformHint;
        if (self->m_environment.prepare)
            self->m_environment.prepare();
        self->scheduleTick(0);
        recorder_detail::releaseOffQueue(std::move(self));
    });
}

// Plans one tick. tick() asks for the next one after its own poll has ended, so a slow poll delays
// the following one instead of overlapping it.
void SpeakerTimelineRecorder::scheduleTick(double delay)
{
    std::weak_ptr<SpeakerTimelineRecorder> weak = weak_from_this();
    m_queue->scheduler().schedule(delay, [weak] {
        if (auto self = weak.lock()) {
            self->tick();
            recorder_detail::releaseOffQueue(std::move(self));
        }
    });
}

// What one poll produced. `sample` is filled for Kind::sample, and `failure` has meaning for
// Kind::failed alone; in the other kinds it just holds its default.
struct SpeakerTimelineRecorder::Outcome
{
    // `searching`: the container search used up this poll's share of reads and goes on in the next.
    enum class Kind { sample, failed, noTarget, versionBlocked, hidden, noContainer, overBudget, searching };
    Kind kind = Kind::noTarget;
    std::optional<AXSample> sample;
    SpeakerNamesApp app = SpeakerNamesApp::zoom;
    AXReadFailure failure = AXReadFailure::budget;

    // The kind is tested too because `failure` defaults to budget; comparing it alone would make a
    // plain noTarget outcome look like a budget failure.
    bool isFailed(AXReadFailure which) const { return kind == Kind::failed && failure == which; }
};

// One step of the polling chain: poll, record, adapt the interval, plan the next tick. Returning
// early ends the chain, since nothing else schedules a tick after start().
void SpeakerTimelineRecorder::tick()
{
    if (m_detached)
        return;
    {
        // Released before poll(), so stop() and stats() need not wait for slow accessibility
        // reads. A stop() that arrives during the poll is noticed by record(), which then returns
        // false.
        std::lock_guard lock(m_lock);
        if (m_stopped)
            return;
    }
    const double t0 = m_environment.clock();
    const Outcome outcome = poll(t0);
    const double duration = m_environment.clock() - t0;
    const bool adjust = record(outcome, t0, duration);
    if (!adjust)
        return;
    adjustSchedule(outcome, duration);
    if (!m_detached)
        scheduleTick(m_scheduledInterval);
}

// Resolves the target at intervals, applies the version and visibility checks before spending any
// reads, then obtains the participant container (cached, or by searching) and samples it. Runs on
// the queue thread and takes the lock just for the two stats fields.
SpeakerTimelineRecorder::Outcome SpeakerTimelineRecorder::poll(double t)
{
    using Kind = Outcome::Kind;
    // With the default tuning a known target is checked again after 10 seconds, while a missing
    // one is looked for every 2 seconds, so a meeting that has just begun is picked up sooner.
    const double resolveEvery = m_target ? m_tuning.resolveInterval : m_tuning.noTargetResolveInterval;
    if (!m_lastResolve || t - *m_lastResolve >= resolveEvery) {
        m_lastResolve = t;
        const std::function<bool(qint32)> holdsMicrophone = m_environment.micHolders();
        QSet<SpeakerNamesApp> supported;
        for (const auto &[app, reader] : m_apps)
            supported.insert(app);
        const auto candidates = MeetingAppTargetResolver::candidates(m_environment.runningApps(), supported);
        const auto pick = MeetingAppTargetResolver::resolve(candidates, holdsMicrophone, m_platformHint);
        // Container and search belong to the previous target and must go with it, or the next
        // sample would be read from the wrong application. The version is looked up just on this
        // change, not at each poll.
        if (pick != m_target) {
            m_target = pick;
            m_cachedContainer.reset();
            m_search.reset();
            m_targetVersion = pick ? m_environment.appVersion(pick->pid) : std::nullopt;
            // When the target disappears, the stats keep the application and version last seen.
            if (pick) {
                std::lock_guard lock(m_lock);
                m_stats.app = pick->app;
                m_stats.appVersion = m_targetVersion;
            }
        }
    }
    if (!m_target)
        return {Kind::noTarget};
    const auto entry = m_apps.find(m_target->app);
    if (entry == m_apps.end())
        return {Kind::noTarget};
    const AppReader &reader = entry->second;
    if (reader.allowsVersion && !reader.allowsVersion(m_targetVersion))
        return {Kind::versionBlocked};
    if (reader.pausesWhenHidden && m_environment.windowsHidden(m_target->pid))
        return {Kind::hidden};

    // The same budget object is reset, not replaced, because the nodes behind the cached container
    // and a suspended search were created with it.
    m_budget->reset(m_tuning.nodeBudget);
    AXNodePtr container;
    if (m_cachedContainer)
        container = m_cachedContainer->refreshed();
    if (!container) {
        m_cachedContainer.reset();
        // A read failure while refreshing is reported as such; going on would start a search on a
        // budget that has already failed.
        if (m_budget->failure)
            return {Kind::failed, std::nullopt, m_target->app, *m_budget->failure};
        auto ruleReader = std::dynamic_pointer_cast<const RuleBasedAXReader>(reader.reader);
        // A suspended search is resumed without fetching the root again. Readers that are not rule
        // based cannot be suspended, so they walk the tree in one go through findContainer().
        if (!m_search || !ruleReader) {
            const AXNodePtr root = m_environment.appRoot(m_target->pid, m_budget);
            if (root && ruleReader)
                m_search.emplace(ruleReader, root);
            else
                container = root ? reader.reader->findContainer(root) : nullptr;
        }
        if (m_search) {
            // The search gets its share of this poll's reads; the sample may use the rest.
            const qint64 fullLimit = m_budget->limit;
            // With the defaults, the search may use 400 of 2000 reads; if it finds the container
            // at 400, raising the limit again leaves 1600 for the sample. The stop condition reads
            // the lowered limit, so it must be restored after resume(), not before.
            m_budget->limit = std::min(fullLimit, m_tuning.searchReadsPerPoll);
            const auto state = m_search->resume([&] {
                return m_budget->failure || m_budget->reads >= m_budget->limit
                        || m_environment.clock() - t >= m_tuning.searchSecondsPerPoll;
            });
            m_budget->limit = fullLimit;
            if (state == ContainerSearch::State::found)
                container = m_search->result();
            // A search that ended, with or without a result, is dropped so that the next one
            // starts afresh. A suspended one is kept: running out of its share yields `searching`,
            // while another failure, such as a timeout, falls through and is reported below.
            if (state != ContainerSearch::State::suspended)
                m_search.reset();
            else if (!m_budget->failure || *m_budget->failure == AXReadFailure::budget)
                return {Kind::searching};
        }
        if (!container) {
            if (m_budget->failure)
                return {Kind::failed, std::nullopt, m_target->app, *m_budget->failure};
            return {Kind::noContainer};
        }
        m_cachedContainer = container;
    }
    std::optional<AXSample> sample = reader.reader->sample(container);
    // Exceeding the budget here is overBudget, which counts towards giving up; a budget failure
    // during the refresh or the walk is `failed` and merely lengthens the interval. The cached
    // container is kept in both cases.
    if (m_budget->failure) {
        if (*m_budget->failure == AXReadFailure::budget)
            return {Kind::overBudget};
        return {Kind::failed, std::nullopt, m_target->app, *m_budget->failure};
    }
    if (!sample) {
        // The container no longer yields a sample, so the next poll searches again instead of
        // retrying a stale node.
        m_cachedContainer.reset();
        return {Kind::noContainer};
    }
    return {Kind::sample, std::move(sample), m_target->app};
}

// Adds the outcome to the stats and timelines under the lock. Returns false once stopped, so a
// poll that was under way during stop() cannot alter finished timelines.
bool SpeakerTimelineRecorder::record(const Outcome &outcome, double t, double duration)
{
    using Kind = Outcome::Kind;
    std::lock_guard lock(m_lock);
    if (m_stopped)
        return false;
    ++m_stats.polls;
    // Bounds memory in long recordings: at one poll per 0.5 seconds the list is full after 10000
    // seconds, and the percentiles from stop() then describe the first 20000 polls.
    if (m_durations.size() < 20000)
        m_durations.append(duration);
    const auto closeAll = [this] {
        for (auto &[app, timeline] : m_timelines)
            timeline.closeOpenTurns();
    };
    switch (outcome.kind) {
    case Kind::sample: {
        ++m_stats.attachedPolls;
        auto timeline = m_timelines.find(outcome.app);
        if (timeline == m_timelines.end()) {
            const auto reader = m_apps.find(outcome.app);
            const auto mode
                    = reader != m_apps.end() ? reader->second.reader->signal() : AXReaderRules::Signal::activeSpeaker;
            // The timeline is made at the first sample of an application and kept when the target
            // changes, so returning to that application continues it. The numbers are hangover,
            // minimum turn and maximum number of turns.
            timeline = m_timelines.emplace(outcome.app, SpeakerTimeline(mode, 0.8, 0.5, 5000)).first;
        }
        timeline->second.merge(outcome.sample->participants);
        timeline->second.observe(outcome.sample->speaking, t);
        // One application is observed at a time, so turns left open in the others are closed.
        for (auto &[app, other] : m_timelines)
            if (app != outcome.app)
                other.closeOpenTurns();
        return true;
    }
    case Kind::failed:
        if (outcome.failure == AXReadFailure::timeout)
            ++m_stats.timeouts;
        else if (outcome.failure == AXReadFailure::budget)
            ++m_stats.budgetExceeded;
        break;
    case Kind::noTarget: ++m_stats.noTargetPolls; break;
    case Kind::versionBlocked: ++m_stats.versionBlocked; break;
    case Kind::hidden: ++m_stats.hiddenPolls; break;
    case Kind::noContainer:
    case Kind::searching: ++m_stats.recipeMisses; break;
    case Kind::overBudget: ++m_stats.budgetExceeded; break;
    }
    // Reached by each outcome without a sample: nobody was observed, so open turns must not run on
    // through the gap.
    closeAll();
    return true;
}

// Tests the reasons for giving up first, then chooses the delay before the next tick. Runs after
// record(), so the final poll is already in the stats when detach() is called.
void SpeakerTimelineRecorder::adjustSchedule(const Outcome &outcome, double duration)
{
    using Kind = Outcome::Kind;
    if (outcome.isFailed(AXReadFailure::apiDisabled)) {
        detach(QStringLiteral("permission_revoked"));
        return;
    }
    // Any other outcome resets the count. With a maximum of 3, two timeouts, a sample and two more
    // timeouts do not detach.
    m_consecutiveTimeouts = outcome.isFailed(AXReadFailure::timeout) ? m_consecutiveTimeouts + 1 : 0;
    if (m_consecutiveTimeouts >= m_tuning.maxConsecutiveTimeouts) {
        detach(QStringLiteral("timeout"));
        return;
    }
    m_consecutiveOverruns = outcome.kind == Kind::overBudget ? m_consecutiveOverruns + 1 : 0;
    if (m_consecutiveOverruns >= m_tuning.maxConsecutiveOverruns) {
        detach(QStringLiteral("budget"));
        return;
    }
    if (duration > m_tuning.detachAfterPoll) {
        detach(QStringLiteral("slow_poll"));
        return;
    }
    m_recentDurations.append(duration);
    if (m_recentDurations.size() > 20)
        m_recentDurations.removeFirst();
    // The switch to the slow interval happens at most once and is not undone, because the
    // condition fails as soon as m_interval equals it. Ten durations are required first; at that
    // size the largest one decides, at 20 the second largest.
    if (m_interval < m_tuning.slowPollInterval && m_recentDurations.size() >= 10) {
        QList<double> sorted = m_recentDurations;
        std::sort(sorted.begin(), sorted.end());
        if (speakerTimelinePercentile(sorted, 0.95).value_or(0) > m_tuning.slowP95) {
            m_interval = m_tuning.slowPollInterval;
            std::lock_guard lock(m_lock);
            m_stats.backedOff = true;
        }
    }
    // A timeout leaves the count as it is. `searching` resets it, so an unfinished search resumes
    // after the normal interval instead of a growing one.
    if (outcome.kind == Kind::noContainer || outcome.isFailed(AXReadFailure::budget))
        ++m_failedWalks;
    else if (!outcome.isFailed(AXReadFailure::timeout))
        m_failedWalks = 0;
    double next = m_interval;
    // Doubles per failed walk: from 0.5 the delays are 1, 2, 4, 8 and then 10, the default
    // resolveInterval. The exponent is capped at 16 to keep the power bounded, and the outer max
    // keeps the delay from falling below m_interval.
    if (m_failedWalks > 0)
        next = std::max(m_interval,
                        std::min(m_interval * std::pow(2.0, std::min(m_failedWalks, 16)), m_tuning.resolveInterval));
    m_scheduledInterval = next;
}

// Ends polling for good, as tick() returns at once when m_detached is set. The timelines stay, so
// stop() still delivers the turns gathered so far.
void SpeakerTimelineRecorder::detach(const QString &reason)
{
    m_detached = true;
    m_cachedContainer.reset();
    std::lock_guard lock(m_lock);
    if (!m_stats.detachReason)
        m_stats.detachReason = reason;
    for (auto &[app, timeline] : m_timelines)
        timeline.closeOpenTurns();
}

// May be called from another thread and more than once: the first call finishes the timelines and
// computes the percentiles, later ones build the result from the same state. A tick already
// scheduled is not cancelled; it sees m_stopped and returns.
SpeakerTimelineResult SpeakerTimelineRecorder::stop()
{
    const double t = m_environment.clock ? m_environment.clock() : 0.0;
    std::lock_guard lock(m_lock);
    if (!m_stopped) {
        m_stopped = true;
        for (auto &[app, timeline] : m_timelines)
            timeline.finish(t);
        QList<double> sorted = m_durations;
        std::sort(sorted.begin(), sorted.end());
        const auto milliseconds = [](std::optional<double> seconds) {
            return seconds ? std::optional<double>(*seconds * 1000) : std::nullopt;
        };
        m_stats.p50Milliseconds = milliseconds(speakerTimelinePercentile(sorted, 0.5));
        m_stats.p95Milliseconds = milliseconds(speakerTimelinePercentile(sorted, 0.95));
    }
    return SpeakerTimelineResult::build(m_timelines, m_stats);
}

// Returns a copy taken under the lock, so it can be read during a recording. The percentiles stay
// empty until stop() has run.
SpeakerTimelineStats SpeakerTimelineRecorder::stats() const
{
    std::lock_guard lock(m_lock);
    return m_stats;
}

} // namespace murvane
