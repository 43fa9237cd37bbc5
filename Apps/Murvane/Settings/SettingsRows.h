// The rows of every settings page: a title with an optional description and a control at the
// trailing edge, a 1-point divider under each. Texts arrive localised (display text, plain).
// Controls report only what the user does: a model change shown through a setter never calls back,
// so a value read from elsewhere is never written back or recorded as the user's choice.
#pragma once

#include "Murvane/Settings/SettingsSection.h"
#include "Murvane/UIKit/CheckboxList.h"

#include <QAbstractButton>
#include <QColor>
#include <QVariant>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace murvane::analytics {
enum class UserAction : int;
}

namespace murvane::Settings {

// A switch turned on or off, as the settings record it.
analytics::UserAction switchAction(CheckboxState state);

// The generic row. It is `highlightBleed` wider on each side than its content, so the search
// highlight reaches beyond the row while the row keeps its place in the page.
class SettingRow : public QWidget
{
    Q_OBJECT

public:
    SettingRow(const QString &title, const std::optional<QString> &description, QWidget *trailing,
               QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString anchorId() const { return rowAnchorId(m_title); }
    bool isSearchHighlighted() const { return m_highlight->isHighlighted(); }
    QWidget *trailing() const { return m_trailing; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QLabel *m_titleLabel;
    QLabel *m_descriptionLabel = nullptr;
    QWidget *m_trailing;
    JumpHighlight *m_highlight;
};

// The settings switch: a 38 × 22 capsule, accent when on, with a white knob. A click flips it and
// reports the new position through `toggled`; `setOn` shows a position without reporting it.
class SettingsSwitch : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr double knobSlideSeconds = 0.15;

    explicit SettingsSwitch(QWidget *parent = nullptr);
    bool isOn() const { return isChecked(); }
    void setOn(bool on);
    // A switch made anew for a value that just changed: its knob slides there from the old end,
    // `done` (0 to 1) of the slide already behind it.
    void slideFrom(bool wasOn, double done = 0);
    QSize sizeHint() const override { return {38, 22}; }

Q_SIGNALS:
    // The user flipped the switch.
    void switched(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override;

private:
    // Where the knob is drawn: 0 at the off end, 1 at the on end; it slides between them.
    void follow(bool on);

    bool m_settingFromCode = false;
    double m_position = 0;
};

class SettingToggle : public SettingRow
{
    Q_OBJECT

public:
    SettingToggle(const QString &title, const std::optional<QString> &description, CheckboxState state,
                  std::function<void(CheckboxState)> onAction, QWidget *parent = nullptr);

    CheckboxState state() const;
    // Its switch slides to the state from the other end, `done` (0 to 1) of the slide behind it.
    void slideFrom(bool wasOn, double done) { m_switch->slideFrom(wasOn, done); }
    // Shows the model's value; `onAction` is not called.
    void setState(CheckboxState state);

private:
    SettingsSwitch *m_switch;
};

// A fixed 200 × 32 drop-down: the current selection's title and a chevron; its menu lists the
// items in order. Items are compared by value.
class SettingDropdown : public QAbstractButton
{
    Q_OBJECT

public:
    using ItemTitle = std::function<QString(const QVariant &)>;

    SettingDropdown(QVariantList items, QVariant selection, ItemTitle itemTitle, QWidget *parent = nullptr);

    QVariant selection() const { return m_selection; }
    // Shows a value from the model without reporting it (it need not be among the items).
    void setSelection(const QVariant &selection);
    void setItems(const QVariantList &items);
    const QVariantList &items() const { return m_items; }
    QString selectionTitle() const { return m_itemTitle ? m_itemTitle(m_selection) : m_selection.toString(); }
    // What the drop-down chooses (its row's title): its name for a screen reader, which reads the
    // selection after it.
    void setChoiceTitle(const QString &title);
    // Picks as the user does (the menu's entries call it).
    void choose(const QVariant &item);
    QSize sizeHint() const override { return {200, 32}; }

Q_SIGNALS:
    // The user chose an item other than the current one.
    void chosen(const QVariant &item);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showMenu();
    void nameForScreenReaders();

    QVariantList m_items;
    QVariant m_selection;
    ItemTitle m_itemTitle;
    QString m_choiceTitle;
};

class SettingPicker : public SettingRow
{
    Q_OBJECT

public:
    SettingPicker(const QString &title, const std::optional<QString> &description, QVariant selection,
                  QVariantList items, SettingDropdown::ItemTitle itemTitle,
                  std::function<void(const QVariant &)> onChange, QWidget *parent = nullptr);

    SettingDropdown *dropdown() const { return m_dropdown; }

private:
    SettingDropdown *m_dropdown;
};

// A whole-row button: optional icon, title in `titleColor`, optional description, optional
// trailing icon; hover fills the row; a click anywhere in it runs the action.
class SettingButton : public QAbstractButton
{
    Q_OBJECT

public:
    struct Options
    {
        QString title;
        std::optional<QString> description;
        std::optional<QString> icon;
        std::optional<QString> trailingIcon;
        QColor titleColor;
        std::function<void()> action;
    };

    explicit SettingButton(Options options, QWidget *parent = nullptr);

    QString anchorId() const { return rowAnchorId(m_anchorTitle ? *m_anchorTitle : m_options.title); }
    // The title a search names the row by, when the shown title carries more (a path).
    void setSearchAnchorTitle(const QString &title);
    void setTitle(const QString &title);
    void setDescription(const std::optional<QString> &description);
    void setTitleColor(const QColor &color);
    QSize sizeHint() const override;
    // As narrow as the least row (the title elides, the description wraps), never the width it
    // has now: a row made at a window's default width kept its page wider than the sheet.
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QRectF textColumn(int width) const;

    Options m_options;
    std::optional<QString> m_anchorTitle;
    bool m_hovering = false;
    JumpHighlight *m_highlight;
};

// Disables the widget and draws it at half opacity, or gives it back.
void setDimmed(QWidget *widget, bool dimmed);

} // namespace murvane::Settings
