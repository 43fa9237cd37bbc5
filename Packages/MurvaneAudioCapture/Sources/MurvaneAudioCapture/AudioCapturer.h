// The capture engine of one recording: the microphone (plain capture or the echo-cancelling engine)
// and the computer's own audio, written as per-chunk AAC files and one mixed full-session file.
#pragma once

#include "MurvaneAudioCapture/AudioConfiguration.h"
#include "MurvaneAudioCapture/RecordedChunk.h"
#include "MurvaneAudioCapture/SystemAudioTapCapture.h"
#include "MurvaneAudioCapture/VoiceProcessingMicInput.h"

#include "MurvaneLog/Result.h"
#include "MurvanePlatform/AudioCapture/AudioFileWriter.h"
#include "MurvanePlatform/AudioCapture/AudioResampler.h"
#include "MurvanePlatform/AudioDevices/AudioSystem.h"
#include "MurvanePlatform/Json/EnumTable.h"

#include <QDateTime>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace murvane {

enum class MicEngine { captureSession, voiceProcessing };
MURVANE_ENUM_TABLE(MicEngine, {MicEngine::captureSession, "capture_session"},
                   {MicEngine::voiceProcessing, "voice_processing"})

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
    // The first failed write of any audio file (a full disk has an out-of-space underlying error);
    // called once, on another thread. Capture goes on until the owner stops it.
    using WriteFailureCallback = std::function<void(const CommonError &)>;

    using Environment = AudioCaptureEnvironment;

    struct Options
    {
        AudioDevice device;
        AudioConfiguration audioConfig;
        // Where chunk files go.
        QString outputDirectory;
        bool enableLoopbackAudio = false;
        bool shouldKeepFullRecordingLocally = false;
        // Where the full-session file goes; the chunk folder when absent.
        std::optional<QString> fullRecordingDirectory;
        bool voiceProcessingRequested = false;
        ChunkRecordingCallback callback;
        WriteFailureCallback writeFailureCallback;
        Environment environment;
    };

    // Configures the capture of `options.device`; a device that cannot be used is reported through
    // the callback (as a failure) before this returns.
    //     AudioCapturer::create({.device = mic, .outputDirectory = dir, .callback = onChunk});
    static std::shared_ptr<AudioCapturer> create(Options options);
    ~AudioCapturer();
    AudioCapturer(const AudioCapturer &) = delete;
    AudioCapturer &operator=(const AudioCapturer &) = delete;

    // Starts capture. Fails, and records nothing, when no microphone engine can run (no sound
    // server, no input). Never call it on the session queue.
    [[nodiscard]] Result<void> start();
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
    void setMuted(bool muted) { m_muted.store(muted); }
    bool enableLoopbackAudio() const { return m_enableLoopbackAudio.load(); }
    void setEnableLoopbackAudio(bool enable) { m_enableLoopbackAudio.store(enable); }
    const AudioLevelMeter &levelMeter() const { return m_levelMeter; }
    std::optional<QString> fullRecordingFileURL() const;
    std::optional<double> fullSessionAnchorUptime() const;
    std::optional<double> fullSessionClockBreak() const;
    // Seconds from the recording's start (where the chunks' times count from) to the full-session
    // file's first sample; none before that file has its first buffer.
    std::optional<double> fullSessionStartOffset() const;
    const AudioDevice &device() const { return m_device; }
    const AudioConfiguration &audioConfig() const { return m_audioConfig; }

private:
    struct Private;
    explicit AudioCapturer(Options options);

    AudioDevice m_device;
    AudioConfiguration m_audioConfig;
    std::atomic<bool> m_muted{false};
    std::atomic<bool> m_enableLoopbackAudio{false};
    AudioLevelMeter m_levelMeter;
    std::unique_ptr<Private> d; // last: its queues end before the fields above go
};

} // namespace murvane
