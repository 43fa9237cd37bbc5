// The exchange between the main application and the menu-bar helper: a shared preferences suite
// and a shared folder of files, both named by the app-group identifier.
#pragma once

#include "MurvaneMeetingKit/ExchangeRecords.h"
#include "MurvanePlatform/Json/EnumTable.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QDateTime>
#include <QMap>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>

namespace murvane {

// The helper's request to the main application to snooze automatic recording (or, without end,
// to stop snoozing).
struct HelperSnoozeRequest
{
    std::optional<QDateTime> until;
    QDateTime requestedAt;
    bool dropFirst = false;

    bool operator==(const HelperSnoozeRequest &) const = default;
};

// A thin view over the app group's shared suite and container folder. Holds no state of its own:
// every read goes to the suite or the disk, every write straight to them, so any number of
// instances in any number of processes see the same data.
//
// On Linux the container is "$XDG_STATE_HOME/murvane/app-groups/<group>/" (folder 0700, files
// 0600) and the suite is the preferences file "<container>/Preferences/<group>.json", shared by
// every instance of the process. Plain writes return at once and reach the disk from a writer
// thread; the compound operations below are transactions under the suite's lock, atomic across
// processes.
class AppGroupExchange
{
public:
    enum class Key {
        isRecording,
        recordingState,
        recordingStartedAt,
        recordingPausedAccumulated,
        stealthModeActive,
        loopbackEnabled,
        currentInputDeviceUID,
        audioTapPermission,
        detectionEnabled,
        autoRecordingEnabled,
        helperOwnsDetection,
        autoRecordingSnoozeDate,
        autorecordingEventIds,
        autoRecordOverrides,
        isAuthorized,
        gatingResetRequestedAt,
        detectionQuietRequestedUntil,
        notificationsEnabled,
        eventNotificationsEnabled,
        notifiedEventIds,
        helperDismissedEventIds,
        lastHelperReminder,
        lastHelperReminderOutcome,
        reminderCountDate,
        reminderCountToday,
        consecutiveCloseCount,
        reminderBackoffUntil,
        helperHeartbeat,
        helperExitReason,
        helperExitAt,
        helperExitHistory,
        watchdogDecisionHistory,
        mainAppAlive,
        quitCompletelyRequested,
        quitRequestedAt,
        mainAppURLScheme,
        mainAppSource,
        onboardingInProgress,
        calendarAlwaysShown,
        calendarTitleLeadMinutes,
        hadEventsToday,
        calendarEventRange,
        calendarDisplayMode,
        calendarTitleSuppressed,
        showAllDayEvents,
        isCopilotVisible,
        copilotWindowAvailable,
        notchCopilot,
        notchIslandHidden,
        copilotScreenID,
        mainRecordControlFrame,
        reminderCardFrame,
        updateNeeded,
        updateVersion,
        isAdminUser,
        pendingDeeplink,
        pendingStealthStartAt,
        pendingAdminAction,
        pendingAutostartEventId,
        pendingAutostartEventStart,
        pendingAutostartEventEnd,
        helperSnoozeRequestedAt,
        helperSnoozeRequestUntil,
        helperSnoozeDropFirst
    };

    enum class ExchangeFile { eventsSnapshot, detectionConfig };

    // Where the suite and the container live; made by the group constructor, or by tests.
    struct Locations
    {
        std::shared_ptr<PreferencesStore> defaults;
        std::optional<QString> containerURL;
        std::optional<QString> suitePlistURL;
    };

    explicit AppGroupExchange(const QString &appGroupId);
    explicit AppGroupExchange(Locations locations);

    // The container folder of a group; nothing for an identifier that is not one plain file name
    // or when the user has no home.
    static std::optional<QString> containerPath(const QString &appGroupId);
    // The shared suite of this process for a group (made on first use, on the calling thread, which
    // should be the main thread so that changes from other processes are reported).
    static std::shared_ptr<PreferencesStore> sharedSuite(const QString &appGroupId);
    // The group's suite when this process has one open (the notification channel uses it to order
    // its posts after pending writes and to re-read before handlers run).
    static std::shared_ptr<PreferencesStore> openSuite(const QString &appGroupId);

    PreferencesStore *defaults() const { return m_defaults.get(); }
    const std::optional<QString> &containerURL() const { return m_containerURL; }
    const std::optional<QString> &suitePlistURL() const { return m_suitePlistURL; }

    // ---- One property per key ----------------------------------------------------------------
    bool isRecording() const;
    void setIsRecording(bool value);
    MenuRecordingState recordingState() const;
    void setRecordingState(MenuRecordingState value);
    std::optional<QDateTime> recordingStartedAt() const;
    void setRecordingStartedAt(const std::optional<QDateTime> &value);
    double recordingPausedAccumulated() const;
    void setRecordingPausedAccumulated(double value);
    bool stealthModeActive() const;
    void setStealthModeActive(bool value);
    bool loopbackEnabled() const;
    void setLoopbackEnabled(bool value);
    std::optional<QString> currentInputDeviceUID() const;
    void setCurrentInputDeviceUID(const std::optional<QString> &value);
    std::optional<MenuPermissionState> audioTapPermission() const;
    void setAudioTapPermission(const std::optional<MenuPermissionState> &value);
    bool detectionEnabled() const;
    void setDetectionEnabled(bool value);
    bool autoRecordingEnabled() const;
    void setAutoRecordingEnabled(bool value);
    bool helperOwnsDetection() const;
    void setHelperOwnsDetection(bool value);
    std::optional<QDateTime> autoRecordingSnoozeDate() const;
    void setAutoRecordingSnoozeDate(const std::optional<QDateTime> &value);
    QStringList autorecordingEventIds() const;
    void setAutorecordingEventIds(const QStringList &value);
    QMap<QString, bool> autoRecordOverrides() const;
    void setAutoRecordOverrides(const QMap<QString, bool> &value);
    bool isAuthorized() const;
    void setIsAuthorized(bool value);
    std::optional<QDateTime> gatingResetRequestedAt() const;
    void setGatingResetRequestedAt(const std::optional<QDateTime> &value);
    std::optional<QDateTime> detectionQuietRequestedUntil() const;
    void setDetectionQuietRequestedUntil(const std::optional<QDateTime> &value);
    bool notificationsEnabled() const;
    void setNotificationsEnabled(bool value);
    bool eventNotificationsEnabled() const;
    void setEventNotificationsEnabled(bool value);
    QStringList notifiedEventIds() const;
    void setNotifiedEventIds(const QStringList &value);
    QStringList helperDismissedEventIds() const;
    void setHelperDismissedEventIds(const QStringList &value);
    std::optional<MenuHelperReminderRecord> lastHelperReminder() const;
    void setLastHelperReminder(const std::optional<MenuHelperReminderRecord> &value);
    std::optional<MenuHelperReminderRecord> lastHelperReminderOutcome() const;
    void setLastHelperReminderOutcome(const std::optional<MenuHelperReminderRecord> &value);
    std::optional<QDateTime> reminderCountDate() const;
    void setReminderCountDate(const std::optional<QDateTime> &value);
    qint64 reminderCountToday() const;
    void setReminderCountToday(qint64 value);
    qint64 consecutiveCloseCount() const;
    void setConsecutiveCloseCount(qint64 value);
    std::optional<QDateTime> reminderBackoffUntil() const;
    void setReminderBackoffUntil(const std::optional<QDateTime> &value);
    std::optional<QDateTime> helperHeartbeat() const;
    void setHelperHeartbeat(const std::optional<QDateTime> &value);
    std::optional<QString> helperExitReason() const;
    void setHelperExitReason(const std::optional<QString> &value);
    std::optional<QDateTime> helperExitAt() const;
    void setHelperExitAt(const std::optional<QDateTime> &value);
    QStringList helperExitHistory() const;
    void setHelperExitHistory(const QStringList &value);
    QStringList watchdogDecisionHistory() const;
    void setWatchdogDecisionHistory(const QStringList &value);
    std::optional<QDateTime> mainAppAlive() const;
    void setMainAppAlive(const std::optional<QDateTime> &value);
    bool quitCompletelyRequested() const;
    void setQuitCompletelyRequested(bool value);
    std::optional<QDateTime> quitRequestedAt() const;
    void setQuitRequestedAt(const std::optional<QDateTime> &value);
    std::optional<QString> mainAppURLScheme() const;
    void setMainAppURLScheme(const std::optional<QString> &value);
    std::optional<QString> mainAppSource() const;
    void setMainAppSource(const std::optional<QString> &value);
    bool onboardingInProgress() const;
    void setOnboardingInProgress(bool value);
    bool calendarAlwaysShown() const;
    void setCalendarAlwaysShown(bool value);
    qint64 calendarTitleLeadMinutes() const;
    void setCalendarTitleLeadMinutes(qint64 value);
    bool hadEventsToday() const;
    void setHadEventsToday(bool value);
    std::optional<QString> calendarEventRange() const;
    void setCalendarEventRange(const std::optional<QString> &value);
    std::optional<QString> calendarDisplayMode() const;
    void setCalendarDisplayMode(const std::optional<QString> &value);
    bool calendarTitleSuppressed() const;
    void setCalendarTitleSuppressed(bool value);
    bool showAllDayEvents() const;
    void setShowAllDayEvents(bool value);
    bool isCopilotVisible() const;
    void setIsCopilotVisible(bool value);
    bool copilotWindowAvailable() const;
    void setCopilotWindowAvailable(bool value);
    bool notchCopilot() const;
    void setNotchCopilot(bool value);
    bool notchIslandHidden() const;
    void setNotchIslandHidden(bool value);
    std::optional<QString> copilotScreenID() const;
    void setCopilotScreenID(const std::optional<QString> &value);
    // Where the main window's record control is on the screen while a person can see it, in device
    // pixels (the two programs may scale differently), stored as "x,y,width,height"; nothing when
    // hidden or when what is stored cannot be read. The helper's reminder card keeps clear of it.
    std::optional<QRect> mainRecordControlFrame() const;
    void setMainRecordControlFrame(const std::optional<QRect> &value);
    // Where the helper's reminder card (its floating card, or the island's card) is on the screen
    // while it is shown, in device pixels, stored as the record control's frame is; written by the
    // helper (then "bitsUpdated"), read by the main window, which makes room below the card for its
    // content where the card lies over it.
    std::optional<QRect> reminderCardFrame() const;
    void setReminderCardFrame(const std::optional<QRect> &value);
    bool updateNeeded() const;
    void setUpdateNeeded(bool value);
    std::optional<QString> updateVersion() const;
    void setUpdateVersion(const std::optional<QString> &value);
    bool isAdminUser() const;
    void setIsAdminUser(bool value);
    std::optional<QString> pendingDeeplink() const;
    void setPendingDeeplink(const std::optional<QString> &value);
    std::optional<QDateTime> pendingStealthStartAt() const;
    void setPendingStealthStartAt(const std::optional<QDateTime> &value);
    std::optional<QString> pendingAdminAction() const;
    void setPendingAdminAction(const std::optional<QString> &value);
    std::optional<QString> pendingAutostartEventId() const;
    void setPendingAutostartEventId(const std::optional<QString> &value);
    std::optional<QDateTime> pendingAutostartEventStart() const;
    void setPendingAutostartEventStart(const std::optional<QDateTime> &value);
    std::optional<QDateTime> pendingAutostartEventEnd() const;
    void setPendingAutostartEventEnd(const std::optional<QDateTime> &value);
    std::optional<QDateTime> helperSnoozeRequestedAt() const;
    void setHelperSnoozeRequestedAt(const std::optional<QDateTime> &value);
    std::optional<QDateTime> helperSnoozeRequestUntil() const;
    void setHelperSnoozeRequestUntil(const std::optional<QDateTime> &value);
    bool helperSnoozeDropFirst() const;
    void setHelperSnoozeDropFirst(bool value);

    // ---- Heartbeat -----------------------------------------------------------------------------
    std::optional<QDateTime> helperHeartbeatFromSuiteFile() const;
    std::optional<QDateTime> helperHeartbeatFileDate() const;
    // The latest beat: the newest of the suite value, the suite file's value and the marker file's
    // date that is not in the future at `now` (a second of slack for coarse file dates). A beat from
    // the future (the clock went back) does not count: a hung helper must not count as alive until
    // the clock catches up, nor hide the beat of a live helper on another channel. The watchdog and
    // the liveness check both read this one.
    std::optional<QDateTime> latestHelperHeartbeat(const QDateTime &now) const;
    // The same at the current time of the shared clock.
    std::optional<QDateTime> latestHelperHeartbeat() const;
    // Whether the latest beat lies less than `maxAge` seconds before `now`.
    bool isHelperHeartbeatFresh(const QDateTime &now, double maxAge = 90) const;
    // The same rule for any sign of life (such as "menu.exchange.mainAppAlive").
    static bool isRecent(const std::optional<QDateTime> &date, const QDateTime &now, double maxAge);

    // ---- Exit and watchdog records -------------------------------------------------------------
    static constexpr int historyLimit = 12;
    void recordHelperExit(const QString &reason, const QDateTime &at);
    void appendHelperExitHistory(const QString &text, const QDateTime &at);
    void appendWatchdogDecision(const QString &text, const QDateTime &at);

    // ---- Snooze and quiet requests --------------------------------------------------------------
    std::optional<QDateTime> effectiveAutoRecordingSnoozeUntil() const;
    bool isAutoRecordingSnoozed() const;
    std::optional<HelperSnoozeRequest> helperSnoozeRequest() const;
    void requestHelperSnooze(const QDateTime &until);
    void requestOpenHelperSnooze();
    void clearHelperSnoozeRequest();
    bool clearHelperSnoozeRequest(const HelperSnoozeRequest &ifEqualTo);
    // Takes the quiet request; the seconds still to go, or nothing for none or an expired one.
    std::optional<double> consumeDetectionQuietRequest(const QDateTime &now);

    // ---- Pending automatic start -----------------------------------------------------------------
    void setPendingAutostart(const MenuEventSnapshot &event);
    std::optional<QString> activePendingAutostartEventId(const QDateTime &at) const;
    bool isPendingAutostartExpired(const QDateTime &at) const;
    void clearPendingAutostart();
    bool clearPendingAutostart(const QString &matching);

    // ---- Other requests and helpers -----------------------------------------------------------------
    // The dismissed list keeps the newest `dismissedEventLimit` identifiers.
    static constexpr int dismissedEventLimit = 200;
    void markHelperDismissed(const QString &eventId);
    // Writes through the setter only when the getter reads another value; true when it wrote.
    template<typename T, typename V>
    bool setIfChanged(T (AppGroupExchange::*get)() const, void (AppGroupExchange::*set)(V), const T &value)
    {
        if ((this->*get)() == value)
            return false;
        (this->*set)(value);
        return true;
    }
    bool hasStoredDetectionEnabled() const;
    bool hasStoredAutoRecordingEnabled() const;
    bool hasStoredLoopbackEnabled() const;

    // ---- Container files ----------------------------------------------------------------------------
    void writeEventsSnapshot(const QList<MenuEventSnapshot> &events);
    // One malformed event is left out with a warning; an unreadable file reads as no events.
    QList<MenuEventSnapshot> readEventsSnapshot() const;
    void writeDetectionConfig(const MenuDetectionConfigSnapshot &config);
    std::optional<MenuDetectionConfigSnapshot> readDetectionConfig() const;
    void removeDetectionConfig();

    // Persists every plain write made so far.
    void synchronize();

private:
    QVariant read(Key key) const;
    void write(Key key, const QVariant &value);
    bool readBool(Key key, bool fallback) const;
    qint64 readInt(Key key) const;
    double readDouble(Key key) const;
    std::optional<QDateTime> readDate(Key key) const;
    std::optional<QString> readString(Key key) const;
    QStringList readStringList(Key key) const;
    QMap<QString, bool> readBoolMap(Key key) const;
    MenuRecordingState readRecordingState() const;
    std::optional<MenuPermissionState> readPermission() const;
    qint64 readLeadMinutes() const;
    std::optional<MenuHelperReminderRecord> readRecord(Key key) const;
    void writeRecord(Key key, const std::optional<MenuHelperReminderRecord> &record);
    static QVariant boolMapValue(const QMap<QString, bool> &map);
    void appendHistory(Key key, const QString &text, const QDateTime &at);
    bool transaction(const std::function<void(QVariantMap &values)> &body);
    bool writeFile(ExchangeFile file, const QByteArray &contents);
    std::optional<QByteArray> readFile(ExchangeFile file) const;

    std::shared_ptr<PreferencesStore> m_defaults;
    std::optional<QString> m_containerURL;
    std::optional<QString> m_suitePlistURL;
};

template<>
struct EnumTable<AppGroupExchange::Key>
{
    static constexpr std::array<std::pair<AppGroupExchange::Key, const char *>, 64> entries{{
            {AppGroupExchange::Key::isRecording, "menu.exchange.isRecording"},
            {AppGroupExchange::Key::recordingState, "menu.exchange.recordingState"},
            {AppGroupExchange::Key::recordingStartedAt, "menu.exchange.recordingStartedAt"},
            {AppGroupExchange::Key::recordingPausedAccumulated, "menu.exchange.recordingPausedAccumulated"},
            {AppGroupExchange::Key::stealthModeActive, "menu.exchange.stealthModeActive"},
            {AppGroupExchange::Key::loopbackEnabled, "menu.exchange.loopbackEnabled"},
            {AppGroupExchange::Key::currentInputDeviceUID, "menu.exchange.currentInputDeviceUID"},
            {AppGroupExchange::Key::audioTapPermission, "menu.exchange.audioTapPermission"},
            {AppGroupExchange::Key::detectionEnabled, "menu.exchange.detectionEnabled"},
            {AppGroupExchange::Key::autoRecordingEnabled, "menu.exchange.autoRecordingEnabled"},
            {AppGroupExchange::Key::helperOwnsDetection, "menu.exchange.helperOwnsDetection"},
            {AppGroupExchange::Key::autoRecordingSnoozeDate, "menu.exchange.autoRecordingSnoozeDate"},
            {AppGroupExchange::Key::autorecordingEventIds, "menu.exchange.autorecordingEventIds"},
            {AppGroupExchange::Key::autoRecordOverrides, "menu.exchange.autoRecordOverrides"},
            {AppGroupExchange::Key::isAuthorized, "menu.exchange.isAuthorized"},
            {AppGroupExchange::Key::gatingResetRequestedAt, "menu.exchange.gatingResetRequestedAt"},
            {AppGroupExchange::Key::detectionQuietRequestedUntil, "menu.exchange.detectionQuietRequestedUntil"},
            {AppGroupExchange::Key::notificationsEnabled, "menu.exchange.notificationsEnabled"},
            {AppGroupExchange::Key::eventNotificationsEnabled, "menu.exchange.eventNotificationsEnabled"},
            {AppGroupExchange::Key::notifiedEventIds, "menu.exchange.notifiedEventIds"},
            {AppGroupExchange::Key::helperDismissedEventIds, "menu.exchange.helperDismissedEventIds"},
            {AppGroupExchange::Key::lastHelperReminder, "menu.exchange.lastHelperReminder"},
            {AppGroupExchange::Key::lastHelperReminderOutcome, "menu.exchange.lastHelperReminderOutcome"},
            {AppGroupExchange::Key::reminderCountDate, "menu.exchange.reminderCountDate"},
            {AppGroupExchange::Key::reminderCountToday, "menu.exchange.reminderCountToday"},
            {AppGroupExchange::Key::consecutiveCloseCount, "menu.exchange.consecutiveCloseCount"},
            {AppGroupExchange::Key::reminderBackoffUntil, "menu.exchange.reminderBackoffUntil"},
            {AppGroupExchange::Key::helperHeartbeat, "menu.exchange.helperHeartbeat"},
            {AppGroupExchange::Key::helperExitReason, "menu.exchange.helperExitReason"},
            {AppGroupExchange::Key::helperExitAt, "menu.exchange.helperExitAt"},
            {AppGroupExchange::Key::helperExitHistory, "menu.exchange.helperExitHistory"},
            {AppGroupExchange::Key::watchdogDecisionHistory, "menu.exchange.watchdogDecisionHistory"},
            {AppGroupExchange::Key::mainAppAlive, "menu.exchange.mainAppAlive"},
            {AppGroupExchange::Key::quitCompletelyRequested, "menu.exchange.quitCompletelyRequested"},
            {AppGroupExchange::Key::quitRequestedAt, "menu.exchange.quitRequestedAt"},
            {AppGroupExchange::Key::mainAppURLScheme, "menu.exchange.mainAppURLScheme"},
            {AppGroupExchange::Key::mainAppSource, "menu.exchange.mainAppSource"},
            {AppGroupExchange::Key::onboardingInProgress, "menu.exchange.onboardingInProgress"},
            {AppGroupExchange::Key::calendarAlwaysShown, "menu.exchange.calendarAlwaysShown"},
            {AppGroupExchange::Key::calendarTitleLeadMinutes, "menu.exchange.calendarTitleLeadMinutes"},
            {AppGroupExchange::Key::hadEventsToday, "menu.exchange.hadEventsToday"},
            {AppGroupExchange::Key::calendarEventRange, "menu.exchange.calendarEventRange"},
            {AppGroupExchange::Key::calendarDisplayMode, "menu.exchange.calendarDisplayMode"},
            {AppGroupExchange::Key::calendarTitleSuppressed, "menu.exchange.calendarTitleSuppressed"},
            {AppGroupExchange::Key::showAllDayEvents, "menu.exchange.showAllDayEvents"},
            {AppGroupExchange::Key::isCopilotVisible, "menu.exchange.isCopilotVisible"},
            {AppGroupExchange::Key::copilotWindowAvailable, "menu.exchange.copilotWindowAvailable"},
            {AppGroupExchange::Key::notchCopilot, "menu.exchange.notchCopilot"},
            {AppGroupExchange::Key::notchIslandHidden, "menu.exchange.notchIslandHidden"},
            {AppGroupExchange::Key::copilotScreenID, "menu.exchange.copilotScreenID"},
            {AppGroupExchange::Key::mainRecordControlFrame, "menu.exchange.mainRecordControlFrame"},
            {AppGroupExchange::Key::reminderCardFrame, "menu.exchange.reminderCardFrame"},
            {AppGroupExchange::Key::updateNeeded, "menu.exchange.updateNeeded"},
            {AppGroupExchange::Key::updateVersion, "menu.exchange.updateVersion"},
            {AppGroupExchange::Key::isAdminUser, "menu.exchange.isAdminUser"},
            {AppGroupExchange::Key::pendingDeeplink, "menu.exchange.pendingDeeplink"},
            {AppGroupExchange::Key::pendingStealthStartAt, "menu.exchange.pendingStealthStartAt"},
            {AppGroupExchange::Key::pendingAdminAction, "menu.exchange.pendingAdminAction"},
            {AppGroupExchange::Key::pendingAutostartEventId, "menu.exchange.pendingAutostartEventId"},
            {AppGroupExchange::Key::pendingAutostartEventStart, "menu.exchange.pendingAutostartEventStart"},
            {AppGroupExchange::Key::pendingAutostartEventEnd, "menu.exchange.pendingAutostartEventEnd"},
            {AppGroupExchange::Key::helperSnoozeRequestedAt, "menu.exchange.helperSnoozeRequestedAt"},
            {AppGroupExchange::Key::helperSnoozeRequestUntil, "menu.exchange.helperSnoozeRequestUntil"},
            {AppGroupExchange::Key::helperSnoozeDropFirst, "menu.exchange.helperSnoozeDropFirst"},
    }};
};

template<>
struct EnumTable<AppGroupExchange::ExchangeFile>
{
    static constexpr std::array<std::pair<AppGroupExchange::ExchangeFile, const char *>, 2> entries{{
            {AppGroupExchange::ExchangeFile::eventsSnapshot, "events-snapshot.json"},
            {AppGroupExchange::ExchangeFile::detectionConfig, "detection-config.json"},
    }};
};

} // namespace murvane
