// The island's observable state: scenario, live view, content, the user's transient interface state,
// the owner's callbacks and the pending timers.
#pragma once

#include "MurvaneUI/Notch/NotchContent.h"
#include "MurvaneUI/Notch/NotchPresentation.h"
#include "MurvaneUI/Notch/NotchScheduling.h"
#include "MurvaneUI/Notch/NotchStrings.h"

#include <QHash>
#include <QObject>

#include <memory>
#include <optional>

namespace murvane {

// Declares the island's state around one property list, which is expanded into the Property
// enumerators, the getters and setters, the stored fields and, in the implementation, the setter
// bodies. A new row therefore produces all four, and its type needs an equality comparison because
// setters drop equal values. Views read the getters and listen to the two signals, while the owner
// calls the scenario methods and is called back through its actions. Timers come from one
// scheduler, and their tokens are kept so that later input can cancel them.
class NotchModel;

// Stored properties that views observe, in declaration order: type, name, setter.
#define MURVANE_NOTCH_MODEL_PROPERTIES(X)                                                                  \
    X(NotchModel::Scenario, scenario, setScenario)                                                         \
    X(NotchModel::LiveView, liveView, setLiveView)                                                         \
    X(QString, meetingTitle, setMeetingTitle)                                                              \
    X(double, elapsed, setElapsed)                                                                         \
    X(bool, isMuted, setMuted)                                                                             \
    X(QList<NotchChoice>, microphones, setMicrophones)                                                     \
    X(std::optional<QString>, selectedMicrophoneID, setSelectedMicrophoneID)                               \
    X(QList<NotchChoice>, templates, setTemplates)                                                         \
    X(std::optional<QString>, selectedTemplateID, setSelectedTemplateID)                                   \
    X(QList<NotchChoice>, languages, setLanguages)                                                         \
    X(std::optional<QString>, selectedLanguageID, setSelectedLanguageID)                                   \
    X(QList<NotchChoice>, models, setModels)                                                               \
    X(std::optional<QString>, selectedModelID, setSelectedModelID)                                         \
    X(QList<NotchCommand>, commands, setCommands)                                                          \
    X(QList<NotchChatMessage>, messages, setMessages)                                                      \
    X(QList<NotchNote>, notes, setNotes)                                                                   \
    X(QList<NotchPrepLine>, prepLines, setPrepLines)                                                       \
    X(bool, hasPrep, setHasPrep)                                                                           \
    X(bool, isPrepEditable, setPrepEditable)                                                               \
    X(bool, isThinking, setThinking)                                                                       \
    X(bool, isOffline, setOffline)                                                                         \
    X(std::optional<NotchAlert>, alert, setAlert)                                                          \
    X(bool, hasUnseenAnswer, setHasUnseenAnswer)                                                           \
    X(std::optional<NotchReminder>, reminder, setReminder)                                                 \
    X(QString, endingSubtitle, setEndingSubtitle)                                                          \
    X(double, endingDuration, setEndingDuration)                                                           \
    X(std::optional<NotchStopped>, stopped, setStopped)                                                    \
    X(double, progress, setProgress)                                                                       \
    X(NotchTab, tab, setTab)                                                                               \
    X(bool, isPinned, setPinned)                                                                           \
    X(QString, draft, setDraft)                                                                            \
    X(bool, showsCommands, setShowsCommands)                                                               \
    X(std::optional<NotchModel::Menu>, openMenu, setOpenMenu)                                              \
    X(bool, isConfirmingShortStop, setConfirmingShortStop)                                                 \
    X(bool, isComposerFocused, setComposerFocused)                                                         \
    X(double, composerHeight, setComposerHeight)                                                           \
    X(int, composerFocusRequest, setComposerFocusRequest)                                                  \
    X(bool, isPointerInside, setPointerInside)                                                             \
    X(bool, isRelocating, setRelocating)                                                                   \
    X(bool, minimizesWhenIdle, setMinimizesWhenIdle)                                                       \
    X(bool, isIdleMinimized, setIdleMinimized)                                                             \
    X(NotchStrings, strings, setStrings)                                                                   \
    X(RatingMap, ratings, setRatings)

// Two levels decide what is shown: the scenario, and below it the live view, which counts while
// the scenario is live.
class NotchModel : public QObject
{
    Q_OBJECT

public:
    // The first enumerator is also the starting state, since the fields are value-initialised.
    enum class Scenario { hidden, live, reminder, ending, stopped };
    // Collapsed is further split by isIdleMinimized, which presentation() turns into its minimized
    // form.
    enum class LiveView { collapsed, hover, expanded };
    // At most one menu is open, as openMenu holds a single optional value.
    enum class Menu { microphone, stop, model, settings, snooze };
    using RatingMap = QHash<QString, bool>;

#define MURVANE_NOTCH_PROPERTY_CASE(type, name, setter) name,
    // `actions` is added by hand because the callbacks are not in the property list: they have
    // their own setter, which notifies without comparing.
    enum class Property { MURVANE_NOTCH_MODEL_PROPERTIES(MURVANE_NOTCH_PROPERTY_CASE) actions };
#undef MURVANE_NOTCH_PROPERTY_CASE

    // Without a scheduler the model runs its work on the main thread (NotchMainScheduler).
    explicit NotchModel(NotchStrings strings = {}, NotchActions actions = {},
                        std::shared_ptr<NotchScheduling> scheduler = {}, QObject *parent = nullptr);
    ~NotchModel() override;

    // Reads, and writes that notify only when the value really changes.
#define MURVANE_NOTCH_PROPERTY_ACCESS(type, name, setter)                                                  \
    const type &name() const { return m_##name; }                                                          \
    void setter(const type &value);
    // Getters return references to the live fields, so a reference kept across a setter call shows
    // the new value; copy it if the old one is needed.
    MURVANE_NOTCH_MODEL_PROPERTIES(MURVANE_NOTCH_PROPERTY_ACCESS)
#undef MURVANE_NOTCH_PROPERTY_ACCESS

    const NotchActions &actions() const { return m_actions; }
    // Always notifies.
    void setActions(NotchActions actions);
    // Can be dereferenced because the constructor creates a scheduler when given none. The
    // reference is valid as long as something shares ownership of the scheduler, as the model
    // does.
    NotchScheduling &scheduler() const { return *m_scheduler; }

    // Derived values.
    NotchTab activeTab() const;
    // Relocating outranks the scenario, and the scenario outranks the live view: a reminder shows
    // as a banner even if the live view is expanded.
    NotchLayout::Presentation presentation() const;
    int endingSecondsRemaining() const;
    // False while the panel is pinned, a menu is open or a short stop is being confirmed.
    bool allowsAutoCollapse() const;
    bool shouldIdleMinimize() const;

    // Scenarios.
    void showLive();
    // Restarts the countdown from zero even if a reminder is already showing.
    void showReminder(const NotchReminder &reminder);
    void showEnding(const QString &subtitle, double duration);
    // Has an effect during the ending scenario alone; it drops the countdown and returns to the
    // collapsed live view.
    void keepRecording();
    // Without a duration, the length depends on whether the recording was saved.
    void showStopped(const NotchStopped &stopped, std::optional<double> duration = std::nullopt);
    void hide();
    // Leaves the scenario, live view, pin, tab and draft as they are; callers change those
    // themselves.
    void resetTransientState();

    // Live view, timers and interactions.
    void pointerEntered();
    void pointerExited();
    // Builds on expand(): it first switches to the ask tab if an answer is unseen, then reports
    // the opening to the owner, even when the panel was already expanded.
    void openPanel();
    void expand();
    // Ignores the pin, which holds back the automatic collapse but not a direct call.
    void collapse();
    void togglePin();
    void toggleMenu(Menu menu);
    // Closes the menu and then resumes what it held back: with the pointer outside, hover
    // collapses at once and an expanded panel after the delay.
    void dismissMenu();
    void handleEscape();
    // Opens the panel as well, so the question can be seen.
    void confirmShortStop();
    void dismissShortStop();
    void stop();
    // Sends the trimmed draft to the active tab; a blank draft is neither sent nor cleared.
    void send();
    void runCommand(const NotchCommand &command);
    void toggleCommands();
    void rate(const QString &messageID, bool good);
    void requestComposerFocus();

    // Delays are in seconds.
    static constexpr double hoverDelay = 0.2;
    static constexpr double collapseDelay = 0.4;
    static constexpr double idleMinimizeDelay = 10.0;
    // Also the shortest countdown: smaller durations complete on the first tick.
    static constexpr double countdownTick = 0.1;

Q_SIGNALS:
    // Sent after the field is written but before the reactions to it, so a slot sees the new value
    // while the idle state may still be about to change.
    void changed(NotchModel::Property property);
    // The derived presentation changed.
    void presentationChanged(NotchLayout::Presentation presentation);

private:
    // Its body is in the implementation file, where the setters that instantiate it are defined.
    template<typename T>
    bool assign(T &field, const T &value, Property property);
    // `wasUnseen` is the value of hasUnseenAnswer before the write, whichever property changed.
    void didChange(Property property, bool wasUnseen);
    void restartIdleTimer();
    void scheduleCollapse();
    // Replaces a running countdown; the completion runs once, when progress reaches 1.
    void startCountdown(double duration, std::function<void()> completion);
    // Clears the open menu without touching the live view, unlike dismissMenu().
    void closeMenu();
    static void cancelAndForget(std::shared_ptr<NotchCancellable> &token);

// The braces value-initialise each field: flags false, numbers 0, optionals empty. Defaults that
// differ are set in the constructor.
#define MURVANE_NOTCH_PROPERTY_FIELD(type, name, setter) type m_##name{};
    MURVANE_NOTCH_MODEL_PROPERTIES(MURVANE_NOTCH_PROPERTY_FIELD)
#undef MURVANE_NOTCH_PROPERTY_FIELD

    NotchActions m_actions;
    std::shared_ptr<NotchScheduling> m_scheduler;
    std::shared_ptr<NotchCancellable> m_hoverWork;
    std::shared_ptr<NotchCancellable> m_collapseWork;
    // Shared by the reminder, ending and stopped countdowns, so one runs at a time and `progress`
    // belongs to it.
    std::shared_ptr<NotchCancellable> m_progressTimer;
    std::shared_ptr<NotchCancellable> m_idleWork;
    // The presentation last announced, against which assign() compares. It starts as hidden,
    // matching the initial scenario, so the first real change is noticed.
    NotchLayout::Presentation m_lastPresentation = NotchLayout::Presentation::hidden;
};

} // namespace murvane
