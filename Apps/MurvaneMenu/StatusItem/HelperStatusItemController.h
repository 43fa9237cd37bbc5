// The helper's status item: the flavour's logo, the status title (as the tooltip's first line and
// the menu's first row, since tray icons show no text) and the menu rebuilt on every opening.
#pragma once

#include "MurvaneMeetingKit/MenuState.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace murvane {

class AppGroupExchange;
class SerialQueue;

class HelperStatusItemController : public QObject
{
    Q_OBJECT
public:
    HelperStatusItemController(AppGroupExchange &exchange, const QString &appGroupId,
                               std::function<bool()> isMainAppAlive, QObject *parent = nullptr);
    ~HelperStatusItemController() override;

    std::function<void(const MenuAction &)> onAction;
    std::function<void(const QString &eventId)> onOpenEvent;

    // Reads the exchange off the main thread and applies the snapshot on it.
    void refresh();
    void apply(const MenuStateSnapshot &snapshot);
    void setVisible(bool visible);

    const MenuStateSnapshot &cached() const { return m_cached; }
    QSystemTrayIcon *statusItem() const { return m_statusItem; }
    QMenu *menu() const { return m_menu; }
    // The title the platform cannot show beside the icon.
    const QString &title() const { return m_title; }
    QString toolTip() const;

    // Logo names of a flavour, from the app-group identifier's ending.
    static std::pair<QString, QString> logoNames(const QString &appGroupId);

    MenuStateSnapshot readSnapshot() const;
    // The icons of the applications that open the events' calendar links, by link: asked of the
    // desktop with each snapshot, off the main thread.
    const QHash<QString, QString> &calendarLinkIcons() const { return m_calendarLinkIcons; }
    void updateButton();
    void rebuildMenu();

Q_SIGNALS:
    void applied();

private:
    // The menu's first row: the title, with the event's name also in the short mode.
    QString menuHeading() const;
    void startRecordingTimer();
    void tickRecordingTimer();
    void cancelRecordingTimer();
    void setTitle(const QString &title);
    QString tooltip(const std::optional<QString> &detail) const;
    // Whether the logo's mark and the tooltip tell the auto-recording setting: only while a user
    // is signed in.
    bool showsAutoRecording() const;

    AppGroupExchange &m_exchange;
    std::function<bool()> m_isMainAppAlive;
    std::unique_ptr<SerialQueue> m_queue;
    MenuStateSnapshot m_cached;
    QHash<QString, QString> m_calendarLinkIcons;
    QString m_logoName;
    QString m_logoAutoRecordingName;
    QSystemTrayIcon *m_statusItem = nullptr;
    QMenu *m_menu = nullptr;
    QString m_title;
    QString m_toolTipBody;
    bool m_hasToolTip = true;
    Scheduler::WorkId m_recordingTimer = 0;
    std::optional<bool> m_shownAutoRecordingIcon;
};

} // namespace murvane
