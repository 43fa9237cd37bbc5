// Every library the programs open on first use, missing or broken (an empty file, a truncated one,
// another library under its name): the feature that needs it fails with a reason that names it,
// and the program goes on. Each case runs a test of this program again in a child whose library
// path first holds the bad file; the child must end by itself, its test passed.
#include "../Calendar/CalendarTestSupport.h"
#include "../Support/SignedInCredentials.h"
#include "../Support/WindowTestFixture.h"

#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/SessionManager.h"
#include "Murvane/AudioInput/MicrophoneService.h"
#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/Calendar/CalendarSettingsViewModel.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/MainWindow/MurvaneApp.h"
#include "Murvane/Permissions/CalendarAccess.h"
#include "Murvane/Settings/SettingsCalendarSources.h"
#include "Murvane/UIKit/VideoBackgroundView.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAudioCapture/FFmpegLog.h"
#include "MurvaneDataStore/DataStoreService.h"
#include "MurvaneExtensions/DataAdditions.h"
#include "MurvaneLog/MurvaneError.h"
#include "MurvanePlatform/AudioCapture/AudioFileReader.h"
#include "MurvanePlatform/AudioCapture/AudioFileWriter.h"
#include "MurvanePlatform/AudioCapture/AudioResampler.h"
#include "MurvanePlatform/AudioCapture/MediaAsset.h"
#include "MurvanePlatform/AudioDevices/AudioSystem.h"
#include "MurvanePlatform/AudioPlayback/AudioPlayer.h"
#include "MurvanePlatform/CalendarStore/LocalCalendarStore.h"
#include "MurvanePlatform/Speech/SpeechRecognizer.h"
#include "MurvaneRecording/RecordChimePlayer.h"
#include "MurvaneTranscription/SpeechAnalyzerProvider.h"
#include "MurvaneWhisper/LogMel.h"

#include <MurvaneTestSupport/BrokenLibrary.h>
#include <MurvaneTestSupport/HangGuard.h>
#include <MurvaneTestSupport/HttpServer.h>
#include <MurvaneTestSupport/RunTask.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/version_major.h>
}

#include <atomic>

using namespace murvane;
using namespace murvane::test;

namespace {

// Run by MissingLibraries below, in a child with the library broken; skipped in an ordinary run.
#define MURVANE_BROKEN_LIBRARY_CHILD()                                                                      \
    if (brokenLibrary().isEmpty())                                                                          \
    GTEST_SKIP() << "run by MissingLibraries.EachFeatureSaysWhyAndTheProgramGoesOn"

QString ffmpegSoname()
{
    return QStringLiteral("libavcodec.so.%1").arg(LIBAVCODEC_VERSION_MAJOR);
}

// Signed in against a loopback backend, in the real main window.
class BrokenLibraryChild : public WindowTest
{
protected:
    BrokenLibraryChild()
        : previousDataHome(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
        preferences.setValue(ApiSettings::prodBaseURLKey, server.url(QStringLiteral("/api/")).toString());
        server.setFallback([](const HttpRequest &) { return HttpReply::json(200, R"({"data":[]})"); });
        GlobalViewModel::onboardingCompleted().setValue(true);
    }
    ~BrokenLibraryChild() override { qputenv("XDG_DATA_HOME", previousDataHome); }

    QByteArray previousDataHome;
    QTemporaryDir dataHome;
    HttpServer server;
};

// SQLite: the lists are not kept on this computer; the person is told on the main window, and the
// signed-in run goes on over the service that keeps nothing.
TEST_F(BrokenLibraryChild, SqliteTheListsAreNotKeptAndThePersonIsTold)
{
    MURVANE_BROKEN_LIBRARY_CHILD();
    SessionManager session;
    GlobalViewModel model(session);
    MurvaneApp window({.globalModel = &model});
    window.resize(1000, 720);
    window.show();
    const UserCredentials credentials = signedInCredentials();
    model.sessionDidAuthorize(credentials, std::make_shared<Authorized::Client>(credentials, nullptr));
    AuthorizedViewModel *graph = model.authorizedViewModel();
    ASSERT_TRUE(graph);
    EXPECT_TRUE(dynamic_cast<NoOpDataStoreService *>(&graph->dataStore()));
    const QString title = localized(QStringLiteral("datastore.unavailable.title"));
    QLabel *shown = nullptr;
    const auto findShown = [&] {
        for (QLabel *label : window.findChildren<QLabel *>()) {
            if (label->isVisible() && label->text() == title)
                shown = label;
        }
        return shown != nullptr;
    };
    ASSERT_TRUE(waitUntil(findShown)) << title.toStdString();
    // The toast floats over the window in a window of its own.
    renderWidget(*shown->window(), QStringLiteral("lists-not-kept-toast"));
}

// libpulse: capture and playback say the sound server cannot be reached, and why.
TEST(BrokenLibraryChildren, PulseTheSoundServerCannotBeReached)
{
    MURVANE_BROKEN_LIBRARY_CHILD();
    PulseAudioSystem system;
    const auto connected = system.connect();
    ASSERT_FALSE(connected);
    EXPECT_TRUE(connected.error().message.contains(brokenLibrary())) << connected.error().message.toStdString();
    EXPECT_FALSE(system.isConnected());
    AudioPlayer player(std::vector<float>(4410, 0.1f), 1, 44100);
    const auto played = player.play(QString());
    ASSERT_FALSE(played);
    EXPECT_TRUE(played.error().contains(QStringLiteral("PulseAudio"))) << played.error().toStdString();

    // A recording's request for the microphone is refused with the library's reason, not as a
    // microphone that is missing.
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences(preferences);
    MicrophoneService microphone;
    std::optional<MicrophoneService::PermissionResult> answer;
    microphone.requestPermission(analytics::Placement::recording,
                                 [&answer](MicrophoneService::PermissionResult result) { answer = result; });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    ASSERT_FALSE(*answer);
    const QString reason = answer->error().soundServerError;
    EXPECT_TRUE(reason.contains(QStringLiteral("PulseAudio")) && reason.contains(brokenLibrary())) << reason.toStdString();
}

// OpenBLAS: the Whisper engine's front end fails with the reason (a transcription error).
TEST(BrokenLibraryChildren, OpenBlasTheWhisperEngineFails)
{
    MURVANE_BROKEN_LIBRARY_CHILD();
    const std::vector<float> samples(16000, 0.0f);
    try {
        (void)whisper::LogMel::compute(samples.data(), int(samples.size()), 80);
        FAIL() << "the engine ran without its matrix library";
    } catch (const CommonError &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("OpenBLAS"))) << error.what();
    }
}

// pocketsphinx: the on-device recognizer cannot be made, with the reason.
TEST(BrokenLibraryChildren, PocketSphinxTheRecognizerCannotBeMade)
{
    MURVANE_BROKEN_LIBRARY_CHILD();
    try {
        (void)Speech::SpeechRecognizer::create(Speech::SpeechModel{}, {});
        FAIL() << "a recognizer without its library";
    } catch (const Speech::SpeechRecognizerError &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("pocketsphinx"))) << error.what();
    }
    // The live transcriber's start fails with the reason (its channels' recognizers load later,
    // with their first audio): a recording is not left hearing nothing while it says it started.
    auto provider = std::make_shared<SpeechAnalyzerProvider>();
    try {
        runTask(provider->start(QStringLiteral("en-US")), std::chrono::seconds(60));
        FAIL() << "the speech analyzer started without its library";
    } catch (const TranscriberError &error) {
        ASSERT_TRUE(error.underlyingError());
        EXPECT_TRUE(QString::fromUtf8(error.underlyingError()->what()).contains(QStringLiteral("pocketsphinx")))
                << error.underlyingError()->what();
    }
}

// libzip: a folder cannot be packed, with the reason.
TEST(BrokenLibraryChildren, ZipAFolderCannotBePacked)
{
    MURVANE_BROKEN_LIBRARY_CHILD();
    QTemporaryDir folder;
    QDir().mkpath(folder.filePath(QStringLiteral("notes")));
    QFile file(folder.filePath(QStringLiteral("notes/a.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("text");
    file.close();
    try {
        (void)Data::zipping(folder.filePath(QStringLiteral("notes")));
        FAIL() << "an archive without libzip";
    } catch (const PlatformError &error) {
        EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("libzip"))) << error.what();
    }
}

// libical: a calendar file has no events, and the log says why (once); connected in the settings,
// the desktop calendars' row says that their events cannot be read, and why.
TEST(BrokenLibraryChildren, IcalTheLocalCalendarsAreNotRead)
{
    MURVANE_BROKEN_LIBRARY_CHILD();
    static QStringList warnings;
    const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &text) { warnings.append(text); });
    const QByteArray ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:1\r\nDTSTART:20261231T100000Z\r\n"
                           "DTEND:20261231T110000Z\r\nSUMMARY:Standup\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    const QDateTime day(QDate(2026, 12, 31), QTime(0, 0), Qt::UTC);
    EXPECT_TRUE(IcsCalendarStore::parse(ics, QStringLiteral("cal"), day, day.addDays(1)).isEmpty());
    EXPECT_TRUE(IcsCalendarStore::parse(ics, QStringLiteral("cal"), day, day.addDays(1)).isEmpty());
    qInstallMessageHandler(previous);
    ASSERT_EQ(warnings.size(), 1) << warnings.join(u'\n').toStdString();
    EXPECT_TRUE(warnings.first().contains(QStringLiteral("libical"))) << warnings.first().toStdString();

    // One desktop calendar with that event, not yet connected: nothing to say.
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences(preferences);
    QTemporaryDir folder;
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("calendar/system"))));
    QFile file(folder.filePath(QStringLiteral("calendar/system/calendar.ics")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ics);
    file.close();
    auto store = std::make_shared<IcsCalendarStore>(
            IcsCalendarStore::Options{.calendarsFolder = folder.filePath(QStringLiteral("calendar")),
                                      .sourcesFolder = folder.filePath(QStringLiteral("sources"))});
    FakeCalendarSource backend;
    CalendarService service(CalendarService::Options{.localStore = store, .api = &backend});
    ASSERT_TRUE(service.isAppleCalendarDisconnected());
    EXPECT_TRUE(service.localCalendarsError().isEmpty());
    Settings::CalendarViewModel model(Settings::CalendarViewModel::Environment{
            .service = &service, .api = &backend, .isAuthorized = [] { return true; }});
    EXPECT_TRUE(model.localCalendarsError().isEmpty());
    Settings::CalendarSourcesSection sources(
            nullptr, &model,
            {.service = &service,
             .api = &backend,
             .requestAccess = [](std::function<void(tl::expected<bool, QString>)> completion) { completion(true); }});
    sources.resize(560, 200);
    sources.show();

    // Connected from the settings: the calendar is listed, its events cannot be read, and the
    // model and the desktop calendars' row say why, in plain text.
    sources.grantSystemCalendar();
    ASSERT_TRUE(sources.appleCalendarConnected());
    ASSERT_EQ(service.eventCalendars().size(), 1) << "the calendars are listed without libical";
    EXPECT_TRUE(store->events(day, day.addDays(1)).isEmpty());
    const QString reason = service.localCalendarsError();
    EXPECT_TRUE(reason.contains(QStringLiteral("libical"))) << reason.toStdString();
    EXPECT_EQ(model.localCalendarsError(),
              localized(QStringLiteral("settings.integrations.state.unreadable")).arg(reason));
    // The rows it replaced go first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QLabel *state = nullptr;
    const auto findShown = [&] {
        for (QLabel *label : sources.findChildren<QLabel *>(QStringLiteral("calendarSourceState")))
            if (label->isVisible() && label->text() == model.localCalendarsError())
                state = label;
        return state != nullptr;
    };
    ASSERT_TRUE(waitUntil(findShown)) << model.localCalendarsError().toStdString();
    EXPECT_EQ(state->textFormat(), Qt::PlainText);
    sources.resize(560, sources.sizeHint().height());
    renderWidget(sources, QStringLiteral("local-calendars-unreadable"));

    // Switched off again, the desktop calendars have nothing to say.
    service.setAppleCalendarDisconnected(true);
    model.reloadLocalCalendarsError();
    EXPECT_TRUE(model.localCalendarsError().isEmpty());
}

// FFmpeg: every use of it (reading, writing, converting and playing audio, the record chime, the
// onboarding film, the Whisper engine's front end) fails with the reason, none ends the program.
TEST(BrokenLibraryChildren, FfmpegEveryUseFailsWithTheReason)
{
    MURVANE_BROKEN_LIBRARY_CHILD();
    QTemporaryDir folder;
    const QString wav = folder.filePath(QStringLiteral("chime.wav"));
    ASSERT_TRUE(RecordChimePlayer::writeChimeFile(wav));
    const auto namesFFmpeg = [](const std::string &text) { return text.find("FFmpeg") != std::string::npos; };

    FFmpegLog::install();
    try {
        (void)readMonoAudioFile(wav);
        ADD_FAILURE() << "read without FFmpeg";
    } catch (const AudioFileError &error) {
        EXPECT_EQ(error.kind(), AudioFileError::Kind::cannotOpen);
        EXPECT_TRUE(namesFFmpeg(error.what())) << error.what();
    }
    try {
        (void)loadMediaAsset(wav);
        ADD_FAILURE() << "described without FFmpeg";
    } catch (const AudioFileError &error) {
        EXPECT_TRUE(namesFFmpeg(error.what())) << error.what();
    }
    const auto writer = createAacFileWriter(folder.filePath(QStringLiteral("out.m4a")), {});
    ASSERT_FALSE(writer);
    EXPECT_TRUE(namesFFmpeg(writer.error().toStdString())) << writer.error().toStdString();
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("out.m4a"))));
    EXPECT_EQ(AudioResampler::create(48000, 16000), nullptr);
    const auto player = AudioPlayer::fromFile(wav);
    ASSERT_FALSE(player);
    EXPECT_TRUE(namesFFmpeg(player.error().toStdString())) << player.error().toStdString();

    // The record chime, prepared after the first frame of a signed-in run: silent, and no end.
    const std::shared_ptr<RecordChimePlayer> chime = RecordChimePlayer::create(wav);
    std::atomic<bool> prepared = false;
    chime->prepare([&prepared] { prepared = true; });
    ASSERT_TRUE(waitUntil([&] { return prepared.load(); }));
    EXPECT_FALSE(chime->isLoaded());
    chime->play();

    // The onboarding film does not play; the screen behind it shows.
    double rate = 0;
    EXPECT_FALSE(PlayerViewModel::decode(wav, 640, &rate));

    try {
        const std::vector<float> samples(16000, 0.0f);
        (void)whisper::LogMel::compute(samples.data(), int(samples.size()), 80);
        ADD_FAILURE() << "the Whisper front end ran without FFmpeg";
    } catch (const CommonError &error) {
        EXPECT_TRUE(namesFFmpeg(error.what())) << error.what();
    }
}

TEST(MissingLibraries, EachFeatureSaysWhyAndTheProgramGoesOn)
{
    struct Case
    {
        QString soname;
        const char *test;
    };
    const Case cases[] = {
            {QStringLiteral("libsqlite3.so.0"), "BrokenLibraryChild.SqliteTheListsAreNotKeptAndThePersonIsTold"},
            {QStringLiteral("libpulse.so.0"), "BrokenLibraryChildren.PulseTheSoundServerCannotBeReached"},
            {QStringLiteral("libopenblas.so.0"), "BrokenLibraryChildren.OpenBlasTheWhisperEngineFails"},
            {QStringLiteral("libpocketsphinx.so.3"), "BrokenLibraryChildren.PocketSphinxTheRecognizerCannotBeMade"},
            {QStringLiteral("libzip.so.4"), "BrokenLibraryChildren.ZipAFolderCannotBePacked"},
            {QStringLiteral("libical.so.3"), "BrokenLibraryChildren.IcalTheLocalCalendarsAreNotRead"},
            {ffmpegSoname(), "BrokenLibraryChildren.FfmpegEveryUseFailsWithTheReason"},
    };
    for (const Case &c : cases) {
        for (const BrokenLibrary kind : allBrokenLibraries) {
            const BrokenLibraryRun run = runWithBrokenLibrary(c.soname, kind, QString::fromLatin1(c.test));
            EXPECT_TRUE(run.ended && !run.crashed) << c.soname.toStdString() << " " << brokenLibraryName(kind)
                                                   << ": the child did not end by itself\n"
                                                   << run.output.toStdString();
            EXPECT_TRUE(run.passed) << c.soname.toStdString() << " " << brokenLibraryName(kind) << "\n"
                                    << run.output.toStdString();
        }
    }
}

} // namespace
