// What the application's bundle says about itself: identifier, names, version, build and commit.
// On Linux the main bundle is made from the constants fixed when the build was configured.
#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace murvane {

class Bundle
{
public:
    Bundle(std::optional<QString> identifier, QHash<QString, QString> info, QString path = {});

    // The running program's bundle (or the one a test put in its place).
    static Bundle main();
    static void setMainForTesting(std::optional<Bundle> bundle);

    const std::optional<QString> &identifier() const { return m_identifier; }

    std::optional<QString> infoString(const QString &key) const;
    std::optional<QString> displayName() const { return infoString(QStringLiteral("CFBundleDisplayName")); }
    QString name() const;
    std::optional<QString> shortVersion() const { return infoString(QStringLiteral("CFBundleShortVersionString")); }
    std::optional<QString> build() const { return infoString(QStringLiteral("CFBundleVersion")); }
    std::optional<QString> gitCommitHash() const { return infoString(QStringLiteral("GITCommitHash")); }
    std::optional<QString> sdkName() const { return infoString(QStringLiteral("DTSDKName")); }

    // "2.5.1-412" (release) or "2.5.1-internal.412"; nothing when version or build is missing.
    std::optional<QString> fullVersionString() const;
    // "internal • v2.5.1-412 • dev".
    QString buildInfo() const;
    bool isTranslocated() const;
    bool isOnReadOnlyVolume() const;

    static QString urlScheme();
    static QString alternateURLScheme();

private:
    std::optional<QString> m_identifier;
    QHash<QString, QString> m_info;
    QString m_path;
};

} // namespace murvane
