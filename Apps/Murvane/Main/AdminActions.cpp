// The admin testing tools.
#include "Murvane/Main/AdminActions.h"

#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/Calendar/EventNotifications.h"
#include "Murvane/Copilot/CopilotNotchHost.h"
#include "Murvane/Copilot/CopilotPanel.h"
#include "Murvane/Copilot/CopilotWindows.h"
#include "Murvane/HelperLink/MenuExchangeService.h"
#include "Murvane/Home/HomeSetupActions.h"
#include "Murvane/Library/WalkthroughContent.h"
#include "Murvane/Main/AppDelegate.h"
#include "Murvane/MeetingDetector/MeetingDetector.h"
#include "Murvane/UIKit/SharedStyles.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneCore/DeepLinkRoutes.h"
#include "MurvaneLog/Log.h"
#include "MurvaneMeetingKit/MenuState.h"
#include "MurvaneOnboarding/WalkthroughManager.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneUI/Components/Toast/Toast.h"

#include <QApplication>
#include <QClipboard>

#include <memory>

namespace murvane::AdminActions {

namespace {

// The window a toast of these tools shows in: the key window, else the main window.
QWidget *adminToastWindow()
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    return ApplicationManager::shared().findMainWindow();
}

// Shows a toolkit toast whose later steps change it; nothing without a window.
std::shared_ptr<ui::Toast> adminToast(ui::Toast::Style style, const QString &title)
{
    QWidget *window = adminToastWindow();
    if (!window)
        return nullptr;
    return ui::Toast::create(style, title)->show(window);
}

void adminSuccess(const QString &title)
{
    ApplicationManager::shared().showToast(Toast::Style::success, title);
}

// Runs each step `gap` seconds after the one before, the first one at once.
void adminSteps(double gap, QList<std::function<void()>> steps)
{
    for (qsizetype i = 0; i < steps.size(); ++i)
        Scheduler::shared().schedule(gap * double(i), steps.at(i), qApp);
}

Copilot::Windows *adminCopilot()
{
    AuthorizedViewModel *graph
            = GlobalViewModel::hasShared() ? GlobalViewModel::shared().authorizedViewModel() : nullptr;
    return graph ? graph->copilot() : nullptr;
}

void notchEndingCard()
{
    if (Copilot::Windows *copilot = adminCopilot())
        copilot->notchHost().showEndingCard(
                QStringLiteral("Test meeting"), [] {}, [] {}, 20);
}

void notchResultCard(bool saved)
{
    if (Copilot::Windows *copilot = adminCopilot())
        copilot->notchHost().showResultCard(saved, saved ? 905 : 0);
}

void resetWalkthrough()
{
    if (WalkthroughManager *manager = WalkthroughManager::current())
        manager->resetWithTriggers();
}

void replayWalkthrough()
{
    if (WalkthroughManager *manager = WalkthroughManager::current())
        manager->replayAll();
}

void toastProgress()
{
    const std::shared_ptr<ui::Toast> toast
            = adminToast(ui::Toast::Style::animate, QStringLiteral("Uploading recording…"));
    if (!toast)
        return;
    toast->setProgress(0.0);
    for (int step = 1; step <= 20; ++step) {
        Scheduler::shared().schedule(
                0.25 * step,
                [toast, step] {
                    toast->setProgress(step / 20.0);
                    if (step == 20) {
                        toast->setProgress(std::nullopt);
                        toast->updateToSuccess(QStringLiteral("Upload complete"), std::nullopt);
                    }
                },
                qApp);
    }
}

void toastMorph(const QString &title, const QString &done, double after)
{
    const std::shared_ptr<ui::Toast> toast = adminToast(ui::Toast::Style::animate, title);
    if (!toast)
        return;
    Scheduler::shared().schedule(
            after, [toast, done] { toast->updateToSuccess(done, std::nullopt); }, qApp);
}

void sampleFailureToast(const QString &reason, const QString &title, ApplicationManager::FailureToastOptions options)
{
    ApplicationManager::shared().presentFailureToast(
            CommonError(Log::message(reason), {.domain = Log::Domain::recording}), title, std::move(options));
}

// The Home page's forced states need a signed-in user.
bool needsSignIn(AdminMenuAction action)
{
    switch (action) {
    case AdminMenuAction::homeStateWelcome:
    case AdminMenuAction::homeStateEmptyPending:
    case AdminMenuAction::homeStateEmptySkipped:
    case AdminMenuAction::homeStatePopulatedPending:
    case AdminMenuAction::homeStatePopulatedComplete:
    case AdminMenuAction::homeStateSteady:
    case AdminMenuAction::homeStateStopForcing: return true;
    default: return false;
    }
}

void trackMenubarRow(const QString &info, analytics::MenubarItem item)
{
    analytics::AppMenubar input{.meta = analytics::Meta{info, Version(3, 0, 0)}};
    input.menubarItem = item;
    AnalyticsTracker::trackEvent(AnalyticsEvent::appMenubar(input));
}

} // namespace

void restartOnboarding()
{
    OnboardingPreferences::setCompletedTaskIdentifiers({});
    if (OnboardingPreferences::onboardingCompleted().value())
        OnboardingPreferences::onboardingCompleted().setValue(false);
    OnboardingFlags::onboardingCompleted().setValue(false);
    ApplicationManager::shared().restartApp();
}

void resetDetectionCooldown()
{
    if (MeetingDetector::Service *detector = MeetingDetector::Service::current())
        detector->service().resetCooldown();
    MenuExchangeService::shared().requestGatingReset();
}

void run(AdminMenuAction action)
{
    if (needsSignIn(action) && !(GlobalViewModel::hasShared() && GlobalViewModel::shared().authorizedViewModel())) {
        ApplicationManager::shared().showToast(Toast::Style::failure, QStringLiteral("Not signed in"));
        return;
    }
    if (Home::runHomeAdminAction(action)) {
        if (action == AdminMenuAction::homeStateResetFlags)
            adminSuccess(QStringLiteral("Home onboarding reset"));
        return;
    }
    switch (action) {
    case AdminMenuAction::restartOnboarding: restartOnboarding(); return;
    case AdminMenuAction::resetWalkthrough: resetWalkthrough(); return;
    case AdminMenuAction::replayWalkthrough: replayWalkthrough(); return;
    case AdminMenuAction::resetDetectionCooldown: resetDetectionCooldown(); return;
    case AdminMenuAction::notchEndingCountdown: notchEndingCard(); return;
    case AdminMenuAction::notchSavedCard: notchResultCard(true); return;
    case AdminMenuAction::notchDiscardedCard: notchResultCard(false); return;
    case AdminMenuAction::toastSuccessPill: adminSuccess(QStringLiteral("Folder created")); return;
    case AdminMenuAction::toastSuccessCard: {
        Toast toast;
        toast.style = Toast::Style::success;
        toast.title = QStringLiteral("Sent to Notion");
        toast.message = QStringLiteral("Summary and 5 action items from “Acme — discovery call”.");
        toast.primaryAction = Toast::Action{QStringLiteral("Open in Notion"), true,
                                            [] { adminSuccess(QStringLiteral("Primary action fired")); }};
        toast.secondaryAction = Toast::Action{QStringLiteral("Undo"), true,
                                              [] { adminSuccess(QStringLiteral("Secondary action fired")); }};
        ApplicationManager::shared().presentToast(toast, nullptr);
        return;
    }
    case AdminMenuAction::toastFailurePill:
        sampleFailureToast(
                QStringLiteral("Sample analysis failure for QA"), QStringLiteral("Analysis failed"),
                {.customMessage = std::nullopt, .deferMessageFromError = false, .showCopyErrorLogAction = true});
        return;
    case AdminMenuAction::toastFailureCard:
        sampleFailureToast(
                QStringLiteral("Sample upload failure for QA"), QStringLiteral("Recording didn't upload"),
                {.customMessage = QStringLiteral("It's saved locally and will retry when you're back online."),
                 .deferMessageFromError = true,
                 .showCopyErrorLogAction = true,
                 .retryAction = [] { adminSuccess(QStringLiteral("Retrying…")); }});
        return;
    case AdminMenuAction::toastProgress: toastProgress(); return;
    case AdminMenuAction::toastMorph:
        toastMorph(QStringLiteral("Analysing “Weekly standup”…"), QStringLiteral("Note is ready"), 2);
        return;
    case AdminMenuAction::toastCoalesce: {
        const auto copied = [] { adminSuccess(QStringLiteral("Copied")); };
        adminSteps(0.35, {copied, copied, copied});
        return;
    }
    case AdminMenuAction::toastStack:
        adminSteps(0.45,
                   {[] { adminSuccess(QStringLiteral("Folder created")); },
                    [] { adminSuccess(QStringLiteral("Moved to “Client calls”")); },
                    [] { adminSuccess(QStringLiteral("Template deleted")); },
                    [] { adminSuccess(QStringLiteral("Note is ready")); }});
        return;
    default: return; // the Home page's states, run above
    }
}

bool runStatusItemRow(const QString &title)
{
    if (title == QLatin1String("Restart Onboarding")) {
        trackMenubarRow(QStringLiteral("Restart Onboarding"), analytics::MenubarItem::restart_onboarding);
        restartOnboarding();
    } else if (title == QLatin1String("Show Success Toast")) {
        adminSuccess(QStringLiteral("Test success toast"));
    } else if (title == QLatin1String("Show Failure Toast")) {
        ApplicationManager::shared().showToast(Toast::Style::failure, QStringLiteral("Test failure"),
                                               QStringLiteral("Something went wrong"));
    } else if (title == QLatin1String("Show Animate → Success Toast")) {
        toastMorph(QStringLiteral("Processing..."), QStringLiteral("Done!"), 2);
    } else if (title == QLatin1String("Show Failure with Actions")) {
        const std::shared_ptr<ui::Toast> toast = adminToast(ui::Toast::Style::failure, QStringLiteral("Export failed"));
        if (!toast)
            return true;
        toast->setMessage(QStringLiteral("Connection timed out"));
        std::weak_ptr<ui::Toast> weak = toast;
        toast->setPrimaryAction(ui::Toast::Action{
                QStringLiteral("Copy Error Log"), true, std::nullopt, [weak](ui::Toast &, const ui::Toast::Action &) {
                    QApplication::clipboard()->setText(QStringLiteral("Error: Connection timed out"));
                    QMetaObject::invokeMethod(
                            qApp,
                            [weak] {
                                if (const auto shown = weak.lock())
                                    shown->updateToSuccess(QStringLiteral("Copied!"), std::nullopt);
                            },
                            Qt::QueuedConnection);
                }});
        toast->setSecondaryAction(ui::Toast::Action{
                QStringLiteral("Retry"), true, std::nullopt,
                [](ui::Toast &, const ui::Toast::Action &) { adminSuccess(QStringLiteral("Retrying...")); }});
    } else if (title == QLatin1String("Show Toast on Copilot Window")) {
        Copilot::Windows *copilot = adminCopilot();
        QWidget *panel = copilot && copilot->panel() ? static_cast<QWidget *>(copilot->panel()) : nullptr;
        if (panel)
            ui::Toast::create(ui::Toast::Style::success, QStringLiteral("Toast on Copilot"))->show(panel);
        else
            ApplicationManager::shared().showToast(Toast::Style::failure, QStringLiteral("Copilot window not open"));
    } else if (title == QLatin1String("Trigger native")) {
        Notifications::Service::shared().sendTestNotification();
    } else if (title == QLatin1String("Trigger Reminder")) {
        const QUrl link = AppURLs::appendingDeeplinkParams(
                AppURLs::showReminderURL(),
                {{AppURLs::DeeplinkParam::reminderTitle, QStringLiteral("Test Reminder")},
                 {AppURLs::DeeplinkParam::reminderAutoDismissDuration, QStringLiteral("15")},
                 {AppURLs::DeeplinkParam::analyticsPlacement, QStringLiteral("reminder")},
                 {AppURLs::DeeplinkParam::analyticsFeature, QStringLiteral("meeting_detection")}});
        // The program's own link, handled in this process.
        if (AppDelegate *delegate = AppDelegate::shared())
            delegate->openURLs({link}, AppDelegate::LinkOrigin::application);
    } else if (title == QLatin1String("Notch: Auto-Stop Countdown")) {
        notchEndingCard();
    } else if (title == QLatin1String("Notch: Recording Saved Card")) {
        notchResultCard(true);
    } else if (title == QLatin1String("Notch: Recording Discarded Card")) {
        notchResultCard(false);
    } else if (title == QLatin1String("Reset Meeting Detection Cooldown")) {
        resetDetectionCooldown();
    } else if (title == QLatin1String("Reset Walkthrough (with triggers)")) {
        resetWalkthrough();
    } else if (title == QLatin1String("Replay All Blocks (skip triggers)")) {
        replayWalkthrough();
    } else {
        return false;
    }
    return true;
}

} // namespace murvane::AdminActions
