// Streams a large file to a loopback HTTP sink with PUT through the backend client, against curl
// doing the same PUT of the same file to the same sink. The sink, curl and our upload each run in
// a process of their own; the parent samples each client's resident memory every 2 ms while it runs
// and takes its peak from the kernel when it ends. Runs alternate and the summary is the median.
//
//   bench_upload [size-in-MiB [runs]]   the comparison (default 200 MiB, 5 runs)
//   bench_upload --sink                 serves until its standard input closes; prints its port
//   bench_upload --one FILE URL         one upload through the client; prints seconds and the
//                                       resident KiB just before it started
#include "BenchProcess.h"
#include "BenchVerdict.h"

#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace murvane;
using bench::Child;
using bench::Sample;
using bench::median;
using bench::processCpuSeconds;
using bench::runClient;
using bench::spawn;

namespace {

// ---- the sink: reads each request's body and throws it away, then answers 200 ------------------

bool sendAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= size_t(sent);
    }
    return true;
}

void serveConnection(int fd)
{
    std::vector<char> buffer(1 << 20);
    std::string head;
    for (;;) {
        head.clear();
        size_t end = std::string::npos;
        while (end == std::string::npos) {
            const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (got <= 0 || head.size() > 65536) {
                ::close(fd);
                return;
            }
            head.append(buffer.data(), size_t(got));
            end = head.find("\r\n\r\n");
        }
        std::string lower = head.substr(0, end + 2);
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        const size_t field = lower.find("\r\ncontent-length:");
        long long remaining = field == std::string::npos ? 0 : std::atoll(lower.c_str() + field + 17);
        if (lower.find("\r\nexpect: 100-continue") != std::string::npos
            && !sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n", 25)) {
            ::close(fd);
            return;
        }
        remaining -= (long long)(head.size() - end - 4);
        while (remaining > 0) {
            const ssize_t got = ::recv(fd, buffer.data(), size_t(std::min<long long>(remaining, (long long)buffer.size())), 0);
            if (got <= 0) {
                ::close(fd);
                return;
            }
            remaining -= got;
        }
        static const char ok[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
        if (!sendAll(fd, ok, sizeof ok - 1)) {
            ::close(fd);
            return;
        }
    }
}

int runSink()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return 1;
    std::printf("%d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    // Ends with its parent: the parent holds the other end of standard input.
    std::thread([] {
        char byte;
        while (::read(0, &byte, 1) > 0) {
        }
        std::_Exit(0);
    }).detach();
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd >= 0)
            std::thread(serveConnection, fd).detach();
    }
}

bool writeFile(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = char((i * 7919) >> 3);
    for (qint64 written = 0; written < bytes; written += block.size()) {
        if (file.write(block.constData(), std::min<qint64>(block.size(), bytes - written)) < 0)
            return false;
    }
    return file.flush();
}

// ---- our upload, in its own process ----------------------------------------------------------------

int runOne(const QString &file, const QUrl &link)
{
    MemoryPreferencesStore store;
    ScopedPreferences preferences(store);
    // The backend lives elsewhere: an upload link is another origin and gets no credentials.
    store.setValue(ApiSettings::prodBaseURLKey, QStringLiteral("http://127.0.0.1:9/api/"));
    const QDateTime expiry = QDateTime::currentDateTimeUtc().addDays(30);
    Authorized::Client client({{QStringLiteral("a"), expiry}, {QStringLiteral("r"), expiry}, Authorized::MurvaneUser::mockUser()},
                              nullptr);
    auto uploadOnce = [&](const QString &path) {
        bool done = false;
        bool ok = false;
        executeAsync(client.uploadFullAudioDirect(link, path, QStringLiteral("audio/mp4")), [&](Result<EmptyResponse> result) {
            ok = bool(result);
            done = true;
            if (!result)
                std::fprintf(stderr, "upload failed: %s\n", qPrintable(result.error().failureReason().plainText()));
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return ok;
    };
    // A small upload first sets up what every process sets up once (network manager, connectivity
    // backend), so the growth below belongs to moving the large file.
    QTemporaryDir scratch;
    const QString small = scratch.filePath(QStringLiteral("small.m4a"));
    if (!writeFile(small, 64 * 1024) || !uploadOnce(small))
        return 4;
    const long baseline = bench::residentKiBOf("/proc/self/status");
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    if (!uploadOnce(file))
        return 4;
    std::printf("%.6f %ld %.6f\n", timer.nsecsElapsed() / 1e9, baseline, processCpuSeconds() - cpuBefore);
    return 0;
}

// ---- the comparison ---------------------------------------------------------------------------------

int compare(const std::string &self, qint64 mebibytes, int runs)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("full.m4a"));
    if (!writeFile(file, mebibytes << 20))
        return 2;
    Child sink = spawn({self, "--sink"});
    if (sink.pid == 0)
        return 3;
    std::string portLine;
    char byte;
    while (::read(sink.out, &byte, 1) == 1 && byte != '\n')
        portLine += byte;
    const std::string url = "http://127.0.0.1:" + portLine + "/bucket/full.m4a";
    const std::string path = file.toStdString();
    const double size = double(mebibytes);

    std::printf("bench_upload: PUT of a %lld MiB file to a loopback sink in its own process, %d runs each\n",
                (long long)mebibytes, runs);
    std::printf("%-4s %12s %14s %12s %14s %16s %9s\n", "run", "curl MiB/s", "curl peak MiB", "ours MiB/s",
                "ours peak MiB", "ours growth MiB", "samples");
    std::vector<double> curlRate, curlPeak, ourRate, ourPeak, ourGrowth, curlCpu, ourCpu;
    int status = 0;
    for (int run = 1; run <= runs && status == 0; ++run) {
        Sample curl;
        std::string output;
        // The same request as ours: a PUT with a length and a type, no "Expect: 100-continue" wait.
        if (!runClient({"curl", "-sS", "-o", "/dev/null", "-T", path, "-H", "Content-Type: audio/mp4", "-H", "Expect:",
                        "-w", "%{time_total}", url},
                       curl, output)) {
            std::fprintf(stderr, "curl failed: %s\n", output.c_str());
            status = 1;
            break;
        }
        curl.seconds = std::atof(output.c_str());
        Sample ours;
        if (!runClient({self, "--one", path, url}, ours, output)) {
            std::fprintf(stderr, "our upload failed: %s\n", output.c_str());
            status = 1;
            break;
        }
        const double growth = bench::takeOurReport(output, ours);
        curlRate.push_back(size / curl.seconds);
        curlPeak.push_back(curl.peakMiB);
        ourRate.push_back(size / ours.seconds);
        ourPeak.push_back(ours.peakMiB);
        ourGrowth.push_back(growth);
        curlCpu.push_back(curl.cpuSeconds);
        ourCpu.push_back(ours.cpuSeconds);
        std::printf("%-4d %12.1f %14.1f %12.1f %14.1f %16.1f %4d/%-4d\n", run, curlRate.back(), curl.peakMiB,
                    ourRate.back(), ours.peakMiB, growth, curl.samples, ours.samples);
    }
    ::close(sink.in);
    ::close(sink.out);
    ::waitpid(sink.pid, nullptr, 0);
    if (status != 0)
        return status;
    const double ratio = median(ourRate) / median(curlRate);
    std::printf("%-4s %12.1f %14.1f %12.1f %14.1f %16.1f\n", "med", median(curlRate), median(curlPeak), median(ourRate),
                median(ourPeak), median(ourGrowth));
    std::printf("throughput ours/curl (medians): %.2f (goal >= 0.80); our memory growth %.1f MiB (goal < 8)\n", ratio,
                median(ourGrowth));
    // CPU time is steadier than wall time on a busy machine. curl's includes its start-up.
    std::printf("CPU seconds per upload (medians): curl %.3f, ours %.3f (ratio %.2f)\n", median(curlCpu),
                median(ourCpu), median(ourCpu) / median(curlCpu));
    bench::verdict(ratio >= 0.80, "upload throughput at least 0.8x curl's", "ours %.1f MiB/s, curl %.1f MiB/s",
                   median(ourRate), median(curlRate));
    bench::verdict(median(ourGrowth) < 8, "upload memory growth under 8 MiB", "ours %.1f MiB, curl's peak %.1f MiB",
                   median(ourGrowth), median(curlPeak));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--sink") == 0)
        return runSink();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args.at(1) == QLatin1String("--one"))
        return runOne(args.at(2), QUrl(args.at(3)));
    const qint64 mebibytes = args.size() >= 2 ? args.at(1).toLongLong() : bench::shortOr<qint64>(200, 100);
    const int runs = args.size() >= 3 ? args.at(2).toInt() : bench::shortOr(5, 3);
    if (mebibytes <= 0 || runs <= 0) {
        std::fprintf(stderr, "usage: bench_upload [size-in-MiB [runs]]\n");
        return 2;
    }
    return compare(app.applicationFilePath().toStdString(), mebibytes, runs);
}
