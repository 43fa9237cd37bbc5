// The recording player: preparation off the GUI thread, one playback thread per run (decode,
// tempo filter, sound-server stream), the position ticks on the GUI thread.
#include "MurvanePlatform/AudioPlayback/StreamingAudioPlayer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThreadPool>

#include "MurvaneLibraries/Libraries.h"

#include <pulse/error.h>
#include <pulse/simple.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <type_traits>

namespace murvane {

namespace streamingplayer_detail {

// Formats a recording comes in. Playlists, concatenation lists and other formats that name further
// files or network addresses are not among them, and only the file protocol is allowed.
constexpr const char *kFormatWhitelist = "mov,mp4,m4a,3gp,3g2,mj2,aac,mp3,wav,flac,ogg,matroska,webm,caf,aiff,w64";

// Owns the demuxer and decoder of one opened file and frees them when it goes out of scope.
// openInput() may fail halfway and leave some of it set, so each pointer is checked on its own.
struct Input
{
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    int stream = -1;
    // Nothing opened, nothing of FFmpeg is called: its libraries may be missing.
    ~Input()
    {
        if (codec)
            avcodec_free_context(&codec);
        if (format)
            avformat_close_input(&format);
    }
};

QString ffmpegError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return QString::fromUtf8(text);
}

// The filter library, loaded by the first playback rather than with the program: it and the two
// dozen libraries only it needs (speech synthesis voices, Vulkan, rubberband and more) cost every
// start of both programs about 70 ms of processor time to map and relocate, and only the tempo
// filter here uses it. Its functions are looked up once; `error` says why when they are missing.
struct FilterLibrary
{
    decltype(&avfilter_graph_alloc) graphAlloc = nullptr;
    decltype(&avfilter_graph_free) graphFree = nullptr;
    decltype(&avfilter_get_by_name) getByName = nullptr;
    decltype(&avfilter_graph_create_filter) createFilter = nullptr;
    decltype(&avfilter_inout_alloc) inOutAlloc = nullptr;
    decltype(&avfilter_inout_free) inOutFree = nullptr;
    decltype(&avfilter_graph_parse_ptr) parse = nullptr;
    decltype(&avfilter_graph_config) configure = nullptr;
    decltype(&av_buffersink_get_frame) sinkGetFrame = nullptr;
    decltype(&av_buffersrc_add_frame_flags) sourceAddFrame = nullptr;
    QString error;

    // The static is initialised once even when two playback threads arrive together; a failed load
    // is remembered as well and not tried again while the program runs.
    static const FilterLibrary &shared()
    {
        static const FilterLibrary library = load();
        return library;
    }

private:
    static FilterLibrary load()
    {
        FilterLibrary library;
        // The major version the program was built against: its functions' signatures are those.
        const QByteArray name = "libavfilter.so." + QByteArray::number(LIBAVFILTER_VERSION_MAJOR);
        // RTLD_LOCAL keeps the library's symbols out of the program's global lookup, so its
        // functions are reached only through the pointers here.
        void *handle = dlopen(name.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            library.error = QString::fromLocal8Bit(dlerror());
            return library;
        }
        bool found = true;
        // Takes the pointer's type from the field it fills, and one missing symbol is enough to
        // clear `found` for good.
        const auto resolve = [&](auto &function, const char *symbol) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, symbol));
            found = found && function;
        };
        resolve(library.graphAlloc, "avfilter_graph_alloc");
        resolve(library.graphFree, "avfilter_graph_free");
        resolve(library.getByName, "avfilter_get_by_name");
        resolve(library.createFilter, "avfilter_graph_create_filter");
        resolve(library.inOutAlloc, "avfilter_inout_alloc");
        resolve(library.inOutFree, "avfilter_inout_free");
        resolve(library.parse, "avfilter_graph_parse_ptr");
        resolve(library.configure, "avfilter_graph_config");
        resolve(library.sinkGetFrame, "av_buffersink_get_frame");
        resolve(library.sourceAddFrame, "av_buffersrc_add_frame_flags");
        if (!found) // kept loaded: nothing of it runs, and unloading a library of FFmpeg is unsafe
            library = FilterLibrary{.error = QStringLiteral("%1 lacks a filter function").arg(QString::fromLatin1(name))};
        return library;
    }
};

// Opens the local file's audio stream and its decoder; the reason when it cannot.
QString openInput(const QString &path, Input &input)
{
    if (const std::string &missing = libraries::ffmpeg().open(); !missing.empty())
        return QStringLiteral("Cannot play the audio: %1").arg(QString::fromStdString(missing));
    AVDictionary *options = nullptr;
    // Both limits go in as options of the open call, so they hold before a byte of the file is
    // interpreted.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kFormatWhitelist, 0);
    const QByteArray name = QFile::encodeName(path);
    int code = avformat_open_input(&input.format, name.constData(), nullptr, &options);
    // The open call leaves the entries it did not use in the dictionary, so it is freed on success
    // and on failure alike.
    av_dict_free(&options);
    if (code < 0)
        return QStringLiteral("Cannot open the audio: %1").arg(ffmpegError(code));
    // Some formats carry no full stream description in their header; this reads ahead in the file
    // to find the parameters the decoder needs.
    if ((code = avformat_find_stream_info(input.format, nullptr)) < 0)
        return QStringLiteral("Cannot read the audio: %1").arg(ffmpegError(code));
    const AVCodec *decoder = nullptr;
    input.stream = av_find_best_stream(input.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (input.stream < 0 || !decoder)
        return QStringLiteral("The file holds no audio");
    input.codec = avcodec_alloc_context3(decoder);
    if (!input.codec)
        return QStringLiteral("Out of memory");
    avcodec_parameters_to_context(input.codec, input.format->streams[input.stream]->codecpar);
    if ((code = avcodec_open2(input.codec, decoder, nullptr)) < 0)
        return QStringLiteral("Cannot decode the audio: %1").arg(ffmpegError(code));
    // Later steps divide by the sample rate and size their buffers by the channel count, so zero
    // in either is refused here.
    if (input.codec->sample_rate <= 0 || input.codec->ch_layout.nb_channels <= 0)
        return QStringLiteral("The audio has no sample rate or channels");
    return {};
}

// The stream's own length comes first, counted in its time base: 441000 units of 1/44100 s are 10
// s. Otherwise the container's length is used, in microseconds: 2500000 is 2.5 s. Without either
// the length is unknown. The input must have been opened successfully.
std::optional<double> inputDuration(const Input &input)
{
    const AVStream *stream = input.format->streams[input.stream];
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        return double(stream->duration) * av_q2d(stream->time_base);
    if (input.format->duration != AV_NOPTS_VALUE && input.format->duration > 0)
        return double(input.format->duration) / AV_TIME_BASE;
    return std::nullopt;
}

// One run of playback from a position at a speed, on a thread of its own, until the end of the
// audio or until stopped.
class Playback
{
public:
    Playback(QString path, double start, double rate)
        : m_path(std::move(path))
        , m_start(start)
        , m_rate(rate)
        , m_position(start)
    {
        // Started in the constructor's body, when every member has been initialised, because run()
        // uses them at once.
        m_thread = std::thread([this] { run(); });
    }
    // Asks the worker to stop and waits for it, so the caller blocks briefly. The worker looks at
    // m_stop between the pieces it writes, which keeps that wait short.
    ~Playback()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    double position() const { return m_position.load(); }
    bool finished() const { return m_finished.load(); }
    // Not atomic: read it only after finished() has returned true.
    const QString &error() const { return m_error; }

private:
    // The error is stored before the flag is raised, so a thread that sees the flag also sees the
    // complete text.
    void run()
    {
        m_error = play();
        m_finished = true;
    }

    // Decodes, filters and writes in one loop on the worker thread. The blocking write to the
    // sound server sets the pace, since it returns only when the server has taken the data. An
    // empty text means the end was reached or a stop was asked for.
    QString play()
    {
        Input input;
        if (QString error = openInput(m_path, input); !error.isEmpty())
            return error;
        AVStream *stream = input.format->streams[input.stream];
        const int sampleRate = input.codec->sample_rate;
        if (m_start > 0) {
            // Seconds become units of the stream's time base: 12.5 s at 1/1000 is 12500. Seeking
            // backward lands at or before that point, and the trim filter removes the surplus.
            const int64_t target = int64_t(m_start / av_q2d(stream->time_base));
            av_seek_frame(input.format, input.stream, target, AVSEEK_FLAG_BACKWARD);
            avcodec_flush_buffers(input.codec);
        }
        // Mono stays mono and anything wider is mixed down to two: a file with 6 channels is
        // played as stereo.
        const int outChannels = std::min(input.codec->ch_layout.nb_channels, 2);

        // abuffer (timestamps in samples) -> atrim (drops what lies before the position; a seek
        // lands on an earlier packet) -> atempo (speed, same pitch) -> float mono or stereo.
        const FilterLibrary &filters = FilterLibrary::shared();
        if (!filters.error.isEmpty())
            return QStringLiteral("Cannot load the audio filters: %1").arg(filters.error);
        // The guard below frees the graph, and with it the filters made in it, on every later
        // return.
        AVFilterGraph *graph = filters.graphAlloc();
        if (!graph)
            return QStringLiteral("Out of memory");
        struct GraphGuard
        {
            AVFilterGraph *&graph;
            const FilterLibrary &filters;
            ~GraphGuard() { filters.graphFree(&graph); }
        } graphGuard{graph, filters};
        // A file may give a channel count without saying which speaker each one is; the usual
        // layout for that count is taken then, because the filter source needs a named layout.
        AVChannelLayout layout{};
        if (input.codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&layout, input.codec->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&layout, &input.codec->ch_layout);
        char layoutText[128] = {};
        av_channel_layout_describe(&layout, layoutText, sizeof(layoutText));
        av_channel_layout_uninit(&layout);
        // The source must be told exactly what the decoder delivers. The time base of one sample,
        // such as 1/48000, is the one feed() converts timestamps to.
        const QByteArray sourceArgs = QStringLiteral("time_base=1/%1:sample_rate=%1:sample_fmt=%2:channel_layout=%3")
                                              .arg(sampleRate)
                                              .arg(QString::fromUtf8(av_get_sample_fmt_name(input.codec->sample_fmt)))
                                              .arg(QString::fromUtf8(layoutText))
                                              .toUtf8();
        AVFilterContext *source = nullptr;
        AVFilterContext *sink = nullptr;
        if (filters.createFilter(&source, filters.getByName("abuffer"), "in", sourceArgs.constData(), nullptr, graph) < 0
            || filters.createFilter(&sink, filters.getByName("abuffersink"), "out", nullptr, nullptr, graph) < 0)
            return QStringLiteral("Cannot set up the audio filters");
        // For a start of 12.5 s at speed 1.5 the chain begins
        // "atrim=start=12.500000,asetpts=PTS-STARTPTS,atempo=1.5000". Timestamps restart at zero
        // after the trim. The last filter fixes packed floats at the decoder's rate, which the
        // byte counts below rely on.
        const QByteArray chain = QStringLiteral("atrim=start=%1,asetpts=PTS-STARTPTS,atempo=%2,aformat=sample_fmts=flt:"
                                                "sample_rates=%3:channel_layouts=%4")
                                         .arg(m_start, 0, 'f', 6)
                                         .arg(m_rate, 0, 'f', 4)
                                         .arg(sampleRate)
                                         .arg(outChannels == 1 ? QStringLiteral("mono") : QStringLiteral("stereo"))
                                         .toUtf8();
        // The names are seen from outside the chain: the source's open output feeds the chain's
        // "in", and the chain's "out" feeds the sink's open input.
        AVFilterInOut *outputs = filters.inOutAlloc();
        AVFilterInOut *inputs = filters.inOutAlloc();
        outputs->name = av_strdup("in");
        outputs->filter_ctx = source;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink;
        int code = filters.parse(graph, chain.constData(), &inputs, &outputs, nullptr);
        // Parsing may leave unconnected ends in both lists, so they are freed whether it succeeded
        // or not.
        filters.inOutFree(&inputs);
        filters.inOutFree(&outputs);
        if (code < 0 || filters.configure(graph, nullptr) < 0)
            return QStringLiteral("Cannot set up the audio filters");

        // The sound server's client library is opened with the first connection.
        if (const std::string &missing = libraries::pulse().open(); !missing.empty())
            return QStringLiteral("Cannot reach the sound server: %1").arg(QString::fromStdString(missing));
        // Matches what the filter chain is told to deliver, so the filtered bytes can be written
        // without conversion.
        pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(sampleRate), uint8_t(outChannels)};
        // A short buffer: a pause or a seek is heard at once, and the position is close to what
        // is heard.
        pa_buffer_attr attributes{};
        attributes.maxlength = uint32_t(-1);
        // The target is 150 ms: at 48000 Hz in stereo that is 7200 frames of 8 bytes, 57600 bytes.
        // The fields set to uint32_t(-1) leave the choice to the server.
        attributes.tlength = uint32_t(pa_usec_to_bytes(150 * 1000, &spec));
        attributes.prebuf = uint32_t(-1);
        attributes.minreq = uint32_t(-1);
        attributes.fragsize = uint32_t(-1);
        int paError = 0;
        const QByteArray application = QCoreApplication::applicationName().toUtf8();
        pa_simple *out = pa_simple_new(nullptr, application.isEmpty() ? "murvane" : application.constData(),
                                       PA_STREAM_PLAYBACK, nullptr,
                                       "recording audio", &spec, nullptr, &attributes, &paError);
        if (!out)
            return QStringLiteral("Cannot reach the sound server: %1").arg(QString::fromUtf8(pa_strerror(paError)));
        // Declared after the graph's guard and so destroyed before it: the connection closes
        // first, then the filters go, then the input.
        struct OutGuard
        {
            pa_simple *out;
            ~OutGuard() { pa_simple_free(out); }
        } outGuard{out};

        // One packet and two frames are reused for the whole run. Their contents are unreferenced
        // after each use, and the guard frees the structures themselves.
        AVPacket *packet = av_packet_alloc();
        AVFrame *frame = av_frame_alloc();
        AVFrame *filtered = av_frame_alloc();
        struct FrameGuard
        {
            AVPacket *&packet;
            AVFrame *&frame;
            AVFrame *&filtered;
            ~FrameGuard()
            {
                av_packet_free(&packet);
                av_frame_free(&frame);
                av_frame_free(&filtered);
            }
        } frameGuard{packet, frame, filtered};

        int64_t written = 0; // frames handed to the sound server
        int64_t nextPts = 0;
        // Writes whatever the filters have ready. It returns false only when the sound server
        // refuses a write; a sink that wants more input, or has ended, counts as success.
        const auto drainFilter = [&]() -> bool {
            while (!m_stop) {
                const int got = filters.sinkGetFrame(sink, filtered);
                if (got < 0)
                    return true;
                const auto *data = reinterpret_cast<const uint8_t *>(filtered->data[0]);
                const size_t bytes = size_t(filtered->nb_samples) * outChannels * sizeof(float);
                // Written in pieces of about 40 ms, so that a stop is heard within that.
                const size_t piece = size_t(sampleRate / 25) * outChannels * sizeof(float);
                for (size_t at = 0; at < bytes && !m_stop; at += piece) {
                    // The last piece of a frame is usually shorter; the loop ends once it has been
                    // written.
                    const size_t length = std::min(piece, bytes - at);
                    if (pa_simple_write(out, data + at, length, &paError) < 0) {
                        av_frame_unref(filtered);
                        return false;
                    }
                    written += int64_t(length / (outChannels * sizeof(float)));
                    const pa_usec_t latency = pa_simple_get_latency(out, &paError);
                    // What was written less what still waits in the server. With 96000 frames at
                    // 48000 Hz and a latency of 0.15 s, 1.85 s have been heard; from a start of 10
                    // s at speed 2 the position is 10 + 1.85 * 2 = 13.7 s. The floor keeps a large
                    // first latency from giving a position before the start.
                    const double heard = std::max(0.0, double(written) / sampleRate - double(latency) / 1e6);
                    m_position = m_start + heard * m_rate;
                }
                av_frame_unref(filtered);
            }
            return true;
        };
        // Puts one decoded frame into the filters and plays what comes out. A null frame tells the
        // source that the audio has ended, so the filters release what they still hold.
        const auto feed = [&](AVFrame *decoded) -> bool {
            if (decoded) {
                // A timestamp of 1500 at 1/1000 becomes sample 72000 at 48000 Hz. A frame without
                // one is placed where the previous frame ended: after 1024 samples from there,
                // 73024.
                const int64_t best = decoded->best_effort_timestamp;
                decoded->pts = best == AV_NOPTS_VALUE ? nextPts
                                                      : av_rescale_q(best, stream->time_base, AVRational{1, sampleRate});
                nextPts = decoded->pts + decoded->nb_samples;
            }
            // The filters take a reference of their own, so the caller can unreference its frame
            // and decode into it again.
            if (filters.sourceAddFrame(source, decoded, AV_BUFFERSRC_FLAG_KEEP_REF) < 0)
                return false;
            return drainFilter();
        };
        while (!m_stop) {
            code = av_read_frame(input.format, packet);
            if (code < 0)
                break; // the end (or a broken tail: what decoded is played)
            // Packets of other streams, such as a video's picture, and packets the decoder rejects
            // are skipped, and the loop goes on with the next one.
            if (packet->stream_index == input.stream && avcodec_send_packet(input.codec, packet) >= 0) {
                // One packet may yield no frame, one or several, so frames are taken until the
                // decoder asks for more.
                while (avcodec_receive_frame(input.codec, frame) >= 0) {
                    const bool ok = feed(frame);
                    av_frame_unref(frame);
                    if (!ok)
                        return QStringLiteral("Playback failed: %1").arg(QString::fromUtf8(pa_strerror(paError)));
                }
            }
            av_packet_unref(packet);
        }
        if (m_stop) {
            // Drops what the server has not played yet; otherwise a pause would be followed by the
            // rest of the buffer.
            pa_simple_flush(out, &paError);
            return {};
        }
        // A null packet tells the decoder that no more is coming, and it then hands out the frames
        // it had held back.
        avcodec_send_packet(input.codec, nullptr);
        while (avcodec_receive_frame(input.codec, frame) >= 0) {
            feed(frame);
            av_frame_unref(frame);
        }
        // The tempo filter keeps samples back to join its pieces; without this the last moments of
        // the audio would be lost.
        feed(nullptr);
        // Waits until the server has played everything, so finished() does not turn true while
        // sound is still to be heard.
        if (!m_stop)
            pa_simple_drain(out, &paError);
        else
            pa_simple_flush(out, &paError);
        // After a full drain nothing waits in the server, so no latency is taken off.
        m_position = m_start + double(written) / sampleRate * m_rate;
        return {};
    }

    QString m_path;
    double m_start;
    double m_rate;
    std::atomic<double> m_position;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
    QString m_error;
    std::thread m_thread;
};

} // namespace streamingplayer_detail

using streamingplayer_detail::Playback;

MurvanePlayerAsync::MurvanePlayerAsync(std::optional<QUrl> url, QObject *parent)
    : QObject(parent)
    , m_url(std::move(url))
{
    setupPlayer();
}

MurvanePlayerAsync::~MurvanePlayerAsync()
{
    // The repeating tick calls into this object, so it is cancelled before anything is torn down.
    if (m_tick)
        Scheduler::shared().cancel(m_tick);
    // Late preparations find the generation changed and drop their result.
    ++m_generation;
    // Blocks until the playback thread has ended.
    m_playback.reset();
}

// The same address changes nothing here, even after a failure; load() is the call that prepares it
// again.
void MurvanePlayerAsync::setUrl(std::optional<QUrl> url)
{
    if (m_url == url)
        return;
    m_url = std::move(url);
    setupPlayer();
}

void MurvanePlayerAsync::load(std::optional<QUrl> url)
{
    // For the address already set, three things can happen: audio that is not ready or whose file
    // changed is prepared again, a kept copy of a link is compared with the server, and any other
    // file stays as it is.
    if (m_url == url) {
        if (m_url && (!m_isReady || preparedFileChanged())) {
            setupPlayer();
        } else if (m_url && m_path == localCopyPath(*m_url)) {
            // The audio behind a link may have grown since it was kept (a meeting's audio fetched
            // before its last part was in): a copy that no longer matches is fetched again.
            const quint64 generation = m_generation;
            // The answer comes later, when the player may be gone or set to other audio, so both
            // the pointer and the generation are checked.
            QPointer<MurvanePlayerAsync> self(this);
            checkRemoteCopy(*m_url, m_path, [self, generation](bool changed) {
                if (!self || !changed || generation != self->m_generation)
                    return;
                QFile::remove(self->m_path);
                self->setupPlayer();
            });
        }
        return;
    }
    setUrl(std::move(url));
}

// The single way in for new audio: it ends the current run, clears what belonged to the old file
// and starts one preparation. Readiness is announced later by prepared(), or a reason by fail().
void MurvanePlayerAsync::setupPlayer()
{
    stopPlayback();
    if (m_tick) {
        Scheduler::shared().cancel(m_tick);
        m_tick = 0;
    }
    // Every preparation started before this one is for another audio now: its result is dropped.
    const quint64 generation = ++m_generation;
    setIsReady(false);
    m_path.clear();
    m_preparedStamp = {};
    m_playWhenReady = false;
    // Cleared after stopPlayback(), which stores the old run's position here; the other way round
    // the new audio would start in the middle.
    m_position = 0;
    if (!m_url) {
        QPointer<MurvanePlayerAsync> self(this);
        // Queued, so the two change signals are sent after the caller has returned to the event
        // loop, and not from within the constructor, where nobody is connected yet.
        QMetaObject::invokeMethod(
                this,
                [self] {
                    if (!self)
                        return;
                    self->setSliderPercentage(0);
                    self->setPlayingTime(QStringLiteral("00:00"));
                },
                Qt::QueuedConnection);
        return;
    }
    const QString scheme = m_url->scheme().toLower();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("http")) {
        fetchRemote(*m_url, generation);
    } else if (m_url->isLocalFile()) {
        prepareLocal(m_url->toLocalFile(), generation);
    } else {
        // "concat:", "subfile:", "data:" and the like name inputs FFmpeg would assemble itself.
        fail(QStringLiteral("The audio link is not a web address or a local file"));
    }
}

QString MurvanePlayerAsync::localCopyPath(const QUrl &url) const
{
    const QString directory
            = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/audio");
    // The same link always gives the same name, so a later run finds the copy again. The first 32
    // hexadecimal digits are 128 bits of the hash.
    const QByteArray key = QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha256).toHex().left(32);
    // The link's suffix only when it is a plain short word: the name is ours, never the link's.
    QString suffix = QFileInfo(url.path()).suffix().toLower();
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,5}$"));
    // "m4a" passes; an empty suffix, one of more than five characters or one with other signs
    // becomes "audio".
    if (!plain.match(suffix).hasMatch())
        suffix = QStringLiteral("audio");
    return directory + QLatin1Char('/') + QString::fromLatin1(key) + QLatin1Char('.') + suffix;
}

namespace {
constexpr int kRemoteCopyCheckTimeoutMs = 3000;
} // namespace

// Without a manager set, one is made on first need as a child of this object, and it is reused for
// later requests.
QNetworkAccessManager *MurvanePlayerAsync::network()
{
    if (!m_network) {
        if (!m_ownNetwork)
            m_ownNetwork = new QNetworkAccessManager(this);
        m_network = m_ownNetwork;
    }
    return m_network;
}

// Compares the length of the kept file with the server's and calls `done` once. `changed` is true
// only when the server named a length and it differs; no answer, an error or an unknown length
// counts as unchanged, so the copy stays usable offline.
void MurvanePlayerAsync::checkRemoteCopy(const QUrl &url, const QString &path, std::function<void(bool changed)> done)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Asks for the first byte only: a server that supports ranges then states the full length in
    // its Content-Range header.
    request.setRawHeader("Range", "bytes=0-0");
    // A network that drops the question rather than refusing it leaves the kept copy to play.
    request.setTransferTimeout(kRemoteCopyCheckTimeoutMs);
    QNetworkReply *reply = network()->get(request);
    reply->setParent(this);
    // Shared by the two connections below, since both signals lead to the same handler and the
    // answer must be given once.
    auto answered = std::make_shared<bool>(false);
    // The headers are enough: the length is read from them and the rest is not waited for.
    auto settle = [reply, path, answered, done = std::move(done)] {
        if (*answered)
            return;
        *answered = true;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        qint64 total = -1;
        // A cancelled request is let through to the status check; when it was cancelled before any
        // headers came, the status is 0 and the length stays unknown.
        if (reply->error() == QNetworkReply::NoError || reply->error() == QNetworkReply::OperationCanceledError) {
            if (status == 206) {
                const QByteArray range = reply->rawHeader("Content-Range");
                // "bytes 0-0/12345" gives 12345. A server that does not know the length sends "*"
                // after the slash, which is no number and leaves -1.
                const qsizetype slash = range.lastIndexOf('/');
                bool ok = false;
                if (slash >= 0)
                    total = range.mid(slash + 1).trimmed().toLongLong(&ok);
                if (!ok)
                    total = -1;
            } else if (status == 200) {
                const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
                total = length.isValid() ? length.toLongLong() : -1;
            }
        }
        // Aborting can emit finished at once and enter this handler again; the flag set at its
        // start turns that second call away.
        reply->abort();
        reply->deleteLater();
        done(total >= 0 && total != QFileInfo(path).size());
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, settle);
    connect(reply, &QNetworkReply::finished, this, settle);
}

// A kept copy is used when the check finds no difference, and is deleted and fetched anew when it
// does. The generation is compared first, so an answer for earlier audio does not remove or open
// anything.
void MurvanePlayerAsync::fetchRemote(const QUrl &url, quint64 generation)
{
    const QString path = localCopyPath(url);
    if (QFileInfo(path).isFile()) {
        QPointer<MurvanePlayerAsync> self(this);
        checkRemoteCopy(url, path, [self, url, path, generation](bool changed) {
            if (!self || generation != self->m_generation)
                return;
            if (changed) {
                QFile::remove(path);
                self->downloadRemote(url, generation);
            } else {
                self->prepareLocal(path, generation);
            }
        });
        return;
    }
    downloadRemote(url, generation);
}

void MurvanePlayerAsync::downloadRemote(const QUrl &url, quint64 generation)
{
    const QString path = localCopyPath(url);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The data goes to a ".part" name first, so a file under the final name is one whose fetch
    // reached its end.
    const QString partial = path + QStringLiteral(".part");
    auto file = std::make_shared<QFile>(partial);
    // Measured before opening, because opening for writing creates the file when it is absent. It
    // is also the offset asked for: with 5000 bytes kept the header reads "bytes=5000-".
    const qint64 have = file->exists() ? file->size() : 0;
    if (!file->open(QIODevice::ReadWrite)) {
        fail(QStringLiteral("Cannot keep the audio: %1").arg(file->errorString()));
        return;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // What an interrupted fetch kept is not fetched again.
    if (have > 0)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(have) + '-');
    QNetworkReply *reply = network()->get(request);
    reply->setParent(this);
    // The handlers outlive this function, so their flags and the file are held by shared pointers
    // and last as long as the connections do.
    auto started = std::make_shared<bool>(false);
    auto failed = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::readyRead, this, [reply, file, have, started, failed] {
        if (*failed)
            return;
        // Decided at the first data, when the status is known, and once only: a second seek or
        // resize would overwrite what has just been written.
        if (!*started) {
            *started = true;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // 206 continues the kept part; a whole answer (200) starts over.
            if (status == 206 && have > 0)
                file->seek(have);
            else {
                file->resize(0);
                file->seek(0);
            }
        }
        if (file->write(reply->readAll()) < 0) {
            *failed = true;
            // An abort is reported through finished, where the flag set above leads to the failure
            // branch.
            reply->abort();
        }
    });
    QPointer<MurvanePlayerAsync> self(this);
    connect(reply, &QNetworkReply::finished, this, [self, reply, file, path, partial, generation, failed] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (!*failed && reply->error() == QNetworkReply::NoError && (status == 200 || status == 206)) {
            file->write(reply->readAll());
            file->close();
            // QFile::rename does not replace an existing file, so an older copy is removed first.
            QFile::remove(path);
            if (!QFile::rename(partial, path))
                *failed = true;
        } else {
            *failed = true;
            file->close();
        }
        // Checked after the rename, so a fetch that completes for audio no longer wanted is still
        // kept for the next time.
        if (!self || generation != self->m_generation)
            return;
        if (*failed) {
            self->fail(QStringLiteral("Cannot fetch the audio: %1").arg(reply->errorString()));
            return;
        }
        self->prepareLocal(path, generation);
    });
}

// Opens the file on a pool thread, only to learn whether it can be played and how long it is; the
// input is closed again when the task ends, and each playback opens its own.
void MurvanePlayerAsync::prepareLocal(const QString &path, quint64 generation)
{
    QPointer<MurvanePlayerAsync> self(this);
    QThreadPool::globalInstance()->start([self, path, generation] {
        streamingplayer_detail::Input input;
        const QString error = streamingplayer_detail::openInput(path, input);
        const std::optional<double> duration
                = error.isEmpty() ? streamingplayer_detail::inputDuration(input) : std::nullopt;
        // The result is queued to the application object, which outlasts a single player. The
        // pointer is looked at only there, on the thread of the application object and not in the
        // pool.
        QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, path, duration, error, generation] {
                    if (self)
                        self->prepared(path, duration, error, generation);
                },
                Qt::QueuedConnection);
    });
}

void MurvanePlayerAsync::prepared(const QString &path, std::optional<double> duration, const QString &error,
                                  quint64 generation)
{
    // Only the current audio's preparation is installed.
    if (generation != m_generation)
        return;
    if (!error.isEmpty()) {
        fail(error);
        return;
    }
    m_path = path;
    // The size and time of the file as it was prepared, against which preparedFileChanged()
    // compares later.
    m_preparedStamp = fileStamp(path);
    watchPreparedFile(path);
    // An unknown or infinite length becomes 0, which elsewhere means no upper limit for a seek and
    // no slider movement.
    setTotalDuration(duration && std::isfinite(*duration) ? *duration : 0);
    setIsReady(true);
    m_tick = Scheduler::shared().scheduleRepeating(kTickInterval, [this] { tick(); }, this);
    // The wish is cleared before the call, because togglePlay() may set it again when the file has
    // changed once more in between.
    if (std::exchange(m_playWhenReady, false))
        togglePlay();
}

void MurvanePlayerAsync::fail(const QString &reason)
{
    m_playWhenReady = false;
    setIsReady(false);
    Q_EMIT failed(reason);
}

// While a run exists its thread knows the position; otherwise m_position holds where the last one
// ended or where a seek went.
double MurvanePlayerAsync::position() const
{
    return m_playback ? m_playback->position() : m_position;
}

// Needs m_path and m_position to be set. Speed and start are fixed when the run is made, so a
// change of either needs a stop and a new start.
void MurvanePlayerAsync::startPlayback()
{
    m_playback = std::make_unique<Playback>(m_path, m_position, playbackRate());
}

void MurvanePlayerAsync::stopPlayback()
{
    if (!m_playback)
        return;
    // Read before the reset, which joins the thread and destroys the run along with its position.
    // Without a run nothing happens and m_position stays.
    m_position = m_playback->position();
    m_playback.reset();
}

// A path without a file gives an empty stamp, so a file that vanishes counts as changed.
MurvanePlayerAsync::FileStamp MurvanePlayerAsync::fileStamp(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    return {info.size(), info.lastModified()};
}

// The watcher and its timer are made once and reused; each call moves the watch to the new path.
// The handler compares with m_path, which must therefore be set before this is called.
void MurvanePlayerAsync::watchPreparedFile(const QString &path)
{
    if (!m_fileWatcher) {
        m_fileWatcher = new QFileSystemWatcher(this);
        m_fileSettled = new QTimer(this);
        m_fileSettled->setSingleShot(true);
        // A file still being written changes more often than this: it is opened again once, after
        // its last write, not on every one.
        m_fileSettled->setInterval(1000);
        connect(m_fileWatcher, &QFileSystemWatcher::fileChanged, this, [this](const QString &changed) {
            if (changed != m_path)
                return;
            // A file replaced by a rename is no longer watched: its successor at the path is.
            if (!m_fileWatcher->files().contains(changed) && QFileInfo::exists(changed))
                m_fileWatcher->addPath(changed);
            // Starting a running timer begins its second anew, so a series of writes leads to one
            // timeout, a second after the last of them.
            m_fileSettled->start();
        });
        connect(m_fileSettled, &QTimer::timeout, this, [this] {
            // Shown but not started: the length shown is the file's as it is now. Once playing,
            // the next press of play opens it again.
            if (!m_isPlaying && position() == 0 && preparedFileChanged())
                setupPlayer();
        });
    }
    // A change still pending for the previous file must not set off a new preparation of this one.
    m_fileSettled->stop();
    if (const QStringList watched = m_fileWatcher->files(); !watched.isEmpty())
        m_fileWatcher->removePaths(watched);
    if (!path.isEmpty() && QFileInfo(path).isFile())
        m_fileWatcher->addPath(path);
}

// Asks the file system on each call. Before anything is ready there is no stamp to compare with,
// and the answer is false.
bool MurvanePlayerAsync::preparedFileChanged() const
{
    return m_isReady && !m_path.isEmpty() && fileStamp(m_path) != m_preparedStamp;
}

void MurvanePlayerAsync::togglePlay()
{
    // Pausing keeps the position, which stopPlayback() stores for the next press.
    if (m_isPlaying) {
        stopPlayback();
        setIsPlaying(false);
        return;
    }
    // The file grew (a meeting's own copy is written while it is recorded) or was replaced since
    // it was opened: it is opened again, and plays once ready, so its whole length is heard.
    if (preparedFileChanged()) {
        setupPlayer();
        // Set after setupPlayer(), which clears it; prepared() then starts the playback.
        m_playWhenReady = true;
        return;
    }
    if (!m_isReady)
        return;
    // At the end, play starts over.
    if (m_totalDuration > 0 && m_position >= m_totalDuration - 0.25) {
        m_position = 0;
        setSliderPercentage(0);
        setPlayingTime(QStringLiteral("00:00"));
    }
    startPlayback();
    setIsPlaying(true);
}

// The target is held between 0 and the length when that is known; otherwise only below by 0. A
// running playback is replaced by one from the new position, and a paused player just remembers
// it. NaN and infinity are ignored.
void MurvanePlayerAsync::seek(double seconds)
{
    if (!std::isfinite(seconds))
        return;
    const bool playing = m_playback != nullptr;
    stopPlayback();
    m_position = std::max(0.0, m_totalDuration > 0 ? std::min(seconds, m_totalDuration) : seconds);
    if (playing)
        startPlayback();
}

void MurvanePlayerAsync::cyclePlaybackRate()
{
    // Goes round: after the last rate the index returns to 0.
    m_currentRateIndex = (m_currentRateIndex + 1) % int(std::size(playbackRates));
    Q_EMIT playbackRateChanged();
    // The running playback continues from where it is at the new speed.
    if (m_playback) {
        stopPlayback();
        startPlayback();
    }
}

void MurvanePlayerAsync::setDragging(bool dragging)
{
    if (m_isDragging == dragging)
        return;
    m_isDragging = dragging;
    Q_EMIT isDraggingChanged();
}

// Runs on the scheduler's repeating tick. The playback thread sends no signals, so its end and its
// errors are noticed here.
void MurvanePlayerAsync::tick()
{
    if (m_playback && m_playback->finished()) {
        // Copied before stopPlayback() destroys the run that holds it.
        const QString error = m_playback->error();
        stopPlayback();
        setIsPlaying(false);
        if (!error.isEmpty())
            Q_EMIT failed(error);
    }
    const double at = position();
    // Without a length there is nothing to divide by. While the user drags the slider it is left
    // alone, or each tick would pull it back.
    if (m_totalDuration > 0 && !m_isDragging) {
        setSliderPercentage(at / m_totalDuration);
        setPlayingTime(formatTime(at));
    }
}

// 75 s gives "01:15" and 3725 s gives "01:02:05"; hours appear from 3600 s on. An absent,
// non-finite or negative value, or one below a second, gives "00:00".
QString MurvanePlayerAsync::formatTime(std::optional<double> seconds)
{
    if (!seconds || !std::isfinite(*seconds) || *seconds < 1)
        return QStringLiteral("00:00");
    // Far beyond any recording; keeps the conversion defined.
    const qint64 s = qint64(std::min(*seconds, 9.0e15));
    const qint64 h = s / 3600;
    const qint64 m = s / 60 - h * 60;
    const qint64 r = s % 60;
    if (s > 3599)
        return QString::asprintf("%02lld:%02lld:%02lld", h, m, r);
    return QString::asprintf("%02lld:%02lld", m, r);
}

// Like the setters below, it signals only on a real change and after the value is stored, so a
// listener that reads it back gets the new one.
void MurvanePlayerAsync::setIsPlaying(bool value)
{
    if (m_isPlaying == value)
        return;
    m_isPlaying = value;
    Q_EMIT isPlayingChanged();
}

void MurvanePlayerAsync::setIsReady(bool value)
{
    if (m_isReady == value)
        return;
    m_isReady = value;
    Q_EMIT isReadyChanged();
}

void MurvanePlayerAsync::setPlayingTime(const QString &value)
{
    if (m_playingTime == value)
        return;
    m_playingTime = value;
    Q_EMIT playingTimeChanged();
}

// Compared exactly, so ticks at a position that has not moved send no signal.
void MurvanePlayerAsync::setSliderPercentage(double value)
{
    if (m_sliderPercentage == value)
        return;
    m_sliderPercentage = value;
    Q_EMIT sliderPercentageChanged();
}

void MurvanePlayerAsync::setTotalDuration(double value)
{
    if (m_totalDuration == value)
        return;
    m_totalDuration = value;
    Q_EMIT totalDurationChanged();
}

} // namespace murvane
