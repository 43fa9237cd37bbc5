// An advisory lock on a file (flock): held while its holder lives, let go by the kernel when the
// holder's process ends, however it ends. One profile is used by one copy of the program at a time,
// and a recording's folder names the copy that still records into it.
#pragma once

#include <QString>

#include <tl/expected.hpp>

#include <optional>

namespace murvane {

class FileLock
{
public:
    // Creates the file (and its folder) when needed and takes the lock without waiting; nothing
    // when another open of the file holds it, or the file cannot be made.
    [[nodiscard]] static std::optional<FileLock> tryTake(const QString &path);
    // Why a lock was not taken: another holder has it, or it cannot be made at all (a folder that
    // cannot be written, a file system without locks); `reason` is the system's words for the latter.
    struct Refusal
    {
        bool heldByAnother = false;
        QString reason;
    };
    // As tryTake, asked again every 100 ms for up to `waitMs` while another holder has it (a copy
    // that is ending lets go); a lock that cannot be made is refused at once.
    [[nodiscard]] static tl::expected<FileLock, Refusal> take(const QString &path, int waitMs);
    // Whether a live holder (this process or another) has the lock now. A missing file is not held.
    [[nodiscard]] static bool isHeld(const QString &path);

    FileLock(FileLock &&other) noexcept;
    FileLock &operator=(FileLock &&other) noexcept;
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    ~FileLock();

private:
    FileLock(int fd, QString path);
    static tl::expected<FileLock, Refusal> attempt(const QString &path);
    int m_fd = -1;
    QString m_path;
};

} // namespace murvane
