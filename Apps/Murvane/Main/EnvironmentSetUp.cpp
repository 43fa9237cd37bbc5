// The launch's environment set-up.
#include "Murvane/Main/EnvironmentSetUp.h"

#include "Murvane/AppServices/NavigationTrackingService.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneAnalytics/AnalyticsTools.h"
#include "MurvaneCore/AppURLs.h"
#include "MurvaneCore/BuildConstants.h"
#include "MurvaneCore/Bundle.h"
#include "MurvaneCore/Version.h"
#include "MurvaneFeatureFlags/ClientSettings.h"
#include "MurvaneFeatureFlags/ClientSettingsValues.h"
#include "MurvaneLog/HangDetector.h"
#include "MurvaneLog/Log.h"
#include "MurvaneLog/LogSentry.h"
#include "MurvaneLog/LogSystem.h"
#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/Analytics/ProductAnalyticsClient.h"
#include "MurvanePlatform/ErrorReport/ErrorReportClient.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneUI/Images/ImageProxy.h"
#include "MurvaneUI/ThemeManager.h"

#include <QDir>

#include <cstdio>
#include <exception>

namespace murvane {

namespace EnvironmentSetUp {

QString errorReportAddress()
{
    // Trimming comes before the emptiness test, so a build setting of only spaces or a line break
    // counts as absent and the configured address is used instead.
    const QString built = QString::fromUtf8(BuildConstants::errorReportAddress).trimmed();
    return built.isEmpty() ? errorreport::ErrorReportClient::configuredDsn() : built;
}

QString errorReportReleaseName()
{
    // The version's description already carries the flavour's word and the build number.
    return Version::current().description();
}

double defaultTraceSamplingRate(AppFlavor flavor)
{
    // One trace in ten for internal builds, one in a thousand for the others, debug and test
    // included.
    return flavor == AppFlavor::internal ? 0.1 : 0.001;
}

double traceSamplingRate()
{
    // The test is on the setting's presence, not on its value: a remote rate of 0 is returned as 0
    // and does not fall back to the flavour's default.
    if (const auto sampling = ClientSettings::sentrySampling())
        return sampling->traces;
    return defaultTraceSamplingRate(AppFlavor::current());
}

std::optional<QString> hangSnapshotFolder()
{
    const std::optional<QString> support = AppURLs::applicationSupportDirectory();
    if (!support)
        return std::nullopt;
    // Only the path is put together here; the folder is not created.
    return QDir(*support).filePath(QStringLiteral("hang-snapshots"));
}

double hangThreshold()
{
    // A missing or non-numeric preference converts to 0, so it ends at the default just as a
    // negative one does: 1.5 gives 1.5, while 0, -2 or "abc" give 3.0.
    const double stored = PreferencesStore::standard().value(QStringLiteral("hangThresholdOverride")).toDouble();
    return stored > 0 ? stored : 3.0;
}

AnalyticsService analyticsService()
{
    AnalyticsService service{QString::fromUtf8(BuildConstants::analyticsKey),
                             QUrl(QString::fromUtf8(BuildConstants::analyticsHost))};
    // Key and address count only as a pair: with one of them missing, both are dropped and the
    // server mode decides. A complete pair wins even in the local mode.
    if (!service.key.isEmpty() && !service.host.isEmpty())
        return service;
    if (MurvaneAPI::serverMode() != ServerMode::local)
        return {};
    // `make run`: the development backend answers the flags of the development run.
    const QUrl base = MurvaneAPI::baseURL();
    // A relative address has no host to send to, so it gives the empty service, as an invalid one
    // does.
    if (!base.isValid() || base.isRelative())
        return {};
    // Resolving replaces what follows the last slash of the base path: "/api/" becomes
    // "/api/analytics/", but "/api" becomes "/analytics/". The base needs its closing slash to
    // keep its last part.
    return {QStringLiteral("development"), base.resolved(QUrl(QStringLiteral("analytics/")))};
}

bool isAnalyticsEnabled(AppFlavor flavor)
{
    // The iOS flavour counts as a release here. For debug, internal and test the false result
    // makes setUpAnalytics choose the tool that keeps events local.
    return flavor == AppFlavor::release || flavor == AppFlavor::iOS;
}

QString analyticsFlavorName(AppFlavor flavor)
{
    // Without a default label, a compiler that checks switches can point out a flavour added
    // later; the return after the switch covers a value that matches no case.
    switch (flavor) {
    case AppFlavor::debug: return QStringLiteral("debug");
    case AppFlavor::internal: return QStringLiteral("internal");
    case AppFlavor::release: return QStringLiteral("release");
    case AppFlavor::iOS: return QStringLiteral("ios");
    case AppFlavor::test: return QStringLiteral("test");
    }
    return QStringLiteral("release");
}

QVariantMap analyticsSuperProperties()
{
    // The version text is the same one errorReportReleaseName gives, so events and error reports
    // of one build carry the same version.
    return {{QStringLiteral("app_source"), AppSource::current().rawValue()},
            {QStringLiteral("app_flavor"), analyticsFlavorName(AppFlavor::current())},
            {QStringLiteral("app_version"), Version::current().description()}};
}

ImageProxySettings imageProxySettings()
{
    // An address of only spaces becomes an empty URL here, which setUpImageProxy then skips.
    return {QUrl(QString::fromUtf8(BuildConstants::imageProxyUrl).trimmed()),
            QString::fromUtf8(BuildConstants::imageProxyKey).trimmed(),
            QString::fromUtf8(BuildConstants::imageProxySalt).trimmed()};
}

} // namespace EnvironmentSetUp

void setUpImageProxy(const EnvironmentSetUp::ImageProxySettings &settings)
{
    if (settings.baseURL.isValid() && !settings.baseURL.isEmpty())
        ImageProxy::setBaseURL(settings.baseURL);
    // Key and salt are handed over even when the address was skipped above; in that case the
    // proxy's base address stays as it was.
    ImageProxy::configure(settings.key, settings.salt);
}

void setUpSystemLogger()
{
    // A repeated call ends here, so the sink is configured at most once after a success; a failed
    // attempt may be tried again.
    if (Log::isSystemLogSetUp())
        return;
    try {
        Log::setUp(Log::SystemLogConfiguration(Bundle::main().identifier().value_or(QString())));
    } catch (const std::exception &error) {
        // The log does not exist yet.
        std::printf("🔥 SystemLogger couldn't be set up.\n%s\n", error.what());
    }
}

void setUpErrorReporting()
{
    if (Log::isErrorReportingSetUp())
        return;
    const QString address = EnvironmentSetUp::errorReportAddress();
    if (address.isEmpty()) {
        Log::info("Error reporting is off: this build has no report address", {.submit = false});
        return;
    }
    try {
        const AppFlavor flavor = AppFlavor::current();
        const double defaultRate = EnvironmentSetUp::defaultTraceSamplingRate(flavor);
        // Two rates go in: the flavour's fixed one, and a callable that looks up the remote one
        // each time it is asked. The client settings are only started later, in setUpAnalytics, so
        // a rate read once at this point could miss the remote value. The callable captures
        // nothing and can outlive this function.
        Log::setUp(Log::SentryConfiguration(
                address, EnvironmentSetUp::errorReportReleaseName(),
                {.userId = QStringLiteral("Anonymus"), .username = QStringLiteral("Anonymus"), .additionalData = {}},
                defaultRate, [] { return EnvironmentSetUp::traceSamplingRate(); }));
    } catch (const std::exception &error) {
        // The failure is logged and goes no further, so the launch continues without error
        // reporting.
        Log::error(Log::message("Error reporting could not be set up: ", QString::fromUtf8(error.what())),
                   {.submit = Log::Submission{QStringLiteral("app"), QStringLiteral("error_reporting_setup")}});
    }
}

void startHangDetection()
{
    const std::optional<QString> folder = EnvironmentSetUp::hangSnapshotFolder();
    // Without a support folder there is nowhere for snapshots to go, so the detector is not
    // started at all.
    if (!folder)
        return;
    // The threshold is read once, at the start: a preference changed afterwards has no effect on
    // this call's detector.
    HangDetector::start(*folder, 20, EnvironmentSetUp::hangThreshold());
}

void setUpAnalytics()
{
    const AppFlavor flavor = AppFlavor::current();
    // This one flag both picks the tool below and is passed to the tracker, so the two cannot
    // disagree.
    const bool enabled = EnvironmentSetUp::isAnalyticsEnabled(flavor);
    const QVariantMap superProperties = EnvironmentSetUp::analyticsSuperProperties();
    const EnvironmentSetUp::AnalyticsService service = EnvironmentSetUp::analyticsService();
    const QString &key = service.key;
    const QUrl &host = service.host;
    std::vector<std::shared_ptr<AnalyticsTool>> tools;
    if (enabled) {
        tools.push_back(std::make_shared<ProductAnalyticsTool>(
                ProductAnalyticsTool::Configuration{.apiKey = key, .host = host, .globalProperties = superProperties}));
    } else {
        // Events stay in the log; the service still answers the remote client settings.
        ProductAnalyticsClient::shared().setup({.apiKey = key, .host = host});
        tools.push_back(std::make_shared<DebugAnalyticsTool>());
    }
    AnalyticsTracker::setShared(std::make_shared<AnalyticsTracker>(std::move(tools), enabled));
    // The remote client settings come with the service's feature flags.
    FeatureFlagProvider::setShared(&ProductAnalyticsClient::shared());
    // The order matters: the provider is set first because the reload goes through it, and
    // observing starts before the reload so that the flags it brings find the observer in place.
    ClientSettings::startObserving();
    FeatureFlagProvider::shared().reloadFeatureFlags();
    Router::setTracker(NavigationTrackingService::shared());
    // The appearance choice records "Theme Changed" through the shared tracker.
    ThemeManager::setEventTracker([](const QString &name, const QVariantMap &properties) {
        // The caller's name goes into the event's meta; of its properties only "metadata" is kept,
        // and the others are dropped.
        analytics::AppConfiguration input{.meta = analytics::Meta{name, Version(3, 3, 1)}};
        input.placement = analytics::Placement::settings;
        input.tab = analytics::AppTab::settings;
        input.action = analytics::UserAction::select;
        input.appConfig = analytics::AppConfig::theme;
        // Without a "metadata" entry this is an empty string, and the event is still sent to the
        // tracker.
        input.metadata = properties.value(QStringLiteral("metadata")).toString();
        AnalyticsTracker::trackEvent(AnalyticsEvent::appConfiguration(input));
    });
}

} // namespace murvane
