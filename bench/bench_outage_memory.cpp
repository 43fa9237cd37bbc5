// A day of meetings during an outage: the application's recordings controller and model record
// one short meeting after another from the sound server while the backend (a loopback server)
// refuses every create, then the backend answers again. Memory is sampled every 100 ms throughout:
// the resident size, split into anonymous and file-backed pages (/proc/self/smaps_rollup), and the
// heap in use and held free by malloc (mallinfo2): each run's peak resident during the outage and
// from the backend's return to the end, the larger of the two held to 250 MB. At the end, whether
// every recording was created once, in the order recorded, and its full audio sent once, and the
// notices (toasts) the person saw through it all.
//
//   bench_outage_memory [recordings [seconds]]
//
// Default 50 recordings of 1 s, two runs, within the short run's half hour with the rest (the long form: 50 recordings of 12 s, a 10-minute
// outage, five runs). The fifty recordings are what the goals count; a recording's length sets the
// outage's: at 3 s a short run took 350 s, and its peaks (176.2 and 178.4 MiB during and after) were
// those of 1 s (178.7 and 170.0 MiB), with fewer creates refused in the shorter outage. Each run is a process of its own, started by this one (--run); the figures
// printed are the medians over the runs, the curve one point a second (the largest sample of that
// second). MURVANE_OUTAGE_REFERENCE names another build of this program (built at an earlier
// commit): its runs alternate with this build's, in the same run, and its medians are printed beside.
//
// Needs the sound server of scripts/sealed-environment (PULSE_SERVER).
#include "BenchMemory.h"
#include "BenchStats.h"
#include "BenchThreadedServer.h"
#include "BenchVerdict.h"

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
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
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

// The notices the person would see: their titles, in order.
class CountingToasts final : public Recordings::ToastPresenter
{
public:
    std::shared_ptr<Recordings::Toast> showToast(Recordings::ToastStyle, const QString &title,
                                                 const std::optional<QString> &) override
    {
        titles.append(title);
        return nullptr;
    }
    std::shared_ptr<Recordings::Toast> showToast(Recordings::ToastStyle, const QString &title,
                                                 const std::optional<QString> &, Recordings::ToastAction) override
    {
        titles.append(title);
        return nullptr;
    }
    std::shared_ptr<Recordings::Toast> presentFailureToast(const std::exception &, const QString &title,
                                                           const std::optional<QString> &) override
    {
        titles.append(title);
        return nullptr;
    }
    QStringList titles;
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

// One look at this process's memory (KiB).
struct Sample
{
    double time = 0; // seconds since the run began
    long resident = 0;
    long anonymous = 0; // of the resident: the heap, stacks and other private pages
    long fileBacked = 0; // of the resident: mapped files (libraries, models) and shared memory
    double heapInUse = 0; // malloc's blocks handed out, its own mappings included
    double heapHeldFree = 0; // freed blocks malloc keeps in its arenas
    int threads = 0;
};

long fieldKiB(const std::string &line, const char *name)
{
    const size_t length = std::strlen(name);
    return line.compare(0, length, name) == 0 ? std::stol(line.substr(length)) : -1;
}

Sample sampleNow(double time)
{
    Sample sample;
    sample.time = time;
    std::ifstream rollup("/proc/self/smaps_rollup");
    for (std::string line; std::getline(rollup, line);) {
        if (const long rss = fieldKiB(line, "Rss:"); rss >= 0)
            sample.resident = rss;
        else if (const long anonymous = fieldKiB(line, "Anonymous:"); anonymous >= 0)
            sample.anonymous = anonymous;
    }
    sample.fileBacked = sample.resident - sample.anonymous;
    const struct mallinfo2 heap = mallinfo2();
    sample.heapInUse = double(heap.uordblks + heap.hblkhd) / 1024.0;
    sample.heapHeldFree = double(heap.fordblks) / 1024.0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (const long threads = fieldKiB(line, "Threads:"); threads >= 0)
            sample.threads = int(threads);
    }
    return sample;
}

std::string format(const Sample &sample)
{
    char text[200];
    std::snprintf(text, sizeof text, "%.2f %ld %ld %ld %.0f %.0f %d", sample.time, sample.resident, sample.anonymous,
                  sample.fileBacked, sample.heapInUse, sample.heapHeldFree, sample.threads);
    return text;
}

Sample parseSample(std::istringstream &in)
{
    Sample sample;
    in >> sample.time >> sample.resident >> sample.anonymous >> sample.fileBacked >> sample.heapInUse
            >> sample.heapHeldFree >> sample.threads;
    return sample;
}

// One run in this process; what it saw goes to stdout as lines for the process that started it:
//   stop <recording> <sessions alive> <sample>   once the recording's create is stored
//   point <sample>                               the largest sample of each second
//   result <outage s> <refused> <peak KiB> <aborted> <all sent> <sent after s> <created in order> <full audio in order>
//          <peak KiB from the backend's return to the end>
int runOnce(int argc, char **argv, int recordings, double seconds)
{
    // As the application does before its first thread.
    FreedMemory::limitArenas();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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
    const auto toasts = std::make_shared<CountingToasts>();
    auto model = std::make_unique<Recordings::Model>(Recordings::Model::Options{.api = &client, .toasts = toasts});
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

    // Every 100 ms on a thread of its own.
    std::atomic<bool> sampling{true};
    std::mutex curveLock;
    std::vector<Sample> curve;
    QElapsedTimer clock;
    clock.start();
    std::thread sampler([&] {
        while (sampling) {
            const Sample sample = sampleNow(double(clock.elapsed()) / 1000.0);
            {
                std::lock_guard hold(curveLock);
                curve.push_back(sample);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    const auto peakResident = [&] {
        std::lock_guard hold(curveLock);
        long peak = 0;
        for (const Sample &sample : curve)
            peak = std::max(peak, sample.resident);
        return peak;
    };

    runUntil([] { return false; }, 1000);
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
        const Sample now = sampleNow(double(clock.elapsed()) / 1000.0);
        std::printf("stop %d %d %s\n", meeting, int(model->recordingSessions().size()), format(now).c_str());
        std::fflush(stdout);
        aborted = now.resident / 1024 > overMiB;
    }
    const double outageEnd = double(clock.elapsed()) / 1000.0;
    const long peakDuringOutage = peakResident();
    outage = false;
    const bool sent = !aborted && runUntil(
            [&] {
                std::lock_guard hold(seen.lock);
                return seen.fullAudio.size() >= recordings;
            },
            1200000);
    const double sentAfter = double(clock.elapsed()) / 1000.0 - outageEnd;
    // The notice of what was sent comes once the sending has been quiet for a moment.
    const qsizetype toldDuringOutage = toasts->titles.size();
    runUntil([&] { return toasts->titles.size() > toldDuringOutage; }, 20000);
    runUntil([] { return false; }, 3000);
    for (const QString &title : std::as_const(toasts->titles))
        std::printf("notice %s\n", qPrintable(title));
    sampling = false;
    sampler.join();
    long peakAfterOutage = 0;
    {
        std::lock_guard hold(curveLock);
        for (const Sample &sample : curve) {
            if (sample.time >= outageEnd)
                peakAfterOutage = std::max(peakAfterOutage, sample.resident);
        }
    }

    QStringList inOrder;
    QStringList ids;
    for (int meeting = 1; meeting <= recordings; ++meeting) {
        inOrder.append(meetingTitle(meeting));
        ids.append(QStringLiteral("rec-%1").arg(meeting));
    }
    std::lock_guard hold(seen.lock);
    std::lock_guard holdCurve(curveLock);
    for (size_t first = 0; first < curve.size();) {
        const int second = int(curve[first].time);
        size_t end = first;
        size_t largest = first;
        for (; end < curve.size() && int(curve[end].time) == second; ++end) {
            if (curve[end].resident > curve[largest].resident)
                largest = end;
        }
        Sample point = curve[largest];
        point.time = second;
        std::printf("point %s\n", format(point).c_str());
        first = end;
    }
    if (seen.created != inOrder || seen.fullAudio != ids)
        std::fprintf(stderr, "bench_outage_memory: created %s; full audio %s\n", qPrintable(seen.created.join(u' ')),
                     qPrintable(seen.fullAudio.join(u' ')));
    std::printf("result %.1f %d %ld %d %d %.1f %d %d %ld %d\n", outageEnd, seen.refusedCreates, peakDuringOutage,
                int(aborted), int(sent), sentAfter, int(seen.created == inOrder), int(seen.fullAudio == ids),
                peakAfterOutage, int(toasts->titles.size()));
    return 0;
}

// What one run printed.
struct Run
{
    std::map<int, Sample> stops; // by recording
    std::map<int, int> sessions; // alive after each stop
    std::vector<Sample> curve; // one point a second
    double outage = 0;
    int refused = 0;
    long peak = 0; // during the outage
    long peakAfter = 0; // from the backend's return to the end
    int notices = -1; // the toasts of the whole run (none printed by an older reference)
    QStringList noticeTitles;
    bool aborted = false;
    bool sent = false;
    double sentAfter = 0;
    bool createdInOrder = false;
    bool fullAudioInOrder = false;
};

std::optional<Run> startRun(const QString &program, int recordings, double seconds)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, {QStringLiteral("--run"), QString::number(recordings), QString::number(seconds)});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "bench_outage_memory: the run of %s failed (%s)\n", qPrintable(program),
                     qPrintable(child.errorString()));
        return std::nullopt;
    }
    Run run;
    bool ended = false;
    std::istringstream lines(child.readAllStandardOutput().toStdString());
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "stop") {
            int recording = 0;
            int sessions = 0;
            in >> recording >> sessions;
            run.stops[recording] = parseSample(in);
            run.sessions[recording] = sessions;
        } else if (kind == "point") {
            run.curve.push_back(parseSample(in));
        } else if (kind == "result") {
            int aborted = 0, sent = 0, created = 0, full = 0;
            in >> run.outage >> run.refused >> run.peak >> aborted >> sent >> run.sentAfter >> created >> full;
            run.aborted = aborted;
            run.sent = sent;
            run.createdInOrder = created;
            run.fullAudioInOrder = full;
            ended = bool(in);
            // A reference built before this figure was printed has none.
            if (!(in >> run.peakAfter))
                run.peakAfter = 0;
            else if (!(in >> run.notices))
                run.notices = -1;
        } else if (kind == "notice") {
            std::string title;
            std::getline(in, title);
            run.noticeTitles.append(QString::fromStdString(title).trimmed());
        }
    }
    if (!ended) {
        std::fprintf(stderr, "bench_outage_memory: the run of %s gave no result\n", qPrintable(program));
        return std::nullopt;
    }
    return run;
}

double mib(double kib)
{
    return kib / 1024.0;
}

// The median over the runs of one figure of a sample, among the runs that have it.
template<typename Pick>
std::optional<double> medianOver(const std::vector<Run> &runs, Pick pick)
{
    std::vector<double> values;
    for (const Run &run : runs) {
        if (const std::optional<double> value = pick(run))
            values.push_back(*value);
    }
    if (values.empty())
        return std::nullopt;
    return bench::median(std::move(values));
}

struct Build
{
    QString label;
    QString program;
    std::vector<Run> runs;
    bool failed = false;
};

std::string figures(const Build &build, const std::function<std::optional<Sample>(const Run &)> &pick)
{
    const auto of = [&](auto field) {
        return medianOver(build.runs, [&](const Run &run) -> std::optional<double> {
            const std::optional<Sample> sample = pick(run);
            return sample ? std::optional(double((*sample).*field)) : std::nullopt;
        });
    };
    const std::optional<double> resident = of(&Sample::resident);
    if (!resident)
        return "-";
    char text[120];
    std::snprintf(text, sizeof text, "%6.1f %6.1f %6.1f %6.1f %6.1f", mib(*resident), mib(*of(&Sample::anonymous)),
                  mib(*of(&Sample::fileBacked)), mib(*of(&Sample::heapInUse)), mib(*of(&Sample::heapHeldFree)));
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--run") == 0) {
        const int recordings = argc > 2 ? std::max(1, atoi(argv[2])) : 50;
        const double seconds = argc > 3 ? std::max(1.0, atof(argv[3])) : 3.0;
        return runOnce(argc, argv, recordings, seconds);
    }
    QCoreApplication app(argc, argv);
    const int recordings = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    const double seconds = argc > 2 ? std::max(1.0, atof(argv[2])) : bench::shortOr(12.0, 1.0);
    const int runs = bench::shortOr(5, 2);
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        std::fprintf(stderr, "bench_outage_memory: needs the sound server of scripts/sealed-environment\n");
        return 2;
    }
    std::vector<Build> builds{{QStringLiteral("this build"), QCoreApplication::applicationFilePath(), {}}};
    if (const QString reference = qEnvironmentVariable("MURVANE_OUTAGE_REFERENCE"); !reference.isEmpty())
        builds.push_back({QStringLiteral("reference"), reference, {}});
    std::printf("%d recordings of %.0f s stopped during an outage, %d runs of each build\n", recordings, seconds, runs);
    for (int index = 0; index < runs; ++index) {
        for (Build &build : builds) {
            const std::optional<Run> run = startRun(build.program, recordings, seconds);
            if (!run) {
                build.failed = true;
                continue;
            }
            std::printf("%s, run %d: peak %.1f MiB resident during the outage (%.0f s, %d creates refused)%s, %.1f MiB "
                        "while the backend took them; %s in %.1f s; created once each in order: %s; full audio once "
                        "each in order: %s; %d notices (%s)\n",
                        qPrintable(build.label), index + 1, mib(double(run->peak)), run->outage, run->refused,
                        run->aborted ? ", stopped early: over 4 GiB" : "", mib(double(run->peakAfter)),
                        run->sent ? "all sent" : "NOT all sent", run->sentAfter, run->createdInOrder ? "yes" : "no",
                        run->fullAudioInOrder ? "yes" : "no", run->notices,
                        qPrintable(run->noticeTitles.join(QStringLiteral(" | "))));
            std::fflush(stdout);
            build.runs.push_back(*run);
        }
    }

    std::printf("\nmedians over the runs, MiB: resident, its anonymous and file-backed parts, heap in use, heap "
                "held free\n");
    std::printf("after recording");
    for (const Build &build : builds)
        std::printf("  | %-34s sessions", qPrintable(build.label));
    std::printf("\n");
    for (int recording = 1; recording <= recordings; ++recording) {
        std::printf("%15d", recording);
        for (const Build &build : builds) {
            const auto stop = [&](const Run &run) -> std::optional<Sample> {
                const auto found = run.stops.find(recording);
                return found == run.stops.end() ? std::nullopt : std::optional(found->second);
            };
            const std::optional<double> sessions = medianOver(build.runs, [&](const Run &run) -> std::optional<double> {
                const auto found = run.sessions.find(recording);
                return found == run.sessions.end() ? std::nullopt : std::optional(double(found->second));
            });
            std::printf("  | %-34s %8s", figures(build, stop).c_str(),
                        sessions ? QByteArray::number(*sessions).constData() : "-");
        }
        std::printf("\n");
    }
    std::printf("\ncurve: second, then for each build the medians of that second's largest sample (MiB: resident, "
                "anonymous, file-backed, heap in use, heap held free)\n");
    size_t longest = 0;
    for (const Build &build : builds) {
        for (const Run &run : build.runs)
            longest = std::max(longest, run.curve.size());
    }
    for (size_t second = 0; second < longest; ++second) {
        std::printf("%4zu", second);
        for (const Build &build : builds) {
            const auto point = [&](const Run &run) -> std::optional<Sample> {
                return second < run.curve.size() ? std::optional(run.curve[second]) : std::nullopt;
            };
            std::printf("  | %s", figures(build, point).c_str());
        }
        std::printf("\n");
    }
    std::printf("\n");

    const Build &ours = builds.front();
    if (ours.runs.empty()) {
        std::fprintf(stderr, "bench_outage_memory: no run of this build ended\n");
        return 1;
    }
    const double peak = *medianOver(ours.runs, [](const Run &run) { return std::optional(double(run.peak)); });
    const double peakAfter
            = *medianOver(ours.runs, [](const Run &run) { return std::optional(double(run.peakAfter)); });
    const double peakThroughout = *medianOver(
            ours.runs, [](const Run &run) { return std::optional(double(std::max(run.peak, run.peakAfter))); });
    std::string reference = "no reference build";
    if (builds.size() > 1 && !builds[1].runs.empty()) {
        reference = "reference "
                    + QByteArray::number(mib(*medianOver(builds[1].runs,
                                                         [](const Run &run) { return std::optional(double(run.peak)); })),
                                         'f', 1)
                              .toStdString()
                    + " MiB";
    }
    bench::verdict(peakThroughout * 1024.0 < 250e6,
                   "resident under 250 MB throughout, while the recordings wait and while the backend takes them",
                   "median peak %.1f MiB (%.0f MB): %.1f MiB during the outage, %.1f MiB after it, over %zu runs of %d "
                   "recordings of %.0f s; %s",
                   mib(peakThroughout), peakThroughout * 1024.0 / 1e6, mib(peak), mib(peakAfter), ours.runs.size(),
                   recordings, seconds, reference.c_str());
    bool inOrder = !ours.failed;
    std::vector<double> sentAfter;
    for (const Run &run : ours.runs) {
        inOrder &= run.sent && run.createdInOrder && run.fullAudioInOrder;
        sentAfter.push_back(run.sentAfter);
    }
    bench::verdict(inOrder, "every recording created and sent once, in order, when the backend answers",
                             "%s in every one of %zu runs, median %.1f s after it answered",
                             inOrder ? "all sent in order" : "NOT all sent in order", ours.runs.size(),
                             bench::median(sentAfter));
    // The person hears of the outage once and of the sending once, not of each recording.
    int mostNotices = 0;
    for (const Run &run : ours.runs)
        mostNotices = std::max(mostNotices, run.notices);
    const bool twoNotices
            = std::all_of(ours.runs.cbegin(), ours.runs.cend(), [](const Run &run) { return run.notices == 2; });
    bench::verdict(twoNotices, "two notices for the whole outage: the recordings kept, then sent",
                   "at most %d notices in a run over %zu runs of %d recordings", mostNotices, ours.runs.size(),
                   recordings);
    return ours.failed ? 1 : 0;
}
