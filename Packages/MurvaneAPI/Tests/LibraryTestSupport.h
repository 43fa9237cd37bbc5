// Shared set-up of the library endpoint tests: a client without delegate against the loopback
// backend, and a table runner that checks each endpoint's method, path, query and body.
#pragma once

#include "ApiTestSupport.h"

#include "MurvaneAPI/Authorized/Authorized.h"

namespace murvane::test {

class LibraryEndpointTest : public ApiTest
{
public:
    struct EndpointCase
    {
        const char *name;
        std::function<HttpRequest(LibraryEndpointTest &)> send;
        QByteArray method;
        QString path;
        QString query;
        std::optional<QByteArray> body;
        // The "data" the backend answers with; it must decode as the endpoint's payload.
        QByteArray payload;
    };

    // Runs the request against a backend that answers `payload`, expects success and gives the one
    // request the backend received.
    template<typename T>
    HttpRequest received(const Authorized::ApiRequest<T> &request)
    {
        server.clearRequests();
        const auto result = run(request);
        EXPECT_TRUE(result) << (result ? "" : result.error().failureReason().plainText().toStdString());
        EXPECT_EQ(server.requestCount(), 1);
        return server.requestCount() ? server.requests().first() : HttpRequest{};
    }

    void expectEndpoints(const QList<EndpointCase> &cases)
    {
        for (const EndpointCase &c : cases) {
            SCOPED_TRACE(c.name);
            const QByteArray payload = c.payload;
            server.setFallback([payload](const HttpRequest &) { return HttpReply::json(200, dataEnvelope(payload)); });
            const HttpRequest request = c.send(*this);
            EXPECT_EQ(request.method, c.method);
            EXPECT_EQ(request.path, c.path);
            EXPECT_EQ(request.query.toString(QUrl::FullyEncoded), c.query);
            if (c.body) {
                EXPECT_EQ(request.body, *c.body);
                EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
            } else {
                EXPECT_TRUE(request.body.isEmpty());
                EXPECT_FALSE(request.hasHeader("Content-Type"));
            }
            EXPECT_EQ(request.header("MurvaneAppVersion"), MurvaneAPI::appVersion().toUtf8());
        }
    }

    // Every prepared request of a client without delegate carries the default retry rule.
    template<typename T>
    static void expectDefaultRetry(const Authorized::ApiRequest<T> &request)
    {
        const RetryConfiguration &retry = request.retryConfiguration;
        EXPECT_EQ(retry.maxRetries, 3);
        EXPECT_EQ(retry.retryDelay, 1.0);
        EXPECT_EQ(retry.retryStrategy.kind, RetryStrategy::Kind::exponential);
        ASSERT_EQ(retry.retryConditions.size(), 3);
        EXPECT_EQ(retry.retryConditions.at(0).kind, RetryCondition::Kind::networkFailure);
        EXPECT_EQ(retry.retryConditions.at(1).kind, RetryCondition::Kind::serverError);
        EXPECT_EQ(retry.retryConditions.at(2).kind, RetryCondition::Kind::timeout);
        EXPECT_EQ(request.request.timeoutInterval, 60);
    }

    // Sends a request that the backend fails with a server error and gives the number of sends.
    template<typename T>
    int sendsOfAFailingRequest(const Authorized::ApiRequest<T> &request, QString *reason = nullptr)
    {
        server.setFallback([](const HttpRequest &) {
            return HttpReply::json(500, R"({"error":{"code":1000,"error":"boom","message":"Backend down"}})");
        });
        server.clearRequests();
        scheduler.delays.clear();
        const auto result = run(request);
        EXPECT_FALSE(result);
        if (!result && reason)
            *reason = result.error().failureReason().plainText();
        return server.requestCount();
    }

    Authorized::Client client{{{QStringLiteral("a"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               {QStringLiteral("r"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               Authorized::MurvaneUser::mockUser()},
                              nullptr};
};

} // namespace murvane::test
