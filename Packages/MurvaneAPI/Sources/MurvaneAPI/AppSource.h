// The client applications that the backend tells apart; recordings name the one that made them.
#pragma once

#include "MurvaneAPI/Coding.h"

namespace murvane {

enum class AppSource { ios, macos, macos_app, web, plugin, admin, system, unknown };

MURVANE_ENUM_TABLE_WITH_FALLBACK(AppSource, AppSource::unknown, {AppSource::ios, "ios"}, {AppSource::macos, "macos"},
                                 {AppSource::macos_app, "macos_app"}, {AppSource::web, "web"},
                                 {AppSource::plugin, "plugin"}, {AppSource::admin, "admin"},
                                 {AppSource::system, "system"}, {AppSource::unknown, "unknown"})

} // namespace murvane
