// Speaker names from the meeting application while a recording runs: decides at the start whether
// to read them, keeps the live status the copilot window shows, reports the outcome at the stop,
// and hands the names to the diarization of the finished recording.
#pragma once

#include "MurvaneAPI/Authorized/User/MurvaneUser.h"
#include "MurvaneCore/SpeakerNamesConfigModel.h"
#include "MurvaneMeetingKit/SpeakerNames/SpeakerNamesSessions.h"
#include "MurvaneMeetingKit/SpeakerNames/SpeakerTimelineRecorder.h"

#include <QHash>
#include <QObject>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace murvane {

class RecordingSession;
class TranscriptAccumulator;

// The meeting application whose names are read right now ("Zoom", "Teams", "Slack"); main thread.
class SpeakerNamesLiveStatus : public QObject
{
    Q_OBJECT
    Q_PROPERTY(std::optional<QString> readingAppName READ readingAppName NOTIFY readingAppNameChanged)
public:
    static SpeakerNamesLiveStatus &shared();
    const std::optional<QString> &readingAppName() const { return m_readingAppName; }
    void setReadingAppName(const std::optional<QString> &name);

Q_SIGNALS:
    void readingAppNameChanged();

private:
    std::optional<QString> m_readingAppName;
};

class SpeakerNamesController
{
public:
    // The reach of the controller; each unset hook gets the application's own.
    struct Environment
    {
        // The remote configuration and its readers (default: availableConfiguration()).
        std::function<std::optional<std::pair<SpeakerNamesConfigModel, SpeakerTimelineRecorder::AppReaders>>()>
                configuration;
        std::function<bool()> sandboxed;
        // The remote diarization flag and the user's "diarizationEnabled".
        std::function<bool()> diarizationOn;
        std::function<bool()> accessibilityGranted;
        // Builds the recorder over the readers of the configuration.
        std::function<std::shared_ptr<SpeakerTimelineSource>(const SpeakerNamesConfigModel &,
                                                             const SpeakerTimelineRecorder::AppReaders &,
                                                             const SpeakerTimelineRecorder::Tuning &)>
                makeRecorder;
        // Starts the recorder with the platform hint.
        std::function<void(SpeakerTimelineSource &, std::optional<SpeakerNamesApp>)> startRecorder;
        // The recorder's statistics now.
        std::function<SpeakerTimelineStats(const SpeakerTimelineSource &)> recorderStats;
        // The information toast when the meeting application gave no names.
        std::function<void(const QString &title, const QString &message)> showInfoToast;
        // Seconds between two updates of the live status.
        double liveInterval = 3.0;
    };

    // Names for the speakers of a diarization: cluster -> name, cluster -> the cluster it joins,
    // and the action to run once they are applied and stored.
    struct Relabel
    {
        std::map<QString, QString> names;
        std::map<QString, QString> mergeInto;
        std::function<void()> applied;
    };

    static SpeakerNamesController &shared();
    SpeakerNamesController();
    explicit SpeakerNamesController(Environment environment);
    ~SpeakerNamesController();

    // The configuration and its readers, or nothing when names cannot be read here at all.
    static std::optional<std::pair<SpeakerNamesConfigModel, SpeakerTimelineRecorder::AppReaders>>
    availableConfiguration();

    // Main thread.
    void recordingStarted(const std::shared_ptr<RecordingSession> &session,
                          const std::optional<Authorized::MurvaneUser> &user);
    // Main thread; safe when nothing is read.
    void recordingStopped();
    // Any thread.
    std::optional<Relabel> relabel(const QUuid &sessionId, const QString &recordingId,
                                   const QList<ClusterNameAssigner::Segment> &segments, const QString &selfName);

    // The tunings taken from the remote configuration.
    static SpeakerTimelineRecorder::Tuning tuning(const SpeakerNamesConfigModel &config);
    static ClusterNameAssigner::Params params(const SpeakerNamesConfigModel &config);
    // The application named by the session's calendar metadata (Zoom or Teams).
    static std::optional<SpeakerNamesApp> platformHint(const std::optional<QByteArray> &calendarMetadataJSON);
    static std::optional<QString> displayName(std::optional<SpeakerNamesApp> app);

    SpeakerNamesSessions &sessions() { return m_sessions; }

private:
    void startLiveTimer(const std::weak_ptr<SpeakerTimelineSource> &recorder);
    void stopLiveTimer();

    Environment m_environment;
    SpeakerNamesSessions m_sessions{3};
    std::weak_ptr<RecordingSession> m_session;
    std::mutex m_transcriptsLock;
    QHash<QUuid, std::shared_ptr<TranscriptAccumulator>> m_transcripts;
    std::unique_ptr<QTimer> m_liveTimer;
    qint64 m_liveAttachedPolls = 0;
};

} // namespace murvane
