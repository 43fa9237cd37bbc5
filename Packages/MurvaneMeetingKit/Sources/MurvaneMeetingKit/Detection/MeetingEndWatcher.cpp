// The meeting end watcher: the automatic-stop decision on every tick of a meeting recording.
#include "MurvaneMeetingKit/Detection/MeetingEndWatcher.h"

namespace murvane {

// Each tick reads the host's state, updates the moment since which the microphone counts as free,
// and hands both to AutoStopPolicy::decide. A result that arms the countdown reaches the host
// once; userCancelled or reset must clear the latch before it can be reported again. userCancelled
// also starts a cooldown and raises a count that later ticks pass to the policy.
MeetingEndWatcher::MeetingEndWatcher(std::weak_ptr<Host> host, std::function<QDateTime()> now)
    : m_host(std::move(host))
    , m_now(std::move(now))
{
}

AutoStopPolicy::Outcome MeetingEndWatcher::tick()
{
    const std::shared_ptr<Host> host = m_host.lock();
    if (!host)
        return {AutoStopPolicy::Decision::skippedDisabled};
    const double duration = host->recordingDuration();
    const bool released = !host->meetingAppPid() || !host->meetingAppHoldsMic();
    // Below 120 seconds no free time is kept, so a microphone already free at 100 seconds counts
    // as free only from the first tick at or after 120.
    if (duration >= 120) {
        if (!released)
            m_micReleasedSince.reset();
        else if (!m_micReleasedSince)
            m_micReleasedSince = m_now();
    } else {
        m_micReleasedSince.reset();
    }
    AutoStopPolicy::Input input;
    input.autoStopEnabled = host->autoStopEnabled();
    input.recordingDuration = host->recordingDuration();
    input.isMeetingRecording = host->isMeetingRecording();
    input.isBrowserMeeting = host->isBrowserMeeting();
    input.meetingAppReleasedMic = released;
    input.micReleasedFor = m_micReleasedSince ? double(m_micReleasedSince->msecsTo(m_now())) / 1000.0 : 0;
    input.meetingAppGone = !host->meetingAppPid();
    const std::optional<QDateTime> end = host->scheduledEnd();
    input.scheduledEndPassed = end && !(m_now() < *end);
    input.isInCooldown = m_cooldownUntil && m_now() < *m_cooldownUntil;
    input.userCancelledTwice = m_cancelCount > 1;
    const AutoStopPolicy::Outcome outcome = AutoStopPolicy::decide(input);
    if (outcome.armsCountdown() && !m_hasReported) {
        // Set before the call, so that a host calling userCancelled or reset from inside it leaves
        // the latch cleared.
        m_hasReported = true;
        host->meetingLikelyEnded(outcome);
    }
    return outcome;
}

void MeetingEndWatcher::userCancelled(double cooldown)
{
    ++m_cancelCount;
    m_cooldownUntil = m_now().addMSecs(qint64(cooldown * 1000));
    m_hasReported = false;
}

void MeetingEndWatcher::reset()
{
    m_micReleasedSince.reset();
    m_cooldownUntil.reset();
    m_cancelCount = 0;
    m_hasReported = false;
}

} // namespace murvane
