// A thread-safe accumulator of 16 kHz mono samples for windowed recognition: one side appends,
// the other drains everything while keeping a tail, so that windows overlap.
#pragma once

#include <mutex>
#include <span>
#include <vector>

namespace murvane {

class AudioRingBuffer
{
public:
    static constexpr double sampleRate = 16000;

    void append(std::span<const float> samples);
    // Returns every sample held and keeps only the last `keepingLast` of them (none when that is
    // zero or less, or when no more than that are held).
    [[nodiscard]] std::vector<float> drain(long long keepingLast);
    void clear();
    [[nodiscard]] long long count() const;
    [[nodiscard]] bool isEmpty() const;
    [[nodiscard]] double duration() const;

private:
    mutable std::mutex m_lock;
    std::vector<float> m_samples;
};

} // namespace murvane
