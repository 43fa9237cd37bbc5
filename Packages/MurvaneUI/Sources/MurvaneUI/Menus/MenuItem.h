// One entry of a menu (its texts, icon, shortcuts and action, announced before and after it runs)
// and the sections that group entries under an optional title.
#pragma once

#include "MurvaneCore/AnyCancellable.h"
#include "MurvaneCore/ImageResource.h"
#include "MurvaneCore/NotificationObservation.h"
#include "MurvaneUI/Controls/KeyCombination.h"
#include "MurvaneUI/ThemeColorName.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace murvane {

class MenuModel;

// Items are shared reference objects, compared by identity; make them with create(). An item
// links weakly to the model that currently holds it (the model sets and clears that link).
class MenuItem : public std::enable_shared_from_this<MenuItem>
{
public:
    static const QString willPerformActionNotification; // "Murvane_MenuItem_willPerformAction"
    static const QString didPerformActionNotification;  // "Murvane_MenuItem_didPerformAction"
    static const QString usedShortcutKey;               // "usedShortcut": a KeyCombination

    // Runs synchronously on the caller's thread.
    struct Execute
    {
        std::function<void()> closure;
    };
    // Runs in a new task on the main thread; the did-perform notification follows its end.
    struct ExecuteAsync
    {
        std::function<QCoro::Task<void>()> closure;
    };
    // Opened by the menu view controller, which then calls onShow; performAction refuses it.
    struct ShowSubmenu
    {
        std::shared_ptr<MenuModel> menuModel;
        std::function<void()> onShow;
    };
    using Action = std::variant<Execute, ExecuteAsync, ShowSubmenu>;

    enum class ActionType { regular, destructive };

    struct Options
    {
        QString id;
        QString title;
        std::optional<MurvaneImageResource> image;
        std::optional<ThemeColorName> imageTintColorName;
        QList<KeyCombination> shortcuts;
        std::optional<QString> accessoryLabel;
        QVariant representedObject;
        ActionType actionType = ActionType::regular;
        Action action;
    };

    // A submenu model without id takes the item's id.
    static std::shared_ptr<MenuItem> create(Options options);
    virtual ~MenuItem();

    MenuItem(const MenuItem &) = delete;
    MenuItem &operator=(const MenuItem &) = delete;

    // The item that posted a menu-item notification: `object` of the notification, looked up among
    // the live items (nothing when no live item has that address).
    static std::shared_ptr<MenuItem> fromNotificationObject(const void *object);

    const QString &id() const { return m_id; }
    const QString &title() const { return m_title; }
    const QList<KeyCombination> &shortcuts() const { return m_shortcuts; }
    const std::optional<QString> &accessoryLabel() const { return m_accessoryLabel; }
    const std::optional<MurvaneImageResource> &image() const { return m_image; }
    const std::optional<ThemeColorName> &imageTintColorName() const { return m_imageTintColorName; }
    ActionType actionType() const { return m_actionType; }

    virtual const Action &action() const { return m_action; }
    // Leaves submenuModel() as it was made.
    virtual void setAction(Action action) { m_action = std::move(action); }
    virtual const QVariant &representedObject() const { return m_representedObject; }
    virtual void setRepresentedObject(QVariant object) { m_representedObject = std::move(object); }
    virtual QSet<AnyCancellable> &subscriptions() { return m_subscriptions; }
    virtual Qt::TextElideMode preferredTitleLineBreakMode() const { return m_preferredTitleLineBreakMode; }
    virtual void setPreferredTitleLineBreakMode(Qt::TextElideMode mode) { m_preferredTitleLineBreakMode = mode; }
    virtual std::shared_ptr<MenuModel> parentMenuModel() const { return m_parentMenuModel.lock(); }
    virtual void setParentMenuModel(const std::shared_ptr<MenuModel> &model) { m_parentMenuModel = model; }
    // How the row's icon scales; nothing means proportionally up or down.
    virtual std::optional<Qt::AspectRatioMode> imageScaling() const { return m_imageScaling; }
    virtual void setImageScaling(std::optional<Qt::AspectRatioMode> scaling) { m_imageScaling = scaling; }
    virtual bool isEnabled() const { return m_isEnabled; }
    virtual void setEnabled(bool enabled) { m_isEnabled = enabled; }
    const std::shared_ptr<MenuModel> &submenuModel() const { return m_submenuModel; }

    // Runs the item: false for a disabled item or a submenu item (nothing posted); true otherwise,
    // for an asynchronous action before it has started. `usedShortcut` is the combination the user
    // pressed, nothing when the item was clicked.
    virtual bool performAction(const std::optional<KeyCombination> &usedShortcut = std::nullopt);
    // Starts loading the submenu's items when its model wants that.
    virtual void prefetchSubmenuItemsIfNeeded();
    // Observes this item's did-perform notifications for as long as the item lives.
    std::shared_ptr<MenuItem> onDidPerformAction(Notifications::Handler handler);

protected:
    explicit MenuItem(Options options);

private:
    QVariantMap userInfo(const std::optional<KeyCombination> &usedShortcut) const;

    QString m_id;
    QString m_title;
    QList<KeyCombination> m_shortcuts;
    std::optional<QString> m_accessoryLabel;
    std::optional<MurvaneImageResource> m_image;
    std::optional<ThemeColorName> m_imageTintColorName;
    Action m_action;
    ActionType m_actionType;
    QVariant m_representedObject;
    QSet<AnyCancellable> m_subscriptions;
    Qt::TextElideMode m_preferredTitleLineBreakMode = Qt::ElideRight;
    std::weak_ptr<MenuModel> m_parentMenuModel;
    std::optional<Qt::AspectRatioMode> m_imageScaling;
    bool m_isEnabled = true;
    std::shared_ptr<MenuModel> m_submenuModel;
};

// Items under an optional header; equal when ids, titles and the very same items in the same order
// are equal.
struct MenuSection
{
    QString id;
    std::optional<QString> title;
    QList<std::shared_ptr<MenuItem>> items;

    friend bool operator==(const MenuSection &, const MenuSection &) = default;
};

size_t qHash(const MenuSection &section, size_t seed = 0);

} // namespace murvane
