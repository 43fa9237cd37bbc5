// The classic copilot panel's content: the 48-point header (logo, duration, mute and stop) that is
// the whole collapsed pill, and, expanded, the messenger below it (mode tabs, the meeting's chat or
// notes or prep note, the composer), with the prompt that asks before a short recording is thrown
// away.
#pragma once

#include "Murvane/Chat/ChatMessage.h"
#include "Murvane/Calendar/HelperCalendar.h"

#include "MurvaneAPI/Authorized/Authorized.h"

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneUI/Notch/NotchContent.h"

#include <QPointer>
#include <QWidget>

#include <optional>

#include <functional>

class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QShortcut;
class QVBoxLayout;

namespace murvane {
class DebugIconView;
class KeyedRows;
}

namespace murvane::Chat {
class ChatInputBar;
}

namespace murvane::Copilot {

class GradientGlow;
class LiveControls;
class ViewModel;

// "%02d:%02d" under an hour, "%02d:%02d:%02d" from one hour on; whole seconds.
QString clockString(double seconds);

class MainView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int headerHeight = 48;
    static constexpr int collapsedWidth = 125;
    // The pill after the first hour: the clock has one more group of digits.
    static constexpr int collapsedLongWidth = 155;
    static constexpr int messageLimit = 2000;
    // The stop prompt comes and goes growing from and shrinking to this scale as it fades.
    static constexpr double stopPromptScale = 0.96;
    static constexpr double stopPromptDuration = 0.18;
    // The pill widened under a resting pointer, wide enough for its controls.
    static constexpr int hoverWidth = 296;
    // When the widening starts after the pointer came to rest, when the controls appear after
    // that, and how long an expanded panel waits after the pointer left before it collapses.
    static constexpr double hoverWidenDelay = 0.2;
    static constexpr double hoverRevealDelay = 0.3;
    static constexpr double hoverCollapseDelay = 0.3;
    // The widening pill's logo cross-fades into a speech bubble, and its controls fade in, over this.
    static constexpr double logoSwapSeconds = 0.25;
    // How far (points) the glyph that goes is blurred at the end of the cross-fade, and the one
    // that comes at its start.
    static constexpr double logoSwapBlur = 4;
    // The pin turns between its tilt (45 degrees, free) and upright (pinned) over this.
    static constexpr double pinTurnSeconds = 0.2;
    // Opening, the header hides while the panel grows: the messenger fades in from this long after
    // the start and the header comes back from the second moment, each over `expandFadeSeconds`.
    static constexpr double messengerInDelay = 0.15;
    static constexpr double headerBackDelay = 0.3;
    static constexpr double expandFadeSeconds = 0.15;
    // A message's copy-and-time row fades in and out under the pointer over this.
    static constexpr double hoverRowFadeSeconds = 0.12;
    // A chosen mode's tab takes its look (title, count, underline) and the other gives it up over this.
    static constexpr double modeSwitchSeconds = 0.15;
    // The commands panel, once open, brings the end of the chat into view: after this wait, over
    // `commandsScrollSeconds`, easing out.
    static constexpr double commandsScrollDelay = 0.05;
    static constexpr double commandsScrollSeconds = 0.2;
    // The commands panel fades in and out over this when its button toggles it (ease in and out);
    // a chip that closes it closes it at once.
    static constexpr double commandsFadeSeconds = 0.15;

    MainView(ViewModel *viewModel, LiveControls *controls, QWidget *parent = nullptr);
    ~MainView() override;

    bool isExpanded() const;
    // The radius of the view's corners: its stage's (22 expanded, 24 collapsed) unless its window
    // eases it from one stage's to the other's.
    static double stageCornerRadius(bool expanded) { return expanded ? 22 : 24; }
    double cornerRadius() const { return m_cornerRadius.value_or(stageCornerRadius(isExpanded())); }
    void setCornerRadius(std::optional<double> radius);
    NotchTab tab() const { return m_tab; }
    // Switches the panel's mode; the choice is not remembered.
    void setTab(NotchTab tab);
    // A mode's tab pressed: switches, remembers the choice for the next copilot and records it.
    void selectMode(NotchTab tab);
    // The modes the mode bar offers: prep notes only for a meeting with a prep note of its own
    // (one started from a calendar event).
    QList<NotchTab> availableModes() const;
    // A mode the meeting does not offer gives way to asking the AI.
    void ensureAvailableMode();
    // Whether the meeting has a prep note of its own (asked whenever the modes are needed).
    void setPrepNoteKeySource(std::function<bool()> hasKey);
    // The number on a mode's tab: the notes sent in note-taking mode, the prep note's checklist
    // items; none below 1, and none for asking the AI.
    std::optional<int> tabCount(NotchTab tab) const;
    // The stop button: stops at once, or asks first for a recording under 30 s.
    void requestStop();
    // The recordings model's stop request for a short recording, waiting on the view model: the
    // panel expands and asks.
    void presentPendingShortStop();
    bool isShowingStopPrompt() const;
    // The prompt's two answers.
    void cancelStopPrompt();
    void confirmDiscard();
    // The composer's editor, and the whole input bar (with its commands chip).
    QPlainTextEdit *composer() const;
    // The composer's commands action (and Ctrl+K): loads the commands when they never came, then
    // opens or closes the commands panel above the composer.
    void toggleCommands();
    // The commands panel's chip at that place of the level shown (the back chip is not counted):
    // a command runs in the chat, a link opens, a category opens its own level.
    void pressCommandChip(int index);
    // Leaves the innermost level the panel opened.
    void commandsBack();
    QString composerText() const;
    // The prep note shown in the prep tab (none: the tab says there is none).
    void setPrepNote(const std::optional<QString> &markdown);
    const std::optional<QString> &prepNote() const { return m_prepNote; }
    // Ticks or unticks the note's checklist item of that number and hands on the changed note.
    void togglePrepItem(int itemIndex);
    // The messages the current mode shows: no system messages, and no exchange that began with a
    // question of another mode (questions without a mode show everywhere).
    static QList<Chat::ChatMessagePtr> visibleMessages(const QList<Chat::ChatMessagePtr> &messages,
                                                       const QString &modeId);
    int collapsedContentWidth() const;

    // The templates the settings picker offers, and the one the meeting's event is linked to.
    void setTemplates(const QList<Authorized::Template> &templates, const std::optional<HelperCalendarEvent> &event);
    // The id of the template linked to the event (by its series when it has one): the first in the
    // list; none when none is, without an event, or when that template has no id (nothing to lock).
    static std::optional<QString> lockedTemplateId(const QList<Authorized::Template> &templates,
                                                   const std::optional<HelperCalendarEvent> &event);
    // The two pickers: template and language, and the AI model. Built afresh when opened.
    QMenu *settingsPicker();
    QMenu *modelPicker();
    void selectAIProvider(Authorized::AIEngine engine);
    bool isHovering() const { return m_isHovering; }
    // The pointer entered or left the panel: a resting pointer widens the collapsed pill and then
    // shows its controls; leaving shrinks it back, and collapses an expanded panel shortly after
    // unless it is pinned, a picker is open or the stop prompt asks.
    void setHovering(bool hovering);
    // The width the collapsed panel has now: the pill's own, or the widened one under the pointer.
    int pillWidth() const { return m_pillWidth; }
    // The widened pill shows its controls (the prep-notes launcher, mute and stop).
    bool isHoverExpanded() const { return m_isHoverExpanded; }
    // The panel is growing into its expanded stage: the header is hidden meanwhile.
    bool isExpandingPanel() const { return m_isExpandingPanel; }
    // The pin keeps the expanded panel open when the pointer leaves and the panel where it is
    // (it stops following the active window); stored for the window and announced.
    void togglePin();
    QPushButton *pinButton() const { return m_pin; }
    QPushButton *muteButton() const { return m_mute; }
    QPushButton *stopButton() const { return m_stop; }
    // The ladybug beside the pin on debug and internal builds (none on others): the view model's
    // debug values, and a copy of the recording's identifier.
    // Puts the recording's identifier on the clipboard; without one the clipboard stays as it is.
    void copyRecordingId();
    // Whether the meeting has a prep note and whether its window is open (both asked when the
    // pointer enters and when the header is drawn).
    void setPrepNotesAccess(std::function<bool()> hasPrepNote, std::function<bool()> isWindowVisible);
    // The launcher: opens or closes the meeting's prep-notes window.
    void togglePrepNotes();

Q_SIGNALS:
    // The wanted size changed (collapsed or expanded, the pill's width).
    void stageChanged();
    // The header was pressed where the panel can be dragged.
    void dragRequested();
    void closeAfterDiscard();
    // The user edited the prep note in the prep tab.
    void prepNoteEdited(const QString &markdown);
    // The prep-notes launcher was pressed: open the window, or close it when it is open.
    void prepNotesToggleRequested();
    // The prep tab's link to the meeting's prep notes: open their window or bring it forward.
    void prepNotesWindowRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void rebuild();
    void refreshHeader();
    // `followEnd`: the list keeps to its end at once (off while a delayed ease takes it there).
    void refreshMessages(bool followEnd = true);
    // Empties the message list at once (a palette change draws every row anew).
    void clearList();
    void refreshTabs();
    void applyColours();
    void bindChat();
    void showStopPrompt(bool show);
    void openStopPrompt(std::optional<double> duration);
    void placeStopPrompt();
    void trackStopPrompt(const QString &action, std::optional<double> duration) const;
    QWidget *makeChips(const Chat::ChatMessagePtr &message);
    // The command chips under an assistant's message, when it has any.
    static std::optional<QList<Chat::Button>> chipButtons(const Chat::ChatMessagePtr &message);
    // Sends what the input bar took (already trimmed); false leaves it in the composer.
    bool send(const QString &text);
    // Nothing to send: the panel shakes, at most once a second.
    void emptySend();
    // The composer's "app_chat" send events: duration, collapsed, characters and the recording.
    void trackComposerSend(const QString &info, qint64 characters) const;
    void shakePanel();
    void bindComposer();
    void setCommandsPanelShown(bool shown, bool animated = false);
    // Eases the chat out to its end over `commandsScrollSeconds` after `delay` (at once under
    // reduced motion or while hidden), towards the end as it stands at each step.
    void scrollChatToEnd(double delay);
    QList<Authorized::Message::Attachment> shownCommands() const;
    void refreshCommandsPanel();
    void refreshGlow();
    void scheduleHoverExpand();
    void setHoverExpanded(bool expanded);
    // The staged opening: header hidden, messenger fading in, header back.
    void beginExpanding();
    void setPillWidth(int width);
    void statusChanged();
    // The prep tab's way to the prep-notes window: a link under the note, a capsule without one.
    QPushButton *makePrepNotesButton(bool capsule);
    // The copilot's mode and status in the error reports, while the panel is on screen; "none" and
    // "hidden" once it went away.
    void updateCopilotErrorTags();
    void clearCopilotErrorTags();
    bool isPickerOpen() const;
    void cancelWork(Scheduler::WorkId &work);
    // The logo button: marks the chat seen and opens a collapsed panel.
    void handleLogoTap();

    QPointer<ViewModel> m_viewModel;
    QPointer<LiveControls> m_controls;
    NotchTab m_tab = NotchTab::ask;
    std::optional<QString> m_prepNote;
    QWidget *m_header = nullptr;
    QPushButton *m_logo = nullptr;
    QLabel *m_duration = nullptr;
    QLabel *m_mutedBadge = nullptr;
    QPushButton *m_mute = nullptr;
    QPushButton *m_stop = nullptr;
    QPushButton *m_toggle = nullptr;
    QWidget *m_messenger = nullptr;
    QList<QPushButton *> m_tabButtons;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    // The chat's rows by message, while the list shows messages (and its closing stretch).
    KeyedRows *m_messageRows = nullptr;
    bool m_listHoldsMessages = false;
    // How many messages the chat model held when the list last followed them.
    qsizetype m_chatMessageCount = 0;
    Chat::ChatInputBar *m_inputBar = nullptr;
    QWidget *m_commandsPanel = nullptr;
    bool m_showCommandsPanel = false;
    // How long the tabs take to change their look: a chosen mode's, not one set otherwise.
    double m_tabLookSeconds = 0;
    // The categories opened in the commands panel, innermost last.
    QList<QList<Authorized::Message::Attachment>> m_commandStack;
    QList<QMetaObject::Connection> m_composerConnections;
    QLabel *m_notice = nullptr;
    QWidget *m_prompt = nullptr;
    // The duration the prompt was opened with, reported again with its answer.
    std::optional<double> m_promptDuration;
    QList<QMetaObject::Connection> m_chatConnections;
    GradientGlow *m_glow = nullptr;
    QList<Authorized::Template> m_templates;
    std::optional<QString> m_lockedTemplateId;
    QPushButton *m_settingsButton = nullptr;
    QPushButton *m_modelButton = nullptr;
    QPointer<QMenu> m_picker;
    bool m_isHovering = false;
    bool m_isHoverExpanded = false;
    bool m_controlsRevealed = false;
    bool m_pinned = false;
    NotificationCenter::Observation m_liveResizeObservation;
    bool m_hasPrepNote = false;
    bool m_wasExpanded = false;
    bool m_isExpandingPanel = false;
    bool m_showMessenger = false;
    bool m_wasLive = false;
    bool m_reportsTags = false;
    std::function<bool()> m_prepNoteKeySource;
    int m_pillWidth = collapsedWidth;
    std::optional<double> m_cornerRadius;
    Scheduler::WorkId m_hoverExpandWork = 0;
    Scheduler::WorkId m_hoverCollapseWork = 0;
    std::function<bool()> m_hasPrepNoteSource;
    std::function<bool()> m_prepWindowVisible;
    QPushButton *m_pin = nullptr;
    DebugIconView *m_debugIcon = nullptr;
    QPushButton *m_prepLauncher = nullptr;
    QWidget *m_prepSeparator = nullptr;
    QShortcut *m_pinShortcut = nullptr;
    QShortcut *m_commandsShortcut = nullptr;
};

} // namespace murvane::Copilot
