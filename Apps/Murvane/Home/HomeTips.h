// One tip at a time on the populated Home page, once the setup is out of the way: the catalogue in
// order of priority, which tips apply now, at most one new tip a day, a tip dismissed for good, and
// the what's-new tip that returns with each new version. Four preferences shared by every user of
// the machine keep this across launches.
#pragma once

#include "Murvane/Home/HomeSetupModel.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;

namespace murvane::Home {

enum class HomeTip { whatsNew, calendarAutostart, templates, integrations, menubarQuick, importDrag };

inline constexpr HomeTip allHomeTips[] = {HomeTip::whatsNew,     HomeTip::calendarAutostart, HomeTip::templates,
                                          HomeTip::integrations, HomeTip::menubarQuick,      HomeTip::importDrag};

QString rawValue(HomeTip tip);
std::optional<HomeTip> homeTipFromRaw(const QString &raw);
QString symbolName(HomeTip tip);
// "home.tips." + raw value + suffix (".title", ".body", ".cta").
QString localizationKey(HomeTip tip, const QString &suffix);

namespace HomeTipsStore {
// Stored in the realm "home": "home_" + key.
inline constexpr const char *dismissedKey = "home_tips_dismissed_v1";
inline constexpr const char *activeKey = "home_tip_active_v1";
inline constexpr const char *switchDayKey = "home_tip_switch_day_v1";
inline constexpr const char *whatsNewVersionKey = "home_tip_whats_new_version_v1";

QString storedKey(const char *key);
QString value(const char *key);
void setValue(const char *key, const QString &value);
QSet<QString> dismissedRawValues();
// Adds the tip; the list is stored sorted and joined with ",".
void markDismissed(HomeTip tip);
// All four back to empty (the admin's Home reset).
void resetStoredState();
// The local date, "yyyy-MM-dd".
QString todayString();
} // namespace HomeTipsStore

// What the eligibility rules read of the application.
struct HomeTipFacts
{
    std::optional<QString> shortVersion;
    bool recordingsLoaded = false;
    int previewCount = 0;
    bool calendarConnected = false;
    bool autoRecordingEnabled = true;
    bool templatesEmpty = true;
    bool hasConnectedIntegration = false;
    int manualRecordingCount = 0;
};

// The tip logic of one Home view: the tip shown and the one whose showing was last recorded.
class HomeTips : public QObject
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> openUpdates;
        std::function<void(const QString &category)> openSettings;
        std::function<void()> showTemplates;
        std::function<void()> importFile;
    };

    HomeTips(std::function<HomeTipFacts()> facts, Actions actions, QObject *parent = nullptr);

    const std::optional<HomeTip> &currentTip() const { return m_currentTip; }
    const std::optional<QString> &trackedTipId() const { return m_trackedTipId; }

    // The tips that may show now, in priority order; may take the what's-new baseline.
    QList<HomeTip> eligibleTips();
    // Chooses the tip for the presentation: none unless the setup is hidden.
    void refresh(const HomeSetupPresentation &presentation);
    void performAction(HomeTip tip);
    void dismiss(HomeTip tip);
    void retire();
    // Records the card's showing once per tip in a row.
    void trackShown(HomeTip tip);

Q_SIGNALS:
    void currentTipChanged();

private:
    void setCurrentTip(std::optional<HomeTip> tip);

    std::function<HomeTipFacts()> m_facts;
    Actions m_actions;
    std::optional<HomeTip> m_currentTip;
    std::optional<QString> m_trackedTipId;
};

class HomeTipCard : public QWidget
{
    Q_OBJECT
public:
    HomeTipCard(HomeTip tip, std::function<void()> onCTA, std::function<void()> onDismiss, QWidget *parent = nullptr);
    HomeTip tip() const { return m_tip; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    HomeTip m_tip;
    QAbstractButton *m_cta = nullptr;
    QAbstractButton *m_dismiss = nullptr;
};

} // namespace murvane::Home
