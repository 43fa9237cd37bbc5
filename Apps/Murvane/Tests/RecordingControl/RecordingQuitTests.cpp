// A quit during a recording, on the private sound server against the development backend: the
// quit sends what was recorded although this computer's transcription of it would take far
// longer than the quit's seconds; and what a quit could not send (the backend away) reaches the
// backend at the next start, though the backend now listens on another port than the one its
// stored upload links name.
#include "../Support/DevBackendProcess.h"
#include "KeptAudioRecordings.h"

#include "MurvaneRecording/RecordingDirectories.h"
#include "MurvaneRecording/UploadRecords.h"
#include "MurvaneTestSupport/FileHeardProvider.h"
#include "MurvaneTranscription/TranscriberManager.h"

#include <QDir>
#include <QCoroTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>

using namespace murvane;
using namespace murvane::test;

namespace {

// A transcriber that hears nothing until it is cancelled: a chunk's transcription outlasts any quit.
class EndlessTranscription final : public TranscriptionProvider
{
public:
    bool isAvailable() const override { return true; }
    bool isWarmingUp() const override { return false; }
    QString displayName() const override { return QStringLiteral("Endless"); }
    std::optional<QString> engineIdentifier() const override { return QStringLiteral("whisper"); }
    bool requiresExplicitLanguage() const override { return false; }
    bool supportsLanguage(const QString &) const override { return true; }
    QCoro::Task<void> start(std::optional<QString> language) override
    {
        Q_UNUSED(language);
        co_return;
    }
    QCoro::Task<void> stop() override { co_return; }
    QCoro::Task<QList<TranscriptSegment>> transcribeAudioFile(QString path, AudioChannel channel, double start,
                                                              ProgressCallback progress,
                                                              CancellationFlag cancellation) override
    {
        Q_UNUSED(path);
        Q_UNUSED(channel);
        Q_UNUSED(start);
        Q_UNUSED(progress);
        return untilCancelled(std::move(cancellation));
    }
    QCoro::Task<QList<TranscriptSegment>> transcribeAudioSamples(std::vector<float> samples, QString source,
                                                                 AudioChannel channel, double start,
                                                                 ProgressCallback progress,
                                                                 CancellationFlag cancellation) override
    {
        Q_UNUSED(samples);
        Q_UNUSED(source);
        Q_UNUSED(channel);
        Q_UNUSED(start);
        Q_UNUSED(progress);
        return untilCancelled(std::move(cancellation));
    }

private:
    static QCoro::Task<QList<TranscriptSegment>> untilCancelled(CancellationFlag cancellation)
    {
        while (!cancellation || !cancellation->isCancelled())
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        co_return QList<TranscriptSegment>{};
    }
};

// Hears one word, "heard", near the end of every microphone file it is given, at that file's own
// time on the recording's clock.
class EndWordTranscription final : public ReadyFileHeardProvider
{
public:
    EndWordTranscription()
        : ReadyFileHeardProvider(QStringLiteral("End word"))
    {
    }
    QCoro::Task<QList<TranscriptSegment>> transcribeAudioFile(QString, AudioChannel, double, ProgressCallback,
                                                              CancellationFlag) override
    {
        co_return QList<TranscriptSegment>{};
    }
    QCoro::Task<QList<TranscriptSegment>> transcribeAudioSamples(std::vector<float> samples, QString, AudioChannel channel,
                                                                 double start, ProgressCallback,
                                                                 CancellationFlag) override
    {
        const double end = start + double(samples.size()) / 16000;
        if (channel == AudioChannel::system || end - start < 1.5)
            co_return QList<TranscriptSegment>{};
        TranscriptSegment segment;
        segment.text = QStringLiteral("heard");
        segment.channel = channel;
        segment.timestamp = end - 1.0;
        segment.duration = 0.5;
        segment.startTime = end - 1.0;
        segment.endTime = end - 0.5;
        segment.isFinal = true;
        segment.words = QList<WordTimingInfo>{{QStringLiteral(" heard"), end - 1.0, end - 0.5, std::nullopt}};
        co_return QList<TranscriptSegment>{segment};
    }
};

class RecordingQuit : public RecordingsBackendTest
{
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            GTEST_SKIP() << "needs the private sound server of scripts/run-tests";
        if (!DevBackendProcess::isBuilt())
            GTEST_SKIP() << "murvane-dev-backend is not built";
        ASSERT_TRUE(dev.start(store));
        signIn();
    }

    // The next start as it runs after a quit: the kept uploads and the interrupted session taken
    // up, until every chunk kept in `folder` has gone to the backend.
    ::testing::AssertionResult sendKeptChunks(const QDir &folder, const char *left)
    {
        model->retryPendingMediaUploadIfNeeded();
        model->recoverInterruptedSessionsIfNeeded();
        if (recordingsWaitUntil(
                    [&] {
                        return folder.entryList({QStringLiteral("chunk_*.json")}, QDir::Files).isEmpty()
                                && !model->isSendingRescuedAudio();
                    },
                    60000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << left << folder.entryList(QDir::Files).join(u' ').toStdString();
    }

    // A client and a recordings model for the backend where it listens now, as a start makes them.
    void signIn()
    {
        controller.reset();
        model.reset();
        api = dev.makeClient();
        model = std::make_unique<Recordings::Model>(Recordings::Model::Options{.api = api.get(), .toasts = toasts});
        controller = Recordings::RecordingController::create(
                {.model = model.get(),
                 .user = userKeepingAudio,
                 .makeTranscriberManager =
                         [this] {
                             auto manager = TranscriberManager::create(TranscriptionProviderOption::speechAnalyzer);
                             if (hears)
                                 manager->registerProvider(std::make_shared<EndWordTranscription>(),
                                                           TranscriptionTier::system);
                             else
                                 manager->registerProvider(std::make_shared<EndlessTranscription>(),
                                                           TranscriptionTier::system);
                             return manager;
                         },
                 .adjustConfig = speakingMicrophoneConfig,
                 .diarization = {.flagEnabled = [] { return true; },
                                 .preferenceEnabled = [] { return true; },
                                 .diarize = [this](QString file, std::optional<int>,
                                                   DiarizationTuning) -> QCoro::Task<DiarizationOutput> {
                                     diarized.append(file);
                                     co_return DiarizationOutput{};
                                 }}});
    }

    // Records until the backend created the recording and `seconds` of audio are in; its id.
    QString recordFor(double seconds)
    {
        controller->startRecordingMacOS(Authorized::RecordingType::general, {.placement = QStringLiteral("main")});
        EXPECT_TRUE(recordingsWaitUntil([&] { return model->state() == RecordingState::recording; }, 60000));
        if (model->recordingSessions().isEmpty())
            return {};
        const std::shared_ptr<RecordingSession> session = model->recordingSessions().first();
        EXPECT_TRUE(recordingsWaitUntil([&] { return session->recordingId().has_value(); }, 60000));
        EXPECT_TRUE(recordingsWaitUntil([&] { return session->recordingDuration() >= seconds; }, 60000));
        return session->recordingId().value_or(QString());
    }

    // What the backend holds of the recording now.
    std::optional<Authorized::MurvaneRecording> fetched(const QString &id)
    {
        std::optional<Authorized::MurvaneRecording> recording;
        bool answered = false;
        executeAsync(api->getRecording(id, Authorized::GetRecordingSource::details, false),
                     [&](Result<Authorized::MurvaneRecording> result) {
                         if (result)
                             recording = *result;
                         answered = true;
                     });
        EXPECT_TRUE(recordingsWaitUntil([&] { return answered; }));
        return recording;
    }

    double backendSeconds(const QString &id)
    {
        const std::optional<Authorized::MurvaneRecording> recording = fetched(id);
        return recording && recording->audio ? recording->audio->duration : 0;
    }

    // The transcriber of the next start hears words (the quit's one never ends).
    bool hears = false;
    // The files diarized, in order.
    QStringList diarized;
    DevBackendProcess dev;
    std::shared_ptr<Authorized::Client> api;
    std::unique_ptr<Recordings::Model> model;
    std::shared_ptr<Recordings::RecordingController> controller;
};

} // namespace

// Chunks of 4 s, 6 s recorded: the first chunk is being transcribed (for ever) and the last one
// is handed over at the quit. Both go up within the quit's 5 s, untranscribed, and the full audio
// after them: nothing is left for the next start.
TEST_F(RecordingQuit, TheQuitSendsWhatWasRecordedWithoutWaitingForItsTranscript)
{
    const QString id = recordFor(6);
    ASSERT_FALSE(id.isEmpty());
    const std::shared_ptr<RecordingSession> session = model->recordingSessions().first();
    const double recorded = session->recordingDuration();
    controller->flushBeforeQuit(5.0, QStringLiteral("Quit"));
    EXPECT_FALSE(session->hasPendingOperations())
            << session->pendingOperationCount() << " uploads still pending when the quit's time was up";
    EXPECT_TRUE(PendingMediaUploadStore(store).records().isEmpty()) << "the full audio went up at the quit";
    EXPECT_GE(backendSeconds(id), recorded - 0.5)
            << "the backend holds " << backendSeconds(id) << " s of the " << recorded << " s recorded";
}

// The backend is away at the quit, then comes back on another port: the upload links the
// recording stored lead nowhere. The next start asks the backend for them again and sends every
// rescued chunk and the full audio there; it tells the person the audio is being sent, and no
// failure.
TEST_F(RecordingQuit, TheNextStartSendsToTheLinksTheBackendGivesNow)
{
    const QString id = recordFor(6);
    ASSERT_FALSE(id.isEmpty());
    const double recorded = model->recordingSessions().first()->recordingDuration();
    const QUrl before = dev.api;
    dev.stop();
    controller->flushBeforeQuit(2.0, QStringLiteral("Quit"));
    // The program ends.
    controller.reset();
    model.reset();
    recordingsDrainEvents();
    const QList<Recordings::InterruptedSessionMarker> markers = Recordings::loadInterruptedSessionMarkers();
    ASSERT_EQ(markers.size(), 1) << "the recording that could not finish is remembered";
    ASSERT_TRUE(markers.first().uploadMediaLink.has_value());
    EXPECT_EQ(markers.first().uploadMediaLink->port(), before.port());

    // The backend again, on its database, and the next start.
    QFile::remove(dev.dir.filePath(QStringLiteral("ready")));
    ASSERT_TRUE(dev.start(store));
    ASSERT_NE(dev.api.port(), before.port()) << "the backend listens on another port now";
    // The chunks the quit could not hear are heard first: by a transcriber that ends.
    hears = true;
    signIn();
    toasts->toasts.clear();
    QStringList outcomes;
    QObject::connect(model.get(), &Recordings::Model::pendingMediaUploadRetried,
                     [&](const QString &, const QString &outcome) { outcomes.append(outcome); });
    model->retryPendingMediaUploadIfNeeded();
    model->recoverInterruptedSessionsIfNeeded();
    ASSERT_TRUE(recordingsWaitUntil([&] { return outcomes.contains(QStringLiteral("completed")); }, 60000))
            << "outcomes of the full audio's upload: " << outcomes.join(u',').toStdString();
    ASSERT_TRUE(recordingsWaitUntil([&] { return !model->isSendingRescuedAudio(); }, 60000));
    EXPECT_TRUE(PendingMediaUploadStore(store).records().isEmpty());
    EXPECT_GE(backendSeconds(id), recorded - 0.5)
            << "the backend holds " << backendSeconds(id) << " s of the " << recorded << " s recorded";
    const QString folder = QFileInfo(markers.first().fullAudioPath).absolutePath();
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("chunk_*.json")}, QDir::Files).isEmpty())
            << "every rescued chunk went up: " << QDir(folder).entryList(QDir::Files).join(u' ').toStdString();
    for (const RecordedToast &toast : toasts->toasts)
        EXPECT_NE(toast.style, Recordings::ToastStyle::failure) << toast.title.toStdString();
}

// The quit cuts every chunk's hearing short: the chunks go up at once and keep their audio. The
// next start hears them, sends them again with their words, and the backend's notes hold each
// chunk's word at the time it was said, with its own length (not one made up).
TEST_F(RecordingQuit, TheWordsTheQuitCutShortReachTheNotesAtTheNextStart)
{
    const QString id = recordFor(6);
    ASSERT_FALSE(id.isEmpty());
    const double recorded = model->recordingSessions().first()->recordingDuration();
    controller->flushBeforeQuit(5.0, QStringLiteral("Quit"));
    // The program ends.
    controller.reset();
    model.reset();
    recordingsDrainEvents();
    const QList<Recordings::InterruptedSessionMarker> markers = Recordings::loadInterruptedSessionMarkers();
    ASSERT_EQ(markers.size(), 1) << "the recording whose chunks were not heard is remembered";
    const QDir folder = QFileInfo(markers.first().fullAudioPath).dir();
    const int kept = int(folder.entryList({QStringLiteral("chunk_*.json")}, QDir::Files).size());
    ASSERT_GE(kept, 2) << "each chunk keeps its audio and record: " << folder.entryList(QDir::Files).join(u' ').toStdString();

    // The next start, with a transcriber that hears.
    hears = true;
    signIn();
    ASSERT_TRUE(sendKeptChunks(folder, "left: "));

    // The backend makes the notes again from every chunk's words.
    QList<Authorized::MurvaneAnalysis::TranscriptContent> heard;
    ASSERT_TRUE(recordingsWaitUntil(
            [&] {
                heard.clear();
                const std::optional<Authorized::MurvaneRecording> notes = fetched(id);
                if (!notes || !notes->transcript)
                    return false;
                for (const auto &block : notes->transcript->blocks)
                    if (const auto *t = std::get_if<Authorized::MurvaneAnalysis::Content::Transcript>(&block.content.value))
                        heard.append(t->value);
                return int(heard.size()) == kept;
            },
            60000))
            << heard.size() << " of " << kept << " chunks' words in the notes";
    double before = -1;
    for (const auto &words : heard) {
        EXPECT_EQ(words.text, QStringLiteral("heard"));
        EXPECT_NEAR(words.endTime - words.startTime, 0.5, 0.01) << "the word's own length";
        EXPECT_GT(words.startTime, before);
        EXPECT_LT(words.endTime, recorded + 0.5);
        before = words.startTime;
    }
}

// The quit reaches the backend, which makes its notes of the chunks it got without their words;
// the backend then listens on another port. The next start hears the kept chunks, asks the
// backend for the recording's links (the stored one leads nowhere now) and sends every chunk
// there with its words: the notes are made again and hold them all, and the person is told of no
// failure.
TEST_F(RecordingQuit, TheWordsOfAQuitReachTheNotesWhenTheBackendMovedAfterMakingThem)
{
    const QString id = recordFor(6);
    ASSERT_FALSE(id.isEmpty());
    controller->flushBeforeQuit(5.0, QStringLiteral("Quit"));
    controller.reset();
    model.reset();
    recordingsDrainEvents();
    const QList<Recordings::InterruptedSessionMarker> markers = Recordings::loadInterruptedSessionMarkers();
    ASSERT_EQ(markers.size(), 1) << "the recording whose chunks were not heard is remembered";
    const QDir folder = QFileInfo(markers.first().fullAudioPath).dir();
    const int kept = int(folder.entryList({QStringLiteral("chunk_*.json")}, QDir::Files).size());
    ASSERT_GE(kept, 2) << folder.entryList(QDir::Files).join(u' ').toStdString();
    // The backend made its notes of what it got: no words.
    api = dev.makeClient();
    ASSERT_TRUE(recordingsWaitUntil(
            [&] {
                const std::optional<Authorized::MurvaneRecording> notes = fetched(id);
                return notes && notes->progress.isCompleted();
            },
            60000))
            << "the backend never settled the recording the quit ended";

    const QUrl before = dev.api;
    dev.stop();
    QFile::remove(dev.dir.filePath(QStringLiteral("ready")));
    ASSERT_TRUE(dev.start(store));
    ASSERT_NE(dev.api.port(), before.port()) << "the backend listens on another port now";
    hears = true;
    signIn();
    toasts->toasts.clear();
    ASSERT_TRUE(sendKeptChunks(folder, "chunks left on this computer: "));
    int words = 0;
    ASSERT_TRUE(recordingsWaitUntil(
            [&] {
                const std::optional<Authorized::MurvaneRecording> notes = fetched(id);
                words = notes && notes->transcript ? int(notes->transcript->blocks.size()) : 0;
                return notes && notes->progress.isCompleted() && words == kept;
            },
            60000))
            << words << " of the " << kept << " chunks' words in the notes";
    for (const RecordedToast &toast : toasts->toasts)
        EXPECT_NE(toast.style, Recordings::ToastStyle::failure) << toast.title.toStdString();
}

// The speakers of a recording the quit ended are told apart at the next start: the quit does not
// wait for them, and the recording keeps its run until then.
TEST_F(RecordingQuit, TheQuitLeavesTheSpeakersToTheNextStart)
{
    const QString id = recordFor(6);
    ASSERT_FALSE(id.isEmpty());
    controller->flushBeforeQuit(5.0, QStringLiteral("Quit"));
    const auto kept = [&] {
        return QJsonDocument::fromJson(
                       store.value(Recordings::DiarizationHandOff::interruptedDiarizationsKey).toByteArray())
                .object()
                .contains(id);
    };
    // The recording ends on its way: its diarization is either kept or started.
    ASSERT_TRUE(recordingsWaitUntil([&] { return kept() || !diarized.isEmpty(); }, 60000))
            << "the recording's diarization was neither kept nor started";
    ASSERT_TRUE(diarized.isEmpty()) << "the quit started the diarization of " << diarized.join(u' ').toStdString();
    EXPECT_TRUE(kept());
    controller.reset();
    model.reset();
    recordingsDrainEvents();

    signIn();
    controller->resumeInterruptedDiarizations();
    ASSERT_TRUE(recordingsWaitUntil([&] { return !diarized.isEmpty(); }, 60000))
            << "the next start never told the speakers apart";
    EXPECT_EQ(diarized.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(diarized.first())) << diarized.first().toStdString();
    EXPECT_TRUE(recordingsWaitUntil([&] { return !kept(); })) << "the run ended and is forgotten";
}
