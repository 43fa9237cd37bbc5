// The desktop's local calendars read from their iCalendar files: recurrences, exceptions, all-day
// days, time zones, answers, positions, and a change noticed on disk.
#include "MurvanePlatform/CalendarStore/LocalCalendarStore.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace murvane;

namespace {

const QByteArray kBerlinZone
        = "BEGIN:VTIMEZONE\r\n"
          "TZID:/freeassociation.sourceforge.net/Europe/Berlin\r\n"
          "X-LIC-LOCATION:Europe/Berlin\r\n"
          "BEGIN:STANDARD\r\nTZNAME:CET\r\nDTSTART:19701025T030000\r\n"
          "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"
          "BEGIN:DAYLIGHT\r\nTZNAME:CEST\r\nDTSTART:19700329T020000\r\n"
          "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\n"
          "END:VTIMEZONE\r\n";

QByteArray calendarText(const QByteArray &events)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Murvane tests//EN\r\n" + kBerlinZone + events
            + "END:VCALENDAR\r\n";
}

// A weekly meeting in Berlin time (09:00 CET / CEST), one week skipped, one moved by an hour.
const QByteArray kWeekly = "BEGIN:VEVENT\r\n"
                           "UID:weekly-1\r\n"
                           "SUMMARY:Weekly sync\r\n"
                           "DTSTART;TZID=/freeassociation.sourceforge.net/Europe/Berlin:20260302T090000\r\n"
                           "DTEND;TZID=/freeassociation.sourceforge.net/Europe/Berlin:20260302T093000\r\n"
                           "RRULE:FREQ=WEEKLY;COUNT=6\r\n"
                           "EXDATE;TZID=/freeassociation.sourceforge.net/Europe/Berlin:20260316T090000\r\n"
                           "DESCRIPTION:Join https://zoom.us/j/123\r\n"
                           "ORGANIZER;CN=Ana:mailto:ana@example.com\r\n"
                           "ATTENDEE;CN=Sam;PARTSTAT=TENTATIVE:mailto:SAM@example.com\r\n"
                           "ATTENDEE;CN=Lee;PARTSTAT=DECLINED:mailto:lee@example.com\r\n"
                           "END:VEVENT\r\n"
                           "BEGIN:VEVENT\r\n"
                           "UID:weekly-1\r\n"
                           "RECURRENCE-ID;TZID=/freeassociation.sourceforge.net/Europe/Berlin:20260323T090000\r\n"
                           "SUMMARY:Weekly sync (moved)\r\n"
                           "DTSTART;TZID=/freeassociation.sourceforge.net/Europe/Berlin:20260323T100000\r\n"
                           "DTEND;TZID=/freeassociation.sourceforge.net/Europe/Berlin:20260323T103000\r\n"
                           "END:VEVENT\r\n";

const QByteArray kOthers = "BEGIN:VEVENT\r\n"
                           "UID:holiday\r\n"
                           "SUMMARY:Holiday\r\n"
                           "DTSTART;VALUE=DATE:20260305\r\n"
                           "DTEND;VALUE=DATE:20260307\r\n"
                           "END:VEVENT\r\n"
                           "BEGIN:VEVENT\r\n"
                           "UID:lunch\r\n"
                           "SUMMARY:Lunch\r\n"
                           "DTSTART:20260304T120000Z\r\n"
                           "DTEND:20260304T130000Z\r\n"
                           "STATUS:CANCELLED\r\n"
                           "LOCATION:Cafe\r\n"
                           "GEO:52.52;13.405\r\n"
                           "URL:https://example.com/lunch\r\n"
                           "END:VEVENT\r\n";

class LocalCalendarStoreTest : public ::testing::Test
{
protected:
    LocalCalendarStoreTest()
        : previousData(qgetenv("XDG_DATA_HOME"))
        , previousConfig(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
    }
    ~LocalCalendarStoreTest() override
    {
        qputenv("XDG_DATA_HOME", previousData);
        qputenv("XDG_CONFIG_HOME", previousConfig);
    }

    void writeCalendar(const QString &source, const QByteArray &ics, const QByteArray &sourceFile = {})
    {
        const QString folder = home.filePath("data/evolution/calendar/" + source);
        ASSERT_TRUE(QDir().mkpath(folder));
        // As the desktop's service writes it: a new file renamed over the old one.
        QFile file(folder + "/calendar.ics.new");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(ics), ics.size());
        file.close();
        QFile::remove(folder + "/calendar.ics");
        ASSERT_TRUE(QFile::rename(folder + "/calendar.ics.new", folder + "/calendar.ics"));
        if (!sourceFile.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(home.filePath("config/evolution/sources")));
            QFile sourceOut(home.filePath("config/evolution/sources/") + folder.section('/', -1) + ".source");
            ASSERT_TRUE(sourceOut.open(QIODevice::WriteOnly));
            sourceOut.write(sourceFile);
        }
    }

    static QDateTime utc(int month, int day, int hour, int minute = 0)
    {
        return QDateTime(QDate(2026, month, day), QTime(hour, minute), Qt::UTC);
    }

    QTemporaryDir home;
    QByteArray previousData;
    QByteArray previousConfig;
};

} // namespace

TEST_F(LocalCalendarStoreTest, SeriesAreExpandedWithTheirExceptionsInTheirTimeZone)
{
    writeCalendar("team", calendarText(kWeekly),
                  "[Data Source]\nDisplayName=Team\nParent=local-stub\n[Calendar]\nBackendName=local\nColor=#3465a4\n");
    IcsCalendarStore store;
    store.setCurrentUserEmail(QStringLiteral("sam@example.com"));

    const QList<LocalCalendar> calendars = store.calendars();
    ASSERT_EQ(calendars.size(), 1);
    EXPECT_EQ(calendars.first(), (LocalCalendar{"team", "Team", "local-stub", "On This Computer", "#3465a4"}));

    const QList<LocalCalendarEvent> events = store.events(utc(3, 1, 0), utc(4, 30, 0));
    QList<QDateTime> starts;
    for (const LocalCalendarEvent &event : events)
        starts << event.start;
    // 09:00 Berlin is 08:00 UTC in winter and 07:00 UTC from 29 March; the 16th is excluded; the
    // 23rd was moved to 10:00 (09:00 UTC) and appears once.
    std::sort(starts.begin(), starts.end());
    EXPECT_EQ(starts, (QList<QDateTime>{utc(3, 2, 8), utc(3, 9, 8), utc(3, 23, 9), utc(3, 30, 7), utc(4, 6, 7)}));

    for (const LocalCalendarEvent &event : events) {
        EXPECT_EQ(event.identifier, "team:weekly-1");
        EXPECT_EQ(event.externalIdentifier, "weekly-1");
        EXPECT_TRUE(event.hasRecurrenceRules);
        EXPECT_EQ(event.timeZone, "Europe/Berlin");
        EXPECT_EQ(event.start.secsTo(event.end), 1800);
    }
    const LocalCalendarEvent &first = events.first();
    EXPECT_EQ(first.title, "Weekly sync");
    EXPECT_EQ(first.notes, "Join https://zoom.us/j/123");
    ASSERT_TRUE(first.organizer.has_value());
    EXPECT_EQ(first.organizer->name, "Ana");
    EXPECT_FALSE(first.organizer->isCurrentUser);
    ASSERT_EQ(first.attendees.size(), 2);
    EXPECT_EQ(first.attendees.at(0).status, LocalCalendarParticipant::Status::tentative);
    EXPECT_TRUE(first.attendees.at(0).isCurrentUser) << "the e-mail matches in any case";
    EXPECT_EQ(first.attendees.at(1).status, LocalCalendarParticipant::Status::declined);
    EXPECT_FALSE(first.attendees.at(1).isCurrentUser);

    // A window that begins during an occurrence still holds it.
    EXPECT_EQ(store.events(utc(3, 2, 8, 15), utc(3, 2, 8, 20)).size(), 1);
    EXPECT_TRUE(store.event(QStringLiteral("team:weekly-1")).has_value());
    EXPECT_FALSE(store.event(QStringLiteral("../team:weekly-1")).has_value());
}

TEST_F(LocalCalendarStoreTest, AllDayStatusPositionAndLinksAreRead)
{
    writeCalendar("system", calendarText(kOthers));
    IcsCalendarStore store;
    const QList<LocalCalendarEvent> events = store.events(utc(3, 1, 0), utc(3, 31, 0));
    ASSERT_EQ(events.size(), 2);
    const LocalCalendarEvent &holiday = events.at(0);
    EXPECT_TRUE(holiday.isAllDay);
    EXPECT_EQ(holiday.start, QDateTime(QDate(2026, 3, 5), QTime(0, 0)));
    EXPECT_EQ(holiday.end, QDateTime(QDate(2026, 3, 7), QTime(0, 0)));
    EXPECT_TRUE(holiday.timeZone.isEmpty());
    EXPECT_FALSE(holiday.hasRecurrenceRules);
    const LocalCalendarEvent &lunch = events.at(1);
    EXPECT_EQ(lunch.status, LocalCalendarEvent::Status::canceled);
    EXPECT_EQ(lunch.location, "Cafe");
    EXPECT_EQ(lunch.url, "https://example.com/lunch");
    ASSERT_TRUE(lunch.latitudeLongitude.has_value());
    EXPECT_DOUBLE_EQ(lunch.latitudeLongitude->first, 52.52);
    EXPECT_DOUBLE_EQ(lunch.latitudeLongitude->second, 13.405);
    EXPECT_EQ(store.calendars().first().title, "Personal");
}

TEST_F(LocalCalendarStoreTest, BrokenFilesAndMissingFoldersGiveNoEventsAndNoCrash)
{
    IcsCalendarStore empty;
    EXPECT_TRUE(empty.calendars().isEmpty());
    EXPECT_TRUE(empty.events(utc(1, 1, 0), utc(12, 31, 0)).isEmpty());
    for (const QByteArray &broken : {QByteArray(), QByteArray("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:garbage\r\n"),
                                     QByteArray("\xff\xfe\x00 not a calendar", 18),
                                     calendarText("BEGIN:VEVENT\r\nSUMMARY:no uid or start\r\nEND:VEVENT\r\n")}) {
        EXPECT_TRUE(IcsCalendarStore::parse(broken, "x", utc(1, 1, 0), utc(12, 31, 0)).isEmpty());
    }
    // A broken file is not a reason to tell the person that nothing can be read.
    EXPECT_EQ(empty.readError(), QString());
}

TEST_F(LocalCalendarStoreTest, AChangedFileIsAnnounced)
{
    writeCalendar("system", calendarText(kOthers));
    IcsCalendarStore store;
    QSignalSpy changed(&store, &LocalCalendarStore::changed);
    writeCalendar("system", calendarText(kOthers + kWeekly));
    ASSERT_TRUE(test::waitUntil([&] { return !changed.isEmpty(); }, 5000));
    EXPECT_EQ(store.events(utc(3, 1, 0), utc(3, 31, 0)).size(), 2 + 4);

    // Once more after the rename: the new file is watched too.
    changed.clear();
    writeCalendar("system", calendarText(kOthers));
    ASSERT_TRUE(test::waitUntil([&] { return !changed.isEmpty(); }, 5000));
    // A calendar added later is seen as well.
    changed.clear();
    writeCalendar("team", calendarText(kWeekly));
    ASSERT_TRUE(test::waitUntil([&] { return !changed.isEmpty(); }, 5000));
    EXPECT_EQ(store.calendars().size(), 2);
}

// A rule that repeats every second (227 bytes made 604,800 meetings of a week): a read gives the
// first occurrences of its window up to the bound, in order, and the file's other events all; a rule
// that counts its dates from long ago is followed only so far; a lookup of the series is its first
// occurrence. Without the bounds each of these reads stalls the caller for seconds to hours.
TEST_F(LocalCalendarStoreTest, RulesMoreFrequentThanDailyAreBoundedToTheWindowAndACount)
{
    const auto series = [](const QByteArray &uid, const QByteArray &rule, const QByteArray &start) -> QByteArray {
        return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:Every second\r\nDTSTART:" + start + "\r\nDTEND:" + start
                + "\r\nRRULE:" + rule + "\r\nEND:VEVENT\r\n";
    };
    const QByteArray hostile = series("each-second", "FREQ=SECONDLY", "20260101T000000Z")
            + series("counted", "FREQ=SECONDLY;COUNT=2000000000", "19710101T000000Z")
            + series("hourly", "FREQ=HOURLY", "20260302T000000Z");
    QByteArray many;
    for (int i = 0; i < 12; ++i)
        many += series("minute-" + QByteArray::number(i), "FREQ=MINUTELY", "20260301T000000Z");
    writeCalendar("system", calendarText(hostile + kOthers + many));
    IcsCalendarStore store;

    const QDateTime from = utc(3, 2, 0);
    const QDateTime to = from.addDays(7);
    const QList<LocalCalendarEvent> events = store.events(from, to);
    QHash<QString, QList<QDateTime>> starts;
    for (const LocalCalendarEvent &event : events) {
        EXPECT_TRUE(event.start < to && event.end >= from) << event.start.toString(Qt::ISODate).toStdString();
        starts[event.externalIdentifier] << event.start;
    }
    const QList<QDateTime> &seconds = starts.value("each-second");
    ASSERT_EQ(seconds.size(), IcsCalendarStore::maxOccurrencesPerSeries);
    for (qsizetype i = 0; i < seconds.size(); ++i)
        ASSERT_EQ(seconds.at(i), from.addSecs(i)) << "the window's first occurrences, in order";
    // A rule whose dates are counted from 1971 is followed from there, and only so far.
    EXPECT_TRUE(starts.value("counted").isEmpty());
    // An hourly meeting of a week is whole; so are the single events.
    EXPECT_EQ(starts.value("hourly").size(), 7 * 24);
    EXPECT_EQ(starts.value("holiday").size(), 1);
    EXPECT_EQ(starts.value("lunch").size(), 1);
    // The series of one file share one bound.
    qsizetype fromSeries = 0;
    for (auto it = starts.cbegin(); it != starts.cend(); ++it)
        if (it.key() != u"holiday" && it.key() != u"lunch")
            fromSeries += it.value().size();
    EXPECT_EQ(fromSeries, IcsCalendarStore::maxOccurrencesPerFile);

    const std::optional<LocalCalendarEvent> first = store.event(QStringLiteral("system:each-second"));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->start, QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
}

// The dates a series adds and takes out beside its rule: an added date (RDATE), a day left out
// (EXDATE as a date) and a rule of dates left out (EXRULE).
TEST_F(LocalCalendarStoreTest, AddedAndLeftOutDatesOfASeries)
{
    writeCalendar("system",
                  calendarText("BEGIN:VEVENT\r\nUID:daily\r\nSUMMARY:Daily\r\n"
                               "DTSTART:20260302T100000Z\r\nDTEND:20260302T101500Z\r\n"
                               "RRULE:FREQ=DAILY;COUNT=10\r\n"
                               "RDATE:20260320T150000Z\r\n"
                               "EXDATE;VALUE=DATE:20260304\r\n"
                               "EXRULE:FREQ=WEEKLY;BYDAY=SA,SU\r\n"
                               "END:VEVENT\r\n"));
    IcsCalendarStore store;
    QList<QDateTime> starts;
    for (const LocalCalendarEvent &event : store.events(utc(3, 1, 0), utc(4, 1, 0))) {
        starts << event.start;
        EXPECT_EQ(event.start.secsTo(event.end), 900);
    }
    // 2 to 11 March, less the 4th and the weekend of the 7th and 8th, and the 20th at 15:00.
    EXPECT_EQ(starts,
              (QList<QDateTime>{utc(3, 2, 10), utc(3, 3, 10), utc(3, 5, 10), utc(3, 6, 10), utc(3, 9, 10),
                                utc(3, 10, 10), utc(3, 11, 10), utc(3, 20, 15)}));
}

// Rules whose days never exist (30 February, 31 April, the 100th day of a year in February) add
// no date, and rules whose days are rare are followed only as far as their bound: libical looks for
// such a day inside one call, every minute or second until the year 2582, which held a reading
// for minutes. A rare day inside the window is still found.
TEST_F(LocalCalendarStoreTest, RulesWhoseDaysNeverOrRarelyComeAddNoDateAndEndTheirWalk)
{
    struct Case
    {
        QByteArray rule;
        QList<QDateTime> expected; // in the window of 2 to 9 March 2026
    };
    const QList<Case> cases{
            {"FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30", {}},
            {"FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30,31", {}},
            {"FREQ=HOURLY;BYMONTH=4;BYMONTHDAY=31", {}},
            {"FREQ=HOURLY;BYMONTH=2;BYMONTHDAY=-30", {}},
            {"FREQ=MINUTELY;COUNT=5;BYMONTH=2;BYMONTHDAY=30", {}},
            {"FREQ=MINUTELY;BYMONTH=2;BYYEARDAY=100", {}},
            {"FREQ=DAILY;BYHOUR=1,2,3,4,5,6,7,8,9,10,11,12;BYMINUTE=1,2,3,4,5,6,7,8,9,10;BYMONTH=4;BYMONTHDAY=31", {}},
            // The 29th of February on a Monday: once in 28 years, none of them near.
            {"FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=29;BYDAY=MO", {}},
            {"FREQ=MINUTELY;COUNT=3;BYMONTH=2;BYMONTHDAY=29;BYDAY=MO", {}},
            // Rare days that do come in the window.
            {"FREQ=MINUTELY;BYMONTH=3;BYMONTHDAY=3;BYHOUR=9;BYMINUTE=30", {utc(3, 3, 9, 30)}},
            {"FREQ=HOURLY;BYMONTH=3;BYMONTHDAY=9;BYHOUR=9", {utc(3, 9, 9)}},
    };
    for (const Case &c : cases) {
        // The series begins before the window: its own first date is not in it.
        const QByteArray ics = calendarText("BEGIN:VEVENT\r\nUID:rare\r\nSUMMARY:Rare\r\nDTSTART:20260101T000000Z\r\n"
                                            "DTEND:20260101T000000Z\r\nRRULE:"
                                            + c.rule + "\r\nEND:VEVENT\r\n");
        QList<QDateTime> starts;
        for (const LocalCalendarEvent &event : IcsCalendarStore::parse(ics, "system", utc(3, 2, 0), utc(3, 9, 23)))
            starts << event.start;
        EXPECT_EQ(starts, c.expected) << c.rule.toStdString();
    }
}

namespace {

// What reaches Qt's warnings while it lives.
class CalendarWarnings
{
public:
    CalendarWarnings()
    {
        s_messages.clear();
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type == QtWarningMsg)
                s_messages.append(text);
        });
    }
    ~CalendarWarnings() { qInstallMessageHandler(m_previous); }
    // Every warning naming the file, one a line.
    QString naming(const QString &path) const
    {
        QStringList said;
        for (const QString &message : s_messages)
            if (message.contains(path))
                said << message;
        return said.join(QLatin1Char('\n'));
    }

private:
    static inline QStringList s_messages;
    QtMessageHandler m_previous = nullptr;
};

QStringList titlesOf(const QList<LocalCalendarEvent> &events)
{
    QStringList titles;
    for (const LocalCalendarEvent &event : events)
        titles << event.title.value_or(QString());
    return titles;
}

// The titles of the events, each once, in alphabetical order.
QString distinctTitles(const QList<LocalCalendarEvent> &events)
{
    QStringList titles = titlesOf(events);
    titles.sort();
    titles.removeDuplicates();
    return titles.join(", ");
}

} // namespace

// One description of 50 MB (on one line, or folded over a million): the event is read without
// it, the events around it are all read, and the log names the file.
TEST_F(LocalCalendarStoreTest, ALineLongerThanIsReadIsLeftOutAndTheEventsAroundItKept)
{
    const CalendarWarnings warnings;
    const QByteArray huge(50 << 20, 'x');
    QByteArray folded = "DESCRIPTION:";
    for (qsizetype at = 0; at < 4 << 20; at += 74)
        folded += QByteArray(74, 'y') + "\r\n ";
    folded += "end\r\n";
    const QByteArray big
            = "BEGIN:VEVENT\r\nUID:big\r\nSUMMARY:Big\r\nDTSTART:20260304T150000Z\r\nDTEND:20260304T160000Z\r\n"
              "DESCRIPTION:"
            + huge + "\r\nLOCATION:Room 4\r\nEND:VEVENT\r\n";
    const QByteArray longFolded = "BEGIN:VEVENT\r\nUID:folded\r\nSUMMARY:Folded\r\nDTSTART:20260304T170000Z\r\n"
            + folded + "END:VEVENT\r\n";
    writeCalendar("system", calendarText(kOthers + big + longFolded + kWeekly));
    IcsCalendarStore store;
    const QList<LocalCalendarEvent> events = store.events(utc(3, 1, 0), utc(4, 1, 0));
    EXPECT_EQ(distinctTitles(events), "Big, Folded, Holiday, Lunch, Weekly sync, Weekly sync (moved)");
    for (const LocalCalendarEvent &event : events)
        if (event.externalIdentifier == "big") {
            EXPECT_EQ(event.notes, std::nullopt);
            EXPECT_EQ(event.location, "Room 4");
        }
    const QString file = home.filePath("data/evolution/calendar/system/calendar.ics");
    EXPECT_TRUE(warnings.naming(file).contains("2 lines")) << warnings.naming(file).toStdString();
    ASSERT_TRUE(store.event("system:big"));
    EXPECT_EQ(store.event("system:big")->title, "Big");
}

// What no read needs in full is not held whole: 20 MB of time zones and of the calendar's own
// properties, a to-do of 20 MB and an event of 20 MB (lines each short enough to be read). The
// events around them are read with the zone they name, the file is named in the log for each
// bound, and the event too large to keep is neither listed nor found.
TEST_F(LocalCalendarStoreTest, ZonesPropertiesAndComponentsPastTheirBoundsAreLeftOutAndNamed)
{
    const CalendarWarnings warnings;
    const QByteArray filler(1000, 'z');
    QByteArray zones, properties, todo = "BEGIN:VTODO\r\nUID:todo\r\n", event;
    for (int n = 0; zones.size() < 20 << 20; ++n)
        zones += "BEGIN:VTIMEZONE\r\nTZID:Junk/" + QByteArray::number(n) + "\r\nX-FILL:" + filler
                + "\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+0000\r\nTZOFFSETTO:+0000\r\n"
                  "END:STANDARD\r\nEND:VTIMEZONE\r\n";
    while (properties.size() < 20 << 20)
        properties += "X-JUNK:" + filler + "\r\n";
    while (todo.size() < 20 << 20)
        todo += "DESCRIPTION:" + filler + "\r\n";
    todo += "END:VTODO\r\n";
    event = "BEGIN:VEVENT\r\nUID:huge\r\nSUMMARY:Huge\r\nDTSTART:20260304T150000Z\r\nDTEND:20260304T160000Z\r\n";
    while (event.size() < 20 << 20)
        event += "COMMENT:" + filler + "\r\n";
    event += "END:VEVENT\r\n";
    // The Berlin zone comes first, as calendarText writes it: it is kept, the junk after it is not.
    writeCalendar("system",
                  "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Murvane tests//EN\r\n" + kBerlinZone + properties + zones
                          + kOthers + todo + event + kWeekly + "END:VCALENDAR\r\n");
    IcsCalendarStore store;
    const QList<LocalCalendarEvent> events = store.events(utc(3, 1, 0), utc(4, 1, 0));
    EXPECT_EQ(distinctTitles(events), "Holiday, Lunch, Weekly sync, Weekly sync (moved)");
    bool firstWeek = false;
    for (const LocalCalendarEvent &e : events)
        if (e.title == "Weekly sync" && e.start.toUTC().date() == QDate(2026, 3, 2)) {
            firstWeek = true;
            EXPECT_EQ(e.start.toUTC().time(), QTime(8, 0)) << "the Berlin zone the series names was not kept";
        }
    EXPECT_TRUE(firstWeek) << "the series' first meeting is not listed";
    const QString file = home.filePath("data/evolution/calendar/system/calendar.ics");
    const QString said = warnings.naming(file);
    EXPECT_TRUE(said.contains("time zones or calendar properties")) << said.toStdString();
    EXPECT_TRUE(said.contains("1 events of")) << said.toStdString();
    EXPECT_FALSE(store.event("system:huge")) << "an event too large to keep was found by its identifier";
    ASSERT_TRUE(store.event("system:lunch"));
    EXPECT_EQ(store.event("system:lunch")->title, "Lunch");
}

// 50 MB of ordinary events: the first of them are read, the rest are not, and the log says which
// file was cut; the calendar stays whole up to the cut (no event of half its lines).
TEST_F(LocalCalendarStoreTest, AFileLargerThanIsReadGivesItsFirstEventsAndIsNamed)
{
    const CalendarWarnings warnings;
    QByteArray many;
    many.reserve(52 << 20);
    int count = 0; // events written, each with its number in its UID and its title
    for (; many.size() < 50 << 20; ++count) {
        const QByteArray number = QByteArray::number(count);
        many += "BEGIN:VEVENT\r\nUID:e" + number + "\r\nSUMMARY:Event " + number
                + "\r\nDTSTART:20260304T120000Z\r\nDTEND:20260304T123000Z\r\nDESCRIPTION:" + QByteArray(300, 'd')
                + "\r\nEND:VEVENT\r\n";
    }
    writeCalendar("team", calendarText(many));
    many.clear();
    IcsCalendarStore store;
    const QList<LocalCalendarEvent> events = store.events(utc(3, 4, 0), utc(3, 5, 0));
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.first().title, "Event 0");
    EXPECT_LT(events.size(), count);
    EXPECT_GT(events.size(), count / 8) << "of " << count;
    EXPECT_EQ(events.last().title, "Event " + QString::number(events.size() - 1));
    const QString file = home.filePath("data/evolution/calendar/team/calendar.ics");
    EXPECT_TRUE(warnings.naming(file).contains("larger than is read")) << warnings.naming(file).toStdString();
}

namespace {

// A year of a busy calendar as it grows: 120 meetings a working day from 300 days ago to 65 days
// ahead, each with a description of 700 bytes (about 25 MB, past the 16 MiB that are parsed).
// Their UIDs say their day ("d<days from today>-<n>"); the file is written in the order of days.
QByteArray busyYear(const QDate &today, int &thisWeek, const QDate &weekStart)
{
    QByteArray events;
    events.reserve(28 << 20);
    thisWeek = 0;
    for (int day = -300; day < 65; ++day) {
        const QDate date = today.addDays(day);
        if (date.dayOfWeek() > 5)
            continue;
        const QByteArray stamp = date.toString("yyyyMMdd").toLatin1();
        for (int n = 0; n < 120; ++n) {
            // From 08:00 on, fifteen an hour.
            const QByteArray time = QTime(8 + n / 15, (n % 15) * 4).toString("HHmmss").toLatin1();
            events += "BEGIN:VEVENT\r\nUID:d" + QByteArray::number(day) + "-" + QByteArray::number(n)
                    + "\r\nSUMMARY:Meeting\r\nDTSTART:" + stamp + "T" + time
                    + "Z\r\nDURATION:PT5M\r\nDESCRIPTION:" + QByteArray(700, 'd') + "\r\nEND:VEVENT\r\n";
            if (date >= weekStart && date < weekStart.addDays(7))
                ++thisWeek;
        }
    }
    return events;
}

} // namespace

// A calendar past the bound that grows at its end: this week's meetings are all shown (they come
// last in the file), an event appended after them is listed and found by its identifier, and one
// of long ago is found by its identifier too; nothing is said to be cut.
TEST_F(LocalCalendarStoreTest, ALargeCalendarShowsThisWeeksEventsAndFindsTheOneAppendedLast)
{
    const CalendarWarnings warnings;
    const QDate today = QDate::currentDate();
    const QDate weekStart = today.addDays(1 - today.dayOfWeek());
    int thisWeek = 0;
    QByteArray events = busyYear(today, thisWeek, weekStart);
    ASSERT_GT(events.size(), IcsCalendarStore::maxKeptBytes);
    const QByteArray stamp = today.toString("yyyyMMdd").toLatin1();
    events += "BEGIN:VEVENT\r\nUID:appended-last\r\nSUMMARY:Added just now\r\nDTSTART:" + stamp
            + "T210000Z\r\nDTEND:" + stamp + "T211500Z\r\nEND:VEVENT\r\n";
    writeCalendar("work", calendarText(events));
    events.clear();
    IcsCalendarStore store;
    const QDateTime from(weekStart, QTime(0, 0), Qt::UTC), to(weekStart.addDays(7), QTime(0, 0), Qt::UTC);
    const QList<LocalCalendarEvent> week = store.events(from, to);
    int meetings = 0;
    bool appended = false;
    for (const LocalCalendarEvent &event : week) {
        meetings += event.title == "Meeting";
        appended = appended || event.identifier == "work:appended-last";
    }
    EXPECT_EQ(meetings, thisWeek) << "of this week's meetings, " << meetings << " are shown";
    EXPECT_TRUE(appended) << "the event appended last is not listed";
    const std::optional<LocalCalendarEvent> found = store.event("work:appended-last");
    ASSERT_TRUE(found) << "the event appended last is not found by its identifier";
    EXPECT_EQ(found->title, "Added just now");
    EXPECT_EQ(found->start, QDateTime(today, QTime(21, 0), Qt::UTC));
    // A working day of long ago: the busy year has no events at weekends.
    int oldDay = -290;
    while (today.addDays(oldDay).dayOfWeek() > 5)
        ++oldDay;
    const QString oldId = QStringLiteral("work:d%1-").arg(oldDay);
    const std::optional<LocalCalendarEvent> old = store.event(oldId + QStringLiteral("7"));
    ASSERT_TRUE(old) << "an event of long ago is not found by its identifier";
    EXPECT_EQ(old->start.date(), today.addDays(oldDay));
    EXPECT_FALSE(store.event(oldId + QStringLiteral("170")));
    const QString file = home.filePath("data/evolution/calendar/work/calendar.ics");
    EXPECT_EQ(warnings.naming(file), QString());

    // The file replaced (as the desktop's service writes it): the lookup reads the new one.
    writeCalendar("work",
                  calendarText("BEGIN:VEVENT\r\nUID:appended-last\r\nSUMMARY:Renamed\r\nDTSTART:" + stamp
                               + "T220000Z\r\nEND:VEVENT\r\n"));
    ASSERT_TRUE(store.event("work:appended-last"));
    EXPECT_EQ(store.event("work:appended-last")->title, "Renamed");
    EXPECT_FALSE(store.event(oldId + QStringLiteral("7")));
}

// What a file's lines say of an event's days decides whether it is read for a window: a time zone
// or a floating time up to a day away, a duration, an all-day span, and a series of any start.
TEST_F(LocalCalendarStoreTest, TheDaysReadFromTheLinesKeepEveryEventOfTheWindow)
{
    const QByteArray events
            = "BEGIN:VEVENT\r\nUID:zoned\r\nSUMMARY:Zoned\r\n"
              "DTSTART;TZID=/freeassociation.sourceforge.net/Europe/Berlin:20260310T003000\r\n"
              "DTEND;TZID=/freeassociation.sourceforge.net/Europe/Berlin:20260310T010000\r\nEND:VEVENT\r\n"
              "BEGIN:VEVENT\r\nUID:long\r\nSUMMARY:Long\r\nDTSTART:20260301T090000Z\r\nDURATION:P1W2DT3H\r\nEND:"
              "VEVENT\r\n"
              "BEGIN:VEVENT\r\nUID:days\r\nSUMMARY:Days\r\nDTSTART;VALUE=DATE:20260305\r\n"
              "DTEND;VALUE=DATE:20260312\r\nEND:VEVENT\r\n"
              "BEGIN:VEVENT\r\nUID:floating\r\nSUMMARY:Floating\r\nDTSTART:20260309T230000\r\nEND:VEVENT\r\n"
              "BEGIN:VEVENT\r\nUID:before\r\nSUMMARY:Before\r\nDTSTART:20260301T090000Z\r\nDURATION:PT1H\r\nEND:"
              "VEVENT\r\n"
              "BEGIN:VEVENT\r\nUID:after\r\nSUMMARY:After\r\nDTSTART:20260320T090000Z\r\nEND:VEVENT\r\n"
              "BEGIN:VEVENT\r\nUID:series\r\nSUMMARY:Series\r\nDTSTART:20250101T090000Z\r\nDURATION:PT1H\r\n"
              "RRULE:FREQ=DAILY\r\nEND:VEVENT\r\n";
    const QList<LocalCalendarEvent> found
            = IcsCalendarStore::parse(calendarText(events), "system", utc(3, 9, 23), utc(3, 10, 12));
    QStringList titles = titlesOf(found);
    titles.sort();
    EXPECT_EQ(titles.join(", "), "Days, Floating, Long, Series, Zoned");
}

// The account a calendar belongs to gives its e-mail address: the user the calendar signs in as,
// else the identity of its online account; a sign-in name that is no address gives none.
TEST_F(LocalCalendarStoreTest, ACalendarsAccountGivesItsEmailAddress)
{
    struct Case
    {
        const char *name;
        QByteArray ownSource;
        QByteArray accountSource;
        std::optional<QString> expected;
    };
    const QList<Case> cases = {
            {"own-user", "[Data Source]\nDisplayName=Work\nParent=acct-own\n[Authentication]\nUser=ana@work.example\n",
             "[Data Source]\nDisplayName=Work account\n", QStringLiteral("ana@work.example")},
            {"collection", "[Data Source]\nDisplayName=Family\nParent=acct-collection\n[Calendar]\nColor=#3465a4\n",
             "[Data Source]\nDisplayName=Google\n[Collection]\nIdentity=sam@gmail.example\n",
             QStringLiteral("sam@gmail.example")},
            {"account-user", "[Data Source]\nDisplayName=Club\nParent=acct-user\n",
             "[Data Source]\nDisplayName=Server\n[Authentication]\nUser= mailto:lee@club.example \n",
             QStringLiteral("lee@club.example")},
            {"no-address", "[Data Source]\nDisplayName=Home\nParent=acct-name\n[Authentication]\nUser=sam\n",
             "[Data Source]\nDisplayName=Server\n[Authentication]\nUser=@\n", std::nullopt},
            {"local", "[Data Source]\nDisplayName=Personal\nParent=local-stub\n", {}, std::nullopt},
    };
    for (const Case &c : cases) {
        writeCalendar(c.name, calendarText(kOthers), c.ownSource);
        if (!c.accountSource.isEmpty()) {
            const QString parent
                    = QString::fromUtf8(c.ownSource).section(QStringLiteral("Parent="), 1).section('\n', 0, 0);
            QFile account(home.filePath("config/evolution/sources/") + parent + ".source");
            ASSERT_TRUE(account.open(QIODevice::WriteOnly));
            account.write(c.accountSource);
        }
    }
    IcsCalendarStore store;
    const QList<LocalCalendar> calendars = store.calendars();
    ASSERT_EQ(calendars.size(), cases.size());
    for (const Case &c : cases) {
        const auto found = std::find_if(calendars.cbegin(), calendars.cend(),
                                        [&](const LocalCalendar &calendar) { return calendar.identifier == c.name; });
        ASSERT_NE(found, calendars.cend()) << c.name;
        EXPECT_EQ(found->accountEmailAddress, c.expected) << c.name << ": the account's address";
    }
}

namespace {

// Weekly series of other years, each with an occurrence moved, past the bound of what is parsed
// (about 17 MiB): none of them has a date in March 2026.
QByteArray pastSeries()
{
    QByteArray events;
    events.reserve(18 << 20);
    const QByteArray notes(1200, 'n');
    for (int n = 0; events.size() < IcsCalendarStore::maxKeptBytes + (1 << 20); ++n) {
        const QByteArray uid = "past-" + QByteArray::number(n);
        const QByteArray year = QByteArray::number(2015 + n % 8);
        // Half end on a date, half after a number of weeks.
        const QByteArray end = n % 2 ? "UNTIL=" + year + "1220T090000Z" : QByteArray("COUNT=40");
        events += "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:Past\r\nDTSTART:" + year + "0105T090000Z\r\nDTEND:" + year
                + "0105T093000Z\r\nRRULE:FREQ=WEEKLY;" + end + "\r\nDESCRIPTION:" + notes + "\r\nEND:VEVENT\r\n"
                + "BEGIN:VEVENT\r\nUID:" + uid + "\r\nRECURRENCE-ID:" + year + "0112T090000Z\r\nSUMMARY:Past moved\r\n"
                + "DTSTART:" + year + "0113T090000Z\r\nDTEND:" + year + "0113T093000Z\r\nEND:VEVENT\r\n";
    }
    return events;
}

// Eleven meetings in the week of 2 March 2026: five single ones, one of a series without end, one
// of a series that ends after four weeks, one of a series that ends in May, one moved within the
// week, one moved into it from the next, and its series' own; a twelfth moved out of the week.
const QByteArray kThisWeek
        = "BEGIN:VEVENT\r\nUID:one\r\nSUMMARY:Single "
          "1\r\nDTSTART:20260302T100000Z\r\nDTEND:20260302T110000Z\r\nEND:VEVENT\r\n"
          "BEGIN:VEVENT\r\nUID:two\r\nSUMMARY:Single "
          "2\r\nDTSTART:20260303T100000Z\r\nDTEND:20260303T110000Z\r\nEND:VEVENT\r\n"
          "BEGIN:VEVENT\r\nUID:three\r\nSUMMARY:Single "
          "3\r\nDTSTART:20260304T100000Z\r\nDTEND:20260304T110000Z\r\nEND:VEVENT\r\n"
          "BEGIN:VEVENT\r\nUID:four\r\nSUMMARY:Single "
          "4\r\nDTSTART:20260305T100000Z\r\nDTEND:20260305T110000Z\r\nEND:VEVENT\r\n"
          "BEGIN:VEVENT\r\nUID:five\r\nSUMMARY:Single "
          "5\r\nDTSTART:20260306T100000Z\r\nDTEND:20260306T110000Z\r\nEND:VEVENT\r\n"
          "BEGIN:VEVENT\r\nUID:standup\r\nSUMMARY:Standup\r\nDTSTART:20250106T080000Z\r\nDTEND:20250106T081500Z\r\n"
          "RRULE:FREQ=WEEKLY\r\nEND:VEVENT\r\n"
          "BEGIN:VEVENT\r\nUID:counted\r\nSUMMARY:Counted\r\nDTSTART:20260216T120000Z\r\nDTEND:20260216T130000Z\r\n"
          "RRULE:FREQ=WEEKLY;COUNT=4\r\nEND:VEVENT\r\n"
          "BEGIN:VEVENT\r\nUID:until\r\nSUMMARY:Until May\r\nDTSTART:20260106T140000Z\r\nDTEND:20260106T150000Z\r\n"
          "RRULE:FREQ=WEEKLY;UNTIL=20260531T000000Z\r\nEND:VEVENT\r\n"
          "BEGIN:VEVENT\r\nUID:wednesday\r\nSUMMARY:Wednesday\r\nDTSTART:20260107T150000Z\r\nDTEND:20260107T160000Z\r\n"
          "RRULE:FREQ=WEEKLY;UNTIL=20260630T000000Z\r\nEND:VEVENT\r\n"
          "BEGIN:VEVENT\r\nUID:wednesday\r\nRECURRENCE-ID:20260304T150000Z\r\nSUMMARY:Wednesday moved\r\n"
          "DTSTART:20260305T150000Z\r\nDTEND:20260305T160000Z\r\nEND:VEVENT\r\n"
          "BEGIN:VEVENT\r\nUID:thursday\r\nSUMMARY:Thursday\r\nDTSTART:20260101T160000Z\r\nDTEND:20260101T170000Z\r\n"
          "RRULE:FREQ=WEEKLY;UNTIL=20260630T000000Z\r\nEND:VEVENT\r\n"
          "BEGIN:VEVENT\r\nUID:thursday\r\nRECURRENCE-ID:20260312T160000Z\r\nSUMMARY:Thursday moved in\r\n"
          "DTSTART:20260306T160000Z\r\nDTEND:20260306T170000Z\r\nEND:VEVENT\r\n"
          "BEGIN:VEVENT\r\nUID:friday\r\nSUMMARY:Friday\r\nDTSTART:20260102T170000Z\r\nDTEND:20260102T180000Z\r\n"
          "RRULE:FREQ=WEEKLY;UNTIL=20260630T000000Z\r\nEND:VEVENT\r\n"
          "BEGIN:VEVENT\r\nUID:friday\r\nRECURRENCE-ID:20260306T170000Z\r\nSUMMARY:Friday moved out\r\n"
          "DTSTART:20260313T170000Z\r\nDTEND:20260313T180000Z\r\nEND:VEVENT\r\n";

} // namespace

// A calendar of other years' series, larger than is parsed, with this week anywhere in it: every
// one of the week's meetings is shown, each once and at its own time, whatever the file's order;
// the series that cannot reach the week are not what fills the bound.
TEST_F(LocalCalendarStoreTest, ThisWeeksMeetingsAreShownWhereverTheyLieInALargeCalendarOfPastSeries)
{
    const QByteArray past = pastSeries();
    const qsizetype middle = past.indexOf("BEGIN:VEVENT\r\nUID:past-", past.size() / 2);
    const QStringList expected{"Counted 2026-03-02T12:00:00Z",           "Single 1 2026-03-02T10:00:00Z",
                               "Single 2 2026-03-03T10:00:00Z",          "Single 3 2026-03-04T10:00:00Z",
                               "Single 4 2026-03-05T10:00:00Z",          "Single 5 2026-03-06T10:00:00Z",
                               "Standup 2026-03-02T08:00:00Z",           "Thursday 2026-03-05T16:00:00Z",
                               "Thursday moved in 2026-03-06T16:00:00Z", "Until May 2026-03-03T14:00:00Z",
                               "Wednesday moved 2026-03-05T15:00:00Z"};
    const QList<std::pair<const char *, QByteArray>> orders{
            {"at the start", kThisWeek + past},
            {"in the middle", past.left(middle) + kThisWeek + past.mid(middle)},
            {"at the end", past + kThisWeek}};
    for (const auto &[where, text] : orders) {
        writeCalendar("work", calendarText(text));
        IcsCalendarStore store;
        QStringList shown;
        for (const LocalCalendarEvent &event : store.events(utc(3, 2, 0), utc(3, 9, 0)))
            shown << event.title.value_or(QString()) + " " + event.start.toUTC().toString(Qt::ISODate);
        shown.sort();
        EXPECT_EQ(shown, expected) << "this week " << where << ": " << shown.join(", ").toStdString();
    }
}

// A meeting in a zone the file defines after more than a MiB of other zones is read at its own
// time, in a window and by its identifier, before and after the file is next read.
TEST_F(LocalCalendarStoreTest, AnEventIsReadInTheZoneItNamesWhereverTheFileDefinesIt)
{
    QByteArray zones;
    for (int n = 0; zones.size() < IcsCalendarStore::maxZoneBytes + (64 << 10); ++n)
        zones += "BEGIN:VTIMEZONE\r\nTZID:Other/" + QByteArray::number(n)
                + "\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0100\r\n"
                  "END:STANDARD\r\nEND:VTIMEZONE\r\n";
    // A zone of the file's own name, which libical does not know: 09:00 there is 03:30 UTC.
    // Larger than each of the others, as a zone with its history is.
    const QByteArray india = "BEGIN:VTIMEZONE\r\nTZID:Office India\r\nX-NOTE:" + QByteArray(400, 'i')
            + "\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
              "TZOFFSETFROM:+0530\r\nTZOFFSETTO:+0530\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    const QByteArray meeting = "BEGIN:VEVENT\r\nUID:review\r\nSUMMARY:Review\r\n"
                               "DTSTART;TZID=\"Office India\":20260304T090000\r\n"
                               "DTEND;TZID=\"Office India\":20260304T100000\r\nEND:VEVENT\r\n";
    writeCalendar("work",
                  "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Murvane tests//EN\r\n" + zones + india + meeting
                          + "END:VCALENDAR\r\n");
    IcsCalendarStore store;
    const QDateTime expected = utc(3, 4, 3, 30);
    // Not read yet: the lookup finds the event and its zone in the file itself.
    const std::optional<LocalCalendarEvent> before = store.event("work:review");
    ASSERT_TRUE(before) << "the event is not found by its identifier";
    EXPECT_EQ(before->start, expected) << before->start.toString(Qt::ISODate).toStdString();
    const QList<LocalCalendarEvent> week = store.events(utc(3, 2, 0), utc(3, 9, 0));
    ASSERT_EQ(week.size(), 1);
    EXPECT_EQ(week.first().start, expected) << week.first().start.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(week.first().end, utc(3, 4, 4, 30));
    // Read: the lookup finds them where the read saw them.
    const std::optional<LocalCalendarEvent> after = store.event("work:review");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->start, expected) << after->start.toString(Qt::ISODate).toStdString();
}

namespace {

// A calendar that grows while it is read: its first bytes as the file had them when opened (its
// size), then ever more events, as far as `grownTo` bytes.
class GrowingCalendar : public QIODevice
{
public:
    GrowingCalendar(QByteArray opened, qint64 grownTo)
        : m_opened(std::move(opened))
        , m_grownTo(grownTo)
    {
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_opened.size(); }
    qint64 handedOut() const { return m_handedOut; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        qint64 given = 0;
        while (given < maxSize && pos() + given < m_grownTo) {
            const qint64 at = pos() + given;
            if (at < m_opened.size()) {
                const qint64 n = std::min(maxSize - given, m_opened.size() - at);
                std::memcpy(data + given, m_opened.constData() + at, n);
                given += n;
                continue;
            }
            static const QByteArray more = "BEGIN:VEVENT\r\nUID:later\r\nSUMMARY:Written later\r\n"
                                           "DTSTART:20260303T090000Z\r\nEND:VEVENT\r\n";
            const qint64 into = (at - m_opened.size()) % more.size();
            const qint64 n = std::min({maxSize - given, more.size() - into, m_grownTo - at});
            std::memcpy(data + given, more.constData() + into, n);
            given += n;
        }
        m_handedOut = std::max(m_handedOut, pos() + given);
        return given;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_opened;
    qint64 m_grownTo;
    qint64 m_handedOut = 0;
};

} // namespace

// A file that keeps growing while it is read is read as far as the size it had when opened; one
// that never ends (a device put in the calendar's place) gives nothing, and neither read nor
// lookup waits for its end.
TEST_F(LocalCalendarStoreTest, AFileIsReadAsFarAsItsSizeWhenOpened)
{
    const QByteArray opened = calendarText(kOthers).chopped(int(strlen("END:VCALENDAR\r\n")));
    GrowingCalendar growing(opened, 256 << 20);
    // Unbuffered: what the read asks for is what is counted.
    ASSERT_TRUE(growing.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    const QList<LocalCalendarEvent> events
            = IcsCalendarStore::parse(IcsCalendarStore::boundedText(growing, utc(3, 1, 0), utc(3, 31, 0)).text,
                                      "system", utc(3, 1, 0), utc(3, 31, 0));
    EXPECT_LE(growing.handedOut(), opened.size()) << "the read went on past the size the file had when opened";
    EXPECT_EQ(distinctTitles(events), "Holiday, Lunch");

    const QString folder = home.filePath("data/evolution/calendar/endless");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::link("/dev/zero", folder + "/calendar.ics"));
    IcsCalendarStore store;
    std::atomic<bool> done = false;
    QList<LocalCalendarEvent> read;
    std::optional<LocalCalendarEvent> found;
    std::thread reader([&] {
        read = store.events(utc(3, 1, 0), utc(3, 31, 0));
        found = store.event("endless:any");
        done = true;
    });
    const bool ended = test::waitUntil([&] { return done.load(); });
    if (!ended) {
        reader.detach(); // it never ends: the process ends with the failure
        FAIL() << "the read of a file that never ends did not end";
    }
    reader.join();
    EXPECT_TRUE(read.isEmpty());
    EXPECT_FALSE(found);
}

// An event of more lines than is reasonable (libical holds some 700 bytes a line: a million lines
// of 15 MB took 646 MiB) is left out whole and named in the log; the events around it are read.
TEST_F(LocalCalendarStoreTest, AnEventOfTooManyLinesIsLeftOutAndNamed)
{
    const CalendarWarnings warnings;
    QByteArray many = "BEGIN:VEVENT\r\nUID:many\r\nSUMMARY:Many\r\nDTSTART:20260304T150000Z\r\n";
    for (qint64 n = 0; n < IcsCalendarStore::maxEventLines; ++n)
        many += "X-A:1\r\n";
    many += "END:VEVENT\r\n";
    writeCalendar("system", calendarText(kOthers + many + kWeekly));
    IcsCalendarStore store;
    EXPECT_EQ(distinctTitles(store.events(utc(3, 1, 0), utc(4, 1, 0))),
              "Holiday, Lunch, Weekly sync, Weekly sync (moved)");
    const QString file = home.filePath("data/evolution/calendar/system/calendar.ics");
    EXPECT_TRUE(warnings.naming(file).contains("1 events of")
                && warnings.naming(file).contains(QString::number(IcsCalendarStore::maxEventLines) + " lines"))
            << warnings.naming(file).toStdString();
    EXPECT_FALSE(store.event("system:many"));
    ASSERT_TRUE(store.event("system:lunch"));
}

// A lookup in a file changed since it was last read finds the same event as one after the read:
// a series with its changed occurrence, a UID folded over two lines, one with an escaped comma, an
// event the file leaves open at its end, and none for a UID only mentioned in a description.
TEST_F(LocalCalendarStoreTest, ALookupInAChangedFileFindsWhatTheReadFinds)
{
    const QByteArray longUid = "040000008200E00074C5B7101A82E0080000000010D1B6C5E6A1DA01000000000000000010000000A7C4";
    const QByteArray folded = "BEGIN:VEVENT\r\nUID:" + longUid.left(70) + "\r\n " + longUid.mid(70)
            + "\r\nSUMMARY:Folded\r\nDTSTART:20260303T090000Z\r\nEND:VEVENT\r\n";
    const QByteArray comma = "BEGIN:VEVENT\r\nUID:a\\,b\r\nSUMMARY:Comma\r\nDTSTART:20260303T100000Z\r\nEND:VEVENT\r\n";
    const QByteArray mention = "BEGIN:VEVENT\r\nUID:talk\r\nSUMMARY:Talk\r\nDTSTART:20260303T110000Z\r\n"
                               "DESCRIPTION:about\r\nUID:ghost\r\nEND:VEVENT\r\n";
    const QByteArray open = "BEGIN:VEVENT\r\nUID:open\r\nSUMMARY:Left open\r\nDTSTART:20260303T120000Z\r\n";
    const QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Murvane tests//EN\r\n" + kBerlinZone + kWeekly
            + folded + comma + mention + kOthers + open;
    writeCalendar("work", text);
    IcsCalendarStore store;
    const QStringList identifiers{"work:weekly-1", "work:" + QString::fromLatin1(longUid),
                                  "work:a,b",      "work:talk",
                                  "work:lunch",    "work:open"};
    QList<std::optional<LocalCalendarEvent>> changed;
    for (const QString &identifier : identifiers)
        changed << store.event(identifier);
    EXPECT_FALSE(store.event("work:ghost"));
    (void)store.events(utc(3, 1, 0), utc(4, 1, 0));
    for (qsizetype i = 0; i < identifiers.size(); ++i) {
        const std::optional<LocalCalendarEvent> read = store.event(identifiers[i]);
        ASSERT_TRUE(read) << identifiers[i].toStdString();
        EXPECT_EQ(changed[i], read) << identifiers[i].toStdString();
    }
    EXPECT_EQ(store.event("work:weekly-1")->timeZone, "Europe/Berlin");
    EXPECT_EQ(store.event("work:weekly-1")->start, utc(3, 2, 8));
}
