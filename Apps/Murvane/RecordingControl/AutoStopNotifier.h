// The automatic stop's desktop notifications (the session bus's notification server): the offer to
// stop, the warning before the longest recording, and their withdrawal. Any answer of the user to
// the offer (its "Keep Recording" action, a click on it, closing it) is posted as
// "autoStopKeepRecording" on the default notification centre, on the main thread.
#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace murvane::Recordings {

class AutoStopNotifier final : public QObject
{
    Q_OBJECT
public:
    static inline const QString keepRecordingNotification = QStringLiteral("autoStopKeepRecording");
    static inline const QString autoStopIdentifier = QStringLiteral("auto_stop_warning");
    static inline const QString maxDurationIdentifier = QStringLiteral("max_duration_warning");
    static inline const QString keepRecordingAction = QStringLiteral("KEEP_RECORDING_ACTION");

    explicit AutoStopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    static AutoStopNotifier &shared();

    void sendAutoStopNotification(const std::optional<QString> &meetingTitle);
    void sendMaxDurationWarning(int minutesLeft);
    void withdrawAutoStopNotification();

    // The body as the server should get it: escaped when it reads markup in bodies (a meeting's
    // title is text from outside).
    static QString bodyForServer(const QString &body, const QStringList &capabilities);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &action);
    void onNotificationClosed(uint id, uint reason);

private:
    // Replaces a notification of the same identifier.
    void notify(const QString &identifier, const QString &title, const QString &body, const QStringList &actions);
    void close(const QString &identifier);

    QDBusConnection m_bus;
    QHash<QString, uint> m_serverIds;
    // A withdrawal that came before the server's answer: the notification is closed on arrival.
    QHash<QString, quint64> m_generations;
    quint64 m_nextGeneration = 1;
};

} // namespace murvane::Recordings
