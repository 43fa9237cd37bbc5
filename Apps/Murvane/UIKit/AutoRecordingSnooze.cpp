// Auto-recording snooze operations.
#include "Murvane/UIKit/AutoRecordingSnooze.h"

#include "MurvaneDefaults/CodableUserDefault.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace murvane::Notifications {

namespace {

const QDateTime &snoozeReferenceDate()
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return reference;
}

CodableUserDefault<Defaults::Autorecording> &autorecordingEntry()
{
    static CodableUserDefault<Defaults::Autorecording> entry(Defaults::Autorecording::key, Defaults::Autorecording{});
    return entry;
}

// Whether this thread has a coalesced post waiting in its event loop.
thread_local bool snoozePostPending = false;

void storeLaterSnooze(const QDateTime &target)
{
    Defaults::Autorecording configuration = Defaults::Autorecording::stored();
    if (!configuration.snoozeDate || *configuration.snoozeDate < target)
        configuration.snoozeDate = target;
    Defaults::Autorecording::store(configuration);
    postAutoRecordingPreferencesChanged();
}

} // namespace

void postAutoRecordingPreferencesChanged()
{
    if (snoozePostPending)
        return;
    snoozePostPending = true;
    // Coalesced: every post of this pass of the loop becomes one delivery on the next pass of the
    // same thread's loop.
    QTimer::singleShot(0, [] {
        snoozePostPending = false;
        NotificationCenter::defaultCenter().post(autoRecordingPreferencesChanged);
    });
}

namespace Defaults {

Autorecording Autorecording::decode(const json::Decoder &decoder)
{
    Autorecording value;
    value.enabled = decoder.required<bool>(QStringLiteral("enabled"));
    if (auto seconds = decoder.optional<double>(QStringLiteral("snoozeDate")))
        value.snoozeDate = snoozeReferenceDate().addMSecs(qint64(std::llround(*seconds * 1000.0)));
    return value;
}

QJsonValue Autorecording::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("enabled"), enabled);
    if (snoozeDate)
        object.insert(QStringLiteral("snoozeDate"), double(snoozeReferenceDate().msecsTo(*snoozeDate)) / 1000.0);
    return object;
}

Autorecording Autorecording::stored()
{
    return autorecordingEntry().wrappedValue();
}

void Autorecording::store(const Autorecording &value)
{
    autorecordingEntry().setWrappedValue(value);
}

void clearAutoRecordingSnooze()
{
    Autorecording configuration = Autorecording::stored();
    configuration.snoozeDate.reset();
    Autorecording::store(configuration);
    postAutoRecordingPreferencesChanged();
}

void snoozeAutoRecordingUntilTomorrow()
{
    const QDateTime now = Clock::shared().now().toLocalTime();
    const QDateTime target(now.date(), QTime(23, 59, 59), Qt::LocalTime);
    // The local calendar always has 23:59:59 on a day (no daylight-saving gap at that hour here).
    if (!target.isValid())
        return;
    storeLaterSnooze(target.toUTC());
}

void snoozeAutoRecording(double seconds)
{
    const double bounded = std::isfinite(seconds) ? std::clamp(seconds, -1e10, 1e10) : 0.0;
    storeLaterSnooze(Clock::shared().now().toUTC().addMSecs(qint64(std::llround(bounded * 1000.0))));
}

} // namespace Defaults
} // namespace murvane::Notifications
