// A real notification server (dunst) on the test's session bus and X display, and a person's hands
// on it (dunstctl): pressing actions, clicking bodies, closing.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace murvane::test {

class NotificationServer
{
public:
    // Starts dunst (it needs $DISPLAY) and waits until it owns org.freedesktop.Notifications.
    // Notifications never expire, except those whose title starts with "Expires", after 1 s.
    NotificationServer();
    ~NotificationServer();
    NotificationServer(const NotificationServer &) = delete;
    NotificationServer &operator=(const NotificationServer &) = delete;

    [[nodiscard]] bool isRunning() const { return m_running; }
    // What dunst said, for a failure message.
    [[nodiscard]] QString output();

    // Notifications on screen now.
    [[nodiscard]] int displayed();
    // The closed ones, newest first, each with plain values ("summary", "body", "appname",
    // "icon_path", "id", ...).
    [[nodiscard]] QList<QJsonObject> history();
    // Picks the action with this identifier from the context menu (of the first notification shown
    // that has it).
    bool pressAction(const QString &action);
    // Clicks the body of the notification at this position from the top (its default action).
    bool clickBody(int position = 0);
    // Closes the notification at the top of the screen (the oldest shown) as the user does.
    bool closeTop();

private:
    [[nodiscard]] QString dunstctl(const QStringList &arguments, bool *ok = nullptr);

    QTemporaryDir m_folder;
    QProcess m_dunst;
    bool m_running = false;
};

} // namespace murvane::test
