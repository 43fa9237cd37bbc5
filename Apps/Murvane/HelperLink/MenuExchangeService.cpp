// The application's side of the helper link.
#include "Murvane/HelperLink/MenuExchangeService.h"
#include "Murvane/AppServices/RecordingPreferences.h"

#include "Murvane/AudioInput/AudioInput.h"
#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/HelperLink/MenuHelperManager.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/NotificationDefaults.h"

#include "Murvane/MeetingDetector/MeetingDetector.h"
#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneCore/AppFlavor.h"
#include "MurvaneCore/Bundle.h"
#include "MurvaneCore/DeepLinkRoutes.h"
#include "MurvaneFeatureFlags/ClientSettings.h"
#include "MurvaneFeatureFlags/ClientSettingsValues.h"
#include "MurvaneFeatureFlags/FeatureFlags.h"
#include "MurvaneLog/Log.h"
#include "MurvaneMeetingKit/Detection/HelperPolicies.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Json/IsoDate.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvanePlatform/Workspace/SessionEvents.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QDBusServiceWatcher>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

namespace murvane {

namespace {

// Filled by the first shared() call or by setShared(), and emptied by the destructor of the
// instance it points to.
MenuExchangeService *g_sharedMenuExchangeService = nullptr;

// Only a value stored as a real boolean counts. A missing entry, or one stored as text such as
// "true", gives the fallback instead of being converted.
bool exchangePreference(const char *key, bool fallback)
{
    const QVariant value = PreferencesStore::standard().value(QString::fromLatin1(key));
    return value.metaType().id() == QMetaType::Bool ? value.toBool() : fallback;
}

void setExchangePreference(const char *key, bool value)
{
    PreferencesStore::standard().setValue(QString::fromLatin1(key), value);
}

// Used for log metadata and journal lines, where a missing date still has to show as something:
// "nil".
QString exchangeIsoText(const std::optional<QDateTime> &date)
{
    return date ? date->toUTC().toString(Qt::ISODate) : QStringLiteral("nil");
}

constexpr const char *kMeetingDetectionKey = "meetings_meetingDetection";

} // namespace

// Each hook the caller left empty gets a default that asks the real application service.
// setOwnMonitoring and calendar get none here: refreshOwnership() skips its monitoring step
// without the first, and calendar() falls back on the shared service without the second.
MenuExchangeService::MenuExchangeService(const QString &groupId, Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_groupId(groupId)
    , m_exchange(groupId)
    , m_channel(groupId)
    , m_hooks(std::move(hooks))
{
    // Together with the check in eventFilter() this limits the publishing of the control's frame
    // during a drag to about once every 100 ms.
    m_recordControlMoves.setSingleShot(true);
    m_recordControlMoves.setInterval(100);
    connect(&m_recordControlMoves, &QTimer::timeout, this, &MenuExchangeService::publishRecordControlFrame);
    // Repeats every two seconds, but only while a helper card is known: checkHelperCard() itself
    // starts and stops this timer.
    m_helperCardCheck.setInterval(2000);
    connect(&m_helperCardCheck, &QTimer::timeout, this, &MenuExchangeService::checkHelperCard);
    const QString group = groupId;
    // The default holds its own copy of the group id, so calling it does not depend on this
    // object's members.
    if (!m_hooks.isHelperProcessRunning)
        m_hooks.isHelperProcessRunning = [group] { return MenuExchangeChannel::isRunning(group, ExchangeProgram::helper); };
    if (!m_hooks.isHelperStarting)
        m_hooks.isHelperStarting = [] { return MenuHelperManager::shared().isLaunchUnderWay(); };
    if (!m_hooks.relaunchStaleHelper) {
        m_hooks.relaunchStaleHelper = [](std::optional<QDateTime> heartbeat, std::function<void(QString)> journal) {
            MenuHelperManager::shared().relaunchStaleHelper(heartbeat, std::move(journal));
        };
    }
    if (!m_hooks.currentUserIsAdmin) {
        m_hooks.currentUserIsAdmin = [] {
            // hasShared() is asked first, so before the view model exists the role counts as not
            // staff and only the internal build flag can make the user an admin.
            const bool staff = GlobalViewModel::hasShared()
                               && GlobalViewModel::shared().currentUserRole(
                                       {Authorized::MurvaneProfile::Role::admin, Authorized::MurvaneProfile::Role::intern});
            return staff || FeatureFlags::isInternalBuild();
        };
    }
    if (!m_hooks.isAuthorized)
        m_hooks.isAuthorized = [] { return GlobalViewModel::hasShared() && GlobalViewModel::shared().isAuthorized(); };
    if (!m_hooks.isRecordingInProgress) {
        m_hooks.isRecordingInProgress
                = [] { return GlobalViewModel::hasShared() && GlobalViewModel::shared().isRecordingInProgress(); };
    }
    if (!m_hooks.detectionConfigData)
        m_hooks.detectionConfigData = [] { return ClientSettings::meetingDetectionConfigData(); };
    if (!m_hooks.updateVersion) {
        m_hooks.updateVersion = []() -> std::optional<QString> {
            if (const std::optional<ClientSettings::UpdateInfo> info = ClientSettings::updateInfo())
                return info->latestVersion.description();
            return std::nullopt;
        };
    }
    if (!m_hooks.currentInputDeviceUID) {
        m_hooks.currentInputDeviceUID = []() -> std::optional<QString> {
            if (std::optional<AudioInput> device = AudioInput::defaultInputDevice())
                return AudioInput::deviceUID(device->deviceID());
            return std::nullopt;
        };
    }
}

// The timer and the notification mirror are registered with objects that outlive this one, so they
// are withdrawn here. The shared pointer is cleared only when it means this instance; another one
// set in the meantime stays.
MenuExchangeService::~MenuExchangeService()
{
    if (m_aliveTimer)
        Scheduler::shared().cancel(*m_aliveTimer);
    if (g_sharedMenuExchangeService == this)
        g_sharedMenuExchangeService = nullptr;
    if (m_mirrorsNotificationDefaults)
        Notifications::Defaults::setExchangeMirror({});
}

// Creates the instance on first use, for the app group of the running flavor. Nothing here deletes
// it, so it lives until someone else does.
MenuExchangeService &MenuExchangeService::shared()
{
    if (!g_sharedMenuExchangeService)
        g_sharedMenuExchangeService = new MenuExchangeService(AppFlavor::current().appGroupIdentifier());
    return *g_sharedMenuExchangeService;
}

// Only the pointer changes hands: the previous instance is not deleted, and the new one still
// belongs to the caller. With null, the next shared() call creates a fresh instance.
void MenuExchangeService::setShared(MenuExchangeService *service)
{
    g_sharedMenuExchangeService = service;
}

// Runs once. It first settles who detects meetings, then writes a full starting state, then
// publishes the single values, and finally subscribes to the changes that keep them current.
// Values are published directly before their observers exist, because an observer reports only
// later changes.
void MenuExchangeService::start()
{
    if (m_started)
        return;
    m_started = true;
    m_exchange.setQuitCompletelyRequested(false);
    // Must come before the later adoptHelperToggles() call, which does nothing until the cached
    // ownership has been read here.
    refreshOwnership();

    // Scheduled and queued calls can arrive after this object is gone, so they hold this guarded
    // pointer and test it when they run.
    QPointer<MenuExchangeService> self(this);
    m_aliveTimer = Scheduler::shared().scheduleRepeating(30, [self] {
        if (self)
            self->aliveTick();
    }, this);

    // Right after a wake the helper's heartbeat reads old until it has beaten again: the watchdog
    // holds off, and the ownership is read again once the helper had time to come back.
    m_subscriptions.push_back(NotificationCenter::workspaceCenter().addObserver(
            WorkspaceNotification::didWake, nullptr, this, [self](const Notification &) {
                if (!self)
                    return;
                self->noteSystemWake();
                // The guard is tested again inside, since the object can be destroyed during the
                // 35 seconds.
                Scheduler::shared().schedule(35, [self] {
                    if (self)
                        self->refreshOwnership();
                }, self);
            }));

    // The helper's bus name stands for its process: a new owner is its launch.
    auto *helperWatcher
            = new QDBusServiceWatcher(MenuExchangeChannel::busName(m_groupId, ExchangeProgram::helper),
                                      QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForRegistration, this);
    // Only registrations are watched, so a helper that quits causes no call here; its absence is
    // noticed by the next ownership check, at the latest on the 30 second tick.
    connect(helperWatcher, &QDBusServiceWatcher::serviceRegistered, this, &MenuExchangeService::helperLaunched);
    // Coming to the front reads the ownership again.
    if (qApp)
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refreshOwnership();
        });

    // Wrapping the whole batch in update() sends one notice after all values are written, so the
    // helper does not read a half-filled state.
    update([this](AppGroupExchange &) { initialPublication(); });
    // The used-up automatic starts and the per-event overrides reach the helper through this
    // service from now on, announced as every other change is.
    m_mirrorsNotificationDefaults = true;
    // The callbacks may be called on any thread. invokeMethod runs the write directly on this
    // object's thread or queues it there, which is why the pointer is tested once more inside and
    // the list is captured by value.
    Notifications::Defaults::setExchangeMirror(
            {[self](const QStringList &ids) {
                 if (self)
                     QMetaObject::invokeMethod(self, [self, ids] {
                         if (self)
                             self->update([&ids](AppGroupExchange &exchange) { exchange.setAutorecordingEventIds(ids); });
                     });
             },
             [self](const QMap<QString, bool> &overrides) {
                 if (self)
                     QMetaObject::invokeMethod(self, [self, overrides] {
                         if (self)
                             self->update([&overrides](AppGroupExchange &exchange) {
                                 exchange.setAutoRecordOverrides(overrides);
                             });
                     });
             }});
    // initialPublication() has by now filled in the toggles that were not stored, so this pass
    // compares the preferences with a complete set.
    adoptHelperToggles();
    applyStatusItemSuppression();
    relaunchHelperIfStale();
    publishDetectionConfiguration();
    publishUpdateInformation();
    publishAudioTapPermission();
    publishCurrentInputDevice();
    // Whether the copilot lives in the island: the helper puts its reminders there too. (The
    // stored style, "notifications_copilotStyle": anything but "classic" is the island.)
    const bool notch = PreferencesStore::standard().value(QStringLiteral("notifications_copilotStyle")).toString()
            != QLatin1String("classic");
    update([notch](AppGroupExchange &exchange) { exchange.setNotchCopilot(notch); });
    publishCalendarBits();
    drainHelperDismissedEvents();
    checkSnoozeRequest();
    publishRecordControlFrame();

    // Each new load of next month's events, on the main thread.
    m_nextMonthSubscription = calendar().eventsOfNextMonth().observe(
            ObserverNotification::change, this,
            [self](const CalendarService::EventList &events, const CalendarService::EventList &) {
                // A change that carries no list leaves the last written snapshots in place.
                if (!self || !events)
                    return;
                self->writeEventSnapshots(self->buildEventSnapshots(*events));
                // The list just loaded is handed on. Callers that pass nothing let
                // publishCalendarBits() use today's events.
                self->publishCalendarBits(events);
            });

    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Shortens the plain subscriptions below. The wrapper tests the guarded pointer before each
    // reaction, and that is what lets the reactions capture this directly.
    const auto observe = [&](const QString &name, std::function<void()> reaction) {
        m_subscriptions.push_back(center.addObserver(name, nullptr, this, [self, reaction](const Notification &) {
            if (self)
                reaction();
        }));
    };
    // Calendar settings go into both the title bits and the snapshots, so both are built again.
    observe(QStringLiteral("calendarPreferencesChanged"), [this] {
        publishCalendarBits();
        rewriteEventSnapshots();
    });
    observe(CalendarService::didDismissEventNotification, [this] { rewriteEventSnapshots(); });
    // New client settings arrive on the thread that fetched them; the exchange is written here.
    m_subscriptions.push_back(
            center.addObserver(ClientSettings::didChangeNotification, nullptr, this, [self](const Notification &) {
                // Queued on the application object, so the writes happen on its thread. The
                // service may be gone by then, hence the test inside.
                QMetaObject::invokeMethod(
                        qApp,
                        [self] {
                            if (!self)
                                return;
                            self->publishDetectionConfiguration();
                            self->publishUpdateInformation();
                        },
                        Qt::QueuedConnection);
            }));
    observe(QStringLiteral("murvane_systemPermissionStateChanged"), [this] { publishAudioTapPermission(); });
    observe(QStringLiteral("loopbackAudioPreferencesChanged"), [this] {
        // Writing only on a change ends a possible circle. If the helper switches loopback on,
        // adoptHelperToggles() stores it and posts this very notification; the exchange already
        // holds true, so nothing is written and no notice goes back.
        if (m_exchange.setIfChanged(&AppGroupExchange::loopbackEnabled, &AppGroupExchange::setLoopbackEnabled,
                                    RecordingPreferences::enableLoopbackAudio().value()))
            m_channel.post(MenuExchangeNotification::bitsUpdated);
    });
    observe(QString::fromLatin1(audioInputChangedNotification), [this] { publishCurrentInputDevice(); });
    observe(QStringLiteral("meetingDetectionPreferencesChanged"), [this] {
        // As with loopback, a value that came from the helper is already in the exchange and
        // causes no notice in return.
        if (m_exchange.setIfChanged(&AppGroupExchange::detectionEnabled, &AppGroupExchange::setDetectionEnabled,
                                    exchangePreference(kMeetingDetectionKey, true)))
            m_channel.post(MenuExchangeNotification::bitsUpdated);
    });
    observe(QStringLiteral("notificationPreferencesChanged"), [this] { notificationPreferencesChanged(); });
    observe(Notifications::autoRecordingPreferencesChanged, [this] { autoRecordingPreferencesChanged(); });

    // The notice does not say what changed, so everything the helper can have written is looked
    // at: ownership and toggles, dismissed events, a snooze request, the copilot's screen and the
    // reminder card.
    m_observations.push_back(m_channel.observe(MenuExchangeNotification::bitsUpdated, [self] {
        if (!self)
            return;
        self->refreshOwnership();
        self->applyStatusItemSuppression();
        self->drainHelperDismissedEvents();
        self->checkSnoozeRequest();
        self->checkCopilotScreen();
        self->checkHelperCard();
    }));

    m_observations.push_back(m_channel.observe(MenuExchangeNotification::helperReminderShown, [self] {
        if (self)
            self->relayHelperReminderShown();
    }));
    m_observations.push_back(m_channel.observe(MenuExchangeNotification::helperReminderOutcome, [self] {
        if (self)
            self->relayHelperReminderOutcome();
    }));

    // Without a view model at this point, no account state is published or followed for the rest
    // of this object's life.
    if (GlobalViewModel::hasShared()) {
        GlobalViewModel &model = GlobalViewModel::shared();
        // Gathers up to three changes into one notice. Each signal runs the whole check, and
        // signals that change nothing stay silent.
        const auto publishAccount = [self] {
            if (!self)
                return;
            const bool admin = self->m_hooks.currentUserIsAdmin();
            const bool authorized = self->m_hooks.isAuthorized();
            const bool onboarding = GlobalViewModel::hasShared()
                                    && GlobalViewModel::shared().state() == GlobalViewModel::State::onboardng;
            bool changed = self->m_exchange.setIfChanged(&AppGroupExchange::isAdminUser,
                                                         &AppGroupExchange::setIsAdminUser, admin);
            // The compound assignment still calls setIfChanged() when changed is already true; a
            // short-circuiting "or" would skip the write.
            changed |= self->m_exchange.setIfChanged(&AppGroupExchange::onboardingInProgress,
                                                     &AppGroupExchange::setOnboardingInProgress, onboarding);
            if (self->m_exchange.setIfChanged(&AppGroupExchange::isAuthorized, &AppGroupExchange::setIsAuthorized,
                                              authorized)) {
                changed = true;
                // Signing out replaces the event snapshots with an empty list, so the previous
                // user's meetings do not remain in the exchange.
                if (!authorized)
                    self->writeEventSnapshots({});
            }
            if (changed)
                self->m_channel.post(MenuExchangeNotification::bitsUpdated);
        };
        connect(&model, &GlobalViewModel::authorizedViewModelChanged, this, publishAccount);
        connect(&model, &GlobalViewModel::isAuthorizedChanged, this, publishAccount);
        connect(&model, &GlobalViewModel::stateChanged, this, publishAccount);
        // The signals report only later changes, so the current account is published once by hand.
        publishAccount();
    }
}

// The tray item is decided at once and again 35 seconds later, because helperDetectionActive()
// weighs the process, a launch under way and the heartbeat, and these can change while the helper
// starts.
void MenuExchangeService::helperLaunched()
{
    applyStatusItemSuppression();
    QPointer<MenuExchangeService> self(this);
    Scheduler::shared().schedule(
            35,
            [self] {
                if (self)
                    self->applyStatusItemSuppression();
            },
            this);
}

// Withdraws what would make the helper believe the application is still running: the alive stamp,
// the control's frame and the recording state. The single notice at the end goes out after all of
// it is written. m_started stays set, so start() does not run again on this object.
void MenuExchangeService::stop()
{
    if (m_aliveTimer) {
        Scheduler::shared().cancel(*m_aliveTimer);
        m_aliveTimer.reset();
    }
    m_exchange.setMainAppAlive(std::nullopt);
    // Stopped before the frame is withdrawn; a pending timeout would otherwise publish it again.
    m_recordControlMoves.stop();
    m_exchange.setMainRecordControlFrame(std::nullopt);
    m_publishedRecordControlFrame.reset();
    m_helperCardCheck.stop();
    // The signal is sent only if a card was known, so listeners are not told of a change that did
    // not happen.
    if (m_helperCardFrame) {
        m_helperCardFrame.reset();
        Q_EMIT helperCardFrameChanged();
    }
    resetRecordingBits();
    m_channel.post(MenuExchangeNotification::bitsUpdated);
}

// Replaces the watched control; null ends the watching. It can be called before start(): the
// control is remembered, and start() publishes its frame. The window is watched as well, because
// moving a window sends no move event to the widgets inside it.
void MenuExchangeService::keepClearOf(QWidget *control)
{
    // The filters are removed before the members change, since afterwards the old widgets could no
    // longer be reached from here.
    for (QWidget *watched : {m_recordControl.data(), m_recordControlWindow.data()})
        if (watched)
            watched->removeEventFilter(this);
    m_recordControl = control;
    m_recordControlWindow = control ? control->window() : nullptr;
    // If the control is itself a window, both entries are the same widget; Qt keeps a single
    // filter per object, so its events still arrive once.
    for (QWidget *watched : {m_recordControl.data(), m_recordControlWindow.data()})
        if (watched)
            watched->installEventFilter(this);
    // Drops the link to the former control, so only the end of the current one leads to a
    // publication.
    disconnect(m_recordControlGone);
    // Once it has gone: while it is being destroyed it still counts as shown.
    if (control)
        m_recordControlGone = connect(control, &QObject::destroyed, this, [this] {
            QMetaObject::invokeMethod(this, &MenuExchangeService::publishRecordControlFrame, Qt::QueuedConnection);
        });
    publishRecordControlFrame();
}

void MenuExchangeService::publishRecordControlFrame()
{
    // The position is read fresh below, so a timeout still waiting would only repeat this work.
    m_recordControlMoves.stop();
    if (!m_started)
        return;
    // Stays empty when there is no control or it cannot be seen, and publishing the empty value
    // withdraws the earlier frame.
    std::optional<QRect> frame;
    QWidget *control = m_recordControl;
    // Qt still calls a widget visible while its window is minimized, so that state is tested
    // separately. The frame is stored in device pixels, the same unit checkHelperCard() expects of
    // the helper's card.
    if (control && control->isVisible() && !control->window()->isMinimized())
        frame = WindowAdditions::toDevicePixels(QRect(control->mapToGlobal(QPoint(0, 0)), control->size()));
    if (frame == m_publishedRecordControlFrame)
        return;
    m_publishedRecordControlFrame = frame;
    // Read when the helper places a card: no notice goes with it.
    m_exchange.setMainRecordControlFrame(frame);
}

// Only watches: the result comes from the base class, so no event is held back from the control or
// its window.
bool MenuExchangeService::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        // A running timer is left alone. Restarting it at each move would hold the frame back
        // until the drag paused; this way a one second drag publishes about ten times.
        if (!m_recordControlMoves.isActive())
            m_recordControlMoves.start();
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        // After the change has been applied (a hidden control is still visible while it hides).
        QMetaObject::invokeMethod(this, &MenuExchangeService::publishRecordControlFrame, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// Sends no notice itself. stop() posts one afterwards, and initialPublication() runs inside
// update(), which does.
void MenuExchangeService::resetRecordingBits()
{
    m_exchange.setRecordingState(MenuRecordingState::idle);
    m_exchange.setIsRecording(false);
    m_exchange.setRecordingStartedAt(std::nullopt);
    m_exchange.setRecordingPausedAccumulated(0);
    m_exchange.setStealthModeActive(false);
    m_exchange.setCopilotWindowAvailable(false);
}

// The notice goes out even if the body wrote the values already there, so code that wants silence
// on no change uses setIfChanged() instead. The body runs before this returns and may capture
// locals by reference.
void MenuExchangeService::update(const std::function<void(AppGroupExchange &)> &body)
{
    body(m_exchange);
    m_channel.post(MenuExchangeNotification::bitsUpdated);
}

// Expects to run inside update(), which posts the notice. Values this application decides are
// overwritten, requests left from an earlier run are cleared, and toggles the helper may have set
// are kept.
void MenuExchangeService::initialPublication()
{
    const QDateTime now = Clock::shared().now();
    m_exchange.setMainAppAlive(now);
    const bool notifications = Notifications::Defaults::notificationsEnabled();
    m_exchange.setNotificationsEnabled(notifications);
    // Event notifications count as on only when notifications as a whole are on too.
    m_exchange.setEventNotificationsEnabled(notifications && Notifications::Defaults::notificationsEvents());
    const Notifications::Defaults::Autorecording autorecording = Notifications::Defaults::Autorecording::stored();
    m_exchange.setAutoRecordingSnoozeDate(autorecording.snoozeDate);
    m_exchange.setIsCopilotVisible(false);

    // Automatic starts older than a week are forgotten.
    QStringList kept;
    for (const QString &entry : Notifications::Defaults::autorecordingEventIds()) {
        // An entry is an id, a bar and a time in seconds. Splitting at the last bar lets the id
        // contain bars itself: "a|b|1700000000" gives the time 1700000000.
        const qsizetype bar = entry.lastIndexOf(QLatin1Char('|'));
        bool ok = false;
        const qint64 seconds = bar < 0 ? 0 : entry.mid(bar + 1).toLongLong(&ok);
        // 604800 seconds are seven days. With now at 1700700000, an entry stamped 1700000000 is
        // 700000 seconds old and is dropped, while one stamped 1700100000 is 600000 old and stays.
        // Entries without a bar or a readable number are kept, as their age is unknown.
        if (bar >= 0 && ok && now.toSecsSinceEpoch() - seconds >= 604800)
            continue;
        kept.append(entry);
    }
    Notifications::Defaults::setAutorecordingEventIds(kept);
    Notifications::Defaults::trimAutorecordingEventIds();
    // Read back from the store instead of using kept, because the trim may have shortened the
    // list. It is written directly since the mirror is installed only after this method returns.
    m_exchange.setAutorecordingEventIds(Notifications::Defaults::autorecordingEventIds());

    m_exchange.setMainAppURLScheme(Bundle::urlScheme());
    m_exchange.setMainAppSource(AppSource::current().rawValue());
    resetRecordingBits();
    // Quit, stealth start and admin requests from an earlier run must not be carried out now. A
    // pending link or autostart is not cleared here and can still be picked up.
    m_exchange.setQuitCompletelyRequested(false);
    m_exchange.setPendingStealthStartAt(std::nullopt);
    m_exchange.setPendingAdminAction(std::nullopt);
    m_exchange.setQuitRequestedAt(std::nullopt);
    // The helper may have changed these: an existing value stays.
    if (!m_exchange.hasStoredDetectionEnabled())
        m_exchange.setDetectionEnabled(exchangePreference(kMeetingDetectionKey, true));
    if (!m_exchange.hasStoredAutoRecordingEnabled())
        m_exchange.setAutoRecordingEnabled(autorecording.enabled);
    if (!m_exchange.hasStoredLoopbackEnabled())
        m_exchange.setLoopbackEnabled(RecordingPreferences::enableLoopbackAudio().value());
}

// Besides renewing the alive stamp, this is the safety net for lost notices: dismissed events and
// snooze requests are picked up within 30 seconds even if no notice arrived.
void MenuExchangeService::aliveTick()
{
    update([](AppGroupExchange &exchange) { exchange.setMainAppAlive(Clock::shared().now()); });
    applyStatusItemSuppression();
    refreshOwnership();
    drainHelperDismissedEvents();
    checkSnoozeRequest();
    relaunchHelperIfStale();
}

bool MenuExchangeService::isHelperProcessRunning() const
{
    return m_hooks.isHelperProcessRunning();
}

// Answers whether the helper really does the detecting, not just whether it is assigned to.
// Ownership is required; after that a running process, a launch under way or a recent heartbeat is
// enough, tried in this order.
bool MenuExchangeService::helperDetectionActive()
{
    if (!m_exchange.helperOwnsDetection())
        return false;
    if (isHelperProcessRunning())
        return true;
    // A helper started a moment ago takes its bus name shortly and shows the tray item then: the
    // application's own item stays hidden meanwhile (shown, it flashed beside the helper's at
    // every start).
    if (m_hooks.isHelperStarting())
        return true;
    // Covers a helper whose bus name is briefly missing: its last heartbeat keeps it counted as
    // active for a while.
    return m_exchange.isHelperHeartbeatFresh(Clock::shared().now(), 90);
}

// A real change is announced to the helper and acted on here at once, without waiting for the next
// tick.
void MenuExchangeService::setHelperOwnsDetection(bool owns)
{
    if (m_exchange.helperOwnsDetection() == owns)
        return;
    m_exchange.setHelperOwnsDetection(owns);
    m_channel.post(MenuExchangeNotification::bitsUpdated);
    refreshOwnership();
}

// Called at start, on notices, on the tick, after a wake and when the application comes to the
// front, so it must be harmless to repeat.
void MenuExchangeService::refreshOwnership()
{
    // Must precede adoptHelperToggles(), which relies on this cached value.
    m_cachedHelperOwnsDetection = m_exchange.helperOwnsDetection();
    adoptHelperToggles();
    // Own monitoring is switched off whenever the helper is active or nobody is signed in. It is
    // switched on only outside a recording; during one the present state is left as it is, and a
    // later refresh, such as the 30 second tick, switches it on.
    if (m_hooks.setOwnMonitoring) {
        // Signed out there is no one to detect meetings for.
        if (helperDetectionActive() || !m_hooks.isAuthorized())
            m_hooks.setOwnMonitoring(false);
        else if (!m_hooks.isRecordingInProgress())
            m_hooks.setOwnMonitoring(true);
    }
    applyStatusItemSuppression();
}

// Reports the state on each call, changed or not, so the receiver has to cope with the same value
// many times over.
void MenuExchangeService::applyStatusItemSuppression()
{
    const bool active = helperDetectionActive();
    if (onStatusItemSuppressionChange)
        onStatusItemSuppressionChange(active);
}

// Copies the helper's toggles into this application's preferences, and only while the helper owns
// detection. Each one is stored and announced only if it differs, since the announcement runs
// observers that look at the exchange again.
void MenuExchangeService::adoptHelperToggles()
{
    if (!m_cachedHelperOwnsDetection)
        return;
    // All three are read before anything is stored: the notifications below can reach the
    // observers in start(), which write these same entries.
    const bool detection = m_exchange.detectionEnabled();
    const bool autoRecording = m_exchange.autoRecordingEnabled();
    const bool loopback = m_exchange.loopbackEnabled();
    NotificationCenter &center = NotificationCenter::defaultCenter();
    if (exchangePreference(kMeetingDetectionKey, true) != detection) {
        setExchangePreference(kMeetingDetectionKey, detection);
        MeetingDetector::notifyPreferencesChanged();
    }
    // The whole configuration is loaded, one field changed and the whole stored again, so the
    // snooze date in it survives.
    Notifications::Defaults::Autorecording configuration = Notifications::Defaults::Autorecording::stored();
    if (configuration.enabled != autoRecording) {
        configuration.enabled = autoRecording;
        Notifications::Defaults::Autorecording::store(configuration);
        Notifications::postAutoRecordingPreferencesChanged();
    }
    if (RecordingPreferences::enableLoopbackAudio().value() != loopback) {
        RecordingPreferences::enableLoopbackAudio().setValue(loopback);
        center.post(QStringLiteral("loopbackAudioPreferencesChanged"));
    }
}

// Brings the stored configuration in line with the client settings; if they no longer hold one,
// the stored copy is removed. A notice goes out only when something was written or removed.
void MenuExchangeService::publishDetectionConfiguration()
{
    const std::optional<QByteArray> payload = m_hooks.detectionConfigData();
    const std::optional<MenuDetectionConfigSnapshot> stored = m_exchange.readDetectionConfig();
    if (!payload) {
        if (!stored)
            return;
        m_exchange.removeDetectionConfig();
    } else {
        // Only the payload is compared, not the time stored beside it. Settings fetched again with
        // the same content therefore cause neither a write nor a notice.
        if (stored && stored->payload == *payload)
            return;
        m_exchange.writeDetectionConfig(MenuDetectionConfigSnapshot{*payload, Clock::shared().now()});
    }
    m_channel.post(MenuExchangeNotification::snapshotUpdated);
}

// The flag follows from the version: no version means no update needed, and the old version text
// is cleared along with it.
void MenuExchangeService::publishUpdateInformation()
{
    const std::optional<QString> version = m_hooks.updateVersion();
    const bool needed = version.has_value();
    if (m_exchange.updateNeeded() == needed && m_exchange.updateVersion() == version)
        return;
    m_exchange.setUpdateNeeded(needed);
    m_exchange.setUpdateVersion(version);
    m_channel.post(MenuExchangeNotification::bitsUpdated);
}

void MenuExchangeService::publishCurrentInputDevice()
{
    QPointer<MenuExchangeService> self(this);
    // The hook is copied, so the worker thread calls its own copy and does not reach into this
    // object.
    const auto lookup = m_hooks.currentInputDeviceUID;
    // The device is looked up on the audio queue, so a slow answer from the audio system does not
    // hold up the calling thread. The result goes back through the application object before the
    // exchange is touched.
    AudioInput::halQueue().start([self, lookup] {
        const std::optional<QString> uid = lookup();
        QMetaObject::invokeMethod(
                qApp,
                [self, uid] {
                    if (self)
                        self->update([uid](AppGroupExchange &exchange) { exchange.setCurrentInputDeviceUID(uid); });
                },
                Qt::QueuedConnection);
    });
}

// A granted permission wins. Without it the state is denied only if a first attempt has been made;
// before that it is undetermined, which keeps "never asked" apart from "refused".
void MenuExchangeService::publishAudioTapPermission()
{
    MenuPermissionState state = MenuPermissionState::undetermined;
    if (RecordingPreferences::systemAudioTapPermission().value())
        state = MenuPermissionState::granted;
    else if (RecordingPreferences::systemAudioPermissionFirstAttemptOccurred().value())
        state = MenuPermissionState::denied;
    if (m_exchange.audioTapPermission() != state) {
        m_exchange.setAudioTapPermission(state);
        m_channel.post(MenuExchangeNotification::bitsUpdated);
    }
}

// Turning notifications off as a whole also publishes event notifications as off, while the user's
// own choice for events stays in the preferences.
void MenuExchangeService::notificationPreferencesChanged()
{
    const bool notifications = Notifications::Defaults::notificationsEnabled();
    const bool events = notifications && Notifications::Defaults::notificationsEvents();
    update([&](AppGroupExchange &exchange) {
        exchange.setNotificationsEnabled(notifications);
        exchange.setEventNotificationsEnabled(events);
    });
}

// Both values are always compared and written as needed, and one notice covers them. Values that
// adoptHelperToggles() took from the exchange match already and cause none.
void MenuExchangeService::autoRecordingPreferencesChanged()
{
    const Notifications::Defaults::Autorecording configuration = Notifications::Defaults::Autorecording::stored();
    bool changed = m_exchange.setIfChanged(&AppGroupExchange::autoRecordingSnoozeDate,
                                           &AppGroupExchange::setAutoRecordingSnoozeDate, configuration.snoozeDate);
    changed |= m_exchange.setIfChanged(&AppGroupExchange::autoRecordingEnabled,
                                       &AppGroupExchange::setAutoRecordingEnabled, configuration.enabled);
    if (changed)
        m_channel.post(MenuExchangeNotification::bitsUpdated);
}

// The start time belongs to a whole recording, not to each stretch of it. Recording from 10:00,
// interrupted at 10:05 and resumed at 10:06, it is still published as started at 10:00. Only idle
// or failed ends it, and the next recording gets a new time.
void MenuExchangeService::publishRecordingState(RecordingState state, bool stealth)
{
    MenuRecordingState menuState = MenuRecordingState::idle;
    switch (state) {
    case RecordingState::recording:
        if (!m_recordingEpoch)
            m_recordingEpoch = Clock::shared().now();
        menuState = MenuRecordingState::recording;
        break;
    case RecordingState::interrupted: menuState = MenuRecordingState::interrupted; break;
    // A failed recording is published as idle, because menuState keeps its first value; the helper
    // is not told of the failure here.
    case RecordingState::idle:
    case RecordingState::failed: m_recordingEpoch.reset(); break;
    }
    const std::optional<QDateTime> epoch = m_recordingEpoch;
    update([&](AppGroupExchange &exchange) {
        exchange.setRecordingState(menuState);
        exchange.setStealthModeActive(stealth);
        // An interruption matches neither branch, so the start time and the paused total stay as
        // they are for the resumed recording.
        if (menuState == MenuRecordingState::recording) {
            exchange.setRecordingStartedAt(epoch);
        } else if (menuState == MenuRecordingState::idle) {
            exchange.setRecordingStartedAt(std::nullopt);
            exchange.setRecordingPausedAccumulated(0);
        }
    });
}

// Written without a notice. The flag stays in the exchange until the next start() takes it back.
void MenuExchangeService::requestQuitCompletely()
{
    m_exchange.setQuitCompletelyRequested(true);
}

// ---- Helper requests ---------------------------------------------------------------------------

bool MenuExchangeService::isFreshRequest(const QDateTime &at, const QDateTime &now)
{
    // Accepts an age from -1 up to, but not including, 15 seconds. A request stamped 10:00:00
    // passes at 10:00:14.9 and fails at 10:00:15; a stamp up to one second ahead of now still
    // passes.
    const double age = at.msecsTo(now) / 1000.0;
    return age < 15 && age >= -1;
}

// Reads and removes the entry in a single transaction, so a request is handed out once even if two
// callers ask. The result is an invalid value when the store or the entry is missing.
QVariant MenuExchangeService::takeValue(AppGroupExchange::Key key)
{
    QVariant taken;
    if (PreferencesStore *suite = m_exchange.defaults()) {
        const QString name = rawValue(key);
        suite->transaction([&](QVariantMap &values) { taken = values.take(name); });
    }
    return taken;
}

namespace {
// A value of another type counts as no request, even if it could be converted. By then takeValue()
// has already removed it.
std::optional<QDateTime> exchangeTakenDate(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QDateTime && value.toDateTime().isValid())
        return value.toDateTime().toUTC();
    return std::nullopt;
}
std::optional<QString> exchangeTakenText(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QString)
        return value.toString();
    return std::nullopt;
}
} // namespace

// The request is taken before its age is checked, so a stale one is gone too and cannot start a
// recording later.
void MenuExchangeService::drainPendingStealthStart(const std::function<void()> &handler)
{
    const std::optional<QDateTime> at = exchangeTakenDate(takeValue(AppGroupExchange::Key::pendingStealthStartAt));
    if (!at)
        return;
    if (isFreshRequest(*at, Clock::shared().now()))
        handler();
    else
        Log::info(Log::message("Dropped a stale stealth start requested at ", exchangeIsoText(at)),
                  {.domain = Log::Domain::menuBar});
}

// Unlike the other requests, this one is not taken up front. It stays until the handler accepts
// it, so a refused start is offered again at the next call until it expires.
void MenuExchangeService::drainPendingAutostart(const std::function<bool(QString)> &handler)
{
    const QDateTime now = Clock::shared().now();
    if (m_exchange.isPendingAutostartExpired(now)) {
        m_exchange.clearPendingAutostart();
        return;
    }
    // The handler may lead back into this method while the request is still stored; without the
    // flag the same start would be handed out again.
    if (m_autostartDrainInFlight)
        return;
    const std::optional<QString> id = m_exchange.activePendingAutostartEventId(now);
    if (!id)
        return;
    m_autostartDrainInFlight = true;
    const bool accepted = handler(*id);
    // The id is named so that the clearing applies to the start just accepted, not to whichever
    // request is stored now.
    if (accepted)
        m_exchange.clearPendingAutostart(*id);
    m_autostartDrainInFlight = false;
}

void MenuExchangeService::clearPendingAutostart(const QString &matching)
{
    m_exchange.clearPendingAutostart(matching);
}

// The request is used up by asking, fresh or not: a second call returns false unless a new request
// has been stored.
bool MenuExchangeService::consumeQuitRequest()
{
    const std::optional<QDateTime> at = exchangeTakenDate(takeValue(AppGroupExchange::Key::quitRequestedAt));
    return at && isFreshRequest(*at, Clock::shared().now());
}

std::optional<QUrl> MenuExchangeService::consumePendingDeeplink()
{
    const std::optional<QString> text = exchangeTakenText(takeValue(AppGroupExchange::Key::pendingDeeplink));
    if (!text)
        return std::nullopt;
    // The helper keeps what follows "://": the link is this program's own scheme and that text.
    const QUrl url(Bundle::urlScheme() + QStringLiteral("://") + *text, QUrl::StrictMode);
    // The text comes from another process, so the finished link must parse strictly, keep this
    // program's scheme and match a known route. QUrl gives schemes in lower case, so the bundle's
    // scheme has to be lower case for the comparison to hold. The log line leaves the link out.
    if (!url.isValid() || url.scheme() != Bundle::urlScheme() || !AppURLs::parseDeeplink(url)) {
        Log::warning(Log::message("Dropped a pending link that is not one of this program's own"),
                     {.domain = Log::Domain::menuBar});
        return std::nullopt;
    }
    return url;
}

// The action is removed before any check, so a refused one is not tried again. The user's role is
// asked at the moment of execution and not taken from the exchange, where the helper could hold an
// outdated answer.
void MenuExchangeService::drainPendingAdminAction(const std::function<void(AdminMenuAction)> &handler)
{
    const std::optional<QString> raw = exchangeTakenText(takeValue(AppGroupExchange::Key::pendingAdminAction));
    if (!raw)
        return;
    // A name this program does not know is dropped without a log line.
    const std::optional<AdminMenuAction> action = fromRaw<AdminMenuAction>(*raw);
    if (!action)
        return;
    if (!m_hooks.currentUserIsAdmin()) {
        Log::warning(Log::message("Dropped admin action ", *raw, " — not an admin user"),
                     {.domain = Log::Domain::menuBar});
        return;
    }
    handler(*action);
}

void MenuExchangeService::requestGatingReset()
{
    m_exchange.setGatingResetRequestedAt(Clock::shared().now());
}

// A request can lengthen the quiet time but not shorten it. If quiet is stored until 10:10, asking
// for 60 seconds at 10:05 gives 10:06, and 10:10 stays.
void MenuExchangeService::requestDetectionQuiet(double seconds)
{
    const QDateTime until = Clock::shared().now().addMSecs(qint64(seconds * 1000));
    const std::optional<QDateTime> stored = m_exchange.detectionQuietRequestedUntil();
    if (stored && *stored > until)
        return;
    m_exchange.setDetectionQuietRequestedUntil(until);
}

void MenuExchangeService::setCopilotScreen(const std::optional<QString> &screenId,
                                           const std::function<void()> &completion)
{
    update([&](AppGroupExchange &exchange) { exchange.setCopilotScreenID(screenId); });
    // Remembering the application's own choice keeps checkCopilotScreen() from reporting it as a
    // change made by the helper.
    m_lastCopilotScreenID = screenId;
    if (completion)
        completion();
}

// A frame counts only while the helper's process runs, since one that ended abruptly can leave its
// last frame behind. That is also why the timer keeps asking: such an end brings no notice.
void MenuExchangeService::checkHelperCard()
{
    std::optional<QRect> frame;
    if (isHelperProcessRunning()) {
        if (const std::optional<QRect> device = m_exchange.reminderCardFrame())
            frame = WindowAdditions::fromDevicePixels(*device);
    }
    // A running timer is not started again, because that would reset its interval and frequent
    // notices could keep putting the check off.
    if (frame && !m_helperCardCheck.isActive())
        m_helperCardCheck.start();
    else if (!frame)
        m_helperCardCheck.stop();
    if (frame == m_helperCardFrame)
        return;
    m_helperCardFrame = frame;
    Q_EMIT helperCardFrameChanged();
}

// Reports a screen only when it differs from the last one seen or set here, as the notice that
// leads here may be about something else.
void MenuExchangeService::checkCopilotScreen()
{
    const std::optional<QString> screen = m_exchange.copilotScreenID();
    if (screen == m_lastCopilotScreenID)
        return;
    m_lastCopilotScreenID = screen;
    if (onCopilotScreenChanged)
        onCopilotScreenChanged();
}

void MenuExchangeService::drainHelperDismissedEvents()
{
    QStringList ids;
    if (PreferencesStore *suite = m_exchange.defaults()) {
        const QString name = rawValue(AppGroupExchange::Key::helperDismissedEventIds);
        // The list is taken out in one transaction, so an id the helper adds meanwhile is either
        // in this list or left for the next drain. Entries that are not text are skipped.
        suite->transaction([&](QVariantMap &values) {
            const QVariant stored = values.take(name);
            for (const QVariant &entry : stored.toList()) {
                if (entry.metaType().id() == QMetaType::QString)
                    ids.append(entry.toString());
            }
        });
    }
    if (ids.isEmpty())
        return;
    // The events are dismissed after the transaction has ended, so calendar code does not run
    // inside it. The snapshots are then rewritten once for all ids.
    for (const QString &id : std::as_const(ids))
        calendar().dismissEvent(id);
    rewriteEventSnapshots();
}

void MenuExchangeService::checkSnoozeRequest()
{
    const std::optional<HelperSnoozeRequest> request = m_exchange.helperSnoozeRequest();
    if (!request)
        return;
    const QDateTime now = Clock::shared().now();
    // A request without an end time only clears the snooze. One with dropFirst and a future end
    // clears the old snooze and then sets the new one.
    if (request->dropFirst || !request->until)
        Notifications::Defaults::clearAutoRecordingSnooze();
    // The store wants a duration, so the end time is turned into seconds from now: at 10:00 a
    // request until 12:00 gives 7200. An end already past sets nothing, but the request is still
    // cleared below.
    if (request->until && *request->until > now)
        Notifications::Defaults::snoozeAutoRecording(now.msecsTo(*request->until) / 1000.0);
    const std::optional<QDateTime> snooze = Notifications::Defaults::Autorecording::stored().snoozeDate;
    // The resulting date is written before the request is cleared, so the helper does not find a
    // moment with neither of them.
    m_exchange.setIfChanged(&AppGroupExchange::autoRecordingSnoozeDate, &AppGroupExchange::setAutoRecordingSnoozeDate,
                            snooze);
    m_exchange.clearHelperSnoozeRequest(*request);
    m_channel.post(MenuExchangeNotification::bitsUpdated);
}

// ---- Reminder relay ----------------------------------------------------------------------------

namespace {
// Common part of the shown and outcome events. Without a record the feature falls back to meeting
// detection and the metadata leaves out the kind, so the missing detail can be seen in the data.
analytics::AppReminder exchangeReminderEvent(const QString &info, Version version,
                                             const std::optional<MenuHelperReminderRecord> &record)
{
    analytics::AppReminder input{.meta = analytics::Meta{info, version}};
    const bool event = record && record->kind == MenuHelperReminderRecord::Kind::event;
    input.feature = event ? analytics::AppFeature::autorecording : analytics::AppFeature::meeting_detection;
    input.deeplinkAnalytics = analytics::DeeplinkAnalytics{analytics::Placement::reminder, std::nullopt,
                                                           record ? record->detectedAppKey : std::nullopt};
    input.metadata = record ? QStringLiteral("source=menu_helper/kind=") + (event ? QStringLiteral("event") : QStringLiteral("detection"))
                            : QStringLiteral("source=menu_helper");
    return input;
}
} // namespace

void MenuExchangeService::relayHelperReminderShown()
{
    const std::optional<MenuHelperReminderRecord> record = m_exchange.lastHelperReminder();
    // The same record is relayed once, however many notices arrive. A notice without a record is
    // still counted, but there is nothing to compare, so repeats of it are not filtered out.
    if (record) {
        if (m_lastRelayedHelperReminder == record)
            return;
        m_lastRelayedHelperReminder = record;
    }
    analytics::AppReminder input = exchangeReminderEvent(QStringLiteral("Show Meeting Reminder"), Version(3, 0, 0), record);
    input.action = analytics::UserAction::finish;
    AnalyticsTracker::trackEvent(AnalyticsEvent::appReminder(input));
}

void MenuExchangeService::relayHelperReminderOutcome()
{
    const std::optional<MenuHelperReminderRecord> record = m_exchange.lastHelperReminderOutcome();
    // Without a recorded outcome there is nothing to report, unlike a shown reminder, which is
    // counted even without a record.
    if (!record || !record->outcome || m_lastRelayedHelperOutcome == record)
        return;
    m_lastRelayedHelperOutcome = record;
    QString info;
    analytics::UserAction action = analytics::UserAction::close;
    // Each outcome sets its own text, and the action where it is not a plain close. A new outcome
    // needs a case here, or it would go out as a close with an empty text.
    switch (*record->outcome) {
    case MenuHelperReminderRecord::Outcome::closed: info = QStringLiteral("Close Reminder"); break;
    case MenuHelperReminderRecord::Outcome::expired:
        info = QStringLiteral("Auto Dismiss Reminder");
        action = analytics::UserAction::dismiss;
        break;
    case MenuHelperReminderRecord::Outcome::snoozed2h:
        info = QStringLiteral("Snooze Reminder");
        action = analytics::UserAction::snooze_2h;
        break;
    case MenuHelperReminderRecord::Outcome::snoozedRestOfDay:
        info = QStringLiteral("Snooze Rest Of Day");
        action = analytics::UserAction::snooze;
        break;
    }
    analytics::AppReminder input = exchangeReminderEvent(info, Version(3, 5, 2), record);
    input.placement = analytics::Placement::reminder;
    input.action = action;
    AnalyticsTracker::trackEvent(AnalyticsEvent::appReminder(input));
}

// ---- Watchdog ----------------------------------------------------------------------------------

void MenuExchangeService::noteSystemWake()
{
    // relaunchHelperIfStale() reads this to leave a running helper alone for the first 90 seconds
    // after a wake.
    m_lastWakeAt = Clock::shared().now();
}

// Gives the later of two heartbeats read from files, or the only one there is. The watchdog uses
// it to check on the value it gets from latestHelperHeartbeat().
std::optional<QDateTime> MenuExchangeService::newestDiskHeartbeat() const
{
    std::optional<QDateTime> suiteFile = m_exchange.helperHeartbeatFromSuiteFile();
    std::optional<QDateTime> marker = m_exchange.helperHeartbeatFileDate();
    if (suiteFile && marker)
        return std::max(*suiteFile, *marker);
    return suiteFile ? suiteFile : marker;
}

void MenuExchangeService::appendJournal(const QString &line)
{
    m_exchange.appendWatchdogDecision(line, Clock::shared().now());
}

// Decides in steps whether the helper needs a new start. No process means yes, at once. A running
// one is left alone shortly after a wake, with a heartbeat up to two minutes old, or when the
// files show a recent heartbeat. Only a process that looks silent from every side is handed to the
// relaunch hook.
void MenuExchangeService::relaunchHelperIfStale()
{
    if (!m_exchange.helperOwnsDetection())
        return;
    QPointer<MenuExchangeService> self(this);
    // The hook receives this function and may call it later, so it tests the guarded pointer
    // instead of relying on this object.
    const auto journal = [self](const QString &line) {
        if (self)
            self->appendJournal(line);
    };
    const QDateTime now = Clock::shared().now();
    if (!isHelperProcessRunning()) {
        m_hooks.relaunchStaleHelper(m_exchange.latestHelperHeartbeat(now), journal);
        return;
    }
    // Heartbeats stop during sleep, so an old one proves nothing in the first 90 seconds after a
    // wake.
    if (m_lastWakeAt && m_lastWakeAt->msecsTo(now) < 90000)
        return;
    const std::optional<QDateTime> heartbeat = m_exchange.latestHelperHeartbeat(now);
    if (heartbeat && heartbeat->msecsTo(now) <= 120000)
        return;
    const std::optional<QDateTime> disk = newestDiskHeartbeat();
    // A file heartbeat 30 seconds old is fresh and one 121 seconds old is not. One more than a
    // second ahead of now is not believed either.
    const bool diskFresh = disk && disk->msecsTo(now) <= 120000 && disk->msecsTo(now) >= -1000;
    // The process is asked for again, since it may have ended since the first check; in that case
    // a fresh file must not prevent the relaunch.
    if (diskFresh && isHelperProcessRunning()) {
        // The divergence is logged and journaled at most once in ten minutes. The helper is left
        // running whether or not a report is made.
        if (m_lastStaleReadReport && m_lastStaleReadReport->msecsTo(now) <= 600000)
            return;
        m_lastStaleReadReport = now;
        Log::warning(Log::message("MenuExchangeService: heartbeat cache divergence — suite read stale, file fresh; "
                                  "helper is alive, no action"),
                     {.domain = Log::Domain::menuBar,
                      .submit = Log::Submission::withIds({QStringLiteral("helper-heartbeat-cache-divergence")}),
                      .configure = [&](Log::Event &event) {
                          event.metadata.set(QStringLiteral("Cached Read"), exchangeIsoText(heartbeat));
                          event.metadata.set(QStringLiteral("Disk Read"), exchangeIsoText(disk));
                      }});
        appendJournal(QStringLiteral("cache divergence: cached=") + exchangeIsoText(heartbeat)
                      + QStringLiteral(" disk=") + exchangeIsoText(disk) + QStringLiteral(" — no action"));
        return;
    }
    const std::optional<QString> reason = m_exchange.helperExitReason();
    // An empty reason is treated like a missing one, so the log does not end in a blank.
    const QString reasonText = reason && !reason->isEmpty() ? *reason : QStringLiteral("not recorded for the current run");
    const QStringList history = m_exchange.helperExitHistory();
    const std::optional<QDateTime> exitAt = m_exchange.helperExitAt();
    Log::warning(Log::message("MenuHelperManager: helper gone — last exit reason: ", reasonText),
                 {.domain = Log::Domain::menuBar, .configure = [&](Log::Event &event) {
                      event.metadata.set(QStringLiteral("Exit Reason"), reasonText);
                      event.metadata.set(QStringLiteral("Exit At"), exchangeIsoText(exitAt));
                      event.metadata.set(QStringLiteral("Exit History"),
                                            history.isEmpty() ? QStringLiteral("empty") : history.join(QStringLiteral(" | ")));
                      event.metadata.set(QStringLiteral("Heartbeat"), exchangeIsoText(heartbeat));
                  }});
    // The hook gets the later of the two heartbeats, so it judges by the latest sign of life even
    // when both are old.
    std::optional<QDateTime> newest = heartbeat;
    if (disk && (!newest || *disk > *newest))
        newest = disk;
    m_hooks.relaunchStaleHelper(newest, journal);
}

// ---- Calendar ----------------------------------------------------------------------------------

CalendarService &MenuExchangeService::calendar()
{
    // Resolved on first use and kept, so the calendar hook is asked only once. The pointer does
    // not own the service.
    if (!m_calendar)
        m_calendar = m_hooks.calendar ? &m_hooks.calendar() : &CalendarService::shared();
    return *m_calendar;
}

void MenuExchangeService::publishCalendarBits(const std::optional<QList<HelperCalendarEvent>> &events)
{
    CalendarService &source = calendar();
    // Without a list from the caller, today's events are used, and an empty list if those have not
    // loaded yet.
    const QList<HelperCalendarEvent> considered
            = events ? *events : source.eventsOfToday().value().value_or(QList<HelperCalendarEvent>());
    const HelperCalendar::CalendarBits bits
            = HelperCalendar::calendarBits(source.settings(), considered, Clock::shared().now());
    update([&](AppGroupExchange &exchange) {
        exchange.setCalendarAlwaysShown(bits.calendarAlwaysShown);
        exchange.setHadEventsToday(bits.hadEventsToday);
        exchange.setCalendarTitleLeadMinutes(bits.calendarTitleLeadMinutes);
        exchange.setCalendarEventRange(bits.calendarEventRange);
        exchange.setShowAllDayEvents(bits.showAllDayEvents);
        exchange.setCalendarDisplayMode(bits.calendarDisplayMode);
        exchange.setCalendarTitleSuppressed(bits.calendarTitleSuppressed);
    });
}

// Events the user dismissed are left out before the snapshots are built, so the helper does not
// offer them again.
QList<MenuEventSnapshot> MenuExchangeService::buildEventSnapshots(const QList<HelperCalendarEvent> &events)
{
    const CalendarService &source = calendar();
    QList<HelperCalendarEvent> shown;
    for (const HelperCalendarEvent &event : events) {
        if (!source.dismissedEvents().contains(event))
            shown.append(event);
    }
    return HelperCalendar::buildEventSnapshots(shown, source.settings(), Clock::shared().now());
}

void MenuExchangeService::rewriteEventSnapshots()
{
    // While next month's events have not loaded, nothing is written and the earlier snapshots
    // stay.
    if (const CalendarService::EventList events = calendar().eventsOfNextMonth().value())
        writeEventSnapshots(buildEventSnapshots(*events));
}

void MenuExchangeService::writeEventSnapshots(const QList<MenuEventSnapshot> &events)
{
    // The observers above often lead here with nothing new, and an equal list is neither written
    // nor announced. Before the first write m_lastWrittenEvents holds no list at all, which
    // differs from an empty one, so even an empty first list is written and replaces what an
    // earlier run left.
    if (m_lastWrittenEvents && *m_lastWrittenEvents == events)
        return;
    m_lastWrittenEvents = events;
    m_exchange.writeEventsSnapshot(events);
    m_channel.post(MenuExchangeNotification::snapshotUpdated);
}

} // namespace murvane
