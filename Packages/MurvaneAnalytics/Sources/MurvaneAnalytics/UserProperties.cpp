// User, device and set-up properties.
#include "MurvaneAnalytics/UserProperties.h"

#include "MurvaneAnalytics/AnalyticsEnvironment.h"
#include "MurvaneCore/Bundle.h"
#include "MurvaneCore/SystemInformation.h"
#include "MurvaneDefaults/UserDefaults.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/SerialQueue.h"
#include "MurvaneLog/LogSentry.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QTimeZone>

#include <cmath>

#include <unistd.h>

namespace murvane {

namespace userproperties_detail {

using Authorized::IntegrationProvider;

// Gathers text properties about the user, the device and the set-up, and hands them to the error
// reports and the analytics. The user's own properties are built first, the device and set-up
// entries are laid over them, and empty values are dropped at the end; identification then adds
// stored quiz answers and limits how often the analytics hear of it. The calendar count comes from
// a shared cache that recounts in the background, so building the properties asks for a refresh
// and reads whatever count is stored at that moment.
void put(StringMap &map, const QString &key, const std::optional<QString> &value)
{
    if (value)
        map.insert(key, *value);
}

// Keeps the order of the list and joins only the names that are on: notion on, miro off and slack
// on give "notion|slack". With none on the result is empty, and analyticsSuperProperties then
// drops the key altogether.
QString joinedNames(const QList<std::pair<const char *, bool>> &members)
{
    QStringList on;
    for (const auto &[name, isOn] : members) {
        if (isOn)
            on.append(QString::fromLatin1(name));
    }
    return on.join(QLatin1Char('|'));
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

qint64 physicalMemoryGiB()
{
    // sysconf gives -1 when it cannot tell, which ends as 0 here. That 0 is still sent, as the
    // text "0" is not empty.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    // Both factors are widened first so the product is formed in 64 bits. The shift rounds down:
    // 4,000,000 pages of 4096 bytes are about 15.26 GiB and give 15.
    return (qint64(pages) * qint64(pageSize)) >> 30;
}

QString bundleIdentifier()
{
    const Bundle bundle = Bundle::main();
    if (bundle.identifier() && !bundle.identifier()->isEmpty())
        return *bundle.identifier();
    // The last resort is Qt's application name; if that is empty too, the bundleId key disappears
    // with the other empty values.
    const QString name = bundle.name();
    return name.isEmpty() ? QCoreApplication::applicationName() : name;
}

} // namespace userproperties_detail

using namespace userproperties_detail;

StringMap userProperties(const Authorized::MurvaneUser &user)
{
    StringMap map;
    map.insert(QStringLiteral("user_id"), user.id);
    map.insert(QStringLiteral("user_name"), user.name);
    map.insert(QStringLiteral("user_email"), user.email);
    // The time is turned to UTC first because the quoted 'Z' is plain text in the format and would
    // mislabel a local time.
    if (user.joined.isValid())
        map.insert(QStringLiteral("user_joined"),
                   user.joined.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'")));
    map.insert(QStringLiteral("user_stngs_occupation"), rawValue(user.profile.occupation));
    map.insert(QStringLiteral("user_stngs_audio_retention"), rawValue(user.settings.audioRecordingRetention));
    put(map, QStringLiteral("user_stngs_summary_length"), rawValue(user.settings.summaryLength));
    put(map, QStringLiteral("user_stngs_summary_lang"), user.settings.translationLanguage);
    put(map, QStringLiteral("user_role"), rawValue(user.profile.role));
    return map;
}

StringMap analyticsSuperProperties(const Authorized::MurvaneUser &user)
{
    const AnalyticsEnvironment &environment = AnalyticsEnvironment::shared();
    StringMap entries;
    // The device, as Linux names it.
    entries.insert(QStringLiteral("osName"), SystemInformation::osName());
    entries.insert(QStringLiteral("osArch"), QSysInfo::currentCpuArchitecture());
    entries.insert(QStringLiteral("bundleId"), bundleIdentifier());
    entries.insert(QStringLiteral("hardware_model"), SystemInformation::hardwareModel());
    entries.insert(QStringLiteral("device_memory_gb"), QString::number(physicalMemoryGiB()));
    entries.insert(QStringLiteral("device_chip_family"), rawValue(SystemInformation::chipFamily()));
    // A negative reading is raised to zero before formatting, so -1 is written as "0.0" and 3.27
    // as "3.3".
    entries.insert(QStringLiteral("device_memory_free_gb"),
                   QString::asprintf("%.1f", std::max(0.0, SystemInformation::freeMemoryGB())));

    const QString provider = environment.transcriptionProvider();
    entries.insert(QStringLiteral("transcription_provider"), provider);
    // The model is reported only for these two providers; for another one the key is absent.
    if (provider == QLatin1String("auto") || provider == QLatin1String("whisper"))
        entries.insert(QStringLiteral("whisper_model"), environment.whisperModel());

    auto connected = [&](IntegrationProvider p) { return environment.isConnected(p); };
    // This one is judged by a stored token, not by the environment's connections, and by the token
    // being present, not by its text.
    const bool craftToken = UserDefaultsValue<std::optional<QString>>("craftToken", "integrations").value().has_value();
    entries.insert(QStringLiteral("summary_tools"),
                   joinedNames({{"notion", connected(IntegrationProvider::notion)},
                                {"miro", connected(IntegrationProvider::miro)},
                                {"docs", connected(IntegrationProvider::google_docs)},
                                {"drive", connected(IntegrationProvider::google_drive)},
                                {"confluence", connected(IntegrationProvider::atlassian_confluence)},
                                {"webhook", connected(IntegrationProvider::webhook)},
                                {"slack", connected(IntegrationProvider::slack)},
                                {"craft", craftToken}}));
    entries.insert(QStringLiteral("tasks_tools"),
                   joinedNames({{"linear", connected(IntegrationProvider::linear)},
                                {"asana", connected(IntegrationProvider::asana)},
                                {"jira", connected(IntegrationProvider::atlassian_jira)},
                                {"gtasks", connected(IntegrationProvider::google_tasks)}}));
    entries.insert(QStringLiteral("ai_models"), joinedNames({{"openai", connected(IntegrationProvider::openai)}}));
    // Read once and used in two lists, so the calendars and the permissions cannot disagree within
    // one set of properties.
    const bool calendarAccess = environment.hasCalendarAccess();
    entries.insert(QStringLiteral("calendars"),
                   joinedNames({{"icloud", calendarAccess},
                                {"google", connected(IntegrationProvider::google_calendar)},
                                {"outlook", connected(IntegrationProvider::microsoft_outlook)}}));
    const bool audioTap = UserDefaultsValue<bool>("systemAudioTapPermission", "recordings", false).value();
    entries.insert(QStringLiteral("macos_permissions"),
                   joinedNames({{"calendar", calendarAccess},
                                {"microphone", environment.isMicrophoneAuthorized()},
                                {"ntfctns", environment.areNotificationsAuthorized()},
                                {"audio_tap", audioTap}}));

    entries.insert(QStringLiteral("meeting_detection"),
                   boolText(UserDefaultsValue<bool>("meetingDetection", "meetings", true).value()));
    entries.insert(QStringLiteral("autorecording"), boolText(environment.isAutoRecordingEnabled()));
    entries.insert(QStringLiteral("store_recordings_locally"),
                   boolText(UserDefaultsValue<bool>("saveMeetingsLocally", "recordings", true).value()));
    const auto style = UserDefaultsValue<std::optional<QString>>("copilotStyle", "notifications").value();
    // An unset style and any text other than "classic" are both reported as "notch".
    entries.insert(QStringLiteral("copilot_style"),
                   style == QStringLiteral("classic") ? QStringLiteral("classic") : QStringLiteral("notch"));

    auto cache = CalendarEventsCountCache::shared();
    // The recount stores its result on another queue, so the count read next may still be the
    // earlier one, or 0 before the first recount has finished.
    cache->refreshIfNeeded(600);
    entries.insert(QStringLiteral("clndr_month_events_count"),
                   QString::number(cache->cachedMonthNonAllDayEventsCount()));

    if (auto microphone = environment.selectedMicrophoneName(); microphone && !microphone->isEmpty())
        entries.insert(QStringLiteral("microphone_name"), *microphone);

    StringMap result = userProperties(user);
    // Inserting replaces an existing key, so these entries win over a user property of the same
    // name.
    for (auto it = entries.begin(); it != entries.end(); ++it)
        result.insert(it.key(), it.value());
    // Erasing yields the following iterator, hence the step forward only in the other branch.
    // Texts such as "0" and "false" are not empty and stay.
    for (auto it = result.begin(); it != result.end();) {
        if (it.value().isEmpty())
            it = result.erase(it);
        else
            ++it;
    }
    return result;
}

std::shared_ptr<CalendarEventsCountCache> CalendarEventsCountCache::shared()
{
    static const auto cache = std::shared_ptr<CalendarEventsCountCache>(new CalendarEventsCountCache);
    return cache;
}

// Works in three steps: the decision is made under the lock, the events are counted on the main
// thread, and the result is stored from a serial queue. The refreshing flag is raised in the first
// step and lowered in the last, so calls in between start no second recount.
void CalendarEventsCountCache::refreshIfNeeded(double maxAge)
{
    {
        std::lock_guard lock(m_lock);
        const QDateTime now = Clock::shared().now();
        if (m_isRefreshing)
            return;
        // A last refresh in the future (the clock went back) counts as stale.
        if (m_lastRefresh.isValid()) {
            const double age = m_lastRefresh.msecsTo(now) / 1000.0;
            // With a maxAge of 600, a count 599 seconds old is kept and one of exactly 600 seconds
            // is renewed.
            if (age >= 0 && age < maxAge)
                return;
        }
        m_isRefreshing = true;
    }
    // The queued work holds the cache weakly, so it does not prolong its life and simply ends if
    // the cache is gone.
    std::weak_ptr<CalendarEventsCountCache> weak = shared();
    DispatchQueue::runOnMain([weak] {
        auto cache = weak.lock();
        if (!cache)
            return;
        // When no events can be had, 0 is stored and dated like any other count, so it stands
        // until maxAge has passed.
        int count = 0;
        if (auto events = AnalyticsEnvironment::shared().eventsOfNextMonth()) {
            for (const CalendarEvent &event : *events)
                count += event.isAllDay ? 0 : 1;
        }
        // The recount is dated on the main thread as it counts: the update queue's thread reads no
        // clock (a test's clock may be gone by the time the queue runs).
        const QDateTime counted = Clock::shared().now();
        static SerialQueue updateQueue(QStringLiteral("murvane.ai.analytics.calendarEventsCountCache"));
        updateQueue.async([weak, count, counted] {
            if (auto cache = weak.lock()) {
                std::lock_guard lock(cache->m_lock);
                if (!cache->m_isRefreshing)
                    return;
                // Count, date and flag change under one lock, so no other caller sees a new date
                // with an old count.
                cache->m_count = count;
                cache->m_lastRefresh = counted;
                cache->m_isRefreshing = false;
            }
        });
    });
}

int CalendarEventsCountCache::cachedMonthNonAllDayEventsCount() const
{
    std::lock_guard lock(m_lock);
    return m_count;
}

void AnalyticsIdentification::identify(const Authorized::MurvaneUser &user)
{
    const StringMap properties = analyticsSuperProperties(user);
    QVariantMap additional;
    for (auto it = properties.begin(); it != properties.end(); ++it)
        additional.insert(it.key(), it.value());
    // Comes before the once-a-minute check, so the error reports get the current user on every
    // call.
    Log::setUser(
            Log::SentryConfiguration::User{.userId = user.id, .username = user.name, .additionalData = additional});

    // The stored quiz answers fill in what the user's own properties leave out; they never replace one.
    StringMap merged = analyticsSuperProperties(user);
    const auto quiz = UserDefaultsValue<std::optional<QVariantMap>>("quizUserProperties", "profile").value();
    if (quiz) {
        for (auto it = quiz->begin(); it != quiz->end(); ++it) {
            // Empty properties were removed earlier, so an answer can also fill a key whose own
            // value was empty.
            if (!merged.contains(it.key()))
                merged.insert(it.key(), it.value().toString());
        }
    }
    // Once a minute at most; a clock set back counts the same distance as one moved on.
    const QDateTime now = Clock::shared().now();
    if (m_lastIdentifyTrackingDate) {
        const double distance = std::abs(m_lastIdentifyTrackingDate->msecsTo(now) / 1000.0);
        // The first call has no date and passes. After one at 12:00:00, a call at 12:00:59 or
        // 11:59:30 stops here, while one at 12:01:00 or 11:58:00 goes on.
        if (distance < 60)
            return;
    }
    AnalyticsTracker::identifyForAnalytics(user.id, merged);
    // Set only when the properties were handed over; calls that were held back do not lengthen the
    // wait.
    m_lastIdentifyTrackingDate = now;
}

} // namespace murvane
