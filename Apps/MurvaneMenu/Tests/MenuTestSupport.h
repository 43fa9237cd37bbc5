// Shared pieces of the helper's tests: waiting for conditions, a helper program of the build tree
// in a private state folder, and the exchange that program writes.
#pragma once

#include "MurvaneMeetingKit/AppGroupExchange.h"
#include "MurvaneMeetingKit/MenuExchangeChannel.h"
#include "MurvanePlatform/DistributedNotifications/DistributedNotificationCenter.h"
#include "MurvanePlatform/Preferences/FilePreferencesStore.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>

namespace murvane::menutest {

// Runs the event loop until the condition holds. The bound only stops a hung test; it is far beyond
// what a loaded machine needs.
inline bool waitUntil(const std::function<bool()> &condition, int boundSeconds = 120)
{
    return test::waitUntil(condition, boundSeconds * 1000);
}

inline QString programFolder()
{
    return QString::fromLocal8Bit(qgetenv("MURVANE_PROGRAM_DIR"));
}

// Whether the tests run on an X server (the X11 test entry); the others skip what needs one.
bool onX11();

// The app group the helper of this build uses.
QString buildAppGroupId();

// An exchange over the suite file of a state folder, re-read on every `read()`.
class ExchangeReader
{
public:
    ExchangeReader(const QString &stateFolder, const QString &groupId);
    AppGroupExchange &read();
    AppGroupExchange &exchange() { return *m_exchange; }

private:
    std::shared_ptr<FilePreferencesStore> m_store;
    std::unique_ptr<AppGroupExchange> m_exchange;
};

// A `murvane-menu` of the build tree with its own state folder.
class HelperProgram
{
public:
    explicit HelperProgram(const QString &stateFolder);
    ~HelperProgram();
    void start();
    bool waitForExit();
    qint64 pid() const { return m_process.processId(); }
    QProcess &process() { return m_process; }
    QString output();

private:
    QString m_stateFolder;
    QProcess m_process;
};

// The unique bus name that owns a well-known name, asked afresh.
std::optional<QString> busOwner(const QString &name);

} // namespace murvane::menutest
