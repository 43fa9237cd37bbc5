// The menu-bar helper `murvane-menu` as the main application manages it: its login item (an XDG
// autostart entry), starting it beside this program, finding the running instance through the
// owner of its bus name, and replacing an instance whose heartbeat went stale.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace murvane {

class MenuHelperManager : public QObject
{
    Q_OBJECT
public:
    // requiresApproval has no counterpart on Linux and never occurs.
    enum class Status { notRegistered, enabled, requiresApproval, notFound };
    Q_ENUM(Status)

    // A running helper found through its bus name and checked as the exchange checks senders.
    struct Instance
    {
        qint32 pid = 0;
        QString executable;
        std::optional<QDateTime> launchDate;
    };

    explicit MenuHelperManager(const QString &groupId, QObject *parent = nullptr);
    ~MenuHelperManager() override;

    static MenuHelperManager &shared();
    static void setShared(MenuHelperManager *manager);

    // "<config folder>/autostart/murvane-menu.desktop".
    static QString autostartPath();
    // The helper program beside the running one (MURVANE_PROGRAM_DIR first when set).
    static QString helperProgramPath();

    Status status() const { return m_status; }
    const std::optional<QString> &registrationError() const { return m_registrationError; }
    // Reads the entry and the program again.
    Status readStatus() const;
    void refreshStatus();
    // Writes (on) or removes (off) the autostart entry.
    void setStartsAtLogin(bool enabled);
    // Writes the entry unless it is enabled; true only when it was written now. A failed first try
    // is tried once more 10 s later.
    bool registerIfNeeded(bool isRetry);

    // The launch sequence: hands detection to the helper, starts it when none runs and checks once
    // more 2 s later.
    void ensureHelperRunning(const std::function<void(bool)> &setHelperOwnsDetection);
    bool launchEmbeddedHelper();
    void launchHelperIfNotRunning();
    // A helper this process started is still alive, whether or not it owns its bus name yet.
    bool isLaunchUnderWay() const;
    // The checked owner of the helper's bus name; nothing when none runs or it fails the checks.
    std::optional<Instance> runningHelper() const;

    // The watchdog's second half: throttled to one pass in 120 s. A helper started less than 120 s
    // ago that is still on its way to its bus name is left to get there.
    void relaunchStaleHelper(std::optional<QDateTime> heartbeat, std::function<void(QString)> journal);
    // Test seams.
    std::function<bool()> launchOverride;
    std::function<std::optional<Instance>()> runningHelperOverride;

Q_SIGNALS:
    void statusChanged();
    void helperReplaced();

private:
    void setStatus(Status status);
    // Stops the instance through a pidfd opened while it still owns the bus name (a stopped one is
    // continued so it can leave); launches the replacement when it has exited (or after 5 s).
    void replaceInstance(const Instance &instance);

    QString m_groupId;
    Status m_status = Status::notRegistered;
    std::optional<QString> m_registrationError;
    std::optional<QDateTime> m_lastWatchdogRelaunch;
    std::optional<QDateTime> m_lastSuspectStaleReport;
    std::unique_ptr<QSocketNotifier> m_exitNotifier;
    int m_exitFd = -1;
    // The helper this process started last, until it owns its bus name: a second start in the
    // meantime would only leave again as a duplicate.
    qint64 m_launchedPid = 0;
    std::optional<QDateTime> m_launchedAt;
};

} // namespace murvane
