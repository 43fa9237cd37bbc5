// Joining a meeting from its conference link, and starting a recording of it through the
// application's own deep link.
#pragma once

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneCore/ConferenceData.h"

#include <functional>

namespace murvane {

namespace MeetingLinks {

// The toggle-recording deep link for a conference; absent analytics values are left out.
QUrl recordingDeeplink(const ConferenceData &conference, const std::optional<analytics::DeeplinkAnalytics> &analytics);

// How the application records a meeting it joins: its own toggle-recording link, run in this
// process (never handed to the desktop, which would bring it back as an outside link the link rules
// refuse). Installed by the application at launch.
struct RecordingStarter
{
    // Whether a recording runs now: joining then only opens the meeting.
    std::function<bool()> isRecording;
    // Runs the link; false when it started nothing.
    std::function<bool(const QUrl &deeplink)> start;
};
void installRecordingStarter(RecordingStarter starter);
void removeRecordingStarter();

// Opens the native application's link when an application handles it, else the web link, half a
// second after starting a recording (when `record` and none runs). The completion gets whether the
// meeting link was opened; a recording that could not be asked for is logged as a failure.
void open(const ConferenceData &conference, bool record, const std::optional<analytics::DeeplinkAnalytics> &analytics,
          std::function<void(bool)> completion = {});

} // namespace MeetingLinks

} // namespace murvane
