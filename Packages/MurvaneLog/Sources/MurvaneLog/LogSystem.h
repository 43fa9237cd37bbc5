// The system-log sink: one journal entry per event, one category per domain.
#pragma once

#include "MurvaneLog/LogEvent.h"

#include "MurvanePlatform/SystemLog/SystemLog.h"

#include <memory>

namespace murvane::Log {

class SystemLogConfiguration
{
public:
    // Throws Log::Error "The system logger cannot have an empty subsystem".
    explicit SystemLogConfiguration(QString subsystem);
    const QString &subsystem() const { return m_subsystem; }

private:
    QString m_subsystem;
};

// Once per process; a second call throws Log::Error "The system logger is already configured" and
// leaves the first subsystem in force.
void setUp(const SystemLogConfiguration &logger);
bool isSystemLogSetUp();
// Errors are error entries; debug, info and warning events are standard entries.
inline SystemLogger::Type systemLogType(Level level)
{
    return level == Level::error ? SystemLogger::Type::error : SystemLogger::Type::standard;
}
// The logger of a domain, made on first use from the stored subsystem; the caller holds sinksLock().
std::shared_ptr<SystemLogger> systemLogger(Domain domain);
// The redacted message, then the metadata without "Domain", "Reason", "Time" and "Code location"
// rendered two tabs deep.
QString systemLogText(const Event &event);

} // namespace murvane::Log
