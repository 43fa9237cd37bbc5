// The program's run: settings profile, single instance, the launch and the first window.
#pragma once

#include <QStringList>

namespace murvane {

// Runs the application with its command-line arguments (the first link, if any, is opened);
// returns the exit status.
int runApplication(int argc, char **argv);

} // namespace murvane
