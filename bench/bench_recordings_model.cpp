// Loading 10,000 recordings from the cache into the recordings model and merging a fresh server
// list into it (1 % changed, 1 % new, 1 % gone), against a reference doing the same work by hand in
// the same run: the rows read with a bare sqlite3 statement loop, the server list parsed with
// QJsonDocument and diffed through a std::unordered_map of ids.
//
// Ours runs the model's own list loading against a loopback server that answers once the cached list
// is shown (a warm cache with a slow backend): the cache read, the backend client's request and
// decoding, and the merge of its answer. Each run starts ours and the reference in a fresh process
// of their own, one after the other (which goes first alternates), on the same store and the same
// server answer; the parent samples each child's resident size every 2 ms while it runs. A child
// reports its timings (ours: cache shown, merged, total and the longest time the GUI thread went
// without turning, a 1 ms timer) and its resident growth per recording over the work, sampled every
// 2 ms in the child. The parent prints every run, the medians and the worst ratio.
//
//   bench_recordings_model [recordings [runs]]   (default 10000 recordings, 5 runs)
//   bench_recordings_model --ours RECORDINGS EXPECTED FRESH-JSON   one run of ours on the store under
//                                       XDG_DATA_HOME; EXPECTED is the merged list's length
//   bench_recordings_model --reference STORE FRESH-JSON RECORDINGS   one run of the reference
//   bench_recordings_model --prepare FOLDER RECORDINGS   leaves the store (FOLDER/data) and the server
//                                       list (FOLDER/fresh.json) of a run there and prints the two
//                                       runs' command lines, for a profiler
#include "BenchMemory.h"
#include "BenchProcess.h"
#include "BenchVerdict.h"
#include "Murvane/Recordings/RecordingsModel.h"

#include "MurvaneDataStore/DataStoreContainer.h"
// DataStoreService.h names sql::Database without including its header.
#include "MurvaneDataStore/SqliteDatabase.h"

#include "MurvaneDataStore/DataStoreService.h"
#include "MurvanePlatform/Json/JsonCoding.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

using namespace murvane;

namespace {

class BenchSampler
{
public:
    BenchSampler()
        : m_thread([this] {
            while (!m_stop.load()) {
                m_peak.store(std::max(m_peak.load(), bench::residentKiB()));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        })
    {
    }
    ~BenchSampler()
    {
        m_stop.store(true);
        m_thread.join();
    }
    long peakKiB() const { return m_peak.load(); }
    void reset() { m_peak.store(bench::residentKiB()); }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_peak{0};
    std::thread m_thread;
};

// Answers every request with one fixed JSON body, each held until release() (the backend is slower
// than the cache).
class BenchServer
{
public:
    explicit BenchServer(QByteArray body)
        : m_body(std::move(body))
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_requests[socket] += socket->readAll();
                    if (m_requests[socket].contains("\r\n\r\n")) {
                        m_waiting.append(socket);
                        if (m_released)
                            answer();
                    }
                });
            }
        });
    }
    QUrl baseURL() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/api/").arg(m_server.serverPort())); }
    bool hasRequest() const { return !m_waiting.isEmpty(); }
    void hold() { m_released = false; }
    void release()
    {
        m_released = true;
        answer();
    }

private:
    void answer()
    {
        for (QTcpSocket *socket : std::as_const(m_waiting)) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                          + QByteArray::number(m_body.size()) + "\r\n\r\n");
            socket->write(m_body);
            socket->disconnectFromHost();
            m_requests.remove(socket);
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
        m_waiting.clear();
    }

    QTcpServer m_server;
    QByteArray m_body;
    QHash<QTcpSocket *, QByteArray> m_requests;
    QList<QTcpSocket *> m_waiting;
    bool m_released = false;
};

QJsonObject benchPreview(int i, int version, const QDateTime &base)
{
    QJsonObject stage{{QStringLiteral("status"), QStringLiteral("completed")}, {QStringLiteral("pct"), 100}};
    return {{QStringLiteral("id"), QStringLiteral("rec-%1").arg(i, 6, 10, QLatin1Char('0'))},
            {QStringLiteral("time"), base.addSecs(-60 * i).toString(Qt::ISODate)},
            {QStringLiteral("version"), version},
            {QStringLiteral("progress"),
             QJsonObject{{QStringLiteral("recording"), stage},
                         {QStringLiteral("transcript"), stage},
                         {QStringLiteral("summary"), stage}}},
            {QStringLiteral("duration"), 1800.0},
            {QStringLiteral("title"), QStringLiteral("Weekly meeting %1").arg(i)},
            {QStringLiteral("preview"), QStringLiteral("Notes of meeting %1 with a short summary line.").arg(i)}};
}

// Runs the event loop until the condition holds; measures the longest gap between 1 ms ticks.
double benchRunUntil(const std::function<bool()> &condition)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.elapsed();
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticker.start();
    // Waits for events as an application's event loop does (the ticker wakes it every 1 ms):
    // spinning here would take a core from the threads that load and decode.
    QEventLoop loop;
    while (!condition())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    return double(longest);
}

} // namespace

namespace {

QByteArray benchReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::string benchLoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Polls the store with a connection of its own until it holds the recording.
bool benchStoreHolds(const QString &path, const QString &id)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, 1000);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT 1 FROM CachedRecordingPreview WHERE id = ?", -1, &statement, nullptr);
    const QByteArray key = id.toUtf8();
    sqlite3_bind_text(statement, 1, key.constData(), int(key.size()), SQLITE_STATIC);
    const bool holds = sqlite3_step(statement) == SQLITE_ROW;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return holds;
}

// One run of ours in this process: the model loads the cached list, then the backend's answer is
// released and merged. Prints "total shown merged stall CPU bytes-per-recording resident-KiB-before"
// (milliseconds), then waits for the model's save of the backend's list to land, so that the
// parent finds the store settled.
int runOurs(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = std::atoi(argv[2]);
    const qsizetype expectedAfterMerge = std::atoll(argv[3]);
    const QByteArray freshJson = benchReadFile(QString::fromLocal8Bit(argv[4]));
    if (count <= 0 || freshJson.isEmpty()) {
        std::fprintf(stderr, "ours: no recordings or no server list\n");
        return 2;
    }

    // The signed-in client against the loopback backend, which answers with the fresh list.
    BenchServer backend("{\"data\":" + freshJson + "}");
    MemoryPreferencesStore preferences;
    PreferencesStore::setStandard(&preferences);
    preferences.setValue(ApiSettings::prodBaseURLKey, backend.baseURL().toString());
    const QDateTime expiry(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);
    Authorized::Client client(
            {{QStringLiteral("bench"), expiry}, {QStringLiteral("bench"), expiry}, Authorized::MurvaneUser::mockUser()},
            nullptr);
    std::shared_ptr<DataStoreService> store = makeDataStoreService(QStringLiteral("bench-user"));
    const QString path = DataStoreContainer::storeFilePath(QStringLiteral("bench-user")).value_or(QString());

    BenchSampler sampler;
    sampler.reset();
    const long before = bench::residentKiB();
    const double cpuBefore = bench::processCpuSeconds();
    backend.hold();
    QElapsedTimer timer;
    timer.start();
    auto model = std::make_unique<Recordings::Model>(Recordings::Model::Options{.api = &client, .dataStore = store});
    int shown = 0;
    QObject::connect(model.get(), &Recordings::Model::previewContentVersionChanged, [&] { ++shown; });
    model->loadPreviews();
    const double loadStall = benchRunUntil([&] { return shown >= 1; });
    const double loadMs = double(timer.nsecsElapsed()) / 1e6;
    const long loaded = sampler.peakKiB();
    int status = 0;
    if (model->previews()->meetingList->count() != count) {
        std::fprintf(stderr, "ours: the cached list showed %d recordings, not %d\n",
                     model->previews()->meetingList->count(), count);
        status = 1;
    }
    QElapsedTimer merge;
    merge.start();
    backend.release();
    const double mergeStall = benchRunUntil([&] { return shown >= 2; });
    const double mergeMs = double(merge.nsecsElapsed()) / 1e6;
    const double totalMs = double(timer.nsecsElapsed()) / 1e6;
    const double cpuMs = (bench::processCpuSeconds() - cpuBefore) * 1e3;
    const double perRecording = double(std::max(loaded, sampler.peakKiB()) - before) * 1024.0 / count;
    if (model->previews()->meetingList->count() != expectedAfterMerge) {
        std::fprintf(stderr, "ours: the merged list holds %d recordings, not %lld\n",
                     model->previews()->meetingList->count(), qlonglong(expectedAfterMerge));
        status = 1;
    }
    std::printf("%.3f %.3f %.3f %.1f %.3f %.1f %ld\n", totalMs, loadMs, mergeMs, std::max(loadStall, mergeStall),
                cpuMs, perRecording, before);
    std::fflush(stdout);
    model.reset();
    // The model writes the backend's list to the cache after its merge.
    const QString added = QStringLiteral("rec-%1").arg(count, 6, 10, QLatin1Char('0'));
    QTimer poll;
    bool saved = false;
    QObject::connect(&poll, &QTimer::timeout, [&] { saved = benchStoreHolds(path, added); });
    poll.start(5);
    benchRunUntil([&] { return saved; });
    return status;
}

// One run of the reference in this process: a bare statement loop, QJsonDocument and an
// unordered_map diff. Prints "total CPU bytes-per-recording resident-KiB-before changed new gone".
int runReference(char **argv)
{
    const QByteArray path = QByteArray(argv[2]);
    const QByteArray freshJson = benchReadFile(QString::fromLocal8Bit(argv[3]));
    if (freshJson.isEmpty()) {
        std::fprintf(stderr, "reference: no server list\n");
        return 2;
    }
    const int count = std::atoi(argv[4]);
    BenchSampler sampler;
    sampler.reset();
    const long before = bench::residentKiB();
    const double cpuBefore = bench::processCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT id, version, title, date, duration, summaryPreview FROM CachedRecordingPreview "
                       "ORDER BY date DESC",
                       -1, &statement, nullptr);
    struct Row
    {
        std::string id;
        qint64 version;
        std::string title;
        qint64 date;
        double duration;
        std::string summary;
    };
    std::vector<Row> rows;
    std::unordered_map<std::string, size_t> index;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const auto text = [statement](int column) {
            const auto *value = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
            return value ? std::string(value) : std::string();
        };
        rows.push_back({text(0), sqlite3_column_int64(statement, 1), text(2), sqlite3_column_int64(statement, 3),
                        sqlite3_column_double(statement, 4), text(5)});
        index.emplace(rows.back().id, rows.size() - 1);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    const long loaded = bench::residentKiB();
    const QJsonArray server = QJsonDocument::fromJson(freshJson).array();
    size_t changed = 0, added = 0;
    std::unordered_map<std::string, bool> seen;
    for (const QJsonValue &value : server) {
        const QJsonObject object = value.toObject();
        const std::string id = object.value(QStringLiteral("id")).toString().toStdString();
        seen.emplace(id, true);
        const auto found = index.find(id);
        if (found == index.end())
            ++added;
        else if (rows[found->second].version != object.value(QStringLiteral("version")).toInteger())
            ++changed;
    }
    size_t gone = 0;
    for (const Row &row : rows)
        gone += seen.count(row.id) ? 0 : 1;
    const double totalMs = double(timer.nsecsElapsed()) / 1e6;
    const double cpuMs = (bench::processCpuSeconds() - cpuBefore) * 1e3;
    const double perRecording = double(std::max(loaded, sampler.peakKiB()) - before) * 1024.0 / count;
    std::printf("%.3f %.3f %.1f %ld %zu %zu %zu\n", totalMs, cpuMs, perRecording, before, changed, added, gone);
    return rows.size() == size_t(count) ? 0 : 1;
}

struct OursRun
{
    double totalMs = 0, shownMs = 0, mergedMs = 0, stallMs = 0, cpuMs = 0, bytesPerRecording = 0;
    long beforeKiB = 0;
    double peakMiB = 0; // the parent's samples of the whole process
};

struct ReferenceRun
{
    double totalMs = 0, cpuMs = 0, bytesPerRecording = 0;
    long beforeKiB = 0;
    size_t changed = 0, added = 0, gone = 0;
    double peakMiB = 0;
};

double benchMax(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

double benchMin(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// The comparison: the store and the server's list are made here once, each run starts both sides
// in fresh processes of their own.
int runComparison(int argc, char **argv)
{
    const bool prepareOnly = argc == 4 && std::string(argv[1]) == "--prepare";
    QTemporaryDir temporary;
    const QDir home(prepareOnly ? QString::fromLocal8Bit(argv[2]) : temporary.path());
    if (prepareOnly && !home.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot make %s\n", argv[2]);
        return 2;
    }
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = prepareOnly ? std::atoi(argv[3]) : argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = prepareOnly ? 1 : argc > 2 ? std::atoi(argv[2]) : bench::shortOr(5, 3);
    if (count <= 0 || runs <= 0) {
        std::fprintf(stderr, "usage: bench_recordings_model [recordings [runs]]\n");
        return 2;
    }
    const QDateTime base(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC);

    // The cache holds the first list; the server answers the second.
    QJsonArray first;
    QJsonArray fresh;
    for (int i = 0; i < count; ++i) {
        first.append(benchPreview(i, 1, base));
        if (i % 100 == 1)
            continue; // gone
        fresh.append(benchPreview(i, i % 100 == 0 ? 2 : 1, base)); // 1 % changed
    }
    for (int i = 0; i < count / 100; ++i)
        fresh.append(benchPreview(count + i, 1, base.addDays(1))); // 1 % new
    const QString freshPath = home.filePath(QStringLiteral("fresh.json"));
    {
        QFile file(freshPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(fresh).toJson(QJsonDocument::Compact)) < 0
            || !file.flush()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(freshPath));
            return 1;
        }
    }
    const qsizetype expectedAfterMerge = fresh.size();
    size_t expectedChanged = 0, expectedGone = 0;
    for (int i = 0; i < count; ++i) {
        expectedChanged += i % 100 == 0 ? 1 : 0;
        expectedGone += i % 100 == 1 ? 1 : 0;
    }
    const size_t expectedAdded = size_t(count / 100);
    const QList<Authorized::RecordingPreview> firstList
            = json::decode<QList<Authorized::RecordingPreview>>(QJsonDocument(first).toJson(QJsonDocument::Compact));

    // The cache holds the first list before every run of ours (ours saves the backend's list after
    // its merge); the store is closed again before a child opens it, as a session leaves it.
    const QString userId = QStringLiteral("bench-user");
    QString storePath;
    const auto restoreCache = [&] {
        std::shared_ptr<DataStoreService> store = makeDataStoreService(userId);
        storePath = DataStoreContainer::storeFilePath(userId).value_or(QString());
        bool settled = false;
        auto settle = [&]() -> QCoro::Task<void> {
            auto saving = store->saveRecordingPreviews(firstList);
            co_await std::move(saving);
            settled = true;
        };
        auto settling = settle();
        benchRunUntil([&] { return settled; });
    };
    restoreCache();
    if (storePath.isEmpty()) {
        std::fprintf(stderr, "no cache store\n");
        return 1;
    }

    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    if (prepareOnly) {
        // The store is left as a run finds it; ours writes the backend's list into it, so a copy of
        // the folder taken now serves for every further run.
        std::printf("XDG_DATA_HOME=%s %s --ours %d %lld %s\n%s --reference %s %s %d\n",
                    qPrintable(home.filePath(QStringLiteral("data"))), self.c_str(), count,
                    qlonglong(expectedAfterMerge), qPrintable(freshPath), self.c_str(), qPrintable(storePath),
                    qPrintable(freshPath), count);
        return 0;
    }
    std::printf("recordings: %d, runs: %d, each side in a fresh process per run (load average %s)\n", count, runs,
                benchLoadAverage().c_str());
    std::vector<OursRun> ours;
    std::vector<ReferenceRun> references;
    bool failed = false;
    const auto runOursChild = [&] {
        bench::Sample sample;
        std::string output;
        const bool ok = bench::runClient({self, "--ours", std::to_string(count), std::to_string(expectedAfterMerge),
                                          freshPath.toStdString()},
                                         sample, output);
        OursRun run;
        run.peakMiB = sample.sampledMiB;
        if (!ok
            || std::sscanf(output.c_str(), "%lf %lf %lf %lf %lf %lf %ld", &run.totalMs, &run.shownMs, &run.mergedMs,
                           &run.stallMs, &run.cpuMs, &run.bytesPerRecording, &run.beforeKiB)
                    != 7) {
            std::printf("ours failed (%s)\n", output.c_str());
            failed = true;
        }
        ours.push_back(run);
        restoreCache();
    };
    const auto runReferenceChild = [&] {
        bench::Sample sample;
        std::string output;
        const bool ok = bench::runClient(
                {self, "--reference", storePath.toStdString(), freshPath.toStdString(), std::to_string(count)}, sample,
                output);
        ReferenceRun run;
        run.peakMiB = sample.sampledMiB;
        if (!ok
            || std::sscanf(output.c_str(), "%lf %lf %lf %ld %zu %zu %zu", &run.totalMs, &run.cpuMs,
                           &run.bytesPerRecording, &run.beforeKiB, &run.changed, &run.added, &run.gone)
                    != 7) {
            std::printf("reference failed (%s)\n", output.c_str());
            failed = true;
        }
        references.push_back(run);
    };

    std::vector<double> oursMs, refMs, ratios, stalls, shownMs, mergedMs, perRecording, refPerRecording, oursPeak,
            refPeak, oursFirstRatios, refFirstRatios;
    for (int run = 0; run < runs; ++run) {
        const bool oursFirst = run % 2 == 0;
        if (oursFirst) {
            runOursChild();
            runReferenceChild();
        } else {
            runReferenceChild();
            runOursChild();
        }
        const OursRun &o = ours.back();
        const ReferenceRun &r = references.back();
        const bool diffRight = r.changed == expectedChanged && r.added == expectedAdded && r.gone == expectedGone;
        if (run == 0 || !diffRight)
            std::printf("reference diff: %zu changed, %zu new, %zu gone%s\n", r.changed, r.added, r.gone,
                        diffRight ? "" : " (wrong: the store did not hold the first list)");
        failed = failed || !diffRight;
        const double ratio = r.totalMs > 0 ? o.totalMs / r.totalMs : 0;
        std::printf("run %d (%s first): ours %.1f ms (cache shown %.1f, merged %.1f after release, CPU %.1f), "
                    "reference %.1f ms (CPU %.1f), ratio %.2f, longest stall %.0f ms, bytes per recording %.0f / "
                    "%.0f, peak resident %.1f / %.1f MiB\n",
                    run + 1, oursFirst ? "ours" : "reference", o.totalMs, o.shownMs, o.mergedMs, o.cpuMs, r.totalMs,
                    r.cpuMs, ratio, o.stallMs, o.bytesPerRecording, r.bytesPerRecording, o.peakMiB, r.peakMiB);
        std::fflush(stdout);
        oursMs.push_back(o.totalMs);
        refMs.push_back(r.totalMs);
        ratios.push_back(ratio);
        (oursFirst ? oursFirstRatios : refFirstRatios).push_back(ratio);
        stalls.push_back(o.stallMs);
        shownMs.push_back(o.shownMs);
        mergedMs.push_back(o.mergedMs);
        perRecording.push_back(o.bytesPerRecording);
        refPerRecording.push_back(r.bytesPerRecording);
        oursPeak.push_back(o.peakMiB);
        refPeak.push_back(r.peakMiB);
    }
    using bench::median;
    std::printf("ours (cache shown, then the backend's list requested, decoded and merged): %.1f ms median (%.1f-%.1f); "
                "cache shown after %.1f ms, backend list merged %.1f ms after its answer was released\n",
                median(oursMs), benchMin(oursMs), benchMax(oursMs), median(shownMs), median(mergedMs));
    std::printf("reference (sqlite3 loop + QJsonDocument + unordered_map): %.1f ms median (%.1f-%.1f)\n",
                median(refMs), benchMin(refMs), benchMax(refMs));
    std::printf("ratio: %.2f median, worst run %.2f; %.2f median with ours first, %.2f with the reference first "
                "(goal: at most 2.00 in every run: %s)\n",
                median(ratios), benchMax(ratios), median(oursFirstRatios), median(refFirstRatios),
                benchMax(ratios) <= 2.0 && !failed ? "met" : "MISSED");
    std::printf("longest GUI-thread stall (cache load, backend answer decoded and merged): %.1f ms median, %.1f ms "
                "worst run (goal: at most 16 ms in every run: %s)\n",
                median(stalls), benchMax(stalls), benchMax(stalls) <= 16 && !failed ? "met" : "MISSED");
    bench::verdict(benchMax(ratios) <= 2.0 && !failed, "recordings load at most 2x sqlite3 + QJsonDocument in every run",
                   "ours %.1f ms, reference %.1f ms, worst run %.2fx", median(oursMs), median(refMs), benchMax(ratios));
    bench::verdict(benchMax(stalls) <= 16 && !failed, "recordings load: longest GUI-thread stall at most 16 ms in every run",
                   "worst run %.1f ms, median %.1f ms", benchMax(stalls), median(stalls));
    std::printf("memory per recording (resident growth over the work): ours %.0f bytes, reference %.0f bytes "
                "(medians); peak resident of the process %.1f MiB against %.1f MiB (medians)\n",
                median(perRecording), median(refPerRecording), median(oursPeak), median(refPeak));
    std::printf("load average at the end %s\n", benchLoadAverage().c_str());
    DataStoreContainer::deleteStore(userId);
    return failed ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::string(argv[1]) == "--ours")
        return runOurs(argc, argv);
    if (argc == 5 && std::string(argv[1]) == "--reference")
        return runReference(argv);
    return runComparison(argc, argv);
}
