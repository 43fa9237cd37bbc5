// The in-memory system log of the tests.
#include "MurvanePlatform/Fakes/FakeSystemLog.h"

namespace murvane {

class FakeSystemLogger final : public SystemLogger
{
public:
    FakeSystemLogger(FakeSystemLog *log, QString subsystem, QString category)
        : m_log(log)
        , m_subsystem(std::move(subsystem))
        , m_category(std::move(category))
    {
    }

    bool isEnabled(Type type) const override
    {
        return type == Type::error ? m_log->errorEnabled : m_log->standardEnabled;
    }

    void write(Type type, const QString &text) override
    {
        std::lock_guard lock(m_log->m_mutex);
        m_log->m_entries.push_back({m_subsystem, m_category, type, text});
    }

    bool signpostsEnabled() const override { return m_log->signpostsOn; }

    void signpost(SignpostPhase phase, const QString &name, quint64 id, const QString &text) override
    {
        std::lock_guard lock(m_log->m_mutex);
        m_log->m_signposts.push_back({m_category, phase, name, id, text});
    }

private:
    FakeSystemLog *m_log;
    QString m_subsystem;
    QString m_category;
};

std::shared_ptr<SystemLogger> FakeSystemLog::makeLogger(const QString &subsystem, const QString &category)
{
    std::lock_guard lock(m_mutex);
    ++m_loggersMade;
    return std::make_shared<FakeSystemLogger>(this, subsystem, category);
}

std::vector<FakeSystemLog::Entry> FakeSystemLog::entries() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

std::vector<FakeSystemLog::Signpost> FakeSystemLog::signposts() const
{
    std::lock_guard lock(m_mutex);
    return m_signposts;
}

int FakeSystemLog::loggersMade() const
{
    std::lock_guard lock(m_mutex);
    return m_loggersMade;
}

void FakeSystemLog::clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
    m_signposts.clear();
}

} // namespace murvane
