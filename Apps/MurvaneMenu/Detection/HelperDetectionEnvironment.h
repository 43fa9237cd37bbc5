// The detection service's environment in the helper: every answer comes from the exchange.
#pragma once

#include "MurvaneMeetingKit/Detection/MeetingDetectionService.h"

#include <functional>

namespace murvane {

class AppGroupExchange;
struct MenuExchangeChannel;

class HelperDetectionEnvironment final : public DetectionEnvironment
{
public:
    HelperDetectionEnvironment(AppGroupExchange &exchange, const MenuExchangeChannel &channel);

    std::function<void(const ReminderRequest &)> onShowReminder;
    std::function<void()> onDropSnooze;

    bool isRecording() const override;
    bool isCopilotVisible() const override;
    bool notificationsEnabled() const override;
    bool isSnoozed() const override;
    std::optional<MeetingDetectionConfigModel> detectionConfig() const override;
    std::optional<QString> activeCalendarEventTitle() const override;
    std::optional<ActiveCalendarEvent> activeCalendarEvent() const override;
    void showReminder(const ReminderRequest &request) override;
    void track(const DetectionAnalyticsEvent &event) override;
    void clearSnooze() override;
    std::optional<QStringList> inputDeviceNames() const override;
    DetectionGatingState loadGatingState() const override;
    void saveGatingState(const DetectionGatingState &state) override;
    bool ownsDetection() const override { return true; }

private:
    AppGroupExchange &m_exchange;
    const MenuExchangeChannel &m_channel;
};

} // namespace murvane
