// The state of an AudioCapturer, shared by its implementation files.
#pragma once

#include "MurvaneAudioCapture/AudioCapturer.h"
#include "MurvaneAudioCapture/CaptureSession.h"

#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/SerialQueue.h"
#include "MurvaneLog/Log.h"

#include <QDir>

#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace murvane {

inline Log::Options recordingLog()
{
    return {.domain = Log::Domain::recording};
}

inline Log::Options recordingLog(Log::Configure configure)
{
    return {.domain = Log::Domain::recording, .configure = std::move(configure)};
}

// A reported error of the recording domain.
inline CommonError recordingError(Log::Message reason, ErrorPtr underlying = {}, std::optional<Log::Metadata> metadata = {},
                                  std::source_location location = std::source_location::current())
{
    return CommonError(std::move(reason),
                       {.domain = Log::Domain::recording, .underlyingError = std::move(underlying), .metadata = std::move(metadata)},
                       location);
}

inline ErrorPtr textError(const QString &text)
{
    return std::make_shared<PlatformError>(QStringLiteral("murvane.audio"), 0,
                                           QVariantMap{{QStringLiteral("NSLocalizedDescription"), text}});
}

// A writer's failure as an error: a system error keeps its POSIX domain and code, so that a full
// disk reads as one (ENOSPC).
inline ErrorPtr writerError(const AudioFileWriter &writer)
{
    if (writer.systemError() == 0)
        return textError(writer.error());
    return std::make_shared<PlatformError>(QStringLiteral("NSPOSIXErrorDomain"), writer.systemError(),
                                           QVariantMap{{QStringLiteral("NSLocalizedDescription"), writer.error()}});
}

inline int64_t millisecondsSince1970(const QDateTime &date)
{
    return date.toMSecsSinceEpoch();
}

// Finishes an open full-session writer (on fullWriterQueue); false, after reporting it, when that fails.
bool finishFullSessionWriter(AudioFileWriter &writer, const std::optional<QString> &url);

// A microphone stall longer than this is cut out of the recording's audio: what follows it goes on
// directly after the audio before.
inline constexpr double kMicStallSeconds = 1.0;

// Where a buffer whose own time is `p` goes after audio that ends at `end`: directly after that
// audio when it would step back or follow a stall, else at its own time (a short gap stays).
inline MediaTime continuedAfter(const MediaTime &p, const MediaTime &end)
{
    if (!p.isValid() || !end.isValid())
        return p;
    if (p < end || (p > end && (p - end).seconds() > kMicStallSeconds))
        return end.convertedTo(p.timescale());
    return p;
}

struct AudioCapturer::Private
{
    explicit Private(AudioCapturer &owner)
        : q(owner)
    {
    }

    AudioCapturer &q;

    // Queues first: they are destroyed last, after everything that posts to them.
    SerialQueue sessionQueue{QStringLiteral("murvane.ai.captureSession.serial")};
    SerialQueue micWriterQueue{QStringLiteral("murvane.ai.macos.micWriter.serial")};
    SerialQueue loopbackWriterQueue{QStringLiteral("murvane.ai.macos.loopbackWriter.serial")};
    SerialQueue streamAudioQueue{QStringLiteral("murvane.ai.macos.systemAudioTap.serial")};
    SerialQueue fullWriterQueue{QStringLiteral("murvane.ai.macos.fullSessionWriter.serial")};

    AudioSystem *system = nullptr;
    AudioFileWriterFactory writerFactory;
    ChunkRecordingCallback chunkRecordingCallback;
    WriteFailureCallback writeFailureCallback;
    std::atomic<bool> didReportWriteFailure{false};
    QString outputDirectory;
    bool voiceProcessingRequested = false;

    // Owner-facing state, guarded by `mutex` (never held while calling out).
    mutable std::mutex mutex;
    int chunkIndex = 0;
    // Chunks go to the owner in the order of their indexes. A chunk is ready once its writers have
    // finished on their own queues, and a final chunk without files is ready at once, ahead of the
    // chunk cut just before the stop: it waits here for the chunks before it. Guarded by `mutex`;
    // `handOverMutex` keeps two ready chunks from being handed over side by side (the hand-over
    // runs on a shared pool).
    int nextHandOverIndex = 0;
    std::map<int, std::function<void()>> heldHandOvers;
    std::mutex handOverMutex;
    std::optional<QString> recordingId;
    std::optional<QDateTime> recordingStartDate;
    // Where the last chunk handed over ends on the recording's timeline: the next one starts there
    // at the earliest. Guarded by `mutex`.
    double handedOverUntil = 0;
    std::optional<QDateTime> lastChunkCutDate;
    std::optional<double> lastChunkCutUptime;
    std::optional<int64_t> fullSessionStamp;
    std::optional<QString> fullRecordingFileURL;
    bool shouldKeepFullRecordingLocally = false;
    QString fullRecordingDirectory;
    // Set once the final cut has closed the full-session file; waiters run then.
    bool fullSessionFinished = false;
    std::vector<std::function<void()>> fullSessionFinishedWaiters;
    std::atomic<bool> isStopping{false};
    // Held by a non-final cut from its check of isStopping to the swap of the writers, and by
    // stopRecording() while it sets isStopping: a cut on another thread either completes before
    // stop begins or does nothing.
    std::mutex cutMutex;
    std::atomic<bool> didFinalizeFinalChunk{false};

    // Microphone engines (sessionQueue after construction).
    std::unique_ptr<CaptureSession> session;
    std::shared_ptr<VoiceProcessingMicInput> voiceProcessingInput;
    int voiceProcessingRestartToken = 0;
    std::optional<AudioDevice> voiceProcessingRequestedDevice;
    std::atomic<MicEngine> micEngine{MicEngine::captureSession};

    // Chunk writers: swapped by the cutting thread, used by the writer queues, under writerMutex.
    std::mutex writerMutex;
    std::shared_ptr<AudioFileWriter> microphoneWriter;
    std::shared_ptr<AudioFileWriter> loopbackWriter;
    bool micStartFailureRecovered = false;
    // The recording's sample line, under writerMutex on micWriterQueue: every microphone buffer in
    // order, placed as the full-session file places it (a step back, a stall or a new input goes
    // on directly after the audio before), so that a second of it is a second of that file. The
    // microphone chunk files are written on it too: a chunk begins where its first sample lies on
    // it, whatever the wall clock read when the chunk was handed over.
    std::optional<MediaTime> lineBase;  // own time of the current timeline's first buffer
    MediaTime lineEnd;                  // where the audio placed so far ends; invalid before any
    std::optional<double> lineOrigin;   // where the line's first sample lies on the recording's clock
    int lineChunkIndex = 0;             // the chunk the writers now open belong to
    bool lineChunkAwaitsBuffer = false; // that chunk's first buffer is still to come
    // Seconds on the line where each chunk not yet handed over begins.
    std::map<int, double> chunkLineStart;
    bool loopbackStartFailureRecovered = false;
    std::atomic<bool> didReportMicAppendFailure{false};

    // System audio (the tap pointer under tapMutex).
    mutable std::mutex tapMutex;
    std::shared_ptr<SystemAudioTapCapture> systemAudioTap;

    // Full-session file: fullWriterQueue only (the anchor pair also under anchorLock).
    std::shared_ptr<AudioFileWriter> fullSessionWriter;
    std::optional<QString> fullSessionURL;
    bool fullSessionStarted = false;
    std::optional<MediaTime> fullSessionBasePTS;
    MediaTime lastFullSessionEndPTS;
    std::optional<AudioFormat> lastMicFormatDescription;
    std::vector<float> systemAudioRingBuffer;
    bool fullSessionMixEnabled = false;
    std::unique_ptr<AudioResampler> cachedResampler;
    double cachedResamplerSourceRate = 0;
    mutable std::mutex anchorLock;
    std::optional<double> fullSessionAnchorUptime;
    std::optional<double> fullSessionClockBreak;
    // Where the full-session file's first sample lies on the sample line, in seconds.
    std::optional<double> fullSessionStartOnLine;

    // Set-up and start.
    void configureSession();
    bool recreateMicWriterAfterStartFailure();

    // Microphone delivery: the entry for one buffer from either engine, called on the sound
    // server's thread; it hops to the writer queue and returns at once.
    static void deliverMicrophoneBuffer(std::weak_ptr<AudioCapturer> weak, SerialQueue &queue,
                                        AudioSampleBuffer buffer);
    void processMicrophoneBuffer(AudioSampleBuffer buffer);
    // Places the buffer on the sample line (writerMutex held) and answers where it begins there.
    MediaTime placeOnLine(const AudioSampleBuffer &buffer);
    // The next buffer begins a new timeline (another input), directly after the audio before.
    void restartLine();
    void reportMicAppendFailure(const AudioFileWriter &writer);
    // Tells the owner, once per capturer, that a file could not be written.
    void writeFailed(const char *what, const AudioFileWriter &writer);
    // A file that could not even be made (its folder became read-only or full, FFmpeg is missing):
    // told as a write failure too, so that the recording does not go on keeping nothing.
    void writeFailed(const char *what, const QString &reason, const QString &path);

    // Chunks.
    void startChunkRecording();
    void ensureOutputDirectoryExists();
    [[nodiscard]] tl::expected<std::shared_ptr<AudioFileWriter>, QString> createWriter(const QString &fileName,
                                                                                       double sourceRate, int channels);
    struct FinishedFile
    {
        QString path;
        bool failed = false;
        double seconds = 0; // of audio written, when finished
        ErrorPtr error;
    };
    static FinishedFile finishChunkWriter(Private *state, AudioFileWriter &writer, bool microphone);
    // Runs `handOver` for chunk `index` once every chunk before it was handed over.
    void handOverInOrder(int index, std::function<void()> handOver);
    void handOver(int index, double clockDuration, bool isFinal, std::optional<FinishedFile> microphone,
                  std::optional<FinishedFile> loopback);

    // Full-session file (fullWriterQueue).
    void startFullSessionRecordingIfNeeded();
    void finishFullSessionRecordingIfNeeded();
    void finishFullSessionBody();
    // `onLine`: where the buffer begins on the sample line, in seconds.
    void appendFullSessionMic(const AudioSampleBuffer &buffer, double onLine);
    void appendFullSessionMicBody(AudioSampleBuffer buffer, double uptime, double onLine);
    void appendFullSessionSystemAudio(const AudioSampleBuffer &buffer);
    void appendFullSessionSystemAudioBody(const AudioSampleBuffer &buffer);
    std::optional<AudioSampleBuffer> mixSystemAudio(const AudioSampleBuffer &buffer);
    void fillFullSessionGap(MediaTime start, double seconds, const AudioFormat &format);
    std::optional<std::vector<float>> resampleToMicRate(const std::vector<float> &samples, double sourceRate);
    void resetFullSessionTimeline();

    // System audio.
    void startSystemAudioTapIfNeeded();
    void stopSystemAudioTap();
    void handleSystemAudioSampleBuffer(const AudioSampleBuffer &buffer);
    void appendLoopbackSampleBuffer(const AudioSampleBuffer &buffer);
    bool recreateLoopbackWriterAfterStartFailure();

    // Microphone engines and device switches (sessionQueue).
    bool startVoiceProcessingInput();
    void handleVoiceProcessingConfigurationChange();
    void scheduleVoiceProcessingRestart(int token, int retries);
    void runVoiceProcessingRestart(int token, int retries);
    void fallBackToCaptureSession(const std::shared_ptr<VoiceProcessingMicInput> &input,
                                  const std::optional<AudioDevice> &onto);
    void microphoneInputDidChange();
    bool switchCaptureSessionInput(const AudioDevice &device);
    void afterInputDeviceSwitched();
    void stopEngines();
};

} // namespace murvane
