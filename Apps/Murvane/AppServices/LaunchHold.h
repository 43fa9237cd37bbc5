// Work the program's start holds back until its first frame is on the screen: what a signed-in
// run makes at sign-in but the frame does not need (the record chime's sound, whose loading maps
// the media libraries; Home's question to the sound server). Without a hold (a later sign-in,
// tests) the work runs at once. Main thread.
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace murvane::LaunchHold {

namespace launch_hold_detail {

struct State
{
    bool held = false;
    std::vector<std::function<void()>> waiting;
};

inline State &state()
{
    static State held;
    return held;
}

} // namespace launch_hold_detail

inline void hold()
{
    launch_hold_detail::state().held = true;
}

inline bool isHeld()
{
    return launch_hold_detail::state().held;
}

// Runs `work` now, or when the hold is released, in the order asked.
inline void afterFirstFrame(std::function<void()> work)
{
    launch_hold_detail::State &state = launch_hold_detail::state();
    if (state.held)
        state.waiting.push_back(std::move(work));
    else if (work)
        work();
}

inline void release()
{
    launch_hold_detail::State &state = launch_hold_detail::state();
    state.held = false;
    for (const std::function<void()> &work : std::exchange(state.waiting, {})) {
        if (work)
            work();
    }
}

} // namespace murvane::LaunchHold
