// Where a link from the server goes (an announcement's button, a marketing banner, the update
// address): http(s) to the browser; our own scheme to the application's link handler under the
// rules for links from outside (no sign-in, recording, sign-out or quit); anything else (file:,
// smb:, another program's scheme) is refused and logged.
#pragma once

#include <QUrl>

#include <functional>

namespace murvane::Detail {

enum class LinkDisposition { browser, application, refused };

LinkDisposition dispositionOf(const QUrl &url);

struct LinkOpener
{
    // Opens a web address (the workspace by default).
    std::function<bool(const QUrl &)> openInBrowser;
    // Hands one of our links to the application (the delegate's link handler by default).
    std::function<void(const QUrl &)> openInApplication;
};

// Opens `url` as its disposition says; false when refused or when the browser did not start.
bool openServerLink(const QUrl &url, const LinkOpener &opener = {});

// A marketing banner's address: a scheme containing "murvane" becomes the build flavour's.
QUrl withAppScheme(const QUrl &url);

} // namespace murvane::Detail
