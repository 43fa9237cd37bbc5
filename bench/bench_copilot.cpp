// The copilot's two steady costs while a meeting is recorded.
// 1. The collapsed panel with its turning glow, shown on screen for BENCH_COPILOT_SECONDS (default
//    60 s): processor time of the whole process and the p95 of its frames (the top-level window's
//    repaint and flush), against a bare widget of the same size that repaints a conic gradient at
//    30 Hz (what a Qt program would otherwise do), in the same run. Goal: at most 1.5 times the
//    reference, and under 2 % of one core.
// 2. The island's syncChat() over a 300-message chat while an answer streams in at 20 tokens a
//    second, against building the same chat entries in a plain loop. Goal: p95 at most 3 times.
// Each side runs BENCH_COPILOT_RUNS times (default 3), alternated; medians of the runs are printed,
// with the resident memory sampled every frame.
#include "BenchMemory.h"
#include "BenchVerdict.h"

#include "Murvane/Chat/ChatMessage.h"
#include "Murvane/Chat/CopilotChatViewModel.h"
#include "Murvane/Copilot/CopilotLiveControls.h"
#include "Murvane/Copilot/CopilotMainView.h"
#include "Murvane/Copilot/CopilotNotchHost.h"
#include "Murvane/Copilot/CopilotPanel.h"
#include "Murvane/Copilot/CopilotViewModel.h"

#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneUI/Notch/NotchChatMapping.h"

#include <QApplication>
#include <QConicalGradient>
#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace murvane;

namespace {

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

double median(std::vector<double> values)
{
    return percentile(std::move(values), 0.5);
}

double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double envNumber(const char *name, double fallback)
{
    bool ok = false;
    const double value = qEnvironmentVariable(name).toDouble(&ok);
    return ok && value > 0 ? value : fallback;
}

// Times every repaint of one top-level window: the paint of all its widgets and the flush.
class FrameTimer final : public QApplication
{
public:
    using QApplication::QApplication;
    QWidget *watched = nullptr;
    std::vector<double> frames;
    long peakKiB = 0;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (receiver != watched || event->type() != QEvent::UpdateRequest)
            return QApplication::notify(receiver, event);
        QElapsedTimer timer;
        timer.start();
        const bool handled = QApplication::notify(receiver, event);
        frames.push_back(double(timer.nsecsElapsed()) / 1e6);
        peakKiB = std::max(peakKiB, bench::residentKiB());
        return handled;
    }
};

// What a Qt program would otherwise draw: a conic gradient repainted 30 times a second.
class ConicReference final : public QWidget
{
public:
    ConicReference()
    {
        setAttribute(Qt::WA_TranslucentBackground);
        connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        m_timer.start(1000 / 30);
        m_clock.start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QConicalGradient gradient(rect().center(), -double(m_clock.elapsed()) * 360.0 / 4000.0);
        gradient.setColorAt(0, QColor(90, 128, 255));
        gradient.setColorAt(0.5, QColor(140, 77, 255));
        gradient.setColorAt(1, QColor(90, 128, 255));
        painter.setPen(QPen(QBrush(gradient), 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 24, 24);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
};

struct Run
{
    double cpuPercent = 0;
    double p95Frame = 0;
    double frames = 0;
    long peakKiB = 0;
};

Run runShown(FrameTimer &app, QWidget &window, double seconds)
{
    app.frames.clear();
    app.peakKiB = 0;
    app.watched = &window;
    window.show();
    // Let the first showing settle before measuring.
    const auto runFor = [](double duration) {
        QEventLoop loop;
        QTimer::singleShot(int(duration * 1000), &loop, &QEventLoop::quit);
        loop.exec();
    };
    runFor(0.5);
    app.frames.clear();
    const double cpuStart = processSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(seconds);
    const double cpu = processSeconds() - cpuStart;
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    window.hide();
    app.watched = nullptr;
    return {cpu / elapsed * 100, percentile(app.frames, 0.95), double(app.frames.size()) / elapsed, app.peakKiB};
}

// The runs of one side.
struct Side
{
    std::vector<double> cpu, p95, rate;
    long peakKiB = 0;
    void add(const Run &run)
    {
        cpu.push_back(run.cpuPercent);
        p95.push_back(run.p95Frame);
        rate.push_back(run.frames);
        peakKiB = std::max(peakKiB, run.peakKiB);
    }
    void print(const char *name) const
    {
        std::printf("  %s %.2f %% of a core, frame p95 %.3f ms, %.1f frames/s, peak %ld KiB\n", name, median(cpu),
                    median(p95), median(rate), peakKiB);
    }
};

// The island's messages as a plain loop would build them: one entry per message with its role, its
// text and its time of day.
QList<NotchChatMessage> plainEntries(const QList<Chat::ChatMessagePtr> &messages)
{
    QList<NotchChatMessage> entries;
    entries.reserve(messages.size());
    for (const Chat::ChatMessagePtr &message : messages) {
        entries.append(NotchChatMessage{message->id(),
                                        message->messageType() == Chat::MessageType::user ? NotchChatMessage::Role::user
                                                                                          : NotchChatMessage::Role::assistant,
                                        message->text(),
                                        {},
                                        {},
                                        message->date().toLocalTime().toString(QStringLiteral("HH:mm"))});
    }
    return entries;
}

} // namespace

int main(int argc, char **argv)
{
    FrameTimer app(argc, argv);
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences(preferences);
    const double seconds = envNumber("BENCH_COPILOT_SECONDS", bench::shortOr(60, 6));
    const int runs = int(envNumber("BENCH_COPILOT_RUNS", 3));

    auto client = std::make_shared<Authorized::Client>(
            UserCredentials{{QStringLiteral("a"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                            {QStringLiteral("r"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                            Authorized::MurvaneUser::mockUser()},
            nullptr);
    Copilot::ViewModel::Environment environment;
    environment.publishVisibility = [](bool) {};
    environment.isLaptopUnlocked = [] { return true; };
    environment.pollBaseInterval = [] { return 3600.0; };
    Copilot::ViewModel model(client, std::nullopt, environment);
    Copilot::LiveControls controls(Copilot::LiveControls::Options{.viewModel = &model});
    model.start(QUuid::createUuid());

    // 1. The glowing pill against the bare conic widget.
    Side ours, reference;
    for (int run = 0; run < runs; ++run) {
        {
            Copilot::CopilotPanel panel(new Copilot::MainView(&model, &controls));
            panel.move(40, 40);
            ours.add(runShown(app, panel, seconds));
        }
        {
            ConicReference bare;
            bare.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
            bare.resize(Copilot::MainView::collapsedWidth, Copilot::MainView::headerHeight);
            bare.move(40, 40);
            reference.add(runShown(app, bare, seconds));
        }
    }
    std::printf("collapsed panel with glow, %d runs of %.0f s (medians)\n", runs, seconds);
    ours.print("ours:     ");
    reference.print("reference:");
    std::printf("  ratio: processor %.2f, frame p95 %.2f (goal <= 1.5, and under 2 %% of a core)\n",
                median(ours.cpu) / std::max(median(reference.cpu), 1e-9),
                median(ours.p95) / std::max(median(reference.p95), 1e-9));
    bench::verdict(median(ours.cpu) <= 1.5 * median(reference.cpu) && median(ours.cpu) < 2,
                   "glowing panel processor at most 1.5x the bare conic widget and under 2 % of a core",
                   "ours %.2f %%, reference %.2f %%", median(ours.cpu), median(reference.cpu));
    bench::verdict(median(ours.p95) <= 1.5 * median(reference.p95), "glowing panel frame p95 at most 1.5x the bare widget",
                   "ours %.3f ms, reference %.3f ms", median(ours.p95), median(reference.p95));

    // 2. syncChat() of a 300-message chat during a 20 tokens/s answer.
    Chat::CopilotViewModel *chat = model.copilotChatModel();
    for (int i = 0; i < 150; ++i) {
        chat->addMessage(Chat::UserMessage::typed(QStringLiteral("Question %1 about the launch plan?").arg(i),
                                                  QStringLiteral("ask_ai")));
        chat->addMessage(Chat::AssistantMessage::notice(
                QStringLiteral("Answer %1: the team agreed to move the date once the beta feedback is in.").arg(i)));
    }
    Copilot::NotchHost host({.viewModel = &model, .makesPanel = false});
    host.bindChat(chat);
    const int tokens = int(envNumber("BENCH_COPILOT_TOKENS", bench::shortOr(200, 100)));
    std::vector<double> syncP95, plainP95;
    long chatPeak = 0;
    auto answer = Chat::StreamingMessage::make();
    chat->addMessage(answer);
    for (int run = 0; run < runs; ++run) {
        QString text;
        std::vector<double> sync, plain;
        QElapsedTimer pace;
        pace.start();
        for (int token = 0; token < tokens; ++token) {
            // One token every 50 ms, as the backend streams them.
            while (pace.elapsed() < qint64(token) * 50)
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            text += QStringLiteral("word%1 ").arg(token);
            answer->update(text);
            QElapsedTimer timer;
            timer.start();
            host.syncChat();
            sync.push_back(double(timer.nsecsElapsed()) / 1e6);
            timer.restart();
            const QList<NotchChatMessage> entries = plainEntries(chat->messages());
            plain.push_back(double(timer.nsecsElapsed()) / 1e6);
            Q_UNUSED(entries);
            chatPeak = std::max(chatPeak, bench::residentKiB());
        }
        syncP95.push_back(percentile(sync, 0.95));
        plainP95.push_back(percentile(plain, 0.95));
    }
    std::printf("syncChat of %lld messages while %d tokens stream at 20/s, %d runs (medians)\n",
                qlonglong(chat->messages().size()), tokens, runs);
    std::printf("  syncChat p95 %.3f ms, plain loop p95 %.3f ms, ratio %.2f (goal <= 3), peak %ld KiB\n",
                median(syncP95), median(plainP95), median(syncP95) / std::max(median(plainP95), 1e-9), chatPeak);
    bench::verdict(median(syncP95) <= 3 * median(plainP95), "syncChat p95 at most 3x a plain loop",
                   "ours %.3f ms, reference %.3f ms", median(syncP95), median(plainP95));
    return 0;
}
