// The meeting reminder card of the floating reminder panel: the meeting (or the application's name
// and a recommendation), the options menu (snooze, settings), the primary button (take notes, or
// join), and the bar of the time left before the card dismisses itself. The pointer over the panel
// or a swipe pauses the countdown; every way of ending reports itself once.
#pragma once

#include "Murvane/Copilot/CopilotReminder.h"

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QColor>
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QToolButton;

namespace murvane {
class PrimaryButton;
}

namespace murvane::Copilot {

class ReminderCard final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int cardWidth = 345;
    static inline const QString closeRequested = QStringLiteral("reminderCloseRequested");
    static inline const QString swipeDismissRequested = QStringLiteral("reminderSwipeDismissRequested");
    static inline const QString interactionActiveChanged = QStringLiteral("reminderInteractionActiveChanged");

    struct Hooks
    {
        // The settings window (default: the application's settings).
        std::function<void()> openSettings;
        // The countdown beside the event's time (default: the calendar's lead-time setting).
        TimerManager::PopUpOption popUpOption;
    };

    ReminderCard(ReminderData data, std::function<void()> onStart, std::function<void()> onClose, Hooks hooks = {},
                 QWidget *parent = nullptr);
    ~ReminderCard() override;

    // The green-to-red colour of the bar at an elapsed share.
    static QColor progressColor(double progress);

    const ReminderData &data() const { return m_data; }
    QString titleText() const;
    QString primaryTitle() const;
    double progress() const { return m_progress; }
    // The bar as drawn: it follows `progress` linearly over progressEaseSeconds, so the ticks of
    // the countdown make one steady movement.
    double shownProgress() const { return m_shownProgress; }
    static constexpr double progressEaseSeconds = 0.2;
    bool isInteractionActive() const { return m_isInteractionActive; }
    bool isFinished() const { return m_finished; }
    TimerManager &timerManager() const { return *m_timerManager; }

    // The answers (public for the panel and the tests that drive them).
    void viewed();
    void closeCard();
    void swipeDismiss();
    void autoDismiss();
    void snoozeTwoHours();
    void snoozeRestOfDay();
    void start();
    void openSettings();
    void setInteractionActive(bool active);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void startTimers();
    void stopTimers();
    void updateProgress();
    // Marks the card finished; false when it already was.
    bool finish();
    // Ends the card as dismissed (once), recording `event`.
    void dismiss(const ReminderEvent &event);
    // Ends the card (once) with `apply` putting the snooze in effect, recording `event`; the meeting
    // counts as handled.
    void snooze(const std::function<void()> &apply, const ReminderEvent &event);
    // The countdown of a calendar reminder, followed by a space when it has text.
    QString countdownPrefix() const;
    void refreshTexts();
    void applyColours();

    ReminderData m_data;
    std::function<void()> m_onStart;
    std::function<void()> m_onClose;
    Hooks m_hooks;
    TimerManager *m_timerManager = nullptr;
    QString m_placeholderTitle;
    QString m_placeholderSubtitle;
    quint64 m_dismissWork = 0;
    quint64 m_updateWork = 0;
    std::optional<QDateTime> m_dismissalDate;
    double m_progress = 0;
    double m_shownProgress = 0;
    std::optional<double> m_remainingSeconds;
    bool m_isInteractionActive = false;
    bool m_wasViewed = false;
    bool m_finished = false;
    QLabel *m_logo = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QToolButton *m_options = nullptr;
    PrimaryButton *m_primary = nullptr;
    std::vector<NotificationCenter::Observation> m_observations;
};

} // namespace murvane::Copilot
