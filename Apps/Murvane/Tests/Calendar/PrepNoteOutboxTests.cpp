// The prep-note outbox in a real preferences file (across a restart, users apart, malformed
// values), its flush against fetched events, and the prep-note requests against a loopback server:
// true, false, 500, and a first request held back while a newer text waits behind it.
#include "../Recordings/RecordingsTestSupport.h"
#include "../Support/WindowTestFixture.h"

#include "Murvane/Calendar/HelperCalendar.h"
#include "Murvane/Calendar/PrepNoteOutbox.h"

#include "MurvanePlatform/Preferences/FilePreferencesStore.h"
#include "MurvaneTestSupport/LogCapture.h"

#include <QJsonDocument>
#include <QTemporaryDir>

using namespace murvane;
using namespace murvane::test;

namespace prep_note_outbox_tests {

// Drives a per-user store of unsent event notes through its whole path: a text is recorded in
// preferences, sent to the backend, and dropped once a fetched event carries the same text. A
// successful answer alone leaves the entry in place; a later flush has to confirm it. The tests
// call the outbox's static functions, then look at the pending entry, the raw preference value,
// the log or the requests the loopback server received. The fixture supplies the account, server
// and client they share, and in-flight state is keyed by event id, so a send must finish before
// its id is reused.
HelperCalendarEvent event(const QString &id, std::optional<QString> prepNote)
{
    HelperCalendarEvent event;
    event.eventIdentifier = id;
    event.title = QStringLiteral("Event ") + id;
    event.start = QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC);
    event.end = event.start.addSecs(1800);
    event.prepNote = std::move(prepNote);
    return event;
}

// The preferences, scheduler and analytics used by these tests are inherited from the base
// fixture, so they exist before this constructor body runs. Tests change account by assigning the
// user member, with no sign-in call.
class PrepNoteOutboxTest : public WindowTest
{
protected:
    PrepNoteOutboxTest()
    {
        // The client has to be pointed at the loopback server before a test sends anything. The
        // base already ends in /api/, which is why the handlers below are registered under
        // /api/account/calendar/notes.
        preferences.setValue(ApiSettings::prodBaseURLKey, server.url(QStringLiteral("/api/")).toString());
        // Default answer for tests that don't care about the outcome. A test that does registers
        // its own reply for the same method and path.
        server.on("PUT", QStringLiteral("/api/account/calendar/notes"), HttpReply::json(200, R"({"data":true})"));
        // The saves counted in this process so far belong to tests before this one: a fresh session.
        PrepNoteOutbox::userSignedOut();
    }

    // The texts of the prep-note requests, in the order they reached the server.
    QStringList sentTexts() const
    {
        // Filtering by method and path keeps unrelated requests out of the count. An empty note
        // still adds one empty string, so a cleared note that was sent differs from nothing sent.
        QStringList texts;
        for (const HttpRequest &request : server.requests()) {
            if (request.method == "PUT" && request.path == u"/api/account/calendar/notes")
                texts.append(QJsonDocument::fromJson(request.body).object().value(QStringLiteral("content")).toString());
        }
        return texts;
    }

    // An empty optional means nobody is signed in. It is declared before the provider that reads
    // it, so it is built first and destroyed last.
    std::optional<QString> user = QStringLiteral("user-a");
    // The lambda reads the member at each call instead of copying it, so an assignment in the
    // middle of a test takes effect on the next outbox call.
    PrepNoteOutbox::ScopedUserProvider scopedUser{[this] { return user; }};
    HttpServer server;
    Authorized::Client client{{{QStringLiteral("a"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               {QStringLiteral("r"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               Authorized::MurvaneUser::mockUser()},
                              nullptr};
};

} // namespace prep_note_outbox_tests

using namespace prep_note_outbox_tests;

TEST_F(PrepNoteOutboxTest, PendingNotesSurviveARestartInARealFileAndUsersStayApart)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("standard.json"));
    {
        // The store and its scope end with this block, before a second store opens the same path.
        // What is read afterwards therefore comes from the file and not from this object's memory.
        FilePreferencesStore file(path);
        ScopedPreferences scoped(file);
        PrepNoteOutbox::record(QStringLiteral("e1"), QStringLiteral("- agenda"));
        PrepNoteOutbox::record(QStringLiteral("e2"), QString());
        // The same event id is now recorded for a second account. If entries were keyed by event
        // alone, this would overwrite the first user's agenda.
        user = QStringLiteral("user-b");
        PrepNoteOutbox::record(QStringLiteral("e1"), QStringLiteral("B's note"));
        user.reset();
        // Nobody signed in: nothing is read or written.
        PrepNoteOutbox::record(QStringLiteral("e3"), QStringLiteral("lost on purpose"));
        // Both accounts hold an entry for e1 at this point, so an empty result shows that a
        // signed-out read falls back to neither of them.
        EXPECT_EQ(PrepNoteOutbox::pendingNote(QStringLiteral("e1")), std::nullopt);
    }
    FilePreferencesStore reopened(path);
    ScopedPreferences scoped(reopened);
    user = QStringLiteral("user-a");
    EXPECT_EQ(PrepNoteOutbox::pendingNote(QStringLiteral("e1")), QStringLiteral("- agenda"));
    // An empty note is pending like any other.
    EXPECT_EQ(PrepNoteOutbox::pendingNote(QStringLiteral("e2")), QString());
    EXPECT_EQ(PrepNoteOutbox::pendingNote(QStringLiteral("e3")), std::nullopt);
    // Loading takes the user id explicitly, so the other account's outbox can be checked while
    // user-a stays signed in.
    EXPECT_EQ(PrepNoteOutbox::load(QStringLiteral("user-b")).value(QStringLiteral("e1")), QStringLiteral("B's note"));
    // Removal acts on the signed-in user's outbox. The other account has an e1 too, and it must
    // outlive this call.
    PrepNoteOutbox::remove(QStringLiteral("e1"));
    PrepNoteOutbox::remove(QStringLiteral("e2"));
    // The last entry gone, the key goes with it; B's outbox stays.
    EXPECT_FALSE(reopened.value(QStringLiteral("prepNoteOutbox_user-a")).isValid());
    EXPECT_TRUE(reopened.value(QStringLiteral("prepNoteOutbox_user-b")).isValid());
}

TEST_F(PrepNoteOutboxTest, MalformedStoredValuesReadAsEmptyAndTheNextSaveReplacesThem)
{
    const QString key = PrepNoteOutbox::key(QStringLiteral("user-a"));
    // The literal is pinned because the key names data already on disk: under a changed key, notes
    // stored before the change would no longer be found.
    EXPECT_EQ(key, QStringLiteral("prepNoteOutbox_user-a"));
    // The three shapes are a plain string, a list, and a map with one value that is not a string.
    // In the last, e1 alone would be readable, yet the whole map counts as empty: no partial
    // outbox is salvaged.
    for (const QVariant &bad : {QVariant(QStringLiteral("text")), QVariant(QVariantList{1, 2}),
                                QVariant(QVariantMap{{QStringLiteral("e1"), QStringLiteral("ok")}, {QStringLiteral("e2"), 5}})}) {
        preferences.setValue(key, bad);
        EXPECT_TRUE(PrepNoteOutbox::load(QStringLiteral("user-a")).isEmpty());
        EXPECT_EQ(PrepNoteOutbox::pendingNote(QStringLiteral("e1")), std::nullopt);
    }
    // The last malformed map is still stored here. The new save must not merge with it, so the
    // result holds e9 alone and the old e1 is gone.
    PrepNoteOutbox::record(QStringLiteral("e9"), QStringLiteral("fresh"));
    EXPECT_EQ(preferences.value(key).toMap(), (QVariantMap{{QStringLiteral("e9"), QStringLiteral("fresh")}}));
}

TEST_F(PrepNoteOutboxTest, FlushRemovesMatchingEntriesSendsDifferingOnesAndLeavesTheRest)
{
    // The two flags describe what flush does with entry e. Removed means the event already has the
    // text, sent means it has another one. Both false means no fetched event has that id, which
    // says nothing about the note, so it is kept.
    struct Case
    {
        const char *name;
        QString pending;
        QList<HelperCalendarEvent> events;
        bool removed;
        bool sent;
    };
    const QList<Case> cases{
            {"equal", QStringLiteral("Agenda"), {event(QStringLiteral("e"), QStringLiteral("Agenda"))}, true, false},
            {"equal once trimmed", QStringLiteral("  Agenda\n"), {event(QStringLiteral("e"), QStringLiteral("Agenda"))}, true, false},
            {"differs", QStringLiteral("Agenda v2"), {event(QStringLiteral("e"), QStringLiteral("Agenda"))}, false, true},
            {"empty, no stored note", QString(), {event(QStringLiteral("e"), std::nullopt)}, true, false},
            {"empty, blank stored note", QString(), {event(QStringLiteral("e"), QStringLiteral(" \n"))}, true, false},
            {"empty, stored note", QString(), {event(QStringLiteral("e"), QStringLiteral("Old"))}, false, true},
            {"event missing", QStringLiteral("Agenda"), {event(QStringLiteral("other"), QStringLiteral("Agenda"))}, false, false},
            {"no events", QStringLiteral("Agenda"), {}, false, false},
            {"duplicate ids: the first decides",
             QStringLiteral("Agenda"),
             {event(QStringLiteral("e"), QStringLiteral("Agenda")), event(QStringLiteral("e"), QStringLiteral("Other"))},
             true,
             false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The server is shared by all cases, so earlier requests would otherwise be counted as
        // this case's.
        server.clearRequests();
        // Both entries are written again for each case, since an earlier one may have removed e.
        // No case fetches an event called keep, so that entry must come through each flush
        // untouched.
        PrepNoteOutbox::save({{QStringLiteral("e"), c.pending}, {QStringLiteral("keep"), QStringLiteral("x")}},
                             QStringLiteral("user-a"));
        PrepNoteOutbox::flush(c.events, client);
        // Checked straight after the call, because a match is settled inside flush without a
        // request. For example, "  Agenda\n" against "Agenda" is equal once trimmed, so the entry
        // is already gone here.
        EXPECT_EQ(!PrepNoteOutbox::pendingNote(QStringLiteral("e")).has_value(), c.removed);
        EXPECT_EQ(PrepNoteOutbox::pendingNote(QStringLiteral("keep")), QStringLiteral("x"));
        if (c.sent) {
            // Waiting matters beyond this case: the next one reuses id e, and a flush skips an
            // event whose request is still on the way.
            ASSERT_TRUE(waitFor([&] { return !PrepNoteOutbox::isInFlight(QStringLiteral("e")); }));
            EXPECT_EQ(sentTexts(), QStringList{c.pending});
        } else {
            EXPECT_FALSE(PrepNoteOutbox::isInFlight(QStringLiteral("e")));
            EXPECT_TRUE(sentTexts().isEmpty());
        }
    }
    // Without a signed-in user a flush does nothing.
    user.reset();
    // This event matches the pending text, so with a user signed in the flush would remove the
    // entry.
    PrepNoteOutbox::flush({event(QStringLiteral("keep"), QStringLiteral("x"))}, client);
    // The user has to be back before the check, as a signed-out read finds nothing whether or not
    // the entry survived.
    user = QStringLiteral("user-a");
    EXPECT_EQ(PrepNoteOutbox::pendingNote(QStringLiteral("keep")), QStringLiteral("x"));
}

TEST_F(PrepNoteOutboxTest, SavesAnswerTrueFalseOrFailAndTheEntryStaysForTheFlush)
{
    struct Case
    {
        const char *name;
        HttpReply reply;
        bool stored;
    };
    const QList<Case> cases{
            {"stored", HttpReply::json(200, R"({"data":true})"), true},
            {"unknown event", HttpReply::json(200, R"({"data":false})"), false},
            {"server error", HttpReply::json(500, errorBody(1000, "internal_server_error")), false},
            {"dropped", HttpReply::closeWithoutAnswer(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.on("PUT", QStringLiteral("/api/account/calendar/notes"), c.reply);
        // Each case gets its own id, so an entry left pending by one reply cannot satisfy the
        // check for another.
        const QString id = QStringLiteral("save-") + QString::fromLatin1(c.name);
        PrepNoteOutbox::record(id, QStringLiteral("note"));
        // Starts empty so that an answer of false can be told apart from no answer yet.
        std::optional<bool> answer;
        PrepNoteOutbox::send(id, QStringLiteral("note"), client, [&](bool stored) { answer = stored; });
        // Each poll moves the manual scheduler half a second, so work waiting on it comes due
        // without real time passing. The callback writes to a local by reference, so the answer
        // must arrive before the loop body ends.
        ASSERT_TRUE(waitFor([&] {
            scheduler.advance(0.5);
            return answer.has_value();
        }));
        // The caller gets a plain false for a refusal, a 500 and a dropped connection alike.
        EXPECT_EQ(*answer, c.stored);
        // Only a flush that sees the same text on the event removes it.
        EXPECT_EQ(PrepNoteOutbox::pendingNote(id), QStringLiteral("note"));
    }
}

// A writer's save that fails, or that the backend refuses because it does not know the event, is
// logged as an error; the same outcomes of a flush's send are not.
TEST_F(PrepNoteOutboxTest, AFailedOrRefusedSaveIsLoggedAsAnErrorAndAFlushsSendIsNot)
{
    struct Case
    {
        const char *name;
        HttpReply reply;
        QString logged; // empty: nothing logged
    };
    const QList<Case> cases{
            {"stored", HttpReply::json(200, R"({"data":true})"), QString()},
            {"unknown event", HttpReply::json(200, R"({"data":false})"),
             QStringLiteral("Meeting prep note not saved: event not synced")},
            {"server error", HttpReply::json(500, errorBody(1000, "internal_server_error")),
             QStringLiteral("Failed to save meeting prep note")},
    };
    // The search text leaves out the first letter so that it matches both "prep note" and "Prep
    // note".
    const auto prepNoteLines = [](const LogCapture &log) {
        QList<std::pair<SystemLogger::Type, QString>> lines;
        for (const auto &entry : log.entries()) {
            if (entry.text.contains(QLatin1String("rep note")))
                lines.append({entry.type, entry.text});
        }
        return lines;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.on("PUT", QStringLiteral("/api/account/calendar/notes"), c.reply);
        const QString id = QStringLiteral("logged-") + QString::fromLatin1(c.name);
        // The order matters: the save leaves "note" pending under this id, and the flush then
        // finds "older text" on the event and sends the difference. Run first, the flush would
        // have nothing to send and the wait would fail.
        for (const bool flushed : {false, true}) {
            SCOPED_TRACE(flushed ? "flush" : "save");
            // A fresh capture for each run keeps the save's error line out of the flush's result.
            LogCapture log;
            const qsizetype before = server.requestCount();
            if (flushed)
                PrepNoteOutbox::flush({event(id, QStringLiteral("older text"))}, client);
            else
                PrepNoteOutbox::savePrepNote(id, QStringLiteral("note"), client);
            // The higher request count shows that this run's request arrived, and the cleared
            // in-flight mark shows that its outcome was handled. Either alone could let the log be
            // read too early.
            ASSERT_TRUE(waitFor([&] {
                scheduler.advance(0.5);
                return server.requestCount() > before && !PrepNoteOutbox::isInFlight(id);
            }));
            const auto lines = prepNoteLines(log);
            if (c.logged.isEmpty() || flushed) {
                EXPECT_TRUE(lines.isEmpty()) << qPrintable(lines.value(0).second);
                continue;
            }
            ASSERT_EQ(lines.size(), 1);
            EXPECT_EQ(lines[0].first, SystemLogger::Type::error);
            EXPECT_TRUE(lines[0].second.contains(c.logged)) << qPrintable(lines[0].second);
        }
    }
}

TEST_F(PrepNoteOutboxTest, ANewerTextWaitsForTheRequestOnTheWayAndAFlushSkipsTheEvent)
{
    // The first answer is held back a while (the loopback server answers on this thread's loop,
    // so everything below up to the first wait runs while it is on the way, whatever the delay).
    server.on("PUT", QStringLiteral("/api/account/calendar/notes"),
              QList<HttpReply>{HttpReply::json(200, R"({"data":true})").withDelay(300),
                               HttpReply::json(200, R"({"data":true})")});
    PrepNoteOutbox::savePrepNote(QStringLiteral("e"), QStringLiteral("first"), client);
    // Returns once the request has arrived, while its answer is still held back, so the saves that
    // follow meet a request in flight.
    ASSERT_TRUE(server.waitForRequests(1, kHangGuardMs));
    PrepNoteOutbox::savePrepNote(QStringLiteral("e"), QStringLiteral("second"), client);
    // One waiting text is kept per event, so this replaces "second" before it was ever sent.
    PrepNoteOutbox::savePrepNote(QStringLiteral("e"), QStringLiteral("third"), client);
    EXPECT_TRUE(PrepNoteOutbox::isInFlight(QStringLiteral("e")));
    // The event as fetched before the first save landed: a flush must not send "third" beside the
    // request on the way, nor remove the entry.
    PrepNoteOutbox::flush({event(QStringLiteral("e"), QStringLiteral("third"))}, client);
    // A differing text would normally make a flush send the entry. The request in flight is what
    // holds it back here.
    PrepNoteOutbox::flush({event(QStringLiteral("e"), QStringLiteral("old"))}, client);
    EXPECT_EQ(PrepNoteOutbox::pendingNote(QStringLiteral("e")), QStringLiteral("third"));
    // Both conditions are needed: two requests show that the waiting text went out after the first
    // answer, and the cleared mark shows that the second was answered too.
    ASSERT_TRUE(waitFor([&] { return sentTexts().size() == 2 && !PrepNoteOutbox::isInFlight(QStringLiteral("e")); }));
    // Oldest first, the replaced "second" never sent: the newest text is the last one written.
    EXPECT_EQ(sentTexts(), (QStringList{QStringLiteral("first"), QStringLiteral("third")}));
    // The same event was passed to a flush earlier and changed nothing. With no request in flight
    // the match now counts, and the entry goes.
    PrepNoteOutbox::flush({event(QStringLiteral("e"), QStringLiteral("third"))}, client);
    EXPECT_EQ(PrepNoteOutbox::pendingNote(QStringLiteral("e")), std::nullopt);
}

TEST_F(PrepNoteOutboxTest, SavePrepNoteIsTrackedOncePerEventInARun)
{
    PrepNoteOutbox::trackSavePrepNote(QStringLiteral("tracked-1"), analytics::Placement::calendar);
    // Repeats are recognised by event id alone, so another placement does not make this a new
    // save. The first call's placement is the one reported.
    PrepNoteOutbox::trackSavePrepNote(QStringLiteral("tracked-1"), analytics::Placement::copilot);
    PrepNoteOutbox::trackSavePrepNote(QStringLiteral("tracked-2"), analytics::Placement::copilot);
    QList<QVariantMap> events;
    for (const auto &[name, properties] : analytics->events) {
        if (properties.value(QStringLiteral("meta.info")).toString() == u"Save Prep Note")
            events.append(properties);
    }
    // Three calls leave two events: the repeat of tracked-1 is dropped, while tracked-2 counts
    // separately.
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].value(QStringLiteral("metadata")), QStringLiteral("tracked-1"));
    EXPECT_EQ(events[0].value(QStringLiteral("placement")), QStringLiteral("calendar"));
    EXPECT_EQ(events[0].value(QStringLiteral("action")), QStringLiteral("edit"));
    EXPECT_EQ(events[1].value(QStringLiteral("metadata")), QStringLiteral("tracked-2"));
}
