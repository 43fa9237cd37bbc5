// The development backend: seeding a fresh sample workspace, and answering the list of all 620
// previews over loopback HTTP, each against the sqlite3 tool doing the same in the same run.
//
// Seeding (what the first `make run` waits for) is timed against sqlite3 restoring the same
// workspace from its dump into a fresh file: the same rows written, by the tool a person would
// otherwise reach for. The list answer (GET recording/preview?limit=620, through the server, the
// store and the envelope) is timed against `sqlite3 FILE "SELECT body FROM previews ORDER BY ..."`
// reading the same 620 rows, and a search of them for a word said in the sample meetings against
// sqlite3 running the same LIKE. Each figure is the median of several runs; the resident size of this
// process is sampled every 2 ms throughout and its growth over each phase printed.
//
//   bench_dev_backend [runs]   (default 7 seeding runs and 5 × that many list answers)
#include "BenchMemory.h"
#include "BenchVerdict.h"

#include "DevBackend.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

bool runSqlite(const QStringList &arguments, const QByteArray &input, QByteArray *output = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("sqlite3"), arguments);
    if (!process.waitForStarted())
        return false;
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(-1);
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitCode() == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : bench::shortOr(7, 5);
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) {
        std::fprintf(stderr, "bench_dev_backend: the sqlite3 tool is needed for the reference\n");
        return 1;
    }
    QTemporaryDir dir;

    // ---- Seeding ------------------------------------------------------------------------------------
    std::vector<double> seeding;
    std::vector<double> restoring;
    long seedMemory = 0;
    QByteArray dump;
    for (int run = 0; run < runs; ++run) {
        const QString ours = dir.filePath(QStringLiteral("seed-%1.sqlite").arg(run));
        {
            bench::MemorySampler memory(2);
            QElapsedTimer timer;
            timer.start();
            murvane::dev::DevBackend backend;
            QString error;
            if (!backend.open(ours, &error)) {
                std::fprintf(stderr, "bench_dev_backend: %s\n", qPrintable(error));
                return 1;
            }
            seeding.push_back(double(timer.nsecsElapsed()) / 1e6);
            seedMemory = std::max(seedMemory, memory.stop() - memory.start());
        }
        if (dump.isEmpty() && !runSqlite({ours, QStringLiteral(".dump")}, {}, &dump))
            return 1;
        const QString reference = dir.filePath(QStringLiteral("restore-%1.sqlite").arg(run));
        QElapsedTimer timer;
        timer.start();
        if (!runSqlite({reference}, dump))
            return 1;
        restoring.push_back(double(timer.nsecsElapsed()) / 1e6);
        std::printf("seed run %d: ours %.1f ms, sqlite3 restoring its dump %.1f ms\n", run + 1, seeding.back(), restoring.back());
    }

    // ---- The 620-preview list ---------------------------------------------------------------------------
    const QString database = dir.filePath(QStringLiteral("list.sqlite"));
    murvane::dev::DevBackend backend;
    QString error;
    if (!backend.open(database, &error) || !backend.listen(&error)) {
        std::fprintf(stderr, "bench_dev_backend: %s\n", qPrintable(error));
        return 1;
    }
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(backend.apiBaseURL().toString() + QStringLiteral("recording/preview?limit=620")));
    request.setRawHeader("Authorization", "Bearer " + backend.accessToken().toUtf8());
    // One answer first: the connection and the caches of both sides warmed alike.
    auto answerOnce = [&](qsizetype *bytes, const QNetworkRequest &asked) {
        QNetworkReply *reply = network.get(asked);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        *bytes = reply->readAll().size();
        reply->deleteLater();
    };
    const QString query = QStringLiteral("SELECT body FROM previews WHERE team_id IS NULL ORDER BY time DESC, id DESC LIMIT 620");
    qsizetype ourBytes = 0;
    QByteArray theirs;
    answerOnce(&ourBytes, request);
    runSqlite({database, query}, {}, &theirs);
    std::vector<double> answering;
    std::vector<double> reading;
    long listMemory = 0;
    for (int run = 0; run < 5 * runs; ++run) {
        bench::MemorySampler memory(2);
        QElapsedTimer timer;
        timer.start();
        answerOnce(&ourBytes, request);
        answering.push_back(double(timer.nsecsElapsed()) / 1e6);
        listMemory = std::max(listMemory, memory.stop() - memory.start());
        timer.restart();
        runSqlite({database, query}, {}, &theirs);
        reading.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // A search of the whole list for a word that was said (in the transcripts and notes as well as
    // the titles, previews and tags), against sqlite3 running the same LIKE over the same column.
    QNetworkRequest searching(QUrl(backend.apiBaseURL().toString() + QStringLiteral("recording/preview?limit=620&content=sign-in")));
    searching.setRawHeader("Authorization", "Bearer " + backend.accessToken().toUtf8());
    const QString searchQuery = QStringLiteral("SELECT body FROM previews WHERE team_id IS NULL AND search LIKE '%sign-in%' "
                                               "ESCAPE '\\' ORDER BY time DESC, id DESC LIMIT 620");
    qsizetype foundBytes = 0;
    QByteArray theirFound;
    answerOnce(&foundBytes, searching);
    runSqlite({database, searchQuery}, {}, &theirFound);
    std::vector<double> searchAnswering;
    std::vector<double> searchReading;
    for (int run = 0; run < 5 * runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        answerOnce(&foundBytes, searching);
        searchAnswering.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        runSqlite({database, searchQuery}, {}, &theirFound);
        searchReading.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("list: %lld bytes answered, %lld bytes read by sqlite3\n", qlonglong(ourBytes), qlonglong(theirs.size()));
    std::printf("search: %lld bytes answered, %lld bytes read by sqlite3\n", qlonglong(foundBytes), qlonglong(theirFound.size()));
    std::printf("median seeding %.1f ms (goal under 2000 ms), sqlite3 restoring the same rows %.1f ms, ratio %.2f; "
                "resident growth while seeding %ld KiB\n",
                median(seeding), median(restoring), median(seeding) / std::max(0.001, median(restoring)), seedMemory);
    std::printf("median 620-preview answer %.2f ms (goal under 10 ms), sqlite3 reading the same rows %.2f ms, ratio %.2f; "
                "resident growth per answer %ld KiB\n",
                median(answering), median(reading), median(answering) / std::max(0.001, median(reading)), listMemory);
    bench::verdict(median(seeding) < 2000, "development backend seeding under 2000 ms",
                   "ours %.1f ms, sqlite3 restoring %.1f ms", median(seeding), median(restoring));
    std::printf("median search of 620 previews %.2f ms (goal under 10 ms), sqlite3 running the same LIKE %.2f ms, "
                "ratio %.2f\n",
                median(searchAnswering), median(searchReading),
                median(searchAnswering) / std::max(0.001, median(searchReading)));
    bench::verdict(median(answering) < 10, "620-preview answer under 10 ms", "ours %.2f ms, sqlite3 reading %.2f ms",
                   median(answering), median(reading));
    bench::verdict(median(searchAnswering) < 10, "search of 620 previews under 10 ms",
                   "ours %.2f ms, sqlite3 running the same LIKE %.2f ms", median(searchAnswering), median(searchReading));
    return 0;
}
