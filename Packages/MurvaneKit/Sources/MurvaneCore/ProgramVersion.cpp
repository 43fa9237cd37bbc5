// `--version` and `--help` of both programs.
#include "MurvaneCore/ProgramVersion.h"

#include "MurvaneCore/BuildConstants.h"

#include <QFileInfo>

#include <cstring>

namespace murvane::ProgramVersion {

// The scan starts at 1 because argv[0] holds the program's own name. The match is exact, so
// "--version=1" does not count.
bool isRequested(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0)
            return true;
    }
    return false;
}

bool isHelpRequested(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    }
    return false;
}

QString text(const QString &program, const QString &companionName, const QString &companionPath)
{
    QString build = QStringLiteral("build %1").arg(QString::fromUtf8(BuildConstants::buildNumber));
    // With an empty commit the parentheses hold the build number alone, as in "(build 1)".
    if (std::strlen(BuildConstants::gitCommit) > 0)
        build += QStringLiteral(", commit ") + QString::fromUtf8(BuildConstants::gitCommit);
    const QFileInfo companion(companionPath);
    // A directory can carry the executable bit too, hence the isFile() test.
    const bool found = companion.isFile() && companion.isExecutable();
    // One arg() call with all its strings fills the markers in a single pass, so a "%1" inside a
    // path stays as it is.
    return QStringLiteral("%1 %2 (%3)\n%4: %5%6\n")
            .arg(program, QString::fromUtf8(BuildConstants::version), build, companionName,
                 companion.absoluteFilePath(), found ? QString() : QStringLiteral(" (not found)"));
}

} // namespace murvane::ProgramVersion
