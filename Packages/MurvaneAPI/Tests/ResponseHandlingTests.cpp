// Every kind of answer, through a real loopback server, becomes a value or one CommonError with
// the user-facing texts.
#include "ApiTestSupport.h"

#include "MurvaneAPI/Anonymous/AnonymousAuth.h"
#include "MurvaneAPI/Authorized/AuthorizedRecordingModel.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Fakes/FakeClock.h"

#include <QSemaphore>

#include <atomic>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

using namespace murvane;
using namespace murvane::test;
using ApiErrorCode = ServerError::ErrorObject::ApiErrorCode;

namespace {

// Sends stubbed answers through the real session, status handling and JSON decoding, and checks
// the value or CommonError that comes out. Small decodable types decide how decoding ends: with a
// value, a decoding error or some other exception. Most tests register a reply on the fixture's
// server, run one request and inspect the Result; those about time-outs, caps and cancelling build
// their requests themselves. Tests of long answers take Qt's parse of the whole body as the
// reference. The last two call ResponseHandling::decodeOffMainThread directly, to control how the
// pool thread and the main thread meet.
struct Shape
{
    int count = 0;
    // An absent count and one of another type both fail here, but with different texts in the
    // table below. The name of the struct is part of some messages ("Missing value: Shape"), so
    // renaming it changes expected texts.
    static Shape decode(const json::Decoder &decoder) { return {decoder.required<int>(QStringLiteral("count"))}; }
};

// Readings that fail otherwise than decoding does: no memory for a long answer on a starved machine,
// or another error of the library underneath.
struct RunsOutOfMemory
{
    static RunsOutOfMemory decode(const json::Decoder &) { throw std::bad_alloc(); }
};
struct FailsInTheLibrary
{
    // This text has to come back unchanged as the underlying error's what().
    static FailsInTheLibrary decode(const json::Decoder &) { throw std::length_error("QByteArray too long"); }
};

// Checks both layers of such an error: the general text shown to the user and the original
// exception's text underneath. A failing ASSERT leaves this helper only; the calling test goes on.
template<typename T>
void expectUnexpectedFailure(const Result<T> &result, const QString &underneath)
{
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().failureReason().plainText(),
              QStringLiteral("An unexpected error occurred during the API request."));
    ASSERT_TRUE(result.error().underlyingError());
    EXPECT_EQ(QString::fromUtf8(result.error().underlyingError()->what()), underneath);
}

class ResponseHandlingTest : public ApiTest
{
protected:
    template<typename T>
    Result<T> fetch(const HttpReply &reply)
    {
        // The path is the same for each call, so a table can put its next reply in place of the
        // last one; T alone decides how the answer is read.
        server.on("GET", QStringLiteral("/api/thing"), reply);
        const URLRequest request
                = MurvaneAPI::makeRequest(*MurvaneAPI::endpointURL(QStringLiteral("thing")), HTTPMethod::get);
        return run(Anonymous::ApiRequest<T>{URLSession(), request});
    }

    // Recovery text expected for several 200 answers that cannot be used, such as null data or a
    // value of the wrong type.
    const QString community
            = QStringLiteral("Please check the app for updates or contact support if the issue persists: ")
            + MurvaneAPI::communityURL();
};

// One answer and what must come of it. An empty recovery or code is itself an expectation: the
// test then requires that the error has none.
struct FailureCase
{
    const char *name;
    HttpReply reply;
    QString reason;
    std::optional<QString> recovery;
    std::optional<ApiErrorCode> code; // of the underlying error object
};

// For a failing status the reason comes from an error object, in an envelope or bare, or else from
// the status and the body's text. Object texts get sentence case ("system is BUSY" gives "System
// is busy"), and an empty message gives no recovery. Plain text is trimmed and then cut, so 300
// letters leave 200. An unknown code such as 4242 becomes unknown_error, and a reason that is no
// string is ignored. A 200 answer can fail as well: by its content, by an error envelope, or by
// being a web page.
TEST_F(ResponseHandlingTest, badAnswersBecomeTypedErrorsWithUserFacingTexts)
{
    // Shared by the two rows with a web page under status 200. The second page starts with a
    // no-break space and a tab, so looking for the tag has to skip more than ASCII white space.
    const QString html = QStringLiteral("Something went wrong. Please try again later or contact support.");
    const FailureCase cases[] = {
            {"500 empty", HttpReply::empty(500), "Server returned HTTP 500: ", std::nullopt, std::nullopt},
            {"404 text", HttpReply::text(404, "  " + QByteArray(300, 'x') + "\n"),
             "Server returned HTTP 404: " + QString(200, u'x'), std::nullopt, std::nullopt},
            {"500 throttling", HttpReply::json(500, R"({"error":{"code":1004,"error":"system is BUSY"}})"),
             "System is busy", std::nullopt, ApiErrorCode::server_throttling},
            {"503 bare object", HttpReply::json(503, R"({"code":1000,"error":"down","message":"Back soon"})"), "Down",
             QStringLiteral("Back soon"), ApiErrorCode::internal_server_error},
            {"401 invalid access token",
             HttpReply::json(401, R"({"error":{"code":2002,"error":"invalid_access_token"}})"), "Invalid_access_token",
             std::nullopt, ApiErrorCode::invalid_access_token},
            {"401 invalid refresh token",
             HttpReply::json(401, R"({"error":{"code":2001,"error":"invalid refresh","message":""}})"),
             "Invalid refresh", std::nullopt, ApiErrorCode::invalid_refresh_token},
            {"401 blocked",
             HttpReply::json(401, R"({"error":{"code":2003,"error":"blocked","message":"Ask support"}})"), "Blocked",
             QStringLiteral("Ask support"), ApiErrorCode::blocked_user},
            {"403 unknown code", HttpReply::json(403, R"({"error":{"code":4242,"error":"nope","reason":7}})"), "Nope",
             std::nullopt, ApiErrorCode::unknown_error},
            // The first 200 characters as the user sees them: an emoji or an accented letter counts once.
            {"404 emoji text",
             HttpReply::text(404, QString(250, u'x').replace(u'x', QStringLiteral("\U0001F600")).toUtf8()),
             "Server returned HTTP 404: " + QString(200, u'x').replace(u'x', QStringLiteral("\U0001F600")),
             std::nullopt, std::nullopt},
            {"404 combining text",
             HttpReply::text(404, QString(250, u'x').replace(u'x', QStringLiteral("e\u0301")).toUtf8()),
             "Server returned HTTP 404: " + QString(200, u'x').replace(u'x', QStringLiteral("e\u0301")), std::nullopt,
             std::nullopt},
            {"408", HttpReply::text(408, "Request Timeout"), "Server returned HTTP 408: Request Timeout", std::nullopt,
             std::nullopt},
            {"413", HttpReply::json(413, R"({"error":{"code":1002,"error":"payload too large"}})"), "Payload too large",
             std::nullopt, ApiErrorCode::invalid_request},
            {"429 empty error text", HttpReply::json(429, R"({"error":{"code":1004,"error":""}})"),
             "Server returned HTTP 429", std::nullopt, ApiErrorCode::server_throttling},
            {"200 empty body", HttpReply::empty(200), "", community, std::nullopt},
            {"200 null data", HttpReply::json(200, R"({"data":null})"), "Missing value: Shape in JSON path: data",
             community, std::nullopt},
            {"200 wrong type", HttpReply::json(200, R"({"data":{"count":"3"}})"),
             "Type mismatch: Int in JSON path: data.count", community, std::nullopt},
            {"200 missing field", HttpReply::json(200, R"({"data":{}})"),
             "If the issue persists, Copy logs and report the issue from the menu bar item",
             QStringLiteral("Missing field: count in JSON path: data"), std::nullopt},
            {"200 neither data nor error", HttpReply::json(200, R"({"other":1})"),
             "If the issue persists, Copy logs and report the issue from the menu bar item",
             QStringLiteral("Missing field: data in JSON path: "), std::nullopt},
            {"200 error envelope", HttpReply::json(200, R"({"error":{"code":1001,"error":"NOT FOUND"}})"), "Not found",
             community, ApiErrorCode::entity_not_found},
            {"200 bare string", HttpReply::json(200, R"({"data":"engine exploded"})"), R"({"data":"engine exploded"})",
             std::nullopt, ApiErrorCode::internal_server_error},
            {"200 html",
             HttpReply::text(200, "\n  <html><body>Maintenance</body></html>").withHeader("Content-Type", "text/html"),
             html,
             QStringLiteral("This may be due to server maintenance or unexpected downtime. Please try again later or "
                            "reach out to support."),
             std::nullopt},
            {"200 html after a no-break space",
             HttpReply::text(200, "\xc2\xa0\t<html><body>Maintenance</body></html>").withHeader("Content-Type", "text/html"),
             html,
             QStringLiteral("This may be due to server maintenance or unexpected downtime. Please try again later or "
                            "reach out to support."),
             std::nullopt},
            {"200 truncated json", HttpReply::json(200, R"({"data":{"count":)"), "", community, std::nullopt},
            {"closed without answer", HttpReply::closeWithoutAnswer(),
             "Connection Error: The network connection was lost.", std::nullopt, std::nullopt},
            {"closed mid body", HttpReply::closeMidBody(200, dataEnvelope(R"({"count":12345})"), 5),
             "Connection Error: The network connection was lost.", std::nullopt, std::nullopt},
    };
    for (const FailureCase &c : cases) {
        // Adds the row's name to each failure reported in this pass, as the assertions are the
        // same for all rows.
        SCOPED_TRACE(c.name);
        const Result<Shape> result = fetch<Shape>(c.reply);
        ASSERT_FALSE(result);
        const CommonError &error = result.error();
        EXPECT_EQ(error.domain(), Log::Domain::api);
        // These two messages carry the JSON parser's own details, so just their fixed start is
        // compared and the row's reason is not used. The choice goes by the row's name: renaming
        // such a row changes how it is checked.
        if (QString(c.name).startsWith("200 empty") || QString(c.name).startsWith("200 truncated"))
            EXPECT_TRUE(error.failureReason().plainText().startsWith(QStringLiteral("Data corrupted. Coding path: ")))
                    << error.failureReason().plainText().toStdString();
        else
            EXPECT_EQ(error.failureReason().plainText(), c.reason);
        // Optionals are compared as a whole, so a suggestion where none is expected fails too.
        EXPECT_EQ(error.recoverySuggestion() ? std::optional(error.recoverySuggestion()->plainText()) : std::nullopt,
                  c.recovery);
        // The server's code must stay reachable through the CommonError, because callers cannot
        // tell causes apart by a text made for users.
        const auto object = error.underlyingErrorOfType<ServerError::ErrorObject>();
        EXPECT_EQ(object ? std::optional(object->code) : std::nullopt, c.code);
    }
}

TEST_F(ResponseHandlingTest, notModifiedIsRecognisableWhateverTheBody)
{
    // The body offered would decode to a count of 1, so the failure has to come from the status.
    const Result<Shape> result = fetch<Shape>(HttpReply::json(304, dataEnvelope(R"({"count":1})")));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().failureReason().plainText(),
              QStringLiteral("An unexpected error occurred during the API request."));
    // The text is the general one, so the type of the underlying error is what marks a 304.
    EXPECT_TRUE(result.error().underlyingErrorOfType<NotModifiedError>());
}

// Such a failure still ends the call (it used to leave the caller waiting for ever), with the
// unexpected error and the failure underneath.
TEST_F(ResponseHandlingTest, aReadingThatFailsOtherwiseStillEndsTheCall)
{
    // The envelope is well formed, so parsing succeeds and the exception comes from the type's own
    // decode. The expected text is what the common standard libraries return from bad_alloc's
    // what().
    expectUnexpectedFailure(fetch<RunsOutOfMemory>(HttpReply::json(200, dataEnvelope("{}"))),
                            QStringLiteral("std::bad_alloc"));
    expectUnexpectedFailure(fetch<FailsInTheLibrary>(HttpReply::json(200, dataEnvelope("{}"))),
                            QStringLiteral("QByteArray too long"));
}

TEST_F(ResponseHandlingTest, successesDecode)
{
    // Members the type does not ask for, such as "extra", do no harm.
    EXPECT_EQ(fetch<Shape>(HttpReply::json(200, dataEnvelope(R"({"count":3,"extra":true})")))->count, 3);
    EXPECT_TRUE(fetch<EmptyResponse>(HttpReply::text(204, "")));
    // EmptyResponse takes any body with a good status, even markup that would be an error for a
    // type with content.
    EXPECT_TRUE(fetch<EmptyResponse>(HttpReply::text(200, "<html>ok</html>")));
    EXPECT_EQ(*fetch<bool>(HttpReply::json(201, dataEnvelope("true"))), true);
    // Null is not read as an empty list: it fails as a missing value, with the element type in the
    // message.
    EXPECT_EQ(fetch<QList<Shape>>(HttpReply::json(200, dataEnvelope("null"))).error().failureReason().plainText(),
              QStringLiteral("Missing value: Array<Shape> in JSON path: data"));
    const auto list = fetch<QList<Shape>>(HttpReply::json(200, dataEnvelope(R"([{"count":1},{"count":2}])")));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 2);
}

TEST_F(ResponseHandlingTest, longListsDecodeInOrderAndFailAtTheFirstBadElement)
{
    // Entry i holds the number i, so a value out of place shows up as a mismatch; the indexes in
    // bad get a string instead.
    const auto listBody = [](int count, QList<int> bad) {
        QByteArray items;
        for (int i = 0; i < count; ++i)
            items += (i ? "," : "") + (bad.contains(i) ? QByteArray(R"({"count":"x"})") : R"({"count":)" + QByteArray::number(i) + "}");
        return dataEnvelope("[" + items + "]");
    };
    // An entry takes at most 15 bytes with its comma, so 6000 make about 90 kB. That is below the
    // 256 KiB from which answers are parsed in stretches: here the list is long, not the body.
    const auto list = fetch<QList<Shape>>(HttpReply::json(200, listBody(6000, {})));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 6000);
    // Equal sizes would not reveal parts joined in the wrong order; comparing each value with its
    // index does.
    for (int i = 0; i < list->size(); ++i)
        ASSERT_EQ(list->at(i).count, i);
    // Whichever part of the list fails first or last, the error names the earliest bad element.
    for (const QList<int> &bad : {QList<int>{4100, 5999}, QList<int>{1, 3000}, QList<int>{5999}}) {
        const auto failed = fetch<QList<Shape>>(HttpReply::json(200, listBody(6000, bad)));
        ASSERT_FALSE(failed);
        // The index lists are written in ascending order, so first() is the earliest: 4100 and
        // 5999 must give "Index 4100", however soon 5999 fails.
        EXPECT_EQ(failed.error().failureReason().plainText(),
                  QStringLiteral("Type mismatch: Int in JSON path: data.Index %1.count").arg(bad.first()));
    }
}

// A list entry with a text beside its number, so that characters which look like JSON structure
// can sit inside a string.
struct Note
{
    int count = 0;
    QString text;
    static Note decode(const json::Decoder &decoder)
    {
        // Braced initialisers run from left to right, so count is read before text, and an entry
        // bad in both would be reported by its count.
        return {decoder.required<int>(QStringLiteral("count")), decoder.required<QString>(QStringLiteral("text"))};
    }
    // Lets whole lists be compared in one expectation.
    friend bool operator==(const Note &, const Note &) = default;
};

// The reason has three states. None means that the body decodes, a text is compared exactly, and
// an empty string means that the body is not JSON and the error must name the offset at which Qt's
// parser stops.
struct LongListCase
{
    const char *name;
    QByteArray body;
    // The failure's reason; none when the body decodes.
    std::optional<QString> reason;
};

// Answers over 256 KiB are parsed in stretches on several threads: every body gives what parsing it
// as one document gives, texts that hold quotes, brackets, commas and escapes included.
TEST_F(ResponseHandlingTest, longAnswersDecodeAsOneDocumentWould)
{
    // Builds entries whose texts would mislead a search for commas and brackets that ignores
    // strings. The run \\\" is an escaped backslash followed by an escaped quote, so the string
    // goes on after it; whoever looks just one character back misjudges such runs. Accented
    // letters come both as an escape and as raw UTF-8, and the emoji as a surrogate pair. The
    // default bad of -1 matches no entry.
    const auto entries = [](int count, int bad = -1) -> QByteArray {
        QByteArray items;
        for (int i = 0; i < count; ++i) {
            items += (i ? ",\n " : "") + QByteArray(R"({"count":)")
                    + (i == bad ? QByteArray(R"("x")") : QByteArray::number(i))
                    + R"(,"text":"entry \"]},[{\\\" )" + QByteArray::number(i)
                    + R"( \u00e9 \ud83d\ude00 )" + "\xc3\xa9" + R"( {[,:]}"})";
        }
        return "[" + items + "]";
    };
    const QByteArray list = entries(9000);
    // Entry 7000 is made bad by the builder and entry 2000 by the replacement, so two places far
    // apart fail and the earlier one has to win.
    QByteArray twoBad = entries(9000, 7000);
    twoBad.replace(R"({"count":2000,)", R"({"count":"x",)");
    QByteArray broken = list;
    // The text {"count": is 9 characters long, so the comma lands right before the number and
    // gives {"count":,6000, which no parser accepts.
    broken.insert(broken.indexOf(R"({"count":6000,)") + 9, ',');
    // Hides the fixture's member of the same name and leaves out the URL, because it is compared
    // as a beginning only.
    const QString community
            = QStringLiteral("Please check the app for updates or contact support if the issue persists: ");
    // The rows that decode vary what surrounds the list: other keys, white space, a repeated key,
    // and "data" written with an escape. In the row with an entry that is no object, a string is
    // put in front of entry 4000 and takes that index, so the error names 4000 while the old entry
    // moves to 4001. The last four rows break the JSON inside an entry, at the end of the list,
    // after the envelope, and by leaving the list open.
    const LongListCase cases[] = {
            {"plain envelope", dataEnvelope(list), std::nullopt},
            {"keys around the list",
             R"({"meta":{"a":[1,{"b":"]\",["}],"c":null},"data":)" + list + R"(,"next":"x\"y","n":-1.5e3})",
             std::nullopt},
            {"white space everywhere", " \r\n{ \t\"data\" :\n" + list + " \n} \n", std::nullopt},
            {"data given twice", R"({"data":[],"data":)" + list + "}", std::nullopt},
            {"data spelled with an escape", R"({"d\u0061ta":)" + list + "}", std::nullopt},
            {"a bad entry deep in the list", dataEnvelope(entries(9000, 7000)),
             QStringLiteral("Type mismatch: Int in JSON path: data.Index 7000.count")},
            {"two bad entries: the first is reported", dataEnvelope(twoBad),
             QStringLiteral("Type mismatch: Int in JSON path: data.Index 2000.count")},
            {"an entry that is no object",
             "{\"data\":" + list.first(list.indexOf(R"({"count":4000,)")) + R"("x\"]",)"
                     + list.sliced(list.indexOf(R"({"count":4000,)")) + "}",
             QStringLiteral("Type mismatch: object in JSON path: data.Index 4000")},
            {"broken JSON inside an entry", dataEnvelope(broken), QString()},
            {"a comma after the last entry", dataEnvelope(list.chopped(1) + ",]"), QString()},
            {"text after the envelope", dataEnvelope(list) + "x", QString()},
            {"an unclosed list", "{\"data\":" + list.chopped(1), QString()},
    };
    for (const LongListCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps each row above the size from which the answer is parsed in stretches; a shorter
        // body would pass without testing that.
        ASSERT_GT(c.body.size(), 256 * 1024);
        const auto result = fetch<QList<Note>>(HttpReply::json(200, c.body));
        QJsonParseError parseError;
        // The reference for both outcomes: its value where the body decodes, and its error offset
        // where it does not.
        const QJsonDocument whole = QJsonDocument::fromJson(c.body, &parseError);
        if (!c.reason) {
            ASSERT_TRUE(result) << result.error().failureReason().plainText().toStdString();
            // Decodes the same "data" value in one go, so a repeated key has to be resolved the
            // way Qt's parser resolves it.
            const QList<Note> expected
                    = json::Decoder(whole.object().value(QStringLiteral("data"))).decodeArray<Note>();
            ASSERT_EQ(result->size(), expected.size());
            EXPECT_EQ(*result, expected);
            continue;
        }
        ASSERT_FALSE(result);
        if (c.reason->isEmpty()) {
            // Not JSON: the failure of the whole document, where the whole document breaks.
            ASSERT_NE(parseError.error, QJsonParseError::NoError);
            const QString reason = result.error().failureReason().plainText();
            EXPECT_TRUE(reason.startsWith(QStringLiteral("Data corrupted. Coding path: "))) << reason.toStdString();
            // The offset counts from the start of the whole body, so an error found inside a
            // stretch has to be shifted by where that stretch begins.
            EXPECT_TRUE(reason.contains(QStringLiteral("at offset %1)").arg(parseError.offset))) << reason.toStdString();
        } else {
            EXPECT_EQ(result.error().failureReason().plainText(), *c.reason);
            EXPECT_TRUE(result.error().recoverySuggestion()->plainText().startsWith(community));
        }
    }
}

// Entries of a long list are parsed one by one: texts, numbers and lists as entries read as they
// do inside the whole document.
TEST_F(ResponseHandlingTest, longListsOfOtherEntriesDecodeAsOneDocumentWould)
{
    QByteArray texts;
    QByteArray lists;
    for (int i = 0; i < 15000; ++i) {
        // Each text starts with a blank before its opening quote, so an entry does not begin right
        // at the comma.
        texts += (i ? "," : "") + QByteArray(R"( "text \"]},[{\\\" )") + QByteArray::number(i) + R"( \u00e9 {[,:]}")";
        // The index comes first and shows the order; -2.5e1 is -25 and brings in a sign, a
        // fraction and an exponent.
        lists += (i ? ",\n" : "") + QByteArray("[") + QByteArray::number(i) + ", -2.5e1, " + QByteArray::number(i % 7)
                + "]";
    }
    // Both bodies have to pass the size from which entries are parsed one by one, or the
    // comparisons below would test the ordinary way.
    ASSERT_GT(texts.size(), 256 * 1024);
    ASSERT_GT(lists.size(), 256 * 1024);
    const QByteArray textBody = dataEnvelope("[" + texts + "]");
    const auto readTexts = fetch<QList<QString>>(HttpReply::json(200, textBody));
    ASSERT_TRUE(readTexts);
    // QString and, further down, QList<double> show that splitting the list does not depend on
    // entries being objects.
    EXPECT_EQ(*readTexts,
              json::Decoder(QJsonDocument::fromJson(textBody).object().value(QStringLiteral("data"))).decodeArray<QString>());
    const QByteArray listBody = dataEnvelope("[" + lists + "]");
    const auto readLists = fetch<QList<QList<double>>>(HttpReply::json(200, listBody));
    ASSERT_TRUE(readLists);
    EXPECT_EQ(*readLists, json::Decoder(QJsonDocument::fromJson(listBody).object().value(QStringLiteral("data")))
                                  .decodeArray<QList<double>>());
    // A number where a list of numbers belongs fails as in the whole document, at its index.
    const QByteArray mixed = dataEnvelope("[" + lists + ", 7]");
    const auto readMixed = fetch<QList<QList<double>>>(HttpReply::json(200, mixed));
    ASSERT_FALSE(readMixed);
    // The lists take the indexes 0 to 14999, so the added 7 is entry 15000, the very last one.
    EXPECT_EQ(readMixed.error().failureReason().plainText(),
              QStringLiteral("Type mismatch: array in JSON path: data.Index 15000"));
}

// A long recording list whose entries are read from their texts where they are plain and decoded
// from the parsed entry where not gives the list and the error of the whole document.
TEST_F(ResponseHandlingTest, longRecordingListsDecodeAsOneDocumentWould)
{
    // Makes a complete recording entry. The extra text goes in unchanged before the closing brace,
    // so it has to start with a comma.
    const auto entry = [](int i, const QByteArray &extra) -> QByteArray {
        return R"({"id":"rec-)" + QByteArray::number(i) + R"(","time":"2025-03-05T14:00:00Z","version":)"
                + QByteArray::number(i % 3 + 1)
                + R"(,"duration":1800.5,"progress":{"recording":{"status":"completed","pct":100},"transcript":)"
                  R"({"status":"completed","pct":100},"summary":{"status":"in_flight","pct":40}},"title":"Meeting )"
                + QByteArray::number(i) + "\"" + extra + "}";
    };
    const auto list = [&entry](int badAt) -> QByteArray {
        QByteArray items;
        for (int i = 0; i < 3000; ++i) {
            // Two entries in five hold what only the parser reads (an escape, a \u escape); some hold
            // members of other entries.
            QByteArray extra = i % 5 == 1 ? R"(,"preview":"a \"quoted\" line")"
                    : i % 5 == 3          ? R"(,"preview":"caf\u00e9")"
                                          : R"(,"tags":["a","b"],"starred":false)";
            // Entries 4, 19, 34 and so on also have remainder 4 by 5, so the nested object lands
            // in entries that are otherwise plain.
            if (i % 15 == 4)
                extra += R"(,"x":{"error":{"code":"e"}})";
            if (i == badAt)
                extra += R"(,"topics":2.5)";
            items += (i ? "," : "") + entry(i, extra);
        }
        return dataEnvelope("[" + items + "]");
    };
    // An index of -1 matches no entry, so this list has no bad one.
    const QByteArray body = list(-1);
    ASSERT_GT(body.size(), 256 * 1024);
    const auto result = fetch<QList<Authorized::RecordingPreview>>(HttpReply::json(200, body));
    ASSERT_TRUE(result) << result.error().failureReason().plainText().toStdString();
    const QList<Authorized::RecordingPreview> expected
            = json::Decoder(QJsonDocument::fromJson(body).object().value(QStringLiteral("data")))
                      .decodeArray<Authorized::RecordingPreview>();
    // A fixed number, because two lists that were both cut short would still be equal.
    ASSERT_EQ(result->size(), 3000);
    EXPECT_EQ(*result, expected);
    // Spelled out, since the comparison above would miss a misread escape if both ways shared it.
    EXPECT_EQ(result->at(1).preview, QStringLiteral("a \"quoted\" line"));
    EXPECT_EQ(result->at(3).preview, QStringLiteral("caf\u00e9"));
    // A plain entry that does not decode is reported where the whole document reports it.
    const auto bad = fetch<QList<Authorized::RecordingPreview>>(HttpReply::json(200, list(2000)));
    ASSERT_FALSE(bad);
    // 2000 is divisible by 5, so the bad entry is a plain one. As 2.5 is a number, the error says
    // that it does not fit in Int; a string in its place would be a type mismatch.
    EXPECT_EQ(bad.error().failureReason().plainText(),
              QStringLiteral("Data corrupted. Coding path: data.Index 2000.topics\nReason: Parsed JSON number "
                             "<2.5> does not fit in Int."));
}

TEST_F(ResponseHandlingTest, errorObjectDecodingRules)
{
    // These rules are checked on the decoder directly, with no server or status involved.
    const auto object
            = json::decode<ServerError::ErrorObject>(R"({"code":1005,"error":"no","reason":"needs_consent"})");
    EXPECT_EQ(object.code, ApiErrorCode::action_not_allowed);
    EXPECT_EQ(object.reason, ServerError::ErrorObject::Reason::needsConsent);
    EXPECT_EQ(object.showOnError()->first, QStringLiteral("Action Not Allowed"));
    // Reasons match by exact case, and an unknown one leaves the field empty instead of failing
    // the object.
    EXPECT_FALSE(json::decode<ServerError::ErrorObject>(R"({"code":1,"error":"x","reason":"Needs_Consent"})").reason);
    // A message of the wrong type does fail the object, unlike a reason of the wrong type, and a
    // code given as a string is not converted.
    EXPECT_THROW(json::decode<ServerError::ErrorObject>(R"({"code":1000,"error":"x","message":5})"),
                 json::DecodingError);
    EXPECT_THROW(json::decode<ServerError::ErrorObject>(R"({"code":"1000","error":"x"})"), json::DecodingError);
    // Absent members are left out, not written as null.
    EXPECT_EQ(json::toBytes(ServerError::ErrorObject(ApiErrorCode::blocked_user, "b").encode()),
              QByteArray(R"({"code":2003,"error":"b"})"));
    // Checked first, because with an empty address the next comparison would still hold, for
    // "Please contact ." on both sides.
    EXPECT_FALSE(MurvaneAPI::supportEmail().isEmpty());
    EXPECT_EQ(ServerError::ErrorObject(ApiErrorCode::blocked_user, "b").showOnError()->second,
              QStringLiteral("Please contact ") + MurvaneAPI::supportEmail() + u'.');
    // Not each code has a text to show: this one yields none, while the two codes above do.
    EXPECT_FALSE(ServerError::ErrorObject(ApiErrorCode::entity_not_found, "b").showOnError());
}

TEST_F(ResponseHandlingTest, transportFailures)
{
    // Nobody listens on a port that was just released.
    quint16 port = 0;
    {
        // The inner block ends the server's life and frees its port; the number is copied out
        // before that.
        HttpServer gone;
        port = gone.port();
    }
    // Stored before the URL is built, since endpointURL reads the base address when it is called.
    store.setValue(ApiSettings::prodBaseURLKey, QStringLiteral("http://127.0.0.1:%1/api/").arg(port));
    const URLRequest request
            = MurvaneAPI::makeRequest(*MurvaneAPI::endpointURL(QStringLiteral("thing")), HTTPMethod::get);
    const Result<Shape> refused = run(Anonymous::ApiRequest<Shape>{URLSession(), request});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().failureReason().plainText(),
              QStringLiteral("Connection Error: Could not connect to the server."));
    EXPECT_EQ(URLError::find(refused.error())->code(), URLError::cannotConnectToHost);

    // A cancelled task.
    store.setValue(ApiSettings::prodBaseURLKey, server.url(QStringLiteral("/api/")).toString());
    // The five seconds of delay keep the answer away while the task is being cancelled.
    server.on("GET", QStringLiteral("/api/slow"), HttpReply::json(200, dataEnvelope("true")).withDelay(5000));
    // Filled by the completion through a reference, so it has to outlive the task; being empty
    // means that the completion has not run yet.
    std::optional<Result<bool>> outcome;
    URLSessionTask *task = decodableDataTask<bool>(
            URLSession(), MurvaneAPI::makeRequest(*MurvaneAPI::endpointURL(QStringLiteral("slow")), HTTPMethod::get),
            [&](Result<bool> result) { outcome = std::move(result); });
    task->resume();
    // Waits until the request has arrived, so that the cancel hits a task in flight and not one
    // still to be sent.
    ASSERT_TRUE(server.waitForRequests(1));
    task->cancel();
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    ASSERT_FALSE(*outcome);
    EXPECT_EQ(outcome->error().failureReason().plainText(), QStringLiteral("Request cancelled"));
    // Either form of cancellation will do: the underlying error itself or a URLError with the
    // cancelled code.
    EXPECT_TRUE(isCancellation(*outcome->error().underlyingError())
                || URLError::find(outcome->error())->code() == URLError::cancelled);
}

TEST_F(ResponseHandlingTest, idleTimeOutEndsAStalledAnswer)
{
    server.on("GET", QStringLiteral("/api/stall"), HttpReply::json(200, dataEnvelope("true")).withDelay(3000));
    URLRequest request = MurvaneAPI::makeRequest(*MurvaneAPI::endpointURL(QStringLiteral("stall")), HTTPMethod::get);
    // The limit is set on the request and on the session, so the result does not depend on which
    // of them takes precedence. The answer's delay of 3 s is 15 times as long.
    request.timeoutInterval = 0.2;
    SessionConfiguration configuration;
    configuration.timeoutIntervalForRequest = 0.2;
    const Result<bool> result = run(Anonymous::ApiRequest<bool>{URLSession(configuration), request});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().failureReason().plainText(), QStringLiteral("Connection Error: The request timed out."));
    EXPECT_EQ(URLError::find(result.error())->code(), URLError::timedOut);
}

// Answers read whole into memory stop at their kind's cap, with an error that says so: an answer
// whose length is announced, and one that only grows (chunked, never ending).
TEST_F(ResponseHandlingTest, anAnswerLargerThanItsCapIsRefused)
{
    const QByteArray mebibyte(1024 * 1024, 'x');
    // The number of chunks follows from the cap plus 8 MiB, so the body exceeds it whatever its
    // value. The connection stays open afterwards, so the answer never completes by itself.
    server.on("GET", QStringLiteral("/api/endless"),
              HttpReply::chunked(200, QList<QByteArray>(AnswerCap::json / mebibyte.size() + 8, mebibyte), 1,
                                 HttpReply::StreamEnd::KeepOpen, "application/json"));
    // White space before JSON is allowed, so this body of 102400 blanks and an envelope would
    // decode; at a cap of 65536 bytes its size is the one reason to refuse it.
    server.on("GET", QStringLiteral("/api/announced"),
              HttpReply::json(200, QByteArray(100 * 1024, ' ') + dataEnvelope("true")));
    server.on("GET", QStringLiteral("/api/fits"), HttpReply::json(200, QByteArray(1000, ' ') + dataEnvelope("true")));
    // Without a cap the request keeps the limit it was made with, which is how the default gets
    // tested.
    const auto request = [](const char *path, std::optional<qint64> cap) {
        URLRequest made = MurvaneAPI::makeRequest(*MurvaneAPI::endpointURL(QString::fromLatin1(path)), HTTPMethod::get);
        if (cap)
            made.maximumResponseBytes = *cap;
        return made;
    };
    // The JSON answers' cap holds by default.
    const Result<bool> endless = run(Anonymous::ApiRequest<bool>{URLSession(), request("endless", std::nullopt)});
    ASSERT_FALSE(endless);
    EXPECT_EQ(URLError::find(endless.error())->code(), URLError::dataLengthExceedsMaximum);
    // The message names the limit, which also shows that the JSON cap was the one applied.
    EXPECT_TRUE(endless.error().failureReason().plainText().contains(
            QStringLiteral("larger than %1 bytes").arg(AnswerCap::json)))
            << endless.error().failureReason().plainText().toStdString();
    const Result<bool> announced = run(Anonymous::ApiRequest<bool>{URLSession(), request("announced", 64 * 1024)});
    ASSERT_FALSE(announced);
    EXPECT_EQ(URLError::find(announced.error())->code(), URLError::dataLengthExceedsMaximum);
    // The same 64 KiB cap lets an answer of about 1000 bytes through, so the refusal above came
    // from the size and not from having a cap at all.
    const Result<bool> fits = run(Anonymous::ApiRequest<bool>{URLSession(), request("fits", 64 * 1024)});
    ASSERT_TRUE(fits) << fits.error().what();
    EXPECT_TRUE(*fits);
}

TEST_F(ResponseHandlingTest, totalTimeOutEndsAnAnswerThatKeepsTrickling)
{
    // A hundred chunks 20 ms apart last about 2 s, well past the 0.3 s allowed in total. Each gap
    // is short, so a limit on idle time alone would not end this answer.
    server.on("GET", QStringLiteral("/api/trickle"),
              HttpReply::chunked(200, QList<QByteArray>(100, "x"), 20, HttpReply::StreamEnd::KeepOpen,
                                 "application/json"));
    SessionConfiguration configuration;
    configuration.timeoutIntervalForResource = 0.3;
    const Result<bool> result = run(Anonymous::ApiRequest<bool>{
            URLSession(configuration),
            MurvaneAPI::makeRequest(*MurvaneAPI::endpointURL(QStringLiteral("trickle")), HTTPMethod::get)});
    ASSERT_FALSE(result);
    EXPECT_EQ(URLError::find(result.error())->code(), URLError::timedOut);
}

} // namespace

// The main-thread half of a decoded answer lets go of what it holds on the main thread, however
// the pool thread and the main thread meet. A caller's completion holds objects of the main thread
// (the signal a waiting coroutine resumes on): one released on the pool thread while the main
// thread delivered the coroutine's queued resumption to it took the test program down. The pool
// thread posts the call and then drops its own hold of it; the main thread here takes each call as
// soon as it is posted, so that it often runs and drops the call before the pool thread has let go.
TEST(DecodeOffMainThread, whatTheMainThreadHalfHoldsIsReleasedOnTheMainThread)
{
    QThread *const mainThread = QThread::currentThread();
    // Atomic because the deleter may run on the pool thread while the test reads the counts.
    std::atomic<int> released = 0;
    std::atomic<int> releasedElsewhere = 0;
    constexpr int rounds = 300;
    // A plain int is enough as long as the main-thread half really runs on this thread, the one
    // that also reads it.
    int ran = 0;
    for (int round = 0; round < rounds; ++round) {
        std::shared_ptr<int> held(new int(round), [&, mainThread](int *value) {
            // This count is raised before released, so once the test sees all rounds released, the
            // count of those let go elsewhere is complete as well.
            if (QThread::currentThread() != mainThread)
                ++releasedElsewhere;
            ++released;
            delete value;
        });
        // The main-thread half holds the only reference.
        ResponseHandling::decodeOffMainThread([] {}, [held = std::move(held), &ran] { ran += *held >= 0 ? 1 : 0; });
        // Taking the call the moment it is queued is the point of this wait, so it does not sleep
        // in the event loop; it ends with the round, or at the hang guard.
        QElapsedTimer timer;
        timer.start();
        // In round 0 the loop runs until ran becomes 1. It delivers just the queued calls
        // addressed to the application object, with no other event handling in between.
        while (ran <= round && timer.elapsed() < kHangGuardMs)
            QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        ASSERT_EQ(ran, round + 1) << "the main-thread half of round " << round << " never ran";
    }
    // Having run is not the same as having been let go: the last hold may be dropped a little
    // after the call has returned, so the releases are waited for separately.
    ASSERT_TRUE(waitUntil([&] { return released.load() == rounds; }))
            << released.load() << " of " << rounds << " holds were let go";
    EXPECT_EQ(releasedElsewhere.load(), 0)
            << releasedElsewhere.load() << " of " << rounds
            << " main-thread halves were let go on the pool thread, after the main thread had run them";
}

// An answer decoding on the pool after the clock that was installed when it came went away (a
// test's fake, at the test's end) dates its error with the time the answer came: the pooled
// thread never reads the clock installed now, or the one taken away.
TEST(DecodeOffMainThread, anErrorMadeWhileDecodingIsDatedWhenTheAnswerCame)
{
    const QDateTime came(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC);
    // Starts with no permits, so the decoding blocks in acquire until the test releases it, after
    // the clocks have been swapped.
    QSemaphore decoding;
    // Written on the pool thread and read here once done is set, which the second function does
    // after the decoding has ended.
    std::optional<CommonError> made;
    bool done = false;
    {
        auto clock = std::make_unique<FakeClock>(came);
        // Destroyed before the clock, in reverse order of declaration, so the clock is no longer
        // installed when it is freed.
        const ScopedClock installed(*clock);
        ResponseHandling::decodeOffMainThread(
                [&] {
                    decoding.acquire();
                    // No time is passed in: the error dates itself when it is made, which is the
                    // step under test.
                    made = CommonError("Server returned HTTP 503", {.domain = Log::Domain::api});
                },
                [&] { done = true; });
        // Moves the first clock on after the call, so that reading it late would not give the
        // expected time either.
        clock->advance(3600);
    } // the clock is gone before the decoding begins
    // Two days ahead, so an error dated by the clock installed at decoding time would say 6 March
    // instead of 4 March.
    FakeClock later(came.addDays(2));
    const ScopedClock installedLater(later);
    decoding.release();
    ASSERT_TRUE(waitUntil([&] { return done; })) << "the decoding never ended";
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->timestamp(), came) << "dated " << made->timestamp().toString(Qt::ISODate).toStdString();
}
