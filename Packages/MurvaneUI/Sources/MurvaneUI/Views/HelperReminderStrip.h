// The menu-bar helper's reminder card: icon, title, subtitle, record and snooze buttons, a close
// button that fades in on hover, and a countdown bar that pauses while the pointer is over it.
// It reports every outcome through its closures and decides nothing itself.
#pragma once

#include <QGraphicsOpacityEffect>
#include <QIcon>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>


namespace murvane {

class Animator;
class BlurView;
class LinearProgressIndicator;

class HelperReminderStrip : public QWidget
{
    Q_OBJECT
public:
    struct Style
    {
        qreal width = 356;
        qreal cornerRadius = 16;
    };
    struct SnoozeLabels
    {
        QString title2h;
        QString titleRestOfDay;
        QString kind2h;
        QString kindRestOfDay;
    };
    struct Options
    {
        QIcon icon;
        QString title;
        QString subtitle;
        QString recordTitle;
        std::optional<SnoozeLabels> snoozeLabels;
        double autoDismissDuration = 0; // seconds; 0 or less = no countdown
        Style style;
        std::function<void()> onRecord;
        std::function<void()> onClose; // also the expiry action when onExpire is none
        std::function<void()> onExpire;
        std::function<void(const QString &kind)> onSnooze;
    };

    static constexpr int outerMargin = 11;

    explicit HelperReminderStrip(Options options, QWidget *parent = nullptr);
    ~HelperReminderStrip() override;

    // Starts (or resumes) the countdown when there is one. A call while the countdown runs, or
    // after it expired, changes nothing: the expiry is reported once.
    void startProgress();
    // Stops the countdown where it is (startProgress() resumes it).
    void stopProgress();

    bool isPaused() const { return m_isPaused; }

    QPushButton *recordButton() const { return m_recordButton; }
    QMenu *snoozeMenu() const { return m_snoozeMenu; }
    QToolButton *closeButton() const { return m_closeButton; }
    QWidget *container() const { return m_container; }
    QWidget *titleLabel() const { return m_titleLabel; }
    QWidget *subtitleLabel() const { return m_subtitleLabel; }

    // The actions of the buttons and the snooze menu.
    void recordTapped();
    void closeTapped();
    void snoozeButtonTapped();
    void snoozeMenuSelected(const QVariant &representedObject);

protected:
    void enterEvent(QEnterEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Where translucent pixels cannot blend, cuts the window to the card (and the shown close button).
    void cutWindowToCard();
    void buildContent();
    void resumeCountdown();
    void cancelTimer();
    // A user's answer (record, close, snooze) ends the countdown for good.
    void endCountdown();
    void tick();
    void pause();
    void fadeCloseButton(qreal to, double duration);

    Options m_options;
    bool m_blends = true;
    QPointer<QWidget> m_container;
    QPointer<BlurView> m_blur;
    QPointer<QWidget> m_titleLabel;
    QPointer<QWidget> m_subtitleLabel;
    QPointer<QPushButton> m_recordButton;
    QPointer<QToolButton> m_snoozeButton;
    QPointer<QMenu> m_snoozeMenu;
    QPointer<QToolButton> m_closeButton;
    QPointer<QGraphicsOpacityEffect> m_closeOpacity;
    // The countdown bar along the card's bottom edge, in a holder whose two bottom corners follow
    // the card's rounding.
    QPointer<QWidget> m_progressContainer;
    QPointer<LinearProgressIndicator> m_progress;
    quint64 m_progressTimer = 0;
    std::optional<double> m_startTime; // monotonic seconds: now minus the time already elapsed
    double m_elapsedBeforePause = 0;
    bool m_isPaused = false;
    bool m_ended = false; // expired or answered: no countdown again
    std::function<void()> m_placeBar;
    std::shared_ptr<Animator> m_closeFade;
};

} // namespace murvane
