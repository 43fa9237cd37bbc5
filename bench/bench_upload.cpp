// Uploads a large file to a loopback server through the backend client and compares throughput and
// peak memory with a plain copy of the same file. Each measurement runs in its own process, so the
// peak resident size (getrusage ru_maxrss) belongs to that operation alone.
//
//   bench_upload [size-in-MB]          runs both measurements and prints the table
//   bench_upload --one upload|copy MB  one measurement (used by the above)
#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

using namespace murvane;

namespace {

long peakResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

bool writeFile(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, 'a');
    for (qint64 written = 0; written < bytes; written += block.size())
        file.write(block.constData(), std::min<qint64>(block.size(), bytes - written));
    return true;
}

// Reads each request, throws its body away, and answers 200 once the whole body arrived.
class DiscardServer : public QTcpServer
{
public:
    DiscardServer() { listen(QHostAddress::LocalHost); }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        auto header = std::make_shared<QByteArray>();
        auto remaining = std::make_shared<qint64>(-1);
        connect(socket, &QTcpSocket::readyRead, socket, [socket, header, remaining] {
            while (socket->bytesAvailable() > 0) {
                if (*remaining < 0) {
                    header->append(socket->read(4096));
                    const qsizetype end = header->indexOf("\r\n\r\n");
                    if (end < 0)
                        continue;
                    const qsizetype at = header->toLower().indexOf("content-length:");
                    const qsizetype lineEnd = header->indexOf("\r\n", at);
                    *remaining = header->mid(at + 15, lineEnd - at - 15).trimmed().toLongLong()
                            - (header->size() - end - 4);
                } else {
                    *remaining -= socket->read(1 << 20).size();
                }
                if (*remaining == 0) {
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
                    header->clear();
                    *remaining = -1;
                }
            }
        });
    }
};

int measure(const QString &mode, qint64 megabytes)
{
    MemoryPreferencesStore store;
    ScopedPreferences preferences(store);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("full.m4a"));
    const qint64 bytes = megabytes << 20;
    if (!writeFile(source, bytes))
        return 2;
    const long before = peakResidentKilobytes();
    QElapsedTimer timer;
    timer.start();
    if (mode == QLatin1String("copy")) {
        if (!QFile::copy(source, dir.filePath(QStringLiteral("copy.m4a"))))
            return 3;
    } else {
        DiscardServer server;
        store.setValue(ApiSettings::prodBaseURLKey,
                       QStringLiteral("http://127.0.0.1:%1/api/").arg(server.serverPort()));
        const QDateTime expiry = QDateTime::currentDateTimeUtc().addDays(30);
        Authorized::Client client(
                {{QStringLiteral("a"), expiry}, {QStringLiteral("r"), expiry}, Authorized::MurvaneUser::mockUser()},
                nullptr);
        const QUrl link(QStringLiteral("http://127.0.0.1:%1/bucket/full.m4a").arg(server.serverPort()));
        bool done = false;
        bool ok = false;
        executeAsync(client.uploadFullAudioDirect(link, source, QStringLiteral("audio/mp4")),
                     [&](Result<EmptyResponse> result) {
                         ok = bool(result);
                         done = true;
                         if (!result)
                             std::fprintf(stderr, "upload failed: %s\n",
                                          qPrintable(result.error().failureReason().plainText()));
                     });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!ok)
            return 4;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    const long after = peakResidentKilobytes();
    std::printf("%s %.3f %ld %ld\n", qPrintable(mode), seconds, before, after);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args.at(1) == QLatin1String("--one"))
        return measure(args.at(2), args.at(3).toLongLong());

    const qint64 megabytes = args.size() >= 2 ? args.at(1).toLongLong() : 200;
    std::printf("%-8s %10s %12s %14s %14s\n", "mode", "seconds", "MB/s", "peak RSS (MB)", "growth (MB)");
    for (const QString &mode : {QStringLiteral("copy"), QStringLiteral("upload")}) {
        QProcess child;
        child.start(app.applicationFilePath(), {QStringLiteral("--one"), mode, QString::number(megabytes)});
        child.waitForFinished(-1);
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
        if (child.exitCode() != 0 || fields.size() != 4) {
            std::fprintf(stderr, "%s failed (exit %d): %s\n", qPrintable(mode), child.exitCode(),
                         child.readAllStandardError().constData());
            return 1;
        }
        const double seconds = fields.at(1).toDouble();
        const double before = fields.at(2).toDouble() / 1024.0;
        const double after = fields.at(3).toDouble() / 1024.0;
        std::printf("%-8s %10.3f %12.1f %14.1f %14.1f\n", qPrintable(mode), seconds, double(megabytes) / seconds, after,
                    after - before);
    }
    return 0;
}
