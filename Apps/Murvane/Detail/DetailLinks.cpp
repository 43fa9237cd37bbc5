/*
 * Sorts a server link by its scheme and acts on the answer, through the caller's own handlers
 * where they are set and through the shared workspace or delegate where they are not.
 */
#include "Murvane/Detail/DetailLinks.h"

#include "Murvane/AppServices/AppDelegateInterface.h"

#include "MurvaneCore/Bundle.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Workspace/Workspace.h"

namespace murvane::Detail {

LinkDisposition dispositionOf(const QUrl &url)
{
    if (!url.isValid())
        return LinkDisposition::refused;
    const QString scheme = url.scheme().toLower();
    // A web link without a host does not go to the browser.
    if ((scheme == u"http" || scheme == u"https") && !url.host().isEmpty())
        return LinkDisposition::browser;
    if (!scheme.isEmpty() && scheme == Bundle::urlScheme().toLower())
        return LinkDisposition::application;
    return LinkDisposition::refused;
}

QUrl withAppScheme(const QUrl &url)
{
    // Only the scheme is replaced, so host, path and query stay; an address whose scheme lacks the
    // word, such as https, comes back unchanged.
    if (!url.isValid() || !url.scheme().contains(QStringLiteral("murvane")))
        return url;
    QUrl changed = url;
    changed.setScheme(Bundle::urlScheme());
    return changed;
}

bool openServerLink(const QUrl &url, const LinkOpener &opener)
{
    switch (dispositionOf(url)) {
    case LinkDisposition::browser:
        return opener.openInBrowser ? opener.openInBrowser(url) : Workspace::shared().openUrl(url);
    case LinkDisposition::application:
        if (opener.openInApplication)
            opener.openInApplication(url);
        else if (AppDelegateInterface *delegate = AppDelegateInterface::shared())
            delegate->openURLs({url}, AppDelegateInterface::LinkOrigin::desktop);
        return true;
    case LinkDisposition::refused:
        break;
    }
    // Only the scheme is logged, not the address.
    Log::warning(Log::message("Refused a server link with the scheme ", url.scheme()));
    return false;
}

} // namespace murvane::Detail
