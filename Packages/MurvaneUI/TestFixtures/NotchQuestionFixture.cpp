// The island, expanded over a meeting, asking "Discard this recording?", for the accessibility test
// that reads and presses its buttons over AT-SPI; with the argument "live", the live meeting's row
// with its painted controls instead. Prints "ready" once shown. Commands on standard input: "kept",
// "discarded", "stopped" and "muted" answer "ok" once that control has been pressed.
#include "MurvaneUI/Notch/NotchLayout.h"
#include "MurvaneUI/Notch/NotchModel.h"
#include "MurvaneUI/Notch/NotchPanelLayout.h"
#include "MurvaneUI/Notch/NotchRootView.h"
#include "MurvaneUI/Notch/NotchScheduling.h"

#include <QApplication>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

using namespace murvane;

namespace {

class Silence final : public NotchAudioLevelProviding
{
public:
    float currentLevel() override { return 0; }
};

void answer(const char *line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QSet<QByteArray> pressed;
    QSet<QByteArray> awaited;
    const auto press = [&](const QByteArray &name) {
        pressed.insert(name);
        if (awaited.remove(name))
            answer("ok");
    };
    NotchActions actions;
    actions.confirmKeepRecording = [&] { press("kept"); };
    actions.confirmDiscard = [&] { press("discarded"); };
    actions.stop = [&] { press("stopped"); };
    actions.toggleMute = [&] { press("muted"); };
    const bool live = app.arguments().contains(QStringLiteral("live"));
    NotchModel model(NotchStrings(), actions, std::make_shared<NotchMainScheduler>());
    NotchPanelLayout layout(NotchScreenMetrics(QRectF(0, 0, 800, 600), QRectF(0, 0, 800, 600)));
    Silence level;
    NotchRootView view(&model, &layout, &level);
    view.setWindowTitle(QStringLiteral("Island"));
    model.setMeetingTitle(QStringLiteral("Weekly product sync"));
    model.setElapsed(12);
    view.show();
    model.showLive();
    model.expand();
    if (!live)
        model.confirmShortStop();
    // Ready once the question's buttons, or the live row's controls, are on screen.
    QTimer ready;
    QObject::connect(&ready, &QTimer::timeout, [&] {
        if (live ? !view.controls().isEmpty() : view.shortStopQuestion()->isVisible()) {
            ready.stop();
            answer("ready");
        }
    });
    ready.start(50);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64];
        if (!std::fgets(line, sizeof line, stdin)) {
            app.quit();
            return;
        }
        const QByteArray command = QByteArray(line).trimmed();
        if (command != "kept" && command != "discarded" && command != "stopped" && command != "muted")
            answer("unknown");
        else if (pressed.contains(command))
            answer("ok");
        else
            awaited.insert(command);
    });
    return app.exec();
}
