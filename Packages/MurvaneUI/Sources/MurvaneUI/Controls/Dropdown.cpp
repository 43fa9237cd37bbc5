// The dropdown model and control.
#include "MurvaneUI/Controls/Dropdown.h"

#include "MurvaneUI/Menus/MenuItem.h"
#include "MurvaneUI/Menus/MenuModel.h"
#include "MurvaneUI/Menus/MenuViewController.h"
#include "MurvaneUI/Popovers/Popover.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneUI/ThemeProxy.h"
#include "MurvaneUI/Views/Motion.h"
#include "MurvaneUI/Views/ScrollView.h"

#include "MurvaneCore/NotificationObservation.h"
#include "MurvaneUI/Controls/ButtonAdditions.h"
#include "MurvaneUI/Controls/KeyCombination.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace murvane {

namespace {

// The nearest toolkit scroll view the control sits in.
ScrollView *enclosingScrollView(QWidget *view)
{
    // The search starts at the parent and stops at the first match, so in nested scroll views the
    // innermost one counts. Without one the result is null and the list can open at once.
    for (QWidget *parent = view->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto *scrollView = qobject_cast<ScrollView *>(parent))
            return scrollView;
    }
    return nullptr;
}

} // namespace

// Reserved id: setNoneItem compares the current choice with it, so an ordinary item must not use
// it.
const QString DropdownModel::noSelectionItemId = QStringLiteral("dropdown-no-selection");

// A null selectedItem is replaced in two steps: first by the menu's initially highlighted item,
// then by its none item. If neither exists the model starts without a choice. The member is set
// directly, so no selectedItemIdChanged is sent from here.
DropdownModel::DropdownModel(std::shared_ptr<MenuModel> menuModel, std::shared_ptr<MenuItem> selectedItem,
                             std::optional<NoSelectionItem> noSelectionItem)
    : m_menuModel(std::move(menuModel))
{
    // The none item has to be in the menu before the fallback below asks for it.
    if (noSelectionItem) {
        MenuItem::Options options{.id = noSelectionItemId, .title = noSelectionItem->title, .image = noSelectionItem->image};
        // The action keeps its own copy of the handler. Calling an empty std::function would
        // throw, hence the check.
        options.action = MenuItem::Execute{[handler = noSelectionItem->handler] {
            if (handler)
                handler();
        }};
        m_menuModel->setNoneItem(MenuItem::create(std::move(options)));
    }
    if (!selectedItem) {
        if (const auto id = m_menuModel->initiallyHighlightedItemId())
            selectedItem = m_menuModel->itemWithId(*id);
        if (!selectedItem)
            selectedItem = m_menuModel->noneItem();
    }
    m_selectedItem = std::move(selectedItem);
}

std::shared_ptr<DropdownModel> DropdownModel::withSelectedItemId(std::shared_ptr<MenuModel> menuModel,
                                                                 const std::optional<QString> &selectedItemId,
                                                                 std::optional<NoSelectionItem> noSelectionItem)
{
    // The lookup must come before menuModel is moved from on the next line. An id that finds no
    // item gives null, and the constructor's fallback takes over.
    std::shared_ptr<MenuItem> selected = selectedItemId ? menuModel->itemWithId(*selectedItemId) : nullptr;
    return std::make_shared<DropdownModel>(std::move(menuModel), std::move(selected), std::move(noSelectionItem));
}

std::shared_ptr<DropdownModel> DropdownModel::withItems(QList<std::shared_ptr<MenuItem>> items,
                                                        std::shared_ptr<MenuItem> selectedItem,
                                                        std::optional<NoSelectionItem> noSelectionItem)
{
    // The plain list is wrapped in a single section. The highlighted id is read here, while
    // selectedItem still holds the item; the call below moves it away.
    auto menu = MenuModel::create(
            {.sections = {MenuSection{.id = QStringLiteral("items"), .items = std::move(items)}},
             .initiallyHighlightedItemId = selectedItem ? std::optional(selectedItem->id()) : std::nullopt});
    return std::make_shared<DropdownModel>(std::move(menu), std::move(selectedItem), std::move(noSelectionItem));
}

std::shared_ptr<MenuItem> DropdownModel::noneItem() const
{
    return m_menuModel->noneItem();
}

// If the none item is the current choice, its replacement becomes the choice too, and a null
// replacement clears it. An ordinary choice stays, and so does an empty one, because an empty
// optional never equals the id.
void DropdownModel::setNoneItem(std::shared_ptr<MenuItem> item)
{
    m_menuModel->setNoneItem(item);
    if (selectedItemId() == noSelectionItemId)
        setSelectedItem(std::move(item));
}

void DropdownModel::addSelectedItemToAdditionalItems(int maxCount)
{
    if (m_selectedItem)
        m_menuModel->addAdditionalItem(m_selectedItem, maxCount);
}

// The signal goes out after the member is set, so a slot that reads the choice gets the new one.
// It is also sent when the same item is set again.
void DropdownModel::setSelectedItem(std::shared_ptr<MenuItem> item)
{
    m_selectedItem = std::move(item);
    Q_EMIT selectedItemIdChanged();
}

std::optional<QString> DropdownModel::selectedItemId() const
{
    return m_selectedItem ? std::optional(m_selectedItem->id()) : std::nullopt;
}

bool DropdownModel::hasNoneItem() const
{
    return m_menuModel->noneItem() != nullptr;
}

// Control ---------------------------------------------------------------------------------------

DropdownControl::DropdownControl(QWidget *parent)
    : Button(parent)
{
    setCornerRadius(16);
    auto proxy = Theme::Proxy<Button>::proxy(this);
    proxy->set(&Button::setBackgroundColorName, std::optional(ThemeColorName::controlBackground));
    setDisabledBorderColor(QColor(Qt::transparent));
    setBorderWidth(1);
    setFocusOnMouseDown(true);
    setAllowsFocusedState(true);
    proxy->set(&Button::setFontStyleName, std::optional(ThemeFontStyleName::title2Medium));
    proxy->set(&Button::setBorderColorName, std::optional(ThemeColorName::fieldBorder));
    proxy->set(&Button::setFocusColorName, std::optional(ThemeColorName::fieldBorderFocus));
    proxy->set(&Button::setDisabledBackgroundColorName, std::optional(ThemeColorName::controlBackgroundDisabled));
    // The cast holds because this proxy was made for this very control. The height is cut to whole
    // points, so 32.5 would become 32.
    proxy->onThemeChange([](Button &button) {
        auto &control = static_cast<DropdownControl &>(button);
        const double side = TextSized<double>(12.0, 16.0, 18.0).value(TextSizeSetting::current());
        control.setImageSize(QSizeF(side, side));
        control.setFixedHeight(int(control.m_textSizeAwareHeight.value(TextSizeSetting::current())));
        control.update();
    });
    // Starting from the current insets leaves the other three sides alone. The chevron's centre is
    // 17 points in and its arms reach 4.5 further, to 21.5, which fits within the 24.
    DirectionalEdgeInsets insets = contentInsets();
    insets.trailing = 24; // room for the chevron
    setContentInsets(insets);
    NSButton::setActionHandler(this, [this] { showDropdownList(); });
    // There is nothing to choose from until a model is set; modelDidChange enables the control.
    setEnabled(false);
    updateTitle();
    // An item of the model's own menu that runs becomes the choice and closes the list.
    m_selectionObservation = Notifications::observe(MenuItem::willPerformActionNotification, nullptr, [this](const NotificationData &data) {
        // The observation names no sender, so it hears items of other menus as well. Comparing the
        // parent menu keeps their choices out of this control. Choices made with the arrow keys
        // arrive here too, when no list need be open.
        const auto item = MenuItem::fromNotificationObject(data.object());
        if (!m_model || !item || item->parentMenuModel() != m_model->menuModel())
            return;
        m_model->setSelectedItem(item);
        if (m_popover)
            m_popover->performClose(this);
    });
}

DropdownControl::~DropdownControl()
{
    // The observer's lambda holds a plain this pointer, so it must be cancelled before the control
    // goes away.
    m_selectionObservation.cancel();
    m_pendingOpening.cancel();
    if (m_popover)
        m_popover->close();
}

void DropdownControl::setModel(std::shared_ptr<DropdownModel> model)
{
    // This copy keeps the old model alive until modelDidChange has read its choice.
    const std::shared_ptr<DropdownModel> previous = m_model;
    m_model = std::move(model);
    modelDidChange(previous);
}

void DropdownControl::modelDidChange(const std::shared_ptr<DropdownModel> &previous)
{
    // Cut first, so that a replaced model can't change the title any more, and setting the same
    // model twice doesn't leave two connections.
    disconnect(m_modelConnection);
    if (!m_model) {
        updateTitle();
        setEnabled(false);
        if (m_popover)
            m_popover->performClose(this);
        // Listeners are told false here even if no list was open.
        if (isPopoverShownChangeHandler)
            isPopoverShownChangeHandler(false);
        return;
    }
    // A model without a choice takes over the previous one by id: if "b" was chosen and the new
    // menu has its own "b", that new item is selected. Otherwise the first item is taken, unless
    // there is a none item, whose title then stands in for the missing choice.
    if (!m_model->selectedItem()) {
        std::shared_ptr<MenuItem> carried;
        if (previous && previous->selectedItemId())
            carried = m_model->menuModel()->itemWithId(*previous->selectedItemId());
        if (carried)
            m_model->setSelectedItem(carried);
        else if (!m_model->hasNoneItem())
            m_model->setSelectedItem(m_model->menuModel()->firstItem());
    }
    updateTitle();
    setEnabled(true);
    // Connected after the choice is settled above, so the title is set once by the direct call and
    // from then on by the signal.
    m_modelConnection = connect(m_model.get(), &DropdownModel::selectedItemIdChanged, this, [this] { updateTitle(); });
    const std::shared_ptr<MenuModel> &menu = m_model->menuModel();
    // A menu that loads its items starts now, so the list has them when it opens.
    if (menu->wantsItemsPrefetch())
        menu->prefetchItems();
    // An open list shows the new model's menu from now on.
    if (isPopoverShown())
        if (auto *presented = dynamic_cast<MenuViewController *>(m_popover->contentViewController().get()))
            presented->setModel(menu);
}

// Brings text, image and tint in line with the choice. titleFormatter applies to a selected item;
// with no selection the none item's plain title is shown, or an en dash if there is none.
void DropdownControl::updateTitle()
{
    auto proxy = Theme::Proxy<Button>::proxy(this);
    if (m_model && m_model->selectedItem()) {
        const MenuItem &item = *m_model->selectedItem();
        setText(m_model->titleFormatter ? m_model->titleFormatter(item) : item.title());
        setImageResource(item.image());
        proxy->set(&Button::setContentTintColorName, std::optional(item.imageTintColorName().value_or(ThemeColorName::text)));
    } else {
        const auto none = m_model ? m_model->menuModel()->noneItem() : nullptr;
        setText(none ? none->title() : QStringLiteral("\u2013"));
        setImageResource(none ? none->image() : std::nullopt);
        // Clears the tint, or the colour of the item chosen before would stay on.
        proxy->set(&Button::setContentTintColorName, std::optional<ThemeColorName>());
    }
    update();
}

void DropdownControl::setChevronTintColorName(std::optional<ThemeColorName> name)
{
    m_chevronTintColorName = std::move(name);
    update();
}

void DropdownControl::setChevronDisabledTintColorName(std::optional<ThemeColorName> name)
{
    m_chevronDisabledTintColorName = std::move(name);
    update();
}

void DropdownControl::setTextSizeAwareHeight(TextSized<double> heights)
{
    // Kept as well as applied, because the theme handler set up in the constructor picks the
    // height again from these values.
    m_textSizeAwareHeight = heights;
    setFixedHeight(int(heights.value(TextSizeSetting::current())));
}

// A disabled chevron tries its own colour, then the enabled one, then secondaryText. If just the
// enabled tint is set, it serves both states; with neither set the colours are text and
// secondaryText.
ThemeColorName DropdownControl::chevronColorName() const
{
    if (isEnabled())
        return m_chevronTintColorName.value_or(ThemeColorName::text);
    return m_chevronDisabledTintColorName.value_or(m_chevronTintColorName.value_or(ThemeColorName::secondaryText));
}

bool DropdownControl::isPopoverShown() const
{
    // A popover that has closed may still be held here, so the pointer alone doesn't tell whether
    // the list is open.
    return m_popover && m_popover->isShown();
}

void DropdownControl::showDropdownList()
{
    // Drops an opening that still waits for scrolling to end, so repeated clicks leave at most one
    // waiting.
    m_pendingOpening.cancel();
    if (!m_model || isPopoverShown())
        return;
    // A list opened under a moving control would point away from it: it opens once the scrolling ends.
    if (ScrollView *scrollView = enclosingScrollView(this); scrollView && scrollView->isScrolling()) {
        QPointer<DropdownControl> self(this);
        m_pendingOpening = Notifications::observe(ScrollView::didEndScrollingNotification, scrollView,
                                                  [self](const NotificationData &) {
                                                      if (!self)
                                                          return;
                                                      self->m_pendingOpening.cancel();
                                                      if (!self->m_popover)
                                                          self->showDropdownList();
                                                  });
        return;
    }
    const std::shared_ptr<MenuModel> &menu = m_model->menuModel();
    // Written at each opening, before the menu is shown, so a change of m_showsSearchBar counts
    // from the next opening.
    menu->setHidesSearchBar(!m_showsSearchBar);
    // The shared menu model is changed in place, so the menu opens on the current choice.
    menu->setInitiallyHighlightedItemId(m_model->selectedItemId());
    m_popover = menu->showInPopover(rect(), this, width());
    m_popover->setShouldBlockMouseEventsOutsidePopoverWindow(true);
    QPointer<DropdownControl> self(this);
    connect(m_popover.get(), &Popover::didClose, this, [self] {
        if (!self)
            return;
        self->animateChevron();
        if (self->isPopoverShownChangeHandler)
            self->isPopoverShownChangeHandler(false);
    });
    // Must follow the assignment of m_popover, since animateChevron takes its target from
    // isPopoverShown.
    animateChevron();
    if (isPopoverShownChangeHandler)
        isPopoverShownChangeHandler(true);
}

void DropdownControl::animateChevron()
{
    // Just short of a half turn, so that the way back turns the same way round.
    constexpr double openAngle = M_PI - 0.001;
    // The turn starts at the present angle, so a list closed halfway through opening turns back
    // without a jump. Both ends are captured by value because m_chevronAngle itself changes at
    // each step: from 1.57 to 0, progress 0.5 gives 0.785.
    const double from = m_chevronAngle;
    const double to = isPopoverShown() ? openAngle : 0;
    QPointer<DropdownControl> self(this);
    Motion::animate(this, "chevron", 0.35, QEasingCurve::InOutQuad, [self, from, to](double progress) {
        if (!self)
            return;
        self->m_chevronAngle = from + (to - from) * progress;
        self->update();
    });
}

void DropdownControl::keyPressEvent(QKeyEvent *event)
{
    const std::optional<KeyCombination> pressed = KeyCombination::fromEvent(*event);
    if (!pressed)
        return Button::keyPressEvent(event);
    if (!isEnabled())
        return;
    // Return and Space are handled before Button sees them and go straight to the list.
    if (*pressed == KeyCombination::returnKey() || *pressed == KeyCombination::space())
        return showDropdownList();
    // Without a none item the choice can't be cleared, and the key falls through to Button.
    if (*pressed == KeyCombination::deleteKey() && m_model && m_model->menuModel()->noneItem())
        return performItemOrSelectNone(nullptr, *pressed);
    if (*pressed == KeyCombination::upArrow())
        return selectPreviousItem();
    if (*pressed == KeyCombination::downArrow())
        return selectNextItem();
    Button::keyPressEvent(event);
}

// The keyboard chooses through the items' actions, without opening the list: the selection
// follows from the item's will-perform notification.
void DropdownControl::performItemOrSelectNone(const std::shared_ptr<MenuItem> &item, const KeyCombination &usedShortcut)
{
    if (item) {
        item->performAction(usedShortcut);
        return;
    }
    if (!m_model)
        return;
    // Clearing first sends selectedItemIdChanged, so the title already shows the none item when
    // its action runs.
    m_model->setSelectedItem(nullptr);
    // The local pointer keeps the item alive even if its action replaces the menu's none item.
    if (const std::shared_ptr<MenuItem> none = m_model->menuModel()->noneItem())
        none->performAction(usedShortcut);
}

// Going up past the first item reaches the none item, if there is one: from B to A, then to none.
// With no choice the key does nothing.
void DropdownControl::selectPreviousItem()
{
    if (!m_model || !m_model->selectedItem())
        return;
    const std::shared_ptr<MenuModel> &menu = m_model->menuModel();
    if (const auto previous = menu->itemBefore(*m_model->selectedItem()))
        performItemOrSelectNone(previous, KeyCombination::upArrow());
    else if (menu->noneItem())
        performItemOrSelectNone(nullptr, KeyCombination::upArrow());
}

void DropdownControl::selectNextItem()
{
    if (!m_model)
        return;
    const std::shared_ptr<MenuModel> &menu = m_model->menuModel();
    const std::shared_ptr<MenuItem> &selected = m_model->selectedItem();
    // From no choice or the none item, Down goes to the first item. On the last item nothing
    // happens, as the selection doesn't wrap round.
    if (!selected || selected == menu->noneItem())
        performItemOrSelectNone(menu->firstItem(), KeyCombination::downArrow());
    else if (const auto next = menu->itemAfter(*selected))
        performItemOrSelectNone(next, KeyCombination::downArrow());
}

void DropdownControl::changeEvent(QEvent *event)
{
    Button::changeEvent(event);
    // chevronColorName depends on the enabled state, so the chevron has to be drawn again.
    if (event->type() == QEvent::EnabledChange)
        update();
}

void DropdownControl::paintEvent(QPaintEvent *event)
{
    // The button paints first, or its background would cover the chevron.
    Button::paintEvent(event);
    // The chevron, 8 points in from the trailing edge; turned about its centre while the list opens
    // and closes.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The centre is 17 points from the trailing edge: at a width of 200, x is 183, or 17 when the
    // layout runs right to left.
    const double x = layoutDirection() == Qt::RightToLeft ? 8 + 9 : width() - 8 - 9;
    const double y = height() / 2.0;
    // Moving the origin to the centre before rotating makes the chevron turn in place; the other
    // order would swing it round the widget's corner.
    painter.translate(x, y);
    painter.rotate(qRadiansToDegrees(m_chevronAngle));
    QPainterPath chevron;
    // The shape is 9 by 4.5 points around the origin. Since y grows downwards, it points down when
    // closed, and the near half turn makes it point up.
    chevron.moveTo(-4.5, -2.25);
    chevron.lineTo(0, 2.25);
    chevron.lineTo(4.5, -2.25);
    // The colour is looked up at each paint, so a new theme or tint shows after a plain update().
    painter.setPen(QPen(Theme::current().color(chevronColorName()).wrappedColor(), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(chevron);
}

} // namespace murvane
