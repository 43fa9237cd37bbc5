// The main application's meeting detection service.
#include "Murvane/MeetingDetector/MeetingDetector.h"

#include "MurvaneCore/AppFlavor.h"
#include "MurvaneFeatureFlags/ClientSettings.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/NotificationCenter/NotificationQueue.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QCoreApplication>

namespace murvane::MeetingDetector {

namespace {

// Connects the shared detection engine to the application's notifications. The constructor builds
// the exchange, the environment on top of it and the engine on top of that, then subscribes the
// handlers through which the engine is later reconfigured, enabled, stopped or resumed. A
// recording start stops monitoring whoever owns detection, while the preference handler and the
// end of a recording do nothing more once the helper owns it. A file-level pointer to the newest
// instance serves current().
const QString kDetectionPreferenceKey = QStringLiteral("meetings_meetingDetection");
const QString kPreferencesChanged = QStringLiteral("meetingDetectionPreferencesChanged");

void detectorLog(Log::Level level, const QString &text)
{
    const Log::Options options{.domain = Log::Domain::meetingDetector};
    if (level == Log::Level::warning)
        Log::warning(Log::message(text), options);
    else
        Log::info(Log::message(text), options);
}

// An empty value prints as "nil" and 30 prints as "30s", so the log tells an unset cool-down from
// one of zero.
QString detectorSeconds(const std::optional<double> &value)
{
    return value ? QString::number(*value) + QStringLiteral("s") : QStringLiteral("nil");
}

} // namespace

bool detectionPreference()
{
    const QVariant value = PreferencesStore::standard().value(kDetectionPreferenceKey);
    // The type is tested because toBool() alone would turn a missing value into false. A stored
    // value of another type, such as text, also counts as unwritten and gives true.
    return value.metaType().id() == QMetaType::Bool ? value.toBool() : true;
}

void notifyPreferencesChanged()
{
    NotificationQueue::postCoalesced(kPreferencesChanged);
}

double recordingStopCooldown(const std::optional<MeetingDetectionConfigModel::DetectionConfig> &config)
{
    if (!config)
        return 30;
    // With recording_stop_cooldown unset and dismiss_cooldown at 120 this gives 120. With both
    // unset it gives 600, so a configuration without these fields waits longer than the 30 of no
    // configuration at all.
    return config->recording_stop_cooldown.value_or(config->dismiss_cooldown.value_or(600));
}

namespace {
// Not an owner: the constructor sets it and the destructor clears it.
Service *g_currentMeetingDetector = nullptr;
} // namespace

Service *Service::current()
{
    return g_currentMeetingDetector;
}

Service::Service(Options options)
    : m_helperOwnsDetection(std::move(options.helperOwnsDetection))
{
    g_currentMeetingDetector = this;
    const QString group
            = options.appGroupId.isEmpty() ? AppFlavor::current().appGroupIdentifier() : options.appGroupId;
    // The environment keeps a reference to the exchange, so the exchange is made first. The
    // members are declared in the same order, which destroys the engine first and the exchange
    // last.
    m_exchange = std::make_unique<AppGroupExchange>(group);
    m_environment = std::make_unique<MeetingDetectorEnvironment>(*m_exchange, std::move(options.environment));
    if (!m_helperOwnsDetection) {
        // Captures the exchange itself, which m_exchange keeps alive as long as the stored
        // function.
        AppGroupExchange *exchange = m_exchange.get();
        m_helperOwnsDetection = [exchange] { return exchange->helperOwnsDetection(); };
    }

    // The reminder counters used to live in the application's own preferences; they are in the
    // exchange now, shared with the helper.
    PreferencesStore &store = PreferencesStore::standard();
    for (const char *key : {"meetings_reminderCountDate", "meetings_reminderCountToday",
                            "meetings_consecutiveCloseCount", "meetings_reminderBackoffUntil"}) {
        // Old values are dropped, not carried over. Once they are gone, later starts find nothing
        // to remove.
        if (store.contains(QString::fromLatin1(key)))
            store.removeValue(QString::fromLatin1(key));
    }

    m_service = std::make_unique<MeetingDetectionService>(*m_environment, detectionPreference(), options.services);

    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Each handler holds this weak pointer beside the raw this, and touches the object only while
    // the pointer still locks.
    std::weak_ptr<bool> alive = m_alive;
    m_permanentSubscriptions.push_back(
            center.addObserver(ClientSettings::didChangeNotification, nullptr, nullptr, [this, alive](const Notification &) {
                if (alive.lock())
                    m_service->reloadDetectionConfig();
            }));
    m_permanentSubscriptions.push_back(
            center.addObserver(kPreferencesChanged, nullptr, nullptr, [this, alive](const Notification &) {
                // The alive test must stay first, because m_helperOwnsDetection is itself read
                // through this.
                if (!alive.lock() || m_helperOwnsDetection())
                    return;
                m_service->setDetectionEnabled(detectionPreference());
            }));
    m_permanentSubscriptions.push_back(center.addObserver(
            QStringLiteral("meetingReminderDismissed"), nullptr, nullptr, [this, alive](const Notification &notification) {
                if (alive.lock())
                    reminderDismissed(notification.userInfo);
            }));
    m_permanentSubscriptions.push_back(center.addObserver(
            QStringLiteral("recordingStateChanges"), nullptr, nullptr, [this, alive](const Notification &notification) {
                if (alive.lock())
                    recordingStateChanged(notification);
            }));
}

Service::~Service()
{
    // If A is made and then B, destroying A must leave the pointer on B.
    if (g_currentMeetingDetector == this)
        g_currentMeetingDetector = nullptr;
    // Expiring the flag before dropping the subscriptions turns a late callback into a no-op while
    // the members are being torn down.
    m_alive.reset();
    m_permanentSubscriptions.clear();
}

void Service::reminderDismissed(const QVariantMap &userInfo)
{
    const QVariant app = userInfo.value(QStringLiteral("app"));
    const QVariant reason = userInfo.value(QStringLiteral("reason"));
    // An app value that is missing or not text becomes an empty key and is still passed on,
    // whereas an unrecognised reason ends the call below.
    const QString appKey = app.metaType().id() == QMetaType::QString ? app.toString() : QString();
    const QString reasonText = reason.metaType().id() == QMetaType::QString ? reason.toString() : QString();
    const std::optional<ReminderDismissReason> parsed = fromRaw<ReminderDismissReason>(reasonText);
    if (!parsed) {
        detectorLog(Log::Level::warning, QStringLiteral("Unknown reminder dismiss reason: ") + reasonText);
        return;
    }
    m_service->reminderDismissed(appKey, *parsed);
}

void Service::recordingStateChanged(const Notification &notification)
{
    const QVariant flag = notification.userInfo.value(QStringLiteral("isRecording"));
    // A missing or non-boolean flag counts as a stop and takes the cool-down path.
    const bool started = flag.metaType().id() == QMetaType::Bool && flag.toBool();
    if (started) {
        detectorLog(Log::Level::info, QStringLiteral("Recording started, stopping monitoring..."));
        m_service->stopMonitoring();
        return;
    }
    // The helper applies its own cool-down after a recording.
    if (m_helperOwnsDetection())
        return;
    const std::optional<MeetingDetectionConfigModel::DetectionConfig> config = m_service->globalDetectionConfig();
    const double cooldown = recordingStopCooldown(config);
    // Used for the log only. An unset dismiss cool-down shows here as its fallback 600, the other
    // two as "nil".
    const QString considered = config
            ? QStringLiteral("remote config: dismiss=%1s, recording_stop=%2, started=%3")
                      .arg(config->dismiss_cooldown.value_or(600))
                      .arg(detectorSeconds(config->recording_stop_cooldown), detectorSeconds(config->started_cooldown))
            : QStringLiteral("no remote config: dismiss=-1s, recording_stop=nil, started=nil");
    detectorLog(Log::Level::info, QStringLiteral("Recording stopped. Applying %1s cooldown and resuming detection. (%2)")
                                          .arg(cooldown)
                                          .arg(considered));
    // The cool-downs are set before monitoring resumes, so that the restarted detection already
    // finds them in place.
    m_service->addCooldownForAllApps(cooldown);
    m_service->startMonitoring();
}

} // namespace murvane::MeetingDetector
