// The helper's side of meeting detection: building the detection objects, switching monitoring with
// the exchange's ownership, quiet and gating-reset requests, and detection reminders.
#include "MurvaneMenu/Main/MenuHelperApp.h"

#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/SerialQueue.h"
#include "MurvaneMeetingKit/Detection/MeetingDetectionService.h"
#include "MurvaneMenu/Detection/HelperDetectionEnvironment.h"
#include "MurvaneMenu/Reminders/HelperEventReminderScheduler.h"
#include "MurvaneMenu/StatusItem/HelperStatusItemController.h"
#include "MurvaneMenu/Texts/HelperTexts.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvaneUI/Notch/NotchScreenMetrics.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace murvane {

// Connects meeting detection to the exchange shared with the main application and to the reminder
// card. setUpDetection() builds the environment, the detection service and the event scheduler;
// their callbacks lead back here and on to the presenter, which is built on first use. Answers
// travel the other way, to the detection service and into the last reminder record.
// handleBitsUpdated() has syncDetectionOwnership() re-read the exchange's flags and start or stop
// monitoring, with m_wasMonitoring and m_wasRecording holding the state of the previous pass.
HelperReminderPresenter &MenuHelperApp::reminderPresenter()
{
    if (m_reminderPresenter)
        return *m_reminderPresenter;
    QPointer<MenuHelperApp> weakSelf(this);
    m_reminderPresenter = std::make_unique<HelperReminderPresenter>(
            [weakSelf](const std::optional<QString> &route, const QList<HelperQueryItem> &items) {
                if (weakSelf)
                    weakSelf->openMainApp(route, items);
            },
            [weakSelf](const QString &url, const std::optional<QString> &nativeURL, const QString &eventId) {
                if (weakSelf)
                    weakSelf->joinConference(url, nativeURL, eventId, true,
                                             {{QStringLiteral("analytics_placement"), QStringLiteral("reminder")},
                                              {QStringLiteral("analytics_feature"), QStringLiteral("autorecording")},
                                              {QStringLiteral("analytics_source"), QStringLiteral("helper_reminder")}});
            },
            [weakSelf](const QString &kind) {
                if (weakSelf)
                    weakSelf->snoozeReminders(kind);
            },
            [weakSelf] { return !weakSelf || !weakSelf->m_exchange || weakSelf->m_exchange->notchCopilot(); },
            [weakSelf]() -> QScreen * {
                if (!weakSelf || !weakSelf->m_exchange)
                    return nullptr;
                return weakSelf->chosenCopilotScreen();
            });
    // The main window's record control, as the main application last published it while it runs (a
    // frame left behind by an application that ended is no longer on the screen).
    m_reminderPresenter->keptClearFrame = [weakSelf]() -> std::optional<QRect> {
        if (!weakSelf || !weakSelf->m_exchange || !weakSelf->isMainAppRunning())
            return std::nullopt;
        const std::optional<QRect> device = weakSelf->m_exchange->mainRecordControlFrame();
        // Frames cross the exchange in device pixels, while the presenter works in Qt's logical
        // coordinates, so this converts on the way in and the callback below converts back on the
        // way out.
        return device ? std::optional<QRect>(WindowAdditions::fromDevicePixels(*device)) : std::nullopt;
    };
    // Where the card is, for the main window: where the card lies over it, it makes room below the
    // card for its content.
    m_reminderPresenter->onCardFrameChanged = [weakSelf](const std::optional<QRect> &frame) {
        if (!weakSelf || !weakSelf->m_exchange)
            return;
        const std::optional<QRect> device
                = frame ? std::optional<QRect>(WindowAdditions::toDevicePixels(*frame)) : std::nullopt;
        // The notification depends on setIfChanged() returning true, so an unchanged frame is not
        // announced. An absent frame goes through as well: that is how the card's frame is
        // withdrawn.
        if (weakSelf->m_exchange->setIfChanged(&AppGroupExchange::reminderCardFrame,
                                               &AppGroupExchange::setReminderCardFrame, device)
            && weakSelf->m_channel)
            weakSelf->m_channel->post(MenuExchangeNotification::bitsUpdated);
    };
    return *m_reminderPresenter;
}

QScreen *MenuHelperApp::chosenCopilotScreen()
{
    if (!m_exchange)
        return nullptr;
    AppGroupExchange &exchange = *m_exchange;
    return NotchScreens::chosenScreen(exchange.copilotScreenID(),
                                      [&exchange](const QString &uuid) { exchange.setCopilotScreenID(uuid); });
}

// Without an exchange and a channel nothing is built, which is why the other methods here test
// m_detectionService. The order runs from each object to its user: the service needs the
// environment, and the scheduler needs the read queue.
void MenuHelperApp::setUpDetection()
{
    if (!m_exchange || !m_channel)
        return;
    QPointer<MenuHelperApp> weakSelf(this);
    m_detectionEnvironment = std::make_unique<HelperDetectionEnvironment>(*m_exchange, *m_channel);
    m_detectionEnvironment->onShowReminder = [weakSelf](const ReminderRequest &request) {
        if (weakSelf)
            weakSelf->showDetectionReminder(request);
    };
    m_detectionEnvironment->onDropSnooze = [weakSelf] {
        if (weakSelf)
            weakSelf->handleMenuAction(MenuAction::plain(MenuAction::Kind::dropSnooze));
    };
    m_detectionService
            = std::make_unique<MeetingDetectionService>(*m_detectionEnvironment, m_exchange->detectionEnabled());
    HelperReminderPresenter &presenter = reminderPresenter();
    presenter.onDetectionDismiss = [weakSelf](const QString &appKey, ReminderDismissReason reason) {
        if (weakSelf && weakSelf->m_detectionService)
            weakSelf->m_detectionService->reminderDismissed(appKey, reason);
    };
    AppGroupExchange *exchange = m_exchange.get();
    const MenuExchangeChannel channel = *m_channel;
    presenter.onOutcome = [weakSelf, exchange, channel](MenuHelperReminderRecord::Outcome outcome) {
        if (!weakSelf)
            return;
        // Reading, changing and writing the record form one job on the action queue. The post
        // follows the write, so a listener that reads the record on the notification finds the
        // outcome in it; without a record nothing is posted. The exchange is captured by pointer
        // and must outlive queued jobs.
        weakSelf->m_actionQueue->async([exchange, channel, outcome] {
            const auto record = exchange->lastHelperReminder();
            if (!record)
                return;
            exchange->setLastHelperReminder(record->withOutcome(outcome));
            channel.post(MenuExchangeNotification::helperReminderOutcome);
        });
    };
    m_reminderReadQueue = std::make_unique<SerialQueue>(QStringLiteral("ai.murvane.menu-helper.reminder-read"));
    m_eventReminderScheduler = std::make_unique<HelperEventReminderScheduler>(
            *m_reminderReadQueue, *m_exchange, *m_channel,
            [weakSelf](const MenuEventSnapshot &event, const QString &subtitle, double seconds) {
                DispatchQueue::runOnMain([weakSelf, event, subtitle, seconds] {
                    if (!weakSelf)
                        return;
                    std::optional<QString> join;
                    std::optional<QString> native;
                    // Only the first conference is offered. An event without one passes both links
                    // as absent, and the card then offers to take notes instead of joining.
                    if (!event.conferences.isEmpty()) {
                        join = event.conferences.first().joinURL;
                        native = event.conferences.first().nativeJoinURL;
                    }
                    weakSelf->reminderPresenter().presentEventReminder(event.id, event.title, subtitle, join, native,
                                                                       seconds);
                });
            },
            [weakSelf] {
                DispatchQueue::runOnMain([weakSelf] {
                    if (weakSelf)
                        weakSelf->openMainApp();
                });
            },
            [weakSelf] {
                // Event reminders ask the detection service about the daily cap and report back to
                // it when one is shown, so they count against the cap it keeps. Without a service
                // the cap counts as not reached.
                return weakSelf && weakSelf->m_detectionService
                        && weakSelf->m_detectionService->isDailyReminderCapReached();
            },
            [weakSelf] {
                if (weakSelf && weakSelf->m_detectionService)
                    weakSelf->m_detectionService->recordReminderShown();
            });
    m_eventReminderScheduler->start();
}

// Monitoring runs only with ownership, detection enabled, authorization and no recording. Repeated
// calls are expected: startMonitoring() is called on the change from off to on, while the off path
// stops and logs each time it is reached.
void MenuHelperApp::syncDetectionOwnership()
{
    if (!m_exchange || !m_detectionService)
        return;
    const bool owns = m_exchange->helperOwnsDetection();
    const bool enabled = m_exchange->detectionEnabled();
    const bool authorized = m_exchange->isAuthorized();
    const bool recording = m_exchange->isRecording();
    if (owns && enabled) {
        m_detectionService->setDetectionEnabled(authorized);
        if (authorized && !recording) {
            // The first monitoring pass after a recording sets the cooldown before monitoring
            // restarts, so the apps are already under it when detection resumes.
            if (m_wasRecording) {
                double cooldown = 30;
                // Without a global configuration the cooldown stays at 30 seconds. With one,
                // recording_stop_cooldown wins, then dismiss_cooldown, then 600: a configuration
                // holding only a dismiss_cooldown of 120 gives 120, and one holding neither gives
                // 600, not 30.
                if (const auto global = m_detectionService->globalDetectionConfig())
                    cooldown = global->recording_stop_cooldown.value_or(global->dismiss_cooldown.value_or(600));
                m_detectionService->addCooldownForAllApps(cooldown);
            }
            if (!m_wasMonitoring)
                m_detectionService->startMonitoring();
            m_wasMonitoring = true;
            m_wasRecording = recording;
            return;
        }
    } else {
        m_detectionService->setDetectionEnabled(false);
    }
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    writeLogLine(QStringLiteral("MenuHelper: detection monitoring OFF (owns=") + flag(owns)
                 + QStringLiteral(" enabled=") + flag(enabled) + QStringLiteral(" authorized=") + flag(authorized)
                 + QStringLiteral(" isRecording=") + flag(recording) + QLatin1Char(')'));
    m_detectionService->stopMonitoring();
    // Clearing this lets the next permitted pass call startMonitoring() again, and the recording
    // flag kept beside it lets that pass notice that a recording has ended.
    m_wasMonitoring = false;
    m_wasRecording = recording;
}

void MenuHelperApp::applyDetectionQuietRequest()
{
    if (!m_exchange || !m_detectionService)
        return;
    const std::optional<double> seconds = m_exchange->consumeDetectionQuietRequest(Clock::shared().now());
    if (!seconds)
        return;
    m_detectionService->addCooldownForAllApps(*seconds);
    // The cooldown above gets the full value; only the log drops the fraction, so 89.7 is logged
    // as 89s.
    writeLogLine(QStringLiteral("MenuHelper: detection quiet for ") + QString::number(qint64(std::trunc(*seconds)))
                 + QStringLiteral("s requested by the app"));
}

void MenuHelperApp::drainGatingReset()
{
    if (!m_exchange || !m_exchange->gatingResetRequestedAt())
        return;
    // The request is cleared before it is acted on, and it is used up even when there is no
    // detection service to reset.
    m_exchange->setGatingResetRequestedAt(std::nullopt);
    if (m_detectionService)
        m_detectionService->resetCooldown();
    writeLogLine(QStringLiteral("MenuHelper: detection gating reset drained from the app"));
}

void MenuHelperApp::handleBitsUpdated()
{
    if (m_exchange && m_exchange->isRecording()) {
        // The flag limits this to the first update that sees a recording, so an island shown later
        // in the same recording stays up. The member is read directly because reminderPresenter()
        // would build a presenter just to find nothing shown.
        if (!m_reminderSawRecording && m_reminderPresenter && m_reminderPresenter->isIslandShown())
            m_reminderPresenter->dismiss();
        m_reminderSawRecording = true;
    } else {
        m_reminderSawRecording = false;
    }
    syncDetectionOwnership();
    updateStatusItemVisibility();
    refreshStatusItem();
}

// A calendar title takes the first line and moves the app to the second: event "Planning" in app
// "Calls" gives, in the fallback texts, "Planning" over "Via Calls". Without a calendar title it
// is "Meeting Detected" over "Calls".
void MenuHelperApp::showDetectionReminder(const ReminderRequest &request)
{
    QString title;
    QString subtitle;
    if (request.calendarEventTitle) {
        title = *request.calendarEventTitle;
        subtitle = HelperTexts::localized(QStringLiteral("reminder.autodetection.via"), QStringLiteral("Via %@"))
                           .replace(QStringLiteral("%@"), request.appName);
    } else {
        title = HelperTexts::localized(QStringLiteral("reminder.autodetection.title"),
                                       QStringLiteral("Meeting Detected"));
        subtitle = request.appName;
    }
    QPointer<MenuHelperApp> weakSelf(this);
    // The presenter creates widgets, which Qt allows on the main thread only.
    DispatchQueue::runOnMain([weakSelf, request, title, subtitle] {
        if (weakSelf)
            weakSelf->reminderPresenter().presentDetectionReminder(request, title, subtitle);
    });
}

} // namespace murvane
