// A system log for tests that records every entry in memory.
#pragma once

#include "MurvanePlatform/Shared/SharedService.h"
#include "MurvanePlatform/SystemLog/SystemLog.h"

#include <memory>
#include <mutex>
#include <vector>

namespace murvane {

// Records every entry in memory (tests). Its loggers may outlive it (a background thread that
// took one just before the test ended writes on): what they write then is dropped.
class FakeSystemLog final : public SystemLog
{
public:
    FakeSystemLog();
    ~FakeSystemLog() override;
    FakeSystemLog(const FakeSystemLog &) = delete;
    FakeSystemLog &operator=(const FakeSystemLog &) = delete;

    struct Entry
    {
        QString subsystem;
        QString category;
        SystemLogger::Type type;
        QString text;
    };
    struct Signpost
    {
        QString category;
        SystemLogger::SignpostPhase phase;
        QString name;
        quint64 id;
        QString text;
    };

    std::shared_ptr<SystemLogger> makeLogger(const QString &subsystem, const QString &category) override;

    std::vector<Entry> entries() const;
    std::vector<Signpost> signposts() const;
    int loggersMade() const;
    void clear();
    bool standardEnabled = true;
    bool errorEnabled = true;
    bool signpostsOn = true;

    // What the log and its loggers share; `owner` is cleared when the log goes.
    struct State
    {
        std::mutex mutex;
        const FakeSystemLog *owner = nullptr;
        std::vector<Entry> entries;
        std::vector<Signpost> signposts;
        int loggersMade = 0;
    };

private:
    std::shared_ptr<State> m_state;
};

// Puts a system log in place of the shared one for the lifetime of the guard.
using ScopedSystemLog = ScopedService<SystemLog>;

} // namespace murvane
