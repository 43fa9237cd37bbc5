// What a recording started from the application reaches beyond the session, with real parts: the
// chime heard on the private sound server's speakers, the error reports sent over HTTP to a
// loopback server naming the recording, the walkthrough's tour that waits for a first recording,
// and the helper's automatic start in the exchange, cleared by the stop of its meeting.
#include "../Recordings/RecordingsTestSupport.h"

#include "Murvane/AppServices/ErrorReportContextService.h"
#include "Murvane/AppServices/RecordingPreferences.h"
#include "Murvane/HelperLink/MenuExchangeService.h"
#include "Murvane/Home/HomeCards.h"
#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/RecordingControl/SleepPreventer.h"
#include "Murvane/Recordings/RecordingErrorMapping.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/Tiles/RowPresentation.h"
#include "Support/SpeakingMicrophone.h"
#include "Support/WindowTestFixture.h"

#include "MurvaneLog/Log.h"
#include "MurvaneTestSupport/AudioFiles.h"
#include "MurvaneMeetingKit/AppGroupExchange.h"
#include "MurvaneMeetingKit/ExchangeRecords.h"
#include "MurvaneOnboarding/WalkthroughManager.h"
#include "MurvaneOnboarding/WalkthroughStorage.h"
#include "MurvanePlatform/AudioDevices/AudioSystem.h"
#include "MurvanePlatform/ErrorReport/ErrorReportClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScopeGuard>
#include <QUuid>

#include <mutex>

using namespace murvane;
using namespace murvane::test;

namespace {

class RecordingSeamsTest : public RecordingsBackendTest
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            GTEST_SKIP() << "needs the private sound server of scripts/run-tests";
        server.setFallback([this](const HttpRequest &request) {
            if (request.method == "PUT" || request.path.endsWith(QStringLiteral("/audio/uploaded")))
                return HttpReply::empty(200);
            return createdRecordingReply(server, QStringLiteral("rec-seams"), 2);
        });
        SleepPreventer::shared().end();
        model = makeModel();
        controller = Recordings::RecordingController::create(
                {.model = model.get(),
                 .user = [] { return std::optional(Authorized::MurvaneUser::mockUser()); },
                 .makeTranscriberManager
                 = [] { return TranscriberManager::withDefaultProviders(TranscriptionProviderOption::speechAnalyzer); },
                 .adjustConfig = endToEndRecordingConfig});
    }

    void TearDown() override
    {
        if (controller)
            controller->tearDownAllSessions();
        // The shared sleep preventer holds the fixture's system activity: let go while it lives.
        SleepPreventer::shared().end();
    }

    void startRecording()
    {
        controller->startRecordingMacOS(Authorized::RecordingType::general, {.placement = QStringLiteral("main")});
        ASSERT_TRUE(recordingsWaitUntil([&] { return model->state() == RecordingState::recording; }, 60000));
    }

    void stopRecording()
    {
        controller->stopRecording();
        ASSERT_TRUE(recordingsWaitUntil([&] { return model->state() != RecordingState::recording; }, 60000));
    }

    std::unique_ptr<SpeakingMicrophone> microphone = std::make_unique<SpeakingMicrophone>();
    std::unique_ptr<Recordings::Model> model;
    std::shared_ptr<Recordings::RecordingController> controller;
};

} // namespace

// The start chime: the application's own sound, heard on the default output as the recording starts.
// The suite's other programs play on the sound server's speakers at the same time (their own chimes
// among them), so this one's default output is a sink of its own.
TEST_F(RecordingSeamsTest, AStartFromTheApplicationPlaysTheChime)
{
    OwnSpeakers speakers;
    ASSERT_TRUE(speakers.ok()) << speakers.error().toStdString();
    PulseAudioSystem system;
    ASSERT_TRUE(system.connect().has_value());
    auto stream = system.createInputStream();
    std::mutex mutex;
    float peak = 0;
    auto started = stream->start(
            speakers.monitor(), 44100, 1,
            [&](const CapturedAudio &audio) {
                std::lock_guard lock(mutex);
                for (const float *sample = audio.samples; sample != audio.samples + audio.frames; ++sample)
                    peak = std::max(peak, std::abs(*sample));
            },
            nullptr);
    ASSERT_TRUE(started.has_value());
    const auto heardPeak = [&] {
        std::lock_guard lock(mutex);
        return peak;
    };
    // Nothing plays on this test's speakers before the start.
    spinFor(200);
    EXPECT_LT(heardPeak(), 0.05f);

    startRecording();
    // The chime peaks at 0.8 and plays at volume 0.4.
    EXPECT_TRUE(recordingsWaitUntil([&] { return heardPeak() > 0.2f; }, 10000)) << heardPeak();
    stream->stop();
    EXPECT_LT(heardPeak(), 0.4f);
    stopRecording();
}

// The headphones hint is offered by the session's start itself: a recording that starts on the
// computer's own speakers while the copilot's window is on screen shows it there, once.
TEST_F(RecordingSeamsTest, ARecordingStartedOnTheBuiltInSpeakersOffersTheHeadphonesHint)
{
    BuiltInSpeakers speakers;
    QWidget copilotWindow;
    copilotWindow.resize(420, 320);
    copilotWindow.show();
    model->setVisibleCopilotWindow([&copilotWindow] { return &copilotWindow; });
    ASSERT_FALSE(RecordingPreferences::headphonesHintShown().value());

    startRecording();
    ASSERT_TRUE(recordingsWaitUntil([] { return RecordingPreferences::headphonesHintShown().value(); }, 60000));
    QStringList titles;
    for (QLabel *label : copilotWindow.findChildren<QLabel *>(QStringLiteral("toastTitle")))
        titles << label->text();
    EXPECT_EQ(titles, QStringList{QStringLiteral("Try headphones")});
    stopRecording();
}

// While it records, an error report says so: the "recording_active" tag and the recording's facts
// in the context; after the stop the tag reads "false", the count of finished recordings has grown
// and the tour that waited for a first recording starts.
TEST_F(RecordingSeamsTest, ErrorReportsAndTheTourFollowTheRecordingsState)
{
    LoopbackErrorReports reports;
    // The report carrying this message.
    const auto reportOf = [&](const QString &message) -> std::optional<QJsonObject> {
        for (const HttpRequest &request : reports.server.requests()) {
            const QJsonObject report = QJsonDocument::fromJson(request.body).object();
            if (report[QStringLiteral("message")].toObject()[QStringLiteral("formatted")].toString() == message)
                return report;
        }
        return std::nullopt;
    };

    WalkthroughManager tour;
    WalkthroughManager::setCurrent(&tour);
    const auto noLongerCurrent = qScopeGuard([] { WalkthroughManager::setCurrent(nullptr); });
    tour.configure({WalkthroughBlock{
            WalkthroughBlockId::firstRecording,
            {WalkthroughStep(QStringLiteral("first"), {QStringLiteral("Your first meeting"), {}, {}})},
            WalkthroughTrigger::afterFirstRecording()}});
    tour.evaluateTriggers();
    EXPECT_FALSE(tour.isActive());
    const int finishedBefore = WalkthroughStorage::completedRecordingsCount();

    startRecording();
    ASSERT_TRUE(recordingsWaitUntil([&] { return model->recordingSessions().first()->recordingId().has_value(); }));
    // The context follows the session's start and its transcription.
    ASSERT_TRUE(recordingsWaitUntil([&] {
        return ErrorReportContextService::shared().recordingId == std::optional(QStringLiteral("rec-seams"));
    }));
    Log::error(CommonError("Probe while recording"), true);
    ASSERT_TRUE(recordingsWaitUntil([&] { return reportOf(QStringLiteral("Probe while recording")).has_value(); }));
    const QJsonObject during = *reportOf(QStringLiteral("Probe while recording"));
    EXPECT_EQ(during[QStringLiteral("tags")].toObject()[QStringLiteral("recording_active")].toString(), "true");
    const QJsonObject state = during[QStringLiteral("contexts")].toObject()[QStringLiteral("murvane_state")].toObject();
    EXPECT_EQ(state[QStringLiteral("recording_active")].toBool(), true);
    EXPECT_EQ(state[QStringLiteral("recording_type")].toString(), "general");
    EXPECT_EQ(state[QStringLiteral("recording_id")].toString(), "rec-seams");
    EXPECT_EQ(state[QStringLiteral("transcriber_user_selection")].toString(), "speech_analyzer");
    EXPECT_FALSE(tour.isActive()) << "a running recording is no finished one";

    stopRecording();
    EXPECT_EQ(WalkthroughStorage::completedRecordingsCount(), finishedBefore + 1);
    ASSERT_TRUE(tour.isActive());
    EXPECT_EQ(tour.activeBlock()->id, WalkthroughBlockId::firstRecording);
    Log::error(CommonError("Probe after the stop"), true);
    ASSERT_TRUE(recordingsWaitUntil([&] { return reportOf(QStringLiteral("Probe after the stop")).has_value(); }));
    const QJsonObject after = *reportOf(QStringLiteral("Probe after the stop"));
    EXPECT_EQ(after[QStringLiteral("tags")].toObject()[QStringLiteral("recording_active")].toString(), "false");
    EXPECT_EQ(after[QStringLiteral("contexts")]
                      .toObject()[QStringLiteral("murvane_state")]
                      .toObject()[QStringLiteral("recording_active")]
                      .toBool(true),
              false);
}

// A meeting still being recorded is listed as recording, not as analysed: the notes list's status
// cell and the Home card say "Recording" while the session records, and "Analysing" once it stopped
// and the backend works on it. The card is kept as rendered/home-note-card-recording.png.
TEST_F(RecordingSeamsTest, ARecordingInProgressIsListedAsRecordingUntilItStops)
{
    startRecording();
    ASSERT_TRUE(recordingsWaitUntil([&] { return Recordings::Model::isBeingRecorded(QStringLiteral("rec-seams")); }));
    // The list entry the backend gives for it: the recording stage in flight.
    Authorized::RecordingPreview entry;
    entry.id = QStringLiteral("rec-seams");
    entry.time = QDateTime::currentDateTimeUtc();
    entry.version = 2;
    entry.title = QStringLiteral("Weekly sync");
    entry.progress.recording.status = Authorized::MurvaneRecording::StageStatus::inFlight;
    auto *preview = new Recordings::Preview(entry);
    model->previews()->meetingList->insertSorted(preview);
    ASSERT_TRUE(preview->isEffectivelyProcessing());
    const auto footerTexts = [](const QWidget &card) {
        QStringList texts;
        for (const QLabel *label : card.findChildren<QLabel *>())
            texts.append(label->text());
        return texts;
    };

    const NotesList::StatusCell live = NotesList::statusCell(*preview);
    EXPECT_EQ(live.kind, NotesList::StatusKind::recording);
    EXPECT_EQ(live.text, QStringLiteral("Recording"));
    // A recording made on another device reaches this one only as the backend's entry: its recording
    // stage in flight says its audio is still arriving, as an upload does, never that it is being
    // recorded. It reads as the backend's work in progress, "Analysing", while this one records.
    Authorized::RecordingPreview elsewhere = entry;
    elsewhere.id = QStringLiteral("rec-elsewhere");
    elsewhere.title = QStringLiteral("Call on the phone");
    Recordings::Preview other(elsewhere);
    ASSERT_TRUE(other.isEffectivelyProcessing());
    EXPECT_FALSE(Recordings::Model::isBeingRecorded(other.id()));
    EXPECT_EQ(NotesList::statusCell(other).kind, NotesList::StatusKind::analysing);
    EXPECT_EQ(NotesList::statusCell(other).text, QStringLiteral("Analysing"));
    Home::NoteCard card(preview, {});
    card.resize(260, Home::NoteCard::height);
    renderWidget(card, QStringLiteral("home-note-card-recording"));
    EXPECT_TRUE(footerTexts(card).contains(QStringLiteral("Recording…"))) << footerTexts(card).join(u'|').toStdString();
    EXPECT_FALSE(footerTexts(card).contains(QStringLiteral("Analysing…")));

    stopRecording();
    ASSERT_TRUE(recordingsWaitUntil([&] { return !Recordings::Model::isBeingRecorded(QStringLiteral("rec-seams")); }));
    EXPECT_EQ(NotesList::statusCell(*preview).kind, NotesList::StatusKind::analysing);
    // The card heard the change through its preview.
    ASSERT_TRUE(recordingsWaitUntil([&] { return footerTexts(card).contains(QStringLiteral("Analysing…")); }));
    renderWidget(card, QStringLiteral("home-note-card-analysing"));
}

// The helper's automatic start for a calendar meeting, left in the exchange: kept while the meeting
// records, cleared by the stop (the helper would offer it again). Another event's request is left
// alone by the exchange's own match.
TEST_F(RecordingSeamsTest, TheStopOfAMeetingsRecordingClearsTheHelpersAutostartForIt)
{
    const QString group = QStringLiteral("group.test.") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    MenuExchangeService::Hooks hooks;
    hooks.isHelperProcessRunning = [] { return true; };
    hooks.relaunchStaleHelper = [](std::optional<QDateTime>, std::function<void(QString)>) {};
    hooks.currentInputDeviceUID = [] { return std::optional<QString>(); };
    MenuExchangeService service(group, hooks);
    MenuExchangeService::setShared(&service);
    const auto unshare = qScopeGuard([] { MenuExchangeService::setShared(nullptr); });
    AppGroupExchange helper(group);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    helper.setPendingAutostart(MenuEventSnapshot{.id = QStringLiteral("evt-sync"),
                                                 .title = QStringLiteral("Weekly sync"),
                                                 .start = now.addSecs(-60),
                                                 .end = now.addSecs(3600)});

    Authorized::CalendarMetadata meeting;
    meeting.eventId = QStringLiteral("evt-sync");
    meeting.title = QStringLiteral("Weekly sync");
    controller->startRecordingMacOS(Authorized::RecordingType::general, {.placement = QStringLiteral("main")}, meeting);
    ASSERT_TRUE(recordingsWaitUntil([&] { return model->state() == RecordingState::recording; }, 60000));
    EXPECT_EQ(helper.pendingAutostartEventId(), QStringLiteral("evt-sync")) << "kept while it records";
    stopRecording();
    EXPECT_FALSE(helper.pendingAutostartEventId());
    EXPECT_FALSE(helper.pendingAutostartEventStart());
    EXPECT_FALSE(helper.pendingAutostartEventEnd());
}

// The engine the user chose cannot start (no Whisper model on this computer): the recording goes
// on with the next one and a toast names both. With no engine at all it says transcription is
// unavailable, and the recording goes on.
TEST_F(RecordingSeamsTest, AFallbackFromTheChosenEngineAndNoEngineAtAllAreToldToTheUser)
{
    const QList<std::pair<bool, QString>> cases{{true, QStringLiteral("recording.transcription.fallback.title")},
                                                {false, QStringLiteral("recording.transcription.unavailable.title")}};
    for (const auto &entry : cases) {
        // clang 14 cannot capture a structured binding in a lambda: plain names
        const bool anyEngine = entry.first;
        const QString title = entry.second;
        SCOPED_TRACE(title.toStdString());
        controller->tearDownAllSessions();
        toasts->toasts.clear();
        controller = Recordings::RecordingController::create(
                {.model = model.get(),
                 .user = [] { return std::optional(Authorized::MurvaneUser::mockUser()); },
                 .makeTranscriberManager =
                         [anyEngine] {
                             return anyEngine ? TranscriberManager::withDefaultProviders(TranscriptionProviderOption::whisper)
                                              : TranscriberManager::withDefaultProviders(
                                                        TranscriptionProviderOption::whisper,
                                                        TranscriberManager::ProviderFactories{});
                         },
                 .adjustConfig = endToEndRecordingConfig});
        startRecording();
        const std::shared_ptr<TranscriberManager> manager = model->recordingSessions().first()->transcriberManager();
        const auto shown = [&] {
            for (const RecordedToast &toast : toasts->toasts)
                if (toast.title == localized(title))
                    return std::optional(toast);
            return std::optional<RecordedToast>();
        };
        ASSERT_TRUE(recordingsWaitUntil([&] { return shown().has_value(); }, 60000));
        EXPECT_EQ(shown()->style, Recordings::ToastStyle::success);
        if (anyEngine) {
            ASSERT_TRUE(manager->didFallback());
            EXPECT_EQ(*shown()->message,
                      localized("recording.transcription.fallback.message")
                              .arg(Recordings::engineDisplayName(manager->failedProviderName().value_or(QString())),
                                   Recordings::engineDisplayName(*manager->activeEngineIdentifier())));
        } else {
            EXPECT_EQ(shown()->message, std::optional(localized("recording.transcription.unavailable.message")));
        }
        EXPECT_EQ(model->state(), RecordingState::recording) << "the recording goes on";
        stopRecording();
    }
}
