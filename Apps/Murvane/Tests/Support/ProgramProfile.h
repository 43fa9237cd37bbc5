// The real program started by a test as a person starts it, on a profile of its own: the XDG
// folders below a temporary home, the offscreen platform, no development sign-in.
#pragma once

#include <QFile>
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

// A session bus configuration (written into `home`) that starts no service on request. A program on
// such a bus finds no keyring at once; on a bus that starts one, the desktop keyring's daemon
// outlives the bus, and the next one started beside it in the same runtime folder leaves the
// program's call to it waiting out the bus's 25 s time-out. For dbus-run-session and dbus-daemon's
// --config-file.
inline QString sessionBusWithoutServices(const QTemporaryDir &home)
{
    const QString path = home.filePath(QStringLiteral("session-bus.conf"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
    return path;
}

} // namespace murvane::test
