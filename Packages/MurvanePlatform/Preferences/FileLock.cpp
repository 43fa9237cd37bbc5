// Advisory file locks (flock).
#include "MurvanePlatform/Preferences/FileLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace murvane {

// Ties a flock lock to an open descriptor: whoever owns the descriptor owns the lock, and closing
// it lets go. A single non-blocking attempt does the opening and locking; tryTake drops its reason
// for refusal, while take repeats it as long as another holder is the cause.
FileLock::FileLock(int fd, QString path)
    : m_fd(fd)
    , m_path(std::move(path))
{
}

// The source is left with -1, so its destructor does not close the descriptor that moved here.
FileLock::FileLock(FileLock &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_path(std::move(other.m_path))
{
}

FileLock &FileLock::operator=(FileLock &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<FileLock> FileLock::tryTake(const QString &path)
{
    tl::expected<FileLock, Refusal> lock = attempt(path);
    if (!lock)
        return std::nullopt;
    return std::move(*lock);
}

tl::expected<FileLock, FileLock::Refusal> FileLock::attempt(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return tl::unexpected(Refusal{false, QString::fromLocal8Bit(std::strerror(errno))});
    int status;
    do {
        status = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (status != 0 && errno == EINTR);
    if (status != 0) {
        // Saved first, because close may change errno.
        const int error = errno;
        ::close(fd);
        return tl::unexpected(Refusal{error == EWOULDBLOCK, QString::fromLocal8Bit(std::strerror(error))});
    }
    return FileLock(fd, path);
}

tl::expected<FileLock, FileLock::Refusal> FileLock::take(const QString &path, int waitMs)
{
    // With waitMs 250 the attempts come at 0, 100, 200 and 300 ms, the last one returned whatever
    // it says; with 0 there is one attempt and no sleep.
    for (int waited = 0;; waited += 100) {
        tl::expected<FileLock, Refusal> lock = attempt(path);
        // Only a holder lets go: waiting does not make a folder writable.
        if (lock || !lock.error().heldByAnother || waited >= waitMs)
            return lock;
        QThread::msleep(100);
    }
}

bool FileLock::isHeld(const QString &path)
{
    // Read-only: asking never creates the file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int status;
    do {
        // A shared lock is refused while an exclusive one exists, yet two callers asking at once
        // do not refuse each other. If granted, it ends with the close below.
        status = ::flock(fd, LOCK_SH | LOCK_NB);
    } while (status != 0 && errno == EINTR);
    const bool held = status != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

} // namespace murvane
