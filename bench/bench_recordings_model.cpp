// Loading 10,000 recordings from the cache into the recordings model and merging a fresh server
// list into it (1 % changed, 1 % new, 1 % gone), against a reference doing the same work by hand in
// the same run: the rows read with a bare sqlite3 statement loop, the server list parsed with
// QJsonDocument and diffed through a std::unordered_map of ids.
//
// Ours runs the model's own list loading against a loopback server that answers once the cached list
// is shown (a warm cache with a slow backend): the cache read, the backend client's request and
// decoding, and the merge of its answer. Reports medians of the runs, the longest time the GUI
// thread went without turning (a 1 ms timer), and resident memory per recording sampled every 2 ms
// throughout.
//
//   bench_recordings_model [recordings [runs]]   (default 10000 recordings, 5 runs)
#include "BenchMemory.h"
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

double benchMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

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

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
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
    const QByteArray freshJson = QJsonDocument(fresh).toJson(QJsonDocument::Compact);
    const qsizetype expectedAfterMerge = fresh.size();
    const QList<Authorized::RecordingPreview> firstList
            = json::decode<QList<Authorized::RecordingPreview>>(QJsonDocument(first).toJson(QJsonDocument::Compact));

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
    // The cache holds the first list again (the model saves the backend's list after each run).
    const auto restoreCache = [&](bool afterRun) {
        bool settled = false;
        auto settle = [&]() -> QCoro::Task<void> {
            // The model's own save of the backend's list lands first, then the first list replaces it.
            for (bool fresh = !afterRun; !fresh;) {
                auto loading = store->loadRecordingPreviews();
                const QList<Authorized::RecordingPreview> cached = co_await std::move(loading);
                const QString added = QStringLiteral("rec-%1").arg(count, 6, 10, QLatin1Char('0'));
                fresh = std::any_of(cached.cbegin(), cached.cend(),
                                    [&](const Authorized::RecordingPreview &preview) { return preview.id == added; });
            }
            auto saving = store->saveRecordingPreviews(firstList);
            co_await std::move(saving);
            settled = true;
        };
        auto settling = settle();
        benchRunUntil([&] { return settled; });
    };
    restoreCache(false);
    auto *impl = dynamic_cast<DataStoreServiceImpl *>(store.get());
    const QString path = impl ? impl->container()->path() : QString();

    BenchSampler sampler;
    std::vector<double> oursMs, refMs, stallMs, loadMs, mergeMs, perRecordingBytes, refPerRecordingBytes;
    for (int run = 0; run < runs; ++run) {
        // Ours: the model's list loading; the backend answers once the cached list is shown.
        {
            sampler.reset();
            const long before = bench::residentKiB();
            backend.hold();
            QElapsedTimer timer;
            timer.start();
            auto model = std::make_unique<Recordings::Model>(
                    Recordings::Model::Options{.api = &client, .dataStore = store});
            int shown = 0;
            QObject::connect(model.get(), &Recordings::Model::previewContentVersionChanged, [&] { ++shown; });
            model->loadPreviews();
            const double loadStall = benchRunUntil([&] { return shown >= 1; });
            loadMs.push_back(double(timer.nsecsElapsed()) / 1e6);
            const long loaded = sampler.peakKiB();
            if (model->previews()->meetingList->count() != count)
                std::printf("run %d: the cached list showed %d recordings\n", run,
                            model->previews()->meetingList->count());
            QElapsedTimer merge;
            merge.start();
            backend.release();
            const double mergeStall = benchRunUntil([&] { return shown >= 2; });
            mergeMs.push_back(double(merge.nsecsElapsed()) / 1e6);
            oursMs.push_back(double(timer.nsecsElapsed()) / 1e6);
            stallMs.push_back(std::max(loadStall, mergeStall));
            perRecordingBytes.push_back(double(std::max(loaded, sampler.peakKiB()) - before) * 1024.0 / count);
            if (model->previews()->meetingList->count() != expectedAfterMerge)
                std::printf("run %d: the merged list holds %d recordings, not %lld\n", run,
                            model->previews()->meetingList->count(), qlonglong(expectedAfterMerge));
            model.reset();
            restoreCache(true);
        }
        // Reference: a bare statement loop, QJsonDocument and an unordered_map diff.
        {
            sampler.reset();
            const long before = bench::residentKiB();
            QElapsedTimer timer;
            timer.start();
            sqlite3 *db = nullptr;
            sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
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
                rows.push_back({text(0), sqlite3_column_int64(statement, 1), text(2),
                                sqlite3_column_int64(statement, 3), sqlite3_column_double(statement, 4), text(5)});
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
            refMs.push_back(double(timer.nsecsElapsed()) / 1e6);
            refPerRecordingBytes.push_back(double(std::max(loaded, sampler.peakKiB()) - before) * 1024.0 / count);
            if (run == 0)
                std::printf("reference diff: %zu changed, %zu new, %zu gone\n", changed, added, gone);
        }
        std::printf("run %d: ours %.1f ms (cache shown %.1f, merged %.1f after release), reference %.1f ms, ratio "
                    "%.2f, longest stall %.0f ms, %.0f bytes per recording\n",
                    run + 1, oursMs.back(), loadMs.back(), mergeMs.back(), refMs.back(), oursMs.back() / refMs.back(),
                    stallMs.back(), perRecordingBytes.back());
    }
    const double ours = benchMedian(oursMs);
    const double reference = benchMedian(refMs);
    std::printf("recordings: %d, runs: %d\n", count, runs);
    std::printf("ours (cache shown, then the backend's list requested, decoded and merged): %.1f ms median; cache "
                "shown after %.1f ms, backend list merged %.1f ms after its answer was released\n",
                ours, benchMedian(loadMs), benchMedian(mergeMs));
    std::printf("reference (sqlite3 loop + QJsonDocument + unordered_map): %.1f ms median\n", reference);
    double worstRatio = 0;
    for (size_t run = 0; run < oursMs.size(); ++run)
        worstRatio = std::max(worstRatio, oursMs[run] / refMs[run]);
    std::printf("ratio: %.2f, worst run %.2f (goal: at most 2.00 in every run)\n", ours / reference, worstRatio);
    std::printf("longest GUI-thread stall (cache load, backend answer decoded and merged): %.1f ms median, %.1f ms "
                "worst run (goal: at most 16 ms)\n",
                benchMedian(stallMs), *std::max_element(stallMs.begin(), stallMs.end()));
    std::printf("memory per recording: ours %.0f bytes, reference %.0f bytes (medians of resident growth)\n",
                benchMedian(perRecordingBytes), benchMedian(refPerRecordingBytes));
    return 0;
}
