/*
 * Supplies what the library lists share: their texts, title rows, page switching, card colours,
 * small painted controls, empty state and navigation tracking. A list chooses a page and
 * showListPage() refreshes that page before bringing it to the front, fading the empty state in or
 * out. Texts go through listText(), which tries the localization first and falls back to English.
 * Colours are resolved from the palette when something is painted, while icons and labels that
 * hold a finished colour are redone when PaletteStore reports a new version.
 */
#include "Murvane/LibraryViews/LibraryListParts.h"

#include "Murvane/LibraryViews/LibraryCardColumn.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/Tiles/NotesViewModeCycleButton.h"
#include "Murvane/Tiles/TileGrid.h"
#include "Murvane/Tiles/TilesTexts.h"
#include "Murvane/UIKit/NavigationChrome.h"
#include "Murvane/UIKit/Symbols.h"
#include "MurvaneUI/Views/Motion.h"

#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Theme.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace murvane::LibraryViews {

namespace library_list_parts {

// The English fallback, built once on first use and shared by reference afterwards. Entries with
// %1 or %2 are templates and need the listText() overload that takes arguments.
const QHash<QString, QString> &englishTexts()
{
    static const QHash<QString, QString> table{
            {QStringLiteral("folders.title"), QStringLiteral("Folders")},
            {QStringLiteral("app.sidebar.tab.templates"), QStringLiteral("Templates")},
            {QStringLiteral("folders.edit_title"), QStringLiteral("Edit Folder")},
            {QStringLiteral("app.field.owner"), QStringLiteral("Owner")},
            {QStringLiteral("app.owner.personal"), QStringLiteral("Personal")},
            {QStringLiteral("folders.save_changes"), QStringLiteral("Save Changes")},
            {QStringLiteral("folders.browse_emoji"), QStringLiteral("Type or paste an emoji")},
            {QStringLiteral("folders.empty.title"), QStringLiteral("No folders yet")},
            {QStringLiteral("folders.empty.subtitle"),
             QStringLiteral("Create a folder to keep related recordings together.")},
            {QStringLiteral("folders.bulk.delete_selected"), QStringLiteral("Delete Selected Folders")},
            {QStringLiteral("folders.bulk.delete_selected.permanently"),
             QStringLiteral("%1 folders will be deleted permanently. Their recordings are kept.")},
            {QStringLiteral("folders.bulk.deleted_toast"), QStringLiteral("Deleted %1 of %2 folders")},
            {QStringLiteral("folders.bulk.selected"), QStringLiteral("%1 selected")},
            {QStringLiteral("folders.sort.oldest_first"), QStringLiteral("Oldest First")},
            {QStringLiteral("folders.sort.name"), QStringLiteral("Name")},
            {QStringLiteral("folders.sort.newest_first"), QStringLiteral("Newest First")},
            {QStringLiteral("recording.bulk.select"), QStringLiteral("Select")},
            {QStringLiteral("recording.bulk.select_all"), QStringLiteral("Select All")},
            {QStringLiteral("app.action.share_with_team"), QStringLiteral("Share with Team")},
            {QStringLiteral("app.action.delete"), QStringLiteral("Delete")},
            {QStringLiteral("app.action.edit"), QStringLiteral("Edit")},
            {QStringLiteral("app.action.cancel"), QStringLiteral("Cancel")},
            {QStringLiteral("app.action.copied"), QStringLiteral("Copied")},
            {QStringLiteral("recording.export.copy_link"), QStringLiteral("Copy Link")},
            {QStringLiteral("template.detail.draft"), QStringLiteral("DRAFT")},
            {QStringLiteral("template.no_description"), QStringLiteral("No description")},
            {QStringLiteral("templates.search_placeholder"), QStringLiteral("Search templates")},
            {QStringLiteral("templates.filter.one_on_one"), QStringLiteral("1:1")},
            {QStringLiteral("templates.filter.sprint"), QStringLiteral("Sprint")},
            {QStringLiteral("templates.filter.sales"), QStringLiteral("Sales")},
            {QStringLiteral("templates.filter.board"), QStringLiteral("Board")},
            {QStringLiteral("templates.list.empty.title"), QStringLiteral("No templates")},
            {QStringLiteral("templates.list.empty.subtitle"),
             QStringLiteral("Create a template to shape how your meeting notes are written.")},
            {QStringLiteral("template.kind.short.default"), QStringLiteral("General")},
            {QStringLiteral("template.kind.short.one_on_one"), QStringLiteral("1:1")},
            {QStringLiteral("template.kind.short.weekly"), QStringLiteral("Weekly")},
            {QStringLiteral("template.kind.short.brainstorm"), QStringLiteral("Brainstorm")},
            {QStringLiteral("template.kind.short.kickoff"), QStringLiteral("Kickoff")},
            {QStringLiteral("template.kind.short.sync"), QStringLiteral("Sync")},
            {QStringLiteral("template.kind.short.sprint"), QStringLiteral("Sprint")},
            {QStringLiteral("template.kind.short.standup"), QStringLiteral("Standup")},
            {QStringLiteral("template.kind.short.retro"), QStringLiteral("Retro")},
            {QStringLiteral("template.kind.short.account"), QStringLiteral("Account")},
            {QStringLiteral("template.kind.short.discovery"), QStringLiteral("Discovery")},
            {QStringLiteral("template.kind.short.customer"), QStringLiteral("Customer")},
            {QStringLiteral("template.kind.short.pipeline"), QStringLiteral("Pipeline")},
            {QStringLiteral("template.kind.short.advisory"), QStringLiteral("Advisory")},
            {QStringLiteral("template.kind.short.board"), QStringLiteral("Board")},
            {QStringLiteral("template.kind.short.investor"), QStringLiteral("Investor")},
            {QStringLiteral("template.kind.short.pitch"), QStringLiteral("Pitch")},
            {QStringLiteral("template.kind.short.demo"), QStringLiteral("Demo")},
            {QStringLiteral("template.kind.short.support"), QStringLiteral("Support")},
            {QStringLiteral("template.kind.short.interview"), QStringLiteral("Interview")},
            {QStringLiteral("template.kind.short.onboarding"), QStringLiteral("Onboarding")},
            {QStringLiteral("recap.title"), QStringLiteral("Recaps")},
            {QStringLiteral("recap.filter.weekly"), QStringLiteral("Weekly")},
            {QStringLiteral("recap.filter.monthly"), QStringLiteral("Monthly")},
            {QStringLiteral("recap.empty.title"), QStringLiteral("No recaps yet")},
            {QStringLiteral("recap.empty.subtitle"),
             QStringLiteral("Weekly and monthly recaps of your meetings appear here.")},
            {QStringLiteral("recordings.filter.all"), QStringLiteral("All")},
    };
    return table;
}

} // namespace library_list_parts

bool appearanceIsDark()
{
    return Theme::effectiveAppearanceIsDark();
}

namespace library_list_parts {
bool isDark()
{
    return appearanceIsDark();
}
} // namespace library_list_parts

using library_list_parts::isDark;

// The symbol is drawn in the muted colour of the current appearance and stays that way, so a menu
// kept across a theme change needs new icons.
QIcon menuSymbol(const QString &symbol)
{
    return QIcon(QPixmap::fromImage(Symbols::image(symbol, 14, PaletteResolver::resolve(ColorToken::textMuted, isDark()))));
}

// Shows the menu without waiting for a choice and hands it over to itself: it is deleted once it
// closes. The menu must therefore come from the heap, and the caller must neither delete it nor
// use it after closing. Null is ignored.
void popUpMenu(QMenu *menu, QPoint globalPosition)
{
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition);
}

// Returns a layout without a parent, which the caller has to add to its own; the widgets in it
// already belong to the given parent.
QHBoxLayout *makeListTitleRow(const QString &title, Router *router, const QString &screen, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(makeListTitle(title, parent));
    row->addWidget(new Tiles::NotesViewModeCycleButton(
            router,
            [screen](NotesViewMode mode) {
                trackListNavigation(QStringLiteral("Switch View Mode"), QStringLiteral("3.5.0"), screen, std::nullopt,
                                    QStringLiteral("select"), screen + QLatin1Char('.') + rawValue(mode));
            },
            parent));
    // The stretch takes the spare width, which keeps the title and the button together at the
    // leading edge.
    row->addStretch(1);
    return row;
}

// Adapts the grid's callbacks to plain list indexes. The group number is dropped, which works
// because setTileGridItems() puts all cards in one group, so the index within the group is the
// index in the list. The three functions are called without a check, so each must be set.
Tiles::TileGrid *makeCardTileGrid(std::function<void(QPainter *, const QRectF &, int, bool)> paint,
                                  std::function<void(int)> onClick, std::function<void(int, QPoint)> onMenu, QWidget *parent)
{
    return new Tiles::TileGrid({.paintTile = [paint](QPainter *p, const QRectF &rect, int, int index,
                                                     const Tiles::TileGrid::TileState &state) { paint(p, rect, index, state.hovered); },
                                .onTileClicked =
                                        [onClick](int, int index, QPoint, Qt::MouseButton button) {
                                            // Other buttons are ignored here; the menu has its own
                                            // callback.
                                            if (button == Qt::LeftButton)
                                                onClick(index);
                                        },
                                .onTileContextMenu = [onMenu](int, int index, QPoint at) { onMenu(index, at); }},
                               parent);
}

// Hands the ids over as a single group, as makeCardTileGrid() expects.
void setTileGridItems(Tiles::TileGrid *grid, const QStringList &ids, double tileHeight)
{
    grid->setInputs({.groups = {{QString(), ids}}, .cardHeight = tileHeight});
    // Asked for even when the ids are the same, since a card's name or selection can change
    // without changing the list of ids.
    grid->viewport()->update();
}

// Fills the chosen page before it is shown, so it does not appear with old content. The page that
// stays hidden is not refreshed; it catches up when it is chosen. The ids and tileHeight matter to
// the tiles alone, as the card column asks its owner for count and heights.
void showListPage(ListPage page, const ListPages &pages, const QStringList &ids, double tileHeight)
{
    switch (page) {
    case ListPage::empty: showEmptyPage(pages.stack, pages.empty); break;
    case ListPage::tiles:
        setTileGridItems(pages.tiles, ids, tileHeight);
        showPageAfterEmpty(pages.stack, pages.empty, pages.tiles);
        break;
    case ListPage::list:
        pages.list->reload();
        showPageAfterEmpty(pages.stack, pages.empty, pages.list);
        break;
    }
}

void showEmptyPage(QStackedWidget *stack, QWidget *empty)
{
    // Lists may refresh while already empty, and without this return each refresh would start the
    // fade again.
    if (stack->currentWidget() == empty)
        return;
    stack->setCurrentWidget(empty);
    fadeInEmptyState(empty);
}

// The first call sets the opacity to 0 at once, the second brings it up to 1 over the fade time.
// Without the first, a state that is already opaque would have nothing to fade.
void fadeInEmptyState(QWidget *empty)
{
    Motion::fade(empty, 0, 0);
    Motion::fade(empty, 1, emptyStateFadeSeconds);
}

// The fade runs on a picture placed in the parent, so the real widget can be hidden at once while
// its image is still leaving.
QWidget *fadeOutEmptyState(QWidget *empty)
{
    return Motion::fadeOutPicture(empty, empty->parentWidget(), QStringLiteral("emptyStateLeaving"), emptyStateFadeSeconds);
}

// Does nothing when the page is already current. A change between list and tiles is immediate;
// only leaving the empty state fades.
void showPageAfterEmpty(QStackedWidget *stack, QWidget *empty, QWidget *page)
{
    if (stack->currentWidget() == page)
        return;
    // Taken before the switch, while the empty state is still the visible page.
    QWidget *leaving = stack->currentWidget() == empty ? fadeOutEmptyState(empty) : nullptr;
    stack->setCurrentWidget(page);
    // Raised after the switch, or the new page would cover the fading picture.
    if (leaving)
        leaving->raise();
}

// Selection wins over hover, so a selected card keeps its tint under the pointer. A plain card
// gets a faint white, int(0.03 * 255) = 7 of 255 in alpha, in both light and dark appearance.
QColor selectableCardFill(bool selected, bool hovered, bool dark)
{
    const auto colour = [dark](ColorToken token, double opacity) {
        return withOpacity(PaletteResolver::resolve(token, dark), opacity);
    };
    if (selected)
        return colour(ColorToken::accent, 0.12);
    return hovered ? colour(ColorToken::surfaceHover, 0.6) : QColor(255, 255, 255, int(0.03 * 255));
}

// Takes the fill from selectableCardFill() and pairs it with an outline: accent at 0.3 when
// selected, otherwise the subtle border, which hovering leaves unchanged.
void paintSelectableCardFrame(QPainter &painter, const QRectF &rect, bool selected, bool hovered, bool dark, bool dashed)
{
    const auto colour = [dark](ColorToken token, double opacity) { return withOpacity(PaletteResolver::resolve(token, dark), opacity); };
    const QColor fill = selectableCardFill(selected, hovered, dark);
    paintCardFrame(painter, rect, fill, selected ? colour(ColorToken::accent, 0.3) : colour(ColorToken::borderSubtle, 1), 12,
                   dashed);
}

// Tries three sources in order: the localization, the English table here, then the tiles' texts.
// Getting the key back counts as untranslated, so folders.title without a translation becomes
// "Folders". A translation spelled exactly like its key would be passed over too.
QString listText(const QString &key)
{
    const QString text = localized(key);
    if (text != key)
        return text;
    const auto it = library_list_parts::englishTexts().constFind(key);
    if (it != library_list_parts::englishTexts().cend())
        return *it;
    return Tiles::text(key);
}

// The text is looked up before the arguments go in, so the key must be the bare one:
// folders.bulk.selected with "3" gives "3 selected" in English.
QString listText(const QString &key, const QStringList &arguments)
{
    return fillArguments(listText(key), arguments);
}

// ---- Symbol button ------------------------------------------------------------------------------

SymbolButton::SymbolButton(QString symbol, int pointSize, ColorToken token, QWidget *parent)
    : QToolButton(parent)
    , m_symbol(std::move(symbol))
    , m_size(pointSize)
    , m_token(token)
{
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    // Focus comes by Tab and not by click, so pressing the button leaves the keyboard in the field
    // being typed in.
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(24, 24);
    // The token is resolved while painting, so a repaint is enough to pick up a new palette.
    connect(&PaletteStore::shared(), &PaletteStore::versionChanged, this, qOverload<>(&QWidget::update));
}

void SymbolButton::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

// A tint replaces the token's colour and does not follow the palette; nullopt goes back to the
// token.
void SymbolButton::setTint(std::optional<QColor> tint)
{
    m_tint = tint;
    update();
}

void SymbolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = m_tint.value_or(PaletteResolver::resolve(m_token, isDark()));
    if (!isEnabled())
        colour = withOpacity(colour, 0.4);
    // The symbol's box is two larger than its point size and centred: size 14 gives a 16 box with
    // 4 left on each side of the 24 button.
    const double side = m_size + 2;
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    Symbols::draw(painter, m_symbol, box, colour);
}

// ---- Filter chip --------------------------------------------------------------------------------

FilterChip::FilterChip(const QString &text, bool mediumWhenPlain, QWidget *parent)
    : QAbstractButton(parent)
    , m_mediumWhenPlain(mediumWhenPlain)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text);
}

// Changes the look alone; no signal is sent, so the owner sets the chips to match its own filter.
void FilterChip::setSelectedChip(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QSize FilterChip::sizeHint() const
{
    // Measured in the semibold weight of the selected chip even when plain, so selecting a chip
    // does not change its width and push its neighbours. A text 50 wide gives 50 + 20 + 2 = 72.
    const QFontMetrics metrics(appFont(11, QFont::DemiBold));
    return {metrics.horizontalAdvance(text()) + 20 + 2, metrics.height() + 8};
}

void FilterChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark();
    const QRectF box = QRectF(rect());
    painter.setPen(Qt::NoPen);
    // The 0.12 here must match the one mixed into the page colour below, since the text colour is
    // worked out against that mixture.
    painter.setBrush(m_selected ? withOpacity(PaletteResolver::resolve(ColorToken::accent, dark), 0.12)
                                : PaletteResolver::resolve(ColorToken::surfaceSecondary, dark));
    // A radius of half the height rounds the ends fully into a capsule.
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setFont(appFont(11, m_selected ? QFont::DemiBold : (m_mediumWhenPlain ? QFont::Medium : QFont::Normal)));
    // The selected chip's accent lightened as far as it reads over its tint on the dark page.
    painter.setPen(m_selected ? PaletteResolver::accentTextOver(
                           Motion::mixed(PaletteResolver::resolve(ColorToken::bg, dark),
                                         PaletteResolver::resolve(ColorToken::accent, dark), 0.12),
                           dark)
                              : PaletteResolver::resolve(ColorToken::textMuted, dark));
    painter.drawText(box, Qt::AlignCenter, text());
}

// ---- Search box ---------------------------------------------------------------------------------

SearchBox::SearchBox(const QString &placeholder, bool filled, QWidget *parent)
    : QFrame(parent)
    , m_field(new QLineEdit(this))
    , m_filled(filled)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(6);
    auto *glass = new QLabel(this);
    glass->setFixedSize(14, 14);
    // Run once now and again for each palette version, because the label holds a finished pixmap.
    // The label is the connection's context, so the call ends with it.
    const auto paintGlass = [glass] {
        glass->setPixmap(QPixmap::fromImage(
                Symbols::image(QStringLiteral("magnifyingglass"), 14, PaletteResolver::resolve(ColorToken::textTertiary, isDark()))));
    };
    paintGlass();
    connect(&PaletteStore::shared(), &PaletteStore::versionChanged, glass, paintGlass);
    row->addWidget(glass);
    m_field->setFrame(false);
    m_field->setPlaceholderText(placeholder);
    m_field->setFont(appFont(13, QFont::Normal));
    // The field draws no background or border of its own, which leaves the box painted in
    // paintEvent() visible behind it.
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    row->addWidget(m_field, 1);
}

// Brings the field in line with the owner's search text. Equal text returns early, since setting
// it again would move the cursor to the end while the user types.
void SearchBox::showText(const QString &text)
{
    if (m_field->text() == text)
        return;
    // Blocks the field's change signal, so text set from the owner does not come back to it as if
    // typed.
    const QSignalBlocker blocker(m_field);
    m_field->setText(text);
}

void SearchBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark();
    // Inset by half a pixel so the one-pixel border of the unfilled style lands on whole pixels;
    // the filled style uses the same box without a border.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_filled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(PaletteResolver::resolve(ColorToken::surfaceSecondary, dark));
    } else {
        painter.setPen(QPen(PaletteResolver::resolve(ColorToken::borderSubtle, dark), 1));
        painter.setBrush(QColor(255, 255, 255, int(0.04 * 255)));
    }
    painter.drawRoundedRect(box, 8, 8);
}

// ---- Empty state --------------------------------------------------------------------------------

namespace library_list_parts {

// The empty state's action button: accent text on a light accent tint, as wide as its text plus 14
// on each side and 28 high, which makes its ends half circles of radius 14.
class CapsuleButton : public QAbstractButton
{
public:
    using QAbstractButton::QAbstractButton;
    QSize sizeHint() const override
    {
        return {QFontMetrics(appFont(12, QFont::Medium)).horizontalAdvance(text()) + 28, 28};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = PaletteResolver::resolve(ColorToken::accent, isDark());
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(accent, 0.12));
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.setFont(appFont(12, QFont::Medium));
        painter.setPen(accent);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace library_list_parts

// Stacks icon, title and subtitle in one column, to which addButton() may later append. Title and
// subtitle are plain text, so markup characters in them are shown as they are. The icon is a
// finished pixmap and is drawn again on a palette change.
EmptyState::EmptyState(const QString &symbol, const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent)
    , m_title(new QLabel(title, this))
{
    setObjectName(QStringLiteral("libraryEmptyState"));
    // As wide as the list, so that the subtitle wraps at its own width limit.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(12);
    auto *icon = new QLabel(this);
    icon->setAlignment(Qt::AlignCenter);
    const auto paintIcon = [icon, symbol] {
        icon->setPixmap(QPixmap::fromImage(Symbols::image(symbol, 32, PaletteResolver::resolve(ColorToken::textTertiary, isDark()))));
    };
    paintIcon();
    connect(&PaletteStore::shared(), &PaletteStore::versionChanged, icon, paintIcon);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(appFont(14, QFont::Medium));
    m_title->setAlignment(Qt::AlignCenter);
    setLabelColour(m_title, ColorToken::textMuted);
    column->addWidget(m_title, 0, Qt::AlignHCenter);
    auto *sub = new QLabel(subtitle, this);
    sub->setObjectName(QStringLiteral("emptySubtitle"));
    sub->setTextFormat(Qt::PlainText);
    sub->setWordWrap(true);
    sub->setAlignment(Qt::AlignCenter);
    sub->setFont(appFont(12, QFont::Normal));
    // Limits the line length in a wide window; longer subtitles wrap.
    sub->setMaximumWidth(320);
    setLabelColour(sub, ColorToken::textTertiary);
    // In a row of its own: placed with an alignment it was drawn at its preferred width, narrower
    // than the width its height was worked out for, and lost its last lines.
    column->addLayout(centredRow(sub, true));
}

// Appends a button below the texts and returns it for further setup; it belongs to this widget and
// must not be deleted by the caller. An empty action is allowed, and the click then does nothing.
// A second call adds another button, and m_button then points to the newer one.
QAbstractButton *EmptyState::addButton(const QString &text, std::function<void()> action)
{
    auto *button = new library_list_parts::CapsuleButton(this);
    button->setText(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(28);
    connect(button, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    // Relies on the constructor having installed a QVBoxLayout; giving the widget another kind of
    // layout would make this cast invalid.
    auto *column = static_cast<QVBoxLayout *>(layout());
    column->addSpacing(4);
    column->addWidget(button, 0, Qt::AlignHCenter);
    m_button = button;
    return button;
}

QLabel *makeListTitle(const QString &text, QWidget *parent)
{
    auto *title = new QLabel(text, parent);
    title->setTextFormat(Qt::PlainText);
    title->setFont(appFont(18, QFont::Medium));
    setLabelColour(title, ColorToken::text);
    return title;
}

// Colours the label now and again on palette and theme changes. Only the WindowText role is
// replaced, so the rest of the label's palette stays. Each call adds its own connections and
// leaves earlier ones in place, so one call per label is enough.
void setLabelColour(QLabel *label, ColorToken token)
{
    // The callback is also handed to onThemeChange(), so it checks that the label still exists
    // before touching it.
    QPointer<QLabel> guard(label);
    const auto apply = [guard, token] {
        if (!guard)
            return;
        QPalette palette = guard->palette();
        palette.setColor(QPalette::WindowText, PaletteResolver::resolve(token, isDark()));
        guard->setPalette(palette);
    };
    apply();
    QObject::connect(&PaletteStore::shared(), &PaletteStore::versionChanged, label, apply);
    onThemeChange(label, apply);
}

// Sends one app_navigation event, with the screen name filling both screen and placement. An
// absent tab or metadata leaves its key out instead of sending an empty value. The view mode
// button, for example, passes no tab, and its metadata is the screen, a dot and the mode's raw
// value.
void trackListNavigation(const QString &info, const QString &introducedIn, const QString &screen,
                         const std::optional<QString> &tab, const QString &action, const std::optional<QString> &metadata)
{
    QVariantMap properties{{QStringLiteral("meta.info"), info},
                           {QStringLiteral("meta.introduced_in"), introducedIn},
                           {QStringLiteral("screen"), screen},
                           {QStringLiteral("placement"), screen},
                           {QStringLiteral("action"), action}};
    if (tab)
        properties.insert(QStringLiteral("tab"), *tab);
    if (metadata)
        properties.insert(QStringLiteral("metadata"), *metadata);
    AnalyticsTracker::trackEvent(AnalyticsEvent(QStringLiteral("app_navigation"), properties));
}

} // namespace murvane::LibraryViews
