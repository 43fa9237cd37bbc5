// The list host of menus, dropdowns and screens: sections flattened into rows on the toolkit's
// scroll view, one row widget per visible row, row controllers recycled by reuse identifier, row
// heights cached, an empty state, a table header row, header and footer views, loading placeholders
// for pages, and selection by pointer, keys and code.
#pragma once

#include "MurvaneCore/AnyCancellable.h"
#include "MurvaneKit/ModifierKeys.h"
#include "MurvaneLog/MurvaneError.h"
#include "MurvaneUI/Components/List/ListModel.h"
#include "MurvaneUI/Controls/EmptyState.h"
#include "MurvaneUI/TextSize.h"
#include "MurvaneUI/Views/EdgeInsets.h"
#include "MurvaneUI/Views/ViewController.h"

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace murvane {

class ScrollView;
class EmptyStateView;

namespace list_detail {
class ListDocumentView;
class ListRowView;
} // namespace list_detail

class ListViewController : public ViewController
{
    Q_OBJECT

public:
    enum class SelectionMode { regular, highlightOnHover, selectOnHover };

    static const QString tableHeaderSectionId; // "listViewController_tableHeaderItem"
    static const QString assertNotification;   // "listViewControllerAssertNotification"

    struct TableRow
    {
        QString sectionId;
        bool isHeader = false;
        ListItemPtr item;
    };

    explicit ListViewController(QObject *parent = nullptr);
    ~ListViewController() override;

    ScrollView *scrollView();

    const EmptyState &emptyState() const { return m_emptyState; }
    void setEmptyState(EmptyState state);
    EmptyStateView *emptyStateView();

    QWidget *headerView() const { return m_headerView; }
    void setHeaderView(QWidget *view);
    QWidget *footerView() const { return m_footerView; }
    void setFooterView(QWidget *view);
    // Whether the header and footer views move with the rows (placed just above the first row and
    // just below the last one, inside the scrolled area) instead of staying fixed above and below it.
    void setHeaderAndFooterScroll(bool scrolls);

    qreal minimumHeightForEmptyStateView() const { return m_minimumHeightForEmptyStateView; }
    void setMinimumHeightForEmptyStateView(qreal height) { m_minimumHeightForEmptyStateView = height; }

    const std::vector<TableRow> &rows() const { return m_rows; }

    // Receives the duplicate-id report; without one the report goes to the log and, in internal
    // and debug builds, is posted as assertNotification with the error as sender.
    using LogHandler = std::function<void(const CommonError &)>;
    void setLogHandler(LogHandler handler) { m_logHandler = std::move(handler); }

    const QList<ListSectionPtr> &sections() const { return m_sections; }
    void setSections(QList<ListSectionPtr> sections);
    void updateSections(QList<ListSectionPtr> sections, bool keepingSelectedItem, bool scrollToSelection,
                        bool preferSelectionPosition);

    void setPaginationStatusProvider(std::weak_ptr<ListPaginationStatusProvider> provider)
    {
        m_paginationStatusProvider = std::move(provider);
    }
    const ListSectionPtr &paginationPlaceholdersSection() const { return m_paginationPlaceholdersSection; }

    const ListItemPtr &tableHeaderItem() const { return m_tableHeaderItem; }
    void setTableHeaderItem(ListItemPtr item);

    SelectionMode selectionMode() const { return m_selectionMode; }
    void setSelectionMode(SelectionMode mode);

    // The target and action: run when a row is activated.
    void setAction(std::function<void(ListViewController &)> action) { m_action = std::move(action); }

    std::optional<ThemeColorName> backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<ThemeColorName> color);

    bool showsEmptySections() const { return m_showsEmptySections; }
    void setShowsEmptySections(bool shows) { m_showsEmptySections = shows; }
    bool allowsEmptySelection() const { return m_allowsEmptySelection; }
    void setAllowsEmptySelection(bool allows) { m_allowsEmptySelection = allows; }
    bool displaysCommandNumberShortcuts() const { return m_displaysCommandNumberShortcuts; }
    void setDisplaysCommandNumberShortcuts(bool displays);
    bool compensateInsetHeightInFirstSectionHeader() const { return m_compensateInsetHeightInFirstSectionHeader; }
    void setCompensateInsetHeightInFirstSectionHeader(bool compensate) { m_compensateInsetHeightInFirstSectionHeader = compensate; }

    bool isEmpty() const { return m_rows.empty(); }
    EdgeInsets contentInsets();
    void setContentInsets(const EdgeInsets &insets);

    // The live controller of an item's id.
    ListItemViewController *itemView(const ListItem &item) const;
    bool scrollToItem(const ListItem &item, bool centered, bool animated);
    void scrollToTop(bool animated);
    void scrollToBottom(bool animated);
    void scrollPageUp(bool animated, bool half);
    void scrollPageDown(bool animated, bool half);
    qreal preferredContentHeight(qreal maxHeight);
    bool isSafeToAccessRow(int index, bool reportIfUnsafe) const;
    void reportDuplicatedIdsIfNeeded();

    // What a row dragged out of the list may do: `forLocal` for drop targets in this application,
    // otherwise for other applications. By default every action locally and none outside.
    void setDraggingSourceOperationMask(Qt::DropActions mask, bool forLocal);
    // The picture a drag of the row carries: the row's cell as shown, without the selection.
    QPixmap dragImage(int row) const;

    // Selection.
    int selectedRow() const { return m_selectedRow; }
    ListItemPtr selectedItem() const;
    std::optional<QString> selectedItemId() const;
    std::optional<int> selectedSelectableIndex() const;
    ListItemPtr firstSelectableItem() const;
    bool isFirstSelectableItemSelected() const;
    bool isLastSelectableItemSelected() const;
    bool selectPreviousItem(ModifierKeys modifiers);
    bool selectNextItem(ModifierKeys modifiers);
    bool selectSelectableRowBefore(int index, bool scroll, bool revealHeader);
    bool selectSelectableRowAfter(int index, bool scroll);
    bool selectFirstItem(bool scroll);
    bool selectLastItem(bool scroll);
    bool selectPreviousSection();
    bool selectNextSection();
    bool selectItem(const QString &id, bool scroll);
    bool selectItemAtSelectableIndex(int index);
    bool performSelectedItemAction();

    // For hosts and tests: the row under a point of the controller's view (-1 for none), the row's
    // rectangle in the controller's view.
    int rowAt(QPointF pointInView) const;
    QRectF rectOfRow(int row) const;
    bool commandNumberShortcutIndicatorsVisible() const { return m_commandNumberShortcutIndicatorsVisible; }
    // Lays out the rows now (normally done on the next layout pass).
    void layoutRows();

Q_SIGNALS:
    void selectedItemIdChanged();

protected:
    void loadView() override;
    void viewDidAppear() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class list_detail::ListDocumentView;

    void rebuildRows();
    bool rowsMatchContent() const;
    void reloadData();
    qreal rowHeight(int row, TextSize textSize);
    qreal itemHeight(const ListItem &item);
    qreal itemHeight(const ListItem &item, TextSize textSize);
    void rememberConstantHeight(const ListItem &item, TextSize textSize, qreal height);
    QString heightCacheKey(const ListItem &item) const;
    ListItemViewController *viewControllerFor(const ListItemPtr &item);
    void recomputeGeometry();
    void releaseRowView(int row);
    void placeRowViews();
    void applyEmptyStateVisibility();
    void updateEmptyStateOffset();
    void selectRow(int row);
    void selectionDidChange();
    void bringRowIntoView(int row, bool withHeader);
    void hoverAt(QPointF globalPos);
    void checkHighlightAfterScroll();
    void handleClick(QPointF globalPos, bool doubleClick);
    bool startDragIfNeeded(QPointF globalPos);
    bool filterLocalDragEvent(QObject *watched, QEvent *event);
    void checkPagination(int row);
    void performAction();
    void restoreSelection(int previousRow, const std::optional<QString> &previousSectionId,
                          const std::optional<QString> &previousItemId, bool scroll, bool preferPosition);
    bool isRowSelectable(int row) const;
    void showCommandNumberIndicators(bool show);
    // Measures again after an item's height changed: the rows below move to their new places over
    // the toolkit's default duration (at once under reduced motion or while the list is not shown).
    void measureAllRowsAnimated();
    // Where the rows are drawn: their places, or on the way there while heights change.
    const std::vector<qreal> &shownRowTops() const;
    void attachAccessory(QWidget *accessory, bool isHeader);
    void placeScrollingAccessories();

    QPointer<ScrollView> m_scrollView;
    QPointer<list_detail::ListDocumentView> m_document;
    QPointer<EmptyStateView> m_emptyStateView;
    EmptyState m_emptyState = EmptyState::noResults();
    QPointer<QWidget> m_headerView;
    QPointer<QWidget> m_footerView;
    bool m_accessoriesScroll = false;
    bool m_placingAccessories = false;
    // The insets asked for; while the header and footer scroll, their heights are added to them.
    EdgeInsets m_baseContentInsets;
    qreal m_minimumHeightForEmptyStateView = 56;
    std::vector<TableRow> m_rows;
    std::vector<TableRow> m_previousRows; // during a rebuild; its storage is kept for the next one
    // Whether the rows last checked had no repeated id, and whether the rows now built are known to
    // have none (item ids do not change while items are shown).
    bool m_previousRowsUnique = false;
    bool m_rowsKnownUnique = false;
    // A reload of the very same rows (set while it runs), and whether the row places came only
    // from constant heights at that text size.
    bool m_rowsUnchanged = false;
    bool m_rowTopsAllConstant = false;
    bool m_measuredOnlyConstantHeights = true;
    TextSize m_rowTopsTextSize = TextSize::medium;
    std::vector<qreal> m_rowTops; // one more than the rows: the last is the content height
    // While rows move to new heights: where they are drawn on the way to m_rowTops. Empty at rest.
    std::vector<qreal> m_movingRowTops;
    LogHandler m_logHandler;
    QList<ListSectionPtr> m_sections;
    std::weak_ptr<ListPaginationStatusProvider> m_paginationStatusProvider;
    ListSectionPtr m_paginationPlaceholdersSection;
    ListItemPtr m_tableHeaderItem;
    SelectionMode m_selectionMode = SelectionMode::selectOnHover;
    std::function<void(ListViewController &)> m_action;
    std::optional<ThemeColorName> m_backgroundColor;
    bool m_showsEmptySections = false;
    bool m_allowsEmptySelection = false;
    bool m_displaysCommandNumberShortcuts = false;
    bool m_compensateInsetHeightInFirstSectionHeader = false;
    QHash<QString, ListItemViewController *> m_itemViews;
    QHash<QString, QList<ListItemViewController *>> m_unusedViewControllers;
    QHash<QString, qreal> m_constantHeights;
    QHash<QString, QVariant> m_contextHeights;
    struct ItemConstantHeight
    {
        std::weak_ptr<const ListItem> item;
        TextSize textSize = TextSize::medium;
        qreal height = 0;
    };
    QHash<const ListItem *, ItemConstantHeight> m_itemConstantHeights;
    std::vector<std::pair<size_t, size_t>> m_idHashBuffer;
    std::vector<QString> m_idBuffer;
    QHash<int, list_detail::ListRowView *> m_shownRows;
    QList<list_detail::ListRowView *> m_idleRowViews;
    // The row a scroll to an item is bringing into view, and where that scroll ends: rows placed by
    // estimates are measured as the scroll passes them, which moves the row, so the scroll is
    // corrected once it ends (see landScrollToItem).
    struct ScrollTarget
    {
        QString id;
        int row = -1;
        bool centered = false;
        QPointF origin;
    };
    std::optional<ScrollTarget> m_scrollTarget;
    bool m_landingQueued = false;
    void landScrollToItem();
    std::optional<QPointF> m_shouldIgnoreMouseOverEventAtLocation;
    std::optional<int> m_scrollToRowOnDidAppear;
    QHash<QString, AnyCancellable> m_rowHeightChangeNotificationTokens;
    std::optional<QString> m_lastSelectedItemId;
    std::optional<QString> m_announcedSelectedItemId;
    int m_selectedRow = -1;
    int m_hoveredRow = -1;
    bool m_commandNumberShortcutIndicatorsVisible = false;
    quint64 m_commandNumberShortcutIndicatorTimer = 0;
    bool m_keyFilterInstalled = false;
    bool m_placing = false;
    int m_remeasureDepth = 0;
    std::optional<std::tuple<int, quint64, QPointF>> m_lastClick;
    Qt::DropActions m_localDragMask = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    Qt::DropActions m_externalDragMask = Qt::IgnoreAction;
    // The left press a drag may start from (row and position in the document) and the running drag.
    std::optional<std::pair<int, QPoint>> m_dragPress;
    bool m_dragging = false;
    QSet<AnyCancellable> m_subscriptions;
};

} // namespace murvane
