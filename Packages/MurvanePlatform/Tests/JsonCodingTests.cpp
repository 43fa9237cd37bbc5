// JSON decoding: coding paths, the four error kinds and lenient reads.
#include "MurvanePlatform/Json/JsonCoding.h"

#include <gtest/gtest.h>

using namespace murvane;
using json::DecodingError;

namespace {
struct Item
{
    QString id;
    std::optional<int> count;
    static Item decode(const json::Decoder &d) { return {d.required<QString>("id"), d.optional<int>("count")}; }
    QJsonValue encode() const
    {
        QJsonObject o;
        json::put(o, "id", id);
        json::put(o, "count", count);
        return o;
    }
};

DecodingError::Kind failureKind(const QByteArray &data, QStringList *path = nullptr)
{
    try {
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
    EXPECT_EQ(path, QStringList({"items", "Index 1"}));
    EXPECT_EQ(failureKind(R"({"items":[{"id":null}]})"), DecodingError::Kind::valueNotFound);
    EXPECT_EQ(failureKind(R"({"items":[{"id":5}]})", &path), DecodingError::Kind::typeMismatch);
    EXPECT_EQ(path, QStringList({"items", "Index 0", "id"}));
    EXPECT_EQ(failureKind(R"({"items":[{"id":"a","count":1.5}]})"), DecodingError::Kind::dataCorrupted);
    EXPECT_EQ(failureKind(R"({"items":[{"id":"a"})"), DecodingError::Kind::dataCorrupted); // truncated
    EXPECT_EQ(failureKind(R"({"items":null})"), DecodingError::Kind::valueNotFound);
}

TEST(JsonCoding, LenientReadsFallBackAndLossyArraysSkipBadElements)
{
    const auto d = json::Decoder::parse(R"({"n":"x","items":[{"id":"a"},{"id":3},{"id":"c","count":2}]})");
    EXPECT_EQ(d.lenient<int>("n"), std::nullopt);
    EXPECT_EQ(d.lenient<int>("missing", 7), 7);
    const auto items = d.nested("items").decodeArrayLossy<Item>();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].count, 2);
}

TEST(JsonCoding, OptionalMembersAreLeftOutWhenEncoding)
{
    EXPECT_EQ(json::toBytes(Item{"a", std::nullopt}.encode()), R"({"id":"a"})");
    EXPECT_EQ(json::toBytes(json::encodeValue(QList<Item>{{"a", 1}})), R"([{"count":1,"id":"a"}])");
}
