// The router's tracker: the current screen's name, a navigation log entry per step and the
// "Screen Navigated" analytics event for steps that belong to a placement.
#pragma once

#include "MurvaneNavigation/NavigationTracker.h"

#include <QString>

#include <memory>
#include <optional>

namespace murvane {

class NavigationTrackingService final : public NavigationTracker
{
public:
    static const std::shared_ptr<NavigationTrackingService> &shared();

    const QString &currentScreen() const { return m_currentScreen; }
    void setCurrentScreen(const QString &screen) { m_currentScreen = screen; }
    // A tracked screen went away: when it is still the current one, the current screen is "none"
    // (for the error reports too); when another screen came meanwhile, nothing changes.
    void screenDidDisappear(const QString &screen);

    // placement, tab and action are the analytics catalogue's raw values.
    void track(const QString &screen, const std::optional<QString> &placement, const std::optional<QString> &tab,
               const QString &action);

    void didSelectTab(TabDestination tab) override;
    void didPush(const PushDestination &destination) override;
    void didPop(const std::optional<PushDestination> &destination) override;
    void didPopToRoot() override;
    void didPresentSheet(const SheetDestination &sheet) override;
    void didDismissSheet(const std::optional<SheetDestination> &sheet) override;
    void didPresentFullScreen(const FullScreenDestination &cover) override;
    void didDismissFullScreen(const std::optional<FullScreenDestination> &cover) override;
    void didDeepLink(const Destination &destination) override;

private:
    QString m_currentScreen = QStringLiteral("unknown");
};

} // namespace murvane
