// The targets that the replay program knows, by name (a target's file name without "fuzz_").
#pragma once

#include <cstddef>
#include <cstdint>

namespace murvane::fuzz {

struct ReplayTarget
{
    const char *name;
    int (*run)(const uint8_t *data, size_t size);
};

extern const ReplayTarget replayTargets[];
extern const size_t replayTargetCount;

} // namespace murvane::fuzz
