// What describes the signed-in user, the device and the user's set-up to the analytics back end:
// the user properties that ride with events, the identify properties, the identification step of
// the profile model, and the cached count of the coming month's timed calendar events.
#pragma once

#include "MurvaneAPI/Authorized/User/MurvaneUser.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"

#include <QDateTime>
#include <QMap>

#include <memory>
#include <mutex>
#include <optional>

namespace murvane {

using StringMap = QMap<QString, QString>;

// "user_id", "user_name", "user_email", "user_joined" and the account settings; absent values are
// left out.
StringMap userProperties(const Authorized::MurvaneUser &user);

// The signed-in user as a trackable user.
class TrackableMurvaneUser final : public TrackableUser
{
public:
    explicit TrackableMurvaneUser(Authorized::MurvaneUser user)
        : m_user(std::move(user))
    {
    }
    StringMap userProperties() const override { return murvane::userProperties(m_user); }

private:
    Authorized::MurvaneUser m_user;
};

// The user properties with the device, the transcription choice, connected integrations, granted
// permissions, a few preferences, the calendar count and the microphone merged over them; empty
// values removed. Runs on the main thread.
StringMap analyticsSuperProperties(const Authorized::MurvaneUser &user);

class CalendarEventsCountCache
{
public:
    static std::shared_ptr<CalendarEventsCountCache> shared();

    // Starts a recount when none runs and the last one is at least maxAge old; returns at once.
    void refreshIfNeeded(double maxAge);
    // The count of the last completed recount (0 before the first).
    int cachedMonthNonAllDayEventsCount() const;

private:
    mutable std::mutex m_lock;
    int m_count = 0;
    QDateTime m_lastRefresh;
    bool m_isRefreshing = false;
};

// The profile model's identification: hands the identify properties to the error reports every
// time, and to the analytics at most once a minute, with the stored onboarding answers merged in.
class AnalyticsIdentification
{
public:
    void identify(const Authorized::MurvaneUser &user);
    std::optional<QDateTime> lastIdentifyTrackingDate() const { return m_lastIdentifyTrackingDate; }

private:
    std::optional<QDateTime> m_lastIdentifyTrackingDate;
};

} // namespace murvane
