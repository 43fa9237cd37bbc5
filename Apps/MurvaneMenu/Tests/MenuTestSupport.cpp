// Helper programs and exchange readers for the helper's tests.
#include "MenuTestSupport.h"
#include "MurvaneTestSupport/HangGuard.h"

#include "MurvaneMenu/Main/HelperBuildConstants.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QGuiApplication>

namespace murvane::menutest {

// Lets tests run a built murvane-menu against a private state folder and look at what it leaves
// there. HelperProgram points the child at the folder through XDG_STATE_HOME, and an
// ExchangeReader built on the same folder reads the suite file below it. The folder is the one
// link between the two, so a test has to give both the same path.
bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

QString buildAppGroupId()
{
    return QString::fromUtf8(HelperBuildConstants::appGroupId);
}

ExchangeReader::ExchangeReader(const QString &stateFolder, const QString &groupId)
{
    // For group g under /tmp/s the suite is /tmp/s/murvane/app-groups/g/Preferences/g.json. The
    // folder is made here because a reader may be built before a helper has run.
    const QString container = stateFolder + QStringLiteral("/murvane/app-groups/") + groupId;
    const QString suite = container + QStringLiteral("/Preferences/") + groupId + QStringLiteral(".json");
    QDir().mkpath(container + QStringLiteral("/Preferences"));
    m_store = std::make_shared<FilePreferencesStore>(suite);
    m_exchange = std::make_unique<AppGroupExchange>(AppGroupExchange::Locations{m_store, container, suite});
}

AppGroupExchange &ExchangeReader::read()
{
    // Another process can have written the file since the last call, so the reload comes first;
    // exchange() hands out the same object without it.
    m_store->reload();
    return *m_exchange;
}

HelperProgram::HelperProgram(const QString &stateFolder)
    : m_stateFolder(stateFolder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_STATE_HOME"), stateFolder);
    m_process.setProcessEnvironment(environment);
    m_process.setProgram(programFolder() + QStringLiteral("/murvane-menu"));
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

HelperProgram::~HelperProgram()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        test::waitForFinished(m_process);
    }
}

void HelperProgram::start()
{
    m_process.start();
    test::waitForStarted(m_process);
}

bool HelperProgram::waitForExit()
{
    return waitUntil([this] { return m_process.state() == QProcess::NotRunning; });
}

QString HelperProgram::output()
{
    return QString::fromUtf8(m_process.readAll());
}

std::optional<QString> busOwner(const QString &name)
{
    // An error reply and an empty owner both become nullopt.
    const QDBusReply<QString> reply = QDBusConnection::sessionBus().interface()->serviceOwner(name);
    if (!reply.isValid() || reply.value().isEmpty())
        return std::nullopt;
    return reply.value();
}

} // namespace murvane::menutest
