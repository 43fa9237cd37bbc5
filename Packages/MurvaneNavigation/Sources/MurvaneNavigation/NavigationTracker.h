// What the router tells the application after each navigation step (the application's analytics).
#pragma once

#include "MurvaneNavigation/Destination.h"

#include <optional>

namespace murvane {

// Callback interface through which Router reports navigation steps once its own state has changed,
// except for didDeepLink(), which comes before the navigation it announces.
class NavigationTracker
{
public:
    virtual ~NavigationTracker() = default;
    virtual void didSelectTab(TabDestination tab) = 0;
    virtual void didPush(const PushDestination &destination) = 0;
    virtual void didPop(const std::optional<PushDestination> &destination) = 0;
    virtual void didPopToRoot() = 0;
    virtual void didPresentSheet(const SheetDestination &sheet) = 0;
    // Router passes the sheet shown before the dismissal, so empty means none was presented.
    virtual void didDismissSheet(const std::optional<SheetDestination> &sheet) = 0;
    virtual void didPresentFullScreen(const FullScreenDestination &cover) = 0;
    virtual void didDismissFullScreen(const std::optional<FullScreenDestination> &cover) = 0;
    virtual void didDeepLink(const Destination &destination) = 0;
};

} // namespace murvane
