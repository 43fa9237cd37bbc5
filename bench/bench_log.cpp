// Cost of a log call that is filtered out (no sink set up) and of one that reaches both sinks,
// next to the reference a Qt program would otherwise use: Qt's categorized logging, filtered out
// (category disabled) and delivered to a message handler that drops the text.
#include "MurvaneLog/Log.h"

#include "MurvanePlatform/ErrorReport/ErrorReportClient.h"
#include "MurvanePlatform/SystemLog/SystemLog.h"

#include <QLoggingCategory>

#include <benchmark/benchmark.h>

using namespace murvane;

namespace {
// Builds nothing beyond what the sink hands over; measures our side of a delivered call.
class NullLogger final : public SystemLogger
{
public:
    // Reports each type as enabled, so a caller that asks first still goes on to write.
    bool isEnabled(Type) const override { return true; }
    // Reading the size is enough to keep the compiler from discarding the text as unused, and it
    // adds no copy or output to the measured time.
    void write(Type, const QString &text) override { benchmark::DoNotOptimize(text.size()); }
    bool signpostsEnabled() const override { return false; }
    void signpost(SignpostPhase, const QString &, quint64, const QString &) override {}
};

class NullSystemLog final : public SystemLog
{
public:
    std::shared_ptr<SystemLogger> makeLogger(const QString &, const QString &) override
    {
        // Both names are ignored, and each call gets its own logger, which is cheap because the
        // logger holds no state.
        return std::make_shared<NullLogger>();
    }
};

class NullTransport final : public errorreport::Transport
{
public:
    void send(const QJsonObject &payload) override { benchmark::DoNotOptimize(payload.size()); }
};

// Installs the null sinks for as long as it lives. The address of each member is registered
// globally, so the object has to stay where it was built, and two of them must not overlap.
struct Sinks
{
    // Both shared instances are in place before the setUp calls, so the log is configured with the
    // null sinks already there.
    Sinks()
    {
        SystemLog::setShared(&systemLog);
        errorreport::ErrorReportClient::setShared(&client);
        Log::setUp(Log::SystemLogConfiguration(QStringLiteral("ai.murvane.bench")));
        Log::setUp(Log::SentryConfiguration(QStringLiteral("http://k@127.0.0.1/1"), QStringLiteral("bench"), {}));
    }
    // Undoes the constructor from the log side first, then clears the shared pointers. The body
    // runs before the members are destroyed, so neither pointer is left aimed at a dead object.
    ~Sinks()
    {
        Log::testing::resetSystemLog();
        Log::testing::resetErrorReporting();
        SystemLog::setShared(nullptr);
        errorreport::ErrorReportClient::setShared(nullptr);
    }
    NullSystemLog systemLog;
    errorreport::ErrorReportClient client{std::make_shared<NullTransport>()};
};

// Creates no Sinks, which is what makes this the filtered case. The delivered cases tear theirs
// down on return, so the state doesn't leak between benchmarks.
void BM_FilteredLiteral(benchmark::State &state)
{
    for (auto _ : state)
        Log::info("Recording started");
}
BENCHMARK(BM_FilteredLiteral);

void BM_FilteredInterpolated(benchmark::State &state)
{
    int chunk = 0;
    const QString recording = QStringLiteral("5f1d7c3a9b8e4d2f1a0b3c4d");
    for (auto _ : state)
        Log::debug(Log::message("Uploaded chunk ", ++chunk, " of ", Log::redact(recording)),
                   {.domain = Log::Domain::recording});
}
BENCHMARK(BM_FilteredInterpolated);

void BM_DeliveredLiteral(benchmark::State &state)
{
    // Built ahead of the loop, because timing starts with the first iteration and the set-up must
    // stay out of the figure.
    Sinks sinks;
    for (auto _ : state)
        Log::info("Recording started");
}
BENCHMARK(BM_DeliveredLiteral);

void BM_DeliveredInterpolated(benchmark::State &state)
{
    Sinks sinks;
    int chunk = 0;
    const QString recording = QStringLiteral("5f1d7c3a9b8e4d2f1a0b3c4d");
    for (auto _ : state)
        Log::debug(Log::message("Uploaded chunk ", ++chunk, " of ", Log::redact(recording)),
                   {.domain = Log::Domain::recording});
}
BENCHMARK(BM_DeliveredInterpolated);

// The error object is built inside the loop, so its construction counts towards the cost along
// with the delivery.
void BM_DeliveredErrorReport(benchmark::State &state)
{
    Sinks sinks;
    for (auto _ : state)
        Log::error(CommonError("Upload failed", {.domain = Log::Domain::recording}), {"upload", "chunk"});
}
BENCHMARK(BM_DeliveredErrorReport);

// ---- reference: Qt's logging ----------------------------------------------------------------------
Q_LOGGING_CATEGORY(benchRecording, "ai.murvane.bench.recording")

void dropQtMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    benchmark::DoNotOptimize(text.size());
}

void BM_QtReference_FilteredInterpolated(benchmark::State &state)
{
    // qCDebug tests the category before it evaluates the streamed operands, so with this rule
    // ++chunk never runs and chunk stays 0.
    QLoggingCategory::setFilterRules(QStringLiteral("ai.murvane.bench.*=false"));
    int chunk = 0;
    const QString recording = QStringLiteral("5f1d7c3a9b8e4d2f1a0b3c4d");
    for (auto _ : state)
        qCDebug(benchRecording) << "Uploaded chunk" << ++chunk << "of" << recording;
    QLoggingCategory::setFilterRules(QString());
}
BENCHMARK(BM_QtReference_FilteredInterpolated);

// With the category enabled each pass formats the whole message. QDebug adds the spaces and quotes
// the QString, so the first text reads: Uploaded chunk 1 of "5f1d7c3a9b8e4d2f1a0b3c4d".
void BM_QtReference_DeliveredInterpolated(benchmark::State &state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("ai.murvane.bench.*=true"));
    // The handler is process-wide. The previous one is kept so it can be put back after the loop,
    // and without the swap the time would include Qt's own output.
    const QtMessageHandler previous = qInstallMessageHandler(dropQtMessage);
    int chunk = 0;
    const QString recording = QStringLiteral("5f1d7c3a9b8e4d2f1a0b3c4d");
    for (auto _ : state)
        qCDebug(benchRecording) << "Uploaded chunk" << ++chunk << "of" << recording;
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
}
BENCHMARK(BM_QtReference_DeliveredInterpolated);
} // namespace

BENCHMARK_MAIN();
