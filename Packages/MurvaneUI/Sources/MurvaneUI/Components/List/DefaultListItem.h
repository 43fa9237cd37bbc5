// The standard section with its header row, the standard row (icon, title, subtitle, key caps and a
// trailing accessory) and the rows without content: separators and spacers.
#pragma once

#include "MurvaneCore/ImageResource.h"
#include "MurvaneCore/Observable.h"
#include "MurvaneUI/Components/List/ListModel.h"
#include "MurvaneUI/Components/Tooltip/Tooltip.h"
#include "MurvaneUI/Controls/KeyCombination.h"
#include "MurvaneUI/TextSize.h"
#include "MurvaneUI/Theme+Fonts.h"
#include "MurvaneUI/ThemeColorName.h"

#include <QImage>
#include <QPointer>

#include <functional>
#include <optional>

// Supplies the ready-made items that a list is filled with, and the controllers that draw them. A
// section hands out an optional header item and its rows; an item names its controller class
// through viewType(), and TypedListItemViewController casts the bound object back to the item
// class and passes it to update(). Heights come from the controller's height(), which the list
// asks when it has no remembered answer. In the standard row the subtitle is observable, while the
// setters of title, subtitle icon and accessory just store a value and tell no shown row about it.
class QLabel;

namespace murvane {

// MARK: sections and headers

class DefaultListSection : public ListSection
{
public:
    // Passed by value to makeHeaderItem() and kept by the header item. Title and subtitle are
    // observables, so their text can still change later; colours, size and flags are plain values,
    // and changing the caller's own copy afterwards does not reach the item.
    struct HeaderInfo
    {
        enum class Size { small, medium, large };

        Observable<QString> title{QString()};
        // An optional that holds an observable: whether there is a subtitle is settled when the
        // info is built, and then its text can change. DefaultListItem nests the two the other way
        // round, so there a subtitle can come and go.
        std::optional<Observable<QString>> subtitle;
        std::optional<QString> description;
        ThemeColorName titleColorName = ThemeColorName::secondaryText;
        ThemeColorName subtitleColorName = ThemeColorName::tertiaryText;
        std::optional<MurvaneImageResource> image;
        std::optional<ThemeColorName> imageTintColorName;
        Size size = Size::medium;
        bool showsSeparator = false;
        bool allowMultilineTitle = false;
        std::function<void()> clickHandler;

        static HeaderInfo make(const QString &title, const std::optional<QString> &subtitle = std::nullopt);
    };

    DefaultListSection(QString id, ListItemPtr headerItem, QList<ListItemPtr> items);
    static std::shared_ptr<DefaultListSection> create(QString id, ListItemPtr headerItem, QList<ListItemPtr> items);
    static ListItemPtr makeHeaderItem(const QString &id, HeaderInfo info);

    QString id() const override { return m_id; }
    ListItemPtr headerItem() const override { return m_headerItem; }
    // Returned by value, yet cheap: QList is implicitly shared, so the list can ask again at each
    // rebuild without copying the pointers.
    QList<ListItemPtr> items() const override { return m_items; }

private:
    QString m_id;
    ListItemPtr m_headerItem;
    QList<ListItemPtr> m_items;
};

// Reaches the list through headerItem() and not through items(), so ListSections::itemCount() and
// forEachItem() pass it by. In the list's flat rows it stands before the items of its section,
// marked as a header.
class DefaultListHeaderItem : public ListItem
{
public:
    DefaultListHeaderItem(QString id, DefaultListSection::HeaderInfo info);
    QString id() const override { return m_id; }
    bool isSelectable() const override { return false; }
    ListItemViewType viewType() const override;
    const DefaultListSection::HeaderInfo &info() const { return m_info; }

private:
    QString m_id;
    DefaultListSection::HeaderInfo m_info;
};

// The static topPadding() and minimumHeight() give the standard measures without an instance. The
// virtual pair below answers the same values by default and is the place where a derived kind of
// header changes them.
class DefaultListHeaderItemViewController : public TypedListItemViewController<DefaultListHeaderItem>
{
    Q_OBJECT

public:
    using TypedListItemViewController::TypedListItemViewController;
    ListItemViewHeight height(qreal width, const QVariant &context) override;
    static qreal horizontalPadding() { return 16; }
    static qreal topPadding() { return 16; }
    // 32, 36 or 40 by the text size.
    static qreal minimumHeight();

protected:
    void loadView() override;
    void update(const DefaultListHeaderItem &item) override;
    // The padding above the title line (with a description) and the least height of this kind of
    // header; compact headers answer less.
    virtual qreal rowTopPadding() const { return topPadding(); }
    virtual qreal rowMinimumHeight() const { return minimumHeight(); }

private:
    // Separate from the base's subscriptions(). Controllers return to a pool and are bound to
    // another item later, so a token for one item's title or subtitle must not outlive that
    // binding, or the old item would go on writing into the row.
    QSet<AnyCancellable> m_itemSubscriptions;
};

// MARK: the standard row

class DefaultListItem : public ListItem
{
public:
    enum class TruncationMode { truncateTitleLabel, truncateSubtitleLabel };

    // One struct serves both kinds: `kind` tells which group of fields counts, and the other group
    // stays at its defaults. The factories take the main values; tooltip and icon are set on the
    // result afterwards.
    struct Accessory
    {
        enum class Kind { label, shortcuts };
        Kind kind = Kind::label;
        // label
        QString text;
        ThemeColorName color = ThemeColorName::secondaryText;
        // The label's tooltip, or the key caps' for shortcuts.
        std::optional<Tooltip> tooltip;
        std::optional<MurvaneImageResource> icon;
        std::optional<ThemeColorName> iconColor;
        qreal iconSpacing = 4;
        std::optional<Tooltip> iconTooltip;
        // shortcuts
        QList<KeyCombination> combinations;
        bool isEnabled = true;

        static Accessory label(QString text, ThemeColorName color = ThemeColorName::secondaryText);
        static Accessory shortcuts(QList<KeyCombination> combinations, bool isEnabled = true);
    };

    // Named arguments for the constructor. Truncation mode, drag content provider and icon sizes
    // are not among them; they are set on the item once it exists.
    struct Options
    {
        // Must be unique in the whole list, headers included, and not just within its section: the
        // list keeps the first row with an id and drops later ones.
        QString id;
        QString title;
        ThemeColorName titleColorName = ThemeColorName::text;
        std::optional<MurvaneImageResource> icon;
        ThemeColorName iconTintColorName = ThemeColorName::text;
        std::optional<QString> subtitle;
        // Content of the subtitle's tooltip, taken each time it is shown; none: no tooltip.
        std::function<std::optional<TooltipItem>()> subtitleTooltipProvider;
        std::optional<MurvaneImageResource> subtitleIcon;
        std::optional<QString> alias;
        std::optional<KeyCombination> shortcut;
        std::optional<Accessory> accessory;
    };

    explicit DefaultListItem(Options options);
    // Items have to be owned by a shared_ptr. The list calls shared_from_this() when it measures
    // one through a controller, which throws std::bad_weak_ptr for an item made any other way.
    static std::shared_ptr<DefaultListItem> create(Options options);

    QString id() const override { return m_id; }
    bool isSelectable() const override { return true; }
    ListItemViewType viewType() const override;
    QMimeData *dragNDropContent() const override;

    const std::optional<MurvaneImageResource> &icon() const { return m_icon; }
    ThemeColorName iconTintColorName() const { return m_iconTintColorName; }
    // Virtual, unlike subtitle() and icon(), so a derived item can work its title out. setTitle()
    // writes m_title, which has no effect on an override that does not read it.
    virtual QString title() const { return m_title; }
    void setTitle(QString title) { m_title = std::move(title); }
    ThemeColorName titleColorName() const { return m_titleColorName; }
    std::optional<QString> subtitle() const { return m_subtitle.wrappedValue(); }
    // Goes through the observable value, so whoever follows subtitleObservable() can react.
    // setTitle() and setAccessory() have no such path.
    void setSubtitle(std::optional<QString> subtitle) { m_subtitle.setWrappedValue(std::move(subtitle)); }
    Observable<std::optional<QString>> subtitleObservable() const { return m_subtitle.observable(); }
    std::function<std::optional<TooltipItem>()> subtitleTooltipProvider;
    const std::optional<MurvaneImageResource> &subtitleIcon() const { return m_subtitleIcon; }
    void setSubtitleIcon(std::optional<MurvaneImageResource> icon) { m_subtitleIcon = std::move(icon); }
    const std::optional<QString> &alias() const { return m_alias; }
    const std::optional<KeyCombination> &shortcut() const { return m_shortcut; }
    const std::optional<Accessory> &accessory() const { return m_accessory; }
    void setAccessory(std::optional<Accessory> accessory) { m_accessory = std::move(accessory); }
    TruncationMode truncationMode() const { return m_truncationMode; }
    void setTruncationMode(TruncationMode mode) { m_truncationMode = mode; }
    // The list passes what dragNDropContent() returns on to QDrag, which then owns it, so a
    // provider has to make a new object for each call.
    std::function<QMimeData *()> dragNDropContentProvider;
    // Can be changed for a single item, but the row does not grow with it: its height stays 56.
    TextSized<qreal> iconSizeStyle{16.0, 20.0, 22.0};

private:
    QString m_id;
    std::optional<MurvaneImageResource> m_icon;
    ThemeColorName m_iconTintColorName;
    QString m_title;
    ThemeColorName m_titleColorName;
    ObservableValue<std::optional<QString>> m_subtitle;
    std::optional<MurvaneImageResource> m_subtitleIcon;
    std::optional<QString> m_alias;
    std::optional<KeyCombination> m_shortcut;
    std::optional<Accessory> m_accessory;
    TruncationMode m_truncationMode = TruncationMode::truncateTitleLabel;
};

namespace list_detail {
class DefaultRowView;
}

// Paints the row: the icon (tinted), the title and subtitle on one line, the key caps of the item's
// own shortcut while selected (or of a shortcuts accessory, at the trailing side) and a label
// accessory. Height 56 whatever the content.
class DefaultListItemViewController : public TypedListItemViewController<DefaultListItem>
{
    Q_OBJECT

public:
    using TypedListItemViewController::TypedListItemViewController;
    ~DefaultListItemViewController() override;

    // Also called when the list binds a pooled controller, after the item was set. During update()
    // isSelected() can therefore still tell the state of the row the controller served before.
    void setSelected(bool selected) override;
    ListItemViewHeight height(qreal width, const QVariant &context) override;
    static qreal horizontalPadding() { return 16; }
    static qreal itemSpacing() { return 12; }

protected:
    void loadView() override;
    void update(const DefaultListItem &item) override;
    // Depends on two inputs that arrive in separate calls: the item through update() and the
    // selection through setSelected().
    void updateShortcutView();

private:
    QPointer<list_detail::DefaultRowView> m_row;
};

// MARK: separators and spacers

class SeparatorListItem : public ListItem
{
public:
    SeparatorListItem(QString id, std::optional<qreal> customHeight = std::nullopt,
                      std::optional<qreal> customWidthOffset = std::nullopt);
    // "separator_<index>"
    static std::shared_ptr<SeparatorListItem> withIndex(int index, std::optional<qreal> customHeight = std::nullopt,
                                                        std::optional<qreal> customWidthOffset = std::nullopt);
    QString id() const override { return m_id; }
    bool isSelectable() const override { return false; }
    ListItemViewType viewType() const override;
    // Separators of another height do not share a cached row height.
    QString reuseIdentifier() const override;
    std::optional<qreal> customHeight() const { return m_customHeight; }
    std::optional<qreal> customWidthOffset() const { return m_customWidthOffset; }

private:
    QString m_id;
    std::optional<qreal> m_customHeight;
    std::optional<qreal> m_customWidthOffset;
};

// A separator 9 points high, inset 16 points at both ends when asked.
class FormSeparatorItem : public SeparatorListItem
{
public:
    // There is no viewType() of its own here: the item is a separator with set values, so
    // SeparatorListItemViewController draws it, and the cast to SeparatorListItem succeeds.
    FormSeparatorItem(QString id, bool isInset);
    static std::shared_ptr<FormSeparatorItem> withIndex(int index, bool isInset);
};

class SpacerListItem : public ListItem
{
public:
    SpacerListItem(QString id, qreal height);
    // "spacer_<index>"
    static std::shared_ptr<SpacerListItem> withIndex(int index, qreal height);
    QString id() const override { return m_id; }
    ListItemViewType viewType() const override;
    // Writing to it moves nothing by itself; a shown row is measured again when
    // itemHeightChangedNotification is posted with the item as sender.
    qreal height = 0;

private:
    QString m_id;
};

class SeparatorListItemViewController : public TypedListItemViewController<SeparatorListItem>
{
    Q_OBJECT

public:
    using TypedListItemViewController::TypedListItemViewController;
    ListItemViewHeight height(qreal width, const QVariant &context) override;

protected:
    void loadView() override;
    void update(const SeparatorListItem &item) override;

};

// Adds nothing but the height: the row stays an empty view and the inherited update() does
// nothing.
class SpacerListItemViewController : public TypedListItemViewController<SpacerListItem>
{
    Q_OBJECT

public:
    using TypedListItemViewController::TypedListItemViewController;
    // Spacers share one reuse identifier whatever their height, and the list caches constant
    // answers under that identifier. Heights that differ between spacers thus need another kind of
    // answer, whereas separators put the difference into the identifier.
    ListItemViewHeight height(qreal width, const QVariant &context) override;
};

} // namespace murvane
