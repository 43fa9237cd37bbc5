// Rows that hold a live control: a button, a pop-up button opening a menu, a checkbox, a switch, a
// dropdown and a text field. Values that the program and the user both change live in observables
// the caller keeps; the row follows them and writes the user's changes back once.
#pragma once

#include "MurvaneCore/ImageResource.h"
#include "MurvaneCore/Observable.h"
#include "MurvaneLog/MurvaneError.h"
#include "MurvaneUI/Components/List/ListModel.h"
#include "MurvaneUI/Components/Tooltip/Tooltip.h"
#include "MurvaneUI/ControlStyle.h"
#include "MurvaneUI/Controls/Checkbox.h"
#include "MurvaneUI/Controls/Validatable.h"
#include "MurvaneUI/Views/EdgeInsets.h"

#include <QColor>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {

class Button;
class DropdownControl;
class DropdownModel;
class InternalLabel;
class MenuModel;
class MurvaneView;
class SingleLineTextField;
class Switch;

// A row that hands keyboard focus to one of its views when the row is focused.
class KeyViewProviding
{
public:
    virtual ~KeyViewProviding() = default;
    virtual QWidget *keyView() const = 0;
};

class ButtonListItem : public ListItem
{
public:
    ButtonListItem(QString id, QString title, std::optional<MurvaneImageResource> image, qreal buttonHeight,
                   Qt::Alignment textAlignment, bool useFullWidth, bool isEnabled, std::function<void()> actionHandler);

    QString id() const override { return m_id; }
    bool isSelectable() const override { return false; }
    ListItemViewType viewType() const override;

    QString title;
    std::optional<MurvaneImageResource> image;
    std::function<void()> actionHandler;
    qreal buttonHeight = 32;
    bool useFullWidth = false;
    bool isEnabled = true;
    std::optional<qreal> imageSpacing;
    std::optional<Tooltip> tooltip;
    Qt::Alignment textAlignment = Qt::AlignHCenter;

private:
    QString m_id;
};

// A button that opens a menu in a popover under itself; its own action never runs.
class PopupButtonListItem : public ButtonListItem
{
public:
    PopupButtonListItem(QString id, QString title, std::optional<MurvaneImageResource> image, qreal buttonHeight,
                        bool useFullWidth, std::shared_ptr<MenuModel> menuModel, qreal preferredWidth);

    ListItemViewType viewType() const override;

    std::shared_ptr<MenuModel> menuModel;
    qreal preferredWidth = 0;
    std::optional<Tooltip> customTooltip;
};

class CheckboxListItem : public ListItem
{
public:
    CheckboxListItem(QString id, QString title, std::optional<QColor> indicatorColor, std::optional<Tooltip> tooltip,
                     Checkbox::State state);

    QString id() const override { return m_id; }
    bool isSelectable() const override { return false; }
    ListItemViewType viewType() const override;

    QString title;
    std::optional<Tooltip> tooltip;
    Observable<Checkbox::State> state;
    std::optional<QColor> indicatorColor;
    qreal verticalPadding = 8;

private:
    QString m_id;
};

class SwitchListItem : public ListItem
{
public:
    SwitchListItem(QString id, QString title, bool isOn);

    QString id() const override { return m_id; }
    bool isSelectable() const override { return false; }
    ListItemViewType viewType() const override;

    QString title;
    Observable<bool> isOn;
    ControlStyle labelStyle{ThemeFontStyleName::regularText, ThemeColorName::text};
    std::optional<Tooltip> customTooltip;
    bool isEnabled = true;

private:
    QString m_id;
};

class DropdownListItem : public ListItem
{
public:
    DropdownListItem(QString id, std::shared_ptr<DropdownModel> model);

    QString id() const override { return m_id; }
    bool isSelectable() const override { return false; }
    ListItemViewType viewType() const override;

    Observable<bool> isEnabled{true};
    const std::shared_ptr<DropdownModel> &model() const { return m_model; }
    // A new model without a selection keeps the old selection's id when the new menu has it, else
    // takes the first item (none when the menu has a none item); then dropdownModelUpdated runs.
    void setModel(std::shared_ptr<DropdownModel> model);
    std::function<void(DropdownListItem &)> dropdownModelUpdated;
    std::optional<Tooltip> customTooltip;

private:
    QString m_id;
    std::shared_ptr<DropdownModel> m_model;
};

class TextFieldListItem : public ListItem, public Validatable<QString>
{
public:
    TextFieldListItem(QString id, QString text, QString placeholder, std::optional<Tooltip> tooltip, bool isSecure);

    QString id() const override { return m_id; }
    bool isSelectable() const override { return false; }
    ListItemViewType viewType() const override;
    // Secure and plain fields never share a row controller.
    QString reuseIdentifier() const override;

    std::optional<AnyError> validationError() const override { return std::nullopt; }
    Validator validator() const override { return m_validator; }
    void setValidator(Validator validator) override { m_validator = std::move(validator); }
    QString validatableValue() const override { return text.value(); }

    Observable<QString> text;
    QString placeholder;
    std::optional<Tooltip> tooltip;
    bool isSecure = false;
    EdgeInsets padding{4, 16, 4, 16};

private:
    QString m_id;
    Validator m_validator;
};

// MARK: row controllers

template<typename Item>
class ButtonRowController : public TypedListItemViewController<Item>
{
public:
    Button *button();
    ListItemViewHeight height(qreal width, const QVariant &context) override;

protected:
    void loadView() override;
    void update(const Item &item) override;
    void updateButton(const ButtonListItem &item, bool showsItemTooltip);
    virtual void configureAction(const Item &item);

    QPointer<Button> m_button;
};

class ButtonListItemViewController : public ButtonRowController<ButtonListItem>
{
    Q_OBJECT
};

class PopupButtonListItemViewController : public ButtonRowController<PopupButtonListItem>
{
    Q_OBJECT

protected:
    void update(const PopupButtonListItem &item) override;
    void configureAction(const PopupButtonListItem &item) override;
};

class CheckboxListItemViewController : public TypedListItemViewController<CheckboxListItem>
{
    Q_OBJECT

public:
    Checkbox *checkbox();
    ListItemViewHeight height(qreal width, const QVariant &context) override;

protected:
    void loadView() override;
    void update(const CheckboxListItem &item) override;

private:
    QPointer<Checkbox> m_checkbox;
};

class SwitchListItemViewController : public TypedListItemViewController<SwitchListItem>
{
    Q_OBJECT

public:
    Switch *switchControl();
    InternalLabel *label();
    ListItemViewHeight height(qreal width, const QVariant &context) override;

protected:
    void loadView() override;
    void update(const SwitchListItem &item) override;

private:
    QPointer<Switch> m_switch;
    QPointer<InternalLabel> m_label;
};

class DropdownListItemViewController : public TypedListItemViewController<DropdownListItem>
{
    Q_OBJECT

public:
    DropdownControl *dropdownControl();
    ListItemViewHeight height(qreal width, const QVariant &context) override;
    static constexpr qreal verticalPadding = 4;

protected:
    void loadView() override;
    void update(const DropdownListItem &item) override;

private:
    QPointer<DropdownControl> m_dropdown;
};

class TextFieldListItemViewController : public TypedListItemViewController<TextFieldListItem>, public KeyViewProviding
{
    Q_OBJECT

public:
    ~TextFieldListItemViewController() override;
    SingleLineTextField *textField() const;
    MurvaneView *textFieldContainer();
    QWidget *keyView() const override;
    const std::optional<AnyError> &validationError() const { return m_validationError; }
    ListItemViewHeight height(qreal width, const QVariant &context) override;
    // Checks the item's text and shows the outcome: a pinned tooltip under the focused field, or
    // the border colour.
    void validate(const TextFieldListItem &item);

protected:
    void loadView() override;
    void update(const TextFieldListItem &item) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutField();

    QPointer<SingleLineTextField> m_textField;
    QPointer<MurvaneView> m_textFieldContainer;
    EdgeInsets m_padding{0, 0, 0, 0};
    std::optional<AnyError> m_validationError;
    std::function<void()> m_windowActivated;
};

} // namespace murvane
