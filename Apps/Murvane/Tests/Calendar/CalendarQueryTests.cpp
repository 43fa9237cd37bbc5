// The calendar queries against a real loopback backend and real iCalendar files: the backend's
// events, the fall-back to the local calendars, what a failed sync keeps, refreshes during a pass,
// an overtaken pass, the sync's body, and a changed file refreshing within the throttle.
#include "Calendar/CalendarTestSupport.h"
#include "Murvane/Calendar/CalendarAPIService.h"
#include "Murvane/Calendar/CalendarQuery.h"
#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/Calendar/PrepNoteOutbox.h"
#include "Murvane/Permissions/CalendarAccess.h"

#include "MurvaneAPI/API.h"
#include "MurvaneOnboarding/WalkthroughManager.h"
#include "MurvaneOnboarding/WalkthroughStorage.h"
#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvanePlatform/CalendarStore/LocalCalendarStore.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/HttpServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::test;

namespace {

// The reply body is an object with the calendars in a "data" array, and an empty list still gives
// a valid answer. Encoding goes through CalendarRes, so the tests hold no JSON field names of
// their own for a calendar.
QByteArray calendarsAnswer(const QList<Authorized::CalendarRes> &calendars)
{
    QJsonArray list;
    for (const Authorized::CalendarRes &calendar : calendars)
        list.append(calendar.encode());
    return QJsonDocument(QJsonObject{{"data", list}}).toJson(QJsonDocument::Compact);
}

// Event ids are the calendar's id, a hyphen and the title: "work" with "Standup" gives
// "work-Standup". Tests that build a duplicate or record a prep note spell that form out by hand,
// so changing it here breaks them. An event lasts half an hour (1800 s).
Authorized::CalendarRes backendCalendar(const QString &id, const QString &platform,
                                        const QList<std::pair<QString, QDateTime>> &events)
{
    Authorized::CalendarRes calendar;
    calendar.id = id;
    calendar.name = id;
    calendar.platform = platform;
    calendar.color = QStringLiteral("#3465A4");
    calendar.isEnabled = true;
    for (const auto &[title, start] : events) {
        Authorized::CalendarRes::EventRes event;
        event.id = id + "-" + title;
        event.title = title;
        event.startTime = start;
        event.endTime = start.addSecs(1800);
        event.status = QStringLiteral("confirmed");
        calendar.events.append(event);
    }
    return calendar;
}

// A missing list and an empty one both come back as no titles. A test that has to tell "nothing
// published" from "no events" must look at the optional itself.
QStringList titles(const CalendarQuery::EventList &events)
{
    QStringList result;
    for (const HelperCalendarEvent &event : events.value_or(QList<HelperCalendarEvent>()))
        result << event.title;
    return result;
}

class CalendarQueryTest : public ::testing::Test
{
protected:
    // The old values are read in the initialiser list because the body overwrites both variables.
    CalendarQueryTest()
        : previousData(qgetenv("XDG_DATA_HOME"))
        , previousConfig(qgetenv("XDG_CONFIG_HOME"))
    {
        // This has to come before makeService() builds a store. The tests write their calendar and
        // account files under these same two folders, so the calendars of whoever runs the tests
        // stay out of the results.
        qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
        // The access source is static and outlives a test, so the fixture goes back to the default
        // whatever ran before it.
        CalendarAccess::resetSource();
        // The client finds the backend through this preference. The path ends in "/api/", which is
        // why the tests register their routes as "/api/account/calendar/sync" and the like.
        preferences.setValue(ApiSettings::prodBaseURLKey, server.url(QStringLiteral("/api/")).toString());
        UserCredentials credentials;
        credentials.user.name = QStringLiteral("Sam");
        credentials.user.email = QStringLiteral("sam@example.com");
        credentials.accessToken = {QStringLiteral("access"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)};
        credentials.refreshToken = {QStringLiteral("refresh"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)};
        client = std::make_shared<Authorized::Client>(credentials, nullptr);
    }
    ~CalendarQueryTest() override
    {
        // A variable that was not set before comes back as an empty one, which the XDG rules treat
        // the same way. This body runs before the members are destroyed, so the service and the
        // store still exist when the folders switch back.
        qputenv("XDG_DATA_HOME", previousData);
        qputenv("XDG_CONFIG_HOME", previousConfig);
    }

    // The service and its backend link, reading the local calendars only once connected.
    void makeService(bool signedIn = true, std::function<Authorized::Client *()> signedInApi = {})
    {
        // The old service goes first because it was given a plain pointer to the api object that
        // is replaced below. Until the new service is assigned, the callbacks here find a null
        // service.
        service.reset();
        store = std::make_shared<IcsCalendarStore>();
        CalendarAPIService::Environment environment;
        environment.api = [this, signedIn] { return signedIn ? client : nullptr; };
        environment.userEmail = [] { return std::optional<QString>(QStringLiteral("sam@example.com")); };
        // The link and the service need each other. The link is built first, and these three
        // callbacks look the service up when they are called, answering with nothing while there
        // is none.
        environment.localStore = [this] { return service ? service->readableLocalStore() : nullptr; };
        environment.enabledLocalCalendars = [this] { return service ? service->allEnabledCalendars() : QList<LocalCalendar>(); };
        environment.dismissedEventIds = [this] { return service ? service->dismissedEventIds() : QSet<QString>(); };
        api = std::make_unique<CalendarAPIService>(environment);
        // The store is shared with the service, while api is lent as a plain pointer and stays
        // owned by the fixture. signedInApi is separate from the link's own client, so a test can
        // sync as signed in and still hold the prep-note outbox back.
        service = std::make_unique<CalendarService>(CalendarService::Options{
                .localStore = store, .api = api.get(), .signedInApi = std::move(signedInApi)});
    }

    // Call this after makeService(), since it uses the service directly. The disconnected flag is
    // cleared before the reload so that the reload already counts the local calendars as
    // connected.
    void connectLocalCalendars()
    {
        service->setAppleCalendarDisconnected(false);
        service->reloadEnabledCalendars();
    }

    // The folder name "system" becomes the calendar's identifier, so the event "local-1" is known
    // as "system:local-1". The ASSERT lines return from this helper alone, and the calling test
    // carries on after a failure here.
    void writeLocalCalendar(const QByteArray &events)
    {
        const QString folder = home.filePath("data/evolution/calendar/system");
        ASSERT_TRUE(QDir().mkpath(folder));
        // The text is written under another name and moved into place when complete, so a store
        // watching the folder does not read half a file.
        QFile file(folder + "/calendar.ics.new");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + events + "END:VCALENDAR\r\n");
        file.close();
        // QFile::rename() refuses to replace an existing file, so the second write in a test would
        // fail without this removal.
        QFile::remove(folder + "/calendar.ics");
        ASSERT_TRUE(QFile::rename(folder + "/calendar.ics.new", folder + "/calendar.ics"));
    }

    // The UID doubles as the summary, which lets a test recognise an event by its title. Times are
    // written in UTC: 10:00 in a zone two hours ahead becomes T080000Z, with the end at T083000Z.
    // The extra text goes in as it is, so it must consist of whole lines ending in CRLF.
    static QByteArray localEvent(const QString &uid, const QDateTime &start, const QByteArray &extra = {})
    {
        const QString format = QStringLiteral("yyyyMMdd'T'HHmmss'Z'");
        return "BEGIN:VEVENT\r\nUID:" + uid.toUtf8() + "\r\nSUMMARY:" + uid.toUtf8() + "\r\nDTSTART:"
                + start.toUTC().toString(format).toUtf8() + "\r\nDTEND:"
                + start.toUTC().addSecs(1800).toString(format).toUtf8() + "\r\n" + extra + "END:VEVENT\r\n";
    }

    // Refreshes today's query and waits for its completion.
    QList<HelperCalendarEvent> refreshToday()
    {
        // The optional separates a refresh that completed with no events from one that has not
        // answered yet. A timeout fails the test through EXPECT and returns an empty list.
        std::optional<QList<HelperCalendarEvent>> answer;
        service->eventsOfToday().refresh([&](const QList<HelperCalendarEvent> &events) { answer = events; });
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }, 10000));
        return answer.value_or(QList<HelperCalendarEvent>());
    }

    // This counts requests by path since the start or the last clearRequests(), whatever reply
    // they got. A request the network stack sends again counts twice.
    int syncRequests() const
    {
        int count = 0;
        for (const HttpRequest &request : server.requests())
            count += request.path == QLatin1String("/api/account/calendar/sync") ? 1 : 0;
        return count;
    }

    // The order of these members matters, since they are destroyed in reverse. The service goes
    // before the api object it points to, and both go before the server, the preferences and the
    // clock. startOfToday reads the clock, so it has to stay below it.
    QTemporaryDir home;
    QByteArray previousData;
    QByteArray previousConfig;
    FakeClock clock{QDateTime::currentDateTimeUtc()};
    ScopedClock scopedClock{clock};
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences{preferences};
    HttpServer server;
    std::shared_ptr<Authorized::Client> client;
    std::shared_ptr<IcsCalendarStore> store;
    std::unique_ptr<CalendarAPIService> api;
    std::unique_ptr<CalendarService> service;
    // Today by the held clock: a second reading of the real one falls on the next day at midnight.
    const QDateTime startOfToday{QDateTime(clock.now().toLocalTime().date(), QTime(0, 0))};
};

} // namespace

// The first events the user has bring the tour that waits for them: an empty answer does not, the
// first one with an event marks it and asks the live tour to look at its triggers.
TEST_F(CalendarQueryTest, TheFirstEventsStartTheTourThatWaitsForThem)
{
    WalkthroughManager manager;
    WalkthroughManager::setCurrent(&manager);
    // The current manager is a plain pointer to a local object. The guard clears it before that
    // object is destroyed, also when an ASSERT leaves the test early.
    const auto noLongerCurrent = qScopeGuard([] { WalkthroughManager::setCurrent(nullptr); });
    // The single block has the calendar trigger and nothing else starts it here, so an active
    // manager means that the arrival of events was noticed.
    manager.configure(
            {WalkthroughBlock{WalkthroughBlockId::eventDetail,
                              {WalkthroughStep(QStringLiteral("calendar"), {QStringLiteral("Your calendar"), {}, {}})},
                              WalkthroughTrigger::afterCalendarEventsAvailable()}});
    const QDateTime noon = startOfToday.addSecs(12 * 3600);
    // The replies are handed out in order, one per request. The first has a calendar without
    // events, which shows that a calendar alone does not count as having events.
    server.on("POST", "/api/account/calendar/sync",
              QList<HttpReply>{
                      HttpReply::json(200, calendarsAnswer({backendCalendar("work", "google", {})})),
                      HttpReply::json(200, calendarsAnswer({backendCalendar("work", "google", {{"Standup", noon}})}))});
    makeService();

    EXPECT_TRUE(refreshToday().isEmpty());
    EXPECT_FALSE(WalkthroughStorage::hasCalendarEvents());
    EXPECT_FALSE(manager.isActive());

    EXPECT_EQ(titles(refreshToday()), QStringList{"Standup"});
    EXPECT_TRUE(WalkthroughStorage::hasCalendarEvents());
    ASSERT_TRUE(manager.isActive());
    EXPECT_EQ(manager.activeBlock()->id, WalkthroughBlockId::eventDetail);
}

// The four calendars hold five events. One Standup is merged away, Dentist is dropped and Tomorrow
// lies outside the window, which leaves two.
TEST_F(CalendarQueryTest, TheBackendsVisibleCalendarsArePublishedInTheirOrderWithDuplicatesMerged)
{
    const QDateTime noon = startOfToday.addSecs(12 * 3600);
    Authorized::CalendarRes work = backendCalendar("work", "google", {{"Standup", noon}, {"Review", noon.addSecs(3600)}});
    // The link is set on this copy and the note on the other one, so finding both on a single
    // event shows that the merge keeps the first copy and fills in what it lacks.
    work.events[0].joinMeetingLink = QUrl(QStringLiteral("https://zoom.us/j/1"));
    // The same meeting through a second calendar: merged into the first, which gains its prep note.
    Authorized::CalendarRes team = backendCalendar("team", "microsoft_outlook", {{"Standup", noon}});
    // Without this the copy would be "team-Standup". Now the two share id, title and start.
    team.events[0].id = QStringLiteral("work-Standup");
    team.events[0].prepNote = QStringLiteral("bring the numbers");
    // An Apple calendar the user has not enabled here while local calendars can be read: dropped.
    const Authorized::CalendarRes home = backendCalendar("home", "apple", {{"Dentist", noon}});
    // Tomorrow is outside today's window.
    const Authorized::CalendarRes later = backendCalendar("later", "google", {{"Tomorrow", noon.addDays(1)}});
    server.on("POST", "/api/account/calendar/sync", HttpReply::json(200, calendarsAnswer({work, team, home, later})));
    // The local variable "home" hides the fixture's folder in this test, but this helper still
    // writes to the fixture's. The event "local-1" should appear in the request body and not in
    // the published list.
    writeLocalCalendar(localEvent("local-1", noon));
    makeService();
    connectLocalCalendars();

    const QList<HelperCalendarEvent> events = refreshToday();
    EXPECT_EQ(titles(events), (QStringList{"Standup", "Review"}));
    EXPECT_EQ(titles(service->eventsOfToday().value()), (QStringList{"Standup", "Review"}));
    EXPECT_EQ(events.at(0).prepNote, QStringLiteral("bring the numbers"));
    EXPECT_EQ(events.at(0).url, QUrl(QStringLiteral("https://zoom.us/j/1")));

    // The local events went up with the sync, and the backend's answer was used alone.
    ASSERT_EQ(syncRequests(), 1);
    const QJsonObject body = QJsonDocument::fromJson(server.requests().last().body).object();
    const QJsonArray sent = body.value("appleEvents").toArray();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0).toObject().value("id").toString(), "system:local-1");
    EXPECT_EQ(sent.at(0).toObject().value("calendarId").toString(), "system");
    // With no refresh armed the field is left out altogether, not sent as false.
    EXPECT_FALSE(body.contains("forceRefresh"));

    // With merging off both copies stay.
    preferences.setValue(QStringLiteral("calendar_calendarMergeDuplicates"), false);
    EXPECT_EQ(titles(refreshToday()), (QStringList{"Standup", "Review", "Standup"}));
}

// Each pass hands its events to the prep-note outbox while someone is signed in: a note the event
// already carries (white space aside) leaves the outbox, a differing one is sent again, and a note of
// an event outside the pass stays for a later one.
TEST_F(CalendarQueryTest, APassSendsThePrepNotesWrittenOfflineForItsEvents)
{
    // The outbox is kept per user, so a user has to be in place before the notes are recorded
    // below.
    PrepNoteOutbox::ScopedUserProvider user([] { return std::optional<QString>(QStringLiteral("user-1")); });
    const QDateTime noon = startOfToday.addSecs(12 * 3600);
    Authorized::CalendarRes work = backendCalendar("work", "google", {{"Standup", noon}, {"Review", noon.addSecs(3600)}});
    // These two cover both outcomes. "old agenda" differs from the recorded note and leads to a
    // PUT, while the Review note equals its record once white space is trimmed and is dropped
    // without one.
    work.events[0].prepNote = QStringLiteral("old agenda");
    work.events[1].prepNote = QStringLiteral("bring the numbers");
    server.on("POST", "/api/account/calendar/sync", HttpReply::json(200, calendarsAnswer({work})));
    server.on("PUT", "/api/account/calendar/notes", HttpReply::json(200, R"({"data":true})"));
    PrepNoteOutbox::record(QStringLiteral("work-Standup"), QStringLiteral("- new agenda"));
    PrepNoteOutbox::record(QStringLiteral("work-Review"), QStringLiteral("  bring the numbers\n"));
    PrepNoteOutbox::record(QStringLiteral("elsewhere"), QStringLiteral("kept"));

    // Signed out: the pass leaves the outbox alone.
    makeService(true, [] { return nullptr; });
    refreshToday();
    const auto puts = [this] {
        QList<QJsonObject> bodies;
        for (const HttpRequest &request : server.requests()) {
            if (request.method == "PUT" && request.path == QLatin1String("/api/account/calendar/notes"))
                bodies << QJsonDocument::fromJson(request.body).object();
        }
        return bodies;
    };
    EXPECT_TRUE(puts().isEmpty());
    EXPECT_EQ(PrepNoteOutbox::load(QStringLiteral("user-1")).size(), 3);

    // The recorded notes outlive the first service, and the new one finds them on its first pass.
    makeService(true, [this] { return client.get(); });
    refreshToday();
    // The PUT is not part of what refreshToday() waits for, so it needs a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return puts().size() == 1; }));
    EXPECT_TRUE(QJsonDocument(puts().first()).toJson().contains("- new agenda")) << QJsonDocument(puts().first()).toJson().toStdString();
    // This reads the outbox as soon as the PUT has reached the server. At that point the Standup
    // note is still held, and the unrelated one has not been touched.
    const PrepNoteOutbox::Outbox left = PrepNoteOutbox::load(QStringLiteral("user-1"));
    EXPECT_FALSE(left.contains(QStringLiteral("work-Review")));
    EXPECT_EQ(left.value(QStringLiteral("elsewhere")), QStringLiteral("kept"));
    EXPECT_TRUE(left.contains(QStringLiteral("work-Standup")));
}

TEST_F(CalendarQueryTest, AFailedSyncKeepsThePublishedEventsAndSignedOutHasNone)
{
    const QDateTime noon = startOfToday.addSecs(12 * 3600);
    server.on("POST", "/api/account/calendar/sync",
              QList<HttpReply>{HttpReply::json(200, calendarsAnswer({backendCalendar("work", "google", {{"Standup", noon}})})),
                               HttpReply::json(500, R"({"message":"boom"})"), HttpReply::closeWithoutAnswer(),
                               HttpReply::json(200, "{not json")});
    makeService();
    EXPECT_EQ(titles(refreshToday()), QStringList{"Standup"});
    int changes = 0;
    // The observer joins after the first pass, so that publication is not counted. The three
    // failed passes must then cause no change notice at all, not even one for an equal list.
    const AnyCancellable token = service->eventsOfToday().observe(
            ObserverNotification::change, [&](const CalendarQuery::EventList &, const CalendarQuery::EventList &) { ++changes; });
    // A server error, a dropped connection and a broken answer: offline, the events stay.
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_EQ(titles(refreshToday()), QStringList{"Standup"}) << attempt;
        EXPECT_EQ(titles(service->eventsOfToday().value()), QStringList{"Standup"}) << attempt;
    }
    // (The network stack may send a request again once after a dropped connection.)
    EXPECT_GE(syncRequests(), 4);
    EXPECT_EQ(changes, 0);

    // Signed out ("No API"): nothing is asked and there are no events.
    const int asked = syncRequests();
    makeService(false);
    EXPECT_TRUE(refreshToday().isEmpty());
    // The published value is a present but empty list. Signed out counts as an answer, unlike a
    // failed sync, which leaves the earlier list in place.
    EXPECT_EQ(service->eventsOfToday().value(), std::optional(QList<HelperCalendarEvent>()));
    EXPECT_EQ(syncRequests(), asked);
}

// The backend answers 503 throughout, so what appears comes from the file. The declined event
// spells the user's address with capitals and must still be recognised as the user's own reply.
TEST_F(CalendarQueryTest, WithoutTheBackendTheConnectedLocalCalendarsAnswerDeclinesLeftOut)
{
    const QDateTime ten = startOfToday.addSecs(10 * 3600);
    writeLocalCalendar(localEvent("planning", ten, "ATTENDEE;PARTSTAT=ACCEPTED:mailto:sam@example.com\r\n")
                       + localEvent("declined", ten, "ATTENDEE;PARTSTAT=DECLINED:mailto:SAM@example.com\r\n")
                       + localEvent("organised", ten.addSecs(3600),
                                    "ORGANIZER:mailto:sam@example.com\r\nGEO:48.85;2.35\r\n"));
    server.on("POST", "/api/account/calendar/sync", HttpReply::json(503, "{}"));
    makeService();
    // Disconnected (the default): no local read.
    EXPECT_TRUE(refreshToday().isEmpty());

    connectLocalCalendars();
    const QList<HelperCalendarEvent> events = refreshToday();
    EXPECT_EQ(titles(events), (QStringList{"planning", "organised"}));
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events.at(0).rsvp, EventRSVP::accepted);
    // The identifier joins the calendar's and the event's UID, while the recurring one is the bare
    // UID.
    EXPECT_EQ(events.at(0).eventIdentifier, "system:planning");
    EXPECT_EQ(events.at(0).recurringEventIdentifier, "planning");
    EXPECT_FALSE(events.at(0).calendarURL.has_value()) << "no calendar application opens an event by link here";
    // GEO separates latitude and longitude with a semicolon and the map link with a comma:
    // 48.85;2.35 becomes ll=48.85,2.35.
    EXPECT_EQ(events.at(1).mapsURL, QUrl(QStringLiteral("https://maps.apple.com/?ll=48.85,2.35")));

    // Without calendar access the local calendars are not read either.
    CalendarAccess::setSource({[] { return CalendarAuthorizationStatus::denied; }, {}});
    service->reloadEnabledCalendars();
    EXPECT_EQ(titles(refreshToday()), (QStringList{"planning", "organised"})) << "the last list is kept offline";
    CalendarAccess::resetSource();
}

// A local calendar of an online account carries the account's address on its events, and their
// Google Meet links open signed in as that account.
TEST_F(CalendarQueryTest, ALocalEventCarriesItsAccountsAddressIntoItsMeetLink)
{
    const QDateTime ten = startOfToday.addSecs(10 * 3600);
    writeLocalCalendar(localEvent("standup", ten, "DESCRIPTION:Join https://meet.google.com/abc-defg-hij\r\n"));
    // The address is found in two steps: "system.source" is matched to the calendar by its name,
    // its Parent names "google-account", and that file's Collection section holds the Identity.
    // All three files are written before the service is built.
    const QString sources = home.filePath("config/evolution/sources");
    ASSERT_TRUE(QDir().mkpath(sources));
    QFile own(sources + "/system.source");
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("[Data Source]\nDisplayName=Work\nParent=google-account\n");
    own.close();
    QFile account(sources + "/google-account.source");
    ASSERT_TRUE(account.open(QIODevice::WriteOnly));
    account.write("[Data Source]\nDisplayName=Google\n[Collection]\nIdentity=ana@work.example\n");
    account.close();
    server.on("POST", "/api/account/calendar/sync", HttpReply::json(503, "{}"));
    makeService();
    connectLocalCalendars();

    const QList<HelperCalendarEvent> events = refreshToday();
    ASSERT_EQ(events.size(), 1) << "the local calendar answers while the backend cannot";
    EXPECT_EQ(events.first().accountEmailAddress, QStringLiteral("ana@work.example"));
    // The conference data is worked out on a returned copy, so the event from the list stays as it
    // was.
    const HelperCalendarEvent resolved = events.first().withConferenceData();
    ASSERT_EQ(resolved.conferenceData.size(), 1);
    EXPECT_EQ(resolved.conferenceData.first().joinURL(),
              QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij?authuser=ana@work.example")))
            << "the Meet link opens as the calendar's account";
}

TEST_F(CalendarQueryTest, ARefreshDuringAPassGetsTheFollowUpsListAndAnOvertakenPassNeverPublishes)
{
    const QDateTime noon = startOfToday.addSecs(12 * 3600);
    // The delay keeps the first pass running while the next two callers arrive. The second reply
    // is meant for the follow-up pass.
    server.on("POST", "/api/account/calendar/sync",
              QList<HttpReply>{HttpReply::json(200, calendarsAnswer({backendCalendar("w", "google", {{"First", noon}})})).withDelay(300),
                               HttpReply::json(200, calendarsAnswer({backendCalendar("w", "google", {{"Second", noon}})}))});
    makeService();
    // This one is a list because the first caller's callback runs twice, once for its own pass and
    // once for the follow-up.
    QList<QStringList> firstAnswers;
    std::optional<QStringList> waitingAnswer;
    service->eventsOfToday().refresh([&](const QList<HelperCalendarEvent> &events) { firstAnswers << titles(events); });
    service->eventsOfToday().refresh([&](const QList<HelperCalendarEvent> &events) { waitingAnswer = titles(events); });
    // A third caller with nothing to check makes the request count meaningful: two waiting callers
    // must share one follow-up, giving two requests in total and not three.
    service->eventsOfToday().refresh([&](const QList<HelperCalendarEvent> &) {});
    EXPECT_FALSE(waitingAnswer.has_value()) << "no empty list at once";
    ASSERT_TRUE(waitUntil([&] { return waitingAnswer.has_value(); }, 10000));
    EXPECT_EQ(*waitingAnswer, QStringList{"Second"});
    // The first caller hears of both passes; one follow-up pass for both waiting callers.
    EXPECT_EQ(firstAnswers, (QList<QStringList>{{"First"}, {"Second"}}));
    EXPECT_EQ(syncRequests(), 2);

    // A cancel lets a second pass start beside a slow one: the slow, older one finishes last and
    // must not publish over the newer list.
    server.clearRequests();
    server.on("POST", "/api/account/calendar/sync",
              QList<HttpReply>{HttpReply::json(200, calendarsAnswer({backendCalendar("w", "google", {{"Old", noon}})})).withDelay(600),
                               HttpReply::json(200, calendarsAnswer({backendCalendar("w", "google", {{"New", noon}})}))});
    std::optional<QStringList> oldAnswer;
    std::optional<QStringList> newAnswer;
    service->eventsOfToday().refresh([&](const QList<HelperCalendarEvent> &events) { oldAnswer = titles(events); });
    // The slow request must have reached the server before the cancel. Otherwise the second pass
    // could take the "Old" reply and the test would check the wrong order.
    ASSERT_TRUE(waitUntil([&] { return syncRequests() == 1; }, 10000));
    // The cancel frees the query for another pass but does not silence the first caller, who is
    // still answered below.
    service->eventsOfToday().cancel();
    service->eventsOfToday().refresh([&](const QList<HelperCalendarEvent> &events) { newAnswer = titles(events); });
    // Waiting for both answers matters: "New" arrives first, and the 600 ms reply then gets its
    // chance to overwrite it before the checks run.
    ASSERT_TRUE(waitUntil([&] { return oldAnswer && newAnswer; }, 10000));
    EXPECT_EQ(*newAnswer, QStringList{"New"});
    EXPECT_EQ(*oldAnswer, QStringList{"New"}) << "the overtaken pass answers with what is published";
    EXPECT_EQ(titles(service->eventsOfToday().value()), QStringList{"New"});
}

TEST_F(CalendarQueryTest, AnUnobservedQueryDropsItsEvents)
{
    server.on("POST", "/api/account/calendar/sync",
              HttpReply::json(200, calendarsAnswer({backendCalendar("w", "google", {{"A", startOfToday.addSecs(3600)}})})));
    makeService();
    {
        // The observation lasts as long as this token, which ends with the inner block. Until then
        // the published list must be there; afterwards the query lets go of it, which may take a
        // moment and is therefore waited for.
        const AnyCancellable token = service->eventsOfToday().observe(
                ObserverNotification::change, [](const CalendarQuery::EventList &, const CalendarQuery::EventList &) {});
        refreshToday();
        EXPECT_TRUE(service->eventsOfToday().value().has_value());
    }
    ASSERT_TRUE(waitUntil([&] { return !service->eventsOfToday().value().has_value(); }, 5000));
}

TEST_F(CalendarQueryTest, AChangedCalendarFileRefreshesWithinTheThrottle)
{
    // The scheduler works on the fixture's clock, so the test decides when the throttle's time
    // passes. The file notices still arrive in real time, hence the mix of waits and advances
    // below.
    ManualScheduler scheduler(&clock);
    ScopedScheduler scopedScheduler(scheduler);
    // A failing backend makes each list come from the file, so the number of titles tells which
    // version of the file was read last.
    server.on("POST", "/api/account/calendar/sync", HttpReply::json(500, "{}"));
    const QDateTime ten = startOfToday.addSecs(10 * 3600);
    writeLocalCalendar(localEvent("one", ten));
    makeService();
    connectLocalCalendars();
    EXPECT_EQ(titles(refreshToday()), QStringList{"one"});
    QSignalSpy changed(store.get(), &LocalCalendarStore::changed);

    // The first change after a quiet while refreshes at once.
    writeLocalCalendar(localEvent("one", ten) + localEvent("two", ten.addSecs(600)));
    ASSERT_TRUE(waitUntil([&] { return !changed.isEmpty(); }, 5000));
    spinFor(200); // the folder's and the file's notices of one write
    // Running what is due without moving the time shows that the first change needs no delay.
    scheduler.runPending();
    ASSERT_TRUE(waitUntil([&] { return titles(service->eventsOfToday().value()).size() == 2; }, 10000));

    // A second change within 3 s waits for the rest of the 3 s.
    changed.clear();
    writeLocalCalendar(localEvent("one", ten) + localEvent("two", ten.addSecs(600)) + localEvent("three", ten.addSecs(1200)));
    ASSERT_TRUE(waitUntil([&] { return !changed.isEmpty(); }, 5000));
    spinFor(200);
    // One of the three seconds has passed, so the refresh is not due yet. The short spin after it
    // gives a refresh that came too early the time to show up in the check.
    scheduler.advance(1.0);
    spinFor(100);
    EXPECT_EQ(titles(service->eventsOfToday().value()).size(), 2);
    // With the 1 s above this makes 3 s since the first refresh, and the waiting one becomes due.
    scheduler.advance(2.0);
    ASSERT_TRUE(waitUntil([&] { return titles(service->eventsOfToday().value()).size() == 3; }, 10000));
    // The change armed a forced refresh of the backend, consumed by the sync it caused.
    int forced = 0;
    // The sum runs over the requests of the whole test. The second change comes within 120 s of
    // the first and so arms nothing new, which leaves one forced request.
    for (const HttpRequest &request : server.requests())
        forced += QJsonDocument::fromJson(request.body).object().value("forceRefresh").toBool() ? 1 : 0;
    EXPECT_EQ(forced, 1) << "armed at most once in 120 s";
}

TEST(CalendarSyncBody, TheEarliestFiftyTheirNotesCutAndDismissalsMarked)
{
    const LocalCalendar calendar{"system", "Personal", "local-stub", "On This Computer", "#3465a4"};
    const QDateTime start(QDate(2026, 3, 4), QTime(8, 0), Qt::UTC);
    QList<LocalCalendarEvent> events;
    // The list is built backwards, latest event first, so the function has to sort it. Index i
    // holds event e(79 - i): index 79 is e0 and index 75 is e4. Starts are ten minutes apart.
    for (int i = 79; i >= 0; --i) {
        LocalCalendarEvent event;
        event.identifier = QStringLiteral("system:e%1").arg(i);
        event.externalIdentifier = QStringLiteral("e%1").arg(i);
        event.calendarIdentifier = QStringLiteral("system");
        event.title = QStringLiteral("Event %1").arg(i);
        event.start = start.addSecs(i * 600);
        event.end = event.start.addSecs(600);
        events.append(event);
    }
    // The limit is 2,000 characters. A note of exactly that length passes unchanged, one of 2,001
    // is cut to 2,000 with an ellipsis added, and a null note is left out.
    events[79].notes = QString(2000, QLatin1Char('a')); // e0
    events[78].notes = QString(2001, QLatin1Char('b')); // e1
    events[77].notes = QString();                         // e2
    // A 2,001st character that is one emoji of two UTF-16 units is cut whole.
    events[76].notes = QString(1999, QLatin1Char('c')) + QStringLiteral("d\U0001F600"); // e3
    LocalCalendarEvent orphan = events[75];
    orphan.calendarIdentifier = QStringLiteral("gone");
    events[75] = orphan; // e4: its calendar is not among those sent
    const QList<Authorized::SyncEventsReq::AppleEvent> sent
            = LocalCalendarEvents::syncEvents(events, {calendar}, {QStringLiteral("system:e5")});
    // The fifty earliest are e0 to e49, and e4 then falls out because its calendar is missing. Its
    // place is not given to e50, so 49 remain and e49 is the last.
    ASSERT_EQ(sent.size(), 49);
    EXPECT_EQ(sent.first().id, "system:e0");
    EXPECT_EQ(sent.last().id, "system:e49");
    EXPECT_EQ(sent.at(0).notes->size(), 2000);
    EXPECT_EQ(*sent.at(1).notes, QString(2000, QLatin1Char('b')) + QChar(0x2026));
    EXPECT_FALSE(sent.at(2).notes.has_value());
    EXPECT_EQ(*sent.at(3).notes, QString(1999, QLatin1Char('c')) + QStringLiteral("d") + QChar(0x2026));
    // With e4 gone, e5 moves up to index 4. It was named by its full identifier in the dismissed
    // set, and for the others the mark is absent instead of false.
    EXPECT_EQ(sent.at(4).id, "system:e5");
    EXPECT_EQ(sent.at(4).isDismissed, std::optional(true));
    EXPECT_FALSE(sent.at(5).isDismissed.has_value());
    // The calendar was given with a lower-case colour and goes out in upper case.
    EXPECT_EQ(sent.at(0).calendarColor, QStringLiteral("#3465A4"));
    EXPECT_EQ(sent.at(0).recurringId, QStringLiteral("e0"));
    EXPECT_FALSE(sent.at(0).timezone.isEmpty());
}

// A sign-out while the sync reads the local events: the earlier session's sync is not sent with
// its token, and it ends as a signed-out one (no events to keep).
TEST_F(CalendarQueryTest, ASignOutDuringTheSyncSendsNothing)
{
    server.on("POST", "/api/account/calendar/sync",
              HttpReply::json(200, calendarsAnswer({backendCalendar("work", "google", {{"Standup", startOfToday}})})));
    // The link's callback reads this variable by reference, so setting it to null signs the
    // session out between two steps of one sync. The fixture's own pointer keeps the client alive
    // for signing in again.
    std::shared_ptr<Authorized::Client> current = client;
    CalendarAPIService::Environment environment;
    environment.api = [&current] { return current; };
    CalendarAPIService api(environment);
    std::optional<Result<QList<HelperCalendarEvent>>> outcome;
    // The call returns before the sync has ended, which leaves room for the sign-out on the next
    // statement. The client has to be looked at again before the request is sent.
    api.syncEvents({.startDate = startOfToday},
                   [&outcome](Result<QList<HelperCalendarEvent>> result) { outcome = std::move(result); });
    current = nullptr; // signed out before the hand-over comes back to the main thread
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); })) << "the sync never ended";
    ASSERT_FALSE(*outcome) << "a sync of a session that has ended gave events";
    EXPECT_EQ(outcome->error().failureReason().plainText(), CalendarAPIService::noApiMessage);
    // One more turn of the event loop lets a request that was already queued go out, so the count
    // of zero below means something.
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requestCount(), 0) << "the signed-out session's token went to the backend";

    // Still signed in: the same sync goes out and brings the backend's events.
    current = client;
    // Without the reset the next wait would be satisfied at once by the earlier failure.
    outcome.reset();
    api.syncEvents({.startDate = startOfToday},
                   [&outcome](Result<QList<HelperCalendarEvent>> result) { outcome = std::move(result); });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); })) << "the sync never ended";
    ASSERT_TRUE(*outcome);
    EXPECT_EQ(titles(outcome->value()), QStringList{"Standup"});
    EXPECT_EQ(server.requestCount(), 1);
}

TEST(CalendarForceRefresh, ArmedAtMostOncePerInterval)
{
    FakeClock clock(QDateTime(QDate(2026, 3, 4), QTime(8, 0), Qt::UTC));
    ScopedClock scoped(clock);
    // The environment has no callbacks at all, so the link has to treat a missing client callback
    // like a signed-out session.
    CalendarAPIService api(CalendarAPIService::Environment{});
    api.armForceRefresh(120);
    EXPECT_TRUE(api.isForceRefreshPending());
    // The optional tells a callback that did not run from one that ran with another outcome. There
    // is no wait before the check, so this failure must be reported before syncEvents() returns.
    std::optional<bool> failedWithoutApi;
    // A sync without a signed-in client consumes nothing and fails with "No API".
    api.syncEvents({}, [&](Result<QList<HelperCalendarEvent>> result) {
        failedWithoutApi = !result && result.error().failureReason().plainText() == "No API";
    });
    EXPECT_EQ(failedWithoutApi, std::optional(true));
    // The armed refresh stays for a later sync that can be sent.
    EXPECT_TRUE(api.isForceRefreshPending());
}
