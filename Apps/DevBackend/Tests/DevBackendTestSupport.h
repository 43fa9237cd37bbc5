// The development backend in the test's process, seeded into a temporary SQLite file and listening
// on loopback, with the project's own client pointed at it.
#pragma once

#include "ApiTestSupport.h"
#include "DevBackend.h"

#include "MurvaneAPI/Anonymous/AnonymousAuth.h"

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

    QTemporaryDir dir;
    dev::DevBackend backend;
    bool opened = false;
    std::unique_ptr<Authorized::Client> client;
};

} // namespace murvane::test
