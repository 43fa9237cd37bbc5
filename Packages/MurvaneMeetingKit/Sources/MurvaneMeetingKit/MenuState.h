// The helper's menu as values: the state snapshot it is computed from, the actions of its items, and
// the building blocks of its entries and status title.
#pragma once

#include "MurvaneMeetingKit/ExchangeRecords.h"
#include "MurvaneMeetingKit/MenuExchangeChannel.h"
#include "MurvanePlatform/Json/EnumTable.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace murvane {

class AppGroupExchange;

enum class MenuCalendarRange { week, today, two, twoWeeks };
template<>
struct EnumTable<MenuCalendarRange>
{
    static constexpr std::array<std::pair<MenuCalendarRange, const char *>, 4> entries{{
            {MenuCalendarRange::week, "week"},
            {MenuCalendarRange::today, "today"},
            {MenuCalendarRange::two, "two"},
            {MenuCalendarRange::twoWeeks, "twoWeeks"},
    }};
};

// How much of the title event the status title shows ("short" is spelled short_).
enum class MenuCalendarDisplayMode { short_, medium, full };
template<>
struct EnumTable<MenuCalendarDisplayMode>
{
    static constexpr std::array<std::pair<MenuCalendarDisplayMode, const char *>, 3> entries{{
            {MenuCalendarDisplayMode::short_, "short"},
            {MenuCalendarDisplayMode::medium, "medium"},
            {MenuCalendarDisplayMode::full, "full"},
    }};
};

enum class AdminMenuAction {
    restartOnboarding,
    resetWalkthrough,
    replayWalkthrough,
    resetDetectionCooldown,
    notchEndingCountdown,
    notchSavedCard,
    notchDiscardedCard,
    homeStateWelcome,
    homeStateEmptyPending,
    homeStateEmptySkipped,
    homeStatePopulatedPending,
    homeStatePopulatedComplete,
    homeStateSteady,
    homeStateStopForcing,
    homeStateResetFlags,
    homeStateCelebration,
    toastSuccessPill,
    toastSuccessCard,
    toastFailurePill,
    toastFailureCard,
    toastProgress,
    toastMorph,
    toastCoalesce,
    toastStack
};
template<>
struct EnumTable<AdminMenuAction>
{
    static constexpr std::array<std::pair<AdminMenuAction, const char *>, 24> entries{{
            {AdminMenuAction::restartOnboarding, "restartOnboarding"},
            {AdminMenuAction::resetWalkthrough, "resetWalkthrough"},
            {AdminMenuAction::replayWalkthrough, "replayWalkthrough"},
            {AdminMenuAction::resetDetectionCooldown, "resetDetectionCooldown"},
            {AdminMenuAction::notchEndingCountdown, "notchEndingCountdown"},
            {AdminMenuAction::notchSavedCard, "notchSavedCard"},
            {AdminMenuAction::notchDiscardedCard, "notchDiscardedCard"},
            {AdminMenuAction::homeStateWelcome, "homeStateWelcome"},
            {AdminMenuAction::homeStateEmptyPending, "homeStateEmptyPending"},
            {AdminMenuAction::homeStateEmptySkipped, "homeStateEmptySkipped"},
            {AdminMenuAction::homeStatePopulatedPending, "homeStatePopulatedPending"},
            {AdminMenuAction::homeStatePopulatedComplete, "homeStatePopulatedComplete"},
            {AdminMenuAction::homeStateSteady, "homeStateSteady"},
            {AdminMenuAction::homeStateStopForcing, "homeStateStopForcing"},
            {AdminMenuAction::homeStateResetFlags, "homeStateResetFlags"},
            {AdminMenuAction::homeStateCelebration, "homeStateCelebration"},
            {AdminMenuAction::toastSuccessPill, "toastSuccessPill"},
            {AdminMenuAction::toastSuccessCard, "toastSuccessCard"},
            {AdminMenuAction::toastFailurePill, "toastFailurePill"},
            {AdminMenuAction::toastFailureCard, "toastFailureCard"},
            {AdminMenuAction::toastProgress, "toastProgress"},
            {AdminMenuAction::toastMorph, "toastMorph"},
            {AdminMenuAction::toastCoalesce, "toastCoalesce"},
            {AdminMenuAction::toastStack, "toastStack"},
    }};
};

struct MenuInputDevice
{
    QString uid;
    QString name;
    bool operator==(const MenuInputDevice &) const = default;
};

struct MenuScreen
{
    QString id;
    QString name;
    bool operator==(const MenuScreen &) const = default;
};

// What a menu item does; the payload fields used depend on the kind.
struct MenuAction
{
    enum class Kind {
        command,
        selectInput,
        openURL,
        joinConference,
        dismissEvent,
        runAdminAction,
        selectCopilotScreen,
        toggleDetection,
        toggleAutostart,
        toggleLoopback,
        dropSnooze,
        grantSystemAudioPermission,
        quitHelper,
        openMainApp,
    };

    Kind kind = Kind::openMainApp;
    std::optional<MenuCommand> menuCommand;
    // The uid, address or id of the payload cases (the join address for joinConference).
    QString value;
    // joinConference: the native application's address; selectCopilotScreen: the screen (none: automatic).
    std::optional<QString> optionalValue;
    QString eventId;
    bool startRecording = false;

    bool operator==(const MenuAction &) const = default;

    static MenuAction command(MenuCommand command) { return {.kind = Kind::command, .menuCommand = command}; }
    static MenuAction selectInput(const QString &uid) { return {.kind = Kind::selectInput, .value = uid}; }
    static MenuAction openURL(const QString &url) { return {.kind = Kind::openURL, .value = url}; }
    static MenuAction joinConference(const QString &url, const std::optional<QString> &nativeURL,
                                     const QString &eventId, bool startRecording)
    {
        return {.kind = Kind::joinConference,
                .value = url,
                .optionalValue = nativeURL,
                .eventId = eventId,
                .startRecording = startRecording};
    }
    static MenuAction dismissEvent(const QString &id) { return {.kind = Kind::dismissEvent, .value = id}; }
    static MenuAction runAdminAction(const QString &id) { return {.kind = Kind::runAdminAction, .value = id}; }
    static MenuAction selectCopilotScreen(const std::optional<QString> &id)
    {
        return {.kind = Kind::selectCopilotScreen, .optionalValue = id};
    }
    static MenuAction plain(Kind kind) { return {.kind = kind}; }
};

// A text the presenter localises: the key's translation (or the fallback), with `argument` put in
// place of its single "%@". An empty key shows the fallback as it is.
struct HelperMenuLabel
{
    QString key;
    QString fallback;
    std::optional<QString> argument;
    bool operator==(const HelperMenuLabel &) const = default;
};

struct HelperMenuIcon
{
    enum class Kind { symbol, mainBundleAsset, conferenceType, appIconForURL };
    Kind kind = Kind::symbol;
    QString value;
    bool operator==(const HelperMenuIcon &) const = default;

    static HelperMenuIcon symbol(const QString &name) { return {Kind::symbol, name}; }
    static HelperMenuIcon mainBundleAsset(const QString &name) { return {Kind::mainBundleAsset, name}; }
};

struct HelperMenuShortcut
{
    enum class Modifiers { command, commandOption, commandShift };
    QString key;
    Modifiers modifiers = Modifiers::command;
    bool operator==(const HelperMenuShortcut &) const = default;
};

struct HelperMenuActionItem
{
    HelperMenuLabel label;
    MenuAction action;
    std::optional<HelperMenuIcon> icon;
    std::optional<HelperMenuShortcut> shortcut;
    bool isEnabled = true;
    bool isAlternate = false;
    bool appendEllipsis = false;
    bool operator==(const HelperMenuActionItem &) const = default;
};

// One line of the menu; the payload fields used depend on the kind.
struct HelperMenuEntry
{
    enum class Kind { info, literal, dayHeader, event, action, toggle, submenu, separator };

    Kind kind = Kind::separator;
    HelperMenuLabel label; // info, submenu
    QString text; // literal
    QDateTime date; // dayHeader
    std::optional<MenuEventSnapshot> event; // event
    bool isCurrent = false; // event
    bool hasEnded = false; // event
    std::optional<HelperMenuActionItem> item; // action, toggle
    bool isOn = false; // toggle
    std::optional<HelperMenuIcon> icon; // submenu
    bool appendEllipsis = false; // submenu
    std::vector<HelperMenuEntry> entries; // submenu

    bool operator==(const HelperMenuEntry &) const = default;

    static HelperMenuEntry info(const HelperMenuLabel &label) { return {.kind = Kind::info, .label = label}; }
    static HelperMenuEntry literal(const QString &text) { return {.kind = Kind::literal, .text = text}; }
    static HelperMenuEntry dayHeader(const QDateTime &day) { return {.kind = Kind::dayHeader, .date = day}; }
    static HelperMenuEntry eventEntry(const MenuEventSnapshot &event, bool isCurrent, bool hasEnded)
    {
        return {.kind = Kind::event, .event = event, .isCurrent = isCurrent, .hasEnded = hasEnded};
    }
    static HelperMenuEntry action(const HelperMenuActionItem &item) { return {.kind = Kind::action, .item = item}; }
    static HelperMenuEntry toggle(const HelperMenuActionItem &item, bool isOn)
    {
        return {.kind = Kind::toggle, .item = item, .isOn = isOn};
    }
    static HelperMenuEntry submenu(const HelperMenuLabel &label, const std::optional<HelperMenuIcon> &icon,
                                   bool appendEllipsis, std::vector<HelperMenuEntry> entries)
    {
        return {.kind = Kind::submenu,
                .label = label,
                .icon = icon,
                .appendEllipsis = appendEllipsis,
                .entries = std::move(entries)};
    }
    static HelperMenuEntry separator() { return {}; }
};

// What the status item shows beside its icon.
struct HelperStatusDisplay
{
    enum class Kind { eventLine, allDayEventLine, filler, timer, plain, interrupted };
    Kind kind = Kind::plain;
    QString text; // eventLine, allDayEventLine
    HelperMenuLabel label; // filler
    double elapsed = 0; // timer
    bool operator==(const HelperStatusDisplay &) const = default;

    static HelperStatusDisplay eventLine(const QString &text) { return {.kind = Kind::eventLine, .text = text}; }
    static HelperStatusDisplay allDayEventLine(const QString &text)
    {
        return {.kind = Kind::allDayEventLine, .text = text};
    }
    static HelperStatusDisplay filler(const HelperMenuLabel &label) { return {.kind = Kind::filler, .label = label}; }
    static HelperStatusDisplay timer(double elapsed) { return {.kind = Kind::timer, .elapsed = elapsed}; }
    static HelperStatusDisplay plain() { return {}; }
    static HelperStatusDisplay interrupted() { return {.kind = Kind::interrupted}; }
};

// Everything the helper's menu and status title are computed from.
struct MenuStateSnapshot
{
    MenuRecordingState recordingState = MenuRecordingState::idle;
    std::optional<QDateTime> recordingStartedAt;
    double recordingPausedAccumulated = 0;
    bool stealthModeActive = false;
    bool copilotWindowAvailable = false;
    QList<MenuEventSnapshot> events;
    QDateTime now = currentTime();
    bool calendarAlwaysShown = false;
    qint64 calendarTitleLeadMinutes = 15;
    bool hadEventsToday = false;
    std::optional<MenuCalendarRange> calendarRange;
    bool showAllDayEvents = false;
    MenuCalendarDisplayMode calendarDisplayMode = MenuCalendarDisplayMode::medium;
    bool calendarTitleSuppressed = false;
    bool snoozeActive = false;
    std::optional<QString> snoozeUntilLabel;
    QSet<QString> dismissedEventIds;
    bool detectionEnabled = true;
    bool detectionAvailable = false;
    bool autoRecordingEnabled = true;
    bool loopbackEnabled = true;
    std::optional<MenuPermissionState> audioTapPermission;
    bool updateNeeded = false;
    std::optional<QString> updateVersion;
    bool isAdminUser = false;
    bool isAuthorized = false;
    bool onboardingInProgress = false;
    bool mainAppAlive = false;
    std::optional<QString> mainAppVersionLabel;
    QList<MenuInputDevice> inputDevices;
    std::optional<QString> currentInputDeviceUID;
    bool notchCopilot = false;
    QList<MenuScreen> screens;
    std::optional<QString> copilotScreenID;
    bool notchIslandHidden = false;

    bool operator==(const MenuStateSnapshot &) const = default;

    // Fills every field that comes from the exchange (keys and container files) as of `now`.
    // `mainAppRunning`: a process of the main application is running. The machine's devices and
    // screens, the version label and the system's default input are the caller's.
    void readExchange(const AppGroupExchange &exchange, const QDateTime &now, bool mainAppRunning);

    static QDateTime currentTime();
};

} // namespace murvane
