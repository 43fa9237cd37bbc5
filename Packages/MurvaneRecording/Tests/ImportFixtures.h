// Fixtures of the import tests: media files made by espeak-ng, sox and ffmpeg, scripted providers
// and a scripted diarizer.
#pragma once

#include "MurvaneDiarization/DiarizationModelManager.h"
#include "MurvaneDiarization/OfflineDiarizer.h"
#include "MurvaneRecording/AudioFileImporter.h"
#include "MurvaneTestSupport/FileHeardProvider.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

namespace murvane::test {

// Blocks until the program ends. True needs all three: it finished, it did not crash, and it
// returned 0, so a tool that exits with 1 gives false.
inline bool runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // Error output joins standard output in the process object's buffer, so a tool's messages do
    // not reach the test's own output.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    return test::waitForFinished(process) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

inline bool ffmpegTool(const QStringList &arguments)
{
    // The shared options go in front because the caller's list ends with the output path. Without
    // -y, ffmpeg would not simply replace an output that already exists.
    return runTool(QStringLiteral("ffmpeg"), QStringList{"-loglevel", "error", "-y"} + arguments);
}

inline bool espeak(const QString &text, const QString &wavPath)
{
    return runTool(QStringLiteral("espeak-ng"), {"-w", wavPath, text});
}

inline QByteArray fileDigest(const QString &path)
{
    // A file that cannot be opened gives an empty digest, so comparing before and after also holds
    // for a path that is missing both times.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

// Makes a sparse file of exactly `size` bytes (nothing is written to disk).
inline bool sparseFile(const QString &path, qint64 size, const QByteArray &head = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The head goes in before the resize, which sets the total size and not the padding: a 44-byte
    // header with size 44 + 115200000 is followed by 115200000 zeros. A size below the head's
    // length would cut the head.
    file.write(head);
    return file.resize(size);
}

inline bool truncateTo(const QString &path, double fraction)
{
    QFile file(path);
    // Works by name on the unopened file and keeps its beginning. The cast rounds down: 1001 bytes
    // at 0.5 leave 500.
    return file.resize(qint64(double(file.size()) * fraction));
}

// A provider whose answers the test writes.
class ScriptedProvider final : public FileHeardProvider
{
public:
    std::function<void()> onStart = [] {};
    std::function<QList<TranscriptSegment>(const QString &)> onTranscribe = [](const QString &) {
        return QList<TranscriptSegment>{segment("hello there", 0.2, 1.4), segment("general kenobi", 1.6, 2.6)};
    };
    std::optional<QString> engine = QStringLiteral("scripted");
    int starts = 0;
    int stops = 0;
    QStringList transcribedFiles;
    QList<double> progressSent{0.5};

    // An empty start or end makes a segment without that time, as the merger tests need. Word
    // timings are left for the caller to add.
    static TranscriptSegment segment(const QString &text, std::optional<double> start, std::optional<double> end)
    {
        TranscriptSegment s;
        s.text = text;
        s.startTime = start;
        s.endTime = end;
        s.isFinal = true;
        s.channel = AudioChannel::system;
        s.language = QStringLiteral("en");
        return s;
    }

    bool isAvailable() const override { return true; }
    bool isWarmingUp() const override { return false; }
    QString displayName() const override { return QStringLiteral("Scripted"); }
    std::optional<QString> engineIdentifier() const override { return engine; }
    bool requiresExplicitLanguage() const override { return false; }
    bool supportsLanguage(const QString &) const override { return true; }
    QCoro::Task<void> start(std::optional<QString> language) override
    {
        // Count and language are recorded before the hook, so a start that throws from onStart
        // still shows in both.
        ++starts;
        startLanguage = language;
        onStart();
        co_return;
    }
    QCoro::Task<void> stop() override
    {
        ++stops;
        co_return;
    }
    QCoro::Task<QList<TranscriptSegment>> transcribeAudioFile(QString filePath, AudioChannel, double,
                                                              ProgressCallback progress,
                                                              CancellationFlag cancellation) override
    {
        // The path is noted and progress sent before the cancellation check: a cancelled call
        // leaves both traces but never reaches onTranscribe.
        transcribedFiles.append(filePath);
        for (double p : progressSent)
            if (progress)
                progress(p);
        if (cancellation && cancellation->isCancelled())
            throw CancellationError();
        co_return onTranscribe(filePath);
    }

    // Empty before the first start and also after a start with automatic language; the starts
    // counter tells the two apart.
    std::optional<QString> startLanguage;
};

// The diarizer's toolkit with scripted turns, behind the real diarization manager.
class ScriptedToolkit final : public DiarizerToolkit
{
public:
    std::function<std::vector<RawDiarizationSegment>(const QString &)> onRun
            = [](const QString &) { return std::vector<RawDiarizationSegment>{}; };
    std::atomic<bool> failPrepare = false;
    std::function<void()> onPrepare = [] {};
    std::optional<OfflineDiarizerConfig> lastConfig;
    CancellationFlag lastCancellation;

    void prepareModels() override
    {
        // Runs before failPrepare is read, so the hook can still make this same call fail.
        onPrepare();
        if (failPrepare)
            throw CommonError("Diarizer not ready", {.domain = Log::Domain::recording});
    }
    std::optional<QString> modelFolder() const override { return std::nullopt; }
    QStringList requiredModelEntries() const override { return {}; }
    OfflineDiarizerModels loadModels() override { return {}; }
    std::vector<RawDiarizationSegment> run(const OfflineDiarizerConfig &config, const OfflineDiarizerModels &,
                                           const QString &path, const CancellationFlag &cancellation) override
    {
        // Both are stored before onRun, because a scripted run may read lastCancellation to wait
        // until it is told to stop.
        lastConfig = config;
        lastCancellation = cancellation;
        return onRun(path);
    }
};

} // namespace murvane::test
