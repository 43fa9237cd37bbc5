// The Home page's navigation events: one "app_navigation" event per user action, introduced in
// 3.5.0, placed on Home, with no user attached.
#pragma once

#include "MurvaneAnalytics/AnalyticsCatalogue.h"

#include <QString>

#include <optional>

namespace murvane::Home {

struct HomeEvent
{
    const char *info;
    analytics::AppFeature feature;
    analytics::UserAction action;
    analytics::AppTab tab = analytics::AppTab::home;
    std::optional<QString> metadata;
    std::optional<QString> recordingId;
};

void trackHomeNavigation(const HomeEvent &event);

} // namespace murvane::Home
