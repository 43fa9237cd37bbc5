// The contract's defaults and the sample-buffer conversion of live recognition.
#include "MurvaneTranscription/TranscriptionProvider.h"

namespace murvane {

TranscriptionProvider::~TranscriptionProvider() = default;

QCoro::Task<void> TranscriptionProvider::appendSampleBuffer(AudioSampleBuffer, AudioChannel)
{
    co_return;
}

QCoro::Task<void> TranscriptionProvider::appendBuffer(PCMBuffer, AudioChannel)
{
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
