// The tests' diarization error rate scorer against hand-counted cases.
#include "DiarizationErrorRate.h"

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::test;

// Checks the scorer on two adjoining ten-second turns, where each error can be worked out by hand,
// first without a collar and then with a boundary that is slightly late.
TEST(DiarizationErrorRate, CountsMissFalseAlarmAndConfusion)
{
    const QList<DiarizationSegment> reference = {{QStringLiteral("A"), 0, 10}, {QStringLiteral("B"), 10, 20}};
    struct Case
    {
        const char *name;
        QList<DiarizationSegment> hypothesis;
        double missed, falseAlarm, confusion;
    };
    const Case cases[] = {
            {"labels do not matter", {{QStringLiteral("x"), 0, 10}, {QStringLiteral("y"), 10, 20}}, 0, 0, 0},
            {"nothing found", {}, 20, 0, 0},
            {"one speaker for all", {{QStringLiteral("x"), 0, 20}}, 0, 0, 10},
            {"speech where there is none", {{QStringLiteral("x"), 0, 10}, {QStringLiteral("y"), 10, 25}}, 0, 5, 0},
            {"half of B given to A", {{QStringLiteral("x"), 0, 15}, {QStringLiteral("y"), 15, 20}}, 0, 0, 5},
    };
    for (const Case &test : cases) {
        const DiarizationScore score = scoreDiarization(reference, test.hypothesis, 0);
        // The tolerance is just over one 10 ms frame.
        EXPECT_NEAR(score.referenceSpeech, 20, 0.011) << test.name;
        EXPECT_NEAR(score.missed, test.missed, 0.011) << test.name;
        EXPECT_NEAR(score.falseAlarm, test.falseAlarm, 0.011) << test.name;
        EXPECT_NEAR(score.confusion, test.confusion, 0.011) << test.name;
    }
}

TEST(DiarizationErrorRate, CollarExcludesBoundaries)
{
    const QList<DiarizationSegment> reference = {{QStringLiteral("A"), 0, 10}, {QStringLiteral("B"), 10, 20}};
    const QList<DiarizationSegment> late = {{QStringLiteral("x"), 0, 10.2}, {QStringLiteral("y"), 10.2, 20}};
    // The shift of 0.2 s lies inside the 0.25 s collar and costs nothing; without the collar the
    // same 0.2 s count as confusion.
    EXPECT_NEAR(scoreDiarization(reference, late, 0.25).errorRate(), 0, 1e-9);
    EXPECT_NEAR(scoreDiarization(reference, late, 0).confusion, 0.2, 0.011);
}
