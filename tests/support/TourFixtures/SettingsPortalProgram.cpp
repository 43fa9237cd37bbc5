// The desktop's settings portal for the tours (scripts/tour-window): owns
// org.freedesktop.portal.Desktop on the session bus, answers the appearance's "color-scheme" and,
// for each line read on its input ("dark" or "light"), switches it and announces the switch with
// SettingChanged, as the desktop's dark/light switch does. Prints "ready" once it owns the name;
// ends when its input closes.
// Usage: murvane-settings-portal [dark|light]   (the scheme it starts with; light unless given)
#include "MurvaneTestSupport/SettingsPortal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

uint schemeNamed(const std::string &name)
{
    return name == "dark" ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    murvane::test::SettingsPortal portal(schemeNamed(argc > 1 ? argv[1] : "light"));
    if (!portal.isRegistered()) {
        std::fprintf(stderr, "murvane-settings-portal: org.freedesktop.portal.Desktop is taken or there is no session bus\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            QCoreApplication::quit();
            return;
        }
        for (ssize_t i = 0; i < got; ++i) {
            if (buffer[i] != '\n') {
                line += buffer[i];
                continue;
            }
            if (line == "dark" || line == "light")
                portal.change(schemeNamed(line));
            else
                std::fprintf(stderr, "murvane-settings-portal: \"%s\" is neither dark nor light\n", line.c_str());
            line.clear();
        }
    });
    return app.exec();
}
