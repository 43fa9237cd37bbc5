// The local copy and the audio upload of a 125 MB import: how long the GUI thread is held while the
// import copies the processed audio into the local recordings folder (on the thread pool) and then
// streams it to a loopback backend, against the same copy made on the GUI thread (QFile::copy, what a
// copy in place of the worker would be) before the same upload. A 1 ms timer on the GUI thread
// measures each gap between its ticks; the resident size is sampled at every tick. Runs alternate;
// reported are medians over the runs of the longest gap, the 99th percentile gap and the seconds.
//
//   bench_import_upload            (BENCH_IMPORT_MB=32 for a short run)
#include "BenchMemory.h"
#include "BenchStats.h"
#include "BenchThreadedServer.h"
#include "BenchVerdict.h"

#include "Murvane/Import/ImportViewModel.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneExtensions/Task+Detached.h"
#include "MurvanePlatform/Activity/SystemActivity.h"
#include "MurvanePlatform/Fakes/FakeSystemActivity.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <MurvaneTestSupport/HttpServer.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace murvane;
using murvane::test::HttpReply;
using murvane::test::HttpServer;

namespace {

// The loopback backend taking the upload; it lets go of each request once answered, so that the
// bodies it has read do not add up.
class Backend : public bench::ThreadedHttpServer
{
public:
    Backend()
        : ThreadedHttpServer([](HttpServer &server, QObject *context) {
            server.on("PUT", QStringLiteral("/upload/imp1"), [&server, context](const murvane::test::HttpRequest &) {
                QMetaObject::invokeMethod(
                        context, [&server] { server.clearRequests(); }, Qt::QueuedConnection);
                return HttpReply::empty(200);
            });
            return server.url(QStringLiteral("/upload/imp1"));
        })
    {
    }
};

struct Run
{
    double longestGapMs = 0;
    double p99GapMs = 0;
    double seconds = 0;
    long peakKiB = 0;
    bool ok = false;
};

// Runs the work on the GUI thread's event loop while the 1 ms timer measures its gaps.
Run measure(const std::function<QCoro::Task<bool>()> &work)
{
    Run run;
    std::vector<double> gaps;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        gaps.push_back(double(now - last) / 1e6);
        last = now;
        run.peakKiB = std::max(run.peakKiB, bench::residentKiB());
    });
    ticker.start();
    bool done = false;
    runDetached([&]() -> QCoro::Task<void> {
        QCoro::Task<bool> task = work();
        run.ok = co_await std::move(task);
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ticker.stop();
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    if (!gaps.empty()) {
        run.longestGapMs = *std::max_element(gaps.begin(), gaps.end());
        run.p99GapMs = bench::percentile(gaps, 0.99);
    }
    return run;
}

QCoro::Task<bool> uploadOnce(const Authorized::Client &client, QUrl link, QString path)
{
    std::optional<Authorized::ApiRequest<EmptyResponse>> request
            = client.uploadMedia(link, path, 3600, QStringLiteral("audio/m4a"));
    if (!request)
        co_return false;
    QCoro::Task<Result<EmptyResponse>> sending = execute(*request);
    const Result<EmptyResponse> result = co_await std::move(sending);
    co_return result.has_value();
}

using bench::medianOf;

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences(preferences);
    FakeSystemActivity activity;
    ScopedSystemActivity scopedActivity(activity);
    QTemporaryDir dir;
    const int megabytes = qEnvironmentVariableIntValue("BENCH_IMPORT_MB") > 0
            ? qEnvironmentVariableIntValue("BENCH_IMPORT_MB")
            : 125;
    const QString source = dir.filePath(QStringLiteral("import-audio.m4a"));
    {
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (int i = 0; i < megabytes; ++i) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            file.write(block);
        }
    }
    const QString ours = dir.filePath(QStringLiteral("Worker"));
    const QString reference = dir.filePath(QStringLiteral("InPlace"));
    QDir().mkpath(ours);
    QDir().mkpath(reference);
    preferences.setValue(QStringLiteral("recordings_localRecordingsFolderPath"), ours);
    Backend backend;
    Authorized::Client client({{QStringLiteral("a"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               {QStringLiteral("r"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               Authorized::MurvaneUser::mockUser()},
                              nullptr);
    std::shared_ptr<ImportViewModel> flow = ImportViewModel::create(ImportViewModel::Dependencies{});

    constexpr int runs = 3;
    std::vector<Run> worker, inPlace;
    for (int i = 0; i < runs; ++i) {
        QDir(ours).removeRecursively();
        QDir().mkpath(ours);
        worker.push_back(measure([&]() -> QCoro::Task<bool> {
            QCoro::Task<std::optional<QString>> copying = flow->saveLocally(source);
            static_cast<void>(co_await std::move(copying));
            QCoro::Task<bool> sending = uploadOnce(client, backend.url(), source);
            co_return co_await std::move(sending);
        }));
        QDir(reference).removeRecursively();
        QDir().mkpath(reference);
        inPlace.push_back(measure([&]() -> QCoro::Task<bool> {
            const bool copied = QFile::copy(source, QDir(reference).filePath(QStringLiteral("import-audio.m4a")));
            QCoro::Task<bool> sending = uploadOnce(client, backend.url(), source);
            const bool sent = co_await std::move(sending);
            co_return copied &&sent;
        }));
    }
    for (const Run &run : worker)
        if (!run.ok)
            std::fprintf(stderr, "a run of the import's copy and upload failed\n");
    std::printf("local copy + upload of a %d MB import, medians of %d runs (alternated)\n", megabytes, runs);
    std::printf("%-22s %16s %14s %10s %12s\n", "side", "longest gap ms", "p99 gap ms", "seconds", "peak RSS MB");
    const auto row = [](const char *name, const std::vector<Run> &side) {
        std::printf("%-22s %16.2f %14.2f %10.2f %12.1f\n", name, medianOf(side, &Run::longestGapMs),
                    medianOf(side, &Run::p99GapMs), medianOf(side, &Run::seconds),
                    double(std::max_element(side.begin(), side.end(),
                                            [](const Run &a, const Run &b) { return a.peakKiB < b.peakKiB; })
                                   ->peakKiB)
                            / 1024.0);
    };
    row("import (worker copy)", worker);
    row("copy on the GUI thread", inPlace);
    std::printf("goal: the import's longest GUI-thread gap at most 16 ms\n");
    bench::verdict(medianOf(worker, &Run::longestGapMs) <= 16, "import copy and upload: longest GUI-thread gap at most 16 ms",
                   "ours %.2f ms, copy on the GUI thread %.2f ms", medianOf(worker, &Run::longestGapMs),
                   medianOf(inPlace, &Run::longestGapMs));
    return 0;
}
