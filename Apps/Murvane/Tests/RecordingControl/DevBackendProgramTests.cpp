// The development backend `make run` starts, as its own process: it answers the lists the
// signed-in window loads at once, and keeps running after them.
#include "../Recordings/RecordingsTestSupport.h"
#include "../Support/DevBackendProcess.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>

using namespace murvane;
using namespace murvane::test;

TEST(DevBackendProgram, AnswersTheSignedInListsAndStaysUp)
{
    if (!DevBackendProcess::isBuilt())
        GTEST_SKIP() << "murvane-dev-backend is not built";
    // Started and ended as a process group: the backend speaks its sample audio through children
    // of its own, which a backend ended alone can leave running.
    DevBackendProcess dev;
    ASSERT_TRUE(dev.start());
    // It holds the sample user's sign-in link: nobody but the owner reads it.
    const QString ready = dev.dir.filePath(QStringLiteral("ready"));
    EXPECT_EQ(QFileInfo(ready).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    const QUrl api = dev.api;
    const QString token = dev.token;

    QNetworkAccessManager network;
    const auto get = [&](const QString &path) {
        QNetworkRequest request(api.resolved(QUrl(path)));
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        QNetworkReply *reply = network.get(request);
        recordingsWaitUntil([&] { return reply->isFinished(); }, 60000);
        const QJsonObject body = QJsonDocument::fromJson(reply->readAll()).object();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return std::pair{status, body.value(QStringLiteral("data"))};
    };
    struct Case
    {
        const char *path;
        qsizetype items;
    };
    // Twice over: the lists are read again on every window refresh.
    for (int round = 0; round < 2; ++round) {
        for (const Case &c : {Case{"recording/preview?limit=50", 50}, Case{"folder", 4}, Case{"template", 3}}) {
            const auto [status, data] = get(QString::fromLatin1(c.path));
            EXPECT_EQ(status, 200) << c.path;
            ASSERT_TRUE(data.isArray()) << c.path;
            EXPECT_EQ(data.toArray().size(), c.items) << c.path;
        }
    }
    EXPECT_EQ(get(QStringLiteral("account")).second.toObject().value(QStringLiteral("name")).toString(),
              QStringLiteral("Sam Sample"));
    EXPECT_EQ(dev.backend.state(), QProcess::Running);
}
