// A calendar refresh of 5,000 backend events (decode, conversion, window and calendar filters,
// duplicate merge, grouping by day) against the same answer decoded with QJsonDocument and grouped
// in a std::map, in the same run. Reports the median of several runs of each, the resident memory
// sampled during the runs, and the longest stretch the GUI thread would be held: the decode and
// conversion run off it in the application, so its share is the publication alone.
#include "BenchMemory.h"
#include "BenchVerdict.h"

#include "Murvane/Calendar/CalendarAPIService.h"
#include "Murvane/Calendar/CalendarQuery.h"

#include "MurvaneAPI/APIDecoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

using namespace murvane;

namespace {

QByteArray answer(int calendars, int eventsPerCalendar, const QDateTime &start)
{
    QJsonArray list;
    for (int c = 0; c < calendars; ++c) {
        Authorized::CalendarRes calendar;
        calendar.id = QStringLiteral("cal-%1").arg(c);
        calendar.name = QStringLiteral("Calendar %1").arg(c);
        calendar.platform = c % 3 == 0 ? QStringLiteral("microsoft_outlook") : QStringLiteral("google");
        calendar.color = QStringLiteral("#3465A4");
        calendar.isEnabled = true;
        for (int e = 0; e < eventsPerCalendar; ++e) {
            Authorized::CalendarRes::EventRes event;
            // Every tenth event is the same meeting seen through a second calendar.
            event.id = QStringLiteral("ev-%1-%2@google.com").arg(e % 10 == 0 ? 0 : c).arg(e);
            event.title = QStringLiteral("Meeting %1 with the <b>design</b> team").arg(e);
            event.startTime = start.addSecs(qint64(e) * 1800);
            event.endTime = event.startTime.addSecs(1800);
            event.status = e % 7 == 0 ? QStringLiteral("tentative") : QStringLiteral("confirmed");
            event.joinMeetingLink = QUrl(QStringLiteral("https://zoom.us/j/%1").arg(100000 + e));
            event.notes = QStringLiteral("<p>Agenda for meeting %1: numbers, plans, questions.</p>").arg(e);
            for (int a = 0; a < 4; ++a)
                event.attendees.append({QStringLiteral("Person %1").arg(a), QStringLiteral("p%1@example.com").arg(a),
                                        a == 0, QStringLiteral("accepted"), a == 1});
            calendar.events.append(event);
        }
        list.append(calendar.encode());
    }
    return QJsonDocument(QJsonObject{{"data", list}}).toJson(QJsonDocument::Compact);
}

struct Figures
{
    double medianMs = 0;
    long peakKiB = 0;
    // The rise of the resident size during this measurement (memory is not always given back, so
    // the one measured second starts from the first one's level).
    long growthKiB = 0;
    size_t days = 0;
};

template<typename Run>
Figures measure(Run run, int runs)
{
    std::vector<double> times;
    const long startKiB = bench::residentKiB();
    std::atomic<bool> sampling{true};
    std::atomic<long> peak{bench::residentKiB()};
    std::thread sampler([&] {
        while (sampling) {
            peak = std::max(peak.load(), bench::residentKiB());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    size_t days = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        days = run();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    sampling = false;
    sampler.join();
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], peak.load(), peak.load() - startKiB, days};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC);
    const QByteArray body = answer(5, 1000, start);
    const MurvaneEventsPredicate window{start, start.addDays(120), {QStringLiteral("cal-4")}};
    const int runs = bench::shortOr(7, 5);
    const long before = bench::residentKiB();

    // Ours: the backend client's decoder, the conversion into calendar events, the query's filters
    // and duplicate merge, then the schedule's grouping by day.
    qint64 publishNs = 0;
    const Figures ours = measure(
            [&] {
                const auto decoded = decodeApiResult<QList<Authorized::CalendarRes>>(body);
                if (!decoded)
                    std::abort();
                const QList<HelperCalendarEvent> events
                        = CalendarAPIService::events(*decoded, {}, false, QStringLiteral("p0@example.com"));
                const QList<HelperCalendarEvent> kept = CalendarQuery::filtered(events, window, true);
                QElapsedTimer published;
                published.start();
                std::map<QDate, QList<HelperCalendarEvent>> byDay;
                for (const HelperCalendarEvent &event : kept)
                    byDay[event.start.toLocalTime().date()].append(event);
                // What the GUI thread does with the list: compare with the published one and store.
                QList<HelperCalendarEvent> previous = kept;
                bool same = previous.size() == kept.size();
                for (qsizetype i = 0; same && i < kept.size(); ++i)
                    same = previous.at(i).isContentEqual(kept.at(i));
                publishNs = std::max(publishNs, published.nsecsElapsed());
                return byDay.size();
            },
            runs);

    // The reference: the same answer read with QJsonDocument into plain records grouped by day.
    struct Plain
    {
        QString id, title;
        QDateTime start, end;
    };
    const Figures reference = measure(
            [&] {
                const QJsonArray calendars = QJsonDocument::fromJson(body).object().value("data").toArray();
                std::map<QDate, std::vector<Plain>> byDay;
                for (const QJsonValue calendar : calendars) {
                    for (const QJsonValue value : calendar.toObject().value("events").toArray()) {
                        const QJsonObject event = value.toObject();
                        Plain plain{event.value("id").toString(), event.value("title").toString(),
                                    QDateTime::fromString(event.value("startTime").toString(), Qt::ISODateWithMs),
                                    QDateTime::fromString(event.value("endTime").toString(), Qt::ISODateWithMs)};
                        byDay[plain.start.toLocalTime().date()].push_back(std::move(plain));
                    }
                }
                return byDay.size();
            },
            runs);

    std::printf("calendar refresh of 5,000 backend events (%lld bytes), median of %d runs\n",
                static_cast<long long>(body.size()), runs);
    std::printf("  (resident before both: %ld KiB)\n", before);
    std::printf("  ours:      %8.1f ms  peak RSS %ld KiB, +%ld during its runs  days %zu\n", ours.medianMs,
                ours.peakKiB, ours.growthKiB, ours.days);
    std::printf("  reference: %8.1f ms  peak RSS %ld KiB, +%ld during its runs  days %zu\n", reference.medianMs,
                reference.peakKiB, reference.growthKiB, reference.days);
    std::printf("  ratio:     %8.2f (goal at most 3)\n", ours.medianMs / reference.medianMs);
    std::printf("  GUI thread: longest publication %.2f ms (goal under 16 ms; decode and conversion run off it)\n",
                double(publishNs) / 1e6);
    bench::verdict(ours.medianMs <= 3 * reference.medianMs, "calendar refresh at most 3x QJsonDocument",
                   "ours %.1f ms, reference %.1f ms, %.2fx", ours.medianMs, reference.medianMs,
                   ours.medianMs / reference.medianMs);
    bench::verdict(publishNs < 16'000'000, "longest GUI-thread publication under 16 ms", "%.2f ms",
                   double(publishNs) / 1e6);
    return 0;
}
