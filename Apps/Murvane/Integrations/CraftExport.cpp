/*
 * Turns a recording into a "craftdocs" address and, for the export menu, opens it. The stored
 * token is both the sign that Craft is connected and the space id in the address, so the builder
 * and its callers must be given the same store. The builder returns nothing rather than a partial
 * address, and leaves the checks for a handling program and for the length to its callers.
 */
#include "Murvane/Integrations/CraftExport.h"

#include "Murvane/Integrations/ExportMarkdown.h"
#include "Murvane/Integrations/ExternalAddress.h"
#include "Murvane/Localization/Localization.h"

#include "MurvaneCore/WorkspaceAdditions.h"
#include "MurvaneLog/Log.h"

namespace murvane::Integrations {

UserDefaultsValue<std::optional<QString>> craftToken(PreferencesStore *storage)
{
    return UserDefaultsValue<std::optional<QString>>(UserDefaultsKey("craftToken"), UserDefaultsRealm("integrations"),
                                                     storage);
}

UserDefaultsValue<QString> productWebsite(PreferencesStore *storage)
{
    return UserDefaultsValue<QString>(UserDefaultsKey("productWebsite"), UserDefaultsRealm("integrations"),
                                      QStringLiteral("https://murvane.ai"), storage);
}

} // namespace murvane::Integrations

namespace murvane::RecordingExporter {

std::optional<QUrl> buildExportToCraftURL(const MurvaneModelsUI::Recording &recording, PreferencesStore *storage)
{
    const auto spaceId = Integrations::craftToken(storage).value();
    if (!spaceId)
        return std::nullopt;
    // The first encoding keeps what a query allows, as Craft expects of the content.
    static const QByteArray queryAllowed = QByteArrayLiteral("!$&'()*+,;=:@/?");
    const QString summary = MurvaneModelsUI::markdownSummary(recording);
    const QString once = QString::fromLatin1(QUrl::toPercentEncoding(summary, queryAllowed));
    // The footer joins after the first pass, so it is encoded once while the summary is encoded
    // twice: a space in the summary becomes %20 and then, its percent sign encoded again, %2520.
    // Encoding the footer together with the summary would change how Craft shows it.
    const QString content = once + QStringLiteral("\n\n––\n*Created from [Murvane](")
            + Integrations::productWebsite(storage).value() + QStringLiteral(")*");
    const QString address = QStringLiteral("craftdocs://createdocument?spaceId=") + Integrations::encodedQueryValue(*spaceId)
            + QStringLiteral("&title=") + Integrations::encodedQueryValue(recording.title())
            + QStringLiteral("&content=") + Integrations::encodedQueryValue(content) + QStringLiteral("&folderId");
    // Strict mode makes a badly encoded address invalid, where the tolerant default would try to
    // repair it and could alter the content.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid()) {
        Log::error(Log::message("Failed to encode text to share for ", recording.id()),
                   {.domain = Log::Domain::integrations});
        return std::nullopt;
    }
    return url;
}

} // namespace murvane::RecordingExporter

namespace murvane::Recordings {

void exportToCraft(const MurvaneModelsUI::Recording &recording, ToastPresenter &toasts,
                   const std::function<void()> &openConnectionsSettings, PreferencesStore *storage)
{
    // Tested here although the builder tests it too, because only a missing token should lead to
    // the settings. A missing address further down then means that encoding failed, which the
    // builder has already logged.
    if (!Integrations::craftToken(storage).value()) {
        if (openConnectionsSettings)
            openConnectionsSettings();
        return;
    }
    const auto url = RecordingExporter::buildExportToCraftURL(recording, storage);
    if (!url)
        return;
    if (!WorkspaceAdditions::hasApplicationToOpen(*url)) {
        toasts.showToast(ToastStyle::failure, localized(QStringLiteral("toast.craft.app_not_found.title")),
                         localized(QStringLiteral("toast.craft.app_not_found.message")));
        return;
    }
    if (!Integrations::fitsInOneArgument(url->toString(QUrl::FullyEncoded))) {
        toasts.showToast(ToastStyle::failure, localized(QStringLiteral("toast.craft.too_long")), std::nullopt);
        return;
    }
    WorkspaceAdditions::openAsync(*url);
}

} // namespace murvane::Recordings
