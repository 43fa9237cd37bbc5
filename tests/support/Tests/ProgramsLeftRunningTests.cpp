// Programs a test left running: found by the mark this test program hands down, also when started
// detached (no child of ours), and ended; one that ignores SIGTERM is killed and named.
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/ProgramsLeftRunning.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

using namespace murvane::test;

namespace {

// A program of the fixture's program folder, started detached with that environment.
qint64 startDetachedProgram(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    return process.startDetached(&pid) ? pid : 0;
}

QList<qint64> leftPids(const QList<RunningProgram> &programs)
{
    QList<qint64> pids;
    for (const RunningProgram &program : programs)
        pids.append(program.pid);
    std::sort(pids.begin(), pids.end());
    return pids;
}

// A program folder of stand-ins (copies of /bin/sleep, /bin/sh) in place of the build's for the
// test's length; what runs from it is ended as it goes.
class StandInProgramFolder
{
public:
    // The folder, or empty when a stand-in could not be made: each name a copy of its program.
    QString make(const QList<std::pair<QString, QString>> &copies)
    {
        if (!m_folder.isValid())
            return {};
        for (const auto &[program, name] : copies)
            if (!QFile::copy(program, path(name)))
                return {};
        qputenv("MURVANE_PROGRAM_DIR", m_folder.path().toLocal8Bit());
        return m_folder.path();
    }
    QString path(const QString &name) const { return m_folder.filePath(name); }
    ~StandInProgramFolder()
    {
        endPrograms(runningPrograms({}), 0);
        if (m_programDir.isNull())
            qunsetenv("MURVANE_PROGRAM_DIR");
        else
            qputenv("MURVANE_PROGRAM_DIR", m_programDir);
    }

private:
    QTemporaryDir m_folder;
    QByteArray m_programDir = qgetenv("MURVANE_PROGRAM_DIR");
};

} // namespace

TEST(ProgramsLeftRunning, DetachedProgramsAreFoundByTheMarkAndEnded)
{
    // Stand-ins for our programs: a sleeper that leaves on SIGTERM, and one that ignores it (a
    // shell's ignored signal stays ignored through its exec; a shell of its own that ignored it
    // would leave its sleep running once killed).
    StandInProgramFolder folder;
    ASSERT_FALSE(folder.make({{QStringLiteral("/bin/sleep"), QStringLiteral("sleeper")},
                              {QStringLiteral("/bin/sleep"), QStringLiteral("stubborn")}})
                         .isEmpty());

    const QProcessEnvironment marked = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment unmarked = marked;
    unmarked.remove(QString::fromLatin1(testProgramMark().split('=').first()));
    const qint64 sleeper = startDetachedProgram(folder.path(QStringLiteral("sleeper")), {QStringLiteral("600")}, marked);
    const qint64 stubborn = startDetachedProgram(QStringLiteral("/bin/sh"),
                                                 {QStringLiteral("-c"), QStringLiteral("trap '' TERM; exec \"$0\" 600"),
                                                  folder.path(QStringLiteral("stubborn"))},
                                                 marked);
    const qint64 other = startDetachedProgram(folder.path(QStringLiteral("sleeper")), {QStringLiteral("601")}, unmarked);
    ASSERT_TRUE(sleeper > 0 && stubborn > 0 && other > 0);

    QList<RunningProgram> left;
    ASSERT_TRUE(waitUntil(
            [&] {
                left = runningPrograms(testProgramMark());
                return left.size() == 2;
            }, 10000))
            << left.size();
    EXPECT_EQ(leftPids(left), (QList<qint64>{std::min(sleeper, stubborn), std::max(sleeper, stubborn)}));
    const auto found = std::find_if(left.cbegin(), left.cend(), [&](const RunningProgram &p) { return p.pid == sleeper; });
    ASSERT_NE(found, left.cend());
    EXPECT_EQ(found->name, QStringLiteral("sleeper"));
    EXPECT_TRUE(found->commandLine.endsWith(QStringLiteral("sleeper 600"))) << found->commandLine.toStdString();

    // SIGTERM ends the sleeper; the shell ignoring it is killed after the (here short) grace.
    const QList<RunningProgram> killed = endPrograms(left, 500);
    EXPECT_EQ(leftPids(killed), QList<qint64>{stubborn});
    EXPECT_TRUE(runningPrograms(testProgramMark()).isEmpty());
    EXPECT_EQ(leftPids(runningPrograms({})), QList<qint64>{other}) << "a program without the mark is left alone";
}

// A program inside a session bus's wrapper that starts one more of our programs as it quits
// (detached, as the application may start its helper while its quit waits to be read), and the
// wrapper's bus, which the wrapper sends SIGTERM and does not wait for: both are gone once the end
// of what runs inside the wrapper returns.
TEST(ProgramsLeftRunning, WhatAProgramInsideABusWrapperStartsAsItQuitsIsEndedAndItsBusWaitedFor)
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty())
        GTEST_SKIP() << "needs dbus-run-session";
    // Stand-ins for our programs: a shell that starts a sleeper on SIGTERM and leaves.
    StandInProgramFolder folder;
    ASSERT_FALSE(folder.make({{QStringLiteral("/bin/sleep"), QStringLiteral("late-helper")},
                              {QStringLiteral("/bin/sh"), QStringLiteral("quitter")}})
                         .isEmpty());

    QProcess wrapper;
    wrapper.setStandardOutputFile(QProcess::nullDevice());
    wrapper.setStandardErrorFile(QProcess::nullDevice());
    wrapper.start(QStringLiteral("dbus-run-session"),
                  {QStringLiteral("--"), folder.path(QStringLiteral("quitter")), QStringLiteral("-c"),
                   // As a detached start returns once the program is executed, the shell leaves then.
                   QStringLiteral("trap '\"$0\" 600 </dev/null >/dev/null 2>&1 & "
                                  "until [ \"$(readlink /proc/$!/exe)\" = \"$0\" ]; do sleep 0.01; done; exit 0' TERM; "
                                  "while :; do sleep 0.05; done"),
                   folder.path(QStringLiteral("late-helper"))});
    ASSERT_TRUE(waitForStarted(wrapper));
    ASSERT_TRUE(waitUntil([] { return !runningPrograms(testProgramMark()).isEmpty(); }, 10000));
    ASSERT_FALSE(runningSessionBuses(testProgramMark()).isEmpty());

    endStartedProgramsInside({&wrapper});
    EXPECT_EQ(wrapper.state(), QProcess::NotRunning);
    const QList<RunningProgram> left = runningPrograms(testProgramMark());
    EXPECT_TRUE(left.isEmpty()) << left.value(0).commandLine.toStdString();
    EXPECT_TRUE(runningSessionBuses(testProgramMark()).isEmpty()) << "the wrapper's bus outlived the end";
}

// A launcher that passes SIGTERM on to what it started and leaves at once, not waiting for it (as
// at-spi-bus-launcher does with its bus): the end of the launcher's tree returns only once that is
// gone too, and names it only when it had to be signalled itself.
TEST(ProgramsLeftRunning, TheEndOfAProcessTreeWaitsForWhatTheProcessStarted)
{
    struct Case
    {
        const char *name;
        QString childTrap; // what the started program does on SIGTERM
        int termMs;
        bool signalled;
    };
    for (const Case &c : {Case{"it leaves a second after its launcher", QStringLiteral("sleep 1; exit 0"), kProgramTermMs, false},
                          Case{"it ignores SIGTERM", QString(), 300, true}}) {
        SCOPED_TRACE(c.name);
        QProcess launcher;
        launcher.start(QStringLiteral("/bin/sh"),
                       {QStringLiteral("-c"),
                        QStringLiteral("sh -c \"$0\" & child=$!; echo $child; "
                                       "trap 'kill $child; exit 0' TERM; while :; do sleep 0.05; done"),
                        QStringLiteral("trap '%1' TERM; while :; do sleep 0.05; done").arg(c.childTrap)});
        ASSERT_TRUE(waitForStarted(launcher));
        ASSERT_TRUE(waitUntil([&] { return launcher.canReadLine() || launcher.waitForReadyRead(50); }, 10000));
        const qint64 child = launcher.readLine().trimmed().toLongLong();
        ASSERT_GT(child, 0);
        // The started program has set its trap once it runs its loop's first sleep.
        ASSERT_TRUE(waitUntil([&] { return !descendantPrograms(child).isEmpty(); }, 10000));

        const QList<RunningProgram> signalled = endProcessTree(launcher, c.termMs);
        EXPECT_EQ(launcher.state(), QProcess::NotRunning);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        const QByteArray state = stat.open(QIODevice::ReadOnly) ? stat.readAll() : QByteArray();
        EXPECT_TRUE(state.isEmpty() || state.contains(") Z ")) << "still running: " << state.toStdString();
        const bool named = std::any_of(signalled.cbegin(), signalled.cend(),
                                       [&](const RunningProgram &program) { return program.pid == child; });
        EXPECT_EQ(named, c.signalled);
    }
}
