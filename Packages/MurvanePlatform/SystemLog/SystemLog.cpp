// Journal and standard-error system logs. The journal names the program ("murvane",
// "murvane-menu") as the entry's identifier, as `journalctl -t murvane` finds it; the subsystem
// (the bundle identifier the log store and the diagnostics read) travels in MURVANE_SUBSYSTEM.
#include "MurvanePlatform/SystemLog/SystemLog.h"

#include <QDateTime>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstdio>

#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>

namespace murvane {

namespace {
// Makes loggers that write to the systemd journal, or to standard error when the journal's socket
// is absent. JournalSystemLog settles the target and the signpost switch once, in its constructor,
// and makeLogger copies both into each logger, so a later change of the environment has no effect
// on them. g_sharedSystemLog points to a replacement log, which is not deleted here; while it is
// null, shared() returns the built-in one.
std::atomic<SystemLog *> g_sharedSystemLog{nullptr};

class JournalLogger final : public SystemLogger
{
public:
    JournalLogger(const QString &subsystem, const QString &category, bool journal, bool signposts)
        : m_subsystem(subsystem.toUtf8())
        , m_category(category.toUtf8())
        , m_journal(journal)
        , m_signposts(signposts)
    {
    }

    bool isEnabled(Type) const override { return true; }

    void write(Type type, const QString &text) override
    {
        const QByteArray utf8 = text.toUtf8();
        if (m_journal) {
            // The arguments are printf-style formats with their values, and nullptr ends the list.
            // The text is passed as a value for %s, so a percent sign in it is not read as a
            // format. Priority 3 is syslog's error level, 5 its notice level.
            sd_journal_send("MESSAGE=%s", utf8.constData(), "PRIORITY=%d", type == Type::error ? 3 : 5,
                            "SYSLOG_IDENTIFIER=%s", program_invocation_short_name, "MURVANE_SUBSYSTEM=%s",
                            m_subsystem.constData(), "MURVANE_CATEGORY=%s", m_category.constData(), nullptr);
            return;
        }
        // Standard error adds no time of its own, so the line carries one, in UTC with
        // milliseconds.
        const QByteArray time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8();
        std::fprintf(stderr, "%s %s[%s]%s %s\n", time.constData(), program_invocation_short_name, m_category.constData(),
                     type == Type::error ? " error:" : "", utf8.constData());
    }

    bool signpostsEnabled() const override { return m_signposts; }

    void signpost(SignpostPhase phase, const QString &name, quint64 id, const QString &text) override
    {
        // Tested first, so a disabled signpost costs no text conversion.
        if (!m_signposts)
            return;
        const char *phaseText = phase == SignpostPhase::begin ? "begin" : "end";
        const QByteArray utf8 = text.toUtf8();
        const QByteArray nameUtf8 = name.toUtf8();
        if (m_journal) {
            // The phase, name and id go into fields of their own, so a reader can pair a begin
            // with its end without parsing the message. Priority 7 is syslog's debug level.
            sd_journal_send("MESSAGE=%s", utf8.constData(), "PRIORITY=7", "SYSLOG_IDENTIFIER=%s",
                            program_invocation_short_name, "MURVANE_SUBSYSTEM=%s", m_subsystem.constData(),
                            "MURVANE_CATEGORY=%s", m_category.constData(),
                            "MURVANE_SIGNPOST=%s", phaseText, "MURVANE_SIGNPOST_NAME=%s", nameUtf8.constData(),
                            "MURVANE_SIGNPOST_ID=%llu", static_cast<unsigned long long>(id), nullptr);
            return;
        }
        std::fprintf(stderr, "%s[%s] signpost %s %s #%llu %s\n", program_invocation_short_name, m_category.constData(),
                     phaseText, nameUtf8.constData(), static_cast<unsigned long long>(id), utf8.constData());
    }

private:
    QByteArray m_subsystem;
    QByteArray m_category;
    bool m_journal;
    bool m_signposts;
};
} // namespace

SystemLog &SystemLog::shared()
{
    // Constructed by the first call even when a replacement is installed, so the socket and the
    // environment are checked at that moment.
    static JournalSystemLog journal;
    SystemLog *log = g_sharedSystemLog.load(std::memory_order_acquire);
    return log ? *log : journal;
}

void SystemLog::setShared(SystemLog *log)
{
    // Pairs with the acquire load in shared(): a thread that sees the new pointer also sees the
    // log object as it was before this store.
    g_sharedSystemLog.store(log, std::memory_order_release);
}

// Only the exact value "1" turns signposts on; "true" or an unset variable leaves them off.
JournalSystemLog::JournalSystemLog()
    : m_useJournal(QFileInfo::exists(QStringLiteral("/run/systemd/journal/socket")))
    , m_signposts(qEnvironmentVariable("MURVANE_SIGNPOSTS") == QLatin1String("1"))
{
}

std::shared_ptr<SystemLogger> JournalSystemLog::makeLogger(const QString &subsystem, const QString &category)
{
    return std::make_shared<JournalLogger>(subsystem, category, m_useJournal, m_signposts);
}

} // namespace murvane
