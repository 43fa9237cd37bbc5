// Topics and action items from the AI notes, and their cache: keyed by the recording and the blocks,
// so an edited title shows and two recordings with the same end blocks never share their lists.
#include "DetailTestBlocks.h"

#include "Murvane/RecordingDetail/SummaryBlockLists.h"

#include "MurvaneTestSupport/Printers.h"

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::RecordingDetail;
using namespace murvane::test::detailblocks;
using Analysis = Authorized::MurvaneAnalysis;


TEST(SummaryBlockLists, TopicsCountTheBlocksUpToTheNextTitledTopic)
{
    struct Case
    {
        const char *name;
        QList<Block> blocks;
        QList<SummaryTopic> expected;
    } cases[] = {
            {"none", {text("t1")}, {}},
            {"two topics, a divider not counted",
             {topic("A", "Alpha"), text("1"), divider("d"), text("2"), topic("B", "Beta"), text("3")},
             {{"A", "Alpha", 2}, {"B", "Beta", 1}}},
            {"blank topic counts for the one before",
             {topic("A", " Alpha\n"), topic("X", "  \n"), text("1"), topic("B", "Beta")},
             {{"A", "Alpha", 2}, {"B", "Beta", 0}}},
            {"text before the first topic belongs to none", {text("0"), topic("A", "Alpha"), topic("B", "Beta")},
             {{"A", "Alpha", 0}, {"B", "Beta", 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(deriveTopics(c.blocks), c.expected);
    }
    // A block of kind topic whose content is not a header is an item, not a topic.
    Block odd = text("odd");
    odd.kind = Analysis::BlockKind::topic;
    EXPECT_EQ(deriveTopics({topic("A", "Alpha"), odd}), (QList<SummaryTopic>{{"A", "Alpha", 1}}));
}

TEST(SummaryBlockLists, ActionRowsCarryTheirTopicsUncolouredTitle)
{
    Block coloured = topic("A", "Alpha");
    auto &segments = std::get<Analysis::Content::Topic>(coloured.content.value).value.segments;
    Analysis::Annotation colour;
    colour.color = QStringLiteral("red");
    segments.append(Analysis::RichTextSegment{QStringLiteral(" (urgent)"), colour});
    const QList<Block> blocks{coloured, task("t1", " Send notes ", QStringLiteral("A")), task("t2", "  "),
                              task("t3", "Book room", QStringLiteral("missing")), task("t4", "Call")};
    EXPECT_EQ(deriveActionRows(blocks), (QList<SummaryActionRow>{{"t1", "Send notes", QStringLiteral("Alpha")},
                                                                 {"t3", "Book room", std::nullopt},
                                                                 {"t4", "Call", std::nullopt}}));
}

TEST(SummaryBlockLists, CacheFollowsEditsAndRecordings)
{
    const QList<Block> first{topic("A", "Alpha"), text("1"), topic("B", "Beta"), task("Z", "Do", QStringLiteral("B"))};
    const QList<SummaryTopic> once = summaryTopics(QStringLiteral("r1"), first);
    EXPECT_EQ(once.first().title, QStringLiteral("Alpha"));
    // The same list again: served from the slot, the very list derived before.
    const QList<SummaryTopic> again = summaryTopics(QStringLiteral("r1"), first);
    EXPECT_EQ(again.size(), 2);
    EXPECT_EQ(again.constData(), once.constData()) << "the topics were derived again";

    // An edited title with the same count and end ids is derived again.
    QList<Block> edited = first;
    edited[2] = topic("B", "Beta, renamed");
    EXPECT_EQ(summaryTopics(QStringLiteral("r1"), edited)[1].title, QStringLiteral("Beta, renamed"));
    QList<Block> renamedTask = first;
    renamedTask[3] = task("Z", "Do it now", QStringLiteral("B"));
    EXPECT_EQ(summaryActionRows(QStringLiteral("r1"), first).first().name, QStringLiteral("Do"));
    EXPECT_EQ(summaryActionRows(QStringLiteral("r1"), renamedTask).first().name, QStringLiteral("Do it now"));

    // Another recording whose notes share count and end ids shows its own topics.
    const QList<Block> other{topic("A", "Other"), text("1"), topic("B", "Beta"), task("Z", "Do", QStringLiteral("B"))};
    EXPECT_EQ(summaryTopics(QStringLiteral("r2"), other).first().title, QStringLiteral("Other"));
    EXPECT_EQ(summaryTopics(QStringLiteral("r1"), first).first().title, QStringLiteral("Alpha"));
}
