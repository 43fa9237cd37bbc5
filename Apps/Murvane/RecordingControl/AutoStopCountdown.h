// The small floating card that announces an automatic stop: the meeting's title, a cancel button
// and a bar that fills while the countdown runs. At most one of its two actions ever runs; the
// pointer over the card pauses the countdown.
#pragma once

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace murvane::Copilot {

class AutoStopCountdown final : public QWidget
{
    Q_OBJECT
public:
    AutoStopCountdown(std::optional<QString> meetingTitle, double duration, std::function<void()> onStop,
                      std::function<void()> onCancel, QWidget *parent = nullptr);
    ~AutoStopCountdown() override;

    // Replaces the two actions (before the card is shown).
    void setOnActions(std::function<void()> onStop, std::function<void()> onCancel)
    {
        m_onStop = std::move(onStop);
        m_onCancel = std::move(onCancel);
    }
    // Starts, or resumes with the time left; nothing once finished.
    void startCountdown();
    void pauseCountdown();
    void cancelCountdown();
    void handleHover(bool hovered);

    // The elapsed share of the duration, 0 to 1.
    double progress() const { return m_progress; }
    bool isFinished() const { return m_isFinished; }
    bool isRunning() const { return m_stopTimer.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fireStop();
    void invalidateTimers();
    void updateProgress();
    // Seconds from now to the deadline.
    double secondsToDeadline() const;
    void applyColours();

    std::optional<QString> m_meetingTitle;
    double m_duration;
    std::function<void()> m_onStop;
    std::function<void()> m_onCancel;
    // The deadline as milliseconds on m_clock; none before the first start.
    std::optional<qint64> m_deadline;
    QElapsedTimer m_clock;
    double m_progress = 0;
    bool m_isHovered = false;
    std::optional<double> m_remaining;
    QTimer m_stopTimer;
    QTimer m_tickTimer;
    bool m_isFinished = false;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QPushButton *m_cancel = nullptr;
    NotificationCenter::Observation m_paletteObserver;
};

} // namespace murvane::Copilot
