// Every transcript segment of one recording in arrival order; hands out the new ones per chunk.
#pragma once

#include "MurvaneTranscription/TranscriptionTypes.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace murvane {

// Used on the main thread only.
class TranscriptAccumulator
{
public:
    void append(const QList<TranscriptSegment> &segments);
    void reset();
    // The segments not handed out yet, as a JSON array; nothing when there are none. The taken
    // segments count as handed out even when their encoding fails.
    std::optional<QByteArray> flushForChunkJSON(bool isFinal);
    std::optional<QByteArray> allSegmentsJSON() const;
    const QList<TranscriptSegment> &segments() const { return m_segments; }
    int flushedCount() const { return m_flushedCount; }

private:
    QList<TranscriptSegment> m_segments;
    int m_flushedCount = 0;
};

} // namespace murvane
