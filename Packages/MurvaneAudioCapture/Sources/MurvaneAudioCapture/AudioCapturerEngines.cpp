// System audio in the capturer, the microphone engines with restart and fall-back, and input
// device switches.
#include "MurvaneAudioCapture/AudioCapturerPrivate.h"

#include "MurvaneAudioCapture/CaptureDevice.h"

#include "MurvanePlatform/Clock/Clock.h"


namespace murvane {

// ---- System audio -------------------------------------------------------------------------------

void AudioCapturer::Private::startSystemAudioTapIfNeeded()
{
    if (!q.m_enableLoopbackAudio)
        return;
    {
        std::lock_guard lock(tapMutex);
        if (systemAudioTap)
            return;
    }
    auto tap = std::make_shared<SystemAudioTapCapture>(double(q.m_audioConfig.sampleRate), 1, &streamAudioQueue,
                                                       *system);
    std::weak_ptr<AudioCapturer> weak = q.weak_from_this();
    tap->setSampleBufferHandler([weak](const AudioSampleBuffer &buffer) {
        if (auto self = weak.lock())
            self->d->handleSystemAudioSampleBuffer(buffer);
    });
    auto started = tap->start();
    if (!started) {
        const auto &error = started.error();
        Log::error(recordingError("Failed to start System Audio Tap",
                                  textError(QStringLiteral("%1 failed (%2): %3")
                                                    .arg(error.call)
                                                    .arg(error.status)
                                                    .arg(error.message))),
                   Log::Submission{"app", "recording", "system_audio_tap", "start"});
        return;
    }
    {
        std::lock_guard lock(tapMutex);
        systemAudioTap = tap;
    }
    Log::debug("System Audio Tap started", recordingLog());
}

void AudioCapturer::Private::stopSystemAudioTap()
{
    std::shared_ptr<SystemAudioTapCapture> tap;
    {
        std::lock_guard lock(tapMutex);
        tap = std::move(systemAudioTap);
        systemAudioTap.reset();
    }
    if (!tap)
        return;
    tap->stop();
    Log::debug("System Audio Tap stopped", recordingLog());
}

void AudioCapturer::Private::handleSystemAudioSampleBuffer(const AudioSampleBuffer &buffer)
{
    q.m_levelMeter.update(buffer, AudioLevelMeter::Source::system, false);
    std::weak_ptr<AudioCapturer> weak = q.weak_from_this();
    loopbackWriterQueue.async([weak, buffer] {
        if (auto self = weak.lock())
            self->d->appendLoopbackSampleBuffer(buffer);
    });
    appendFullSessionSystemAudio(buffer);
}

void AudioCapturer::Private::appendLoopbackSampleBuffer(const AudioSampleBuffer &buffer)
{
    std::lock_guard lock(writerMutex);
    std::shared_ptr<AudioFileWriter> writer = loopbackWriter;
    if (!writer)
        return;
    if (writer->status() == AudioFileWriter::Status::Unknown) {
        if (writer->startWriting()) {
            writer->startSession(buffer.presentationTime);
        } else if (recreateLoopbackWriterAfterStartFailure() && loopbackWriter->startWriting()) {
            writer = loopbackWriter;
            writer->startSession(buffer.presentationTime);
        } else {
            // Told with the first writer's refusal, as the microphone's is.
            Log::error(
                    recordingError("Loopback writer failed to start — chunk system audio lost", writerError(*writer)),
                    Log::Submission{"app", "recording", "system_audio_tap", "writer"});
            writeFailed("Loopback chunk file could not be written", *writer);
        }
    }
    if (writer->status() == AudioFileWriter::Status::Writing && writer->isReadyForMoreMediaData()
        && !writer->append(buffer)) {
        Log::error(recordingError("Loopback input append failed", writerError(*writer)),
                   Log::Submission{"app", "recording", "system_audio_tap", "writer"});
        writeFailed("Loopback chunk file could not be written", *writer);
    }
}

bool AudioCapturer::Private::recreateLoopbackWriterAfterStartFailure()
{
    // On loopbackWriterQueue with writerMutex held.
    if (loopbackStartFailureRecovered)
        return false;
    loopbackStartFailureRecovered = true;
    std::shared_ptr<SystemAudioTapCapture> tap;
    {
        std::lock_guard lock(tapMutex);
        tap = systemAudioTap;
    }
    if (!tap)
        return false;
    ensureOutputDirectoryExists();
    int index = 0;
    {
        std::lock_guard lock(mutex);
        index = chunkIndex;
    }
    const QString name = QStringLiteral("system_%1_%2_r2.m4a").arg(index).arg(millisecondsSince1970(Clock::shared().now()));
    const AudioFormat format = tap->asbd();
    auto writer = createWriter(name, format.sampleRate, format.channels);
    if (!writer) {
        Log::error(recordingError("Loopback writer recreation after start failure also failed", textError(writer.error())),
                   Log::Submission{"app", "recording", "system_audio_tap", "writer_creation"});
        return false;
    }
    // The writer that failed to start leaves no file behind (an empty one on a full disk).
    if (loopbackWriter)
        loopbackWriter->cancelWriting();
    loopbackWriter = *writer;
    Log::warning("Loopback writer failed at startWriting — recreated with a fresh file", recordingLog());
    return true;
}

// ---- Microphone engines -------------------------------------------------------------------------

namespace {
QString startErrorText(const AudioError &error)
{
    return error.message;
}

// Starts the engine unless its run gate already says running; the start failure, if any.
std::optional<AudioError> startUnlessRunning(VoiceProcessingMicInput &input)
{
    if (input.gate().running())
        return std::nullopt;
    if (auto started = input.start(); !started)
        return started.error();
    return std::nullopt;
}
} // namespace

bool AudioCapturer::Private::startVoiceProcessingInput()
{
    auto created = VoiceProcessingMicInput::create(double(q.m_audioConfig.sampleRate), *system);
    if (!created) {
        Log::warning(recordingError("Voice-processing mic engine unavailable — using the capture session",
                                    textError(startErrorText(created.error()))),
                     Log::Submission{"app", "recording", "microphone", "voice_processing"});
        return false;
    }
    const std::shared_ptr<VoiceProcessingMicInput> input = *created;
    // Both handlers run on the sound server's thread: they only hop to the capturer's queues
    // (which outlive the engine) and look the capturer up there.
    std::weak_ptr<AudioCapturer> weak = q.weak_from_this();
    SerialQueue *micQueue = &micWriterQueue;
    SerialQueue *queue = &sessionQueue;
    input->sampleBufferHandler = [weak, micQueue](const AudioSampleBuffer &buffer) {
        deliverMicrophoneBuffer(weak, *micQueue, buffer);
    };
    input->onConfigurationChange = [weak, queue] {
        queue->async([weak] {
            if (auto capturer = weak.lock())
                capturer->d->handleVoiceProcessingConfigurationChange();
        });
    };
    if (const auto error = startUnlessRunning(*input)) {
        Log::warning(recordingError(Log::message("Voice-processing mic engine failed to start on ", q.m_device.name,
                                                 " — using the capture session"),
                                    textError(startErrorText(*error))),
                     Log::Submission{"app", "recording", "microphone", "voice_processing"});
        return false;
    }
    voiceProcessingInput = input;
    return true;
}

void AudioCapturer::Private::handleVoiceProcessingConfigurationChange()
{
    scheduleVoiceProcessingRestart(++voiceProcessingRestartToken, 0);
}

void AudioCapturer::Private::scheduleVoiceProcessingRestart(int token, int retries)
{
    // The delay runs on the main thread's scheduler; the attempt itself on the session queue.
    std::weak_ptr<AudioCapturer> weak = q.weak_from_this();
    SerialQueue *queue = &sessionQueue;
    DispatchQueue::runOnMain(0.3, [weak, queue, token, retries] {
        if (weak.expired())
            return;
        queue->async([weak, token, retries] {
            if (auto capturer = weak.lock())
                capturer->d->runVoiceProcessingRestart(token, retries);
        });
    });
}

void AudioCapturer::Private::runVoiceProcessingRestart(int token, int retries)
{
    const std::shared_ptr<VoiceProcessingMicInput> input = voiceProcessingInput;
    if (isStopping || voiceProcessingRestartToken != token || !input || input->gate().running())
        return;
    switch (VoiceProcessingMicInput::restartVerdict(VoiceProcessingMicInput::defaultInputDeviceName(*system),
                                                    retries)) {
    case VoiceProcessingMicInput::RestartVerdict::wait:
        Log::debug("Default input is our tap aggregate — voice-processing mic engine restart deferred", recordingLog());
        scheduleVoiceProcessingRestart(token, retries + 1);
        return;
    case VoiceProcessingMicInput::RestartVerdict::giveUp:
        Log::warning(recordingError("Default input stayed our tap aggregate — continuing on the capture session"),
                     Log::Submission{"app", "recording", "microphone", "voice_processing", "aggregate_input"});
        fallBackToCaptureSession(input, voiceProcessingRequestedDevice);
        microphoneInputDidChange();
        return;
    case VoiceProcessingMicInput::RestartVerdict::proceed:
        break;
    }
    if (input->isRunningOnDefaultInput()) {
        Log::debug("Voice-processing mic engine already runs on the default input — stale configuration change, no restart",
                   recordingLog());
        return;
    }
    input->stop();
    if (const auto error = startUnlessRunning(*input)) {
        Log::error(recordingError("Voice-processing mic engine could not restart — continuing on the capture session",
                                  textError(startErrorText(*error))),
                   Log::Submission{"app", "recording", "microphone", "voice_processing", "restart"});
        fallBackToCaptureSession(input, voiceProcessingRequestedDevice);
        microphoneInputDidChange();
        return;
    }
    Log::info("Voice-processing mic engine restarted after a configuration change", recordingLog());
    microphoneInputDidChange();
}

void AudioCapturer::Private::fallBackToCaptureSession(const std::shared_ptr<VoiceProcessingMicInput> &input,
                                                      const std::optional<AudioDevice> &onto)
{
    input->stop();
    input->removeConfigurationObserver();
    voiceProcessingInput.reset();
    micEngine = MicEngine::captureSession;
    const std::optional<AudioDevice> current = session->input();
    const auto qualifies = [&](const std::optional<AudioDevice> &device) {
        return device && system->inputDevice(device->uniqueID).has_value()
                && device->name != QLatin1String("MurvaneAggregateDevice");
    };
    const std::function<std::optional<AudioDevice>()> candidates[] = {
            [&] { return onto; },
            [&] { return current; },
            [&] { return system->defaultInputDevice(); },
            [&]() -> std::optional<AudioDevice> {
                for (const AudioDevice &device : system->inputDevices()) {
                    if (CaptureDevice::isBuiltInMicrophone(device))
                        return device;
                }
                return std::nullopt;
            },
    };
    std::optional<AudioDevice> chosen;
    for (const auto &candidate : candidates) {
        if (std::optional<AudioDevice> device = candidate(); qualifies(device)) {
            chosen = device;
            break;
        }
    }
    if (!chosen) {
        Log::error(recordingError("No connected microphone for the capture session — keeping its input"),
                   Log::Submission{"app", "recording", "microphone", "voice_processing", "no_fallback_input"});
    } else if (!current || current->uniqueID != chosen->uniqueID) {
        switchCaptureSessionInput(*chosen);
    }
    if (auto started = session->startRunning(); !started)
        Log::error(recordingError("Failed to start audio capture", textError(started.error().message)),
                   Log::Submission{"app", "recording", "microphone", "start"});
}

void AudioCapturer::Private::microphoneInputDidChange()
{
    std::weak_ptr<AudioCapturer> weak = q.weak_from_this();
    // Through the microphone's queue: the sample line and the full-session file begin their new
    // timelines with the same buffer (the buffers reach the file's queue from there, in order).
    micWriterQueue.async([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        self->d->restartLine();
        self->d->fullWriterQueue.async([weak] {
            if (auto owner = weak.lock())
                owner->d->resetFullSessionTimeline();
        });
    });
    DispatchQueue::runOnMain(0, [weak] {
        if (auto self = weak.lock())
            self->d->afterInputDeviceSwitched();
    });
}

// ---- Input-device switches ----------------------------------------------------------------------

void AudioCapturer::updateInputDevice(const AudioDevice &device)
{
    std::weak_ptr<AudioCapturer> weak = weak_from_this();
    d->sessionQueue.async([weak, device] {
        auto self = weak.lock();
        if (!self || self->d->isStopping)
            return;
        auto &d = self->d;
        const std::shared_ptr<VoiceProcessingMicInput> input = d->voiceProcessingInput;
        if (!input) {
            // The device the session already records from is no change: no switch, no cut.
            if (d->session && d->session->isRecordingFrom(device)) {
                Log::debug(Log::message("Capture session already records from ", device.name, " — no switch"),
                           recordingLog());
                return;
            }
            if (self->d->switchCaptureSessionInput(device))
                self->d->microphoneInputDidChange();
            return;
        }
        d->voiceProcessingRequestedDevice = device;
        if (!input->gate().running()) {
            Log::debug(Log::message("Voice-processing mic engine restart pending — it takes over the switch to ", device.name),
                       recordingLog());
            return;
        }
        if (input->inputDeviceUID() && *input->inputDeviceUID() == device.uniqueID) {
            Log::debug(Log::message("Voice-processing mic engine already runs on ", device.name, " — no restart"), recordingLog());
            return;
        }
        input->stop();
        if (const auto error = startUnlessRunning(*input)) {
            Log::error(recordingError(Log::message("Voice-processing mic engine could not switch to ", device.name,
                                                   " — continuing on the capture session"),
                                      textError(startErrorText(*error))),
                       Log::Submission{"app", "recording", "microphone", "voice_processing", "restart"});
            self->d->fallBackToCaptureSession(input, device);
        }
        self->d->microphoneInputDidChange();
    });
}

bool AudioCapturer::Private::switchCaptureSessionInput(const AudioDevice &device)
{
    AudioDevice input;
    try {
        input = catching([&] { return CaptureSession::makeDeviceInput(*system, device); });
    } catch (const PlatformError &error) {
        if (error.domain() == kExceptionErrorDomain) {
            Log::error(recordingError("Audio input vanished during a device switch, keeping the current one",
                                      std::make_shared<PlatformError>(error), Log::Metadata{{QStringLiteral("Device"), device.name}}),
                       Log::Submission{"app", "recording", "microphone", "device_switch", "input_exception"});
        } else {
            Log::warning(Log::message("Failed to create AVCaptureDeviceInput for ", device.name, ", keeping current input: ",
                                      error.localizedDescription()));
        }
        return false;
    } catch (const std::exception &error) {
        Log::warning(Log::message("Failed to create AVCaptureDeviceInput for ", device.name, ", keeping current input: ",
                                  QString::fromUtf8(error.what())));
        return false;
    }
    const std::optional<AudioDevice> previous = session->input();
    if (session->canUseInput(input)) {
        if (auto moved = session->setInput(input); !moved)
            Log::error(recordingError("Failed to start audio capture", textError(moved.error().message)),
                       Log::Submission{"app", "recording", "microphone", "start"});
        return true;
    }
    // The previous input stays when it is still there; a failure to restart it shows as silence.
    const bool restored = previous && session->canUseInput(*previous);
    static_cast<void>(session->setInput(restored ? previous : std::nullopt));
    const QString previousCount = QString::number(previous ? 1 : 0);
    if (restored) {
        Log::error(recordingError("Cannot switch to audio input — device unavailable, keeping the previous one", {},
                                  Log::Metadata{{QStringLiteral("Device"), device.name},
                                                {QStringLiteral("Previous"), previousCount},
                                                {QStringLiteral("Restored"), QStringLiteral("1")}}),
                   Log::Submission{"app", "recording", "microphone", "device_switch"});
    } else {
        Log::error(recordingError(
                           "Cannot switch to audio input and the previous one is gone — session has no audio input", {},
                           Log::Metadata{{QStringLiteral("Device"), device.name},
                                         {QStringLiteral("Previous"), previousCount}}),
                   Log::Submission{"app", "recording", "microphone", "device_switch", "no_audio_input"});
    }
    return false;
}

void AudioCapturer::Private::afterInputDeviceSwitched()
{
    const std::optional<QDateTime> cut = q.lastChunkCutDate();
    const double age = cut ? double(cut->msecsTo(Clock::shared().now())) / 1000.0 : 0;
    if (age >= 1.0)
        q.cutChunk(false, false);
    else
        Log::debug(Log::message("Device-switch cut skipped — current chunk is only ", QString::asprintf("%.2f", age), "s old"),
                   recordingLog());
}

} // namespace murvane
