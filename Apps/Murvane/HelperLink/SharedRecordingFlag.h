// Whether a recording runs, published outside the application's windows: the key
// "recording.progress.isRecording" of the app-group suite, and one change hook (the exchange
// service republishes it to the helper). Linux has no widget timelines to reload.
#pragma once

#include <functional>

namespace murvane {

// Any thread; calls keep their order: the last call's value is the one stored.
void setSharedRecordingFlag(bool isRecording);
// The hook runs on the thread that called `setSharedRecordingFlag`; a new hook replaces the old.
void setSharedRecordingFlagHook(std::function<void(bool)> hook);

} // namespace murvane
