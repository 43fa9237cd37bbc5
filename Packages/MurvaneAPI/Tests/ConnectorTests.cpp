// Connectors: the records with realistic documents, their predicates, the update requests, the
// path-segment escaping and the connector endpoints.
#include "ApiTestSupport.h"

#include "MurvaneAPI/Authorized/Authorized.h"

using namespace murvane;
using namespace murvane::test;
using namespace murvane::Authorized;

namespace {

// Each odd member here serves a check below: a null autoExport, a lastError, a feature key that
// names no service, an empty settings object, and a top-level member the decoder doesn't know and
// must ignore.
const QByteArray kGoogle = R"({
  "id": "cn_1", "provider": "google", "kind": "account", "owner": "user_9",
  "account": {"email": "ana@example.com", "name": "Ana"}, "status": "active",
  "connectedAt": "2025-01-02T10:00:00Z",
  "features": {
    "google_calendar": {"enabled": true, "status": "ok", "autoExport": null},
    "google_drive": {"enabled": false, "status": "not_granted",
                     "lastError": {"code": "403", "message": "Denied", "at": "2025-02-01T08:00:00Z"}},
    "fax_machine": {"enabled": true, "status": "ok"}
  },
  "settings": {}, "somethingNew": true
})";

// Complements kGoogle: the id holds a slash, account and connectedAt are absent, P1 has an empty
// nested choices list while P2 has none, and jiraIssueType has choices but no value.
const QByteArray kJira = R"({
  "id": "cn/2", "provider": "atlassian", "kind": "account", "owner": "user_9", "status": "needs_reauth",
  "features": {"atlassian_jira": {"enabled": true, "status": "ok", "autoExport": true}},
  "settings": {
    "jiraProject": {"value": "P1", "choices": [{"id": "P1", "name": "Platform", "choices": []},
                                               {"id": "P2", "name": "Apps"}]},
    "jiraIssueType": {"choices": []},
    "defaultChannel": {"id": "C1", "name": "general"}, "dmSelf": true, "format": "multipart"
  },
  "keyHint": "…9f2", "authError": {"code": "expired", "message": "Sign in again", "at": "2025-03-01T00:00:00Z"}
})";

// Gives a compact copy of the document with one top-level member replaced, added or, for an empty
// value, removed. The value must be valid JSON text, because the insertion takes the first element
// of the array parsed from it.
QByteArray with(const QByteArray &document, const QString &member, const QByteArray &value)
{
    QJsonObject object = QJsonDocument::fromJson(document).object();
    // A QJsonDocument holds an object or an array, so a bare value such as 3 is parsed as [3] and
    // then taken out again.
    if (value.isEmpty())
        object.remove(member);
    else
        object.insert(member, QJsonDocument::fromJson("[" + value + "]").array().first());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

TEST(Connectors, RealisticConnectorsDecodeAndEncodeBack)
{
    const auto list = json::decode<ConnectorsResponse>("{\"connectors\":[" + kGoogle + "," + kJira + "]}");
    // An assertion rather than an expectation, because the indexing below needs both elements.
    ASSERT_EQ(list.connectors.size(), 2);
    const Connector &google = list.connectors[0];
    EXPECT_EQ(google.kind, ConnectorKind::account);
    EXPECT_EQ(google.account->email, QStringLiteral("ana@example.com"));
    // The explicit null must decode without an error and must not read as a set flag.
    EXPECT_FALSE(google.features.at(QStringLiteral("google_calendar")).autoExport);
    EXPECT_EQ(google.features.at(QStringLiteral("google_drive")).lastError->code, QStringLiteral("403"));
    // An empty settings object decodes to the same record as a default-constructed one.
    EXPECT_EQ(google.settings, ConnectorSettings{});
    // The empty object has to be written, not left out: a connector without settings fails to
    // decode, so the round trip below would break. A missing member would read as undefined and
    // not equal an empty object.
    EXPECT_EQ(google.encode().toObject().value(QStringLiteral("settings")), QJsonObject());
    // A feature under a key that names no service stays and is written back.
    EXPECT_TRUE(google.encode()
                        .toObject()
                        .value(QStringLiteral("features"))
                        .toObject()
                        .contains(QStringLiteral("fax_machine")));

    const Connector &jira = list.connectors[1];
    EXPECT_EQ(jira.settings.jiraProject->value, QStringLiteral("P1"));
    // An empty list and an absent list are different states. P1 has the first and P2 the second,
    // and both must survive decoding.
    EXPECT_EQ(jira.settings.jiraProject->choices[0].choices, QList<ConnectorChoice>());
    EXPECT_FALSE(jira.settings.jiraProject->choices[1].choices);
    EXPECT_FALSE(jira.settings.jiraIssueType->value);
    EXPECT_EQ(jira.settings.defaultChannel->name, QStringLiteral("general"));

    // Goes through real bytes and compares whole records, so a field that is decoded but not
    // encoded, or the reverse, shows up as a difference between the two connectors.
    for (const Connector &connector : list.connectors)
        EXPECT_EQ(json::decode<Connector>(json::toBytes(connector.encode())), connector);
    // A choice writes its nested list only when it has one.
    const QJsonArray choices = jira.encode()["settings"]["jiraProject"]["choices"].toArray();
    // Comparing with an empty array also proves the member is there, since an absent one would
    // give undefined.
    EXPECT_EQ(choices[0].toObject().value(QStringLiteral("choices")), QJsonArray());
    EXPECT_FALSE(choices[1].toObject().contains(QStringLiteral("choices")));
}

// Each case changes one member of kGoogle, so the outcome can be put down to that member alone.
TEST(Connectors, StatusesNeverFailButRequiredMembersDo)
{
    struct Case
    {
        const char *member;
        const char *value; // "" removes the member
        bool decodes;
    };
    // An unrecognised kind or status decodes, whatever its JSON type: "Account" fails to match
    // only by its capital letter, and 3 and null are not even strings. Removing a required member
    // throws, and so does a defect deeper down, such as a jiraProject without choices, a
    // defaultChannel without a name or a lastError without its time. A null account is accepted,
    // but a connectedAt without a time of day is not.
    const Case cases[] = {
            {"kind", R"("Account")", true},
            {"kind", "3", true},
            {"kind", "null", true},
            {"status", R"("ACTIVE")", true},
            {"kind", "", false},
            {"status", "", false},
            {"features", "", false},
            {"settings", "", false},
            {"id", "", false},
            {"provider", "", false},
            {"owner", "", false},
            {"connectedAt", R"("2025-01-02")", false},
            {"account", "null", true},
            {"settings", R"({"jiraProject":{"value":"P"}})", false},
            {"settings", R"({"defaultChannel":{"id":"C"}})", false},
            {"settings", R"({"defaultChannel":null,"dmSelf":"yes"})", false},
            {"features", R"({"x":{"status":"ok"}})", false},
            {"features", R"({"x":{"enabled":true,"status":"ok","lastError":{"code":"c","message":"m"}}})", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.member) + " = " + c.value);
        const QByteArray json = with(kGoogle, QString::fromUtf8(c.member), c.value);
        // The broken connector stands second, after a good one, so this also fixes that one bad
        // element fails the whole list instead of being dropped from it.
        if (!c.decodes) {
            EXPECT_THROW(json::decode<ConnectorsResponse>("{\"connectors\":[" + kJira + "," + json + "]}"),
                         json::DecodingError);
            continue;
        }
        const auto connector = json::decode<Connector>(json);
        // Wrapped in QByteArray because comparing two char pointers would compare addresses. The
        // original text isn't kept: "Account", 3 and null are all written back as "unknown".
        if (QByteArray(c.member) == "kind") {
            EXPECT_EQ(connector.kind, ConnectorKind::unknown);
            EXPECT_EQ(connector.encode().toObject().value(QStringLiteral("kind")), QStringLiteral("unknown"));
        }
        if (QByteArray(c.member) == "status") {
            EXPECT_EQ(connector.status, ConnectorStatus::unknown);
        }
    }
    // The status of a single feature has the same fallback, although a feature without its enabled
    // flag throws in the table above.
    EXPECT_EQ(json::decode<ConnectorFeature>(R"({"enabled":true,"status":"okay"})").status,
              ConnectorFeatureStatus::unknown);
}

// Checks the two predicates against combinations of the connector's own status and that of one
// feature.
TEST(Connectors, FeaturePredicates)
{
    struct Case
    {
        const char *connectorStatus;
        const char *feature; // JSON of the "notion" feature, or nullptr for none
        bool active;
        bool reconnect;
    };
    // A feature is active in one row only: connector active, feature enabled, status ok.
    // Reconnecting is asked for when an ok feature sits on a connector that isn't active, as in
    // the expired row, and when an enabled feature reports no_access. It isn't asked for when the
    // feature is not_granted, has an unrecognised status or is missing. The row with an
    // unrecognised connector status asks for it even though the feature is disabled.
    const Case cases[] = {
            {"active", R"({"enabled":true,"status":"ok"})", true, false},
            {"expired", R"({"enabled":true,"status":"ok"})", false, true},
            {"expired", R"({"enabled":true,"status":"not_granted"})", false, false},
            {"active", R"({"enabled":true,"status":"no_access"})", false, true},
            {"active", R"({"enabled":false,"status":"ok"})", false, false},
            {"active", R"({"enabled":true,"status":"mystery"})", false, false},
            {"mystery", R"({"enabled":false,"status":"ok"})", false, true},
            {"active", nullptr, false, false},
    };
    for (const Case &c : cases) {
        // The null check is needed because a std::string can't be appended with a null pointer.
        SCOPED_TRACE(std::string(c.connectorStatus) + " " + (c.feature ? c.feature : "none"));
        const QByteArray features = c.feature ? QByteArray("{\"notion\":") + c.feature + "}" : QByteArray("{}");
        // The inner call sets the status, the outer one replaces the whole features object, so
        // none of the Google features remain to influence the result.
        const auto connector = json::decode<Connector>(
                with(with(kGoogle, QStringLiteral("status"), QByteArray("\"") + c.connectorStatus + "\""),
                     QStringLiteral("features"), features));
        EXPECT_EQ(connector.isFeatureActive(IntegrationProvider::notion), c.active);
        EXPECT_EQ(connector.needsReconnect(IntegrationProvider::notion), c.reconnect);
        // No row has a slack feature, so asking about one must give false, not an error.
        EXPECT_FALSE(connector.isFeatureActive(IntegrationProvider::slack));
    }
}

TEST(Connectors, UpdateRequestsWriteOnlyWhatChanges)
{
    // Names a single feature and a single flag; enabled and status stay out of the request.
    EXPECT_EQ(json::toBytes(UpdateConnectorRequest::autoExport(IntegrationProvider::google_drive, true).encode()),
              R"({"features":{"google_drive":{"autoExport":true}}})");
    // The callback fills in a change record, and only the members it sets are encoded. QJsonObject
    // keeps its keys sorted, so secret comes before url although it is set after it.
    EXPECT_EQ(json::toBytes(UpdateConnectorRequest::settingsChange([](auto &change) {
                                change.url = QStringLiteral("https://hooks.example/x");
                                change.secret = QStringLiteral("s3");
                            }).encode()),
              R"({"settings":{"secret":"s3","url":"https://hooks.example/x"}})");
    // With {} in place of a callback the settings member is still written, as an empty object.
    // That differs from the default-constructed request below, which encodes to an empty object
    // with no settings at all.
    EXPECT_EQ(json::toBytes(UpdateConnectorRequest::settingsChange({}).encode()), R"({"settings":{}})");
    EXPECT_EQ(json::toBytes(UpdateConnectorRequest{}.encode()), "{}");
    EXPECT_EQ(json::toBytes(UpdateConnectorRequest::settingsChange([](auto &change) {
                                change.defaultChannel = MurvaneUser::Settings::SlackChannel{QStringLiteral("C1"),
                                                                                            QStringLiteral("general")};
                            }).encode()),
              R"({"settings":{"defaultChannel":{"id":"C1","name":"general"}}})");
}

// Letters, digits and marks that are legal inside a path segment stay as they are, including : and
// @. A slash, a space, ?, # and % are escaped, as they would otherwise split the path, end it or
// read as an escape. Other text is escaped per UTF-8 byte, so ü becomes two escapes.
TEST(Connectors, PathSegmentEscaping)
{
    const struct
    {
        const char *text;
        const char *escaped;
    } cases[] = {
            {"Abc-123._~", "Abc-123._~"}, {"a/b c", "a%2Fb%20c"}, {"!$&'()*+,:=@", "!$&'()*+,:=@"},
            {"?#%", "%3F%23%25"},         {"ü", "%C3%BC"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(escapedPathSegment(QString::fromUtf8(c.text)), QString::fromUtf8(c.escaped)) << c.text;
}

class ConnectorEndpointTest : public EndpointTest
{
public:
    // One reply serves all the endpoints in the table below: received() expects success, so each
    // of those calls has to accept a list holding one connector.
    ConnectorEndpointTest()
    {
        server.setFallback([](const HttpRequest &) {
            return HttpReply::json(200, dataEnvelope("{\"connectors\":[" + kGoogle + "]}"));
        });
    }
};

TEST_F(ConnectorEndpointTest, EveryEndpointAsksExactlyWhatTheBackendExpects)
{
    using Self = ConnectorEndpointTest;
    struct Case
    {
        const char *name;
        // Takes the fixture as an argument so that a row only describes the call; nothing is sent
        // until the loop invokes it.
        std::function<HttpRequest(Self &)> send;
        QByteArray method;
        // Written in its percent-encoded form and decoded before the comparison.
        QString rawPath;
        QString query;
        // Without a value, the request must have neither a body nor a Content-Type.
        std::optional<QByteArray> body;
    };
    const Case cases[] = {
            {"list", [](Self &t) { return t.received(t.client.fetchConnectors()); }, "GET", "/api/account/connectors",
             "", std::nullopt},
            {"webhook url",
             [](Self &t) {
                 // The fixed name webhook takes the place of a connector id in the path.
                 return t.received(t.client.updateConnector(QStringLiteral("webhook"),
                                                            UpdateConnectorRequest::settingsChange([](auto &change) {
                                                                change.url = QStringLiteral("https://hooks.example/x");
                                                            })));
             },
             "PATCH", "/api/account/connectors/webhook", "",
             QByteArray(R"({"settings":{"url":"https://hooks.example/x"}})")},
            {"remove a service",
             [](Self &t) {
                 // A given service goes into the query. The next row passes nullopt, which leaves
                 // the same path without a query and so addresses the whole account.
                 return t.received(
                         t.client.removeConnectorFeature(QStringLiteral("cn_1"), IntegrationProvider::google_drive));
             },
             "DELETE", "/api/account/connectors/cn_1", "feature=google_drive", std::nullopt},
            {"remove the account",
             [](Self &t) { return t.received(t.client.removeConnectorFeature(QStringLiteral("cn_1"), std::nullopt)); },
             "DELETE", "/api/account/connectors/cn_1", "", std::nullopt},
            {"refresh", [](Self &t) { return t.received(t.client.refreshConnector(QStringLiteral("a/b c"))); }, "POST",
             "/api/account/connectors/a%2Fb%20c/refresh", "", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const HttpRequest request = c.send(*this);
        EXPECT_EQ(request.method, c.method);
        // The server reports a decoded path, so both sides are compared decoded: a%2Fb%20c is
        // matched as "a/b c".
        EXPECT_EQ(QUrl::fromPercentEncoding(c.rawPath.toUtf8()), request.path);
        // Compared as encoded text, so the order and escaping of the query count too. A request
        // without a query gives an empty string.
        EXPECT_EQ(request.query.toString(QUrl::FullyEncoded), c.query);
        if (c.body) {
            EXPECT_EQ(request.body, *c.body);
        } else {
            EXPECT_TRUE(request.body.isEmpty());
            EXPECT_FALSE(request.hasHeader("Content-Type"));
        }
    }
}

TEST_F(ConnectorEndpointTest, FailuresReachTheCompletionAndOnlyTheListIsRetried)
{
    // The status is 200 but the connector lacks its settings, so the failure comes from decoding
    // the body.
    server.on("GET", QStringLiteral("/api/account/connectors"),
              HttpReply::json(
                      200, dataEnvelope("{\"connectors\":[" + with(kGoogle, QStringLiteral("settings"), "") + "]}")));
    EXPECT_FALSE(run(client.fetchConnectors()));

    server.on("POST", QStringLiteral("/api/account/connectors/cn_1/refresh"),
              HttpReply::json(500, R"({"error":{"code":1000,"error":"internal","message":"Try later"}})"));
    // Resets the count so that it covers the refresh alone.
    server.clearRequests();
    const auto refreshed = run(client.refreshConnector(QStringLiteral("cn_1")));
    ASSERT_FALSE(refreshed);
    // One request means the POST was not repeated after the 500.
    EXPECT_EQ(server.requestCount(), 1);

    server.on("GET", QStringLiteral("/api/account/connectors"),
              HttpReply::json(500, R"({"error":{"code":1000,"error":"internal","message":"Try later"}})"));
    server.clearRequests();
    EXPECT_FALSE(run(client.fetchConnectors()));
    // The first attempt and three retries.
    EXPECT_EQ(server.requestCount(), 4);

    server.clearRequests();
    // An id of ".." is refused before anything is sent, so the count stays at zero.
    EXPECT_FALSE(run(client.updateConnector(QStringLiteral(".."), {})));
    EXPECT_EQ(server.requestCount(), 0);
}
