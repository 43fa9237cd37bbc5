// The control rows: layout, two-way bindings and heights.
#include "MurvaneUI/Components/List/ControlListItems.h"

#include "MurvaneUI/Components/List/ContentListItems.h"

#include "MurvaneUI/Controls/Button.h"
#include "MurvaneUI/Controls/ButtonAdditions.h"
#include "MurvaneUI/Controls/Dropdown.h"
#include "MurvaneUI/Controls/InternalLabel.h"
#include "MurvaneUI/Controls/Switch.h"
#include "MurvaneUI/Controls/TextField.h"
#include "MurvaneUI/Controls/UIFactory.h"
#include "MurvaneUI/Menus/MenuItem.h"
#include "MurvaneUI/Menus/MenuModel.h"
#include "MurvaneUI/Popovers/Popover.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneUI/ThemeProxy.h"
#include "MurvaneUI/Views/MurvaneView.h"

#include <QApplication>
#include <QEvent>
#include <QResizeEvent>

#include <cmath>

namespace murvane {

namespace list_detail {

// The root view of a control row: it places its controls whenever it changes size.
class ControlRowView : public MurvaneView
{
public:
    std::function<void(const QSize &)> place;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        MurvaneView::resizeEvent(event);
        if (place)
            place(event->size());
    }
};

ControlRowView *makeControlRowView(std::function<void(const QSize &)> place)
{
    auto *row = new ControlRowView();
    row->setBackgroundColor(QColor(Qt::transparent));
    row->place = std::move(place);
    return row;
}

void placeControlRow(QWidget *root)
{
    if (auto *row = dynamic_cast<ControlRowView *>(root); row && row->place)
        row->place(row->size());
}

// Set while a user's change is written to the model, so the model's notification of that write
// does not come back into the control.
using BindingGuard = std::shared_ptr<bool>;

} // namespace list_detail

using list_detail::BindingGuard;

// MARK: items

ButtonListItem::ButtonListItem(QString id, QString title, std::optional<MurvaneImageResource> image, qreal buttonHeight,
                               Qt::Alignment textAlignment, bool useFullWidth, bool isEnabled,
                               std::function<void()> actionHandler)
    : title(std::move(title))
    , image(std::move(image))
    , actionHandler(std::move(actionHandler))
    , buttonHeight(buttonHeight)
    , useFullWidth(useFullWidth)
    , isEnabled(isEnabled)
    , textAlignment(textAlignment)
    , m_id(std::move(id))
{
}

ListItemViewType ButtonListItem::viewType() const
{
    return ListItemViewType::of<ButtonListItemViewController>();
}

PopupButtonListItem::PopupButtonListItem(QString id, QString title, std::optional<MurvaneImageResource> image,
                                         qreal buttonHeight, bool useFullWidth, std::shared_ptr<MenuModel> menuModel,
                                         qreal preferredWidth)
    : ButtonListItem(std::move(id), std::move(title), std::move(image), buttonHeight, Qt::AlignHCenter, useFullWidth,
                     true, [] {})
    , menuModel(std::move(menuModel))
    , preferredWidth(preferredWidth)
{
}

ListItemViewType PopupButtonListItem::viewType() const
{
    return ListItemViewType::of<PopupButtonListItemViewController>();
}

CheckboxListItem::CheckboxListItem(QString id, QString title, std::optional<QColor> indicatorColor,
                                   std::optional<Tooltip> tooltip, Checkbox::State state)
    : title(std::move(title))
    , tooltip(std::move(tooltip))
    , state(state)
    , indicatorColor(std::move(indicatorColor))
    , m_id(std::move(id))
{
}

ListItemViewType CheckboxListItem::viewType() const
{
    return ListItemViewType::of<CheckboxListItemViewController>();
}

SwitchListItem::SwitchListItem(QString id, QString title, bool isOn)
    : title(std::move(title))
    , isOn(isOn)
    , m_id(std::move(id))
{
}

ListItemViewType SwitchListItem::viewType() const
{
    return ListItemViewType::of<SwitchListItemViewController>();
}

DropdownListItem::DropdownListItem(QString id, std::shared_ptr<DropdownModel> model)
    : m_id(std::move(id))
    , m_model(std::move(model))
{
}

ListItemViewType DropdownListItem::viewType() const
{
    return ListItemViewType::of<DropdownListItemViewController>();
}

void DropdownListItem::setModel(std::shared_ptr<DropdownModel> model)
{
    const std::shared_ptr<DropdownModel> previous = std::exchange(m_model, std::move(model));
    if (m_model && !m_model->selectedItem()) {
        std::shared_ptr<MenuItem> selection;
        const auto previousId = previous ? previous->selectedItemId() : std::nullopt;
        if (previousId && m_model->menuModel())
            selection = m_model->menuModel()->itemWithId(*previousId);
        if (!selection && m_model->menuModel() && !m_model->menuModel()->noneItem())
            selection = m_model->menuModel()->firstItem();
        if (selection)
            m_model->setSelectedItem(std::move(selection));
    }
    if (dropdownModelUpdated)
        dropdownModelUpdated(*this);
}

TextFieldListItem::TextFieldListItem(QString id, QString text, QString placeholder, std::optional<Tooltip> tooltip,
                                     bool isSecure)
    : text(std::move(text))
    , placeholder(std::move(placeholder))
    , tooltip(std::move(tooltip))
    , isSecure(isSecure)
    , m_id(std::move(id))
{
}

ListItemViewType TextFieldListItem::viewType() const
{
    return ListItemViewType::of<TextFieldListItemViewController>();
}

QString TextFieldListItem::reuseIdentifier() const
{
    const QString name = viewType().name;
    return isSecure ? QStringLiteral("Secure") + name : name;
}

// MARK: button rows

template<typename Item>
Button *ButtonRowController<Item>::button()
{
    if (!m_button) {
        m_button = new Button();
        m_button->setText(QString());
        const auto proxy = Theme::Proxy<Button>::proxy(m_button);
        proxy->set(&Button::setBackgroundColorName, std::optional<ThemeColorName>(ThemeColorName::controlBackground));
        proxy->set(&Button::setFontStyleName, std::optional<ThemeFontStyleName>(ThemeFontStyleName::mediumTextSmall));
        proxy->set(&Button::setTextColorName, std::optional<ThemeColorName>(ThemeColorName::text));
        m_button->setFocusOnMouseDown(false);
        m_button->setAllowsFocusedState(false);
        m_button->setCornerRadius(6);
        m_button->setContentInsets(DirectionalEdgeInsets{0, 16, 0, 16});
        m_button->setAlignment(Qt::AlignHCenter);
    }
    return m_button;
}

template<typename Item>
void ButtonRowController<Item>::loadView()
{
    Button *shown = button();
    this->setView(list_detail::makeControlRowView([this](const QSize &size) {
        const auto &item = this->representedListItem();
        if (!m_button)
            return;
        const int height = item ? int(std::lround(item->buttonHeight)) : 32;
        const int available = std::max(0, size.width() - 32);
        const bool full = item && item->useFullWidth;
        const int width = full ? available : std::min(available, list_detail::intrinsicSizeOf(*m_button).width());
        m_button->setGeometry(16, 8, width, height);
    }));
    shown->setParent(this->view());
    shown->show();
}

template<typename Item>
void ButtonRowController<Item>::update(const Item &item)
{
    updateButton(item, true);
}

template<typename Item>
void ButtonRowController<Item>::updateButton(const ButtonListItem &item, bool showsItemTooltip)
{
    this->subscriptions().clear();
    configureAction(static_cast<const Item &>(item));
    Button *shown = button();
    shown->setText(item.title);
    shown->setImageResource(item.image);
    shown->setEnabled(item.isEnabled);
    if (showsItemTooltip)
        Tooltip::setTooltip(shown, item.tooltip);
    if (item.imageSpacing)
        shown->setImageSpacing(*item.imageSpacing);
    shown->setAlignment(item.textAlignment);
    list_detail::placeControlRow(this->view());
}

template<typename Item>
void ButtonRowController<Item>::configureAction(const Item &item)
{
    NSButton::setActionHandler(button(), item.actionHandler);
}

template<typename Item>
ListItemViewHeight ButtonRowController<Item>::height(qreal, const QVariant &)
{
    const auto &item = this->representedListItem();
    return ListItemViewHeight::uncached(item ? item->buttonHeight + 16 : 0);
}

template class ButtonRowController<ButtonListItem>;
template class ButtonRowController<PopupButtonListItem>;

void PopupButtonListItemViewController::update(const PopupButtonListItem &item)
{
    Tooltip::setTooltip(button(), item.customTooltip);
    updateButton(item, false);
}

void PopupButtonListItemViewController::configureAction(const PopupButtonListItem &item)
{
    QPointer<PopupButtonListItemViewController> controller(this);
    std::shared_ptr<const PopupButtonListItem> held =
            std::static_pointer_cast<const PopupButtonListItem>(item.shared_from_this());
    NSButton::setActionHandler(button(), [controller, held] {
        if (!controller || !held->menuModel || !controller->m_button)
            return;
        held->menuModel->setMaxHeight(144);
        Button *anchor = controller->m_button;
        // A shown popover keeps itself until it closes.
        held->menuModel->showInPopover(anchor->rect(), anchor, held->preferredWidth);
    });
}

// MARK: checkbox row

Checkbox *CheckboxListItemViewController::checkbox()
{
    if (!m_checkbox)
        m_checkbox = new Checkbox();
    return m_checkbox;
}

void CheckboxListItemViewController::loadView()
{
    Checkbox *shown = checkbox();
    setView(list_detail::makeControlRowView([this](const QSize &size) {
        if (!m_checkbox)
            return;
        const auto &item = representedListItem();
        const int top = item ? int(std::lround(item->verticalPadding)) : 8;
        const QSize hint = list_detail::intrinsicSizeOf(*m_checkbox);
        m_checkbox->setGeometry(16, top, std::min(hint.width(), std::max(0, size.width() - 32)), hint.height());
    }));
    shown->setParent(view());
    shown->show();
}

void CheckboxListItemViewController::update(const CheckboxListItem &item)
{
    subscriptions().clear();
    Checkbox *shown = checkbox();
    shown->setTitle(item.title);
    Tooltip::setTooltip(shown, item.tooltip);
    shown->setIndicatorColor(item.indicatorColor);
    const BindingGuard writing = std::make_shared<bool>(false);
    QPointer<CheckboxListItemViewController> controller(this);
    subscriptions().insert(item.state.observe(ObserverNotification::initial,
                                              [controller, writing](const Checkbox::State &value, const Checkbox::State &) {
                                                  if (!controller || *writing || !controller->m_checkbox)
                                                      return;
                                                  controller->m_checkbox->setState(value);
                                              }));
    Observable<Checkbox::State> state = item.state;
    subscriptions().insert(shown->observe(false, [writing, state](Checkbox &box) {
        *writing = true;
        state.setValue(box.state());
        *writing = false;
    }));
    list_detail::placeControlRow(view());
}

ListItemViewHeight CheckboxListItemViewController::height(qreal, const QVariant &)
{
    const auto &item = representedListItem();
    const qreal padding = item ? item->verticalPadding : 8;
    return ListItemViewHeight::uncached(2 * padding + list_detail::intrinsicSizeOf(*checkbox()).height());
}

// MARK: switch row

Switch *SwitchListItemViewController::switchControl()
{
    if (!m_switch)
        m_switch = new Switch();
    return m_switch;
}

InternalLabel *SwitchListItemViewController::label()
{
    if (!m_label) {
        m_label = new InternalLabel();
        m_label->setUsesPreferredTextSize(true);
        const auto proxy = Theme::Proxy<InternalLabel>::proxy(m_label);
        proxy->set(&InternalLabel::setFontStyleName, std::optional<ThemeFontStyleName>(ThemeFontStyleName::regularText));
        proxy->set(&InternalLabel::setTextColorName, std::optional<ThemeColorName>(ThemeColorName::text));
        m_label->setMaximumNumberOfLines(1);
        m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    return m_label;
}

void SwitchListItemViewController::loadView()
{
    Switch *toggle = switchControl();
    InternalLabel *title = label();
    setView(list_detail::makeControlRowView([this](const QSize &size) {
        if (!m_switch || !m_label)
            return;
        const QSize knob = list_detail::intrinsicSizeOf(*m_switch);
        const int switchX = size.width() - 16 - knob.width();
        m_switch->setGeometry(switchX, (size.height() - knob.height()) / 2, knob.width(), knob.height());
        const int labelHeight = m_label->sizeHint().height();
        m_label->setGeometry(16, (size.height() - labelHeight) / 2, std::max(0, switchX - 8 - 16), labelHeight);
    }));
    toggle->setParent(view());
    title->setParent(view());
    toggle->show();
    title->show();
}

void SwitchListItemViewController::update(const SwitchListItem &item)
{
    subscriptions().clear();
    InternalLabel *title = label();
    Switch *toggle = switchControl();
    title->setStringValue(item.title);
    const auto proxy = Theme::Proxy<InternalLabel>::proxy(title);
    proxy->set(&InternalLabel::setFontStyleName, std::optional<ThemeFontStyleName>(item.labelStyle.fontStyleName));
    proxy->set(&InternalLabel::setTextColorName, std::optional<ThemeColorName>(item.labelStyle.colorName));
    Tooltip::setTooltip(title, item.customTooltip);
    toggle->setEnabled(item.isEnabled);
    // setOn changes the look without animation.
    toggle->setOn(item.isOn.value());
    const BindingGuard writing = std::make_shared<bool>(false);
    QPointer<SwitchListItemViewController> controller(this);
    subscriptions().insert(item.isOn.observe(ObserverNotification::change, [controller, writing](const bool &value, const bool &) {
        if (!controller || *writing || !controller->m_switch)
            return;
        controller->m_switch->setOn(value);
    }));
    Observable<bool> isOn = item.isOn;
    subscriptions().insert(toggle->observe(false, [writing, isOn](Switch &changed) {
        if (*writing)
            return;
        *writing = true;
        isOn.setValue(changed.isOn());
        *writing = false;
    }));
    list_detail::placeControlRow(view());
}

ListItemViewHeight SwitchListItemViewController::height(qreal, const QVariant &)
{
    return ListItemViewHeight::constant(list_detail::intrinsicSizeOf(*switchControl()).height() + 16);
}

// MARK: dropdown row

DropdownControl *DropdownListItemViewController::dropdownControl()
{
    if (!m_dropdown) {
        m_dropdown = new DropdownControl();
        m_dropdown->setAllowsFocusedState(false);
    }
    return m_dropdown;
}

void DropdownListItemViewController::loadView()
{
    DropdownControl *shown = dropdownControl();
    setView(list_detail::makeControlRowView([this](const QSize &size) {
        if (!m_dropdown)
            return;
        m_dropdown->setGeometry(16, int(verticalPadding), std::max(0, size.width() - 32),
                                list_detail::intrinsicSizeOf(*m_dropdown).height());
    }));
    shown->setParent(view());
    shown->show();
}

void DropdownListItemViewController::update(const DropdownListItem &item)
{
    DropdownControl *shown = dropdownControl();
    Tooltip::setTooltip(shown, item.customTooltip);
    shown->setModel(item.model());
    subscriptions().clear();
    QPointer<DropdownListItemViewController> controller(this);
    subscriptions().insert(item.isEnabled.observe(ObserverNotification::initial, [controller](const bool &enabled, const bool &) {
        if (controller && controller->m_dropdown)
            controller->m_dropdown->setEnabled(enabled);
    }));
    const_cast<DropdownListItem &>(item).dropdownModelUpdated = [controller](DropdownListItem &updated) {
        if (controller && controller->m_dropdown)
            controller->m_dropdown->setModel(updated.model());
    };
    list_detail::placeControlRow(view());
}

ListItemViewHeight DropdownListItemViewController::height(qreal, const QVariant &)
{
    return ListItemViewHeight::constant(list_detail::intrinsicSizeOf(*dropdownControl()).height() + 2 * verticalPadding);
}

// MARK: text-field row

TextFieldListItemViewController::~TextFieldListItemViewController()
{
    qApp->removeEventFilter(this);
}

MurvaneView *TextFieldListItemViewController::textFieldContainer()
{
    if (!m_textFieldContainer) {
        m_textFieldContainer = new MurvaneView();
        m_textFieldContainer->setBorderWidth(1);
        m_textFieldContainer->setBorderColorName(ThemeColorName::fieldBorder);
        m_textFieldContainer->setCornerRadius(6);
    }
    return m_textFieldContainer;
}

SingleLineTextField *TextFieldListItemViewController::textField() const
{
    return m_textField;
}

QWidget *TextFieldListItemViewController::keyView() const
{
    return m_textField;
}

void TextFieldListItemViewController::loadView()
{
    MurvaneView *container = textFieldContainer();
    setView(list_detail::makeControlRowView([this](const QSize &) { layoutField(); }));
    container->setParent(view());
    container->show();
}

void TextFieldListItemViewController::layoutField()
{
    if (!m_textFieldContainer || !isViewLoaded())
        return;
    const QSize size = view()->size();
    const int fieldHeight = m_textField ? list_detail::intrinsicSizeOf(*m_textField).height() : 0;
    m_textFieldContainer->setGeometry(int(m_padding.left), int(m_padding.top),
                                      std::max(0, size.width() - int(m_padding.left + m_padding.right)), fieldHeight);
    if (m_textField)
        m_textField->setGeometry(m_textFieldContainer->rect());
}

void TextFieldListItemViewController::update(const TextFieldListItem &item)
{
    subscriptions().clear();
    MurvaneView *container = textFieldContainer();
    if (!m_textField) {
        m_textField = item.isSecure ? UIFactory::secureTextField(ThemeFontStyleName::regularInputText, ThemeColorName::text, false)
                                    : UIFactory::textField(ThemeFontStyleName::regularInputText, ThemeColorName::text);
        // The border is the container's: the text keeps clear of it.
        m_textField->setContentInsets(QMarginsF(8, 0, 8, 0));
        m_textField->setParent(container);
        m_textField->show();
        m_textField->installEventFilter(this);
        qApp->installEventFilter(this);
    }
    m_textField->setText(item.text.value());
    m_textField->setPlaceholderText(item.placeholder);
    Tooltip::setTooltip(m_textField, item.tooltip);
    const BindingGuard writing = std::make_shared<bool>(false);
    QPointer<TextFieldListItemViewController> controller(this);
    subscriptions().insert(item.text.observe(ObserverNotification::change, [controller, writing](const QString &value, const QString &) {
        if (*writing || !controller || !controller->m_textField)
            return;
        controller->m_textField->setText(value);
    }));
    const QMetaObject::Connection edited =
            QObject::connect(m_textField, &QLineEdit::textEdited, this, [controller, writing](const QString &value) {
                if (!controller || *writing)
                    return;
                const std::shared_ptr<TextFieldListItem> shown = controller->representedListItem();
                if (!shown)
                    return;
                *writing = true;
                shown->text.setValue(value);
                *writing = false;
                controller->validate(*shown);
            });
    const std::weak_ptr<const ListItem> bound = item.weak_from_this();
    const QMetaObject::Connection focus = QObject::connect(m_textField, &TextField::isFocusedChanged, this, [controller, bound] {
        const auto shown = std::dynamic_pointer_cast<const TextFieldListItem>(bound.lock());
        if (controller && shown)
            controller->validate(*shown);
    });
    subscriptions().insert(AnyCancellable([edited, focus] {
        QObject::disconnect(edited);
        QObject::disconnect(focus);
    }));
    m_windowActivated = [controller, bound] {
        const auto shown = std::dynamic_pointer_cast<const TextFieldListItem>(bound.lock());
        if (controller && shown && controller->isViewLoaded() && controller->view()->isActiveWindow())
            controller->validate(*shown);
    };
    m_padding = item.padding;
    layoutField();
    validate(item);
}

bool TextFieldListItemViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && m_windowActivated && isViewLoaded() && watched == view()->window())
        m_windowActivated();
    return TypedListItemViewController::eventFilter(watched, event);
}

void TextFieldListItemViewController::validate(const TextFieldListItem &item)
{
    m_validationError.reset();
    if (const auto check = item.validator()) {
        const ValidationOutcome outcome = check(item.text.value());
        if (!outcome)
            m_validationError = outcome.error();
    }
    MurvaneView *container = textFieldContainer();
    if (m_validationError && m_textField && m_textField->hasFocus()) {
        Tooltip pinned(QList<TooltipItem>{TooltipErrorItem::of(*m_validationError)}, TooltipSpacerItem{QStringLiteral("  ")});
        pinned.preferredEdge = ViewEdge::centerBottomLeading;
        pinned.isPinned = true;
        Tooltip::setTooltip(container, pinned);
        container->setBorderColorName(ThemeColorName::text);
    } else if (m_validationError) {
        container->setBorderColorName(ThemeColorName::errorForeground);
        Tooltip::setTooltip(container, std::nullopt);
    } else {
        container->setBorderColorName(ThemeColorName::fieldBorder);
        Tooltip::setTooltip(container, std::nullopt);
    }
    container->update();
}

ListItemViewHeight TextFieldListItemViewController::height(qreal, const QVariant &)
{
    const auto &item = representedListItem();
    if (!m_textField || !item)
        return ListItemViewHeight::uncached(0);
    return ListItemViewHeight::uncached(
            std::ceil(list_detail::intrinsicSizeOf(*m_textField).height() + item->padding.top + item->padding.bottom));
}

} // namespace murvane
