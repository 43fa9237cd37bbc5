// Addresses handed to another program (xdg-open, xdg-email) as one command-line argument.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace murvane::Integrations {

// The kernel's limit for one argument of a program, its terminating NUL included (MAX_ARG_STRLEN:
// 32 pages of 4 KiB). A longer address makes the program fail to start, silently.
inline constexpr qsizetype maximumArgumentBytes = 128 * 1024;

inline bool fitsInOneArgument(const QString &argument)
{
    return argument.toUtf8().size() + 1 <= maximumArgumentBytes;
}

// Percent-encoding of a whole query value: only unreserved characters stay, so "&", "+", "#" and
// "=" inside the value read back exactly.
inline QString encodedQueryValue(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace murvane::Integrations
