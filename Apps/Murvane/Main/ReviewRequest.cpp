// The review prompt of the application manager.
#include "Murvane/AppServices/ApplicationManager.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/Main/AppDefaults.h"
#include "Murvane/AppServices/GlobalViewModel.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneCore/AppURLs.h"
#include "MurvaneExtensions/DateAdditions.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Workspace/Workspace.h"
#include "MurvaneUI/Controls/Alert.h"
#include "MurvaneUI/Images/NamedImages.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace murvane {

namespace {

void trackReviewPromptEvent(const char *info, analytics::UserAction action)
{
    AnalyticsTracker::trackEvent(AnalyticsEvent::appAccount({
            .meta = {QString::fromLatin1(info), Version(3, 0, 0)},
            .feature = analytics::AppFeature::app_review,
            .placement = analytics::Placement::main,
            .action = action,
    }));
}

} // namespace

void ApplicationManager::requestReviewIfNeeded()
{
    requestReviewIfNeeded(ClientSettings::reviewRequestConfig());
}

void ApplicationManager::requestReviewIfNeeded(const ClientSettings::ReviewRequestConfig &config)
{
    if (!config.enabled)
        return;
    AppDefaults &defaults = AppDefaults::shared();
    if (!defaults.shouldShowReviewAlert())
        return;
    if (GlobalViewModel::hasShared() && GlobalViewModel::shared().state() == GlobalViewModel::State::onboardng)
        return;
    if (promptBlocker(4) != PromptBlocker::none)
        return;
    const QDateTime now = Clock::shared().now();
    const int installed = Date::days(now, defaults.appInstallationDate());
    if (installed <= config.min_days_since_install)
        return;
    if (const auto lastAsk = defaults.lastAskForReviewDate(); lastAsk && Date::days(now, *lastAsk) <= config.cooldown_days)
        return;
    presentReviewPrompt(installed > config.hide_never_again_after_days);
}

void ApplicationManager::presentReviewPrompt(bool offerNeverAgain)
{
    std::shared_ptr<Alert::Action> dismiss;
    if (offerNeverAgain) {
        dismiss = Alert::Action::cancel(QStringLiteral("Never show again"), [] {
            trackReviewPromptEvent("Dismiss Review Forever", analytics::UserAction::dismiss);
            AppDefaults::shared().setShouldShowReviewAlert(false);
        });
    } else {
        dismiss = Alert::Action::cancel(QStringLiteral("Cancel"), [] {
            trackReviewPromptEvent("Cancel Review Prompt", analytics::UserAction::cancel);
        });
    }
    AppDefaults::shared().setLastAskForReviewDate(Clock::shared().now());
    trackReviewPromptEvent("Show Review Prompt", analytics::UserAction::show);

    auto alert = std::make_shared<Alert>(Alert::Options{
            .title = localized(QStringLiteral("alert.enjoying_app.title")),
            .message = localized(QStringLiteral("alert.enjoying_app.message")),
            .icon = ImageResources::systemSymbol("star.circle.fill"),
            .primaryAction = Alert::Action::defaultAction(localized(QStringLiteral("app.action.write_review")),
                                                          KeyCombination::returnKey(),
                                                          [] {
                                                              Workspace::shared().openUrl(AppURLs::storeReviewURL());
                                                              AppDefaults::shared().setShouldShowReviewAlert(false);
                                                              trackReviewPromptEvent("Write App Review",
                                                                                     analytics::UserAction::open);
                                                          }),
            .dismissAction = dismiss,
    });

    presentAlertOverMainWindow(alert);
}

void ApplicationManager::presentAlertOverMainWindow(const std::shared_ptr<Alert> &alert)
{
    QWidget *window = findMainWindow();
    if (!window)
        return;
    // The alert needs its window in sight: a start from the recording link hides the main window
    // first, and a refused start then asked over a hidden window, which a person never saw.
    if (!window->isVisible() || window->isMinimized())
        showMainWindow();
    if (!window->isActiveWindow()) {
        window->activateWindow();
        window->raise();
    }
    window->raise();
    if (window->isVisible()) {
        if (QWidget *focused = window->focusWidget())
            focused->clearFocus();
    }
    showAlertOneTurnLater(alert, window);
}

void ApplicationManager::showAlertOneTurnLater(const std::shared_ptr<Alert> &alert, QWidget *window)
{
    QPointer<QWidget> target(window);
    auto present = alertPresenter;
    DispatchQueue::runOnMain(0, [alert, target, present] {
        if (!target)
            return;
        if (present)
            present(alert, target);
        else
            alert->show(target);
    });
}

void ApplicationManager::presentAlert(const std::shared_ptr<Alert> &alert)
{
    QWidget *key = QApplication::activeWindow();
    if (!key || key == findMainWindow()) {
        presentAlertOverMainWindow(alert);
        return;
    }
    showAlertOneTurnLater(alert, key);
}

} // namespace murvane
