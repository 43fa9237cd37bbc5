// The remote client settings of the development run. They reach the application as the product-
// analytics service's feature-flag payloads ("POST <service>/decide/?v=3"); in the development server
// mode the application asks this backend for them under "analytics/" (see EnvironmentSetUp), and
// its events ("analytics/batch/") are taken and dropped.
#include "DevBackend.h"
#include "Seed.h"

#include <QJsonObject>

namespace murvane::dev {

void addSettingsRoutes(DevBackend &backend)
{
    backend.addRoutes(
            "POST", QStringLiteral("analytics/decide/"),
            [&backend](const Call &) {
                QString error;
                const std::optional<QJsonValue> seeded
                        = seedFile(QStringLiteral("client-settings"), QDateTime::currentDateTimeUtc(), &error);
                QJsonObject payloads = seeded ? seeded->toObject() : QJsonObject();
                payloads.remove(QStringLiteral("_comment"));
                // The Recording page's gated rows (diarization, auto-stop, meeting detection).
                if (const std::optional<QJsonValue> recording
                    = seedFile(QStringLiteral("recording-flags"), QDateTime::currentDateTimeUtc(), &error)) {
                    const QJsonObject flags = recording->toObject();
                    for (auto it = flags.begin(); it != flags.end(); ++it) {
                        if (it.key() != QLatin1String("_comment"))
                            payloads.insert(it.key(), it.value());
                    }
                }
                // The onboarding a fresh profile meets: the film, or with --step-onboarding the steps.
                payloads.insert(QStringLiteral("app_journey_onboarding"),
                                QJsonObject{{QStringLiteral("any"), backend.journeyOnboarding()}});
                // A newer version only when the run asks for one: the build the run starts is the latest.
                if (!backend.offeredUpdate().isEmpty())
                    payloads.insert(QStringLiteral("app_latest_version"),
                                    QJsonObject{{QStringLiteral("any"), backend.offeredUpdate()}});
                return test::HttpReply::json(200, compact(QJsonObject{{QStringLiteral("featureFlags"), QJsonObject()},
                                                                      {QStringLiteral("featureFlagPayloads"), payloads}}));
            },
            Router::Access::open);
    backend.addRoutes(
            "POST", QStringLiteral("analytics/batch/"),
            [](const Call &) { return test::HttpReply::json(200, QByteArrayLiteral("{\"status\":1}")); },
            Router::Access::open);
}

} // namespace murvane::dev
