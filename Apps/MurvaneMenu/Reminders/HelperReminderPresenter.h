// Meeting reminders in a floating card at the top right of the primary screen, or on the island at the
// top centre when the live assistant takes that form: detection reminders and calendar-event
// reminders, their answers (record, join, close, snooze, run out) and reports.
#pragma once

#include "MurvaneMeetingKit/Detection/DetectionEvents.h"
#include "MurvaneMeetingKit/ExchangeRecords.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>

class QScreen;

namespace murvane {

class FloatingPanel;
class HelperReminderStrip;
class NotchModel;
class NotchPanelController;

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
    // Where the main window's record control is on the screen, which the card keeps clear of; nothing
    // while the main application shows none. Unset: nothing.
    std::function<std::optional<QRect>()> keptClearFrame;
    // Told where the floating card lies on the screen as it comes and moves, and none once it has
    // gone; global coordinates. The island's card is not told: it lies over the windows.
    std::function<void(const std::optional<QRect> &)> onCardFrameChanged;

    void presentDetectionReminder(const ReminderRequest &request, const QString &title, const QString &subtitle);
    void presentEventReminder(const QString &eventId, const QString &title, const QString &subtitle,
                              const std::optional<QString> &joinURL, const std::optional<QString> &nativeJoinURL,
                              double duration);
    void dismiss();
    // Whether a reminder is on the island (the live assistant's island form was chosen).
    bool isIslandShown() const { return m_isIslandShown; }
    // Moves a shown island to the screen chosen for the live assistant.
    void refreshIslandPlacement();

    // The island and its controller, created when the first reminder goes on it.
    NotchModel *islandModel() const { return m_islandModel.get(); }
    NotchPanelController *islandController() const { return m_islandController.get(); }

    FloatingPanel *panel() const;
    HelperReminderStrip *strip() const;

    // The card's frame for a strip height within a screen's available area (Qt's origin is top-left):
    // its top-right corner, or 16 below `keptClear` when the corner would cover it.
    static QRect panelFrame(const QRect &availableArea, int stripHeight,
                            const std::optional<QRect> &keptClear = std::nullopt);

Q_SIGNALS:
    void reminderShown();

private:
    struct Answers
    {
        std::function<void()> primary;
        std::optional<QString> detectedAppKey;
    };
    struct IslandAnswers
    {
        std::function<void()> primary;
        std::function<void()> secondary;
        std::optional<QString> detectedAppKey;
    };
    void showIsland(const QString &title, const QString &subtitle, std::optional<QString> secondaryTitle, double duration,
                    IslandAnswers answers);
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
    std::unique_ptr<NotchModel> m_islandModel;
    std::unique_ptr<NotchPanelController> m_islandController;
    bool m_isIslandShown = false;
};

} // namespace murvane
