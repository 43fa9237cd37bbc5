// Meeting reminders in a floating card at the top right of the primary screen: detection reminders
// and calendar-event reminders, their answers (record, join, close, snooze, run out) and reports.
#pragma once

#include "MurvaneMeetingKit/Detection/DetectionEvents.h"
#include "MurvaneMeetingKit/ExchangeRecords.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>

class QScreen;

namespace murvane {

class FloatingPanel;
class HelperReminderStrip;

struct HelperQueryItem
{
    QString name;
    std::optional<QString> value;
    bool operator==(const HelperQueryItem &) const = default;
};

class HelperReminderPresenter : public QObject
{
    Q_OBJECT
public:
    using OpenMainAppURL
            = std::function<void(const std::optional<QString> &route, const QList<HelperQueryItem> &items)>;
    using JoinConference = std::function<void(const QString &joinURL, const std::optional<QString> &nativeJoinURL,
                                              const QString &eventId)>;

    static constexpr int panelWidth = 356;
    static constexpr int minimumPanelHeight = 64;
    static constexpr int edgePadding = 16;

    HelperReminderPresenter(OpenMainAppURL openMainAppURL, JoinConference joinConference,
                            std::function<void(const QString &kind)> snooze, std::function<bool()> isNotchCopilot,
                            std::function<QScreen *()> chosenScreen, QObject *parent = nullptr);
    ~HelperReminderPresenter() override;

    std::function<void(const QString &appKey, ReminderDismissReason reason)> onDetectionDismiss;
    std::function<void(MenuHelperReminderRecord::Outcome outcome)> onOutcome;

    void presentDetectionReminder(const ReminderRequest &request, const QString &title, const QString &subtitle);
    void presentEventReminder(const QString &eventId, const QString &title, const QString &subtitle,
                              const std::optional<QString> &joinURL, const std::optional<QString> &nativeJoinURL,
                              double duration);
    void dismiss();
    // The island is not part of this program: reminders always use the card.
    bool isIslandShown() const { return false; }
    void refreshIslandPlacement() {}

    FloatingPanel *panel() const { return m_panel; }
    HelperReminderStrip *strip() const { return m_strip; }

    // The card's frame for a strip height within a screen's available area (Qt's origin is top-left).
    static QRect panelFrame(const QRect &availableArea, int stripHeight);
    // The sound file played with a reminder; absent when the sound theme has none.
    static std::optional<QString> reminderSoundPath();

Q_SIGNALS:
    void reminderShown();

private:
    struct Answers
    {
        std::function<void()> primary;
        std::optional<QString> detectedAppKey;
    };
    void showPanel(const QString &title, const QString &subtitle, const QString &primaryLabel,
                   std::function<void()> primaryAction, double duration, const std::optional<QString> &detectedAppKey);
    void answerPrimary(const std::optional<QString> &appKey, const std::function<void()> &action);
    void answerClose(const std::optional<QString> &appKey);
    void answerExpired(const std::optional<QString> &appKey);
    void answerSnooze(const QString &kind);
    void playSound();
    QIcon appIcon();

    OpenMainAppURL m_openMainAppURL;
    JoinConference m_joinConference;
    std::function<void(const QString &)> m_snooze;
    std::function<bool()> m_isNotchCopilot;
    std::function<QScreen *()> m_chosenScreen;
    QPointer<FloatingPanel> m_panel;
    QPointer<HelperReminderStrip> m_strip;
    std::optional<QIcon> m_appIcon;
};

} // namespace murvane
