// The program's run: settings profile, single instance, the launch and the first window.
#pragma once

#include <QStringList>

namespace murvane {

// Runs the application with its command-line arguments (the first link, if any, is opened);
// returns the exit status.
int runApplication(int argc, char **argv);

// The program's names: "murvane" for its files, bus and desktop entry, and "Murvane", the product's
// name, on whatever window has no title of its own (dialogs, alerts) and on its notifications.
void nameApplication();

} // namespace murvane
