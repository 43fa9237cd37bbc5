// The streamed chat answer: how fast the event reader cuts a long recorded stream (MB/s, median of
// several runs), and how long an event takes from a loopback writer's write() to the loop that reads
// the stream's events (median and 95th percentile over a few hundred events).
//
//   bench_chat_stream
#include "MurvaneAPI/Authorized/ChatEventStream.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using namespace murvane;

namespace {

using Clock = std::chrono::steady_clock;

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// A long answer as the backend sends it: start, many tokens (some with escapes and non-ASCII text),
// attachments, blank lines and CRLF line ends, then done.
QByteArray recordedStream(int tokens)
{
    QByteArray body = "event: stream_start\ndata: "
                      "{\"chat_id\":\"c_8f2\",\"message_id\":\"m_19\",\"timestamp\":1734450000000}\n\n";
    for (int i = 0; i < tokens; ++i) {
        if (i % 500 == 0)
            body += "event: attachment\r\ndata: {\"kind\":\"command_button\",\"content\":{\"name\":\"Summarise\","
                    "\"command\":\"summarise\",\"description\":\"Short summary of the meeting\"}}\r\n\r\n";
        body += i % 7 == 0 ? "event: token\ndata: {\"t\":\" caf\\u00e9 \\\"quoted\\\"\"}\n\n"
                           : "event: token\ndata: {\"t\":\" the meeting\"}\n\n";
    }
    body += "event: done\ndata: {\"message_id\":\"m_19\",\"model\":\"gpt-4o\",\"finish_reason\":\"stop\"}\n";
    return body;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void throughput()
{
    const QByteArray body = recordedStream(200000);
    const qsizetype piece = 16 * 1024; // a typical socket read
    std::vector<double> rates;
    int events = 0;
    for (int run = 0; run < 7; ++run) {
        SSEEventReader reader;
        events = 0;
        const auto start = Clock::now();
        for (qsizetype i = 0; i < body.size(); i += piece)
            events += int(reader.feed(body.mid(i, piece)).size());
        events += int(reader.finish().size());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        rates.push_back(double(body.size()) / 1e6 / seconds);
    }
    std::printf("reader: %.1f MB stream, %d events, median %.1f MB/s (min %.1f, max %.1f) over %zu runs\n",
                double(body.size()) / 1e6, events, median(rates), *std::min_element(rates.begin(), rates.end()),
                *std::max_element(rates.begin(), rates.end()), rates.size());
}

// Writes one token event every `intervalMs`, each carrying the monotonic time of its write and
// closed at once by an unnamed "event: ping" line (which the parser drops).
void serve(int listener, int events, int intervalMs)
{
    const int client = accept(listener, nullptr, nullptr);
    if (client < 0)
        return;
    const int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char buffer[4096];
    QByteArray request;
    while (!request.contains("\r\n\r\n")) {
        const ssize_t n = read(client, buffer, sizeof buffer);
        if (n <= 0)
            break;
        request.append(buffer, n);
    }
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n";
    (void)!write(client, head.constData(), head.size());
    for (int i = 0; i < events; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
        const QByteArray event = "event: token\ndata: {\"t\":\"" + QByteArray::number(nowNs()) + "\"}\nevent: ping\n";
        const QByteArray chunk = QByteArray::number(event.size(), 16) + "\r\n" + event + "\r\n";
        (void)!write(client, chunk.constData(), chunk.size());
    }
    (void)!write(client, "0\r\n\r\n", 5);
    close(client);
}

// Reads the stream as the chat does, event by event, noting each token's delay since its write;
// quits the event loop once the stream has ended.
QCoro::Task<void> readTokenDelays(std::shared_ptr<Authorized::ChatEventStream> stream,
                                  std::shared_ptr<std::vector<double>> delaysUs)
{
    try {
        QCORO_FOREACH(const ChatSSEEvent &event, Authorized::ChatEventStream::events(stream))
        {
            if (const auto *token = std::get_if<ChatSSEEvent::Token>(&event.value))
                delaysUs->push_back(double(nowNs() - token->text.toLongLong()) / 1000.0);
        }
    } catch (...) {
        std::printf("latency: the stream ended with an error\n");
    }
    QCoreApplication::quit();
}

void latency()
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
    listen(listener, 1);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);

    const int events = 300;
    std::thread writer(serve, listener, events, 3);

    URLRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/api/chat/message").arg(ntohs(address.sin_port)));
    request.httpMethod = "POST";
    request.httpBody = "{\"text\":\"Hi\",\"scope\":{\"entities\":[]}}";
    request.setValue("application/json", "Content-Type");
    request.setValue("text/event-stream", "Accept");

    auto delaysUs = std::make_shared<std::vector<double>>();
    auto reading = readTokenDelays(Authorized::ChatEventStream::start(URLSession(), request), delaysUs);
    QTimer::singleShot(30000, QCoreApplication::instance(), &QCoreApplication::quit);
    if (!reading.isReady())
        QCoreApplication::exec();
    writer.join();
    close(listener);

    if (delaysUs->empty()) {
        std::printf("latency: no events received\n");
        return;
    }
    std::sort(delaysUs->begin(), delaysUs->end());
    const std::vector<double> &delays = *delaysUs;
    std::printf("latency: %zu events, write() to the reader's loop: median %.0f us, p95 %.0f us, max %.0f us\n",
                delays.size(), delays[delays.size() / 2], delays[delays.size() * 95 / 100], delays.back());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    throughput();
    latency();
    return 0;
}
