// Decoding of audio files for tests, through libavformat/libavcodec/libswresample.
#include "MurvaneTestSupport/AudioFiles.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QCoreApplication>
#include <QFile>

#include <cmath>
#include <numbers>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

namespace murvane::test {

// Decodes the file's best audio stream to interleaved floats at its own rate and channel count.
// `error` is set only when opening the file, finding a stream or opening the decoder fails; a
// packet the decoder refuses later is passed over and decoding goes on with the next.
DecodedAudio decodeAudioFile(const QString &path)
{
    DecodedAudio result;
    AVFormatContext *format = nullptr;
    const QByteArray file = QFile::encodeName(path);
    // A failed open leaves `format` null, so this return has nothing to release. The later returns
    // go through `finish`.
    if (avformat_open_input(&format, file.constData(), nullptr, nullptr) < 0) {
        result.error = QStringLiteral("cannot open");
        return result;
    }
    AVCodecContext *codec = nullptr;
    SwrContext *swr = nullptr;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    // The FFmpeg free functions take the pointer's address and accept a null pointer, so this can
    // run from a return where `codec` and `swr` are not allocated yet.
    const auto finish = [&] {
        swr_free(&swr);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    };
    const AVCodec *decoder = nullptr;
    if (avformat_find_stream_info(format, nullptr) < 0) {
        result.error = QStringLiteral("no stream info");
        finish();
        return result;
    }
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder) {
        result.error = QStringLiteral("no audio stream");
        finish();
        return result;
    }
    codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
    if (avcodec_open2(codec, decoder, nullptr) < 0) {
        result.error = QStringLiteral("cannot open decoder");
        finish();
        return result;
    }
    result.sampleRate = codec->sample_rate;
    result.channels = codec->ch_layout.nb_channels;
    result.codec = QString::fromLatin1(decoder->name);
    // Layout and rate are the same on both sides and only the sample format changes, often from
    // one plane per channel to interleaved. With no resampling the converter holds no samples
    // back, so it needs no flush at the end.
    swr_alloc_set_opts2(&swr, &codec->ch_layout, AV_SAMPLE_FMT_FLT, codec->sample_rate, &codec->ch_layout,
                        codec->sample_fmt, codec->sample_rate, 0, nullptr);
    swr_init(swr);
    // One packet can yield no frame or several, so this reads until the decoder wants more input
    // or has reached its end.
    const auto drain = [&] {
        while (avcodec_receive_frame(codec, frame) >= 0) {
            // `nb_samples` counts per channel: a stereo frame of 1024 needs 2048 floats. The count
            // `n` from the converter is per channel too, hence the multiplication when appending.
            std::vector<float> out(size_t(frame->nb_samples) * size_t(result.channels));
            uint8_t *planes[] = {reinterpret_cast<uint8_t *>(out.data())};
            const int n = swr_convert(swr, planes, frame->nb_samples, const_cast<const uint8_t **>(frame->extended_data),
                                      frame->nb_samples);
            if (n > 0)
                result.samples.insert(result.samples.end(), out.begin(), out.begin() + n * result.channels);
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(codec, packet) >= 0)
            drain();
        av_packet_unref(packet);
    }
    // A null packet tells the decoder that the input is over. It then hands out the frames it was
    // still holding, which would otherwise be missing from the end.
    avcodec_send_packet(codec, nullptr);
    drain();
    // The container's duration leaves out the encoder's padding after the last sample; a player
    // stops there, and so do we.
    const AVStream *audio = format->streams[stream];
    // An unknown duration is negative in FFmpeg and skips the cut. The samples are only ever
    // shortened: a stereo stream lasting 48000 frames that decoded to 48128 is resized to 96000
    // floats. `audio` belongs to `format`, so this comes before `finish`.
    if (audio->duration > 0 && result.channels > 0) {
        const int64_t frames = av_rescale_q(audio->duration, audio->time_base, AVRational{1, result.sampleRate});
        if (frames < result.frames())
            result.samples.resize(size_t(frames) * size_t(result.channels));
    }
    finish();
    return result;
}

// `offset` lets a signal be made in blocks without a jump in phase: 480 frames at offset 0 and 480
// more at offset 480 equal one call for 960. `frames` must not be negative.
std::vector<float> sineWave(double frequency, double sampleRate, long long frames, float amplitude, long long offset)
{
    std::vector<float> samples(static_cast<size_t>(frames));
    for (long long i = 0; i < frames; ++i)
        samples[size_t(i)] = amplitude * float(std::sin(2 * std::numbers::pi * frequency * double(i + offset) / sampleRate));
    return samples;
}

// `channels` must not be zero and `channel` counts from 0. The end is taken from `first` before
// `first` is raised to 0, so a window from -100 with a count of 300 measures frames 0 to 199. A
// window that holds no frames gives 0 instead of dividing by zero.
double rms(const std::vector<float> &samples, int channels, int channel, long long first, long long count)
{
    const long long frames = (long long)(samples.size()) / channels;
    const long long end = count < 0 ? frames : std::min(frames, first + count);
    first = std::max(first, 0LL); // a window reaching before the start measures from the start
    double sum = 0;
    long long n = 0;
    for (long long i = first; i < end; ++i, ++n)
        sum += double(samples[size_t(i * channels + channel)]) * samples[size_t(i * channels + channel)];
    return n ? std::sqrt(sum / double(n)) : 0;
}

// Samples between `quiet` and `loud` are no sound by themselves but do interrupt the quiet tail.
// With 1000 samples and the last one at or above `quiet` at index 899, the tail is 1000 - 1 - 899
// = 100 frames. Pure silence returns false, since the sound may not have arrived yet.
bool soundHasPassed(const std::vector<float> &samples, float loud, float quiet, long long quietFrames)
{
    long long lastLoud = -1;
    long long lastNotQuiet = -1;
    for (long long i = 0; i < (long long)(samples.size()); ++i) {
        const float level = std::abs(samples[size_t(i)]);
        if (level > loud)
            lastLoud = i;
        if (level >= quiet)
            lastNotQuiet = i;
    }
    return lastLoud >= 0 && (long long)(samples.size()) - 1 - lastNotQuiet >= quietFrames;
}

} // namespace murvane::test

namespace murvane::test {

std::unique_ptr<QProcess> playIntoSink(const QString &sink, const std::vector<float> &samples, int sampleRate)
{
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("--raw"),
                                             QStringLiteral("--device=") + sink, QStringLiteral("--format=float32le"),
                                             QStringLiteral("--rate=%1").arg(sampleRate), QStringLiteral("--channels=1"),
                                             QStringLiteral("--latency-msec=50")});
    if (!test::waitForStarted(*process))
        return nullptr;
    // The size is in bytes. QProcess buffers the data and closes the channel only once it is
    // written; pacat takes that end of input as the end of the stream, plays what it has and
    // exits.
    process->write(reinterpret_cast<const char *>(samples.data()), qint64(samples.size() * sizeof(float)));
    process->closeWriteChannel();
    return process;
}

// An empty string means pactl succeeded and printed nothing; failure is the null optional, so
// callers have to tell the two apart.
std::optional<QString> pactl(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    if (!test::waitForFinished(process) || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool hasTestSoundServer()
{
    return !qEnvironmentVariableIsEmpty("PULSE_SERVER");
}

OtherProgramsOnTheDevices::OtherProgramsOnTheDevices()
{
    // 44100 * 6 / 10 is 26460 frames, 0.6 s at this rate.
    m_beep = playIntoSink(QStringLiteral("murvane_speakers"), sineWave(880, 44100, 44100 * 6 / 10), 44100);
    // parec writes what it records to standard output without end; the null device keeps that from
    // piling up in QProcess's buffer.
    m_recorder.setStandardOutputFile(QProcess::nullDevice());
    m_recorder.start(QStringLiteral("parec"), {QStringLiteral("--device=murvane_microphone")});
    m_started = m_beep && waitForStarted(m_recorder);
}

OtherProgramsOnTheDevices::~OtherProgramsOnTheDevices()
{
    finish();
}

// The recorder is stopped only after the wait for the beep, so both are at work for the beep's
// whole length. It would not end by itself, hence the terminate. A beep that never started counts
// as ended here; `started()` reports that case.
bool OtherProgramsOnTheDevices::finish()
{
    const bool ended = !m_beep || waitForFinished(*m_beep);
    if (m_recorder.state() != QProcess::NotRunning) {
        m_recorder.terminate();
        waitForFinished(m_recorder);
    }
    return ended;
}

// The process id in the name keeps test processes that share one sound server from asking for the
// same sink.
OwnSpeakers::OwnSpeakers()
    : m_sink(QStringLiteral("own_speakers_%1").arg(QCoreApplication::applicationPid()))
{
    const std::optional<QString> module = pactl(
            {QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + m_sink});
    if (!module || module->trimmed().isEmpty()) {
        m_error = QStringLiteral("pactl load-module module-null-sink sink_name=%1 failed").arg(m_sink);
        return;
    }
    // pactl prints the index of the loaded module, which unloading needs. It is stored only on
    // success, so `ok()` and the destructor both go by it, and a failed construction leaves
    // PULSE_SINK alone.
    m_module = module->trimmed();
    // `qgetenv` gives an empty array for an unset variable as well as for an empty one, so the
    // flag records which it was.
    m_hadPrevious = qEnvironmentVariableIsSet("PULSE_SINK");
    m_previous = qgetenv("PULSE_SINK");
    qputenv("PULSE_SINK", m_sink.toUtf8());
}

// PULSE_SINK is put back before the module is unloaded, so a connection made from then on is not
// sent to a sink that is going away.
OwnSpeakers::~OwnSpeakers()
{
    if (m_module.isEmpty())
        return;
    if (m_hadPrevious)
        qputenv("PULSE_SINK", m_previous);
    else
        qunsetenv("PULSE_SINK");
    pactl({QStringLiteral("unload-module"), m_module});
}

} // namespace murvane::test
