// AI-notes blocks made to order for the detail's tests.
#pragma once

#include "MurvaneAPI/Authorized/MurvaneAnalysisBlock.h"

#include <optional>

namespace murvane::test::detailblocks {

using Block = Authorized::MurvaneAnalysis::Block;
using Analysis = Authorized::MurvaneAnalysis;

inline Block topic(const QString &id, const QString &title)
{
    Block block;
    block.id = id;
    block.kind = Analysis::BlockKind::topic;
    // The title becomes one rich-text segment in the header; the braces left empty pass no value
    // for the members after it.
    block.content.value = Analysis::Content::Topic{Analysis::HeaderContent{{Analysis::RichTextSegment{title, {}}}, {}}};
    return block;
}

// The wording is fixed, so blocks built here differ by id alone.
inline Block text(const QString &id)
{
    Block block;
    block.id = id;
    block.kind = Analysis::BlockKind::rich_text;
    block.content.value = Analysis::Content::RichText{{Analysis::RichTextSegment{QStringLiteral("text"), {}}}};
    return block;
}

// Sets the id alone: kind and content stay as a default-constructed Block has them, so changing
// those defaults changes this block too.
inline Block divider(const QString &id)
{
    Block block;
    block.id = id;
    return block;
}

inline Block task(const QString &id, const QString &name, std::optional<QString> parent = {})
{
    Block block;
    block.id = id;
    block.kind = Analysis::BlockKind::task;
    Analysis::TaskContent content;
    content.name = name;
    block.content.value = Analysis::Content::Task{content};
    // Tests for presence, not for text: an empty QString still sets the properties, while an
    // omitted parent leaves them untouched.
    if (parent)
        block.properties = Analysis::BlockProperties{parent, {}};
    return block;
}

// One line of a transcript: `speaker` says `text` from `start` to `end` seconds.
inline Block utteranceBlock(const QString &id, const QString &speaker, double start, double end, const QString &text)
{
    Block block;
    block.id = id;
    block.kind = Analysis::BlockKind::transcript;
    // Filled by position: start and end are both doubles, so swapping them would still compile.
    block.content.value = Analysis::Content::Transcript{{speaker, start, end, text}};
    return block;
}

} // namespace murvane::test::detailblocks
