// The whole road with real parts: capture from the private sound server, real AAC chunks, the
// backend client against the loopback server; and a recording killed in the middle of a chunk.
#include "MurvaneTestSupport/HangGuard.h"
#include "ClientUploader.h"
#include "RecordingTestSupport.h"

#include <MurvaneTestSupport/AudioFiles.h>
#include <MurvaneTestSupport/HttpServer.h>
#include <MurvaneTestSupport/LogCapture.h>
#include <MurvanePlatform/NotificationCenter/NotificationCenter.h>
#include <MurvaneRecording/RecordingDirectories.h>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <thread>
#include <vector>
#include <sys/types.h>

namespace murvane::test {
namespace {

// A session with the backend client's uploader, recording from the private sound server.
std::shared_ptr<RecordingSession> startCapturingSession(const std::shared_ptr<FakeDelegate> &delegate,
                                                        double chunkDuration)
{
    RecordingSession::Options options;
    options.delegate = delegate;
    options.uploader = std::make_shared<ClientUploader>();
    options.config.chunkDuration = chunkDuration;
    options.config.micVoiceProcessing = false;
    options.config.microphoneDeviceName = QStringLiteral("Test microphone");
    auto session = RecordingSession::create(std::move(options));
    session->startRecording();
    return session;
}

// Busy threads on every core for the life of the object: the machine under load, as in CI.
class CpuHog
{
public:
    CpuHog()
    {
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i) {
            m_threads.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
        }
    }
    ~CpuHog()
    {
        m_stop = true;
        for (std::thread &thread : m_threads)
            thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// The longer of a chunk's audio parts, in seconds; -1 when a part does not decode.
double longestPart(const QMap<QString, QByteArray> &parts)
{
    double longest = 0;
    for (const char *name : {"MurvaneMicAudio", "MurvaneDeviceAudio"}) {
        if (!parts.contains(name))
            continue;
        QTemporaryDir dir;
        QFile file(dir.filePath("part.m4a"));
        if (!file.open(QIODevice::WriteOnly))
            return -1;
        file.write(parts.value(name));
        file.close();
        const DecodedAudio decoded = decodeAudioFile(file.fileName());
        if (!decoded.ok())
            return -1;
        longest = std::max(longest, decoded.seconds());
    }
    return longest;
}

TEST(RealCaptureTest, everyChunkAndTheFullFileReachTheBackendInOrder)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the private sound server of scripts/run-tests";
    LoopbackBackend backend(QStringLiteral("rec-e2e"));
    HttpServer &server = backend.server;

    auto delegate = std::make_shared<FakeDelegate>();
    auto session = startCapturingSession(delegate, 2);
    // Every core busy: the stated lengths must still be the audio's own.
    CpuHog hog;
    ASSERT_TRUE(waitFor([&] { return delegate->count("started") == 1 || !delegate->errors.isEmpty(); }, 15000));
    ASSERT_TRUE(delegate->errors.isEmpty()) << "capture failed to start";
    QElapsedTimer recording;
    recording.start();
    test::spinFor(5500);
    session->stopRecording();
    ASSERT_TRUE(waitFor([&] { return delegate->count("finished rec-e2e") == 1; }, 60000)) << delegate->events.join(", ").toStdString();

    const QList<HttpRequest> requests = server.requests();
    ASSERT_GE(requests.size(), 4);
    EXPECT_EQ(requests.first().method, QByteArray("POST"));
    EXPECT_EQ(requests.first().path, QStringLiteral("/api/recording/new"));
    QList<HttpRequest> chunks;
    for (const HttpRequest &request : requests) {
        if (request.method == "POST" && request.path == QStringLiteral("/upload/media"))
            chunks.append(request);
    }
    ASSERT_GE(chunks.size(), 2);
    double covered = 0;
    for (int i = 0; i < chunks.size(); ++i) {
        const QMap<QString, QByteArray> parts = multipartParts(chunks[i]);
        const QJsonObject json = QJsonDocument::fromJson(parts.value("MurvaneJsonBody")).object();
        EXPECT_EQ(json.value("index").toInt(-1), i);
        EXPECT_EQ(json.value("isLast").toBool(), i == chunks.size() - 1);
        // The first chunk starts with the first audio and the last ends at stop: on a loaded
        // machine either may hold little. A chunk between two cuts holds about their interval.
        const bool between = i > 0 && i < chunks.size() - 1;
        EXPECT_GT(json.value("chunkDuration").toDouble(), between ? 0.5 : 0.0) << i;
        EXPECT_GE(json.value("duration").toDouble(), covered);
        covered = json.value("duration").toDouble();
        EXPECT_EQ(json.value("device").toString(), QStringLiteral("Test microphone"));
        EXPECT_TRUE(parts.contains("MurvaneMicAudio")) << i;
        // System audio joins once its capture runs, so the first chunk may have none.
        EXPECT_TRUE(i == 0 || parts.contains("MurvaneDeviceAudio")) << i;
        // Each part is a real AAC file of the chunk's length.
        QTemporaryDir dir;
        QFile file(dir.filePath("mic.m4a"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(parts.value("MurvaneMicAudio"));
        file.close();
        const DecodedAudio decoded = decodeAudioFile(file.fileName());
        ASSERT_TRUE(decoded.ok()) << decoded.error.toStdString();
        // The stated length is what the audio holds, to the encoder frame (the backend lines
        // transcripts up by it), however late a loaded machine made the cut.
        EXPECT_NEAR(longestPart(parts), json.value("chunkDuration").toDouble(), kOneEncoderFrame) << i;
    }
    EXPECT_NEAR(covered, recording.elapsed() / 1000.0, 1.5);
    const HttpRequest &media = requests.last();
    EXPECT_EQ(media.method, QByteArray("PUT"));
    EXPECT_EQ(media.path, QStringLiteral("/upload/media"));
    EXPECT_TRUE(media.query.hasQueryItem(QStringLiteral("duration")));
    EXPECT_GT(media.body.size(), 1000);
    EXPECT_EQ(delegate->count("media done rec-e2e"), 1);
    EXPECT_EQ(delegate->pendingUploads.size(), 1);
    EXPECT_GT(delegate->pendingUploads.value(0).duration, 3);
    // The folder now carries the recording's id and holds the full-session file only.
    const QString folder = QFileInfo(delegate->pendingUploads.value(0).audioFilePath).dir().absolutePath();
    const QString finalFolder = QFileInfo(folder).dir().filePath(QStringLiteral("rec-e2e"));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(QDir(finalFolder).entryList(QDir::Files).filter(QStringLiteral("full_")).size(), 1);
    EXPECT_TRUE(QDir(finalFolder).entryList(QDir::Files).filter(QStringLiteral("mic_")).isEmpty());
}

TEST(RealCaptureTest, afterCancelTheFinalChunkAndTheFullAudioStayHere)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the private sound server of scripts/run-tests";
    LogCapture log;
    LoopbackBackend backend(QStringLiteral("rec-cancel"));
    HttpServer &server = backend.server;
    auto delegate = std::make_shared<FakeDelegate>();
    auto session = startCapturingSession(delegate, 1);
    ASSERT_TRUE(waitFor([&] { return delegate->count("started") == 1 || !delegate->errors.isEmpty(); }, 15000));
    ASSERT_TRUE(delegate->errors.isEmpty()) << "capture failed to start";

    // Cancel between two chunks: chunk 0 is up and nothing is queued or running.
    const auto chunkUploads = [&] {
        int count = 0;
        for (const HttpRequest &request : server.requests())
            count += request.method == "POST" && request.path == QStringLiteral("/upload/media");
        return count;
    };
    ASSERT_TRUE(waitFor([&] { return chunkUploads() >= 1 && !session->hasPendingOperations(); }, 30000));
    session->cancel();
    const qsizetype before = server.requests().size();

    // The stop that cancel makes hands over the final chunk; it must go nowhere.
    const auto arrivedAfterCancel = [&] {
        for (const QString &text : log.texts())
            if (text.contains(QLatin1String("after the session was cancelled")))
                return true;
        return false;
    };
    EXPECT_TRUE(waitFor([&] { return arrivedAfterCancel() || server.requests().size() > before; }, 30000))
            << log.texts().join("\n").toStdString();
    // Let anything that was wrongly queued run its course.
    waitFor([&] { return !session->hasPendingOperations(); }, 10000);
    QCoreApplication::processEvents();
    QStringList late;
    for (const HttpRequest &request : server.requests().mid(before))
        late.append(QString::fromLatin1(request.method) + u' ' + request.path);
    EXPECT_TRUE(late.isEmpty()) << late.join(", ").toStdString();
    EXPECT_EQ(session->pendingOperationCount(), 0);
    for (const QString &event : delegate->events) {
        EXPECT_FALSE(event.startsWith("finished")) << event.toStdString();
        EXPECT_FALSE(event.startsWith("pending")) << event.toStdString();
    }
}

// The microphone the recording records from is the only device whose change switches it or cuts its
// chunk: a sound on the speakers, another program recording the microphone and a device announcement
// that leaves the default input as it was do neither; a new default microphone does both.
TEST(RealCaptureTest, onlyAChangeOfTheMicrophoneInUseSwitchesOrCutsTheChunk)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the private sound server of scripts/run-tests";
    LogCapture log;
    LoopbackBackend backend(QStringLiteral("rec-devices"));
    // The application turns the sound server's device announcements into "audioInputChanged".
    AudioSystem &system = AudioSystem::shared();
    QObject announcements;
    const auto post = [] { NotificationCenter::defaultCenter().post(RecordingDirectories::audioInputChanged); };
    QObject::connect(&system, &AudioSystem::devicesChanged, &announcements, post, Qt::QueuedConnection);
    QObject::connect(&system, &AudioSystem::defaultInputChanged, &announcements, post, Qt::QueuedConnection);
    auto delegate = std::make_shared<FakeDelegate>();
    auto session = startCapturingSession(delegate, 300);
    ASSERT_TRUE(waitFor([&] { return delegate->count("started") == 1 || !delegate->errors.isEmpty(); }, 15000));
    ASSERT_TRUE(delegate->errors.isEmpty()) << "capture failed to start";
    std::shared_ptr<AudioCapturer> capturer = session->audioCapturer();
    ASSERT_TRUE(capturer);
    // Changes in the first seconds of a recording are not looked at.
    const QDateTime started = *session->startRecordingTime();
    ASSERT_TRUE(waitFor([&] { return started.msecsTo(QDateTime::currentDateTimeUtc()) > 5200; }, 15000));
    const auto messages = [&] {
        QStringList first;
        for (const QString &text : log.texts())
            first << text.section(QLatin1Char('\n'), 0, 0);
        return first;
    };

    OtherProgramsOnTheDevices others;
    ASSERT_TRUE(others.started());
    ASSERT_TRUE(others.finish());
    // An announcement that changed nothing of the microphone's, as a volume or a port moved may send.
    NotificationCenter::defaultCenter().post(RecordingDirectories::audioInputChanged);
    ASSERT_TRUE(waitFor([&] { return !messages().filter(QStringLiteral("Audio device unchanged — keeping Microphone")).isEmpty(); }))
        << messages().join("\n").toStdString();
    EXPECT_EQ(capturer->chunkIndex(), 0);
    EXPECT_TRUE(messages().filter(QStringLiteral("Audio device has changed")).isEmpty()) << messages().join("\n").toStdString();

    // A headset becomes the default input: the recording moves to it, in a chunk of its own.
    const auto headset = pactl({"load-module", "module-null-source", "source_name=murvane_headset", "description=Headset"});
    ASSERT_TRUE(headset.has_value());
    const bool moved = pactl({"set-default-source", "murvane_headset"}).has_value()
                       && waitFor([&] { return capturer->chunkIndex() == 1; }, 15000);
    session->stopRecording();
    pactl({"set-default-source", "murvane_microphone"});
    const bool finished = waitFor([&] { return delegate->count("finished rec-devices") == 1; }, 60000);
    pactl({"unload-module", headset->trimmed()});
    EXPECT_TRUE(moved) << messages().join("\n").toStdString();
    EXPECT_EQ(messages().filter(QStringLiteral("Audio device has changed")).size(), 1) << messages().join("\n").toStdString();
    EXPECT_TRUE(finished) << delegate->events.join(", ").toStdString();
}

// An uploader that never answers: the network is gone.
class SilentUploader final : public RecordingUploader
{
public:
    void createRecording(const QString &, const std::optional<QByteArray> &, ClientTranscriptionEngine, const QString &,
                         Completion<ServerRecordingResult>) override
    {
    }
    void uploadChunk(const ChunkUploadRequest &, Completion<ServerRecordingResult>) override {}
    void uploadMedia(const QUrl &, const QString &, double, const QString &, Completion<ServerRecordingResult>) override {}
    void uploadFullAudioDirect(const QUrl &, const QString &, const QString &, Completion<void>) override {}
    void confirmFullAudioUpload(const QString &, double, ConfirmCompletion) override {}
};

const char *const kCrashDirVariable = "MURVANE_RECORDING_CRASH_DIR";

// Runs only inside the child process of the crash test: records until it is killed.
TEST(CrashChild, recordsUntilKilled)
{
    const QString out = qEnvironmentVariable(kCrashDirVariable);
    if (out.isEmpty())
        GTEST_SKIP() << "runs inside the crash test only";
    RecordingSession::Options options;
    options.uploader = std::make_shared<SilentUploader>();
    options.config.chunkDuration = 1;
    options.config.micVoiceProcessing = false;
    auto session = RecordingSession::create(std::move(options));
    {
        QFile file(QDir(out).filePath(QStringLiteral("folder.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(session->currentRecordingDirectory().toUtf8());
    }
    session->startRecording();
    test::spinFor(60000);
    FAIL() << "the parent did not kill the child";
}

TEST(CrashTest, killedMidChunkKeepsEveryFinishedChunkItsRecordAndTheFullFile)
{
    if (!qEnvironmentVariableIsEmpty(kCrashDirVariable))
        GTEST_SKIP();
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the private sound server of scripts/run-tests";
    QTemporaryDir out;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kCrashDirVariable), out.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=CrashChild.*")});
    ASSERT_TRUE(test::waitForStarted(child));
    QString folder;
    const bool recorded = waitFor([&] {
        QFile file(QDir(out.path()).filePath(QStringLiteral("folder.txt")));
        if (folder.isEmpty() && file.open(QIODevice::ReadOnly))
            folder = QString::fromUtf8(file.readAll());
        // Past the full-session file's first fragment (10 s).
        return !folder.isEmpty() && QFileInfo::exists(QDir(folder).filePath(QStringLiteral("chunk_11.json")));
    }, 45000);
    QThread::msleep(400); // in the middle of the next chunk
    ::kill(pid_t(child.processId()), SIGKILL);
    test::waitForFinished(child);
    ASSERT_TRUE(recorded) << "the child never got that far";

    const QDir dir(folder);
    const QStringList records = dir.entryList({QStringLiteral("chunk_*.json")}, QDir::Files);
    ASSERT_GE(records.size(), 12);
    for (const QString &name : records) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
        ASSERT_FALSE(record.isEmpty()) << name.toStdString();
        const int index = record.value("index").toInt(-1);
        EXPECT_EQ(name, QStringLiteral("chunk_%1.json").arg(index));
        // System audio joins once its capture runs, so the first chunk may have none.
        ASSERT_TRUE(record.contains("microphone") && (index == 0 || record.contains("loopback"))) << name.toStdString();
        double longest = 0;
        for (const char *key : {"microphone", "loopback"}) {
            const QString audio = record.value(QLatin1String(key)).toString();
            if (audio.isEmpty())
                continue;
            const DecodedAudio decoded = decodeAudioFile(dir.filePath(audio));
            ASSERT_TRUE(decoded.ok()) << audio.toStdString() << ": " << decoded.error.toStdString();
            longest = std::max(longest, decoded.seconds());
        }
        // The record states the length its audio holds (the longer part; system audio may join
        // part-way).
        EXPECT_NEAR(longest, record.value("duration").toDouble(), kOneEncoderFrame) << name.toStdString();
    }
    const QStringList full = dir.entryList({QStringLiteral("full_*")}, QDir::Files);
    ASSERT_EQ(full.size(), 1);
    const DecodedAudio decoded = decodeAudioFile(dir.filePath(full.first()));
    ASSERT_TRUE(decoded.ok()) << decoded.error.toStdString() << " (" << QFileInfo(dir.filePath(full.first())).size()
                              << " bytes; " << dir.entryList(QDir::Files).join(", ").toStdString() << ")";
    EXPECT_GE(decoded.seconds(), 9.5);
}

} // namespace
} // namespace murvane::test
