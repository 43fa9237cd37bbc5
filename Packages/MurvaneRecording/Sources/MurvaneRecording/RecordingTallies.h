// Lock-guarded counters of one recording: its silent chunks and its uploads that were lost.
#pragma once

#include "MurvaneLog/MurvaneError.h"

#include <mutex>
#include <optional>
#include <utility>

namespace murvane {

class SilentChunkTally
{
public:
    // Counts a silent chunk of `seconds`; answers the count before it.
    int record(double seconds);
    std::pair<int, double> read() const;

private:
    mutable std::mutex m_lock;
    int m_chunks = 0;
    double m_seconds = 0;
};

struct UploadLoss
{
    int chunks = 0;
    bool includesFinalChunk = false;
    bool includesMedia = false;
    friend bool operator==(const UploadLoss &, const UploadLoss &) = default;
};

class UploadLossTally
{
public:
    void record(bool isFinal, ErrorPtr error);
    void recordMedia(ErrorPtr error);
    // Nothing when nothing was lost.
    std::optional<UploadLoss> snapshot() const;
    ErrorPtr lastError() const;

private:
    mutable std::mutex m_lock;
    int m_chunks = 0;
    bool m_includesFinalChunk = false;
    bool m_includesMedia = false;
    ErrorPtr m_storedLastError;
};

} // namespace murvane
