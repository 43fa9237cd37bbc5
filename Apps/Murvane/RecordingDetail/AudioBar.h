// The player row of the detail header: play and pause, the scrubber, the time, skipping 15 seconds
// back and forward, the speed and the audio download into a folder the user picks.
#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;

namespace murvane {
class MurvanePlayerAsync;
class LoadingView;
}

namespace murvane::RecordingDetail {

class AudioBar : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        MurvanePlayerAsync *player = nullptr;
        QString recordingId;
        double recordingDuration = 0;
        // The backend's audio link; without one there is no download button.
        std::optional<QUrl> audioLink;
        // Downloads the audio into the chosen folder (the recordings model reports the outcome).
        std::function<void(const QString &recordingId, const QUrl &link, const QString &directory)> download;
    };

    explicit AudioBar(Options options, QWidget *parent = nullptr);

    void togglePlayback();
    void skipBackward();
    void skipForward();
    void changePlaybackSpeed();
    void scrub(double x, double width);
    // Opens the folder chooser without blocking; the download starts when the user picks a folder.
    void downloadAudio();

    QString playbackTimeText() const;
    QString speedLabel() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void fitGaps();
    void track(const QString &info, const QString &feature, const QString &action, const QVariantMap &extra = {});

    Options m_options;
    QToolButton *m_play = nullptr;
    LoadingView *m_loading = nullptr;
    QWidget *m_scrubber = nullptr;
    QLabel *m_time = nullptr;
    QToolButton *m_speed = nullptr;
    QToolButton *m_download = nullptr;
    QPointer<QWidget> m_chooser;
};

} // namespace murvane::RecordingDetail
