// New Craft documents through Craft's "craftdocs" address scheme, in the space the user connected.
#pragma once

#include "Murvane/Recordings/RecordingUIModel.h"
#include "Murvane/Recordings/ToastPresenter.h"

#include "MurvaneDefaults/UserDefaults.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace murvane::Integrations {

// "integrations_craftToken": the Craft space id; Craft counts as connected while it is set.
UserDefaultsValue<std::optional<QString>> craftToken(PreferencesStore *storage = nullptr);
// "integrations_productWebsite": the product's public web address, which exported documents link to.
UserDefaultsValue<QString> productWebsite(PreferencesStore *storage = nullptr);

} // namespace murvane::Integrations

namespace murvane::RecordingExporter {

// craftdocs://createdocument?spaceId=…&title=…&content=…&folderId; none when Craft is not
// connected. Every value is encoded whole; the summary in the content is encoded once more
// beforehand, as Craft decodes the content a second time.
std::optional<QUrl> buildExportToCraftURL(const MurvaneModelsUI::Recording &recording, PreferencesStore *storage = nullptr);

} // namespace murvane::RecordingExporter

namespace murvane::Recordings {

// The Craft entry of the export menu: the connections settings when Craft is not connected, the
// not-found toast when no program handles "craftdocs" (Craft has no Linux client), a failure
// toast when the document is too long for an address, else the address opened.
void exportToCraft(const MurvaneModelsUI::Recording &recording, ToastPresenter &toasts,
                   const std::function<void()> &openConnectionsSettings, PreferencesStore *storage = nullptr);

} // namespace murvane::Recordings
