// A short video of the application's assets played in a loop behind other content, filling the
// area with its aspect ratio kept (edges cropped), with an optional gradient over it. FFmpeg decodes
// the clip once; its frames are shown at the clip's frame rate from the shared scheduler.
#pragma once

#include <QImage>
#include <QLinearGradient>
#include <QList>
#include <QObject>
#include <QWidget>

#include <optional>

namespace murvane {

class PlayerViewModel : public QObject
{
    Q_OBJECT

public:
    explicit PlayerViewModel(QString videoName, double playbackPosition = 0, QObject *parent = nullptr);
    ~PlayerViewModel() override;

    // The decoded clip; empty when there is none.
    bool hasPlayer() const { return !m_frames.isEmpty(); }
    const QString &videoName() const { return m_videoName; }
    void setVideoName(const QString &name);
    // Loads "<name>.mp4" from the asset folders; a missing or unreadable file keeps the old clip.
    void setupPlayer();
    // Seeks to the start position and plays; loops at the end.
    void play();
    bool isPlaying() const { return m_isPlaying; }
    QImage currentFrame() const;
    int frameIndex() const { return m_frameIndex; }
    int frameCount() const { return int(m_frames.size()); }
    int loopCount() const { return m_loops; }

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
    double m_frameRate = 25;
    int m_frameIndex = 0;
    bool m_isPlaying = false;
    quint64 m_work = 0;
    int m_loops = 0;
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
