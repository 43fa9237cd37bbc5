// Stream descriptions and block-wise decoding of media files through libavformat and libavcodec.
#include "MurvanePlatform/AudioCapture/MediaAsset.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace murvane {

namespace mediaasset_detail {

// Describes media files, measures their audio and decodes it in blocks. The three public functions
// each check the libraries, create their own OpenedMedia and open the file through the shared
// helper, so no state lasts between calls. loadMediaAsset works from the stream descriptions and
// the index, countedAudioDuration adds up packet durations without decoding, and decodeAudioBlocks
// sends packets through decoder and converter to a handler. Errors are thrown as AudioFileError,
// while an unknown duration is NaN.
std::string reasonOf(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Frees whatever a function has set up so far, on return or on a throw. Packet and frame start
// null and are allocated by the functions that read packets; loadMediaAsset needs neither.
struct OpenedMedia
{
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    SwrContext *swr = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    ~OpenedMedia()
    {
        swr_free(&swr);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

// Fills the caller's object, so the file is closed by its destructor even when the second step
// throws. requireAudioFileLibraries must have run before. The stream info step reads into the file
// for details that the header leaves out.
void open(OpenedMedia &media, const QString &path)
{
    using Kind = AudioFileError::Kind;
    const std::string name = QFile::encodeName(path).toStdString();
    if (const int code = avformat_open_input(&media.format, name.c_str(), nullptr, nullptr); code < 0)
        throw AudioFileError(Kind::cannotOpen, "The media file " + name + " could not be opened: " + reasonOf(code));
    if (const int code = avformat_find_stream_info(media.format, nullptr); code < 0)
        throw AudioFileError(Kind::cannotDecode, "The media file " + name + " could not be read: " + reasonOf(code));
}

// NaN stands for an unknown time, so that it differs from a true 0. A value of 96000 in a base of
// 1/48000 gives 2.0.
double seconds(int64_t value, AVRational base)
{
    if (value == AV_NOPTS_VALUE || value < 0 || base.den == 0)
        return std::numeric_limits<double>::quiet_NaN();
    return double(value) * av_q2d(base);
}

} // namespace mediaasset_detail

MediaAssetInfo loadMediaAsset(const QString &path)
{
    using namespace mediaasset_detail;
    requireAudioFileLibraries();
    OpenedMedia media;
    open(media, path);
    MediaAssetInfo info;
    // The container's duration is in microseconds: 2500000 gives 2.5.
    info.duration = seconds(media.format->duration, AVRational{1, AV_TIME_BASE});
    for (unsigned i = 0; i < media.format->nb_streams; ++i) {
        const AVStream *stream = media.format->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        double duration = seconds(stream->duration, stream->time_base);
        // Containers without per-track durations (raw streams, Ogg) describe only the whole.
        if (std::isnan(duration))
            duration = info.duration;
        // One entry per audio stream, in stream order; it is NaN when neither the track nor the
        // container states a duration.
        info.audioTrackDurations.append(duration);
    }
    info.durationEstimated = media.format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
    // The index (an MP4's sample table) says where every sample lies: the first one past the end
    // of the file is where a cut file's audio stops.
    const int64_t fileSize = media.format->pb ? avio_size(media.format->pb) : -1;
    const int audio = av_find_best_stream(media.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (fileSize > 0 && audio >= 0) {
        AVStream *stream = media.format->streams[audio];
        const int entries = avformat_index_get_entries_count(stream);
        for (int i = 0; i < entries; ++i) {
            const AVIndexEntry *entry = avformat_index_get_entry(stream, i);
            // In a file of 900200 bytes, an entry at 900000 with size 500 would end at 900500, so
            // its data is not all there.
            if (entry && entry->pos >= 0 && entry->pos + entry->size > fileSize) {
                // Timestamps need not begin at 0, so the start time is taken off: 49024 with a
                // start of 1024 in a base of 1/48000 is 1.0 s into the track.
                const int64_t origin = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
                info.audioCutAt = std::max(0.0, double(entry->timestamp - origin) * av_q2d(stream->time_base));
                break;
            }
        }
    }
    return info;
}

// Adds up packet durations until more than stopAfter seconds are counted, then estimates the rest
// from the file size. Gives NaN when there is no audio stream or no packet states a duration.
double countedAudioDuration(const QString &path, double stopAfter)
{
    using namespace mediaasset_detail;
    requireAudioFileLibraries();
    OpenedMedia media;
    media.packet = av_packet_alloc();
    if (!media.packet)
        throw AudioFileError(AudioFileError::Kind::cannotDecode, "Out of memory while reading " + path.toStdString());
    open(media, path);
    const int audio = av_find_best_stream(media.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio < 0)
        return std::numeric_limits<double>::quiet_NaN();
    // Lets the demuxer drop the packets of the other streams, such as video, before they are
    // handed out.
    for (unsigned i = 0; i < media.format->nb_streams; ++i)
        if (int(i) != audio)
            media.format->streams[i]->discard = AVDISCARD_ALL;
    const AVRational base = media.format->streams[audio]->time_base;
    int64_t ticks = 0;
    int64_t firstByte = -1;
    int64_t lastByte = -1;
    bool stopped = false;
    while (av_read_frame(media.format, media.packet) >= 0) {
        if (media.packet->stream_index == audio && media.packet->duration > 0) {
            ticks += media.packet->duration;
            // A negative position means unknown. The first and last known bytes mark the stretch
            // of file that the counted time covers.
            if (media.packet->pos >= 0) {
                if (firstByte < 0)
                    firstByte = media.packet->pos;
                lastByte = media.packet->pos + media.packet->size;
            }
        }
        av_packet_unref(media.packet);
        if (double(ticks) * av_q2d(base) > stopAfter) {
            stopped = true;
            break;
        }
    }
    if (ticks == 0)
        return std::numeric_limits<double>::quiet_NaN();
    const double counted = double(ticks) * av_q2d(base);
    const int64_t fileSize = media.format->pb ? avio_size(media.format->pb) : -1;
    // The count stands as it is when the reading ran to its end, or when the byte positions give
    // no usable ratio.
    if (!stopped || firstByte < 0 || lastByte <= firstByte || fileSize <= lastByte)
        return counted;
    // If 60 s lie between bytes 1000 and 961000 of a 9601000 byte file, the result is 60 * 9600000
    // / 960000 = 600 s. This holds as far as the rest of the file uses about the same number of
    // bytes per second.
    return counted * double(fileSize - firstByte) / double(lastByte - firstByte);
}

// Delivers interleaved float blocks at the file's own rate and returns the number of frames
// delivered. The handler runs inside this call, and its data pointer is good only until it
// returns, because the next block reuses the memory.
int64_t decodeAudioBlocks(const QString &path, const AudioDecodeOptions &options,
                          const std::function<void(const AudioDecodeBlock &)> &handler)
{
    using namespace mediaasset_detail;
    using Kind = AudioFileError::Kind;
    const std::string name = QFile::encodeName(path).toStdString();
    requireAudioFileLibraries();
    OpenedMedia media;
    media.packet = av_packet_alloc();
    media.frame = av_frame_alloc();
    if (!media.packet || !media.frame)
        throw AudioFileError(Kind::cannotDecode, "Out of memory while decoding " + name);
    open(media, path);
    const AVCodec *decoder = nullptr;
    const int stream = av_find_best_stream(media.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder)
        throw AudioFileError(Kind::noAudio, "The file " + name + " holds no audio");
    // Only the audio track is read: packets of video tracks are dropped by the demuxer.
    for (unsigned i = 0; i < media.format->nb_streams; ++i)
        if (int(i) != stream)
            media.format->streams[i]->discard = AVDISCARD_ALL;
    media.codec = avcodec_alloc_context3(decoder);
    if (!media.codec || avcodec_parameters_to_context(media.codec, media.format->streams[stream]->codecpar) < 0
        || avcodec_open2(media.codec, decoder, nullptr) < 0)
        throw AudioFileError(Kind::cannotDecode, "The audio of " + name + " cannot be decoded");
    const int rate = media.codec->sample_rate;
    const int sourceChannels = media.codec->ch_layout.nb_channels;
    if (rate <= 0 || sourceChannels <= 0)
        throw AudioFileError(Kind::cannotDecode, "The audio of " + name + " has no usable format");
    if (media.codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&media.codec->ch_layout, sourceChannels);
    // Channels are reduced but not added: 6 with a maximum of 2 gives 2, and mono stays 1. A
    // maximum of 0 still gives 1.
    const int channels = std::max(1, std::min(sourceChannels, options.maxChannels));
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, channels);
    // The rate is the same on both sides, so this converter changes only the sample format and the
    // channel layout.
    if (swr_alloc_set_opts2(&media.swr, &outLayout, AV_SAMPLE_FMT_FLT, rate, &media.codec->ch_layout,
                            media.codec->sample_fmt, rate, 0, nullptr)
                < 0
        || swr_init(media.swr) < 0)
        throw AudioFileError(Kind::cannotDecode, "The audio of " + name + " cannot be converted");

    // Counted in frames at the file's rate; -1 means no limit.
    int64_t limit = -1;
    if (const AVStream *audio = media.format->streams[stream]; options.endAtTrackDuration && audio->duration > 0)
        limit = av_rescale_q(audio->duration, audio->time_base, AVRational{1, rate});

    std::vector<float> block;
    int64_t delivered = 0;
    // Relaxed order is enough, as the flag is read for its own value and no other data depends on
    // it.
    const auto isCancelled = [&] { return options.cancelled && options.cancelled->load(std::memory_order_relaxed); };
    const auto convert = [&](const uint8_t **input, int count) {
        const int capacity = swr_get_out_samples(media.swr, count);
        if (capacity <= 0)
            return;
        // The capacity counts samples per channel, so 1024 frames of stereo need 2048 floats.
        block.resize(size_t(capacity) * size_t(channels));
        uint8_t *out[] = {reinterpret_cast<uint8_t *>(block.data())};
        int produced = swr_convert(media.swr, out, capacity, input, count);
        // With a limit of 48000 and 47500 delivered, a block of 1024 is cut to 500. Later blocks
        // come to 0 and do not reach the handler.
        if (limit >= 0)
            produced = int(std::min<int64_t>(produced, limit - delivered));
        if (produced <= 0)
            return;
        handler(AudioDecodeBlock{block.data(), produced, channels, rate});
        delivered += produced;
    };
    int decodeFailures = 0;
    const auto drain = [&] {
        while (avcodec_receive_frame(media.codec, media.frame) >= 0) {
            convert(const_cast<const uint8_t **>(media.frame->extended_data), media.frame->nb_samples);
            av_frame_unref(media.frame);
        }
    };
    int readCode = 0;
    // The flag is tested between packets, so a cancelled run still delivers the frames of the
    // packet in hand.
    while (!isCancelled() && (readCode = av_read_frame(media.format, media.packet)) >= 0) {
        if (media.packet->stream_index == stream) {
            if (avcodec_send_packet(media.codec, media.packet) < 0)
                ++decodeFailures;
            drain();
        }
        av_packet_unref(media.packet);
    }
    // Must come before the read check: a run cancelled before its first block has delivered
    // nothing and has no end-of-file code, and would otherwise be reported as a read error.
    if (isCancelled())
        return delivered;
    if (readCode != AVERROR_EOF && delivered == 0)
        throw AudioFileError(Kind::cannotDecode,
                             "The audio file " + name + " could not be read: " + reasonOf(readCode));
    // Decoder first, then converter: the decoder's last frames still have to go through the
    // converter before its remainder is fetched.
    avcodec_send_packet(media.codec, nullptr);
    drain();
    convert(nullptr, 0);
    // An empty result is an error only if the decoder refused packets; an empty track returns 0.
    if (delivered == 0 && decodeFailures > 0)
        throw AudioFileError(Kind::cannotDecode, "The audio of " + name + " cannot be decoded");
    return delivered;
}

} // namespace murvane
