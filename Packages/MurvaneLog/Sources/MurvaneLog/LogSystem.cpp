// System-log sink.
#include "MurvaneLog/LogSystem.h"

#include "MurvaneLog/Log.h"
#include "MurvaneLog/LogLock.h"
#include "MurvaneLog/LogScrubbing.h"
#include "MurvaneLog/LogSinkState.h"

#include <array>

namespace murvane::Log {

namespace {
// Writes each accepted event as one entry to the system log through a logger kept per domain.
// setUp() stores the subsystem and raises the ready flag; submitToSystemLogs() then checks that
// flag, fetches the logger under sinksLock(), and builds, scrubs and writes the text after
// releasing it. The state below is shared by all threads and guarded by that lock, while the
// atomic flag gives a quick answer without it.
struct SystemLogState
{
    bool isSetUp = false;
    QString subsystem;
    // Indexed by the number of the domain without a range check, so every Domain value must stay
    // below 28.
    std::array<std::shared_ptr<SystemLogger>, 28> loggers;
};

SystemLogState &systemLogState()
{
    static SystemLogState *state = new SystemLogState;
    return *state;
}
} // namespace

Lock &sinksLock()
{
    static Lock *lock = new Lock;
    return *lock;
}

SystemLogConfiguration::SystemLogConfiguration(QString subsystem)
    : m_subsystem(std::move(subsystem))
{
    if (m_subsystem.isEmpty())
        throw Error("The system logger cannot have an empty subsystem");
}

void setUp(const SystemLogConfiguration &logger)
{
    sinksLock().withLock([&logger] {
        SystemLogState &state = systemLogState();
        if (state.isSetUp)
            throw Error("The system logger is already configured",
                        {.helpAnchor = Message("The system logger can only be configured once")});
        state.subsystem = logger.subsystem();
        state.isSetUp = true;
        // Raised last, so that whoever sees it also finds the subsystem in place.
        detail::g_systemLogReady.store(true, std::memory_order_release);
    });
}

bool isSystemLogSetUp()
{
    return detail::g_systemLogReady.load(std::memory_order_acquire);
}

std::shared_ptr<SystemLogger> systemLogger(Domain domain)
{
    SystemLogState &state = systemLogState();
    auto &slot = state.loggers[static_cast<std::size_t>(domain)];
    // The subsystem is fixed into the logger when it is made; later calls for the domain return
    // the same object.
    if (!slot)
        slot = SystemLog::shared().makeLogger(state.subsystem, rawValue(domain));
    return slot;
}

QString systemLogText(const Event &event)
{
    QString text = event.message.redactedText();
    if (event.metadata.isEmpty())
        return text;
    Metadata rest = event.metadata;
    for (const char *key : {"Domain", "Reason", "Time", "Code location"})
        rest.remove(QLatin1String(key));
    if (auto rendered = rest.rendered(2, true); rendered && !rendered->isEmpty())
        text += u'\n' + *rendered;
    return text;
}

void submitToSystemLogs(const Event &event)
{
    if (!event.submitToSystemLogs || !detail::g_systemLogReady.load(std::memory_order_acquire))
        return;
    std::shared_ptr<SystemLogger> logger = sinksLock().withLock([&event]() -> std::shared_ptr<SystemLogger> {
        // Asked again under the lock, because resetSystemLog() may have cleared the state since
        // the flag was read.
        if (!systemLogState().isSetUp)
            return nullptr;
        return systemLogger(event.domain);
    });
    if (!logger)
        return;
    const auto type = systemLogType(event.level);
    // Comes before the text is built, so a disabled type costs no rendering or scrubbing. The
    // shared pointer keeps the logger alive here even if a reset empties the slots meanwhile.
    if (!logger->isEnabled(type))
        return;
    // Masks protect the message; tokens that slipped into a text are scrubbed as for reports.
    logger->write(type, scrubbedText(systemLogText(event)));
}

namespace testing {
void resetSystemLog()
{
    sinksLock().withLock([] {
        SystemLogState &state = systemLogState();
        state = SystemLogState();
        detail::g_systemLogReady.store(false, std::memory_order_release);
    });
}
} // namespace testing

} // namespace murvane::Log
