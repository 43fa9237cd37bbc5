// The helper's bundle information, from the build's constants.
#include "MurvaneMenu/Main/HelperConfiguration.h"

#include "MurvaneCore/BuildConstants.h"
#include "MurvaneCore/Bundle.h"
#include "MurvaneMenu/Main/HelperBuildConstants.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace murvane {

namespace {

std::optional<QString> nonEmptyConstant(const char *value)
{
    const QString text = QString::fromUtf8(value);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

HelperConfiguration HelperConfiguration::fromBuild()
{
    HelperConfiguration configuration;
    configuration.appGroupId = nonEmptyConstant(HelperBuildConstants::appGroupId);
    if (const auto main = Bundle::main().identifier(); main && !main->isEmpty())
        configuration.bundleIdentifier = *main + QStringLiteral(".menu");
    configuration.errorReportAddress = nonEmptyConstant(HelperBuildConstants::errorReportAddress);
    configuration.errorReportReleaseSuffix = nonEmptyConstant(HelperBuildConstants::errorReportReleaseSuffix);
    configuration.shortVersion = nonEmptyConstant(BuildConstants::version);
    configuration.buildVersion = nonEmptyConstant(BuildConstants::buildNumber);
    configuration.gitCommit = nonEmptyConstant(BuildConstants::gitCommit);
    configuration.programFolder = QCoreApplication::applicationDirPath();
    return configuration;
}

std::optional<QString> HelperConfiguration::mainAppBundleId() const
{
    const QString suffix = QStringLiteral(".menu");
    if (!bundleIdentifier || !bundleIdentifier->endsWith(suffix))
        return std::nullopt;
    return bundleIdentifier->chopped(suffix.size());
}

std::optional<QString> HelperConfiguration::containingAppPath() const
{
    if (programFolder.isEmpty())
        return std::nullopt;
    const QFileInfo program(programFolder + QStringLiteral("/murvane"));
    if (!program.isFile() || !program.isExecutable())
        return std::nullopt;
    return program.absoluteFilePath();
}

QString HelperConfiguration::errorReportReleaseName() const
{
    const QString version = shortVersion.value_or(QStringLiteral("0.0.0"));
    const QString build = buildVersion.value_or(QStringLiteral("0"));
    if (errorReportReleaseSuffix && !errorReportReleaseSuffix->isEmpty())
        return version + QLatin1Char('-') + *errorReportReleaseSuffix + QLatin1Char('.') + build;
    return version + QLatin1Char('-') + build;
}

} // namespace murvane
