// Looping video background.
#include "Murvane/UIKit/VideoBackgroundView.h"

#include "MurvaneLibraries/Libraries.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QVBoxLayout>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace murvane {

// The clip loads here, before a caller can connect, so the playerChanged of this first load
// reaches no slot. Ask hasPlayer() instead.
PlayerViewModel::PlayerViewModel(QString videoName, double playbackPosition, QObject *parent)
    : QObject(parent)
    , m_videoName(std::move(videoName))
    , m_playbackPosition(playbackPosition)
{
    setupPlayer();
}

// An m_work of 0 means that nothing was scheduled.
PlayerViewModel::~PlayerViewModel()
{
    if (m_work)
        Scheduler::shared().cancel(m_work);
}

QStringList PlayerViewModel::assetFolders()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    return {programDir + QStringLiteral("/../share/murvane/Assets"), programDir + QStringLiteral("/Assets")};
}

// Decodes the whole clip before returning, so the caller waits and every frame stays in memory. A
// file that opens but yields no frame counts as unreadable.
std::optional<QList<QImage>> PlayerViewModel::decode(const QString &path, int maxWidth, double *frameRate)
{
    // Without FFmpeg's libraries the film does not play; the view behind it shows as it is.
    if (!libraries::ffmpeg().open().empty())
        return std::nullopt;
    AVFormatContext *format = nullptr;
    const QByteArray file = QFile::encodeName(path);
    if (avformat_open_input(&format, file.constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    QList<QImage> frames;
    AVCodecContext *codec = nullptr;
    SwsContext *scaler = nullptr;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    bool ok = false;
    // A block run once, so that each failure can break out to the one clean-up below. The FFmpeg
    // free calls there accept pointers that are still null.
    do {
        if (avformat_find_stream_info(format, nullptr) < 0)
            break;
        const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (stream < 0)
            break;
        AVStream *video = format->streams[stream];
        const AVCodec *decoder = avcodec_find_decoder(video->codecpar->codec_id);
        if (!decoder)
            break;
        codec = avcodec_alloc_context3(decoder);
        if (!codec || avcodec_parameters_to_context(codec, video->codecpar) < 0 || avcodec_open2(codec, decoder, nullptr) < 0)
            break;
        const AVRational rate = av_guess_frame_rate(format, video, nullptr);
        // An unknown rate becomes 25, and a known one is held between 1 and 60: a clip of 120
        // frames per second is reported as 60. The result is above zero, as play() divides by it.
        if (frameRate)
            *frameRate = rate.num > 0 && rate.den > 0 ? std::clamp(av_q2d(rate), 1.0, 60.0) : 25.0;
        auto take = [&]() {
            while (avcodec_receive_frame(codec, frame) == 0) {
                const int width = std::min(frame->width, maxWidth);
                // Keeps the aspect ratio and never enlarges: 1920 by 1080 with a maxWidth of 1280
                // gives 1080 * 1280 / 1920 = 720. Very flat frames keep a height of at least 1.
                const int height = std::max(1, frame->height * width / std::max(1, frame->width));
                // Reuses the scaler while size and pixel format stay the same, and replaces it if
                // they change within the stream.
                scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format), width,
                                              height, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
                if (!scaler)
                    return;
                QImage image(width, height, QImage::Format_RGB32);
                uint8_t *planes[4] = {image.bits(), nullptr, nullptr, nullptr};
                int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
                sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
                frames.append(image);
                // A background clip is short; a long file is cut rather than filling memory.
                if (frames.size() >= 1800)
                    return;
            }
        };
        while (av_read_frame(format, packet) >= 0 && frames.size() < 1800) {
            // One packet may yield no frame or several, so take() empties the decoder after each.
            // Packets of other streams, such as sound, are skipped but still unreferenced below.
            if (packet->stream_index == stream && avcodec_send_packet(codec, packet) >= 0)
                take();
            av_packet_unref(packet);
        }
        // A null packet marks the end of input. The decoder may still hold frames back for
        // reordering, and without this the last ones would be lost.
        avcodec_send_packet(codec, nullptr);
        take();
        ok = !frames.isEmpty();
    } while (false);
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    if (!ok)
        return std::nullopt;
    return frames;
}

// Changes the name alone: the old clip goes on until setupPlayer() runs.
void PlayerViewModel::setVideoName(const QString &name)
{
    m_videoName = name;
}

namespace videobackground_detail {

// Built on the first call, so a clip can be registered from another file's static initialiser,
// whatever order those run in.
QHash<QString, DrawnClip> &drawnClips()
{
    static QHash<QString, DrawnClip> clips;
    return clips;
}

// Drawn clips play at this rate: smooth enough for slow motion, and half the film's own.
constexpr double drawnFrameRate = 30;

} // namespace videobackground_detail

void PlayerViewModel::registerDrawnClip(const QString &name, DrawnClip clip)
{
    videobackground_detail::drawnClips().insert(name, std::move(clip));
}

std::optional<DrawnClip> PlayerViewModel::drawnClipNamed(const QString &name)
{
    const auto &clips = videobackground_detail::drawnClips();
    const auto found = clips.constFind(name);
    // A clip without a paint function or with no length counts as not registered, so paintEvent()
    // can call paint unchecked.
    if (found == clips.constEnd() || !found->paint || found->length <= 0)
        return std::nullopt;
    return *found;
}

int PlayerViewModel::frameCount() const
{
    // A drawn clip has no stored frames, so its count comes from its length: 2.5 seconds at 30 per
    // second is 75. It is at least 1, which keeps the clamps to frameCount() - 1 valid.
    if (m_drawn)
        return std::max(1, int(std::lround(m_drawn->length * m_frameRate)));
    return int(m_frames.size());
}

void PlayerViewModel::setupPlayer()
{
    for (const QString &folder : assetFolders()) {
        const QString path = folder + QLatin1Char('/') + m_videoName + QStringLiteral(".mp4");
        if (!QFileInfo(path).isFile())
            continue;
        double rate = 25;
        if (auto frames = decode(path, 1280, &rate)) {
            m_frames = *frames;
            m_drawn.reset();
            m_frameRate = rate;
            // The start position in seconds becomes a frame index: 1.5 at 25 per second is frame
            // 37. A position past the end stops at the last frame.
            m_frameIndex = std::clamp(int(m_playbackPosition * m_frameRate), 0, int(m_frames.size()) - 1);
            Q_EMIT playerChanged();
        }
        // The first folder that has the file settles the matter. If decoding failed, neither the
        // next folder nor a drawn clip is tried.
        return;
    }
    // No file: the clip the application draws under that name, if any.
    if (auto drawn = drawnClipNamed(m_videoName)) {
        m_frames.clear();
        m_drawn = std::move(drawn);
        m_frameRate = videobackground_detail::drawnFrameRate;
        m_frameIndex = std::clamp(int(m_playbackPosition * m_frameRate), 0, frameCount() - 1);
        Q_EMIT playerChanged();
    }
}

void PlayerViewModel::play()
{
    if (!hasPlayer())
        return;
    m_frameIndex = std::clamp(int(std::floor(m_playbackPosition)) * int(m_frameRate), 0, frameCount() - 1);
    m_isPlaying = true;
    // A clip already playing has its old step cancelled first. Otherwise two steps would advance
    // the same index, and a new clip would keep the old one's rate as well.
    if (m_work)
        Scheduler::shared().cancel(m_work);
    m_work = Scheduler::shared().scheduleRepeating(1.0 / m_frameRate, [this] { advance(); }, this);
    Q_EMIT frameChanged();
}

void PlayerViewModel::advance()
{
    if (!hasPlayer())
        return;
    if (++m_frameIndex >= frameCount()) {
        // The end: back to zero and on, without end.
        m_frameIndex = 0;
    }
    Q_EMIT frameChanged();
}

// Null while a drawn clip plays, since setupPlayer() empties the frames then; paintEvent()
// therefore asks for the drawn clip first.
QImage PlayerViewModel::currentFrame() const
{
    return m_frames.isEmpty() ? QImage() : m_frames.at(m_frameIndex);
}

VideoBackgroundView::VideoBackgroundView(QString videoName, std::optional<QLinearGradient> overlayGradient, QWidget *content,
                                         QWidget *parent)
    : QWidget(parent)
    , m_viewModel(new PlayerViewModel(std::move(videoName), 0, this))
    , m_overlayGradient(std::move(overlayGradient))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content)
        layout->addWidget(content);
    connect(m_viewModel, &PlayerViewModel::frameChanged, this, qOverload<>(&QWidget::update));
    connect(m_viewModel, &PlayerViewModel::playerChanged, this, qOverload<>(&QWidget::update));
}

void VideoBackgroundView::setVideoName(const QString &name)
{
    if (name == m_viewModel->videoName())
        return;
    m_viewModel->setVideoName(name);
    // Loading comes before play(), which takes the frame rate and frame count of the clip now
    // held. If nothing could be loaded, this restarts the old clip.
    m_viewModel->setupPlayer();
    m_viewModel->play();
}

// Each showing starts the clip again from its start position.
void VideoBackgroundView::showEvent(QShowEvent *)
{
    m_viewModel->play();
}

void VideoBackgroundView::paintEvent(QPaintEvent *)
{
    if (const auto &drawn = m_viewModel->drawnClip()) {
        QPainter painter(this);
        // The clip's function may change the painter's transform, clip or opacity; restoring them
        // keeps the gradient over the whole view.
        painter.save();
        drawn->paint(painter, QRectF(rect()), m_viewModel->drawnTime());
        painter.restore();
        if (m_overlayGradient)
            painter.fillRect(rect(), *m_overlayGradient);
        return;
    }
    const QImage frame = m_viewModel->currentFrame();
    if (frame.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Aspect fill: the frame covers the whole area, its edges cropped.
    const QSizeF scaled = QSizeF(frame.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    // Centred, so the overflow is cropped equally on both sides: a 1280 by 720 frame in a 400 by
    // 400 view is drawn about 711 wide, starting near x = -156.
    const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(), scaled.height());
    painter.drawImage(target, frame);
    if (m_overlayGradient)
        painter.fillRect(rect(), *m_overlayGradient);
}

} // namespace murvane
