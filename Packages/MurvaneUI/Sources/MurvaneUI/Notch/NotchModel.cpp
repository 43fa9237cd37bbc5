// The island's state: scenarios, the live view's state machine, countdowns and interactions.
#include "MurvaneUI/Notch/NotchModel.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace murvane {

// Keeps the island's state and decides what it shows. After construction, property writes go
// through assign(), which ignores equal values, announces the change, lets didChange() react and
// then announces a new presentation if the derived one moved. Scenario methods clear leftover
// interface state, store their content, switch scenario and start a countdown whose end calls the
// owner back. Pointer events move the live view between collapsed, hover and expanded, partly
// through delayed work. That work holds the model weakly and checks the state again when it fires,
// since much can change during the wait.
NotchModel::NotchModel(NotchStrings strings, NotchActions actions, std::shared_ptr<NotchScheduling> scheduler,
                       QObject *parent)
    : QObject(parent)
    , m_actions(std::move(actions))
    , m_scheduler(scheduler ? std::move(scheduler) : std::make_shared<NotchMainScheduler>())
{
    // These defaults go straight into the fields, so construction emits no change signals.
    m_strings = std::move(strings);
    m_endingDuration = 20.0;
    m_isPrepEditable = true;
    m_composerHeight = 42.0;
}

NotchModel::~NotchModel()
{
    // Pending work holds the model weakly; cancelling it here only frees the scheduler sooner.
    for (auto *token : {&m_hoverWork, &m_collapseWork, &m_progressTimer, &m_idleWork})
        cancelAndForget(*token);
}

template<typename T>
bool NotchModel::assign(T &field, const T &value, Property property)
{
    // Equal values stop here, so repeated writes cause no signals, timer restarts or owner
    // callbacks.
    if (field == value)
        return false;
    // Must be read before the write: `field` may be m_hasUnseenAnswer itself, and didChange()
    // needs its old value to spot a change from false to true.
    const bool wasUnseen = m_hasUnseenAnswer;
    field = value;
    Q_EMIT changed(property);
    didChange(property, wasUnseen);
    // Computed after didChange(), which can itself write properties. When a minimized island goes
    // to hover, the nested write that clears m_isIdleMinimized already announces hover, and this
    // outer call then finds no difference, so the signal is sent once.
    const auto now = presentation();
    if (now != m_lastPresentation) {
        // Stored before the signal, so a slot that writes another property is compared with the
        // current presentation.
        m_lastPresentation = now;
        Q_EMIT presentationChanged(now);
    }
    return true;
}

#define MURVANE_NOTCH_PROPERTY_SETTER(type, name, setter)                                                  \
    void NotchModel::setter(const type &value)                                                             \
    {                                                                                                      \
        assign(m_##name, value, Property::name);                                                           \
    }
MURVANE_NOTCH_MODEL_PROPERTIES(MURVANE_NOTCH_PROPERTY_SETTER)
#undef MURVANE_NOTCH_PROPERTY_SETTER

void NotchModel::setActions(NotchActions actions)
{
    m_actions = std::move(actions);
    Q_EMIT changed(Property::actions);
}

void NotchModel::didChange(Property property, bool wasUnseen)
{
    switch (property) {
    case Property::scenario:
    case Property::liveView:
    case Property::minimizesWhenIdle:
        restartIdleTimer();
        break;
    case Property::alert:
        // Raising or replacing an alert wakes a minimized island; clearing one leaves the idle
        // timer alone.
        if (m_alert)
            restartIdleTimer();
        break;
    case Property::hasUnseenAnswer:
        // Reacts when an answer becomes unseen, not when it is marked as seen.
        if (!wasUnseen && m_hasUnseenAnswer)
            restartIdleTimer();
        break;
    case Property::tab:
        // The owner gets the stored tab, which can be prep while activeTab() reports ask.
        if (m_actions.tabChanged)
            m_actions.tabChanged(m_tab);
        break;
    default:
        break;
    }
}

NotchTab NotchModel::activeTab() const
{
    // Falls back without changing m_tab, so the prep choice takes effect again once prep content
    // exists.
    return (m_tab == NotchTab::prep && !m_hasPrep) ? NotchTab::ask : m_tab;
}

NotchLayout::Presentation NotchModel::presentation() const
{
    using P = NotchLayout::Presentation;
    // Relocation overrides the scenario without altering it; clearing the flag brings back
    // whatever the state then yields.
    if (m_isRelocating)
        return P::hidden;
    switch (m_scenario) {
    case Scenario::hidden:
        return P::hidden;
    case Scenario::reminder:
    case Scenario::ending:
        return P::banner;
    case Scenario::stopped:
        return P::stopped;
    case Scenario::live:
        break;
    }
    switch (m_liveView) {
    case LiveView::collapsed:
        return m_isIdleMinimized ? P::minimized : P::collapsed;
    case LiveView::hover:
        return P::hover;
    case LiveView::expanded:
        return P::expanded;
    }
    return P::hidden;
}

int NotchModel::endingSecondsRemaining() const
{
    // Rounds up, so the count reaches 0 at full progress and not before: with 20 seconds and
    // progress 0.26, 14.8 remain and 15 is returned.
    return static_cast<int>(std::ceil(m_endingDuration * (1.0 - m_progress)));
}

bool NotchModel::allowsAutoCollapse() const
{
    return !m_isPinned && !m_openMenu && !m_isConfirmingShortStop;
}

bool NotchModel::shouldIdleMinimize() const
{
    // Tested when the idle timer is set and again when it fires.
    return m_minimizesWhenIdle && m_scenario == Scenario::live && m_liveView == LiveView::collapsed
           && !m_isPointerInside;
}

void NotchModel::cancelAndForget(std::shared_ptr<NotchCancellable> &token)
{
    // An empty token is accepted. The reference lets the caller's own member be emptied after the
    // cancel.
    if (token) {
        token->cancel();
        token.reset();
    }
}

void NotchModel::closeMenu()
{
    setOpenMenu(std::nullopt);
}

// MARK: scenarios

void NotchModel::resetTransientState()
{
    // The timers go first, or an earlier countdown could go on advancing the progress reset below.
    // The idle timer is handled by didChange() when the scenario changes.
    cancelAndForget(m_progressTimer);
    cancelAndForget(m_collapseWork);
    cancelAndForget(m_hoverWork);
    closeMenu();
    setShowsCommands(false);
    setConfirmingShortStop(false);
    setComposerFocused(false);
    setProgress(0);
}

void NotchModel::showLive()
{
    // A repeated call while live must not collapse a panel the user has open.
    if (m_scenario == Scenario::live)
        return;
    cancelAndForget(m_progressTimer);
    setReminder(std::nullopt);
    setStopped(std::nullopt);
    setScenario(Scenario::live);
    setLiveView(LiveView::collapsed);
}

void NotchModel::showReminder(const NotchReminder &reminder)
{
    resetTransientState();
    // Content is stored before the scenario switches, so whoever handles the presentation change
    // already finds the new reminder.
    setReminder(reminder);
    setScenario(Scenario::reminder);
    QPointer<NotchModel> self(this);
    startCountdown(reminder.duration, [self] {
        if (!self)
            return;
        if (self->m_actions.reminderExpired)
            self->m_actions.reminderExpired();
        // Tested again because the owner's callback may have deleted the model.
        if (self)
            self->hide();
    });
}

void NotchModel::showEnding(const QString &subtitle, double duration)
{
    resetTransientState();
    setEndingSubtitle(subtitle);
    // endingSecondsRemaining() derives its count from this value and the progress.
    setEndingDuration(duration);
    setScenario(Scenario::ending);
    QPointer<NotchModel> self(this);
    // Unlike the reminder and stopped countdowns, this one does not hide the island at its end;
    // leaving the ending scenario is up to the owner's callback or a later call.
    startCountdown(duration, [self] {
        if (self && self->m_actions.endingStopNow)
            self->m_actions.endingStopNow();
    });
}

void NotchModel::keepRecording()
{
    if (m_scenario != Scenario::ending)
        return;
    cancelAndForget(m_progressTimer);
    setScenario(Scenario::live);
    setLiveView(LiveView::collapsed);
}

void NotchModel::showStopped(const NotchStopped &stopped, std::optional<double> duration)
{
    resetTransientState();
    setStopped(stopped);
    setScenario(Scenario::stopped);
    // An explicit duration wins; otherwise a saved result stays for 4 seconds and an unsaved one
    // for 2.5.
    const double length = duration.value_or(stopped.saved ? 4.0 : 2.5);
    QPointer<NotchModel> self(this);
    startCountdown(length, [self] {
        if (!self)
            return;
        if (self->m_actions.stoppedDismissed)
            self->m_actions.stoppedDismissed();
        if (self)
            self->hide();
    });
}

void NotchModel::hide()
{
    resetTransientState();
    setScenario(Scenario::hidden);
    setLiveView(LiveView::collapsed);
}

// MARK: live view

void NotchModel::pointerEntered()
{
    if (m_isPointerInside)
        return;
    setPointerInside(true);
    // Coming back before the delay runs out keeps an expanded panel open.
    cancelAndForget(m_collapseWork);
    cancelAndForget(m_idleWork);
    if (m_scenario == Scenario::live && m_liveView == LiveView::collapsed) {
        cancelAndForget(m_hoverWork);
        QPointer<NotchModel> self(this);
        // The short wait keeps a pointer that merely crosses the island from opening it.
        m_hoverWork = m_scheduler->after(hoverDelay, [self] {
            if (!self || !self->m_isPointerInside || self->m_scenario != Scenario::live
                || self->m_liveView != LiveView::collapsed)
                return;
            // Read before setLiveView(), whose change runs restartIdleTimer() and clears the flag.
            const bool wasMinimized = self->m_isIdleMinimized;
            self->setLiveView(LiveView::hover);
            if (self && wasMinimized && self->m_actions.idleRestored)
                self->m_actions.idleRestored();
        });
    }
}

void NotchModel::pointerExited()
{
    if (!m_isPointerInside)
        return;
    // Must come before the branches below: scheduled work and shouldIdleMinimize() both test this
    // flag.
    setPointerInside(false);
    cancelAndForget(m_hoverWork);
    // An open menu or the stop confirmation holds the view in place; dismissMenu() picks up the
    // collapse once the menu is gone.
    if (m_scenario != Scenario::live || m_openMenu || m_isConfirmingShortStop)
        return;
    switch (m_liveView) {
    case LiveView::hover:
        setLiveView(LiveView::collapsed);
        break;
    case LiveView::expanded:
        scheduleCollapse();
        break;
    case LiveView::collapsed:
        // Restarting the timer would wake an island that is already minimized, so it is left as it
        // is.
        if (!m_isIdleMinimized)
            restartIdleTimer();
        break;
    }
}

void NotchModel::scheduleCollapse()
{
    cancelAndForget(m_collapseWork);
    if (!allowsAutoCollapse())
        return;
    QPointer<NotchModel> self(this);
    m_collapseWork = m_scheduler->after(collapseDelay, [self] {
        // The delay gives the pointer time to return and the user time to pin the panel, so all
        // conditions are checked again.
        if (!self || self->m_isPointerInside || self->m_scenario != Scenario::live
            || self->m_liveView != LiveView::expanded || !self->allowsAutoCollapse())
            return;
        self->collapse();
    });
}

void NotchModel::expand()
{
    if (m_scenario != Scenario::live)
        return;
    cancelAndForget(m_hoverWork);
    closeMenu();
    setHasUnseenAnswer(false);
    // The owner hears about a real transition, not about a repeated call on an open panel.
    if (m_liveView != LiveView::expanded) {
        setLiveView(LiveView::expanded);
        if (m_actions.expandedChanged)
            m_actions.expandedChanged(true);
    }
}

void NotchModel::collapse()
{
    if (m_scenario != Scenario::live)
        return;
    cancelAndForget(m_collapseWork);
    closeMenu();
    setShowsCommands(false);
    setConfirmingShortStop(false);
    setComposerFocused(false);
    // Tested before the live view is reset, since afterwards nothing would show that the panel had
    // been expanded.
    if (m_liveView == LiveView::expanded && m_actions.expandedChanged)
        m_actions.expandedChanged(false);
    setLiveView(LiveView::collapsed);
}

void NotchModel::openPanel()
{
    if (m_scenario != Scenario::live)
        return;
    // Saved first because expand() clears the flag, and panelOpened still has to report it.
    const bool hadUnseen = m_hasUnseenAnswer;
    if (hadUnseen)
        setTab(NotchTab::ask);
    expand();
    if (m_actions.panelOpened)
        m_actions.panelOpened(activeTab(), hadUnseen);
}

void NotchModel::confirmShortStop()
{
    if (m_scenario != Scenario::live)
        return;
    closeMenu();
    // A collapse already under way would otherwise stay pending; from here on the confirmation
    // flag makes allowsAutoCollapse() false.
    cancelAndForget(m_collapseWork);
    setLiveView(LiveView::expanded);
    setConfirmingShortStop(true);
}

void NotchModel::dismissShortStop()
{
    setConfirmingShortStop(false);
}

void NotchModel::togglePin()
{
    setPinned(!m_isPinned);
    if (m_actions.pinChanged)
        m_actions.pinChanged(m_isPinned);
    // Pinning stops a pending collapse. Unpinning starts none by itself; the next pointer exit
    // does.
    if (m_isPinned)
        cancelAndForget(m_collapseWork);
}

void NotchModel::handleEscape()
{
    // Each press undoes one layer: with a menu over an expanded panel and nothing else open, the
    // first closes the menu and the second collapses the panel.
    if (m_openMenu)
        closeMenu();
    else if (m_showsCommands)
        setShowsCommands(false);
    else if (m_isConfirmingShortStop)
        setConfirmingShortStop(false);
    else if (m_scenario == Scenario::live && m_liveView != LiveView::collapsed)
        collapse();
}

// MARK: menus

void NotchModel::toggleMenu(Menu menu)
{
    // With no menu open the comparison is false, so the menu opens; asking for a different menu
    // replaces the open one.
    if (m_openMenu == menu)
        setOpenMenu(std::nullopt);
    else
        setOpenMenu(menu);
}

void NotchModel::dismissMenu()
{
    // The menu must be closed first, because scheduleCollapse() does nothing while one is open.
    closeMenu();
    if (m_isPointerInside || m_scenario != Scenario::live)
        return;
    if (m_liveView == LiveView::hover)
        setLiveView(LiveView::collapsed);
    else if (m_liveView == LiveView::expanded)
        scheduleCollapse();
}

// MARK: idle minimising and countdown

void NotchModel::restartIdleTimer()
{
    cancelAndForget(m_idleWork);
    // Waking comes before the test below, so activity restores the island even when no new timer
    // is due.
    if (m_isIdleMinimized)
        setIdleMinimized(false);
    if (!shouldIdleMinimize())
        return;
    QPointer<NotchModel> self(this);
    m_idleWork = m_scheduler->after(idleMinimizeDelay, [self] {
        if (!self || !self->shouldIdleMinimize())
            return;
        self->setIdleMinimized(true);
        if (self && self->m_actions.idleMinimized)
            self->m_actions.idleMinimized();
    });
}

void NotchModel::startCountdown(double duration, std::function<void()> completion)
{
    cancelAndForget(m_progressTimer);
    setProgress(0);
    // The lower bound avoids a division by zero and keeps the step at 1 or less: 20 seconds give
    // 0.005 per tick, so 200 ticks, while a duration of 0 finishes on the first tick.
    const double step = countdownTick / std::max(duration, countdownTick);
    QPointer<NotchModel> self(this);
    m_progressTimer = m_scheduler->repeating(countdownTick, [self, step, completion] {
        // Skipped ticks pause the countdown while the pointer is inside or a menu is open.
        // Progress counts ticks, not clock time, so it resumes where it stopped.
        if (!self || self->m_isPointerInside || self->m_openMenu)
            return;
        self->setProgress(std::min(self->m_progress + step, 1.0));
        // Allow for the rounding of repeated additions: the last step lands within a hair of 1.
        if (self->m_progress >= 1.0 - 1e-9) {
            self->setProgress(1.0);
            // Cancelled before the completion, which may start another countdown in the same
            // member; cancelling afterwards would stop the new one.
            cancelAndForget(self->m_progressTimer);
            completion();
        }
    });
}

// MARK: composer and chat

void NotchModel::send()
{
    const QString text = m_draft.trimmed();
    if (text.isEmpty())
        return;
    // Cleared before the owner is called, so a draft the callback sets is not wiped.
    setDraft(QString());
    setShowsCommands(false);
    if (m_actions.send)
        m_actions.send(activeTab(), text);
}

void NotchModel::runCommand(const NotchCommand &command)
{
    setShowsCommands(false);
    if (m_actions.runCommand)
        m_actions.runCommand(command);
}

void NotchModel::toggleCommands()
{
    setShowsCommands(!m_showsCommands);
    // Loads when the list opens with nothing in it; commands already present are reused.
    if (m_showsCommands && m_commands.isEmpty() && m_actions.loadCommands)
        m_actions.loadCommands();
}

void NotchModel::rate(const QString &messageID, bool good)
{
    // Works on a copy, because assign() must see a difference from the stored map to notify.
    RatingMap ratings = m_ratings;
    std::optional<bool> rating;
    // Giving the same rating twice withdraws it, and the owner then receives an empty rating; the
    // opposite rating replaces the old one.
    if (ratings.contains(messageID) && ratings.value(messageID) == good) {
        ratings.remove(messageID);
    } else {
        ratings.insert(messageID, good);
        rating = good;
    }
    setRatings(ratings);
    if (m_actions.rateMessage)
        m_actions.rateMessage(messageID, rating);
}

void NotchModel::requestComposerFocus()
{
    // A counter makes each request a new value, where a flag that was already true would be
    // swallowed by assign().
    setComposerFocusRequest(m_composerFocusRequest + 1);
}

void NotchModel::stop()
{
    // The scenario is left unchanged here; the owner's callback decides what follows.
    closeMenu();
    if (m_actions.stop)
        m_actions.stop();
}

} // namespace murvane
