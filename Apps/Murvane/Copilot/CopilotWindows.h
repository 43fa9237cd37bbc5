// The copilot of the signed-in user: its model (one more delegate of every recording the
// controller starts), the controls over the live recording, and the surface that shows it, the
// island or the classic floating panel, by the stored copilot style. It shows the copilot when a
// recording starts and closes it when the recording ends.
#pragma once

#include "Murvane/Copilot/CopilotPreferences.h"
#include "Murvane/Copilot/CopilotReminder.h"
#include "Murvane/Copilot/CopilotViewModel.h"
#include "Murvane/Settings/CopilotStyle.h"

#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {
class TemplatesViewModel;
}

namespace murvane::Recordings {
class Model;
class RecordingController;
} // namespace murvane::Recordings

namespace murvane::Copilot {

class CopilotPanel;
class FloatingWindow;
class LiveControls;
class MainView;
class NotchHost;
class PrepNotesPanel;
class ReminderPanel;
class ViewModel;

} // namespace murvane::Copilot

namespace murvane::Copilot {

class Windows final : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        std::shared_ptr<Authorized::Client> api;
        Recordings::Model *model = nullptr;
        std::shared_ptr<Recordings::RecordingController> controller;
        TemplatesViewModel *templates = nullptr;
        // Without windows the copilot follows recordings but shows nothing (tests of the model).
        bool makesWindows = true;
        // The main window with a recording's page (none: only the main window).
        std::function<void(const std::optional<QString> &recordingId)> openRecordingInMainWindow;
        // The calendar event of the meeting being recorded, by identifier (default: the calendar's).
        std::function<std::optional<HelperCalendarEvent>(const QString &eventId)> calendarEvent;
        // The settings window (default: the application's).
        std::function<void()> openSettings;
        // Tests: the island's model without its window, and the model's surroundings.
        bool makesIslandPanel = true;
        ViewModel::Environment viewModelEnvironment;
    };

    explicit Windows(Options options, QObject *parent = nullptr);
    ~Windows() override;

    ViewModel &viewModel() const { return *m_viewModel; }
    NotchHost &notchHost() const { return *m_notchHost; }
    CopilotPanel *panel() const { return m_panel.get(); }
    // The copilot's window on screen now: the classic panel, else the island's panel while it
    // shows something; none when neither is up.
    QWidget *visibleWindow() const;

    // Shows the copilot: where it already is, else by the stored style.
    void showCopilot();
    // Whether the island shows the recording: it hosts it, or no panel was opened and the stored
    // style is the island.
    bool islandPresentsRecording() const;
    // Shows the copilot and brings it to the user: the island opens its live view, the classic
    // panel comes back expanded and takes the keyboard (the menu's "Focus Copilot").
    void focusCopilot();
    void hideCopilotWindow();
    // The stop of the copilot's surfaces and of the other places that ask first for a short
    // recording: at once from 30 s, else the question in the surface that shows the copilot.
    void requestStopActiveRecording(const QString &placement = QStringLiteral("copilot"));

    // The reminder and meeting-ended cards share one panel slot: at most one is on screen, and a
    // countdown takes the place of a reminder.
    void showReminderWindow(const ReminderData &data);
    void hideReminderWindow();
    void showAutoStopCountdown(const std::optional<QString> &meetingTitle, double duration,
                               std::function<void()> onStop, std::function<void()> onCancel);
    bool isReminderWindowVisible() const { return m_reminderPanel != nullptr; }

    // The prep notes of the meeting being recorded, in their own floating panel.
    void showPrepNotesWindow();
    void hidePrepNotesWindow();
    PrepNotesPanel *prepNotesPanel() const { return m_prepNotesPanel.get(); }
    // The calendar event identifier of the meeting being recorded, when it has one.
    std::optional<QString> activeMeetingEventId() const;
    // Its calendar event, when the calendar holds it.
    std::optional<HelperCalendarEvent> activeMeetingEvent() const;
    // The prep note to show for that meeting: the one edited now, else the unsent one, else the
    // calendar's.
    std::optional<QString> currentMeetingPrepNote() const;

    // "notifications_shouldFollowActiveWindow" (default true): the classic panel goes to the screen
    // the user works on, unless the user placed it.
    static inline const QString &followKey = followActiveWindowKey;
    static bool shouldFollowActiveWindow();
    void saveMeetingPrepNote(const QString &markdown, const QString &eventId);

private:
    void statusChanged();
    // Whether the session the copilot follows records in stealth mode.
    bool followsStealthRecording() const;
    void recordingEnded();
    void startFromReminder(const ReminderData &data);
    void presentReminderPanel(std::unique_ptr<ReminderPanel> panel);
    void openSettings();

    Options m_options;
    std::shared_ptr<ViewModel> m_viewModel;
    std::unique_ptr<LiveControls> m_controls;
    std::unique_ptr<NotchHost> m_notchHost;
    std::unique_ptr<CopilotPanel> m_panel;
    std::unique_ptr<ReminderPanel> m_reminderPanel;
    std::unique_ptr<PrepNotesPanel> m_prepNotesPanel;
    std::optional<QString> m_activeMeetingPrepNote;
    std::unique_ptr<FloatingWindow> m_floatingWindow;
    // Whether the copilot is shown (the classic panel, or the island hosting the recording), as
    // the helper was last told: its menu offers "Focus Copilot" while it is.
    bool m_isCopilotWindowVisible = false;
    void setCopilotWindowVisible(bool visible);
    bool m_wasLive = false;
    bool m_discarded = false;
    double m_lastDuration = 0;
    std::optional<QString> m_lastRecordingId;
};

} // namespace murvane::Copilot
