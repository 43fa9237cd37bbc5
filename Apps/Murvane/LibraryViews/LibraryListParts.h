// Pieces the folder, template and recap lists share: the plain symbol button, the capsule filter
// chip, the search box, the centred empty state, the list title, the texts of these lists and the
// navigation events they record. Colours follow the palette and the appearance in effect.
#pragma once

#include "MurvaneKit/ColorPalette.h"

#include <QAbstractButton>
#include <QFrame>
#include <QIcon>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QToolButton>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPainter;
class QStackedWidget;

namespace murvane {
class Router;
namespace Tiles {
class TileGrid;
}
} // namespace murvane

namespace murvane::LibraryViews {

// A key's text: the application's table first, then these lists' own English texts, then the key.
QString listText(const QString &key);
// The same with %1, %2, … filled in order.
QString listText(const QString &key, const QStringList &arguments);

// A symbol drawn in a palette colour, no bezel; redraws when the appearance or palette changes.
class SymbolButton : public QToolButton
{
    Q_OBJECT
public:
    SymbolButton(QString symbol, int pointSize, ColorToken token, QWidget *parent = nullptr);
    void setSymbol(const QString &symbol);
    const QString &symbol() const { return m_symbol; }
    // A colour of its own in place of the token (the red of the bulk delete).
    void setTint(std::optional<QColor> tint);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    int m_size;
    ColorToken m_token;
    std::optional<QColor> m_tint;
};

// The capsule chip of a filter bar: semibold accent on a light accent fill when selected.
class FilterChip : public QAbstractButton
{
    Q_OBJECT
public:
    FilterChip(const QString &text, bool semiboldWhenSelected, QWidget *parent = nullptr);
    void setSelectedChip(bool selected);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected = false;
    bool m_mediumWhenPlain;
};

// The magnifier and a plain field in a rounded box.
class SearchBox : public QFrame
{
    Q_OBJECT
public:
    // `filled`: the box is filled with the secondary surface (else a faint white with an outline).
    SearchBox(const QString &placeholder, bool filled, QWidget *parent = nullptr);
    QLineEdit *field() const { return m_field; }
    // Shows the text without reporting it as typed.
    void showText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLineEdit *m_field;
    bool m_filled;
};

// A symbol, a title and a subtitle in a centred column; optionally a capsule button under them. The
// list centres the column in its space with centeredEmptyState.
class EmptyState : public QWidget
{
    Q_OBJECT
public:
    EmptyState(const QString &symbol, const QString &title, const QString &subtitle, QWidget *parent = nullptr);
    // The capsule button; its click runs `action`.
    QAbstractButton *addButton(const QString &text, std::function<void()> action);

private:
    QLabel *m_title;
    QAbstractButton *m_button = nullptr;
};

// The 18-point medium title of a list.
QLabel *makeListTitle(const QString &text, QWidget *parent);
// Gives a label the palette colour of a token (and keeps it in step with the appearance).
void setLabelColour(QLabel *label, ColorToken token);

// Whether the appearance in effect is dark.
bool appearanceIsDark();
// A menu item's symbol.
QIcon menuSymbol(const QString &symbol);
// Shows a context menu that deletes itself when closed.
void popUpMenu(QMenu *menu, QPoint globalPosition);

// The title and the view-mode button of a list's first row; the button's change records "Switch
// View Mode" with "<screen>.<mode>". The caller adds the rest of the row.
QHBoxLayout *makeListTitleRow(const QString &title, Router *router, const QString &screen, QWidget *parent);

// The one-group tile grid of a list: tiles painted by `paint`, a left click and a context menu by index.
Tiles::TileGrid *makeCardTileGrid(std::function<void(QPainter *, const QRectF &, int index, bool hovered)> paint,
                                  std::function<void(int index)> onClick,
                                  std::function<void(int index, QPoint globalPosition)> onMenu, QWidget *parent);
// Shows the given ids as the grid's one group of tiles this high.
void setTileGridItems(Tiles::TileGrid *grid, const QStringList &ids, double tileHeight);

class LibraryCardColumn;
// How long a list's empty state takes to fade in.
inline constexpr double emptyStateFadeSeconds = 0.2;
// What a folder or template list shows: its empty state, its cards as tiles or as a column.
enum class ListPage { empty, tiles, list };
// The pages of such a list's stack.
struct ListPages
{
    QStackedWidget *stack = nullptr;
    QWidget *empty = nullptr;
    Tiles::TileGrid *tiles = nullptr;
    LibraryCardColumn *list = nullptr;
};
// Brings the page forward: the tiles show the ids this high, the column reloads first.
void showListPage(ListPage page, const ListPages &pages, const QStringList &ids, double tileHeight);
// Brings a list's empty state forward; one that was not showing fades in (ease-in-out, 0.2 s).
void showEmptyPage(QStackedWidget *stack, QWidget *empty);
// Fades a list's empty state in as it comes on screen.
void fadeInEmptyState(QWidget *empty);
// Leaves a picture of a list's empty state where it is in its parent, fading out (ease-in-out,
// 0.2 s) and taking no clicks, for it to go as what replaces it comes; none under reduced motion or
// off screen. Returns the picture, to be kept on top.
QWidget *fadeOutEmptyState(QWidget *empty);
// Brings `page` forward in a list's stack; when it takes the empty state's place, the empty state
// fades out over it (ease-in-out, 0.2 s) as a picture that takes no clicks.
void showPageAfterEmpty(QStackedWidget *stack, QWidget *empty, QWidget *page);

// The fill of a selectable card: the accent's tint when selected, else the faint white (hovered: the
// hover surface).
QColor selectableCardFill(bool selected, bool hovered, bool dark);
// The frame of a selectable card: accent fill and outline when selected, else the faint white
// (hovered: the hover surface) with the subtle border; `dashed` for a draft.
void paintSelectableCardFrame(QPainter &painter, const QRectF &rect, bool selected, bool hovered, bool dark,
                              bool dashed = false);

// An "app_navigation" event of a list: the action's name and version, screen and placement the
// list's name; `tab` and `metadata` only when given.
void trackListNavigation(const QString &info, const QString &introducedIn, const QString &screen,
                         const std::optional<QString> &tab, const QString &action,
                         const std::optional<QString> &metadata = std::nullopt);

} // namespace murvane::LibraryViews
