// The calendar's agenda in list layout over 120 days holding 5,000 events (30 past days, today and
// 89 coming days), against a QListView over a QStandardItemModel with the same rows: a header row
// per day and one row per event with its time, title and length. In the same run, 5 runs of each
// side alternated:
//   - opening: from building the view over the loaded schedule to its first painted frame;
//   - scrolling: 400 wheel notches, one a frame, the viewport painted after each (median, p95);
//   - a scroll to a day: from the end of the list back to today, painted (median of 10 per run).
// Resident memory is sampled after every frame (the peak is reported) and the heap each side holds
// once built and painted. Run it under Xvfb with QT_QPA_PLATFORM=xcb for an X server's figures; offscreen by default.
//
//   bench_calendar_agenda
#include "BenchMemory.h"
#include "BenchStats.h"
#include "BenchVerdict.h"

#include "Murvane/Calendar/CalendarAPIService.h"
#include "Murvane/Calendar/CalendarPresentation.h"
#include "Murvane/Calendar/CalendarScheduleViewModel.h"
#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/CalendarViews/CalendarEventListView.h"
#include "Murvane/CalendarViews/EventRowView.h"
#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace murvane;

namespace {

constexpr int eventCount = 5000;
constexpr int dayCount = 120;
constexpr int pastDays = 30;
constexpr int frames = 400;
const int runs = bench::shortOr(5, 3);
constexpr int jumps = 10;
constexpr int width = 720;
constexpr int height = 800;

long g_peakKiB = 0;


// The backend: every refresh of the schedule (the view asks for some when it appears) answers all
// the events it holds, whatever window was asked for, so the agenda keeps its 120 days.
class AllEventsSource final : public CalendarAPIService
{
public:
    explicit AllEventsSource(QList<HelperCalendarEvent> events)
        : CalendarAPIService(Environment{})
        , m_events(std::move(events))
    {
    }
    void syncEvents(const MurvaneEventsPredicate &, std::function<void(Result<QList<HelperCalendarEvent>>)> completion) override
    {
        completion(m_events);
    }

private:
    QList<HelperCalendarEvent> m_events;
};

QList<HelperCalendarEvent> makeEvents(const QDateTime &today)
{
    const QStringList titles{QStringLiteral("Daily stand-up"), QStringLiteral("Design review"), QStringLiteral("1:1 with Ann"),
                             QStringLiteral("Customer call: Northwind"), QStringLiteral("Hiring sync"),
                             QStringLiteral("Quarterly planning")};
    QList<HelperCalendarEvent> events;
    const int perDay = (eventCount + dayCount - 1) / dayCount;
    for (int i = 0; i < eventCount; ++i) {
        const int day = i / perDay - pastDays;
        const int slot = i % perDay;
        HelperCalendarEvent event;
        event.eventIdentifier = QStringLiteral("event-%1").arg(i);
        event.title = titles.at(i % titles.size()) + QStringLiteral(" #") + QString::number(i);
        // Slots of 20 minutes from 7:00, so a day's events never overlap.
        event.start = today.addDays(day).addSecs(7 * 3600 + slot * 20 * 60);
        event.end = event.start.addSecs(i % 3 == 0 ? 15 * 60 : 20 * 60);
        event.calendarId = QStringLiteral("work");
        event.colorHex = QStringLiteral("#4F7DF3");
        if (i % 4 == 0)
            event.location = QStringLiteral("Room %1").arg(i % 9);
        events.append(event);
    }
    return events;
}

QString rowText(const HelperCalendarEvent &event)
{
    const qint64 minutes = event.start.secsTo(event.end) / 60;
    return QLocale().toString(event.start.time(), QStringLiteral("h:mmap")) + QStringLiteral("  ") + event.title
           + QStringLiteral(" · ") + QString::number(minutes) + QStringLiteral("m");
}

struct Figures
{
    double openMs = 0;
    double frameMedian = 0;
    double frameP95 = 0;
    double jumpMedian = 0;
    double scrolledPx = 0;
    long grownKiB = 0;
};

void paint(QWidget *viewport, QImage &image)
{
    if (image.size() != viewport->size())
        image = QImage(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    viewport->render(&image);
    g_peakKiB = std::max(g_peakKiB, bench::residentKiB());
}

void scrollAndJump(QAbstractScrollArea &area, const std::function<void()> &jumpToToday, Figures &figures)
{
    QImage image;
    std::vector<double> times;
    QElapsedTimer timer;
    QScrollBar *bar = area.verticalScrollBar();
    const int from = bar->value();
    for (int i = 0; i < frames; ++i) {
        timer.start();
        const QPointF at(area.viewport()->width() / 2.0, area.viewport()->height() / 2.0);
        QWheelEvent wheel(at, area.viewport()->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(area.viewport(), &wheel);
        QCoreApplication::processEvents();
        paint(area.viewport(), image);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    figures.scrolledPx = bar->value() - from;
    figures.frameMedian = bench::median(times);
    figures.frameP95 = bench::percentile(times, 0.95);
    std::vector<double> jumpTimes;
    for (int i = 0; i < jumps; ++i) {
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        paint(area.viewport(), image);
        timer.start();
        jumpToToday();
        QCoreApplication::processEvents();
        paint(area.viewport(), image);
        jumpTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    figures.jumpMedian = bench::median(jumpTimes);
}

Figures runAgenda(CalendarScheduleViewModel &schedule, Router &router)
{
    Figures figures;
    const double base = bench::heapInUseKiB();
    QImage image;
    QElapsedTimer timer;
    timer.start();
    CalendarScreens::CalendarEventListView view(
            {.viewModel = &schedule,
             .router = &router,
             .isRecurring = [](const HelperCalendarEvent &, const std::function<void(bool)> &answer) { answer(false); },
             .windowWidth = [] { return width; }});
    view.resize(width, height);
    view.show();
    // The rows are built on the turn after the view appears.
    while (view.findChildren<CalendarScreens::EventRowView *>().isEmpty())
        QCoreApplication::processEvents();
    // The agenda's scroll area, as the view shows it.
    auto *agenda = view.findChild<QScrollArea *>(QStringLiteral("calendarListScroll"));
    if (!agenda) {
        std::fprintf(stderr, "bench_calendar_agenda: the calendar view shows no agenda (calendarListScroll)\n");
        std::exit(1);
    }
    paint(agenda->viewport(), image);
    figures.openMs = double(timer.nsecsElapsed()) / 1e6;
    figures.grownKiB = long(bench::heapInUseKiB() - base);
    scrollAndJump(*agenda, [&] { view.jumpToToday(); }, figures);
    return figures;
}

Figures runReference(const QList<HelperCalendarEvent> &events)
{
    Figures figures;
    const double base = bench::heapInUseKiB();
    QImage image;
    QElapsedTimer timer;
    timer.start();
    QStandardItemModel model;
    QFont headerFont;
    headerFont.setBold(true);
    QDate shownDay;
    int todayRow = 0;
    const QDate today = QDate::currentDate();
    for (const HelperCalendarEvent &event : events) {
        const QDate day = event.start.date();
        if (day != shownDay) {
            shownDay = day;
            if (day == today)
                todayRow = model.rowCount();
            auto *header = new QStandardItem(QLocale().toString(day, QStringLiteral("dddd, d MMMM")));
            header->setFont(headerFont);
            header->setFlags(Qt::ItemIsEnabled);
            model.appendRow(header);
        }
        model.appendRow(new QStandardItem(rowText(event)));
    }
    QListView view;
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setUniformItemSizes(false);
    view.setModel(&model);
    view.resize(width, height);
    view.show();
    view.scrollTo(model.index(todayRow, 0), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    paint(view.viewport(), image);
    figures.openMs = double(timer.nsecsElapsed()) / 1e6;
    figures.grownKiB = long(bench::heapInUseKiB() - base);
    scrollAndJump(view, [&] { view.scrollTo(model.index(todayRow, 0), QAbstractItemView::PositionAtTop); }, figures);
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences(preferences);

    const QDateTime today = QDateTime(QDate::currentDate(), QTime(0, 0));
    const QList<HelperCalendarEvent> events = makeEvents(today);
    AllEventsSource source(events);
    CalendarService service{CalendarService::Options{.api = &source}};
    CalendarScheduleViewModel schedule(&service);
    // The schedule's own first load answers the coming month; the bench then hands it all 120 days.
    while (schedule.events().isEmpty())
        QCoreApplication::processEvents();
    schedule.receive(events);
    schedule.groupPastEvents(events);
    Router router;
    router.setViewMode(NotesViewMode::list);
    int shown = 0;
    for (const auto &day : schedule.groupedEvents())
        shown += int(day.second.size());
    for (const auto &day : schedule.pastGroupedEvents())
        shown += int(day.second.size());

    std::vector<Figures> ours, reference;
    for (int run = 0; run < runs; ++run) {
        ours.push_back(runAgenda(schedule, router));
        reference.push_back(runReference(events));
    }
    const auto med = [](const std::vector<Figures> &all, double Figures::*field) {
        std::vector<double> values;
        for (const Figures &f : all)
            values.push_back(f.*field);
        return bench::median(values);
    };
    const auto grown = [](const std::vector<Figures> &all) {
        std::vector<double> values;
        for (const Figures &f : all)
            values.push_back(double(f.grownKiB));
        return bench::median(values);
    };
    std::printf("calendar agenda (list), %d events over %d days (%d in the schedule), %d wheel frames, medians of %d runs\n",
                eventCount, dayCount, shown, frames, runs);
    for (const auto &[name, all] : {std::pair{"agenda   ", &ours}, std::pair{"QListView", &reference}})
        std::printf("  %s: open to first paint %.1f ms; scroll frame median %.2f ms, p95 %.2f ms (%.0f px); "
                    "scroll to today %.2f ms; heap held once built %.0f KiB\n",
                    name, med(*all, &Figures::openMs), med(*all, &Figures::frameMedian), med(*all, &Figures::frameP95),
                    med(*all, &Figures::scrolledPx), med(*all, &Figures::jumpMedian), grown(*all));
    std::printf("  peak RSS %ld KiB\n", g_peakKiB);
    std::printf("  ratios: open %.2f, scroll p95 %.2f, scroll to today %.2f (goal: at most 2, scroll p95 under 16 ms)\n",
                med(ours, &Figures::openMs) / med(reference, &Figures::openMs),
                med(ours, &Figures::frameP95) / med(reference, &Figures::frameP95),
                med(ours, &Figures::jumpMedian) / med(reference, &Figures::jumpMedian));
    bench::verdict(med(ours, &Figures::openMs) <= 2 * med(reference, &Figures::openMs),
                   "agenda open to first paint at most 2x the QListView", "ours %.1f ms, reference %.1f ms",
                   med(ours, &Figures::openMs), med(reference, &Figures::openMs));
    bench::verdict(med(ours, &Figures::frameP95) <= 2 * med(reference, &Figures::frameP95)
                           && med(ours, &Figures::frameP95) < 16,
                   "agenda scroll p95 at most 2x the QListView and under 16 ms", "ours %.2f ms, reference %.2f ms",
                   med(ours, &Figures::frameP95), med(reference, &Figures::frameP95));
    return 0;
}
