// Shared pieces of the exchange tests: fresh group identifiers and reading the suite from disk.
#pragma once

#include "MurvaneMeetingKit/AppGroupExchange.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QString>

namespace murvane::test {

// A group of its own for each test, so tests never see each other's suite.
inline QString freshGroupId(const char *name)
{
    static int counter = 0;
    return QStringLiteral("group.tests.%1.%2.%3")
            .arg(QString::fromLatin1(name))
            .arg(QCoreApplication::applicationPid())
            .arg(++counter);
}

inline QDateTime utcTime(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

} // namespace murvane::test
