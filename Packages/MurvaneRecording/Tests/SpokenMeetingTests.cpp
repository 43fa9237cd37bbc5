// A spoken meeting from the microphone to the backend: speech is fed into a sound server of its own
// as its default microphone, recorded in chunks, recognised on the device and uploaded with the
// chunks whose transcripts carry the spoken words.
#include "MurvaneTestSupport/HangGuard.h"
#include "ClientUploader.h"
#include "RecordingTestSupport.h"

#include "MurvaneTestSupport/DownloadedWhisperModel.h"
#include "MurvaneTestSupport/SpeechFixtures.h"
#include "MurvaneTranscription/SystemSpeechProvider.h"
#include "MurvaneTranscription/TranscriberManager.h"
#include "MurvaneTranscription/WhisperProvider.h"

#include <MurvaneTestSupport/HttpServer.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <fcntl.h>
#include <unistd.h>

namespace murvane::test {
namespace {

const char *const kSpokenDirVariable = "MURVANE_SPOKEN_MEETING_DIR";
// "whisper": the child records with the downloaded whisper-tiny, not the grammar of pocketsphinx.
const char *const kSpokenEngineVariable = "MURVANE_SPOKEN_MEETING_ENGINE";
// How long the child records once the speech starts, in milliseconds.
const char *const kSpokenLengthVariable = "MURVANE_SPOKEN_MEETING_MS";
// "whisper-seams": whisper-tiny hears a longer speech in chunks of a few seconds, every cut inside it.
const QString kSeamsEngine = QStringLiteral("whisper-seams");
const QString kSeamsSpeech = QStringLiteral(
        "Good morning everyone, and thank you for joining the weekly planning meeting. The first item on the "
        "agenda is the plan for the next quarter. We need to decide how much money we can spend on new "
        "equipment. The engineering team will start working on that feature next week.");
const QString kSentence = QStringLiteral("next item on the agenda");
// Whisper hears open speech, not a grammar: a whole sentence, in one chunk.
const QString kWhisperSentence
        = QStringLiteral("Good morning everyone. Let us review the budget for the new project today.");
const QString kGrammar = QStringLiteral("(start the meeting | next item on the agenda | thank you everyone)");

// The words of every on-device transcript segment the backend received, chunk by chunk.
QStringList uploadedTranscripts(const HttpServer &server)
{
    QStringList texts;
    for (const HttpRequest &request : server.requests()) {
        if (request.method != "POST" || request.path != QStringLiteral("/upload/media"))
            continue;
        const QJsonObject body = QJsonDocument::fromJson(multipartParts(request).value("MurvaneJsonBody")).object();
        QStringList words;
        for (const QJsonValue &segment : body.value("ondeviceTranscript").toObject().value("segments").toArray())
            words << segment.toObject().value("text").toString();
        texts << words.join(u' ');
    }
    return texts;
}

// Tells when the on-device recognizer runs: it may still be loading its model when the recording
// starts, and what is spoken before that is not transcribed.
class SpokenMeetingDelegate final : public FakeDelegate
{
public:
    std::atomic<bool> transcribing{false};
    void sessionDidStartTranscription(RecordingSession &, const std::optional<QString> &engine) override
    {
        if (engine)
            transcribing = true;
    }
};

// Runs only inside the child process of the test below, whose sound server it records from.
TEST(SpokenMeetingChild, recordsTranscribesAndUploads)
{
    const QString dir = qEnvironmentVariable(kSpokenDirVariable);
    if (dir.isEmpty())
        GTEST_SKIP() << "runs inside the spoken meeting test only";
    LoopbackBackend backend(QStringLiteral("rec-spoken"));
    HttpServer &server = backend.server;

    const QString engine = qEnvironmentVariable(kSpokenEngineVariable);
    const bool seams = engine == kSeamsEngine;
    const bool whisper = seams || engine == QLatin1String("whisper");
    GrammarModel grammar(kGrammar);
    Speech::PocketSphinxAssetInventory inventory({grammar.root()});
    std::unique_ptr<DownloadedWhisperTiny> model;
    std::shared_ptr<TranscriberManager> manager;
    if (whisper) {
        // As the application has it after a download in Settings: the model loaded at launch, and
        // the engines of the Whisper choice behind it.
        model = std::make_unique<DownloadedWhisperTiny>();
        ASSERT_TRUE(model->load());
        TranscriberManager::ProviderFactories factories;
        factories.whisper = [&] { return std::make_shared<WhisperProvider>(model->manager()); };
        factories.systemSpeech = [&] { return std::make_shared<SystemSpeechProvider>(inventory); };
        manager = TranscriberManager::withDefaultProviders(TranscriptionProviderOption::whisper, factories);
    } else {
        manager = TranscriberManager::create(TranscriptionProviderOption::auto_);
        manager->registerProvider(std::make_shared<SystemSpeechProvider>(inventory), TranscriptionTier::system);
    }

    auto delegate = std::make_shared<SpokenMeetingDelegate>();
    RecordingSession::Options options;
    options.delegate = delegate;
    options.uploader = std::make_shared<ClientUploader>();
    options.transcriberManager = manager;
    options.config.chunkDuration = seams ? 6 : whisper ? 20 : 5;
    options.config.transcriptionLanguage = QStringLiteral("en");
    options.config.micVoiceProcessing = false;
    auto session = RecordingSession::create(std::move(options));
    session->startRecording();
    ASSERT_TRUE(waitFor([&] { return delegate->count("started") == 1 || !delegate->errors.isEmpty(); }, 30000));
    ASSERT_TRUE(delegate->errors.isEmpty()) << "capture failed to start";
    ASSERT_TRUE(waitFor([&] { return delegate->transcribing.load(); }, kHangGuardMs)) << "transcription never started";
    {
        // Tells the parent to start speaking.
        QFile started(QDir(dir).filePath(QStringLiteral("started")));
        ASSERT_TRUE(started.open(QIODevice::WriteOnly));
    }
    test::spinFor(qEnvironmentVariableIntValue(kSpokenLengthVariable));
    session->stopRecording();
    ASSERT_TRUE(waitFor([&] { return delegate->count("finished rec-spoken") == 1; }, 120000))
            << delegate->events.join(", ").toStdString();

    const QStringList transcripts = uploadedTranscripts(server);
    if (whisper) {
        // Whisper's words, named as Whisper's to the backend, dated inside their chunk (chunks
        // follow each other on the recording's timeline, each as long as its duration).
        QMap<int, QJsonObject> chunks;
        for (const HttpRequest &request : server.requests()) {
            if (request.method != "POST" || request.path != QStringLiteral("/upload/media"))
                continue;
            const QJsonObject body
                    = QJsonDocument::fromJson(multipartParts(request).value("MurvaneJsonBody")).object();
            chunks.insert(body.value("index").toInt(), body);
        }
        if (seams) {
            // Every word spoken reaches a chunk, once: a word a cut goes through goes up with one of
            // the two chunks, and what a chunk did not hear before its cut the next one hears.
            QStringList heard;
            for (const QJsonObject &body : chunks)
                for (const QJsonValue &segment : body.value("ondeviceTranscript").toObject().value("segments").toArray())
                    heard << segment.toObject().value("text").toString();
            EXPECT_GE(chunks.size(), 3) << "the speech spans several chunks";
            // The same speech heard whole, as an import hears it: what the model mishears there is
            // not the cuts' doing.
            WhisperProvider whole(model->manager());
            runTask(whole.start(QStringLiteral("en")));
            auto file = whole.transcribeAudioFile(QDir(dir).filePath(QStringLiteral("speech.wav")),
                                                  AudioChannel::microphone, 0);
            QStringList heardWhole;
            for (const TranscriptSegment &segment : runTask(std::move(file), std::chrono::minutes(5)))
                heardWhole << segment.text;
            const QStringList spoken = words(kSeamsSpeech), chunked = words(heard.join(u' '));
            const std::string shown = transcripts.join(" | ").toStdString() + " (whole: "
                    + heardWhole.join(u' ').toStdString() + ")";
            // As many words as were spoken (none lost at a cut, none taken twice), each in its place:
            // tiny mishears some words of chunks this short from run to run ("item" as "title",
            // "quarter" as "water"), which the whole file hears right, but none is heard twice.
            EXPECT_LE(std::abs(chunked.size() - spoken.size()), 1) << shown;
            EXPECT_LE(wordErrors(spoken, chunked), spoken.size() / 6) << shown;
            EXPECT_LE(wordErrors(words(heardWhole.join(u' ')), chunked), spoken.size() / 6) << shown;
            for (const QString &word : {QStringLiteral("meeting"), QStringLiteral("agenda"), QStringLiteral("quarter"),
                                        QStringLiteral("equipment"), QStringLiteral("engineering"),
                                        QStringLiteral("feature"), QStringLiteral("week")})
                EXPECT_LE(chunked.count(word), 1) << word.toStdString() << ": " << shown;
            return;
        }
        int heardIn = 0;
        double start = 0;
        for (const QJsonObject &body : chunks) {
            const double end = start + body.value("duration").toDouble();
            const auto next = qScopeGuard([&] { start = end; });
            const QJsonObject transcript = body.value("ondeviceTranscript").toObject();
            const QJsonArray segments = transcript.value("segments").toArray();
            if (segments.isEmpty())
                continue;
            EXPECT_EQ(transcript.value("engine").toString(), QStringLiteral("whisper_tiny"));
            QStringList texts;
            for (const QJsonValue &value : segments) {
                const QJsonObject segment = value.toObject();
                const std::string text = segment.value("text").toString().toStdString();
                EXPECT_GE(segment.value("startTime").toDouble(), start - 0.05) << text;
                EXPECT_LE(segment.value("endTime").toDouble(), end + 0.05) << text;
                texts << segment.value("text").toString();
            }
            // The smallest model mishears a word or two of captured speech from run to run (the
            // capture's start moves the window by some milliseconds): a third of the 14 words may
            // be wrong, far below what a grammar-free pocketsphinx gets wrong of it.
            const QStringList reference = words(kWhisperSentence);
            if (wordErrors(reference, words(texts.join(u' '))) <= reference.size() / 3)
                ++heardIn;
        }
        EXPECT_EQ(heardIn, 1) << transcripts.join(" | ").toStdString();
        return;
    }
    ASSERT_GE(transcripts.size(), 2);
    // Spoken a second after transcription started: one chunk carries the whole sentence, no chunk
    // hears it twice and no other chunk hears anything.
    EXPECT_EQ(transcripts.join(u' ').count(kSentence), 1) << transcripts.join(" | ").toStdString();
    for (const QString &transcript : transcripts)
        EXPECT_TRUE(transcript.isEmpty() || transcript == kSentence) << transcripts.join(" | ").toStdString();
}

// Feeds 16 kHz mono samples into the sound server's pipe source in real time; silence when the
// script has run out, since a pipe source without data stops the clock of everything reading it.
class RealTimeFeeder
{
public:
    RealTimeFeeder(const QString &fifo, QByteArray samples)
        : m_samples(std::move(samples))
    {
        m_fd = ::open(fifo.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
    }
    ~RealTimeFeeder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }
    void speakNow() { m_speaking = true; }
    // Writes what the elapsed time calls for.
    void pump()
    {
        if (!m_clock.isValid())
            m_clock.start();
        const qint64 due = m_clock.elapsed() * 32; // bytes: 16,000 samples of 2 bytes a second
        while (m_written < due) {
            char block[640];
            std::memset(block, 0, sizeof block);
            const qsizetype size = std::min<qint64>(sizeof block, due - m_written);
            if (m_speaking && m_offset < m_samples.size()) {
                const qsizetype take = std::min(size, m_samples.size() - m_offset);
                std::memcpy(block, m_samples.constData() + m_offset, size_t(take));
                m_offset += take;
            }
            const ssize_t written = ::write(m_fd, block, size_t(size));
            if (written <= 0)
                return; // the pipe is full: the server is behind, try again later
            m_written += written;
        }
    }

private:
    QByteArray m_samples;
    int m_fd = -1;
    QElapsedTimer m_clock;
    qint64 m_written = 0;
    qsizetype m_offset = 0;
    bool m_speaking = false;
};

// Speaks the sentence into a sound server of its own while a child process records it with
// `engine` (empty: pocketsphinx under a grammar).
void recordTheSpokenSentence(const QString &engine);

TEST(SpokenMeetingTest, wordsSpokenIntoTheMicrophoneReachTheBackendInOneChunksTranscript)
{
    recordTheSpokenSentence(QString());
}

TEST(RealWhisperSpokenMeeting, wordsSpokenIntoTheMicrophoneReachTheBackendAsWhisperTinyHeardThem)
{
    MURVANE_REQUIRE_DOWNLOADED_WHISPER_TINY();
    recordTheSpokenSentence(QStringLiteral("whisper"));
}

// Four sentences recorded in chunks of about six seconds: every cut falls inside the speech, most
// inside a sentence, and the chunks' transcripts joined are the words spoken, each once.
TEST(RealWhisperSpokenMeeting, everyWordSpokenAcrossManyChunkCutsReachesOneChunk)
{
    MURVANE_REQUIRE_DOWNLOADED_WHISPER_TINY();
    recordTheSpokenSentence(kSeamsEngine);
}

void recordTheSpokenSentence(const QString &engine)
{
    if (!qEnvironmentVariableIsEmpty(kSpokenDirVariable))
        GTEST_SKIP();
    for (const char *tool : {"pulseaudio", "pactl", "espeak-ng", "ffmpeg"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << "needs " << tool;
    }
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("speech.wav"));
    const QString raw = dir.filePath(QStringLiteral("speech.raw"));
    ASSERT_TRUE(synthesize(engine == kSeamsEngine               ? kSeamsSpeech
                           : engine == QLatin1String("whisper") ? kWhisperSentence
                                                                : kSentence,
                           wav));
    ASSERT_TRUE(ffmpeg({"-i", wav, "-af", "adelay=1000", "-ar", "16000", "-ac", "1", "-f", "s16le", raw}));
    QFile speech(raw);
    ASSERT_TRUE(speech.open(QIODevice::ReadOnly));

    // A sound server of this test's own: a pipe source is the default microphone.
    const QString socket = dir.filePath(QStringLiteral("pulse.sock"));
    const QString fifo = dir.filePath(QStringLiteral("speech.fifo"));
    QDir(dir.path()).mkdir(QStringLiteral("run"));
    QFile::setPermissions(dir.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment serverEnvironment = QProcessEnvironment::systemEnvironment();
    serverEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
    serverEnvironment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir.filePath(QStringLiteral("run/pulse")));
    serverEnvironment.insert(QStringLiteral("HOME"), dir.path());
    QProcess pulse;
    pulse.setProcessEnvironment(serverEnvironment);
    pulse.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    pulse.start(QStringLiteral("pulseaudio"),
                {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--log-target=stderr", "--log-level=error",
                 "-L", "module-pipe-source source_name=spoken_microphone file=" + fifo + " format=s16le rate=16000 channels=1",
                 "-L", "module-null-sink sink_name=spoken_speakers",
                 "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket});
    ASSERT_TRUE(test::waitForStarted(pulse));
    const auto stopServer = qScopeGuard([&] {
        pulse.terminate();
        pulse.waitForFinished(5000);
    });
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(socket) && QFileInfo::exists(fifo); }, 10000));
    const QString server = QStringLiteral("unix:") + socket;
    ASSERT_EQ(test::runProgram(QStringLiteral("pactl"), {"-s", server, "set-default-source", "spoken_microphone"}), 0);
    RealTimeFeeder feeder(fifo, speech.readAll());
    ASSERT_TRUE(feeder.isOpen());

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kSpokenDirVariable), dir.path());
    environment.insert(QStringLiteral("PULSE_SERVER"), server);
    environment.insert(QString::fromLatin1(kSpokenEngineVariable), engine);
    // The speech (a second of silence before it, 16-bit samples at 16 kHz) and three seconds more.
    environment.insert(QString::fromLatin1(kSpokenLengthVariable),
                       QString::number(engine == kSeamsEngine ? speech.size() / 32 + 3000 : 9000));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SpokenMeetingChild.*")});
    ASSERT_TRUE(test::waitForStarted(child));
    const bool finished = waitFor([&] {
        feeder.pump();
        if (QFileInfo::exists(dir.filePath(QStringLiteral("started"))))
            feeder.speakNow();
        return child.state() == QProcess::NotRunning;
    }, 180000);
    if (!finished) {
        child.kill();
        test::waitForFinished(child);
    }
    ASSERT_TRUE(finished) << "the recording child did not finish";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << "the recording child failed (its output is above)";
}

} // namespace
} // namespace murvane::test
