// What the copilot's controls do to the live recording, whichever surface (island or panel) shows
// them: mute, stop with the rule for short recordings, and discarding the meeting.
#pragma once

#include "Murvane/Recordings/RecordingsModel.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {
class RecordingSession;
}

namespace murvane::Recordings {
class RecordingController;
}

namespace murvane::Copilot {

class ViewModel;

class LiveControls final : public QObject
{
    Q_OBJECT
public:
    // A recording shorter than this is not stopped at once: it is too short for notes, so the user
    // is asked whether to keep recording or discard it.
    static constexpr double shortRecordingLimit = 30.0;
    static bool stopsAtOnce(std::optional<double> duration) { return duration && *duration >= shortRecordingLimit; }

    struct Options
    {
        Recordings::Model *model = nullptr;
        // Weak: the controller outlives nothing of ours.
        std::weak_ptr<Recordings::RecordingController> controller;
        ViewModel *viewModel = nullptr;
    };

    explicit LiveControls(Options options, QObject *parent = nullptr);

    // The session being recorded (an interrupted one does not count), else none.
    std::shared_ptr<RecordingSession> activeSession() const;
    std::optional<double> activeDuration() const;

    // Mute reads the session itself: a panel opened later shows what the session does.
    bool isMuted() const;
    void toggleMute();

    // Stops the recording; a stop from the copilot itself (placement "copilot") also goes back to
    // the main window and keeps meeting detection quiet afterwards (closeAfterCopilotStop).
    void stopNow(const QString &placement = QStringLiteral("copilot"));
    // After the copilot stopped its meeting: the main window lets go of the sheet it shows, every
    // meeting application's detection cools down for 15 minutes (30 s in internal builds), and the
    // helper is asked for the same quiet.
    static void closeAfterCopilotStop();
    // The answer "keep recording" to the question.
    void keepRecording();
    // Deletes the meeting: its recording (also one the backend names only later), its session and
    // every copy; nothing is uploaded or kept. With showToast the recordings model reports the
    // deletion (and a refused one) in a toast.
    void discardAndStop(Recordings::Model::RemovalReason reason, bool showToast = false);

    Recordings::Model *model() const { return m_options.model; }

Q_SIGNALS:
    void mutedChanged(bool muted);
    void discarded();

private:
    void keepUntilStopped(const std::shared_ptr<RecordingSession> &session);

    Options m_options;
    QList<std::shared_ptr<RecordingSession>> m_keptSessions;
    QMetaObject::Connection m_keptConnection;
    QPointer<Recordings::Model> m_model;
    QPointer<ViewModel> m_viewModel;
};

} // namespace murvane::Copilot
