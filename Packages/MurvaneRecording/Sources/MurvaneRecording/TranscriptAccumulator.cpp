// The transcript accumulator of a recording.
#include "TranscriptAccumulator.h"

#include "MurvaneLog/Log.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace murvane {

namespace {
// One segment whose encoding throws costs the whole array, not just that segment. An empty list
// encodes as "[]", not as nothing.
std::optional<QByteArray> encodeSegments(const QList<TranscriptSegment> &segments)
{
    try {
        QJsonArray array;
        for (const TranscriptSegment &segment : segments)
            array.append(segment.encode());
        return QJsonDocument(array).toJson(QJsonDocument::Compact);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}
} // namespace

void TranscriptAccumulator::append(const QList<TranscriptSegment> &segments)
{
    m_segments.append(segments);
}

void TranscriptAccumulator::reset()
{
    m_segments.clear();
    // Must go back to 0 with the list: a leftover count of 3 would make the next flush skip the
    // first three segments of the new list.
    m_flushedCount = 0;
}

std::optional<QByteArray> TranscriptAccumulator::flushForChunkJSON(bool isFinal)
{
    // Takes everything past the flushed mark. With 5 segments and a count of 3 it copies indexes 3
    // and 4 and the count becomes 5; another flush without an append then takes none. `isFinal`
    // only changes the log text, not what is taken.
    const QList<TranscriptSegment> taken = m_segments.mid(m_flushedCount);
    m_flushedCount = int(m_segments.size());
    const QString final = isFinal ? QStringLiteral("true") : QStringLiteral("false");
    if (taken.isEmpty()) {
        Log::debug(Log::message("TranscriptAccumulator: flush returned 0 segments (total=", int(m_segments.size()),
                                ", isFinal=", final, ")"),
                   {.domain = Log::Domain::recording});
        return std::nullopt;
    }
    const std::optional<QByteArray> bytes = encodeSegments(taken);
    Log::debug(Log::message("TranscriptAccumulator: flushed ", int(taken.size()), " segments (",
                            bytes ? int(bytes->size()) : 0, " bytes, isFinal=", final, ")"),
               {.domain = Log::Domain::recording});
    return bytes;
}

std::optional<QByteArray> TranscriptAccumulator::allSegmentsJSON() const
{
    // Ignores the flushed mark and leaves it alone, so calling this between chunks does not change
    // what the next flush hands out.
    return encodeSegments(m_segments);
}

} // namespace murvane
