// The build flavour and the client source of the running program, and the names that depend on them.
#pragma once

#include "MurvanePlatform/Json/JsonCoding.h"

#include <QString>

#include <array>
#include <initializer_list>
#include <optional>

namespace murvane {

class AppFlavor
{
public:
    enum Value { debug, internal, release, iOS, test };

    constexpr AppFlavor(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    static const std::array<AppFlavor, 5> &allCases();
    QString rawValue() const;
    static std::optional<AppFlavor> fromRaw(const QString &raw);

    // Decided anew on every use from the main bundle's identifier.
    static AppFlavor current();
    bool isCurrent() const { return current() == *this; }
    static bool isCurrent(std::initializer_list<AppFlavor> flavors);

    std::optional<QString> suffix() const;
    QString appIconName() const;
    QString logoName() const;
    QString autoRecordingLogoName() const;
    QString recordingLogoName() const;
    QString appGroupIdentifier() const;

    // Coded as the raw value; an unknown text is dataCorrupted.
    static AppFlavor decode(const json::Decoder &decoder);
    QJsonValue encode() const { return rawValue(); }

private:
    Value m_value;
};

class AppSource
{
public:
    enum Value { ios, macos, macos_app, web, plugin, admin, system, unknown };

    constexpr AppSource(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    static const std::array<AppSource, 8> &allCases();
    QString rawValue() const;
    static std::optional<AppSource> fromRaw(const QString &raw);

    static AppSource current();

    std::optional<QString> displayName() const;
    std::optional<QString> iconName() const;
    QString distributionLabel() const;

    // An unrecognised text decodes as `unknown`; only a non-string fails.
    static AppSource decode(const json::Decoder &decoder);
    QJsonValue encode() const { return rawValue(); }

private:
    Value m_value;
};

inline size_t qHash(AppFlavor flavor, size_t seed = 0) { return qHash(flavor.rawValue(), seed); }
inline size_t qHash(AppSource source, size_t seed = 0) { return qHash(source.rawValue(), seed); }

} // namespace murvane
