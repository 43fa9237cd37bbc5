// The launch's first steps, in this order: the system-log sink, error reporting, the main-thread
// hang detector and analytics (with the remote client settings). Each runs once per launch, never
// stops it and reports what fails.
#pragma once

#include "MurvaneCore/AppFlavor.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

namespace murvane {

void setUpSystemLogger();
void setUpErrorReporting();
void startHangDetection();
void setUpAnalytics();

namespace EnvironmentSetUp {

// The image-resizing proxy's address, key and salt: the build's settings.
struct ImageProxySettings
{
    QUrl baseURL;
    QString key;
    QString salt;
};
ImageProxySettings imageProxySettings();

// The error-report address: the build's setting (the helper's too), else the "errorReportDSN"
// preference; empty keeps reporting off.
QString errorReportAddress();
// The release name of reports: the version, then "-<suffix>.<build>" or "-<build>".
QString errorReportReleaseName();
double defaultTraceSamplingRate(AppFlavor flavor);
// The remote trace sampling rate of this client's source (or "any"), else the flavour's default.
double traceSamplingRate();
// "hang-snapshots" in the application's support folder; none without that folder.
std::optional<QString> hangSnapshotFolder();
// "hangThresholdOverride" when above zero, else 3 s.
double hangThreshold();
// Analytics reach the product-analytics service only from release builds.
bool isAnalyticsEnabled(AppFlavor flavor);
QString analyticsFlavorName(AppFlavor flavor);
// "app_source", "app_flavor" and "app_version".
QVariantMap analyticsSuperProperties();
// The product-analytics service (which also answers the remote client settings): the build's key
// and address; a build without them, run against the development backend (the "local" server mode),
// asks that backend under "analytics/". Empty otherwise: nothing is sent and no settings come.
struct AnalyticsService
{
    QString key;
    QUrl host;
};
AnalyticsService analyticsService();

} // namespace EnvironmentSetUp

// Hands the image-resizing proxy its address, key and salt, before any window shows a remote image.
void setUpImageProxy(const EnvironmentSetUp::ImageProxySettings &settings = EnvironmentSetUp::imageProxySettings());

} // namespace murvane
