// Menu rows, headers and sections on the toolkit's list.
#include "MurvaneUI/Menus/MenuListItem.h"

#include "MurvaneUI/Controls/KeyCombinationCell.h"
#include "MurvaneUI/Images/ImageDisplay.h"
#include "MurvaneUI/TextSize.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneUI/Views/MurvaneView.h"

#include <QPainter>

namespace murvane {

namespace menulist_detail {

// Shows menu items as hand-painted rows in the toolkit's list, with headers and sections around
// them. A MenuListItem translates its menu item into list options; the controller's update()
// copies these into the fields of a MenuRowView and starts the icon load, and the row paints from
// those fields alone. A loaded icon comes back through MenuRowIconDisplay, which checks that the
// row is still bound to the item that asked. Rows are reused, so each update() must overwrite or
// clear what the previous item left.
const TextSized<int> menuRowIconSize(12, 16, 18);
// From the row's edge to its content: the padding plus the icon-inset adjustment of an icon four
// points smaller than the standard row's.
constexpr qreal menuRowLeading = 18;
constexpr qreal menuRowIconSpacing = 10;

QColor menuRowColor(const ThemeColorName &name)
{
    return Theme::current().color(name).wrappedColor();
}

// The icon in the row's colour: every pixel keeps its coverage and takes the tint.
QImage tintedMenuIcon(const QImage &image, const QColor &tint)
{
    // Works on a copy: QImage shares its data until painted on, so the loaded icon keeps its own
    // colours. SourceIn multiplies the tint by the alpha already there, so a pixel at alpha 128
    // becomes an opaque tint at alpha 128, whatever its colour was.
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), tint);
    return result;
}

// A passive view: setting a field repaints nothing, so whoever changes one calls update()
// afterwards.
class MenuRowView : public MurvaneView
{
public:
    using MurvaneView::MurvaneView;

    QString title;
    ThemeColorName titleColor = ThemeColorName::text;
    ThemeColorName iconTint = ThemeColorName::text;
    Qt::TextElideMode elide = Qt::ElideRight;
    Qt::AspectRatioMode scaling = Qt::KeepAspectRatio;
    QString accessory;
    QStringList keyCaps;
    qreal alpha = 1.0;
    bool selected = false;
    bool hasIcon = false;
    std::optional<QImage> icon;
    // Loads of the bound item's icon end with it, so a late image never reaches a reused row.
    QPointer<QObject> iconGeneration;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        MurvaneView::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Set after the base class has painted, so a disabled row fades its texts, caps and icon
        // but not what the base draws beneath them.
        painter.setOpacity(alpha);
        const QRectF bounds = rect();
        const qreal centerY = bounds.height() / 2;
        // Texts on the selection take its text colour (light on the selection's blue).
        const std::optional<QColor> onSelection =
                selected ? std::optional<QColor>(palette().color(QPalette::HighlightedText)) : std::nullopt;
        // The right edge still free. The accessory or the key caps move it left, and the title
        // gets what remains between it and the left edge.
        qreal right = bounds.width() - MenuListItemViewController::horizontalPadding();
        // The title in the larger list font, an accessory's text in the regular one; key caps stand 2
        // apart, after 8 of the row's spacing.
        const QFont body = Theme::currentFont(ThemeFontStyleName::title2Regular, true);
        // A text accessory wins over key caps; only one of the two is painted.
        if (!accessory.isEmpty()) {
            const QFont accessoryFont = Theme::currentFont(ThemeFontStyleName::regularText, true);
            painter.setFont(accessoryFont);
            const qreal width = QFontMetricsF(accessoryFont).horizontalAdvance(accessory);
            painter.setPen(onSelection.value_or(menuRowColor(ThemeColorName::secondaryText)));
            // The extra point keeps a rounded text width from clipping the last character.
            painter.drawText(QRectF(right - width, 0, width + 1, bounds.height()), Qt::AlignVCenter | Qt::AlignLeft, accessory);
            right -= width + MenuListItemViewController::itemSpacing();
        } else if (!keyCaps.isEmpty()) {
            const QColor foreground = onSelection.value_or(menuRowColor(ThemeColorName::secondaryText));
            // The caps' plate is the token colour: this theme's list selection is the strong blue.
            const QColor background = menuRowColor(ThemeColorName::tokenBackground);
            // Goes from the last cap to the first because only the right edge is known. With two
            // caps 20 wide and the edge at 280, the last takes 260 to 280 and the first 238 to
            // 258, with the gap of 2 between them and none before the first.
            for (qsizetype i = keyCaps.size() - 1; i >= 0; --i) {
                // Measured in the same font style that paintCap() gets below; a different one
                // would make caps overlap or drift apart.
                const QSizeF size = KeyCombinationCell::capSize(keyCaps[i], ThemeFontStyleName::title2Regular);
                KeyCombinationCell::paintCap(painter,
                                             QRectF(QPointF(right - size.width(), centerY - size.height() / 2), size),
                                             keyCaps[i], foreground, background, ThemeFontStyleName::title2Regular);
                right -= size.width() + (i > 0 ? 2 : 0);
            }
            right -= MenuListItemViewController::itemSpacing();
        }
        painter.setFont(body);
        qreal left = menuRowLeading;
        // An icon still loading, or one that failed, keeps its column, so the title does not jump
        // when the image arrives. With a 16-point icon the title starts at 18 + 16 + 10 = 44,
        // without an icon at 18.
        if (hasIcon) {
            const qreal size = menuRowIconSize.value(TextSizeSetting::current());
            if (icon && !icon->isNull()) {
                const QImage shown = tintedMenuIcon(*icon, menuRowColor(iconTint));
                // Fits the image into the square, then centres it. A 32 by 16 image in a 16-point
                // square becomes 16 by 8, starting 4 above the centre line; with
                // KeepAspectRatioByExpanding it stays 32 by 16 and reaches 8 points past the
                // square on each side.
                const QSizeF fitted = QSizeF(shown.size()).scaled(QSizeF(size, size), scaling);
                const QRectF target(left + (size - fitted.width()) / 2, centerY - fitted.height() / 2, fitted.width(),
                                    fitted.height());
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(target, shown);
            }
            left += size + menuRowIconSpacing;
        }
        painter.setPen(onSelection.value_or(menuRowColor(titleColor)));
        // A wide accessory in a narrow row can push the right edge past the left one; the room is
        // then 0 and not negative. With the edges at 44 and 280 the title is elided to 236.
        const qreal room = std::max<qreal>(0, right - left);
        painter.drawText(QRectF(left, 0, room + 1, bounds.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetricsF(body).elidedText(title, elide, room));
    }
};

// Hands a loaded icon to the row that asked for it, while that binding lasts.
class MenuRowIconDisplay : public MurvaneImageResourceDisplaying
{
public:
    MenuRowIconDisplay(MenuRowView *row, QObject *generation, int size)
        : m_row(row), m_generation(generation), m_size(size)
    {
    }
    // The binding's own object and not the row: the row outlives many bindings, while this object
    // is deleted at the next update().
    QObject *displayObject() const override { return m_generation; }
    std::optional<QImage> displayedImage() const override { return m_row ? m_row->icon : std::nullopt; }
    // Twice the size in points, so a 16-point icon is asked for at 32 by 32 and still has a pixel
    // for each device pixel at a display scale of 2.
    std::optional<QSizeF> imageSizeHint() const override { return QSizeF(m_size * 2, m_size * 2); }
    std::optional<QImage> defaultPlaceholder() const override { return std::nullopt; }
    void displayImage(const std::optional<QImage> &image) override
    {
        // Both pointers turn null when their object is deleted, so an image for a destroyed row or
        // an earlier binding is dropped here.
        if (!m_row || !m_generation || m_row->iconGeneration != m_generation)
            return;
        m_row->icon = image;
        m_row->update();
    }

private:
    QPointer<MenuRowView> m_row;
    QPointer<QObject> m_generation;
    int m_size;
};

// Translates a menu item for the list. An accessory label hides the shortcuts, so an item with
// both shows no key caps. An icon without a tint of its own follows the title, which makes a
// destructive item's icon red as well.
DefaultListItem::Options menuRowOptions(const MenuItem &menuItem)
{
    const ThemeColorName titleColor = menuItem.actionType() == MenuItem::ActionType::destructive
            ? ThemeColorName::errorRedText
            : ThemeColorName::text;
    std::optional<DefaultListItem::Accessory> accessory;
    if (menuItem.accessoryLabel())
        accessory = DefaultListItem::Accessory::label(*menuItem.accessoryLabel(), ThemeColorName::secondaryText);
    else if (!menuItem.shortcuts().isEmpty())
        accessory = DefaultListItem::Accessory::shortcuts(menuItem.shortcuts(), true);
    return {.id = menuItem.id(),
            .title = menuItem.title(),
            .titleColorName = titleColor,
            .icon = menuItem.image(),
            .iconTintColorName = menuItem.imageTintColorName().value_or(titleColor),
            .accessory = accessory};
}

} // namespace menulist_detail

using namespace menulist_detail;

// MARK: rows

int MenuListItem::height(SizingStyle style)
{
    return style == SizingStyle::dropdown ? 38 : 56;
}

// The menu item must not be null. The base class is initialised before the members, so the item is
// read for its options before the pointer is moved into m_menuItem.
MenuListItem::MenuListItem(std::shared_ptr<MenuItem> menuItem, SizingStyle sizingStyle)
    : DefaultListItem(menuRowOptions(*menuItem)), m_menuItem(std::move(menuItem)), m_sizingStyle(sizingStyle)
{
    // The accessory is copied, changed and set again, since changing the copy alone would not
    // reach the item.
    if (accessory())
        if (auto shown = *accessory(); shown.kind == Accessory::Kind::label) {
            shown.iconSpacing = 12;
            setAccessory(shown);
        }
    setTruncationMode(TruncationMode::truncateTitleLabel);
    iconSizeStyle = TextSized<qreal>(12.0, 16.0, 18.0);
}

std::shared_ptr<MenuListItem> MenuListItem::create(std::shared_ptr<MenuItem> menuItem, SizingStyle sizingStyle)
{
    return std::make_shared<MenuListItem>(std::move(menuItem), sizingStyle);
}

ListItemViewType MenuListItem::viewType() const
{
    return ListItemViewType::of<MenuListItemViewController>();
}

MenuListItemViewController::~MenuListItemViewController() = default;

void MenuListItemViewController::loadView()
{
    m_row = new MenuRowView();
    setView(m_row);
}

void MenuListItemViewController::setSelected(bool selected)
{
    TypedListItemViewController::setSelected(selected);
    // Repaints only on a real change; the null check covers a call made before loadView() has
    // created the row.
    if (m_row && m_row->selected != selected) {
        m_row->selected = selected;
        m_row->update();
    }
}

void MenuListItemViewController::update(const MenuListItem &item)
{
    MenuRowView *row = m_row;
    // The elision, icon scaling and enabled state come from the menu item at this moment, so a
    // later change of them shows only after the next update().
    const MenuItem &menuItem = *item.menuItem();
    row->title = item.title();
    row->titleColor = item.titleColorName();
    row->iconTint = item.iconTintColorName();
    row->elide = menuItem.preferredTitleLineBreakMode();
    row->scaling = menuItem.imageScaling().value_or(Qt::KeepAspectRatio);
    // Both are cleared first: a reused row would otherwise keep the label or caps of its previous
    // item when the new one has none.
    row->accessory.clear();
    row->keyCaps.clear();
    if (const auto &accessory = item.accessory()) {
        if (accessory->kind == DefaultListItem::Accessory::Kind::label)
            row->accessory = accessory->text;
        else if (!accessory->combinations.isEmpty())
            row->keyCaps = accessory->combinations.first().displayComponents();
    }
    row->alpha = menuItem.isEnabled() ? 1.0 : 0.3;
    // Ends the previous binding before anything of the new one is set, so an image still on its
    // way finds its generation gone. Deleting a null pointer, as on the first update, does
    // nothing.
    delete row->iconGeneration;
    row->icon.reset();
    row->hasIcon = item.icon().has_value();
    if (item.icon()) {
        // Stored in the row before the load starts, because an image delivered at once is compared
        // with this field and would be refused otherwise. The row is its parent, so it is deleted
        // with the row at the latest.
        row->iconGeneration = new QObject(row);
        ImageDisplay::setImageResource(
                std::make_shared<MenuRowIconDisplay>(row, row->iconGeneration, menuRowIconSize.value(TextSizeSetting::current())),
                item.icon());
    }
    row->update();
}

ListItemViewHeight MenuListItemViewController::height(qreal, const QVariant &)
{
    // The height depends on the sizing style alone, not on the offered width or the text size: 38
    // for a dropdown, 56 otherwise, including when no item is bound yet.
    const auto &item = representedListItem();
    return ListItemViewHeight::constant(
            MenuListItem::height(item ? item->sizingStyle() : MenuListItem::SizingStyle::commandPalette));
}

// MARK: headers and sections

ListItemViewType MenuListHeaderItem::viewType() const
{
    return ListItemViewType::of<MenuListHeaderItemViewController>();
}

qreal MenuListHeaderItemViewController::minimumHeight()
{
    // Looked up on each call, so a changed text size counts from the next layout that asks.
    return TextSized<qreal>(28.0, 30.0, 32.0).value(TextSizeSetting::current());
}

qreal MenuListHeaderItemViewController::rowTopPadding() const
{
    return topPadding();
}

qreal MenuListHeaderItemViewController::rowMinimumHeight() const
{
    // Hands on the static value, so code asking the class and code asking an instance get the same
    // height.
    return minimumHeight();
}

std::shared_ptr<MenuListSection> MenuListSection::create(QString id, std::optional<HeaderInfo> headerInfo,
                                                         QList<ListItemPtr> items)
{
    // Made before the next statement moves the id away; the header and its section carry the same
    // id. Without header info the section gets a null header.
    ListItemPtr header = headerInfo ? makeHeaderItem(id, *headerInfo) : nullptr;
    return std::make_shared<MenuListSection>(std::move(id), std::move(header), std::move(items));
}

ListItemPtr MenuListSection::makeHeaderItem(const QString &id, const HeaderInfo &info)
{
    // New observables with today's texts: later changes of the given ones do not reach the menu.
    HeaderInfo plain = HeaderInfo::make(info.title.value(),
                                        info.subtitle ? std::optional<QString>(info.subtitle->value()) : std::nullopt);
    return std::make_shared<MenuListHeaderItem>(id, std::move(plain));
}

} // namespace murvane
