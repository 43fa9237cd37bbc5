// The status item's menu, built afresh at each opening from the state of that moment: update
// notice, recording commands, the events section, recording options, windows, admin tools, log
// out, quit and the build footer. Every action carries the closure it runs. Outside texts (event
// titles, device names) are plain: "&" is doubled.
#pragma once

#include "Murvane/AudioInput/AudioInput.h"
#include "Murvane/Calendar/HelperCalendar.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QMenu;
class QAction;

namespace murvane {

class StatusItemMenuActions;

struct StatusMenuState
{
    QDateTime now;
    std::optional<QString> updateVersion; // a newer version when one is available
    bool onboarding = false;
    bool isAuthorized = false;
    bool isRecording = false;
    bool isStaff = false; // admin or intern role, or an internal build
    QString buildInfo;
    QUrl updateURL;
    QUrl handbookURL;

    // Events.
    std::optional<HelperCalendarEvent> currentEvent;
    QList<HelperCalendarEvent> todayEvents;
    QList<HelperCalendarEvent> rangeEvents;

    // Recording options.
    bool autoRecordingEnabled = true;
    bool detectionConfigPresent = false;
    bool detectionEnabled = true;
    bool systemAudioPermission = false;
    bool loopbackEnabled = true;
    QList<AudioInput> inputDevices;
    std::optional<quint32> selectedInputDeviceID;
    std::optional<QDateTime> snoozeDate;
    bool copilotInNotch = false;
    QStringList screenIds;
    QStringList screenNames;
    std::optional<QString> copilotScreenId;

    // Snapshot of the application's state now.
    static StatusMenuState current();
};

// What the menu's closures do besides the delegate's actions (each may be absent).
struct StatusMenuHandlers
{
    StatusItemMenuActions *actions = nullptr;
    std::function<void(const QUrl &)> openURL;
    std::function<void(const HelperCalendarEvent &)> openEvent;
    std::function<void(const HelperCalendarEvent &)> dismissEvent;
    std::function<void(const MenuConference &)> joinConference;
    std::function<void(const std::optional<QString> &)> selectCopilotScreen;
    std::function<void(const QString &)> adminRow;
};

namespace StatusItemMenu {

// Replaces the menu's items with the menu of this state.
void build(QMenu &menu, const StatusMenuState &state, const StatusMenuHandlers &handlers);
void addEventItems(QMenu &menu, const StatusMenuState &state, const StatusMenuHandlers &handlers);
QMenu *addRecordingOptions(QMenu &menu, const StatusMenuState &state, const StatusMenuHandlers &handlers);
QMenu *addAdminMenu(QMenu &menu, const StatusMenuHandlers &handlers);

// The event's title, a blank line, its time span and its length ("(Duration: 30 minutes)").
QString eventToolTip(const HelperCalendarEvent &event);

// Outside text made safe for an action's text.
QString actionText(const QString &text);

} // namespace StatusItemMenu

} // namespace murvane
