// The island's host for the live recording.
#include "Murvane/Copilot/CopilotNotchHost.h"
#include "Murvane/Copilot/CopilotPrepChecklist.h"
#include "MurvaneUI/Notch/NotchPrepMapping.h"

#include "Murvane/Chat/CopilotChatViewModel.h"
#include "Murvane/Copilot/CopilotLiveControls.h"
#include "Murvane/Copilot/CopilotReminderPanel.h"
#include "Murvane/Copilot/CopilotViewModel.h"
#include "Murvane/HelperLink/MenuExchangeService.h"
#include "Murvane/Library/TemplatesViewModel.h"
#include "Murvane/Localization/Localization.h"

#include "Murvane/AppServices/ErrorReportContextService.h"
#include "Murvane/AppServices/NetworkMonitor.h"
#include "Murvane/AppServices/NotificationDefaults.h"
#include "Murvane/AudioInput/AudioInput.h"
#include "Murvane/AudioInput/MicrophoneService.h"
#include "Murvane/Calendar/CalendarPresentation.h"
#include "Murvane/UIKit/AutoRecordingSnooze.h"

#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneAnalytics/MeetingLinks.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/Durations.h"
#include "MurvaneExtensions/Formatters.h"
#include "MurvaneExtensions/Graphemes.h"
#include "MurvaneFeatureFlags/ClientSettingsValues.h"
#include "MurvaneLog/Log.h"
#include "MurvaneMeetingKit/AppGroupExchange.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvanePlatform/Workspace/Workspace.h"
#include "MurvaneRecording/RecordingSession.h"
#include "MurvaneUI/Notch/NotchChatMapping.h"
#include "MurvaneUI/Notch/NotchPanelController.h"
#include "MurvaneUI/Notch/NotchScreenMetrics.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScreen>

namespace murvane::Copilot {

namespace copilotnotchhost_detail {

// The island's texts from the application's tables, the island's own where a table has none.
NotchStrings islandStrings()
{
    return NotchStrings([](const QString &key, const QString &defaultText) {
        const QString text = localized(key);
        // A lookup that returns the key itself counts as a missing entry, so the island's built-in
        // default is used instead of a raw key.
        return text == key ? defaultText : text;
    });
}

// Turns the chat's messages into island entries and fills buttons, an index from message id to
// chip label to button. The island reports a click as an id and a label, and runFollowUp finds the
// button again through this index. Pass an empty index: a label already in it for a message is
// skipped here and gets no chip.
QList<NotchChatEntry> chatEntries(const QList<Chat::ChatMessagePtr> &messages, NotchHost::FollowUpButtons &buttons)
{
    const QString backLabel = localized(QStringLiteral("app.action.back"));
    // The chat's notice for a note the backend did not keep marks that note on the notes tab.
    const QString failureText = localized(QStringLiteral("chat.note_save_failed"));
    QList<NotchChatEntry> entries;
    entries.reserve(messages.size());
    for (const Chat::ChatMessagePtr &message : messages) {
        // The backend's system messages are no answers: the island leaves them out.
        if (message->messageType() == Chat::MessageType::system)
            continue;
        NotchChatEntry entry;
        entry.id = message->id();
        entry.text = message->text();
        entry.date = message->date();
        // The concrete class decides the kind: a user's message, then an answer still being
        // streamed, and whatever is left counts as a finished answer. Only finished answers get
        // chips and the failure check.
        if (const auto *user = dynamic_cast<const Chat::UserMessage *>(message.get())) {
            entry.kind = NotchChatEntry::Kind::user;
            entry.modeId = user->modeId();
        } else if (dynamic_cast<const Chat::StreamingMessage *>(message.get())) {
            entry.kind = NotchChatEntry::Kind::pending;
        } else {
            entry.kind = NotchChatEntry::Kind::assistant;
            if (const std::optional<QList<Chat::Button>> commands = message->currentCommands()) {
                // One chip per label: the first button of a label is the one a click runs.
                for (const Chat::Button &button : *commands) {
                    // The back button is recognised by its id and gets the localized label in
                    // place of its own title. The index stores it under that same label, so the
                    // click still finds it.
                    const QString label = button.id == QLatin1String("copilot_backButton") ? backLabel : button.title;
                    if (label.isEmpty())
                        continue;
                    QHash<QString, Chat::Button> &ofMessage = buttons[entry.id];
                    // Two buttons both titled "Retry" on one message give one chip, and the click
                    // runs the first of them, because the label is the whole key within a message.
                    if (ofMessage.contains(label))
                        continue;
                    ofMessage.insert(label, button);
                    entry.followUps.append(label);
                }
            }
            // The whole text has to equal the localized notice. A message that merely contains it
            // is not marked.
            entry.reportsFailure = entry.text == failureText;
        }
        entries.append(std::move(entry));
    }
    return entries;
}

// The island's AI model menu entry of an engine.
NotchChoice modelChoice(Authorized::AIEngine engine)
{
    // The switch has no default label, so an engine that matches no case falls through to the
    // return below it and gets 0 as its colour.
    const auto dot = [engine]() -> uint32_t {
        switch (engine) {
        case Authorized::AIEngine::openai: return 0x4A9C74;
        case Authorized::AIEngine::gemini: return 0x4A72CE;
        case Authorized::AIEngine::claude: return 0xD9825B;
        case Authorized::AIEngine::perplexity: return 0x5AB0B8;
        }
        return 0;
    };
    return NotchChoice{.id = engine.rawValue(),
                       .title = engine.displayName(),
                       .dotColorHex = dot(),
                       .imageName = engine.imageName()};
}

} // namespace copilotnotchhost_detail

using namespace copilotnotchhost_detail;

// The session is held weakly, so the level meter does not keep a finished recording alive. Once
// the session is gone, or before one was set, the level reads 0.
float LevelSource::currentLevel()
{
    const std::shared_ptr<RecordingSession> session = m_session.lock();
    return session ? float(session->currentAudioLevel()) : 0.0f;
}

// This id serves as the stored last tab, the chat mode's id and the error report's mode tag.
// tabForMode must be able to read back each id returned here, or a restored tab would fall back to
// ask.
QString NotchHost::modeId(NotchTab tab)
{
    switch (tab) {
    case NotchTab::notes:
        return QStringLiteral("note_taker");
    case NotchTab::prep:
        return QStringLiteral("prep");
    case NotchTab::ask:
        break;
    }
    return QStringLiteral("ask_ai");
}

// Reverse of modeId. An id it does not know, and the empty string that a preference never written
// yields, both lead to the ask tab.
NotchTab NotchHost::tabForMode(const QString &modeId)
{
    if (modeId == QLatin1String("note_taker"))
        return NotchTab::notes;
    if (modeId == QLatin1String("prep"))
        return NotchTab::prep;
    return NotchTab::ask;
}

// Writes mode and status twice, as fields of the context and as tags, and then refreshes the
// context once after all four are in place. reportCopilotHidden must undo the same four, so a
// value added here needs its counterpart there.
void NotchHost::reportCopilotState(NotchTab tab, const Status &status)
{
    ErrorReportContextService &context = ErrorReportContextService::shared();
    const QString mode = modeId(tab);
    context.copilotMode = mode;
    context.copilotStatus = status.text();
    context.setTag(mode, QStringLiteral("copilot_mode"));
    context.setTag(status.text(), QStringLiteral("copilot_status"));
    context.refreshContext();
}

void NotchHost::reportCopilotHidden()
{
    ErrorReportContextService &context = ErrorReportContextService::shared();
    context.copilotMode.reset();
    context.copilotStatus.reset();
    context.setTag(QStringLiteral("none"), QStringLiteral("copilot_mode"));
    context.setTag(QStringLiteral("hidden"), QStringLiteral("copilot_status"));
    context.refreshContext();
}

// The tab comes from the island's model and the status from the view model, so call this after
// either has changed. Without a view model there is no status to report and the tags stay as they
// were.
void NotchHost::updateErrorReportTags()
{
    if (!m_viewModel)
        return;
    reportCopilotState(m_model->activeTab(), m_viewModel->status());
}

// Picks an icon by looking for word stems, ignoring case; the first match wins, so the order of
// the tests matters. "Draft follow-up tasks" contains "task" and gets the checklist icon before
// the test for "draft" is reached. Text with none of the stems gets the sparkles.
NotchIconName NotchHost::commandIcon(const QString &text)
{
    const QString lower = text.toLower();
    if (lower.contains(QLatin1String("summar")))
        return NotchIconName::list;
    if (lower.contains(QLatin1String("miss")))
        return NotchIconName::history;
    if (lower.contains(QLatin1String("action")) || lower.contains(QLatin1String("task")))
        return NotchIconName::listChecks;
    if (lower.contains(QLatin1String("question")))
        return NotchIconName::messageCircleQuestion;
    if (lower.contains(QLatin1String("translat")))
        return NotchIconName::languages;
    if (lower.contains(QLatin1String("draft")) || lower.contains(QLatin1String("email"))
        || lower.contains(QLatin1String("follow")))
        return NotchIconName::squarePen;
    return NotchIconName::sparkles;
}

// Accepts an optional sign followed by ASCII digits and nothing else. "12" gives 12, "-1" gives
// -1, while "", "+", " 3" and "back" give nothing. A negative result is possible, so a caller that
// indexes a list must check the range itself.
std::optional<int> NotchHost::commandIndex(const QString &id)
{
    QString digits = id;
    if (digits.startsWith(u'+') || digits.startsWith(u'-'))
        digits = digits.mid(1);
    if (digits.isEmpty())
        return std::nullopt;
    // toInt would tolerate surrounding spaces, so the characters are checked first and such ids
    // are refused.
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const int value = id.toInt(&ok);
    // An id made of digits alone can still be too large for an int: "99999999999" passes the loop
    // above and is refused here.
    if (!ok)
        return std::nullopt;
    return value;
}

// The view model and the controls are read from m_options, not from the parameter, which has been
// moved from by then. This needs m_options to be declared before both members, since members are
// initialized in declaration order.
NotchHost::NotchHost(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_viewModel(m_options.viewModel)
    , m_controls(m_options.controls)
{
    // The model starts without any actions. The live ones are installed by beginTracking, and the
    // reminder, ending and result cards install their own.
    m_model = std::make_unique<NotchModel>(islandStrings(), NotchActions{}, m_options.scheduler);
    if (m_viewModel) {
        // One handler serves four signals: syncViewModel copies the whole state again, so it does
        // not matter which of the values changed.
        const auto sync = [this] { syncViewModel(); };
        m_connections.append(connect(m_viewModel, &ViewModel::recordingDurationChanged, this, sync));
        m_connections.append(connect(m_viewModel, &ViewModel::selectedTemplateChanged, this, sync));
        m_connections.append(connect(m_viewModel, &ViewModel::selectedLanguageChanged, this, sync));
        m_connections.append(connect(m_viewModel, &ViewModel::copilotChatModelChanged, this, sync));
        m_connections.append(connect(m_viewModel, &ViewModel::brokenAudioDetected, this, [this] {
            // A report that comes while no recording is hosted is dropped. Otherwise the alert
            // stays for 45 seconds, unless a later alert or a new recording replaces it.
            if (m_hostsRecording)
                showAlert(localized(QStringLiteral("copilot.notch.alert.broken_audio")),
                          localized(QStringLiteral("copilot.notch.alert.details")), 45);
        }));
    }
    // The island's mute mark follows the controls' signal, so a mute toggled elsewhere shows up
    // here too. The toggle action does not set the mark itself.
    if (m_controls)
        m_connections.append(connect(m_controls, &LiveControls::mutedChanged, this,
                                     [this](bool muted) { m_model->setMuted(muted); }));
    if (m_options.templates)
        m_connections.append(connect(m_options.templates, &TemplatesViewModel::templatesChanged, this,
                                     [this] { refreshTemplateChoices(); }));
    // The island's microphone menu and its offline mark follow the computer. The host is made at
    // sign-in, long before a recording: the sound server is first asked for its microphones when the
    // island hosts one or its microphone menu opens.
    if (m_options.followsDevices.value_or(m_options.makesPanel)) {
        m_connections.append(connect(m_model.get(), &NotchModel::changed, this, [this](NotchModel::Property property) {
            if (property == NotchModel::Property::openMenu && m_model->openMenu() == NotchModel::Menu::microphone)
                followMicrophones();
        }));
        m_connections.append(connect(&NetworkMonitor::shared(), &NetworkMonitor::isConnectedChanged, this,
                                     [this] { refreshNetwork(); }));
        // The signal reports later changes only, so the current state is read once here.
        refreshNetwork();
    }
}

// Connects to the microphone service once, however often it is called: host() calls it on each
// pass and the constructor's menu handler each time the microphone menu opens. Without the flag,
// each of these calls would add another pair of connections and repeat the refresh.
void NotchHost::followMicrophones()
{
    if (m_followsMicrophones || !m_options.followsDevices.value_or(m_options.makesPanel))
        return;
    m_followsMicrophones = true;
    MicrophoneService &microphones = MicrophoneService::shared();
    m_connections.append(
            connect(&microphones, &MicrophoneService::inputDevicesChanged, this, [this] { refreshMicrophones(); }));
    m_connections.append(connect(&microphones, &MicrophoneService::selectedInputDeviceChanged, this,
                                 [this] { refreshMicrophones(); }));
    refreshMicrophones();
}

// QObject cuts the connections itself, but only in its base destructor, when the members of this
// class are already gone. Disconnecting here keeps a signal sent during teardown from running a
// lambda on destroyed members.
NotchHost::~NotchHost()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    for (const QMetaObject::Connection &connection : std::as_const(m_chatConnections))
        disconnect(connection);
    // Delayed work that is still waiting is dropped. Its callbacks also check a QPointer to the
    // host before they touch it.
    if (m_alertClear)
        m_alertClear->cancel();
    if (m_streamSync)
        m_streamSync->cancel();
}

// Makes the panel controller on first use and returns null when the options ask for no panel, so
// callers have to check the result. Code that merely wants to dismiss a panel reads m_controller
// directly, so as not to create one for that.
NotchPanelController *NotchHost::controller()
{
    if (!m_options.makesPanel)
        return nullptr;
    if (!m_controller) {
        // The controller is handed plain pointers to the host's model and level source, so both
        // must stay alive as long as it does.
        m_controller = std::make_unique<NotchPanelController>(m_model.get(), &m_levelSource);
        // The screen chosen for the copilot (in the helper's menu or the status item's), while it
        // is connected.
        m_controller->chosenScreen = []() -> QScreen * {
            MenuExchangeService &service = MenuExchangeService::shared();
            return NotchScreens::chosenScreen(service.exchange().copilotScreenID(),
                                              [&service](const QString &uuid) { service.setCopilotScreen(uuid); });
        };
        // Its cards leave the main window's toolbar free.
        m_controller->keptClearFrame = [] { return ReminderPanel::keptClearFrame(); };
        // A new choice moves a visible island there.
        QPointer<NotchPanelController> panel(m_controller.get());
        // The exchange service is shared and can outlive the controller, hence the QPointer. This
        // is one callback that gets assigned, not a connection, so a controller made later takes
        // the place of an earlier one.
        MenuExchangeService::shared().onCopilotScreenChanged = [panel] {
            if (panel)
                panel->checkScreen();
        };
    }
    return m_controller.get();
}

// Compares ids, not pointers. The id is kept after stopHosting and cleared only by reset, so a
// recording that has just ended still counts as the hosted one.
bool NotchHost::isHosting(const RecordingSession &session) const
{
    return m_hostedSessionId && *m_hostedSessionId == session.sessionId();
}

// Keeps the host's flag and its copy in the exchange in step. An unchanged value returns early and
// causes no write to the exchange, and a host without a panel leaves the exchange alone.
void NotchHost::setHidden(bool hidden)
{
    if (m_hiddenUntilRecordingEnds == hidden)
        return;
    m_hiddenUntilRecordingEnds = hidden;
    if (m_options.makesPanel)
        MenuExchangeService::shared().update(
                [hidden](AppGroupExchange &exchange) { exchange.setNotchIslandHidden(hidden); });
}

// Brings the island up for the current recording and may be called repeatedly. A session not seen
// before resets the per-recording state once; further calls for the same session just refresh.
// With no active session it goes on only if a recording is already hosted.
void NotchHost::host()
{
    const std::shared_ptr<RecordingSession> session = m_controls ? m_controls->activeSession() : nullptr;
    if (session) {
        if (!isHosting(*session)) {
            m_hostedSessionId = session->sessionId();
            m_hostedSession = session;
            beginTracking(session);
            // Hiding lasts for one recording, so a new session starts with the island visible.
            // Calling host() again for the same session does not get here, and the person's choice
            // to hide is kept.
            setHidden(false);
        }
    } else if (!m_hostsRecording) {
        return;
    }
    // Set before syncViewModel runs, because that binds the chat only while this flag is true.
    m_hostsRecording = true;
    followMicrophones();
    // While hidden, the recording counts as hosted and the microphones are followed, but no panel
    // is presented and the scenario stays as it is.
    if (m_hiddenUntilRecordingEnds)
        return;
    if (NotchPanelController *panel = controller())
        panel->present();
    // An island that is already live keeps its state, and a running end-of-meeting countdown is
    // not replaced by the live view. Reminder, stopped and hidden all give way to the recording.
    if (m_model->scenario() != NotchModel::Scenario::live && m_model->scenario() != NotchModel::Scenario::ending) {
        m_model->showLive();
        updateErrorReportTags();
    }
    syncViewModel();
}

// Clears what the previous recording left in the host and the model, then loads the tab, title,
// prep note, languages and templates for this one. host() calls it once per session id, before the
// chat is bound.
void NotchHost::beginTracking(const std::shared_ptr<RecordingSession> &session)
{
    m_levelSource.setSession(session);
    m_commandStack.clear();
    m_followUpButtons.clear();
    m_latestAnswerID.reset();
    m_lastSeenAnswerID.reset();
    // The first chat pass will take the newest answer as already seen, so answers that existed
    // before the island showed up raise no dot.
    m_needsAnswerBaseline = true;
    bindChat(nullptr);
    // The timer of an old alert is cancelled together with the alert, or it could later clear one
    // that belongs to this recording.
    if (m_alertClear) {
        m_alertClear->cancel();
        m_alertClear.reset();
    }
    m_model->setAlert(std::nullopt);
    m_model->setHasUnseenAnswer(false);
    m_model->setDraft(QString());
    m_model->setMuted(session->isMuted());
    // The actions are emptied while the last used tab is restored. With tabChanged in place, the
    // restore could be stored and counted as if the person had chosen the tab. The live actions
    // follow right after.
    m_model->setActions({});
    m_model->setTab(tabForMode(PreferencesStore::standard().value(lastModeKey).toString()));
    m_model->setActions(makeLiveActions());
    // Has to be read before refreshTemplateChoices, which looks up the template assigned to this
    // event.
    m_meetingEvent = m_options.meetingEvent ? m_options.meetingEvent() : std::nullopt;
    // The title comes from the calendar event if there is one, else from the options' title
    // callback, else it is the generic localized one.
    if (m_meetingEvent)
        m_model->setMeetingTitle(m_meetingEvent->title);
    else
        m_model->setMeetingTitle(m_options.meetingTitle ? m_options.meetingTitle()
                                                        : localized(QStringLiteral("calendar.event.recording")));
    syncPrep();
    QList<NotchChoice> languages;
    for (const ApiLang lang : pickerOptions()) {
        NotchChoice choice;
        choice.id = rawValue(lang);
        // The unknown language stands for automatic detection, so it gets that label in place of a
        // language name.
        choice.title = lang == ApiLang::unknown ? localized(QStringLiteral("copilot.config.auto_language")) : title(lang);
        languages.append(choice);
    }
    m_model->setLanguages(languages);
    // This also ends in syncViewModel. For the first recording m_hostsRecording is still false
    // here, so the chat stays unbound until host() reaches its own sync.
    refreshTemplateChoices();
    trackChat(QStringLiteral("Copilot Notch Appear"), QStringLiteral("4.0.0"), QStringLiteral("copilot_notch"),
              QStringLiteral("show"),
              session->isMuted() ? QVariantMap{{QStringLiteral("metadata"), QStringLiteral("muted")}} : QVariantMap());
}

void NotchHost::trackChat(const QString &info, const QString &version, const std::optional<QString> &feature,
                          const std::optional<QString> &action, QVariantMap more) const
{
    QVariantMap properties{{QStringLiteral("meta.info"), info},
                           {QStringLiteral("meta.introduced_in"), version},
                           {QStringLiteral("screen"), QStringLiteral("copilot")},
                           {QStringLiteral("placement"), QStringLiteral("copilot")}};
    if (feature)
        properties.insert(QStringLiteral("feature"), *feature);
    if (action)
        properties.insert(QStringLiteral("action"), *action);
    // The caller's extras go in last and so replace a fixed property of the same name: an extra
    // "screen" would win over "copilot". Invalid values are left out, so an unset optional wrapped
    // in an empty QVariant sends no property.
    for (auto it = more.cbegin(); it != more.cend(); ++it) {
        if (it.value().isValid())
            properties.insert(it.key(), it.value());
    }
    AnalyticsTracker::trackEvent(AnalyticsEvent(QStringLiteral("app_chat"), properties));
}

// Empty without a view model. An id or a duration that is not known yet is left out instead of
// being sent as a blank or a zero.
QVariantMap NotchHost::recordingProperties(bool withDuration) const
{
    QVariantMap properties;
    if (!m_viewModel)
        return properties;
    if (m_viewModel->recordingId())
        properties.insert(QStringLiteral("recording_id"), *m_viewModel->recordingId());
    if (withDuration && m_viewModel->recordingDuration())
        properties.insert(QStringLiteral("duration"), *m_viewModel->recordingDuration());
    return properties;
}

// Which of the two prompts is reported depends on m_pendingConfirm. It must therefore be set
// before the "open" event and still be unchanged when "cancel" or "submit" is sent.
void NotchHost::trackPrompt(const QString &action) const
{
    const bool shortStop = m_pendingConfirm == Confirm::shortStop;
    QVariantMap properties = recordingProperties(true);
    properties.insert(QStringLiteral("meta.info"),
                      shortStop ? QStringLiteral("Short Recording Stop Prompt") : QStringLiteral("Discard Recording Prompt"));
    properties.insert(QStringLiteral("meta.introduced_in"), shortStop ? QStringLiteral("3.1.0") : QStringLiteral("4.0.0"));
    properties.insert(QStringLiteral("feature"), QStringLiteral("recording_stop"));
    properties.insert(QStringLiteral("screen"), QStringLiteral("copilot"));
    properties.insert(QStringLiteral("placement"), QStringLiteral("copilot"));
    properties.insert(QStringLiteral("action"), action);
    AnalyticsTracker::trackEvent(AnalyticsEvent(QStringLiteral("app_recording"), analytics::withMicrophoneName(properties)));
}

// Builds the callbacks the model runs during a recording. Each captures a QPointer to the host,
// not this, because the model keeps copies that could be called once the host is gone. Work shared
// with other paths sits in methods; the rest is mostly tracking.
NotchActions NotchHost::makeLiveActions()
{
    QPointer<NotchHost> self(this);
    NotchActions actions;
    actions.selectMicrophone = [self](const QString &id) {
        if (self)
            self->selectMicrophone(id);
    };
    actions.toggleMute = [self] {
        if (!self || !self->m_controls)
            return;
        // Read before the toggle, since the event names what the click did: a click while muted is
        // reported as chat_unmute.
        const bool wasMuted = self->m_controls->isMuted();
        self->m_controls->toggleMute();
        self->trackChat(QStringLiteral("Toggle Copilot Mute"), QStringLiteral("3.0.0"),
                        wasMuted ? QStringLiteral("chat_unmute") : QStringLiteral("chat_mute"), std::nullopt);
    };
    actions.stop = [self] {
        if (self)
            self->stop();
    };
    actions.discardAndStop = [self] {
        if (self)
            self->discardAndStop();
    };
    actions.hideUntilRecordingEnds = [self] {
        if (!self)
            return;
        self->trackChat(QStringLiteral("Hide Copilot Until Recording Ends"), QStringLiteral("4.0.0"),
                        QStringLiteral("copilot_notch"), QStringLiteral("close"), self->recordingProperties(true));
        self->hideUntilRecordingEnds();
    };
    actions.selectTemplate = [self](const QString &id) {
        if (!self)
            return;
        self->selectTemplate(id);
        self->trackChat(QStringLiteral("Select Copilot Template"), QStringLiteral("4.0.0"), QStringLiteral("template"),
                        QStringLiteral("select"), self->recordingProperties(false));
    };
    actions.selectLanguage = [self](const QString &id) {
        // An id that selectLanguage refuses changes nothing and is not counted either.
        if (!self || !self->selectLanguage(id))
            return;
        QVariantMap more = self->recordingProperties(false);
        more.insert(QStringLiteral("metadata"), id);
        self->trackChat(QStringLiteral("Select Copilot Language"), QStringLiteral("4.0.0"), std::nullopt,
                        QStringLiteral("select"), more);
    };
    actions.selectModel = [self](const QString &id) {
        if (self)
            self->selectModel(id);
    };
    actions.runFollowUp = [self](const QString &messageId, const QString &label) {
        if (self)
            self->runFollowUp(messageId, label);
    };
    actions.send = [self](NotchTab tab, const QString &text) {
        if (self)
            self->send(tab, text);
    };
    actions.runCommand = [self](const NotchCommand &command) {
        if (self)
            self->runCommand(command.id);
    };
    actions.loadCommands = [self] {
        // Commands loaded once stay; only a chat that has none yet asks for them.
        if (self && self->m_boundChat && !self->m_boundChat->commands())
            self->m_boundChat->fetchChatStatus(false);
    };
    actions.copyMessage = [self](const QString &id) {
        if (!self || !self->m_boundChat)
            return;
        // The text is taken from the chat's own message, found by its id. An id that is no longer
        // in the chat leaves the clipboard untouched and sends no event.
        for (const Chat::ChatMessagePtr &message : self->m_boundChat->messages()) {
            if (message->id() != id)
                continue;
            QGuiApplication::clipboard()->setText(message->text());
            self->trackChat(QStringLiteral("Copy Copilot Message"), QStringLiteral("4.0.0"), std::nullopt,
                            QStringLiteral("copy"));
            return;
        }
    };
    actions.togglePrepItem = [self](const QString &id) {
        if (self)
            self->togglePrepItem(id);
    };
    actions.rateMessage = [self](const QString &id, std::optional<bool> rating) {
        if (self)
            self->rateMessage(id, rating);
    };
    actions.panelOpened = [self](NotchTab tab, bool hadUnseenAnswer) {
        if (!self)
            return;
        // An unseen answer outranks the tab: a panel opened on notes while an answer was waiting
        // is reported as "answer", not as "notes".
        const QString opened = hadUnseenAnswer       ? QStringLiteral("answer")
                : tab == NotchTab::notes              ? QStringLiteral("notes")
                : tab == NotchTab::prep               ? QStringLiteral("prep")
                                                      : QStringLiteral("ask");
        self->trackChat(QStringLiteral("Open Copilot Panel"), QStringLiteral("4.0.0"), QStringLiteral("copilot_notch"),
                        QStringLiteral("select"), {{QStringLiteral("metadata"), opened}});
    };
    actions.tabChanged = [self](NotchTab tab) {
        // Needs no host, so it is stored before the check. beginTracking reads it back to choose
        // the tab of the next recording.
        PreferencesStore::standard().setValue(lastModeKey, modeId(tab));
        if (!self)
            return;
        self->trackChat(QStringLiteral("Select Copilot Mode"), QStringLiteral("3.1.0"), QStringLiteral("chat_mode"),
                        QStringLiteral("select"), {{QStringLiteral("metadata"), modeId(tab)}});
        // The ask tab shows the answers: they count as seen.
        if (tab == NotchTab::ask)
            self->m_lastSeenAnswerID = self->m_latestAnswerID;
        self->updateErrorReportTags();
    };
    actions.expandedChanged = [self](bool expanded) {
        if (!self || !self->m_viewModel)
            return;
        // The copilot's state follows the island: its status tag and the helper's copilot bit.
        self->m_viewModel->setStatus(Status::live(expanded ? ViewMode::expanded : ViewMode::collapsed));
        self->updateErrorReportTags();
        if (!expanded)
            return;
        self->trackChat(QStringLiteral("Toggle Copilot View Mode"), QStringLiteral("3.1.0"), QStringLiteral("chat_resize"),
                        QStringLiteral("open"));
        // Opening the island on the ask tab shows the newest answer, so it counts as seen. On
        // another tab it stays unseen until tabChanged reports the ask tab.
        if (self->m_model->activeTab() == NotchTab::ask)
            self->m_lastSeenAnswerID = self->m_latestAnswerID;
        if (self->m_boundChat && !self->m_boundChat->commands())
            self->m_boundChat->fetchChatStatus(false);
    };
    actions.pinChanged = [self](bool pinned) {
        if (self)
            self->trackChat(QStringLiteral("Toggle Pin Copilot"), QStringLiteral("3.0.0"),
                            pinned ? QStringLiteral("chat_pin") : QStringLiteral("chat_unpin"), std::nullopt);
    };
    actions.idleMinimized = [self] {
        if (self)
            self->trackChat(QStringLiteral("Copilot Notch Minimized"), QStringLiteral("4.0.0"),
                            QStringLiteral("copilot_notch"), QStringLiteral("backward"));
    };
    actions.idleRestored = [self] {
        if (self)
            self->trackChat(QStringLiteral("Copilot Notch Restored"), QStringLiteral("4.0.0"),
                            QStringLiteral("copilot_notch"), QStringLiteral("forward"));
    };
    actions.confirmKeepRecording = [self] {
        if (self)
            self->confirmKeepRecording();
    };
    actions.confirmDiscard = [self] {
        if (self)
            self->confirmDiscard();
    };
    actions.alertAction = [self] {
        if (!self)
            return;
        self->trackChat(QStringLiteral("Open Copilot Alert"), QStringLiteral("4.0.0"), QStringLiteral("copilot_notch"),
                        QStringLiteral("open"));
        // The alert's button opens the answers: the ask tab of the expanded island.
        self->m_model->setTab(NotchTab::ask);
        self->m_model->expand();
    };
    return actions;
}

// Brings the island to the front, expanded, whatever it was showing. Unlike host(), it lifts the
// person's choice to hide and leaves the session tracking as it is.
void NotchHost::show()
{
    setHidden(false);
    if (NotchPanelController *panel = controller()) {
        panel->present();
        panel->checkScreen();
    }
    switch (m_model->scenario()) {
    case NotchModel::Scenario::hidden:
    case NotchModel::Scenario::reminder:
    case NotchModel::Scenario::stopped:
        m_model->showLive();
        break;
    case NotchModel::Scenario::ending:
        // Asking for the island during the countdown means the recording goes on. The stored
        // action does both halves of that: it returns the model to the recording and tells whoever
        // asked for the countdown.
        if (m_model->actions().endingKeepRecording)
            m_model->actions().endingKeepRecording();
        break;
    case NotchModel::Scenario::live:
        break;
    }
    m_model->expand();
    updateErrorReportTags();
}

// Ends hosting but keeps the hosted session's id, which hostedStartFailed needs for a failure that
// is reported late. A saved or discarded card on display stays up. The flag drops first, so a
// later sync does not bind the chat again.
void NotchHost::stopHosting()
{
    if (!m_hostsRecording)
        return;
    m_hostsRecording = false;
    setHidden(false);
    bindChat(nullptr);
    reportCopilotHidden();
    if (m_model->scenario() != NotchModel::Scenario::stopped) {
        // Nothing to dismiss before the panel was ever made.
        if (m_controller)
            m_controller->dismiss();
        else
            m_model->hide();
    }
}

// Goes further than stopHosting: it forgets the hosted session and takes down a result card as
// well. After this, a host() call for the same session starts tracking from scratch.
void NotchHost::reset()
{
    m_hostsRecording = false;
    setHidden(false);
    m_hostedSessionId.reset();
    m_hostedSession.reset();
    bindChat(nullptr);
    if (m_controller)
        m_controller->dismiss();
    m_model->hide();
}

// The pending flag is cleared first because the question is being asked now; left set, the same
// request would still look open.
void NotchHost::requestShortStopConfirmation()
{
    if (m_viewModel)
        m_viewModel->setPendingShortStop(false);
    showConfirmation(Confirm::shortStop);
}

// Asks before a recording is thrown away. Both questions share one confirmation view in the model
// and differ in their text and in m_pendingConfirm, which confirmDiscard reads to choose the
// removal reason.
void NotchHost::showConfirmation(Confirm confirm)
{
    m_pendingConfirm = confirm;
    NotchStrings strings = m_model->strings();
    strings.confirmText = localized(confirm == Confirm::shortStop ? QStringLiteral("copilot.notch.confirm_short")
                                                                   : QStringLiteral("copilot.notch.discard.message"));
    m_model->setStrings(strings);
    // The question has to be visible to be answered, so it overrides the choice to hide.
    setHidden(false);
    if (NotchPanelController *panel = controller())
        panel->present();
    switch (m_model->scenario()) {
    case NotchModel::Scenario::ending:
        // The countdown is called off before the question appears, so the two are not open at
        // once. Without a keep action there is nobody to tell, and only the model goes back to the
        // recording.
        if (m_model->actions().endingKeepRecording)
            m_model->actions().endingKeepRecording();
        else
            m_model->keepRecording();
        break;
    case NotchModel::Scenario::live:
        break;
    default:
        m_model->showLive();
        break;
    }
    m_model->confirmShortStop();
    trackPrompt(QStringLiteral("open"));
}

// Whether a stop needs a question depends on the active duration: stopsAtOnce lets it through, and
// otherwise the short-recording prompt comes up and nothing has stopped yet.
void NotchHost::stop()
{
    if (!m_controls)
        return;
    Log::debug("Stopped from copilot",
               {.domain = Log::Domain::recording, .configure = [this](Log::Event &event) {
                    if (m_viewModel) {
                        event.metadata.set(QStringLiteral("Recording"), m_viewModel->recordingId());
                        event.metadata.set(QStringLiteral("Duration"), m_viewModel->recordingDuration());
                    }
                }});
    if (LiveControls::stopsAtOnce(m_controls->activeDuration()))
        m_controls->stopNow();
    else
        showConfirmation(Confirm::shortStop);
}

// Always asks first, whatever the length. A recording long enough to stop at once gets the discard
// question, a shorter one the short-stop question. Without controls or their model the length is
// not consulted and the discard question is used.
void NotchHost::discardAndStop()
{
    if (!m_controls || !m_controls->model()) {
        showConfirmation(Confirm::discard);
        return;
    }
    showConfirmation(LiveControls::stopsAtOnce(m_controls->activeDuration()) ? Confirm::discard : Confirm::shortStop);
}

// The event is sent before the prompt closes. The controls are told as well, since the recording's
// side may be waiting for the answer.
void NotchHost::confirmKeepRecording()
{
    trackPrompt(QStringLiteral("cancel"));
    m_model->dismissShortStop();
    if (m_controls)
        m_controls->keepRecording();
}

void NotchHost::confirmDiscard()
{
    trackPrompt(QStringLiteral("submit"));
    m_model->dismissShortStop();
    if (!m_controls)
        return;
    // The question that was shown determines the reason stored with the removal, so
    // m_pendingConfirm must not change between asking and this line.
    m_controls->discardAndStop(m_pendingConfirm == Confirm::discard ? Recordings::Model::RemovalReason::discard_and_stop
                                                                   : Recordings::Model::RemovalReason::short_discard);
    // The discarded card shows no length. The 0 goes into its "show" event and nowhere else.
    showResultCard(false, 0);
}

// Uses the panel if one was made and otherwise hides the model directly. It does not go through
// controller(), which would create a panel just to close it.
void NotchHost::dismissIsland()
{
    if (m_controller)
        m_controller->dismiss();
    else
        m_model->hide();
}

bool NotchHost::hostedStartFailed() const
{
    // With no hosted session there is nothing that could have failed. The check also keeps two
    // empty ids from comparing equal in the next test.
    if (!m_hostedSessionId)
        return false;
    if (m_hostedSessionId == m_failedStartSessionId)
        return true;
    // The session knows before the controller is told: its audio never started, or none of it
    // could be written.
    const std::shared_ptr<RecordingSession> session = m_hostedSession.lock();
    // The session is held weakly and may be gone, in which case only the remembered failed id
    // counts. The id is compared again so that the flag of another session is not used.
    return session && session->sessionId() == *m_hostedSessionId && session->audioStartFailed();
}

// Remembers the failed id even when that session is not the hosted one, so a failure told before
// hosting began still prevents the saved card later on.
void NotchHost::sessionStartFailed(const QUuid &sessionId)
{
    m_failedStartSessionId = sessionId;
    if (!hostedStartFailed())
        return;
    // The failure may be told after the recording already ended on the saved card.
    if (m_model->scenario() == NotchModel::Scenario::stopped && m_model->stopped() && m_model->stopped()->saved) {
        Log::info("Saved card withdrawn: the recording's start failed", {.domain = Log::Domain::recording});
        dismissIsland();
    }
}

// Withdraws the saved card only if it belongs to this recording. A discarded card, or a saved one
// shown without an id, leaves m_resultCardRecordingId empty, and an empty value matches no id.
void NotchHost::notesReady(const QString &recordingId)
{
    if (m_model->scenario() != NotchModel::Scenario::stopped || !m_model->stopped() || !m_model->stopped()->saved
        || m_resultCardRecordingId != recordingId)
        return;
    Log::info("Saved card withdrawn: the notes came", {.domain = Log::Domain::recording});
    dismissIsland();
}

// Shows the final card of a recording. A saved card is refused when the start failed, as nothing
// was kept. The card's actions replace the live ones, which return when beginTracking runs for the
// next session.
void NotchHost::showResultCard(bool saved, double duration, const std::optional<QString> &recordingId)
{
    if (saved && hostedStartFailed()) {
        Log::info("No saved card: the recording's start failed", {.domain = Log::Domain::recording});
        return;
    }
    NotchStopped card;
    card.saved = saved;
    if (saved) {
        card.title = localized(QStringLiteral("copilot.notch.saved.title"));
        QStringList parts;
        // Empty parts are dropped so that no separator is left dangling: with no meeting title the
        // line starts with the clock time.
        for (const QString &part : {m_model->meetingTitle(), TimeInterval::clockString(duration),
                                    localized(QStringLiteral("copilot.notch.saved.subtitle"))}) {
            if (!part.isEmpty())
                parts.append(part);
        }
        card.subtitle = parts.join(QStringLiteral(" \u00B7 "));
    } else {
        card.title = localized(QStringLiteral("copilot.notch.discarded.title"));
        card.subtitle = localized(QStringLiteral("copilot.notch.discarded.subtitle"));
    }
    // The same card twice (a stop reported by two paths) is shown and counted once.
    if (m_model->scenario() == NotchModel::Scenario::stopped && m_model->stopped() && m_model->stopped()->saved == saved)
        return;
    const QString state = saved ? QStringLiteral("saved") : QStringLiteral("discarded");
    // Captures values only, no host, so an event can still be sent when the host is gone by the
    // time of the click. The duration is passed just for "show", and clicks on the card go without
    // it.
    const auto track = [recordingId, state](const QString &action, std::optional<double> shownDuration = std::nullopt) {
        QVariantMap properties{{QStringLiteral("meta.info"), QStringLiteral("Recording Saved Card")},
                               {QStringLiteral("meta.introduced_in"), QStringLiteral("4.0.0")},
                               {QStringLiteral("feature"), QStringLiteral("recording_stop")},
                               {QStringLiteral("screen"), QStringLiteral("copilot")},
                               {QStringLiteral("placement"), QStringLiteral("copilot")},
                               {QStringLiteral("action"), action},
                               {QStringLiteral("metadata"), state}};
        if (recordingId)
            properties.insert(QStringLiteral("recording_id"), *recordingId);
        if (shownDuration)
            properties.insert(QStringLiteral("duration"), *shownDuration);
        AnalyticsTracker::trackEvent(
                AnalyticsEvent(QStringLiteral("app_recording"), analytics::withMicrophoneName(properties)));
    };
    QPointer<NotchHost> self(this);
    NotchActions actions;
    actions.stoppedDismissed = [self, track] {
        track(QStringLiteral("dismiss"));
        // If another recording is already hosted when the card goes away, the island belongs to
        // that one and is left alone.
        if (self && !self->m_hostsRecording)
            self->dismissIsland();
    };
    actions.openSummary = [self, track, recordingId] {
        track(QStringLiteral("open"));
        if (!self)
            return;
        // The island is taken down before the signal, so what the receiver brings up is not closed
        // again by this action.
        self->dismissIsland();
        Q_EMIT self->openSummaryRequested(recordingId);
    };
    actions.newRecording = [self, track] {
        track(QStringLiteral("start"));
        if (self)
            Q_EMIT self->newRecordingRequested();
    };
    m_model->setActions(actions);
    // Lets notesReady tell whether the card on display is about the recording whose notes have
    // arrived.
    m_resultCardRecordingId = saved ? recordingId : std::nullopt;
    if (NotchPanelController *panel = controller())
        panel->present();
    m_model->showStopped(card);
    track(QStringLiteral("show"), duration);
}

// Shows a meeting reminder in the island. Each button's callback sends its event, posts an outcome
// where there is one, and closes the island. The callbacks hold a copy of the reminder's data, so
// they do not depend on the caller's object.
void NotchHost::showReminder(const ReminderData &data, std::function<void()> onStart)
{
    NotchReminder reminder;
    // The calendar event's title comes first, then the title given with the reminder, then the
    // application's own name.
    reminder.title = data.calendarEvent ? data.calendarEvent->title : data.title.value_or(applicationDisplayName());
    reminder.subtitle = data.subtitle.value_or(QString());
    reminder.primaryTitle = localized(QStringLiteral("copilot.notch.reminder.record"));
    reminder.primaryAction = NotchReminder::Action::record;
    // The event's own conference, else the first meeting link found in its notes, address or
    // location: a meeting whose calendar gave no conference can still be joined.
    std::optional<ConferenceData> link;
    if (data.calendarEvent) {
        QList<ConferenceData> links = data.calendarEvent->conferenceData;
        if (links.isEmpty())
            links = data.calendarEvent->withConferenceData().conferenceData;
        if (!links.isEmpty())
            link = links.first();
    }
    if (link)
        reminder.secondaryTitle = localized(QStringLiteral("app.action.join"));
    reminder.duration = data.autoDismissDuration;

    QPointer<NotchHost> self(this);
    const auto hide = [self] {
        if (self)
            self->dismissIsland();
    };
    // Marks the calendar event as handled after joining or snoozing. A reminder without an event
    // has nothing to mark.
    const auto mark = [data] {
        if (data.calendarEvent)
            markEventHandled(*data.calendarEvent);
    };
    NotchActions actions;
    actions.reminderPrimary = [data, hide, onStart] {
        trackReminder(data, {QStringLiteral("Start From Reminder"), Version(3, 0, 0), analytics::UserAction::start,
                             data.calendarEvent ? std::optional(QStringLiteral("record")) : std::nullopt});
        ReminderOutcome::post(data.analytics, ReminderOutcome::started);
        // The reminder closes before onStart runs. Starting a recording can bring up the live
        // island, and a hide that came later would take that down again.
        hide();
        if (onStart)
            onStart();
    };
    // Without a link the action stays unset, matching the secondary title above, which is filled
    // in under the same condition.
    if (link) {
        actions.reminderSecondary = [data, hide, mark, link] {
            trackReminder(data, {QStringLiteral("Start From Reminder"), Version(3, 0, 0), analytics::UserAction::start,
                                 QStringLiteral("join")});
            ReminderOutcome::post(data.analytics, ReminderOutcome::started);
            hide();
            MeetingLinks::open(*link, true, data.analytics, {});
            mark();
        };
    }
    actions.reminderDismiss = [data, hide] {
        trackReminder(data, {QStringLiteral("Close Reminder"), Version(3, 3, 0), analytics::UserAction::close, {}});
        ReminderOutcome::post(data.analytics, ReminderOutcome::dismissed);
        hide();
    };
    actions.reminderExpired = [data, hide] {
        trackReminder(data, {QStringLiteral("Auto Dismiss Reminder"), Version(3, 0, 0), analytics::UserAction::dismiss, {}});
        ReminderOutcome::post(data.analytics, ReminderOutcome::ignored);
        hide();
    };
    actions.reminderSnooze = [data, hide, mark](const QString &option) {
        const bool restOfDay = option == QLatin1String("rest_of_day");
        // Only the exact option "rest_of_day" snoozes until tomorrow; every other option gets the
        // fixed shorter snooze.
        if (restOfDay)
            Notifications::Defaults::snoozeAutoRecordingUntilTomorrow();
        else
            Notifications::Defaults::snoozeAutoRecording(7201);
        trackReminder(data, restOfDay ? ReminderEvent{QStringLiteral("Snooze Rest Of Day"), Version(3, 3, 0),
                                                      analytics::UserAction::snooze, {}}
                                      : ReminderEvent{QStringLiteral("Snooze Reminder"), Version(3, 3, 0),
                                                      analytics::UserAction::snooze_2h, {}});
        mark();
        hide();
    };
    actions.reminderSettings = [self] {
        if (self)
            Q_EMIT self->settingsRequested();
    };
    m_model->setActions(actions);
    if (NotchPanelController *panel = controller())
        panel->present();
    m_model->showReminder(reminder);
    trackReminder(data, {QStringLiteral("Meeting Reminder Viewed"), Version(3, 3, 0), analytics::UserAction::show, {}});
}

// Shows the countdown at the end of a meeting. It starts from the model's current actions and adds
// two, so mute, tabs and the other callbacks in place keep working if the recording goes on.
void NotchHost::showEndingCard(const std::optional<QString> &meetingTitle, std::function<void()> onStop,
                               std::function<void()> onCancel, double duration)
{
    QPointer<NotchHost> self(this);
    NotchActions actions = m_model->actions();
    actions.endingStopNow = [self, onStop] {
        if (!self)
            return;
        // The id and the length are collected before onStop, because a stopped recording may no
        // longer be the active session. The view model's id is preferred and the session's fills
        // in when it has none.
        std::optional<QString> recordingId = self->m_viewModel ? self->m_viewModel->recordingId() : std::nullopt;
        std::optional<double> duration;
        if (self->m_controls) {
            if (const std::shared_ptr<RecordingSession> session = self->m_controls->activeSession()) {
                if (!recordingId)
                    recordingId = session->recordingId();
                duration = self->m_controls->activeDuration();
            }
        }
        // Without an active session the time the island itself was showing is used.
        const double shown = duration.value_or(self->m_model->elapsed());
        if (onStop)
            onStop();
        // onStop is outside code and may have destroyed the host, so the pointer is checked a
        // second time.
        if (self)
            self->showResultCard(true, shown, recordingId);
    };
    actions.endingKeepRecording = [self, onCancel] {
        if (self)
            self->m_model->keepRecording();
        if (onCancel)
            onCancel();
    };
    m_model->setActions(actions);
    // A countdown must be seen to be stopped, so it brings back an island that was hidden for the
    // recording.
    setHidden(false);
    if (NotchPanelController *panel = controller())
        panel->present();
    m_model->showEnding(endingSubtitle(meetingTitle), duration);
}

// Describes the tab as a chat mode for send(). Its id is the one from modeId, which send()
// compares with the chat's selected mode. The names are fixed English text and do not come from
// the localization tables.
Authorized::CopilotMode NotchHost::chatMode(NotchTab tab)
{
    Authorized::CopilotMode mode;
    mode.id = modeId(tab);
    switch (tab) {
    case NotchTab::ask:
        mode.name = QStringLiteral("Ask AI");
        mode.imageName = QStringLiteral("sparkles");
        break;
    case NotchTab::notes:
        mode.name = QStringLiteral("Note Taker");
        mode.imageName = QStringLiteral("pencil.line");
        break;
    case NotchTab::prep:
        mode.name = QStringLiteral("Prep");
        mode.imageName = QStringLiteral("doc.text");
        break;
    }
    return mode;
}

// With a meeting called "Weekly sync" the line has three parts with the title in the middle. A
// missing or empty title leaves two parts and one separator.
QString NotchHost::endingSubtitle(const std::optional<QString> &meetingTitle)
{
    // What ended, which meeting, and that the countdown waits under the pointer.
    QStringList parts{localized(QStringLiteral("copilot.notch.ending.meeting_ended"))};
    if (meetingTitle && !meetingTitle->isEmpty())
        parts << *meetingTitle;
    parts << localized(QStringLiteral("copilot.notch.ending.hover_to_pause"));
    return parts.join(QStringLiteral(" · "));
}

// Shows one alert at a time and clears it after duration seconds.
void NotchHost::showAlert(const QString &message, const std::optional<QString> &actionTitle, double duration)
{
    // The earlier timer has to go. With a 45-second alert shown at 0 and a 6-second one at 40, the
    // old timer would clear the new alert at 45, one second early.
    if (m_alertClear)
        m_alertClear->cancel();
    m_model->setAlert(NotchAlert{message, actionTitle});
    QPointer<NotchHost> self(this);
    m_alertClear = m_model->scheduler().after(duration, [self] {
        if (self)
            self->m_model->setAlert(std::nullopt);
    });
}

// The island goes away while the recording and its hosting continue. The flag is set first so that
// the next host() call does not present the panel again.
void NotchHost::hideUntilRecordingEnds()
{
    setHidden(true);
    if (m_controller)
        m_controller->dismiss();
}

// Sends the composer's text to the chat, or to the prep note when that tab is active. Whenever the
// text cannot be sent it goes back into the draft, so the person does not lose what was typed.
void NotchHost::send(NotchTab tab, const QString &text)
{
    if (tab == NotchTab::prep) {
        addPrepItem(text);
        return;
    }
    if (!m_boundChat) {
        m_model->setDraft(text);
        return;
    }
    const auto trackSend = [this](const QString &info, qsizetype characters) {
        QVariantMap more = recordingProperties(true);
        more.insert(QStringLiteral("collapsed"), false);
        more.insert(QStringLiteral("characters"), qlonglong(characters));
        trackChat(info, QStringLiteral("3.0.0"), QStringLiteral("chat_message"), QStringLiteral("send"), more);
    };
    // Counts characters as a person sees them, so an emoji made of several code points counts as
    // one. A text of 2000 passes, and 2001 is refused with a 6-second alert. The refusal reports
    // -1 as its count.
    const qsizetype characters = Graphemes::count(text);
    if (characters > 2000) {
        trackSend(QStringLiteral("Send Long Copilot Message"), -1);
        m_model->setDraft(text);
        showAlert(localized(QStringLiteral("copilot.notch.too_long")), std::nullopt, 6);
        return;
    }
    trackSend(QStringLiteral("Send Copilot Message"), characters);
    const QString mode = modeId(tab);
    // The mode is switched before sending, so that the message goes out under the tab it was typed
    // in. A chat already in that mode is not set again.
    std::optional<Authorized::CopilotMode> selected = m_boundChat->selectedMode();
    if (!selected || selected->id != mode)
        m_boundChat->setSelectedMode(chatMode(tab));
    if (!m_boundChat->sendMessage(text))
        m_model->setDraft(text);
}

// Takes the callbacks through which the prep note is read and saved. Any of them may be unset, and
// the methods below check each one before calling it.
void NotchHost::setPrepNotes(PrepNotes prepNotes)
{
    m_prepNotes = std::move(prepNotes);
    syncPrep();
}

// Reads the note afresh and passes it to the model. Each value is set only if it differs, so
// repeated calls cause no needless change notices. Both a missing and an empty note mean that
// there is no prep.
void NotchHost::syncPrep()
{
    const std::optional<QString> note = m_prepNotes.note ? m_prepNotes.note() : std::nullopt;
    const bool hasPrep = note && !note->isEmpty();
    if (m_model->hasPrep() != hasPrep)
        m_model->setHasPrep(hasPrep);
    // Without an isWindowVisible callback, no window is assumed to be editing the note, and the
    // tab stays editable.
    const bool editable = !(m_prepNotes.isWindowVisible && m_prepNotes.isWindowVisible());
    if (m_model->isPrepEditable() != editable)
        m_model->setPrepEditable(editable);
    const QList<NotchPrepLine> lines = NotchPrepMapping::lines(note.value_or(QString()));
    if (m_model->prepLines() != lines)
        m_model->setPrepLines(lines);
}

void NotchHost::addPrepItem(const QString &text)
{
    // Read-only while the prep-notes window edits the note: the text stays in the composer.
    if (!m_model->isPrepEditable() || !m_prepNotes.note) {
        m_model->setDraft(text);
        return;
    }
    // The note is read again at this moment, so the item is added to its current text. A missing
    // note counts as empty and the item becomes its first line.
    const QString note = appendingChecklistItem(m_prepNotes.note().value_or(QString()), text);
    const std::optional<QString> eventId = m_prepNotes.eventId ? m_prepNotes.eventId() : std::nullopt;
    if (eventId && m_prepNotes.save) {
        m_prepNotes.save(note, *eventId);
        // Reads the saved note back, so the tab shows what was stored and not what was meant to be
        // stored.
        syncPrep();
    } else {
        // A meeting without a calendar event has nowhere to keep the item.
        m_model->setDraft(text);
    }
    trackChat(QStringLiteral("Add Prep Item"), QStringLiteral("4.0.0"), QStringLiteral("chat_prep_notes"),
              QStringLiteral("create"), {{QStringLiteral("characters"), qlonglong(Graphemes::count(text))}});
}

void NotchHost::togglePrepItem(const QString &itemId)
{
    if (!m_model->isPrepEditable() || !m_prepNotes.note)
        return;
    // The item's id is its index as text, read by the same parser as the command ids: "2" asks for
    // index 2 of the note.
    const std::optional<int> index = commandIndex(itemId);
    const std::optional<QString> note = m_prepNotes.note();
    if (!index || !note)
        return;
    const std::optional<QString> toggled = togglingChecklistItem(*note, *index);
    // The note has no item to toggle at that index, for instance after it was edited elsewhere.
    // Nothing is saved.
    if (!toggled)
        return;
    if (const std::optional<QString> eventId = m_prepNotes.eventId ? m_prepNotes.eventId() : std::nullopt;
        eventId && m_prepNotes.save) {
        m_prepNotes.save(*toggled, *eventId);
        syncPrep();
    }
    trackChat(QStringLiteral("Toggle Prep Item"), QStringLiteral("4.0.0"), QStringLiteral("chat_prep_notes"),
              QStringLiteral("select"));
}

// A rating of true is a like, false a dislike, and an empty one takes the rating back. It goes to
// the chat as an empty value and into the event as "none".
void NotchHost::rateMessage(const QString &messageId, std::optional<bool> rating)
{
    if (m_boundChat)
        m_boundChat->sendFeedback(messageId, rating ? std::optional(*rating ? QStringLiteral("like") : QStringLiteral("dislike"))
                                                    : std::nullopt);
    trackChat(QStringLiteral("Rate Copilot Message"), QStringLiteral("4.0.0"), std::nullopt, QStringLiteral("select"),
              {{QStringLiteral("metadata"), rating ? (*rating ? QStringLiteral("like") : QStringLiteral("dislike"))
                                                  : QStringLiteral("none")}});
}

// The list the person is looking at: the innermost open category if there is one, else the chat's
// top level, else nothing. refreshCommands numbers this list and runCommand looks ids up in it, so
// both must go through here.
QList<Authorized::Message::Attachment> NotchHost::shownCommands() const
{
    if (!m_commandStack.isEmpty())
        return m_commandStack.last();
    if (m_boundChat && m_boundChat->commands())
        return *m_boundChat->commands();
    return {};
}

void NotchHost::refreshCommands()
{
    QList<NotchCommand> commands;
    // Shown inside a category only. The id "back" is not a number and so cannot collide with the
    // index ids below.
    if (!m_commandStack.isEmpty())
        commands.append({QStringLiteral("back"), localized(QStringLiteral("app.action.back")), NotchIconName::close});
    const QList<Authorized::Message::Attachment> shown = shownCommands();
    for (int i = 0; i < shown.size(); ++i) {
        if (!shown[i].content)
            continue;
        NotchCommand command;
        // The id is the position in the full list, counting entries skipped for having no content.
        // With the second of three entries empty, the ids are "0" and "2", which is what
        // runCommand needs to find the right one.
        command.id = QString::number(i);
        std::visit(
                [&](const auto &content) {
                    using T = std::decay_t<decltype(content)>;
                    command.title = content.name;
                    // Only a command has the extra text that the icon search uses, so the kind is
                    // told apart at compile time. Links get a document icon and the remaining
                    // kind, a category, the list icon.
                    if constexpr (std::is_same_v<T, Authorized::CopilotCommand>)
                        command.icon = commandIcon(content.command + QLatin1Char(' ') + content.name);
                    else if constexpr (std::is_same_v<T, Authorized::CopilotLink>)
                        command.icon = NotchIconName::fileText;
                    else
                        command.icon = NotchIconName::list;
                },
                shown[i].content->value);
        commands.append(command);
    }
    m_model->setCommands(commands);
}

// Runs a menu entry by its id: "back" leaves a category, a link is opened, a category opens its
// own list, and a command goes to the chat. Moving between levels keeps the command menu open.
void NotchHost::runCommand(const QString &id)
{
    if (!m_boundChat)
        return;
    if (id == QLatin1String("back")) {
        if (!m_commandStack.isEmpty())
            m_commandStack.removeLast();
        refreshCommands();
        m_model->setShowsCommands(true);
        return;
    }
    // This is a copy of the list, and the references below point into it. They stay valid when the
    // stack, which may hold the same list, is changed further down.
    const QList<Authorized::Message::Attachment> shown = shownCommands();
    const std::optional<int> index = commandIndex(id);
    // The menu may have changed since it was drawn. Ids that are unreadable, negative, past the
    // end or without content are ignored.
    if (!index || *index < 0 || *index >= shown.size() || !shown[*index].content)
        return;
    const Authorized::Message::ContentKind &content = *shown[*index].content;
    if (const auto *link = std::get_if<Authorized::CopilotLink>(&content.value)) {
        // Links from the backend open only as web pages.
        if (!Workspace::shared().openOutsideLink(link->link))
            Log::warning(Log::message("Refusing to open a command link that is not a web page: ", link->link.scheme()));
        trackChat(QStringLiteral("Open Copilot Link"), QStringLiteral("3.0.0"), QStringLiteral("chat_link"),
                  QStringLiteral("select"), {{QStringLiteral("metadata"), link->link.toString()}});
        return;
    }
    if (const auto *category = std::get_if<Authorized::CopilotCategory>(&content.value)) {
        m_commandStack.append(category->attachments);
        refreshCommands();
        m_model->setShowsCommands(true);
        return;
    }
    // Links and categories have returned above, so a command is what remains. A further kind added
    // to the variant needs its own branch before this line, or std::get throws.
    const auto &command = std::get<Authorized::CopilotCommand>(content.value);
    m_commandStack.clear();
    refreshCommands();
    // The chat can be unbound or destroyed before the block runs on the main queue, so the block
    // holds a guarded pointer and its own copy of the command.
    QPointer<Chat::CopilotViewModel> chat = m_boundChat;
    const Chat::MessageCommand messageCommand = Chat::MessageCommand::from(command);
    DispatchQueue::runOnMain([chat, messageCommand] {
        if (chat)
            chat->performCommand(messageCommand);
    });
    trackChat(QStringLiteral("Select Copilot Command"), QStringLiteral("3.0.0"), QStringLiteral("chat_command"),
              QStringLiteral("select"), {{QStringLiteral("metadata"), command.command}});
}

void NotchHost::selectTemplate(const QString &id)
{
    if (!m_viewModel)
        return;
    // A template the island no longer lists (or the default entry) leaves none chosen.
    for (const NotchChoice &choice : m_model->templates()) {
        if (choice.id == id && id != QLatin1String("default")) {
            // The title is passed along with the id, taken from the list the island is showing.
            m_viewModel->selectTemplate(id, choice.title);
            return;
        }
    }
    m_viewModel->selectTemplate(std::nullopt, std::nullopt);
}

bool NotchHost::selectLanguage(const QString &id)
{
    if (!m_viewModel)
        return false;
    // Only a language code as the island lists it: anything else changes nothing.
    const std::optional<ApiLang> lang = fromRaw<ApiLang>(id);
    if (!lang)
        return false;
    // The automatic entry is stored as no language at all, and syncViewModel turns that back into
    // the id "unknown". The return value tells the caller whether the choice was accepted.
    m_viewModel->setSelectedLanguage(*lang == ApiLang::unknown ? std::nullopt : lang);
    return true;
}

// Device ids are passed to the model as decimal text, the form selectMicrophone parses back. With
// no selected device the selection is cleared.
void NotchHost::refreshMicrophones()
{
    const MicrophoneService &service = MicrophoneService::shared();
    QList<NotchChoice> choices;
    for (const AudioInput &input : service.inputDevices()) {
        NotchChoice choice;
        choice.id = QString::number(input.deviceID());
        choice.title = input.name();
        choices.append(choice);
    }
    m_model->setMicrophones(choices);
    const std::optional<AudioInput> &selected = service.selectedInputDevice();
    m_model->setSelectedMicrophoneID(selected ? std::optional(QString::number(selected->deviceID())) : std::nullopt);
}

void NotchHost::refreshNetwork()
{
    m_model->setOffline(!NetworkMonitor::shared().isConnected());
}

void NotchHost::selectMicrophone(const QString &id)
{
    bool ok = false;
    const quint32 deviceID = id.toUInt(&ok);
    if (!ok)
        return;
    // The id is looked up among the devices present now, so a microphone unplugged while the menu
    // was open changes nothing.
    for (const AudioInput &input : MicrophoneService::shared().inputDevices()) {
        if (input.deviceID() == deviceID) {
            // The new default source is what the recording hears next.
            input.setAsDefault();
            // The menu shows the choice at once. If the service then reports a change,
            // refreshMicrophones overwrites it with the device it names.
            m_model->setSelectedMicrophoneID(id);
            trackChat(QStringLiteral("Change Microphone"), QStringLiteral("4.0.0"), std::nullopt,
                      QStringLiteral("select"));
            return;
        }
    }
}

// The template assigned to the hosted meeting's event. Empty without an event, without a template
// list, when no template matches, or when the matching one has no id.
std::optional<QString> NotchHost::eventTemplateID() const
{
    if (!m_meetingEvent || !m_options.templates)
        return std::nullopt;
    const std::optional<Authorized::Template> linked
            = CalendarScreens::assignedTemplate(*m_meetingEvent, m_options.templates->templates());
    return linked ? linked->id : std::nullopt;
}

// Rebuilds the template menu when a recording begins and whenever the templates change. If the
// event is linked to t1 and the templates are t1 and t2, the menu lists t1 with its note and t2,
// without the plain default.
void NotchHost::refreshTemplateChoices()
{
    const std::optional<QString> linked = eventTemplateID();
    QList<NotchChoice> choices;
    // A meeting whose event has a template offers no plain default: its template is the default.
    if (!linked) {
        NotchChoice fallback;
        fallback.id = QStringLiteral("default");
        fallback.title = localized(QStringLiteral("copilot.config.default_template"));
        choices.append(fallback);
    }
    if (m_options.templates) {
        for (const Authorized::Template &item : m_options.templates->templates()) {
            // A template without an id could not be chosen later, since the island reports choices
            // by id.
            if (!item.id)
                continue;
            NotchChoice choice;
            choice.id = *item.id;
            choice.title = item.name;
            if (item.id == linked)
                choice.note = localized(QStringLiteral("copilot.notch.template.from_event"));
            choices.append(choice);
        }
    }
    m_model->setTemplates(choices);
    // Without a view model syncViewModel does nothing, so the selection has to be set here.
    if (!m_viewModel)
        m_model->setSelectedTemplateID(linked.value_or(QStringLiteral("default")));
    syncViewModel();
}

// Copies the recording's state from the view model to the island. It can run at any time, also
// between recordings, because the chat is bound only while a recording is hosted.
void NotchHost::syncViewModel()
{
    if (!m_viewModel)
        return;
    m_model->setElapsed(m_viewModel->recordingDuration().value_or(0));
    // The person's own choice comes first, then the event's template, then "default".
    // refreshTemplateChoices leaves out the default entry under the same condition, so the
    // fallback id is one that the menu lists.
    m_model->setSelectedTemplateID(
            m_viewModel->selectedTemplateId().value_or(eventTemplateID().value_or(QStringLiteral("default"))));
    m_model->setSelectedLanguageID(m_viewModel->selectedLanguage() ? rawValue(*m_viewModel->selectedLanguage())
                                                                   : QStringLiteral("unknown"));
    if (m_hostsRecording)
        bindChat(m_viewModel->copilotChatModel());
}

// Moves the island from one chat to another; null just unbinds. Rebinding the same chat returns
// early, so the frequent calls from syncViewModel cost little and do not double the connections.
void NotchHost::bindChat(Chat::CopilotViewModel *chat)
{
    // A null chat with connections still recorded goes on, so that they are cleaned up even if the
    // bound chat is already gone.
    if (m_boundChat == chat && (chat || m_chatConnections.isEmpty()))
        return;
    for (const QMetaObject::Connection &connection : std::as_const(m_chatConnections))
        disconnect(connection);
    m_chatConnections.clear();
    if (m_streamSync) {
        m_streamSync->cancel();
        // Besides cancelling, the handle must be emptied: syncChatSoon takes a set handle to mean
        // that a refresh is on its way and would never schedule one for the new chat.
        m_streamSync.reset();
    }
    m_boundChat = chat;
    if (!chat)
        return;
    m_needsAnswerBaseline = true;
    // A finished change of the chat reaches the island at once; the streamed text of an answer
    // being written changes with every token and refreshes it at most ten times a second.
    m_chatConnections.append(connect(chat, &Chat::ViewModel::messagesChanged, this, [this] { syncChat(); }));
    m_chatConnections.append(connect(chat->streamingService(), &StreamingChatService::streamTextChanged, this,
                                     [this] { syncChatSoon(); }));
    m_chatConnections.append(connect(chat, &Chat::ViewModel::selectedAiProviderChanged, this, [this] { syncChat(); }));
    m_chatConnections.append(connect(chat, &Chat::RecordingViewModel::commandsChanged, this, [this] {
        // An open category belongs to the old command list, so a new list starts again at the top
        // level.
        m_commandStack.clear();
        refreshCommands();
    }));
    // The connections report later changes only, so what the chat already holds is loaded here.
    syncChat();
    refreshCommands();
}

void NotchHost::syncChatSoon()
{
    // A waiting refresh is left in place, not pushed back. Tokens at 0, 0.03 and 0.07 seconds lead
    // to one refresh at 0.1, so a steady stream cannot put it off for ever.
    if (m_streamSync)
        return;
    QPointer<NotchHost> self(this);
    m_streamSync = m_model->scheduler().after(0.1, [self] {
        if (!self)
            return;
        // Emptied first, so that the next token can schedule another refresh.
        self->m_streamSync.reset();
        self->syncChat();
    });
}

// Rebuilds everything the island shows of the chat from its current messages: answers, notes, the
// thinking mark, chips and models. Nothing is patched in place, so it can be called after any
// change.
void NotchHost::syncChat()
{
    if (!m_boundChat)
        return;
    // Notes are stamped from the moment the recording began: a fixed time, so a stamp never moves
    // between two passes. Without a session being recorded they carry the time of day.
    const std::shared_ptr<RecordingSession> session = m_controls ? m_controls->activeSession() : nullptr;
    const std::optional<QDateTime> start = session ? session->startRecordingTime() : std::nullopt;
    // Filled from scratch on each pass, so chips of messages that have gone leave no buttons
    // behind.
    NotchHost::FollowUpButtons buttons;
    const NotchChatMapping::Result mapped = NotchChatMapping::map(
            chatEntries(m_boundChat->messages(), buttons), start,
            [](const QDateTime &date) { return DateFormatter::shortTime().string(date); });
    // Replaced before the messages are set, so a chip that appears already has its button in the
    // index.
    m_followUpButtons = std::move(buttons);
    m_model->setMessages(mapped.messages);
    m_model->setNotes(mapped.notes);
    m_model->setThinking(mapped.isThinking);
    m_latestAnswerID = mapped.latestAnswerID;
    // On the first pass after binding, the newest answer becomes the baseline. If the chat opens
    // with answer A, no dot appears; when B follows while the notes tab is open, B differs from A
    // and the dot is set.
    if (m_needsAnswerBaseline) {
        m_needsAnswerBaseline = false;
        m_lastSeenAnswerID = m_latestAnswerID;
    }
    if (m_latestAnswerID != m_lastSeenAnswerID) {
        // Only the ask tab of the open island shows the answers; anywhere else a new one waits
        // for the person behind the dot.
        if (m_model->liveView() == NotchModel::LiveView::expanded && m_model->activeTab() == NotchTab::ask)
            m_lastSeenAnswerID = m_latestAnswerID;
        else
            m_model->setHasUnseenAnswer(true);
    }
    QList<NotchChoice> models;
    for (const Authorized::AIEngine engine : ClientSettings::supportedAIProviders())
        models.append(modelChoice(engine));
    m_model->setModels(models);
    m_model->setSelectedModelID(m_boundChat->selectedAiProvider().rawValue());
}

// Changes the chat alone. The island's selected entry follows through selectedAiProviderChanged,
// which runs syncChat. An id that names no engine is ignored.
void NotchHost::selectModel(const QString &id)
{
    const std::optional<Authorized::AIEngine> engine = Authorized::AIEngine::fromRaw(id);
    if (!m_boundChat || !engine)
        return;
    m_boundChat->setSelectedAiProvider(*engine);
    trackChat(QStringLiteral("Select AI Model"), QStringLiteral("3.1.0"), QStringLiteral("chat_mode"),
              QStringLiteral("select"), {{QStringLiteral("metadata"), engine->displayName()}});
}

// Finds the button behind a chip through the index from the last syncChat, then the message
// itself, since the view model needs both. If either has gone in the meantime, the click does
// nothing.
void NotchHost::runFollowUp(const QString &messageId, const QString &label)
{
    const auto ofMessage = m_followUpButtons.constFind(messageId);
    if (ofMessage == m_followUpButtons.cend() || !ofMessage->contains(label) || !m_boundChat || !m_viewModel)
        return;
    for (const Chat::ChatMessagePtr &message : m_boundChat->messages()) {
        if (message->id() == messageId)
            return m_viewModel->handleButton(ofMessage->value(label), message);
    }
}

} // namespace murvane::Copilot
