// Reading back the system log: the journal entries of the whole system (as far as this user may
// read them) or of this process, from a moment on.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace murvane {

struct SystemLogEntry
{
    QDateTime date;
    // Our own entries carry MURVANE_SUBSYSTEM and MURVANE_CATEGORY; others their SYSLOG_IDENTIFIER.
    QString subsystem;
    QString category;
    // syslog priority: 7 debug, 6 info, 5 notice, 4 warning, 3 error, 2 and below critical.
    int priority = 6;
    QString message;
};

class SystemLogStore
{
public:
    enum class Scope { system, currentProcess };

    virtual ~SystemLogStore() = default;

    // The newest `maxEntries` entries since `since` whose subsystem begins with one of the
    // prefixes, oldest first; nothing when the store cannot list them.
    virtual std::optional<QList<SystemLogEntry>> newestEntries(const QDateTime &since, const QStringList &subsystemPrefixes,
                                                               int maxEntries) = 0;
    // Up to `maxEntries` entries of any subsystem since `since`, oldest first; nothing when the
    // store cannot list them.
    virtual std::optional<QList<SystemLogEntry>> entries(const QDateTime &since, int maxEntries) = 0;

    // The journal of the scope; nothing (with the reason) when it cannot be opened.
    static std::unique_ptr<SystemLogStore> openJournal(Scope scope, QString *error = nullptr);
};

} // namespace murvane
