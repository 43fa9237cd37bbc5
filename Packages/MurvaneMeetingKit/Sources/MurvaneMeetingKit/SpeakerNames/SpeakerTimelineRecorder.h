// Records who speaks when during one recording by polling the meeting application's participant
// list, with bounded accessibility cost: a read budget, a cached container, rare target resolution,
// slow-poll and failure back-off, and four rules for giving up.
#pragma once

#include "MurvaneMeetingKit/SpeakerNames/RuleBasedAXReader.h"
#include "MurvaneMeetingKit/SpeakerNames/SpeakerNamesSessions.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QThread>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace murvane {

// Where the recorder's polls run: work submitted from any thread, timers on the same thread.
class PollQueue
{
public:
    virtual ~PollQueue() = default;
    virtual void async(std::function<void()> work) = 0;
    // Used only from work running on the queue.
    virtual Scheduler &scheduler() = 0;
};

// A poll queue on a thread of its own with an event loop (the programs' queue).
class ThreadPollQueue final : public PollQueue
{
public:
    explicit ThreadPollQueue(const QString &name);
    ~ThreadPollQueue() override;
    void async(std::function<void()> work) override;
    Scheduler &scheduler() override { return *m_scheduler; }

private:
    QThread m_thread;
    QObject *m_context = nullptr;
    std::unique_ptr<Scheduler> m_scheduler;
};

class SpeakerTimelineRecorder final : public SpeakerTimelineSource,
                                      public std::enable_shared_from_this<SpeakerTimelineRecorder>
{
public:
    struct Tuning
    {
        double pollInterval = 0.5;
        double slowPollInterval = 1.0;
        double resolveInterval = 10.0;
        double noTargetResolveInterval = 2.0;
        qint64 nodeBudget = 2000;
        double slowP95 = 0.05;
        double detachAfterPoll = 1.0;
        int maxConsecutiveTimeouts = 3;
        int maxConsecutiveOverruns = 3;
        // Reads one poll may spend searching for the participant container. A search that needs
        // more goes on in the next poll, so a large tree is searched over several short polls
        // instead of one that runs into detachAfterPoll.
        qint64 searchReadsPerPoll = 400;
        // Seconds one poll may spend searching (AT-SPI calls cost about 0.3 to 1 ms each).
        double searchSecondsPerPoll = 0.25;

        // The poll intervals the live controller takes from the remote "poll_ms".
        static Tuning fromConfig(const SpeakerNamesConfigModel &config);
    };

    struct Environment
    {
        std::function<QList<MeetingAppTargetResolver::RunningApp>()> runningApps;
        std::function<std::function<bool(qint32)>()> micHolders;
        std::function<AXNodePtr(qint32, const std::shared_ptr<AXReadBudget> &)> appRoot;
        std::function<std::optional<QString>(qint32)> appVersion;
        std::function<double()> clock;
        std::function<void()> prepare;
        std::function<bool(qint32)> windowsHidden;

        // The platform versions over the shared accessibility service and monotonic clock. The
        // running applications, the microphone holders, application versions and window
        // visibility come from the meeting-detection stand-ins of the caller.
        struct LiveSources
        {
            std::function<QList<MeetingAppTargetResolver::RunningApp>()> runningApps;
            std::function<std::function<bool(qint32)>()> micHolders;
            std::function<std::optional<QString>(qint32)> appVersion;
            std::function<bool(qint32)> windowsHidden;
        };
        static Environment live(LiveSources sources);
    };

    struct AppReader
    {
        std::shared_ptr<const MeetingAXReader> reader;
        std::function<bool(const std::optional<QString> &)> allowsVersion;
        bool pausesWhenHidden = false;
    };
    using AppReaders = std::map<SpeakerNamesApp, AppReader>;

    static AppReaders appReaders(const SpeakerNamesConfigModel &config);
    static std::shared_ptr<SpeakerTimelineRecorder> create(AppReaders apps, Environment environment, Tuning tuning,
                                                           std::shared_ptr<PollQueue> queue);

    void start(std::optional<SpeakerNamesApp> platformHint);
    SpeakerTimelineResult stop() override;
    SpeakerTimelineStats stats() const;

private:
    SpeakerTimelineRecorder(AppReaders apps, Environment environment, Tuning tuning, std::shared_ptr<PollQueue> queue);
    struct Outcome;
    void scheduleTick(double delay);
    void tick();
    Outcome poll(double t);
    bool record(const Outcome &outcome, double t, double duration);
    void adjustSchedule(const Outcome &outcome, double duration);
    void detach(const QString &reason);

    const AppReaders m_apps;
    const Environment m_environment;
    const Tuning m_tuning;
    const std::shared_ptr<PollQueue> m_queue;

    // Shared with other threads, guarded by m_lock.
    mutable std::mutex m_lock;
    bool m_started = false;
    bool m_stopped = false;
    std::map<SpeakerNamesApp, SpeakerTimeline> m_timelines;
    SpeakerTimelineStats m_stats;
    QList<double> m_durations;

    // Confined to the queue.
    std::optional<SpeakerNamesApp> m_platformHint;
    std::optional<MeetingAppTargetResolver::Candidate> m_target;
    std::optional<QString> m_targetVersion;
    std::optional<double> m_lastResolve;
    AXNodePtr m_cachedContainer;
    std::optional<ContainerSearch> m_search; // a container search that goes on over several polls
    int m_consecutiveTimeouts = 0;
    int m_consecutiveOverruns = 0;
    int m_failedWalks = 0;
    QList<double> m_recentDurations;
    double m_interval;
    double m_scheduledInterval;
    bool m_detached = false;
    std::shared_ptr<AXReadBudget> m_budget = std::make_shared<AXReadBudget>(2000);
};

// The percentile of a sorted list: the value at min(n - 1, round(q * (n - 1))); nothing when empty.
std::optional<double> speakerTimelinePercentile(const QList<double> &sorted, double q);

} // namespace murvane
