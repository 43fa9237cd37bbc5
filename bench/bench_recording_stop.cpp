// From the stop of a 30-minute recording to "all uploads finished": the final chunk (microphone and
// system audio with its transcript, multipart POST) and the full-session audio (PUT) sent by the
// recording uploader to the development backend on loopback, against curl sending the same files
// as the same two requests to the same backend in the same run. Each client runs in a process of
// its own; the parent samples its resident size every 2 ms. Then the CPU cost of the automatic
// stop's 5 s tick while recording (process table, and the sound server when a meeting application
// runs), per recording hour.
//
//   bench_recording_stop [minutes [runs]]   (default 30 minutes, 5 runs)
//   bench_recording_stop --one API TOKEN RECORDING MIC SYSTEM FULL WARM-UP
//                                           our uploads once (after a media upload to the recording
//                                           WARM-UP); prints seconds, KiB before, CPU, seconds of the
//                                           final chunk alone
#include "BenchProcess.h"
#include "BenchVerdict.h"

#include "Murvane/Recordings/AuthorizedRecordingUploader.h"
#include "Murvane/RecordingControl/AutoStopController.h"

#include "MurvaneAPI/API.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <cstdio>
#include <cstring>

using namespace murvane;

namespace {

// This length goes into the encoded microphone and system files and into the duration each chunk
// declares. The start offsets in stopBenchFinalChunk count whole minutes, so they agree with it
// only while it stays at 60.
constexpr double stopBenchChunkSeconds = 60;

// A file that cannot be opened gives the same empty array as an empty file. The ready-file check
// in stopBenchCompare builds on this: splitting an empty array yields one element, fewer than the
// two lines it needs.
QByteArray stopBenchRead(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Both clients take their chunk from here: stopBenchRunOne uploads the request itself, and
// stopBenchCompare encodes the same request into the JSON part that curl sends. A field changed
// here therefore changes both sides of the comparison alike.
ChunkUploadRequest stopBenchFinalChunk(const QString &recordingId, const QString &mic, const QString &system,
                                       double minutes, const QUrl &uploadLink)
{
    ChunkUploadRequest request;
    request.recordingId = recordingId;
    request.chunk.recordingId = recordingId;
    // Indices count from zero and the chunk covers the last minute. For 30 minutes this gives
    // index 29 and offset 1740 s, and the 60 s of audio end at the total of 1800 s. Below one
    // minute the index and the offset would turn negative, which main rules out.
    request.chunk.index = int(minutes) - 1;
    request.chunk.isFinal = true;
    request.chunk.duration = stopBenchChunkSeconds;
    request.chunk.chunkStartOffset = (minutes - 1) * 60;
    request.chunk.timestamp = 1.7e12;
    // The request carries the bytes along with the file's address, so both audio files are read
    // from disk while the request is built, not while it is uploaded.
    request.chunk.microphone = RecordedChunk::File{QUrl::fromLocalFile(mic), stopBenchRead(mic)};
    request.chunk.loopback = RecordedChunk::File{QUrl::fromLocalFile(system), stopBenchRead(system)};
    request.totalDuration = minutes * 60;
    request.transcriptionComplete = true;
    TranscriptSegment segment;
    segment.text = QStringLiteral("Let us review the budget for the new project before the end of the meeting.");
    segment.isFinal = true;
    request.transcriptSegments = {segment};
    request.uploadMediaLink = uploadLink;
    return request;
}

// ---- our uploads, in their own process ------------------------------------------------------------

int stopBenchRunOne(const QStringList &args)
{
    const QUrl api(args.at(2));
    const QString token = args.at(3);
    const QString recordingId = args.at(4);
    // The store is declared before the object that refers to it, so it is destroyed after it. The
    // API address is written before the client and the uploader are made.
    MemoryPreferencesStore store;
    ScopedPreferences preferences(store);
    store.setValue(ApiSettings::prodBaseURLKey, api.toString());
    // Both tokens get an expiry 30 days ahead, so neither runs out during the bench and no renewal
    // falls into the measured time.
    const QDateTime expiry = QDateTime::currentDateTimeUtc().addDays(30);
    Authorized::Client client({{token, expiry}, {QStringLiteral("r"), expiry}, Authorized::MurvaneUser::mockUser()},
                              nullptr);
    AuthorizedRecordingUploader uploader(&client, Authorized::AudioRetention::sevenDays);
    const QUrl link = api.resolved(QUrl(QStringLiteral("media/") + recordingId));
    // Takes the flag by reference, since the upload's callback sets it while the events run.
    // Waiting for events blocks instead of spinning, which keeps idle turns out of the CPU figure.
    // There is no time limit: a callback that is never called keeps the process here. The
    // callbacks capture locals by reference, so each upload must be waited for before the function
    // returns.
    const auto waitUntil = [](const bool &done) {
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    // What the running application has set up long before its stop: a chunk a minute before (the
    // manager's thread and its kept-alive connection) and a media upload, this one to a recording
    // of its own (the backend refuses media for a recording it does not know).
    QTemporaryDir scratch;
    const QString small = scratch.filePath(QStringLiteral("small.m4a"));
    {
        // The inner block closes the file, and so flushes it, before the upload below reads it by
        // its path.
        QFile file(small);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(64 * 1024, 'a')) < 0)
            return 4;
    }
    bool warm = false;
    bool ok = true;
    uploader.uploadMedia(api.resolved(QUrl(QStringLiteral("media/") + args.at(8))), small, 1, QStringLiteral("audio/mp4"),
                         [&](Result<ServerRecordingResult> result) {
                             ok = bool(result);
                             if (!result)
                                 std::fprintf(stderr, "warm-up media failed: %s\n", qPrintable(result.error().fullDescription()));
                             warm = true;
                         });
    waitUntil(warm);
    // The flag is used for both warm-up uploads. Without this reset the second wait would return
    // at once and the measurement would start with the warm-up chunk still under way.
    warm = false;
    // This is the chunk just before the measured one, in the same recording: minute 29 gives index
    // 28 and offset 1680 s, and the measured chunk follows with index 29 and offset 1740 s. It
    // must not be marked final, as another chunk comes after it.
    ChunkUploadRequest previous = stopBenchFinalChunk(recordingId, args.at(5), args.at(6), 29, link);
    previous.chunk.isFinal = false;
    uploader.uploadChunk(previous, [&](Result<ServerRecordingResult> result) {
        // An earlier failure stays recorded whatever later uploads return. The run goes on after a
        // failure, so each failing step prints its own error, and the result is judged once at the
        // end.
        ok = ok && bool(result);
        if (!result)
            std::fprintf(stderr, "warm-up chunk failed: %s\n", qPrintable(result.error().fullDescription()));
        warm = true;
    });
    waitUntil(warm);
    // Built before the baseline and the clock, so reading the two audio files counts neither as
    // upload time nor as memory growth.
    const ChunkUploadRequest chunk = stopBenchFinalChunk(recordingId, args.at(5), args.at(6), 30, link);
    const long baseline = bench::residentKiBOf("/proc/self/status");
    const double cpuBefore = bench::processCpuSeconds();
    // The clock starts last, after the memory and CPU readings, and is not restarted between the
    // two uploads. The time taken after the chunk is thus a part of the total: a chunk of 0.05 s
    // and a full audio of 0.20 s print 0.25 and 0.05.
    QElapsedTimer timer;
    timer.start();
    bool chunkDone = false;
    uploader.uploadChunk(chunk, [&](Result<ServerRecordingResult> result) {
        ok = ok && bool(result);
        if (!result)
            std::fprintf(stderr, "chunk failed: %s\n", qPrintable(result.error().fullDescription()));
        chunkDone = true;
    });
    waitUntil(chunkDone);
    const double chunkSeconds = timer.nsecsElapsed() / 1e9;
    // The full audio starts only once the chunk has finished, the same sequence as the two curl
    // calls, which also run one after the other.
    bool fullDone = false;
    // The full audio goes to the recording's upload link, as a session sends it to this backend.
    uploader.uploadMedia(link, args.at(7), 30 * 60, QStringLiteral("audio/mp4"), [&](Result<ServerRecordingResult> result) {
        ok = ok && bool(result);
        if (!result)
            std::fprintf(stderr, "full audio failed: %s\n", qPrintable(result.error().fullDescription()));
        fullDone = true;
    });
    waitUntil(fullDone);
    // A failed upload can end sooner than a complete one, so no figures are printed for it and the
    // exit code is not zero.
    if (!ok) {
        std::fprintf(stderr, "the warm-up upload or an upload failed\n");
        return 4;
    }
    // The order of the fields is a contract with the parent, which picks the chunk's seconds out
    // as the fourth. A field added or moved here must be matched in stopBenchCompare.
    std::printf("%.6f %ld %.6f %.6f\n", timer.nsecsElapsed() / 1e9, baseline, bench::processCpuSeconds() - cpuBefore,
                chunkSeconds);
    return 0;
}

// ---- the comparison ---------------------------------------------------------------------------------

bool stopBenchEncode(const QString &path, double seconds, int frequency)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(frequency).arg(seconds),
                  QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                  QStringLiteral("-b:a"), QStringLiteral("96k"), path});
    // The wait has no time limit, as encoding the full session may take long. It returns false
    // when ffmpeg could not be started, so a missing program is reported the same way as a failed
    // encoding.
    return ffmpeg.waitForFinished(-1) && ffmpeg.exitCode() == 0 && QFileInfo(path).size() > 0;
}

// For requests outside the measured time. Errors are not reported here: a curl that fails leaves
// an empty or unusable answer, which the caller has to interpret.
QByteArray stopBenchCurl(const QStringList &arguments)
{
    QProcess curl;
    curl.start(QStringLiteral("curl"), arguments);
    curl.waitForFinished(-1);
    return curl.readAllStandardOutput();
}

// The CPU of the automatic stop's tick: `ticks` probes of the real desktop, as the 5 s timer makes
// them during a recording, once with no meeting application and once with one (this process
// standing in), which also asks the sound server.
void stopBenchTickCost(int ticks)
{
    for (const bool meeting : {false, true}) {
        const qint32 self = qint32(QCoreApplication::applicationPid());
        const double before = bench::processCpuSeconds();
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < ticks; ++i) {
            // The matcher gives a value for this process's own id only and nullopt for all others,
            // so in this pass other programs on the desktop are not taken for the meeting
            // application.
            if (meeting)
                Recordings::AutoStopController::probeMeetingApps(
                        [self](qint32 pid) { return pid == self ? std::optional(false) : std::nullopt; });
            else
                Recordings::AutoStopController::probeMeetingApps();
        }
        // An hour holds 3600 / 5 = 720 ticks, so 2 ms of CPU per tick come to 1.44 s per recording
        // hour. The wall time also includes waiting. It is read in whole milliseconds, but spread
        // over 50 ticks it resolves to 0.02 ms.
        const double perTick = (bench::processCpuSeconds() - before) / ticks;
        std::printf("auto-stop tick (%s): %.2f ms CPU per tick, %.2f s CPU per recording hour (720 ticks), "
                    "%.2f ms wall per tick\n",
                    meeting ? "a meeting application runs" : "no meeting application", perTick * 1000,
                    perTick * 720, double(timer.elapsed()) / ticks);
    }
}

// Makes the audio, starts the backend, measures curl and then our child process in each run, and
// prints the medians. Returns 2 when files cannot be made, 3 when the backend does not come up, 1
// when a client fails and otherwise 0, even if the ratio misses the goal.
int stopBenchCompare(const std::string &self, double minutes, int runs)
{
    QTemporaryDir dir;
    const QString mic = dir.filePath(QStringLiteral("mic.m4a"));
    const QString system = dir.filePath(QStringLiteral("system.m4a"));
    const QString full = dir.filePath(QStringLiteral("full.m4a"));
    if (!stopBenchEncode(mic, stopBenchChunkSeconds, 440) || !stopBenchEncode(system, stopBenchChunkSeconds, 660)
        || !stopBenchEncode(full, minutes * 60, 550)) {
        std::fprintf(stderr, "ffmpeg could not make the audio files\n");
        return 2;
    }
    const QString backendProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/murvane-dev-backend");
    const QString ready = dir.filePath(QStringLiteral("ready"));
    QProcess backend;
    backend.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    // The log goes to a file, so the backend cannot stall on a full pipe that nobody reads. It
    // lies in the temporary folder and disappears with it.
    backend.setStandardErrorFile(dir.filePath(QStringLiteral("backend.log")));
    // The backend keeps what it receives in memory-backed storage where there is some: its syncs to a
    // disk that other programs keep busy would swamp both clients' figures with the disk's moods.
    const QString shm = QStringLiteral("/dev/shm");
    QTemporaryDir memoryDir(shm + QStringLiteral("/bench_recording_stop-XXXXXX"));
    // Falls back to the ordinary temporary folder when the shared memory folder does not exist or
    // no folder could be made in it.
    const QString database = (QFileInfo(shm).isDir() && memoryDir.isValid() ? memoryDir.path() : dir.path())
            + QStringLiteral("/backend.sqlite");
    backend.start(backendProgram, {QStringLiteral("--database"), database,
                                   QStringLiteral("--ready-file"), ready});
    if (!backend.waitForStarted()) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(backendProgram));
        return 3;
    }
    // Waiting 50 ms for the backend's end serves as the pause between two looks at the file and
    // also notices a backend that exits early, which ends the loop. The file information is made
    // anew each time, so the size is a current one.
    while (QFileInfo(ready).size() == 0 && backend.state() == QProcess::Running)
        backend.waitForFinished(50);
    const QList<QByteArray> lines = stopBenchRead(ready).split('\n');
    if (lines.size() < 2)
        return 3;
    const QUrl api(QString::fromUtf8(lines[0]));
    // The ready file's first line is the API address; its second is a link whose query carries the
    // access token. Both clients use this token.
    const QString token = QUrlQuery(QUrl(QString::fromUtf8(lines[1]))).queryItemValue(QStringLiteral("access_token"));
    const QString authorization = QStringLiteral("Authorization: Bearer ") + token;
    // Each call makes a recording of its own, so neither client uploads into one that the other
    // client or an earlier run has already filled. An answer that is not the expected JSON passes
    // through the lookups as empty values and ends as an empty id.
    const auto newRecording = [&] {
        const QByteArray answer = stopBenchCurl({QStringLiteral("-sS"), QStringLiteral("-X"), QStringLiteral("POST"),
                                                 QStringLiteral("-H"), authorization, QStringLiteral("-H"),
                                                 QStringLiteral("Content-Type: application/json"),
                                                 QStringLiteral("-d"), QStringLiteral("{}"),
                                                 api.resolved(QUrl(QStringLiteral("recording/new"))).toString()});
        return QJsonDocument::fromJson(answer).object().value(QStringLiteral("data")).toObject().value(QStringLiteral("id")).toString();
    };
    const auto kib = [](const QString &path) { return double(QFileInfo(path).size()) / 1024.0; };
    std::printf("bench_recording_stop: stop of a %.0f-minute recording to all uploads finished, development backend "
                "on loopback, %d runs each\n",
                minutes, runs);
    std::printf("final chunk: microphone %.0f KiB + system %.0f KiB; full audio %.0f KiB (AAC 96 kbit/s)\n", kib(mic),
                kib(system), kib(full));
    std::printf("%-4s %10s %8s %14s %10s %8s %14s %16s %9s\n", "run", "curl s", "chunk", "curl peak MiB", "ours s",
                "chunk", "ours peak MiB", "ours growth MiB", "samples");
    // One entry per completed run. Values are added only after both clients have succeeded, so the
    // medians of the two sides cover the same runs.
    std::vector<double> curlSeconds, ourSeconds, curlPeak, ourPeak, ourGrowth, curlChunks, ourChunks;
    int status = 0;
    for (int run = 1; run <= runs && status == 0; ++run) {
        // The reference: the same chunk as ours (its JSON part, both audio parts) and the same PUT.
        const QString curlRecording = newRecording();
        const QUrl curlLink = api.resolved(QUrl(QStringLiteral("media/") + curlRecording));
        const ChunkUploadRequest chunk = stopBenchFinalChunk(curlRecording, mic, system, minutes, curlLink);
        const QString json = dir.filePath(QStringLiteral("chunk.json"));
        {
            // The block closes the file before curl opens it; otherwise part of the JSON could
            // still sit in the buffer. It is written before curl's own clock starts.
            QFile file(json);
            if (!file.open(QIODevice::WriteOnly))
                return 2;
            file.write(QJsonDocument(AuthorizedRecordingUploader::chunkBody(chunk, 1.7e9).encode().toObject())
                               .toJson(QJsonDocument::Compact));
        }
        bench::Sample curl;
        std::string output;
        const std::string auth = authorization.toStdString();
        // The empty Expect header stops curl from asking for a go-ahead and waiting for it before
        // it sends the body. The answer's body goes to /dev/null, so standard output holds only
        // the total time, which atof can read.
        if (!bench::runClient({"curl", "-sS", "-o", "/dev/null", "-w", "%{time_total}", "-H", auth, "-H", "Expect:",
                               "-F", "MurvaneJsonBody=<" + json.toStdString() + ";type=application/json",
                               "-F", "MurvaneMicAudio=@" + mic.toStdString() + ";type=audio/m4a;filename=microphone.m4a",
                               "-F", "MurvaneDeviceAudio=@" + system.toStdString() + ";type=audio/m4a;filename=loopback.m4a",
                               curlLink.toString().toStdString()},
                              curl, output)) {
            std::fprintf(stderr, "curl (chunk) failed: %s\n", output.c_str());
            status = 1;
            break;
        }
        curl.seconds = std::atof(output.c_str());
        // Kept apart because the time of the full audio is added to curl.seconds further down.
        const double curlChunk = curl.seconds;
        // The -T option makes curl send a PUT. This is a second curl process, so it opens a new
        // connection within its measured time, whereas our child can reuse what its warm-up has
        // set up.
        if (!bench::runClient({"curl", "-sS", "-o", "/dev/null", "-w", "%{time_total}", "-H", auth, "-H", "Expect:",
                               "-H", "Content-Type: audio/mp4", "-T", full.toStdString(),
                               curlLink.toString().toStdString() + "?duration=" + std::to_string(int(minutes * 60))},
                              curl, output)) {
            std::fprintf(stderr, "curl (full audio) failed: %s\n", output.c_str());
            status = 1;
            break;
        }
        curl.seconds += std::atof(output.c_str());

        bench::Sample ours;
        const QString ourRecording = newRecording();
        const QString warmUpRecording = newRecording();
        // The order must match the positions stopBenchRunOne reads, from the API address at 2 to
        // the warm-up recording at 8. All are plain strings, so the compiler would not notice two
        // that were swapped.
        if (!bench::runClient({self, "--one", api.toString().toStdString(), token.toStdString(),
                               ourRecording.toStdString(), mic.toStdString(), system.toStdString(), full.toStdString(),
                               warmUpRecording.toStdString()},
                              ours, output)) {
            std::fprintf(stderr, "our uploads failed: %s\n", output.c_str());
            status = 1;
            break;
        }
        const double growth = bench::takeOurReport(output, ours);
        double ourChunk = 0;
        // The starred conversions skip total, baseline and CPU without storing them, which leaves
        // the chunk's seconds as the only value read. It stays 0 if the line is shorter.
        std::sscanf(output.c_str(), "%*f %*d %*f %lf", &ourChunk);
        curlSeconds.push_back(curl.seconds);
        ourSeconds.push_back(ours.seconds);
        curlPeak.push_back(curl.peakMiB);
        ourPeak.push_back(ours.peakMiB);
        ourGrowth.push_back(growth);
        curlChunks.push_back(curlChunk);
        ourChunks.push_back(ourChunk);
        std::printf("%-4d %10.3f %8.3f %14.1f %10.3f %8.3f %14.1f %16.1f %4d/%-4d\n", run, curl.seconds, curlChunk,
                    curl.peakMiB, ours.seconds, ourChunk, ours.peakMiB, growth, curl.samples, ours.samples);
    }
    // Failed clients leave the loop with a status instead of returning, so they also reach this
    // orderly shutdown. If the backend has not ended after 30 s, the QProcess destructor kills it.
    backend.terminate();
    backend.waitForFinished(30000);
    if (status != 0)
        return status;
    // The ratio of the two medians, not the median of the ratios of each run, so one slow run out
    // of five does not decide it. With curl at 0.20 s, ours may take up to 0.26 s.
    const double ratio = bench::median(ourSeconds) / bench::median(curlSeconds);
    std::printf("%-4s %10.3f %8.3f %14.1f %10.3f %8.3f %14.1f %16.1f\n", "med", bench::median(curlSeconds),
                bench::median(curlChunks), bench::median(curlPeak), bench::median(ourSeconds), bench::median(ourChunks),
                bench::median(ourPeak), bench::median(ourGrowth));
    std::printf("stop to all uploads finished, ours/curl (medians): %.2f (goal <= 1.30)\n", ratio);
    bench::verdict(ratio <= 1.30, "recording stop to all uploads finished at most 1.3x curl", "ours %.3f s, curl %.3f s",
                   bench::median(ourSeconds), bench::median(curlSeconds));
    // Runs after the backend has stopped, so its work does not disturb the tick figures. The 50
    // ticks stand for 250 s of recording.
    stopBenchTickCost(50);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Nine entries are the program, the switch and seven values, so every position up to 8 exists.
    // With fewer, --one is read as the number of minutes, becomes 0 and leads to the usage
    // message.
    if (args.size() >= 9 && args.at(1) == QLatin1String("--one"))
        return stopBenchRunOne(args);
    const double minutes = args.size() >= 2 ? args.at(1).toDouble() : bench::shortOr(30.0, 10.0);
    const int runs = args.size() >= 3 ? args.at(2).toInt() : bench::shortOr(5, 3);
    // Written as a negation so that a NaN is refused too. Text that is not a number converts to 0
    // and is refused as well.
    if (!(minutes >= 1) || runs <= 0) {
        std::fprintf(stderr, "usage: bench_recording_stop [minutes [runs]]\n");
        return 2;
    }
    return stopBenchCompare(app.applicationFilePath().toStdString(), minutes, runs);
}
