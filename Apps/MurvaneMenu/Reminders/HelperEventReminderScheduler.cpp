// The helper's calendar-event reminder checks.
#include "MurvaneMenu/Reminders/HelperEventReminderScheduler.h"

#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/SerialQueue.h"
#include "MurvaneMeetingKit/AppGroupExchange.h"
#include "MurvaneMeetingKit/Detection/EventReminderPlan.h"
#include "MurvaneMeetingKit/EventIdentity.h"
#include "MurvaneMeetingKit/MenuExchangeChannel.h"
#include "MurvaneMeetingKit/RecordingClock.h"
#include "MurvaneMenu/Texts/HelperTexts.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/SystemLog/SystemLog.h"

#include <QPointer>

namespace murvane {

// Decides whether a calendar event is due a reminder or an automatic start. start() checks at once
// and then on a timer; checkForReminders() reads the events on the queue and hands them to
// evaluate() on the main thread, which fills the planner's input from the exchange and carries out
// the decision it gets back. The notified ids in the exchange are the memory between checks.
// Showing the card, counting it against the daily cap and opening the main application are left to
// the functions passed in.
HelperEventReminderScheduler::HelperEventReminderScheduler(SerialQueue &readQueue, AppGroupExchange &exchange,
                                                           const MenuExchangeChannel &channel,
                                                           PresentEvent presentEvent,
                                                           std::function<void()> nudgeMainApp,
                                                           std::function<bool()> isDailyCapReached,
                                                           std::function<void()> registerShownReminder, QObject *parent)
    : QObject(parent)
    , m_readQueue(readQueue)
    , m_exchange(exchange)
    , m_channel(channel)
    , m_presentEvent(std::move(presentEvent))
    , m_nudgeMainApp(std::move(nudgeMainApp))
    , m_isDailyCapReached(std::move(isDailyCapReached))
    , m_registerShownReminder(std::move(registerShownReminder))
{
}

HelperEventReminderScheduler::~HelperEventReminderScheduler()
{
    Scheduler::shared().cancel(m_timer);
}

void HelperEventReminderScheduler::start()
{
    checkForReminders();
    QPointer<HelperEventReminderScheduler> weakSelf(this);
    // Call start() once: m_timer holds a single id, and the destructor cancels only that one.
    m_timer = Scheduler::shared().scheduleRepeating(
            30,
            [weakSelf] {
                if (weakSelf)
                    weakSelf->checkForReminders();
            },
            this);
}

void HelperEventReminderScheduler::checkForReminders()
{
    if (!m_exchange.helperOwnsDetection() || !m_exchange.isAuthorized())
        return;
    QPointer<HelperEventReminderScheduler> weakSelf(this);
    AppGroupExchange *exchange = &m_exchange;
    // The exchange is captured by pointer and has to outlive reads still queued. The scheduler
    // itself may go at any point in between, so it is tested again after the hop back to the main
    // thread.
    m_readQueue.async([weakSelf, exchange] {
        if (!weakSelf)
            return;
        const QList<MenuEventSnapshot> events = exchange->readEventsSnapshot();
        DispatchQueue::runOnMain([weakSelf, events] {
            if (weakSelf)
                weakSelf->evaluate(events);
        });
    });
}

void HelperEventReminderScheduler::evaluate(const QList<MenuEventSnapshot> &events)
{
    const QStringList stored = m_exchange.notifiedEventIds();
    // An empty snapshot tidies nothing away.
    const QStringList tidied
            = events.isEmpty() ? stored : EventReminderPlanner::retainingCurrentOccurrences(stored, events);
    if (tidied != stored)
        m_exchange.setNotifiedEventIds(tidied);

    const QDateTime now = Clock::shared().now();
    EventReminderPlanner::Input input;
    input.events = events;
    input.now = now;
    input.isRecording = m_exchange.isRecording();
    input.eventNotificationsEnabled = m_exchange.eventNotificationsEnabled();
    input.autoRecordingEnabled = m_exchange.autoRecordingEnabled();
    input.autoRecordingSnoozed = m_exchange.isAutoRecordingSnoozed();
    const QMap<QString, bool> overrides = m_exchange.autoRecordOverrides();
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        input.autoRecordOverrides.insert(it.key(), it.value());
    // Read again instead of reusing the list from the top, so the planner sees the ids as they
    // stand after tidying.
    input.notifiedEventIds = m_exchange.notifiedEventIds();
    input.autorecordingEventIds = m_exchange.autorecordingEventIds();
    input.pendingAutostartEventId = m_exchange.pendingAutostartEventId();
    input.machineInUse = SessionActivity::isMachineInUse();

    const EventReminderPlanner::Decision decision = EventReminderPlanner::plan(input);
    using Kind = EventReminderPlanner::Decision::Kind;
    switch (decision.kind) {
    case Kind::markNotifiedOnly: markNotified(*decision.event); break;
    case Kind::remind:
        // A reminder held back by the cap is not marked as notified, so the occurrence stays open
        // for a later check.
        if (m_isDailyCapReached && m_isDailyCapReached()) {
            writeLogLine(QStringLiteral("MenuHelper: event reminder suppressed \u2014 daily cap reached"));
            break;
        }
        markNotified(*decision.event);
        present(*decision.event);
        break;
    case Kind::autostart:
        // The cap and the notification setting decide only about the card. The automatic start
        // below is requested either way.
        markNotified(*decision.event);
        if (m_exchange.eventNotificationsEnabled() && !(m_isDailyCapReached && m_isDailyCapReached()))
            present(*decision.event);
        // The pending start is stored before the main application is nudged, so the request is
        // already in the exchange when the application looks for it.
        m_exchange.setPendingAutostart(*decision.event);
        if (m_nudgeMainApp)
            m_nudgeMainApp();
        break;
    case Kind::none: break;
    }
    Q_EMIT evaluated();
}

void HelperEventReminderScheduler::markNotified(const MenuEventSnapshot &event)
{
    // A repeated automatic start finds its occurrence marked already: the list keeps one key per
    // occurrence instead of growing on every check.
    const QString key = EventReminderPlanner::occurrenceKey(event.id, event.start);
    QStringList ids = m_exchange.notifiedEventIds();
    if (ids.contains(key))
        return;
    ids.append(key);
    m_exchange.setNotifiedEventIds(ids);
}

// The record is stored before the notification is posted, so a listener finds it. It starts here
// without an answer; the card's outcome is written into the last stored record later. The card is
// given 90 seconds.
void HelperEventReminderScheduler::present(const MenuEventSnapshot &event)
{
    if (m_registerShownReminder)
        m_registerShownReminder();
    MenuHelperReminderRecord record;
    record.kind = MenuHelperReminderRecord::Kind::event;
    record.shownAt = Clock::shared().now();
    m_exchange.setLastHelperReminder(record);
    m_channel.post(MenuExchangeNotification::helperReminderShown);
    const QString subtitle = HelperTexts::reminderSubtitle(event, Clock::shared().now());
    if (m_presentEvent)
        m_presentEvent(event, subtitle, 90);
}

// A logger is requested for each line, and the line is dropped when none is available.
void HelperEventReminderScheduler::writeLogLine(const QString &text) const
{
    const std::shared_ptr<SystemLogger> logger
            = SystemLog::shared().makeLogger(QStringLiteral("murvane-menu"), QStringLiteral("MenuHelper"));
    if (logger)
        logger->write(SystemLogger::Type::standard, text);
}

} // namespace murvane
