// What the Whisper benchmarks share: whisper.cpp's builds (the reference a user would otherwise run),
// an engine's program run to its end on pinned cores with its resident size sampled throughout, and
// the 16-bit WAV both engines read.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include "BenchMachine.h"
#include "SpokenMeetingScript.h"

#include <MurvaneWhisper/Kernels.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <sched.h>
#include <thread>
#include <vector>

namespace bench {

// A size from /proc/<pid>/status (this process's with pid 0): "VmRSS:" resident now, "VmHWM:" the
// kernel's own peak so far.
inline long residentBytesOf(qint64 pid, const char *field = "VmRSS:")
{
    QFile status(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLong() * 1024;
    return 0;
}

// Samples the peak resident size of this process, or of a child while it runs, every 5 ms. The
// kernel's high-water mark is read, so a sample that comes late still sees the peak.
class MemorySampler
{
public:
    explicit MemorySampler(std::function<qint64()> pid = {})
        : m_pid(std::move(pid))
        , m_thread([this] {
            // Off the engine's pinned cores: a real-time engine on one core would starve it there.
            cpu_set_t all;
            CPU_ZERO(&all);
            for (unsigned c = 0; c < std::thread::hardware_concurrency() && c < CPU_SETSIZE; ++c)
                CPU_SET(c, &all);
            sched_setaffinity(0, sizeof all, &all);
            while (!m_stop) {
                m_peak = std::max(m_peak.load(), residentBytesOf(m_pid ? m_pid() : 0, "VmHWM:"));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        })
    {
    }
    ~MemorySampler() { stop(); }
    long stop()
    {
        if (!m_stop.exchange(true))
            m_thread.join();
        return m_peak;
    }

private:
    std::function<qint64()> m_pid;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_peak{0};
    std::thread m_thread;
};

// The samples of a 16-bit mono WAV as whisper-cli scales them.
inline std::vector<float> readWave(const QString &path)
{
    QFile wave(path);
    if (!wave.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = wave.readAll();
    const qsizetype data = bytes.indexOf("data");
    if (data < 0)
        return {};
    const QByteArray pcm = bytes.mid(data + 8);
    std::vector<float> audio(static_cast<size_t>(pcm.size() / 2));
    for (size_t i = 0; i < audio.size(); ++i) {
        qint16 sample;
        std::memcpy(&sample, pcm.constData() + 2 * i, 2);
        audio[i] = static_cast<float>(sample) / 32768.0f;
    }
    return audio;
}

inline bool writeWave(const QString &path, const std::vector<float> &audio)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const auto u32 = [&](quint32 v) { f.write(reinterpret_cast<const char *>(&v), 4); };
    const auto u16 = [&](quint16 v) { f.write(reinterpret_cast<const char *>(&v), 2); };
    const quint32 bytes = static_cast<quint32>(audio.size() * 2);
    f.write("RIFF");
    u32(36 + bytes);
    f.write("WAVEfmt ");
    u32(16), u16(1), u16(1), u32(16000), u32(32000), u16(2), u16(16);
    f.write("data");
    u32(bytes);
    for (float s : audio)
        u16(static_cast<quint16>(static_cast<qint16>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767))));
    return true;
}


// Runs one engine's program to its end on the given cores; returns its standard output and its
// peak resident size.
struct ChildRun
{
    bool ok = false;
    QByteArray output;
    long peakBytes = 0;
};

// `environment`: NAME=value entries added to this process's environment for the child.
inline ChildRun runChild(const QString &program, const QStringList &arguments, const std::vector<int> &cores,
                         const QStringList &environment = {}, int limitSeconds = 300)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!environment.isEmpty()) {
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        for (const QString &entry : environment)
            variables.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        process.setProcessEnvironment(variables);
    }
    process.setChildProcessModifier([&cores] {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int core : cores)
            CPU_SET(core, &set);
        sched_setaffinity(0, sizeof set, &set);
    });
    process.start(program, arguments);
    ChildRun run;
    if (!process.waitForStarted())
        return run;
    MemorySampler sampler([&process] { return process.processId(); });
    // A reference run that spins against other jobs on a loaded machine can take minutes: give up.
    if (!process.waitForFinished(limitSeconds * 1000)) {
        process.kill();
        process.waitForFinished();
        run.output = QByteArray("timed out after ") + QByteArray::number(limitSeconds) + " s";
        return run;
    }
    run.peakBytes = sampler.stop();
    run.output = process.readAll();
    run.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return run;
}

// Our engine's kernels as this process runs them ("avx512", "avx2" or "portable": the widest this
// processor has, as a user's program picks them), and OpenBLAS's own choice: neither side is held to
// narrower kernels than the machine has. Our side of a benchmark prints it before the model loads.
inline QString ourKernels()
{
    namespace kernels = murvane::whisper::kernels;
    return QStringLiteral("%1, OpenBLAS %2")
            .arg(QLatin1String(kernels::kernelBuildName(kernels::kernelBuildInUse())), openBlasCore());
}

inline double number(const QByteArray &text, const QString &pattern)
{
    const QRegularExpressionMatch match = QRegularExpression(pattern).match(QString::fromUtf8(text));
    return match.hasMatch() ? match.captured(1).toDouble() : std::nan("");
}


// The first `count` cores of those this process may use (fewer when it may use fewer: a cell that
// names its threads checks that it got as many, see coresCannotRun).
inline std::vector<int> firstCores(int count)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    std::vector<int> cores;
    for (int c = 0; c < CPU_SETSIZE && static_cast<int>(cores.size()) < count; ++c)
        if (CPU_ISSET(c, &allowed))
            cores.push_back(c);
    return cores;
}

// Why a cell of `threads` threads cannot run on `cores`, or empty when it can: each thread on a core
// of its own, as the cell says (a "2 threads" cell run on one core measures one core).
inline QString coresCannotRun(int threads, const std::vector<int> &cores)
{
    if (static_cast<int>(cores.size()) >= threads)
        return {};
    return QStringLiteral("cannot run %1 threads on %1 cores: this run may use %2 core%3")
            .arg(threads)
            .arg(cores.size())
            .arg(cores.size() == 1 ? "" : "s");
}

inline QString coreList(const std::vector<int> &cores)
{
    QStringList names;
    for (int c : cores)
        names << QString::number(c);
    return names.join(',');
}


// One build of whisper.cpp, and whether it runs a float32 model in float32 throughout.
struct ReferenceBuild
{
    QString name, binaries;
    bool float32;
};

// MURVANE_WHISPER_CPP, or the build's own whisper.cpp folder: one sub-folder per build, each with
// bin/wcbench, bin/whisper-cli and bin/safetensors-to-ggml.py.
inline QString whisperCppRoot()
{
    const QString root = qEnvironmentVariable("MURVANE_WHISPER_CPP");
    return root.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/../whisper.cpp") : root;
}

inline std::vector<ReferenceBuild> whisperCppBuilds()
{
    const QString referenceRoot = whisperCppRoot();
    std::vector<ReferenceBuild> builds;
    for (const QString &name : QDir(referenceRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString bin = QDir(referenceRoot).filePath(name + QStringLiteral("/bin"));
        if (QFileInfo(bin + QStringLiteral("/wcbench")).isExecutable()
            && QFileInfo(bin + QStringLiteral("/whisper-cli")).isExecutable()
            && QFileInfo::exists(bin + QStringLiteral("/safetensors-to-ggml.py")))
            builds.push_back({name, bin, name.endsWith(QLatin1String("f32conv"))});
    }
    return builds;
}

// The builds the short form measures against: in the long runs ggml's own matrix code ("plain") was
// whisper.cpp's fastest per decoded token and its OpenBLAS back end ("openblas") its fastest on the
// encoder and the whole window; the f32conv builds only matter for a float32 model file. With
// `wholeFiles` (a benchmark that only transcribes whole files), the OpenBLAS build alone: on whole
// windows it was the fastest in every cell (tiny, one thread: 4.3 s against 5.9 s for "plain").
// All builds when none of those is there.
inline std::vector<ReferenceBuild> fastestWhisperCppBuilds(const std::vector<ReferenceBuild> &builds,
                                                           bool wholeFiles = false)
{
    std::vector<ReferenceBuild> kept;
    for (const ReferenceBuild &build : builds)
        if (build.name == QLatin1String("openblas") || (!wholeFiles && build.name == QLatin1String("plain")))
            kept.push_back(build);
    return kept.empty() ? builds : kept;
}

// whisper.cpp's model file converted from a checkpoint folder with its own script, kept beside the
// folder ("ggml-<folder>-<precision>.bin") and used again while it is newer than the checkpoint:
// the conversion takes minutes on a busy machine. Empty when the conversion fails.
inline QString convertedForWhisperCpp(const ReferenceBuild &build, const QString &modelDir, const QString &precision)
{
    const QFileInfo checkpoint(modelDir + QStringLiteral("/model.safetensors"));
    const QString converted = QFileInfo(modelDir).dir().filePath(
            QStringLiteral("ggml-%1-%2.bin").arg(QFileInfo(modelDir).fileName(), precision));
    const QFileInfo kept(converted);
    if (kept.exists() && kept.lastModified() >= checkpoint.lastModified())
        return converted;
    const QString partial = converted + QStringLiteral(".part");
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"),
                          {build.binaries + QStringLiteral("/safetensors-to-ggml.py"), modelDir, partial, precision})
                != 0
        || !(QFile::remove(converted), QFile::rename(partial, converted)))
        return {};
    return converted;
}

// Speaks `text` with festival's text2wave ("festival") or espeak-ng's "en-us" at 150 words a minute
// ("espeak") into a 16 kHz 16-bit mono WAV; with `seconds`, cut to that length.
inline bool synthesise(const QString &voice, const QString &text, const QString &wavePath, double seconds = 0)
{
    QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("raw.wav")), script = dir.filePath(QStringLiteral("text.txt"));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    file.close();
    const int spoken = voice == QLatin1String("festival")
            ? QProcess::execute(QStringLiteral("text2wave"), {QStringLiteral("-o"), raw, script})
            : QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("en-us"),
                                                              QStringLiteral("-s"), QStringLiteral("150"),
                                                              QStringLiteral("-w"), raw, QStringLiteral("-f"), script});
    if (spoken != 0)
        return false;
    QStringList arguments{raw, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-b"), QStringLiteral("16"),
                          QStringLiteral("-c"), QStringLiteral("1"), wavePath};
    if (seconds > 0)
        arguments << QStringLiteral("trim") << QStringLiteral("0") << QString::number(seconds);
    return QProcess::execute(QStringLiteral("sox"), arguments) == 0;
}

// One 30 s window of festival's speech: the start of the planning meeting.
inline bool writeSpokenWindow(const QString &wavePath)
{
    return synthesise(QStringLiteral("festival"), kMeetingScript.mid(0, 9).join(QStringLiteral(". ")) + u'.',
                      wavePath, 30.0);
}

} // namespace bench
