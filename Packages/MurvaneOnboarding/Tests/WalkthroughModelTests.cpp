// The walkthrough's values: raw values, identity, and when triggers hold.
#include "MurvaneOnboarding/Walkthrough.h"

#include <gtest/gtest.h>

using namespace murvane;

// Pins down the plain values that the walkthrough is built from: the strings that stand for
// anchors and blocks, what makes two steps or blocks equal, and when a trigger holds for a given
// set of facts. Nothing here needs a clock or a store, since triggers are judged only from the
// facts passed to them, including the current time.
TEST(WalkthroughModel, RawValuesAndIdentity)
{
    EXPECT_EQ(fromRaw<WalkthroughAnchorId>(QStringLiteral("tab_home")), WalkthroughAnchorId::tabHome);
    EXPECT_FALSE(fromRaw<WalkthroughAnchorId>(QStringLiteral("tabHome")));
    const auto anchors = allCases<WalkthroughAnchorId>();
    // The count and both ends fix the list of anchors, so adding or removing one, or changing the
    // first or last, has to be matched here.
    EXPECT_EQ(anchors.size(), 51);
    EXPECT_EQ(anchors.first(), WalkthroughAnchorId::tabHome);
    EXPECT_EQ(anchors.last(), WalkthroughAnchorId::teamGeneralTab);
    // A run of capitals becomes a single word in the raw value: FAB gives "fab", not "f_a_b".
    EXPECT_EQ(rawValue(WalkthroughAnchorId::globalChatFAB), u"global_chat_fab");
    EXPECT_EQ(rawValue(WalkthroughAnchorId::templateAIEngine), u"template_ai_engine");
    EXPECT_EQ(fromRaw<WalkthroughBlockId>(QStringLiteral("first_recording")), WalkthroughBlockId::firstRecording);
    EXPECT_FALSE(fromRaw<WalkthroughBlockId>(QStringLiteral("firstRecording")));
    EXPECT_EQ(sfSymbol(WalkthroughBlockId::teamsOverview), u"person.3.fill");

    const TextIconContent a{"T", "B", "star"};
    const TextIconContent b{"T", "B", "moon"};
    EXPECT_NE(a, b);
    EXPECT_EQ(WalkthroughStep(WalkthroughAnchorId::detailExport, a).id, u"detail_export");
    // Steps are equal by their id, taken from the anchor, even though the contents differ in their
    // symbol. Blocks likewise compare by id alone: steps, trigger and the last flag all differ
    // below.
    EXPECT_EQ(WalkthroughStep(WalkthroughAnchorId::detailExport, a), WalkthroughStep(WalkthroughAnchorId::detailExport, b));
    EXPECT_EQ((WalkthroughBlock{WalkthroughBlockId::eventDetail, {}, WalkthroughTrigger::onFirstAuth()}),
              (WalkthroughBlock{WalkthroughBlockId::eventDetail, {WalkthroughStep("x", a)}, WalkthroughTrigger::afterTeamCreated(), true}));
}

TEST(WalkthroughModel, Triggers)
{
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
    // Without a number of days the sign-in date stays unset, which is not the same as signing in
    // today.
    auto facts = [&](int recordings, std::optional<int> daysAgo) {
        WalkthroughFacts f;
        f.completedRecordings = recordings;
        if (daysAgo)
            f.firstAuthDate = now.addDays(-*daysAgo);
        f.now = now;
        return f;
    };
    const auto threeOrSeven = WalkthroughTrigger::afterRecordingsOrDays(3, 7);
    // Either limit is enough and both are inclusive: with 2 recordings, 6 days fail and 7 hold,
    // while 3 recordings hold with no date at all. An empty list of alternatives never holds, and
    // the first sign-in trigger holds even without a stored date.
    const struct
    {
        WalkthroughTrigger trigger;
        WalkthroughFacts facts;
        bool holds;
    } cases[] = {
            {threeOrSeven, facts(3, std::nullopt), true},
            {threeOrSeven, facts(2, std::nullopt), false},
            {threeOrSeven, facts(2, 6), false},
            {threeOrSeven, facts(2, 7), true},
            {WalkthroughTrigger::anyOf({}), facts(5, 30), false},
            {WalkthroughTrigger::anyOf({WalkthroughTrigger::afterTeamCreated(), WalkthroughTrigger::onFirstAuth()}), facts(0, std::nullopt), true},
            {WalkthroughTrigger::afterFirstRecording(), facts(0, std::nullopt), false},
            {WalkthroughTrigger::afterFirstRecording(), facts(1, std::nullopt), true},
            {WalkthroughTrigger::afterBlockCompleted(WalkthroughBlockId::gettingStarted), facts(0, std::nullopt), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.trigger.isSatisfied(c.facts), c.holds);
    // The same facts as in the last case above, with only the completed block added, so that block
    // alone turns the answer.
    WalkthroughFacts completed = facts(0, std::nullopt);
    completed.completedBlocks.insert(WalkthroughBlockId::gettingStarted);
    EXPECT_TRUE(WalkthroughTrigger::afterBlockCompleted(WalkthroughBlockId::gettingStarted).isSatisfied(completed));
    EXPECT_EQ(WalkthroughTrigger::anyOf({WalkthroughTrigger::onFirstAuth()}), WalkthroughTrigger::anyOf({WalkthroughTrigger::onFirstAuth()}));
    // Triggers compare by their values, so one differing number of days makes them unequal.
    EXPECT_NE(WalkthroughTrigger::afterRecordingsOrDays(3, 7), WalkthroughTrigger::afterRecordingsOrDays(3, 8));
}
