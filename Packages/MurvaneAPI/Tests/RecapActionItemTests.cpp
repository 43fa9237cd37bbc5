// Recaps and action items: their records with realistic documents, and their endpoints.
#include "ApiTestSupport.h"

#include "MurvaneAPI/Authorized/Authorized.h"

using namespace murvane;
using namespace murvane::test;
using namespace murvane::Authorized;

namespace {

// Used in three ways: decoded as it is, changed in one member by recapWith, and sent as the
// server's reply. The tests rely on its values, and "unknownKey" shows that an unknown member does
// no harm.
const QByteArray kRecap = R"({
  "id": "rc1", "title": "Week 12", "preview": "Shipping the beta", "tags": ["launch", "hiring"],
  "from": "2025-03-17T00:00:00Z", "to": "2025-03-23T23:59:59Z", "kind": "weekly",
  "recordings": [{"rid": "r1", "time": "2025-03-18T09:00:00Z", "duration": 4500, "title": "Stand-up"}],
  "blocks": [{"id": "b1", "kind": "header", "properties": {"text_size": "h2"}, "content": [{"text": "Highlights"}]}],
  "unknownKey": 1
})";

// Gives kRecap with one member changed. The value is raw JSON, so a string needs its own quotes,
// as in R"("daily")". An empty value removes the member, while "null" keeps it with a JSON null;
// the two are separate rows in the tests.
QByteArray recapWith(const QByteArray &member, const QByteArray &value)
{
    // The value is parsed inside square brackets because a JSON document in Qt must be an array or
    // an object. It has to be valid JSON: otherwise the array is empty, first() gives an undefined
    // value, and insert() then removes the member.
    QJsonObject object = QJsonDocument::fromJson(kRecap).object();
    if (value.isEmpty())
        object.remove(QString::fromUtf8(member));
    else
        object.insert(QString::fromUtf8(member), QJsonDocument::fromJson("[" + value + "]").array().first());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// An open item: "done" is present but null. Both isDone() below and the fixture's replies build on
// it, and itemWith makes the variants.
const QByteArray kActionItem = R"({
  "id": "t1", "recordingId": "r1", "blockId": "b7", "recordingTitle": "Planning",
  "recordingTime": "2025-03-18T09:00:00Z", "name": "Send the deck", "context": "Before Friday",
  "owner": "Ana", "dueDate": "2025-03-21T17:00:00Z", "priority": "high", "status": "open",
  "links": [{"provider": "linear", "link": "https://linear.app/x/issue/X-1"}],
  "done": null, "source": "ai"
})";

// Does for kActionItem what recapWith does for kRecap, with the same rules for the value.
QByteArray itemWith(const QByteArray &member, const QByteArray &value)
{
    QJsonObject object = QJsonDocument::fromJson(kActionItem).object();
    if (value.isEmpty())
        object.remove(QString::fromUtf8(member));
    else
        object.insert(QString::fromUtf8(member), QJsonDocument::fromJson("[" + value + "]").array().first());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

TEST(Recaps, ARealisticRecapDecodesAndEncodesBack)
{
    const auto recap = json::decode<Recap>(kRecap);
    EXPECT_EQ(recap.kind, Recap::Kind::weekly);
    EXPECT_EQ(recap.preview, QStringLiteral("Shipping the beta"));
    EXPECT_EQ(recap.tags, (QStringList{QStringLiteral("launch"), QStringLiteral("hiring")}));
    // Must hold before first() is called, which needs a list with an element.
    ASSERT_EQ(recap.recordings->size(), 1);
    EXPECT_EQ(recap.recordings->first().duration, 4500);
    EXPECT_EQ(recap.recordings->first().time, QDateTime(QDate(2025, 3, 18), QTime(9, 0), Qt::UTC));
    ASSERT_EQ(recap.blocks->size(), 1);
    // Records are compared, not bytes, so neither the order of the keys nor the unknown member
    // matters.
    EXPECT_EQ(json::decode<Recap>(json::toBytes(recap.encode())), recap);
}

// The lists and the preview are lenient: missing, null or unreadable, they leave the recap whole.
// The identifier, title, kind and start date are required, and a bad one fails the recap and the
// list around it.
TEST(Recaps, LenientMembersNeverFailARecapAndRequiredOnesDo)
{
    struct Case
    {
        const char *member;
        const char *value; // "" removes the member
        int outcome; // 0 fails; 1 decodes
        // Called only for outcome 1. The failing rows leave it empty, and calling an empty
        // std::function would throw.
        std::function<void(const Recap &)> check;
    };
    // The lists are optionals compared with an empty list. An optional without a value would not
    // be equal, so these rows prove that a list is there. Kinds are case-sensitive, and "from"
    // needs a time as well as a date.
    const Case cases[] = {
            {"tags", "", 1, [](const Recap &r) { EXPECT_EQ(r.tags, QStringList()); }},
            {"tags", "null", 1, [](const Recap &r) { EXPECT_EQ(r.tags, QStringList()); }},
            {"recordings", "", 1, [](const Recap &r) { EXPECT_EQ(r.recordings, QList<Recap::Recording>()); }},
            {"recordings", "null", 1, [](const Recap &r) { EXPECT_EQ(r.recordings, QList<Recap::Recording>()); }},
            {"blocks", "", 1, [](const Recap &r) { EXPECT_EQ(r.blocks, QList<MurvaneAnalysis::Block>()); }},
            {"blocks", "null", 1, [](const Recap &r) { EXPECT_EQ(r.blocks, QList<MurvaneAnalysis::Block>()); }},
            {"recordings", "[]", 1, [](const Recap &r) { EXPECT_EQ(r.recordings, QList<Recap::Recording>()); }},
            {"tags", "[1]", 1, [](const Recap &r) { EXPECT_EQ(r.tags, QStringList()); }},
            {"preview", "7", 1, [](const Recap &r) { EXPECT_FALSE(r.preview); }},
            {"recordings", R"([{"rid":"r1","time":"2025-03-18T09:00:00Z","title":"No duration"}])", 1,
             [](const Recap &r) { EXPECT_EQ(r.recordings, QList<Recap::Recording>()); }},
            {"blocks", R"([{"id":"b1","kind":"header","content":42}])", 1,
             [](const Recap &r) { EXPECT_EQ(r.blocks->size(), 0); }},
            {"kind", R"("daily")", 0, {}},
            {"kind", R"("Weekly")", 0, {}},
            {"from", R"("2025-03-17")", 0, {}},
            {"title", "", 0, {}},
            {"id", "null", 0, {}},
    };
    for (const Case &c : cases) {
        // Adds the member and its value to each failure message of this round, which otherwise
        // would not tell the rows apart.
        SCOPED_TRACE(std::string(c.member) + " = " + c.value);
        const QByteArray json = recapWith(c.member, c.value);
        if (c.outcome == 0) {
            EXPECT_THROW(json::decode<Recap>(json), json::DecodingError);
            // A good recap stands before the bad one to show that the list is strict: it fails as
            // a whole and does not drop the bad element, unlike the blocks within a recap.
            EXPECT_THROW(json::decode<QList<Recap>>("[" + kRecap + "," + json + "]"), json::DecodingError);
            continue;
        }
        const auto recap = json::decode<Recap>(json);
        c.check(recap);
    }
    // A recap without tags holds an empty list and writes it back.
    const auto untagged = json::decode<Recap>(recapWith("tags", ""));
    // The key was missing in the input and is written as []. Reading therefore turns "missing"
    // into "empty", and the output says so.
    EXPECT_EQ(untagged.encode().toObject().value(QStringLiteral("tags")), QJsonValue(QJsonArray()));
    EXPECT_EQ(json::decode<Recap>(json::toBytes(untagged.encode())).tags, QStringList());
    // One made without lists (as the cache rebuilds it) writes none.
    Recap bare = untagged;
    // Clearing the optional is not the same as emptying the list: an empty list is written as [],
    // an optional without a value leaves the key out.
    bare.tags.reset();
    bare.recordings.reset();
    bare.blocks.reset();
    const QJsonObject written = bare.encode().toObject();
    EXPECT_FALSE(written.contains(QStringLiteral("tags")) || written.contains(QStringLiteral("recordings"))
                 || written.contains(QStringLiteral("blocks")))
            << json::toBytes(QJsonValue(written)).toStdString();
    // An unset title leaves no key, so the request is an empty object and not one with a null
    // title.
    EXPECT_EQ(json::toBytes(UpdateRecapReq{}.encode()), "{}");
}

// A missing or null context becomes an empty string, but a number there is an error. A link with
// an unknown provider is dropped and the item kept, whereas the same link fails a task block in
// the notes.
TEST(ActionItems, ARealisticItemDecodesWithItsDefaultsAndTolerantLinks)
{
    const auto item = json::decode<ActionItem>(kActionItem);
    EXPECT_EQ(item.links.size(), 1);
    EXPECT_EQ(item.dueDate, QDateTime(QDate(2025, 3, 21), QTime(17, 0), Qt::UTC));
    EXPECT_FALSE(item.isDone());

    struct Case
    {
        const char *member;
        const char *value;
        // The check is called for outcome 1 only; failing rows leave it empty.
        int outcome; // 0 fails
        std::function<void(const ActionItem &)> check;
    };
    const Case cases[] = {
            {"context", "", 1, [](const ActionItem &i) { EXPECT_EQ(i.context, QString()); }},
            {"context", "null", 1, [](const ActionItem &i) { EXPECT_EQ(i.context, QString()); }},
            {"links", R"("https://x")", 1, [](const ActionItem &i) { EXPECT_TRUE(i.links.isEmpty()); }},
            {"links", R"([{"provider":"myspace","link":"https://x"}])", 1,
             [](const ActionItem &i) {
                 // The link is gone but the name is still there, so the error stayed within the
                 // links.
                 EXPECT_TRUE(i.links.isEmpty());
                 EXPECT_EQ(i.name, QStringLiteral("Send the deck"));
             }},
            {"done", R"("2025-03-20T10:00:00Z")", 1, [](const ActionItem &i) { EXPECT_TRUE(i.isDone()); }},
            {"recordingTime", "", 0, {}},
            {"recordingTime", R"("18/03/2025")", 0, {}},
            {"context", "3", 0, {}},
            {"blockId", "", 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.member) + " = " + c.value);
        const QByteArray json = itemWith(c.member, c.value);
        if (c.outcome == 0) {
            // The bad item follows a good one, which shows that a list of items fails as a whole
            // instead of leaving the bad one out.
            EXPECT_THROW(json::decode<QList<ActionItem>>("[" + kActionItem + "," + json + "]"), json::DecodingError);
            continue;
        }
        c.check(json::decode<ActionItem>(json));
    }

    const ActionItem done = json::decode<ActionItem>(itemWith("done", R"("2025-03-20T10:00:00Z")"));
    // withDone gives a changed copy. The item it is called on is const and keeps its time, which
    // the last comparison needs.
    const ActionItem reopened = done.withDone(std::nullopt);
    EXPECT_FALSE(reopened.isDone());
    EXPECT_NE(reopened, done);
    // Putting the old time back makes the items equal again, so no other member was touched on the
    // way.
    EXPECT_EQ(reopened.withDone(done.done), done);
}

// False is a value and is written, which is how an item is reopened; only members without a value
// are left out. The results are compared as text, so the form of the date counts too: whole
// seconds with a Z.
TEST(ActionItems, APatchWritesOnlyWhatIsSet)
{
    EXPECT_EQ(json::toBytes(ActionItemPatch{}.encode()), "{}");
    EXPECT_EQ(json::toBytes(ActionItemPatch{.done = false}.encode()), R"({"done":false})");
    // Designated initializers must stand in the order in which the members are declared.
    EXPECT_EQ(json::toBytes(ActionItemPatch{.done = true,
                                            .dueDate = QDateTime(QDate(2025, 3, 21), QTime(17, 0), Qt::UTC),
                                            .owner = QStringLiteral("Ana")}
                                    .encode()),
              R"({"done":true,"dueDate":"2025-03-21T17:00:00Z","owner":"Ana"})");
}

// Gives each request a reply of the shape its method reads, so the endpoint tests need to set up
// only the replies that differ.
class RecapActionItemEndpointTest : public EndpointTest
{
public:
    RecapActionItemEndpointTest()
    {
        // DELETE is answered first and with plain true, as its paths would otherwise get a record.
        server.setFallback([](const HttpRequest &request) {
            if (request.method == "DELETE")
                return HttpReply::json(200, dataEnvelope("true"));
            // "/api/recap", "/api/task" and "/api/recording/r1/task" get a list, while
            // "/api/recap/rc1" and "/api/task/t1" get a single record.
            const bool list
                    = request.path == QLatin1String("/api/recap") || request.path.endsWith(QLatin1String("task"));
            // "/api/recording/r1/task" does not contain "recap", so it rightly gets an action
            // item.
            const QByteArray one = request.path.contains(QLatin1String("recap")) ? kRecap : kActionItem;
            return HttpReply::json(200, dataEnvelope(list ? "[" + one + "]" : one));
        });
    }
};

// Each row sends one call through the client and compares what the server received. A new endpoint
// needs a row here, and a reply of the right shape from the fixture.
TEST_F(RecapActionItemEndpointTest, EveryEndpointAsksExactlyWhatTheBackendExpects)
{
    using Self = RecapActionItemEndpointTest;
    struct Case
    {
        const char *name;
        std::function<HttpRequest(Self &)> send;
        QByteArray method;
        QString path;
        QString query;
        // No value means that the body must be empty. That differs from QByteArray("{}"), which is
        // a body and needs its content type.
        std::optional<QByteArray> body;
    };
    // 1999 milliseconds shows the unit: the query must say since=1999, where whole seconds would
    // give 1.
    const QDateTime since = QDateTime::fromMSecsSinceEpoch(1999, Qt::UTC);
    // The query order is fixed: the cursors come before the limit, although the limit is the first
    // argument. "b&1" is sent as b%261, since a bare & would start a new parameter. An argument
    // left out gives no key, but an empty QString still sends "beforeID=".
    const Case cases[] = {
            {"recaps", [](Self &t) { return t.received(t.client.fetchRecaps()); }, "GET", "/api/recap", "",
             std::nullopt},
            {"recaps with a limit", [](Self &t) { return t.received(t.client.fetchRecaps(20)); }, "GET", "/api/recap",
             "limit=20", std::nullopt},
            {"recaps with cursors",
             [](Self &t) { return t.received(t.client.fetchRecaps(5, QStringLiteral("b&1"), QStringLiteral("a"))); },
             "GET", "/api/recap", "beforeRID=b%261&afterRID=a&limit=5", std::nullopt},
            {"recap", [](Self &t) { return t.received(t.client.fetchRecap(QStringLiteral("rc/1"))); }, "GET",
             "/api/recap/rc/1", "", std::nullopt},
            {"rename recap",
             [](Self &t) { return t.received(t.client.updateRecap(QStringLiteral("rc1"), {QStringLiteral("Q1")})); },
             "PUT", "/api/recap/rc1", "", QByteArray(R"({"title":"Q1"})")},
            {"rename recap without a title",
             [](Self &t) { return t.received(t.client.updateRecap(QStringLiteral("rc1"), {})); }, "PUT",
             "/api/recap/rc1", "", QByteArray("{}")},
            {"delete recap", [](Self &t) { return t.received(t.client.deleteRecap(QStringLiteral("rc1"))); }, "DELETE",
             "/api/recap/rc1", "", std::nullopt},
            {"action items", [](Self &t) { return t.received(t.client.fetchActionItems()); }, "GET", "/api/task", "",
             std::nullopt},
            {"open action items since",
             [since](Self &t) { return t.received(t.client.fetchActionItems(false, since, 50, QString())); }, "GET",
             "/api/task", "open=false&since=1999&limit=50&beforeID=", std::nullopt},
            {"action items before 1970",
             [](Self &t) {
                 // Half a second before 1970 gives -500, so the number is signed and is not cut to
                 // zero.
                 return t.received(t.client.fetchActionItems(true, QDateTime::fromMSecsSinceEpoch(-500, Qt::UTC)));
             },
             "GET", "/api/task", "open=true&since=-500", std::nullopt},
            {"recording action items",
             [](Self &t) { return t.received(t.client.fetchRecordingActionItems(QStringLiteral("r1"))); }, "GET",
             "/api/recording/r1/task", "", std::nullopt},
            {"patch action item",
             [](Self &t) { return t.received(t.client.patchActionItem(QStringLiteral("t1"), {.done = true})); },
             "PATCH", "/api/task/t1", "", QByteArray(R"({"done":true})")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const HttpRequest request = c.send(*this);
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.path, c.path);
        // The fully encoded form keeps the %26 visible in the comparison.
        EXPECT_EQ(request.query.toString(QUrl::FullyEncoded), c.query);
        if (c.body) {
            EXPECT_EQ(request.body, *c.body);
            EXPECT_EQ(request.header("Content-Type"), "application/json");
        } else {
            EXPECT_TRUE(request.body.isEmpty());
        }
    }
}

// Replies set here for a method and path take the place of the fixture's fallback. Each step
// covers another source of failure: a bad list, an error status, a reply of the wrong type and an
// identifier that cannot be sent.
TEST_F(RecapActionItemEndpointTest, BackendErrorsAndBadListsReachTheCompletion)
{
    server.on("GET", QStringLiteral("/api/recap"),
              HttpReply::json(200, dataEnvelope("[" + kRecap + "," + recapWith("kind", R"("daily")") + "]")));
    // The first recap is good and the second has the kind "daily"; the caller gets an error and
    // not a list of one.
    EXPECT_FALSE(run(client.fetchRecaps()));

    server.on("PATCH", QStringLiteral("/api/task/t1"),
              HttpReply::json(404, R"({"error":{"code":1001,"error":"NOT FOUND","message":"No such task"}})"));
    // Forgets the recap request above, so that the count below covers the patch alone.
    server.clearRequests();
    const auto patched = run(client.patchActionItem(QStringLiteral("t1"), {.done = true}));
    ASSERT_FALSE(patched);
    // The reason is a text of the client's own, neither the "NOT FOUND" nor the "No such task" of
    // the reply.
    EXPECT_EQ(patched.error().failureReason().plainText(), QStringLiteral("Not found"));
    // One request only: a 404 is not tried again.
    EXPECT_EQ(server.requestCount(), 1);

    server.on("DELETE", QStringLiteral("/api/recap/rc1"), HttpReply::json(200, dataEnvelope(R"("deleted")")));
    // Status 200 is not enough. The data is a string instead of true, so the deletion is reported
    // as failed.
    EXPECT_FALSE(run(client.deleteRecap(QStringLiteral("rc1"))));

    server.clearRequests();
    // By the rules for URL paths ".." removes the segment before it, which would turn
    // "/api/recording/../task" into "/api/task", the list of all items. The call fails before a
    // request leaves the client, hence the count of zero.
    EXPECT_FALSE(run(client.fetchRecordingActionItems(QStringLiteral(".."))));
    EXPECT_EQ(server.requestCount(), 0);
}
