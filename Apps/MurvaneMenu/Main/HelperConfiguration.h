// What the helper knows about itself: its bundle information (app group, identifiers, versions,
// error-report settings) and where the main application's program lies.
#pragma once

#include <QString>

#include <optional>

namespace murvane {

struct HelperConfiguration
{
    // "MRVAppGroupId": absent for a build without an exchange.
    std::optional<QString> appGroupId;
    // The helper's own identifier, the main application's with ".menu" appended.
    std::optional<QString> bundleIdentifier;
    std::optional<QString> errorReportAddress;
    std::optional<QString> errorReportReleaseSuffix;
    std::optional<QString> shortVersion;
    std::optional<QString> buildVersion;
    std::optional<QString> gitCommit;
    // The folder of the running helper program; the main application `murvane` lies beside it.
    QString programFolder;

    // The configuration fixed when the build was configured, for the running program.
    static HelperConfiguration fromBuild();

    // The main application's identifier: the helper's without its ".menu" ending; absent otherwise.
    std::optional<QString> mainAppBundleId() const;
    // The main application's program beside the helper; absent when there is no such file.
    std::optional<QString> containingAppPath() const;
    // The error reports' release name: "version-suffix.build", or "version-build" without a suffix.
    QString errorReportReleaseName() const;
};

} // namespace murvane
