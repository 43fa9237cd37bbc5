// How C++ values travel to and from the preferences store's property-list values, and the raw
// values of enumerations stored by their raw value.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cmath>
#include <concepts>
#include <limits>
#include <optional>
#include <type_traits>

namespace murvane {

// Bridging of one value type. `fromVariant` gives nothing when the stored object is absent or of
// another type; numbers convert only when the value is kept exactly (2.0 reads as the integer 2,
// 2.5 does not; integers read as doubles). Booleans, texts, bytes and dates never convert.
template<typename T>
struct PropertyListValue;

template<typename T>
concept PropertyListStorable = requires(const T &value, const QVariant &object) {
    { PropertyListValue<T>::toVariant(value) } -> std::convertible_to<QVariant>;
    { PropertyListValue<T>::fromVariant(object) } -> std::convertible_to<std::optional<T>>;
};

namespace propertyList {
inline bool isInteger(const QVariant &object)
{
    switch (object.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}
inline bool isFloatingPoint(const QVariant &object)
{
    return object.metaType().id() == QMetaType::Double || object.metaType().id() == QMetaType::Float;
}
} // namespace propertyList

template<>
struct PropertyListValue<bool>
{
    static QVariant toVariant(bool value) { return value; }
    static std::optional<bool> fromVariant(const QVariant &object)
    {
        if (object.metaType().id() != QMetaType::Bool)
            return std::nullopt;
        return object.toBool();
    }
};

template<typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct PropertyListValue<T>
{
    static QVariant toVariant(T value) { return QVariant::fromValue(qint64(value)); }
    static std::optional<T> fromVariant(const QVariant &object)
    {
        if (propertyList::isInteger(object)) {
            if (object.metaType().id() == QMetaType::ULongLong || object.metaType().id() == QMetaType::ULong) {
                const quint64 value = object.toULongLong();
                if (value > quint64(std::numeric_limits<T>::max()))
                    return std::nullopt;
                return T(value);
            }
            const qint64 value = object.toLongLong();
            if (value < qint64(std::numeric_limits<T>::min())
                || (value > 0 && quint64(value) > quint64(std::numeric_limits<T>::max())))
                return std::nullopt;
            return T(value);
        }
        if (propertyList::isFloatingPoint(object)) {
            const double value = object.toDouble();
            if (!std::isfinite(value) || std::trunc(value) != value || value < double(std::numeric_limits<T>::min())
                || value >= std::ldexp(1.0, std::numeric_limits<T>::digits))
                return std::nullopt;
            return T(value);
        }
        return std::nullopt;
    }
};

template<typename T>
    requires std::is_floating_point_v<T>
struct PropertyListValue<T>
{
    static QVariant toVariant(T value) { return QVariant(double(value)); }
    static std::optional<T> fromVariant(const QVariant &object)
    {
        if (propertyList::isFloatingPoint(object) || propertyList::isInteger(object))
            return T(object.toDouble());
        return std::nullopt;
    }
};

// Types that the store holds as they are.
template<typename T>
struct PropertyListExactValue
{
    static QVariant toVariant(const T &value) { return QVariant::fromValue(value); }
    static std::optional<T> fromVariant(const QVariant &object)
    {
        if (object.metaType() != QMetaType::fromType<T>())
            return std::nullopt;
        return object.value<T>();
    }
};
template<>
struct PropertyListValue<QString> : PropertyListExactValue<QString>
{
};
template<>
struct PropertyListValue<QByteArray> : PropertyListExactValue<QByteArray>
{
};
template<>
struct PropertyListValue<QDateTime> : PropertyListExactValue<QDateTime>
{
};

// Any stored object, unconverted (absent stays absent).
template<>
struct PropertyListValue<QVariant>
{
    static QVariant toVariant(const QVariant &value) { return value; }
    static std::optional<QVariant> fromVariant(const QVariant &object)
    {
        if (!object.isValid())
            return std::nullopt;
        return object;
    }
};

template<PropertyListStorable T>
struct PropertyListValue<QList<T>>
{
    static QVariant toVariant(const QList<T> &values)
    {
        QVariantList list;
        for (const T &value : values)
            list.append(PropertyListValue<T>::toVariant(value));
        return list;
    }
    static std::optional<QList<T>> fromVariant(const QVariant &object)
    {
        const int id = object.metaType().id();
        if (id != QMetaType::QVariantList && id != QMetaType::QStringList)
            return std::nullopt;
        QList<T> values;
        for (const QVariant &element : object.toList()) {
            auto value = PropertyListValue<T>::fromVariant(element);
            if (!value)
                return std::nullopt;
            values.append(std::move(*value));
        }
        return values;
    }
};

// QStringList is QList<QString>: the list form above stores it (a specialisation of its own that
// forwarded to QList<QString> called itself without end).

template<PropertyListStorable T>
struct PropertyListValue<QMap<QString, T>>
{
    static QVariant toVariant(const QMap<QString, T> &values)
    {
        QVariantMap map;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            map.insert(it.key(), PropertyListValue<T>::toVariant(it.value()));
        return map;
    }
    static std::optional<QMap<QString, T>> fromVariant(const QVariant &object)
    {
        const int id = object.metaType().id();
        if (id != QMetaType::QVariantMap && id != QMetaType::QVariantHash)
            return std::nullopt;
        QMap<QString, T> values;
        const QVariantMap map = object.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            auto value = PropertyListValue<T>::fromVariant(it.value());
            if (!value)
                return std::nullopt;
            values.insert(it.key(), std::move(*value));
        }
        return values;
    }
};

// Enumerations (and other types) stored by a raw value: specialise with
//     using RawValue = QString;                       // or an integer type
//     static RawValue rawValue(E value);
//     static std::optional<E> fromRawValue(const RawValue &raw);   // nothing for unknown raw values
template<typename E>
struct RawRepresentable;

template<typename E>
concept RawRepresentableType = requires(const E &value) {
    typename RawRepresentable<E>::RawValue;
    { RawRepresentable<E>::rawValue(value) } -> std::convertible_to<typename RawRepresentable<E>::RawValue>;
    {
        RawRepresentable<E>::fromRawValue(std::declval<typename RawRepresentable<E>::RawValue>())
    } -> std::convertible_to<std::optional<E>>;
};

// An optional raw value read as a value: nothing when the raw value is absent or names no value.
template<RawRepresentableType E>
std::optional<E> initRawValueOrNil(const std::optional<typename RawRepresentable<E>::RawValue> &raw)
{
    if (!raw)
        return std::nullopt;
    return RawRepresentable<E>::fromRawValue(*raw);
}

template<typename T>
struct IsOptional : std::false_type
{
};
template<typename T>
struct IsOptional<std::optional<T>> : std::true_type
{
    using type = T; // the wrapped type
};

} // namespace murvane
