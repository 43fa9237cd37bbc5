// Menu items: running them with the announcements around the action, and the sections.
#include "MurvaneUI/Menus/MenuItem.h"

#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/Task+Detached.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvaneUI/Menus/MenuModel.h"

#include <QHash>

#include <mutex>

namespace murvane {

// Creates menu items, keeps a table of the live ones by address, and runs their actions between a
// will-perform and a did-perform notification. The notifications carry the item's bare address as
// sender, which fromNotificationObject() turns back into a shared pointer through that table.
// Synchronous actions run and post on the caller's thread, asynchronous ones start on the main
// thread after performAction() has returned or been left to the queue. Sections are hashed here by
// the identity of their items.
const QString MenuItem::willPerformActionNotification = QStringLiteral("Murvane_MenuItem_willPerformAction");
const QString MenuItem::didPerformActionNotification = QStringLiteral("Murvane_MenuItem_didPerformAction");
const QString MenuItem::usedShortcutKey = QStringLiteral("usedShortcut");

namespace menuitem_detail {

// The live items by address, so that an observer can turn a notification's sender back into an item
// without trusting that every poster of the name is an item.
struct LiveItems
{
    // Guards the table for create(), the destructor and the lookup, as the last reference to an
    // item may be dropped on any thread.
    std::mutex mutex;
    // Weak, so being listed does not keep an item alive.
    QHash<const void *, std::weak_ptr<MenuItem>> items;
};

LiveItems &liveItems()
{
    static LiveItems live;
    return live;
}

} // namespace menuitem_detail

std::shared_ptr<MenuItem> MenuItem::create(Options options)
{
    std::shared_ptr<MenuItem> item(new MenuItem(std::move(options)));
    auto &live = menuitem_detail::liveItems();
    const std::lock_guard lock(live.mutex);
    // Registered here and not in the constructor, since a weak pointer to the item exists only
    // once a shared pointer owns it.
    live.items.insert(item.get(), item);
    return item;
}

MenuItem::MenuItem(Options options)
    : m_id(std::move(options.id)),
      m_title(std::move(options.title)),
      m_shortcuts(std::move(options.shortcuts)),
      m_accessoryLabel(std::move(options.accessoryLabel)),
      m_image(std::move(options.image)),
      m_imageTintColorName(std::move(options.imageTintColorName)),
      m_action(std::move(options.action)),
      m_actionType(options.actionType),
      m_representedObject(std::move(options.representedObject))
{
    // Reads m_action, as options.action has been moved from by now. A model shared by several
    // items keeps the id of the first item that gave it one.
    if (const auto *submenu = std::get_if<ShowSubmenu>(&m_action); submenu && submenu->menuModel) {
        m_submenuModel = submenu->menuModel;
        if (!m_submenuModel->id())
            m_submenuModel->setId(m_id);
    }
}

MenuItem::~MenuItem()
{
    auto &live = menuitem_detail::liveItems();
    const std::lock_guard lock(live.mutex);
    // Only the entry of this very item: a new item may already live at the same address.
    const auto found = live.items.constFind(this);
    // By the time the destructor runs, the last shared reference is gone, so this item's own entry
    // has expired; an entry that has not belongs to another item.
    if (found != live.items.cend() && found->expired())
        live.items.erase(found);
}

std::shared_ptr<MenuItem> MenuItem::fromNotificationObject(const void *object)
{
    if (!object)
        return nullptr;
    auto &live = menuitem_detail::liveItems();
    const std::lock_guard lock(live.mutex);
    // The address serves only as a key and is not dereferenced. An unknown one yields an empty
    // weak pointer, whose lock() is null.
    return live.items.value(object).lock();
}

QVariantMap MenuItem::userInfo(const std::optional<KeyCombination> &usedShortcut) const
{
    if (!usedShortcut)
        return {};
    return {{usedShortcutKey, QVariant::fromValue(*usedShortcut)}};
}

bool MenuItem::performAction(const std::optional<KeyCombination> &usedShortcut)
{
    if (!isEnabled())
        return false;
    const QVariantMap info = userInfo(usedShortcut);
    const Action &current = action();

    if (const auto *execute = std::get_if<Execute>(&current)) {
        // Kept alive across the closure, which may drop the last outside reference to the item.
        const std::shared_ptr<MenuItem> self = shared_from_this();
        // A copy, because the closure may call setAction() on this item, which would destroy the
        // function while it runs.
        const std::function<void()> closure = execute->closure;
        auto &center = NotificationCenter::defaultCenter();
        center.post(willPerformActionNotification, this, info);
        // An item with an empty closure still posts both notifications.
        if (closure)
            closure();
        center.post(didPerformActionNotification, this, info);
        return true;
    }
    if (const auto *executeAsync = std::get_if<ExecuteAsync>(&current)) {
        // Captured by each step below, so the item lives until its did-perform notification has
        // been posted, even if the menu is gone by then.
        std::shared_ptr<MenuItem> self = shared_from_this();
        DispatchQueue::runOnMain(0, [self, info, closure = executeAsync->closure] {
            runDetached([self, info, closure]() -> QCoro::Task<void> {
                NotificationCenter::defaultCenter().post(willPerformActionNotification, self.get(), info);
                if (closure)
                    co_await closure();
                // Returns to the main thread for the second notification, wherever the awaited
                // closure resumed.
                DispatchQueue::runOnMain([self, info] {
                    NotificationCenter::defaultCenter().post(didPerformActionNotification, self.get(), info);
                });
            });
        });
        return true;
    }
    Log::error("Trying to call performAction() on an item with submenu. This should never happen.",
               {.domain = Log::Domain::ui});
    return false;
}

void MenuItem::prefetchSubmenuItemsIfNeeded()
{
    // Goes by the current action and not by submenuModel(), which setAction() leaves unchanged.
    if (const auto *submenu = std::get_if<ShowSubmenu>(&action()); submenu && submenu->menuModel
                                                                    && submenu->menuModel->wantsItemsPrefetch())
        submenu->menuModel->prefetchItems();
}

std::shared_ptr<MenuItem> MenuItem::onDidPerformAction(Notifications::Handler handler)
{
    // The item owns the subscription, so a handler that captures the item's shared pointer would
    // keep it alive in a cycle.
    subscriptions().insert(Notifications::observe(didPerformActionNotification, this, std::move(handler)));
    return shared_from_this();
}

size_t qHash(const MenuSection &section, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, section.id);
    // Hashes whether there is a title apart from its text, so that no title and an empty title,
    // which compare unequal, also feed different values into the hash.
    seed = combine(seed, section.title ? 1 : 0);
    if (section.title)
        seed = combine(seed, *section.title);
    seed = combine(seed, section.items.size());
    // Hashes addresses because operator== compares the shared pointers; two items with the same
    // texts still count as different.
    for (const auto &item : section.items)
        seed = combine(seed, quintptr(item.get()));
    return seed;
}

} // namespace murvane
