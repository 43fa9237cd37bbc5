// The reminder card: building the strip, placing the panel, and turning answers into actions and
// reports.
#include "MurvaneMenu/Reminders/HelperReminderPresenter.h"

#include "MurvaneMeetingKit/HelperMenuModel.h"
#include "MurvaneMenu/StatusItem/HelperLogos.h"
#include "MurvaneMenu/Texts/HelperTexts.h"
#include "MurvanePlatform/AudioPlayback/AudioPlayer.h"
#include "MurvaneUI/Notch/NotchPanelController.h"
#include "MurvaneUI/Views/HelperReminderStrip.h"
#include "MurvaneUI/Windows/WindowAdditions.h"
#include "MurvaneUI/Windows/Windows.h"

#include <QGuiApplication>
#include <QScreen>

namespace murvane {

namespace {

// Shows a reminder either as a notch island or as a floating panel, and turns the answer into
// calls to the functions passed in. The two present methods prepare the actions and pick the form;
// each form first dismisses whatever is showing, so one card is up at a time. Both forms lead to
// the same answer methods, which dismiss the card before they report. The island's model and
// controller are kept for reuse, while a panel is created per reminder. A detected app's key
// travels with its card; event reminders carry none, so their answers do not reach
// onDetectionDismiss.
const QString kReminderRoute = QStringLiteral("toggle_recording");

} // namespace

HelperReminderPresenter::HelperReminderPresenter(OpenMainAppURL openMainAppURL, JoinConference joinConference,
                                                 std::function<void(const QString &)> snooze,
                                                 std::function<bool()> isNotchCopilot,
                                                 std::function<QScreen *()> chosenScreen, QObject *parent)
    : QObject(parent)
    , m_openMainAppURL(std::move(openMainAppURL))
    , m_joinConference(std::move(joinConference))
    , m_snooze(std::move(snooze))
    , m_isNotchCopilot(std::move(isNotchCopilot))
    , m_chosenScreen(std::move(chosenScreen))
{
}

HelperReminderPresenter::~HelperReminderPresenter()
{
    // The delegate that listens is going too.
    onCardFrameChanged = {};
    // This has to run while the controller still exists, because dismiss() calls it for a shown
    // island.
    dismiss();
    // The controller refers to the model: it goes first.
    m_islandController.reset();
    m_islandModel.reset();
}

FloatingPanel *HelperReminderPresenter::panel() const
{
    return m_panel;
}

HelperReminderStrip *HelperReminderPresenter::strip() const
{
    return m_strip;
}

// Starts from the top right corner of the available area and lets keptClearOf() settle the final
// place. As an illustration, with a panelWidth of 300 and an edgePadding of 10, an area that
// starts at x 100 and is 1000 wide puts the card at x 790, 10 below the area's top.
QRect HelperReminderPresenter::panelFrame(const QRect &availableArea, int stripHeight, const std::optional<QRect> &keptClear)
{
    const int height = std::max(stripHeight, minimumPanelHeight);
    const QRect corner(availableArea.x() + availableArea.width() - panelWidth - edgePadding,
                       availableArea.y() + edgePadding, panelWidth, height);
    return WindowAdditions::keptClearOf(corner, availableArea, keptClear, edgePadding);
}

QIcon HelperReminderPresenter::appIcon()
{
    if (!m_appIcon)
        m_appIcon = HelperLogos::logo(QStringLiteral("murvane-logo"));
    return *m_appIcon;
}

void HelperReminderPresenter::presentDetectionReminder(const ReminderRequest &request, const QString &title,
                                                       const QString &subtitle)
{
    QPointer<HelperReminderPresenter> weakSelf(this);
    auto record = [weakSelf, appName = request.appName] {
        if (!weakSelf || !weakSelf->m_openMainAppURL)
            return;
        weakSelf->m_openMainAppURL(kReminderRoute,
                                   {{QStringLiteral("analytics_placement"), QStringLiteral("reminder")},
                                    {QStringLiteral("analytics_feature"), QStringLiteral("meeting_detection")},
                                    {QStringLiteral("analytics_source"), QStringLiteral("helper_reminder")},
                                    {QStringLiteral("analytics_detected_apps"), appName}});
    };
    // The setting is asked for each reminder, so a change applies from the next card on. A
    // detection has nothing to join, so its island gets no second button.
    if (m_isNotchCopilot && m_isNotchCopilot()) {
        showIsland(title, subtitle, std::nullopt, request.autoDismissDuration, {record, {}, request.detectedAppKey});
        return;
    }
    showPanel(title, subtitle,
              HelperTexts::localized(QStringLiteral("app.action.note.take"), QStringLiteral("Take Notes")), record,
              request.autoDismissDuration, request.detectedAppKey);
}

void HelperReminderPresenter::presentEventReminder(const QString &eventId, const QString &title,
                                                   const QString &subtitle, const std::optional<QString> &joinURL,
                                                   const std::optional<QString> &nativeJoinURL, double duration)
{
    QPointer<HelperReminderPresenter> weakSelf(this);
    // Calendar links come from outside: an unsafe join link gives no join.
    const bool canJoin = joinURL && HelperMenuModel::isOpenableInvitationLink(*joinURL);
    // Stays empty without an openable link, and the choices below test it for that. With a link
    // the island offers Record and Join, while the panel, which has one main button, offers Join;
    // without a link the island offers Record alone and the panel offers Take Notes.
    std::function<void()> join;
    if (canJoin) {
        join = [weakSelf, link = *joinURL, nativeJoinURL, eventId] {
            if (weakSelf && weakSelf->m_joinConference)
                weakSelf->m_joinConference(link, nativeJoinURL, eventId);
        };
    }
    auto record = [weakSelf, eventId] {
        if (!weakSelf || !weakSelf->m_openMainAppURL)
            return;
        weakSelf->m_openMainAppURL(kReminderRoute,
                                   {{QStringLiteral("recording_type"), QStringLiteral("calendar")},
                                    {QStringLiteral("event_reference"), eventId},
                                    {QStringLiteral("analytics_placement"), QStringLiteral("reminder")},
                                    {QStringLiteral("analytics_feature"), QStringLiteral("autorecording")},
                                    {QStringLiteral("analytics_source"), QStringLiteral("helper_reminder")}});
    };
    if (m_isNotchCopilot && m_isNotchCopilot()) {
        // The island offers both: record, and join when the event has a link.
        std::optional<QString> joinTitle;
        if (join)
            joinTitle = HelperTexts::localized(QStringLiteral("app.action.join"), QStringLiteral("Join"));
        showIsland(title, subtitle, joinTitle, duration, {record, join, std::nullopt});
        return;
    }
    if (join) {
        showPanel(title, subtitle, HelperTexts::localized(QStringLiteral("app.action.join"), QStringLiteral("Join")),
                  join, duration, std::nullopt);
        return;
    }
    showPanel(title, subtitle,
              HelperTexts::localized(QStringLiteral("app.action.note.take"), QStringLiteral("Take Notes")), record,
              duration, std::nullopt);
}

void HelperReminderPresenter::showIsland(const QString &title, const QString &subtitle,
                                         std::optional<QString> secondaryTitle, double duration, IslandAnswers answers)
{
    dismiss();
    QPointer<HelperReminderPresenter> weakSelf(this);
    const std::optional<QString> appKey = answers.detectedAppKey;
    NotchActions actions;
    actions.reminderPrimary = [weakSelf, appKey, primary = answers.primary] {
        if (weakSelf)
            weakSelf->answerPrimary(appKey, primary);
    };
    if (answers.secondary) {
        // The second button dismisses the card and runs its action without going through the
        // answer methods, so it reports neither an outcome nor a detection dismissal.
        actions.reminderSecondary = [weakSelf, secondary = answers.secondary] {
            if (!weakSelf)
                return;
            weakSelf->dismiss();
            secondary();
        };
    }
    actions.reminderDismiss = [weakSelf, appKey] {
        if (weakSelf)
            weakSelf->answerClose(appKey);
    };
    actions.reminderExpired = [weakSelf, appKey] {
        if (weakSelf)
            weakSelf->answerExpired(appKey);
    };
    actions.reminderSnooze = [weakSelf](const QString &kind) {
        if (weakSelf)
            weakSelf->answerSnooze(kind);
    };
    // Model and controller are built for the first island and then reused, so whatever differs
    // between reminders must be set again on each call. The controller holds a pointer to the
    // model, which therefore comes first.
    if (!m_islandModel) {
        m_islandModel = std::make_unique<NotchModel>(
                NotchStrings([](const QString &key, const QString &text) { return HelperTexts::localized(key, text); }));
    }
    // The actions are replaced before the new reminder is shown, so an answer cannot run the
    // action or report the app key of the previous one.
    m_islandModel->setActions(actions);
    m_isIslandShown = true;
    if (!m_islandController) {
        m_islandController = std::make_unique<NotchPanelController>(m_islandModel.get());
        m_islandController->chosenScreen = [weakSelf]() -> QScreen * {
            return weakSelf && weakSelf->m_chosenScreen ? weakSelf->m_chosenScreen() : nullptr;
        };
        // The reminder card leaves the main window's toolbar free, as the panel's card does.
        m_islandController->keptClearFrame = [weakSelf]() -> std::optional<QRect> {
            return weakSelf && weakSelf->keptClearFrame ? weakSelf->keptClearFrame() : std::nullopt;
        };
    }
    m_islandController->present();
    NotchReminder reminder;
    reminder.title = title;
    reminder.subtitle = subtitle;
    reminder.primaryTitle = HelperTexts::localized(QStringLiteral("copilot.notch.reminder.record"), QStringLiteral("Record"));
    reminder.primaryAction = NotchReminder::Action::record;
    reminder.secondaryTitle = std::move(secondaryTitle);
    reminder.duration = duration;
    m_islandModel->showReminder(reminder);
    playSound();
    Q_EMIT reminderShown();
}

// The controller outlives a dismissed island, so this also runs its screen check while no reminder
// is showing. Before the first island there is nothing to check.
void HelperReminderPresenter::refreshIslandPlacement()
{
    if (m_islandController)
        m_islandController->checkScreen();
}

void HelperReminderPresenter::showPanel(const QString &title, const QString &subtitle, const QString &primaryLabel,
                                        std::function<void()> primaryAction, double duration,
                                        const std::optional<QString> &detectedAppKey)
{
    dismiss();
    QPointer<HelperReminderPresenter> weakSelf(this);
    HelperReminderStrip::Options options;
    options.icon = appIcon();
    options.title = title;
    options.subtitle = subtitle;
    options.recordTitle = primaryLabel;
    // The last two strings are the kinds handed to onSnooze. answerSnooze() compares against
    // "rest_of_day", so that spelling has to change in both places together.
    options.snoozeLabels = HelperReminderStrip::SnoozeLabels{
            HelperTexts::localized(QStringLiteral("app.action.snooze_2h"), QStringLiteral("Snooze for 2h")),
            HelperTexts::localized(QStringLiteral("copilot.button_snooze_rest_of_day"),
                                   QStringLiteral("For the rest of the day")),
            QStringLiteral("2h"), QStringLiteral("rest_of_day")};
    options.autoDismissDuration = duration;
    options.style = {qreal(panelWidth), 16};
    options.onRecord = [weakSelf, detectedAppKey, action = std::move(primaryAction)] {
        if (weakSelf)
            weakSelf->answerPrimary(detectedAppKey, action);
    };
    options.onClose = [weakSelf, detectedAppKey] {
        if (weakSelf)
            weakSelf->answerClose(detectedAppKey);
    };
    options.onExpire = [weakSelf, detectedAppKey] {
        if (weakSelf)
            weakSelf->answerExpired(detectedAppKey);
    };
    options.onSnooze = [weakSelf](const QString &kind) {
        if (weakSelf)
            weakSelf->answerSnooze(kind);
    };

    auto *panel = new FloatingPanel;
    panel->setAttribute(Qt::WA_DeleteOnClose);
    auto *strip = new HelperReminderStrip(std::move(options), panel);
    strip->adjustSize();
    // The strip's own height decides, but never less than minimumPanelHeight. panelFrame() applies
    // the same minimum, so the strip and the panel around it agree.
    const int height = std::max(strip->sizeHint().height(), minimumPanelHeight);
    strip->setGeometry(0, 0, panelWidth, height);
    QScreen *screen = QGuiApplication::primaryScreen();
    // The panel goes to the primary screen, unlike the island, which asks for the chosen one. With
    // no screen at all it is only given its size.
    if (screen)
        panel->setGeometry(panelFrame(screen->availableGeometry(), height,
                                      keptClearFrame ? keptClearFrame() : std::nullopt));
    else
        panel->resize(panelWidth, height);
    m_panel = panel;
    m_strip = strip;
    panel->show();
    panel->raise();
    // The frame is read from the panel after it is shown. If this card replaced another panel,
    // dismiss() has already reported an absent frame, so the listener sees the old card go before
    // the new one arrives.
    if (onCardFrameChanged)
        onCardFrameChanged(panel->geometry());
    strip->startProgress();
    playSound();
    Q_EMIT reminderShown();
}

// May be called with nothing showing, since each part tests its own state. The island flag is
// cleared before the controller is called, so a nested call would not dismiss the island twice.
void HelperReminderPresenter::dismiss()
{
    if (m_isIslandShown) {
        m_isIslandShown = false;
        if (m_islandController)
            m_islandController->dismiss();
    }
    if (m_strip)
        m_strip->stopProgress();
    const bool hadPanel = m_panel;
    if (m_panel) {
        m_panel->hide();
        // Deletion waits for the event loop because this is reached from the strip's own
        // callbacks: deleting the panel here would destroy the strip, its child, while its code is
        // still running. The pointers are cleared right away, so the old card no longer counts as
        // shown.
        m_panel->deleteLater();
    }
    m_panel = nullptr;
    m_strip = nullptr;
    // Only a panel reports its frame, so dismissing an island sends nothing here.
    if (hadPanel && onCardFrameChanged)
        onCardFrameChanged(std::nullopt);
}

// The detection service hears that the meeting was taken up before the action runs. No outcome
// goes through onOutcome for this answer, unlike for closing, expiry and snoozing.
void HelperReminderPresenter::answerPrimary(const std::optional<QString> &appKey, const std::function<void()> &action)
{
    dismiss();
    if (appKey && onDetectionDismiss)
        onDetectionDismiss(*appKey, ReminderDismissReason::started);
    if (action)
        action();
}

void HelperReminderPresenter::answerClose(const std::optional<QString> &appKey)
{
    dismiss();
    if (onOutcome)
        onOutcome(MenuHelperReminderRecord::Outcome::closed);
    if (appKey && onDetectionDismiss)
        onDetectionDismiss(*appKey, ReminderDismissReason::dismissed);
}

// Differs from closing by hand in both reports: the outcome is expired, and detection is told the
// reminder was ignored instead of dismissed.
void HelperReminderPresenter::answerExpired(const std::optional<QString> &appKey)
{
    dismiss();
    if (onOutcome)
        onOutcome(MenuHelperReminderRecord::Outcome::expired);
    if (appKey && onDetectionDismiss)
        onDetectionDismiss(*appKey, ReminderDismissReason::ignored);
}

void HelperReminderPresenter::answerSnooze(const QString &kind)
{
    dismiss();
    // "rest_of_day" is recorded as such, and any other kind counts as the two-hour snooze, so "2h"
    // gives snoozed2h. The snooze function still receives the kind unchanged. No app key is passed
    // in, so onDetectionDismiss is not called for this answer.
    if (onOutcome)
        onOutcome(kind == QLatin1String("rest_of_day") ? MenuHelperReminderRecord::Outcome::snoozedRestOfDay
                                                       : MenuHelperReminderRecord::Outcome::snoozed2h);
    if (m_snooze)
        m_snooze(kind);
}

void HelperReminderPresenter::playSound()
{
    AudioPlayer::playReminderSound();
}

} // namespace murvane
