// The capturer's construction, start, microphone delivery, chunk cutting and stop.
#include "MurvaneAudioCapture/AudioCapturerPrivate.h"

#include "MurvaneAudioCapture/CaptureDevice.h"
#include "MurvaneAudioCapture/FFmpegLog.h"

#include "MurvanePlatform/Clock/Clock.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace murvane {

// Construction takes two steps because configureSession() calls weak_from_this(), which yields an
// empty pointer until a shared_ptr owns the object. Run from the constructor, it would give the
// session an output that drops every buffer.
std::shared_ptr<AudioCapturer> AudioCapturer::create(Options options)
{
    std::shared_ptr<AudioCapturer> capturer(new AudioCapturer(std::move(options)));
    capturer->d->configureSession();
    return capturer;
}

AudioCapturer::AudioCapturer(Options options)
    : m_device(std::move(options.device))
    , m_audioConfig(options.audioConfig)
    , m_enableLoopbackAudio(options.enableLoopbackAudio)
    , d(std::make_unique<Private>(*this))
{
    FFmpegLog::install();
    Environment &environment = options.environment;
    // A supplied audio system is kept as a plain pointer and the session is built on it, so it has
    // to outlive the capturer.
    d->system = environment.audioSystem ? environment.audioSystem : &AudioSystem::shared();
    d->writerFactory = environment.writerFactory ? std::move(environment.writerFactory) : AudioFileWriterFactory(createAacFileWriter);
    d->outputDirectory = std::move(options.outputDirectory);
    d->shouldKeepFullRecordingLocally = options.shouldKeepFullRecordingLocally;
    // Falls back to the chunk directory, read from d because the options' own copy was moved out
    // two lines earlier; this has to stay after that move.
    d->fullRecordingDirectory = options.fullRecordingDirectory.value_or(d->outputDirectory);
    d->voiceProcessingRequested = options.voiceProcessingRequested;
    d->chunkRecordingCallback = std::move(options.callback);
    d->writeFailureCallback = std::move(options.writeFailureCallback);
    d->session = std::make_unique<CaptureSession>(*d->system, m_audioConfig.sampleRate);
}

// Connects the device to the session without starting it. Failures do not stop create(): they
// reach the chunk callback as a failed result, synchronously, before the caller holds the
// capturer. If the device input cannot be made, the method returns without installing an output;
// if the session only refuses the input, the output is still installed.
void AudioCapturer::Private::configureSession()
{
    AudioDevice input;
    try {
        input = catching([&] { return CaptureSession::makeDeviceInput(*system, q.m_device); });
    } catch (const std::exception &error) {
        const CommonError logged = Log::error(
            recordingError("Failed to get AVCaptureDeviceInput", std::make_shared<PlatformError>(asPlatformError(error)),
                           [&] {
                               Log::Metadata metadata;
                               metadata.merge(CaptureDevice::deviceMetadata(q.m_device),
                                              Log::Metadata::PreferredSource::last);
                               return metadata;
                           }()),
            Log::Submission{"app", "audio", "device", "recording"});
        chunkRecordingCallback(failure(logged));
        return;
    }
    if (session->canUseInput(input)) {
        static_cast<void>(session->setInput(input)); // not running yet: nothing to start
    } else {
        const CommonError logged = Log::error(recordingError("Failed to add audio input to capture session"),
                                              Log::Submission{"app", "audio", "session", "no_input"});
        chunkRecordingCallback(failure(logged));
    }
    // Runs on the sound server's thread: only hop to the writer queue. The capturer is looked up
    // there, so its last reference never goes away on the audio thread. The queue outlives the
    // stream: streams are stopped before the capturer's queues end.
    std::weak_ptr<AudioCapturer> weak = q.weak_from_this();
    SerialQueue *queue = &micWriterQueue;
    session->setOutput(
            [weak, queue](const AudioSampleBuffer &buffer) { deliverMicrophoneBuffer(weak, *queue, buffer); });
}

// By now weak_from_this() no longer locks, so blocks still queued with a weak pointer do nothing
// and no final chunk is handed over. What remains is to stop the sources and to close the
// full-session file.
AudioCapturer::~AudioCapturer()
{
    d->isStopping = true;
    Log::debug(Log::message("AudioCapturer DEINIT (", d->recordingId.value_or(QStringLiteral("nil")), ")"), recordingLog());
    // Synchronous, so that the engines have stopped before the members they deliver into are
    // destroyed.
    d->sessionQueue.sync([this] {
        d->stopEngines();
        d->session->stopRunning();
    });
    std::shared_ptr<AudioFileWriter> writer;
    std::optional<QString> url;
    d->fullWriterQueue.sync([&] {
        writer = d->fullSessionWriter;
        url = d->fullSessionURL;
    });
    // The block captures the writer and the URL by value and not this, because it may run after
    // Private is gone. A writer that has started is finished so its audio is kept; one that never
    // started is cancelled.
    if (writer) {
        d->fullWriterQueue.async([writer, url] {
            if (writer->status() == AudioFileWriter::Status::Writing)
                (void)finishFullSessionWriter(*writer, url);
            else if (writer->status() == AudioFileWriter::Status::Unknown)
                writer->cancelWriting();
        });
    }
    d->stopSystemAudioTap();
}

// Starting twice is harmless to a running recording: if either engine runs, the call succeeds
// before any state is reset. Otherwise the clocks and the sample line are reset first, then an
// engine starts, and the chunk files are opened last.
Result<void> AudioCapturer::start()
{
    if (d->session->isRunning())
        return {};
    {
        std::shared_ptr<VoiceProcessingMicInput> input;
        // voiceProcessingInput changes on sessionQueue, so it is copied there; the shared copy
        // keeps the input alive while its gate is asked.
        d->sessionQueue.sync([&] { input = d->voiceProcessingInput; });
        if (input && input->gate().running())
            return {};
    }
    Log::debug("AudioCapturer starting...", recordingLog());
    // Both flags are left set by an earlier stop. With isStopping still set, startChunkRecording()
    // would open nothing, and with didFinalizeFinalChunk set the next final cut would be skipped.
    d->isStopping = false;
    d->didFinalizeFinalChunk = false;
    {
        std::lock_guard lock(d->mutex);
        d->recordingStartDate = Clock::shared().now();
        d->handedOverUntil = 0;
        d->lastChunkCutDate.reset();
        d->lastChunkCutUptime = AudioLevelMeter::uptime();
    }
    {
        // The line has to be empty before an engine starts, since the first buffer may arrive at
        // once and placeOnLine() measures lineOrigin from it against recordingStartDate, set just
        // above.
        std::lock_guard lock(d->writerMutex);
        d->lineBase.reset();
        d->lineEnd = MediaTime::invalid();
        d->lineOrigin.reset();
        d->lineChunkIndex = 0;
        d->lineChunkAwaitsBuffer = false;
        d->chunkLineStart.clear();
    }
    std::optional<AudioError> engineFailure;
    d->sessionQueue.sync([&] {
        // Voice processing is tried first when requested. If it does not start, the capture
        // session takes over, so only a failure of the capture session makes start() fail.
        if (d->voiceProcessingRequested && d->startVoiceProcessingInput()) {
            d->micEngine = MicEngine::voiceProcessing;
            return;
        }
        d->micEngine = MicEngine::captureSession;
        if (auto started = d->session->startRunning(); !started)
            engineFailure = started.error();
    });
    if (engineFailure) {
        // Nothing records: say so instead of pretending to capture.
        {
            std::lock_guard lock(d->mutex);
            // Without a start date recordingDuration() answers 0 again, so a failed start does not
            // look like a recording that is growing.
            d->recordingStartDate.reset();
            d->lastChunkCutUptime.reset();
        }
        return failure(Log::error(recordingError("Failed to start audio capture",
                                                 textError(engineFailure->message + QStringLiteral(" (") + engineFailure->call
                                                           + QStringLiteral(")"))),
                                  Log::Submission{"app", "recording", "microphone", "start"}));
    }
    Log::info(Log::message("Mic engine: ", rawValue(d->micEngine.load())), recordingLog());
    {
        std::lock_guard lock(d->mutex);
        // chunkIndex and nextHandOverIndex go back to 0 together: handOverInOrder() releases index
        // 0 first, and a mismatch would hold chunks back or let them skip the order. Hand-overs
        // still held from an earlier recording are dropped.
        d->chunkIndex = 0;
        d->nextHandOverIndex = 0;
        d->heldHandOvers.clear();
        d->fullSessionStamp = millisecondsSince1970(Clock::shared().now());
    }
    d->startFullSessionRecordingIfNeeded();
    d->startChunkRecording();
    return {};
}

// Gives the current chunk one more microphone file when its writer refuses to start. It is tried
// once per chunk, as startChunkRecording() clears the flag. On false, microphoneWriter is left as
// it was.
bool AudioCapturer::Private::recreateMicWriterAfterStartFailure()
{
    // Called on micWriterQueue with writerMutex held.
    if (micStartFailureRecovered)
        return false;
    micStartFailureRecovered = true;
    ensureOutputDirectoryExists();
    int index = 0;
    {
        // mutex is taken here while writerMutex is held, as in placeOnLine(). Taking the two in
        // the opposite order elsewhere could deadlock.
        std::lock_guard lock(mutex);
        index = chunkIndex;
    }
    // The new stamp and the suffix keep the name apart from the refused file's: chunk 3 becomes
    // mic_3_<milliseconds>_r2.m4a.
    const QString name = QStringLiteral("mic_%1_%2_r2.m4a").arg(index).arg(millisecondsSince1970(Clock::shared().now()));
    auto writer = createWriter(name, q.m_audioConfig.sampleRate, 1);
    if (!writer) {
        Log::error(recordingError("Mic writer recreation after start failure also failed", textError(writer.error())),
                   Log::Submission{"app", "recording", "microphone", "writer_creation"});
        return false;
    }
    // The writer that failed to start leaves no file behind (an empty one on a full disk).
    if (microphoneWriter)
        microphoneWriter->cancelWriting();
    microphoneWriter = *writer;
    Log::warning("Mic writer failed at startWriting — recreated with a fresh file", recordingLog());
    return true;
}

// Changes the setting for later recordings and, while the capture session runs, applies it at
// once. An absent directory leaves the current one in place.
void AudioCapturer::setShouldKeepFullRecordingLocally(bool keep, std::optional<QString> directory)
{
    {
        std::lock_guard lock(d->mutex);
        d->shouldKeepFullRecordingLocally = keep;
        if (directory)
            d->fullRecordingDirectory = *directory;
    }
    if (!d->session->isRunning())
        return;
    if (keep) {
        d->startFullSessionRecordingIfNeeded();
    } else {
        std::weak_ptr<AudioCapturer> weak = weak_from_this();
        // Finishing is queued on fullWriterQueue, so it runs after the work already waiting there,
        // and the caller does not wait for the file to close.
        d->fullWriterQueue.async([weak] {
            if (auto self = weak.lock())
                self->d->finishFullSessionBody();
        });
    }
}

// Wall-clock seconds since start(), 0 when there is no start date: 2500 ms gives 2.5. The absolute
// value keeps the figure positive if the system clock is set back behind the start.
double AudioCapturer::recordingDuration() const
{
    std::lock_guard lock(d->mutex);
    if (!d->recordingStartDate)
        return 0;
    return std::abs(double(d->recordingStartDate->msecsTo(Clock::shared().now()))) / 1000.0;
}

// Unlike recordingDuration() this keeps its sign, so a system clock set back after the cut gives a
// negative value. It is 0 until the first chunk opens.
double AudioCapturer::timeSinceLastChunkCut() const
{
    std::lock_guard lock(d->mutex);
    if (!d->lastChunkCutDate)
        return 0;
    return double(d->lastChunkCutDate->msecsTo(Clock::shared().now())) / 1000.0;
}

std::optional<QDateTime> AudioCapturer::lastChunkCutDate() const
{
    std::lock_guard lock(d->mutex);
    return d->lastChunkCutDate;
}

// start() sets this before any chunk exists, while lastChunkCutDate is still empty; each new chunk
// then sets both together.
std::optional<double> AudioCapturer::lastChunkCutUptime() const
{
    std::lock_guard lock(d->mutex);
    return d->lastChunkCutUptime;
}

int AudioCapturer::chunkIndex() const
{
    std::lock_guard lock(d->mutex);
    return d->chunkIndex;
}

MicEngine AudioCapturer::micEngine() const
{
    return d->micEngine.load();
}

std::optional<QString> AudioCapturer::recordingId() const
{
    std::lock_guard lock(d->mutex);
    return d->recordingId;
}

void AudioCapturer::setRecordingId(std::optional<QString> id)
{
    std::lock_guard lock(d->mutex);
    d->recordingId = std::move(id);
}

std::optional<QString> AudioCapturer::fullRecordingFileURL() const
{
    std::lock_guard lock(d->mutex);
    return d->fullRecordingFileURL;
}

std::optional<double> AudioCapturer::fullSessionAnchorUptime() const
{
    std::lock_guard lock(d->anchorLock);
    return d->fullSessionAnchorUptime;
}

std::optional<double> AudioCapturer::fullSessionClockBreak() const
{
    std::lock_guard lock(d->anchorLock);
    return d->fullSessionClockBreak;
}

std::optional<double> AudioCapturer::fullSessionStartOffset() const
{
    std::optional<double> origin;
    {
        std::lock_guard lock(d->writerMutex);
        origin = d->lineOrigin;
    }
    std::lock_guard lock(d->anchorLock);
    if (!origin || !d->fullSessionStartOnLine)
        return std::nullopt;
    return *origin + *d->fullSessionStartOnLine;
}

// Turns a buffer's own time into a position on the sample line, which begins near 0 with the first
// buffer and is shared by the chunk files and the full-session file. Needs writerMutex held. Each
// call moves lineEnd on, so a buffer must be placed exactly once and in order of arrival.
MediaTime AudioCapturer::Private::placeOnLine(const AudioSampleBuffer &buffer)
{
    const MediaTime duration = buffer.effectiveDuration();
    if (!lineOrigin) {
        // Measured once, from the first buffer: where its first sample lies on the wall clock.
        double elapsed = 0;
        {
            std::lock_guard lock(mutex);
            if (recordingStartDate)
                elapsed = std::abs(double(recordingStartDate->msecsTo(Clock::shared().now()))) / 1000.0;
        }
        // A buffer arrives after its audio was captured, so its length is taken off: one of 0.10 s
        // arriving 0.15 s after the start began at 0.05. The floor of 0 covers a buffer longer
        // than the time elapsed.
        lineOrigin = std::max(0.0, elapsed - duration.seconds());
    }
    const auto timescale = int32_t(buffer.format.sampleRate > 0 ? buffer.format.sampleRate : q.m_audioConfig.sampleRate);
    MediaTime at;
    if (buffer.presentationTime.isValid()) {
        // The first valid time becomes the zero point: with a base of 100.0 s, a buffer stamped
        // 100.5 s is offered at 0.5 s, together with the end of the audio before it.
        if (!lineBase)
            lineBase = buffer.presentationTime;
        at = continuedAfter(buffer.presentationTime - *lineBase, lineEnd);
    } else {
        // A buffer without a valid time is put directly behind the audio so far, or at 0 when it
        // is the first.
        at = lineEnd.isValid() ? lineEnd : MediaTime(0, timescale);
    }
    // When the buffer gives no valid duration, its frames are counted instead: 480 frames at 48000
    // Hz move the end on by 0.01 s.
    lineEnd = at + (duration.isValid() ? duration : MediaTime(buffer.frameCount, timescale));
    if (lineChunkAwaitsBuffer) {
        // Replaces the provisional start that startChunkRecording() wrote. If the audio so far
        // ended at 60.00 and this buffer lands at 60.02, the chunk starts at 60.02.
        chunkLineStart[lineChunkIndex] = at.seconds();
        lineChunkAwaitsBuffer = false;
    }
    return at;
}

// Forgets only the zero point. The next buffer with a valid time sets a new one, while lineEnd and
// lineOrigin stay, so audio from a source with a different time base is still placed relative to
// what came before.
void AudioCapturer::Private::restartLine()
{
    std::lock_guard lock(writerMutex);
    lineBase.reset();
}

// ---- Microphone delivery ------------------------------------------------------------------------

void AudioCapturer::Private::deliverMicrophoneBuffer(std::weak_ptr<AudioCapturer> weak, SerialQueue &queue,
                                                     AudioSampleBuffer buffer)
{
    queue.async([weak = std::move(weak), buffer = std::move(buffer)]() mutable {
        // Locking here keeps the capturer alive for the whole of the processing; a buffer whose
        // capturer is already gone is dropped.
        if (auto self = weak.lock())
            self->d->processMicrophoneBuffer(std::move(buffer));
    });
}

namespace {
// Zero bytes of the same length and timing: silence for the PCM formats the engines deliver.
std::optional<AudioSampleBuffer> silentCopy(const AudioSampleBuffer &buffer)
{
    // With no bytes there is no length to fill with silence, and the caller then drops the muted
    // buffer.
    if (buffer.data.isEmpty())
        return std::nullopt;
    AudioSampleBuffer silent = buffer;
    silent.data = QByteArray(buffer.data.size(), '\0');
    return silent;
}
} // namespace

// Runs on micWriterQueue for each microphone buffer: meter, mute, place on the line, then write to
// the full-session file and to the chunk file. Muted audio is replaced by silence and not skipped,
// so the files keep their length and later audio stays at its place.
void AudioCapturer::Private::processMicrophoneBuffer(AudioSampleBuffer buffer)
{
    if (!buffer.dataReady)
        return;
    const bool muted = q.m_muted.load();
    // The meter is given the original samples along with the mute flag, so this has to come before
    // the silent copy replaces them.
    q.m_levelMeter.update(buffer, AudioLevelMeter::Source::microphone, muted);
    if (muted) {
        std::optional<AudioSampleBuffer> silent = silentCopy(buffer);
        if (!silent)
            return;
        buffer = std::move(*silent);
    }
    // Held to the end, so that a cut cannot swap the chunk's writer or its line entry between
    // placing this buffer and writing it.
    std::lock_guard lock(writerMutex);
    const MediaTime onLine = placeOnLine(buffer);
    appendFullSessionMic(buffer, onLine.seconds());
    // The chunk file is written on the sample line: a stall cut out of the full-session file is
    // cut out of it too, so each chunk's audio is where the line says it begins.
    buffer.presentationTime = onLine;

    // Placing and the full-session write come before this check on purpose: a chunk whose file is
    // missing or failed must not stop the line or the full recording.
    std::shared_ptr<AudioFileWriter> writer = microphoneWriter;
    if (!writer || writer->status() == AudioFileWriter::Status::Failed)
        return;
    // A chunk writer is started by its first buffer, because only then is the session's start time
    // known. A writer that no buffer reaches stays Unknown and is cancelled by
    // finishChunkWriter().
    if (writer->status() == AudioFileWriter::Status::Unknown) {
        if (!writer->startWriting()) {
            // The member is swapped by the recreation, so the local pointer has to follow it, or
            // the buffer would go to the cancelled writer.
            if (recreateMicWriterAfterStartFailure() && microphoneWriter->startWriting()) {
                writer = microphoneWriter;
            } else {
                // The first refusal says why the chunk's audio is lost; a replacement refuses for
                // the same reason, or for one that only follows from it.
                reportMicAppendFailure(*writer);
                return;
            }
        }
        writer->startSession(buffer.presentationTime);
    }
    // Only an append that was tried and refused counts as a failure; a writer that is not ready is
    // not asked and nothing is reported.
    if (writer->isReadyForMoreMediaData() && !writer->append(buffer))
        reportMicAppendFailure(*writer);
}

// Each failure is logged, but only the first carries a submission, since a broken file can fail
// again with every buffer, many times a second. The exchange makes that choice atomic.
void AudioCapturer::Private::reportMicAppendFailure(const AudioFileWriter &writer)
{
    const bool reportedBefore = didReportMicAppendFailure.exchange(true);
    const CommonError error = recordingError("Mic input append failed", writer.error().isEmpty() ? ErrorPtr() : writerError(writer));
    if (reportedBefore)
        Log::error(error);
    else
        Log::error(error, Log::Submission{"app", "recording", "microphone", "writer"});
    writeFailed("Microphone chunk file could not be written", writer);
}

// Tells the owner about lost audio at most once: both overloads share the flag, so the first
// failure wins, whether microphone or loopback.
void AudioCapturer::Private::writeFailed(const char *what, const AudioFileWriter &writer)
{
    if (didReportWriteFailure.exchange(true) || !writeFailureCallback)
        return;
    const CommonError error = recordingError(what, writerError(writer),
                                             Log::Metadata{{QStringLiteral("URL"), QFileInfo(writer.outputPath()).fileName()}});
    WriteFailureCallback callback = writeFailureCallback;
    // The callback is called from another queue because callers such as processMicrophoneBuffer()
    // hold writerMutex, and an owner that asks for fullSessionStartOffset() from the callback
    // would wait for that same lock. The copy lets it run even after the capturer is gone.
    SerialQueue::global([callback, error] { callback(error); });
}

// For files that could not be created, where no writer exists to ask for its error; the reason and
// the path come from the caller instead.
void AudioCapturer::Private::writeFailed(const char *what, const QString &reason, const QString &path)
{
    if (didReportWriteFailure.exchange(true) || !writeFailureCallback)
        return;
    // The reason is the person's to read in the stop's notice (a read-only folder, a missing library).
    const CommonError error = recordingError(Log::message(what, ": ", reason), textError(reason),
                                             Log::Metadata{{QStringLiteral("URL"), QFileInfo(path).fileName()}});
    WriteFailureCallback callback = writeFailureCallback;
    SerialQueue::global([callback, error] { callback(error); });
}

// ---- Chunks -------------------------------------------------------------------------------------

void AudioCapturer::Private::ensureOutputDirectoryExists()
{
    // mkpath also succeeds when the directory is already there, so this can be called before every
    // retry. A failure is only logged here; the writer creation that follows decides what happens
    // to the chunk.
    if (!QDir().mkpath(outputDirectory)) {
        Log::error(recordingError("Cannot ensure chunk output directory",
                                  textError(QStringLiteral("Cannot create ") + outputDirectory)),
                   Log::Submission{"app", "recording", "audio", "file_creation"});
    }
}

// Creates a writer in the chunk directory and does not start it. It is returned shared because the
// current-writer field, a buffer being written and a finishing block can each hold it at the same
// time.
tl::expected<std::shared_ptr<AudioFileWriter>, QString>
AudioCapturer::Private::createWriter(const QString &fileName, double sourceRate, int channels)
{
    AudioFileWriterSettings settings;
    settings.sampleRate = aacSampleRate(sourceRate);
    settings.channels = channels;
    settings.bitRate = int(q.m_audioConfig.bitRate);
    auto writer = writerFactory(QDir(outputDirectory).filePath(fileName), settings);
    if (!writer)
        return tl::make_unexpected(writer.error());
    return std::shared_ptr<AudioFileWriter>(std::move(*writer));
}

// Opens the files for the current chunkIndex and makes them the current writers. The old writers
// are just replaced, so a caller that wants their audio, like cutChunk(), has to take them
// beforehand. After a stop has begun nothing is opened.
void AudioCapturer::Private::startChunkRecording()
{
    if (isStopping)
        return;
    const QDateTime now = Clock::shared().now();
    int index = 0;
    {
        // Date, uptime and index are handled under one lock, so that a reader never sees the times
        // of one chunk with another's.
        std::lock_guard lock(mutex);
        lastChunkCutDate = now;
        lastChunkCutUptime = AudioLevelMeter::uptime();
        index = chunkIndex;
    }
    const int64_t stamp = millisecondsSince1970(now);
    // Both files of a chunk share this part of the name, so they can be paired: index 2 with stamp
    // 5000 gives mic_2_5000.m4a and system_2_5000.m4a.
    const QString base = QStringLiteral("_%1_%2").arg(index).arg(stamp);

    auto microphone
            = createWriter(QStringLiteral("mic") + base + QStringLiteral(".m4a"), q.m_audioConfig.sampleRate, 1);
    if (!microphone) {
        Log::warning("Microphone AVAssetWriter creation failed — retrying once with a fresh file",
                     recordingLog([&](Log::Event &event) { event.metadata.set(QStringLiteral("Error"), microphone.error()); }));
        // The directory may have disappeared since the last chunk, so it is made again before the
        // second try, which uses another name in case the first left something behind.
        ensureOutputDirectoryExists();
        microphone = createWriter(QStringLiteral("mic") + base + QStringLiteral("_retry.m4a"),
                                  q.m_audioConfig.sampleRate, 1);
        if (!microphone) {
            Log::error(recordingError("Failed to create microphone AVAssetWriter", textError(microphone.error())),
                       Log::Submission{"app", "recording", "microphone", "writer_creation"});
            // The chunk goes on without a microphone file: its writer becomes null below, and
            // loopback audio can still be recorded.
            writeFailed("Microphone chunk file could not be created", microphone.error(),
                        QDir(outputDirectory).filePath(QStringLiteral("mic") + base + QStringLiteral("_retry.m4a")));
        }
    }

    if (q.m_enableLoopbackAudio)
        startSystemAudioTapIfNeeded();
    std::shared_ptr<SystemAudioTapCapture> tap;
    {
        // Copied under the lock and used outside it: the tap stays alive while its format is read,
        // and tapMutex is not held during file creation.
        std::lock_guard lock(tapMutex);
        tap = systemAudioTap;
    }
    // Starts out as an error, so that without a tap the loopback writer becomes null further down
    // and no failure is reported.
    tl::expected<std::shared_ptr<AudioFileWriter>, QString> loopback = tl::make_unexpected(QString());
    if (tap) {
        // The loopback file follows the tap's own rate and channel count, whereas the microphone
        // file is mono at the configured rate.
        const AudioFormat format = tap->asbd();
        loopback = createWriter(QStringLiteral("system") + base + QStringLiteral(".m4a"), format.sampleRate, format.channels);
        if (!loopback) {
            Log::warning("Loopback AVAssetWriter creation failed — retrying once with a fresh file",
                         recordingLog([&](Log::Event &event) { event.metadata.set(QStringLiteral("Error"), loopback.error()); }));
            ensureOutputDirectoryExists();
            loopback = createWriter(QStringLiteral("system") + base + QStringLiteral("_retry.m4a"), format.sampleRate,
                                    format.channels);
            if (!loopback) {
                Log::error(recordingError("Failed to create loopback AVAssetWriter", textError(loopback.error())),
                           Log::Submission{"app", "recording", "system_audio_tap", "writer_creation"});
                writeFailed("Loopback chunk file could not be created", loopback.error(),
                            QDir(outputDirectory).filePath(QStringLiteral("system") + base + QStringLiteral("_retry.m4a")));
            }
        }
    } else {
        const bool enabled = q.m_enableLoopbackAudio;
        Log::debug("Loopback disabled/unavailable → mic-only chunk", recordingLog([enabled](Log::Event &event) {
                       event.metadata.set(QStringLiteral("enableLoopbackAudio"), enabled ? QStringLiteral("true") : QStringLiteral("false"));
                   }));
    }

    // Taken only now, when the files exist, so buffers are not held up by disk work. Writers,
    // retry flags and line entry change together: a buffer belongs wholly to the old chunk or
    // wholly to the new one.
    std::lock_guard lock(writerMutex);
    micStartFailureRecovered = false;
    loopbackStartFailureRecovered = false;
    microphoneWriter = microphone ? *microphone : nullptr;
    loopbackWriter = loopback ? *loopback : nullptr;
    // Every buffer from here on is this chunk's: it begins with the next one placed, or where the
    // audio so far ends when none comes.
    lineChunkIndex = index;
    lineChunkAwaitsBuffer = true;
    chunkLineStart[index] = lineEnd.isValid() ? lineEnd.seconds() : 0.0;
}

// Finishes a chunk writer by its state and answers the file it leaves. A file that failed (a full
// disk, a vanished folder) is reported and marked: it is not whole, so it is never handed over.
AudioCapturer::Private::FinishedFile AudioCapturer::Private::finishChunkWriter(Private *state, AudioFileWriter &writer,
                                                                               bool microphone)
{
    switch (writer.status()) {
    case AudioFileWriter::Status::Writing:
        // Finishing can itself turn the status to Failed, which is why the status is read again
        // below instead of being remembered from the switch.
        if (!writer.finishWriting()) {
            const CommonError error = recordingError(
                microphone ? "Failed to finish microphone chunk file" : "Failed to finish loopback chunk file",
                writerError(writer), Log::Metadata{{QStringLiteral("URL"), QFileInfo(writer.outputPath()).fileName()}});
            if (microphone)
                Log::error(error, Log::Submission{"app", "recording", "microphone", "writer_finish"});
            else
                Log::error(error, Log::Submission{"app", "recording", "system_audio_tap", "writer_finish"});
        }
        break;
    case AudioFileWriter::Status::Unknown:
        writer.cancelWriting();
        break;
    default:
        break;
    }
    AudioCapturer::Private::FinishedFile file{writer.outputPath()};
    if (writer.status() == AudioFileWriter::Status::Failed) {
        file.failed = true;
        file.error = writerError(writer);
        // state is null when the capturer is already gone: the file is still closed and its result
        // returned, but there is no owner left to tell.
        if (state) {
            state->writeFailed(microphone ? "Microphone chunk file could not be written"
                                          : "Loopback chunk file could not be written",
                               writer);
        }
    } else {
        file.seconds = writer.writtenDuration();
    }
    return file;
}

// Ends the current chunk and hands it over in the background. A non-final cut opens the next chunk
// straight away; the final one opens nothing and works once per start(). skipSending matters only
// for non-final cuts.
void AudioCapturer::cutChunk(bool isFinal, bool skipSending)
{
    std::unique_lock cutLock(d->cutMutex, std::defer_lock);
    // Keeps non-final cuts from overlapping. stopRecording() sets isStopping under the same mutex,
    // so a cut either completes its swap before the stop or sees the flag and leaves.
    if (!isFinal)
        cutLock.lock();
    if (isFinal) {
        if (d->didFinalizeFinalChunk.exchange(true)) {
            Log::debug("Skipping cutChunk(final): already finalized", recordingLog());
            return;
        }
    } else {
        if (d->isStopping)
            return;
        // Discards the audio so far by replacing the writers under the same index. As chunkIndex
        // does not grow and nothing is handed over, the sequence that handOverInOrder() expects
        // has no gap.
        if (skipSending) {
            d->startChunkRecording();
            return;
        }
    }
    double duration = 0;
    int index = 0;
    {
        std::lock_guard lock(d->mutex);
        if (d->lastChunkCutDate)
            duration = double(d->lastChunkCutDate->msecsTo(Clock::shared().now())) / 1000.0;
        // Read before the increment, so it names the chunk that ends: closing 3 hands over index 3
        // while 4 is opened.
        index = d->chunkIndex;
    }
    // A non-final cut swaps the writers at once: buffers still queued go to the next chunk. The
    // final cut takes the writers on their own queues, behind every buffer already queued, so that
    // the audio captured before stop is all written.
    std::shared_ptr<AudioFileWriter> microphone;
    std::shared_ptr<AudioFileWriter> loopback;
    bool hadMicrophone = false;
    bool hadLoopback = false;
    {
        std::lock_guard lock(d->writerMutex);
        microphone = d->microphoneWriter;
        loopback = d->loopbackWriter;
        hadMicrophone = bool(microphone);
        hadLoopback = bool(loopback);
    }
    if (!isFinal) {
        {
            // Has to come before startChunkRecording(), which reads chunkIndex for the file names
            // and the line entry.
            std::lock_guard lock(d->mutex);
            ++d->chunkIndex;
        }
        d->startChunkRecording();
    }
    // The swap is done, so the next cut need not wait for these files to be finished.
    if (cutLock.owns_lock())
        cutLock.unlock();

    // The two files are finished on different queues, so the results have their own lock, and the
    // blocks share ownership because they outlive this call.
    struct Outcome
    {
        std::mutex mutex;
        std::optional<Private::FinishedFile> microphone;
        std::optional<Private::FinishedFile> loopback;
    };
    auto outcome = std::make_shared<Outcome>();
    DispatchGroup group;
    Private *state = d.get();
    // Finishes one writer on its own queue; the member pointers choose the writer field and the
    // result slot. enter() comes before the block is queued, and each path through the block calls
    // leave(), since a missing one would keep the chunk from ever being handed over.
    const auto finishOn = [&](SerialQueue &queue, std::shared_ptr<AudioFileWriter> writer,
                              std::shared_ptr<AudioFileWriter> Private::*field, std::optional<Private::FinishedFile> Outcome::*slot) {
        group.enter();
        std::weak_ptr<AudioCapturer> owner = weak_from_this();
        queue.async([owner, state, writer, field, slot, outcome, isFinal, group]() mutable {
            auto self = owner.lock();
            // state is a raw pointer into the capturer, so a final block must not touch it unless
            // self has been locked.
            if (isFinal && !self) {
                group.leave();
                return;
            }
            if (isFinal) {
                // The field is read here and not at the time of the call, so a writer recreated by
                // a buffer that was still queued is the one finished. Emptying it makes later
                // buffers skip the chunk file.
                std::lock_guard lock(state->writerMutex);
                writer = std::move(state->*field);
                (state->*field).reset();
            }
            if (writer) {
                // writerMutex is already released at this point, so buffers of the next chunk are
                // not held up while this file is closed.
                Private::FinishedFile file = Private::finishChunkWriter(self ? state : nullptr, *writer,
                                                                         slot == &Outcome::microphone);
                std::lock_guard lock(outcome->mutex);
                (*outcome).*slot = std::move(file);
            }
            group.leave();
        });
    };
    if (hadMicrophone)
        finishOn(d->micWriterQueue, microphone, &Private::microphoneWriter, &Outcome::microphone);
    if (hadLoopback)
        finishOn(d->loopbackWriterQueue, loopback, &Private::loopbackWriter, &Outcome::loopback);
    std::weak_ptr<AudioCapturer> weak = weak_from_this();
    group.notify([weak, outcome, index, duration, isFinal] {
        // Reading whole files and running the owner's callback happen on the global queue, away
        // from the queues that write audio.
        SerialQueue::global([weak, outcome, index, duration, isFinal] {
            if (auto self = weak.lock()) {
                // The closure may wait in heldHandOvers, which the capturer owns; a strong pointer
                // in it would keep the capturer alive through itself.
                self->d->handOverInOrder(index, [weak, outcome, index, duration, isFinal] {
                    if (auto owner = weak.lock()) {
                        std::lock_guard lock(outcome->mutex);
                        owner->d->handOver(index, duration, isFinal, outcome->microphone, outcome->loopback);
                    }
                });
            }
        });
    });
}

// Files may be finished out of order, but chunks are released by index. If 2 is ready while 1 is
// expected, it is held; when 1 arrives, both are released in turn and 3 is expected next.
void AudioCapturer::Private::handOverInOrder(int index, std::function<void()> handOver)
{
    // Held while the blocks run, so that a later chunk on another thread cannot overtake. mutex is
    // released before that, because handOver() takes it itself.
    std::lock_guard serial(handOverMutex);
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock(mutex);
        if (index < nextHandOverIndex) {
            // Not expected (indexes only grow): handed over at once rather than held for ever.
            ready.push_back(std::move(handOver));
        } else {
            heldHandOvers[index] = std::move(handOver);
        }
        while (!heldHandOvers.empty() && heldHandOvers.begin()->first == nextHandOverIndex) {
            ready.push_back(std::move(heldHandOvers.begin()->second));
            heldHandOvers.erase(heldHandOvers.begin());
            ++nextHandOverIndex;
        }
    }
    for (const std::function<void()> &block : ready)
        block();
}

// Builds the chunk from its finished files, gives it to the callback, and after the final one
// closes the full-session recording. Runs under handOverMutex, so a slow callback delays the
// chunks behind it.
void AudioCapturer::Private::handOver(int index, double clockDuration, bool isFinal, std::optional<FinishedFile> microphone,
                                      std::optional<FinishedFile> loopback)
{
    const auto logSize = [](const char *label, const QString &path) {
        const QFileInfo info(path);
        const qint64 size = info.exists() ? info.size() : -1;
        Log::debug(Log::message(label, size, " bytes (", info.fileName(), ")"), recordingLog());
    };
    if (microphone)
        logSize("Mic chunk file size: ", microphone->path);
    if (loopback)
        logSize("Loopback chunk file size: ", loopback->path);
    RecordedChunk chunk;
    // A file that failed is not whole: it is removed (it frees the space it took) and its kind
    // stays absent, with the failure on the chunk so that its loss is counted.
    const auto read = [&chunk](const std::optional<FinishedFile> &finished) -> std::optional<RecordedChunk::File> {
        if (!finished)
            return std::nullopt;
        if (finished->failed) {
            QFile::remove(finished->path);
            chunk.writeError = finished->error;
            return std::nullopt;
        }
        QFile file(finished->path);
        // A file that is absent or cannot be read, such as that of a cancelled writer, leaves its
        // kind empty without setting an error on the chunk.
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return RecordedChunk::File{QUrl::fromLocalFile(finished->path), file.readAll()};
    };
    chunk.microphone = read(microphone);
    chunk.loopback = read(loopback);
    // The chunk's length is what its audio holds (the longer of its files: each starts with the
    // first buffer that reached it): the backend lines transcripts up by it, and the clock runs on
    // while a loaded machine is late. A chunk without files keeps the clock's figure.
    double duration = chunk.microphone || chunk.loopback ? 0.0 : clockDuration;
    // A microphone file of 59.8 s and a loopback file of 60.1 s give 60.1. With neither file, the
    // time between the cuts is used.
    if (chunk.microphone)
        duration = microphone->seconds;
    if (chunk.loopback)
        duration = std::max(duration, loopback->seconds);
    const QDateTime now = Clock::shared().now();
    // The chunk begins where its first sample lies in the capture, counted in samples from the
    // first one (whose place on the recording's clock was read once): the wall clock at the
    // hand-over runs on while the files are finished, by a different amount at every cut, and the
    // full-session file, which the speakers' turns are timed on, follows the samples.
    double start = 0;
    {
        std::lock_guard lock(writerMutex);
        // The entry is used once and erased, so the map does not grow with the recording. A line
        // start of 60.02 and an origin of 0.05 give 60.07.
        if (const auto found = chunkLineStart.find(index); found != chunkLineStart.end()) {
            start = found->second;
            chunkLineStart.erase(found);
        }
        start += lineOrigin.value_or(0.0);
    }
    {
        std::lock_guard lock(mutex);
        chunk.recordingId = recordingId;
        // Chunks follow each other: none begins before the one before it ends. The microphone's
        // audio lies on the line; a system-audio file a few milliseconds longer does not push the
        // chunks after it off the line.
        chunk.chunkStartOffset = std::max(start, handedOverUntil);
        // Only audio moves the line on. A chunk no buffer reached (cut before the capture's first
        // buffer came through, on a loaded machine) keeps the clock's length as its own, but the
        // chunk after it still begins where its first sample lies: pushed on by that length, its
        // words would sit a second off the turns timed on the full-session file.
        const double onTheLine = chunk.microphone ? microphone->seconds : chunk.loopback ? duration : 0.0;
        // The microphone's length is used even when loopback ran longer: a start of 60.07 with
        // 59.8 s of microphone audio and 60.1 s of loopback moves the limit to 119.87, not 120.17.
        handedOverUntil = chunk.chunkStartOffset + onTheLine;
    }
    chunk.index = index;
    chunk.duration = duration;
    chunk.isFinal = isFinal;
    chunk.timestamp = std::round(double(now.toMSecsSinceEpoch()));
    // mutex and writerMutex are both free here, so the owner may call the capturer's getters from
    // inside the callback.
    chunkRecordingCallback(std::move(chunk));
    if (isFinal) {
        finishFullSessionRecordingIfNeeded();
        // Queued behind the finish on the same queue: waiters see a closed file.
        std::weak_ptr<AudioCapturer> weak = q.weak_from_this();
        fullWriterQueue.async([weak] {
            auto self = weak.lock();
            if (!self)
                return;
            std::vector<std::function<void()>> waiters;
            {
                // The flag and the list change under one lock, so a block registered at the same
                // moment is either in the list taken here or sees the flag. The waiters run after
                // the lock is released and may call the capturer again.
                std::lock_guard lock(self->d->mutex);
                self->d->fullSessionFinished = true;
                waiters.swap(self->d->fullSessionFinishedWaiters);
            }
            for (auto &waiter : waiters)
                waiter();
        });
        // Needed when the final cut was made without stopRecording(), which would have stopped the
        // tap beforehand.
        stopSystemAudioTap();
    }
}

// Runs the block once the full-session file is closed: immediately on the caller's thread if that
// has already happened, otherwise later on fullWriterQueue. A block must therefore not depend on a
// particular thread.
void AudioCapturer::whenFullSessionFinished(std::function<void()> block)
{
    {
        std::lock_guard lock(d->mutex);
        if (!d->fullSessionFinished) {
            d->fullSessionFinishedWaiters.push_back(std::move(block));
            return;
        }
    }
    block();
}

// ---- Stop ---------------------------------------------------------------------------------------

void AudioCapturer::Private::stopEngines()
{
    // On sessionQueue.
    if (voiceProcessingInput) {
        voiceProcessingInput->stop();
        voiceProcessingInput->removeConfigurationObserver();
    }
    voiceProcessingInput.reset();
    // With voice processing as the engine the session was not started, so it is stopped only if it
    // runs.
    if (session->isRunning())
        session->stopRunning();
}

// Stops the sources before the final cut, so that the cut's blocks are queued behind the last
// buffers delivered and nothing captured is left out. It returns before the final chunk is handed
// over; whenFullSessionFinished() tells when the full-session file is closed.
void AudioCapturer::stopRecording()
{
    bool alreadyStopping = false;
    {
        // Waits for a non-final cut in progress to finish its swap, so that the final cut closes
        // the newest writers. Only the first caller goes on; a second returns without waiting for
        // the stop to complete.
        std::lock_guard lock(d->cutMutex);
        alreadyStopping = d->isStopping.exchange(true);
    }
    if (alreadyStopping) {
        Log::debug("stopRecording() called while already stopping; ignoring", recordingLog());
        return;
    }
    d->sessionQueue.sync([this] { d->stopEngines(); });
    d->stopSystemAudioTap();
    d->sessionQueue.sync([this] { d->session->setOutput(nullptr); });
    cutChunk(true, false);
}

} // namespace murvane
