// The desktop's local calendar read from large files as the application reads them: calendars of
// 20, 60 and 200 MB of other years' weekly series, each with a moved occurrence, with this week's
// eleven meetings at the start, in the middle or at the end of the file, read for this week; the
// lookup by identifier, once the file has changed (not read since) and after a read; the event
// detail's question whether a backend copy of a series' occurrence repeats (which reads the day from
// the files), asked with an answer to come against asked and answered on the main thread; and a file
// of 15 MB that is one event of a million lines.
// The reference, in the same run: reading the same file into memory and counting its lines (what
// any reader of it pays at the least). Figures: medians of three reads and of seven lookups, the
// resident memory a read adds at its peak. Goals: every one of this week's meetings shown at every
// size and order; a lookup within 100 ms at 200 MB, changed or read; the series question holding the
// main thread at most 16 ms (a frame) at every size; the memory a read adds within four times the
// file's size (the event of a million lines refused, the rest of its file read).
#include "BenchMemory.h"
#include "BenchStats.h"
#include "BenchVerdict.h"

#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/Calendar/HelperCalendar.h"

#include "MurvanePlatform/CalendarStore/LocalCalendarStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <malloc.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace murvane;

namespace {

// Eleven meetings in the week that begins on `monday`: five single ones, one each of a series
// without end, one counted and one that ends later, one moved within the week, and a series'
// own occurrence (its Friday) with one moved into the week from the next.
QByteArray thisWeek(const QDate &monday)
{
    const auto stamp = [&](int day, int hour) -> QByteArray {
        return monday.addDays(day).toString(QStringLiteral("yyyyMMdd")).toLatin1() + "T"
                + QByteArray::number(hour).rightJustified(2, '0') + "0000Z";
    };
    // An hour from `hour` on `day`, and the lines after.
    const auto event = [&](const QByteArray &uid, int day, int hour, const QByteArray &lines) -> QByteArray {
        return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:This week\r\nDTSTART:" + stamp(day, hour)
                + "\r\nDTEND:" + stamp(day, hour + 1) + "\r\n" + lines + "END:VEVENT\r\n";
    };
    const QByteArray untilLater = "RRULE:FREQ=WEEKLY;UNTIL=" + stamp(60, 0) + "\r\n";
    QByteArray text;
    for (int day = 0; day < 5; ++day)
        text += event("single-" + QByteArray::number(day), day, 10, {});
    text += event("standup", -364, 8, "RRULE:FREQ=WEEKLY\r\n");
    text += event("counted", -14, 12, "RRULE:FREQ=WEEKLY;COUNT=3\r\n");
    text += event("until", -56, 14, untilLater);
    // Wednesday's moved to Thursday; the next week's Friday moved into this week.
    text += event("wednesday", -54, 15, untilLater);
    text += event("wednesday", 3, 15, "RECURRENCE-ID:" + stamp(2, 15) + "\r\n");
    text += event("friday", -52, 16, untilLater);
    text += event("friday", 3, 17, "RECURRENCE-ID:" + stamp(11, 16) + "\r\n");
    return text;
}
constexpr int kThisWeek = 11;

// `bytes` of weekly series of other years (half ending on a date, half after a count), each with a
// moved occurrence; this week's meetings at `where` (0 start, 1 middle, 2 end).
QByteArray pastCalendar(qint64 bytes, const QDate &monday, int where)
{
    QByteArray past;
    past.reserve(bytes + (1 << 20));
    const QByteArray notes(1200, 'n');
    for (int n = 0; past.size() < bytes; ++n) {
        const QByteArray uid = "past-" + QByteArray::number(n);
        const QByteArray year = QByteArray::number(monday.year() - 12 + n % 10);
        const QByteArray end = n % 2 ? "UNTIL=" + year + "1220T090000Z" : QByteArray("COUNT=40");
        past += "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:Past\r\nDTSTART:" + year + "0105T090000Z\r\nDTEND:" + year
                + "0105T093000Z\r\nRRULE:FREQ=WEEKLY;" + end + "\r\nDESCRIPTION:" + notes + "\r\nEND:VEVENT\r\n"
                + "BEGIN:VEVENT\r\nUID:" + uid + "\r\nRECURRENCE-ID:" + year + "0112T090000Z\r\nSUMMARY:Past moved\r\n"
                + "DTSTART:" + year + "0113T090000Z\r\nDTEND:" + year + "0113T093000Z\r\nEND:VEVENT\r\n";
    }
    const qsizetype at = where == 0 ? 0
            : where == 2            ? past.size()
                                    : past.indexOf("BEGIN:VEVENT\r\nUID:past-", past.size() / 2);
    past.insert(at, thisWeek(monday));
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Murvane bench//EN\r\n" + past + "END:VCALENDAR\r\n";
}

// A calendar as the desktop's service writes it: a new file renamed over the old one.
void writeCalendar(const QString &folder, const QByteArray &text)
{
    QFile file(folder + QStringLiteral("/calendar.ics.new"));
    file.open(QIODevice::WriteOnly);
    file.write(text);
    file.close();
    QFile::remove(folder + QStringLiteral("/calendar.ics"));
    QFile::rename(folder + QStringLiteral("/calendar.ics.new"), folder + QStringLiteral("/calendar.ics"));
}

struct Read
{
    double ms = 0;
    double addedMiB = 0; // resident memory the read adds at its peak
    int shown = 0; // of this week's meetings
    qsizetype all = 0; // events of any title
};

Read readWeek(const IcsCalendarStore &store, const QDateTime &from, const QDateTime &to, const QString &title)
{
    malloc_trim(0);
    Read read;
    QElapsedTimer timer;
    bench::MemorySampler sampler(2);
    const long start = sampler.start();
    timer.start();
    const QList<LocalCalendarEvent> events = store.events(from, to);
    read.ms = double(timer.nsecsElapsed()) / 1e6;
    read.addedMiB = double(sampler.stop() - start) / 1024.0;
    for (const LocalCalendarEvent &event : events)
        read.shown += event.title == title;
    read.all = events.size();
    return read;
}

double plainRead(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const qsizetype lines = file.readAll().count('\n');
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (lines == 0)
        std::fprintf(stderr, "the file read holds no line\n");
    return ms;
}

double medianOf(int runs, const std::function<double()> &run)
{
    std::vector<double> values;
    for (int i = 0; i < runs; ++i)
        values.push_back(run());
    return bench::median(values);
}

struct Figures
{
    double megabytes = 0;
    double readMs[3]{}, addedMiB[3]{};
    int shown[3]{};
    double plainMs = 0;
    double changedLookupMs = 0, readLookupMs = 0;
    bool found = true;
    // The series question: the main thread's part with the answer to come, the wait for that
    // answer, and the question answered on the main thread.
    double seriesHeldMs = 0, seriesAnswerMs = 0, seriesOnMainMs = 0;
    bool seriesFound = true;
};

Figures measure(qint64 bytes)
{
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("calendar/work"));
    QDir().mkpath(folder);
    const QDate today = QDate::currentDate();
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    const QDateTime from(monday, QTime(0, 0), Qt::UTC), to(monday.addDays(7), QTime(0, 0), Qt::UTC);
    IcsCalendarStore store(IcsCalendarStore::Options{.calendarsFolder = home.filePath(QStringLiteral("calendar")),
                                                     .sourcesFolder = home.filePath(QStringLiteral("sources"))});
    const QString path = folder + QStringLiteral("/calendar.ics");
    Figures figures;
    for (int where = 0; where < 3; ++where) {
        writeCalendar(folder, pastCalendar(bytes, monday, where));
        figures.megabytes = double(QFileInfo(path).size()) / 1e6;
        std::vector<double> times, memory;
        int shown = kThisWeek;
        for (int run = 0; run < 3; ++run) {
            const Read read = readWeek(store, from, to, QStringLiteral("This week"));
            times.push_back(read.ms);
            memory.push_back(read.addedMiB);
            shown = std::min(shown, read.shown);
        }
        figures.readMs[where] = bench::median(times);
        figures.addedMiB[where] = bench::median(memory);
        figures.shown[where] = shown;
    }
    figures.plainMs = medianOf(3, [&] { return plainRead(path); });
    const auto lookup = [&] {
        QElapsedTimer timer;
        timer.start();
        const std::optional<LocalCalendarEvent> event = store.event(QStringLiteral("work:friday"));
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        figures.found = figures.found && event && event->hasRecurrenceRules;
        return ms;
    };
    figures.readLookupMs = medianOf(7, lookup);
    // Changed: the same calendar written again, and its time of change moved before each lookup,
    // not read since.
    writeCalendar(folder, pastCalendar(bytes, monday, 2));
    int touched = 0;
    figures.changedLookupMs = medianOf(7, [&] {
        QFile file(path);
        file.open(QIODevice::ReadWrite);
        file.setFileTime(QDateTime::currentDateTime().addSecs(++touched), QFileDevice::FileModificationTime);
        file.close();
        return lookup();
    });
    // A backend copy of this week's Monday stand-up (a weekly series of the file), asked by the
    // event detail through the calendar service over a store of its own.
    CalendarService service(
            CalendarService::Options{.localStore = std::make_shared<IcsCalendarStore>(IcsCalendarStore::Options{
                                             .calendarsFolder = home.filePath(QStringLiteral("calendar")),
                                             .sourcesFolder = home.filePath(QStringLiteral("sources"))})});
    HelperCalendarEvent standup;
    standup.eventIdentifier = QStringLiteral("backend-standup");
    standup.recurringEventIdentifier = QStringLiteral("standup");
    standup.start = QDateTime(monday, QTime(8, 0), Qt::UTC);
    standup.end = standup.start.addSecs(3600);
    std::vector<double> held, answered, onMain;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        std::optional<bool> answer;
        QEventLoop loop;
        service.isRecurring(standup, [&](bool recurring) {
            answer = recurring;
            loop.quit();
        });
        held.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!answer)
            loop.exec();
        answered.push_back(double(timer.nsecsElapsed()) / 1e6);
        figures.seriesFound = figures.seriesFound && answer.value_or(false);
        timer.restart();
        figures.seriesFound = figures.seriesFound && service.isRecurring(standup);
        onMain.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    figures.seriesHeldMs = bench::median(held);
    figures.seriesAnswerMs = bench::median(answered);
    figures.seriesOnMainMs = bench::median(onMain);
    return figures;
}

// 15 MB that are one event of a million lines, between two ordinary ones.
struct ManyLines
{
    double megabytes = 0, addedMiB = 0, ms = 0;
    int shown = 0;
    bool refused = false; // the event of a million lines is not listed
};

ManyLines measureManyLines()
{
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("calendar/work"));
    QDir().mkpath(folder);
    const QDate today = QDate::currentDate();
    const QByteArray stamp = today.toString(QStringLiteral("yyyyMMdd")).toLatin1();
    // The one of a million lines has a title of its own: the two around it are what is counted.
    const auto event = [&](const QByteArray &uid, const QByteArray &body) -> QByteArray {
        return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + (body.isEmpty() ? "Around" : "Many lines")
                + "\r\nDTSTART:" + stamp + "T100000Z\r\n" + body + "END:VEVENT\r\n";
    };
    QByteArray lines;
    lines.reserve(16 << 20);
    for (int n = 0; n < 1'000'000; ++n)
        lines += "X-LINE:" + QByteArray::number(n) + "\r\n";
    writeCalendar(folder,
                  "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + event("before", {}) + event("many", lines) + event("after", {})
                          + "END:VCALENDAR\r\n");
    lines = QByteArray();
    IcsCalendarStore store(IcsCalendarStore::Options{.calendarsFolder = home.filePath(QStringLiteral("calendar")),
                                                     .sourcesFolder = home.filePath(QStringLiteral("sources"))});
    ManyLines figures;
    figures.megabytes = double(QFileInfo(folder + QStringLiteral("/calendar.ics")).size()) / 1e6;
    const QDateTime from(today, QTime(0, 0), Qt::UTC);
    std::vector<double> times, memory;
    for (int run = 0; run < 3; ++run) {
        const Read read = readWeek(store, from, from.addDays(1), QStringLiteral("Around"));
        times.push_back(read.ms);
        memory.push_back(read.addedMiB);
        figures.shown = read.shown;
        figures.refused = read.all == read.shown;
    }
    figures.ms = bench::median(times);
    figures.addedMiB = bench::median(memory);
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::printf("environment: %s, %s, %d threads, Qt %s\n", qUtf8Printable(QSysInfo::prettyProductName()),
                qUtf8Printable(QSysInfo::currentCpuArchitecture()), QThread::idealThreadCount(), qVersion());
    const std::vector<qint64> sizes
            = bench::shortOr<std::vector<qint64>>({20'000'000, 60'000'000, 200'000'000}, {20'000'000, 60'000'000});
    std::vector<Figures> all;
    const char *places[3] = {"start", "middle", "end"};
    for (const qint64 bytes : sizes) {
        const Figures figures = measure(bytes);
        all.push_back(figures);
        for (int where = 0; where < 3; ++where)
            std::printf("%6.1f MB, this week at the %-6s: read in %8.1f ms (the file read plainly %6.1f ms), memory "
                        "added %6.1f MiB, %d of %d meetings shown\n",
                        figures.megabytes, places[where], figures.readMs[where], figures.plainMs,
                        figures.addedMiB[where], figures.shown[where], kThisWeek);
        std::printf("%6.1f MB: lookup by identifier %6.2f ms after a read, %6.2f ms in the file changed since\n",
                    figures.megabytes, figures.readLookupMs, figures.changedLookupMs);
        std::printf("%6.1f MB: the event detail's series question holds the main thread %6.2f ms, answered after "
                    "%7.1f ms (asked and answered on the main thread: %7.1f ms)\n",
                    figures.megabytes, figures.seriesHeldMs, figures.seriesAnswerMs, figures.seriesOnMainMs);
    }
    const ManyLines many = measureManyLines();
    std::printf("%6.1f MB of one event of a million lines: read in %8.1f ms, memory added %6.1f MiB, the event %s, "
                "%d of 2 events around it shown\n",
                many.megabytes, many.ms, many.addedMiB, many.refused ? "left out" : "listed", many.shown);

    bool allShown = true, memoryBounded = many.addedMiB <= 4 * many.megabytes / 1.048576;
    double worstLookup = 0, worstHeld = 0;
    bool seriesFound = true;
    for (const Figures &figures : all) {
        worstHeld = std::max(worstHeld, figures.seriesHeldMs);
        seriesFound = seriesFound && figures.seriesFound;
        for (int where = 0; where < 3; ++where) {
            allShown = allShown && figures.shown[where] == kThisWeek;
            memoryBounded = memoryBounded && figures.addedMiB[where] <= 4 * figures.megabytes / 1.048576;
        }
        allShown = allShown && figures.found;
        worstLookup = std::max({worstLookup, figures.readLookupMs, figures.changedLookupMs});
    }
    const Figures &largest = all.back();
    bench::verdict(allShown, "every one of this week's meetings shown at every size and place in the file", "%s",
                   allShown ? "all" : "some missing");
    bench::verdict(worstLookup <= 100, "a lookup by identifier within 100 ms, in a changed file as after a read",
                   "%.2f ms at most (%.2f ms changed at %.0f MB)", worstLookup, largest.changedLookupMs,
                   largest.megabytes);
    bench::verdict(seriesFound && worstHeld <= 16,
                   "the event detail's series question answered yes, holding the main thread at most a frame (16 ms)",
                   "%s; %.2f ms at most; at %.0f MB answered after %.1f ms, %.1f ms on the main thread",
                   seriesFound ? "a series" : "not found a series", worstHeld, largest.megabytes,
                   largest.seriesAnswerMs, largest.seriesOnMainMs);
    bench::verdict(memoryBounded && many.refused && many.shown == 2,
                   "a read adds at most four times its file's size in memory, the event of a million lines left out",
                   "%.1f MiB for %.1f MB of one event; %.1f MiB at %.0f MB", many.addedMiB, many.megabytes,
                   *std::max_element(largest.addedMiB, largest.addedMiB + 3), largest.megabytes);
    return 0;
}
