// The notes document: every block kind, tolerant lists, strict contents, logging of failed blocks,
// the union coded by itself, plain texts and the notice callout.
#include "MurvaneAPI/Authorized/MurvaneAnalysisBlock.h"
#include "MurvaneTestSupport/LogCapture.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::Authorized;
using MA = MurvaneAnalysis;

namespace {

// A failed decode throws out of here. Only the list test catches that; in the other tests it ends
// the test as a failure.
MA decodeDocument(const QByteArray &json)
{
    return json::decode<MA>(json);
}

// Decodes one block outside a list. In a summary a bad block is dropped and logged, so strictness
// can only be seen by decoding the block by itself.
MA::Block block(const QByteArray &json)
{
    return json::decode<MA::Block>(json);
}

// Only a DecodingError counts as a failure. Another exception type escapes and fails the test, so
// a crash in the decoder cannot pass for a strict check.
bool blockFails(const QByteArray &json)
{
    try {
        block(json);
        return false;
    } catch (const json::DecodingError &) {
        return true;
    }
}

// A document with one block of every kind and one of a kind the application does not know.
const QByteArray kDocument = R"({
  "length": "medium", "language": "xx", "kind": "retro", "engine": 7,
  "speakers": [{"id": "s1", "name": "Ada", "source": "owner_guess", "placeholderIndex": 2},
               {"id": "s2", "name": "Bob", "source": "astrology"}],
  "summary": [
    {"id": "h", "kind": "header", "properties": {"text_size": "h2"}, "content": [{"text": "Plan"}, {"text": " B"}]},
    {"id": "p", "kind": "rich_text", "content": [{"text": "Hello", "annotations": {"bold": true}}, {"text": ", world"}]},
    {"id": "d", "kind": "divider", "content": 42},
    {"id": "l", "kind": "list", "content": [{"marker": "1.", "blocks": [{"id": "l1", "kind": "rich_text", "content": [{"text": "one"}]}]}]},
    {"id": "c", "kind": "column", "content": [[{"id": "c1", "kind": "divider"}], []]},
    {"id": "x", "kind": "hologram", "content": []},
    {"id": "t", "kind": "topic", "content": [{"text": "Budget"}]},
    {"id": "k", "kind": "task", "content": {"name": "Ship", "context": "", "owner": "Ada",
                                            "links": [{"provider": "linear", "link": "https://linear.app/i/1"}]}},
    {"id": "q", "kind": "quote", "content": [{"text": "Quoted"}]},
    {"id": "o", "kind": "callout", "content": {"icon": "!", "blocks": [{"id": "o1", "kind": "rich_text", "content": [{"text": "a"}]},
                                                                       {"id": "o2", "kind": "list", "content": []},
                                                                       {"id": "o3", "kind": "quote", "content": [{"text": "b"}]}]}},
    {"id": "b", "kind": "button", "content": {"kind": "regenerate_summary"}}
  ],
  "transcript": [{"id": "u", "kind": "transcript", "content": {"speaker_id": "s1", "start_time": 1.5, "end_time": 3, "text": "Hi"}}],
  "errors": [],
  "notes": [{"id": "n", "kind": "note", "content": {"text": "  mine  ", "updated_time": 1700000000000}}]
})";

} // namespace

// Checks the parts one by one, then the whole by a round trip. Unknown values are treated by
// place: an unknown block kind drops the block, an unknown speaker source clears only that member,
// and an unknown language string becomes ApiLang::unknown.
TEST(NotesDocument, DecodesEveryKindAndDropsOnlyTheUnknownBlock)
{
    // Must exist before the document is decoded, because the dropped block is logged during
    // decoding.
    test::LogCapture log;
    const MA document = decodeDocument(kDocument);
    EXPECT_EQ(document.length, SummaryLength::medium);
    EXPECT_EQ(document.language, ApiLang::unknown);
    EXPECT_EQ(document.kind, TemplateKind::retro);
    // The engine is the number 7 in the JSON. A value of the wrong type leaves this member empty
    // instead of failing the document.
    EXPECT_FALSE(document.engine.has_value());
    ASSERT_TRUE(document.speakers);
    // Stops here if the count is wrong, since both speakers are read by index below. Bob stays in
    // the list although his source is not known.
    ASSERT_EQ(document.speakers->size(), 2);
    EXPECT_EQ(document.speakers->at(0).source, MA::Speaker::NameSource::ownerGuess);
    EXPECT_FALSE(document.speakers->at(1).source.has_value());

    QStringList ids;
    for (const auto &b : document.summary)
        ids.append(b.id);
    // Eleven blocks go in and ten come out in their old order. Only "x" is missing, so "t" moves
    // from index 6 to 5, and later indexes must be counted without "x". The divider stays although
    // its content is 42, because a divider needs no content.
    EXPECT_EQ(ids, (QStringList{"h", "p", "d", "l", "c", "t", "k", "q", "o", "b"}));
    // The size stands in the block's properties in the JSON but is read into the header's value.
    // std::get throws if the content is of another kind.
    EXPECT_EQ(std::get<MA::Content::Header>(document.summary[0].content.value).value.size, MA::TextSize::h2);
    // The second column is an empty list and still counts, so the layout keeps its two columns.
    EXPECT_EQ(std::get<MA::Content::Column>(document.summary[4].content.value).value.blocks.size(), 2);
    // One line for "hologram" and none for the odd divider content or the unknown speaker source.
    EXPECT_TRUE(log.texts().filter(QStringLiteral("Failed to parse Block content")).size() == 1);

    const auto note = std::get<MA::Content::Note>(document.notes[0].content.value).value;
    // 1700000000000 is read as milliseconds: 1700000000 seconds after 1970 is 22:13:20 UTC on 14
    // November 2023.
    EXPECT_EQ(note.updatedTime, QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC));

    // Encoding and decoding again gives the same document.
    const QByteArray encoded = json::toBytes(document.encode());
    // Documents are compared, not bytes, since the input also holds the dropped block and the
    // unread source, which the decoded document no longer has.
    EXPECT_EQ(decodeDocument(encoded), document);
}

// Shows which lists are required and which are tolerant. A missing or null "errors" and a
// "summary" that is no list fail the document, while "notes" of the wrong type only becomes empty.
TEST(NotesDocument, ListsFailOrEmptyAsTheyShould)
{
    struct Case
    {
        const char *json;
        bool decodes;
    };
    // In the last row the second speaker has no name, and the good speaker "a" goes with it: one
    // bad speaker empties the whole list. A summary instead drops its bad elements one by one, as
    // the unknown block in kDocument shows.
    const Case cases[] = {
            {R"({"summary":[],"transcript":[],"errors":[]})", true},
            {R"({"summary":[],"transcript":[]})", false},
            {R"({"summary":[],"transcript":[],"errors":null})", false},
            {R"({"summary":"x","transcript":[],"errors":[]})", false},
            {R"({"summary":[1,2],"transcript":[],"errors":[],"notes":"x"})", true},
            {R"({"summary":[],"transcript":[],"errors":[],"speakers":[{"id":"a","name":"A"},{"id":"b"}]})", true},
    };
    for (const Case &c : cases) {
        // Stays true unless the catch below clears it. The checks inside the try run only for
        // documents that decode, and each of those rows must end with empty lists.
        bool decoded = true;
        try {
            const MA document = decodeDocument(c.json);
            // The first row has no "speakers" key at all, yet the optional must hold a list, so
            // readers get an empty list and not an absent one.
            EXPECT_TRUE(document.speakers && document.speakers->isEmpty()) << c.json;
            EXPECT_TRUE(document.summary.isEmpty() && document.notes.isEmpty()) << c.json;
            EXPECT_TRUE(json::toBytes(document.encode()).contains("\"speakers\":[]")) << c.json;
        } catch (const json::DecodingError &) {
            decoded = false;
        }
        EXPECT_EQ(decoded, c.decodes) << c.json;
    }
}

// Letter case does not matter and what follows the first part of a tag is ignored: "EN" gives en
// and "zh-Hans-CN" gives zh. A string without a match, even an empty one, gives unknown, while a
// number, null or no key gives no value. None of them fails the document.
TEST(NotesDocument, TheLanguageIsReadAsEveryLanguageCode)
{
    struct Case
    {
        const char *value; // the JSON value of "language", or none for no key
        std::optional<ApiLang> expected;
    };
    const Case cases[] = {
            {"\"de\"", ApiLang::de},      {"\"EN\"", ApiLang::en},
            {"\"pt-BR\"", ApiLang::pt},   {"\"zh-Hans-CN\"", ApiLang::zh},
            {"\"xx\"", ApiLang::unknown}, {"\"\"", ApiLang::unknown},
            {"7", std::nullopt},          {"null", std::nullopt},
            {nullptr, std::nullopt},
    };
    for (const Case &c : cases) {
        // The object is left open so that the language key can be added before the closing brace.
        // The null pointer in the last row must be tested first, as it stands for no key.
        QByteArray json = R"({"summary":[],"transcript":[],"errors":[])";
        if (c.value)
            json += QByteArray(R"(,"language":)") + c.value;
        json += "}";
        const MA document = decodeDocument(json);
        EXPECT_EQ(document.language, c.expected) << "language " << (c.value ? c.value : "(no key)");
    }
}

// Each row is decoded without a surrounding summary, which would swallow the failure.
TEST(NotesBlocks, ContentsAreStrictWhereTheyMustBe)
{
    struct Case
    {
        const char *json;
        bool fails;
    };
    // Kinds and sizes are case-sensitive: "Header" and "H2" fail. Rows that differ in one key show
    // where the line is drawn: "startTime" does not stand in for the required "start_time", and an
    // unreadable "updated_time" is tolerated where an unreadable "time" is not. A callout fails as
    // a whole for one child of unknown kind.
    const Case cases[] = {
            {R"({"id":"a","kind":"header","content":{"segments":[],"size":"h1"}})", true},
            {R"({"id":"a","kind":"header","properties":{"text_size":"H2"},"content":[]})", true},
            {R"({"id":"a","kind":"Header","content":[]})", true},
            {R"({"id":"a","kind":"divider"})", false},
            {R"({"id":"a","kind":"button","content":{}})", true},
            {R"({"id":"a","kind":"transcript","content":{"startTime":1,"end_time":2,"text":"x"}})", true},
            {R"({"id":"a","kind":"transcript","content":{"start_time":1,"end_time":2,"text":"x"}})", false},
            {R"({"id":"a","kind":"note","content":{"text":"x","time":"yesterday"}})", true},
            {R"({"id":"a","kind":"note","content":{"text":"x","updated_time":"yesterday"}})", false},
            {R"({"id":"a","kind":"rich_text","content":[{"text":"x","annotations":{"bold":"yes"}}]})", true},
            {R"({"id":"a","kind":"task","content":{"name":"n","context":"c","links":[{"provider":"myspace","link":"https://x"}]}})",
             true},
            {R"({"id":"a","kind":"callout","content":{"icon":"i","blocks":[{"id":"b","kind":"nope"}]}})", true},
            {R"({"id":"a","kind":"note"})", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(blockFails(c.json), c.fails) << c.json;
}

// The transcript "T" has no start_time. Its error passes up through the list "L", which is lost
// with it, and the summary then drops "L" and keeps the divider.
TEST(NotesBlocks, AFailedChildIsLoggedAtEveryLevelWithItsIdentifierAndKind)
{
    test::LogCapture log;
    const MA document = decodeDocument(R"({"summary":[
        {"id":"keep","kind":"divider"},
        {"id":"L","kind":"list","content":[{"marker":"-","blocks":[{"id":"T","kind":"transcript","content":{"end_time":1,"text":"x"}}]}]}
      ],"transcript":[],"errors":[]})");
    ASSERT_EQ(document.summary.size(), 1);
    const QStringList lines = log.texts().filter(QStringLiteral("Failed to parse Block content"));
    // The lines are indexed below, so a wrong count must stop the test. The innermost block comes
    // first, because "T" fails before the error reaches "L".
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("id: T, kind: transcript.")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("id: L, kind: list.")));
}

TEST(NotesBlocks, PlainTextsAndListMarkers)
{
    const MA document = decodeDocument(kDocument);
    // Indexes count the decoded summary, where the unknown block is already gone: 6 is the task
    // and 8 the callout.
    auto text = [&](int i) { return document.summary[i].plainText(); };
    // Segments are joined without a separator; the space in "Plan B" comes from the second
    // segment.
    EXPECT_EQ(text(0), QStringLiteral("Plan B"));
    EXPECT_EQ(text(1), QStringLiteral("Hello, world"));
    EXPECT_FALSE(text(2).has_value());
    EXPECT_FALSE(text(3).has_value());
    // A task gives its name alone, not its context or owner.
    EXPECT_EQ(text(6), QStringLiteral("Ship"));
    EXPECT_EQ(text(8), QStringLiteral("a\nb")) << "the list child is skipped";
    EXPECT_EQ(document.notes[0].plainText(), QStringLiteral("  mine  "));
    EXPECT_EQ(document.transcript[0].plainText(), QStringLiteral("Hi"));

    struct Marker
    {
        const char *marker;
        bool numbered;
    };
    // Up to three digits followed by a dot or bracket make a number, and leading spaces are
    // allowed, so "123." passes and "1234." does not. The fraction sign U+00BD also counts, though
    // it is not a decimal digit.
    for (const Marker &m : {Marker{"1.", true}, Marker{"  12)", true}, Marker{"123.", true}, Marker{"1234.", false},
                            Marker{"\u2022", false}, Marker{"", false}, Marker{"a1", false}, Marker{"\u00BD.", true}})
        EXPECT_EQ((MA::ListElement{QString::fromUtf8(m.marker), std::nullopt, {}}.isNumbered()), m.numbered)
                << m.marker;
    // With the second member empty, the marker itself serves as the identifier.
    EXPECT_EQ((MA::ListElement{QStringLiteral("-"), std::nullopt, {}}.elementId()), QStringLiteral("-"));
}

// Here a content is coded without a block: the key names the case and "_0" holds its value.
TEST(NotesBlocks, TheUnionCodedByItselfNeedsExactlyOneCase)
{
    const auto note = json::decode<MA::Content>(R"({"note":{"_0":{"text":"x"}}})");
    EXPECT_EQ(std::get<MA::Content::Note>(note.value).value.text, QStringLiteral("x"));
    // Only keys that name a case are counted, so "other" does not make a second one.
    EXPECT_TRUE(std::holds_alternative<MA::Content::Divider>(
            json::decode<MA::Content>(R"({"divider":{},"other":1})").value));
    try {
        json::decode<MA::Content>(R"({"note":{"_0":{"text":"x"}},"task":{}})");
        FAIL();
    } catch (const json::DecodingError &error) {
        // The empty task would be a poor value too, so the message is checked to prove that the
        // number of keys caused the error.
        EXPECT_TRUE(error.debugDescription().contains(QStringLiteral("Invalid number of keys found, expected one.")));
    }
    EXPECT_THROW(json::decode<MA::Content>(R"({"divider":null})"), json::DecodingError);
    EXPECT_EQ(json::toBytes(MA::Content{MA::Content::ButtonCase{}}.encode()),
              QByteArray(R"({"button":{"_0":{"kind":"regenerate_summary"}}})"));
}

TEST(NotesBlocks, NoticeCalloutAndHeadingSizeTravelInProperties)
{
    const MA::Block notice = MA::Block::noticeCallout(QStringLiteral("Oops"), QStringLiteral("Try again"), true);
    const auto &callout = std::get<MA::Content::Callout>(notice.content.value).value;
    ASSERT_EQ(callout.blocks.size(), 3);
    EXPECT_EQ(callout.icon, QString::fromUtf8("\xF0\x9F\x92\x94"));
    EXPECT_EQ(std::get<MA::Content::Header>(callout.blocks[0].content.value).value.size, MA::TextSize::h3);
    // Two notices made from the same arguments are not equal, so a notice has to be checked by its
    // parts.
    EXPECT_NE(notice, MA::Block::noticeCallout(QStringLiteral("Oops"), QStringLiteral("Try again"), true));
    const MA::Block again = json::decode<MA::Block>(json::toBytes(notice.encode()));
    // The h3 set on the header's value is gone after the round trip, unlike the h2 in kDocument,
    // which came in through the block's properties.
    EXPECT_FALSE(std::get<MA::Content::Header>(
                         std::get<MA::Content::Callout>(again.content.value).value.blocks[0].content.value)
                         .value.size.has_value());
    // Three children give two lines: a child without plain text adds no empty line.
    EXPECT_EQ(again.plainText(), QStringLiteral("Oops\nTry again"));
}

namespace {
// The size of the number decides its unit: 1700000000000 and 1700000000 are the same moment, in
// milliseconds and in seconds. A number without a usable date leaves the time empty but keeps the
// note.
TEST(NotesBlocks, ANumericUpdateTimeIsKeptOnlyWhenItsDateCanBeWrittenBack)
{
    struct Case
    {
        const char *number;
        std::optional<QDateTime> expected;
    };
    // Fractions are cut off, not rounded: 1699999999999 milliseconds gives second 19, not 20. The
    // limits are exact, since -62135596800 is the first second of year 1 and one less gives no
    // date.
    const Case cases[] = {
            {"1700000000000", QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC)},
            {"1700000000", QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC)},
            // A fraction of a second cannot be written back: whole seconds only.
            {"1699999999999", QDateTime(QDate(2023, 11, 14), QTime(22, 13, 19), Qt::UTC)},
            {"1700000000.75", QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC)},
            {"253402300799", QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC)},
            {"-62135596800", QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC)},
            // Seconds past year 9999 (the fuzzer's find) and before year 1: no date.
            {"699999999999", std::nullopt},
            {"-62135596801", std::nullopt},
            {"1e300", std::nullopt},
    };
    for (const Case &c : cases) {
        const QByteArray json = QByteArray(R"({"id":"a","kind":"note","content":{"text":"x","updated_time":)") + c.number + "}}";
        const MA::Block decoded = block(json);
        const auto *note = std::get_if<MA::Content::Note>(&decoded.content.value);
        // get_if gives null for another kind of content, and the assertion ends the test before
        // the pointer is used.
        ASSERT_TRUE(note) << c.number;
        EXPECT_EQ(note->value.updatedTime, c.expected) << c.number;
        // What is kept reads back as itself.
        const MA::Block again = json::decode<MA::Block>(QJsonDocument(decoded.encode().toObject()).toJson());
        // Also covers the rows without a date: an empty time must come back empty.
        EXPECT_EQ(again, decoded) << c.number;
    }
}
} // namespace
