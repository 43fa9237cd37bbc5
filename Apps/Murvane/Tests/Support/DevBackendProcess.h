// The development backend that `make run` starts, run by a test as its own process on a fresh
// database: its address, the sample user's token, and a signed-in client for it.
#pragma once

#include "MurvaneAPI/API.h"
#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>

#include <csignal>
#include <unistd.h>

namespace murvane::test {

class DevBackendProcess
{
public:
    ~DevBackendProcess() { stop(); }

    static QString program() { return qEnvironmentVariable("MURVANE_PROGRAM_DIR") + QStringLiteral("/murvane-dev-backend"); }
    static bool isBuilt() { return QFileInfo(program()).isExecutable(); }

    // Starts the backend and waits for its ready file (address, then the sign-in link with the token).
    ::testing::AssertionResult start()
    {
        database = dir.filePath(QStringLiteral("backend.sqlite"));
        const QString ready = dir.filePath(QStringLiteral("ready"));
        backend.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A process group of its own, which stop() ends whole (see there).
        backend.setChildProcessModifier([] { ::setpgid(0, 0); });
        backend.start(program(), {QStringLiteral("--database"), database, QStringLiteral("--ready-file"), ready});
        if (!test::waitForStarted(backend))
            return ::testing::AssertionFailure() << "the backend did not start";
        if (!waitUntil([&] { return QFileInfo(ready).size() > 0; }, 60000))
            return ::testing::AssertionFailure() << "the backend never became ready";
        QFile file(ready);
        if (!file.open(QIODevice::ReadOnly))
            return ::testing::AssertionFailure() << "the ready file cannot be read";
        const QList<QByteArray> lines = file.readAll().split('\n');
        if (lines.size() < 2)
            return ::testing::AssertionFailure() << "the ready file lacks the sign-in link";
        api = QUrl(QString::fromUtf8(lines[0]));
        token = QUrlQuery(QUrl(QString::fromUtf8(lines[1]))).queryItemValue(QStringLiteral("access_token"));
        return ::testing::AssertionSuccess();
    }

    // Starts the backend as above, and points the preferences' backend address at it.
    ::testing::AssertionResult start(PreferencesStore &preferences)
    {
        ::testing::AssertionResult started = start();
        if (started)
            preferences.setValue(ApiSettings::prodBaseURLKey, api.toString());
        return started;
    }

    // The sample user's credentials, good for a month.
    UserCredentials credentials() const
    {
        const QDateTime expiry = QDateTime::currentDateTimeUtc().addDays(30);
        return UserCredentials{{token, expiry}, {token, expiry}, Authorized::MurvaneUser::mockUser()};
    }

    std::shared_ptr<Authorized::Client> makeClient() const
    {
        return std::make_shared<Authorized::Client>(credentials(), nullptr);
    }

    // Ends the backend and what it started: its sample audio is spoken by espeak-ng children from a
    // thread of its own, and one forked but not yet running its program is still a copy of the
    // backend, which on a loaded machine can outlive a backend ended alone and is then found left
    // running after the test. Its whole process group is ended, and waited for.
    void stop()
    {
        if (backend.state() == QProcess::NotRunning)
            return;
        const pid_t group = pid_t(backend.processId());
        const auto signalGroup = [&](int signal) { return group > 0 && ::kill(-group, signal) == 0; };
        if (!signalGroup(SIGTERM))
            backend.terminate();
        // Within the hang guard: on a loaded machine a backend's quit can take longer than any
        // figure sized for an idle one, and one ended short of it is then found left running.
        if (!test::waitForFinished(backend)) {
            signalGroup(SIGKILL);
            backend.kill();
            backend.waitForFinished(kHangGuardMs);
        }
        // The group is gone once its last member has been reaped: until then a signal of 0 reaches it.
        if (!waitUntil([&] { return !signalGroup(0); }, 10000))
            signalGroup(SIGKILL);
    }

    QTemporaryDir dir;
    QString database;
    QProcess backend;
    QUrl api;
    QString token;
};

// A test against a started backend, whose address the preferences hold, with a client signed in to it.
class SignedInDevBackendTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        if (!DevBackendProcess::isBuilt())
            GTEST_SKIP() << "murvane-dev-backend is not built";
        ASSERT_TRUE(dev.start(store));
        client = dev.makeClient();
    }

    DevBackendProcess dev;
    MemoryPreferencesStore store;
    ScopedPreferences scopedPreferences{store};
    std::shared_ptr<Authorized::Client> client;
};

} // namespace murvane::test
