// Showing and closing the copilot of the recording being made.
#include "Murvane/Copilot/CopilotWindows.h"
#include "MurvaneUI/Notch/NotchPanelController.h"

#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/ScreenTracking.h"
#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/Calendar/PrepNoteOutbox.h"
#include "Murvane/Copilot/CopilotFloatingWindow.h"
#include "Murvane/Copilot/CopilotLiveControls.h"
#include "Murvane/Copilot/CopilotMainView.h"
#include "Murvane/Copilot/CopilotNotchHost.h"
#include "Murvane/Copilot/CopilotPanel.h"
#include "Murvane/Copilot/CopilotPrepNotesPanel.h"
#include "Murvane/Copilot/CopilotReminderCard.h"
#include "Murvane/Copilot/CopilotReminderPanel.h"
#include "Murvane/Copilot/CopilotViewModel.h"
#include "Murvane/HelperLink/MenuExchangeService.h"
#include "Murvane/Library/TemplatesViewModel.h"
#include "Murvane/RecordingControl/AutoStopCountdown.h"
#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/Recordings/RecordingsModel.h"

#include "MurvaneRecording/RecordingSession.h"
#include "MurvanePlatform/Json/JsonCoding.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"


#include <QJsonDocument>
#include <QThread>

#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

namespace murvane::Copilot {

// Puts the copilot of a running recording on one of two surfaces, the island run by the notch host
// or the classic panel, and adds the reminder, countdown and prep-note windows around it. One view
// model feeds the controls, the island and the panel. Its status signal drives the cycle: going
// live resets the per-meeting state and shows a surface, going idle hides it and may leave a
// result card in the island. Whether the island hosts the recording can change inside
// showCopilot(), so code that calls it asks again afterwards. Callbacks handed to other objects
// mostly hold a QPointer, because they may run after this object is gone.
Windows::Windows(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    ViewModel::Environment environment = m_options.viewModelEnvironment;
    // Filled in only when the caller left it unset. The model is built before the notch host, so
    // the hook tests m_notchHost and answers false until the host exists.
    if (!environment.islandHostsRecording)
        environment.islandHostsRecording = [this] { return m_notchHost && m_notchHost->hostsRecording(); };
    m_viewModel = std::make_shared<ViewModel>(m_options.api, std::nullopt, environment);
    if (m_options.controller)
        m_options.controller->addSessionDelegate(m_viewModel);
    QPointer<Windows> self(this);
    m_controls = std::make_unique<LiveControls>(LiveControls::Options{
            .model = m_options.model,
            .controller = m_options.controller,
            .viewModel = m_viewModel.get(),
    });
    // The host is made even when no windows are wanted; makesPanel then merely keeps it from
    // making its panel. The other methods rely on this and use m_notchHost without a null check.
    m_notchHost = std::make_unique<NotchHost>(NotchHost::Options{
            .viewModel = m_viewModel.get(),
            .controls = m_controls.get(),
            .templates = m_options.templates,
            .makesPanel = m_options.makesWindows && m_options.makesIslandPanel,
            .scheduler = {},
            .meetingTitle = {},
            .meetingEvent = [self] { return self ? self->activeMeetingEvent() : std::nullopt; },
    });
    {
        QPointer<Windows> weak(this);
        // The island reads and writes the prep note through these hooks, so it shares one note
        // with the classic panel and the separate window. After this object is gone they answer
        // "nothing" and drop a save.
        m_notchHost->setPrepNotes(NotchHost::PrepNotes{
                .note = [weak] { return weak ? weak->currentMeetingPrepNote() : std::nullopt; },
                .eventId = [weak] { return weak ? weak->activeMeetingEventId() : std::nullopt; },
                .save = [weak](const QString &markdown, const QString &eventId) {
                    if (weak)
                        weak->saveMeetingPrepNote(markdown, eventId);
                },
                .isWindowVisible = [weak] { return weak && weak->prepNotesPanel(); }});
    }
    connect(m_viewModel.get(), &ViewModel::statusChanged, this, &Windows::statusChanged);
    if (m_options.controller)
        connect(m_options.controller.get(), &Recordings::RecordingController::startFailed, m_notchHost.get(),
                &NotchHost::sessionStartFailed);
    // No audio arrives: the island says so itself; the classic copilot's user also gets a toast.
    connect(m_viewModel.get(), &ViewModel::brokenAudioDetected, this, [this] {
        if (!m_notchHost->hostsRecording() && m_options.model)
            m_options.model->toasts().presentFailureToast(ViewModel::brokenAudioError(),
                                                          QStringLiteral("Something wrong with audio recording"),
                                                          std::nullopt);
    });
    // Only real values are copied. When the model clears its duration at the end, m_lastDuration
    // keeps the last one, say 754 seconds, for the result card.
    connect(m_viewModel.get(), &ViewModel::recordingDurationChanged, this, [this] {
        if (m_viewModel->recordingDuration())
            m_lastDuration = *m_viewModel->recordingDuration();
    });
    // Remembered until the next recording goes live, so that recordingEnded() shows no result card
    // for a meeting that was thrown away.
    connect(m_controls.get(), &LiveControls::discarded, this, [this] { m_discarded = true; });
    // The model forgets the recording when it stops; the saved card still names it.
    connect(m_viewModel.get(), &ViewModel::recordingIdChanged, this, [this] {
        if (m_viewModel->recordingId())
            m_lastRecordingId = m_viewModel->recordingId();
    });
    connect(m_notchHost.get(), &NotchHost::openSummaryRequested, this, [this](const std::optional<QString> &id) {
        QPointer<Windows> weak(this);
        if (!m_options.openRecordingInMainWindow)
            return;
        // The main window first, then the recording's page.
        m_options.openRecordingInMainWindow(std::nullopt);
        // The second call comes half a second after the first, by which time this object or the
        // hook may be gone, so both are checked again. Without an id, the second call repeats the
        // first.
        Scheduler::shared().schedule(0.5, [weak, id] {
            if (weak && weak->m_options.openRecordingInMainWindow)
                weak->m_options.openRecordingInMainWindow(id);
        });
    });
    connect(m_notchHost.get(), &NotchHost::newRecordingRequested, this, [this] {
        if (m_options.controller)
            m_options.controller->startRecordingMacOS(Authorized::RecordingType::general,
                                                      {.placement = QStringLiteral("copilot")});
    });
    connect(m_notchHost.get(), &NotchHost::settingsRequested, this, [this] { openSettings(); });
    // The recordings model's one-time hints are shown in the copilot's window.
    if (m_options.model)
        m_options.model->setVisibleCopilotWindow([weak = QPointer<Windows>(this)]() -> QWidget * {
            return weak ? weak->visibleWindow() : nullptr;
        });
    // The countdown uses the reminder panel's slot, which is why the presenter's hide callback is
    // hideReminderWindow(). Without windows no presenter is installed.
    if (m_options.controller && m_options.makesWindows) {
        QPointer<Windows> weak(this);
        m_options.controller->setCountdownPresenter(
                [weak](const std::optional<QString> &title, std::function<void()> onStop, std::function<void()> onCancel,
                       double duration) {
                    if (weak)
                        weak->showAutoStopCountdown(title, duration, std::move(onStop), std::move(onCancel));
                },
                [weak] {
                    if (weak)
                        weak->hideReminderWindow();
                });
    }
}

// Gives the widget hints can attach to. A visible classic panel wins over the island, and a hidden
// island counts as no window at all, so callers must accept null.
QWidget *Windows::visibleWindow() const
{
    if (m_panel && m_panel->isVisible())
        return m_panel.get();
    if (m_notchHost->model().scenario() == NotchModel::Scenario::hidden)
        return nullptr;
    NotchPanelController *controller = m_notchHost->controller();
    QWidget *island = controller ? controller->visiblePanel() : nullptr;
    return island && island->isVisible() ? island : nullptr;
}

// The hooks that lead back here are taken out of the recordings model and the controller, which
// may outlive this object. The floating window goes before the panel because it was built on the
// panel's raw pointer. The last call is the host's own reset() method; the host itself is
// destroyed later with the members.
Windows::~Windows()
{
    if (m_options.model)
        m_options.model->setVisibleCopilotWindow({});
    m_floatingWindow.reset();
    if (m_options.controller)
        m_options.controller->setCountdownPresenter({}, {});
    m_notchHost->reset();
}

// May be called repeatedly: the first classic showing builds the panel, later ones reuse it and
// refresh its meeting data. Without windows it returns before touching the visibility flag.
void Windows::showCopilot()
{
    if (!m_options.makesWindows)
        return;
    // The island chosen since the classic panel was last on screen: that panel goes, and this
    // meeting opens in the island. A panel on screen stays for the meeting it shows.
    if (m_panel && !m_panel->isVisible() && storedStyle() != Style::classic) {
        hidePrepNotesWindow();
        // The floating window works on the panel's raw pointer, so it must go first. Clearing
        // m_panel is also what lets islandPresentsRecording() choose the island just below.
        m_floatingWindow.reset();
        m_panel.reset();
    }
    if (islandPresentsRecording()) {
        m_notchHost->host();
        // The host is asked again after host(), so the published flag tells whether the island
        // really took the recording.
        setCopilotWindowVisible(m_notchHost->hostsRecording());
        return;
    }
    if (!m_panel) {
        auto *content = new MainView(m_viewModel.get(), m_controls.get());
        // Each time the panel's content shows it is the current screen.
        trackScreen(content, {QStringLiteral("Copilot Window Appear"), Version(3, 0, 0)},
                    analytics::Placement::copilot);
        m_panel = std::make_unique<CopilotPanel>(content);
        connect(content, &MainView::closeAfterDiscard, this, [this] { hideCopilotWindow(); });
        // An edit is kept only while the meeting has a calendar event, since notes are stored by
        // event id.
        connect(content, &MainView::prepNoteEdited, this, [this](const QString &markdown) {
            if (const std::optional<QString> eventId = activeMeetingEventId())
                saveMeetingPrepNote(markdown, *eventId);
        });
        QPointer<Windows> weak(this);
        content->setPrepNotesAccess(
                [weak] {
                    // A note of nothing but spaces or line breaks counts as no note here, although
                    // currentMeetingPrepNote() would return it.
                    const std::optional<QString> note = weak ? weak->currentMeetingPrepNote() : std::nullopt;
                    return note && !note->trimmed().isEmpty();
                },
                [weak] { return weak && weak->prepNotesPanel(); });
        // A meeting started from a calendar event keeps a prep note: the prep tab is offered.
        content->setPrepNoteKeySource([weak] { return weak && weak->activeMeetingEventId().has_value(); });
        connect(content, &MainView::prepNotesWindowRequested, this, [this] { showPrepNotesWindow(); });
        connect(content, &MainView::prepNotesToggleRequested, this, [this] {
            if (m_prepNotesPanel)
                hidePrepNotesWindow();
            else
                showPrepNotesWindow();
        });
        m_panel->prepareForPresentation(true);
        // The panel follows the user's work: a change of the active window, of the desktop or of
        // the screens brings it along (or only to the front when it stays put).
        m_floatingWindow = std::make_unique<FloatingWindow>(m_panel.get());
        m_floatingWindow->setUpObservers();
    } else {
        m_panel->prepareForPresentation(false);
    }
    // Runs at every showing, not just the first, because a reused panel may still hold the note,
    // templates and event of an earlier meeting.
    m_panel->content()->setPrepNote(currentMeetingPrepNote());
    m_panel->content()->setTemplates(m_options.templates ? m_options.templates->templates()
                                                         : QList<Authorized::Template>{},
                                     activeMeetingEvent());
    m_panel->show();
    m_panel->raise();
    setCopilotWindowVisible(true);
}

void Windows::setCopilotWindowVisible(bool visible)
{
    // The exchange is updated on a change only, so showing a copilot that is already shown
    // publishes nothing.
    if (m_isCopilotWindowVisible == visible)
        return;
    m_isCopilotWindowVisible = visible;
    MenuExchangeService::shared().update(
            [visible](AppGroupExchange &exchange) { exchange.setCopilotWindowAvailable(visible); });
}

// An island that already hosts stays in charge whatever the stored style says. Otherwise an
// existing classic panel blocks the island even when the style is notch, until showCopilot() drops
// that panel while it is hidden.
bool Windows::islandPresentsRecording() const
{
    return m_notchHost->hostsRecording() || (!m_panel && storedStyle() == Style::notch);
}

// Goes through showCopilot() without asking about stealth mode, so it also brings up the copilot
// that statusChanged() held back for a stealth recording.
void Windows::focusCopilot()
{
    // Only a running recording has a copilot to bring forward.
    if (m_viewModel->status().isIdle() && !m_notchHost->hostsRecording())
        return;
    showCopilot();
    if (m_notchHost->hostsRecording()) {
        m_notchHost->show();
        return;
    }
    // Moving from collapsed to expanded stays within a live recording, so statusChanged() here
    // neither resets the meeting's state nor shows the copilot a second time.
    if (m_viewModel->status() != Status::live(ViewMode::expanded))
        m_viewModel->setStatus(Status::live(ViewMode::expanded));
    if (m_panel)
        m_panel->presentExpandedCentered();
}

// Takes the copilot off the screen without stopping the recording. The classic panel is hidden but
// kept for the next showing, while the cached prep note is dropped so that it can't turn up in
// another meeting.
void Windows::hideCopilotWindow()
{
    setCopilotWindowVisible(false);
    if (m_panel)
        m_panel->hide();
    m_notchHost->stopHosting();
    hidePrepNotesWindow();
    m_activeMeetingPrepNote.reset();
}

void Windows::requestStopActiveRecording(const QString &placement)
{
    // The recording's length decides between stopping now and asking first. The question goes to
    // the island when it hosts, otherwise to the classic copilot through the model's
    // pendingShortStop flag.
    if (LiveControls::stopsAtOnce(m_controls->activeDuration())) {
        m_controls->stopNow(placement);
        return;
    }
    if (m_notchHost->hostsRecording()) {
        m_notchHost->requestShortStopConfirmation();
        return;
    }
    // The question needs a surface: the copilot comes back when it was closed.
    if (m_options.makesWindows && (!m_panel || !m_panel->isVisible()))
        showCopilot();
    // Asked a second time because showCopilot() may just have handed the recording to the island.
    if (m_notchHost->hostsRecording())
        m_notchHost->requestShortStopConfirmation();
    else
        m_viewModel->setPendingShortStop(true);
}

// Acts on the change between idle and live, with m_wasLive holding the previous state. Idle to
// live shows the copilot once, live collapsed to live expanded does nothing, and live to idle ends
// the meeting once.
void Windows::statusChanged()
{
    const bool live = !m_viewModel->status().isIdle();
    if (live && !m_wasLive) {
        // What the last meeting left behind is cleared before anything is shown; otherwise an old
        // discard, duration or id could decide this meeting's result card.
        m_discarded = false;
        m_lastDuration = 0;
        m_lastRecordingId.reset();
        m_wasLive = true;
        // A stealth recording keeps the copilot out of sight until the person asks for it.
        if (!followsStealthRecording())
            showCopilot();
        return;
    }
    if (!live && m_wasLive) {
        m_wasLive = false;
        recordingEnded();
    }
}

// Finds the followed session by its id among the model's sessions. When there is no model, no
// followed id or no match, the recording counts as an ordinary one and the copilot is shown.
bool Windows::followsStealthRecording() const
{
    const std::optional<QUuid> followed = m_viewModel->sessionId();
    if (!m_options.model || !followed)
        return false;
    for (const std::shared_ptr<RecordingSession> &session : m_options.model->recordingSessions()) {
        if (session && session->sessionId() == *followed)
            return session->stealthMode();
    }
    return false;
}

void Windows::recordingEnded()
{
    // Must be read before hideCopilotWindow(), which makes the host stop hosting; asked
    // afterwards, the result card would be lost.
    const bool island = m_notchHost->hostsRecording();
    // The model may already have cleared its id, so the last one seen stands in. If the recording
    // was never given an id, the card gets none.
    const std::optional<QString> recordingId = m_viewModel->recordingId() ? m_viewModel->recordingId() : m_lastRecordingId;
    hideCopilotWindow();
    // The card belongs to the island: a meeting shown in the classic panel, or one that was
    // discarded, ends without it.
    if (island && !m_discarded)
        m_notchHost->showResultCard(true, m_lastDuration, recordingId);
}

void Windows::openSettings()
{
    if (m_options.openSettings)
        m_options.openSettings();
    else
        ApplicationManager::shared().openSettings();
}

// Placement and feature are copied only when the reminder carries them, so missing ones keep the
// defaults of StartAnalytics. Calendar metadata goes along only for a reminder made from an event.
void Windows::startFromReminder(const ReminderData &data)
{
    if (!m_options.controller)
        return;
    Recordings::StartAnalytics analytics;
    if (data.analytics.placement)
        analytics.placement = rawValue(*data.analytics.placement);
    if (data.analytics.feature)
        analytics.feature = rawValue(*data.analytics.feature);
    m_options.controller->startRecordingMacOS(
            Authorized::RecordingType::reminder, analytics,
            data.calendarEvent ? std::optional(calendarMetadata(*data.calendarEvent)) : std::nullopt);
}

void Windows::showReminderWindow(const ReminderData &data)
{
    if (!m_options.makesWindows)
        return;
    QPointer<Windows> self(this);
    // A reminder panel already on screen keeps the reminder out of the island, so the two surfaces
    // don't show one each.
    if (storedStyle() == Style::notch && !isReminderWindowVisible()) {
        m_notchHost->showReminder(data, [self, data] {
            if (self)
                self->startFromReminder(data);
        });
        return;
    }
    // The slot is shared with the automatic-stop countdown, so the panel brought forward here may
    // be a countdown instead of a reminder.
    if (m_reminderPanel) {
        // The card on screen keeps its content; it only comes forward.
        m_reminderPanel->layoutAndPosition();
        m_reminderPanel->show();
        m_reminderPanel->raise();
        return;
    }
    auto *card = new ReminderCard(
            data,
            [self, data] {
                if (!self)
                    return;
                // The card is put away before the recording starts. This runs inside the card's
                // own callback, which works because hideReminderWindow() leaves the deletion to
                // the event loop.
                self->hideReminderWindow();
                self->startFromReminder(data);
            },
            [self] {
                if (self)
                    self->hideReminderWindow();
            },
            {.openSettings = [self] {
                 if (self)
                     self->openSettings();
             },
             .popUpOption = {}});
    presentReminderPanel(std::make_unique<ReminderPanel>(card, true, [self] {
        if (self)
            self->hideReminderWindow();
    }));
}

// Assigning to the slot destroys a panel still in it at once, so callers deal with the old one
// first: showReminderWindow() returns early and showAutoStopCountdown() hides it.
void Windows::presentReminderPanel(std::unique_ptr<ReminderPanel> panel)
{
    m_reminderPanel = std::move(panel);
    m_reminderPanel->layoutAndPosition();
    m_reminderPanel->show();
    m_reminderPanel->raise();
}

void Windows::hideReminderWindow()
{
    // Asked from another thread: the main thread hides it on its next turn.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
                this, [this] { hideReminderWindow(); }, Qt::QueuedConnection);
        return;
    }
    if (!m_reminderPanel)
        return;
    // The slot is emptied before the panel hides, so a hide request that comes back during hide()
    // finds nothing and returns.
    std::unique_ptr<ReminderPanel> panel = std::move(m_reminderPanel);
    panel->hide();
    // The card may be running the action that hid it.
    panel.release()->deleteLater();
}

void Windows::showAutoStopCountdown(const std::optional<QString> &meetingTitle, double duration,
                                   std::function<void()> onStop, std::function<void()> onCancel)
{
    // Clears the shared slot first, whether it holds a reminder or an earlier countdown.
    hideReminderWindow();
    // Exactly one of the two answers reaches the automatic stop, whatever decides first.
    auto decided = std::make_shared<bool>(false);
    // Both wrapped answers share one flag. If stop runs first it sets the flag, and a cancel
    // arriving later returns without doing anything. The flag is a plain bool, so both answers
    // have to come on the same thread.
    const auto once = [decided](std::function<void()> action) {
        return [decided, action = std::move(action)] {
            if (*decided)
                return;
            *decided = true;
            if (action)
                action();
        };
    };
    if (m_notchHost->hostsRecording()) {
        m_notchHost->showEndingCard(meetingTitle, once(std::move(onStop)), once(std::move(onCancel)), duration);
        return;
    }
    if (!m_options.makesWindows)
        return;
    QPointer<Windows> self(this);
    // Works like the wrapper above but also hides the panel before the answer runs. The QPointer
    // guards only the hiding, so the answer still gets through when this object is already gone.
    const auto hidingOnce = [self, decided](std::function<void()> action) {
        return [self, decided, action = std::move(action)] {
            if (*decided)
                return;
            *decided = true;
            if (self)
                self->hideReminderWindow();
            if (action)
                action();
        };
    };
    std::function<void()> stop = hidingOnce(std::move(onStop));
    std::function<void()> cancel = hidingOnce(std::move(onCancel));
    auto *card = new AutoStopCountdown(meetingTitle, duration, stop, cancel);
    // The panel's own callback is cancel as well, so it falls under the same flag as the card's
    // two answers and can't cancel after a stop.
    presentReminderPanel(std::make_unique<ReminderPanel>(card, false, cancel));
}

// Only a stored boolean counts. A missing value, or one of another type such as the text "false",
// gives the default, true.
bool Windows::shouldFollowActiveWindow()
{
    const QVariant stored = PreferencesStore::standard().value(followKey);
    return stored.typeId() == QMetaType::Bool ? stored.toBool() : true;
}

// The event id is read from the JSON stored with the active session. No session, no metadata,
// unreadable JSON and an empty id all give nullopt, so callers can take a returned id as
// non-empty.
std::optional<QString> Windows::activeMeetingEventId() const
{
    const std::shared_ptr<RecordingSession> session = m_controls->activeSession();
    if (!session || !session->calendarMetadataJSON())
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*session->calendarMetadataJSON());
    if (!document.isObject())
        return std::nullopt;
    const std::optional<QString> eventId
            = Authorized::CalendarMetadata::decode(json::Decoder(document.object())).eventId;
    if (!eventId || eventId->isEmpty())
        return std::nullopt;
    return eventId;
}

std::optional<HelperCalendarEvent> Windows::activeMeetingEvent() const
{
    const std::optional<QString> eventId = activeMeetingEventId();
    if (!eventId)
        return std::nullopt;
    // When set, this hook replaces the calendar service completely: if it finds nothing, the
    // service is not asked.
    if (m_options.calendarEvent)
        return m_options.calendarEvent(*eventId);
    // The month ahead first, then today's (which also holds the meetings already under way).
    if (auto found = HelperCalendarEvent::event(
                *eventId, CalendarService::shared().eventsOfNextMonth().value().value_or(QList<HelperCalendarEvent>())))
        return found;
    return HelperCalendarEvent::event(
            *eventId, CalendarService::shared().eventsOfToday().value().value_or(QList<HelperCalendarEvent>()));
}

// Looks for the newest text first: the edit held in memory, then the note waiting in the outbox,
// then the calendar's copy. Without an event id there is no note, even if one is still in memory.
std::optional<QString> Windows::currentMeetingPrepNote() const
{
    const std::optional<QString> eventId = activeMeetingEventId();
    if (!eventId)
        return std::nullopt;
    if (m_activeMeetingPrepNote && !m_activeMeetingPrepNote->isEmpty())
        return m_activeMeetingPrepNote;
    // An empty pending note means the text was cleared. It ends the search with nullopt, so the
    // calendar's older text doesn't come back while the change is waiting.
    if (const std::optional<QString> pending = PrepNoteOutbox::pendingNote(*eventId))
        return pending->isEmpty() ? std::nullopt : pending;
    if (m_options.calendarEvent) {
        if (const std::optional<HelperCalendarEvent> event = m_options.calendarEvent(*eventId))
            return event->prepNote;
        return std::nullopt;
    }
    return CalendarService::shared().prepNote(*eventId);
}

void Windows::saveMeetingPrepNote(const QString &markdown, const QString &eventId)
{
    // Cleared text is held as nullopt, which sends the next lookup on to the outbox. Without an
    // API client nothing reaches the outbox, and the text lasts only until hideCopilotWindow()
    // drops it.
    m_activeMeetingPrepNote = markdown.isEmpty() ? std::nullopt : std::optional(markdown);
    // Recorded in the outbox first, then sent; one request per event at a time, the newest last.
    if (m_options.api)
        PrepNoteOutbox::savePrepNote(eventId, markdown, *m_options.api);
    m_notchHost->syncPrep();
}

void Windows::showPrepNotesWindow()
{
    if (m_prepNotesPanel) {
        // Shown again: it fades in from below once more and takes the keyboard.
        m_prepNotesPanel->showAnimated();
        m_prepNotesPanel->activateWindow();
        return;
    }
    // The id is fixed when the window opens, so a later save still goes to that meeting even if
    // another has become active. With no event the window opens, but its edits are not saved.
    const std::optional<QString> eventId = activeMeetingEventId();
    QPointer<Windows> self(this);
    m_prepNotesPanel = std::make_unique<PrepNotesPanel>(PrepNotesPanel::Options{
            .eventId = eventId,
            .markdown = currentMeetingPrepNote().value_or(QString()),
            .onSave = [self, eventId](const QString &markdown) {
                if (self && eventId)
                    self->saveMeetingPrepNote(markdown, *eventId);
            },
            .onClose = [self] {
                if (self)
                    self->hidePrepNotesWindow();
            }});
    // Placed with the classic panel as its reference only while that panel is on screen; a hidden
    // one is passed as null.
    m_prepNotesPanel->placeInitially(m_panel && m_panel->isVisible() ? m_panel.get() : nullptr);
    if (m_options.makesWindows)
        m_prepNotesPanel->showAnimated();
    m_notchHost->syncPrep();
}

// Does nothing when no window is open, so callers need not check first.
void Windows::hidePrepNotesWindow()
{
    if (!m_prepNotesPanel)
        return;
    // The panel fades out, then goes.
    PrepNotesPanel *panel = m_prepNotesPanel.release();
    panel->hideAnimated([panel] { panel->deleteLater(); });
    m_notchHost->syncPrep();
}

} // namespace murvane::Copilot
