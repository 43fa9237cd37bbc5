// The event detail against the loopback backend: a recordings reply for an occurrence no longer
// shown is dropped, the prep note's save and its one retry after a calendar refresh, and template
// links that send only the event ids, the chosen template first.
#include "Calendar/CalendarTestSupport.h"
#include "Library/LibraryTestSupport.h"
#include "Murvane/Calendar/CalendarScheduleViewModel.h"
#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/Calendar/EventDetailViewModel.h"
#include "Murvane/Calendar/PrepNoteOutbox.h"
#include "Murvane/Library/TemplatesViewModel.h"

#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/LogCapture.h"
#include "Support/WindowTestFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>

namespace murvane::test {

namespace event_detail_tests {

// Runs the event detail model with a real client against a local HTTP server, while the calendar
// events come from a source in memory. The fixture loads two running events into a schedule, and
// `environment()` ties the model to that schedule, the client and a calendar refresh that is only
// counted. Tests set the server's replies first, then act on the model and wait for its signals or
// for requests to arrive. What was sent is read back from the server's request list, so order and
// bodies are checked as the backend would see them. Notes kept by the outbox outlive a model,
// which is why tests that leave one behind remove it at the end.
QJsonObject recordingJson(const QString &id, const QDateTime &time)
{
    return previewJson(id, time, 1, id);
}

// The id doubles as the name. `eventIds` holds the links: a template belongs to an event when the
// event's id or, as for "b", the id of its series is in it.
QJsonObject templateJson(const QString &id, const QStringList &eventIds)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), id},
            {QStringLiteral("time"), QStringLiteral("2025-03-01T09:00:00Z")},
            {QStringLiteral("tags"), QJsonArray()},
            {QStringLiteral("context"), QStringLiteral("Keep the decisions")},
            {QStringLiteral("kind"), QStringLiteral("default")},
            {QStringLiteral("eventIds"), QJsonArray::fromStringList(eventIds)}};
}

// The PUT requests in the order they arrived. Loading templates and recordings sends GETs to the
// same server, so positions in the full list would not tell which save came first.
QList<HttpRequest> puts(const HttpServer &server)
{
    QList<HttpRequest> result;
    for (const HttpRequest &request : server.requests())
        if (request.method == "PUT")
            result.append(request);
    return result;
}

} // namespace event_detail_tests

using namespace event_detail_tests;
using CalendarScreens::EventDetailViewModel;

// `environment()` hands out pointers to members and callbacks that capture the fixture, so models
// are built inside the test body and end before it.
class EventDetailViewModelTest : public LibraryBackendTest
{
protected:
    EventDetailViewModelTest()
    {
        const QDateTime now = clock.now();
        // Both events have begun and are still running: "a" from 20 minutes ago until 40 minutes
        // from now, "b" from 10 minutes ago until 50 minutes from now. A future event would not
        // ask for recordings at all.
        a = calendarTestEvent(QStringLiteral("a"), now.addSecs(-1200), 60);
        b = calendarTestEvent(QStringLiteral("b"), now.addSecs(-600), 60);
        // Only "b" belongs to a series, so its recordings request and its template links carry
        // "series".
        b.recurringEventIdentifier = QStringLiteral("series");
        source.all = {a, b};
        scheduleModel = std::make_unique<CalendarScheduleViewModel>(&service);
        // The schedule may get its events after its constructor has returned, and tests look them
        // up by identifier straight away. `EXPECT` is used because the fatal `ASSERT` macros
        // return from the function, which a constructor does not allow.
        EXPECT_TRUE(waitUntil([&] { return schedule().events().size() == 2; }, 5000));
        // The prep-note saves counted in this process so far belong to tests before this one.
        PrepNoteOutbox::userSignedOut();
    }

    EventDetailViewModel::Environment environment()
    {
        EventDetailViewModel::Environment env;
        env.schedule = scheduleModel.get();
        // The empty deleter lets the model share a client the fixture owns: letting go of the last
        // pointer must not delete it.
        env.api = std::shared_ptr<Authorized::Client>(&client, [](Authorized::Client *) {});
        env.userId = QStringLiteral("user-1");
        env.isRecurring = [](const HelperCalendarEvent &, const std::function<void(bool)> &answer) { answer(false); };
        // Runs the work at once, as if the refresh were already done, so a retry follows without
        // waiting for a calendar.
        env.refreshCalendarThen = [this](std::function<void()> work) {
            ++refreshes;
            work();
        };
        return env;
    }

    // Source, service and schedule each rely on the one before, and this order also makes them go
    // away in reverse, the schedule first.
    FakeCalendarSource source;
    CalendarService service{CalendarService::Options{.api = &source}};
    std::unique_ptr<CalendarScheduleViewModel> scheduleModel;
    CalendarScheduleViewModel &schedule() { return *scheduleModel; }
    HelperCalendarEvent a;
    HelperCalendarEvent b;
    int refreshes = 0;
};

TEST_F(EventDetailViewModelTest, ASlowReplyForAnotherOccurrenceIsNeverShown)
{
    server.on("GET", "/api/recording/for-event", [this](const HttpRequest &request) {
        // The reply's recording is named after the event asked for, "a-rec" or "b-rec", so a
        // mix-up shows in the id.
        const QString id = request.query.queryItemValue(QStringLiteral("eventId"));
        const QJsonArray list{recordingJson(id + QStringLiteral("-rec"), clock.now().addSecs(-300))};
        HttpReply reply = HttpReply::json(200, QJsonDocument(QJsonObject{{QStringLiteral("data"), list}}).toJson());
        // The first occurrence's answer comes late, after the second was opened.
        if (id == u"a")
            reply.withDelay(400);
        return reply;
    });
    EventDetailViewModel model(environment());
    // Collects what is shown at every change, so that a recording of "a" that appears for a moment
    // and is replaced again is caught too.
    QStringList everShown;
    QObject::connect(&model, &EventDetailViewModel::changed, [&] {
        if (model.eventRecordings())
            for (const auto &recording : *model.eventRecordings())
                everShown << recording.id;
    });
    model.setEventIdentifier(a.occurrenceIdentifier());
    // The request for "a" has to be on its way before the event changes; otherwise there might be
    // no late answer to drop.
    ASSERT_TRUE(server.waitForRequests(1));
    model.setEventIdentifier(b.occurrenceIdentifier());
    // Unset recordings mean no answer yet, an empty list means there are none; both have to be
    // ruled out before `first()`.
    ASSERT_TRUE(waitUntil([&] { return model.eventRecordings() && !model.eventRecordings()->isEmpty(); }, 5000));
    EXPECT_EQ(model.eventRecordings()->first().id, QStringLiteral("b-rec"));
    // Request 0 was for "a", so request 1 is the one for "b".
    EXPECT_EQ(server.requests().at(1).query.queryItemValue(QStringLiteral("recurringEventId")), QStringLiteral("series"));
    EXPECT_EQ(server.requests().at(1).query.queryItemValue(QStringLiteral("limit")), QStringLiteral("200"));
    // The late answer for "a" arrives and is dropped.
    spinFor(700);
    // The 700 ms spent waiting outlast the 400 ms delay of the reply for "a", so it has had time
    // to arrive by now.
    EXPECT_EQ(model.eventRecordings()->size(), 1);
    EXPECT_EQ(model.eventRecordings()->first().id, QStringLiteral("b-rec"));
    EXPECT_FALSE(everShown.contains(QStringLiteral("a-rec")));

    // A future event asks for nothing; a failed request empties the section.
    server.clearRequests();
    HelperCalendarEvent future = calendarTestEvent(QStringLiteral("future"), clock.now().addSecs(3600));
    // Hands the events straight to the schedule, without going through the service.
    schedule().receive({a, b, future});
    model.setEventIdentifier(future.occurrenceIdentifier());
    // The list is set at once, though empty: with nothing to wait for, the section must not stay
    // in its loading state.
    ASSERT_TRUE(model.eventRecordings());
    EXPECT_TRUE(model.eventRecordings()->isEmpty());
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(EventDetailViewModelTest, PrepNoteSavesWithTheOutboxAndOneRetryAfterARefresh)
{
    struct Case
    {
        const char *name;
        // Used in order, and the last one serves any further request: "unknown twice" lists a
        // single reply but expects two PUTs.
        QList<HttpReply> replies;
        int expectedPuts;
        int expectedRefreshes;
        bool expectedStored;
        // The one error record the save leaves, if any.
        const char *logged;
    };
    // A 200 with `data` false says the event is not known yet and leads to one refresh and one
    // more attempt. A 500 is final at once: one PUT, no refresh.
    const QList<Case> cases{
            {"stored", {HttpReply::json(200, R"({"data":true})")}, 1, 0, true, nullptr},
            {"unknown, then stored after a refresh",
             {HttpReply::json(200, R"({"data":false})"), HttpReply::json(200, R"({"data":true})")},
             2,
             1,
             true,
             nullptr},
            {"unknown twice",
             {HttpReply::json(200, R"({"data":false})")},
             2,
             1,
             false,
             "Prep note not saved: event not synced"},
            {"server error",
             {HttpReply::json(500, R"({"error":{"message":"down"}})")},
             1,
             0,
             false,
             "Failed to save prep note eventId=a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so the error records of an earlier case are not counted
        // again.
        const LogCapture log;
        server.clearRequests();
        refreshes = 0;
        server.on("PUT", "/api/account/calendar/notes", c.replies);
        EventDetailViewModel model(environment());
        model.setEventIdentifier(a.occurrenceIdentifier());
        std::optional<bool> outcome;
        QObject::connect(&model, &EventDetailViewModel::prepNoteSaved, [&](bool stored, bool isRetry) {
            // Where two PUTs are expected, the first failure arrives as not stored and not a retry
            // and must not end the wait. "Unknown twice" is settled by the retry's failure,
            // "server error" by its only attempt.
            if (stored || isRetry || c.expectedPuts == 1)
                outcome = stored;
        });
        model.savePrepNote(QStringLiteral("a"), QStringLiteral("Bring the numbers"));
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 5000));
        EXPECT_EQ(*outcome, c.expectedStored);
        int puts = 0;
        // Opening the event also asks for its recordings, so only the PUTs are counted.
        for (const HttpRequest &request : server.requests())
            if (request.method == "PUT") {
                ++puts;
                const QJsonObject body = QJsonDocument::fromJson(request.body).object();
                EXPECT_EQ(body.value(QStringLiteral("eventId")).toString(), QStringLiteral("a"));
                EXPECT_EQ(body.value(QStringLiteral("content")).toString(), QStringLiteral("Bring the numbers"));
            }
        EXPECT_EQ(puts, c.expectedPuts);
        EXPECT_EQ(refreshes, c.expectedRefreshes);
        QStringList errors;
        // Leaving out the first letter matches both "Prep note" and "prep note", the two ways the
        // expected records are written.
        for (const FakeSystemLog::Entry &entry : log.entries())
            if (entry.type == SystemLogger::Type::error && entry.text.contains(QLatin1String("rep note")))
                errors.append(entry.text);
        if (c.logged) {
            ASSERT_EQ(errors.size(), 1) << errors.join(u'\n').toStdString();
            EXPECT_TRUE(errors.first().contains(QLatin1String(c.logged))) << errors.first().toStdString();
        } else {
            EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
        }
        if (c.expectedPuts == 1 && !c.expectedStored) {
            EXPECT_TRUE(errors.first().contains(QLatin1String("down"))) << "the server's reason goes with it";
        }
        // The outbox keeps the note until a synchronised event shows it, whatever the answer.
        EXPECT_EQ(PrepNoteOutbox::pendingNote(QStringLiteral("user-1"), QStringLiteral("a")), QStringLiteral("Bring the numbers"));
        // The cases share the user and the event id, so a note left here would still be pending in
        // the next one.
        PrepNoteOutbox::remove(QStringLiteral("user-1"), QStringLiteral("a"));
    }
}

// The detail goes away while the backend does not know the event yet: the note is still sent once
// more after the calendar refresh, with the same content.
TEST_F(EventDetailViewModelTest, ThePrepNotesRetryOutlivesTheDetail)
{
    server.on("PUT", "/api/account/calendar/notes",
              QList<HttpReply>{HttpReply::json(200, R"({"data":false})"), HttpReply::json(200, R"({"data":true})")});
    auto model = std::make_unique<EventDetailViewModel>(environment());
    model->setEventIdentifier(a.occurrenceIdentifier());
    model->savePrepNote(QStringLiteral("a"), QStringLiteral("Agenda first"));
    // Makes sure the server has been reached before the model is destroyed.
    ASSERT_TRUE(server.waitForRequests(1)) << "the first attempt never left";
    // From here on the second attempt can rely only on what outlives the model: the client, the
    // outbox and the refresh callback, which captures the fixture and not the model.
    model.reset();
    // Asks the server again on each call, so the wait below sees the list grow.
    const auto puts = [&] {
        QList<HttpRequest> found;
        for (const HttpRequest &request : server.requests())
            if (request.method == "PUT")
                found << request;
        return found;
    };
    ASSERT_TRUE(waitUntil([&] { return puts().size() == 2; }, 5000))
            << "the retry was dropped with the detail (" << puts().size() << " requests)";
    EXPECT_EQ(refreshes, 1) << "one calendar refresh before the second attempt";
    EXPECT_EQ(QJsonDocument::fromJson(puts().at(1).body).object().value(QStringLiteral("content")).toString(),
              QStringLiteral("Agenda first"));
    PrepNoteOutbox::remove(QStringLiteral("user-1"), QStringLiteral("a"));
}

TEST_F(EventDetailViewModelTest, SavingAPrepNoteIsCountedOncePerEventRetriesIncluded)
{
    auto capture = std::make_shared<CapturingAnalyticsTool>();
    AnalyticsTracker::setShared(std::make_shared<AnalyticsTracker>(std::vector<std::shared_ptr<AnalyticsTool>>{capture}, true));
    // The tracker is shared by the whole process; the guard takes it out again even when an
    // `ASSERT` leaves the test early.
    const auto restore = qScopeGuard([] { AnalyticsTracker::setShared(nullptr); });
    // The first answer does not know the event, so the save is sent a second time after a refresh.
    server.on("PUT", "/api/account/calendar/notes", {HttpReply::json(200, R"({"data":false})"), HttpReply::json(200, R"({"data":true})")});
    EventDetailViewModel model(environment());
    int settled = 0;
    // Only a stored note counts, so the first answer, which does not know the event, does not end
    // the wait in `saved`.
    QObject::connect(&model, &EventDetailViewModel::prepNoteSaved, [&](bool stored, bool) { settled += stored ? 1 : 0; });
    // Compares with the count from before the call, so an earlier save cannot satisfy the wait for
    // this one.
    const auto saved = [&](const QString &eventId, const QString &content) {
        const int before = settled;
        model.savePrepNote(eventId, content);
        return waitUntil([&] { return settled > before; }, 5000);
    };
    // Three saves make four PUTs: the first is answered false and sent again, the other two are
    // stored at once. Only two events are expected, one for each event id, because neither the
    // retry nor the new text for "counted-a" counts again.
    ASSERT_TRUE(saved(QStringLiteral("counted-a"), QStringLiteral("first")));
    EXPECT_EQ(refreshes, 1);
    ASSERT_TRUE(saved(QStringLiteral("counted-a"), QStringLiteral("second")));
    ASSERT_TRUE(saved(QStringLiteral("counted-b"), QStringLiteral("other")));
    QStringList seen;
    for (const auto &[name, properties] : capture->events)
        if (properties.value(QStringLiteral("meta.info")).toString() == u"Save Prep Note")
            seen << name + u' ' + properties.value(QStringLiteral("metadata")).toString() + u' '
                            + properties.value(QStringLiteral("placement")).toString() + u' '
                            + properties.value(QStringLiteral("feature")).toString();
    EXPECT_EQ(seen, (QStringList{"app_chat counted-a calendar chat_prep_notes", "app_chat counted-b calendar chat_prep_notes"}));
    for (const char *id : {"counted-a", "counted-b"})
        PrepNoteOutbox::remove(QStringLiteral("user-1"), QLatin1String(id));
}

TEST_F(EventDetailViewModelTest, APendingNoteIsSentAgainOrDroppedWhenTheEventHasIt)
{
    server.on("PUT", "/api/account/calendar/notes", HttpReply::json(200, R"({"data":true})"));
    EventDetailViewModel model(environment());
    PrepNoteOutbox::save({{QStringLiteral("a"), QStringLiteral("typed offline")}}, QStringLiteral("user-1"));
    // A note still waiting to be synchronised goes before the event's own, which is empty here;
    // what was typed offline would otherwise seem lost.
    EXPECT_EQ(model.initialPrepNote(a), QStringLiteral("typed offline"));
    model.resendPendingPrepNote(a);
    ASSERT_TRUE(server.waitForRequests(1));
    // The same event as it would come back from a calendar sync, now with the note. Equal text
    // ends the wait in the outbox, with no request.
    HelperCalendarEvent synced = a;
    synced.prepNote = QStringLiteral("typed offline");
    model.resendPendingPrepNote(synced);
    EXPECT_FALSE(PrepNoteOutbox::pendingNote(QStringLiteral("user-1"), QStringLiteral("a")));
    // An empty pending note equals an absent synchronised one.
    PrepNoteOutbox::save({{QStringLiteral("a"), QString()}}, QStringLiteral("user-1"));
    model.resendPendingPrepNote(a);
    // An empty pending note is still an entry, so false here means that it was removed, not merely
    // that it has no text.
    EXPECT_FALSE(PrepNoteOutbox::pendingNote(QStringLiteral("user-1"), QStringLiteral("a")));
    // Still the one request from the first resend; both later calls only cleared the outbox.
    EXPECT_EQ(server.requestCount(), 1);
    // Signed out: nothing is stored or sent.
    EventDetailViewModel::Environment signedOut = environment();
    // Being signed out is told by the missing client; the user id is still set, and still no note
    // may be kept under it.
    signedOut.api.reset();
    EventDetailViewModel offline(signedOut);
    offline.savePrepNote(QStringLiteral("a"), QStringLiteral("x"));
    EXPECT_FALSE(PrepNoteOutbox::pendingNote(QStringLiteral("user-1"), QStringLiteral("a")));
}

TEST_F(EventDetailViewModelTest, LinkingSendsOnlyEventIdsTheChosenTemplateFirst)
{
    server.on("GET", "/api/template",
              HttpReply::json(200, libraryList({templateJson(QStringLiteral("A"), {QStringLiteral("series"), QStringLiteral("x")}),
                                                templateJson(QStringLiteral("B"), {})})));
    TemplatesViewModel templates(TemplatesViewModel::Options{.api = &client, .toasts = toasts});
    // The model matches the event against the loaded templates, so the list has to be there before
    // the model is used.
    ASSERT_TRUE(waitUntil([&] { return !templates.isLoading() && templates.templates().size() == 2; }, 5000));
    EventDetailViewModel::Environment env = environment();
    env.templates = &templates;
    EventDetailViewModel model(env);
    model.setEventIdentifier(b.occurrenceIdentifier());
    // "A" is found through "series", the id of the series of "b", not through the occurrence.
    ASSERT_EQ(model.assignedTemplate()->id, QStringLiteral("A"));

    // B fails: A keeps its link.
    server.clearRequests();
    server.on("PUT", "/api/template/B", HttpReply::json(500, R"({"error":{"message":"down"}})"));
    server.on("PUT", "/api/template/A", HttpReply::json(200, libraryOne(templateJson(QStringLiteral("A"), {QStringLiteral("x")}))));
    model.linkTemplate(templates.templates().at(1));
    ASSERT_TRUE(waitUntil([&] { return !puts(server).isEmpty(); }, 5000));
    // That "A" is not sent can only be shown by giving a wrong second PUT time to arrive.
    spinFor(300);
    ASSERT_EQ(puts(server).size(), 1) << "A keeps its link while B's failed";
    EXPECT_EQ(puts(server).at(0).path, QStringLiteral("/api/template/B"));
    const QJsonObject first = QJsonDocument::fromJson(puts(server).at(0).body).object();
    // With `eventIds` as the only key, linking cannot overwrite a name or context changed
    // elsewhere. The list for "B" goes from empty to "series".
    EXPECT_EQ(first.keys(), QStringList{QStringLiteral("eventIds")});
    EXPECT_EQ(first.value(QStringLiteral("eventIds")).toArray(), QJsonArray{QStringLiteral("series")});

    // B succeeds: then A loses the series.
    server.clearRequests();
    server.on("PUT", "/api/template/B", HttpReply::json(200, libraryOne(templateJson(QStringLiteral("B"), {QStringLiteral("series")}))));
    model.linkTemplate(templates.templates().at(1));
    ASSERT_TRUE(waitUntil([&] { return puts(server).size() == 2; }, 5000));
    // "B" gets the link before "A" gives it up. In the other order a failure in between would
    // leave the series with no template.
    EXPECT_EQ(puts(server).at(0).path, QStringLiteral("/api/template/B"));
    EXPECT_EQ(puts(server).at(1).path, QStringLiteral("/api/template/A"));
    const QJsonObject second = QJsonDocument::fromJson(puts(server).at(1).body).object();
    EXPECT_EQ(second.keys(), QStringList{QStringLiteral("eventIds")});
    // "A" held "series" and "x"; only the series of this event is taken out, the other link stays.
    EXPECT_EQ(second.value(QStringLiteral("eventIds")).toArray(), QJsonArray{QStringLiteral("x")});
}

// Whether the shown event repeats may take the desktop's files to tell: the detail shows the
// event's own flag until the answer comes, asks once meanwhile, and changes when the answer
// differs; after the schedule changed it asks again and keeps the last answer until then.
TEST_F(EventDetailViewModelTest, TheSeriesAnswerComesLaterAndChangesTheDetail)
{
    QList<std::function<void(bool)>> asked;
    EventDetailViewModel::Environment env = environment();
    // Keeps each answer back, so the test decides when the files have been read, and the length of
    // the list tells how often the model asked.
    env.isRecurring = [&asked](const HelperCalendarEvent &, std::function<void(bool)> answer) {
        asked.append(std::move(answer));
    };
    EventDetailViewModel model(env);
    model.setEventIdentifier(b.occurrenceIdentifier());
    int changes = 0;
    QObject::connect(&model, &EventDetailViewModel::changed, [&] { ++changes; });
    EXPECT_FALSE(model.isRecurring(b)) << "the event's own flag while the files are read";
    EXPECT_FALSE(model.isRecurring(b));
    ASSERT_EQ(asked.size(), 1) << "asked again while an answer is on its way";
    // The answer leaves the list before it runs, so a new question raised by the change it causes
    // would still be seen below.
    asked.takeFirst()(true);
    EXPECT_EQ(changes, 1) << "the answer that shows the series changed nothing";
    EXPECT_TRUE(model.isRecurring(b));
    EXPECT_TRUE(asked.isEmpty()) << "asked again with the answer known";

    HelperCalendarEvent renamed = b;
    // A different title is enough to make this a changed schedule, after which the known answer
    // has to be checked again.
    renamed.title = QStringLiteral("Renamed");
    schedule().receive({a, renamed});
    // Set back after the new schedule was received, so that only changes caused by the answer are
    // counted.
    changes = 0;
    EXPECT_TRUE(model.isRecurring(b)) << "the last answer is kept while asked again";
    ASSERT_EQ(asked.size(), 1) << "not asked again after the schedule changed";
    asked.takeFirst()(true);
    EXPECT_EQ(changes, 0) << "the same answer changed the detail";
    // The answer is known for this schedule, so this call asks nothing; the single question
    // counted below comes from the call after the next change.
    model.isRecurring(b);
    schedule().receive({a, b});
    changes = 0;
    model.isRecurring(b);
    ASSERT_EQ(asked.size(), 1);
    asked.takeFirst()(false);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(model.isRecurring(b)) << "a series ended in the files is still shown";
}

} // namespace murvane::test
