// The player of a recording's audio: plays, pauses, seeks and changes speed (keeping the pitch),
// and publishes the position for the player controls. FFmpeg decodes, libavfilter's tempo filter
// changes the speed, a sound-server playback stream plays; the position comes from the stream's
// own timing. Remote audio is fetched by our own network code (certificates checked, an interrupted
// fetch resumed with a range request) into a durable local copy; FFmpeg only ever opens local
// files, by path, and no format that refers to other files or to the network.
#pragma once

#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

#include <QNetworkAccessManager>

namespace murvane {

namespace streamingplayer_detail {
class Playback;
}

class MurvanePlayerAsync : public QObject
{
    Q_OBJECT
public:
    static constexpr double kTickInterval = 0.5;
    static constexpr double playbackRates[] = {1.0, 1.25, 1.5, 1.75, 2.0, 2.5};

    explicit MurvanePlayerAsync(std::optional<QUrl> url = std::nullopt, QObject *parent = nullptr);
    ~MurvanePlayerAsync() override;

    const std::optional<QUrl> &url() const { return m_url; }
    // A different value (nothing counts as a value) prepares the new audio.
    void setUrl(std::optional<QUrl> url);
    // As setUrl; the same audio again is prepared again when it is not ready (a retry) or when its
    // file changed on disk since it was opened.
    void load(std::optional<QUrl> url);

    void togglePlay();
    void seek(double seconds);
    void cyclePlaybackRate();

    bool isPlaying() const { return m_isPlaying; }
    bool isReady() const { return m_isReady; }
    bool isDragging() const { return m_isDragging; }
    // The player controls set it while the user drags the position: the position labels stay.
    void setDragging(bool dragging);
    const QString &playingTime() const { return m_playingTime; }
    double sliderPercentage() const { return m_sliderPercentage; }
    double totalDuration() const { return m_totalDuration; }
    double playbackRate() const { return playbackRates[m_currentRateIndex]; }
    int currentRateIndex() const { return m_currentRateIndex; }
    // Where playback is (or would start), in seconds of the audio.
    double position() const;

    // "00:00", "01:01", "01:00:00"; "00:00" for nothing, negative values and values that are not
    // numbers.
    static QString formatTime(std::optional<double> seconds);
    // The local copy a remote link is kept under (for tests).
    QString localCopyPath(const QUrl &url) const;

Q_SIGNALS:
    void isPlayingChanged();
    void isReadyChanged();
    void isDraggingChanged();
    void playingTimeChanged();
    void sliderPercentageChanged();
    void totalDurationChanged();
    void playbackRateChanged();
    // The audio could not be prepared: the link is refused, the fetch failed or the file does not
    // decode.
    void failed(const QString &reason);

private:
    void setupPlayer();
    void fetchRemote(const QUrl &url, quint64 generation);
    void downloadRemote(const QUrl &url, quint64 generation);
    // Asks the server how long the audio behind the link is now (one byte of it) and answers
    // whether the kept copy differs; no answer, or one without a length, keeps the copy.
    void checkRemoteCopy(const QUrl &url, const QString &path, std::function<void(bool changed)> done);
    QNetworkAccessManager *network();
    void prepareLocal(const QString &path, quint64 generation);
    void prepared(const QString &path, std::optional<double> duration, const QString &error, quint64 generation);
    void startPlayback();
    void stopPlayback();
    void tick();
    void setIsPlaying(bool value);
    void setIsReady(bool value);
    void setPlayingTime(const QString &value);
    void setSliderPercentage(double value);
    void setTotalDuration(double value);
    void fail(const QString &reason);

    struct FileStamp
    {
        qint64 size = -1;
        QDateTime modified;
        friend bool operator==(const FileStamp &, const FileStamp &) = default;
    };
    static FileStamp fileStamp(const QString &path);
    bool preparedFileChanged() const;
    void watchPreparedFile(const QString &path);

    std::optional<QUrl> m_url;
    quint64 m_generation = 0;
    QString m_path;
    FileStamp m_preparedStamp;
    // The prepared file, watched while it is shown: written on after it was opened (a meeting's own
    // copy), it is opened again once the writes have settled.
    QFileSystemWatcher *m_fileWatcher = nullptr;
    QTimer *m_fileSettled = nullptr;
    bool m_playWhenReady = false;
    std::unique_ptr<streamingplayer_detail::Playback> m_playback;
    double m_position = 0;
    bool m_isPlaying = false;
    bool m_isReady = false;
    bool m_isDragging = false;
    QString m_playingTime = QStringLiteral("00:00");
    double m_sliderPercentage = 0;
    double m_totalDuration = 0;
    int m_currentRateIndex = 0;
    QPointer<QNetworkAccessManager> m_network;
    QNetworkAccessManager *m_ownNetwork = nullptr;
    Scheduler::WorkId m_tick = 0;
};

} // namespace murvane
