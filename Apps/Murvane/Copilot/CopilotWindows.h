// The copilot of the signed-in user: its model (one more delegate of every recording the
// controller starts), the controls over the live recording, and the surface that shows it, the
// island or the classic floating panel, by the stored copilot style. It shows the copilot when a
// recording starts and closes it when the recording ends.
#pragma once

#include "MurvaneAPI/Authorized/Authorized.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace murvane {
class TemplatesViewModel;
}

namespace murvane::Recordings {
class Model;
class RecordingController;
} // namespace murvane::Recordings

namespace murvane::Copilot {

class CopilotPanel;
class LiveControls;
class MainView;
class NotchHost;
class ViewModel;

enum class Style { notch, classic };
// "notifications_copilotStyle": "classic" is the panel, anything else the island.
Style storedStyle();
void setStoredStyle(Style style);

class Windows final : public QObject
{
    Q_OBJECT
public:
    static inline const QString styleKey = QStringLiteral("notifications_copilotStyle");

    struct Options
    {
        std::shared_ptr<Authorized::Client> api;
        Recordings::Model *model = nullptr;
        std::shared_ptr<Recordings::RecordingController> controller;
        TemplatesViewModel *templates = nullptr;
        // Without windows the copilot follows recordings but shows nothing (tests of the model).
        bool makesWindows = true;
    };

    explicit Windows(Options options, QObject *parent = nullptr);
    ~Windows() override;

    ViewModel &viewModel() const { return *m_viewModel; }
    LiveControls &controls() const { return *m_controls; }
    NotchHost &notchHost() const { return *m_notchHost; }
    CopilotPanel *panel() const { return m_panel.get(); }

    // Shows the copilot: where it already is, else by the stored style.
    void showCopilot();
    void hideCopilotWindow();
    // The stop of the copilot's surfaces and of the other places that ask first for a short
    // recording: at once from 30 s, else the question in the surface that shows the copilot.
    void requestStopActiveRecording();

private:
    void statusChanged();
    void recordingEnded();

    Options m_options;
    std::shared_ptr<ViewModel> m_viewModel;
    std::unique_ptr<LiveControls> m_controls;
    std::unique_ptr<NotchHost> m_notchHost;
    std::unique_ptr<CopilotPanel> m_panel;
    bool m_wasLive = false;
    bool m_discarded = false;
    double m_lastDuration = 0;
};

} // namespace murvane::Copilot
