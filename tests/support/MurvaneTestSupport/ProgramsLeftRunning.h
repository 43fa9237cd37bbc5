// Our own programs (the files of the build's program folder, MURVANE_PROGRAM_DIR) that a test started
// and did not end. Every test program puts a mark of its own in its environment, so each program it
// starts (and each one those start, detached or not) carries it; after every test the programs with
// the mark still running are ended and reported as a failure of that test. So are the session buses
// a test started with the mark (dbus-run-session and its dbus-daemon: a dbus-run-session ended by a
// signal leaves its bus running, so a test ends the program inside it and lets it go by itself).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <initializer_list>

class QProcess;

namespace murvane::test {

struct RunningProgram
{
    qint64 pid = 0;
    QString name;        // the program file's name
    QString commandLine; // its arguments joined with spaces
};

// The environment entry ("MURVANE_TEST_PROGRAM=<pid>") this test program and what it starts carry.
QByteArray testProgramMark();

// Our programs running (zombies left out) with that entry among their environment; an empty entry
// matches every one of them.
QList<RunningProgram> runningPrograms(const QByteArray &environmentEntry);

// The session buses (dbus-daemon, dbus-run-session) running with that entry among their environment.
QList<RunningProgram> runningSessionBuses(const QByteArray &environmentEntry);

// A program gets this long to leave on SIGTERM: far beyond what a loaded machine needs for a
// program to quit, so one still there ignored the request.
constexpr int kProgramTermMs = 60'000;

// Ends each program: SIGTERM (and SIGCONT, for a stopped one), then a wait until it is gone; one
// still there after `termMs` gets SIGKILL. The programs that had to be killed.
QList<RunningProgram> endPrograms(const QList<RunningProgram> &programs, int termMs = kProgramTermMs);

// Ends what this test program started that still runs (the application's helper, which it starts
// detached, among them) and waits for each; the running test fails for each one that ignored SIGTERM.
// For a test's teardown: it runs when the test failed half-way too.
void endStartedPrograms();

// Ends what this test program started inside session-bus wrappers (dbus-run-session, `wrappers`)
// and waits until all of it is gone: the programs, then each wrapper, which stops its bus and
// leaves by itself, then what the programs started while they quit (the application starts its
// helper detached, and a quit that comes as the launch goes on does not stop that; the helper is
// running by the time the application has gone), then the buses, which a wrapper sends SIGTERM and
// does not wait for. Each bus the test started with the mark is waited for.
void endStartedProgramsInside(std::initializer_list<QProcess *> wrappers);

// The processes that descend from `pid` (its children, theirs, ...), whatever their program.
QList<RunningProgram> descendantPrograms(qint64 pid);

// Ends a process a test started together with what that process started (a launcher's bus and what
// the bus started, a compositor's clients): those are read first, then the process gets SIGTERM and
// is waited for, then each of them, which leaves with it, is waited for; one still there after
// `termMs` gets SIGTERM, and one that outlives that as long is killed. What had to be signalled.
QList<RunningProgram> endProcessTree(QProcess &process, int termMs = kProgramTermMs);

// Puts the mark in the environment and adds the listener that ends and reports the programs a test
// left running. Called once by the test entry point before anything starts a process.
void watchProgramsLeftRunning();

} // namespace murvane::test
