// The import flow against the real importer (media made by espeak-ng and ffmpeg, scripted
// transcription and diarization) and a loopback backend: processing, the three upload stages with
// their failures, resumption, hand-over, early resolution, cancellation with the orphan's deletion,
// background continuation and the sign-out; and the tables of its texts and conversions.
#include "../Recordings/RecordingsTestSupport.h"
#include "ImportFixtures.h"

#include "Murvane/Import/ImportViewModel.h"
#include "Murvane/Import/ImportWindow.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/Main/GlobalViewModel.h"
#include "Murvane/Main/SessionManager.h"

#include "MurvaneUI/Components/Toast/ToastPresentation.h"

#include <MurvaneTestSupport/RunTask.h>

#include <QDir>
#include <QFileInfo>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::test;
using Step = ImportViewModel::Step;
using Stage = ImportViewModel::UploadStage;

namespace {

QString importText(const char *key)
{
    return localized(QString::fromLatin1(key));
}

// A few seconds of speech, made once for the suite.
class ImportFlowMedia
{
public:
    static ImportFlowMedia &shared()
    {
        static ImportFlowMedia media;
        return media;
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    bool ok = false;

private:
    ImportFlowMedia()
    {
        const QString wav = path("speech.wav");
        ok = espeak("hello world, this meeting was imported from a file", wav)
                && ffmpegTool({"-i", wav, "-c:a", "libmp3lame", path("Weekly sync.mp3")});
    }
    QTemporaryDir m_dir;
};

// Stands for the toast's presentation: present until the test ends it.
class FakeToastRenderer final : public ui::ToastRenderer
{
public:
    std::shared_ptr<ui::Toast> currentToast() const override { return nullptr; }
    void render(const std::shared_ptr<ui::Toast> &) override {}
    void animateHide(double, std::function<void()> completion) override
    {
        if (completion)
            completion();
    }
    void restoreAlpha() override {}
    bool canAutohide() const override { return false; }
    void updateCountdown(std::optional<double>) override {}
    bool updateProgress(std::optional<double>) override { return true; }
};

class FakeToastController final : public ui::ToastPresentationController
{
public:
    explicit FakeToastController(std::shared_ptr<ui::Toast> toast)
        : m_toast(std::move(toast))
    {
    }
    std::shared_ptr<ui::Toast> toast() const override { return m_toast; }
    ui::ToastRenderer &renderer() const override { return m_renderer; }
    void setNeedsUpdate() override {}
    void progressDidChange() override {}
    void restartAutohide() override {}
    void hide() override { hidden = true; }
    void present() override {}
    void update() override {}
    bool hidden = false;

private:
    std::shared_ptr<ui::Toast> m_toast;
    mutable FakeToastRenderer m_renderer;
};

class ImportFlowTest : public RecordingsBackendTest
{
protected:
    void SetUp() override
    {
        if (!ImportFlowMedia::shared().ok)
            GTEST_SKIP() << "espeak-ng or ffmpeg is missing";
        store.setValue(QStringLiteral("recordings_localRecordingsFolderPath"), localFolder());
        GlobalViewModel::setShared(&global);
        toolkit = std::make_shared<ScriptedToolkit>();
        toolkit->onRun = [](const QString &) {
            return std::vector<RawDiarizationSegment>{{"S1", 0, 1.5, 0.9f}, {"S2", 1.5, 9, 0.9f}};
        };
        diarizer = std::make_unique<DiarizationModelManager>(toolkit);
        recordings = makeModel();
        serve();
        flow = makeFlow();
    }
    void TearDown() override
    {
        flow.reset();
        global.setBackgroundImport(nullptr);
        global.setImportToExpand(nullptr);
        GlobalViewModel::setShared(nullptr);
        recordingsDrainEvents();
    }

    QString localFolder() const { return m_dir.filePath(QStringLiteral("Local")); }

    std::shared_ptr<ImportViewModel> makeFlow()
    {
        QDir().mkpath(localFolder());
        ImportViewModel::Dependencies deps;
        deps.api = api;
        deps.recordingsModel = recordings.get();
        deps.importerOptions = AudioFileImporter::Options{
                .diarizer = diarizer.get(),
                .makeWhisperProvider = [] { return std::make_shared<ScriptedProvider>(); },
                .workingDirectory = m_dir.filePath(QStringLiteral("Work"))};
        deps.makeProvider = [this](TranscriptionProviderOption, const std::optional<QString> &) { return provider; };
        deps.presentToast = [this](const std::shared_ptr<ui::Toast> &toast) {
            auto controller = std::make_shared<FakeToastController>(toast);
            toast->setPresentationController(controller);
            controllers.append(controller);
            shownToasts.append(toast);
            return toast;
        };
        deps.audioRetention = [this] { return retention; };
        auto made = ImportViewModel::create(std::move(deps));
        made->onUploadComplete = [this](const QString &id) { completions.append(id); };
        return made;
    }

    // The backend of an import: the recording, its audio link on this server, the submission.
    void serve(const QString &id = QStringLiteral("imp1"))
    {
        Authorized::MurvaneRecording created = makeServerRecording(id, QDateTime::currentDateTimeUtc());
        created.progress = recordingsProgress(Authorized::MurvaneRecording::StageStatus::notStarted,
                                              Authorized::MurvaneRecording::StageStatus::notStarted,
                                              Authorized::MurvaneRecording::StageStatus::notStarted);
        created.uploadMediaLink = server.url(QStringLiteral("/upload/") + id).toString();
        created.title.reset();
        createdReply = HttpReply::json(200, recordingsEnvelope(created.encode()));
        server.on("POST", QStringLiteral("/api/recording/new"), createdReply);
        server.on("PUT", QStringLiteral("/upload/") + id, HttpReply::empty(200));
        Authorized::MurvaneRecording submitted = created;
        submitted.title = QStringLiteral("Weekly sync");
        submittedReply = HttpReply::json(200, recordingsEnvelope(submitted.encode()));
        server.on("POST", QStringLiteral("/api/recording/") + id + QStringLiteral("/transcription/import"),
                  submittedReply);
        server.on("DELETE", QStringLiteral("/api/recording/") + id, HttpReply::json(200, recordingsEnvelope(true)));
    }

    HttpReply successFor(const QString &path) const
    {
        if (path.endsWith(u"/new"))
            return createdReply;
        if (path.endsWith(u"/import"))
            return submittedReply;
        return HttpReply::empty(200);
    }

    int count(const QByteArray &method, const QString &path) const
    {
        int n = 0;
        for (const HttpRequest &request : server.requests())
            n += request.method == method && request.path == path;
        return n;
    }
    int creates() const { return count("POST", QStringLiteral("/api/recording/new")); }
    int audioPuts() const { return count("PUT", QStringLiteral("/upload/imp1")); }
    int submits() const { return count("POST", QStringLiteral("/api/recording/imp1/transcription/import")); }
    int deletes() const { return count("DELETE", QStringLiteral("/api/recording/imp1")); }

    QString mediaCopy()
    {
        const QString target = m_dir.filePath(QStringLiteral("Weekly sync.mp3"));
        if (!QFileInfo::exists(target))
            QFile::copy(ImportFlowMedia::shared().path(QStringLiteral("Weekly sync.mp3")), target);
        return target;
    }

    void processToReview()
    {
        ASSERT_TRUE(flow->selectFile(mediaCopy()));
        ASSERT_TRUE(recordingsWaitUntil([&] { return flow->step() == Step::review() && !flow->isProcessing(); }));
        ASSERT_TRUE(flow->editorModel());
    }

    bool waitForUploadEnd()
    {
        return recordingsWaitUntil([&] { return !flow->isUploadRunning(); });
    }

    SessionManager session;
    GlobalViewModel global{session};
    std::shared_ptr<Authorized::Client> api = std::make_shared<Authorized::Client>(
            UserCredentials{{QStringLiteral("a"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                            {QStringLiteral("r"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                            Authorized::MurvaneUser::mockUser()},
            nullptr);
    std::unique_ptr<Recordings::Model> recordings;
    HttpReply createdReply;
    HttpReply submittedReply;
    std::shared_ptr<ScriptedToolkit> toolkit;
    std::unique_ptr<DiarizationModelManager> diarizer;
    std::shared_ptr<ScriptedProvider> provider = std::make_shared<ScriptedProvider>();
    Authorized::AudioRetention retention = Authorized::AudioRetention::sevenDays;
    std::shared_ptr<ImportViewModel> flow;
    QList<std::shared_ptr<ui::Toast>> shownToasts;
    QList<std::shared_ptr<FakeToastController>> controllers;
    QStringList completions;
    QTemporaryDir m_dir;
};

} // namespace

// ---- Processing and a whole upload -------------------------------------------------------------

TEST_F(ImportFlowTest, AFileIsProcessedReviewedAndUploadedInThreeStages)
{
    QList<Step> steps;
    QObject::connect(flow.get(), &ImportViewModel::stepChanged, [&] { steps.append(flow->step()); });
    processToReview();
    EXPECT_EQ(flow->editorModel()->title(), QStringLiteral("Weekly sync"));
    EXPECT_EQ(flow->editorModel()->speakers().size(), 2);
    ASSERT_TRUE(flow->importResult());
    const QString audio = flow->importResult()->audioURL;
    EXPECT_TRUE(QFileInfo::exists(audio));

    flow->upload();
    flow->upload(); // a second press while one runs is ignored
    ASSERT_TRUE(waitForUploadEnd());
    EXPECT_EQ(flow->step(), Step::review());
    EXPECT_EQ(flow->errorMessage(), std::nullopt);
    EXPECT_EQ(flow->uploadedRecordingId(), QStringLiteral("imp1"));
    EXPECT_EQ(flow->pendingCreatedRecordingId(), std::nullopt);
    EXPECT_EQ(completions, QStringList{QStringLiteral("imp1")});
    EXPECT_EQ(steps, (QList<Step>{Step::processing(), Step::review(), Step::uploading(Stage::creating),
                                  Step::uploading(Stage::audio), Step::uploading(Stage::finalizing), Step::review()}));
    EXPECT_EQ(creates(), 1);
    EXPECT_EQ(audioPuts(), 1);
    EXPECT_EQ(submits(), 1);
    for (const HttpRequest &request : server.requests()) {
        if (request.method == "PUT") {
            EXPECT_EQ(request.header("Content-Type"), QByteArray("audio/m4a"));
            EXPECT_TRUE(request.query.hasQueryItem(QStringLiteral("duration")));
            EXPECT_EQ(request.body.size(), QFileInfo(audio).size());
        } else if (request.path.endsWith(u"/transcription/import")) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            EXPECT_EQ(body.value(QStringLiteral("title")).toString(), QStringLiteral("Weekly sync"));
            EXPECT_FALSE(body.contains(QStringLiteral("language"))); // detect the language
            const QJsonObject transcript = body.value(QStringLiteral("transcript")).toObject();
            EXPECT_EQ(transcript.value(QStringLiteral("segments")).toArray().size(), 2);
            EXPECT_EQ(transcript.value(QStringLiteral("transcriptionComplete")).toBool(), true);
        } else if (request.path.endsWith(u"/recording/new")) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            EXPECT_EQ(body.value(QStringLiteral("type")).toString(), QStringLiteral("import"));
            EXPECT_EQ(body.value(QStringLiteral("transcription_engine")).toString(), QStringLiteral("none"));
        }
    }
    // The recording reached the recordings model, and its audio the local folder under its name.
    EXPECT_NE(recordings->recordingList()->item(QStringLiteral("imp1")), nullptr);
    EXPECT_TRUE(QFileInfo::exists(QDir(localFolder()).filePath(QFileInfo(audio).fileName())));
}

TEST_F(ImportFlowTest, LocalRetentionSkipsTheAudioAndAMissingChosenFolderFailsTheCreatingStage)
{
    retention = Authorized::AudioRetention::local;
    processToReview();
    flow->upload();
    ASSERT_TRUE(waitForUploadEnd());
    EXPECT_EQ(audioPuts(), 0);
    EXPECT_EQ(submits(), 1);
    EXPECT_EQ(flow->uploadedRecordingId(), QStringLiteral("imp1"));

    // A chosen folder that is gone (an unplugged disk) is not re-created: the upload fails.
    flow = makeFlow();
    const QString gone = m_dir.filePath(QStringLiteral("Unplugged/Recordings"));
    store.setValue(QStringLiteral("recordings_localRecordingsFolderPath"), gone);
    processToReview();
    flow->upload();
    ASSERT_TRUE(waitForUploadEnd());
    ASSERT_TRUE(flow->errorMessage());
    EXPECT_TRUE(flow->errorMessage()->startsWith(importText("import.error.stage.creating")));
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_EQ(flow->pendingCreatedRecordingId(), QStringLiteral("imp1")); // kept for the retry
}

// ---- Failures of each stage, resumption and the hand-over ----------------------------------------

TEST_F(ImportFlowTest, EachStageFailingKeepsTheEditsAndTheRetryCreatesNoSecondRecording)
{
    struct Case
    {
        const char *name;
        QByteArray method;
        QString path;
        HttpReply reply;
        const char *stageKey;
        bool pendingKept;
        bool handedOver;
    };
    const QList<Case> cases{
            {"create answers 500", "POST", "/api/recording/new", HttpReply::json(500, errorBody(1000, "internal")),
             "import.error.stage.creating", false, false},
            {"create dropped", "POST", "/api/recording/new", HttpReply::closeWithoutAnswer(),
             "import.error.stage.creating", false, false},
            {"audio answers 500", "PUT", "/upload/imp1", HttpReply::empty(500), "import.error.stage.audio", true, false},
            {"audio dropped", "PUT", "/upload/imp1", HttpReply::closeWithoutAnswer(), "import.error.stage.audio", true,
             false},
            {"submit answers 500", "POST", "/api/recording/imp1/transcription/import",
             HttpReply::json(500, errorBody(1000, "internal")), "import.error.stage.finalizing", true, false},
            // The submission may have arrived: the backend finishes the recording by itself.
            {"submit dropped", "POST", "/api/recording/imp1/transcription/import", HttpReply::closeWithoutAnswer(),
             nullptr, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        serve();
        // The stage's request fails; every later one succeeds. A dropped JSON call is dropped twice:
        // the network layer may send it again once on a reused connection (file uploads have a
        // connection of their own and are never sent again).
        const bool dropped = c.reply.kind == HttpReply::Kind::CloseWithoutAnswer && c.method != "PUT";
        server.on(c.method, c.path,
                  dropped ? QList<HttpReply>{c.reply, c.reply, successFor(c.path)}
                          : QList<HttpReply>{c.reply, successFor(c.path)});
        flow = makeFlow();
        completions.clear();
        shownToasts.clear();
        processToReview();
        const QString title = QStringLiteral("Renamed before upload");
        flow->editorModel()->setTitle(title);
        flow->upload();
        ASSERT_TRUE(waitForUploadEnd());
        EXPECT_EQ(flow->step(), Step::review());
        EXPECT_EQ(flow->editorModel()->title(), title);
        EXPECT_EQ(flow->pendingCreatedRecordingId().has_value(), c.pendingKept);
        if (c.handedOver) {
            EXPECT_EQ(flow->errorMessage(), std::nullopt);
            EXPECT_EQ(completions, QStringList{QStringLiteral("imp1")});
            ASSERT_EQ(shownToasts.size(), 1);
            EXPECT_EQ(shownToasts.first()->title(), importText("import.background_processing.title"));
            // The recording's finished state, when it arrives, completes it (and only once).
            recordings->upsertRecording(makeServerRecording(QStringLiteral("imp1"), QDateTime::currentDateTimeUtc()));
            EXPECT_EQ(flow->pendingCreatedRecordingId(), std::nullopt);
            EXPECT_EQ(flow->uploadedRecordingId(), QStringLiteral("imp1"));
            EXPECT_EQ(completions.size(), 1);
            continue;
        }
        ASSERT_TRUE(flow->errorMessage());
        EXPECT_TRUE(flow->errorMessage()->startsWith(importText(c.stageKey) + QLatin1Char(' ')))
                << flow->errorMessage()->toStdString();
        EXPECT_TRUE(completions.isEmpty());
        // Pressing upload again goes on with the recording created before.
        const int createsBefore = creates();
        const int submitsBefore = submits();
        flow->upload();
        ASSERT_TRUE(waitForUploadEnd());
        EXPECT_EQ(flow->errorMessage(), std::nullopt);
        EXPECT_EQ(flow->uploadedRecordingId(), QStringLiteral("imp1"));
        EXPECT_EQ(creates(), createsBefore + (c.pendingKept ? 0 : 1));
        EXPECT_EQ(submits(), submitsBefore + 1);
        EXPECT_EQ(completions, QStringList{QStringLiteral("imp1")});
    }
}

// ---- The drop sheet ------------------------------------------------------------------------------

// A dropped file is processed and uploaded without review, once: the review step that the finished
// upload returns to starts no second upload.
TEST_F(ImportFlowTest, ADroppedFileIsUploadedOnce)
{
    flow->setSelectedProvider(TranscriptionProviderOption::systemSpeech);
    ImportDropSheet sheet(mediaCopy(), flow, {});
    ASSERT_TRUE(sheet.isEngineReady());
    sheet.done();
    ASSERT_TRUE(recordingsWaitUntil([&] { return completions.size() == 1 && !flow->isUploadRunning(); }));
    EXPECT_EQ(flow->step(), Step::review());
    recordingsDrainEvents();
    EXPECT_EQ(sheet.automaticUploads(), 1);
    EXPECT_EQ(creates(), 1);
    EXPECT_EQ(submits(), 1);
    EXPECT_EQ(completions, QStringList{QStringLiteral("imp1")});
    EXPECT_FALSE(sheet.isShowingFullImport());
}

// A failed processing turns the sheet into the full import window with the error banner.
TEST_F(ImportFlowTest, ADroppedFileThatFailsOpensTheFullImport)
{
    flow->setSelectedProvider(TranscriptionProviderOption::systemSpeech);
    const QString empty = m_dir.filePath(QStringLiteral("Empty.mp3"));
    QFile(empty).open(QIODevice::WriteOnly);
    ImportDropSheet sheet(empty, flow, {});
    sheet.done();
    ASSERT_TRUE(recordingsWaitUntil([&] { return flow->errorMessage().has_value() && !flow->isProcessing(); }));
    ASSERT_TRUE(sheet.isShowingFullImport());
    EXPECT_TRUE(sheet.fullImport()->isErrorBannerShown());
    EXPECT_EQ(sheet.automaticUploads(), 0);
    EXPECT_EQ(creates(), 0);
}
