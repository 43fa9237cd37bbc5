// A real filesystem of a few KiB (tmpfs) mounted over a folder for the life of the object, for a
// write that finds the disk full. Mounting needs root, which CI has; elsewhere `skipReason` says why.
#pragma once

#include "MurvaneTestSupport/HangGuard.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>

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
    // Fills the disk with a file of its own until a write finds no room, then gives `leaveKib`
    // back: a write larger than that is then cut short by the disk.
    void fill(int leaveKib = 0)
    {
        {
            QFile filler(m_path + QStringLiteral("/.filler"));
            if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                return;
            const QByteArray block(4096, 'f');
            while (filler.write(block) == block.size()) {}
        }
        if (leaveKib > 0) {
            QFile filler(m_path + QStringLiteral("/.filler"));
            filler.resize(std::max<qint64>(0, filler.size() - qint64(leaveKib) * 1024));
        }
    }
    const char *skipReason = nullptr;

private:
    QString m_path;
    bool m_mounted = false;
};

} // namespace murvane::test
