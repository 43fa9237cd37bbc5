// The open chat under a long streamed answer and a long conversation.
//
// Streaming: a loopback backend (on its own thread) writes a 20,000-token answer, one token per
// millisecond; the chat view (model, list, bubbles, input bar) shows it, against a plain QTextEdit
// that gets the same stream's tokens from the same event reader, appended every 40 ms. Both windows
// are painted every 16 ms; reported: the GUI thread's CPU time per token and the paint time's
// median and 95th percentile, medians over the runs (alternated), and the resident size sampled
// after every paint.
//
// Scrolling: a 500-message chat (questions and Markdown answers) scrolled from top to bottom in
// 40-pixel steps, each step painted, against a QListView over a QStringListModel of the same texts
// (word-wrapped rows); memory per message from the heap in use before and after building each.
//
//   bench_chat_view            (BENCH_TOKENS=2000 for a short run, BENCH_STREAM_ONLY=1 for the streaming part alone;
//                              the short form streams 3,000 tokens and scrolls 250 messages)
#include "BenchAppearance.h"
#include "BenchMemory.h"
#include "BenchStats.h"
#include "BenchThreadedServer.h"
#include "BenchVerdict.h"

#include "Murvane/Chat/ChatMessage.h"
#include "Murvane/Chat/ChatViewModel.h"
#include "Murvane/Chat/StreamingChatService.h"
#include "Murvane/Chat/Views/ChatView.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneAPI/Authorized/ChatEventStream.h"
#include "MurvanePlatform/Fakes/FakeAppearanceService.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneUI/Theme.h"

#include <MurvaneTestSupport/HttpServer.h>

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using namespace murvane;
using murvane::test::HttpReply;
using murvane::test::HttpServer;

namespace {

// Highest resident size in KiB seen so far. paint() only ever raises it, so the figure printed
// after the scrolling part also covers the streaming runs, chat and reference sides alike.
long g_peakKiB = 0;
// Points at the store on main's stack. main assigns it before the first run; both streaming
// functions write the backend's address through it without a null check.
MemoryPreferencesStore *g_preferences = nullptr;

// Takes the values by copy, so sorting leaves the caller's order alone. The result is one of the
// measured values, never an average of two.
double percentile(std::vector<double> values, double p)
{
    // With no values, size() - 1 below would wrap round to a huge unsigned number.
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Rounds to the nearest rank. For 10, 20, 30, 40 and p = 0.5 this is 0.5 * 3 + 0.5 = 2, giving
    // 30; for p = 0.95 it is 3.35, cut to 3, giving 40.
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}


// CPU time of the calling thread alone: time spent asleep in the event loop and work on the
// backend's thread do not count. Only the difference between two readings means anything.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

QByteArray sseEvent(const char *name, const QJsonObject &data)
{
    // Compact JSON keeps the payload on one line, since a raw line break would end the data field.
    // The empty line at the end closes the event.
    return QByteArray("event: ") + name + "\ndata: " + QJsonDocument(data).toJson(QJsonDocument::Compact) + "\n\n";
}

// The answer as the backend writes it: the start, `tokens` tokens (one per chunk), the end.
QList<QByteArray> answerChunks(int tokens)
{
    QList<QByteArray> chunks;
    chunks.append(sseEvent("stream_start", {{QStringLiteral("chat_id"), QStringLiteral("c1")},
                                            {QStringLiteral("message_id"), QStringLiteral("m1")},
                                            {QStringLiteral("timestamp"), 1}}));
    // Eight pieces used in turn, so the modulus below must match their number. Every eighth token
    // opens a new list item and every eighth carries bold text, so a 20,000-token answer holds
    // 2,500 list items and the Markdown keeps changing as it grows.
    const QString words[] = {QStringLiteral(" the"), QStringLiteral(" team"), QStringLiteral(" agreed"),
                             QStringLiteral(" to"), QStringLiteral(" **ship**"), QStringLiteral(" on"),
                             QStringLiteral(" Friday."), QStringLiteral("\n\n- item")};
    for (int i = 0; i < tokens; ++i)
        chunks.append(sseEvent("token", {{QStringLiteral("t"), words[i % 8]}}));
    chunks.append(sseEvent("done", {{QStringLiteral("message_id"), QStringLiteral("m1")},
                                    {QStringLiteral("model"), QStringLiteral("gpt")},
                                    {QStringLiteral("finish_reason"), QStringLiteral("stop")}}));
    return chunks;
}

// The loopback backend, streaming every answer as `tokens` tokens.
class Backend : public bench::ThreadedHttpServer
{
public:
    explicit Backend(int tokens)
        : ThreadedHttpServer([chunks = answerChunks(tokens)](HttpServer &server, QObject *) {
            server.on("POST", QStringLiteral("/api/chat/message"), HttpReply::chunked(200, chunks, 1));
            return server.url(QStringLiteral("/api/"));
        })
    {
    }
};

std::shared_ptr<Authorized::Client> signedInClient()
{
    return std::make_shared<Authorized::Client>(
            UserCredentials{{QStringLiteral("a"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                            {QStringLiteral("r"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                            Authorized::MurvaneUser::mockUser()},
            nullptr);
}

// Appends the time of one full render, in milliseconds, to `frames`. The image is kept between
// calls and replaced only when the window size differs, before the timer starts, so its allocation
// is not timed; nor is the memory sample, which comes after the reading.
void paint(QWidget &window, std::vector<double> &frames)
{
    static QImage image;
    if (image.size() != window.size())
        image = QImage(window.size(), QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer timer;
    timer.start();
    // The image still holds the previous frame, perhaps of another window, so it is cleared first.
    // Both sides pay for this inside the timed span.
    image.fill(Qt::white);
    window.render(&image);
    frames.push_back(double(timer.nsecsElapsed()) / 1e6);
    g_peakKiB = std::max(g_peakKiB, bench::residentKiB());
}

struct StreamRun
{
    double cpuPerTokenUs = 0;
    double frameMedian = 0;
    double frameP95 = 0;
    double seconds = 0;
};

// Spins the loop, painting `window` every 16 ms, until `done` holds.
StreamRun watch(QWidget &window, int tokens, const std::function<bool()> &done)
{
    // Never empty when the loop ends: the timer handler paints first and checks `done` afterwards,
    // so the state in which `done` turns true is painted and counted too. There is no time limit,
    // so `done` must come true in the end.
    std::vector<double> frames;
    QEventLoop loop;
    QTimer frame;
    frame.setInterval(16);
    QObject::connect(&frame, &QTimer::timeout, &window, [&] {
        paint(window, frames);
        if (done())
            loop.quit();
    });
    QElapsedTimer wall;
    wall.start();
    // From here the CPU time takes in all that the GUI thread does: reading the stream, updating
    // the view and the paints themselves. At 16 ms a frame, a 20 s stream has about 1,250 paints;
    // at 4 ms each they alone add 5,000 ms / 20,000 tokens = 250 us per token.
    const double cpuStart = threadCpuMs();
    frame.start();
    loop.exec();
    frame.stop();
    StreamRun run;
    // Milliseconds to microseconds, then per token: 1,500 ms over 3,000 tokens is 500 us. `tokens`
    // must not be zero.
    run.cpuPerTokenUs = (threadCpuMs() - cpuStart) * 1e3 / tokens;
    run.frameMedian = percentile(frames, 0.5);
    run.frameP95 = percentile(frames, 0.95);
    run.seconds = double(wall.elapsed()) / 1e3;
    return run;
}

// The declaration order matters: the window, and with it the chat view holding a raw pointer to
// the model, is destroyed before the model, and the backend goes last.
StreamRun streamIntoChat(int tokens)
{
    Backend backend(tokens);
    g_preferences->setValue(ApiSettings::prodBaseURLKey, backend.url().toString());
    Chat::ViewModel model(signedInClient(), Chat::Placement::general);
    QWidget window;
    window.resize(750, 550);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new Chat::ChatView({.viewModel = &model, .placeholder = QStringLiteral("Ask")}, &window));
    window.show();
    // Handles the events of showing the window now, so that they do not fall into the measured
    // time.
    QCoreApplication::processEvents();
    // isStreaming() is false before the answer begins as well as after it ends. This flag
    // remembers that it was true once; without it the run could stop at the first frame. The
    // connection is made before the message is sent, so that no change is missed.
    bool sawStreaming = false;
    QObject::connect(model.streamingService(), &StreamingChatService::isStreamingChanged, &window, [&] {
        sawStreaming = sawStreaming || model.streamingService()->isStreaming();
    });
    model.sendMessage(QStringLiteral("What did we decide?"));
    return watch(window, tokens, [&] { return sawStreaming && !model.streamingService()->isStreaming(); });
}

// Reads the stream event by event, as the chat does, adding each token's text to `pending`.
QCoro::Task<void> appendTokens(std::shared_ptr<Authorized::ChatEventStream> stream, std::shared_ptr<QString> pending)
{
    // The coroutine holds both shared pointers by value, so the stream and the text stay alive
    // while it is suspended.
    try {
        QCORO_FOREACH(const ChatSSEEvent &event, Authorized::ChatEventStream::events(stream))
        {
            if (const auto *token = std::get_if<ChatSSEEvent::Token>(&event.value))
                *pending += token->text;
        }
    } catch (...) {
        // The error goes no further, so the task still finishes, reading.isReady() becomes true
        // and watch() can return.
        std::printf("the answer's stream ended with an error\n");
    }
}

// The reference side: same window size, question and backend as the chat, but the text goes in as
// plain text, so "**ship**" keeps its asterisks and no Markdown is laid out.
StreamRun streamIntoTextEdit(int tokens)
{
    Backend backend(tokens);
    g_preferences->setValue(ApiSettings::prodBaseURLKey, backend.url().toString());
    std::shared_ptr<Authorized::Client> client = signedInClient();
    QTextEdit edit;
    edit.setReadOnly(true);
    edit.resize(750, 550);
    edit.show();
    QCoreApplication::processEvents();
    Authorized::SendGeneralChatMessageReq request;
    request.text = QStringLiteral("What did we decide?");
    std::shared_ptr<Authorized::ChatEventStream> stream = client->streamChatMessage(request);
    auto pending = std::make_shared<QString>();
    // The task runs at once up to its first wait. It is kept because watch() polls it to learn
    // that the stream has ended.
    auto reading = appendTokens(stream, pending);
    QTimer append;
    append.setInterval(40);
    QObject::connect(&append, &QTimer::timeout, &edit, [&] {
        if (pending->isEmpty())
            return;
        // insertPlainText() writes at the cursor, so the cursor goes to the end first. At one
        // token per millisecond a tick inserts about 40 tokens in one edit.
        edit.moveCursor(QTextCursor::End);
        edit.insertPlainText(*pending);
        pending->clear();
    });
    append.start();
    return watch(edit, tokens, [&] { return reading.isReady(); });
}

struct ScrollRun
{
    double p95 = 0;
    double median = 0;
    // Growth of the heap divided by the message count. Fixed costs such as the window are spread
    // over the messages: 1,000 KiB of them adds 2 KiB per message at 500 messages but 4 at 250.
    double kibPerMessage = 0;
};

QStringList conversationTexts(int count)
{
    QStringList texts;
    for (int i = 0; i < count; ++i) {
        // Even entries are questions and odd ones answers; scrollChat() picks the message class by
        // the same parity, so the two must agree.
        if (i % 2 == 0)
            texts.append(QStringLiteral("What did we decide about item %1 in the planning meeting?").arg(i));
        else
            texts.append(QStringLiteral("The team agreed to **ship item %1 on Friday**. Open points:\n\n"
                                        "- review the [launch notes](https://example.com/notes/%1)\n"
                                        "- ask Sam about the budget\n- book the room for the demo")
                                 .arg(i));
    }
    return texts;
}

// Returns one time per step and always at least one, as position 0 counts even when there is
// nothing to scroll. A maximum of 1,010 gives 26 steps, at 0, 40 and so on up to 1,000.
std::vector<double> scrollThrough(QWidget &window, QScrollBar *bar)
{
    std::vector<double> steps;
    bar->setValue(0);
    // The maximum is read again at each step, because layout during the scroll may change it.
    for (int value = 0; value <= bar->maximum(); value += 40) {
        QElapsedTimer timer;
        timer.start();
        bar->setValue(value);
        // Inside the timed span, so that layout and other work set off by the scroll counts
        // towards the step.
        QCoreApplication::processEvents();
        // paint()'s own figure is dropped, since the outer timer already covers the whole step.
        std::vector<double> ignored;
        paint(window, ignored);
        steps.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return steps;
}

ScrollRun scrollChat(const QStringList &texts)
{
    const double before = bench::heapInUseKiB();
    Chat::ViewModel model(signedInClient(), Chat::Placement::general);
    QList<Chat::ChatMessagePtr> messages;
    const QDateTime date(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC);
    for (int i = 0; i < texts.size(); ++i) {
        const QString id = QStringLiteral("m") + QString::number(i);
        if (i % 2 == 0)
            messages.append(std::make_shared<Chat::UserMessage>(id, texts[i], date));
        else
            messages.append(std::make_shared<Chat::AssistantMessage>(id, texts[i], date, std::nullopt));
    }
    model.setMessages(messages);
    QWidget window;
    window.resize(750, 550);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new Chat::ChatView({.viewModel = &model}, &window);
    layout->addWidget(view);
    window.show();
    QCoreApplication::processEvents();
    std::vector<double> ignored;
    // Painted once before the heap is read, so that whatever is built only on first show or paint
    // is counted. Scrolling comes later and does not affect the memory figure.
    paint(window, ignored);
    ScrollRun run;
    run.kibPerMessage = (bench::heapInUseKiB() - before) / double(texts.size());
    // The conversation's scroll area, as the window shows it.
    auto *conversation = view->findChild<QScrollArea *>(QStringLiteral("chatScroll"));
    // Found by object name, so renaming the scroll area in the chat view ends the benchmark here
    // with status 1 instead of dereferencing null.
    if (!conversation) {
        std::fprintf(stderr, "bench_chat_view: the chat view shows no conversation (chatScroll)\n");
        std::exit(1);
    }
    const std::vector<double> steps = scrollThrough(window, conversation->verticalScrollBar());
    run.p95 = percentile(steps, 0.95);
    run.median = percentile(steps, 0.5);
    return run;
}

ScrollRun scrollListView(const QStringList &texts)
{
    const double before = bench::heapInUseKiB();
    QStringListModel model(texts);
    QListView view;
    view.setModel(&model);
    view.setWordWrap(true);
    // By default the list's scroll bar counts rows, and a step of 40 would jump 40 messages
    // instead of 40 pixels.
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.resize(750, 550);
    view.show();
    QCoreApplication::processEvents();
    std::vector<double> ignored;
    paint(view, ignored);
    ScrollRun run;
    run.kibPerMessage = (bench::heapInUseKiB() - before) / double(texts.size());
    const std::vector<double> steps = scrollThrough(view, view.verticalScrollBar());
    run.p95 = percentile(steps, 0.95);
    run.median = percentile(steps, 0.5);
    return run;
}

using bench::medianOf;

} // namespace

int main(int argc, char **argv)
{
    // Must come before the QApplication, which chooses its platform plugin when constructed.
    // Offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences(preferences);
    g_preferences = &preferences;
    bench::LightAppearance light;

    // An unset, non-numeric or non-positive BENCH_TOKENS falls back to the default, so `tokens` is
    // always above zero, as the division in watch() needs.
    const int tokens = qEnvironmentVariableIntValue("BENCH_TOKENS") > 0 ? qEnvironmentVariableIntValue("BENCH_TOKENS") : bench::shortOr(20000, 3000);
    constexpr int streamRuns = 3;
    std::vector<StreamRun> chat, plain;
    // The sides take turns, so a slow drift in the machine's speed touches both. The odd number of
    // runs leaves one middle value for each median.
    for (int run = 0; run < streamRuns; ++run) {
        chat.push_back(streamIntoChat(tokens));
        plain.push_back(streamIntoTextEdit(tokens));
    }
    std::printf("streamed answer: %d tokens at 1 per ms, medians of %d runs\n", tokens, streamRuns);
    std::printf("%-12s %16s %16s %14s %10s\n", "side", "GUI us/token", "paint median ms", "paint p95 ms", "seconds");
    std::printf("%-12s %16.1f %16.2f %14.2f %10.1f\n", "chat view", medianOf(chat, &StreamRun::cpuPerTokenUs),
                medianOf(chat, &StreamRun::frameMedian), medianOf(chat, &StreamRun::frameP95), medianOf(chat, &StreamRun::seconds));
    std::printf("%-12s %16.1f %16.2f %14.2f %10.1f\n", "QTextEdit", medianOf(plain, &StreamRun::cpuPerTokenUs),
                medianOf(plain, &StreamRun::frameMedian), medianOf(plain, &StreamRun::frameP95), medianOf(plain, &StreamRun::seconds));
    // The tiny lower bound keeps a reference of zero from causing a division by zero. The verdicts
    // below multiply instead: 9 ms against 5 ms passes, as 9 <= 10.
    std::printf("ratios: GUI time per token %.2f, paint p95 %.2f (goal: at most 2)\n",
                medianOf(chat, &StreamRun::cpuPerTokenUs) / std::max(1e-9, medianOf(plain, &StreamRun::cpuPerTokenUs)),
                medianOf(chat, &StreamRun::frameP95) / std::max(1e-9, medianOf(plain, &StreamRun::frameP95)));
    bench::verdict(medianOf(chat, &StreamRun::cpuPerTokenUs) <= 2 * medianOf(plain, &StreamRun::cpuPerTokenUs),
                   "streamed answer GUI time per token at most 2x QTextEdit", "ours %.1f us, reference %.1f us",
                   medianOf(chat, &StreamRun::cpuPerTokenUs), medianOf(plain, &StreamRun::cpuPerTokenUs));
    bench::verdict(medianOf(chat, &StreamRun::frameP95) <= 2 * medianOf(plain, &StreamRun::frameP95),
                   "streamed answer paint p95 at most 2x QTextEdit", "ours %.2f ms, reference %.2f ms",
                   medianOf(chat, &StreamRun::frameP95), medianOf(plain, &StreamRun::frameP95));

    // Being set is enough, even to an empty value or 0. The peak memory line is then not printed,
    // as it belongs to the scrolling part.
    if (qEnvironmentVariableIsSet("BENCH_STREAM_ONLY"))
        return 0;
    const int messages = bench::shortOr(500, 250);
    const QStringList texts = conversationTexts(messages);
    const int scrollRuns = bench::shortOr(5, 3);
    std::vector<ScrollRun> list, reference;
    for (int run = 0; run < scrollRuns; ++run) {
        list.push_back(scrollChat(texts));
        reference.push_back(scrollListView(texts));
    }
    std::printf("\n%d-message chat scrolled in 40 px steps, medians of %d runs\n", messages, scrollRuns);
    std::printf("%-12s %14s %14s %14s\n", "side", "step p95 ms", "median ms", "KiB/message");
    std::printf("%-12s %14.2f %14.2f %14.1f\n", "chat view", medianOf(list, &ScrollRun::p95), medianOf(list, &ScrollRun::median),
                medianOf(list, &ScrollRun::kibPerMessage));
    std::printf("%-12s %14.2f %14.2f %14.1f\n", "QListView", medianOf(reference, &ScrollRun::p95),
                medianOf(reference, &ScrollRun::median), medianOf(reference, &ScrollRun::kibPerMessage));
    std::printf("ratio step p95 %.2f (goal: at most 2); peak resident %ld KiB\n",
                medianOf(list, &ScrollRun::p95) / std::max(1e-9, medianOf(reference, &ScrollRun::p95)), g_peakKiB);
    // Only the 95th percentile is judged; the median step and the memory per message are printed
    // for information.
    bench::verdict(medianOf(list, &ScrollRun::p95) <= 2 * medianOf(reference, &ScrollRun::p95),
                   "chat scroll step p95 at most 2x the QListView", "ours %.2f ms, reference %.2f ms",
                   medianOf(list, &ScrollRun::p95), medianOf(reference, &ScrollRun::p95));
    return 0;
}
