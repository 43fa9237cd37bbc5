// `--version` and `--help` of both programs: the build's version, where this program finds its
// companion, and the usage. Both are answered before anything else starts: no display, bus or profile.
#pragma once

#include <QString>

namespace murvane::ProgramVersion {

// True when the command line asks for the version and nothing else runs.
bool isRequested(int argc, char **argv);
// True when the command line asks for the usage ("--help" or "-h"); it wins over "--version".
bool isHelpRequested(int argc, char **argv);

// "murvane 1.0.0 (build 1, commit abc123)" and a line naming the companion program by its path,
// with "(not found)" when no executable file is there.
QString text(const QString &program, const QString &companionName, const QString &companionPath);

} // namespace murvane::ProgramVersion
