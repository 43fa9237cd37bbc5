// A recording kept on this computer while the development backend refuses "POST recording/new", as
// the notes list shows it: the entry stays through the backend's first page (the list view model
// and the list widget, offscreen), shows as not uploaded, opens on its kept audio without asking
// the backend, is deleted here with its stored create, and becomes the backend's recording, once,
// when a later start creates it.
#include "DevBackend.h"
#include "Recordings/RecordingsTestSupport.h"
#include "Support/WindowTestFixture.h"

#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/SessionManager.h"
#include "Murvane/NotesList/RecordingListState.h"
#include "Murvane/NotesList/RecordingListView.h"
#include "Murvane/Recordings/RecordingsViewModel.h"
#include "Murvane/Tiles/RowPresentation.h"

#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/AudioCapture/AudioFileWriter.h"
#include "MurvaneRecording/ChunkTranscripts.h"
#include "MurvaneRecording/RecordingDirectories.h"
#include "MurvaneRecording/UploadRecords.h"
#include "MurvaneTranscription/TranscriberManager.h"
#include "MurvaneTranscription/TranscriptionProvider.h"

#include <MurvaneTestSupport/AudioFiles.h>
#include <MurvaneTestSupport/FileHeardProvider.h>
#include <MurvaneTestSupport/HangGuard.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUuid>

using namespace murvane;
using namespace murvane::test;

namespace {

// Three seconds of tone as the session's full audio, in the session's own folder.
QString writeSessionAudio(const QString &sessionId)
{
    const QString folder = RecordingDirectories::createRecordingDirectory(sessionId.toUpper());
    const QString path = QDir(folder).filePath(QStringLiteral("full_1.m4a"));
    AudioFileWriterSettings settings;
    settings.sampleRate = 16000;
    auto writer = createAacFileWriter(path, settings);
    if (!writer || !(*writer)->startWriting())
        return {};
    std::unique_ptr<AudioFileWriter> file = std::move(*writer);
    const std::vector<float> tone = sineWave(440, 16000, 3 * 16000);
    file->startSession(MediaTime(0, 16000));
    if (!file->append(AudioSampleBuffer::fromFloats(tone.data(), qint64(tone.size()), 1, 16000, MediaTime(0, 16000)))
        || !file->finishWriting())
        return {};
    return path;
}

// Says the same sentence of every file it is given, and counts the files.
class SentenceProvider final : public FileHeardProvider
{
public:
    bool isAvailable() const override { return true; }
    bool isWarmingUp() const override { return false; }
    QString displayName() const override { return QStringLiteral("Sentence"); }
    std::optional<QString> engineIdentifier() const override { return QStringLiteral("whisper_base"); }
    bool requiresExplicitLanguage() const override { return false; }
    bool supportsLanguage(const QString &) const override { return true; }
    QCoro::Task<void> start(std::optional<QString>) override { co_return; }
    QCoro::Task<void> stop() override { co_return; }
    QCoro::Task<QList<TranscriptSegment>> transcribeAudioFile(QString filePath, AudioChannel channel, double start,
                                                              ProgressCallback, CancellationFlag) override
    {
        files.append(QFileInfo(filePath).fileName());
        TranscriptSegment segment;
        segment.text = QStringLiteral("We agreed on the budget for Friday.");
        segment.channel = channel;
        segment.startTime = start + 0.5;
        segment.endTime = start + 2.5;
        segment.isFinal = true;
        co_return QList<TranscriptSegment>{segment};
    }
    QStringList files;
};

class UncreatedListEntry : public RecordingsBackendTest
{
public:
    // The backend, on the same database at each start; refusing every create while `refusing`.
    void startBackend(bool refusing)
    {
        viewModel.reset();
        model.reset();
        devClient.reset();
        backend.reset();
        backend = std::make_unique<dev::DevBackend>();
        QString error;
        ASSERT_TRUE(backend->open(dir.filePath(QStringLiteral("backend.sqlite")), &error) && backend->listen(&error))
                << error.toStdString();
        if (refusing)
            backend->addFailure(*dev::Knob::parse(QStringLiteral("POST:recording/new=1000")));
        store.setValue(ApiSettings::prodBaseURLKey, backend->apiBaseURL().toString());
        const QDateTime expiry = QDateTime::currentDateTimeUtc().addDays(30);
        devClient = std::make_unique<Authorized::Client>(UserCredentials{{backend->accessToken(), expiry},
                                                                         {backend->refreshToken(), expiry},
                                                                         Authorized::MurvaneUser::mockUser()},
                                                         nullptr);
        model = std::make_unique<Recordings::Model>(
                Recordings::Model::Options{.api = devClient.get(), .toasts = toasts});
        viewModel = std::make_unique<Recordings::ViewModel>(
                Recordings::ViewModel::Options{.api = devClient.get(),
                                               .recordingsModel = model.get(),
                                               .previews = model->previews()->meetingList,
                                               .toasts = toasts});
    }
    // What a start does: the stored creates are tried (and shown while they are).
    void retryCreates()
    {
        model->retryPendingMediaUploadIfNeeded();
        recordingsDrainEvents();
    }
    void loadFirstPage()
    {
        bool done = false;
        viewModel->fetchRecordingsIfNeeded(false, [&done] { done = true; });
        ASSERT_TRUE(recordingsWaitUntil([&] { return done; }, kHangGuardMs));
        recordingsDrainEvents();
    }
    std::unique_ptr<NotesList::RecordingListView> makeView()
    {
        NotesList::RecordingListView::Options options;
        options.viewModel = viewModel.get();
        options.recordingsModel = model.get();
        options.toasts = toasts;
        options.confirm = [](QWidget *, const QString &, const QString &) { return true; };
        auto view = std::make_unique<NotesList::RecordingListView>(std::move(options));
        view->resize(360, 640);
        view->show();
        QCoreApplication::processEvents();
        return view;
    }
    // A recording kept while the backend refused it, as the controller stores it at the stop.
    PendingRecordingCreate keepRecording()
    {
        const QString sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const PendingRecordingCreate record{sessionId,
                                            QStringLiteral("general"),
                                            std::nullopt,
                                            ClientTranscriptionEngine::unknown,
                                            writeSessionAudio(sessionId),
                                            3.0,
                                            QStringLiteral("audio/m4a"),
                                            QDateTime::currentDateTimeUtc().addSecs(-30)};
        PendingRecordingCreateStore(store).save(record);
        return record;
    }
    // The backend's recordings in the list (its first page holds the newest ones).
    QStringList backendRecordingIds()
    {
        QStringList ids;
        for (const Recordings::Preview *preview : model->previews()->meetingList->recordings()) {
            if (!Recordings::isUncreatedRecordingId(preview->id()))
                ids.append(preview->id());
        }
        return ids;
    }

    // The model transcribes kept chunks as the recording controller has it do, here with `provider`.
    void transcribeWith(const std::shared_ptr<SentenceProvider> &provider)
    {
        model->setChunkTranscriberFactory([provider]() -> std::optional<Recordings::Model::ChunkTranscriber> {
            auto manager = TranscriberManager::create(TranscriptionProviderOption::auto_);
            manager->registerProvider(provider, TranscriptionTier::system);
            return Recordings::Model::ChunkTranscriber{manager, QStringLiteral("en-US")};
        });
    }
    // The session's first (and final) chunk beside its full audio, as the capturer leaves it: its
    // microphone file and its record, not transcribed.
    QString addFinishedChunk(const PendingRecordingCreate &record)
    {
        const QDir folder = QFileInfo(record.audioFilePath).absoluteDir();
        EXPECT_TRUE(QFile::copy(record.audioFilePath, folder.filePath(QStringLiteral("mic_0.m4a"))));
        const QString path = folder.filePath(QStringLiteral("chunk_0.json"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("index"), 0},
                                             {QStringLiteral("duration"), 3.0},
                                             {QStringLiteral("isFinal"), true},
                                             {QStringLiteral("timestamp"), 1.7e12},
                                             {QStringLiteral("chunkStartOffset"), 0.0},
                                             {QStringLiteral("totalDuration"), 3.0},
                                             {QStringLiteral("microphone"), QStringLiteral("mic_0.m4a")},
                                             {QStringLiteral("sessionId"), record.sessionId.toUpper()}})
                           .toJson(QJsonDocument::Compact));
        return path;
    }

    QTemporaryDir dir;
    std::unique_ptr<dev::DevBackend> backend;
    std::unique_ptr<Authorized::Client> devClient;
    std::unique_ptr<Recordings::Model> model;
    std::unique_ptr<Recordings::ViewModel> viewModel;
};

} // namespace

TEST_F(UncreatedListEntry, KeptRecordingStaysInTheListAsNotUploadedOpensHereAndBecomesTheBackendsOnce)
{
    ASSERT_NO_FATAL_FAILURE(startBackend(true));
    const PendingRecordingCreate record = keepRecording();
    ASSERT_FALSE(record.audioFilePath.isEmpty());
    const QString localId = Recordings::Model::uncreatedRecordingId(record.sessionId);
    ASSERT_NO_FATAL_FAILURE(retryCreates());
    ASSERT_TRUE(recordingsWaitUntil([&] { return model->previews()->meetingList->item(localId) != nullptr; },
                                    kHangGuardMs));

    // The backend's first page, which does not hold it, leaves it in the list and on the screen.
    auto view = makeView();
    ASSERT_NO_FATAL_FAILURE(loadFirstPage());
    const QStringList seeded = backendRecordingIds();
    ASSERT_FALSE(seeded.isEmpty()) << "the sample workspace's first page";
    EXPECT_TRUE(view->state()->visibleIDs().contains(localId)) << view->state()->visibleIDs().join(u' ').toStdString();
    const Recordings::Preview *shown = model->previews()->meetingList->item(localId);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(NotesList::statusCell(*shown).text, QStringLiteral("Not uploaded"));
    view->resize(360, 900);
    renderWidget(*view, QStringLiteral("notes-list-not-uploaded-light"));

    // Opened: answered from this computer, its kept audio playable; the entry is not dropped.
    std::optional<Result<MurvaneModelsUI::Recording *>> opened;
    model->getRecording(localId, Authorized::GetRecordingSource::sync, false,
                        [&](Result<MurvaneModelsUI::Recording *> result) { opened = std::move(result); });
    ASSERT_TRUE(recordingsWaitUntil([&] { return opened.has_value(); }, kHangGuardMs));
    ASSERT_TRUE(opened->has_value()) << opened->error().fullDescription().toStdString();
    EXPECT_EQ((**opened)->id(), localId);
    EXPECT_TRUE((**opened)->hasDurableAudioCopy());
    EXPECT_EQ(model->playableAudioURL(localId, (**opened)->audioInfo()), QUrl::fromLocalFile(record.audioFilePath));
    recordingsDrainEvents();
    EXPECT_NE(model->recordingList()->item(localId), nullptr);
    EXPECT_TRUE(toasts->toasts.isEmpty());

    // A later start (or wake) with the backend creating again: the backend's recording in its
    // place, once, and still the one open.
    view.reset();
    ASSERT_NO_FATAL_FAILURE(startBackend(false));
    view = makeView();
    SessionManager session;
    GlobalViewModel global(session);
    GlobalViewModel::setShared(&global);
    const auto unshare = qScopeGuard([] { GlobalViewModel::setShared(nullptr); });
    global.router().selectRecording(localId);
    QString created;
    QObject::connect(model.get(), &Recordings::Model::pendingMediaUploadRetried,
                     [&](const QString &id, const QString &) { created = id; });
    ASSERT_NO_FATAL_FAILURE(retryCreates());
    ASSERT_TRUE(recordingsWaitUntil([&] { return !PendingRecordingCreateStore(store).record(record.sessionId); },
                                    kHangGuardMs));
    ASSERT_TRUE(recordingsWaitUntil([&] { return !created.isEmpty(); }, kHangGuardMs));
    EXPECT_EQ(global.router().selectedRecordingId(), std::optional(created));
    ASSERT_NO_FATAL_FAILURE(loadFirstPage());
    EXPECT_EQ(model->previews()->meetingList->item(localId), nullptr);
    const QStringList after = backendRecordingIds();
    ASSERT_FALSE(after.isEmpty());
    EXPECT_EQ(after.first(), created) << "the newest is the recording just created";
    EXPECT_EQ(after.mid(1), seeded.mid(0, after.size() - 1)) << "and it is the only new one";
    const QStringList visible = view->state()->visibleIDs();
    EXPECT_FALSE(visible.contains(localId));
    EXPECT_EQ(visible.size(), QSet<QString>(visible.cbegin(), visible.cend()).size()) << "no entry twice";
    QDir(QFileInfo(record.audioFilePath).absolutePath()).removeRecursively();
}

TEST_F(UncreatedListEntry, DeletingAKeptRecordingDeletesItHereAndNothingIsCreatedLater)
{
    ASSERT_NO_FATAL_FAILURE(startBackend(true));
    const PendingRecordingCreate record = keepRecording();
    ASSERT_FALSE(record.audioFilePath.isEmpty());
    const QString folder = QFileInfo(record.audioFilePath).absolutePath();
    const QString localId = Recordings::Model::uncreatedRecordingId(record.sessionId);
    ASSERT_NO_FATAL_FAILURE(retryCreates());
    ASSERT_TRUE(recordingsWaitUntil([&] { return model->previews()->meetingList->item(localId) != nullptr; },
                                    kHangGuardMs));
    ASSERT_NO_FATAL_FAILURE(loadFirstPage());
    const QStringList seeded = backendRecordingIds();

    // The backend is gone while the user deletes it: nothing here needs it.
    backend.reset();
    std::optional<bool> deleted;
    model->removeRecording(localId, true, std::nullopt, [&](bool ok) { deleted = ok; });
    ASSERT_TRUE(recordingsWaitUntil([&] { return deleted.has_value(); }, kHangGuardMs));
    EXPECT_TRUE(*deleted);
    recordingsDrainEvents();
    EXPECT_EQ(model->previews()->meetingList->item(localId), nullptr);
    EXPECT_FALSE(PendingRecordingCreateStore(store).record(record.sessionId).has_value());
    EXPECT_FALSE(QFileInfo::exists(folder)) << "the kept audio and its chunks go with it";
    for (const RecordedToast &toast : toasts->toasts)
        EXPECT_NE(toast.style, Recordings::ToastStyle::failure) << toast.title.toStdString();

    // The next start, the backend creating again: nothing comes back.
    ASSERT_NO_FATAL_FAILURE(startBackend(false));
    ASSERT_NO_FATAL_FAILURE(retryCreates());
    ASSERT_NO_FATAL_FAILURE(loadFirstPage());
    EXPECT_EQ(model->previews()->meetingList->item(localId), nullptr);
    EXPECT_EQ(backendRecordingIds(), seeded);
}

TEST_F(UncreatedListEntry, KeptRecordingIsTranscribedAndRenamedHereAndTheBackendGetsBothOnceAfterItsCreate)
{
    ASSERT_NO_FATAL_FAILURE(startBackend(true));
    const PendingRecordingCreate record = keepRecording();
    ASSERT_FALSE(record.audioFilePath.isEmpty());
    const QString chunkRecord = addFinishedChunk(record);
    const QString localId = Recordings::Model::uncreatedRecordingId(record.sessionId);
    auto provider = std::make_shared<SentenceProvider>();
    transcribeWith(provider);
    ASSERT_NO_FATAL_FAILURE(retryCreates());

    // Transcribed on this computer while the backend has nothing: the entry shows it.
    const auto keptTranscript = [&]() -> QStringList {
        QStringList texts;
        const MurvaneModelsUI::Recording *kept = model->recordingList()->item(localId);
        if (kept && kept->analysis()) {
            for (const Authorized::MurvaneAnalysis::Block &block : kept->analysis()->transcript())
                texts.append(block.plainText().value_or(QString()));
        }
        return texts;
    };
    ASSERT_TRUE(recordingsWaitUntil([&] { return !keptTranscript().isEmpty(); }, kHangGuardMs));
    // The run over the folder ends (asked again, the model waits for the one under way).
    bool transcribed = false;
    model->transcribeKeptChunks(record.sessionId, QFileInfo(record.audioFilePath).absolutePath(),
                                [&] { transcribed = true; });
    ASSERT_TRUE(recordingsWaitUntil([&] { return transcribed; }, kHangGuardMs)) << "the kept chunks' run never ended";
    EXPECT_EQ(keptTranscript(), QStringList{QStringLiteral("We agreed on the budget for Friday.")});
    EXPECT_EQ(provider->files, QStringList{QStringLiteral("mic_0.m4a")});
    const std::optional<ChunkTranscript> stored = ChunkTranscripts::readFile(chunkRecord);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->segments.size(), 1);

    // A title and a star are kept here without the backend; a folder needs it, and is refused.
    model->updateTitle(localId, QStringLiteral("Budget review"));
    model->toggleStar(localId, true);
    recordingsDrainEvents();
    const Recordings::Preview *shown = model->previews()->meetingList->item(localId);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->title(), QStringLiteral("Budget review"));
    EXPECT_TRUE(shown->starred());
    for (const RecordedToast &toast : toasts->toasts)
        EXPECT_NE(toast.style, Recordings::ToastStyle::failure) << toast.title.toStdString();
    const std::optional<PendingRecordingCreate> renamed = PendingRecordingCreateStore(store).record(record.sessionId);
    ASSERT_TRUE(renamed.has_value());
    EXPECT_EQ(renamed->title, std::optional(QStringLiteral("Budget review")));
    EXPECT_EQ(renamed->starred, std::optional(true));
    bool moved = true;
    model->moveRecording(localId, QStringLiteral("folder-1"), true, [&](bool ok) { moved = ok; });
    recordingsDrainEvents();
    EXPECT_FALSE(moved);
    ASSERT_FALSE(toasts->toasts.isEmpty());
    EXPECT_EQ(toasts->toasts.last().style, Recordings::ToastStyle::failure);
    EXPECT_EQ(toasts->toasts.last().title, QStringLiteral("Not uploaded yet"));
    EXPECT_EQ(model->previews()->meetingList->item(localId)->folderId(), std::nullopt);

    // The next start, the backend creating again: the chunk goes up once, with its transcript,
    // which is not made again; the title and the star follow.
    ASSERT_NO_FATAL_FAILURE(startBackend(false));
    auto second = std::make_shared<SentenceProvider>();
    transcribeWith(second);
    QString created;
    QObject::connect(model.get(), &Recordings::Model::pendingMediaUploadRetried,
                     [&](const QString &id, const QString &) { created = id; });
    ASSERT_NO_FATAL_FAILURE(retryCreates());
    ASSERT_TRUE(recordingsWaitUntil([&] { return !created.isEmpty(); }, kHangGuardMs));
    ASSERT_TRUE(recordingsWaitUntil([&] { return !QFileInfo::exists(chunkRecord); }, kHangGuardMs))
            << "the chunk went up";
    EXPECT_TRUE(second->files.isEmpty()) << second->files.join(u' ').toStdString();
    const QList<QByteArray> chunks = backend->store().chunks(created);
    ASSERT_EQ(chunks.size(), 1);
    const QJsonArray segments = QJsonDocument::fromJson(chunks.first())
                                        .object()
                                        .value(QStringLiteral("ondeviceTranscript"))
                                        .toObject()
                                        .value(QStringLiteral("segments"))
                                        .toArray();
    ASSERT_EQ(segments.size(), 1) << chunks.first().toStdString();
    EXPECT_EQ(segments.first().toObject().value(QStringLiteral("text")).toString(),
              QStringLiteral("We agreed on the budget for Friday."));
    ASSERT_TRUE(recordingsWaitUntil(
            [&] {
                const std::optional<QJsonObject> preview = backend->store().preview(created);
                return preview && preview->value(QStringLiteral("title")).toString() == u"Budget review"
                        && preview->value(QStringLiteral("starred")).toBool();
            },
            kHangGuardMs));
    QDir(QFileInfo(record.audioFilePath).absolutePath()).removeRecursively();
}

// A start as the program makes it: the backend's first page is asked for, and the kept recording
// is created while that page is on its way (the page does not hold it). The entry goes on showing,
// now as the backend's.
TEST_F(UncreatedListEntry, AKeptRecordingCreatedWhileTheFirstPageLoadsStaysInTheListAsTheBackends)
{
    ASSERT_NO_FATAL_FAILURE(startBackend(false));
    const PendingRecordingCreate record = keepRecording();
    ASSERT_FALSE(record.audioFilePath.isEmpty());
    const QString localId = Recordings::Model::uncreatedRecordingId(record.sessionId);
    auto view = makeView();
    QString created;
    QObject::connect(model.get(), &Recordings::Model::pendingMediaUploadRetried,
                     [&](const QString &id, const QString &) { created = id; });
    bool loaded = false;
    viewModel->fetchRecordingsIfNeeded(false, [&loaded] { loaded = true; });
    model->retryPendingMediaUploadIfNeeded();
    ASSERT_TRUE(recordingsWaitUntil([&] { return loaded && !created.isEmpty(); }, kHangGuardMs));
    // The list shows the model's change after its short refresh delay: until it agrees with the model.
    const auto inList = [&] { return model->previews()->meetingList->item(created) != nullptr; };
    ASSERT_TRUE(recordingsWaitUntil(
            [&] {
                const QStringList visible = view->state()->visibleIDs();
                return !visible.contains(localId) && visible.contains(created) == inList();
            },
            kHangGuardMs));
    EXPECT_TRUE(inList()) << "the first page's merge took " << created.toStdString() << " out of the list";
    EXPECT_TRUE(view->state()->visibleIDs().contains(created));
    view->resize(360, 900);
    renderWidget(*view, QStringLiteral("notes-list-kept-recording-created"));
    QDir(QFileInfo(record.audioFilePath).absolutePath()).removeRecursively();
}
