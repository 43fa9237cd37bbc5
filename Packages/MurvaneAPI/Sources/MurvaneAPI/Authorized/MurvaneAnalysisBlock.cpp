// The least of the notes document that the account and recordings API carry.
#include "MurvaneAPI/Authorized/MurvaneAnalysisBlock.h"

namespace murvane::Authorized::MurvaneAnalysis {

Block Block::decode(const json::Decoder &decoder)
{
    Block block;
    block.id = decoder.required<QString>(QStringLiteral("id"));
    block.kind = decoder.required<QString>(QStringLiteral("kind"));
    block.object = decoder.decode<QJsonObject>();
    return block;
}

Speaker Speaker::decode(const json::Decoder &decoder)
{
    return {decoder.required<QString>(QStringLiteral("id")), decoder.required<QString>(QStringLiteral("name")),
            decoder.optional<QString>(QStringLiteral("source")),
            decoder.optional<int>(QStringLiteral("placeholderIndex"))};
}

QJsonValue Speaker::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("name"), name);
    json::put(object, QStringLiteral("source"), source);
    json::put(object, QStringLiteral("placeholderIndex"), placeholderIndex);
    return object;
}

} // namespace murvane::Authorized::MurvaneAnalysis
