// The capture engine of one recording: the microphone (plain capture or the echo-cancelling engine)
// and the computer's own audio, written as per-chunk AAC files and one mixed full-session file.
#pragma once

#include "AudioConfiguration.h"
#include "MurvaneExtensions/SerialQueue.h"
#include "RecordedChunk.h"
#include "SystemAudioTapCapture.h"
#include "VoiceProcessingMicInput.h"

#include "MurvaneLog/Result.h"
#include "MurvanePlatform/AudioCapture/AudioFileWriter.h"
#include "MurvanePlatform/AudioCapture/AudioResampler.h"
#include "MurvanePlatform/AudioDevices/AudioSystem.h"

#include <QDateTime>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace murvane {

enum class MicEngine { captureSession, voiceProcessing };
QString rawValue(MicEngine engine);
std::optional<MicEngine> micEngineFromRaw(const QString &raw);

// What a capturer talks to; defaults: the shared sound server and the FFmpeg AAC writer.
struct AudioCaptureEnvironment
{
    AudioSystem *audioSystem = nullptr;
    AudioFileWriterFactory writerFactory;
};

class AudioCapturer : public std::enable_shared_from_this<AudioCapturer>
{
public:
    using ChunkRecordingCallback = std::function<void(Result<RecordedChunk>)>;

    using Environment = AudioCaptureEnvironment;

    // Configures the capture of `device`; a device that cannot be used is reported through the
    // callback (as a failure) before this returns.
    static std::shared_ptr<AudioCapturer> create(AudioDevice device, AudioConfiguration audioConfig,
                                                 QString outputDirectory, bool enableLoopbackAudio,
                                                 bool shouldKeepFullRecordingLocally,
                                                 std::optional<QString> fullRecordingDirectory,
                                                 bool voiceProcessingRequested, ChunkRecordingCallback callback,
                                                 Environment environment = {});
    ~AudioCapturer();
    AudioCapturer(const AudioCapturer &) = delete;
    AudioCapturer &operator=(const AudioCapturer &) = delete;

    // Starts capture. Fails, and records nothing, when no microphone engine can run (no sound
    // server, no input). Never call it on the session queue.
    Result<void> start();
    // Stops the engines and the system audio and makes the final cut; only the first call acts.
    void stopRecording();
    // Closes the current chunk and opens the next at once; the chunk reaches the callback later,
    // on another thread.
    void cutChunk(bool isFinal, bool skipSending);
    // Follows a new input device (any thread; the work runs on the session queue).
    void updateInputDevice(const AudioDevice &device);
    void setShouldKeepFullRecordingLocally(bool keep, std::optional<QString> directory);
    // Runs `block` once the final cut has closed the full-session file (at once when it has
    // already; otherwise on the full-session writer's queue). Readers of that file wait for it.
    void whenFullSessionFinished(std::function<void()> block);

    double recordingDuration() const;
    double timeSinceLastChunkCut() const;
    std::optional<QDateTime> lastChunkCutDate() const;
    std::optional<double> lastChunkCutUptime() const;
    int chunkIndex() const;
    MicEngine micEngine() const;
    std::optional<QString> recordingId() const;
    void setRecordingId(std::optional<QString> id);
    bool isMuted() const { return m_muted.load(); }
    void setMuted(bool muted) { m_muted.store(muted); }
    bool enableLoopbackAudio() const { return m_enableLoopbackAudio.load(); }
    void setEnableLoopbackAudio(bool enable) { m_enableLoopbackAudio.store(enable); }
    const AudioLevelMeter &levelMeter() const { return m_levelMeter; }
    std::optional<QString> fullRecordingFileURL() const;
    std::optional<double> fullSessionAnchorUptime() const;
    std::optional<double> fullSessionClockBreak() const;
    const AudioDevice &device() const { return m_device; }
    const AudioConfiguration &audioConfig() const { return m_audioConfig; }

    // Entry for one microphone buffer from either engine; returns at once.
    void handleMicrophoneSampleBuffer(AudioSampleBuffer buffer);

private:
    struct Private;
    AudioCapturer(AudioDevice device, AudioConfiguration audioConfig, QString outputDirectory, bool enableLoopbackAudio,
                  bool shouldKeepFullRecordingLocally, std::optional<QString> fullRecordingDirectory,
                  bool voiceProcessingRequested, ChunkRecordingCallback callback, Environment environment);

    // Set-up and start.
    void configureSession();
    bool recreateMicWriterAfterStartFailure();

    // Microphone delivery.
    static void deliverMicrophoneBuffer(std::weak_ptr<AudioCapturer> weak, SerialQueue &queue, AudioSampleBuffer buffer);
    void processMicrophoneBuffer(AudioSampleBuffer buffer);
    void reportMicAppendFailure(const QString &writerError);

    // Chunks.
    void startChunkRecording();
    void ensureOutputDirectoryExists();
    tl::expected<std::shared_ptr<AudioFileWriter>, QString> createWriter(const QString &fileName, double sourceRate,
                                                                         int channels);
    void handOver(int index, double duration, bool isFinal, std::optional<QString> micPath,
                  std::optional<QString> loopbackPath);

    // Full-session file (fullWriterQueue).
    void startFullSessionRecordingIfNeeded();
    void finishFullSessionRecordingIfNeeded();
    void finishFullSessionBody();
    void appendFullSessionMic(const AudioSampleBuffer &buffer);
    void appendFullSessionMicBody(AudioSampleBuffer buffer, double uptime);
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

    AudioDevice m_device;
    AudioConfiguration m_audioConfig;
    std::atomic<bool> m_muted{false};
    std::atomic<bool> m_enableLoopbackAudio{false};
    AudioLevelMeter m_levelMeter;
    std::unique_ptr<Private> d; // last: its queues end before the fields above go
};

} // namespace murvane
