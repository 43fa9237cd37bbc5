// A semantic version: parsed leniently, printed dotted, ordered by semantic-versioning precedence and
// coded as one JSON string.
#pragma once

#include "MurvanePlatform/Json/JsonCoding.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace murvane {

class Bundle;

class Version
{
public:
    Version(qint64 major, qint64 minor, qint64 patch, QStringList prereleaseIdentifiers = {},
            QStringList buildMetadataIdentifiers = {});
    // Nothing when the text has fewer than two usable core numbers.
    static std::optional<Version> parse(const QString &text);

    qint64 major = 0;
    qint64 minor = 0;
    qint64 patch = 0;
    QStringList prereleaseIdentifiers;
    QStringList buildMetadataIdentifiers;

    QString description() const;
    Version withoutIdentifiers() const { return Version(major, minor, patch); }

    // The running application's version, read anew on each use.
    static Version current();
    static Version fromBundle(const Bundle &bundle);
    // The version written in the source tree's build settings.
    static std::optional<Version> projectFileVersion();

    friend bool operator==(const Version &, const Version &) = default;
    friend bool operator<(const Version &lhs, const Version &rhs);
    friend bool operator>(const Version &lhs, const Version &rhs) { return rhs < lhs; }
    friend bool operator<=(const Version &lhs, const Version &rhs) { return !(rhs < lhs); }
    friend bool operator>=(const Version &lhs, const Version &rhs) { return !(lhs < rhs); }

    static Version decode(const json::Decoder &decoder);
    QJsonValue encode() const { return description(); }
};

// The bundle's short version parsed as a version.
std::optional<Version> shortSemanticVersion(const Bundle &bundle);

} // namespace murvane
