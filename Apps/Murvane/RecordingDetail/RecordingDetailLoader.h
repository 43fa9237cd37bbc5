// Loading one recording for the detail panel: the first load, automatic retries after 1.5, 4 and
// 8 seconds for failures that are neither "not found" nor a dropped connection, a reload when the
// network returns or the previews change while the error shows, and answers of a replaced
// recordings model dropped.
#pragma once

#include "Murvane/Recordings/RecordingUIModel.h"

#include "MurvaneLog/Result.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace murvane::RecordingDetail {

class RecordingDetailLoader : public QObject
{
    Q_OBJECT
public:
    using Answer = std::function<void(Result<MurvaneModelsUI::Recording *>)>;
    // Asks the recordings model for the recording; the answer may come on any thread, more than
    // once (the cache's copy, then the backend's) or at once.
    using Fetch = std::function<void(const QString &recordingId, Answer answer)>;

    static constexpr double retryDelays[] = {1.5, 4.0, 8.0};

    explicit RecordingDetailLoader(QString recordingId, QObject *parent = nullptr);

    // A (new) recordings model: its answers are the ones accepted from now on. `modelId` names the
    // model object; answers and retries of another one are dropped.
    void start(const void *modelId, Fetch fetch);
    // The error state's retry button.
    void retry();
    // The previews changed, or the network came back: reload only while the error shows.
    void reloadIfShowingError();

    const QString &recordingId() const { return m_recordingId; }
    MurvaneModelsUI::Recording *recording() const { return m_recording.data(); }
    bool isLoading() const { return m_isLoading; }
    int loadAttempt() const { return m_loadAttempt; }
    bool showsError() const { return !m_recording && !m_isLoading; }

    // A URL-loading error in the chain (a dropped connection, an unreachable host).
    static bool isConnectionError(const CommonError &error);
    static bool isNotFound(const CommonError &error);

Q_SIGNALS:
    void stateChanged();

private:
    void load();
    void handle(const void *modelId, Result<MurvaneModelsUI::Recording *> result);

    QString m_recordingId;
    QPointer<MurvaneModelsUI::Recording> m_recording;
    bool m_isLoading = true;
    int m_loadAttempt = 0;
    const void *m_activeModel = nullptr;
    Fetch m_fetch;
};

} // namespace murvane::RecordingDetail
