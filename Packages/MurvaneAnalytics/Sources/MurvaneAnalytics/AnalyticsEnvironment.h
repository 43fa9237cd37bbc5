// What the analytics read of the running application: the selected microphone, the permissions,
// the transcription choice, connected services and the calendar. The application installs its own;
// the built-in one reports nothing selected, nothing granted and nothing connected.
#pragma once

#include "MurvaneAPI/Authorized/User/MurvaneUser.h"
#include "MurvaneCore/ConferenceData.h"

#include <QList>
#include <QString>

#include <optional>

namespace murvane {

class AnalyticsEnvironment
{
public:
    virtual ~AnalyticsEnvironment() = default;

    // The selected audio input: its remembered name, else the name asked from the device; nothing
    // when no input is selected or it has no name.
    virtual std::optional<QString> selectedMicrophoneName() const { return std::nullopt; }
    virtual bool isMicrophoneAuthorized() const { return false; }
    virtual bool hasCalendarAccess() const { return false; }
    // The notification service's last known status is "authorised" (false while unknown).
    virtual bool areNotificationsAuthorized() const { return false; }
    // The chosen transcription provider ("auto", "whisper", "system_speech", "speech_analyzer") and
    // the selected Whisper variant.
    virtual QString transcriptionProvider() const { return QStringLiteral("auto"); }
    virtual QString whisperModel() const { return QStringLiteral("openai_whisper-base"); }
    // Whether the integration's row in the user's connector list says connected.
    virtual bool isConnected(Authorized::IntegrationProvider) const { return false; }
    // The coming month's calendar events, or nothing while the query has none.
    virtual std::optional<QList<CalendarEvent>> eventsOfNextMonth() const { return std::nullopt; }
    // Whether the stored auto-recording configuration is enabled.
    virtual bool isAutoRecordingEnabled() const { return false; }

    static const AnalyticsEnvironment &shared();
    static void setShared(AnalyticsEnvironment *environment);
};

} // namespace murvane
