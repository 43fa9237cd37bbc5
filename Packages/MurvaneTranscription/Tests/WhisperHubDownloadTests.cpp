// The real whisper-tiny from the model hub, as Settings downloads it: once per run, into the folder
// the suite's Whisper entries read (MurvaneTestSupport/DownloadedWhisperModel.h).
#include "MurvaneTestSupport/DownloadedWhisperModel.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/Printers.h"
#include "MurvaneTestSupport/RunTask.h"
#include "MurvaneTranscription/WhisperModelManager.h"

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::test;
using Variant = WhisperModelManager::ModelVariant;
using State = WhisperModelManager::DownloadState;

namespace {

// The hub's address as the person running the suite set it for the hub's own clients.
QString hubAddress()
{
    const QString endpoint = qEnvironmentVariable("HF_ENDPOINT");
    return endpoint.isEmpty() ? WhisperModelManager::defaultHubBaseURL : endpoint;
}

// Why the hub cannot be reached at all (no answer of any kind), or nothing when it answers.
QString unreachableReason(const QUrl &url)
{
    QNetworkAccessManager network;
    network.setTransferTimeout(60000);
    std::unique_ptr<QNetworkReply> reply(network.head(QNetworkRequest(url)));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(90000);
    if (!reply->isFinished())
        return QStringLiteral("no answer from %1").arg(url.host());
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return {};
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownNetworkError:
        return reply->errorString();
    default:
        // Answered, but badly (a broken certificate, a closed connection): that is a failure.
        return {};
    }
}

} // namespace

TEST(WhisperHubDownload, TinyComesFromTheHubWithProgressAndLoads)
{
    const QString root = downloadedWhisperRoot();
    if (root.isEmpty())
        GTEST_SKIP() << "runs as the suite's WhisperDownload entry";
    ASSERT_TRUE(QDir(root).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(root));
    MemoryPreferencesStore preferences;
    preferences.setValue(WhisperModelManager::hubBaseURLKey, hubAddress());
    NotificationCenter center;
    const QString hubCache = QDir(root).filePath(QStringLiteral("WhisperHubCache"));
    WhisperModelManager manager({.modelsDirectory = downloadedWhisperModels(),
                                 .hubCacheDirectory = hubCache,
                                 .preferences = &preferences,
                                 .notificationCenter = &center});
    QUrl probe = manager.hubBaseURL();
    probe.setPath(probe.path() + QStringLiteral("/openai/whisper-tiny/resolve/main/config.json"));
    if (const QString reason = unreachableReason(probe); !reason.isEmpty()) {
        QFile marker(whisperHubUnreachableMarker());
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        marker.write(reason.toUtf8());
        GTEST_SKIP() << "the model hub at " << probe.host().toStdString() << " cannot be reached: " << reason.toStdString();
    }

    QList<double> progress;
    QObject::connect(&manager, &WhisperModelManager::downloadStatesChanged, [&] {
        const State state = manager.downloadStates().value(Variant::tiny);
        if (state.kind == State::Kind::downloading)
            progress.append(state.progress);
    });
    std::optional<bool> completed;
    auto download = manager.downloadModel(Variant::tiny, [&](bool ok) { completed = ok; });
    runTask(std::move(download), std::chrono::minutes(10));
    ASSERT_EQ(completed, std::optional(true)) << manager.downloadStates().value(Variant::tiny).error.toStdString();
    EXPECT_EQ(manager.downloadStates().value(Variant::tiny), State::downloaded());
    // Progress runs from nothing to nearly all of it, never backwards.
    ASSERT_GE(progress.size(), 3);
    EXPECT_EQ(progress.first(), 0.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GT(progress.last(), 0.9);
    const QString folder = manager.modelFolderPath(Variant::tiny).value_or(QString());
    ASSERT_FALSE(folder.isEmpty());
    for (const QString &name : WhisperModelManager::modelFiles())
        EXPECT_GT(QFileInfo(QDir(folder).filePath(name)).size(), 0) << name.toStdString();
    // The weights are the hub's tiny checkpoint, not a page or a stub.
    EXPECT_GT(QFileInfo(QDir(folder).filePath(QStringLiteral("model.safetensors"))).size(), 100'000'000);
    // The size the settings show for the download is what came down.
    qint64 installed = 0;
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files))
        installed += file.size();
    EXPECT_NEAR(double(installed), double(WhisperModelManager::downloadBytes(Variant::tiny)), 0.01 * double(installed))
            << WhisperModelManager::sizeLabel(Variant::tiny).toStdString();
    EXPECT_TRUE(QDir(hubCache + QStringLiteral("/models/openai/whisper-tiny")).isEmpty());

    // Selected, it loads as the real tiny shape.
    manager.setSelectedVariant(Variant::tiny);
    // Loaded, or known not to load: a second without the warm-up's start is no answer beside a busy processor.
    ASSERT_TRUE(test::waitUntil([&] {
        return manager.currentRecognizer() != nullptr || manager.healthStatus(Variant::tiny) == std::optional(false);
    }, 60000));
    ASSERT_NE(manager.currentRecognizer(), nullptr) << "the downloaded tiny model did not load";
    EXPECT_EQ(manager.healthStatus(Variant::tiny), std::optional(true));
}
