// A meeting recorded from the application with real parts: the private sound server speaks
// sentences into a microphone made from a null sink's monitor, the controller records, stops and
// uploads to the loopback backend, and the recording lands in the recordings model.
#include "../Recordings/RecordingsTestSupport.h"

#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/RecordingControl/SleepPreventer.h"
#include "Support/SpeakingMicrophone.h"

#include "Murvane/Recordings/RecordingsValues.h"

#include "MurvanePlatform/AudioDevices/AudioSystem.h"
#include "MurvaneRecording/RecordingDirectories.h"
#include <MurvaneTestSupport/MallocTrims.h>

#include <MurvaneTestSupport/HangGuard.h>
#include <MurvaneTestSupport/LogCapture.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <iostream>

using namespace murvane;
using namespace murvane::test;

namespace {

QJsonObject controlChunkJson(const HttpRequest &request)
{
    return QJsonDocument::fromJson(multipartPartsOf(request).value(QStringLiteral("MurvaneJsonBody"))).object();
}

struct EndToEndCase
{
    const char *name;
    Authorized::AudioRetention retention;
    int failingChunkPosts; // the first chunk uploads answer 500
    bool stopRightAfterACut = false; // the final chunk then holds little or no audio
    bool waitsForTheProcessingPoll = false; // 30 s more: the backend is asked about the notes
};

// The session's own account of a final chunk that held no audio and was not uploaded: the
// capturer handed it over without bytes in either file, and the session dropped it as the tail a
// stop leaves right after a chunk cut. The recording then has no chunk that says it is the last;
// the full audio that follows carries the end.
bool droppedAnEmptyFinalChunk(const QStringList &logTexts, int index)
{
    static const QRegularExpression handOver(QStringLiteral(R"(^Chunk (\d+) ready for upload \(isFinal=true, )"
                                                            R"(mic=(-?\d+) bytes, loopback=(-?\d+) bytes)"));
    const QRegularExpression droppedLine(QStringLiteral(R"(benign stop-race tail.*\bChunk: %1\b)").arg(index),
                                         QRegularExpression::DotMatchesEverythingOption);
    bool empty = false;
    bool dropped = false;
    for (const QString &text : logTexts) {
        const QRegularExpressionMatch match = handOver.match(text);
        if (match.hasMatch())
            empty = match.captured(1).toInt() == index && match.captured(2).toLongLong() <= 0
                    && match.captured(3).toLongLong() <= 0;
        dropped = dropped || droppedLine.match(text).hasMatch();
    }
    return empty && dropped;
}

class RecordingControlEndToEnd : public RecordingsBackendTest, public ::testing::WithParamInterface<EndToEndCase>
{
};

} // namespace

TEST_P(RecordingControlEndToEnd, AMeetingRecordedFromTheApplication)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")
        || QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty())
        GTEST_SKIP() << "needs the private sound server of scripts/run-tests and espeak-ng";
    const EndToEndCase &c = GetParam();
    LogCapture log;
    const QString recordingId = QStringLiteral("rec-e2e-%1").arg(int(c.retention));
    int chunkPosts = 0;
    server.setFallback([&](const HttpRequest &request) {
        if (request.method == "PUT" || request.path.endsWith(QStringLiteral("/audio/uploaded")))
            return HttpReply::empty(200);
        if (request.method == "POST" && request.path == QStringLiteral("/upload/chunk")
            && ++chunkPosts <= c.failingChunkPosts)
            return HttpReply::json(500, errorBody(1000, "internal"));
        Authorized::MurvaneRecording recording = makeServerRecording(recordingId, QDateTime::currentDateTimeUtc(), 2);
        recording.title = QStringLiteral("Weekly budget review");
        recording.uploadMediaLink = server.url(QStringLiteral("/upload/chunk")).toString();
        recording.uploadFullAudioLink
                = server.url(QStringLiteral("/upload/full")).toString() + QStringLiteral("?X-Signature=secret");
        return HttpReply::json(200, recordingsEnvelope(recording.encode()));
    });

    // The lock is process-wide: a test before this one may have left it taken.
    SleepPreventer::shared().end();
    SpeakingMicrophone microphone;
    auto followUps = std::make_shared<RecordingsFollowUpLog>();
    auto model = makeModel(nullptr, followUps);
    Authorized::MurvaneUser user = Authorized::MurvaneUser::mockUser();
    user.settings.audioRecordingRetention = c.retention;
    // A stop from a visible place brings the main window forward, then shows the recording 0.5 s later.
    HelperCalendarEvent meeting;
    meeting.eventIdentifier = QStringLiteral("event-e2e");
    meeting.title = QStringLiteral("Budget review");
    meeting.start = QDateTime::currentDateTimeUtc().addSecs(-60);
    meeting.end = meeting.start.addSecs(3600);
    QElapsedTimer sinceWindowShown;
    QStringList windowPath;
    qint64 openedAfterMs = -1;
    auto controller = Recordings::RecordingController::create(
            {.model = model.get(),
             .user = [user] { return std::optional(user); },
             .makeTranscriberManager
             = [] { return TranscriberManager::withDefaultProviders(TranscriptionProviderOption::speechAnalyzer); },
             .adjustConfig = endToEndRecordingConfig,
             .showMainWindow =
                     [&] {
                         windowPath << QStringLiteral("window");
                         sinceWindowShown.start();
                     },
             .openRecordingInMainWindow =
                     [&](const std::optional<QString> &id) {
                         windowPath << id.value_or(QStringLiteral("none"));
                         openedAfterMs = sinceWindowShown.isValid() ? sinceWindowShown.elapsed() : -1;
                     },
             // The meeting on the calendar: no meeting application runs, yet it ends when the event does.
             .calendarEvent = [&](const QString &eventId) -> std::optional<HelperCalendarEvent> {
                 if (eventId != meeting.eventIdentifier)
                     return std::nullopt;
                 return meeting;
             }});
    QStringList finished;
    QObject::connect(controller.get(), &Recordings::RecordingController::recordingFinished,
                     [&](const QString &id) { finished.append(id); });
    QStringList engines;
    QObject::connect(
            controller.get(), &Recordings::RecordingController::transcriptionStarted,
            [&](const std::optional<QString> &engine) { engines.append(engine.value_or(QStringLiteral("none"))); });
    std::optional<std::optional<QString>> localCopy;
    int localCopies = 0;
    QObject::connect(controller.get(), &Recordings::RecordingController::localCopyFinished,
                     [&](const QString &, const std::optional<QString> &destination) {
                         localCopy = destination;
                         ++localCopies;
                     });

    QStringList states;
    QObject::connect(model.get(), &Recordings::Model::stateChanged, [&](RecordingState previous) {
        states.append(rawValue(previous) + QStringLiteral(">") + rawValue(model->state()) + QStringLiteral(":")
                      + ((activity.activeCount(QStringLiteral("Recording")) > 0) ? QStringLiteral("held")
                                                                                 : QStringLiteral("free")));
    });
    // The input the recording opens: the speaking microphone, which is the default now.
    const QString inputAtStart = AudioSystem::shared().defaultInputUID();
    Authorized::CalendarMetadata calendar;
    calendar.eventId = meeting.eventIdentifier;
    calendar.title = meeting.title;
    calendar.start = meeting.start;
    controller->startRecordingMacOS(Authorized::RecordingType::general, {.placement = QStringLiteral("main")}, calendar);
    // A second start while the first one runs hands back the same session.
    controller->startRecordingMacOS(Authorized::RecordingType::general, {});
    ASSERT_EQ(model->recordingSessions().size(), 1);
    const std::weak_ptr<RecordingSession> session = model->recordingSessions().first();
    const int releasesBefore = test::mallocTrims();
    ASSERT_TRUE(recordingsWaitUntil([&] { return model->state() == RecordingState::recording; }));
    EXPECT_TRUE((activity.activeCount(QStringLiteral("Recording")) > 0))
            << "the sleep lock is held while recording " << states.join(", ").toStdString();
    EXPECT_EQ(activity.lastReason(), QStringLiteral("Recording"));
    // Armed with the event's end: a watcher although no meeting application runs.
    ASSERT_TRUE(recordingsWaitUntil([&] { return controller->autoStop().hasWatcher(); }));
    EXPECT_EQ(controller->autoStop().scheduledEnd(), std::optional(meeting.end));
    // The recognizer may still be loading its model when the recording starts (it warms up and
    // takes over later); the meeting's speech begins once transcription runs, as a user would see.
    ASSERT_TRUE(recordingsWaitUntil([&] { return !engines.isEmpty(); }, kHangGuardMs)) << "transcription never started";
    // Of these sentences the recognizer knows few words but "new project" on its own; the numbers
    // spread words it does know over every chunk, wherever the chunk boundaries fall.
    microphone.speak(QStringLiteral("Good morning everyone. Let us review the budget for the new project today. "
                                    "We have three items: one, two and three. The budget is ten thousand dollars. "
                                    "The meeting will cover the marketing plan and the hiring schedule."));
    ASSERT_TRUE(recordingsWaitUntil([&] { return !microphone.isSpeaking(); }, 60000));
    ASSERT_TRUE(microphone.spokeWhole()) << microphone.speakerErrors().toStdString();
    if (c.stopRightAfterACut) {
        // The stop lands in the same turn of the event loop as a chunk cut, before the sound
        // server hands the new chunk a buffer (as it does now and then on a loaded machine).
        const auto cuts = [&] { return log.texts().filter(QStringLiteral("Proceed chunk upload")).size(); };
        const qsizetype before = cuts();
        ASSERT_TRUE(recordingsWaitUntil([&] { return cuts() > before; }, 60000));
    }
    EXPECT_TRUE(windowPath.isEmpty());
    controller->stopRecording(QStringLiteral("main"));
    ASSERT_TRUE(recordingsWaitUntil([&] { return windowPath.size() == 2; }, 5000));
    EXPECT_EQ(windowPath, (QStringList{QStringLiteral("window"), recordingId}));
    EXPECT_GE(openedAfterMs, 450);
    ASSERT_TRUE(recordingsWaitUntil([&] { return finished.contains(recordingId); }, 120000));
    EXPECT_TRUE(model->recentlyUploadedRecordings().contains(recordingId));
    if (c.waitsForTheProcessingPoll) {
        // The finished recording's processing is followed: its polling starts by itself.
        const QString poll = QStringLiteral("recent:%1:45").arg(recordingId);
        EXPECT_TRUE(recordingsWaitUntil([&] { return followUps->events.contains(poll); }, kHangGuardMs))
                << followUps->events.join(u' ').toStdString();
        EXPECT_EQ(followUps->events.count(poll), 1);
    }
    ASSERT_TRUE(recordingsWaitUntil([&] { return localCopy.has_value(); }, 30000));
    EXPECT_FALSE((activity.activeCount(QStringLiteral("Recording")) > 0))
            << "the sleep lock is released after the stop: " << rawValue(model->state()).toStdString();
    EXPECT_EQ(localCopies, 1) << "one local copy per recording";
    // Nothing keeps the ended session, and what it freed (its decoder, encoders and buffers, on
    // worker threads' arenas) goes back to the system instead of staying resident.
    EXPECT_TRUE(recordingsWaitUntil([&] { return session.expired(); }, 30000));
    EXPECT_TRUE(recordingsWaitUntil([&] { return test::mallocTrims() > releasesBefore; }, 30000));

    // At the backend: created, chunks in order with one final chunk (or, when the final chunk held
    // no audio, none), the full audio.
    const QList<HttpRequest> requests = server.requests();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.first().path, QStringLiteral("/api/recording/new"));
    QList<QJsonObject> accepted;
    QStringList words;
    bool audioSent = false;
    for (int i = 0; i < requests.size(); ++i) {
        const HttpRequest &request = requests.at(i);
        if (request.method != "POST" || request.path != QStringLiteral("/upload/chunk"))
            continue;
        const QMap<QString, QByteArray> parts = multipartPartsOf(request);
        audioSent = audioSent || parts.contains(QStringLiteral("MurvaneMicAudio"))
                || parts.contains(QStringLiteral("MurvaneDeviceAudio"));
        const QJsonObject json = controlChunkJson(request);
        const bool failedAnswer = (i < requests.size())
                && std::count_if(requests.cbegin(), requests.cbegin() + i + 1, [](const HttpRequest &r) {
                       return r.method == "POST" && r.path == QStringLiteral("/upload/chunk");
                   }) <= c.failingChunkPosts;
        if (failedAnswer)
            continue;
        accepted.append(json);
        for (const QJsonValue &segment :
             json.value(QStringLiteral("ondeviceTranscript")).toObject().value(QStringLiteral("segments")).toArray())
            words.append(segment.toObject().value(QStringLiteral("text")).toString().toLower());
    }
    QStringList chunkLines;
    for (const QJsonObject &json : accepted) {
        QJsonObject brief = json;
        brief.remove(QStringLiteral("ondeviceTranscript"));
        chunkLines.append(QString::fromUtf8(QJsonDocument(brief).toJson(QJsonDocument::Compact)));
    }
    const QStringList logTexts = log.texts();
    QStringList chunkLog;
    for (const QString &text : logTexts)
        if (text.contains(QLatin1String("hunk")) || text.contains(QLatin1String("stop")))
            chunkLog.append(text);
    const std::string diagnosis = QString(QStringLiteral("accepted chunks:\n") + chunkLines.join(u'\n')
                                          + QStringLiteral("\nsession log:\n") + chunkLog.join(u'\n'))
                                          .toStdString();
    ASSERT_GE(accepted.size(), 2) << diagnosis;
    const int count = int(accepted.size());
    const bool emptyTail = droppedAnEmptyFinalChunk(logTexts, count);
    if (emptyTail)
        std::cout << "The final chunk " << count << " held no audio and was not sent" << std::endl;
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(accepted.at(i).value(QStringLiteral("index")).toInt(-1), i) << "chunks in order, none lost\n" << diagnosis;
        EXPECT_EQ(accepted.at(i).value(QStringLiteral("isLast")).toBool(), i == count - 1 && !emptyTail) << diagnosis;
    }
    const QString transcript = words.join(QLatin1Char(' '));
    // Synthesised speech through the streaming recognizer on a loaded machine: some of the content
    // words come through, not all of them.
    int heard = 0;
    for (const char *word : {"good", "morning", "everyone", "review", "budget", "new", "project", "today", "three",
                             "items", "one", "two", "ten", "thousand", "dollars", "meeting", "marketing", "plan",
                             "hiring", "schedule"})
        heard += transcript.split(QLatin1Char(' ')).contains(QString::fromLatin1(word)) ? 1 : 0;
    EXPECT_GE(heard, 1) << "transcript: " << transcript.toStdString() << " engines: " << engines.join(",").toStdString()
                        << " local copy: " << QFileInfo(localCopy->value_or(QString())).size()
                        << " default input at the start: " << inputAtStart.toStdString();

    const bool fullAudioSent = std::any_of(requests.cbegin(), requests.cend(), [](const HttpRequest &r) {
        return r.method == "PUT" && r.body.size() > 1000;
    });
    if (c.retention == Authorized::AudioRetention::local) {
        EXPECT_FALSE(audioSent) << "no chunk audio leaves the computer";
        EXPECT_FALSE(fullAudioSent) << "no full audio leaves the computer";
    } else {
        EXPECT_TRUE(audioSent);
        EXPECT_TRUE(fullAudioSent);
    }

    // Locally: the durable copy and the local-folder copy; the recording in the lists.
    EXPECT_TRUE(RecordingDirectories::durableAudioCopy(recordingId).has_value());
    ASSERT_TRUE(localCopy->has_value());
    EXPECT_TRUE(QFileInfo(**localCopy).size() > 1000);
    EXPECT_TRUE((*localCopy)->contains(QStringLiteral("Murvane Recordings")));
    EXPECT_TRUE(model->recordingList()->contains(recordingId));
    EXPECT_TRUE(model->previews()->meetingList->contains(recordingId));
    EXPECT_TRUE(model->recordingSessions().isEmpty());
    EXPECT_TRUE(Recordings::loadInterruptedSessionMarkers().isEmpty())
            << "the marker is consumed once uploads finished";
}

INSTANTIATE_TEST_SUITE_P(Retentions, RecordingControlEndToEnd,
                         ::testing::Values(EndToEndCase{"uploaded", Authorized::AudioRetention::sevenDays, 0, false, true},
                                           EndToEndCase{"chunks_fail_then_pass", Authorized::AudioRetention::sevenDays,
                                                        2},
                                           EndToEndCase{"kept_locally", Authorized::AudioRetention::local, 0},
                                           EndToEndCase{"stopped_right_after_a_chunk_cut",
                                                        Authorized::AudioRetention::sevenDays, 0, true}),
                         [](const auto &info) { return std::string(info.param.name); });
