// A day of meetings during an outage: the application's recordings controller and model record
// one short meeting after another from the sound server while the backend (a loopback server)
// refuses every create, then the backend answers again. The resident size is sampled every 100 ms
// throughout (the curve is printed, one point a second); at the end, whether every recording was
// created once, in the order recorded, and its full audio sent once.
//
//   bench_outage_memory [recordings [seconds]]   (default 50 recordings of 3 s)
//
// Needs the sound server of scripts/sealed-environment (PULSE_SERVER). Build it at two commits to
// compare them: it uses only what both have.
#include "BenchMemory.h"
#include "BenchThreadedServer.h"

#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/RecordingControl/SleepPreventer.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/Recordings/ToastPresenter.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvanePlatform/Fakes/FakeSystemActivity.h"
#include "MurvanePlatform/Memory/FreedMemory.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneRecording/UploadRecords.h"

#include <MurvaneTestSupport/HttpServer.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

using namespace murvane;
using murvane::test::HttpReply;
using murvane::test::HttpRequest;
using murvane::test::HttpServer;

namespace {

// What the backend saw, read on the GUI thread while the server's thread writes it.
struct Seen
{
    std::mutex lock;
    QStringList created; // the meeting of each answered create, in order
    QStringList fullAudio; // the recording of each full-audio upload, in order
    int refusedCreates = 0;
};

QString meetingTitle(int meeting)
{
    return QStringLiteral("outage-meeting-%1").arg(meeting, 3, 10, QLatin1Char('0'));
}

bool runUntil(const std::function<bool()> &condition, int capMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > capMs)
            return false;
        QTimer wake;
        wake.setSingleShot(true);
        wake.start(20);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // As the application does before its first thread: four malloc arenas at most.
    FreedMemory::limitArenas();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int recordings = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    const double seconds = argc > 2 ? std::max(1.0, atof(argv[2])) : 3.0;
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        std::fprintf(stderr, "bench_outage_memory: needs the sound server of scripts/sealed-environment\n");
        return 2;
    }
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences(preferences);
    FakeSystemActivity activity;
    ScopedSystemActivity scopedActivity(activity);

    std::atomic<bool> outage{true};
    Seen seen;
    bench::ThreadedHttpServer backend([&](HttpServer &server, QObject *) {
        server.setFallback([&](const HttpRequest &request) {
            if (request.method == "POST" && request.path.endsWith(QStringLiteral("/recording/new"))) {
                std::lock_guard hold(seen.lock);
                if (outage) {
                    ++seen.refusedCreates;
                    return HttpReply::json(503, R"({"error":{"code":1000,"error":"unavailable"}})");
                }
                QString title;
                for (int meeting = 1; meeting <= recordings; ++meeting) {
                    if (request.body.contains(meetingTitle(meeting).toUtf8()))
                        title = meetingTitle(meeting);
                }
                seen.created.append(title);
                const QString id = QStringLiteral("rec-%1").arg(seen.created.size());
                Authorized::MurvaneRecording recording;
                recording.id = id;
                recording.version = 1;
                recording.time = QDateTime::currentDateTimeUtc();
                recording.title = title;
                recording.uploadMediaLink = server.url(QStringLiteral("/upload/") + id).toString();
                recording.uploadFullAudioLink = server.url(QStringLiteral("/upload/full/") + id).toString();
                return HttpReply::json(
                        200, QJsonDocument(QJsonObject{{QStringLiteral("data"), recording.encode()}}).toJson(QJsonDocument::Compact));
            }
            if (request.method == "PUT" && request.path.startsWith(QStringLiteral("/upload/"))) {
                std::lock_guard hold(seen.lock);
                seen.fullAudio.append(request.path.section(QLatin1Char('/'), -1));
            }
            return HttpReply::empty(200);
        });
        return server.url(QStringLiteral("/api/"));
    });
    preferences.setValue(ApiSettings::prodBaseURLKey, backend.url().toString());
    Authorized::Client client({{QStringLiteral("a"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               {QStringLiteral("r"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               Authorized::MurvaneUser::mockUser()},
                              nullptr);
    SleepPreventer::shared().end();
    auto model = std::make_unique<Recordings::Model>(
            Recordings::Model::Options{.api = &client, .toasts = std::make_shared<Recordings::NullToastPresenter>()});
    auto controller = Recordings::RecordingController::create(
            {.model = model.get(),
             .user =
                     [] {
                         Authorized::MurvaneUser user = Authorized::MurvaneUser::mockUser();
                         user.settings.audioRecordingRetention = Authorized::AudioRetention::sevenDays;
                         return std::optional(user);
                     },
             .makeTranscriberManager
             = [] { return TranscriberManager::withDefaultProviders(TranscriptionProviderOption::speechAnalyzer); },
             .adjustConfig =
                     [](RecordingSessionConfig &config) {
                         config.chunkDuration = 2;
                         config.micVoiceProcessing = false;
                         config.loopbackEnabled = false;
                     }});

    // The curve: the resident size every 100 ms on a thread of its own.
    std::atomic<bool> sampling{true};
    std::mutex curveLock;
    std::vector<std::pair<double, long>> curve;
    QElapsedTimer clock;
    clock.start();
    std::thread sampler([&] {
        while (sampling) {
            {
                std::lock_guard hold(curveLock);
                curve.emplace_back(double(clock.elapsed()) / 1000.0, bench::residentKiB());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    const auto peakSince = [&](double from) {
        std::lock_guard hold(curveLock);
        long peak = 0;
        for (const auto &[time, kib] : curve) {
            if (time >= from)
                peak = std::max(peak, kib);
        }
        return peak;
    };

    runUntil([] { return false; }, 1000);
    std::printf("before the first recording: %.1f MiB resident\n", double(bench::residentKiB()) / 1024.0);
    std::printf("recording  resident after its stop (MiB)  peak so far (MiB)  sessions alive  heap in use (MiB)\n");
    constexpr long overMiB = 4096;
    bool aborted = false;
    for (int meeting = 1; meeting <= recordings && !aborted; ++meeting) {
        Authorized::CalendarMetadata calendar;
        calendar.title = meetingTitle(meeting);
        controller->startRecordingMacOS(Authorized::RecordingType::general, {}, calendar);
        if (!runUntil([&] { return model->state() == RecordingState::recording; }, 120000)) {
            std::fprintf(stderr, "recording %d never started\n", meeting);
            return 1;
        }
        const QElapsedTimer recorded = [] { QElapsedTimer t; t.start(); return t; }();
        runUntil([&] { return recorded.elapsed() > qint64(seconds * 1000); }, int(seconds * 1000) + 1000);
        controller->stopRecording();
        // Stopped and kept for a later create (both with a session that waits and without one).
        runUntil([&] { return PendingRecordingCreateStore(preferences).records().size() >= meeting; }, 120000);
        runUntil([&] { return model->state() != RecordingState::recording; }, 60000);
        const long now = bench::residentKiB();
        std::printf("%9d  %29.1f  %17.1f  %14d  %12.1f\n", meeting, double(now) / 1024.0,
                    double(peakSince(0)) / 1024.0, int(model->recordingSessions().size()),
                    bench::heapInUseKiB() / 1024.0);
        std::fflush(stdout);
        aborted = now / 1024 > overMiB;
    }
    const double outageEnd = double(clock.elapsed()) / 1000.0;
    const long peakDuringOutage = peakSince(0);
    outage = false;
    const bool sent = !aborted && runUntil(
            [&] {
                std::lock_guard hold(seen.lock);
                return seen.fullAudio.size() >= recordings;
            },
            1200000);
    const double sentAfter = double(clock.elapsed()) / 1000.0 - outageEnd;
    runUntil([] { return false; }, 3000);
    sampling = false;
    sampler.join();

    QStringList inOrder;
    QStringList ids;
    for (int meeting = 1; meeting <= recordings; ++meeting) {
        inOrder.append(meetingTitle(meeting));
        ids.append(QStringLiteral("rec-%1").arg(meeting));
    }
    std::lock_guard hold(seen.lock);
    std::printf("\ncurve (s, MiB), one point a second:\n");
    {
        std::lock_guard holdCurve(curveLock);
        double next = 0;
        for (const auto &[time, kib] : curve) {
            if (time >= next) {
                std::printf("%.0f %.1f\n", time, double(kib) / 1024.0);
                next = time + 1;
            }
        }
    }
    std::printf("\n%d recordings of %.0f s stopped during the outage (%.0f s, %d creates refused)%s\n", recordings,
                seconds, outageEnd, seen.refusedCreates, aborted ? ", stopped early: over 4 GiB" : "");
    std::printf("peak resident during the outage: %.1f MiB (goal: under 250)\n", double(peakDuringOutage) / 1024.0);
    std::printf("after the backend answered: %s in %.1f s; created once each in order: %s; full audio once each in "
                "order: %s\n",
                sent ? "all sent" : "NOT all sent", sentAfter, seen.created == inOrder ? "yes" : "no",
                seen.fullAudio == ids ? "yes" : "no");
    return 0;
}
