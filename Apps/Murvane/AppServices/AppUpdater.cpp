// The update announcement.
#include "Murvane/AppServices/AppUpdater.h"

#include "MurvaneAPI/API.h"
#include "MurvaneCore/AppURLs.h"
#include "MurvaneCore/BuildConstants.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace murvane {

// Fetches the update feed, picks the newest version above the running one on the allowed channels
// and announces it through pendingUpdateVersion. start() opens the way: it refuses unusable
// settings, then checks at once and repeatedly. Each answer arrives asynchronously and passes
// through apply() to newestOffered(), which holds the comparison and touches no state.
AppUpdater::AppUpdater(QObject *parent)
    : AppUpdater(Options{QUrl(QString::fromUtf8(BuildConstants::updateFeedUrl)), Version::current()}, parent)
{
}

AppUpdater::AppUpdater(Options options, QObject *parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_network(new QNetworkAccessManager(this)),
      m_receiveBetaUpdates(PreferencesStore::standard().value(receiveBetaUpdatesKey).toBool())
{
}

AppUpdater::~AppUpdater() = default;

// Made on the first call and never deleted, so no destructor runs during static destruction, after
// the application object has gone.
AppUpdater &AppUpdater::shared()
{
    static AppUpdater *instance = new AppUpdater();
    return *instance;
}

Result<void> AppUpdater::start()
{
    // Both refusals come before any state changes, so canCheckForUpdates stays false and nothing
    // is scheduled.
    if (!m_options.feed.isValid() || m_options.feed.isEmpty()
        || (m_options.feed.scheme() != u"https" && m_options.feed.scheme() != u"http"))
        return failure(CommonError("This build has no update address"));
    // Against the local development backend nothing asks the internet.
    if (MurvaneAPI::serverMode() == ServerMode::local)
        return failure(CommonError("Update checks are off in the local server mode"));
    // Call it once: each successful call schedules another repeating check, though the signal
    // below is sent only the first time.
    m_started = true;
    if (!m_canCheckForUpdates) {
        m_canCheckForUpdates = true;
        Q_EMIT canCheckForUpdatesChanged();
    }
    checkForUpdates();
    Scheduler::shared().scheduleRepeating(checkInterval, [this] { checkForUpdates(); }, this);
    return {};
}

QStringList AppUpdater::allowedChannels()
{
    QStringList channels{QStringLiteral("stable")};
    if (PreferencesStore::standard().value(receiveBetaUpdatesKey).toBool())
        channels.append(QStringLiteral("beta"));
    return channels;
}

void AppUpdater::setReceiveBetaUpdates(bool receive)
{
    // Stored even when the member already matches, since allowedChannels() reads the store and not
    // the member. No check starts here; the next answer uses the new choice.
    PreferencesStore::standard().setValue(receiveBetaUpdatesKey, receive);
    if (m_receiveBetaUpdates == receive)
        return;
    m_receiveBetaUpdates = receive;
    Q_EMIT receiveBetaUpdatesChanged();
}

void AppUpdater::checkForUpdates()
{
    QNetworkRequest request(m_options.feed);
    request.setTransferTimeout(30000);
    QNetworkReply *reply = m_network->get(request);
    // finished comes after success and failure alike, a timeout of 30 seconds included. With this
    // as context the lambda is dropped if the updater goes first. A failed check leaves the
    // pending version as it was.
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            Log::info(Log::message("Update check failed: ", reply->errorString()));
            return;
        }
        apply(reply->readAll());
    });
}

std::optional<Version> AppUpdater::newestOffered(const QByteArray &feed, const Version &current,
                                                 const QStringList &channels)
{
    // Anything but a JSON object becomes an empty object here, so no channel offers a version.
    const QJsonObject offered = QJsonDocument::fromJson(feed).object();
    std::optional<Version> newest;
    for (const QString &channel : channels) {
        const auto version = Version::parse(offered.value(channel).toString());
        // Strictly newer on both sides. With current 1.4.0, stable 1.4.0 and beta 1.5.0, stable is
        // passed over and beta wins; with only the stable channel the result is empty.
        if (version && current < *version && (!newest || *newest < *version))
            newest = version;
    }
    return newest;
}

void AppUpdater::apply(const QByteArray &feed)
{
    const std::optional<Version> newest = newestOffered(feed, m_options.current, allowedChannels());
    // An answer without a newer version does not clear one announced earlier.
    if (!newest)
        return;
    const QString text = newest->description();
    // Repeated checks that find the same version stay silent, so listeners hear of each change
    // once.
    if (m_pendingUpdateVersion == text)
        return;
    m_pendingUpdateVersion = text;
    Q_EMIT pendingUpdateVersionChanged();
}

void AppUpdater::openUpdatePage() const
{
    QDesktopServices::openUrl(AppURLs::updatesURL());
}

} // namespace murvane
