// The desktop's local calendar read from a file that grows at its end: busy years of 5 to 100 MB
// (the calendar of a person with a meeting every four minutes of every working day), read for this
// week as the application does, against reading the same file into memory and counting its lines
// (what any reader of it pays at the least) in the same run; then the lookup of the event appended
// last by its identifier, as the event detail asks it on the main thread. Figures: medians of
// three reads, the resident memory a read adds at its peak. Goals: every one of this week's events
// shown at every size; a read's time grows with the file's size (its ratio to the plain read at
// the largest file within twice that at 25 MB); the memory a read adds stays under 32 MiB at every
// size (the file is never held whole, nor parsed whole); a lookup by identifier after a read at
// most a twentieth of the read.
#include "BenchMemory.h"
#include "BenchStats.h"
#include "BenchVerdict.h"

#include "MurvanePlatform/CalendarStore/LocalCalendarStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <malloc.h>

#include <cstdio>
#include <vector>

using namespace murvane;

namespace {

// A calendar of `bytes`: meetings from long ago up to 65 days ahead, the last year's days the
// densest, and one event appended at the end for today. `thisWeek` counts the meetings of the week.
QByteArray busyCalendar(qint64 bytes, const QDate &today, const QDate &weekStart, int &thisWeek)
{
    constexpr int perDay = 120;
    const QByteArray description(700, 'd');
    const qint64 perEvent = 870; // about, with its lines
    const int workingDays = int(bytes / (perDay * perEvent));
    const int days = workingDays * 7 / 5 + 1;
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Murvane bench//EN\r\n";
    text.reserve(bytes + (1 << 20));
    thisWeek = 0;
    for (int day = 65 - days; day < 65; ++day) {
        const QDate date = today.addDays(day);
        if (date.dayOfWeek() > 5)
            continue;
        const QByteArray stamp = date.toString(QStringLiteral("yyyyMMdd")).toLatin1();
        for (int n = 0; n < perDay; ++n) {
            const QByteArray time = QTime(8 + n / 15, (n % 15) * 4).toString(QStringLiteral("HHmmss")).toLatin1();
            text += "BEGIN:VEVENT\r\nUID:d" + QByteArray::number(day) + "-" + QByteArray::number(n)
                    + "\r\nSUMMARY:Meeting\r\nDTSTART:" + stamp + "T" + time
                    + "Z\r\nDURATION:PT4M\r\nDESCRIPTION:" + description + "\r\nEND:VEVENT\r\n";
            thisWeek += date >= weekStart && date < weekStart.addDays(7);
        }
    }
    const QByteArray stamp = today.toString(QStringLiteral("yyyyMMdd")).toLatin1();
    text += "BEGIN:VEVENT\r\nUID:appended-last\r\nSUMMARY:Added just now\r\nDTSTART:" + stamp
            + "T210000Z\r\nEND:VEVENT\r\n";
    text += "END:VCALENDAR\r\n";
    return text;
}

struct Figures
{
    double megabytes = 0;
    double readMs = 0; // events of this week
    double plainMs = 0; // the file read into memory, its lines counted
    double lookupMs = 0; // the event appended last, by its identifier
    double addedMiB = 0; // resident memory a read adds at its peak
    bool allShown = false;
};

Figures measure(qint64 bytes)
{
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("calendar/work"));
    QDir().mkpath(folder);
    const QDate today = QDate::currentDate();
    const QDate weekStart = today.addDays(1 - today.dayOfWeek());
    int thisWeek = 0;
    {
        const QByteArray text = busyCalendar(bytes, today, weekStart, thisWeek);
        QFile file(folder + QStringLiteral("/calendar.ics"));
        file.open(QIODevice::WriteOnly);
        file.write(text);
    }
    Figures figures;
    figures.megabytes = double(QFileInfo(folder + QStringLiteral("/calendar.ics")).size()) / 1e6;
    IcsCalendarStore store(IcsCalendarStore::Options{.calendarsFolder = home.filePath(QStringLiteral("calendar")),
                                                     .sourcesFolder = home.filePath(QStringLiteral("sources"))});
    const QDateTime from(weekStart, QTime(0, 0), Qt::UTC), to(weekStart.addDays(7), QTime(0, 0), Qt::UTC);
    std::vector<double> reads, plains, lookups;
    long added = 0;
    for (int run = 0; run < 3; ++run) {
        malloc_trim(0);
        QElapsedTimer timer;
        long peak = 0, start = 0;
        int shown = 0;
        {
            bench::MemorySampler sampler(2);
            start = sampler.start();
            timer.start();
            const QList<LocalCalendarEvent> events = store.events(from, to);
            reads.push_back(double(timer.nsecsElapsed()) / 1e6);
            peak = sampler.stop();
            for (const LocalCalendarEvent &event : events)
                shown += event.title == QLatin1String("Meeting");
        }
        added = std::max(added, peak - start);
        figures.allShown = shown == thisWeek;
        timer.start();
        QFile file(folder + QStringLiteral("/calendar.ics"));
        file.open(QIODevice::ReadOnly);
        const qsizetype lines = file.readAll().count('\n');
        plains.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (lines == 0)
            std::fprintf(stderr, "the file read holds no line\n");
        for (int lookup = 0; lookup < 7; ++lookup) {
            timer.start();
            const std::optional<LocalCalendarEvent> found = store.event(QStringLiteral("work:appended-last"));
            lookups.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (!found)
                figures.allShown = false;
        }
    }
    figures.readMs = bench::median(reads);
    figures.plainMs = bench::median(plains);
    figures.lookupMs = bench::median(lookups);
    figures.addedMiB = double(added) / 1024.0;
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::vector<qint64> sizes = bench::shortOr<std::vector<qint64>>(
            {5'000'000, 25'000'000, 50'000'000, 100'000'000}, {5'000'000, 25'000'000, 50'000'000});
    std::vector<Figures> all;
    for (const qint64 bytes : sizes) {
        const Figures figures = measure(bytes);
        all.push_back(figures);
        std::printf("%6.1f MB: this week read in %8.1f ms (the file read plainly %6.1f ms, %.1fx), lookup by "
                    "identifier %6.2f ms, memory added %6.1f MiB, this week's events %s\n",
                    figures.megabytes, figures.readMs, figures.plainMs,
                    figures.readMs / std::max(0.01, figures.plainMs), figures.lookupMs, figures.addedMiB,
                    figures.allShown ? "all shown" : "NOT all shown");
    }
    bool allShown = true, lookupsCheap = true, memoryBounded = true;
    for (const Figures &figures : all) {
        allShown = allShown && figures.allShown;
        lookupsCheap = lookupsCheap && figures.lookupMs * 20 <= figures.readMs;
        memoryBounded = memoryBounded && figures.addedMiB <= 32;
    }
    const Figures &middle = all[1], &largest = all.back();
    const double growth = (largest.readMs / largest.plainMs) / (middle.readMs / middle.plainMs);
    bench::verdict(allShown, "every one of this week's events shown and the one appended last found at every size",
                   "%s", allShown ? "all" : "some missing");
    bench::verdict(growth <= 2,
                   "a read's time grows with the file (its ratio to a plain read, largest against 25 MB, at most 2x)",
                   "%.2fx", growth);
    bench::verdict(memoryBounded, "a read adds under 32 MiB of memory at every size",
                   "%.1f MiB at %.0f MB, %.1f MiB at %.0f MB", largest.addedMiB, largest.megabytes, middle.addedMiB,
                   middle.megabytes);
    bench::verdict(lookupsCheap, "a lookup by identifier after a read at most a twentieth of the read",
                   "%.2f ms against %.1f ms", largest.lookupMs, largest.readMs);
    return 0;
}
