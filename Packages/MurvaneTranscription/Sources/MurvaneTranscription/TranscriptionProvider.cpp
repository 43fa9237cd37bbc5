// The contract's defaults and the sample-buffer conversion of live recognition.
#include "MurvaneTranscription/TranscriptionProvider.h"

#include <algorithm>
#include <cmath>

namespace murvane {

// Fits the segments of one file into its stretch of the recording, and turns captured audio into
// PCM for live recognition. The default live methods discard their audio and return an ended
// stream, so a provider that only handles files need not override them.
TranscriptionProvider::~TranscriptionProvider() = default;

void keepWithinFile(QList<TranscriptSegment> &segments, double start, double duration)
{
    // A negative or NaN duration counts as zero, which keeps end from falling below start;
    // std::clamp requires ordered bounds.
    const double end = start + std::max(0.0, duration);
    const auto within = [](double value, double low, double high) {
        // std::clamp would let NaN through, so NaN and both infinities become the lower bound.
        return std::isfinite(value) ? std::clamp(value, low, high) : low;
    };
    for (TranscriptSegment &segment : segments) {
        const double from = within(segment.timestamp, start, end);
        // Clamping from the new start keeps the duration non-negative. For a file covering 10 to
        // 15, a segment from 9 to 17 becomes 10 to 15, with duration 5.
        const double to = within(segment.endTime.value_or(segment.timestamp + segment.duration), from, end);
        segment.timestamp = from;
        segment.duration = to - from;
        if (segment.startTime)
            segment.startTime = from;
        if (segment.endTime)
            segment.endTime = to;
        if (segment.words) {
            for (WordTimingInfo &word : *segment.words) {
                word.start = within(word.start, from, to);
                word.end = within(word.end, word.start, to);
            }
        }
    }
    // Clamping can give several segments the same start; the stable sort keeps those in the
    // engine's order.
    std::stable_sort(segments.begin(), segments.end(),
                     [](const TranscriptSegment &a, const TranscriptSegment &b) { return a.timestamp < b.timestamp; });
}

// Coroutine parameters are named: g++ 12 destroys an unnamed parameter of a coroutine twice.
QCoro::Task<void> TranscriptionProvider::appendSampleBuffer(AudioSampleBuffer buffer, AudioChannel channel)
{
    Q_UNUSED(buffer);
    Q_UNUSED(channel);
    co_return;
}

QCoro::Task<void> TranscriptionProvider::appendBuffer(PCMBuffer buffer, AudioChannel channel)
{
    Q_UNUSED(buffer);
    Q_UNUSED(channel);
    co_return;
}

std::shared_ptr<TranscriptSegmentStream> TranscriptionProvider::segments()
{
    return TranscriptSegmentStream::makeFinished();
}

std::optional<PCMBuffer> makePCMBuffer(const AudioSampleBuffer &sampleBuffer)
{
    if (!sampleBuffer.isValid() || !sampleBuffer.format.isLinearPcm())
        return std::nullopt;
    if (sampleBuffer.frameCount <= 0)
        return std::nullopt;
    if (sampleBuffer.format.channels != 1)
        return std::nullopt;
    const qsizetype bytes = qsizetype(sampleBuffer.frameCount) * sampleBuffer.format.bytesPerFrame();
    // Data shorter than the frame count promises is refused; surplus bytes are cut off below, so
    // data and frameLength agree.
    if (sampleBuffer.data.size() < bytes)
        return std::nullopt;
    PCMBuffer buffer;
    buffer.format = sampleBuffer.format;
    buffer.frameLength = sampleBuffer.frameCount;
    buffer.data = sampleBuffer.data.left(bytes);
    buffer.presentationTime = sampleBuffer.presentationTime;
    return buffer;
}

} // namespace murvane
