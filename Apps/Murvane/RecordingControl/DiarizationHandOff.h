// Once every upload of a recording has finished, the speakers of its full audio are told apart on
// the computer and the result goes to the backend, which attributes the transcript to them. A run
// that fails is not repeated; one that the end of the program cut off runs again at the next start
// (each run is kept in the preferences under `interruptedDiarizationsKey` until it ends).
#pragma once

#include "Murvane/RecordingControl/SpeakerNamesController.h"

#include "MurvaneAPI/Authorized/AuthorizedRecordingRequests.h"
#include "MurvaneDiarization/DiarizationTypes.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>

namespace murvane::Recordings {

class Model;

class DiarizationHandOff final : public QObject
{
    Q_OBJECT
public:
    struct Environment
    {
        // The remote flag and the user's preference "diarizationEnabled".
        std::function<bool()> flagEnabled;
        std::function<bool()> preferenceEnabled;
        // The remote speaker setting; default: the client settings' "diarization_vbx".
        std::function<DiarizationTuning()> tuning;
        // Prepares the models and diarizes the file (throws on failure).
        std::function<QCoro::Task<DiarizationOutput>(QString, std::optional<int>, DiarizationTuning)> diarize;
        // Names for the output's speakers from the meeting application (default: the speaker-names
        // controller, with the signed-in user's name); asked once per run.
        std::function<std::optional<SpeakerNamesController::Relabel>(const QUuid &sessionId, const QString &recordingId,
                                                                     const DiarizationOutput &output)>
                relabel;
        // Seconds before the second and the third upload attempt.
        double firstRetryDelay = 5;
        double secondRetryDelay = 15;
    };

    DiarizationHandOff(Model *model, Environment environment, QObject *parent = nullptr);

    // Decides, tracks the start and starts the run; returns at once. `participants`: the number of
    // the meeting's calendar participants, when known. `fileStart`: where the audio file begins on
    // the recording's clock, in seconds (the full-session file starts with the first captured
    // buffer, the transcript with the recording).
    void triggerDiarizationIfNeeded(const QString &recordingId, const QUuid &sessionId, const QString &audioFilePath,
                                    std::optional<int> participants = std::nullopt, double fileStart = 0);

    // While the program quits a run is only kept, not started: the next start runs it, and the
    // quit does not wait for it.
    void setQuitting(bool quitting) { m_quitting = quitting; }

    // At a start: the runs the end of the program cut off, started again (those whose audio is
    // still there); the others are forgotten.
    void resumeInterruptedDiarizations();
    static inline const QString interruptedDiarizationsKey = QStringLiteral("murvane.recordings.interruptedDiarizations");

    // The request for an output: speakers in id order named "Speaker N", segments in output order,
    // moved by `fileStart` from the file's clock onto the recording's, where the backend's
    // transcript is timed.
    static Authorized::SubmitDiarizationRequest makeRequest(const DiarizationOutput &output, double fileStart = 0);
    // The speaker count passed to the diarizer: the participants (2 to 10) with the production tuning.
    static std::optional<int> expectedSpeakers(const DiarizationTuning &tuning, std::optional<int> participants);

Q_SIGNALS:
    // A run ended: uploaded or not (failed, empty, or refused three times).
    void runFinished(const QString &recordingId, bool uploaded);

private:
    QCoro::Task<void> run(QString recordingId, QUuid sessionId, QString audioFilePath, std::optional<int> expected,
                          DiarizationTuning tuning, double fileStart);
    QCoro::Task<bool> upload(QString recordingId, QUuid sessionId, DiarizationOutput output, double fileStart);
    // The run of a recording, kept while it runs: what a start needs to run it again.
    static void keepRun(const QString &recordingId, const QJsonObject &run);
    static void forgetRun(const QString &recordingId);

    QPointer<Model> m_model;
    Environment m_environment;
    bool m_quitting = false;
};

} // namespace murvane::Recordings
