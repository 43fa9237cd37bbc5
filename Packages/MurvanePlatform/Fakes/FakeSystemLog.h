// A system log for tests that records every entry in memory.
#pragma once

#include "MurvanePlatform/SystemLog/SystemLog.h"

#include <memory>
#include <mutex>
#include <vector>

namespace murvane {

// Records every entry in memory (tests).
class FakeSystemLog final : public SystemLog
{
public:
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

private:
    friend class FakeSystemLogger;
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
    std::vector<Signpost> m_signposts;
    int m_loggersMade = 0;
};

} // namespace murvane
