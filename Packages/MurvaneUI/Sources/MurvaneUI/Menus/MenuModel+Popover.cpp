// A menu model shown in a popover that closes itself when one of the model's items has run.
#include "MurvaneUI/Menus/MenuModel.h"

#include "MurvaneCore/NotificationObservation.h"
#include "MurvaneUI/Menus/MenuViewController.h"
#include "MurvaneUI/Popovers/Popover.h"

namespace murvane {

std::shared_ptr<Popover> MenuModel::showInPopover(const QRect &rect, QWidget *view, std::optional<qreal> preferredWidth)
{
    auto menu = std::make_shared<MenuViewController>(MenuViewController::Options{
            .searchBarPosition = MenuSearchBarPosition::top,
            .listItemSizingStyle = MenuListItem::SizingStyle::dropdown,
            .style = MenuStyle::transparent,
            .preferredWidth = preferredWidth,
            .showsNavigationBar = false});
    menu->setPreserveNavigationStack(false);
    menu->setModel(shared_from_this());

    const std::shared_ptr<Popover> popover = Popover::create();
    popover->setAnimates(false);
    popover->setContentViewController(menu);
    popover->setBehavior(Popover::Behavior::transient);
    popover->setShouldHideArrow(true);
    popover->show(rect, view, Popover::Edge::maxY);

    // Only an item of this very model closes the popover: a submenu's items belong to their own models.
    popover->subscriptions().insert(Notifications::observe(
            MenuItem::didPerformActionNotification, nullptr,
            [weakModel = weak_from_this(), weakPopover = std::weak_ptr<Popover>(popover)](const NotificationData &data) {
                const auto model = weakModel.lock();
                const auto shown = weakPopover.lock();
                if (!model || !shown)
                    return;
                const auto item = MenuItem::fromNotificationObject(data.object());
                if (item && item->parentMenuModel() == model)
                    shown->close();
            }));
    return popover;
}

} // namespace murvane
