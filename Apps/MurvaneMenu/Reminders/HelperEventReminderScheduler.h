// Calendar-event reminders while the helper owns detection: every 30 s the exchange's events are
// read off the main thread and the planner's decision is carried out on it.
#pragma once

#include "MurvaneMeetingKit/ExchangeRecords.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QObject>

#include <functional>

namespace murvane {

class AppGroupExchange;
class SerialQueue;
struct MenuExchangeChannel;

class HelperEventReminderScheduler : public QObject
{
    Q_OBJECT
public:
    using PresentEvent = std::function<void(const MenuEventSnapshot &event, const QString &subtitle, double seconds)>;

    HelperEventReminderScheduler(SerialQueue &readQueue, AppGroupExchange &exchange, const MenuExchangeChannel &channel,
                                 PresentEvent presentEvent, std::function<void()> nudgeMainApp,
                                 std::function<bool()> isDailyCapReached, std::function<void()> registerShownReminder,
                                 QObject *parent = nullptr);
    ~HelperEventReminderScheduler() override;

    void start();
    void checkForReminders();
    // Decides about the events on the main thread (the read's second half).
    void evaluate(const QList<MenuEventSnapshot> &events);

Q_SIGNALS:
    // One check finished its evaluation (tests).
    void evaluated();

private:
    void markNotified(const MenuEventSnapshot &event);
    void present(const MenuEventSnapshot &event);
    void writeLogLine(const QString &text) const;

    SerialQueue &m_readQueue;
    AppGroupExchange &m_exchange;
    const MenuExchangeChannel &m_channel;
    PresentEvent m_presentEvent;
    std::function<void()> m_nudgeMainApp;
    std::function<bool()> m_isDailyCapReached;
    std::function<void()> m_registerShownReminder;
    Scheduler::WorkId m_timer = 0;
};

} // namespace murvane
