// The session's companions: transcription preferences, the trailing debouncer, recording folders
// and durable copies, and the start paths that end before capture runs.
#include "RecordingTestSupport.h"

#include <MurvaneTestSupport/LogCapture.h>

#include "MurvaneExtensions/Graphemes.h"
#include "MurvanePlatform/Fakes/FakeAudioSystem.h"
#include "MurvaneRecording/RecordingDirectories.h"
#include "MurvaneRecording/TrailingDebouncer.h"
#include "MurvaneRecording/TranscriberDefaults.h"

#include "MurvanePlatform/AudioDevices/AudioSystem.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>

namespace murvane::test {
namespace {

TEST_F(SessionTest, transcriberDefaultsReadTheirDefaultsAndStoredValues)
{
    EXPECT_EQ(TranscriberDefaults::transcriptionProvider(), TranscriptionProviderOption::auto_);
    EXPECT_TRUE(TranscriberDefaults::diarizationEnabled());
    EXPECT_FALSE(TranscriberDefaults::speechAnalyzerLocale());
    EXPECT_FALSE(TranscriberDefaults::pickedTranscriptionEngine());
    // The stored locale is empty, as checked above, but the resolved one always has a value and
    // falls back to the default QLocale.
    EXPECT_EQ(TranscriberDefaults::resolvedSpeechAnalyzerLocale(), QLocale());

    TranscriberDefaults::setTranscriptionProvider(TranscriptionProviderOption::whisper);
    TranscriberDefaults::setDiarizationEnabled(false);
    TranscriberDefaults::setSpeechAnalyzerLocale(QStringLiteral("de_DE"));
    TranscriberDefaults::setPickedTranscriptionEngine(ClientTranscriptionEngine::mistral);
    // The raw keys and texts are checked as well as the getters, because they are what is stored
    // between runs. If one were renamed, the getter and setter would still agree with each other,
    // but values stored earlier would no longer be found.
    EXPECT_EQ(preferences.value("recording_transcriptionProvider"), QVariant(QStringLiteral("whisper")));
    EXPECT_EQ(preferences.value("recording_pickedTranscriptionEngine"), QVariant(QStringLiteral("mistral")));
    EXPECT_EQ(TranscriberDefaults::transcriptionProvider(), TranscriptionProviderOption::whisper);
    EXPECT_FALSE(TranscriberDefaults::diarizationEnabled());
    EXPECT_EQ(TranscriberDefaults::resolvedSpeechAnalyzerLocale().name(), QStringLiteral("de_DE"));
    // Setting no engine removes the entry instead of storing an empty text, so the raw value reads
    // as invalid afterwards.
    TranscriberDefaults::setPickedTranscriptionEngine(std::nullopt);
    EXPECT_FALSE(preferences.value("recording_pickedTranscriptionEngine").isValid());
    // Values that name nothing read as the default.
    preferences.setValue("recording_transcriptionProvider", QStringLiteral("bogus"));
    // These values go straight into the preferences, since the typed setters cannot store a text
    // in place of a flag or a name outside the enumeration.
    preferences.setValue("recording_diarizationEnabled", QStringLiteral("yes"));
    EXPECT_EQ(TranscriberDefaults::transcriptionProvider(), TranscriptionProviderOption::auto_);
    EXPECT_TRUE(TranscriberDefaults::diarizationEnabled());
}

// The debouncer waits on the fixture's time, but what it runs goes to a real SerialQueue. A test
// therefore advances first and drains second: the empty sync block returns only after the work
// queued before it has run. Reading a counter without draining could come too early.
class DebouncerTest : public SessionTest
{
public:
    // Waits (really) for the queue to run what reached it.
    void drain(SerialQueue &queue) { queue.sync([] {}); }
};

TEST_F(DebouncerTest, runsOnlyTheLastOfABurst)
{
    SerialQueue queue(QStringLiteral("test.debouncer"));
    TrailingDebouncer debouncer(queue);
    // The counters are atomic because the scheduled work changes them on the queue while the test
    // reads them from its own thread.
    std::atomic<int> ran{0};
    std::atomic<int> last{-1};
    for (int i = 0; i < 5; ++i) {
        // The index is captured by value, as the work runs long after the loop has moved on. That
        // is how last can show which request survived.
        debouncer.schedule([&, i] {
            ++ran;
            last = i;
        });
        advance(0.1);
    }
    // The requests came at 0, 0.1, 0.2, 0.3 and 0.4 s, and the loop ended at 0.5 s. The last one
    // is due at 0.4 + 0.8 = 1.2 s: this step reaches 1.15 s and nothing has run, the next reaches
    // 1.25 s and the work has.
    advance(0.65);
    drain(queue);
    EXPECT_EQ(ran.load(), 0) << "0.8 s after the fifth request, not before";
    advance(0.1);
    drain(queue);
    EXPECT_EQ(ran.load(), 1);
    EXPECT_EQ(last.load(), 4);

    debouncer.schedule([&] { ++ran; });
    advance(0.5);
    // At 0.5 s the request is still waiting, so the cancel drops it and the count stays at 1
    // however much time follows.
    debouncer.cancel();
    advance(2);
    drain(queue);
    EXPECT_EQ(ran.load(), 1);
    debouncer.cancel(); // nothing waiting
    // A cancel does not close the debouncer. These two requests lie 1 s apart, more than the 0.8 s
    // wait, so they are no burst and both run: 1 + 2 = 3.
    debouncer.schedule([&] { ++ran; });
    advance(1);
    debouncer.schedule([&] { ++ran; });
    advance(1);
    drain(queue);
    EXPECT_EQ(ran.load(), 3);
}

TEST_F(SessionTest, recordingFoldersAndDurableCopies)
{
    const QString a = RecordingDirectories::createRecordingDirectory(QStringLiteral("A"));
    const QString b = RecordingDirectories::createRecordingDirectory(QStringLiteral("B"));
    EXPECT_EQ(QFileInfo(a).dir(), QFileInfo(b).dir());
    // The shared parent folder is named after the day in local time, taken from the test's clock
    // and not from the system's.
    EXPECT_EQ(QFileInfo(a).dir().dirName(), clock.now().toLocalTime().toString("yyyy-MM-dd"));
    EXPECT_TRUE(QFileInfo(a).absolutePath().contains(QStringLiteral("/Recordings/")));

    const QString source = QDir(a).filePath(QStringLiteral("full_1.m4a"));
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("audio");
    }
    EXPECT_TRUE(RecordingDirectories::writeDurableAudioCopy(QStringLiteral("abc"), source));
    // The copy from the first call is already there. Writing it again must still report success,
    // so a caller may repeat the step.
    EXPECT_TRUE(RecordingDirectories::writeDurableAudioCopy(QStringLiteral("abc"), source));
    const std::optional<QString> copy = RecordingDirectories::durableAudioCopy(QStringLiteral("abc"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(QFileInfo(*copy).fileName(), QStringLiteral("abc.m4a"));
    // The id has to match in full: "ab" is only the beginning of the stored "abc" and finds
    // nothing.
    EXPECT_FALSE(RecordingDirectories::durableAudioCopy(QStringLiteral("ab")));
    EXPECT_FALSE(RecordingDirectories::writeDurableAudioCopy(QStringLiteral("x"), QDir(a).filePath("missing.m4a")));
    // The id becomes a file name, so one with path parts would place the copy outside its folder.
    // It is refused although the source file exists.
    EXPECT_FALSE(RecordingDirectories::writeDurableAudioCopy(QStringLiteral("../escape"), source));

    for (const char *bad : {"", ".", "..", "a/b", "a\\b"})
        EXPECT_FALSE(RecordingDirectories::isSafePathComponent(QString::fromLatin1(bad))) << bad;
    // Common file systems allow 255 bytes for a name, and 256 characters are one too many.
    EXPECT_FALSE(RecordingDirectories::isSafePathComponent(QString(256, QLatin1Char('x'))));
    // Dots are refused only when they are the whole name. Inside a longer name, as here, they lead
    // nowhere else.
    EXPECT_TRUE(RecordingDirectories::isSafePathComponent(QStringLiteral("6650f1c2-..x")));
    EXPECT_TRUE(RecordingDirectories::freeDiskBytes());
}

TEST_F(SessionTest, noInputDeviceEndsTheStartAndAnOrphanRecordingIsReported)
{
    // There are no devices in this system, so the start finds no input. The options hold only its
    // address, so it is declared before the session and is destroyed after it.
    FakeAudioSystem system;
    uploader->onCreate = [](int) -> Result<ServerRecordingResult> { return failure(backendError("not yet")); };
    auto session = makeSession({}, [&](RecordingSession::Options &options) {
        options.captureEnvironment.audioSystem = &system;
    });
    session->startRecording();
    session->startRecording(); // a second start while starting does nothing
    // The failing create can report its own error first, so the wait goes on until the last error
    // is of another kind.
    ASSERT_TRUE(waitFor([&] { return !delegate->errors.isEmpty() && delegate->errors.last().kind != RecordingSessionError::Kind::recordingCreationFailed; }));
    EXPECT_EQ(delegate->errors.last().kind, RecordingSessionError::Kind::noMicrophoneAvailable);
    // The state becomes recording before a device is found and goes back to idle when none is.
    // Exactly two entries also show that the second start changed nothing.
    EXPECT_EQ(delegate->events.filter("state"), (QStringList{"state recording", "state idle"}));
    EXPECT_EQ(session->state(), RecordingState::idle);
    EXPECT_FALSE(session->startRecordingTime());
}

// The server offers the microphone, so the recording is created; opening it fails. The start fails
// with the reason, and the recording the create made is deleted again (it was left on the backend,
// the session waiting for a final chunk that never came).
TEST_F(SessionTest, aMicrophoneThatCannotBeOpenedFailsTheStartAndDeletesItsRecording)
{
    FakeAudioSystem system;
    AudioDevice microphone;
    microphone.uniqueID = QStringLiteral("mic");
    microphone.name = QStringLiteral("Microphone");
    system.setInputDevices({microphone});
    system.setDefaultInput(microphone.uniqueID);
    // The microphone is listed and is the default, so the search for a device succeeds and only
    // opening it fails. This is what separates audioStartFailed here from noMicrophoneAvailable in
    // the test before.
    system.failStart(microphone.uniqueID, AudioError{-1, QStringLiteral("pa_stream_connect_record"), QStringLiteral("busy")});
    auto session = makeSession({}, [&](RecordingSession::Options &options) {
        options.captureEnvironment.audioSystem = &system;
    });
    session->startRecording();
    // The deletion and the error may arrive in either order, so the wait asks for both.
    ASSERT_TRUE(waitFor([&] { return delegate->count("delete rec-1") == 1 && !delegate->errors.isEmpty(); }))
            << delegate->events.join(", ").toStdString();
    pump();
    EXPECT_EQ(delegate->events.filter("state"), (QStringList{"state recording", "state idle"}));
    ASSERT_EQ(delegate->errors.size(), 1);
    EXPECT_EQ(delegate->errors.first().kind, RecordingSessionError::Kind::audioStartFailed);
    // Capture never began, so the delegate hears of a failed start and not of a stop.
    EXPECT_EQ(delegate->count("stopped"), 0);
    EXPECT_FALSE(session->isAwaitingFinalChunk());
    EXPECT_TRUE(waitFor([&] { return !session->hasPendingOperations(); })) << "the session is not done";
}

// Started as the application starts one (at once, before its create could run), with no input at
// all: nothing is created on the backend.
TEST_F(SessionTest, aStartWithoutAnInputCreatesNothing)
{
    FakeAudioSystem system;
    // The session is built by hand because the create of a session from makeSession is started
    // before the caller gets it back. Here startRecording has to come first.
    RecordingSession::Options options;
    options.delegate = delegate;
    options.uploader = uploader;
    options.captureEnvironment.audioSystem = &system;
    auto session = RecordingSession::create(std::move(options));
    session->startRecording();
    ASSERT_TRUE(waitFor([&] { return !delegate->errors.isEmpty(); }));
    // The error alone is not enough to go on. A create that was still pending could run after the
    // check, so the queue must be empty before the calls are counted.
    ASSERT_TRUE(waitFor([&] { return !session->hasPendingOperations(); }));
    pump();
    EXPECT_EQ(delegate->errors.last().kind, RecordingSessionError::Kind::noMicrophoneAvailable);
    EXPECT_EQ(uploader->createCalls, 0) << "a recording was created for a start that could not record";
    EXPECT_EQ(delegate->events.filter("delete"), QStringList());
}

TEST_F(SessionTest, deviceChangesWaitForTheGracePeriodAndBurstsSettle)
{
    FakeAudioSystem system;
    AudioDevice microphone;
    microphone.uniqueID = QStringLiteral("mic");
    microphone.name = QStringLiteral("Microphone");
    AudioDevice monitor = microphone;
    monitor.uniqueID = QStringLiteral("speakers.monitor");
    monitor.name = QStringLiteral("Monitor of speakers");
    monitor.isMonitor = true;
    system.setInputDevices({microphone, monitor});
    system.setDefaultInput(microphone.uniqueID);
    auto session = makeSession({}, [&](RecordingSession::Options &options) {
        options.captureEnvironment.audioSystem = &system;
    });
    session->startRecording();
    // An error ends the wait too, so a start that fails is caught by the assertion below without
    // waiting for the time limit.
    ASSERT_TRUE(waitFor([&] { return delegate->count("started") == 1 || !delegate->errors.isEmpty(); }));
    ASSERT_EQ(delegate->count("started"), 1);

    // Within 5 s of the start a change is ignored: nothing is even scheduled.
    clock.advance(4.9);
    // Only the clock was moved, not the scheduler, so no timer has fired since the start. The
    // count taken here can be compared directly with the one after the notification.
    const std::size_t before = scheduler.pendingCount();
    NotificationCenter::defaultCenter().post(RecordingDirectories::audioInputChanged);
    pump();
    EXPECT_EQ(scheduler.pendingCount(), before);
    // This brings the clock to exactly 5 s after the start, and from there on a change counts.
    clock.advance(0.1);
    for (int i = 0; i < 3; ++i) {
        NotificationCenter::defaultCenter().post(RecordingDirectories::audioInputChanged);
        pump();
        // Each step of 0.3 s is shorter than the time a burst needs to settle, so the next
        // notification replaces the waiting request. Three notifications therefore leave one entry
        // more than before, not three.
        scheduler.advance(0.3);
    }
    EXPECT_EQ(scheduler.pendingCount(), before + 1) << "one request waits for the burst to settle";
    session->stopRecording();
    pump();
}

} // namespace
} // namespace murvane::test

namespace murvane::test {
namespace {

// Unlike the pipeline tests, these run real capture on a fake microphone, so the session's own
// timing cuts the chunks. The fake system is a member because the session still uses its address
// after startWithFakeCapture has returned.
class CaptureClockTest : public SessionTest
{
public:
    std::shared_ptr<RecordingSession> startWithFakeCapture(RecordingSessionConfig config)
    {
        microphone.uniqueID = QStringLiteral("mic");
        microphone.name = QStringLiteral("Microphone");
        system.setInputDevices({microphone});
        system.setDefaultInput(microphone.uniqueID);
        // With system audio and voice processing off, the one fake microphone is all the capture
        // needs. The caller's other settings are kept.
        config.loopbackEnabled = false;
        config.micVoiceProcessing = false;
        auto session = makeSession(config, [&](RecordingSession::Options &options) {
            options.captureEnvironment.audioSystem = &system;
        });
        session->startRecording();
        EXPECT_TRUE(waitFor([&] { return delegate->count("started") == 1; })) << delegate->events.join(", ").toStdString();
        return session;
    }

    FakeAudioSystem system;
    AudioDevice microphone;
};

TEST_F(CaptureClockTest, chunksAreCutStrictlyAfterTheirDurationAndTheMaximumStopsTheSession)
{
    RecordingSessionConfig config;
    config.chunkDuration = 10;
    config.maxRecordingDuration = 25;
    LogCapture log;
    auto session = startWithFakeCapture(config);
    auto capturer = session->audioCapturer();
    ASSERT_TRUE(capturer);
    const int first = capturer->chunkIndex();
    advance(10);
    EXPECT_EQ(capturer->chunkIndex(), first) << "exactly the chunk duration does not cut";
    // The cut needs more than the duration: at 10 s the index is unchanged, at 11 s it has gone up
    // by one.
    advance(1);
    EXPECT_EQ(capturer->chunkIndex(), first + 1);
    EXPECT_GT(delegate->count("state recording"), 0);
    // The maximum is checked when a chunk is due: at 32 s here.
    advance(20);
    // The clock stands at 10 + 1 + 20 = 31 s. The maximum of 25 s has passed, but no chunk has
    // been due since, so there is no error yet.
    EXPECT_TRUE(delegate->errors.isEmpty());
    advance(2);
    ASSERT_TRUE(waitFor([&] { pump(); return !delegate->errors.isEmpty(); })) << session->recordingDuration() << " " << delegate->events.join(", ").toStdString() << " pending " << scheduler.pendingCount();
    EXPECT_EQ(delegate->errors.last().kind, RecordingSessionError::Kind::maxDurationReached);
    EXPECT_FALSE(log.texts().filter(QStringLiteral("Recording stopped: longest recording reached")).isEmpty())
            << log.texts().join(u'\n').toStdString();
    // The error carries whole minutes, and 25 s is less than one.
    EXPECT_EQ(delegate->errors.last().minutes, 0);
    // The stop's reports come before the error.
    EXPECT_LT(delegate->events.indexOf("stopped"), delegate->events.indexOf(QStringLiteral("error %1").arg(int(RecordingSessionError::Kind::maxDurationReached))));
    EXPECT_EQ(session->state(), RecordingState::idle);
    // The last chunk's hand-over reads the clock on a worker of its own: the test's clock goes
    // with the test, so the test ends only once the full-session file is closed behind it.
    auto closed = std::make_shared<std::atomic<bool>>(false);
    // The flag is shared with the callback and not a plain local. If the wait below gave up, a
    // late call would still write to valid memory.
    capturer->whenFullSessionFinished([closed] { *closed = true; });
    EXPECT_TRUE(waitFor([&] { pump(); return closed->load(); })) << "the full-session file was never closed";
}

} // namespace
} // namespace murvane::test

namespace murvane::test {
namespace {

TEST(LocalNamingTest, namesAndPlaybackChoice)
{
    const QDateTime date(QDate(2025, 1, 31), QTime(9, 30, 5), Qt::LocalTime);
    // The colon and the slash each become one space. The space that already followed the colon
    // stays, which is why two stand between "Q3" and "plan". The time is written without
    // separators, 9:30:05 as 093005.
    EXPECT_EQ(LocalRecordingNaming::fileName(LocalRecordingNameFormat::dateTimeTitle, date, QStringLiteral("Q3: plan/review"),
                                             QStringLiteral("m4a"), QStringLiteral("legacy.m4a")),
              QStringLiteral("2025-01-31 093005 Q3  plan review.m4a"));
    EXPECT_EQ(LocalRecordingNaming::fileName(LocalRecordingNameFormat::dateTime, date, QStringLiteral("x"), "m4a", "l"),
              QStringLiteral("2025-01-31 093005.m4a"));
    // The legacy format ignores date, title and extension and returns the last argument unchanged.
    EXPECT_EQ(LocalRecordingNaming::fileName(LocalRecordingNameFormat::legacy, date, {}, "m4a", "l.m4a"), QStringLiteral("l.m4a"));
    // A title made only of separators and line breaks has nothing left after cleaning, so the
    // result is no title and not an empty one.
    EXPECT_FALSE(LocalRecordingNaming::sanitizedTitle(QStringLiteral("\n//\r\n")));
    EXPECT_EQ(LocalRecordingNaming::sanitizedTitle(QString(100, QLatin1Char('a')))->size(), 80);
    EXPECT_EQ(localRecordingNameFormatFromRaw(QStringLiteral("dateTimeTitle")), LocalRecordingNameFormat::dateTimeTitle);
    EXPECT_FALSE(localRecordingNameFormatFromRaw(QStringLiteral("other")));

    const QUrl local = QUrl::fromLocalFile(QStringLiteral("/nonexistent/a.m4a"));
    const QUrl remote(QStringLiteral("https://cdn.test/a.m4a"));
    EXPECT_EQ(PlaybackSource::resolve(false, local, std::nullopt), local);
    // With both addresses given, the first argument decides: true picks the remote one. With
    // neither there is nothing to play, and the result is empty.
    EXPECT_EQ(PlaybackSource::resolve(true, local, remote), remote);
    EXPECT_FALSE(PlaybackSource::resolve(true, std::nullopt, std::nullopt));
}

TEST(LocalNamingTest, titlesAreCutAtWholeCharactersIntoValidText)
{
    const QString thumbs = QStringLiteral("\U0001F44D");
    // Three emoji held together by two joiners count as one character, though they take 2 + 1 + 2
    // + 1 + 2 = 8 UTF-16 units. The limit of 80 counts such whole characters, so 80 families of
    // 640 units still fit.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString accented = QStringLiteral("e\u0301");
    struct Case
    {
        const char *name;
        QString title;
        QString expected;
    };
    // The letter in the second case shows a cut by units: 80 units would be the letter, 39 emoji
    // and half of the next. Counted in whole characters, the letter uses one place and 79 emoji
    // follow. A lone surrogate becomes U+FFFD and takes one place too: after 79 letters it is the
    // 80th character, and the "c" behind it is cut.
    const Case cases[] = {
            {"100 emoji", thumbs.repeated(100), thumbs.repeated(80)},
            {"a letter then 100 emoji", u'a' + thumbs.repeated(100), u'a' + thumbs.repeated(79)},
            {"joined emoji", family.repeated(90), family.repeated(80)},
            {"combining accents", accented.repeated(81), accented.repeated(80)},
            {"skin tones", QStringLiteral("\U0001F44D\U0001F3FD").repeated(85),
             QStringLiteral("\U0001F44D\U0001F3FD").repeated(80)},
            // Half a surrogate pair from outside cannot reach a file name.
            {"lone surrogate", QStringLiteral("Plan ") + QChar(0xD83D) + QStringLiteral(" review"),
             QStringLiteral("Plan \uFFFD review")},
            {"lone surrogate at the cut", QString(79, u'b') + QChar(0xDC4D) + u'c', QString(79, u'b') + QChar(0xFFFD)},
    };
    for (const Case &c : cases) {
        const std::optional<QString> title = LocalRecordingNaming::sanitizedTitle(c.title);
        ASSERT_TRUE(title) << c.name;
        EXPECT_EQ(*title, c.expected) << c.name;
        EXPECT_TRUE(Graphemes::isWellFormed(*title)) << c.name;
    }
}

TEST(OutOfSpaceTest, fullDiskAlsoWhenWrapped)
{
    const PlatformError full(QStringLiteral("NSPOSIXErrorDomain"), ENOSPC);
    EXPECT_TRUE(RecordingDirectories::isOutOfSpaceError(full));
    // The full disk is hidden one level down here, as the cause of another error. The check has to
    // follow the underlying errors, since the outer one says nothing of ENOSPC.
    EXPECT_TRUE(RecordingDirectories::isOutOfSpaceError(CommonError("copy failed", {.underlyingError = makeErrorPtr(full)})));
    EXPECT_TRUE(RecordingDirectories::isOutOfSpaceError(PlatformError(QStringLiteral("Other"), 1, {}, {makeErrorPtr(full)})));
    // The domain alone does not decide: the same domain with another code is no full disk.
    EXPECT_FALSE(RecordingDirectories::isOutOfSpaceError(PlatformError(QStringLiteral("NSPOSIXErrorDomain"), EACCES)));
}

TEST_F(SessionTest, localAudioFilesAreDurableCopiesAndFullSessionFiles)
{
    RecordingDirectories::deleteLocalAudioFiles(); // what earlier tests of this process left
    const QString folder = RecordingDirectories::createRecordingDirectory(QStringLiteral("S"));
    // The lambda returns nothing, as ASSERT_TRUE requires. A failed assertion leaves only the
    // lambda, not the test.
    const auto write = [](const QString &path, int bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'x'));
    };
    write(QDir(folder).filePath("full_1.m4a"), 100);
    write(QDir(folder).filePath("mic_0.m4a"), 7);
    ASSERT_TRUE(RecordingDirectories::writeDurableAudioCopy(QStringLiteral("rid"), QDir(folder).filePath("full_1.m4a")));
    // The two files are the full-session file and its durable copy, 100 bytes each. The chunk file
    // mic_0.m4a with its 7 bytes is not counted and also survives the deletion, which returns the
    // number of bytes it freed.
    EXPECT_EQ(RecordingDirectories::localAudioFiles().size(), 2);
    EXPECT_EQ(RecordingDirectories::localAudioStorageBytes(), 200);
    EXPECT_EQ(RecordingDirectories::deleteLocalAudioFiles(), 200);
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath("mic_0.m4a")));
    EXPECT_FALSE(RecordingDirectories::durableAudioCopy(QStringLiteral("rid")));
    // The copy went with the deletion above, so this call runs with nothing to remove.
    RecordingDirectories::removeDurableAudioCopy(QStringLiteral("rid"));
}

} // namespace
} // namespace murvane::test
