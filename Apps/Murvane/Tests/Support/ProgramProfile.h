// The real program started by a test as a person starts it, on a profile of its own: the XDG
// folders below a temporary home, the offscreen platform, no development sign-in.
#pragma once

#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace murvane::test {

inline QString murvaneProgram()
{
    return qEnvironmentVariable("MURVANE_PROGRAM_DIR") + QStringLiteral("/murvane");
}

// The test's environment with the profile's folders in `home`.
inline QProcessEnvironment programProfileEnvironment(const QTemporaryDir &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        environment.insert(QString::fromLatin1(folder), home.filePath(QString::fromLatin1(folder)));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("MURVANE_DEV_WEB_SIGN_IN"), QString());
    return environment;
}

} // namespace murvane::test
