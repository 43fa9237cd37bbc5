// The least of the notes document that the account and recordings API carry: a block and a
// speaker, kept as their JSON objects with the members these APIs read.
#pragma once

#include "MurvaneAPI/Coding.h"

namespace murvane::Authorized {

namespace MurvaneAnalysis {

// One block of a notes document. Decoding needs a text "id" and "kind"; the whole object is kept
// and written back unchanged.
struct Block
{
    QString id;
    QString kind;
    QJsonObject object;

    static Block decode(const json::Decoder &decoder);
    QJsonValue encode() const { return object; }
    friend bool operator==(const Block &, const Block &) = default;
};

// A speaker of a transcript: text "id" and "name", optional "source" and "placeholderIndex".
struct Speaker
{
    QString id;
    QString name;
    std::optional<QString> source;
    std::optional<int> placeholderIndex;

    static Speaker decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const Speaker &, const Speaker &) = default;
};

} // namespace MurvaneAnalysis

} // namespace murvane::Authorized
