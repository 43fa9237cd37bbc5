// The error-report sink, its hooks, scrubbing and rate limiting.
#include "LogSinkFixture.h"

#include "MurvaneLog/LogScrubbing.h"

#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Json/JsonCoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace murvane;

// Drives log calls through the error-report sink and reads back, as JSON, the reports and
// breadcrumbs that come out. Tests on this fixture that need output call setUpReporting() first,
// because entries logged earlier are lost; then they log and inspect reports() and breadcrumbs().
// The event hooks, the scrubber and the rate limiter are also called directly on hand-built
// events, which they change in place. Rate-limiter tests that depend on counts within a window
// install a fake clock, so time moves only when the test advances it.
class ErrorReportSink : public test::LogSinkFixture
{
};
using Log::Domain;

namespace {

// The code alone tells these errors apart, since the domain is fixed. Ignorable codes such as
// -1009 and reportable ones such as -999 therefore differ in nothing else.
ErrorPtr urlError(qint64 code)
{
    return makeErrorPtr(PlatformError(PlatformError::urlErrorDomain, code));
}

// Exception type and mechanism carry the same name, and the status code appears only inside the
// value text. There is no status_code entry in extra, so a rate limiter given this event has to
// find 502 in the text.
errorreport::Event httpClientEvent(const QString &url,
                                   const QString &value = QStringLiteral("HTTP Client Error with status code: 502"))
{
    errorreport::Event event;
    event.request = errorreport::Request{url, std::nullopt};
    event.exceptions.append({QStringLiteral("HTTPClientError"), value,
                             errorreport::Mechanism{QStringLiteral("HTTPClientError")}, std::nullopt});
    return event;
}
} // namespace

TEST_F(ErrorReportSink, NothingBeforeSetUpThenReportsAndBreadcrumbs)
{
    // Both entries come before set-up, and both lists are still empty after it: early entries are
    // dropped, not queued and replayed once the sink exists.
    Log::error("early", {.submit = true});
    Log::info("early crumb");
    setUpReporting();
    EXPECT_TRUE(reports().isEmpty());
    EXPECT_TRUE(breadcrumbs().isEmpty());

    Log::warning(Log::message("uploading ", Log::redact(QStringLiteral("rec-1"))), {.domain = Domain::recording});
    // submit takes either a plain true or a list of strings. The list also requests a report and
    // becomes its fingerprint, in the given order.
    Log::error("Upload failed", {.domain = Domain::recording, .submit = {"upload", "chunk"}});
    // The warning asked for no submission, so it adds no report of its own and shows up only as a
    // breadcrumb.
    ASSERT_EQ(reports().size(), 1);
    const QJsonObject report = reports()[0];
    EXPECT_EQ(report["message"].toObject()["formatted"].toString(), "Upload failed");
    EXPECT_EQ(report["level"].toString(), "error");
    EXPECT_EQ(report["tags"].toObject()["domain"].toString(), "recording");
    EXPECT_EQ(report["fingerprint"].toArray(), QJsonArray({"upload", "chunk"}));
    EXPECT_EQ(report["release"].toString(), "1.0 (1)");
    EXPECT_EQ(report["user"].toObject()["username"].toString(), "ana");
    // The warning rides along as a breadcrumb, masked.
    const QJsonArray crumbs = report["breadcrumbs"].toObject()["values"].toArray();
    // One crumb proves two things: the early info entry did not survive set-up, and the error is
    // not listed among the breadcrumbs of its own report.
    ASSERT_EQ(crumbs.size(), 1);
    EXPECT_EQ(crumbs[0].toObject()["message"].toString(), "uploading ####");
    // A warning has no breadcrumb type of its own and falls back to "default", unlike debug, info
    // and error, whose types carry the level's name.
    EXPECT_EQ(crumbs[0].toObject()["type"].toString(), "default");
    EXPECT_EQ(crumbs[0].toObject()["category"].toString(), "recording");
}

TEST_F(ErrorReportSink, ExtraLeavesOutReasonDomainAndTimeButKeepsTheCodeLocation)
{
    setUpReporting();
    // Reason, Domain and Time are the keys to be left out. Code location and Id must pass through,
    // so the filter has to work by key and not drop metadata as a whole.
    CommonError error("Decoding failed",
                      {.metadata = Log::Metadata{{"Reason", "r"},
                                                 {"Domain", "api"},
                                                 {"Time", clock.now()},
                                                 {"Code location", "MurvaneAPI/Client.f 1:1"},
                                                 {"Id", 7}}});
    Log::error(error, true);
    ASSERT_EQ(reports().size(), 1);
    const QJsonObject extra = reports()[0]["extra"].toObject();
    // QJsonObject returns its keys sorted, so this comparison does not depend on the order in
    // which the metadata was written.
    EXPECT_EQ(extra.keys(), QStringList({"Code location", "Id"}));
    // Submitting with a plain true leaves the fingerprint key out of the report altogether instead
    // of sending an empty list.
    EXPECT_FALSE(reports()[0].contains("fingerprint"));
}

TEST_F(ErrorReportSink, IgnorableNetworkFailuresLeaveNoTrace)
{
    setUpReporting();
    // The network error sits two levels down, under "inner", so the sink has to follow the whole
    // chain of underlying errors to recognise it.
    CommonError offline("Sync failed",
                        {.underlyingError = makeErrorPtr(CommonError("inner", {.underlyingError = urlError(-1009)}))});
    Log::error(offline, true);
    // The explicit submit flag does not override the rule: neither a report nor a breadcrumb is
    // left behind.
    EXPECT_TRUE(reports().isEmpty());
    EXPECT_TRUE(breadcrumbs().isEmpty());
    // Same domain, but -999 is not among the ignorable codes, so this one is reported. The count
    // of 1 also confirms that the offline error added nothing.
    Log::error(CommonError("Cancelled", {.underlyingError = urlError(-999)}), true);
    EXPECT_EQ(reports().size(), 1);
}

TEST_F(ErrorReportSink, IgnorableNetworkErrorFollowsTheChainButNeverTestsSystemErrors)
{
    struct Case
    {
        const char *name;
        ErrorPtr error;
        bool ignorable;
    };
    // The rule looks at the code of a URL-domain error and descends through the first underlying
    // error only. With children {1, -1004} it stops at 1 and answers false, although -1004 as
    // first child gives true. An error that merely has the network log domain does not count
    // either, because that domain is a label and not a platform error code.
    const Case cases[] = {
            {"timed out", urlError(-1001), true},
            {"tls", urlError(-1200), true},
            {"cancelled", urlError(-999), false},
            {"first child of a platform error", makeErrorPtr(PlatformError("x", 1, {}, {urlError(-1004)})), true},
            {"second child is not followed", makeErrorPtr(PlatformError("x", 1, {}, {urlError(1), urlError(-1004)})),
             false},
            {"system error with the code of the domain", makeErrorPtr(CommonError("x", {.domain = Domain::network})),
             false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Log::isIgnorableNetworkError(*c.error), c.ignorable) << c.name;
}

TEST_F(ErrorReportSink, AttachmentsOfTheChainTravelWithTheReport)
{
    setUpReporting();
    auto data = std::make_shared<Log::Attachment>("Data", QByteArray("{\"a\":1}"), Log::Attachment::ContentType::json);
    // The attachment hangs on the inner error while the outer one has none, so it reaches the
    // report only if attachments are collected along the chain.
    Log::error(CommonError("outer", {.underlyingError = makeErrorPtr(CommonError("inner", {.attachments = {data}}))}),
               true);
    ASSERT_EQ(reports().size(), 1);
    const QJsonArray attachments = reports()[0]["attachments"].toArray();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments[0].toObject()["filename"].toString(), "Data");
    EXPECT_EQ(attachments[0].toObject()["content_type"].toString(), "application/json");
    // Attachment bytes travel as base64 text inside the JSON, so they are decoded before the
    // comparison.
    EXPECT_EQ(QByteArray::fromBase64(attachments[0].toObject()["data"].toString().toLatin1()), "{\"a\":1}");
}

TEST_F(ErrorReportSink, TokensInTextAttachmentsAreScrubbedAndBinaryOnesLeftAlone)
{
    // The API layer attaches a response body that failed to decode; a sign-in response holds tokens.
    setUpReporting();
    // Two rules meet in one body: a quoted JSON value under a token key, and a query parameter
    // inside another string. The two-byte UTF-8 letter in the name shows that decoding and
    // re-encoding the text keeps other characters intact.
    const QByteArray body = "{\"access_token\": \"eyJhbGciOiJI.eyJzdWIiOiIx.c2lnbmF0dXJl\", \"next\": "
                            "\"https://x/?refresh_token=r3fr3sh\", \"name\": \"Ren\xc3\xa9\"}";
    // The image holds text that both the parameter rule and the three-part token rule would match.
    // It must still come out byte for byte, since a replacement inside binary data would corrupt
    // the file.
    const QByteArray png = "\x89PNG token=abcdefgh eyJhbGciOiJI.eyJzdWIiOiIx.c2lnbmF0dXJl";
    auto json = std::make_shared<Log::Attachment>("Data", body, Log::Attachment::ContentType::json);
    auto image = std::make_shared<Log::Attachment>("shot.png", png, Log::Attachment::ContentType::png);
    Log::error(CommonError("Decoding failed", {.attachments = {json, image}}), true);
    ASSERT_EQ(reports().size(), 1);
    const QJsonArray attachments = reports()[0]["attachments"].toArray();
    ASSERT_EQ(attachments.size(), 2);
    // Only the values are replaced. Keys, quotes, spacing and the rest of the URL stay, so the
    // body can still be used to find out why decoding failed.
    EXPECT_EQ(QByteArray::fromBase64(attachments[0].toObject()["data"].toString().toLatin1()),
              "{\"access_token\": \"[Filtered]\", \"next\": \"https://x/?refresh_token=[Filtered]\", "
              "\"name\": \"Ren\xc3\xa9\"}");
    EXPECT_EQ(QByteArray::fromBase64(attachments[1].toObject()["data"].toString().toLatin1()), png);
}

TEST_F(ErrorReportSink, TextFileAttachmentsAreScrubbedAndUnreadableOnesLeftOut)
{
    setUpReporting();
    QTemporaryDir dir;
    // Writes the bytes and returns a file URL. The QFile closes when the lambda returns, so the
    // content is on disk before the sink opens the same path.
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QUrl::fromLocalFile(file.fileName());
    };
    const QByteArray png = "\x89PNG refresh_token=r3fr3sh";
    using Type = Log::Attachment::ContentType;
    auto json = std::make_shared<Log::Attachment>(
            "body.json", write("body.json", "{\"refresh_token\": \"r3fr3sh\", \"id\": 7}"), Type::json);
    auto image = std::make_shared<Log::Attachment>("shot.png", write("shot.png", png), Type::png);
    // This path is never written. The sink has to cope with a file that is gone by the time the
    // report is built.
    auto gone = std::make_shared<Log::Attachment>("gone.xml", QUrl::fromLocalFile(dir.filePath("gone.xml")), Type::xml);
    Log::error(CommonError("Decoding failed", {.attachments = {json, image, gone}}), true);
    ASSERT_EQ(reports().size(), 1);
    const QJsonArray attachments = reports()[0]["attachments"].toArray();
    // The missing file costs only its own attachment. The report still goes out, and the two
    // readable files keep their order, which the index checks below rely on.
    ASSERT_EQ(attachments.size(), 2);
    EXPECT_EQ(attachments[0].toObject()["filename"].toString(), "body.json");
    EXPECT_EQ(QByteArray::fromBase64(attachments[0].toObject()["data"].toString().toLatin1()),
              "{\"refresh_token\": \"[Filtered]\", \"id\": 7}");
    EXPECT_EQ(QByteArray::fromBase64(attachments[1].toObject()["data"].toString().toLatin1()), png);
}

TEST_F(ErrorReportSink, BreadcrumbTypesFollowTheKindOrTheLevel)
{
    setUpReporting();
    Log::debug("d");
    Log::info("i");
    Log::error("e");
    // The kind takes precedence over the level: logged as info, this entry gets the type "ui" and
    // not "info".
    Log::info("tap", {.domain = Domain::ui, .type = Log::Event::Kind{Log::Event::Kind::UserInteraction{}}});
    // The navigation kind supplies from and to, while the configure callback sets its own "to".
    // The metadata value wins, so the crumb ends up with from = "home" and to = "kept", not
    // "settings".
    Log::debug("nav",
               {.domain = Domain::windowSwitcher,
                .type = Log::Event::Kind{Log::Event::Kind::Navigation{"home", "settings"}},
                .configure = [](Log::Event &event) { event.metadata.set("to", "kept"); }});
    const QJsonArray crumbs = breadcrumbs();
    ASSERT_EQ(crumbs.size(), 5);
    // A missing key yields an undefined value, whose toString() is empty, so an absent field fails
    // its comparison instead of crashing the test.
    const auto field = [&crumbs](qsizetype i, const char *name) -> QJsonValue { return crumbs[i].toObject().value(QLatin1String(name)); };
    EXPECT_EQ(field(0, "type").toString(), "debug");
    EXPECT_EQ(field(1, "type").toString(), "info");
    EXPECT_EQ(field(2, "type").toString(), "error");
    EXPECT_EQ(field(3, "type").toString(), "ui");
    EXPECT_EQ(field(3, "category").toString(), "ui");
    EXPECT_EQ(field(4, "type").toString(), "navigation");
    EXPECT_EQ(field(4, "data").toObject()["from"].toString(), "home");
    EXPECT_EQ(field(4, "data").toObject()["to"].toString(), "kept");
    // An entry without metadata has no data key at all, not an empty object.
    EXPECT_FALSE(crumbs[0].toObject().contains("data"));
}

TEST_F(ErrorReportSink, SetUpRulesAndConfigurationChecks)
{
    using test::logErrorReasonOf;
    // Both strings are empty here, yet the reason names the DSN: it is checked before the release
    // string.
    EXPECT_EQ(logErrorReasonOf([] { Log::SentryConfiguration("", "", {}); }), "The Sentry engine needs a DSN value");
    EXPECT_EQ(logErrorReasonOf([] { Log::SentryConfiguration("http://k@h/1", "", {}); }),
              "The Sentry engine needs a hardcoded version string");
    // The sampling rate is clamped to 0..1, so 1.7 becomes 1.0 and -0.2 becomes 0.0. NaN needs a
    // rule of its own, because comparisons with it are false; it becomes 1.0.
    EXPECT_EQ(Log::SentryConfiguration("d", "r", {}, 1.7).tracesSamplingRate, 1.0);
    EXPECT_EQ(Log::SentryConfiguration("d", "r", {}, -0.2).tracesSamplingRate, 0.0);
    EXPECT_EQ(Log::SentryConfiguration("d", "r", {}, std::nan("")).tracesSamplingRate, 1.0);

    setUpReporting();
    // A second set-up is refused, and the refusal leaves the first one working, as the report sent
    // right after it shows.
    EXPECT_EQ(logErrorReasonOf([this] { setUpReporting(); }), "The sentry reporting engine is already configured");
    Log::error("works", {.submit = true});
    EXPECT_EQ(reports().size(), 1);
    EXPECT_EQ(client.options().maxBreadcrumbs, 100);
    EXPECT_EQ(client.options().appHangTimeoutInterval, 6.0);
}

TEST_F(ErrorReportSink, ForeignHostHttpFailuresAreDropped)
{
    struct Case
    {
        const char *url;
        bool foreign;
    };
    // The host is compared without regard to case, and a subdomain counts as our own. The match
    // has to begin at a dot or at the start of the host: notmurvane.ai ends in the same letters
    // but is foreign. Text without a usable host is not foreign, so such an event is kept and not
    // dropped on a guess.
    const Case cases[] = {
            {"https://api.murvane.ai/v1/notes", false}, {"https://MURVANE.AI/x", false},
            {"https://cdn.example.com/x", true},        {"https://notmurvane.ai/x", true},
            {"not a url with spaces", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Log::isForeignHTTPClientError(httpClientEvent(c.url), "murvane.ai"), c.foreign) << c.url;
    // With no request, the "url" tag is the fallback source. When both are absent there is nothing
    // to judge by, and the event is kept.
    errorreport::Event noUrl = httpClientEvent(QString());
    noUrl.request.reset();
    EXPECT_FALSE(Log::isForeignHTTPClientError(noUrl, "murvane.ai"));
    noUrl.tags = QMap<QString, QString>{{"url", "https://other.org/"}};
    EXPECT_TRUE(Log::isForeignHTTPClientError(noUrl, "murvane.ai"));
}

TEST_F(ErrorReportSink, AppHangsAreGroupedByTheLastFrameOfOurOwnCode)
{
    // Each frame is a module and a function name, listed from the outermost call to the innermost.
    // The mechanism name marks the event as a hang.
    auto hang = [](QList<errorreport::Frame> frames) {
        errorreport::Event event;
        event.exceptions.append({"App Hanging", std::nullopt, errorreport::Mechanism{"AppHang"}, std::nullopt});
        event.threads.append({true, errorreport::Stacktrace{std::move(frames)}});
        return event;
    };
    // The last frame of our module is Exporter::write(); the library frames after it are skipped.
    // Hangs in the same function of ours are thus grouped together, whichever system call they
    // were waiting in.
    errorreport::Event own = hang({{"murvane", "main"},
                                   {"murvane", "Recorder::stop()"},
                                   {"murvane", "Exporter::write()"},
                                   {"libQt6Core.so.6", "QFile::write"},
                                   {"libc.so.6", "__write"}});
    Log::applyAppHangFingerprint(own);
    EXPECT_EQ(own.fingerprint, QStringList({"app-hang", "Exporter::write()"}));

    // The only frame of our module is main, which says nothing about the cause. No fingerprint is
    // set, so unrelated hangs are not lumped together under it.
    errorreport::Event system
            = hang({{"libc.so.6", "poll"}, {"libQt6Widgets.so.6", "QApplication::exec()"}, {"murvane", "main"}});
    Log::applyAppHangFingerprint(system);
    EXPECT_FALSE(system.fingerprint.has_value());

    // A fingerprint that is already present is kept, even though Recorder::stop() would have
    // supplied one.
    errorreport::Event fixed = hang({{"murvane", "Recorder::stop()"}});
    fixed.fingerprint = QStringList{"given"};
    Log::applyAppHangFingerprint(fixed);
    EXPECT_EQ(fixed.fingerprint, QStringList({"given"}));
}

// Covers the three shapes a secret takes in text: name=value, a quoted JSON value under a token
// key, and a bare three-part token starting with eyJ. Names match in upper or lower case, and
// their spelling is kept in the output.
TEST(ReportScrubbing, TextRules)
{
    struct Case
    {
        const char *in;
        const char *out;
    };
    // A parameter name must not continue a longer word: x_token stays, but the dash in
    // -murvane_token is a valid start. Its value ends at & or a space, and an empty one is left
    // alone, whereas an empty JSON string is masked. A JSON key must match in full, so token_type
    // and my_token stay; an escaped quote does not end the value, and a number is not touched. In
    // token=eyJ... the rules overlap, and the mask must still appear only once.
    const Case cases[] = {
            {"https://x/y?access_token=abc&page=2", "https://x/y?access_token=[Filtered]&page=2"},
            {"a?token=v1 b", "a?token=[Filtered] b"},
            {"u#token=abc", "u#token=[Filtered]"},
            {"REFRESH_TOKEN=zz", "REFRESH_TOKEN=[Filtered]"},
            {"mytoken=abc", "mytoken=abc"},
            {"x_token=abc", "x_token=abc"},
            {"-murvane_token=abc", "-murvane_token=[Filtered]"},
            {"token=&x=1", "token=&x=1"},
            {"token=", "token="},
            {"{\"access_token\": \"eyJhbGciOiJI.eyJzdWIiOiIx.c2lnbmF0dXJl\"}", "{\"access_token\": \"[Filtered]\"}"},
            {"Bearer eyJhbGciOiJI.eyJzdWIiOiIx.c2lnbmF0dXJl", "Bearer [Filtered]"},
            {"eyJshort.abc.def", "eyJshort.abc.def"},
            {"abcdefghij.abcdefghij.abcdefghij", "abcdefghij.abcdefghij.abcdefghij"},
            {"token=eyJhbGciOiJI.eyJzdWIiOiIx.c2lnbmF0dXJl", "token=[Filtered]"},
            {"{\"refresh_token\": \"r-8f2\\\"x\", \"id\": 1}", "{\"refresh_token\": \"[Filtered]\", \"id\": 1}"},
            {"{\"Token\":\"opaque\",\"token_type\":\"bearer\"}",
             "{\"Token\":\"[Filtered]\",\"token_type\":\"bearer\"}"},
            {"{\"access_token\" : \"\"}", "{\"access_token\" : \"[Filtered]\"}"},
            {"{\"my_token\": \"abc\"}", "{\"my_token\": \"abc\"}"},
            // An unclosed value ends at the line break and hides nothing after it.
            {"{\"token\":\"\n{\"refresh_token\":\"r3fr3sh\"}",
             "{\"token\":\"[Filtered]\n{\"refresh_token\":\"[Filtered]\"}"},
            {"\"token\":\"a\\\r\n\"access_token\": \"x\"",
             "\"token\":\"[Filtered]\r\n\"access_token\": \"[Filtered]\""},
            {"\"token\":\"\"refresh_token\":\"r3\"", "\"token\":\"[Filtered]\"refresh_token\":\"[Filtered]\""},
            // A body cut before the closing quote is masked to its end.
            {"{\"id\": 1, \"refresh_token\":\"opaqueRefreshSecret", "{\"id\": 1, \"refresh_token\":\"[Filtered]"},
            {"\"token\": \"ab\\", "\"token\": \"[Filtered]"},
            {"\"token\" \n:\t\"ab\" \"token\" x \"token\":1", "\"token\" \n:\t\"[Filtered]\" \"token\" x \"token\":1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Log::scrubbedText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(ReportScrubbing, LongValuesDoNotSwitchARuleOff)
{
    // A regular expression for JSON strings ran out of matcher stack on a long value and then let
    // the rest of the text through.
    const QString longValue(200'000, u'x');
    const QString jwtPart(100'000, u'a');
    // Long values go through the JSON, parameter and bare-token rules in turn. The name b is no
    // token name, so only the bare-token rule can mask what follows it. The short secrets at the
    // end show that scanning carries on after the long ones.
    const QString text = "{\"token\": \"" + longValue + "\", \"next\": \"a?token=" + longValue + "&b=eyJ" + jwtPart
            + "." + jwtPart + "." + jwtPart + "\"}\n{\"refresh_token\": \"r3fr3sh\"} refresh_token=r3";
    EXPECT_EQ(Log::scrubbedText(text),
              "{\"token\": \"[Filtered]\", \"next\": \"a?token=[Filtered]&b=[Filtered]\"}\n"
              "{\"refresh_token\": \"[Filtered]\"} refresh_token=[Filtered]");
}

TEST(ReportScrubbing, ValuesEventsAndBreadcrumbs)
{
    // Scrubbing descends through maps and lists and rewrites only strings, so the number 42 comes
    // back unchanged.
    const QVariantMap extra{{"urls", QVariantList{QVariantMap{{"u", "https://a/?token=1"}}, 42}},
                            {"https://a/?token=key", "value"}};
    const QVariantMap scrubbed = Log::scrubbedValue(extra).toMap();
    EXPECT_EQ(scrubbed["urls"].toList()[0].toMap()["u"].toString(), "https://a/?token=[Filtered]");
    EXPECT_EQ(scrubbed["urls"].toList()[1].toInt(), 42);
    // Map keys are left as they are, even when they look like a token parameter. Only values are
    // rewritten.
    EXPECT_TRUE(scrubbed.contains("https://a/?token=key"));

    // Each text field gets a secret with its own number, so a failure shows at once which field
    // was passed over.
    errorreport::Event event;
    event.message = errorreport::Message{"nothing secret"};
    event.tags = QMap<QString, QString>{{"url", "https://a/?access_token=1"}};
    event.contexts = QMap<QString, QVariantMap>{{"req", QVariantMap{{"q", "refresh_token=2"}}}};
    event.request = errorreport::Request{QString("https://a/?token=3"), QString("token=3")};
    event.exceptions.append({"E", QString("token=4"), std::nullopt, std::nullopt});
    event.breadcrumbs.append(
            {errorreport::Level::info, "api", QString("GET /?token=5"), {}, "http", QVariantMap{{"url", "/?token=6"}}});
    Log::scrubEvent(event);
    EXPECT_EQ(event.message->formatted, "nothing secret");
    EXPECT_EQ(event.tags->value("url"), "https://a/?access_token=[Filtered]");
    EXPECT_EQ(event.contexts->value("req")["q"].toString(), "refresh_token=[Filtered]");
    EXPECT_EQ(event.request->url, "https://a/?token=[Filtered]");
    EXPECT_EQ(event.request->queryString, "token=[Filtered]");
    EXPECT_EQ(event.exceptions[0].value, "token=[Filtered]");
    EXPECT_EQ(event.breadcrumbs[0].message, "GET /?token=[Filtered]");
    EXPECT_EQ(event.breadcrumbs[0].data->value("url").toString(), "/?token=[Filtered]");
}

TEST_F(ErrorReportSink, NoTokenLeavesInAReportOrBreadcrumb)
{
    setUpReporting();
    // This tag is set on the client and not through the log call, so it gets into the report
    // without passing through the log event's metadata.
    client.setTag("session", "token=abc");
    // The parameter name and its value arrive as separate message parts. They can only be matched
    // once the message has been joined, and the result then rides along as a breadcrumb of the
    // next report.
    Log::info(Log::message("GET /notes?access_token=", QStringLiteral("abc123")));
    Log::error(Log::message("Auth failed for eyJhbGciOiJI.eyJzdWIiOiIx.c2lnbmF0dXJl"),
               {.submit = true,
                .configure = [](Log::Event &event) { event.metadata.set("url", "https://x/?murvane_token=zz"); }});
    ASSERT_EQ(reports().size(), 1);
    // Searching the whole serialized report covers every field at once, including those no other
    // check looks at.
    const QByteArray sent = QJsonDocument(reports()[0]).toJson();
    EXPECT_FALSE(sent.contains("abc123"));
    EXPECT_FALSE(sent.contains("eyJhbGciOiJI"));
    EXPECT_FALSE(sent.contains("zz\""));
    EXPECT_FALSE(sent.contains("token=abc"));
    // Guards against a hollow pass: had the fields been missing, the four checks above would hold
    // as well.
    EXPECT_TRUE(sent.contains("[Filtered]"));
}

TEST(SentryRateLimiterTest, RepeatedFailuresOfOneEndpointPassAtTheListedCounts)
{
    // The clock is never advanced, so all 102 failures fall into a single window.
    FakeClock clock;
    ScopedClock scoped(clock);
    SentryRateLimiter limiter;
    QList<int> sent;
    for (int i = 1; i <= 102; ++i) {
        // The event is built anew for each pass because shouldDrop() writes the count and window
        // into the extra of an event it lets through.
        errorreport::Event event = httpClientEvent("https://api.murvane.ai/items/5f1d7c3a9b8e4d2f1a0b3c4d/notes");
        if (!limiter.shouldDrop(event)) {
            sent.append(i);
            EXPECT_EQ(event.extra->value("rate_limit_count").toInt(), i);
            EXPECT_EQ(event.extra->value("rate_limit_window").toDouble(), 1800.0);
        }
    }
    // Failures pass when their count is listed, and after the last listed count, 100, each further
    // one passes too. That is why 101 and 102 are here while 99 is not.
    EXPECT_EQ(sent, QList<int>({3, 5, 10, 15, 25, 50, 100, 101, 102}));
    // The key is the path without the host, with the hexadecimal id replaced by ID in either case.
    // Requests for different items therefore share one counter.
    EXPECT_EQ(SentryRateLimiter::requestKey(httpClientEvent("https://h/items/5F1D7C3A9B8E4D2F1A0B3C4D/notes")),
              "/items/ID/notes");
    EXPECT_EQ(SentryRateLimiter::requestKey(errorreport::Event()), "unknown");
}

TEST(SentryRateLimiterTest, ClassLevelFormsWorkOnTheSharedInstance)
{
    FakeClock clock;
    ScopedClock scoped(clock);
    // The shared limiter counts for the life of the process: an endpoint no earlier run counted.
    static int runs = 0;
    const QString endpoint = QStringLiteral("/class-level-%1").arg(++runs);
    SentryRateLimiter::apply({{endpoint, SentryRateLimiter::Configuration{60, {2}, {502}}}});
    EXPECT_EQ(SentryRateLimiter::shared().configurations().value(endpoint),
              (SentryRateLimiter::Configuration{60, {2}, {502}}));
    QList<bool> dropped;
    for (int i = 0; i < 3; ++i) {
        errorreport::Event event = httpClientEvent(QStringLiteral("https://h") + endpoint);
        dropped.append(SentryRateLimiter::shouldDropShared(event));
    }
    // With 2 as the only listed count, the first failure is dropped, the second passes as listed,
    // and the third passes because it lies beyond the last listed count.
    EXPECT_EQ(dropped, QList<bool>({true, false, false}));
    // Applying an empty map replaces the earlier entries instead of merging with them, which also
    // keeps this endpoint's settings from reaching later tests.
    SentryRateLimiter::apply({});
    EXPECT_TRUE(SentryRateLimiter::shared().configurations().isEmpty());
}

TEST(SentryRateLimiterTest, WindowStatusCodesAndConfiguration)
{
    FakeClock clock;
    ScopedClock scoped(clock);
    SentryRateLimiter limiter;
    limiter.update({{"/a", SentryRateLimiter::Configuration{10, {2}, {500}}}},
                   SentryRateLimiter::Configuration::defaultConfiguration());
    // Here the status is a number in extra and there is no exception text, the other place the
    // limiter can read it from.
    auto event = [](int status) {
        errorreport::Event e;
        e.request = errorreport::Request{QString("https://h/a"), std::nullopt};
        e.extra = QVariantMap{{"status_code", status}};
        return e;
    };
    auto e404 = event(404);
    EXPECT_FALSE(limiter.shouldDrop(e404));
    EXPECT_FALSE(e404.extra->contains("rate_limit_count")); // not matching: untouched, not counted
    auto first = event(500);
    // First counted failure, and only the second is listed, so it is dropped. It still counts
    // towards the window.
    EXPECT_TRUE(limiter.shouldDrop(first));
    clock.advance(10); // exactly the window: the first no longer counts
    auto second = event(500);
    EXPECT_TRUE(limiter.shouldDrop(second));
    // The second failure is now 9.9 seconds old and still inside the ten-second window, so the
    // next one counts as number 2 and passes.
    clock.advance(9.9);
    auto third = event(500);
    EXPECT_FALSE(limiter.shouldDrop(third));
    EXPECT_EQ(third.extra->value("rate_limit_count").toInt(), 2);

    // With an empty list of counts, no matching failure gets through at all.
    limiter.update({{"/a", SentryRateLimiter::Configuration{10, {}, {500}}}},
                   SentryRateLimiter::Configuration::defaultConfiguration());
    auto dropped = event(500);
    EXPECT_TRUE(limiter.shouldDrop(dropped));

    const auto decoded = SentryRateLimiter::Configuration::decode(
            QJsonDocument::fromJson(R"({"duration": 60, "logIndices": [1, 1, 4], "statusCodes": [503]})").object());
    // The counts behave as a set: the repeated 1 collapses, leaving {1, 4}.
    EXPECT_EQ(decoded, (SentryRateLimiter::Configuration{60, {1, 4}, {503}}));
    // Leaving out statusCodes is a decoding error and not an empty default; a duration of the
    // wrong type is rejected likewise.
    EXPECT_THROW(SentryRateLimiter::Configuration::decode(
                         QJsonDocument::fromJson(R"({"duration": 60, "logIndices": []})").object()),
                 json::DecodingError);
    EXPECT_THROW(SentryRateLimiter::Configuration::decode(
                         QJsonDocument::fromJson(R"({"duration": "x", "logIndices": [], "statusCodes": []})").object()),
                 json::DecodingError);
}

TEST(SentryRateLimiterTest, StatusCodeInTheExceptionTextIsASubstringMatch)
{
    SentryRateLimiter limiter;
    // There are no endpoint entries, so /x falls back to the configuration given as the second
    // argument.
    limiter.update({}, SentryRateLimiter::Configuration{100, {1}, {50}});
    errorreport::Event event = httpClientEvent("https://h/x", "HTTP Client Error with status code: 502");
    // The configured 50 is found inside "502", so the event matches and is counted. A short code
    // thus covers every status text that contains it.
    EXPECT_FALSE(limiter.shouldDrop(event));
    EXPECT_EQ(event.extra->value("rate_limit_count").toInt(), 1);
}
