// The silent-chunk and upload-loss tallies.
#include "RecordingTallies.h"

namespace murvane {

// Counter read and increment share one lock, so of several threads recording at once exactly one
// gets 0 back, which marks the first silent chunk.
int SilentChunkTally::record(double seconds)
{
    std::lock_guard lock(m_lock);
    const int before = m_chunks;
    ++m_chunks;
    m_seconds += seconds;
    return before;
}

std::pair<int, double> SilentChunkTally::read() const
{
    std::lock_guard lock(m_lock);
    return {m_chunks, m_seconds};
}

void UploadLossTally::record(bool isFinal, ErrorPtr error)
{
    std::lock_guard lock(m_lock);
    ++m_chunks;
    if (isFinal)
        m_includesFinalChunk = true;
    m_storedLastError = std::move(error);
}

void UploadLossTally::recordMedia(ErrorPtr error)
{
    std::lock_guard lock(m_lock);
    m_includesMedia = true;
    // Shares the slot that `record` writes, so lastError answers whichever loss came last, chunk
    // or media.
    m_storedLastError = std::move(error);
}

std::optional<UploadLoss> UploadLossTally::snapshot() const
{
    std::lock_guard lock(m_lock);
    if (m_chunks > 0)
        return UploadLoss{m_chunks, m_includesFinalChunk, m_includesMedia};
    // The final-chunk flag is only set along with a raised chunk count, so here, with no chunk
    // lost, it is still false.
    if (m_includesMedia)
        return UploadLoss{0, m_includesFinalChunk, true};
    return std::nullopt;
}

ErrorPtr UploadLossTally::lastError() const
{
    std::lock_guard lock(m_lock);
    return m_storedLastError;
}

} // namespace murvane
