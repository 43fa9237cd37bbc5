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

// Opens the native application's link when an application handles it, else the web link, half a
// second after asking for a recording (when `record`). The completion gets whether the meeting
// link was opened; a recording deep link that no handler took is logged as a failure.
void open(const ConferenceData &conference, bool record, const std::optional<analytics::DeeplinkAnalytics> &analytics,
          std::function<void(bool)> completion = {});

} // namespace MeetingLinks

} // namespace murvane
