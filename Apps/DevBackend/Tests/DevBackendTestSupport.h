// The development backend in the test's process, seeded into a temporary SQLite file and listening
// on loopback, with the project's own client pointed at it.
#pragma once

#include "ApiTestSupport.h"
#include "DevBackend.h"

#include "MurvaneAPI/Anonymous/AnonymousAuth.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace murvane::test {

class DevBackendTest : public ApiTest
{
public:
    DevBackendTest()
    {
        QString error;
        opened = backend.open(dir.filePath(QStringLiteral("backend.sqlite")), &error) && backend.listen(&error);
        EXPECT_TRUE(opened) << error.toStdString();
        // Recorded and reanalysed recordings settle after their reads, not after seconds.
        backend.setProcessingSeconds(0);
        store.setValue(ApiSettings::prodBaseURLKey, backend.apiBaseURL().toString());
        const QDateTime expiry = QDateTime::currentDateTimeUtc().addDays(30);
        client = std::make_unique<Authorized::Client>(
                UserCredentials{{backend.accessToken(), expiry}, {backend.refreshToken(), expiry}, Authorized::MurvaneUser::mockUser()},
                nullptr);
    }

    // The value of a request, or a failed expectation naming it.
    template<typename B>
    std::optional<typename B::Response> value(const B &request, const char *what)
    {
        auto result = run(request);
        EXPECT_TRUE(result) << what << ": " << (result ? "" : result.error().failureReason().plainText().toStdString());
        if (!result)
            return std::nullopt;
        return std::move(*result);
    }

    // The previews the backend's SQLite file holds, read through a connection of the test's own
    // (-1 when the file cannot be read).
    int storedPreviewCount() const
    {
        const QString name = QStringLiteral("storedPreviews-%1").arg(quintptr(this));
        int count = -1;
        {
            QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            database.setDatabaseName(dir.filePath(QStringLiteral("backend.sqlite")));
            QSqlQuery query(database);
            if (database.open() && query.exec(QStringLiteral("SELECT COUNT(*) FROM previews")) && query.next())
                count = query.value(0).toInt();
        }
        QSqlDatabase::removeDatabase(name);
        return count;
    }

    // A new recording whose transcript of one segment was imported: its id, or nothing (a failed
    // expectation says which step).
    std::optional<QString> importedTranscript(const QString &text, const QString &title, double duration)
    {
        Authorized::CreateRecordingReq create;
        create.type = Authorized::RecordingType::import;
        auto created = value(client->createRecording(create), "create");
        if (!created)
            return std::nullopt;
        Authorized::SubmitImportTranscriptReq body;
        Authorized::OndeviceTranscript::Segment segment;
        segment.id = QStringLiteral("i1");
        segment.text = text;
        segment.startTime = 0;
        segment.endTime = 3;
        body.transcript.segments = QList<Authorized::OndeviceTranscript::Segment>{segment};
        body.title = title;
        body.duration = duration;
        if (!value(client->submitImportTranscript(created->id, body), "import"))
            return std::nullopt;
        return created->id;
    }

    // The backend's error code of a request that must fail (0 when the answer had none).
    template<typename B>
    int failureCode(const B &request)
    {
        auto result = run(request);
        EXPECT_FALSE(result);
        if (result)
            return 0;
        const auto object = result.error().template underlyingErrorOfType<ServerError::ErrorObject>();
        return object ? int(object->code) : 0;
    }

    struct RawAnswer
    {
        int status = 0;
        QJsonObject body;
        QByteArray bytes;
        QList<QNetworkReply::RawHeaderPair> headers;
        QByteArray header(const QByteArray &name) const
        {
            for (const auto &[key, value] : headers) {
                if (key.compare(name, Qt::CaseInsensitive) == 0)
                    return value;
            }
            return {};
        }
    };
    // A request as any HTTP client sends it: the path below /api/ as written (encoded), the
    // sample user's token unless told otherwise.
    RawAnswer raw(const QByteArray &method, const QString &path, const QByteArray &body = {},
                  std::optional<QString> token = QString(), const QList<std::pair<QByteArray, QByteArray>> &headers = {})
    {
        QNetworkRequest request(QUrl(backend.apiBaseURL().toString() + path, QUrl::StrictMode));
        if (token)
            request.setRawHeader("Authorization", "Bearer " + (token->isEmpty() ? backend.accessToken() : *token).toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // A redirect is the answer to look at, as a browser's first step.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        QNetworkReply *reply = network.sendCustomRequest(request, method, body);
        waitUntil([&] { return reply->isFinished(); }, 60000);
        RawAnswer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.bytes = reply->readAll();
        answer.body = QJsonDocument::fromJson(answer.bytes).object();
        answer.headers = reply->rawHeaderPairs();
        reply->deleteLater();
        return answer;
    }

    QNetworkAccessManager network;
    QTemporaryDir dir;
    dev::DevBackend backend;
    bool opened = false;
    std::unique_ptr<Authorized::Client> client;
};

} // namespace murvane::test
