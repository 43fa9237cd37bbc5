// Runs a test in a named time zone (the TZ variable), and puts the earlier one back when done.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace murvane::test {

class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char *zone)
        : m_saved(qgetenv("TZ"))
        , m_wasSet(qEnvironmentVariableIsSet("TZ"))
    {
        set(zone);
    }
    ~ScopedTimeZone()
    {
        if (m_wasSet)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

    void set(const char *zone)
    {
        qputenv("TZ", zone);
        tzset();
    }

private:
    QByteArray m_saved;
    bool m_wasSet;
};

} // namespace murvane::test
