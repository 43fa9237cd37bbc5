// A two-hour recording at accelerated time: a synthetic capturer hands the session one 45 s chunk
// (two AAC-sized files) after another, the uploader answers at once, and the shared scheduler and
// clock are driven by hand. Reports resident memory at 10 minutes and at two hours (sampled at
// every chunk, peak too) and the latency from a chunk's hand-off to its upload call, as medians of
// several runs.
//
//   bench_recording [runs]
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "AnsweringUploader.h"
#include "BenchFixtures.h"
#include "BenchVerdict.h"
#include "MurvaneRecording/RecordingSession.h"

#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace murvane;
using Clock_ = std::chrono::steady_clock;

namespace {

// Counts pages, not bytes: the second field of statm is the resident set in pages, so it is scaled
// by the page size and then to MiB. An unreadable file or a missing field gives 0, which runOnce
// also takes as "not sampled yet".
double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Takes its vector by value because it sorts it. An even count gives the upper of the two middle
// values, not their mean: of 160 latencies, index 80, the 81st smallest.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Nearest rank without interpolation: 160 values at 0.95 give index 152, the 153rd smallest. The
// clamp keeps p = 1 on the last element instead of one past it.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// Measures real time on the steady clock, not the hand-driven one. runOnce stores the start under
// the chunk's index, and the sample is taken before the base class answers, so the cost of
// answering stays out of it. A chunk without a stored start is still uploaded, just not timed.
class TimingUploader final : public bench::AnsweringUploader
{
public:
    std::map<int, Clock_::time_point> handedOver;
    std::vector<double> latenciesMs;

    void uploadChunk(const ChunkUploadRequest &request, Completion<ServerRecordingResult> completion) override
    {
        const auto found = handedOver.find(request.chunk.index);
        if (found != handedOver.end())
            latenciesMs.push_back(std::chrono::duration<double, std::milli>(Clock_::now() - found->second).count());
        AnsweringUploader::uploadChunk(request, std::move(completion));
    }
};

struct RunResult
{
    double rssAt10Minutes = 0;
    double rssAt2Hours = 0;
    double peak = 0;
    double latencyMedianMs = 0;
    double latencyP95Ms = 0;
};

// Work crosses between the Qt event queue and the scheduler: a task may post an event, and an
// event may schedule a task. One round could leave such a follow-up waiting, so four are run; the
// fixed number also ends the loop if work keeps renewing itself.
void pump(ManualScheduler &scheduler)
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents();
        scheduler.runPending();
    }
}

RunResult runOnce()
{
    // Declared first so that it is destroyed last, after the session and the uploader.
    bench::FakeEnvironment fake;

    const double chunkSeconds = 45;
    // 7200 / 45 gives 160 chunks, indices 0 to 159; the last one alone is marked final.
    const int chunks = int(7200 / chunkSeconds);
    // 128 kbit/s AAC: 16 kB per second per source.
    const QByteArray payload(int(chunkSeconds * 16000), 'a');

    auto uploader = std::make_shared<TimingUploader>();
    RecordingSession::Options options;
    options.uploader = uploader;
    options.config.chunkDuration = chunkSeconds;
    auto session = RecordingSession::create(std::move(options));
    pump(fake.scheduler);
    const QString folder = session->currentRecordingDirectory();
    RunResult result;
    for (int index = 0; index < chunks; ++index) {
        RecordedChunk chunk;
        chunk.index = index;
        chunk.duration = chunkSeconds;
        chunk.chunkStartOffset = index * chunkSeconds;
        chunk.isFinal = index == chunks - 1;
        // Each source gets a real file of 45 * 16000 = 720,000 bytes in the session's folder, such
        // as mic_0.m4a and system_0.m4a. The first letter of the prefix decides which side of the
        // chunk it fills.
        for (const char *prefix : {"mic_", "system_"}) {
            const QString path = QDir(folder).filePath(QStringLiteral("%1%2.m4a").arg(QLatin1String(prefix)).arg(index));
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(payload);
            file.close();
            RecordedChunk::File recorded{QUrl::fromLocalFile(path), payload};
            (prefix[0] == 'm' ? chunk.microphone : chunk.loopback) = recorded;
        }
        // The capture of the chunk: 45 s of ticks on the accelerated clock.
        for (int second = 0; second < int(chunkSeconds); ++second) {
            // Advances a second at a time, so what one second makes due is handled before the next
            // begins.
            fake.scheduler.advance(1.0);
            pump(fake.scheduler);
        }
        // Must come before the hand-off, since the upload may be called from within it; file
        // writing and ticks are already over and don't count.
        uploader->handedOver[index] = Clock_::now();
        session->handleSuccessWithChunk(chunk);
        pump(fake.scheduler);
        const double rss = residentMegabytes();
        result.peak = std::max(result.peak, rss);
        // The first chunk to end at or past 600 s is index 13, at 14 * 45 = 630 s (index 12 ends
        // at 585 s). The test for 0 keeps later chunks from replacing that sample.
        if (result.rssAt10Minutes == 0 && (index + 1) * chunkSeconds >= 600)
            result.rssAt10Minutes = rss;
    }
    // Lets uploads still under way finish, but gives up after 20 pumps so that a stuck operation
    // can't hang the run.
    for (int i = 0; i < 20 && session->hasPendingOperations(); ++i)
        pump(fake.scheduler);
    // Read while the session is still alive, so what it holds after the last chunk is included.
    result.rssAt2Hours = residentMegabytes();
    result.latencyMedianMs = median(uploader->latenciesMs);
    result.latencyP95Ms = percentile(uploader->latenciesMs, 0.95);
    if (uploader->latenciesMs.size() != size_t(chunks))
        std::fprintf(stderr, "only %zu of %d chunks reached the uploader\n", uploader->latenciesMs.size(), chunks);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    // Set before the first session asks for its folder, so recordings land in the temporary
    // directory, which is removed when main returns. Test mode is off because it would make
    // QStandardPaths ignore this variable.
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QStandardPaths::setTestModeEnabled(false);
    // An argument that isn't a number reads as 0 and is raised to one run.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : bench::shortOr(5, 3);
    std::vector<double> at10, at120, peak, latency, p95;
    for (int run = 0; run < runs; ++run) {
        const RunResult r = runOnce();
        at10.push_back(r.rssAt10Minutes);
        at120.push_back(r.rssAt2Hours);
        peak.push_back(r.peak);
        latency.push_back(r.latencyMedianMs);
        p95.push_back(r.latencyP95Ms);
        std::printf("run %d: RSS 10 min %.1f MB, 2 h %.1f MB, peak %.1f MB; hand-off to upload median %.3f ms, p95 %.3f ms\n",
                    run + 1, r.rssAt10Minutes, r.rssAt2Hours, r.peak, r.latencyMedianMs, r.latencyP95Ms);
    }
    // Each figure has its own median, so they may come from different runs; the growth is the
    // difference of two medians, not the median of the runs' growths.
    std::printf("median of %d runs: RSS 10 min %.1f MB, 2 h %.1f MB (growth %.1f MB), peak %.1f MB; "
                "hand-off to upload median %.3f ms, p95 %.3f ms\n",
                runs, median(at10), median(at120), median(at120) - median(at10), median(peak), median(latency), median(p95));
    return 0;
}
