// The full-session file: one mono AAC track of the microphone with system audio mixed in.
#include "MurvaneAudioCapture/AudioCapturerPrivate.h"

#include "MurvanePlatform/Clock/Clock.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace murvane {

void AudioCapturer::Private::startFullSessionRecordingIfNeeded()
{
    QString directory;
    {
        std::lock_guard lock(mutex);
        if (!shouldKeepFullRecordingLocally)
            return;
        directory = fullRecordingDirectory;
    }
    bool running = false;
    fullWriterQueue.sync([&] { running = bool(fullSessionWriter); });
    if (running) {
        Log::debug("Full-session writer already running — keeping it; new directory applies to the next recording",
                   recordingLog());
        return;
    }
    const bool loopbackSetting = q.m_enableLoopbackAudio;
    Log::debug("Starting full-session local recording if needed", recordingLog([&](Log::Event &event) {
                   event.metadata.set(QStringLiteral("Directory"), directory);
                   event.metadata.set(QStringLiteral("LoopbackEnabledSetting"),
                                      loopbackSetting ? QStringLiteral("true") : QStringLiteral("false"));
               }));
    if (!QDir().mkpath(directory)) {
        Log::error(recordingError("Failed to create full recording directory", textError(QStringLiteral("Cannot create ") + directory)),
                   Log::Submission{"app", "recording", "full_recording", "directory"});
        return;
    }
    int64_t stamp = 0;
    {
        std::lock_guard lock(mutex);
        if (!fullSessionStamp)
            fullSessionStamp = millisecondsSince1970(Clock::shared().now());
        stamp = *fullSessionStamp;
    }
    const QString path = QDir(directory).filePath(QStringLiteral("full_%1.m4a").arg(stamp));

    bool mix = false;
    if (loopbackSetting) {
        startSystemAudioTapIfNeeded();
        std::lock_guard lock(tapMutex);
        mix = bool(systemAudioTap);
        if (!mix)
            Log::warning("System Audio Tap failed to start; full session will be mic-only", recordingLog());
    } else {
        std::lock_guard lock(tapMutex);
        mix = bool(systemAudioTap);
    }
    double systemRate = 0;
    {
        std::lock_guard lock(tapMutex);
        if (systemAudioTap)
            systemRate = systemAudioTap->asbd().sampleRate;
    }

    AudioFileWriterSettings settings;
    settings.sampleRate = aacSampleRate(q.m_audioConfig.sampleRate);
    settings.channels = 1;
    settings.bitRate = int(q.m_audioConfig.bitRate);
    settings.fragmentIntervalSeconds = 10;
    auto created = writerFactory(path, settings);
    if (!created) {
        Log::error(recordingError("Failed to create full-session AVAssetWriter container", textError(created.error()),
                                  Log::Metadata{{QStringLiteral("URL"), path}}),
                   Log::Submission{"app", "recording", "full_recording", "writer_creation"});
        writeFailed("Full-session file could not be created", created.error(), path);
        return;
    }
    Log::debug(Log::message("Using AAC mic sample rate: ", QString::number(double(settings.sampleRate), 'f', 1)),
               recordingLog());
    std::shared_ptr<AudioFileWriter> writer(std::move(*created));
    fullWriterQueue.sync([&] {
        fullSessionWriter = writer;
        fullSessionURL = path;
        fullSessionStarted = false;
        fullSessionBasePTS.reset();
        {
            std::lock_guard lock(anchorLock);
            fullSessionAnchorUptime.reset();
            fullSessionStartOnLine.reset();
        }
        {
            std::lock_guard lock(anchorLock);
            fullSessionClockBreak.reset();
        }
        systemAudioRingBuffer.clear();
        fullSessionMixEnabled = mix;
        lastFullSessionEndPTS = MediaTime::invalid();
        lastMicFormatDescription.reset();
    });
    {
        std::lock_guard lock(mutex);
        fullRecordingFileURL = path;
    }
    const int micRate = q.m_audioConfig.sampleRate;
    Log::debug("Full-session writer created (single mixed track)", recordingLog([&](Log::Event &event) {
                   event.metadata.set(QStringLiteral("URL"), QFileInfo(path).fileName());
                   event.metadata.set(QStringLiteral("MixEnabled"), mix ? QStringLiteral("true") : QStringLiteral("false"));
                   if (mix) {
                       event.metadata.set(QStringLiteral("SysRate"), QString::number(systemRate, 'f', 1));
                       event.metadata.set(QStringLiteral("MicRate"), QString::number(double(micRate), 'f', 1));
                   }
               }));
}

void AudioCapturer::Private::finishFullSessionRecordingIfNeeded()
{
    std::weak_ptr<AudioCapturer> weak = q.weak_from_this();
    fullWriterQueue.async([weak] {
        if (auto self = weak.lock())
            self->d->finishFullSessionBody();
    });
}

void AudioCapturer::Private::finishFullSessionBody()
{
    std::shared_ptr<AudioFileWriter> writer = std::move(fullSessionWriter);
    const std::optional<QString> url = fullSessionURL;
    fullSessionWriter.reset();
    fullSessionURL.reset();
    fullSessionStarted = false;
    fullSessionBasePTS.reset();
    systemAudioRingBuffer.clear();
    fullSessionMixEnabled = false;
    cachedResampler.reset();
    cachedResamplerSourceRate = 0;
    lastFullSessionEndPTS = MediaTime::invalid();
    lastMicFormatDescription.reset();
    if (!writer)
        return;
    if (writer->status() == AudioFileWriter::Status::Unknown) {
        writer->cancelWriting();
        if (url)
            QFile::remove(*url);
    } else if (writer->status() == AudioFileWriter::Status::Writing) {
        if (!finishFullSessionWriter(*writer, url))
            writeFailed("Full-session file could not be written", *writer);
    }
}

bool finishFullSessionWriter(AudioFileWriter &writer, const std::optional<QString> &url)
{
    if (!writer.finishWriting()) {
        Log::error(recordingError("Failed to finish full-session container", writerError(writer),
                                  Log::Metadata{{QStringLiteral("URL"), url ? QFileInfo(*url).fileName() : QString()}}),
                   Log::Submission{"app", "recording", "full_recording", "finish"});
        return false;
    }
    Log::debug(url ? Log::message("Full-session container finalized: ", QFileInfo(*url).fileName())
                   : Log::Message("Full-session container finalized"),
               recordingLog());
    return true;
}

void AudioCapturer::Private::appendFullSessionMic(const AudioSampleBuffer &buffer, double onLine)
{
    const double uptime = AudioLevelMeter::uptime();
    std::weak_ptr<AudioCapturer> weak = q.weak_from_this();
    fullWriterQueue.async([weak, buffer, uptime, onLine] {
        if (auto self = weak.lock())
            self->d->appendFullSessionMicBody(buffer, uptime, onLine);
    });
}

namespace {
AudioSampleBuffer shifted(AudioSampleBuffer buffer, MediaTime start)
{
    buffer.presentationTime = start.convertedTo(buffer.presentationTime.isValid() ? buffer.presentationTime.timescale()
                                                                                  : start.timescale());
    return buffer;
}
} // namespace

void AudioCapturer::Private::appendFullSessionMicBody(AudioSampleBuffer buffer, double uptime, double onLine)
{
    {
        std::lock_guard lock(mutex);
        if (!shouldKeepFullRecordingLocally)
            return;
    }
    const std::shared_ptr<AudioFileWriter> writer = fullSessionWriter;
    if (!writer || !buffer.dataReady)
        return;
    if (!fullSessionStarted) {
        if (writer->status() == AudioFileWriter::Status::Unknown && writer->startWriting())
            writer->startSession(MediaTime(0, int32_t(q.m_audioConfig.sampleRate)));
        fullSessionStarted = writer->status() == AudioFileWriter::Status::Writing;
        if (writer->status() == AudioFileWriter::Status::Failed)
            writeFailed("Full-session file could not be written", *writer);
    }
    if (writer->status() != AudioFileWriter::Status::Writing || !writer->isReadyForMoreMediaData())
        return;
    if (!fullSessionBasePTS) {
        std::lock_guard lock(anchorLock);
        if (!fullSessionAnchorUptime) {
            fullSessionAnchorUptime = uptime;
            fullSessionStartOnLine = onLine;
        }
    }
    if (!fullSessionBasePTS)
        fullSessionBasePTS = buffer.presentationTime;
    AudioSampleBuffer retimed = buffer;
    if (buffer.presentationTime.isValid())
        retimed.presentationTime = buffer.presentationTime - *fullSessionBasePTS;
    lastMicFormatDescription = retimed.format;
    const MediaTime p = retimed.presentationTime;
    const MediaTime duration = retimed.effectiveDuration();
    const MediaTime end = lastFullSessionEndPTS;
    if (end.isValid() && p.isValid()) {
        // The rule the sample line follows too (placeOnLine): the two stay one clock.
        const MediaTime at = continuedAfter(p, end);
        if (p < end) {
            retimed = shifted(retimed, at);
        } else if (p > end) {
            const double gap = (p - end).seconds();
            if (!(at == p)) {
                retimed = shifted(retimed, at);
                bool first = false;
                {
                    std::lock_guard lock(anchorLock);
                    if (!fullSessionClockBreak) {
                        fullSessionClockBreak = end.seconds();
                        first = true;
                    }
                }
                if (first)
                    Log::info(Log::message("Full-session mic stall of ", QString::asprintf("%.1f", gap), "s cut out at ",
                                           QString::asprintf("%.1f", end.seconds()), "s; the file no longer follows uptime"),
                              recordingLog());
            } else if (gap > 0.1 && !systemAudioRingBuffer.empty() && lastMicFormatDescription) {
                fillFullSessionGap(end, gap, *lastMicFormatDescription);
            }
        }
    }
    if (writer->status() != AudioFileWriter::Status::Writing || !writer->isReadyForMoreMediaData())
        return;
    std::optional<AudioSampleBuffer> mixed = mixSystemAudio(retimed);
    const AudioSampleBuffer &out = mixed ? *mixed : retimed;
    if (!writer->append(out)) {
        Log::error(recordingError("Full-session mic append failed", writerError(*writer)),
                   Log::Submission{"app", "recording", "full_recording", "mic_track"});
        writeFailed("Full-session file could not be written", *writer);
    }
    MediaTime outDuration = out.duration.isValid() ? out.duration : duration;
    if (!outDuration.isValid())
        outDuration = MediaTime(out.frameCount, int32_t(q.m_audioConfig.sampleRate));
    lastFullSessionEndPTS = out.presentationTime + outDuration;
}

std::optional<AudioSampleBuffer> AudioCapturer::Private::mixSystemAudio(const AudioSampleBuffer &buffer)
{
    if (systemAudioRingBuffer.empty() || buffer.data.isEmpty() || !buffer.isValid() || !buffer.format.isFloat32())
        return std::nullopt;
    const size_t n = std::min(systemAudioRingBuffer.size(), size_t(buffer.data.size() / 4));
    if (n == 0)
        return std::nullopt;
    AudioSampleBuffer mixed = buffer;
    mixed.data.detach();
    float *samples = reinterpret_cast<float *>(mixed.data.data());
    for (size_t i = 0; i < n; ++i)
        samples[i] = std::tanh(samples[i] + systemAudioRingBuffer[i] * 0.65f);
    systemAudioRingBuffer.erase(systemAudioRingBuffer.begin(), systemAudioRingBuffer.begin() + ptrdiff_t(n));
    return mixed;
}

void AudioCapturer::Private::fillFullSessionGap(MediaTime start, double seconds, const AudioFormat &format)
{
    const double rate = q.m_audioConfig.sampleRate;
    const auto frames = int64_t(seconds * rate);
    const std::shared_ptr<AudioFileWriter> writer = fullSessionWriter;
    if (frames >= 1 && writer) {
        MediaTime cursor = start;
        int64_t total = 0;
        while (!systemAudioRingBuffer.empty()) {
            if (writer->status() != AudioFileWriter::Status::Writing || !writer->isReadyForMoreMediaData())
                break;
            const int64_t k = std::min<int64_t>(frames - total, 4096);
            AudioSampleBuffer silent;
            silent.format = format;
            silent.data = QByteArray(qsizetype(k * 4), '\0');
            silent.frameCount = k;
            silent.presentationTime = cursor;
            silent.duration = MediaTime(k, int32_t(rate));
            std::optional<AudioSampleBuffer> mixed = mixSystemAudio(silent);
            if (!writer->append(mixed ? *mixed : silent)) {
                if (writer->status() == AudioFileWriter::Status::Failed)
                    writeFailed("Full-session file could not be written", *writer);
                break;
            }
            cursor = cursor + MediaTime(k, int32_t(rate));
            total += k;
            if (total >= frames)
                break;
        }
    }
    systemAudioRingBuffer.clear();
}

void AudioCapturer::Private::appendFullSessionSystemAudio(const AudioSampleBuffer &buffer)
{
    std::weak_ptr<AudioCapturer> weak = q.weak_from_this();
    fullWriterQueue.async([weak, buffer] {
        if (auto self = weak.lock())
            self->d->appendFullSessionSystemAudioBody(buffer);
    });
}

void AudioCapturer::Private::appendFullSessionSystemAudioBody(const AudioSampleBuffer &buffer)
{
    if (!fullSessionWriter || !buffer.dataReady || !buffer.format.isFloat32())
        return;
    const int channels = buffer.format.channels;
    const int64_t floats = buffer.data.size() / 4;
    if (channels <= 0 || floats < channels)
        return;
    std::vector<float> samples(size_t(floats / channels));
    const float *data = buffer.floats();
    for (size_t frame = 0; frame < samples.size(); ++frame) {
        float sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += data[frame * size_t(channels) + size_t(c)];
        samples[frame] = sum / float(channels);
    }
    if (samples.empty())
        return;
    const double rate = buffer.format.sampleRate;
    if (rate > 0 && std::abs(rate - q.m_audioConfig.sampleRate) >= 1) {
        std::optional<std::vector<float>> resampled = resampleToMicRate(samples, rate);
        if (!resampled)
            return;
        samples = std::move(*resampled);
    }
    auto &ring = systemAudioRingBuffer;
    ring.insert(ring.end(), samples.begin(), samples.end());
    const auto limit = size_t(q.m_audioConfig.sampleRate) * 5;
    if (ring.size() > limit)
        ring.erase(ring.begin(), ring.begin() + ptrdiff_t(ring.size() - limit));
}

std::optional<std::vector<float>> AudioCapturer::Private::resampleToMicRate(const std::vector<float> &samples,
                                                                            double sourceRate)
{
    const double target = q.m_audioConfig.sampleRate;
    if (sourceRate <= 0 || target <= 0 || std::abs(sourceRate - target) < 1)
        return samples;
    if (!cachedResampler || std::abs(cachedResamplerSourceRate - sourceRate) >= 1) {
        cachedResampler = AudioResampler::create(sourceRate, target);
        if (!cachedResampler) {
            cachedResamplerSourceRate = 0;
            Log::warning(Log::message("Failed to create AVAudioConverter: ", QString::number(sourceRate, 'f', 1), " Hz → ",
                                      QString::number(target, 'f', 1), " Hz"),
                         recordingLog());
            return std::nullopt;
        }
        cachedResamplerSourceRate = sourceRate;
    }
    if (samples.size() > size_t(INT32_MAX))
        return std::nullopt;
    std::vector<float> output = cachedResampler->convert(samples.data(), int(samples.size()));
    if (output.empty())
        return std::nullopt;
    return output;
}

void AudioCapturer::Private::resetFullSessionTimeline()
{
    if (lastFullSessionEndPTS.isValid()) {
        std::lock_guard lock(anchorLock);
        if (!fullSessionClockBreak)
            fullSessionClockBreak = lastFullSessionEndPTS.seconds();
    }
    cachedResampler.reset();
    cachedResamplerSourceRate = 0;
    fullSessionBasePTS.reset();
    systemAudioRingBuffer.clear();
}

} // namespace murvane
