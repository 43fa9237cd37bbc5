// What the areas ask of the application's delegate: to open links as the application's own and to
// quit the way the user chose. The delegate (Main's AppDelegate) implements it; an area reaches it
// through shared() and never includes the composition root.
#pragma once

#include <QList>
#include <QUrl>

namespace murvane {

class AppDelegateInterface
{
public:
    // Where a link comes from: the desktop (the scheme handler), the helper (its verified call or
    // the exchange) or the application's own menus.
    enum class LinkOrigin { desktop, helper, application };

    virtual ~AppDelegateInterface() = default;

    // The running application's delegate; null before it exists and after it has gone.
    static AppDelegateInterface *shared();

    virtual void openURLs(const QList<QUrl> &urls, LinkOrigin origin = LinkOrigin::desktop) = 0;
    virtual void handleDeeplink(const QUrl &url, LinkOrigin origin = LinkOrigin::desktop) = 0;
    // The application's own Quit: carries out the stored quit behaviour, asking when it is "ask".
    virtual void requestQuit() = 0;
    // Asks how to quit (the helper's quit request).
    virtual void showQuitChoiceAlert() = 0;
};

} // namespace murvane
