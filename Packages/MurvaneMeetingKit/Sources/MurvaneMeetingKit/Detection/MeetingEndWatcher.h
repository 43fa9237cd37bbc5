// While a meeting is recorded: turns the facts the auto-stop controller reports on each tick into
// the automatic-stop decision, and tells the controller once per arming that the meeting has likely
// ended. Keeps since when the microphone is free, the cooldown after a cancelled countdown and how
// often the user cancelled.
#pragma once

#include "MurvaneMeetingKit/Detection/AutoRecordPolicies.h"

#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {

class MeetingEndWatcher
{
public:
    class Host
    {
    public:
        virtual ~Host() = default;
        // Absent when the meeting application that was seen is no longer running.
        virtual std::optional<qint32> meetingAppPid() const = 0;
        virtual bool isBrowserMeeting() const = 0;
        virtual bool meetingAppHoldsMic() const = 0;
        virtual std::optional<QDateTime> scheduledEnd() const = 0;
        virtual double recordingDuration() const = 0;
        virtual bool autoStopEnabled() const = 0;
        virtual bool isMeetingRecording() const = 0;
        virtual void meetingLikelyEnded(const AutoStopPolicy::Outcome &outcome) = 0;
    };

    // The host is held weakly.
    MeetingEndWatcher(std::weak_ptr<Host> host, std::function<QDateTime()> now);

    AutoStopPolicy::Outcome tick();
    void userCancelled(double cooldown);
    void reset();

    std::optional<QDateTime> micReleasedSince() const { return m_micReleasedSince; }

private:
    std::weak_ptr<Host> m_host;
    std::function<QDateTime()> m_now;
    std::optional<QDateTime> m_micReleasedSince;
    std::optional<QDateTime> m_cooldownUntil;
    int m_cancelCount = 0;
    bool m_hasReported = false;
};

} // namespace murvane
