// The standalone sample-buffer writer.
#include "MurvaneAudioCapture/SampleBufferProcessor.h"

#include "FFmpegLog.h"

#include "MurvaneLog/Log.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace murvane {

// Writes the buffers it is given to one AAC file. The public calls only queue their work on a
// serial queue, where the Inner methods run in call order and share the writer and the times
// without a lock. The writer is created from the first valid buffer after a successful start, and
// stopping closes it and reports the path or the error. Only the captured duration is atomic, as
// it is read from outside the queue.
SampleBufferProcessor::SampleBufferProcessor(QString outputURL, uint32_t targetBitRate, AudioFileWriterFactory writerFactory)
    : m_outputURL(std::move(outputURL))
    , m_targetBitRate(targetBitRate)
    , m_writerFactory(writerFactory ? std::move(writerFactory) : AudioFileWriterFactory(createAacFileWriter))
{
    FFmpegLog::install();
}

SampleBufferProcessor::~SampleBufferProcessor()
{
    // Queued jobs hold a bare this, so an empty job is waited for: once it has run, the jobs
    // queued before it are done with the members.
    m_assetWriterQueue.sync([] {});
    Log::debug(Log::message("DEINIT for SampleBufferProcessor (", m_outputURL, ")"));
}

void SampleBufferProcessor::startRunning()
{
    m_assetWriterQueue.async([this] { startRunningInner(); });
}

void SampleBufferProcessor::appendAudio(AudioSampleBuffer buffer)
{
    m_assetWriterQueue.async([this, buffer = std::move(buffer)] { appendAudioInner(buffer); });
}

void SampleBufferProcessor::stopRunning(std::function<void(Result<QString>)> completion)
{
    // Queued behind the buffers appended earlier, so those are handled before the file is closed.
    m_assetWriterQueue.async([this, completion = std::move(completion)] { stopRunningInner(completion); });
}

void SampleBufferProcessor::clear()
{
    // Leaves m_capturedDuration alone, so the duration can still be read after the stop that
    // computed it.
    m_started = false;
    m_writer.reset();
    m_firstSampleTime.reset();
    m_lastSampleTime.reset();
}

void SampleBufferProcessor::startRunningInner()
{
    if (m_started) {
        Log::error("Will not start recording as it is already running or missing URL");
        return;
    }
    clear();
    // The encoder's settings come from the first buffer; the file must be creatable now.
    if (!QFileInfo(m_outputURL).dir().exists() || QFileInfo::exists(m_outputURL)) {
        Log::error(CommonError("Failed to create asset writer",
                               {.underlyingError = std::make_shared<PlatformError>(
                                    QStringLiteral("murvane.audio"), 0,
                                    QVariantMap{{QStringLiteral("NSLocalizedDescription"),
                                                 QStringLiteral("Cannot create %1").arg(m_outputURL)}})}));
        // m_started stays false here, so later buffers are dropped with a warning and
        // stopRunning() completes with a failure.
        return;
    }
    m_started = true;
}

void SampleBufferProcessor::appendAudioInner(const AudioSampleBuffer &buffer)
{
    if (!buffer.dataReady || !m_started) {
        Log::warning("Data is not ready or asset writer is missing.");
        return;
    }
    if (!m_writer) {
        if (!buffer.isValid()) {
            Log::error("Failed to get format description for first buffer");
            return;
        }
        AudioFileWriterSettings settings;
        settings.sampleRate = int(buffer.format.sampleRate);
        settings.channels = buffer.format.channels;
        settings.bitRate = int(m_targetBitRate);
        auto writer = m_writerFactory(m_outputURL, settings);
        if (!writer) {
            Log::error("Failed to add audio input to writer");
            // m_writer is still empty, so the next buffer tries to create the writer again.
            return;
        }
        m_writer = std::move(*writer);
    }
    // Unknown marks a writer that has not begun yet. Its session starts at this buffer's own time,
    // so the file begins with the first sound rather than at time zero.
    if (m_writer->status() == AudioFileWriter::Status::Unknown) {
        m_writer->startWriting();
        m_writer->startSession(buffer.presentationTime);
        m_firstSampleTime = buffer.presentationTime;
    }
    if (!m_writer->isReadyForMoreMediaData())
        return;
    if (!m_writer->append(buffer))
        Log::error(Log::message("Failed to append audio ", m_writer->error()));
    const auto rate = int32_t(buffer.format.sampleRate);
    // The end of this buffer, not its start: 4800 frames at 48000 Hz that begin at 2.0 s end at
    // 2.1 s. Without a usable rate the start has to do.
    m_lastSampleTime = rate > 0 ? buffer.presentationTime + MediaTime(buffer.frameCount, rate) : buffer.presentationTime;
}

void SampleBufferProcessor::stopRunningInner(const std::function<void(Result<QString>)> &completion)
{
    if (!m_started) {
        Log::error("Will not stop recording as it is not running");
        completion(failure(CommonError("Will not stop recording as it is not running")));
        return;
    }
    // Spans from the first buffer's start to the last one's end, gaps included: 10.0 s to 13.0 s
    // gives 3.0 s. If no buffer was taken, the earlier value stays.
    if (m_firstSampleTime && m_lastSampleTime)
        m_capturedDuration = (*m_lastSampleTime - *m_firstSampleTime).seconds();
    if (!m_writer) {
        // No buffer came: an empty file, as the writer would leave it.
        AudioFileWriterSettings settings;
        // Only the bit rate is set, since there is no buffer to take a format from; rate and
        // channels keep the defaults of the settings.
        settings.bitRate = int(m_targetBitRate);
        auto writer = m_writerFactory(m_outputURL, settings);
        if (writer) {
            m_writer = std::move(*writer);
            m_writer->startWriting();
            m_writer->startSession(MediaTime(0, settings.sampleRate));
        }
    }
    // finishWriting() is tried only on a writer that is writing; one in another state, or a failed
    // finish, goes on to the error below.
    if (m_writer && m_writer->status() == AudioFileWriter::Status::Writing && m_writer->finishWriting()) {
        // The path is read before clear() releases the writer, as is the error text on the failing
        // path.
        const QString url = m_writer->outputPath();
        clear();
        completion(url);
        return;
    }
    const QString reason = m_writer ? m_writer->error() : QStringLiteral("The file cannot be created");
    const CommonError error = Log::error(CommonError(
        "Failed to finish writing",
        {.underlyingError = std::make_shared<PlatformError>(QStringLiteral("murvane.audio"), 0,
                                                            QVariantMap{{QStringLiteral("NSLocalizedDescription"), reason}})}));
    clear();
    completion(failure(error));
}

} // namespace murvane
