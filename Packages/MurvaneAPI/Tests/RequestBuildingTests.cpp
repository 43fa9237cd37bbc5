// Server modes, endpoint URLs, request builders, client headers, tokens and multipart bodies.
#include "ApiTestSupport.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAPI/Anonymous/AnonymousAuth.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Fakes/FakeClock.h"

#include <cmath>

using namespace murvane;
using namespace murvane::test;

namespace {

// Checks how stored settings, path segments, query items, headers and bodies turn into requests;
// no test here expects one to reach the server. The fixture adds nothing to ApiTest: its tests
// write base URLs and the environment choice into the shared store, or fake the clock, and then
// compare what the client's functions return. Refusals count as results too, as an empty optional,
// an exception, or a request without a body that fails when it is run. The multipart test needs no
// fixture, since its bodies depend on the boundary and the added parts alone.
class RequestBuildingTest : public ApiTest
{
};

TEST_F(RequestBuildingTest, stagingPreferenceSelectsServerMode)
{
    store.setValue(ApiSettings::devBaseURLKey, QStringLiteral("https://dev.example.test/api/"));
    store.setValue(ApiSettings::localBaseURLKey, QStringLiteral("http://127.0.0.1:9000/api/"));
    const struct
    {
        // An invalid QVariant means that no preference is stored. QVariant(QString()) is valid
        // although its string is null, so that row stores a value and tests another case.
        QVariant preference;
        ServerMode mode;
    } cases[] = {
            {QVariant(), ServerMode::prod},
            {QStringLiteral("dev"), ServerMode::dev},
            {QStringLiteral("local"), ServerMode::local},
            {QStringLiteral("Dev"), ServerMode::prod},
            {QString(), ServerMode::prod},
            {QStringLiteral("staging"), ServerMode::prod},
    };
    for (const auto &c : cases) {
        // The store keeps its value from row to row, so the unset case has to remove the key
        // instead of just not writing it.
        if (c.preference.isValid())
            store.setValue(ApiSettings::stagingEnvironmentKey, c.preference);
        else
            store.removeValue(ApiSettings::stagingEnvironmentKey);
        // The match is exact: "Dev" ends in prod just as the unknown word "staging" does.
        EXPECT_EQ(MurvaneAPI::serverMode(), c.mode) << c.preference.toString().toStdString();
    }
    store.setValue(ApiSettings::stagingEnvironmentKey, QStringLiteral("dev"));
    // The preference is read at the time of the call: the same process builds a dev URL here and
    // gets the local port 9000 after the next store write.
    EXPECT_EQ(MurvaneAPI::endpointURL(QStringLiteral("account"))->toString(),
              QStringLiteral("https://dev.example.test/api/account"));
    store.setValue(ApiSettings::stagingEnvironmentKey, QStringLiteral("local"));
    EXPECT_EQ(MurvaneAPI::baseURL().port(), 9000);
}

TEST_F(RequestBuildingTest, endpointURLsKeepQueryItemsWithValuesOnly)
{
    const QString base = server.url(QStringLiteral("/api/")).toString();
    const struct
    {
        // A nullopt value drops the item, and with no items left the "?" goes too; an empty string
        // stays as "content=". In the last row "+" has to become %2B, since many servers read a
        // bare plus in a query as a space.
        QueryParams params;
        QString expected;
    } cases[] = {
            {{}, base + "recording/preview"},
            {{{"a", std::nullopt}, {"b", std::nullopt}}, base + "recording/preview"},
            {{{"limit", "10"}}, base + "recording/preview?limit=10"},
            {{{"content", ""}}, base + "recording/preview?content="},
            {{{"content", "a&b=c+d e/"}}, base + "recording/preview?content=a%26b%3Dc%2Bd%20e%2F"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MurvaneAPI::endpointURL(QStringLiteral("recording/preview"), c.params)->toString(QUrl::FullyEncoded),
                  c.expected);
}

TEST_F(RequestBuildingTest, identifiersStayOneEscapedPathSegment)
{
    const QString base = server.url(QStringLiteral("/api/")).toString();
    const struct
    {
        // Escaping is applied to the raw text, with no attempt to spot text that is escaped
        // already: "%2F" becomes "%252F", which decodes once to the identifier given.
        QString id;
        QString expectedPath;
    } cases[] = {
            {"abc-123", "recording/abc-123"}, {"a/b", "recording/a%2Fb"}, {"../account", "recording/..%2Faccount"},
            {"x?y#z", "recording/x%3Fy%23z"}, {"%2F", "recording/%252F"},
    };
    for (const auto &c : cases) {
        const auto url
                = MurvaneAPI::endpointURL(QStringList{QStringLiteral("recording"), c.id, QStringLiteral("note")}, {});
        ASSERT_TRUE(url) << c.id.toStdString();
        EXPECT_EQ(url->toString(QUrl::FullyEncoded), base + c.expectedPath + "/note");
        // The "?" of "x?y#z" must stay in the path as %3F; unescaped it would cut off "/note" and
        // start a query.
        EXPECT_FALSE(url->hasQuery());
    }
    // Identifiers that would name another resource: the collection itself or a parent path.
    for (const QString &id : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("...")}) {
        EXPECT_FALSE(MurvaneAPI::endpointURL(QStringList{QStringLiteral("recording"), id}, {})) << id.toStdString();
        // The refusal also holds for the last of several segments, not just for the one right
        // after the collection.
        EXPECT_FALSE(MurvaneAPI::endpointURL(
                QStringList{QStringLiteral("recording"), QStringLiteral("r1"), QStringLiteral("note"), id}, {}))
                << id.toStdString();
    }
}

TEST_F(RequestBuildingTest, jsonRequestCarriesOneContentTypeAndVersion)
{
    const URLRequest request = MurvaneAPI::makeJSONRequest(QUrl("http://127.0.0.1/api/x"), HTTPMethod::put,
                                                           QJsonValue(QJsonObject{{"a", 1}}));
    EXPECT_EQ(request.httpMethod, "PUT");
    EXPECT_EQ(request.timeoutInterval, 60);
    EXPECT_EQ(request.value("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(request.value("MurvaneAppVersion"), MurvaneAPI::appVersion().toUtf8());
    // Exactly two fields, so a second Content-Type or a client header added at this stage fails
    // here.
    EXPECT_EQ(request.headers.fields().size(), 2);
    EXPECT_EQ(request.httpBody, QByteArray("{\"a\":1}"));
}

TEST_F(RequestBuildingTest, bodyThatCannotBeEncodedFailsTheRequestWithoutSendingIt)
{
    // The stub would answer with a valid true, so a request sent in spite of its missing body
    // would show as a success and as a counted request.
    server.on("POST", QStringLiteral("/api/x"), HttpReply::json(200, dataEnvelope("true")));
    // JSON has no NaN. Building the request does not throw; it leaves the body unset, and the
    // failure comes out when the request is executed.
    URLRequest request = MurvaneAPI::makeJSONRequest(*MurvaneAPI::endpointURL(QStringLiteral("x")), HTTPMethod::post,
                                                     QJsonValue(QJsonObject{{"duration", std::nan("")}}));
    EXPECT_FALSE(request.httpBody);
    const Result<bool> result = runTask(execute(Anonymous::ApiRequest<bool>{URLSession(), request}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().failureReason().plainText(), QStringLiteral("The request could not be prepared."));
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(RequestBuildingTest, clientHeadersNameTheBuildWithoutVersionInUserAgent)
{
    const murvane::HttpHeaders headers = MurvaneAPI::clientHeaders();
    for (const char *name : {"MurvaneApiSource", "MurvaneAppFlavor", "MurvaneClientTimezone", "MurvaneAppLocale",
                             "MurvaneAppOSVersion", "MurvaneAppOSName", "MurvaneAppVersion", "User-Agent"})
        EXPECT_TRUE(headers.contains(name)) << name;
    // Compared whole, so an app version appended to the product, source and flavor would fail.
    EXPECT_EQ(*headers.value("User-Agent"),
              ("Murvane " + MurvaneAPI::apiSource() + " " + MurvaneAPI::appFlavor()).toUtf8());
    const murvane::HttpHeaders authorized
            = MurvaneAPI::authorizationHeaders(QStringLiteral("tok"), QStringLiteral("sid"));
    EXPECT_EQ(*authorized.value("Authorization"), QByteArray("Bearer tok"));
    EXPECT_EQ(*authorized.value("MurvaneSessionId"), QByteArray("sid"));
}

TEST_F(RequestBuildingTest, tokenExpiry)
{
    FakeClock clock;
    // Declared after the clock it installs, so it is destroyed first and never refers to a dead
    // clock. The fixed time makes the one-second rows exact.
    ScopedClock scopedClock(clock);
    const QDateTime now = clock.now();
    const struct
    {
        // Expiry counts from the very second: 0 left is expired, 1 left is not. "Soon" means less
        // than 7 days: 6 days 23 hours (601200 s) is soon, 7 days (604800 s) is not.
        qint64 secondsLeft;
        bool expired;
        bool expiringSoon;
    } cases[] = {
            {0, true, true},           {-3600, true, true},
            {1, false, true},          {6 * 86400 + 23 * 3600, false, true},
            {7 * 86400, false, false}, {30 * 86400, false, false},
    };
    for (const auto &c : cases) {
        const MurvaneToken token{QStringLiteral("t"), now.addSecs(c.secondsLeft)};
        EXPECT_EQ(token.isExpired(), c.expired) << c.secondsLeft;
        EXPECT_EQ(token.isExpiringSoon(), c.expiringSoon) << c.secondsLeft;
    }
}

TEST_F(RequestBuildingTest, tokenCodingUsesWholeSecondIsoDates)
{
    const MurvaneToken token
            = json::decode<MurvaneToken>(R"({"token":"abc","expiration":"2025-03-05T16:00:00+02:00"})");
    // 16:00 at +02:00 is 14:00 UTC; encoding then writes UTC with "Z" and does not restore the
    // offset.
    EXPECT_EQ(token.expiration, QDateTime(QDate(2025, 3, 5), QTime(14, 0), Qt::UTC));
    EXPECT_EQ(token.encode().toObject().value("expiration").toString(), QStringLiteral("2025-03-05T14:00:00Z"));
    // Fractions of a second are refused even when they are zero, and so is a numeric timestamp.
    EXPECT_THROW(json::decode<MurvaneToken>(R"({"token":"abc","expiration":"2025-03-05T14:00:00.000Z"})"),
                 json::DecodingError);
    EXPECT_THROW(json::decode<MurvaneToken>(R"({"token":"abc","expiration":1700000000})"), json::DecodingError);
}

TEST(MultipartRequestTest, layout)
{
    MultipartRequest empty(QStringLiteral("B"));
    EXPECT_EQ(empty.httpBody(), QByteArray("--B--"));

    MultipartRequest text(QStringLiteral("B"));
    text.add(QStringLiteral("key"), QStringLiteral("välue"));
    // A text part has no Content-Type, and its value is written as UTF-8: "ä" becomes the bytes c3
    // a4.
    EXPECT_EQ(text.httpBody(),
              QByteArray("--B\r\nContent-Disposition: form-data; name=\"key\"\r\n\r\nv\xc3\xa4lue\r\n--B--"));
    EXPECT_EQ(text.httpContentTypeHeaderValue(), QStringLiteral("multipart/form-data; boundary=B"));

    MultipartRequest file(QStringLiteral("B"));
    // The length 2 is needed: the data starts with a zero byte, at which a QByteArray made from
    // the pointer alone would end.
    file.add(QStringLiteral("f"), QStringLiteral("a.m4a"), QStringLiteral("audio/m4a"), QByteArray("\x00\x01", 2));
    EXPECT_EQ(file.httpBody(),
              QByteArray("--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.m4a\"\r\nContent-Type: "
                         "audio/m4a\r\n\r\n")
                      + QByteArray("\x00\x01", 2) + "\r\n--B--");

    MultipartRequest bad(QStringLiteral("B"));
    EXPECT_THROW(bad.addJson(QJsonObject{{"x", std::numeric_limits<double>::infinity()}}, QStringLiteral("j")),
                 JsonEncodingError);
    // The failed add leaves nothing behind: the body equals that of a request without parts.
    EXPECT_EQ(bad.httpBody(), QByteArray("--B--"));
}

} // namespace
