/*
 * Turns the top-level blocks of a recording's notes into two flat lists, topics with their item
 * counts and tasks with their topic's title. The derive functions are pure and walk the blocks in
 * order; summaryTopics() and summaryActionRows() put a static one-entry cache before them. Because
 * that entry is shared by all callers, switching between two recordings derives the list anew at
 * each switch.
 */
#include "Murvane/RecordingDetail/SummaryBlockLists.h"

#include <QMap>

namespace murvane::RecordingDetail {

namespace SummaryBlockListsFile {

using Analysis = Authorized::MurvaneAnalysis;

const Analysis::HeaderContent *topicHeader(const Block &block)
{
    if (block.kind != Analysis::BlockKind::topic)
        return nullptr;
    const auto *topic = std::get_if<Analysis::Content::Topic>(&block.content.value);
    return topic ? &topic->value : nullptr;
}

// One slot: the recording and the blocks it was derived from. Comparing the lists compares the
// blocks, which is immediate when the list is the very one stored (shared data).
template<typename Row>
struct Slot
{
    bool filled = false;
    QString recordingId;
    QList<Block> blocks;
    QList<Row> rows;

    // A hit needs the same recording and equal blocks; anything else overwrites the entry.
    // `filled` keeps the first call from matching an empty id with an empty block list by
    // accident.
    template<typename Derive>
    QList<Row> get(const QString &id, const QList<Block> &given, Derive derive)
    {
        if (filled && recordingId == id && blocks == given)
            return rows;
        rows = derive(given);
        recordingId = id;
        blocks = given;
        filled = true;
        return rows;
    }
};

Slot<SummaryTopic> &topicSlot()
{
    static Slot<SummaryTopic> slot;
    return slot;
}

Slot<SummaryActionRow> &actionSlot()
{
    static Slot<SummaryActionRow> slot;
    return slot;
}

} // namespace SummaryBlockListsFile

// Blocks are numbered without dividers, and a topic's count is closed when the next titled one
// appears or the list ends. For topic A, task, task, divider, topic B, text the numbers are 0, 1,
// 2, none, 3, 4: A gets 3 - 0 - 1 = 2 and B gets 5 - 3 - 1 = 1. A topic without a title has
// already taken its number, so it counts as an item of the one before it. Blocks ahead of the
// first titled topic count for none.
QList<SummaryTopic> deriveTopics(const QList<Block> &blocks)
{
    using namespace SummaryBlockListsFile;
    QList<SummaryTopic> topics;
    int items = 0;
    int lastIndex = -1;
    for (const Block &block : blocks) {
        if (block.kind == Analysis::BlockKind::divider)
            continue;
        const int index = items++;
        const Analysis::HeaderContent *header = topicHeader(block);
        if (!header)
            continue;
        const QString title = Analysis::RichTextSegment::joinedText(header->segments).trimmed();
        if (title.isEmpty())
            continue;
        if (!topics.isEmpty())
            topics.last().itemCount = index - lastIndex - 1;
        topics.append({block.id, title, 0});
        lastIndex = index;
    }
    if (!topics.isEmpty())
        topics.last().itemCount = items - lastIndex - 1;
    return topics;
}

// Two passes, so a task finds its topic even when the topic stands later in the list. Titles here
// leave out coloured segments, unlike those of deriveTopics(), so the two can differ for one
// block. A task whose parent is missing, is no topic or has no title left keeps its row with an
// absent topic.
QList<SummaryActionRow> deriveActionRows(const QList<Block> &blocks)
{
    using namespace SummaryBlockListsFile;
    QMap<QString, QString> titles;
    for (const Block &block : blocks) {
        const Analysis::HeaderContent *header = topicHeader(block);
        if (!header)
            continue;
        QString title;
        for (const auto &segment : header->segments) {
            if (!segment.annotations || !segment.annotations->color)
                title += segment.text;
        }
        title = title.trimmed();
        if (!title.isEmpty())
            titles.insert(block.id, title);
    }
    QList<SummaryActionRow> rows;
    for (const Block &block : blocks) {
        if (block.kind != Analysis::BlockKind::task)
            continue;
        const auto *task = std::get_if<Analysis::Content::Task>(&block.content.value);
        if (!task)
            continue;
        const QString name = task->value.name.trimmed();
        if (name.isEmpty())
            continue;
        std::optional<QString> topic;
        if (block.properties && block.properties->parent_id) {
            const auto found = titles.constFind(*block.properties->parent_id);
            if (found != titles.constEnd())
                topic = *found;
        }
        rows.append({block.id, name, topic});
    }
    return rows;
}

QList<SummaryTopic> summaryTopics(const QString &recordingId, const QList<Block> &blocks)
{
    return SummaryBlockListsFile::topicSlot().get(recordingId, blocks, deriveTopics);
}

QList<SummaryActionRow> summaryActionRows(const QString &recordingId, const QList<Block> &blocks)
{
    return SummaryBlockListsFile::actionSlot().get(recordingId, blocks, deriveActionRows);
}

} // namespace murvane::RecordingDetail
