// FFmpeg's libraries, opened on the first call of one of their functions instead of at every start.
// Linked, libavformat and libavcodec bring about ninety more shared libraries (every codec's), whose
// loading and relocation added some 40 ms and 18 MB to each start of both programs, though only
// recording, playback, imports and the onboarding film use them. The functions the project calls are
// defined here (the headers' own declarations check each signature) and forward to the library's
// function, looked up once. The versions are those the program was built against; the package
// depends on them. The modules ask libraries::ffmpeg().open() at their entry points and fail that
// use with the reason when a library is missing or broken (the rest of the program goes on).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libavutil/tx.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "MurvaneLibraries/Libraries.h"

#include <cstdarg>

// Turns its argument into a string literal exactly as it was written, because the preprocessor
// does not expand a macro argument that is the operand of #. Called directly with
// LIBAVUTIL_VERSION_MAJOR, it would give the text "LIBAVUTIL_VERSION_MAJOR" instead of the number,
// and the library name built from it would match no real file. It is therefore only the inner half
// of the pair, and the library list below goes through MURVANE_STRINGIFY.
#define MURVANE_STRINGIFY_(x) #x
// The extra level makes the preprocessor expand x before it reaches the # in the inner macro. If
// the libavutil header defines its major version as 59, the argument first becomes 59, then "59",
// and the compiler joins the adjacent literals "libavutil.so." and "59" into "libavutil.so.59".
// The names so follow the headers at compile time, and building against another major version
// changes them without an edit here. This needs each version macro to expand to a bare number: an
// expression such as (58+1) would be put into the name as text, not calculated. An undefined macro
// would also compile, leaving its own name in the string.
#define MURVANE_STRINGIFY(x) MURVANE_STRINGIFY_(x)

// In dependency order: a symbol is looked up in each until found.
MURVANE_LAZY_LIBRARY(ffmpeg, "FFmpeg",
                     "libavutil.so." MURVANE_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
                     "libswresample.so." MURVANE_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
                     "libswscale.so." MURVANE_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
                     "libavcodec.so." MURVANE_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
                     "libavformat.so." MURVANE_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR))

// Defines `name` with the given signature, forwarding to the library's function.
#define MURVANE_FFMPEG(result, name, parameters, arguments)                                                    \
    MURVANE_LAZY_FUNCTION(murvane::libraries::ffmpeg, result, name, parameters, arguments)

extern "C" {

// libavutil
MURVANE_FFMPEG(AVAudioFifo *, av_audio_fifo_alloc, (enum AVSampleFormat format, int channels, int samples),
               (format, channels, samples))
MURVANE_FFMPEG(void, av_audio_fifo_free, (AVAudioFifo * fifo), (fifo))
MURVANE_FFMPEG(int, av_audio_fifo_read, (AVAudioFifo * fifo, void **data, int samples), (fifo, data, samples))
MURVANE_FFMPEG(int, av_audio_fifo_realloc, (AVAudioFifo * fifo, int samples), (fifo, samples))
MURVANE_FFMPEG(int, av_audio_fifo_size, (AVAudioFifo * fifo), (fifo))
MURVANE_FFMPEG(int, av_audio_fifo_write, (AVAudioFifo * fifo, void **data, int samples), (fifo, data, samples))
MURVANE_FFMPEG(int, av_channel_layout_copy, (AVChannelLayout * destination, const AVChannelLayout *source),
               (destination, source))
MURVANE_FFMPEG(void, av_channel_layout_default, (AVChannelLayout * layout, int channels), (layout, channels))
MURVANE_FFMPEG(int, av_channel_layout_describe, (const AVChannelLayout *layout, char *buffer, size_t size),
               (layout, buffer, size))
MURVANE_FFMPEG(void, av_channel_layout_uninit, (AVChannelLayout * layout), (layout))
MURVANE_FFMPEG(void, av_dict_free, (AVDictionary * *dictionary), (dictionary))
MURVANE_FFMPEG(int, av_dict_set, (AVDictionary * *dictionary, const char *key, const char *value, int flags),
               (dictionary, key, value, flags))
MURVANE_FFMPEG(int, av_dict_set_int, (AVDictionary * *dictionary, const char *key, int64_t value, int flags),
               (dictionary, key, value, flags))
MURVANE_FFMPEG(AVFrame *, av_frame_alloc, (void), ())
MURVANE_FFMPEG(void, av_frame_free, (AVFrame * *frame), (frame))
MURVANE_FFMPEG(int, av_frame_get_buffer, (AVFrame * frame, int align), (frame, align))
MURVANE_FFMPEG(void, av_frame_unref, (AVFrame * frame), (frame))
MURVANE_FFMPEG(void, av_free, (void *pointer), (pointer))
MURVANE_FFMPEG(void *, av_malloc, (size_t size), (size))
MURVANE_FFMPEG(char *, av_strdup, (const char *text), (text))
MURVANE_FFMPEG(int, av_strerror, (int error, char *buffer, size_t size), (error, buffer, size))
MURVANE_FFMPEG(const char *, av_get_sample_fmt_name, (enum AVSampleFormat format), (format))
MURVANE_FFMPEG(int64_t, av_rescale_q, (int64_t value, AVRational from, AVRational to), (value, from, to))
MURVANE_FFMPEG(int, av_tx_init,
               (AVTXContext * *context, av_tx_fn *transform, enum AVTXType type, int inverse, int length,
                const void *scale, uint64_t flags),
               (context, transform, type, inverse, length, scale, flags))
MURVANE_FFMPEG(void, av_tx_uninit, (AVTXContext * *context), (context))
MURVANE_FFMPEG(int, av_log_format_line2,
               (void *context, int level, const char *format, va_list arguments, char *line, int size, int *prefix),
               (context, level, format, arguments, line, size, prefix))
MURVANE_FFMPEG(void, av_log_set_callback, (void (*callback)(void *, int, const char *, va_list)), (callback))

// libavcodec
MURVANE_FFMPEG(AVCodecContext *, avcodec_alloc_context3, (const AVCodec *codec), (codec))
MURVANE_FFMPEG(const AVCodec *, avcodec_find_decoder, (enum AVCodecID id), (id))
MURVANE_FFMPEG(const AVCodec *, avcodec_find_encoder_by_name, (const char *name), (name))
MURVANE_FFMPEG(void, avcodec_flush_buffers, (AVCodecContext * context), (context))
MURVANE_FFMPEG(void, avcodec_free_context, (AVCodecContext * *context), (context))
MURVANE_FFMPEG(int, avcodec_open2, (AVCodecContext * context, const AVCodec *codec, AVDictionary **options),
               (context, codec, options))
MURVANE_FFMPEG(int, avcodec_parameters_from_context, (AVCodecParameters * parameters, const AVCodecContext *context),
               (parameters, context))
MURVANE_FFMPEG(int, avcodec_parameters_to_context, (AVCodecContext * context, const AVCodecParameters *parameters),
               (context, parameters))
MURVANE_FFMPEG(int, avcodec_receive_frame, (AVCodecContext * context, AVFrame *frame), (context, frame))
MURVANE_FFMPEG(int, avcodec_receive_packet, (AVCodecContext * context, AVPacket *packet), (context, packet))
MURVANE_FFMPEG(int, avcodec_send_frame, (AVCodecContext * context, const AVFrame *frame), (context, frame))
MURVANE_FFMPEG(int, avcodec_send_packet, (AVCodecContext * context, const AVPacket *packet), (context, packet))
MURVANE_FFMPEG(AVPacket *, av_packet_alloc, (void), ())
MURVANE_FFMPEG(void, av_packet_free, (AVPacket * *packet), (packet))
MURVANE_FFMPEG(void, av_packet_rescale_ts, (AVPacket * packet, AVRational from, AVRational to), (packet, from, to))
MURVANE_FFMPEG(void, av_packet_unref, (AVPacket * packet), (packet))

// libavformat
MURVANE_FFMPEG(int, av_find_best_stream,
               (AVFormatContext * context, enum AVMediaType type, int wanted, int related, const AVCodec **decoder,
                int flags),
               (context, type, wanted, related, decoder, flags))
MURVANE_FFMPEG(AVRational, av_guess_frame_rate, (AVFormatContext * context, AVStream *stream, AVFrame *frame),
               (context, stream, frame))
MURVANE_FFMPEG(int, av_interleaved_write_frame, (AVFormatContext * context, AVPacket *packet), (context, packet))
MURVANE_FFMPEG(int, av_read_frame, (AVFormatContext * context, AVPacket *packet), (context, packet))
MURVANE_FFMPEG(int, av_seek_frame, (AVFormatContext * context, int stream, int64_t timestamp, int flags),
               (context, stream, timestamp, flags))
MURVANE_FFMPEG(int, av_write_trailer, (AVFormatContext * context), (context))
MURVANE_FFMPEG(int, avformat_alloc_output_context2,
               (AVFormatContext * *context, const AVOutputFormat *format, const char *name, const char *file),
               (context, format, name, file))
MURVANE_FFMPEG(void, avformat_close_input, (AVFormatContext * *context), (context))
MURVANE_FFMPEG(int, avformat_find_stream_info, (AVFormatContext * context, AVDictionary **options), (context, options))
MURVANE_FFMPEG(void, avformat_free_context, (AVFormatContext * context), (context))
MURVANE_FFMPEG(int, avformat_index_get_entries_count, (const AVStream *stream), (stream))
MURVANE_FFMPEG(const AVIndexEntry *, avformat_index_get_entry, (AVStream * stream, int index), (stream, index))
MURVANE_FFMPEG(AVStream *, avformat_new_stream, (AVFormatContext * context, const AVCodec *codec), (context, codec))
MURVANE_FFMPEG(int, avformat_open_input,
               (AVFormatContext * *context, const char *url, const AVInputFormat *format, AVDictionary **options),
               (context, url, format, options))
MURVANE_FFMPEG(int, avformat_write_header, (AVFormatContext * context, AVDictionary **options), (context, options))
MURVANE_FFMPEG(int, avio_closep, (AVIOContext * *context), (context))
MURVANE_FFMPEG(void, avio_flush, (AVIOContext * context), (context))
MURVANE_FFMPEG(int, avio_open, (AVIOContext * *context, const char *url, int flags), (context, url, flags))
MURVANE_FFMPEG(int64_t, avio_size, (AVIOContext * context), (context))

// libswresample
MURVANE_FFMPEG(int, swr_alloc_set_opts2,
               (SwrContext * *context, AVChannelLayout *outLayout, enum AVSampleFormat outFormat, int outRate,
                AVChannelLayout *inLayout, enum AVSampleFormat inFormat, int inRate, int logOffset,
                void *logContext),
               (context, outLayout, outFormat, outRate, inLayout, inFormat, inRate, logOffset, logContext))
MURVANE_FFMPEG(int, swr_convert,
               (SwrContext * context, uint8_t **out, int outCount, const uint8_t **in, int inCount),
               (context, out, outCount, in, inCount))
MURVANE_FFMPEG(void, swr_free, (SwrContext * *context), (context))
MURVANE_FFMPEG(int64_t, swr_get_delay, (SwrContext * context, int64_t base), (context, base))
MURVANE_FFMPEG(int, swr_get_out_samples, (SwrContext * context, int inSamples), (context, inSamples))
MURVANE_FFMPEG(int, swr_init, (SwrContext * context), (context))

// libswscale
MURVANE_FFMPEG(SwsContext *, sws_getCachedContext,
               (SwsContext * context, int sourceWidth, int sourceHeight, enum AVPixelFormat sourceFormat,
                int width, int height, enum AVPixelFormat format, int flags, SwsFilter *sourceFilter,
                SwsFilter *filter, const double *parameters),
               (context, sourceWidth, sourceHeight, sourceFormat, width, height, format, flags, sourceFilter, filter,
                parameters))
MURVANE_FFMPEG(void, sws_freeContext, (SwsContext * context), (context))
MURVANE_FFMPEG(int, sws_scale,
               (SwsContext * context, const uint8_t *const source[], const int sourceStride[], int sliceY,
                int sliceHeight, uint8_t *const destination[], const int destinationStride[]),
               (context, source, sourceStride, sliceY, sliceHeight, destination, destinationStride))

} // extern "C"
