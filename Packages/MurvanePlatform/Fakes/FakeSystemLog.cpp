// The in-memory system log of the tests.
#include "MurvanePlatform/Fakes/FakeSystemLog.h"

namespace murvane {

// Holds the shared state instead of the log, so it stays usable after the log is destroyed. Each
// call must check `owner` under the mutex before using it.
class FakeSystemLogger final : public SystemLogger
{
public:
    FakeSystemLogger(std::shared_ptr<FakeSystemLog::State> state, QString subsystem, QString category)
        : m_state(std::move(state))
        , m_subsystem(std::move(subsystem))
        , m_category(std::move(category))
    {
    }

    bool isEnabled(Type type) const override
    {
        // The lock is held while the owner's flags are read, which makes the log's destructor wait
        // until the read is done.
        std::lock_guard lock(m_state->mutex);
        const FakeSystemLog *log = m_state->owner;
        // Types other than error all follow standardEnabled; with the log gone, every type is
        // disabled.
        return log && (type == Type::error ? log->errorEnabled : log->standardEnabled);
    }

    void write(Type type, const QString &text) override
    {
        std::lock_guard lock(m_state->mutex);
        // The enabled flags are not consulted, so an entry is recorded even when isEnabled() would
        // say false. Honouring them is up to the caller.
        if (m_state->owner)
            m_state->entries.push_back({m_subsystem, m_category, type, text});
    }

    bool signpostsEnabled() const override
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->owner && m_state->owner->signpostsOn;
    }

    void signpost(SignpostPhase phase, const QString &name, quint64 id, const QString &text) override
    {
        std::lock_guard lock(m_state->mutex);
        // As with write(), signpostsOn does not filter here. The subsystem is not part of a
        // recorded signpost.
        if (m_state->owner)
            m_state->signposts.push_back({m_category, phase, name, id, text});
    }

private:
    std::shared_ptr<FakeSystemLog::State> m_state;
    QString m_subsystem;
    QString m_category;
};

FakeSystemLog::FakeSystemLog()
    : m_state(std::make_shared<State>())
{
    m_state->owner = this;
}

FakeSystemLog::~FakeSystemLog()
{
    // Runs before the members are destroyed, so a logger holding the lock still sees a whole log,
    // and one that locks later finds a null owner.
    std::lock_guard lock(m_state->mutex);
    m_state->owner = nullptr;
}

std::shared_ptr<SystemLogger> FakeSystemLog::makeLogger(const QString &subsystem, const QString &category)
{
    std::lock_guard lock(m_state->mutex);
    ++m_state->loggersMade;
    return std::make_shared<FakeSystemLogger>(m_state, subsystem, category);
}

std::vector<FakeSystemLog::Entry> FakeSystemLog::entries() const
{
    std::lock_guard lock(m_state->mutex);
    // The copy is made before the lock is released, so the caller can walk it while loggers go on
    // writing.
    return m_state->entries;
}

std::vector<FakeSystemLog::Signpost> FakeSystemLog::signposts() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->signposts;
}

int FakeSystemLog::loggersMade() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->loggersMade;
}

void FakeSystemLog::clear()
{
    std::lock_guard lock(m_state->mutex);
    // Only the recordings are dropped; loggersMade keeps counting and existing loggers stay
    // connected.
    m_state->entries.clear();
    m_state->signposts.clear();
}

} // namespace murvane
