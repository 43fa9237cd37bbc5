// The helper's detection environment over the exchange.
#include "MurvaneMenu/Detection/HelperDetectionEnvironment.h"

#include "MurvaneLog/Log.h"
#include "MurvaneMeetingKit/AppGroupExchange.h"
#include "MurvaneMeetingKit/MenuExchangeChannel.h"
#include "MurvanePlatform/AudioDevices/AudioSystem.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Json/JsonCoding.h"

namespace murvane {

namespace {

std::optional<MenuEventSnapshot> currentConferenceEvent(const AppGroupExchange &exchange)
{
    const QList<MenuEventSnapshot> events = exchange.readEventsSnapshot();
    const QDateTime now = Clock::shared().now();
    for (const MenuEventSnapshot &event : events) {
        if (event.isAllDay || event.start.secsTo(event.end) >= 86400 || event.start.msecsTo(event.end) >= 86400000LL)
            continue;
        if (!event.hasConference)
            continue;
        if (event.start <= now && now <= event.end)
            return event;
    }
    return std::nullopt;
}

} // namespace

HelperDetectionEnvironment::HelperDetectionEnvironment(AppGroupExchange &exchange, const MenuExchangeChannel &channel)
    : m_exchange(exchange)
    , m_channel(channel)
{
}

bool HelperDetectionEnvironment::isRecording() const
{
    return m_exchange.isRecording();
}

bool HelperDetectionEnvironment::isCopilotVisible() const
{
    return m_exchange.isCopilotVisible();
}

bool HelperDetectionEnvironment::notificationsEnabled() const
{
    return m_exchange.notificationsEnabled();
}

bool HelperDetectionEnvironment::isSnoozed() const
{
    const std::optional<QDateTime> until = m_exchange.effectiveAutoRecordingSnoozeUntil();
    return until && *until > Clock::shared().now();
}

std::optional<MeetingDetectionConfigModel> HelperDetectionEnvironment::detectionConfig() const
{
    const std::optional<MenuDetectionConfigSnapshot> snapshot = m_exchange.readDetectionConfig();
    if (!snapshot)
        return std::nullopt;
    std::map<QString, MeetingDetectionConfigModel> models;
    try {
        models = json::Decoder::parse(snapshot->payload).decode<std::map<QString, MeetingDetectionConfigModel>>();
    } catch (const std::exception &) {
        Log::warning("HelperDetectionEnvironment: failed to decode detection config payload",
                     {.domain = Log::Domain::menuBar});
        return std::nullopt;
    }
    const QString key = m_exchange.mainAppSource().value_or(QStringLiteral("macos"));
    if (auto it = models.find(key); it != models.end())
        return it->second;
    if (auto it = models.find(QStringLiteral("any")); it != models.end())
        return it->second;
    return std::nullopt;
}

std::optional<QString> HelperDetectionEnvironment::activeCalendarEventTitle() const
{
    if (const auto event = currentConferenceEvent(m_exchange))
        return event->title;
    return std::nullopt;
}

std::optional<ActiveCalendarEvent> HelperDetectionEnvironment::activeCalendarEvent() const
{
    const auto event = currentConferenceEvent(m_exchange);
    if (!event)
        return std::nullopt;
    ActiveCalendarEvent active{event->title, {}};
    for (const MenuConference &conference : event->conferences)
        active.conferenceTypes.append(conference.typeRaw);
    return active;
}

void HelperDetectionEnvironment::showReminder(const ReminderRequest &request)
{
    Log::info(Log::message("Helper reminder: ", request.appName,
                           " event=", request.calendarEventTitle.value_or(QStringLiteral("none"))),
              {.domain = Log::Domain::menuBar});
    MenuHelperReminderRecord record;
    record.detectedAppKey = request.detectedAppKey;
    record.kind = MenuHelperReminderRecord::Kind::detection;
    record.shownAt = Clock::shared().now();
    m_exchange.setLastHelperReminder(record);
    m_channel.post(MenuExchangeNotification::helperReminderShown);
    if (onShowReminder) {
        onShowReminder(request);
        return;
    }
    Log::warning("HelperDetectionEnvironment: no reminder presenter wired \u2014 reminder dropped",
                 {.domain = Log::Domain::menuBar});
}

void HelperDetectionEnvironment::track(const DetectionAnalyticsEvent &event)
{
    if (const auto *device = std::get_if<VirtualAudioDeviceDetected>(&event)) {
        Log::info(Log::message("Helper detection: virtual audio device ", device->detectedAppKey,
                               " (pattern=", device->devicePattern, ")"),
                  {.domain = Log::Domain::menuBar});
    } else if (const auto *browser = std::get_if<BrowserMeetingDetected>(&event)) {
        Log::info(Log::message("Helper detection: browser meeting ", browser->detectedAppKey,
                               " (samples=", QString::number(browser->consecutiveSamples), ")"),
                  {.domain = Log::Domain::menuBar});
    }
}

void HelperDetectionEnvironment::clearSnooze()
{
    if (onDropSnooze) {
        onDropSnooze();
        return;
    }
    m_exchange.setHelperSnoozeRequestUntil(std::nullopt);
    m_exchange.setHelperSnoozeRequestedAt(Clock::shared().now());
}

std::optional<QStringList> HelperDetectionEnvironment::inputDeviceNames() const
{
    AudioSystem &audio = AudioSystem::shared();
    if (!audio.isConnected())
        return std::nullopt;
    QStringList names;
    for (const AudioDevice &device : audio.inputDevices())
        names.append(device.name);
    return names;
}

DetectionGatingState HelperDetectionEnvironment::loadGatingState() const
{
    return {m_exchange.reminderCountDate(), int(m_exchange.reminderCountToday()),
            int(m_exchange.consecutiveCloseCount()), m_exchange.reminderBackoffUntil()};
}

void HelperDetectionEnvironment::saveGatingState(const DetectionGatingState &state)
{
    m_exchange.setReminderCountDate(state.reminderCountDate);
    m_exchange.setReminderCountToday(state.reminderCountToday);
    m_exchange.setConsecutiveCloseCount(state.consecutiveCloseCount);
    m_exchange.setReminderBackoffUntil(state.reminderBackoffUntil);
}

} // namespace murvane
