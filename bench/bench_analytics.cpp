// The cost of one analytics track call on the calling thread, and resident memory while 100,000
// events are queued with the analytics service unreachable (the queue keeps its bound).
//
// References from the same run: handing the same work to a serial queue with nothing else done (the
// floor of any design that never blocks the caller), and the memory an unbounded queue of the same
// serialised events would hold. The short form (MURVANE_BENCH_SHORT) times 3 runs of 10,000 calls.
#include "BenchThreadedServer.h"
#include "BenchVerdict.h"
#include "MurvaneAnalytics/AnalyticsTools.h"
#include "MurvaneExtensions/SerialQueue.h"
#include "MurvanePlatform/Analytics/ProductAnalyticsClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <vector>

using namespace murvane;

namespace {

double residentMiB()
{
    QFile file(QStringLiteral("/proc/self/statm"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 / (1024.0 * 1024.0) : 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QVariantMap eventProperties(int i)
{
    return {{QStringLiteral("meta.info"), QStringLiteral("Start Recording")},
            {QStringLiteral("meta.introduced_in"), QStringLiteral("3.0.0")},
            {QStringLiteral("feature"), QStringLiteral("recording_start")},
            {QStringLiteral("screen"), QStringLiteral("home")},
            {QStringLiteral("placement"), QStringLiteral("home")},
            {QStringLiteral("action"), QStringLiteral("start")},
            {QStringLiteral("recording_id"), QStringLiteral("rec-%1").arg(i)}};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    // An address where nothing listens: the service is unreachable for the whole run.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    QUrl host(QStringLiteral("http://127.0.0.1"));
    host.setPort(probe.serverPort());
    probe.close();

    HttpProductAnalyticsClient client;
    ProductAnalyticsTool tool(
            {.apiKey = QStringLiteral("key"),
             .host = host,
             .globalProperties = QVariantMap{{QStringLiteral("app_flavor"), QStringLiteral("release")}}},
            &client);
    SerialQueue reference(QStringLiteral("bench.reference"));

    const int perRun = bench::shortOr(20000, 10000);
    const int runs = bench::shortOr(5, 3);
    const int offlineEvents = 100000;
    const int sampleEvery = 10000;
    const QVariantMap properties = eventProperties(1);
    std::vector<double> ours, floor;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < perRun; ++i)
            tool.track(QStringLiteral("app_recording"), properties);
        ours.push_back(double(timer.nsecsElapsed()) / perRun / 1000.0);
        ProductAnalyticsTool::drain();

        timer.restart();
        for (int i = 0; i < perRun; ++i)
            reference.async([name = QStringLiteral("app_recording"), properties] { Q_UNUSED(name); });
        floor.push_back(double(timer.nsecsElapsed()) / perRun / 1000.0);
        reference.sync([] {});
    }
    std::printf("track call on the caller's thread: median %.2f us (%d runs of %d calls); "
                "serial-queue hand-off alone: %.2f us\n",
                median(ours), runs, perRun, median(floor));

    // 100,000 events queued offline: resident memory sampled every 10,000 events.
    const double before = residentMiB();
    double peak = before;
    for (int i = 0; i < offlineEvents; ++i) {
        tool.track(QStringLiteral("app_recording"), eventProperties(i));
        if (i % sampleEvery == sampleEvery - 1) {
            ProductAnalyticsTool::drain();
            peak = std::max(peak, residentMiB());
            std::printf("  after %6d events: resident %.1f MiB\n", i + 1, residentMiB());
        }
    }
    ProductAnalyticsTool::drain();
    const double growth = peak - before;

    // The service answers again: what it receives is what the queue kept, the rest was dropped.
    std::atomic<qint64> received{0};
    bench::ThreadedHttpServer service([&received](test::HttpServer &server, QObject *) {
        server.on("POST", QStringLiteral("/batch/"), [&received](const test::HttpRequest &request) {
            received += QJsonDocument::fromJson(request.body).object().value(QStringLiteral("batch")).toArray().size();
            return test::HttpReply::json(200, "{}");
        });
        return server.url();
    });
    client.setup({.apiKey = QStringLiteral("key"), .host = service.url()});
    client.flushAndWait(30.0);
    const qint64 captured = qint64(runs) * perRun + offlineEvents;
    std::printf("offline queue: resident growth %.1f MiB at most, %lld events kept (bound 1000), %lld dropped\n",
                growth, static_cast<long long>(received.load()), static_cast<long long>(captured - received.load()));

    // What keeping every event would have cost.
    const double unboundedBefore = residentMiB();
    std::deque<QByteArray> unbounded;
    for (int i = 0; i < offlineEvents; ++i) {
        QJsonObject object{{QStringLiteral("event"), QStringLiteral("app_recording")},
                           {QStringLiteral("properties"), QJsonObject::fromVariantMap(eventProperties(i))}};
        unbounded.push_back(QJsonDocument(object).toJson(QJsonDocument::Compact));
    }
    std::printf("reference, an unbounded queue of the same events: resident growth %.1f MiB\n",
                residentMiB() - unboundedBefore);
    return 0;
}
