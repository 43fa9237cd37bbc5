// The contract every transcription provider fulfils, the PCM buffer of live recognition and the
// cancellation flag of file transcription.
#pragma once

#include "MurvanePlatform/AudioCapture/AudioSampleBuffer.h"
#include "MurvaneTranscription/TranscriptSegmentStream.h"
#include "MurvaneTranscription/TranscriptionTypes.h"

#include <QCoroTask>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace murvane {

// Mono or multi-channel PCM in one of the two common formats (16-bit integers or 32-bit floats),
// interleaved, with its presentation time.
struct PCMBuffer
{
    AudioFormat format;
    int64_t frameLength = 0;
    QByteArray data;
    MediaTime presentationTime;

    const float *floatChannelData() const
    {
        return format.sampleFormat == SampleFormat::Float32 ? reinterpret_cast<const float *>(data.constData())
                                                            : nullptr;
    }
    const int16_t *int16ChannelData() const
    {
        return format.sampleFormat == SampleFormat::Int16 ? reinterpret_cast<const int16_t *>(data.constData())
                                                          : nullptr;
    }
};

// A captured sample buffer as a PCM buffer for live recognition: only one-channel linear PCM with at
// least one sample; anything else gives nothing.
[[nodiscard]] std::optional<PCMBuffer> makePCMBuffer(const AudioSampleBuffer &sampleBuffer);

// Keeps the segments of one file inside the file's stretch of the recording, [start, start +
// duration]: times (and word times) are clamped into it, each word into its segment, and the
// segments ordered by their start. An engine's own timeline (a voice detector that drops silence, a
// decoder's frame count) must never date words before the file or after its end.
void keepWithinFile(QList<TranscriptSegment> &segments, double start, double duration);

// Set by a caller that no longer waits for a file transcription (its time limit passed): the
// provider stops the work at the next block of audio and fails with CancellationError.
class TranscriptionCancellation
{
public:
    void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
    [[nodiscard]] bool isCancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> m_cancelled{false};
};
using CancellationFlag = std::shared_ptr<TranscriptionCancellation>;

// A transcription provider. Implementations are shared reference types (the manager compares them
// by identity) that guard their own state; every member may be called from any thread.
//
// The tasks may be awaited on any thread that runs a Qt event loop while it waits (the GUI thread,
// or a worker thread through QCoro::waitFor). No lock may be held across them.
//
// One provider instance transcribes one file at a time: concurrent callers (the recording session
// and the importer) queue behind each other.
class TranscriptionProvider
{
public:
    using ProgressCallback = std::function<void(double fraction)>;

    virtual ~TranscriptionProvider();

    // Whether the provider can start now (model present and usable). Cheap, never blocks.
    [[nodiscard]] virtual bool isAvailable() const = 0;
    // Whether a load or preparation of the provider's model is really running now. Only such a
    // provider may be waited for as the primary of a bridge; a provider with nothing loading is
    // skipped instead of being waited for.
    [[nodiscard]] virtual bool isWarmingUp() const = 0;
    [[nodiscard]] virtual QString displayName() const = 0;
    // The engine identifier reported with each uploaded chunk.
    [[nodiscard]] virtual std::optional<QString> engineIdentifier() const = 0;
    // True when the provider cannot detect the language and so cannot start without one.
    [[nodiscard]] virtual bool requiresExplicitLanguage() const = 0;
    // Whether the provider can transcribe this language now. Synchronous and cheap.
    [[nodiscard]] virtual bool supportsLanguage(const QString &language) const = 0;

    // Prepares the provider for a recording. A provider whose model is still loading fails with
    // TranscriberError::providerWarmingUp(displayName()); any other failure means it cannot be used.
    virtual QCoro::Task<void> start(std::optional<QString> language) = 0;
    // Ends the recording's use of the provider. Never fails.
    virtual QCoro::Task<void> stop() = 0;

    // Live audio. The defaults do nothing.
    virtual QCoro::Task<void> appendSampleBuffer(AudioSampleBuffer buffer, AudioChannel channel);
    virtual QCoro::Task<void> appendBuffer(PCMBuffer buffer, AudioChannel channel);
    // Segments produced from live audio; the default is a stream that has already ended.
    [[nodiscard]] virtual std::shared_ptr<TranscriptSegmentStream> segments();

    // Transcribes one audio file. Every segment carries `channel` and has all its times shifted by
    // `audioStartTime` (the file's start on the recording's timeline). Fails with TranscriberError,
    // TranscriberStartError, CancellationError (when `cancellation` was set) or a platform error.
    virtual QCoro::Task<QList<TranscriptSegment>>
    transcribeAudioFile(QString filePath, AudioChannel channel, double audioStartTime,
                        ProgressCallback progressCallback = {}, CancellationFlag cancellation = {})
            = 0;

    // The rate of the samples `transcribeAudioSamples` hears, the rate every provider reads its
    // files at.
    static constexpr double samplesRate = 16000;
    // Transcribes audio its caller has decoded already (mono, at `samplesRate`) as
    // `transcribeAudioFile` transcribes a file: the same segments, times and failures. `source` is
    // the file the samples come from, for the log; the provider never reads it.
    virtual QCoro::Task<QList<TranscriptSegment>>
    transcribeAudioSamples(std::vector<float> samples, QString source, AudioChannel channel, double audioStartTime,
                           ProgressCallback progressCallback = {}, CancellationFlag cancellation = {})
            = 0;
};

using TranscriptionProviderPtr = std::shared_ptr<TranscriptionProvider>;

} // namespace murvane
