// A standalone writer of one AAC file from a stream of sample buffers, working on its own queue.
#pragma once

#include "MurvaneExtensions/SerialQueue.h"

#include "MurvaneLog/Result.h"
#include "MurvanePlatform/AudioCapture/AudioFileWriter.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace murvane {

class SampleBufferProcessor
{
public:
    SampleBufferProcessor(QString outputURL, uint32_t targetBitRate, AudioFileWriterFactory writerFactory = {});
    ~SampleBufferProcessor();

    void startRunning();
    void appendAudio(AudioSampleBuffer buffer);
    // The completion gets the written file or the failure; it runs on the processor's queue.
    void stopRunning(std::function<void(Result<QString>)> completion);
    double capturedDuration() const { return m_capturedDuration.load(); }

private:
    void startRunningInner();
    void appendAudioInner(const AudioSampleBuffer &buffer);
    void stopRunningInner(const std::function<void(Result<QString>)> &completion);
    void clear();

    QString m_outputURL;
    uint32_t m_targetBitRate;
    AudioFileWriterFactory m_writerFactory;
    // Created lazily with the first buffer's format; until then only the path is reserved.
    bool m_started = false;
    std::shared_ptr<AudioFileWriter> m_writer;
    std::optional<MediaTime> m_firstSampleTime;
    std::optional<MediaTime> m_lastSampleTime;
    std::atomic<double> m_capturedDuration{0};
    SerialQueue m_assetWriterQueue{QStringLiteral("com.murvane.ai.ios.buffer_processing.serial")};
};

} // namespace murvane
