// The hang detector: time rules driven step by step, snapshot files, and one real hang.
#include "MurvaneLog/HangDetector.h"

#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Fakes/FakeClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>

#include <unistd.h>

using namespace murvane;

namespace {
// Checks when the hang watchdog takes snapshots, how they are laid out and rotated, and how a
// stack is walked and symbolicated. The time rules run without waiting: pings and captures go into
// plain lists, and the test calls runCycle() itself while it advances a fake clock. A blocked main
// thread is simulated by not answering the stored pings. Layout, frame walking and rotation are
// exercised through static functions on made-up data, and the last test blocks the real main
// thread and reads the file that results.
struct DrivenWatchdog
{
    // The first callback keeps the answer function instead of posting it to a thread; the second
    // records the ping time and the capture time instead of sampling a stack. Both hold this, so
    // the object must stay where it was built.
    DrivenWatchdog()
        : watchdog([this](std::function<void()> answer) { pendingAnswers.push_back(std::move(answer)); },
                   [this](double reference, double now) {
                       captures.push_back({reference, now});
                   })
    {
    }
    void answerPings()
    {
        // The list is moved out before the calls, so a ping added while the answers run cannot
        // invalidate the loop.
        auto answers = std::move(pendingAnswers);
        pendingAnswers.clear();
        for (auto &answer : answers)
            answer();
    }
    // Runs cycles every half second for `seconds`, as the watchdog thread does.
    void run(FakeClock &clock, double seconds, bool answering)
    {
        // Each cycle comes before the answers and the clock step, so a ping is answered at the
        // very time it was sent. Steps of 0.5 are exact in binary, so no rounding error builds up.
        for (double t = 0; t < seconds; t += 0.5) {
            watchdog.runCycle(clock.monotonic(), nextPingAt);
            if (answering)
                answerPings();
            clock.advance(0.5);
        }
    }

    std::vector<std::function<void()>> pendingAnswers;
    std::vector<std::pair<double, double>> captures;
    // Declared after the two lists its callbacks write to, so it is destroyed before them.
    HangWatchdog watchdog;
    // Tests set this to the clock's current time before running, which makes the first ping due in
    // the very first cycle.
    double nextPingAt = 0;
};

// Returns void because ASSERT_TRUE needs that. A failed open ends only this helper and not the
// calling test, though the test is still marked as failed.
void writeFile(const QString &path, const QDateTime &modified)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.setFileTime(modified, QFileDevice::FileModificationTime);
}

} // namespace

// Keeps the main thread busy in code of our own, so the sampled stack starts here. The fuzzing
// build's coverage callbacks and the thread sanitizer's access checks set up no frame of their
// own: a sample taken inside one would walk on from this function's caller, so this function has
// neither.
#if defined(__clang__)
#define MURVANE_NO_PROBES __attribute__((no_sanitize("coverage", "thread")))
#else
#define MURVANE_NO_PROBES
#endif
// Kept out of line so that it has a frame of its own, and outside the unnamed namespace because
// the last test looks for its plain name in the snapshot.
[[gnu::noinline]] MURVANE_NO_PROBES void blockMainThreadFor(double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Volatile keeps the compiler from removing a loop whose result is not used.
    volatile unsigned long spins = 0;
    do {
        // The clock is read only once per million steps, so nearly all the time is spent in this
        // function and not in the clock call.
        for (int i = 0; i < 1000000; ++i)
            spins = spins + 1;
    } while (std::chrono::steady_clock::now() < end);
}

TEST(HangWatchdogTest, StartClampsItsValuesAndIgnoresASecondStart)
{
    QTemporaryDir dir;
    struct Case
    {
        double threshold;
        qint64 maxFiles;
        double expectedThreshold;
        qint64 expectedFiles;
    };
    // Both values have a lower limit of 1: a threshold of 0.5 becomes 1.0 and -3 files become 1.
    // Values above the limit pass unchanged.
    const Case cases[] = {{0.5, 0, 1.0, 1}, {0, -3, 1.0, 1}, {2.5, 20, 2.5, 20}};
    for (const auto &c : cases) {
        HangWatchdog watchdog([](auto) {}, [](double, double) {});
        watchdog.start(dir.filePath("snapshots"), c.maxFiles, c.threshold, false);
        EXPECT_TRUE(watchdog.isRunning());
        EXPECT_EQ(watchdog.threshold(), c.expectedThreshold);
        EXPECT_EQ(watchdog.maxFiles(), c.expectedFiles);
        // While the watchdog runs, another start changes neither the threshold nor the folder.
        watchdog.start(dir.filePath("other"), 5, 9.0, false);
        EXPECT_EQ(watchdog.threshold(), c.expectedThreshold);
        EXPECT_EQ(watchdog.storageDirectory(), dir.filePath("snapshots"));
    }
}

TEST(HangWatchdogTest, AFolderThatCannotBeMadeLeavesItStopped)
{
    QTemporaryDir dir;
    // A regular file occupies the path, so no folder can be created there.
    writeFile(dir.filePath("file"), QDateTime::currentDateTimeUtc());
    HangWatchdog watchdog([](auto) {}, [](double, double) {});
    watchdog.start(dir.filePath("file"), 20, 3.0, false);
    EXPECT_FALSE(watchdog.isRunning());
    EXPECT_TRUE(HangDetector::snapshotFiles(dir.filePath("file")).isEmpty());
    // The failed attempt leaves nothing behind: a later start is accepted and takes its own
    // values.
    watchdog.start(dir.filePath("ok"), 7, 4.0, false);
    EXPECT_TRUE(watchdog.isRunning());
    EXPECT_EQ(watchdog.maxFiles(), 7);
    EXPECT_EQ(watchdog.threshold(), 4.0);
}

TEST(HangWatchdogTest, AnsweredPingsNeverCapture)
{
    FakeClock clock;
    ScopedClock scoped(clock);
    QTemporaryDir dir;
    DrivenWatchdog driven;
    driven.watchdog.start(dir.path(), 20, 3.0, false);
    driven.nextPingAt = clock.monotonic();
    // Thirty seconds are ten times the threshold, so a watchdog that measured from the first ping
    // instead of the latest one would capture here.
    driven.run(clock, 30, true);
    EXPECT_TRUE(driven.captures.empty());
}

TEST(HangWatchdogTest, ALongBlockGivesOneSnapshotPerThreshold)
{
    FakeClock clock;
    ScopedClock scoped(clock);
    QTemporaryDir dir;
    DrivenWatchdog driven;
    const double start = clock.monotonic();
    driven.watchdog.start(dir.path(), 20, 3.0, false);
    driven.nextPingAt = start;
    driven.run(clock, 10, false); // main thread blocked for ten seconds
    // Cycles run from 0 to 9.5 seconds. Captures fall at 3.0 and 6.5; the third ping goes out at
    // 7.0 and would reach the threshold at 10.0, just after the last cycle.
    ASSERT_EQ(driven.captures.size(), 2u);
    EXPECT_EQ(driven.captures[0].first, start); // the first ping went out at once
    EXPECT_DOUBLE_EQ(driven.captures[0].second - driven.captures[0].first, 3.0);
    // The next ping goes out in the cycle after the snapshot, and its age counts from there.
    EXPECT_DOUBLE_EQ(driven.captures[1].first, start + 3.5);
    EXPECT_DOUBLE_EQ(driven.captures[1].second - driven.captures[1].first, 3.0);
    // Late answers only mark the ping answered.
    driven.answerPings();
    driven.run(clock, 5, true);
    EXPECT_EQ(driven.captures.size(), 2u);
    driven.watchdog.stop();
    double next = 0;
    // After stop() the cycle returns false, which is the signal to end the loop.
    EXPECT_FALSE(driven.watchdog.runCycle(clock.monotonic(), next));
}

TEST(HangSnapshotTest, TextLayout)
{
    HangDetector::SnapshotInput input;
    input.detectedAt = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC);
    input.elapsed = 3.456;
    input.threshold = 3.0;
    input.processName = "murvane";
    input.pid = 4242;
    input.osVersion = "Debian GNU/Linux 12 (bookworm) (kernel 6.1.0)";
    input.threadCount = 12;
    // Milliseconds are padded, so 89 prints as .089, and 3.456 rounds to 3.46. With no frames a
    // placeholder line takes the place of the stack. The text has no newline at its end, so the
    // closing rule is its last line.
    EXPECT_EQ(HangDetector::snapshotText(input),
              "=== Murvane Hang Snapshot ===\n"
              "Detected At:   2026-03-04T05:06:07.089Z\n"
              "Hang Duration: 3.46s (>= 3.00s threshold)\n"
              "Process:       murvane [pid 4242]\n"
              "App Version:   ? (?)\n"
              "OS:            Debian GNU/Linux 12 (bookworm) (kernel 6.1.0)\n"
              "\n"
              "--- Main Thread Stack (sampled from watchdog) ---\n"
              "(no frames captured — call_thread_backtrace returned 0)\n"
              "\n"
              "--- Environment ---\n"
              "Thread Count:  12\n"
              "===========================");
    for (int i = 0; i < 64; ++i)
        input.frames.append(QStringLiteral("frame"));
    const QStringList lines = HangDetector::snapshotText(input).split(u'\n');
    // Eight lines precede the stack, so frame 0 is at index 8 and frame 63 at index 71. The frame
    // number is padded to three characters to keep the columns aligned.
    EXPECT_EQ(lines[8], "  0  frame");
    EXPECT_EQ(lines[8 + 63], " 63  frame");
}

namespace {
// A stack made of frames at fixed addresses: address -> (saved frame pointer, return address).
struct FakeStack
{
    std::map<quint64, std::pair<quint64, quint64>> frames;
    // Stands in for reading memory. It is static and takes its object through context because
    // walkFrames() is handed a plain function pointer; false means the address cannot be read.
    static bool read(quint64 address, quint64 words[2], void *context)
    {
        const auto &frames = static_cast<FakeStack *>(context)->frames;
        const auto found = frames.find(address);
        if (found == frames.end())
            return false;
        words[0] = found->second.first;
        words[1] = found->second.second;
        return true;
    }
    QList<quint64> walk(quint64 pc, quint64 fp)
    {
        quint64 out[64];
        const int count = HangDetector::walkFrames(pc, fp, &FakeStack::read, this, out);
        return QList<quint64>(out, out + count);
    }
};
} // namespace

TEST(HangSnapshotTest, FramePointerWalk)
{
    FakeStack stack;
    stack.frames = {{0x1000, {0x1100, 0xa1}}, {0x1100, {0x1200, 0xa2}}, {0x1200, {0, 0xa3}}};
    // The upper bits of the program counter are masked off, leaving 0xabc here. The walk then
    // follows the saved frame pointers and stops at the zero one, after recording its return
    // address 0xa3.
    EXPECT_EQ(stack.walk(0xffff800000000abcULL, 0x1000),
              QList<quint64>({0x800000000abcULL & 0x7fffffffffffULL, 0xa1, 0xa2, 0xa3}));
    EXPECT_EQ(stack.walk(0x50, 0), QList<quint64>({0x50}));
    EXPECT_EQ(stack.walk(0x50, 0x9999), QList<quint64>({0x50})); // unreadable frame

    // Callers lie at higher addresses on a stack that grows down, so a saved pointer that goes
    // lower is not followed. This rule also keeps a damaged chain from looping.
    stack.frames = {{0x1000, {0x0f00, 0xa1}}, {0x0f00, {0x2000, 0xa2}}};
    EXPECT_EQ(stack.walk(0x50, 0x1000),
              QList<quint64>({0x50, 0xa1})); // pointer going down ends after its return address
    stack.frames = {{0x1000, {0x1100, 0}}};
    EXPECT_EQ(stack.walk(0x50, 0x1000), QList<quint64>({0x50})); // no return address

    stack.frames.clear();
    for (quint64 i = 0; i < 200; ++i)
        stack.frames[0x1000 + i * 16] = {0x1000 + (i + 1) * 16, 0xb000 + i};
    const QList<quint64> deep = stack.walk(0x50, 0x1000);
    // The limit of 64 includes the program counter, so 63 return addresses follow it, and the last
    // is 0xb000 + 62.
    ASSERT_EQ(deep.size(), 64);
    EXPECT_EQ(deep.last(), 0xb000 + 62);
}

TEST(HangSnapshotTest, SymbolsOfKnownAndUnknownAddresses)
{
    EXPECT_EQ(HangDetector::symbolicate(0x10), "0x0000000000000010  ???");
    // A function of the C library that no sanitizer's runtime defines in the program in its place.
    const QString known = HangDetector::symbolicate(quint64(reinterpret_cast<quintptr>(&::getpid)) + 4);
    EXPECT_TRUE(known.contains(QStringLiteral("  libc.so.6  "))) << known.toStdString();
    EXPECT_TRUE(known.endsWith(QStringLiteral(" + 4"))) << known.toStdString();
}

TEST(HangSnapshotTest, RotationDeletesTheOldestAndTouchesNothingElse)
{
    QTemporaryDir dir;
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-1);
    // Names and modification times rise together, one second apart, so file 1000 is the oldest.
    for (int i = 0; i < 21; ++i)
        writeFile(dir.filePath(QStringLiteral("hang_%1.txt").arg(1000 + i)), base.addSecs(i));
    // These are ten days older than the snapshots. If the name filter let one in, it would be the
    // first to be deleted.
    for (const char *other : {"hang_5.TXT", "hang-5.txt", "notes.txt"})
        writeFile(dir.filePath(other), base.addDays(-10));
    EXPECT_EQ(HangDetector::snapshotFiles(dir.path()).size(), 21);
    HangDetector::rotateSnapshots(dir.path(), 20);
    const QStringList files = HangDetector::snapshotFiles(dir.path());
    ASSERT_EQ(files.size(), 20);
    // The list runs from oldest to newest. One file too many means exactly one deletion,
    // hang_1000.txt.
    EXPECT_TRUE(files.first().endsWith("hang_1001.txt"));
    EXPECT_TRUE(files.last().endsWith("hang_1020.txt"));
    for (const char *other : {"hang_5.TXT", "hang-5.txt", "notes.txt"})
        EXPECT_TRUE(QFile::exists(dir.filePath(other))) << other;
    EXPECT_TRUE(HangDetector::snapshotFiles(dir.filePath("missing")).isEmpty());
}

TEST(HangDetectorTest, ABlockedMainThreadIsWrittenUp)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("hang-snapshots");
    HangDetector::start(folder, 20, 1.0);
    QCoreApplication::processEvents();
    // The block lasts more than twice the threshold, which leaves room for the time until a ping
    // goes out and for the interval between cycles.
    blockMainThreadFor(2.2);
    // Let the queued pings run, then stop.
    QTest::qWait(50);
    HangDetector::stop();

    // Without an argument the listing uses the folder given to start(), even after the detector
    // has stopped.
    const QStringList files = HangDetector::snapshotFiles();
    ASSERT_FALSE(files.isEmpty());
    QFile file(files.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const QStringList lines = text.split(u'\n');
    EXPECT_EQ(lines.first(), "=== Murvane Hang Snapshot ===");
    EXPECT_EQ(lines.last(), "===========================");
    EXPECT_TRUE(QFileInfo(files.first()).fileName().startsWith("hang_"));
    // The label "Hang Duration: " takes up 15 characters, and the number ends at the first s, so
    // "3.46s (" would give 3.46.
    const double duration = lines[2].mid(15).section(u's', 0, 0).toDouble();
    EXPECT_GE(duration, 1.0) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith("(>= 1.00s threshold)"));
    EXPECT_TRUE(lines[3].contains(QStringLiteral("[pid %1]").arg(QCoreApplication::applicationPid())));
    // The sampled stack runs through the function that kept the main thread busy.
    EXPECT_TRUE(lines[8].startsWith("  0  0x")) << text.toStdString();
    // All lines are searched, not just the top frame, because the sample may have landed in a call
    // made by this function, such as reading the clock.
    EXPECT_FALSE(
            lines.filter(QRegularExpression(
                                 "^ *\\d+  0x[0-9a-f]{16}  MurvaneLogTests  blockMainThreadFor\\(double\\) \\+ \\d+$"))
                    .isEmpty())
            << text.toStdString();
}
