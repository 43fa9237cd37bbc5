// A real filesystem of a few KiB (tmpfs) mounted over a folder for the life of the object, for a
// write that finds the disk full. Mounting needs root, which CI has; elsewhere `skipReason` says why.
#pragma once

#include "MurvaneTestSupport/HangGuard.h"

#include <QDir>
#include <QString>

#include <unistd.h>

namespace murvane::test {

class TinyDisk
{
public:
    explicit TinyDisk(QString path, int kib = 64)
        : m_path(std::move(path))
    {
        if (::geteuid() != 0) {
            skipReason = "mounting a small filesystem needs root (CI runs the suite as root)";
            return;
        }
        QDir().mkpath(m_path);
        if (runProgram(QStringLiteral("mount"),
                       {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                        QStringLiteral("size=%1k").arg(kib), QStringLiteral("tmpfs"), m_path})
            != 0) {
            skipReason = "mount -t tmpfs failed here";
            return;
        }
        m_mounted = true;
    }
    ~TinyDisk()
    {
        if (m_mounted)
            runProgram(QStringLiteral("umount"), {QStringLiteral("-l"), m_path});
    }
    TinyDisk(const TinyDisk &) = delete;
    TinyDisk &operator=(const TinyDisk &) = delete;

    const QString &path() const { return m_path; }
    const char *skipReason = nullptr;

private:
    QString m_path;
    bool m_mounted = false;
};

} // namespace murvane::test
