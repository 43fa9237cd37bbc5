// Hang snapshot files: sampling the main thread's stack, symbolising frames, writing and rotating.
//
// The watchdog samples the main thread by sending it SIGURG (ignored by default, so a stray one is
// harmless). The handler walks the frame-pointer chain of the interrupted context and reads every
// frame through a pipe, which fails with EFAULT instead of faulting on a bad address. It only uses
// async-signal-safe calls (write, read, sem_post) and hands the addresses back through a static slot.
#include "MurvaneLog/HangDetector.h"
#include "MurvanePlatform/Files/CheckedSave.h"

#include "MurvanePlatform/Clock/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSysInfo>

#include <cxxabi.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace murvane {

namespace {
// Captures the main thread's stack and turns it into snapshot files. writeSnapshot drives the
// work: it calls sampleMainThread, names each address with symbolicate, lays out the report with
// snapshotText, saves it and rotates the folder. Sampling is a handshake over one static slot,
// where an atomic state says which thread may touch the data and a semaphore announces the result.
// The slot holds a single request, so samples must be taken one at a time.
constexpr int kSampleSignal = SIGURG;
constexpr int kMaxFrames = 64;
// Keeps the low 47 bits of an address: 0x8000000000001000 becomes 0x1000.
constexpr quint64 kAddressMask = 0x7fffffffffffULL;

// A sample goes idle, requested, writing, done and back to idle. The sampler makes the request and
// the handler claims it by moving to writing; a request nobody has claimed may be withdrawn to
// idle.
enum SampleState { sampleIdle, sampleRequested, sampleWriting, sampleDone };

// The handler owns `frames` and `count` from its claim until it posts `done`; the sampler reads
// them only after that post.
struct SampleSlot
{
    std::atomic<int> state{sampleIdle};
    quint64 frames[kMaxFrames];
    int count = 0;
    int pipe[2] = {-1, -1};
    sem_t done;
};

SampleSlot &sampleSlot()
{
    // Created once and never freed, so a signal that arrives late, even during exit, still finds a
    // valid slot.
    static SampleSlot *slot = [] {
        auto *created = new SampleSlot;
        sem_init(&created->done, 0, 0);
        // Non-blocking ends keep the handler from hanging on the pipe. If the pipe cannot be made,
        // both ends stay -1, every frame read fails and a sample holds just the program counter.
        if (::pipe2(created->pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            created->pipe[0] = created->pipe[1] = -1;
        return created;
    }();
    return *slot;
}

// Reads 16 bytes at `address` without faulting.
bool readFrame(SampleSlot &slot, quint64 address, quint64 words[2])
{
    if (slot.pipe[1] < 0)
        return false;
    // The kernel does the copying from `address`, so an unmapped page gives an error return
    // instead of a fault.
    const ssize_t written = ::write(slot.pipe[1], reinterpret_cast<const void *>(address), 16);
    if (written <= 0)
        return false;
    // Whatever went in comes out again, so the pipe never holds stale bytes.
    return ::read(slot.pipe[0], words, size_t(written)) == 16;
}

bool readFrameFromSlot(quint64 address, quint64 words[2], void *slot)
{
    return readFrame(*static_cast<SampleSlot *>(slot), address, words);
}

void sampleSignalHandler(int, siginfo_t *, void *context)
{
    SampleSlot &slot = sampleSlot();
    int expected = sampleRequested;
    // Claims the request atomically. A SIGURG from elsewhere, or one arriving after the request
    // was withdrawn, finds another state and leaves the slot alone.
    if (!slot.state.compare_exchange_strong(expected, sampleWriting))
        return;
    // The interrupted code may be about to check errno, and the calls below can change it.
    const int savedErrno = errno;
    const auto *machine = static_cast<const ucontext_t *>(context);
    quint64 pc = 0;
    quint64 fp = 0;
#if defined(__x86_64__)
    pc = quint64(machine->uc_mcontext.gregs[REG_RIP]);
    fp = quint64(machine->uc_mcontext.gregs[REG_RBP]);
#elif defined(__aarch64__)
    pc = quint64(machine->uc_mcontext.pc);
    fp = quint64(machine->uc_mcontext.regs[29]);
#else
    (void)machine;
#endif
    // On an architecture without a branch above, pc stays 0 and the sample is empty.
    const int count = pc == 0 ? 0 : HangDetector::walkFrames(pc, fp, &readFrameFromSlot, &slot, slot.frames);
    slot.count = count;
    // The count and state must be stored before the post, because the post lets the sampler read
    // the slot.
    slot.state.store(sampleDone);
    sem_post(&slot.done);
    errno = savedErrno;
}

bool installSampleHandler()
{
    static const bool installed = [] {
        // Builds the slot before the handler is installed, so its allocation and one-time
        // initialisation never run inside a signal.
        sampleSlot();
        struct sigaction action = {};
        action.sa_sigaction = &sampleSignalHandler;
        // SA_RESTART lets system calls that support it resume after the signal instead of failing
        // with EINTR on the main thread.
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        return sigaction(kSampleSignal, &action, nullptr) == 0;
    }();
    return installed;
}

QString imageName(const char *path)
{
    if (!path)
        return QStringLiteral("?");
    // "/usr/lib/libc.so.6" gives "libc.so.6".
    const QStringList parts = QString::fromUtf8(path).split(u'/', Qt::SkipEmptyParts);
    return parts.isEmpty() ? QStringLiteral("?") : parts.last();
}

QString symbolName(const char *symbol)
{
    if (!symbol)
        return QStringLiteral("?");
    // The "_Z" prefix marks a mangled C++ name: "_ZN3foo3barEv" becomes "foo::bar()". Other names,
    // and those that fail to demangle, are returned as they are.
    if (std::strncmp(symbol, "_Z", 2) == 0) {
        int status = 0;
        char *demangled = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
        if (status == 0 && demangled) {
            QString text = QString::fromUtf8(demangled);
            std::free(demangled);
            return text;
        }
        std::free(demangled);
    }
    return QString::fromUtf8(symbol);
}

QString processName()
{
    return QString::fromLocal8Bit(program_invocation_short_name);
}
} // namespace

// Each frame record holds the caller's frame pointer and then the return address. With pc 0x10, fp
// 0x100, {0x200, 0x20} at 0x100 and {0, 0x30} at 0x200, the frames are 0x10, 0x20, 0x30 and the
// count is 3.
int HangDetector::walkFrames(quint64 pc, quint64 fp, FrameReader read, void *context, quint64 *frames)
{
    // Runs inside the signal handler: no allocation, no locks.
    int count = 0;
    frames[count++] = pc & kAddressMask;
    fp &= kAddressMask;
    quint64 visited[kMaxFrames];
    int visitedCount = 0;
    while (fp != 0 && count < kMaxFrames) {
        bool seen = false;
        for (int i = 0; i < visitedCount; ++i)
            seen = seen || visited[i] == fp;
        if (seen || visitedCount == kMaxFrames)
            break;
        visited[visitedCount++] = fp;
        quint64 words[2];
        if (!read(fp, words, context) || words[1] == 0)
            break;
        frames[count++] = words[1];
        // The stack grows downwards, so a caller's record must lie higher. A link that is null,
        // equal or lower ends the walk, after this record's return address has been kept.
        if (words[0] <= fp)
            break;
        fp = words[0];
    }
    return count;
}

QList<quint64> HangDetector::sampleMainThread()
{
    QList<quint64> frames;
    if (!installSampleHandler())
        return frames;
    SampleSlot &slot = sampleSlot();
    // Drains leftover posts, which would otherwise end the wait below before this sample is ready.
    while (sem_trywait(&slot.done) == 0) {}
    slot.count = 0;
    slot.state.store(sampleRequested);
    const pid_t pid = ::getpid(); // the main thread's id is the process id
    if (::syscall(SYS_tgkill, pid, pid, kSampleSignal) != 0) {
        slot.state.store(sampleIdle);
        return frames;
    }
    timespec deadline;
    // sem_timedwait takes an absolute CLOCK_REALTIME time, so retries after EINTR share the same
    // one-second limit.
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += 1;
    int waited;
    do {
        waited = sem_timedwait(&slot.done, &deadline);
    } while (waited != 0 && errno == EINTR);
    if (waited != 0) {
        int expected = sampleRequested;
        // Withdrawing succeeds only while the request is unclaimed. If it fails, the handler
        // already has the slot, and the wait below lets it finish so that it cannot write into a
        // later sample.
        if (slot.state.compare_exchange_strong(expected, sampleIdle))
            return frames; // the main thread did not take the signal in time
        while (sem_wait(&slot.done) != 0 && errno == EINTR) {}
    }
    for (int i = 0; i < slot.count; ++i)
        frames.append(slot.frames[i]);
    slot.state.store(sampleIdle);
    return frames;
}

QString HangDetector::symbolicate(quint64 address)
{
    Dl_info info = {};
    if (dladdr(reinterpret_cast<void *>(address), &info) == 0)
        return QString::asprintf("0x%016llx  ???", static_cast<unsigned long long>(address));
    const quint64 start = quint64(reinterpret_cast<quintptr>(info.dli_saddr));
    // With a symbol at 0x401130, address 0x401136 gives offset 6. Without a symbol the name is "?"
    // and the offset is the whole address in decimal.
    const quint64 offset = start ? address - start : address;
    return QString::asprintf("0x%016llx  ", static_cast<unsigned long long>(address)) + imageName(info.dli_fname)
            + QStringLiteral("  ") + symbolName(info.dli_sname) + QStringLiteral(" + ") + QString::number(offset);
}

int HangDetector::threadCount()
{
    // Linux lists one directory per thread here.
    QDir tasks(QStringLiteral("/proc/self/task"));
    if (!tasks.exists())
        return -1;
    return int(tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

QString HangDetector::snapshotText(const SnapshotInput &input)
{
    auto orUnknown = [](const QString &text) { return text.isEmpty() ? QStringLiteral("?") : text; };
    QStringList lines;
    lines << QStringLiteral("=== Murvane Hang Snapshot ===");
    lines << QStringLiteral("Detected At:   ")
                    + input.detectedAt.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
    lines << QString::asprintf("Hang Duration: %.2fs (>= %.2fs threshold)", input.elapsed, input.threshold);
    lines << QStringLiteral("Process:       ") + input.processName + QStringLiteral(" [pid ")
                    + QString::number(input.pid) + u']';
    lines << QStringLiteral("App Version:   ") + orUnknown(input.shortVersion) + QStringLiteral(" (")
                    + orUnknown(input.buildVersion) + u')';
    lines << QStringLiteral("OS:            ") + input.osVersion;
    lines << QString();
    lines << QStringLiteral("--- Main Thread Stack (sampled from watchdog) ---");
    if (input.frames.isEmpty())
        lines << QStringLiteral("(no frames captured — call_thread_backtrace returned 0)");
    // The index is padded to three columns, so frame 0 starts with "  0  " and the addresses line
    // up.
    for (int i = 0; i < input.frames.size(); ++i)
        lines << QString::asprintf("%3d  ", i) + input.frames.at(i);
    lines << QString();
    lines << QStringLiteral("--- Environment ---");
    lines << QStringLiteral("Thread Count:  ") + QString::number(input.threadCount);
    lines << QStringLiteral("===========================");
    return lines.join(u'\n');
}

void HangDetector::writeSnapshot(const QString &folder, qint64 maxFiles, double threshold, double reference, double now)
{
    SnapshotInput input;
    input.detectedAt = Clock::shared().now();
    input.elapsed = now - reference;
    input.threshold = threshold;
    input.processName = processName();
    input.pid = ::getpid();
    input.shortVersion = QCoreApplication::applicationVersion();
    if (QCoreApplication *application = QCoreApplication::instance())
        input.buildVersion = application->property("buildVersion").toString();
    input.osVersion = QSysInfo::prettyProductName() + QStringLiteral(" (kernel ") + QSysInfo::kernelVersion() + u')';
    // The stack is sampled before the folder is checked, so an empty folder still costs a sample
    // but writes nothing.
    for (quint64 address : sampleMainThread())
        input.frames.append(symbolicate(address));
    input.threadCount = threadCount();

    if (folder.isEmpty())
        return;
    // The name carries the detection time in UTC milliseconds, the same instant the report prints.
    const QString name
            = QStringLiteral("hang_") + QString::number(input.detectedAt.toMSecsSinceEpoch()) + QStringLiteral(".txt");
    QSaveFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return;
    // A failed open or save returns before the rotation, so no older snapshot is deleted for one
    // that was not written.
    if (!files::saveAll(file, snapshotText(input).toUtf8()))
        return;
    rotateSnapshots(folder, maxFiles);
}

QStringList HangDetector::snapshotFiles(const QString &folder)
{
    QDir directory(folder);
    if (folder.isEmpty() || !directory.exists())
        return {};
    QFileInfoList entries
            = directory.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    entries.removeIf([](const QFileInfo &entry) {
        return !entry.fileName().startsWith(QLatin1String("hang_")) || entry.suffix() != QLatin1String("txt");
    });
    // Entries without a valid modification time sort first and are therefore rotated out first;
    // equal times keep their listed order.
    std::stable_sort(entries.begin(), entries.end(), [](const QFileInfo &a, const QFileInfo &b) {
        const QDateTime left = a.lastModified();
        const QDateTime right = b.lastModified();
        if (!left.isValid() || !right.isValid())
            return !left.isValid() && right.isValid();
        return left < right;
    });
    QStringList paths;
    for (const QFileInfo &entry : entries)
        paths.append(entry.absoluteFilePath());
    return paths;
}

void HangDetector::rotateSnapshots(const QString &folder, qint64 maxFiles)
{
    const QStringList files = snapshotFiles(folder);
    // With 25 files and a limit of 20, the excess is 5 and indexes 0 to 4 go. A limit of 0 or less
    // counts as 1, and a negative excess skips the loop.
    const qint64 excess = files.size() - std::max<qint64>(maxFiles, 1);
    for (qint64 i = 0; i < excess; ++i)
        QFile::remove(files.at(i));
}

} // namespace murvane
