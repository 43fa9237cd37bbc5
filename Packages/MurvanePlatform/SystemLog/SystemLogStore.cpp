// The journal read through libsystemd.
#include "MurvanePlatform/SystemLog/SystemLogStore.h"

#include <systemd/sd-journal.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace murvane {

namespace {

// Runs time-bounded queries against one open journal handle and copies the matching records into
// SystemLogEntry values. Both queries share that handle's match list and read position, so each
// one clears the old matches, adds its own, seeks, and only then lets walk step and collect.
// Because that state lives in the handle, one query has to end before the next begins. An empty
// list means nothing matched, while nullopt means a journal call failed.
class JournalStore final : public SystemLogStore
{
public:
    // Takes over the open handle; the destructor closes it, so the caller must not.
    JournalStore(sd_journal *journal, Scope scope)
        : m_journal(journal)
        , m_scope(scope)
    {
    }
    ~JournalStore() override { sd_journal_close(m_journal); }

    std::optional<QList<SystemLogEntry>> newestEntries(const QDateTime &since, const QStringList &prefixes,
                                                       int maxEntries) override
    {
        // Matches stay on the handle between calls, so those of the previous query would otherwise
        // still filter this one.
        sd_journal_flush_matches(m_journal);
        // A journal match is exact: the subsystems present are listed first and those with one of
        // the prefixes become the alternatives of one match.
        QStringList subsystems;
        if (sd_journal_query_unique(m_journal, "MURVANE_SUBSYSTEM") < 0)
            return std::nullopt;
        const void *data = nullptr;
        size_t length = 0;
        SD_JOURNAL_FOREACH_UNIQUE(m_journal, data, length)
        {
            const QString value = fieldValue(data, length, "MURVANE_SUBSYSTEM");
            if (std::any_of(prefixes.cbegin(), prefixes.cend(), [&value](const QString &p) { return value.startsWith(p); }))
                subsystems.append(value);
        }
        QList<SystemLogEntry> found;
        // With no subsystem match added, the walk would accept entries of every subsystem. An
        // empty prefix list ends here too.
        if (subsystems.isEmpty())
            return found;
        for (const QString &subsystem : std::as_const(subsystems)) {
            const QByteArray match = "MURVANE_SUBSYSTEM=" + subsystem.toUtf8();
            if (sd_journal_add_match(m_journal, match.constData(), size_t(match.size())) < 0)
                return std::nullopt;
        }
        // Must follow the subsystem matches: they are alternatives among themselves, and the
        // process ID is then required of all of them, as in (a.x or a.y) and _PID=42.
        if (!addProcessMatch())
            return std::nullopt;
        // From the newest backwards, so that a cap keeps the latest entries of the window.
        if (sd_journal_seek_tail(m_journal) < 0)
            return std::nullopt;
        if (!walk(false, microseconds(since), maxEntries, found))
            return std::nullopt;
        // The walk collected newest first. With entries at 10, 20 and 30 s, a start of 15 s and a
        // cap of 2, it finds 30, 20 and returns 20, 30.
        std::reverse(found.begin(), found.end());
        return found;
    }

    std::optional<QList<SystemLogEntry>> entries(const QDateTime &since, int maxEntries) override
    {
        sd_journal_flush_matches(m_journal);
        if (!addProcessMatch())
            return std::nullopt;
        // The seek sets the lower time bound, so the forward walk gets 0 as its unused stop time.
        // A cap here keeps the oldest entries of the window, unlike newestEntries.
        if (sd_journal_seek_realtime_usec(m_journal, microseconds(since)) < 0)
            return std::nullopt;
        QList<SystemLogEntry> found;
        if (!walk(true, 0, maxEntries, found))
            return std::nullopt;
        return found;
    }

private:
    static quint64 microseconds(const QDateTime &date)
    {
        // Clamped before the cast, since a date before 1970 would wrap to a huge unsigned time.
        // 1500 ms becomes 1500000.
        return quint64(std::max<qint64>(0, date.toMSecsSinceEpoch())) * 1000;
    }

    // Steps through the journal from where it stands, forwards or backwards, until `found` holds
    // `maxEntries`, the journal ends or (backwards) an entry is older than `stopBefore`. False when
    // the journal cannot be read.
    bool walk(bool forwards, quint64 stopBefore, int maxEntries, QList<SystemLogEntry> &found)
    {
        // A cap of zero or less reads nothing and still counts as success.
        while (found.size() < maxEntries) {
            const int step = forwards ? sd_journal_next(m_journal) : sd_journal_previous(m_journal);
            if (step < 0)
                return false;
            if (step == 0)
                return true;
            uint64_t time = 0;
            // An entry without a readable time is passed over and does not end the walk.
            if (sd_journal_get_realtime_usec(m_journal, &time) < 0)
                continue;
            if (!forwards && time < stopBefore)
                return true;
            found.append(current(time));
        }
        return true;
    }

    // Adds nothing for the system scope and reports success.
    bool addProcessMatch()
    {
        if (m_scope != Scope::currentProcess)
            return true;
        const QByteArray match = "_PID=" + QByteArray::number(qint64(getpid()));
        return sd_journal_add_conjunction(m_journal) >= 0
               && sd_journal_add_match(m_journal, match.constData(), size_t(match.size())) >= 0;
    }

    static QString fieldValue(const void *data, size_t length, const char *field)
    {
        // The journal hands out data as FIELD=value, and the extra one is for the equals sign:
        // PRIORITY=3 has length 10 and prefix 9, which leaves "3".
        const size_t prefix = std::strlen(field) + 1;
        if (length < prefix)
            return {};
        return QString::fromUtf8(static_cast<const char *>(data) + prefix, qsizetype(length - prefix));
    }

    QString field(const char *name)
    {
        const void *data = nullptr;
        size_t length = 0;
        if (sd_journal_get_data(m_journal, name, &data, &length) < 0)
            return {};
        return fieldValue(data, length, name);
    }

    SystemLogEntry current(uint64_t time)
    {
        SystemLogEntry entry;
        entry.date = QDateTime::fromMSecsSinceEpoch(qint64(time / 1000), Qt::UTC);
        entry.subsystem = field("MURVANE_SUBSYSTEM");
        if (entry.subsystem.isEmpty())
            entry.subsystem = field("SYSLOG_IDENTIFIER");
        entry.category = field("MURVANE_CATEGORY");
        bool ok = false;
        const int priority = field("PRIORITY").toInt(&ok);
        // A missing or non-numeric priority counts as info, the same default as in SystemLogEntry.
        entry.priority = ok ? priority : 6;
        entry.message = field("MESSAGE");
        return entry;
    }

    sd_journal *m_journal;
    Scope m_scope;
};

} // namespace

// The flags only choose which journal files are opened; narrowing to this process is left to
// addProcessMatch in each query. The library returns a negative errno, hence the sign change for
// strerror.
std::unique_ptr<SystemLogStore> SystemLogStore::openJournal(Scope scope, QString *error)
{
    sd_journal *journal = nullptr;
    const int flags = scope == Scope::currentProcess ? SD_JOURNAL_LOCAL_ONLY | SD_JOURNAL_CURRENT_USER : SD_JOURNAL_LOCAL_ONLY;
    const int result = sd_journal_open(&journal, flags);
    if (result < 0) {
        if (error)
            *error = QString::fromUtf8(std::strerror(-result));
        return nullptr;
    }
    return std::make_unique<JournalStore>(journal, scope);
}

} // namespace murvane
