// The Home tab with 10,000 loaded previews, 300 action items (loaded from a loopback backend through
// the task store) and 40 events today: the first paint of the populated page (its action items
// arrived and drawn), and the redraw after
// one preview changes (the action-items key and the selections recomputed, the recent notes redrawn and
// the page painted), against a bare Qt window holding the same number of widgets and labels (with the same
// texts) in the same run: its first paint (after the same action items fetched from the same loopback
// backend), and one label's text changed and painted. 5 runs of each
// side alternated in this process, 40 redraws a run; prints the medians of each run's median and
// p95, the ratio to the reference and the resident memory sampled every millisecond throughout.
// BENCH_HOME_PARTS=1 adds the parts of the first paint (the page built, shown, its action items
// arrived, painted), the paint alone and the change with its events alone, the paint of each kind of
// widget, and the scroll bar's alone against a plain QScrollBar of its size. Run it under Xvfb
// with QT_QPA_PLATFORM=xcb for the figures; offscreen works too.
#include "BenchFixtures.h"
#include "BenchMemory.h"
#include "BenchStats.h"
#include "BenchVerdict.h"

#include "Calendar/CalendarTestSupport.h"

#include "Murvane/Calendar/CalendarScheduleViewModel.h"
#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/Home/HomeActionItems.h"
#include "Murvane/Home/HomeSetupModel.h"
#include "Murvane/Home/HomeView.h"
#include "Murvane/Recordings/CompletedActionStore.h"
#include "Murvane/Recordings/RecordingList.h"
#include "Murvane/Recordings/RecordingPreview.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/Recordings/RecordingsViewModel.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneTestSupport/HttpServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

using namespace murvane;

namespace {

constexpr int previewCount = 10000;
constexpr int previewsWithTasks = 100;
constexpr int tasksPerPreview = 3;
constexpr int eventCount = 40;
const int runs = bench::shortOr(5, 3);
constexpr int redraws = 40;
constexpr int width = 900;
constexpr int height = 1100;

using bench::median;
using bench::percentile;

// With BENCH_HOME_PARTS: the time of each paint event by the class of the widget painted, over the
// paints alone (what of the page costs).
class TimedApplication final : public QApplication
{
public:
    using QApplication::QApplication;
    bool timing = false;
    std::map<QByteArray, std::pair<double, int>> paints;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!timing || event->type() != QEvent::Paint)
            return QApplication::notify(receiver, event);
        QElapsedTimer timer;
        timer.start();
        const bool handled = QApplication::notify(receiver, event);
        auto &entry = paints[receiver->metaObject()->className()];
        entry.first += double(timer.nsecsElapsed()) / 1e6;
        ++entry.second;
        return handled;
    }
};

struct Timings
{
    double firstPaint = 0;
    double redrawMedian = 0, redrawP95 = 0;
    int widgets = 0;
    int labels = 0;
};

QJsonObject homePreview(int i, const QDateTime &now)
{
    QJsonObject stage{{QStringLiteral("status"), QStringLiteral("completed")}, {QStringLiteral("pct"), 100}};
    QJsonObject preview{{QStringLiteral("id"), QStringLiteral("rec-%1").arg(i)},
                        {QStringLiteral("time"), now.addSecs(-600LL * (i + 1)).toUTC().toString(Qt::ISODate)},
                        {QStringLiteral("version"), 1},
                        {QStringLiteral("progress"),
                         QJsonObject{{QStringLiteral("recording"), stage},
                                     {QStringLiteral("transcript"), stage},
                                     {QStringLiteral("summary"), stage}}},
                        {QStringLiteral("duration"), 1800.0},
                        {QStringLiteral("title"), QStringLiteral("Weekly meeting %1").arg(i)},
                        {QStringLiteral("preview"), QStringLiteral("Notes of meeting %1 with a short summary line.").arg(i)},
                        {QStringLiteral("tags"), QJsonArray{QStringLiteral("team"), QStringLiteral("q3")}},
                        {QStringLiteral("topics"), 4}};
    if (i < previewsWithTasks)
        preview.insert(QStringLiteral("tasks"), tasksPerPreview);
    return preview;
}

QJsonObject homeTask(int preview, int n, const QDateTime &now)
{
    const QString id = QStringLiteral("t-%1-%2").arg(preview).arg(n);
    return {{QStringLiteral("id"), id},
            {QStringLiteral("recordingId"), QStringLiteral("rec-%1").arg(preview)},
            {QStringLiteral("blockId"), QString(QStringLiteral("b-") + id)},
            {QStringLiteral("recordingTime"), now.addSecs(-600LL * (preview + 1)).toUTC().toString(Qt::ISODate)},
            {QStringLiteral("name"), QStringLiteral("Follow up on point %1 of meeting %2").arg(n).arg(preview)},
            {QStringLiteral("status"), QStringLiteral("open")},
            {QStringLiteral("recordingTitle"), QStringLiteral("Weekly meeting %1").arg(preview)}};
}

QByteArray envelope(const QJsonValue &value)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("data"), value}}).toJson(QJsonDocument::Compact);
}

// Runs the event loop (the fake scheduler's timers too) until the condition holds.
bool runUntil(ManualScheduler &scheduler, const std::function<bool()> &condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        scheduler.advance(0.05);
    }
    return true;
}

// Every text the page's labels show, in order, for the reference window.
QStringList labelTexts(const QWidget &page)
{
    QStringList texts;
    for (const QLabel *label : page.findChildren<QLabel *>())
        texts.append(label->text());
    return texts;
}

struct HomeWorld
{
    Recordings::ViewModel *recordings;
    Recordings::List<Recordings::Preview> *previews;
    CalendarScheduleViewModel *calendar;
    HomeSetupModel *setup;
    Recordings::CompletedActionStore *store;
    Router *router;
    ManualScheduler *scheduler;
};

Timings measureHome(const HomeWorld &world, QStringList &texts, int &otherWidgets)
{
    Timings result;
    QImage image(QSize(width, height), QImage::Format_ARGB32_Premultiplied);
    // The view's own load of the action items ends with the store's change. A later run's page
    // first paints the items the store kept (what is known), and its load lands after that paint.
    bool loaded = false;
    QObject listening;
    QObject::connect(world.store, &Recordings::CompletedActionStore::willChange, &listening, [&loaded] { loaded = true; });
    QElapsedTimer timer;
    timer.start();
    Home::HomeView view({.setupModel = world.setup,
                         .recordings = world.recordings,
                         .calendar = world.calendar,
                         .router = world.router,
                         .completedStore = world.store});
    const double built = double(timer.nsecsElapsed()) / 1e6;
    view.resize(width, height);
    view.show();
    const double shown = double(timer.nsecsElapsed()) / 1e6;
    // The first paint the user waits for is the full page: the action items come from the backend
    // (loopback) after the page appears, and the clock runs until they are painted.
    runUntil(*world.scheduler, [&] { return !view.column()->findChildren<Home::HomeActionItemRow *>().isEmpty(); });
    const double arrived = double(timer.nsecsElapsed()) / 1e6;
    QCoreApplication::processEvents();
    const double handled = double(timer.nsecsElapsed()) / 1e6;
    view.render(&image);
    result.firstPaint = double(timer.nsecsElapsed()) / 1e6;
    if (qEnvironmentVariableIsSet("BENCH_HOME_PARTS")) {
        std::printf("parts of the first paint: built %.2f ms, shown %.2f ms, action items in %.2f ms, events %.2f ms, "
                    "painted %.2f ms\n",
                    built, shown - built, arrived - shown, handled - arrived, result.firstPaint - handled);
    }
    result.widgets = int(view.findChildren<QWidget *>().size());
    result.labels = int(view.findChildren<QLabel *>().size());
    texts = labelTexts(view);
    otherWidgets = result.widgets - result.labels;

    // The redraws are timed on the settled page: the load the show started has landed and been
    // drawn (it is the page's own refresh, not the redraw of a changed preview).
    runUntil(*world.scheduler, [&] { return loaded; });
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    view.render(&image);
    std::vector<double> times;
    const QList<Recordings::Preview *> &items = world.previews->recordings();
    for (int i = 0; i < redraws; ++i) {
        // One of the recent notes changes its title, as a rename from another device does.
        Recordings::Preview *preview = items.at(i % 3);
        const QString title = QStringLiteral("Weekly meeting, renamed %1").arg(i);
        timer.restart();
        world.previews->updateItem(preview, [&] { preview->setTitle(title); });
        QCoreApplication::processEvents();
        view.render(&image);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    result.redrawMedian = median(times);
    result.redrawP95 = percentile(times, 0.95);
    if (qEnvironmentVariableIsSet("BENCH_HOME_PARTS")) {
        std::vector<double> paints, changes;
        auto *timed = static_cast<TimedApplication *>(qApp);
        std::vector<double> after;
        for (int i = 0; i < redraws; ++i) {
            timer.restart();
            view.render(&image);
            paints.push_back(double(timer.nsecsElapsed()) / 1e6);
            Recordings::Preview *preview = items.at(i % 3);
            timer.restart();
            world.previews->updateItem(preview, [&] { preview->setTitle(QStringLiteral("x%1").arg(i)); });
            QCoreApplication::processEvents();
            changes.push_back(double(timer.nsecsElapsed()) / 1e6);
            // The paints of the render that follows a change, by widget.
            timed->timing = true;
            timer.restart();
            view.render(&image);
            after.push_back(double(timer.nsecsElapsed()) / 1e6);
            timed->timing = false;
        }
        std::printf("parts: the render after a change %.2f ms\n", median(after));
        std::printf("parts: paint only %.2f ms, change and events %.2f ms\n", median(paints), median(changes));
        {
            QScrollBar *bar = view.verticalScrollBar();
            QImage small(bar->size(), QImage::Format_ARGB32_Premultiplied);
            QScrollBar plain(Qt::Vertical);
            plain.resize(bar->size());
            plain.setRange(bar->minimum(), bar->maximum());
            plain.setPageStep(bar->pageStep());
            std::vector<double> own, fresh;
            for (int i = 0; i < 20; ++i) {
                timer.restart();
                bar->render(&small);
                own.push_back(double(timer.nsecsElapsed()) / 1e6);
                timer.restart();
                plain.render(&small);
                fresh.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
            std::printf("  scroll bar %dx%d alone %.3f ms, a plain one %.3f ms (style %s)\n", bar->width(), bar->height(),
                        median(own), median(fresh), bar->style()->metaObject()->className());
        }
        std::vector<std::pair<double, QByteArray>> costs;
        for (const auto &[name, entry] : timed->paints)
            costs.emplace_back(entry.first / redraws, name + " x" + QByteArray::number(entry.second / redraws));
        std::sort(costs.rbegin(), costs.rend());
        for (size_t i = 0; i < costs.size() && i < 12; ++i)
            std::printf("  paint of %s: %.3f ms a render\n", costs[i].second.constData(), costs[i].first);
        timed->paints.clear();
    }
    return result;
}

// The reference does the work Home's first paint waits for too: the action items fetched from the
// same loopback backend (one GET, its JSON parsed) before its page is built and painted.
Timings measureReference(const QStringList &texts, int otherWidgets, QNetworkAccessManager &network, const QUrl &tasks)
{
    Timings result;
    QImage image(QSize(width, height), QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer timer;
    timer.start();
    QNetworkReply *reply = network.get(QNetworkRequest(tasks));
    QEventLoop wait;
    QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    if (!reply->isFinished())
        wait.exec();
    const QJsonArray fetched = QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("data")).toArray();
    reply->deleteLater();
    if (fetched.isEmpty()) {
        std::fprintf(stderr, "the reference's action items did not arrive\n");
        std::exit(1);
    }
    QScrollArea area;
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    QList<QLabel *> labels;
    for (const QString &text : texts) {
        auto *label = new QLabel(text, page);
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
        labels.append(label);
    }
    for (int i = 0; i < std::max(0, otherWidgets - 3); ++i) {
        auto *widget = new QWidget(page);
        widget->setFixedHeight(2);
        layout->addWidget(widget);
    }
    area.setWidget(page);
    area.setWidgetResizable(true);
    area.resize(width, height);
    area.show();
    QCoreApplication::processEvents();
    area.render(&image);
    result.firstPaint = double(timer.nsecsElapsed()) / 1e6;
    result.widgets = int(area.findChildren<QWidget *>().size());
    result.labels = int(labels.size());
    std::vector<double> times;
    for (int i = 0; i < redraws; ++i) {
        QLabel *label = labels.isEmpty() ? nullptr : labels.at(i % labels.size());
        timer.restart();
        if (label)
            label->setText(QStringLiteral("Weekly meeting, renamed %1").arg(i));
        QCoreApplication::processEvents();
        area.render(&image);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    result.redrawMedian = median(times);
    result.redrawP95 = percentile(times, 0.95);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    bench::FakeEnvironment fake;
    fake.clock.setNow(QDateTime(QDate(2026, 3, 4), QTime(9, 45)).toUTC());
    bench::MemorySampler memory(1);

    const QDateTime now = fake.clock.now();
    QJsonArray previews;
    for (int i = 0; i < previewCount; ++i)
        previews.append(homePreview(i, now));
    QJsonArray tasks;
    for (int p = 0; p < previewsWithTasks; ++p)
        for (int n = 0; n < tasksPerPreview; ++n)
            tasks.append(homeTask(p, n, now));
    const QByteArray previewBody = envelope(previews);
    const QByteArray taskBody = envelope(tasks);

    test::HttpServer server;
    server.setFallback([&](const test::HttpRequest &request) {
        if (request.method == "GET" && request.path == u"/api/task")
            return test::HttpReply::json(200, taskBody);
        if (request.method == "GET" && request.path == u"/api/recording/preview")
            return test::HttpReply::json(200, previewBody);
        if (request.method == "GET" && request.path.endsWith(QStringLiteral("/task")))
            return test::HttpReply::json(200, envelope(QJsonArray{}));
        return test::HttpReply::json(404, "{}");
    });
    fake.preferences.setValue(ApiSettings::prodBaseURLKey, server.url(QStringLiteral("/api/")).toString());
    auto client = std::make_shared<Authorized::Client>(
            UserCredentials{{QStringLiteral("a"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                            {QStringLiteral("r"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                            Authorized::MurvaneUser::mockUser()},
            nullptr);
    Recordings::Model model(Recordings::Model::Options{.api = client.get()});
    Recordings::ViewModel recordings(Recordings::ViewModel::Options{
            .api = client.get(),
            .recordingsModel = &model,
            .previews = model.previews()->meetingList});
    bool loaded = false;
    recordings.fetchRecordingsIfNeeded(false, [&] { loaded = true; });
    if (!runUntil(fake.scheduler, [&] { return loaded && recordings.isLoadedRecordings(); })) {
        std::fprintf(stderr, "the previews did not load\n");
        return 1;
    }

    test::FakeCalendarSource source;
    for (int i = 0; i < eventCount; ++i) {
        // Today from 00:00, one every 20 minutes: some over, one running, the rest to come.
        HelperCalendarEvent event = test::calendarTestEvent(QStringLiteral("Meeting %1").arg(i),
                                                            QDateTime(now.toLocalTime().date(), QTime(0, 0)).addSecs(1200LL * i), 15);
        event.calendarId = QStringLiteral("work");
        event.colorHex = QStringLiteral("#4A7BF7");
        event.attendees = {QStringLiteral("ana@example.com"), QStringLiteral("lee@example.com")};
        if (i % 2)
            event.url = QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij"));
        source.all.append(event);
    }
    CalendarService calendarService(CalendarService::Options{.api = &source});
    CalendarScheduleViewModel calendar(&calendarService);
    runUntil(fake.scheduler, [&] { return !calendar.events().isEmpty(); });

    HomeSetupModel setup(nullptr, &recordings,
                         HomeSetupModel::Sources{.hasMicrophoneAccess = [] { return true; },
                                                 .hasAudioTapPermission = [] { return true; },
                                                 .isCalendarConnected = [] { return true; }});
    setup.dismissWelcome();
    Recordings::CompletedActionStore store;
    store.attach(client);
    Router router;
    auto *list = recordings.previews();
    const HomeWorld world{&recordings, list, &calendar, &setup, &store, &router, &fake.scheduler};

    QNetworkAccessManager network;
    std::vector<double> homePaint, homeMedian, homeP95, refPaint, refMedian, refP95;
    Timings home, reference;
    for (int run = 0; run < runs; ++run) {
        QStringList texts;
        int others = 0;
        home = measureHome(world, texts, others);
        reference = measureReference(texts, others, network, server.url(QStringLiteral("/api/task")));
        homePaint.push_back(home.firstPaint);
        homeMedian.push_back(home.redrawMedian);
        homeP95.push_back(home.redrawP95);
        refPaint.push_back(reference.firstPaint);
        refMedian.push_back(reference.redrawMedian);
        refP95.push_back(reference.redrawP95);
    }
    memory.stop();
    std::printf("Home with %d previews, %d action items, %d events today; %d runs of %d redraws each\n", previewCount,
                previewsWithTasks * tasksPerPreview, eventCount, runs, redraws);
    std::printf("page: %d widgets, %d labels (reference: %d widgets, %d labels)\n", home.widgets, home.labels,
                reference.widgets, reference.labels);
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("%-28s %10s %10s %8s\n", "figure (ms, median of runs)", "Home", "bare Qt", "ratio");
    std::printf("%-28s %10.2f %10.2f %8.2f\n", "first paint", median(homePaint), median(refPaint),
                ratio(median(homePaint), median(refPaint)));
    std::printf("%-28s %10.2f %10.2f %8.2f\n", "redraw median", median(homeMedian), median(refMedian),
                ratio(median(homeMedian), median(refMedian)));
    std::printf("%-28s %10.2f %10.2f %8.2f\n", "redraw p95", median(homeP95), median(refP95),
                ratio(median(homeP95), median(refP95)));
    std::printf("resident memory: %ld KiB at start, peak %ld KiB while running (sampled every 1 ms)\n", memory.start(),
                memory.peak());
    bench::verdict(median(homePaint) <= 2 * median(refPaint), "Home first paint at most 2x the bare Qt page",
                   "ours %.2f ms, reference %.2f ms", median(homePaint), median(refPaint));
    bench::verdict(median(homeP95) <= 2 * median(refP95), "Home redraw p95 at most 2x the bare Qt page",
                   "ours %.2f ms, reference %.2f ms", median(homeP95), median(refP95));
    return 0;
}
