// A test provider that answers for files: audio handed over decoded is heard as the file it came
// from, so that its answers and the files it counts stay the same on either entry.
#pragma once

#include <MurvaneTranscription/TranscriptionProvider.h>

namespace murvane::test {

class FileHeardProvider : public TranscriptionProvider
{
public:
    QCoro::Task<QList<TranscriptSegment>> transcribeAudioSamples(std::vector<float> samples, QString source,
                                                                 AudioChannel channel, double start,
                                                                 ProgressCallback progress,
                                                                 CancellationFlag cancellation) override
    {
        Q_UNUSED(samples);
        auto task = transcribeAudioFile(source, channel, start, std::move(progress), std::move(cancellation));
        QList<TranscriptSegment> segments = co_await std::move(task);
        co_return segments;
    }
};

} // namespace murvane::test
