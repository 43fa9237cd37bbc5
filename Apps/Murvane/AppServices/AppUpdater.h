// Announcing updates: the update address answers the newest version per channel; a newer one than
// this build fills `pendingUpdateVersion`. Installing belongs to the package manager: nothing is
// downloaded, and the update action opens the update page.
//
// The feed is a JSON object of channel names to versions: {"stable": "1.4.0", "beta": "1.5.0-beta.2"}.
#pragma once

#include "MurvaneCore/Version.h"
#include "MurvaneLog/Result.h"

#include <QObject>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

namespace murvane {

class AppUpdater : public QObject
{
    Q_OBJECT
public:
    // The beta preference (standard preferences, false when absent).
    static inline const QString receiveBetaUpdatesKey = QStringLiteral("receiveBetaUpdates");
    static constexpr double checkInterval = 14400;

    struct Options
    {
        QUrl feed;
        Version current = Version(0, 0, 0);
    };
    explicit AppUpdater(QObject *parent = nullptr);
    AppUpdater(Options options, QObject *parent = nullptr);
    ~AppUpdater() override;

    static AppUpdater &shared();

    // Checks at once and then every four hours; fails without an update address.
    [[nodiscard]] Result<void> start();
    void checkForUpdates();
    void openUpdatePage() const;

    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    const std::optional<QString> &pendingUpdateVersion() const { return m_pendingUpdateVersion; }
    bool receiveBetaUpdates() const { return m_receiveBetaUpdates; }
    void setReceiveBetaUpdates(bool receive);
    // The channels a check may offer: "stable", and "beta" when the stored preference allows it.
    static QStringList allowedChannels();
    // The newest version of the feed on one of the channels that is newer than `current`; nothing
    // when the feed offers none (or is not a JSON object).
    static std::optional<Version> newestOffered(const QByteArray &feed, const Version &current,
                                                const QStringList &channels);

Q_SIGNALS:
    void canCheckForUpdatesChanged();
    void pendingUpdateVersionChanged();
    void receiveBetaUpdatesChanged();

private:
    void apply(const QByteArray &feed);

    Options m_options;
    QNetworkAccessManager *m_network = nullptr;
    bool m_canCheckForUpdates = false;
    std::optional<QString> m_pendingUpdateVersion;
    bool m_receiveBetaUpdates = false;
    bool m_started = false;
};

} // namespace murvane
