/*
 * Copies the caller's HomeEvent field by field into the tracker's input, fixes the placement to
 * Home and sends it; metadata and recording id stay unset unless the caller gave them.
 */
#include "Murvane/Home/HomeAnalytics.h"

#include "MurvaneAnalytics/AnalyticsEvent.h"

namespace murvane::Home {

void trackHomeNavigation(const HomeEvent &event)
{
    analytics::AppNavigation input{.meta = analytics::Meta{QString::fromUtf8(event.info), Version(3, 5, 0)}};
    input.feature = event.feature;
    input.placement = analytics::Placement::home;
    input.tab = event.tab;
    input.action = event.action;
    input.metadata = event.metadata;
    input.recordingId = event.recordingId;
    AnalyticsTracker::trackEvent(AnalyticsEvent::appNavigation(input));
}

} // namespace murvane::Home
