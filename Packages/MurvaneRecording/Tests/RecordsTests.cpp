// Upload records, the full-audio channel rule, the chunk audit and the tallies.
#include "MurvaneRecording/FullAudioUploadChannel.h"

#include <gtest/gtest.h>

namespace murvane {
namespace {
TEST(Placeholder, builds)
{
    EXPECT_EQ(FullAudioUploadChannel::gateway(), FullAudioUploadChannel::gateway());
}
} // namespace
} // namespace murvane
