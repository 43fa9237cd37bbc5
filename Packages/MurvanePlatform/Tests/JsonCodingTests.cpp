// JSON decoding: coding paths, the four error kinds and lenient reads.
#include "MurvanePlatform/Json/IsoDate.h"
#include "MurvanePlatform/Json/JsonCoding.h"

#include <gtest/gtest.h>

using namespace murvane;
using json::DecodingError;

namespace {
// The sample type the decoding and encoding tests share: id must be present and hold text, while
// count may be absent. The order of the members matters, since decode and the tests fill them by
// position, as in Item{"a", std::nullopt}.
struct Item
{
    QString id;
    std::optional<int> count;
    // The braces evaluate left to right, so a bad id throws before count is looked at, and the
    // error then names id.
    static Item decode(const json::Decoder &d) { return {d.required<QString>("id"), d.optional<int>("count")}; }
    QJsonValue encode() const
    {
        QJsonObject o;
        json::put(o, "id", id);
        // An empty count adds no key at all rather than a null, which the encoding test relies on.
        json::put(o, "count", count);
        return o;
    }
};

// Returns the kind of the error that decoding throws and, when path is given, stores its coding
// path there. Without an error path keeps its old value, and the recorded failure fails the test
// even where the returned dataCorrupted happens to be the kind expected.
DecodingError::Kind failureKind(const QByteArray &data, QStringList *path = nullptr)
{
    try {
        // All three steps stand inside the try, so text that does not parse, an unusable "items"
        // and a bad element are reported alike.
        json::Decoder::parse(data).nested("items").decodeArray<Item>();
    } catch (const DecodingError &error) {
        if (path)
            *path = error.codingPath();
        return error.kind();
    }
    ADD_FAILURE() << "no error for " << data.constData();
    return DecodingError::Kind::dataCorrupted;
}
} // namespace

TEST(JsonCoding, ErrorsNameTheirKindAndPath)
{
    QStringList path;
    EXPECT_EQ(failureKind(R"({"items":[{"id":"a"},{"count":1}]})", &path), DecodingError::Kind::keyNotFound);
    // A missing key is not part of the path: it ends at the object that lacks it, here the second
    // element, as indexes count from zero. A value of the wrong type does add its own key, as the
    // "id" after "Index 0" below shows.
    EXPECT_EQ(path, QStringList({"items", "Index 1"}));
    EXPECT_EQ(failureKind(R"({"items":[{"id":null}]})"), DecodingError::Kind::valueNotFound);
    EXPECT_EQ(failureKind(R"({"items":[{"id":5}]})", &path), DecodingError::Kind::typeMismatch);
    EXPECT_EQ(path, QStringList({"items", "Index 0", "id"}));
    // 1.5 is a number, so the type matches, but no int can hold it: this counts as corrupted data,
    // not as a type mismatch.
    EXPECT_EQ(failureKind(R"({"items":[{"id":"a","count":1.5}]})"), DecodingError::Kind::dataCorrupted);
    EXPECT_EQ(failureKind(R"({"items":[{"id":"a"})"), DecodingError::Kind::dataCorrupted); // truncated
    EXPECT_EQ(failureKind(R"({"items":null})"), DecodingError::Kind::valueNotFound);
}

TEST(JsonCoding, LenientReadsFallBack)
{
    const auto d = json::Decoder::parse(R"({"n":"x"})");
    // A lenient read does not throw on a value of the wrong type; without a fallback it gives
    // nullopt, and a missing key gives the fallback passed in.
    EXPECT_EQ(d.lenient<int>("n"), std::nullopt);
    EXPECT_EQ(d.lenient<int>("missing", 7), 7);
}

TEST(JsonCoding, OptionalMembersAreLeftOutWhenEncoding)
{
    EXPECT_EQ(json::toBytes(Item{"a", std::nullopt}.encode()), R"({"id":"a"})");
    // QJsonObject keeps its keys sorted, so count comes before id although encode puts id first.
    EXPECT_EQ(json::toBytes(json::encodeValue(QList<Item>{{"a", 1}})), R"([{"count":1,"id":"a"}])");
}

TEST(JsonCoding, ListsMapsAndOptionalsDecodeWholeOrFail)
{
    const auto d = json::Decoder::parse(R"({"map":{"a":{"id":"x"},"b":null},"list":[{"id":"y"}],"bad":{"a":{"id":"x"},"b":{"id":1}}})");
    // With an optional value type a null member stays in the map as an entry without a value, so
    // the size is 2 and not 1.
    const auto map = d.required<std::map<QString, std::optional<Item>>>("map");
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at("a")->id, "x");
    EXPECT_FALSE(map.at("b"));
    EXPECT_EQ(d.required<QList<Item>>("list").size(), 1);
    EXPECT_EQ(d.optional<QList<Item>>("missing"), std::nullopt);
    try {
        // Member "a" is sound and "b" holds a number as its id. The map's key becomes a step of
        // the path, as an index does for a list.
        d.required<std::map<QString, Item>>("bad");
        ADD_FAILURE() << "one bad member must fail the map";
    } catch (const DecodingError &error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::typeMismatch);
        EXPECT_EQ(error.codingPath(), QStringList({"bad", "b", "id"}));
    }
    // An array is not read as a map, nor an object as a list. The extra parentheses keep the comma
    // between the template arguments from splitting the macro's arguments.
    EXPECT_THROW((d.required<std::map<QString, Item>>("list")), DecodingError);
    EXPECT_THROW(d.required<QList<Item>>("map"), DecodingError);
}

TEST(JsonCoding, ParseValueAcceptsExactlyOneValueOfAnyKind)
{
    EXPECT_EQ(json::Decoder::parseValue("42").decode<int>(), 42);
    EXPECT_EQ(json::Decoder::parseValue(R"("text")").decode<QString>(), "text");
    EXPECT_TRUE(json::Decoder::parseValue("null").isNull());
    EXPECT_EQ(json::Decoder::parseValue(R"({"id":"a"})").decode<Item>().id, "a");
    // Set between brackets, "1,2" would be a sound array of two values and "1] [2" would close the
    // array early, so a parser that merely wraps its input must still refuse both.
    for (const QByteArray &bad : {QByteArray(), QByteArray("1,2"), QByteArray("1] [2"), QByteArray("]"), QByteArray("nul")})
        EXPECT_THROW(json::Decoder::parseValue(bad), DecodingError) << bad.constData();
    EXPECT_THROW(json::Decoder::parse("42"), DecodingError) << "a document is an object or an array";
}

TEST(JsonCoding, AUrlWrittenAndReadAgainIsTheUrlRead)
{
    // QUrl keeps a "#" inside the fragment as it came and writes it "%23": read, written and read
    // again, the URL must still equal the one first read.
    for (const char *text : {"https://x/#a#b", "##", "https://x/?q=a#b#c", "https://x/a%2Fb", "https://x/%7e"}) {
        // The text goes between the quotes unescaped, which works because none of the samples
        // holds a quote or a backslash.
        const QUrl read = json::Decoder::parseValue(QByteArray("\"") + text + "\"").decode<QUrl>();
        // The array is there because the bytes are read back with parse, which refuses a bare
        // value. If the list came back empty, value(0) would give an empty QUrl and the comparison
        // would fail without a crash.
        const QByteArray written = json::toBytes(QJsonArray{json::encodeValue(read)});
        const QUrl again = json::Decoder::parse(written).decodeArray<QUrl>().value(0);
        EXPECT_EQ(again, read) << text;
        // Equality with the first read alone would miss a change made by that read itself, so the
        // result is also compared with a QUrl built straight from the text.
        EXPECT_EQ(again.toString(QUrl::FullyEncoded), QUrl(QString::fromUtf8(text)).toString(QUrl::FullyEncoded)) << text;
    }
    EXPECT_THROW(json::Decoder::parseValue(R"("http://[::1")").decode<QUrl>(), DecodingError);
}

TEST(JsonCoding, PathsSurviveTheirParentsAndNestedArrays)
{
    // A child kept after the document it came from is gone still names its whole path.
    const json::Decoder kept = json::Decoder::parse(R"({"data":{"rows":[[{"id":"a"}],[{"id":"b"},{"id":2}]]}})")
                                       .nested("data")
                                       .nested("rows");
    try {
        // The first row decodes; in the second row the second item has a number as its id, hence
        // "Index 1" twice, once for each level of array.
        kept.decode<QList<QList<Item>>>();
        ADD_FAILURE() << "a number is no text";
    } catch (const DecodingError &error) {
        EXPECT_EQ(error.codingPath(), QStringList({"data", "rows", "Index 1", "Index 1", "id"}));
    }
    // The failed decode leaves the decoder's own path as it was, and elements() gives children
    // that extend it.
    EXPECT_EQ(kept.codingPath(), QStringList({"data", "rows"}));
    EXPECT_EQ(kept.elements().at(1).codingPath(), QStringList({"data", "rows", "Index 1"}));
    // A decoder given a starting path extends it.
    const json::Decoder placed(QJsonObject{{"id", 1}}, {"outer", "Index 3"});
    try {
        placed.decode<Item>();
        ADD_FAILURE() << "a number is no text";
    } catch (const DecodingError &error) {
        EXPECT_EQ(error.codingPath(), QStringList({"outer", "Index 3", "id"}));
    }
    EXPECT_TRUE(json::Decoder(QJsonObject{}).codingPath().isEmpty());
}

TEST(JsonCoding, IsoDatesReadAsUtcAndRejectAnythingElse)
{
    const auto utc = [](int y, int mo, int d, int h, int mi, int s) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
    };
    const struct
    {
        const char16_t *text;
        std::optional<QDateTime> expected;
    } cases[] = {
            {u"2026-12-01T12:00:05Z", utc(2026, 12, 1, 12, 0, 5)},
            {u"2026-12-01T12:00:05+02:00", utc(2026, 12, 1, 10, 0, 5)},
            {u"2026-12-31T23:30:00-01:15", utc(2027, 1, 1, 0, 45, 0)},
            {u"2024-02-29T00:00:00Z", utc(2024, 2, 29, 0, 0, 0)},
            {u"2026-02-29T00:00:00Z", std::nullopt},
            {u"2026-13-01T00:00:00Z", std::nullopt},
            {u"2026-12-01T24:00:00Z", std::nullopt},
            {u"2026-12-01T12:00:00+24:00", std::nullopt},
            {u"2026-12-01T12:00:00+02:60", std::nullopt},
            {u"2026-12-01T12:00:00*02:00", std::nullopt},
            {u"2026-12-01T12:00:00", std::nullopt},
            {u"2026-12-01T12:00:00z", std::nullopt},
            {u"2026-12-01T12:00:00.250Z", std::nullopt},
            {u"2026-12-01 12:00:00Z", std::nullopt},
            {u"2026-12-01T12:00:00Z ", std::nullopt},
            {u"2026-1a-01T12:00:00Z", std::nullopt},
            {u"\u0662026-12-01T12:00:00Z", std::nullopt},
            {u"", std::nullopt},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const auto parsed = parseIsoDate(text);
        EXPECT_EQ(parsed, c.expected) << text.toStdString();
        if (parsed) {
            // QDateTime compares moments, so a result still carrying its +02:00 offset would equal
            // the expected value; the time spec has to be checked on its own.
            EXPECT_EQ(parsed->timeSpec(), Qt::UTC) << text.toStdString();
        }
    }
}
