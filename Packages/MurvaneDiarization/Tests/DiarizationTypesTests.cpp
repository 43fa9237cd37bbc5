// Diarization values: coding, tuning, speaker lists and ghost-speaker absorption.
#include "MurvaneDiarization/DiarizationTypes.h"

#include <gtest/gtest.h>

using namespace murvane;

TEST(DiarizationTypes, TuningFromRemoteSetting)
{
    EXPECT_EQ(DiarizationTuning(QStringLiteral("tuned"), std::nullopt), DiarizationTuning::tuned(5.0));
}
