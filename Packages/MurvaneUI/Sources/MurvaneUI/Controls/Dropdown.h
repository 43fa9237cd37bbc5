// The single-choice picker: a model that owns the menu and the chosen item, and the control (a
// Button) that shows the chosen item with a chevron and opens the model's menu in a popover. The
// choice changes when an item of the menu runs; the control follows the model, whoever changed it.
#pragma once

#include "MurvaneUI/Controls/Button.h"
#include "MurvaneUI/TextSize.h"

#include "MurvaneCore/AnyCancellable.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {

class KeyCombination;
class MenuItem;
class MenuModel;
class Popover;

class DropdownModel : public QObject
{
    Q_OBJECT
public:
    // An explicit empty choice, installed as the menu's none item with the id "dropdown-no-selection".
    struct NoSelectionItem
    {
        QString title;
        std::optional<MurvaneImageResource> image;
        std::function<void()> handler;
    };
    static const QString noSelectionItemId;

    // Without a selected item: the menu's initially highlighted item, else its none item.
    DropdownModel(std::shared_ptr<MenuModel> menuModel, std::shared_ptr<MenuItem> selectedItem,
                  std::optional<NoSelectionItem> noSelectionItem = std::nullopt);
    // The item of the menu with the id (none for an absent id or no match) as the selection.
    static std::shared_ptr<DropdownModel>
    withSelectedItemId(std::shared_ptr<MenuModel> menuModel, const std::optional<QString> &selectedItemId,
                       std::optional<NoSelectionItem> noSelectionItem = std::nullopt);
    // A menu of one section "items" holding the items, the selected one highlighted at first.
    static std::shared_ptr<DropdownModel> withItems(QList<std::shared_ptr<MenuItem>> items,
                                                    std::shared_ptr<MenuItem> selectedItem,
                                                    std::optional<NoSelectionItem> noSelectionItem = std::nullopt);

    const std::shared_ptr<MenuItem> &selectedItem() const { return m_selectedItem; }
    // Announces selectedItemIdChanged even when unchanged.
    void setSelectedItem(std::shared_ptr<MenuItem> item);
    std::optional<QString> selectedItemId() const;
    const std::shared_ptr<MenuModel> &menuModel() const { return m_menuModel; }
    std::function<QString(const MenuItem &)> titleFormatter;
    bool hasNoneItem() const;
    // The menu's none item. A new one takes the place of the selection when the none item was it.
    std::shared_ptr<MenuItem> noneItem() const;
    void setNoneItem(std::shared_ptr<MenuItem> item);
    // Puts the selected item first among the menu's additional items, keeping at most maxCount.
    void addSelectedItemToAdditionalItems(int maxCount);

Q_SIGNALS:
    void selectedItemIdChanged();

private:
    std::shared_ptr<MenuModel> m_menuModel;
    std::shared_ptr<MenuItem> m_selectedItem;
};

class DropdownControl : public Button
{
    Q_OBJECT
public:
    explicit DropdownControl(QWidget *parent = nullptr);
    ~DropdownControl() override;

    const std::shared_ptr<DropdownModel> &model() const { return m_model; }
    void setModel(std::shared_ptr<DropdownModel> model);
    bool showsSearchBar() const { return m_showsSearchBar; }
    void setShowsSearchBar(bool shows) { m_showsSearchBar = shows; }
    std::optional<ThemeColorName> chevronTintColorName() const { return m_chevronTintColorName; }
    void setChevronTintColorName(std::optional<ThemeColorName> name);
    void setChevronDisabledTintColorName(std::optional<ThemeColorName> name);
    // The height per text size (56 for each until set).
    void setTextSizeAwareHeight(TextSized<double> heights);
    std::function<void(bool)> isPopoverShownChangeHandler;

    // Opens the model's menu under the control (with a model and not already open).
    void showDropdownList();
    bool isPopoverShown() const;
    const std::shared_ptr<Popover> &popover() const { return m_popover; }
    ThemeColorName chevronColorName() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateTitle();
    void modelDidChange(const std::shared_ptr<DropdownModel> &previous);
    void performItemOrSelectNone(const std::shared_ptr<MenuItem> &item, const KeyCombination &usedShortcut);
    void selectPreviousItem();
    void selectNextItem();
    // Turns the chevron over while the list is open, and back (0.35 s).
    void animateChevron();

    std::shared_ptr<DropdownModel> m_model;
    QMetaObject::Connection m_modelConnection;
    AnyCancellable m_selectionObservation;
    // Opening while the enclosing scroll view scrolls waits for its end.
    AnyCancellable m_pendingOpening;
    std::shared_ptr<Popover> m_popover;
    std::optional<ThemeColorName> m_chevronTintColorName;
    std::optional<ThemeColorName> m_chevronDisabledTintColorName;
    TextSized<double> m_textSizeAwareHeight{56.0};
    bool m_showsSearchBar = true;
    // The chevron's turn, radians: 0 pointing down, nearly π (open) pointing up.
    double m_chevronAngle = 0;
};

} // namespace murvane
