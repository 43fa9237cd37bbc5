// The desktop's local calendars read from their iCalendar files: recurrences, exceptions, all-day
// days, time zones, answers, positions, and a change noticed on disk.
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvanePlatform/CalendarStore/LocalCalendarStore.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace murvane;

namespace {

const QByteArray kBerlinZone = "BEGIN:VTIMEZONE\r\n"
                               "TZID:/freeassociation.sourceforge.net/Europe/Berlin\r\n"
                               "X-LIC-LOCATION:Europe/Berlin\r\n"
                               "BEGIN:STANDARD\r\nTZNAME:CET\r\nDTSTART:19701025T030000\r\n"
                               "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"
                               "BEGIN:DAYLIGHT\r\nTZNAME:CEST\r\nDTSTART:19700329T020000\r\n"
                               "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\n"
                               "END:VTIMEZONE\r\n";

QByteArray calendarText(const QByteArray &events)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Murvane tests//EN\r\n" + kBerlinZone + events + "END:VCALENDAR\r\n";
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
