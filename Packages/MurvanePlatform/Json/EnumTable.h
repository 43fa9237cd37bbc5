// String-backed enumerations: one constexpr table per enumeration gives its raw values, the case for
// a raw value and every case in order; the JSON helpers below decode and encode them through it.
#pragma once

#include "MurvanePlatform/Json/JsonCoding.h"

#include <QList>
#include <QString>

#include <optional>
#include <type_traits>
#include <utility>

namespace murvane {

// Each string-backed enumeration specialises this with a constexpr table of (case, raw value)
// pairs in declaration order, and optionally a case that unknown strings decode to.
template<typename E>
struct EnumTable;

template<typename E>
concept HasEnumTable = std::is_enum_v<E> && requires
{
    EnumTable<E>::entries;
};

template<HasEnumTable E>
QString rawValue(E value)
{
    for (const auto &[entry, raw] : EnumTable<E>::entries) {
        if (entry == value)
            return QString::fromUtf8(raw);
    }
    return {};
}

template<HasEnumTable E>
std::optional<E> fromRaw(const QString &raw)
{
    for (const auto &[entry, text] : EnumTable<E>::entries) {
        if (raw == QLatin1String(text))
            return entry;
    }
    return std::nullopt;
}

template<HasEnumTable E>
QList<E> allCases()
{
    QList<E> result;
    for (const auto &entry : EnumTable<E>::entries)
        result.append(entry.first);
    return result;
}

template<typename E>
concept HasDecodingFallback = requires
{
    EnumTable<E>::fallback;
};

template<HasEnumTable E>
std::optional<QString> rawValue(const std::optional<E> &value)
{
    if (value)
        return rawValue(*value);
    return std::nullopt;
}

// Decodes one JSON string as an enumeration: exact raw values; an unknown string gives the
// table's fallback case when it has one, else dataCorrupted. A non-string is a type mismatch.
template<typename E>
E decodeEnum(const json::Decoder &decoder)
{
    const QString text = decoder.decode<QString>();
    if (auto value = fromRaw<E>(text))
        return *value;
    if constexpr (HasDecodingFallback<E>)
        return EnumTable<E>::fallback;
    else
        decoder.throwDataCorrupted(
                QStringLiteral("Cannot initialize enumeration from invalid String value %1").arg(text));
}

// Wrapper that lets the JSON decoder's required/optional/lenient helpers read enumerations.
template<typename E>
struct EnumCoding
{
    E value;
    static EnumCoding decode(const json::Decoder &decoder) { return {decodeEnum<E>(decoder)}; }
};

template<typename E>
E requiredEnum(const json::Decoder &decoder, const QString &key)
{
    return decoder.required<EnumCoding<E>>(key).value;
}
template<typename E>
std::optional<E> optionalEnum(const json::Decoder &decoder, const QString &key)
{
    if (auto coded = decoder.optional<EnumCoding<E>>(key))
        return coded->value;
    return std::nullopt;
}
template<typename E>
std::optional<E> lenientEnum(const json::Decoder &decoder, const QString &key)
{
    if (auto coded = decoder.lenient<EnumCoding<E>>(key))
        return coded->value;
    return std::nullopt;
}

// An optional member written only when present.
template<typename E>
    requires std::is_enum_v<E>
void putRaw(QJsonObject &object, const QString &key, const std::optional<E> &value)
{
    json::put(object, key, rawValue(value));
}

} // namespace murvane

// Declares the raw values of an enumeration at namespace murvane scope:
//     MURVANE_ENUM_TABLE(Authorized::Occupation, {Authorized::Occupation::product, "product"}, ...)
#define MURVANE_ENUM_TABLE(Type, ...) \
    template<> \
    struct EnumTable<Type> \
    { \
        static constexpr std::pair<Type, const char *> entries[] = {__VA_ARGS__}; \
    };
// The same, for enumerations whose decoding maps unknown strings to one case.
#define MURVANE_ENUM_TABLE_WITH_FALLBACK(Type, Fallback, ...) \
    template<> \
    struct EnumTable<Type> \
    { \
        static constexpr std::pair<Type, const char *> entries[] = {__VA_ARGS__}; \
        static constexpr Type fallback = Fallback; \
    };
