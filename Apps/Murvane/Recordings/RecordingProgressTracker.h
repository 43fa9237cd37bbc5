// Follows recordings whose processing still runs on the backend: polls each until its notes are
// there, ends reanalyses with a toast, announces ready notes ("summary ready") and brings the
// prompts that follow a finished recording (the auto-record callout and invitation, the review).
#pragma once

#include "Murvane/Recordings/RecordingFollowUps.h"

#include "MurvaneAPI/Authorized/Authorized.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace murvane::Recordings {

class Model;

class RecordingProgressTracker final : public QObject, public ProgressFollowUps
{
    Q_OBJECT
public:
    // What the application does around the tracker; every hook may be left empty.
    struct Hooks
    {
        // Posts the "summary ready" desktop notification of a recording (the application installs
        // the desktop notifications' operation here).
        std::function<void(const QString &recordingId)> summaryReady;
        // The main window is on screen.
        std::function<bool()> isMainWindowVisible;
        // The recording the main window's detail shows (its router's selection): opened from the
        // list or by a finished import, it is being looked at as much as one opened from search.
        std::function<std::optional<QString>()> shownRecordingId;
        // A recording is running now.
        std::function<bool()> isRecordingInProgress;
        // Shows the invitation to switch automatic recording on, in Murvane's own window once that
        // is the active one (never raised over another program); the answer says whether the user
        // accepted.
        std::function<void(std::function<void(bool accepted)> answer)> presentAutorecordInvitation;
        // Asks for an app review when the remaining rules allow it.
        std::function<void()> requestAppReview;
        // Hands a finished recording to the automatic export.
        std::function<void(const QString &recordingId)> autoExport;
        // A recording just made or uploaded has its notes, looked at or not (the island's card
        // that says they are on their way goes).
        std::function<void(const QString &recordingId)> notesReady;
    };

    // Intervals of the polls: the next is half as long again as the last, at most this.
    static constexpr double kLongestPollInterval = 120;
    static constexpr int kLastReconcileAttempt = 7;
    static constexpr double kPromptDelay = 2;

    explicit RecordingProgressTracker(Hooks hooks = {}, QObject *parent = nullptr);
    // The model whose recordings are followed (it owns the tracker through its options).
    void attach(Model *model);

    void applyFetchedProgress(const QString &recordingId,
                              const Authorized::MurvaneRecording::RecordingProgress &progress) override;
    void pollRecentlyUploaded(const QString &recordingId, double interval) override;
    void pollReconciling(const QString &recordingId, int attempt, double interval) override;

private:
    void scheduleUploadPoll(const QString &recordingId, double interval);
    void scheduleReconcilePoll(const QString &recordingId, int attempt, double interval);
    void handleNotesReady(const QString &recordingId);
    void showAutorecordNudge();

    Hooks m_hooks;
    QPointer<Model> m_model;
};

} // namespace murvane::Recordings
