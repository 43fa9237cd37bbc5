// Main-thread hang detector: a watchdog thread pings the main thread and, when a ping stays
// unanswered past the threshold, writes a snapshot file with the main thread's sampled stack.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace murvane {

// The process-wide detector. Nothing here throws, reports or logs: its only output is the
// "hang_<ms>.txt" files in the storage folder.
class HangDetector
{
public:
    HangDetector() = delete;

    // Threshold below 1 s becomes 1 s, a file limit below 1 becomes 1. A start while running
    // changes nothing; a folder that cannot be created leaves the detector stopped.
    static void start(const QString &storageDirectory, qint64 maxFiles = 20, double threshold = 3.0);
    static void stop();
    // Snapshot files of the stored folder, oldest first (paths).
    static QStringList snapshotFiles();
    static qint64 snapshotCount() { return snapshotFiles().size(); }

    // ---- Snapshot files --------------------------------------------------------------------------
    // Direct entries named "hang_*.txt" (case-sensitive), oldest modification first.
    static QStringList snapshotFiles(const QString &folder);
    // Deletes the oldest snapshot files until at most maxFiles remain.
    static void rotateSnapshots(const QString &folder, qint64 maxFiles);
    // "0x<16 hex digits>  <image>  <symbol> + <offset>", or "0x<16 hex digits>  ???".
    static QString symbolicate(quint64 address);
    // The main thread's stack: the program counter, then up to 63 return addresses.
    static QList<quint64> sampleMainThread();
    // Walks a frame-pointer chain from (pc, fp) into `frames` (room for 64); returns the count.
    // `read` fetches the 16 bytes at an address (saved frame pointer, return address) or fails.
    using FrameReader = bool (*)(quint64 address, quint64 words[2], void *context);
    static int walkFrames(quint64 pc, quint64 fp, FrameReader read, void *context, quint64 *frames);
    // The threads of the process; -1 when they cannot be counted.
    static int threadCount();

    struct SnapshotInput
    {
        QDateTime detectedAt;
        double elapsed = 0;
        double threshold = 0;
        QString processName;
        qint64 pid = 0;
        QString shortVersion; // empty: "?"
        QString buildVersion; // empty: "?"
        QString osVersion;
        QStringList frames;
        int threadCount = -1;
    };
    static QString snapshotText(const SnapshotInput &input);
    // Samples and writes one snapshot, then rotates the folder (watchdog thread).
    static void writeSnapshot(const QString &folder, qint64 maxFiles, double threshold, double reference, double now);
};

// The watchdog's state and loop, separate from the process-wide detector so that its time rules
// can be driven step by step.
class HangWatchdog : public std::enable_shared_from_this<HangWatchdog>
{
public:
    // Hands `answer` to the main thread; the default queues it on the application's event loop.
    using PingPoster = std::function<void(std::function<void()> answer)>;
    // Captures a snapshot for a ping outstanding since `reference` (monotonic seconds).
    using Capture = std::function<void(double reference, double now)>;

    HangWatchdog(PingPoster poster = {}, Capture capture = {});
    ~HangWatchdog();

    // The start rules; with spawnThread false no thread runs and runCycle() drives the loop.
    void start(const QString &storageDirectory, qint64 maxFiles, double threshold, bool spawnThread = true);
    void stop();
    bool isRunning() const;
    double threshold() const;
    qint64 maxFiles() const;
    QString storageDirectory() const;

    // One turn of the loop at monotonic time `now`: posts a ping when due (updating nextPingAt)
    // and captures a snapshot once the outstanding ping is `threshold` old. False when stopped.
    bool runCycle(double now, double &nextPingAt);

private:
    void postPing(double at);
    void threadMain(std::shared_ptr<std::atomic<bool>> cancelled);

    PingPoster m_poster;
    Capture m_capture;

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_isRunning = false;
    std::shared_ptr<std::atomic<bool>> m_threadCancelled;
    double m_threshold = 3.0;
    QString m_storageDirectory;
    qint64 m_maxFiles = 20;
    double m_lastPing = 0;
    bool m_pingInFlight = false;
    double m_pingPostedAt = 0;
    bool m_capturing = false;
};

} // namespace murvane
