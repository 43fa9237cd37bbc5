// Diarization values: coding, tuning, speaker lists, ghost-speaker absorption and merging.
#include "MurvaneDiarization/DiarizationTypes.h"

#include "MurvaneTestSupport/Printers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace murvane;

namespace {

DiarizationSegment seg(const char *speaker, double start, double end)
{
    return {QString::fromUtf8(speaker), start, end};
}

} // namespace

TEST(DiarizationTypes, TuningFromRemoteSetting)
{
    EXPECT_EQ(DiarizationTuning(QStringLiteral("tuned"), std::nullopt), DiarizationTuning::tuned(5.0));
    EXPECT_EQ(DiarizationTuning(QStringLiteral("tuned"), 2.5), DiarizationTuning::tuned(2.5));
    EXPECT_EQ(DiarizationTuning(QStringLiteral("tuned"), -1.0), DiarizationTuning::tuned(0.0));
    EXPECT_EQ(DiarizationTuning(QStringLiteral("tuned"), 0.0), DiarizationTuning::tuned(0.0));
    EXPECT_EQ(DiarizationTuning(QStringLiteral("Tuned"), 3.0), DiarizationTuning::production());
    EXPECT_EQ(DiarizationTuning(QStringLiteral("production"), 3.0), DiarizationTuning::production());
    EXPECT_EQ(DiarizationTuning(std::nullopt, std::nullopt), DiarizationTuning::production());
    EXPECT_NE(DiarizationTuning::tuned(1.0), DiarizationTuning::tuned(2.0));
    EXPECT_NE(DiarizationTuning::tuned(0.0), DiarizationTuning::production());
}

TEST(DiarizationTypes, LogLabel)
{
    EXPECT_EQ(DiarizationTuning::production().logLabel(), QStringLiteral("vbx=production"));
    EXPECT_EQ(DiarizationTuning::tuned(5.0).logLabel(), QStringLiteral("vbx=tuned t5=5"));
    EXPECT_EQ(DiarizationTuning::tuned(2.5).logLabel(), QStringLiteral("vbx=tuned t5=2.5"));
    EXPECT_EQ(DiarizationTuning::tuned(0.0).logLabel(), QStringLiteral("vbx=tuned t5=0"));
}

TEST(DiarizationTypes, SegmentCoding)
{
    const DiarizationSegment segment = seg("S1", 1.25, 3.5);
    const QJsonObject object = segment.encode().toObject();
    EXPECT_EQ(object.keys(),
              (QStringList{QStringLiteral("endTime"), QStringLiteral("speakerId"), QStringLiteral("startTime")}));
    EXPECT_EQ(DiarizationSegment::decode(json::Decoder(object)), segment);

    const QByteArray bad[] = {
            R"({"speakerId":"a","startTime":"1","endTime":2})",
            R"({"speakerId":"a","endTime":2})",
            R"({"speakerId":1,"startTime":1,"endTime":2})",
            R"({"speakerId":"a","startTime":1,"endTime":null})",
    };
    for (const QByteArray &text : bad)
        EXPECT_THROW(static_cast<void>(DiarizationSegment::decode(json::Decoder::parse(text))), json::DecodingError)
                << text.constData();
}

TEST(DiarizationTypes, SpeakerIdsAreDistinctAndSorted)
{
    DiarizationOutput output;
    EXPECT_TRUE(output.speakerIds().isEmpty());
    output.segments = {seg("b", 0, 1), seg("a", 1, 2), seg("b", 2, 3)};
    EXPECT_EQ(output.speakerIds(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(DiarizationTypes, ErrorDescriptions)
{
    const ErrorPtr cause = makeErrorPtr(CommonError("disk on fire", {.domain = Log::Domain::recording}));
    EXPECT_EQ(DiarizationError::modelPreparationFailed(cause).localizedDescription(),
              QStringLiteral("Diarization model preparation failed: disk on fire"));
    EXPECT_EQ(DiarizationError::diarizationFailed(cause).localizedDescription(),
              QStringLiteral("Diarization failed: disk on fire"));
    EXPECT_EQ(DiarizationError::audioConversionFailed(QStringLiteral("x")).localizedDescription(),
              QStringLiteral("Audio conversion failed: x"));
    EXPECT_EQ(DiarizationError::audioFileNotFound(QStringLiteral("y")).localizedDescription(),
              QStringLiteral("Audio file not found: y"));
    EXPECT_EQ(DiarizationError::unsupportedAudioFormat(QStringLiteral("z")).localizedDescription(),
              QStringLiteral("Unsupported audio format: z"));
    EXPECT_STREQ(DiarizationError::audioFileNotFound(QStringLiteral("y")).what(), "Audio file not found: y");
}

TEST(GhostSpeakerAbsorption, LeavesInputAloneWithoutGhosts)
{
    const QList<DiarizationSegment> three = {seg("C", 50, 53), seg("A", 0, 100), seg("B", 100, 140)};
    // Threshold not positive: unchanged, unsorted.
    EXPECT_EQ(absorbGhostSpeakers(three, 0), three);
    EXPECT_EQ(absorbGhostSpeakers(three, -3), three);
    EXPECT_EQ(absorbGhostSpeakers(three, std::nan("")), three);
    // C's 3 s reach g = 2: nobody is a ghost.
    EXPECT_EQ(absorbGhostSpeakers(three, 2), three);
    // One or two labels: the two longest are always retained.
    const QList<DiarizationSegment> two = {seg("B", 5, 5.5), seg("A", 0, 1), seg("B", 5.4, 6)};
    EXPECT_EQ(absorbGhostSpeakers(two, 100), two);
    EXPECT_TRUE(absorbGhostSpeakers({}, 5).isEmpty());
}

TEST(GhostSpeakerAbsorption, GhostTurnsGoToTheNearestRetainedSpeaker)
{
    // Totals A 100 s, B 40 s, C 3 s; g = 5 makes C a ghost. Its turn touches A's.
    const QList<DiarizationSegment> input = {seg("B", 100, 140), seg("A", 0, 50), seg("C", 50, 53), seg("A", 53, 103)};
    EXPECT_EQ(absorbGhostSpeakers(input, 5), (QList<DiarizationSegment>{seg("A", 0, 103), seg("B", 100, 140)}));
}

TEST(GhostSpeakerAbsorption, TiesAndOverlapsPickTheRightAnchor)
{
    struct Case
    {
        const char *name;
        QList<DiarizationSegment> input;
        QList<DiarizationSegment> expected;
    };
    const Case cases[] = {
            {"equal gaps: the earlier anchor in segment order",
             {seg("A", 0, 49.5), seg("G", 50, 51), seg("B", 51.5, 80)},
             {seg("A", 0, 49.5), seg("A", 50, 51), seg("B", 51.5, 80)}},
            {"an overlapping anchor beats a nearer earlier one",
             {seg("A", 0, 49.9), seg("B", 49, 49.5), seg("G", 50, 51), seg("B", 50.5, 80)},
             {seg("A", 0, 49.9), seg("B", 49, 49.5), seg("B", 50, 80)}},
            {"four turns of one ghost",
             {seg("A", 0, 30), seg("B", 30, 60), seg("G", 61, 61.5), seg("G", 62, 62.5), seg("G", 10, 10.5),
              seg("G", 70, 70.2)},
             {seg("A", 0, 30), seg("B", 30, 60), seg("B", 61, 61.5), seg("B", 62, 62.5), seg("B", 70, 70.2)}},
    };
    for (const Case &test : cases)
        EXPECT_EQ(absorbGhostSpeakers(test.input, 5), test.expected) << test.name;
}

TEST(MergeSameSpeaker, JoinsTouchingTurnsWithinTolerance)
{
    EXPECT_EQ(mergeSameSpeakerSegments({seg("A", 2, 3 + 1e-9 * 0.5), seg("A", 0, 2), seg("A", 3 + 1e-9, 4)}),
              (QList<DiarizationSegment>{seg("A", 0, 4)}));
    EXPECT_EQ(mergeSameSpeakerSegments({seg("A", 0, 1), seg("A", 1 + 1e-8, 2)}),
              (QList<DiarizationSegment>{seg("A", 0, 1), seg("A", 1 + 1e-8, 2)}));
    // A contained turn does not shorten the run; other speakers never join.
    EXPECT_EQ(mergeSameSpeakerSegments({seg("B", 0.5, 1.5), seg("A", 0, 3), seg("A", 1, 2)}),
              (QList<DiarizationSegment>{seg("A", 0, 3), seg("B", 0.5, 1.5)}));
}
