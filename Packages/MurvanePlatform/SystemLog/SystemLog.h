// The system log: the systemd journal, or standard error where no journal is reachable.
#pragma once

#include <QString>

#include <memory>
#include <mutex>
#include <vector>

namespace murvane {

// One logger per subsystem and category; safe to use from any thread.
class SystemLogger
{
public:
    // `standard` covers debug, info and warning entries; `error` the error entries.
    enum class Type { standard, error };
    enum class SignpostPhase { begin, end };

    virtual ~SystemLogger() = default;
    virtual bool isEnabled(Type type) const = 0;
    virtual void write(Type type, const QString &text) = 0;
    // Interval markers for profiling; off unless a profiling session asks for them.
    virtual bool signpostsEnabled() const = 0;
    virtual void signpost(SignpostPhase phase, const QString &name, quint64 id, const QString &text) = 0;
};

class SystemLog
{
public:
    virtual ~SystemLog() = default;
    virtual std::shared_ptr<SystemLogger> makeLogger(const QString &subsystem, const QString &category) = 0;

    // The process-wide system log; tests put a FakeSystemLog in its place.
    static SystemLog &shared();
    static void setShared(SystemLog *log);
};

// Journal entries carry SYSLOG_IDENTIFIER and MURVANE_SUBSYSTEM = the subsystem,
// MURVANE_CATEGORY = the category, PRIORITY 5 (notice) for standard and 3 (err) for error entries.
// Without a journal socket the entries go to standard error, one line group per entry.
// Signposts are written (PRIORITY 7, MURVANE_SIGNPOST=begin/end) only when MURVANE_SIGNPOSTS=1.
class JournalSystemLog final : public SystemLog
{
public:
    JournalSystemLog();
    std::shared_ptr<SystemLogger> makeLogger(const QString &subsystem, const QString &category) override;

private:
    bool m_useJournal;
    bool m_signposts;
};

} // namespace murvane
