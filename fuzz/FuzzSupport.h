// What every fuzz target shares: the input as text, checks that stop the run with a reason, and a
// core application for code that needs one.
#pragma once

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace murvane::fuzz {

// A failed property: libFuzzer keeps the input as a crash, the corpus replay fails.
[[noreturn]] inline void fail(const char *property, const QString &detail = {})
{
    std::fprintf(stderr, "Fuzz property failed: %s\n%s\n", property, qUtf8Printable(detail.left(2000)));
    std::abort();
}

inline void check(bool holds, const char *property, const QString &detail = {})
{
    if (!holds)
        fail(property, detail);
}

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The input as UTF-8 (malformed sequences become replacement characters).
inline QString text(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The input as raw UTF-16 units, unpaired surrogates included.
inline QString utf16(const uint8_t *data, size_t size)
{
    QString result(qsizetype(size / 2), Qt::Uninitialized);
    for (size_t i = 0; i + 1 < size; i += 2)
        result[qsizetype(i / 2)] = QChar(char16_t(data[i] | (data[i + 1] << 8)));
    return result;
}

inline QString compact(const QJsonValue &value)
{
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return value.toVariant().toString();
}

inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "murvane-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *application = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)application;
}

} // namespace murvane::fuzz
