// A short video of the application's assets played in a loop behind other content, filling the
// area with its aspect ratio kept (edges cropped), with an optional gradient over it. FFmpeg decodes
// the clip once; its frames are shown at the clip's frame rate from the shared scheduler. A clip the
// application draws itself (registered by name) plays where no video file of that name is found:
// it is painted at the view's own size on each frame, at the frame's time.
#pragma once

#include <QImage>
#include <QLinearGradient>
#include <QList>
#include <QObject>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace murvane {

// A clip drawn as it plays: its length in seconds, and what it paints into an area at a time
// from 0 to that length.
struct DrawnClip
{
    double length = 0;
    std::function<void(QPainter &painter, const QRectF &area, double t)> paint;
};

class PlayerViewModel : public QObject
{
    Q_OBJECT

public:
    explicit PlayerViewModel(QString videoName, double playbackPosition = 0, QObject *parent = nullptr);
    ~PlayerViewModel() override;

    // A clip to show: decoded frames or a drawn clip.
    bool hasPlayer() const { return !m_frames.isEmpty() || m_drawn.has_value(); }
    const QString &videoName() const { return m_videoName; }
    void setVideoName(const QString &name);
    // Loads "<name>.mp4" from the asset folders, else the drawn clip of that name; a name with
    // neither (or an unreadable file) keeps the old clip.
    void setupPlayer();
    // Seeks to the start position and plays; loops at the end.
    void play();
    bool isPlaying() const { return m_isPlaying; }
    QImage currentFrame() const;
    int frameCount() const;
    // The drawn clip playing, and the time within it of the frame shown.
    const std::optional<DrawnClip> &drawnClip() const { return m_drawn; }
    double drawnTime() const { return m_frameIndex / m_frameRate; }

    // Clips the application draws, by the name a video file would have; a later one of the same
    // name replaces the earlier.
    static void registerDrawnClip(const QString &name, DrawnClip clip);
    static std::optional<DrawnClip> drawnClipNamed(const QString &name);

    // Decodes a video file into frames no wider than `maxWidth`; nothing when it cannot be read.
    static std::optional<QList<QImage>> decode(const QString &path, int maxWidth, double *frameRate);
    static QStringList assetFolders();

Q_SIGNALS:
    void playerChanged();
    void frameChanged();

private:
    void advance();

    QString m_videoName;
    double m_playbackPosition;
    QList<QImage> m_frames;
    std::optional<DrawnClip> m_drawn;
    double m_frameRate = 25;
    int m_frameIndex = 0;
    bool m_isPlaying = false;
    quint64 m_work = 0;
};

class VideoBackgroundView : public QWidget
{
    Q_OBJECT

public:
    VideoBackgroundView(QString videoName, std::optional<QLinearGradient> overlayGradient, QWidget *content,
                        QWidget *parent = nullptr);
    PlayerViewModel *viewModel() const { return m_viewModel; }
    // A change of the name: the new clip replaces the old and plays at once.
    void setVideoName(const QString &name);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    PlayerViewModel *m_viewModel;
    std::optional<QLinearGradient> m_overlayGradient;
};

} // namespace murvane
