// The event value and the tracker.
#include "MurvaneAnalytics/AnalyticsEvent.h"

#include "MurvaneLog/Log.h"

#include <atomic>

namespace murvane {

namespace analyticstracker_detail {
// Owns the current tracker and is touched only by setShared. Readers use the atomic raw pointer
// instead, so they never read the shared_ptr while it is being replaced.
std::shared_ptr<AnalyticsTracker> g_tracker;
std::atomic<AnalyticsTracker *> g_trackerPointer{nullptr};

// Loads the pointer once and returns the very value it checked, so a setShared running in between
// cannot turn a checked pointer into null. The location comes from the entry's caller, which makes
// the log line point at the code that wanted to track.
AnalyticsTracker *sharedOrLog(const std::source_location &location)
{
    AnalyticsTracker *tracker = g_trackerPointer.load(std::memory_order_acquire);
    if (!tracker)
        Log::error("No tracker specified", {.domain = Log::Domain::analytics}, location);
    return tracker;
}
} // namespace analyticstracker_detail

using namespace analyticstracker_detail;

AnalyticsEvent::AnalyticsEvent(QString name, QVariantMap properties, const TrackableUser *user)
    : m_name(std::move(name))
    , m_properties(std::move(properties))
{
    if (!user)
        return;
    // userProperties() returns its map by value, so one copy is held for the loop; begin() and
    // end() taken from two calls would belong to different maps.
    const auto userProperties = user->userProperties();
    for (auto it = userProperties.begin(); it != userProperties.end(); ++it) {
        // QMap::insert replaces an existing value, hence the check. With event {plan: a} and user
        // {plan: b, id: 1} the result is {plan: a, id: 1}.
        if (!m_properties.contains(it.key()))
            m_properties.insert(it.key(), it.value());
    }
}

void AnalyticsEvent::track(std::source_location location) const
{
    AnalyticsTracker::trackEvent(*this, location);
}

void AnalyticsTracker::trackLogin(const QString &userId)
{
    if (!m_isEnabled)
        return;
    for (const auto &tool : m_tools)
        tool->trackLogin(userId);
}

void AnalyticsTracker::identify(const QString &userId, const QMap<QString, QString> &userInfo)
{
    if (!m_isEnabled)
        return;
    for (const auto &tool : m_tools)
        tool->identify(userId, userInfo);
}

void AnalyticsTracker::track(const QString &event, const QVariantMap &properties)
{
    if (!m_isEnabled)
        return;
    for (const auto &tool : m_tools)
        tool->track(event, properties);
}

void AnalyticsTracker::track(const AnalyticsTrackable &trackable)
{
    // Name and properties are asked for only when enabled, so a disabled tracker does not make the
    // trackable build its map.
    if (m_isEnabled)
        track(trackable.name(), trackable.properties());
}

void AnalyticsTracker::reset()
{
    for (const auto &tool : m_tools)
        tool->reset();
}

AnalyticsTracker *AnalyticsTracker::shared()
{
    return g_trackerPointer.load(std::memory_order_acquire);
}

void AnalyticsTracker::setShared(std::shared_ptr<AnalyticsTracker> tracker)
{
    // Set once at launch (tests replace it); the previous tracker stays alive for callers that
    // may still hold its pointer.
    static std::vector<std::shared_ptr<AnalyticsTracker>> retired;
    if (g_tracker)
        retired.push_back(g_tracker);
    // A null argument is allowed: the pointer below becomes null and the static entries log and
    // drop again.
    g_tracker = std::move(tracker);
    // Stored last and with release order, which pairs with the acquire loads: a thread that sees
    // the new pointer also sees the tracker fully built.
    g_trackerPointer.store(g_tracker.get(), std::memory_order_release);
}

void AnalyticsTracker::trackEvent(const AnalyticsEvent &event, std::source_location location)
{
    if (AnalyticsTracker *tracker = sharedOrLog(location))
        tracker->track(event.name(), event.propertyMap());
}

void AnalyticsTracker::trackLoginEvent(const QString &userId, std::source_location location)
{
    if (AnalyticsTracker *tracker = sharedOrLog(location))
        tracker->trackLogin(userId);
}

void AnalyticsTracker::identifyForAnalytics(const QString &userId, const QMap<QString, QString> &userInfo,
                                            std::source_location location)
{
    if (AnalyticsTracker *tracker = sharedOrLog(location))
        tracker->identify(userId, userInfo);
}

void AnalyticsTracker::resetTracker(std::source_location location)
{
    if (AnalyticsTracker *tracker = sharedOrLog(location))
        tracker->reset();
}

} // namespace murvane
