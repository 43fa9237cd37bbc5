// The shared recording flag.
#include "Murvane/HelperLink/SharedRecordingFlag.h"

#include "MurvaneCore/AppFlavor.h"
#include "MurvaneMeetingKit/AppGroupExchange.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <mutex>

namespace murvane {

namespace {

std::mutex &sharedFlagLock()
{
    static std::mutex lock;
    return lock;
}

std::function<void(bool)> &sharedFlagHook()
{
    static std::function<void(bool)> hook;
    return hook;
}

const QString kSharedRecordingFlagKey = QStringLiteral("recording.progress.isRecording");

} // namespace

void setSharedRecordingFlag(bool isRecording)
{
    std::function<void(bool)> hook;
    {
        // Writing the value and copying the hook under one lock keeps concurrent callers in turn,
        // so the last to enter leaves its value stored.
        std::lock_guard guard(sharedFlagLock());
        if (const auto suite = AppGroupExchange::sharedSuite(AppFlavor::current().appGroupIdentifier()))
            suite->setValue(kSharedRecordingFlagKey, isRecording);
        hook = sharedFlagHook();
    }
    // The copy runs after the lock is released. The mutex is not recursive, so a hook that called
    // back into either function would otherwise deadlock. An empty hook is skipped.
    if (hook)
        hook(isRecording);
}

void setSharedRecordingFlagHook(std::function<void(bool)> hook)
{
    std::lock_guard guard(sharedFlagLock());
    sharedFlagHook() = std::move(hook);
}

} // namespace murvane
