// The FFmpeg-backed AAC writer: swresample to planar float, the "aac" encoder, the mp4 muxer.
#include "MurvanePlatform/AudioCapture/AudioFileWriter.h"

#include "MurvaneLibraries/Libraries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace murvane {

namespace {

// Encodes timed PCM buffers to AAC in an MPEG-4 file. The factory at the end checks the path and
// settings and builds the encoder, but the file itself is opened only by startWriting. Each append
// passes samples through the resampler into a FIFO, from which encoder-sized frames are cut,
// encoded and muxed; finishWriting drains those stages in the same order before the trailer. A
// status field gates the calls, and errors met while writing go through fail, which closes the
// file and, for fragmented output, cuts it back to its last complete fragment.
QString ffmpegError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// The errno inside an FFmpeg error code (AVERROR(e) is -e); 0 for FFmpeg's own codes.
int systemErrorOf(int code)
{
    // System errors are small negative numbers, while FFmpeg's own codes are large tags far below
    // -4096. For example -28 gives errno 28, and AVERROR_EOF gives 0.
    return code < 0 && code > -4096 ? -code : 0;
}

class AacFileWriter final : public AudioFileWriter
{
public:
    AacFileWriter(QString path, AudioFileWriterSettings settings) : m_path(std::move(path)), m_settings(settings) {}

    ~AacFileWriter() override
    {
        // A writer dropped while writing leaves what it wrote; the file is only closed.
        closeOutput();
        // Runs after the output is closed, because closing needs the I/O context that hangs off
        // m_format.
        releaseAll();
    }

    // Prepares muxer, encoder and buffers, returning an empty string on success or the error text.
    // A failure halfway needs no cleanup here, since the destructor releases whatever was
    // allocated.
    QString create()
    {
        m_fragmented = m_settings.fragmentIntervalSeconds > 0;
        const QByteArray path = QFile::encodeName(m_path);
        // The muxer is chosen by name, so the extension of the path does not decide the container.
        int rc = avformat_alloc_output_context2(&m_format, nullptr, "ipod", path.constData());
        if (rc < 0 || !m_format)
            return QStringLiteral("Cannot create the MPEG-4 container: %1").arg(ffmpegError(rc));
        const AVCodec *codec = avcodec_find_encoder_by_name("aac");
        if (!codec)
            return QStringLiteral("The AAC encoder is not available");
        m_codec = avcodec_alloc_context3(codec);
        if (!m_codec)
            return QStringLiteral("Cannot allocate the AAC encoder");
        m_codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_codec->sample_rate = m_settings.sampleRate;
        av_channel_layout_default(&m_codec->ch_layout, m_settings.channels);
        m_codec->bit_rate = m_settings.bitRate;
        // One tick is one sample, which lets encodeAvailable use a plain sample count as the
        // timestamp.
        m_codec->time_base = AVRational{1, m_settings.sampleRate};
        // MP4 stores the decoder configuration once in the file header, not in the packets. The
        // flag must be set before the encoder is opened.
        if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
            m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        rc = avcodec_open2(m_codec, codec, nullptr);
        if (rc < 0)
            return QStringLiteral("The AAC encoder refused %1 Hz, %2 channels: %3")
                .arg(m_settings.sampleRate)
                .arg(m_settings.channels)
                .arg(ffmpegError(rc));
        m_stream = avformat_new_stream(m_format, nullptr);
        if (!m_stream)
            return QStringLiteral("Cannot add the audio track");
        m_stream->time_base = m_codec->time_base;
        // Must follow avcodec_open2, which fills in the encoder's configuration data that is
        // copied to the track here.
        rc = avcodec_parameters_from_context(m_stream->codecpar, m_codec);
        if (rc < 0)
            return QStringLiteral("Cannot describe the audio track: %1").arg(ffmpegError(rc));
        m_fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, m_settings.channels, 4096);
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
        if (!m_fifo || !m_frame || !m_packet)
            return QStringLiteral("Out of memory");
        return {};
    }

    QString outputPath() const override { return m_path; }
    Status status() const override { return m_status; }
    QString error() const override { return m_error; }
    int systemError() const override { return m_systemError; }
    // Counts samples handed to the encoder, including inserted silence but not those still waiting
    // in the resampler or FIFO: 96000 samples at 48000 Hz are 2 seconds.
    double writtenDuration() const override { return double(m_samplesSent) / m_settings.sampleRate; }
    bool isReadyForMoreMediaData() const override { return m_status == Status::Writing; }

    bool startWriting() override
    {
        // A second call while writing is harmless and returns true; a finished, failed or
        // cancelled writer cannot be started again.
        if (m_status != Status::Unknown)
            return m_status == Status::Writing;
        // Like the platform's asset writer, refuse to overwrite a file that appeared meanwhile.
        if (QFileInfo::exists(m_path))
            return fail(QStringLiteral("The file already exists"));
        const QByteArray path = QFile::encodeName(m_path);
        int rc = avio_open(&m_format->pb, path.constData(), AVIO_FLAG_WRITE);
        if (rc < 0)
            return fail(QStringLiteral("Cannot open the file: %1").arg(ffmpegError(rc)), systemErrorOf(rc));
        m_opened = true;
        // Set only once the open succeeded, so cancelWriting never deletes a file that this writer
        // found already in place.
        m_fileCreated = true;
        AVDictionary *options = nullptr;
        // The edit list that trims the encoder's padding is timed in the movie timescale: at the
        // sample rate it ends on the exact last sample instead of the nearest millisecond.
        av_dict_set_int(&options, "movie_timescale", m_settings.sampleRate, 0);
        if (m_settings.fragmentIntervalSeconds > 0) {
            av_dict_set(&options, "movflags", "empty_moov+default_base_moof", 0);
            // The muxer takes the duration in microseconds: an interval of 2 seconds becomes
            // 2000000.
            av_dict_set_int(&options, "frag_duration", int64_t(m_settings.fragmentIntervalSeconds * 1e6), 0);
            // Each finished fragment goes to disk at once, not when the I/O buffer fills: a
            // recording that ends abruptly keeps everything up to its last fragment.
            av_dict_set(&options, "flush_packets", "1", 0);
        }
        // The muxer may replace the stream's time base here, which is why sendFrame rescales
        // packet times.
        rc = avformat_write_header(m_format, &options);
        av_dict_free(&options);
        if (rc >= 0)
            rc = outputError();
        if (rc < 0)
            return fail(QStringLiteral("Cannot write the file header: %1").arg(ffmpegError(rc)), systemErrorOf(rc));
        m_status = Status::Writing;
        return true;
    }

    // Fixes the source time that becomes the start of the file. The first valid time wins; without
    // one, append uses the first timed buffer's own time.
    void startSession(MediaTime sourceTime) override
    {
        if (!m_sessionStart.isValid())
            m_sessionStart = sourceTime;
    }

    bool append(const AudioSampleBuffer &buffer) override
    {
        if (m_status != Status::Writing)
            return false;
        if (!buffer.isValid() || !buffer.format.isLinearPcm())
            return fail(QStringLiteral("Only linear PCM can be encoded"));
        if (buffer.frameCount <= 0)
            return true;
        if (!ensureResampler(buffer.format))
            return false;
        const int inRate = int(std::lround(buffer.format.sampleRate));
        int64_t skipFrames = 0;
        if (buffer.presentationTime.isValid()) {
            if (!m_sessionStart.isValid())
                m_sessionStart = buffer.presentationTime;
            if (!m_nextInputTime.isValid())
                m_nextInputTime = m_sessionStart.convertedTo(inRate);
            // Compares where the buffer should start with where the input so far ended, in input
            // frames. With a session start of 0 and a first buffer at 0.5 s and 48000 Hz, the
            // offset is 24000 and that much silence goes in first, keeping later audio in place.
            const int64_t offset = (buffer.presentationTime.convertedTo(inRate) - m_nextInputTime).value();
            if (offset > 0 && !pushSilence(offset))
                return false;
            // An overlapping buffer loses its beginning: an offset of -480 with 1024 frames skips
            // 480 and encodes 544. The minimum keeps the skip within the buffer.
            if (offset < 0)
                skipFrames = std::min<int64_t>(-offset, buffer.frameCount);
        }
        const int64_t frames = buffer.frameCount - skipFrames;
        const int64_t available = int64_t(buffer.data.size()) / buffer.format.bytesPerFrame();
        // Checked before the conversion, which would otherwise read past the end of the data.
        if (available < buffer.frameCount)
            return fail(QStringLiteral("The buffer holds fewer bytes than its frame count"));
        const uint8_t *input = reinterpret_cast<const uint8_t *>(buffer.data.constData())
                               + skipFrames * buffer.format.bytesPerFrame();
        if (frames > 0 && !convert(&input, int(frames)))
            return false;
        const int64_t consumed = buffer.frameCount;
        if (m_nextInputTime.isValid())
            m_nextInputTime = buffer.presentationTime.isValid()
                                  ? buffer.presentationTime.convertedTo(inRate) + MediaTime(consumed, inRate)
                                  : m_nextInputTime + MediaTime(consumed, inRate);
        return encodeAvailable(false);
    }

    bool finishWriting() override
    {
        if (m_status != Status::Writing)
            return false;
        // The stages are emptied in stream order: first the resampler's delayed samples into the
        // FIFO, then the FIFO's last short frame into the encoder, then the encoder's held packets
        // through a null frame.
        if (m_resampler && !convert(nullptr, 0))
            return false;
        if (!encodeAvailable(true) || !sendFrame(nullptr))
            return false;
        int rc = av_write_trailer(m_format);
        if (rc >= 0) {
            // Pushes buffered bytes out so that a write error, such as a full disk, shows up
            // before the file is called complete.
            avio_flush(m_format->pb);
            rc = outputError();
        }
        if (rc >= 0)
            rc = closeOutput();
        if (rc < 0)
            return fail(QStringLiteral("Cannot finish the file: %1").arg(ffmpegError(rc)), systemErrorOf(rc));
        m_status = Status::Completed;
        return true;
    }

    // Closes and deletes the file this writer made. It also works after a failure, but a completed
    // file is left alone.
    void cancelWriting() override
    {
        if (m_status == Status::Completed || m_status == Status::Cancelled)
            return;
        closeOutput();
        if (m_fileCreated)
            QFile::remove(m_path);
        m_status = Status::Cancelled;
    }

private:
    // Records the error, ends the writer and returns false, so that callers can return its result
    // directly.
    bool fail(const QString &message, int systemError = 0)
    {
        m_error = message;
        m_systemError = systemError;
        m_status = Status::Failed;
        // Nothing more reaches this file: close it now, and leave a fragmented one readable.
        const bool hadFile = m_opened;
        // Closing comes before the truncation, so that the bytes still buffered are written before
        // the boxes are measured. hadFile was read earlier because closing clears m_opened; it
        // also keeps a file that was never opened here from being cut.
        closeOutput();
        if (hadFile && m_fragmented)
            truncateToCompleteMp4Boxes(m_path);
        return false;
    }

    // A write error the output stream has met so far (the muxer does not always pass it on).
    int outputError() const { return m_format && m_format->pb ? m_format->pb->error : 0; }

    // Keeps the current converter while the input format stays the same and rebuilds it on a
    // change, so the source may switch rate or channel count in mid-recording while the output
    // format stays fixed.
    bool ensureResampler(const AudioFormat &format)
    {
        if (m_resampler && format == m_inputFormat)
            return true;
        if (m_resampler && !convert(nullptr, 0)) // keep what the old converter still holds
            return false;
        swr_free(&m_resampler);
        AVChannelLayout inLayout;
        av_channel_layout_default(&inLayout, format.channels);
        const AVSampleFormat inFormat = format.isFloat32() ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16;
        int rc = swr_alloc_set_opts2(&m_resampler, &m_codec->ch_layout, AV_SAMPLE_FMT_FLTP, m_settings.sampleRate,
                                     &inLayout, inFormat, int(std::lround(format.sampleRate)), 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        if (rc >= 0)
            rc = swr_init(m_resampler);
        if (rc < 0)
            return fail(QStringLiteral("Cannot convert %1 Hz, %2 channels: %3")
                            .arg(format.sampleRate)
                            .arg(format.channels)
                            .arg(ffmpegError(rc)));
        m_inputFormat = format;
        return true;
    }

    // Converts frames into the FIFO; a null input drains the converter.
    bool convert(const uint8_t **input, int frames)
    {
        // An upper bound that includes samples the resampler still holds from earlier calls, so
        // the output of this call fits.
        const int capacity = swr_get_out_samples(m_resampler, frames);
        if (capacity <= 0)
            return true;
        if (av_audio_fifo_realloc(m_fifo, av_audio_fifo_size(m_fifo) + capacity) < 0)
            return fail(QStringLiteral("Out of memory"));
        m_planes.resize(size_t(m_settings.channels));
        m_scratch.resize(size_t(capacity) * size_t(m_settings.channels));
        // One scratch block holds all planes back to back: with two channels and a capacity of
        // 1000, the second plane begins at float 1000.
        for (int c = 0; c < m_settings.channels; ++c)
            m_planes[size_t(c)] = reinterpret_cast<uint8_t *>(m_scratch.data() + size_t(c) * size_t(capacity));
        const int produced = swr_convert(m_resampler, m_planes.data(), capacity, input, frames);
        if (produced < 0)
            return fail(QStringLiteral("Sample conversion failed: %1").arg(ffmpegError(produced)));
        if (produced > 0 && av_audio_fifo_write(m_fifo, reinterpret_cast<void **>(m_planes.data()), produced) < produced)
            return fail(QStringLiteral("Out of memory"));
        return true;
    }

    // Feeds silence through the resampler like real input, in blocks of at most 4096 frames, so a
    // long gap needs little memory: 10000 frames go as 4096, 4096 and 1808. Needs ensureResampler
    // to have run, as the block size comes from m_inputFormat.
    bool pushSilence(int64_t frames)
    {
        std::vector<uint8_t> zeros;
        while (frames > 0) {
            const int block = int(std::min<int64_t>(frames, 4096));
            // All-zero bytes are silence in both 16-bit integer and float samples.
            zeros.assign(size_t(block) * size_t(m_inputFormat.bytesPerFrame()), 0);
            const uint8_t *input = zeros.data();
            if (!convert(&input, block))
                return false;
            frames -= block;
            if (!encodeAvailable(false))
                return false;
        }
        return true;
    }

    bool encodeAvailable(bool flush)
    {
        const int frameSize = m_codec->frame_size > 0 ? m_codec->frame_size : 1024;
        // Only whole frames leave the FIFO until the flush: with 2500 samples and a frame size of
        // 1024, two frames go out and 452 samples wait for the next append or the end.
        while (av_audio_fifo_size(m_fifo) >= frameSize || (flush && av_audio_fifo_size(m_fifo) > 0)) {
            const int frames = std::min(frameSize, av_audio_fifo_size(m_fifo));
            // Dropping the old buffer and allocating a new one matters because the encoder may
            // still hold a reference to the previous frame. Unref also clears the fields, so they
            // are set again each time, before av_frame_get_buffer reads them.
            av_frame_unref(m_frame);
            m_frame->nb_samples = frames;
            m_frame->format = AV_SAMPLE_FMT_FLTP;
            m_frame->sample_rate = m_settings.sampleRate;
            av_channel_layout_copy(&m_frame->ch_layout, &m_codec->ch_layout);
            int rc = av_frame_get_buffer(m_frame, 0);
            if (rc < 0)
                return fail(QStringLiteral("Out of memory"));
            if (av_audio_fifo_read(m_fifo, reinterpret_cast<void **>(m_frame->data), frames) < frames)
                return fail(QStringLiteral("Sample queue underrun"));
            m_frame->pts = m_samplesSent;
            m_samplesSent += frames;
            if (!sendFrame(m_frame))
                return false;
        }
        return true;
    }

    // Gives the encoder one frame and writes every packet it has ready; a null frame starts
    // draining. One frame may yield no packet or several, hence the loop.
    bool sendFrame(AVFrame *frame)
    {
        int rc = avcodec_send_frame(m_codec, frame);
        if (rc < 0)
            return fail(QStringLiteral("AAC encoding failed: %1").arg(ffmpegError(rc)));
        while ((rc = avcodec_receive_packet(m_codec, m_packet)) >= 0) {
            av_packet_rescale_ts(m_packet, m_codec->time_base, m_stream->time_base);
            m_packet->stream_index = m_stream->index;
            // Takes over the packet's data and leaves m_packet blank for the next round.
            rc = av_interleaved_write_frame(m_format, m_packet);
            if (rc >= 0)
                rc = outputError();
            if (rc < 0)
                return fail(QStringLiteral("Cannot write to the file: %1").arg(ffmpegError(rc)), systemErrorOf(rc));
        }
        // EAGAIN means the encoder wants more input and EOF that it is fully drained; both are the
        // normal ends of the loop.
        if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF)
            return fail(QStringLiteral("AAC encoding failed: %1").arg(ffmpegError(rc)));
        return true;
    }

    // May be called repeatedly: once closed, it does nothing and returns 0. The result matters to
    // finishWriting, since closing can reveal a last write error.
    int closeOutput()
    {
        int rc = 0;
        if (m_opened && m_format && m_format->pb)
            rc = avio_closep(&m_format->pb);
        m_opened = false;
        return rc;
    }

    void releaseAll()
    {
        swr_free(&m_resampler);
        if (m_fifo)
            av_audio_fifo_free(m_fifo);
        m_fifo = nullptr;
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_codec);
        avformat_free_context(m_format);
        m_format = nullptr;
    }

    QString m_path;
    AudioFileWriterSettings m_settings;
    Status m_status = Status::Unknown;
    QString m_error;
    int m_systemError = 0;
    bool m_fragmented = false;
    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_codec = nullptr;
    AVStream *m_stream = nullptr;
    SwrContext *m_resampler = nullptr;
    AVAudioFifo *m_fifo = nullptr;
    AVFrame *m_frame = nullptr;
    AVPacket *m_packet = nullptr;
    AudioFormat m_inputFormat;
    MediaTime m_sessionStart;
    // Where the next buffer should begin, in source time; append measures gaps and overlaps
    // against it.
    MediaTime m_nextInputTime;
    int64_t m_samplesSent = 0;
    bool m_opened = false;
    bool m_fileCreated = false; // this writer made the file at m_path
    // Kept between calls to reuse their memory. The pointers refer into m_scratch, so convert sets
    // them again after each resize.
    std::vector<uint8_t *> m_planes;
    std::vector<float> m_scratch;
};

} // namespace

// Walks the file's top-level boxes and cuts off whatever follows the last complete one. Returns
// false when the file cannot be opened or resized, and true when nothing needed cutting.
bool truncateToCompleteMp4Boxes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const qint64 size = file.size();
    qint64 offset = 0;
    qint64 complete = 0;
    qint64 beforeFragmentHeader = 0;
    while (offset + 8 <= size) {
        file.seek(offset);
        const QByteArray header = file.read(16);
        if (header.size() < 8)
            break;
        const auto byteAt = [&](int i) { return quint64(quint8(header[i])); };
        quint64 boxSize = (byteAt(0) << 24) | (byteAt(1) << 16) | (byteAt(2) << 8) | byteAt(3);
        // A size field of 1 means the real size is in the eight bytes after the type, which is why
        // 16 bytes are read.
        if (boxSize == 1) {
            if (header.size() < 16)
                break;
            boxSize = 0;
            for (int i = 8; i < 16; ++i)
                boxSize = (boxSize << 8) | byteAt(i);
        } else if (boxSize == 0) {
            break; // "to the end of the file": a box whose writer never came back to size it
        }
        // A box cannot be smaller than its own header, and a size below 8 could also stall the
        // walk. One reaching past the end of the file was cut short, so the walk stops before it.
        if (boxSize < 8 || boxSize > quint64(size - offset))
            break;
        const QByteArray type = header.mid(4, 4);
        if (type == "moof")
            beforeFragmentHeader = offset;
        offset += qint64(boxSize);
        // A fragment header counts only once the box after it is whole. With a moof at 632 and its
        // mdat cut short, complete stays at 632 and both go; with the mdat whole, it moves to the
        // end of that box.
        complete = type == "moof" ? beforeFragmentHeader : offset;
    }
    if (complete < size)
        return file.resize(complete);
    return true;
}

tl::expected<std::unique_ptr<AudioFileWriter>, QString> createAacFileWriter(const QString &path,
                                                                            const AudioFileWriterSettings &settings)
{
    const QFileInfo info(path);
    if (!info.dir().exists())
        return tl::make_unexpected(QStringLiteral("The folder %1 does not exist").arg(info.dir().path()));
    if (info.exists())
        return tl::make_unexpected(QStringLiteral("The file %1 already exists").arg(path));
    // The limit of 8 channels matches the plane pointers in an AVFrame's data array, which
    // encodeAvailable hands to the FIFO.
    if (settings.sampleRate <= 0 || settings.channels <= 0 || settings.channels > 8 || settings.bitRate <= 0)
        return tl::make_unexpected(QStringLiteral("Invalid output settings"));
    // Comes before the writer is created, because create calls into FFmpeg straight away.
    if (const std::string &missing = libraries::ffmpeg().open(); !missing.empty())
        return tl::make_unexpected(QStringLiteral("Audio cannot be recorded: %1").arg(QString::fromStdString(missing)));
    auto writer = std::make_unique<AacFileWriter>(path, settings);
    if (const QString error = writer->create(); !error.isEmpty())
        return tl::make_unexpected(error);
    return writer;
}

} // namespace murvane
