// The stored auto-recording configuration, the operations that pause (snooze) and resume automatic
// recording, and the notification that announces a change of the auto-recording preferences.
#pragma once

#include "MurvanePlatform/Json/JsonCoding.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace murvane::Notifications {

// "autoRecordingPreferencesChanged", on the default centre without sender.
inline const QString autoRecordingPreferencesChanged = QStringLiteral("autoRecordingPreferencesChanged");

// Announces a change of the auto-recording preferences. Posts made in one pass of the event loop
// reach observers as one notification, delivered on a later pass of the calling thread's loop.
void postAutoRecordingPreferencesChanged();

namespace Defaults {

// The configuration stored as JSON data under "autoRecordingConfiguration": `enabled` and the
// moment until which automatic recording sleeps ("snoozeDate", seconds since 2001).
struct Autorecording
{
    bool enabled = true;
    std::optional<QDateTime> snoozeDate;

    static inline const QString key = QStringLiteral("autoRecordingConfiguration");

    static Autorecording decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const Autorecording &, const Autorecording &) = default;

    // The stored value, or the default (enabled, no snooze) when absent or unreadable.
    static Autorecording stored();
    static void store(const Autorecording &value);
};

// `snoozeDate` becomes absent; written and announced even when there was none.
void clearAutoRecordingSnooze();
// `snoozeDate` becomes at least 23:59:59 of the current local day.
void snoozeAutoRecordingUntilTomorrow();
// `snoozeDate` becomes at least now plus the interval; a later snooze is never shortened.
void snoozeAutoRecording(double seconds);

} // namespace Defaults
} // namespace murvane::Notifications
