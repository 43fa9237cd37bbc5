// Theme proxies: notification subscriptions, the live count and the holder on the control.
#include "ThemeProxy.h"

#include "Theme.h"
#include "ThemeColor.h"
#include "TextSize.h"

namespace murvane {

namespace themeProxy {

// Counts the proxies alive across all control types; the constructor and destructor report each
// new value to TextSizeSetting.
int g_liveCount = 0;

// Holder has no Q_OBJECT, so findChild() can't tell it from another QObject child: the name alone
// identifies it and must stay unique among a control's children.
const char *const kHolderName = "murvane.themeProxy";

class Holder final : public QObject
{
public:
    // As a child of the control the holder is deleted with it and gives up its share of the proxy.
    Holder(QObject *control, std::shared_ptr<ThemeProxyBase> proxy)
        : QObject(control), proxy(std::move(proxy))
    {
        setObjectName(QString::fromLatin1(kHolderName));
    }
    std::shared_ptr<ThemeProxyBase> proxy;
};

} // namespace themeProxy

using namespace themeProxy;

ThemeProxyBase::ThemeProxyBase()
{
    ++g_liveCount;
    TextSizeSetting::liveProxyCountDidChange(g_liveCount);
}

ThemeProxyBase::~ThemeProxyBase()
{
    --g_liveCount;
    TextSizeSetting::liveProxyCountDidChange(g_liveCount);
}

void ThemeProxyBase::start()
{
    // The weak pointer keeps the subscriptions from holding the proxy alive, and lock() keeps it
    // alive while a change is handled. In a constructor weak_from_this() would be empty and the
    // handler would do nothing.
    std::weak_ptr<ThemeProxyBase> weak = weak_from_this();
    auto handler = [weak](const Notification &) {
        if (auto proxy = weak.lock())
            proxy->themeDidChange();
    };
    m_themeObservation = NotificationCenter::defaultCenter().addObserver(Theme::didChangeNotification, nullptr,
                                                                         nullptr, handler);
    m_displayObservation = NotificationCenter::workspaceCenter().addObserver(
            AccessibilityDisplay::optionsDidChangeNotification, nullptr, nullptr, handler);
}

std::shared_ptr<ThemeProxyBase> ThemeProxyBase::attached(QObject *control)
{
    auto *holder = control->findChild<Holder *>(QString::fromLatin1(kHolderName), Qt::FindDirectChildrenOnly);
    return holder ? holder->proxy : nullptr;
}

void ThemeProxyBase::attach(QObject *control, std::shared_ptr<ThemeProxyBase> proxy)
{
    // An existing holder is reused, so attached() never has two to choose from.
    if (auto *holder = control->findChild<Holder *>(QString::fromLatin1(kHolderName), Qt::FindDirectChildrenOnly)) {
        holder->proxy = std::move(proxy);
        return;
    }
    new Holder(control, std::move(proxy));
}

} // namespace murvane
