// The import flow against the real importer (media made by espeak-ng and ffmpeg, scripted
// transcription and diarization) and a loopback backend: processing, the three upload stages with
// their failures, resumption, hand-over, early resolution, cancellation with the orphan's deletion,
// background continuation and the sign-out; and the tables of its texts and conversions.
#include "../Recordings/RecordingsTestSupport.h"
#include "../Support/EventCapturingTool.h"
#include "../Support/ShownPart.h"
#include "../Support/WindowTestFixture.h"
#include "ImportFixtures.h"

#include "Murvane/Import/ImportViewModel.h"
#include "Murvane/Import/ImportWidgets.h"
#include "Murvane/Import/ImportWindow.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/SessionManager.h"

#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneNavigation/Router.h"
#include "MurvaneRecording/TranscriberDefaults.h"
#include "MurvaneTranscription/WhisperModelManager.h"
#include "MurvaneUI/Components/Toast/ToastPresentation.h"
#include <MurvaneTestSupport/MallocTrims.h>

#include <MurvaneTestSupport/OffscreenScreens.h>
#include <MurvaneTestSupport/RunTask.h>

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::test;
using Step = ImportViewModel::Step;
using Stage = ImportViewModel::UploadStage;

namespace {

// Expected texts are looked up by key, so rewording a translation breaks no test. A key without a
// text could look the same on both sides of a comparison, which is why the failure-text test also
// checks that no message still starts with "import.".
QString importText(const char *key)
{
    return localized(QString::fromLatin1(key));
}

// A few seconds of speech, made once for the suite.
class ImportFlowMedia
{
public:
    // The function-local static is built on the first call and lives until the process ends, so
    // the tools run once however many tests ask for the media. Its temporary folder goes away with
    // it.
    static ImportFlowMedia &shared()
    {
        static ImportFlowMedia media;
        return media;
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // True only when both tools succeeded; SetUp reads it to skip the tests on a machine without
    // them. The && means ffmpeg is not started when no speech was written.
    bool ok = false;

private:
    ImportFlowMedia()
    {
        // The wav is only the input for the mp3, which is the file the tests import. The mp3's
        // base name matters: "Weekly sync" is the title the review and the submitted body are
        // expected to carry.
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
        // The completion runs at once instead of after an animation, so code waiting for the hide
        // goes on without a timer. Calling an empty std::function throws, hence the check.
        if (completion)
            completion();
    }
    void restoreAlpha() override {}
    // No toast goes away by itself during a test, so the lists of shown toasts change only through
    // the flow or the test.
    bool canAutohide() const override { return false; }
    void updateCountdown(std::optional<double>) override {}
    bool updateProgress(std::optional<double>) override { return true; }
};

// A presentation that draws nothing and only remembers whether it was hidden. It keeps its toast
// alive through a shared pointer, and the fixture keeps each controller in a list, so both can
// still be examined after the flow has let go of them.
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
    // Records the call and leaves the toast attached. The sign-out test reads the flag to see that
    // the upload toast was taken off the screen.
    void hide() override { hidden = true; }
    void present() override {}
    void update() override {}
    bool hidden = false;

private:
    std::shared_ptr<ui::Toast> m_toast;
    // Mutable because renderer() is const yet hands out a non-const reference.
    mutable FakeToastRenderer m_renderer;
};

// Wires one import flow to the real importer, a scripted diarization and transcription, and a
// loopback server. SetUp builds a flow ready for use; tests that need a fresh one call makeFlow()
// again, and tests that need a failure replace a reply of the server before the upload reaches it.
// The lists of toasts, controllers and completions collect what the flow did for the test to
// compare.
class ImportFlowTest : public RecordingsBackendTest
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp here, so the test body does not run but TearDown still
        // does, with flow still null. TearDown therefore must not dereference members that are set
        // further down.
        if (!ImportFlowMedia::shared().ok)
            GTEST_SKIP() << "espeak-ng or ffmpeg is missing";
        // The setting is written before the model and the flow exist, so recordings land in this
        // test's temporary folder and not in a folder of the user.
        store.setValue(QStringLiteral("recordings_localRecordingsFolderPath"), localFolder());
        GlobalViewModel::setShared(&global);
        toolkit = std::make_shared<ScriptedToolkit>();
        // Two speakers share the timeline: S1 has 0 to 1.5 seconds and S2 the rest up to 9. This
        // split is why a processed file shows two speakers in the review.
        toolkit->onRun = [](const QString &) {
            return std::vector<RawDiarizationSegment>{{"S1", 0, 1.5, 0.9f}, {"S2", 1.5, 9, 0.9f}};
        };
        diarizer = std::make_unique<DiarizationModelManager>(toolkit);
        // The flow is given raw pointers to this model and to the diarizer, so both have to exist
        // before makeFlow() and to outlive the flow.
        recordings = makeModel();
        serve();
        flow = makeFlow();
    }
    void TearDown() override
    {
        // The flow goes first, while the model and the diarizer it points to still exist. The
        // references held by the global view model are cleared next, and the shared pointer to it
        // last, because global is a member that dies with the fixture. Draining the events
        // afterwards lets queued work finish before the other members are destroyed.
        flow.reset();
        global.setBackgroundImport(nullptr);
        global.setImportToExpand(nullptr);
        GlobalViewModel::setShared(nullptr);
        recordingsDrainEvents();
    }

    QString localFolder() const { return m_dir.filePath(QStringLiteral("Local")); }

    std::shared_ptr<ImportViewModel> makeFlow()
    {
        // A chosen folder that does not exist is not created by the upload, which then fails in
        // its creating stage. The helper therefore makes the folder itself, also after a test has
        // removed it.
        QDir().mkpath(localFolder());
        ImportViewModel::Dependencies deps;
        deps.api = api;
        deps.recordingsModel = recordings.get();
        // The diarizer is passed as a raw pointer read at this moment. A test that replaces the
        // diarizer has to drop the old flow first and build a new one afterwards.
        deps.importerOptions
                = AudioFileImporter::Options{.diarizer = diarizer.get(),
                                             .makeWhisperProvider = [] { return std::make_shared<ScriptedProvider>(); },
                                             .workingDirectory = m_dir.filePath(QStringLiteral("Work"))};
        // Whatever engine is asked for, the fixture's provider answers. It is looked up through
        // this at call time, so hooks such as onStart can be set after the flow was made and still
        // take effect.
        deps.makeProvider = [this](TranscriptionProviderOption, const std::optional<QString> &) { return provider; };
        // Takes the place of the real presentation: it attaches a fake controller and records both
        // objects. The two lists grow together, so controllers.first() belongs to
        // shownToasts.first().
        deps.presentToast = [this](const std::shared_ptr<ui::Toast> &toast) {
            auto controller = std::make_shared<FakeToastController>(toast);
            toast->setPresentationController(controller);
            controllers.append(controller);
            shownToasts.append(toast);
            return toast;
        };
        // Read through the fixture whenever the flow asks, so a test can change the retention
        // after SetUp has built the flow.
        deps.audioRetention = [this] { return retention; };
        auto made = ImportViewModel::create(std::move(deps));
        // As with a Whisper model installed: Whisper, which detects the language itself.
        made->setSelectedProvider(TranscriptionProviderOption::whisper);
        // With the unknown language the submitted body has no "language" key; the three-stage test
        // checks this.
        made->setSelectedLanguage(ApiLang::unknown);
        // Every completion is appended, not just the last one kept, so a test can tell one
        // completion from two.
        made->onUploadComplete = [this](const QString &id) { completions.append(id); };
        return made;
    }

    // The backend of an import: the recording, its audio link on this server, the submission.
    void serve(const QString &id = QStringLiteral("imp1"))
    {
        // Builds the replies of a whole successful import and registers them. Calling it again
        // puts the default replies back for these routes, which the looping tests use between
        // their cases. It does not clear the requests already counted.
        Authorized::MurvaneRecording created = makeServerRecording(id, QDateTime::currentDateTimeUtc());
        // The new recording has to look unprocessed. An unchanged makeServerRecording() stands for
        // a finished recording in these tests, and one with the import's id resolves a running
        // finalize.
        created.progress = recordingsProgress(Authorized::MurvaneRecording::StageStatus::notStarted,
                                              Authorized::MurvaneRecording::StageStatus::notStarted,
                                              Authorized::MurvaneRecording::StageStatus::notStarted);
        // The audio goes to the address the backend names in its answer, not to an API path.
        // Pointing it at this server is what lets audioPuts() count the uploads.
        created.uploadMediaLink = server.url(QStringLiteral("/upload/") + id).toString();
        // The title comes with the submission, so the recording has none when created and "Weekly
        // sync" in the answer to the submission.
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

    // Picks the good answer for a route by the end of its path: "/api/recording/new" gives the
    // created recording, "/api/recording/imp1/transcription/import" the submitted one, and
    // "/upload/imp1" an empty 200. The failure and cancel tests use it to follow or delay the
    // reply they script.
    HttpReply successFor(const QString &path) const
    {
        if (path.endsWith(u"/new"))
            return createdReply;
        if (path.endsWith(u"/import"))
            return submittedReply;
        return HttpReply::empty(200);
    }

    // Counts since the last clearRequests(). The path is compared without the query, so an audio
    // PUT that carries a duration parameter still matches "/upload/imp1". Requests that were
    // answered with an error count as well.
    int count(const QByteArray &method, const QString &path) const
    {
        int n = 0;
        for (const HttpRequest &request : server.requests())
            n += request.method == method && request.path == path;
        return n;
    }
    int creates() const { return count("POST", QStringLiteral("/api/recording/new")); }
    int audioPuts() const { return count("PUT", QStringLiteral("/upload/imp1")); }
    // This and the neighbouring counters are tied to the id "imp1", the default of serve(); a test
    // serving another id has to call count() itself.
    int submits() const { return count("POST", QStringLiteral("/api/recording/imp1/transcription/import")); }
    int deletes() const { return count("DELETE", QStringLiteral("/api/recording/imp1")); }

    QString mediaCopy()
    {
        // The copy keeps the name, as the title of the import comes from it. QFile::copy refuses
        // to overwrite, so the existing copy is reused when a test selects the file a second time.
        const QString target = m_dir.filePath(QStringLiteral("Weekly sync.mp3"));
        if (!QFileInfo::exists(target))
            QFile::copy(ImportFlowMedia::shared().path(QStringLiteral("Weekly sync.mp3")), target);
        return target;
    }

    // Takes the current flow from file selection to an editable review. A failed ASSERT here
    // returns from this helper alone; the calling test goes on and reports further failures after
    // it.
    void processToReview()
    {
        ASSERT_TRUE(flow->selectFile(mediaCopy()));
        // Both conditions are needed: the upload may only be started, or a new file selected, once
        // the step has changed and the run itself is over.
        ASSERT_TRUE(recordingsWaitUntil([&] { return flow->step() == Step::review() && !flow->isProcessing(); }));
        ASSERT_TRUE(flow->editorModel());
    }

    // Waits for the run, not for the step. After a cancel or an early resolution the step is
    // already back at review while the run is still waiting for its last answer, and until it ends
    // a new upload is ignored. Returns false on a timeout, so callers wrap it in ASSERT_TRUE.
    bool waitForUploadEnd()
    {
        return recordingsWaitUntil([&] { return !flow->isUploadRunning(); });
    }

    // Members are destroyed in reverse order, and global holds a reference to session, so session
    // stays declared before it. For the same reason the flow is declared after the recordings
    // model and the diarizer it points to.
    SessionManager session;
    GlobalViewModel global{session};
    std::shared_ptr<Authorized::Client> api = std::make_shared<Authorized::Client>(
            UserCredentials{{QStringLiteral("a"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                            {QStringLiteral("r"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                            Authorized::MurvaneUser::mockUser()},
            nullptr);
    std::unique_ptr<Recordings::Model> recordings;
    // Kept apart from the server so that successFor() can hand out the same reply again, with a
    // delay or behind a failure. Both are filled by serve().
    HttpReply createdReply;
    HttpReply submittedReply;
    std::shared_ptr<ScriptedToolkit> toolkit;
    std::unique_ptr<DiarizationModelManager> diarizer;
    // One provider serves all flows of a test, so a hook set for one run stays in force for the
    // next until it is replaced.
    std::shared_ptr<ScriptedProvider> provider = std::make_shared<ScriptedProvider>();
    // Seven days uploads the audio, so all three stages run by default; the analytics test sees it
    // as "retention=7_day".
    Authorized::AudioRetention retention = Authorized::AudioRetention::sevenDays;
    std::shared_ptr<ImportViewModel> flow;
    QList<std::shared_ptr<ui::Toast>> shownToasts;
    QList<std::shared_ptr<FakeToastController>> controllers;
    QStringList completions;
    QTemporaryDir m_dir;
};

} // namespace

// ---- Processing and a whole upload -------------------------------------------------------------

TEST_F(ImportFlowTest, WithoutAWhisperModelAFreshImportStartsWithTheSpeechEngineInEnglish)
{
    // The rest holds only on a machine without the selected model, so this precondition is
    // asserted instead of assumed.
    ASSERT_FALSE(WhisperModelManager::shared().isSelectedModelDownloaded());
    // Neither stored choice can be honoured as Whisper here: both auto_ and whisper have to end at
    // speechAnalyzer with English, not with language detection.
    for (TranscriptionProviderOption stored : {TranscriptionProviderOption::auto_, TranscriptionProviderOption::whisper}) {
        TranscriberDefaults::setTranscriptionProvider(stored);
        // Choosing the defaults needs none of the dependencies, so they are left empty. makeFlow()
        // would not do, since it sets the engine and the language itself.
        auto fresh = ImportViewModel::create(ImportViewModel::Dependencies{});
        EXPECT_EQ(fresh->selectedProvider(), TranscriptionProviderOption::speechAnalyzer) << rawValue(stored).toStdString();
        EXPECT_EQ(fresh->selectedLanguage(), ApiLang::en);
    }
}

TEST_F(ImportFlowTest, AFileIsProcessedReviewedAndUploadedInThreeStages)
{
    QList<Step> steps;
    // Connected before the file is selected so that the list begins with the processing step.
    QObject::connect(flow.get(), &ImportViewModel::stepChanged, [&] { steps.append(flow->step()); });
    processToReview();
    EXPECT_EQ(flow->editorModel()->title(), QStringLiteral("Weekly sync"));
    EXPECT_EQ(flow->editorModel()->speakers().size(), 2);
    ASSERT_TRUE(flow->importResult());
    // Remembered now because the later checks compare the uploaded body and the local copy with
    // this exact file.
    const QString audio = flow->importResult()->audioURL;
    EXPECT_TRUE(QFileInfo::exists(audio));

    flow->upload();
    flow->upload(); // a second press while one runs is ignored
    ASSERT_TRUE(waitForUploadEnd());
    EXPECT_EQ(flow->step(), Step::review());
    EXPECT_EQ(flow->errorMessage(), std::nullopt);
    EXPECT_EQ(flow->uploadedRecordingId(), QStringLiteral("imp1"));
    // The pending id marks a recording that was created but not finished. After a success it must
    // be empty, or the next upload would continue with this recording instead of creating one.
    EXPECT_EQ(flow->pendingCreatedRecordingId(), std::nullopt);
    EXPECT_EQ(completions, QStringList{QStringLiteral("imp1")});
    // The finished flow goes back to review; there is no separate step for being done. The list
    // also shows that the ignored second press caused no change of step.
    EXPECT_EQ(steps,
              (QList<Step>{Step::processing(), Step::review(), Step::uploading(Stage::creating),
                           Step::uploading(Stage::audio), Step::uploading(Stage::finalizing), Step::review()}));
    EXPECT_EQ(creates(), 1);
    EXPECT_EQ(audioPuts(), 1);
    EXPECT_EQ(submits(), 1);
    for (const HttpRequest &request : server.requests()) {
        if (request.method == "PUT") {
            EXPECT_EQ(request.header("Content-Type"), QByteArray("audio/m4a"));
            EXPECT_TRUE(request.query.hasQueryItem(QStringLiteral("duration")));
            // The sizes match only if the body is the whole audio file with nothing wrapped around
            // it, such as a multipart frame.
            EXPECT_EQ(request.body.size(), QFileInfo(audio).size());
        } else if (request.path.endsWith(u"/transcription/import")) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            EXPECT_EQ(body.value(QStringLiteral("title")).toString(), QStringLiteral("Weekly sync"));
            EXPECT_FALSE(body.contains(QStringLiteral("language"))); // detect the language
            const QJsonObject transcript = body.value(QStringLiteral("transcript")).toObject();
            // Two segments, in line with the two scripted speakers of the fixture.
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
    // The backend analyses it now: its processing is followed until the notes are in (else its row
    // shows it analysing until it is opened).
    EXPECT_EQ(recordings->recentlyUploadedRecordings(), QSet<QString>{QStringLiteral("imp1")});
}

// The review's title row ends with its pencil; the sheet's close button sits in the corner beside
// it, and the pencil was drawn under the button.
TEST_F(ImportFlowTest, TheReviewsTitlePencilKeepsClearOfTheSheetsCloseButton)
{
    processToReview();
    ImportView window(flow, {});
    window.resize(780, 640);
    window.show();
    // The layout gives the widgets their final places while events are processed; positions read
    // before that would say nothing about overlap.
    QCoreApplication::processEvents();
    auto *close = window.findChild<QWidget *>(QStringLiteral("importClose"));
    ASSERT_TRUE(close && close->isVisible());
    // The pencil and the close button have different parents, so both rectangles are mapped into
    // the window before they are compared.
    const auto placeIn = [&window](const QWidget *widget) {
        return QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
    };
    // Counted so that the test fails when no pencil is found, instead of passing because the loop
    // compared nothing.
    int pencils = 0;
    for (const ImportUI::Symbol *symbol : window.findChildren<ImportUI::Symbol *>()) {
        if (symbol->name() != QLatin1String("pencil") || !symbol->isVisible())
            continue;
        ++pencils;
        EXPECT_FALSE(placeIn(symbol).intersects(placeIn(close)))
                << "pencil at " << placeIn(symbol).x() << "," << placeIn(symbol).y() << ", close at "
                << placeIn(close).x() << "," << placeIn(close).y();
    }
    EXPECT_GT(pencils, 0);
}

// On a screen 640 points wide and 400 high (1280 by 800 at scale 2) the import window fits the
// screen, and every control of its steps can be reached: the step scrolls sideways where it needs
// more room than the window has. Rendered as rendered/import-window-640-<step>.png.
TEST_F(ImportFlowTest, OnAScreen640PointsWideTheWindowFitsAndEveryControlCanBeReached)
{
    // The screen shrinks before the dialog is built, so the dialog is sized for the small screen
    // from the start. The assertion below matters because on a larger screen the size checks would
    // prove little.
    ScopedOffscreenPrimarySize small(QSize(640, 400));
    ASSERT_TRUE(small.isActive()) << "the offscreen screen kept its size";
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The dialog builds its content through this factory and passes in the function that closes
    // it, which the view has to keep for its close button.
    ImportSheetDialog dialog(
            [this](std::function<void()> dismiss) -> ImportSheetContent * {
                return new ImportView(flow, std::move(dismiss));
            },
            {}, nullptr);
    dialog.show();
    QCoreApplication::processEvents();
    auto *area = dialog.findChild<QScrollArea *>(QStringLiteral("importStepArea"));
    ASSERT_NE(area, nullptr);
    // Run once for each step shown. An ASSERT failing in here leaves only the lambda, so the next
    // step is still examined, and the trace names the step that failed.
    const auto check = [&](const QString &step) {
        SCOPED_TRACE(step.toStdString());
        QCoreApplication::processEvents();
        EXPECT_LE(dialog.frameGeometry().width(), screen.width()) << "the window runs past the screen's edge";
        EXPECT_LE(dialog.frameGeometry().height(), screen.height()) << "the window runs past the screen's bottom";
        QWidget *host = area->widget();
        ASSERT_NE(host, nullptr);
        // The scroll area must give the step at least its least width and scroll, not squeeze it;
        // otherwise controls could overlap while still counting as within reach.
        EXPECT_GE(host->width(), host->minimumSizeHint().width()) << "the step is pressed below its least width";
        // As far as the step scrolls sideways.
        const int reach = area->viewport()->width() + area->horizontalScrollBar()->maximum();
        int buttons = 0;
        for (const QAbstractButton *button : host->findChildren<QAbstractButton *>()) {
            // Visibility is asked relative to the host, so a button scrolled out of view still
            // counts, while one hidden on this step does not.
            if (!button->isVisibleTo(host))
                continue;
            ++buttons;
            const QRect place(button->mapTo(host, QPoint(0, 0)), button->size());
            EXPECT_GE(place.left(), 0) << button->objectName().toStdString();
            // reach is the widest content position that can be scrolled into view: with a viewport
            // of 600 and a scroll range of 180 it is 780. QRect::right() is the last pixel inside,
            // so a button whose right() is 779 ends exactly at 780 and passes.
            EXPECT_LE(place.right() + 1, reach)
                    << button->objectName().toStdString() << " out of reach at " << place.right() << " of " << reach;
        }
        EXPECT_GT(buttons, 0);
        renderWidget(dialog, QStringLiteral("import-window-640-") + step, 2);
    };
    check(QStringLiteral("select-file"));
    processToReview();
    check(QStringLiteral("review"));
}

TEST_F(ImportFlowTest, TheEndOfProcessingAndOfTheImportGiveTheFreedMemoryBack)
{
    // The decoded audio and the speech decoder were allocated on worker threads, whose arenas
    // would keep the pages resident.
    int releases = test::mallocTrims();
    // The counter is read before each phase and has to rise during it. The test asks for more, not
    // for exactly one more, as other code may trim too, and it waits because the release may come
    // after the step has already changed.
    processToReview();
    EXPECT_TRUE(recordingsWaitUntil([&] { return test::mallocTrims() > releases; }));
    releases = test::mallocTrims();
    flow->upload();
    ASSERT_TRUE(waitForUploadEnd());
    EXPECT_TRUE(recordingsWaitUntil([&] { return test::mallocTrims() > releases; }));
    releases = test::mallocTrims();
    // Dropping the flow ends the import. The memory of its result and editor is given back then,
    // which is the third release expected.
    flow.reset();
    EXPECT_TRUE(recordingsWaitUntil([&] { return test::mallocTrims() > releases; }));
}

TEST_F(ImportFlowTest, EveryStepIsTrackedWithItsProperties)
{
    auto tool = std::make_shared<EventCapturingTool>();
    AnalyticsTracker::setShared(
            std::make_shared<AnalyticsTracker>(std::vector<std::shared_ptr<AnalyticsTool>>{tool}, true));
    // The flow is made again after the tracker is installed, because opening is tracked when a
    // flow is created; the one from SetUp came too early to give the first expected event.
    flow = makeFlow();
    processToReview();
    flow->upload();
    ASSERT_TRUE(waitForUploadEnd());
    processToReview();
    // The delay holds the second upload in its audio stage for 1.5 seconds, long enough for the
    // cancel to arrive there.
    server.on("PUT", QStringLiteral("/upload/imp1"), HttpReply::empty(200).withDelay(1500));
    flow->upload();
    // The expected count is two since the first upload has already sent one PUT. Waiting for the
    // request as well as the step makes sure that the cancel hits a transfer under way.
    ASSERT_TRUE(recordingsWaitUntil([&] { return flow->step() == Step::uploading(Stage::audio) && audioPuts() == 2; }));
    flow->cancelUpload();
    ASSERT_TRUE(waitForUploadEnd());
    // The tracker is taken away before the events are compared, so nothing tracked later, for
    // instance while the flow is torn down, can join the list or reach the next test.
    AnalyticsTracker::setShared(nullptr);
    // Both uploads are of the same media, so the size of the second run's audio also serves for
    // the events of the first.
    const qint64 bytes = QFileInfo(flow->importResult()->audioURL).size();
    // The events in the exact order expected. A row with nullopt leaves the metadata unchecked.
    // The second upload says retry=false because the first had finished and left no pending
    // recording. Its cancelled audio stage gives no "Done" event, and the cancel names the stage
    // it interrupted.
    const struct
    {
        const char *info;
        const char *version;
        const char *action;
        std::optional<QString> metadata;
    } expected[] = {
            {"Open Import View", "3.0.0", "open", std::nullopt},
            {"Select Import File", "3.0.0", "select", QStringLiteral("mp3")},
            {"Import Processing Done", "3.0.0", "finish", std::nullopt},
            {"Upload Import", "3.0.0", "submit",
             QStringLiteral("retention=7_day;retry=false;uploadAudio=true;bytes=") + QString::number(bytes)},
            {"Import Stage Creating Done", "3.2.0", "finish", std::nullopt},
            {"Import Stage Audio Done", "3.2.0", "finish", QStringLiteral("bytes=") + QString::number(bytes)},
            {"Import Stage Finalizing Done", "3.2.0", "finish", std::nullopt},
            {"Import Upload Complete", "3.0.0", "finish", std::nullopt},
            {"Select Import File", "3.0.0", "select", QStringLiteral("mp3")},
            {"Import Processing Done", "3.0.0", "finish", std::nullopt},
            {"Upload Import", "3.0.0", "submit",
             QStringLiteral("retention=7_day;retry=false;uploadAudio=true;bytes=") + QString::number(bytes)},
            {"Import Stage Creating Done", "3.2.0", "finish", std::nullopt},
            {"Import Upload Cancelled", "3.2.0", "cancel", QStringLiteral("stage=audio")},
    };
    const auto events = tool->snapshot();
    // A fatal check, as the loop indexes the expected table with the position of each event and
    // would read past its end if there were more events than rows.
    ASSERT_EQ(events.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(expected[i].info);
        const QVariantMap &properties = events.at(i).second;
        EXPECT_EQ(events.at(i).first, QStringLiteral("app_recording"));
        EXPECT_EQ(properties.value(QStringLiteral("meta.info")).toString(), QString::fromLatin1(expected[i].info));
        EXPECT_EQ(properties.value(QStringLiteral("meta.introduced_in")).toString(),
                  QString::fromLatin1(expected[i].version));
        EXPECT_EQ(properties.value(QStringLiteral("action")).toString(), QString::fromLatin1(expected[i].action));
        EXPECT_EQ(properties.value(QStringLiteral("feature")).toString(), QStringLiteral("audio_import"));
        EXPECT_EQ(properties.value(QStringLiteral("placement")).toString(), QStringLiteral("recordings"));
        if (expected[i].metadata) {
            EXPECT_EQ(properties.value(QStringLiteral("metadata")).toString(), *expected[i].metadata);
        }
    }
}

TEST_F(ImportFlowTest, ABrokenFileReturnsToTheChoiceWithItsTextAndAMissingOneNamesItself)
{
    const QString broken = m_dir.filePath(QStringLiteral("broken.mp3"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The name has an accepted extension but the 64 KiB hold no audio, so the failure comes from
    // the extraction and not from the choice of the file.
    file.write(QByteArray(64 * 1024, 'x'));
    file.close();
    ASSERT_TRUE(flow->selectFile(broken));
    ASSERT_TRUE(recordingsWaitUntil([&] { return !flow->isProcessing(); }));
    EXPECT_EQ(flow->step(), Step::selectFile());
    EXPECT_EQ(flow->errorMessage(), importText("import.error.audio_extraction_failed"));
    EXPECT_FALSE(flow->importResult());

    // selectFile() returning true means only that a run was started. That the file is missing
    // comes out of the run, and the message names "Interview.mov" without its folders.
    ASSERT_TRUE(flow->selectFile(m_dir.filePath(QStringLiteral("gone/Interview.mov"))));
    ASSERT_TRUE(recordingsWaitUntil([&] { return !flow->isProcessing(); }));
    EXPECT_EQ(flow->errorMessage(), importText("import.error.file_not_found").arg(QStringLiteral("Interview.mov")));
    EXPECT_EQ(flow->step(), Step::selectFile());
}

TEST_F(ImportFlowTest, LocalRetentionSkipsTheAudioAndAMissingChosenFolderFailsTheCreatingStage)
{
    // The flow already exists, but it asks for the retention through the fixture, so the change
    // still applies to this upload.
    retention = Authorized::AudioRetention::local;
    processToReview();
    flow->upload();
    ASSERT_TRUE(waitForUploadEnd());
    // Local retention leaves the audio on this computer: no PUT is sent, yet the transcript is
    // submitted and the recording completes.
    EXPECT_EQ(audioPuts(), 0);
    EXPECT_EQ(submits(), 1);
    EXPECT_EQ(flow->uploadedRecordingId(), QStringLiteral("imp1"));

    // A chosen folder that is gone (an unplugged disk) is not re-created: the upload fails.
    flow = makeFlow();
    const QString gone = m_dir.filePath(QStringLiteral("Unplugged/Recordings"));
    // Set after makeFlow(), which creates the usual folder and not this one, so the chosen folder
    // is really missing when the upload runs.
    store.setValue(QStringLiteral("recordings_localRecordingsFolderPath"), gone);
    processToReview();
    flow->upload();
    ASSERT_TRUE(waitForUploadEnd());
    ASSERT_TRUE(flow->errorMessage());
    // The create request itself had succeeded, as the pending id checked below shows. A local copy
    // that cannot be written is still reported as a failure of the creating stage.
    EXPECT_TRUE(flow->errorMessage()->startsWith(importText("import.error.stage.creating")));
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_EQ(flow->pendingCreatedRecordingId(), QStringLiteral("imp1")); // kept for the retry
}

// ---- Failures of each stage, resumption and the hand-over ----------------------------------------

TEST_F(ImportFlowTest, EachStageFailingKeepsTheEditsAndTheRetryCreatesNoSecondRecording)
{
    // pendingKept says whether the backend's recording is known to the flow after the failure,
    // handedOver whether the flow treats the import as finished for the user although no answer
    // came. stageKey is null for the handed-over case, which leaves the loop body before the key
    // is read.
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
            {"audio answers 500", "PUT", "/upload/imp1", HttpReply::empty(500), "import.error.stage.audio", true,
             false},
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
        // Each case starts clean: counters at zero, default replies restored, local folder empty.
        // The replies of the case before would otherwise still be in force, and its audio copy
        // would spoil the check for a single file.
        server.clearRequests();
        serve();
        QDir(localFolder()).removeRecursively();
        QDir().mkpath(localFolder());
        // The stage's request fails; every later one succeeds. The network layer sends none of
        // these again by itself (a POST or an upload goes out once).
        server.on(c.method, c.path, QList<HttpReply>{c.reply, successFor(c.path)});
        flow = makeFlow();
        completions.clear();
        shownToasts.clear();
        processToReview();
        const QString title = QStringLiteral("Renamed before upload");
        // The title is edited so that a failure that rebuilds the editor from the import result
        // would show: the title would fall back to "Weekly sync".
        flow->editorModel()->setTitle(title);
        flow->upload();
        ASSERT_TRUE(waitForUploadEnd());
        EXPECT_EQ(flow->step(), Step::review());
        EXPECT_EQ(flow->editorModel()->title(), title);
        // A failed create leaves no id to go on with; from the audio stage on the id is kept. The
        // dropped submission keeps it too, as the flow then waits for this recording to be
        // reported finished.
        EXPECT_EQ(flow->pendingCreatedRecordingId().has_value(), c.pendingKept);
        if (c.handedOver) {
            EXPECT_EQ(flow->errorMessage(), std::nullopt);
            EXPECT_EQ(completions, QStringList{QStringLiteral("imp1")});
            // Fatal, because the next line takes the first toast of the list.
            ASSERT_EQ(shownToasts.size(), 1);
            EXPECT_EQ(shownToasts.first()->title(), importText("import.background_processing.title"));
            // The recording's finished state, when it arrives, completes it (and only once).
            recordings->upsertRecording(makeServerRecording(QStringLiteral("imp1"), QDateTime::currentDateTimeUtc()));
            // Now the wait is over: the pending id becomes the uploaded one. The completion was
            // already reported at the hand-over, so the count stays at one.
            EXPECT_EQ(flow->pendingCreatedRecordingId(), std::nullopt);
            EXPECT_EQ(flow->uploadedRecordingId(), QStringLiteral("imp1"));
            EXPECT_EQ(completions.size(), 1);
            continue;
        }
        ASSERT_TRUE(flow->errorMessage());
        // The stage's text comes first, then a space and the message of the error itself, so only
        // the beginning can be compared here.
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
        // Requests that failed count too. After "create answers 500" there was one create and the
        // retry makes a second; after "audio answers 500" the recording exists, so the number
        // stays at one.
        EXPECT_EQ(creates(), createsBefore + (c.pendingKept ? 0 : 1));
        // A failed submission is sent again, from one to two, while a failure in an earlier stage
        // means the retry sends the first one.
        EXPECT_EQ(submits(), submitsBefore + 1);
        EXPECT_EQ(completions, QStringList{QStringLiteral("imp1")});
        // One import, one copy of its audio in the local folder, however often it was tried.
        EXPECT_EQ(QDir(localFolder()).entryList(QDir::Files),
                  QStringList{QFileInfo(flow->importResult()->audioURL).fileName()});
        // The same size shows that the retry left a whole file behind, not one appended to or cut
        // short by the second attempt.
        EXPECT_EQ(QFileInfo(QDir(localFolder()).filePath(QFileInfo(flow->importResult()->audioURL).fileName())).size(),
                  QFileInfo(flow->importResult()->audioURL).size());
    }
}

TEST_F(ImportFlowTest, AFinalizeThatCannotConnectFailsAndResumesWhileALostAnswerIsHandedOver)
{
    processToReview();
    // The backend becomes unreachable after the audio: the submission never leaves.
    const QString reachable = store.value(ApiSettings::prodBaseURLKey).toString();
    // The handler changes the base address while it answers the audio, so the switch falls exactly
    // between two stages. The PUT goes to the full link from the create answer and is not
    // affected; the submission after it finds nobody listening on port 1.
    server.on("PUT", QStringLiteral("/upload/imp1"), [this](const HttpRequest &) {
        store.setValue(ApiSettings::prodBaseURLKey, QStringLiteral("http://127.0.0.1:1/api/"));
        return HttpReply::empty(200);
    });
    flow->upload();
    ASSERT_TRUE(waitForUploadEnd());
    ASSERT_TRUE(flow->errorMessage());
    // A refused connection proves that the backend never saw the submission, so this is a plain
    // failure with a retry. The dropped submission of the test above ends otherwise, since there
    // the request may have arrived.
    EXPECT_TRUE(flow->errorMessage()->startsWith(importText("import.error.stage.finalizing")));
    EXPECT_EQ(flow->pendingCreatedRecordingId(), QStringLiteral("imp1"));
    EXPECT_TRUE(completions.isEmpty());
    EXPECT_TRUE(shownToasts.isEmpty());

    store.setValue(ApiSettings::prodBaseURLKey, reachable);
    // The earlier handler has to go, or the second audio upload would make the backend unreachable
    // again.
    server.on("PUT", QStringLiteral("/upload/imp1"), HttpReply::empty(200));
    flow->upload();
    ASSERT_TRUE(waitForUploadEnd());
    EXPECT_EQ(flow->errorMessage(), std::nullopt);
    EXPECT_EQ(flow->uploadedRecordingId(), QStringLiteral("imp1"));
    EXPECT_EQ(creates(), 1);
    EXPECT_EQ(audioPuts(), 2); // the resumed upload sends the audio again
    EXPECT_EQ(completions, QStringList{QStringLiteral("imp1")});
}

// ---- Cancellation ------------------------------------------------------------------------------

TEST_F(ImportFlowTest, CancellingAtEachStageDeletesTheCreatedRecordingOnce)
{
    struct Case
    {
        const char *name;
        Stage stage;
        QByteArray method;
        QString path;
    };
    const QList<Case> cases{
            {"while creating", Stage::creating, "POST", "/api/recording/new"},
            {"while uploading the audio", Stage::audio, "PUT", "/upload/imp1"},
            {"while finalizing", Stage::finalizing, "POST", "/api/recording/imp1/transcription/import"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        serve();
        QDir(localFolder()).removeRecursively();
        QDir().mkpath(localFolder());
        // The stage's request answers late, after the cancel.
        server.on(c.method, c.path, successFor(c.path).withDelay(1500));
        flow = makeFlow();
        completions.clear();
        processToReview();
        flow->upload();
        // The step alone is not enough: it can change before the request reaches the server.
        // Waiting for the count as well makes sure that the cancel comes while the request is
        // waiting for its late answer.
        ASSERT_TRUE(recordingsWaitUntil(
                [&] { return flow->step() == Step::uploading(c.stage) && count(c.method, c.path) == 1; }));
        flow->cancelUpload();
        // The visible state is reset within cancelUpload() itself, with no events processed in
        // between, while the run in the background still waits for its answer.
        EXPECT_EQ(flow->step(), Step::review());
        EXPECT_EQ(flow->audioUploadProgress(), 0);
        EXPECT_EQ(flow->pendingCreatedRecordingId(), std::nullopt);
        flow->upload(); // ignored until the cancelled run has ended
        ASSERT_TRUE(waitForUploadEnd());
        // Also the recording whose create was cut off is deleted once its answer arrived.
        ASSERT_TRUE(recordingsWaitUntil([&] { return deletes() == 1; }));
        recordingsDrainEvents();
        // Checked again after the events are drained, because the wait above would be satisfied by
        // the first delete and miss a second one.
        EXPECT_EQ(deletes(), 1);
        EXPECT_EQ(creates(), 1);
        EXPECT_EQ(flow->step(), Step::review());
        EXPECT_EQ(flow->errorMessage(), std::nullopt); // a cancel is no failure
        // In the finalizing case the submission had arrived before the cancel. In the earlier
        // stages the late success must not carry the run on to the next request.
        EXPECT_EQ(submits(), c.stage == Stage::finalizing ? 1 : 0);
        EXPECT_TRUE(completions.isEmpty());
    }
    // A create that fails after the cancel left nothing behind: nothing is deleted, nothing shown.
    server.clearRequests();
    serve();
    server.on("POST", QStringLiteral("/api/recording/new"),
              HttpReply::json(500, errorBody(1000, "internal")).withDelay(1500));
    flow = makeFlow();
    processToReview();
    flow->upload();
    // The cancel comes after the create has reached the server, so the run has to deal with an
    // answer that brings an error and no id.
    ASSERT_TRUE(recordingsWaitUntil([&] { return creates() == 1; }));
    flow->cancelUpload();
    ASSERT_TRUE(waitForUploadEnd());
    recordingsDrainEvents();
    EXPECT_EQ(deletes(), 0);
    EXPECT_EQ(flow->errorMessage(), std::nullopt);
    EXPECT_EQ(flow->step(), Step::review());

    // Nothing to cancel outside an upload: no request, no change.
    server.clearRequests();
    flow->cancelUpload();
    recordingsDrainEvents();
    // Counts requests of every kind, so a stray delete would show as well.
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(flow->step(), Step::review());
}

TEST_F(ImportFlowTest, ARecordingReportedDoneResolvesTheFinalizeOnceAndItsLateFailureIsOnlyLogged)
{
    processToReview();
    // The late 500 leaves 1.5 seconds in which the recording can be reported done before the
    // submission is answered.
    server.on("POST", QStringLiteral("/api/recording/imp1/transcription/import"),
              HttpReply::json(500, errorBody(1000, "internal")).withDelay(1500));
    flow->upload();
    ASSERT_TRUE(
            recordingsWaitUntil([&] { return flow->step() == Step::uploading(Stage::finalizing) && submits() == 1; }));
    // Another recording's update, or one in another stage, resolves nothing.
    recordings->upsertRecording(makeServerRecording(QStringLiteral("other"), QDateTime::currentDateTimeUtc()));
    // Read straight after the update with no waiting, so the model tells the flow within
    // upsertRecording(). The update of "other" must leave the step as it is.
    EXPECT_EQ(flow->step(), Step::uploading(Stage::finalizing));
    recordings->upsertRecording(makeServerRecording(QStringLiteral("imp1"), QDateTime::currentDateTimeUtc()));
    EXPECT_EQ(flow->step(), Step::review());
    EXPECT_EQ(flow->uploadedRecordingId(), QStringLiteral("imp1"));
    EXPECT_EQ(completions, QStringList{QStringLiteral("imp1")});
    // Now the 500 arrives. The import has been resolved by then, so it may neither show an error
    // nor report a second completion.
    ASSERT_TRUE(waitForUploadEnd());
    EXPECT_EQ(flow->errorMessage(), std::nullopt);
    EXPECT_EQ(completions, QStringList{QStringLiteral("imp1")});
}

// ---- Background continuation and the sign-out ----------------------------------------------------

TEST_F(ImportFlowTest, AnImportContinuedInTheBackgroundUploadsAsProcessedAndEndsWithTheDoneToast)
{
    // Processing waits until the test has sent it to the background.
    bool release = false;
    // Holds the transcription until release is set, so that processing cannot finish before the
    // import was sent to the background. The variable is captured by reference and has to stay
    // alive until the hook has returned.
    provider->onStart = [&] { ASSERT_TRUE(recordingsWaitUntil([&] { return release; })); };
    ASSERT_TRUE(flow->selectFile(mediaCopy()));
    ASSERT_TRUE(
            recordingsWaitUntil([&] { return flow->importer().state().kind != AudioFileImporter::State::Kind::idle; }));
    flow->continueInBackground();
    ASSERT_EQ(shownToasts.size(), 1);
    EXPECT_EQ(global.backgroundImport(), flow);
    EXPECT_NE(flow->backgroundToast(), nullptr);
    // The window's completion handler is dropped on the way to the background; from here on the
    // toast reports the end of the import.
    EXPECT_FALSE(flow->onUploadComplete);
    flow->continueInBackground(); // already in the background
    EXPECT_EQ(shownToasts.size(), 1);
    release = true;
    // Nobody calls upload() in this test: in the background the processed import goes on to its
    // upload without a review.
    ASSERT_TRUE(recordingsWaitUntil([&] { return flow->uploadedRecordingId().has_value(); }));
    EXPECT_EQ(creates(), 1);
    EXPECT_EQ(submits(), 1);
    const std::shared_ptr<ui::Toast> toast = shownToasts.last();
    EXPECT_EQ(toast->style(), ui::Toast::Style::success);
    EXPECT_EQ(toast->title(), importText("import.toast.done"));
    EXPECT_EQ(toast->message(), QStringLiteral("Weekly sync"));
    ASSERT_TRUE(toast->primaryAction());
    EXPECT_EQ(toast->primaryAction()->title, importText("app.action.open"));
    // A success ends the background mode by itself. A failure leaves the import registered until
    // endBackgroundMode() is called, as the next test shows.
    EXPECT_EQ(global.backgroundImport(), nullptr);
    EXPECT_EQ(flow->backgroundToast(), nullptr);
    EXPECT_TRUE(recordings->ids(Recordings::Model::IdSet::backgroundImportAwaitingAnalysis).contains("imp1"));
    // The open action shows the recording in the notes.
    toast->primaryAction()->handler(*toast, *toast->primaryAction());
    ASSERT_TRUE(recordingsWaitUntil([&] { return global.router().selectedRecordingId() == QStringLiteral("imp1"); }));
    EXPECT_EQ(global.router().selectedSidebarSection(), SidebarSection::notes);
}

TEST_F(ImportFlowTest, ABackgroundUploadThatFailsLeavesAFailureToastAndThePillToExpand)
{
    processToReview();
    // The late failure gives the test time to move the running upload to the background and to
    // close its toast before the 500 arrives.
    server.on("PUT", QStringLiteral("/upload/imp1"), QList<HttpReply>{HttpReply::empty(500).withDelay(1500)});
    flow->upload();
    ASSERT_TRUE(recordingsWaitUntil([&] { return flow->step() == Step::uploading(Stage::audio) && audioPuts() == 1; }));
    flow->continueInBackground();
    ASSERT_EQ(shownToasts.size(), 1);
    EXPECT_EQ(shownToasts.first()->title(), importText("import.toast.uploading"));
    // The user closed the toast: the next turning point shows it again, with its title.
    const quint64 run = flow->uploadRunId();
    // A report carries the id of its run, so that one from an earlier run can be told apart and
    // dropped.
    flow->reportAudioUploadProgress(run, 0.25);
    ASSERT_TRUE(recordingsWaitUntil([&] { return shownToasts.first()->progress() == 0.25; }));
    // Taking the controller away leaves the toast without a presentation, as after the user closed
    // it.
    shownToasts.first()->setPresentationController(nullptr);
    ASSERT_TRUE(waitForUploadEnd());
    // The failure had to be presented again, as the first toast was no longer shown; an update of
    // that one alone would go unseen.
    ASSERT_EQ(shownToasts.size(), 2);
    const std::shared_ptr<ui::Toast> toast = shownToasts.last();
    EXPECT_EQ(toast->style(), ui::Toast::Style::failure);
    EXPECT_EQ(toast->title(), importText("import.toast.failed"));
    EXPECT_EQ(toast->message(), flow->errorMessage());
    // The progress of 0.25 must not remain, or the failure would still look like a running upload.
    EXPECT_EQ(toast->progress(), std::nullopt);
    ASSERT_TRUE(toast->primaryAction() && toast->secondaryAction());
    EXPECT_EQ(toast->primaryAction()->title, importText("toast.action.details"));
    EXPECT_EQ(toast->secondaryAction()->title, importText("import.toast.expand"));
    EXPECT_EQ(flow->backgroundToast(), nullptr);
    EXPECT_EQ(global.backgroundImport(), flow); // the pill stays until the user looks
    toast->secondaryAction()->handler(*toast, *toast->secondaryAction());
    // Expanding only names the import to open; the flow stays registered in the background until
    // endBackgroundMode() is called.
    ASSERT_TRUE(recordingsWaitUntil([&] { return global.importToExpand() == flow; }));
    flow->endBackgroundMode();
    EXPECT_EQ(global.backgroundImport(), nullptr);
}

TEST_F(ImportFlowTest, ASignOutDuringABackgroundUploadStopsItAndDeletesItsRecording)
{
    processToReview();
    server.on("PUT", QStringLiteral("/upload/imp1"), HttpReply::empty(200).withDelay(1500));
    flow->upload();
    ASSERT_TRUE(recordingsWaitUntil([&] { return flow->step() == Step::uploading(Stage::audio) && audioPuts() == 1; }));
    flow->continueInBackground();
    ASSERT_EQ(global.backgroundImport(), flow);
    // The checks that follow need no waiting: the sign-out takes the import out of the background,
    // hides its toast and returns the step to review at once.
    global.sessionDidLogout();
    EXPECT_EQ(global.backgroundImport(), nullptr);
    EXPECT_EQ(flow->backgroundToast(), nullptr);
    EXPECT_EQ(flow->step(), Step::review());
    EXPECT_TRUE(controllers.first()->hidden);
    ASSERT_TRUE(waitForUploadEnd());
    // The recording was created before the sign-out, so its deletion still has to go out with the
    // old account's client. Only after that does the test give up its own reference to the client.
    ASSERT_TRUE(recordingsWaitUntil([&] { return deletes() == 1; }));
    // The old account gets nothing more, and the import cannot be uploaded again into it.
    api.reset();
    recordingsDrainEvents();
    // The flow is back at review with its result, so only the sign-out keeps this upload from
    // starting. The counters below would show a second create.
    flow->upload();
    recordingsDrainEvents();
    EXPECT_EQ(submits(), 0);
    EXPECT_EQ(creates(), 1);
    EXPECT_EQ(deletes(), 1);
}

TEST_F(ImportFlowTest, ASignOutAlsoStopsTheUploadOfAnImportStillInItsWindow)
{
    processToReview();
    server.on("PUT", QStringLiteral("/upload/imp1"), HttpReply::empty(200).withDelay(1500));
    flow->upload();
    ASSERT_TRUE(recordingsWaitUntil([&] { return flow->step() == Step::uploading(Stage::audio) && audioPuts() == 1; }));
    // The flow is not registered as the background import here, so the sign-out must reach it some
    // other way than through that property.
    global.sessionDidLogout();
    EXPECT_EQ(flow->step(), Step::review());
    // The window closing on the sign-out does not send it to the background.
    flow->continueInBackground();
    EXPECT_EQ(global.backgroundImport(), nullptr);
    EXPECT_TRUE(shownToasts.isEmpty());
    ASSERT_TRUE(waitForUploadEnd());
    ASSERT_TRUE(recordingsWaitUntil([&] { return deletes() == 1; }));
    recordingsDrainEvents();
    // The audio PUT is answered with 200 after the sign-out, and the run must not go on from there
    // to the submission.
    EXPECT_EQ(submits(), 0);
    EXPECT_TRUE(completions.isEmpty());
}

// ---- Runs ---------------------------------------------------------------------------------------

TEST_F(ImportFlowTest, OneRunAtATimeAndANewRunDropsTheOldResultAndLateReports)
{
    processToReview();
    const QString firstAudio = flow->importResult()->audioURL;
    bool release = false;
    // Holds the second run in its transcription, so that the refusals below meet a flow that is
    // certainly still processing.
    provider->onStart = [&] { ASSERT_TRUE(recordingsWaitUntil([&] { return release; })); };
    ASSERT_TRUE(flow->selectFile(mediaCopy()));
    // The importer removes the audio of its last result as it starts again: the result goes too.
    EXPECT_FALSE(flow->importResult());
    EXPECT_FALSE(flow->editorModel());
    EXPECT_FALSE(flow->selectFile(mediaCopy())); // refused while processing
    flow->upload(); // nothing to upload
    EXPECT_EQ(flow->step(), Step::processing());
    // The step returns to the choice at once although the provider is still held. Releasing it
    // afterwards lets the cancelled run come to its end.
    flow->cancelProcessing();
    EXPECT_EQ(flow->step(), Step::selectFile());
    release = true;
    recordingsDrainEvents();
    ASSERT_TRUE(
            recordingsWaitUntil([&] { return flow->importer().state().kind == AudioFileImporter::State::Kind::idle; }));
    // Checked once the importer is idle again: the late end of the cancelled run neither opens a
    // review nor leaves an error.
    EXPECT_EQ(flow->step(), Step::selectFile());
    EXPECT_EQ(flow->errorMessage(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(firstAudio));

    // Progress: clamped, and dropped once its run has ended.
    provider->onStart = [] {};
    // The hook was replaced by an empty one just before, since the old one refers to the local
    // flag of the first half.
    processToReview();
    server.on("PUT", QStringLiteral("/upload/imp1"), HttpReply::empty(200).withDelay(1500));
    flow->upload();
    ASSERT_TRUE(recordingsWaitUntil([&] { return flow->step() == Step::uploading(Stage::audio); }));
    const quint64 run = flow->uploadRunId();
    flow->reportAudioUploadProgress(run, 1.7);
    // 1.7 is cut to 1.0. The value is waited for because a report is applied through the event
    // loop, not within the call.
    ASSERT_TRUE(recordingsWaitUntil([&] { return flow->audioUploadProgress() == 1.0; }));
    // This report is still on its way when the cancel ends its run. Draining the events delivers
    // it, and it must be dropped: the progress stays at 0 and does not become 0.4.
    flow->reportAudioUploadProgress(run, 0.4);
    flow->cancelUpload();
    recordingsDrainEvents();
    EXPECT_EQ(flow->audioUploadProgress(), 0);
}

// ---- Texts and conversions ---------------------------------------------------------------------

TEST(ImportFlowTexts, FailureTextsTakeTheirKeysAndArguments)
{
    // Four causes for the same kinds of failure. A warming-up and a missing model share the
    // "model_not_ready" text, as the user can do something about both, while a denied
    // authorization and an unknown cause fall to the general text.
    const ErrorPtr warming = makeErrorPtr(TranscriberError::providerWarmingUp(QStringLiteral("Whisper")));
    const ErrorPtr missing = makeErrorPtr(TranscriberError::modelNotDownloaded());
    const ErrorPtr denied = makeErrorPtr(TranscriberError::authorizationDenied());
    const ErrorPtr other = makeErrorPtr(CommonError(Log::message("broken")));
    struct Case
    {
        // stageName is the name given to the failed part of the processing. Extraction,
        // transcription and diarization have names of their own; the other errors in the table
        // give "processing".
        ImportError error;
        QString text;
        const char *stageName;
    };
    // Sizes are shown in units of 1,048,576 bytes, rounded down: 200000000 gives 190 and the limit
    // 131072000 exactly 125. Durations are given in seconds, their limit in minutes, also rounded
    // down: 5459.9 seconds give 90, 5460 give 91. An infinite duration cannot be converted to a
    // whole number, so the limit of 90 is shown in its place. A file that was not found is named
    // without its folders.
    const QList<Case> cases{
            {ImportError::fileTooLarge(200000000, 131072000),
             importText("import.error.file_too_large").arg(190).arg(125), "processing"},
            {ImportError::sourceFileTooLarge(600000000, 524288000),
             importText("import.error.source_file_too_large").arg(572).arg(500), "processing"},
            {ImportError::durationTooLong(5459.9, 90), importText("import.error.duration_too_long").arg(90).arg(90),
             "processing"},
            {ImportError::durationTooLong(5460, 90), importText("import.error.duration_too_long").arg(91).arg(90),
             "processing"},
            // A duration that could not be measured still gives a text.
            {ImportError::durationTooLong(std::numeric_limits<double>::infinity(), 90),
             importText("import.error.duration_too_long").arg(90).arg(90), "processing"},
            {ImportError::durationTooShort(0.05),
             importText("import.error.duration_too_short").arg(QLocale().toString(0.05)), "processing"},
            {ImportError::unsupportedFormat(QStringLiteral("xyz")),
             importText("import.error.unsupported_format").arg("xyz"), "processing"},
            {ImportError::audioExtractionFailed(other), importText("import.error.audio_extraction_failed"),
             "audio extraction"},
            {ImportError::transcriptionFailed(warming), importText("import.error.transcription_failed.model_not_ready"),
             "transcription"},
            {ImportError::transcriptionFailed(missing), importText("import.error.transcription_failed.model_not_ready"),
             "transcription"},
            {ImportError::transcriptionFailed(denied), importText("import.error.transcription_failed"),
             "transcription"},
            {ImportError::transcriptionFailed(other), importText("import.error.transcription_failed"), "transcription"},
            {ImportError::diarizationFailed(other), importText("import.error.diarization_failed"), "diarization"},
            {ImportError::fileNotFound(QStringLiteral("/somewhere/deep/Interview.mov")),
             importText("import.error.file_not_found").arg("Interview.mov"), "processing"},
            {ImportError::fileEmpty(), importText("import.error.file_empty"), "processing"},
            {ImportError::noAudioTrack(), importText("import.error.no_audio_track"), "processing"},
            {ImportError::noSpeechDetected(), importText("import.error.no_speech_detected"), "processing"},
            {ImportError::cancelled(), importText("import.error.cancelled"), "processing"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ImportViewModel::userMessage(c.error), c.text);
        EXPECT_FALSE(ImportViewModel::userMessage(c.error).startsWith(u"import.")); // every key has its text
        EXPECT_EQ(ImportViewModel::processingStageName(c.error), QString::fromLatin1(c.stageName));
    }
    // Other errors speak for themselves; a failed stage prefixes its own text.
    const CommonError backend(Log::message("Server returned HTTP 500"));
    // An error that is not an ImportError is shown with its own message unchanged, and its stage
    // falls back to "processing".
    EXPECT_EQ(ImportViewModel::userMessage(backend), QStringLiteral("Server returned HTTP 500"));
    EXPECT_EQ(ImportViewModel::processingStageName(backend), QStringLiteral("processing"));
    const struct
    {
        Stage stage;
        const char *key;
    } stages[] = {{Stage::creating, "import.error.stage.creating"},
                  {Stage::audio, "import.error.stage.audio"},
                  {Stage::finalizing, "import.error.stage.finalizing"}};
    for (const auto &s : stages)
        EXPECT_EQ(ImportViewModel::uploadFailureMessage(s.stage, backend),
                  importText(s.key) + QStringLiteral(" Server returned HTTP 500"));
}

TEST(ImportFlowTexts, StageTextsSummariesAndSteps)
{
    using K = AudioFileImporter::State::Kind;
    // Transcribing, diarizing and merging have texts of their own. The other states, among them
    // completed and failed, share the "preparing" text, so a state without a special text still
    // shows something sensible.
    const struct
    {
        AudioFileImporter::State state;
        const char *key;
    } states[] = {
            {AudioFileImporter::State::transcribing(0.4f), "import.toast.transcribing"},
            {AudioFileImporter::State::make(K::diarizing), "import.processing.diarizing"},
            {AudioFileImporter::State::make(K::merging), "import.processing.merging"},
            {AudioFileImporter::State::make(K::idle), "import.processing.preparing"},
            {AudioFileImporter::State::make(K::validating), "import.processing.preparing"},
            {AudioFileImporter::State::make(K::extractingAudio), "import.processing.preparing"},
            {AudioFileImporter::State::make(K::completed), "import.processing.preparing"},
            {AudioFileImporter::State::failed(nullptr), "import.processing.preparing"},
    };
    for (const auto &s : states)
        EXPECT_EQ(ImportViewModel::stageText(s.state), importText(s.key)) << s.key;

    using R = Authorized::AudioRetention;
    // Only local retention gives uploadAudio=false; processOnly sends the audio too. The resume
    // flag appears as "retry", and the byte count is written even when no audio is uploaded, as in
    // the first row.
    const struct
    {
        R retention;
        bool resume;
        qint64 bytes;
        const char *summary;
    } summaries[] = {
            {R::local, false, 10, "retention=local;retry=false;uploadAudio=false;bytes=10"},
            {R::processOnly, true, 0, "retention=process_only;retry=true;uploadAudio=true;bytes=0"},
            {R::oneDay, false, 1, "retention=1_day;retry=false;uploadAudio=true;bytes=1"},
            {R::threeDays, false, 1, "retention=3_day;retry=false;uploadAudio=true;bytes=1"},
            {R::sevenDays, false, 1, "retention=7_day;retry=false;uploadAudio=true;bytes=1"},
            {R::forteenDays, false, 1, "retention=14_day;retry=false;uploadAudio=true;bytes=1"},
            {R::thirtyDays, false, 1, "retention=30_day;retry=false;uploadAudio=true;bytes=1"},
            {R::ninetyDays, false, 131072000, "retention=90_day;retry=false;uploadAudio=true;bytes=131072000"},
    };
    for (const auto &s : summaries)
        EXPECT_EQ(ImportViewModel::uploadSummary(s.retention, s.resume, s.bytes), QString::fromLatin1(s.summary));

    EXPECT_EQ(Step::uploading(Stage::audio), Step::uploading(Stage::audio));
    EXPECT_NE(Step::uploading(Stage::audio), Step::uploading(Stage::finalizing));
    // The stage tells two uploading steps apart but has no meaning in review: a review step
    // holding the finalizing stage equals the plain one.
    EXPECT_EQ(Step::review(), (Step{Step::Kind::review, Stage::finalizing}));
    EXPECT_NE(Step::review(), Step::selectFile());
}

// A finalize that may have arrived must not be reported as failed, since the backend could be
// finishing the recording already. Two of the codes, -1001 and -1005, count as such; the other six
// stay ordinary failures that the user can retry.
TEST(ImportFlowTexts, OnlyAFailureThatMayHaveReachedTheServerHandsTheFinalizeOver)
{
    const struct
    {
        qint64 code;
        bool handsOver;
    } cases[] = {{-1001, true},  {-1005, true},  {-1009, false}, {-1004, false},
                 {-1003, false}, {-1200, false}, {-999, false},  {-1011, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        // The code sits in the underlying error and the outer message is the same in every case,
        // so the decision has to look inside the wrapper.
        const CommonError error(
                Log::message("Connection Error"),
                {.underlyingError = makeErrorPtr(PlatformError(PlatformError::urlErrorDomain, c.code))});
        EXPECT_EQ(ImportViewModel::mayHaveReachedServer(error), c.handsOver);
    }
    // An HTTP error is a definite answer from the server and carries no underlying connection
    // error, so it is never handed over.
    EXPECT_FALSE(ImportViewModel::mayHaveReachedServer(CommonError(Log::message("Server returned HTTP 500"))));
}

TEST(ImportFlowTexts, TheSubmittedTranscriptFollowsTheEdits)
{
    ImportResult result;
    result.engine = QStringLiteral("whisper-base");
    // The three segments cover the variants: with a speaker, a language and words; with neither
    // speaker nor language and an empty word list; and with no word list at all.
    result.speakers = {QStringLiteral("b"), QStringLiteral("a")};
    ImportedSegment first{QStringLiteral("Hello"),
                          1.5,
                          2.25,
                          QStringLiteral("a"),
                          QStringLiteral("de-DE"),
                          QList<WordTimingInfo>{{QStringLiteral("hello"), 1.5, 2.25, std::nullopt}}};
    ImportedSegment second{QStringLiteral("Yes"), 3, 3.4, std::nullopt, std::nullopt, QList<WordTimingInfo>{}};
    ImportedSegment third{QStringLiteral("Bye"), 4, 5, QStringLiteral("b"), QStringLiteral("en"), std::nullopt};
    result.segments = {first, second, third};
    ImportTranscriptEditorModel editor(result, QStringLiteral("Title"));
    const Authorized::OndeviceTranscript transcript = ImportViewModel::buildOndeviceTranscript(result, editor);
    EXPECT_EQ(transcript.engine, QStringLiteral("whisper-base"));
    // The region is dropped: "de-DE" gives de. It is the language of the first segment that has
    // one, although a later segment says "en".
    EXPECT_EQ(transcript.language, ApiLang::de);
    EXPECT_EQ(transcript.transcriptionComplete, true);
    ASSERT_TRUE(transcript.segments);
    ASSERT_EQ(transcript.segments->size(), 3);
    // The ids are made from the position in the list, starting at 0.
    EXPECT_EQ(transcript.segments->at(0).id, QStringLiteral("import_0"));
    EXPECT_EQ(transcript.segments->at(0).words, QStringLiteral("1.5-2.25 hello"));
    EXPECT_EQ(transcript.segments->at(0).channel, Authorized::AudioChannel::system);
    // An empty list and a missing one stay different in the submission: the first gives an empty
    // string, the second no value.
    EXPECT_EQ(transcript.segments->at(1).words, QString()); // an empty word list
    EXPECT_EQ(transcript.segments->at(1).language, std::nullopt);
    EXPECT_EQ(transcript.segments->at(2).words, std::nullopt); // no word list
    ASSERT_TRUE(transcript.diarization);
    ASSERT_TRUE(transcript.diarization->speakers);
    EXPECT_EQ(transcript.diarization->speakers->size(), 2);
    ASSERT_TRUE(transcript.diarization->segments);
    EXPECT_EQ(transcript.diarization->segments->size(), 2); // the segment without a speaker has no turn
    // Entries are written as start-end, a space and the word, joined by "|". Whole seconds keep
    // their ".0", so 3.0 does not become "3", and very small numbers use an exponent of two
    // digits: 1e-7 becomes "1e-07".
    EXPECT_EQ(ImportViewModel::wordsText({{QStringLiteral("yes"), 3.0, 3.4, std::nullopt},
                                          {QStringLiteral("no"), 0.1, 1e-7, std::nullopt}}),
              QStringLiteral("3.0-3.4 yes|0.1-1e-07 no"));

    // Nothing to say: no language, empty lists, diarization still present without speakers.
    const ImportResult empty;
    ImportTranscriptEditorModel none(empty, QString());
    const Authorized::OndeviceTranscript bare = ImportViewModel::buildOndeviceTranscript(empty, none);
    EXPECT_EQ(bare.language, std::nullopt);
    // The lists are present and empty, whereas the speakers are left out altogether; the two are
    // not interchangeable in the submitted data.
    EXPECT_EQ(bare.segments, QList<Authorized::OndeviceTranscript::Segment>{});
    ASSERT_TRUE(bare.diarization);
    EXPECT_EQ(bare.diarization->speakers, std::nullopt);
    EXPECT_EQ(bare.diarization->segments, QList<Authorized::OndeviceTranscript::Diarization::DiarizationSegment>{});
}

// ---- The drop sheet ------------------------------------------------------------------------------

// A dropped file is processed and uploaded without review, once: the review step that the finished
// upload returns to starts no second upload.
TEST_F(ImportFlowTest, ADroppedFileIsUploadedOnce)
{
    auto tool = std::make_shared<EventCapturingTool>();
    // Installed after SetUp has created the flow, so no opening event is captured and the drop
    // event comes first.
    AnalyticsTracker::setShared(std::make_shared<AnalyticsTracker>(std::vector<std::shared_ptr<AnalyticsTool>>{tool}, true));
    flow->setSelectedProvider(TranscriptionProviderOption::systemSpeech);
    ImportDropSheet sheet(mediaCopy(), flow, {});
    ASSERT_TRUE(sheet.isEngineReady());
    // Confirming the sheet is the only action of the test; the processing and the upload have to
    // follow from it without a call to upload().
    sheet.done();
    // The completion is reported while the run may still be ending, so both are waited for before
    // the step is compared.
    ASSERT_TRUE(recordingsWaitUntil([&] { return completions.size() == 1 && !flow->isUploadRunning(); }));
    AnalyticsTracker::setShared(nullptr);
    const auto events = tool->snapshot();
    // Fatal, as the first two events are taken by their position.
    ASSERT_GE(events.size(), 2);
    const QVariantMap &drop = events.at(0).second;
    EXPECT_EQ(drop.value(QStringLiteral("meta.info")).toString(), QStringLiteral("Import Drop Done"));
    EXPECT_EQ(drop.value(QStringLiteral("meta.introduced_in")).toString(), QStringLiteral("3.4.0"));
    EXPECT_EQ(drop.value(QStringLiteral("placement")).toString(), QStringLiteral("main"));
    EXPECT_EQ(drop.value(QStringLiteral("action")).toString(), QStringLiteral("submit"));
    EXPECT_EQ(drop.value(QStringLiteral("metadata")).toString(), QStringLiteral("drop_streamlined"));
    EXPECT_EQ(events.at(1).second.value(QStringLiteral("meta.info")).toString(), QStringLiteral("Select Import File"));
    EXPECT_EQ(flow->step(), Step::review());
    // Gives the sheet the chance to react to the return to review; a second upload would show in
    // the counters below.
    recordingsDrainEvents();
    EXPECT_EQ(creates(), 1) << "the sheet did not upload by itself";
    EXPECT_EQ(submits(), 1);
    EXPECT_EQ(completions, QStringList{QStringLiteral("imp1")});
    EXPECT_EQ(sheet.findChild<ImportView *>(), nullptr) << "the full import shows";
}

// A memo of one voice, imported with our own diarizer: the review never shows it as two speakers
// without saying so. Either it holds one speaker, and a banner, if any, speaks of one voice, not of
// "1 voices"; or the banner stands above the two (the memo was split on alternate sentences,
// unflagged).
TEST_F(ImportFlowTest, AOneVoiceMemoIsNeverShownAsTwoSpeakersWithoutTheBanner)
{
    const QString memo = m_dir.filePath(QStringLiteral("Voice memo.wav"));
    ASSERT_TRUE(
            runTool(QStringLiteral("espeak-ng"),
                    {"-v", "en-us", "-w", memo,
                     "Good morning everyone and thank you for joining the weekly planning meeting today. Thanks for "
                     "having me. I looked at the numbers from last quarter yesterday evening. The support queue grew "
                     "by almost twenty percent since the new release went out. That matches what I heard from the "
                     "sales team during the customer calls. We should move two engineers to the reliability work for "
                     "the next sprint. I agree but we also promised the export feature to three large customers. "
                     "Could we ship a smaller version of the export first and finish it later? Yes that sounds "
                     "reasonable if the design team can simplify the screens."}));
    // The scripted transcript covers 32 seconds in pieces of four: 0 to 4, 4 to 8 and so on up to
    // 28 to 32, eight in all. Its boundaries ignore the sentences, so how many speakers there are
    // is left to the diarizer.
    provider->onTranscribe = [](const QString &) {
        QList<TranscriptSegment> transcript;
        for (int second = 0; second + 4 <= 32; second += 4)
            transcript.append(ScriptedProvider::segment(QStringLiteral("words of the memo"), second, second + 4));
        return transcript;
    };
    // The old flow points to the old diarizer, so it is dropped before the diarizer is replaced,
    // and a new flow is built on the new one.
    flow.reset();
    diarizer = std::make_unique<DiarizationModelManager>(); // our own diarizer
    flow = makeFlow();
    ImportView window(flow, {});
    ASSERT_TRUE(window.appear());
    ASSERT_TRUE(flow->selectFile(memo));
    // Waits here instead of using processToReview(), which would select the short speech file and
    // not the memo.
    ASSERT_TRUE(recordingsWaitUntil([&] { return flow->step() == Step::review() && !flow->isProcessing(); }));
    ASSERT_TRUE(flow->editorModel());
    const qsizetype speakers = flow->editorModel()->speakers().size();
    EXPECT_GE(speakers, 1);
    // The low-confidence notice of the review shown now (a review built earlier waits for its deletion).
    const auto lowConfidenceDetail = [&] {
        // A missing label and a label without text both come back as an empty string, so the
        // checks below read empty as no banner shown.
        QLabel *detail = shownPart<QLabel>(&window, QStringLiteral("importLowConfidenceDetail"));
        return detail ? detail->text() : QString();
    };
    // The diarizer's result is not fixed, so either number of speakers is accepted. With one
    // speaker a banner is optional but must use the wording for one voice; with more the banner is
    // required.
    if (speakers == 1)
        EXPECT_TRUE(lowConfidenceDetail().isEmpty()
                    || lowConfidenceDetail()
                            == importText(QStringLiteral("import.diarization_low_confidence.detail.one")))
                << qPrintable(lowConfidenceDetail());
    else
        EXPECT_FALSE(lowConfidenceDetail().isEmpty()) << speakers << " speakers shown without the banner";
    window.disappear();
}

// The import window that saw its upload through closes on the recording, shown in the notes
// wherever the main window was.
TEST_F(ImportFlowTest, TheImportWindowOpensTheUploadedRecordingInTheNotes)
{
    // Starting outside the notes makes the final check meaningful: the section must change because
    // of the import.
    global.router().setSelectedSidebarSection(SidebarSection::home);
    ImportView window(flow, {});
    // The view has to appear before the upload ends, as it is the window that reacts to the
    // completion by opening the recording.
    ASSERT_TRUE(window.appear());
    processToReview();
    flow->upload();
    ASSERT_TRUE(recordingsWaitUntil([&] { return global.router().selectedRecordingId() == QStringLiteral("imp1"); }));
    EXPECT_EQ(global.router().selectedSidebarSection(), SidebarSection::notes);
    window.disappear();
}

// A failed processing turns the sheet into the full import window with the error banner.
TEST_F(ImportFlowTest, ADroppedFileThatFailsOpensTheFullImport)
{
    flow->setSelectedProvider(TranscriptionProviderOption::systemSpeech);
    const QString empty = m_dir.filePath(QStringLiteral("Empty.mp3"));
    // Opening for writing creates the file with no bytes in it; the temporary QFile closes it
    // again at the end of the statement.
    QFile(empty).open(QIODevice::WriteOnly);
    ImportDropSheet sheet(empty, flow, {});
    sheet.done();
    // The error text may be set while the run is still ending, so the end of processing is awaited
    // too.
    ASSERT_TRUE(recordingsWaitUntil([&] { return flow->errorMessage().has_value() && !flow->isProcessing(); }));
    ASSERT_NE(sheet.findChild<ImportView *>(), nullptr);
    // The sheet is never shown in this test, so isVisible() would be false for everything in it.
    // Asking relative to the full import tells whether the banner itself was left hidden.
    EXPECT_TRUE(sheet.fullImport()->findChild<QWidget *>(QStringLiteral("importErrorBanner"))->isVisibleTo(sheet.fullImport()));
    // The failure came before any upload, so nothing was created on the backend.
    EXPECT_EQ(creates(), 0);
}
