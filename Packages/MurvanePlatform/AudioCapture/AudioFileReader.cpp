// Whole-file decoding to mono float through libavformat, libavcodec and libswresample.
#include "AudioFileReader.h"
#include "MurvanePlatform/AudioCapture/AudioResampler.h"

#include "MurvaneLibraries/Libraries.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace murvane {

namespace {

// Decodes the audio of a file to mono float samples, one piece at a time. Packets go from the
// demuxer through the decoder into frames, and frames through swresample into pieces that are
// handed to the caller's take. One Decoding object owns the FFmpeg handles of a run, so a throw at
// any point still releases them. readMonoAudioFile runs on the same path: it gathers the pieces in
// a vector and cuts it to the kept count, which is known only once decoding has ended.
std::string ffmpegReason(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Owns the FFmpeg objects of one run and frees them on return and on a throw, including one from a
// callback. The free functions accept pointers that are still null, so a run that stops half way
// needs no special case.
struct Decoding
{
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    SwrContext *swr = nullptr;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    ~Decoding()
    {
        swr_free(&swr);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

} // namespace

void requireAudioFileLibraries()
{
    if (const std::string &missing = libraries::ffmpeg().open(); !missing.empty())
        throw AudioFileError(AudioFileError::Kind::cannotOpen, "Audio files cannot be read: " + missing);
}

DecodedMonoAudio decodeMonoAudioFile(const QString &path, double sampleRate, const MonoAudioPieces &pieces)
{
    using Kind = AudioFileError::Kind;
    const std::string name = QFile::encodeName(path).toStdString();
    // Has to come before Decoding, whose member initializers already call FFmpeg.
    requireAudioFileLibraries();
    Decoding d;
    if (!d.packet || !d.frame)
        throw AudioFileError(Kind::cannotDecode, "Out of memory while decoding " + name);
    if (const int code = avformat_open_input(&d.format, name.c_str(), nullptr, nullptr); code < 0)
        throw AudioFileError(Kind::cannotOpen,
                             "The audio file " + name + " could not be opened: " + ffmpegReason(code));
    if (const int code = avformat_find_stream_info(d.format, nullptr); code < 0)
        throw AudioFileError(Kind::cannotDecode,
                             "The audio file " + name + " could not be read: " + ffmpegReason(code));
    const AVCodec *decoder = nullptr;
    const int stream = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder)
        throw AudioFileError(Kind::noAudio, "The file " + name + " holds no audio");
    d.codec = avcodec_alloc_context3(decoder);
    if (!d.codec || avcodec_parameters_to_context(d.codec, d.format->streams[stream]->codecpar) < 0
        || avcodec_open2(d.codec, decoder, nullptr) < 0)
        throw AudioFileError(Kind::cannotDecode, "The audio of " + name + " cannot be decoded");
    if (d.codec->sample_rate <= 0 || d.codec->ch_layout.nb_channels <= 0)
        throw AudioFileError(Kind::cannotDecode, "The audio of " + name + " has no usable format");

    DecodedMonoAudio result;
    result.sourceSampleRate = d.codec->sample_rate;
    result.sourceChannels = d.codec->ch_layout.nb_channels;
    // Zero or a negative request keeps the file's rate: 0 for a 48000 Hz file gives 48000.
    const int outputRate = sampleRate > 0 ? int(std::lround(sampleRate)) : d.codec->sample_rate;
    result.sampleRate = outputRate;
    // The range matters only when a conversion is needed: an 800 Hz file read at 800 Hz passes,
    // but 800 to 16000 is refused because 800 lies below 1000.
    if (outputRate != d.codec->sample_rate
        && (!AudioResampler::isUsableRate(d.codec->sample_rate) || !AudioResampler::isUsableRate(outputRate)))
        throw AudioFileError(Kind::cannotDecode, "The audio of " + name + " has a sample rate of "
                                     + std::to_string(d.codec->sample_rate) + " Hz, which cannot be converted");
    // Some streams give a channel count without saying which speaker each channel is. Down-mixing
    // needs a layout, so the default one for that count is filled in, stereo for 2.
    if (d.codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&d.codec->ch_layout, d.codec->ch_layout.nb_channels);
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (swr_alloc_set_opts2(&d.swr, &mono, AV_SAMPLE_FMT_FLT, outputRate, &d.codec->ch_layout, d.codec->sample_fmt,
                            d.codec->sample_rate, 0, nullptr)
                < 0
        || swr_init(d.swr) < 0)
        throw AudioFileError(Kind::cannotDecode, "The audio of " + name + " cannot be converted");

    // expect may be left empty, but take is called without a check and must be set.
    if (pieces.expect) {
        const AVStream *audio = d.format->streams[stream];
        // Rescales from the stream's ticks to output samples: 441000 ticks of 1/44100 s are 10 s,
        // so 160000 samples at 16000 Hz.
        const int64_t expected
                = audio->duration > 0 ? av_rescale_q(audio->duration, audio->time_base, AVRational{1, outputRate}) : 0;
        pieces.expect(size_t(std::max<int64_t>(expected, 0)), outputRate);
    }
    // Counted at the output rate, so it also gives the position in time: 32000 samples at 16000 Hz
    // is second 2.
    size_t produced = 0;
    std::vector<float> piece;
    // The capacity is an upper bound that includes samples the resampler still holds; swr_convert
    // returns the true count. The buffer is reused, so the span given to take is valid only during
    // that call.
    const auto convert = [&](const uint8_t **input, int count) {
        const int capacity = swr_get_out_samples(d.swr, count);
        if (capacity <= 0)
            return;
        piece.resize(size_t(capacity));
        uint8_t *out[] = {reinterpret_cast<uint8_t *>(piece.data())};
        const int converted = swr_convert(d.swr, out, capacity, input, count);
        if (converted > 0) {
            produced += size_t(converted);
            pieces.take(std::span<const float>(piece.data(), size_t(converted)));
        }
    };
    int decodeFailures = 0;
    // One packet can yield no frame or several, so frames are taken until the decoder reports that
    // it needs more input or has ended. Leaving frames inside could make it refuse the next
    // packet.
    const auto drain = [&] {
        while (true) {
            const int code = avcodec_receive_frame(d.codec, d.frame);
            if (code < 0)
                break;
            convert(const_cast<const uint8_t **>(d.frame->extended_data), d.frame->nb_samples);
            av_frame_unref(d.frame);
        }
    };
    int readCode = 0;
    while ((readCode = av_read_frame(d.format, d.packet)) >= 0) {
        if (d.packet->stream_index == stream) {
            // The demuxer hands on the part of a packet that the file's end cut off, marked so.
            if ((d.packet->flags & AV_PKT_FLAG_CORRUPT) && !result.damagedAt)
                result.damagedAt = double(produced) / outputRate;
            // A refused packet does not end the run; the count matters only if no sample comes out
            // at all.
            if (avcodec_send_packet(d.codec, d.packet) < 0)
                ++decodeFailures;
            drain();
        }
        av_packet_unref(d.packet);
    }
    // A read error after some samples keeps them and notes the position, unless a damaged packet
    // already set an earlier one.
    if (readCode != AVERROR_EOF) {
        if (produced == 0)
            throw AudioFileError(Kind::cannotDecode,
                                 "The audio file " + name + " could not be read: " + ffmpegReason(readCode));
        if (!result.damagedAt)
            result.damagedAt = double(produced) / outputRate;
    }
    // The null packet makes the decoder give up its delayed frames. They must pass through the
    // converter before the null input below empties the converter itself.
    avcodec_send_packet(d.codec, nullptr);
    drain();
    convert(nullptr, 0);
    // No samples and no refused packet means an empty stream, which is a valid result.
    if (produced == 0 && decodeFailures > 0)
        throw AudioFileError(Kind::cannotDecode, "The audio of " + name + " cannot be decoded");

    // The container's duration leaves out the encoder's padding after the last sample.
    result.kept = produced;
    const AVStream *audio = d.format->streams[stream];
    if (audio->duration > 0) {
        const int64_t frames = av_rescale_q(audio->duration, audio->time_base, AVRational{1, outputRate});
        // With a stated 16000 frames and 16896 produced, kept becomes 16000; with 15000 produced
        // it stays 15000.
        if (frames >= 0 && size_t(frames) < produced)
            result.kept = size_t(frames);
    }
    return result;
}

MonoAudio readMonoAudioFile(const QString &path, double sampleRate)
{
    MonoAudio result;
    MonoAudioPieces pieces;
    // Room for the samples the container says it holds (and a second more for the resampler):
    // grown by doubling, an hour's 230 MB of samples came with 115 MB more beside it while they
    // were copied. Never more than three hours' ahead of a header's word; past that it grows.
    pieces.expect = [&result](size_t expected, int rate) {
        // Ten seconds at 16000 Hz reserve 160000 + 16000 = 176000 samples.
        if (expected > 0)
            result.samples.reserve(std::min(expected + size_t(rate), size_t(3) * 3600 * size_t(rate)));
    };
    pieces.take = [&result](std::span<const float> piece) {
        // Copied here because the piece's memory is used again for the next one.
        result.samples.insert(result.samples.end(), piece.begin(), piece.end());
    };
    const DecodedMonoAudio decoded = decodeMonoAudioFile(path, sampleRate, pieces);
    result.sampleRate = decoded.sampleRate;
    result.sourceSampleRate = decoded.sourceSampleRate;
    result.sourceChannels = decoded.sourceChannels;
    result.samples.resize(std::min(result.samples.size(), decoded.kept));
    return result;
}

} // namespace murvane
