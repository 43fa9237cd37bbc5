// The list host: rows, recycled row controllers, cached heights, empty state, pages and selection.
#include "MurvaneUI/Components/List/ListViewController.h"

#include "MurvaneCore/AppFlavor.h"
#include "MurvaneCore/NotificationObservation.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneUI/Controls/InternalTableRowView.h"
#include "MurvaneUI/Extensions/CurrentEvent.h"
#include "MurvaneUI/TextSize.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneUI/Views/Motion.h"
#include "MurvaneUI/Views/MurvaneView.h"
#include "MurvaneUI/Views/ScrollView.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDrag>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace murvane {

namespace {
// Changes made "with the default animation" take this long.
constexpr double defaultAnimationDuration = 0.25;
} // namespace

// Marks the table header's row, which belongs to no ListSection. applyEmptyStateVisibility()
// recognises the row by this id, and moving by section groups neighbouring rows by section id, so
// a content section must not use the same one.
const QString ListViewController::tableHeaderSectionId = QStringLiteral("listViewController_tableHeaderItem");
const QString ListViewController::assertNotification = QStringLiteral("listViewControllerAssertNotification");

namespace list_detail {

// The scrolled content: as high as all rows; only the visible rows have widgets in it.
class ListDocumentView : public InternalTableView
{
public:
    explicit ListDocumentView(ListViewController *owner)
        : m_owner(owner)
    {
        // Without tracking, Qt sends moves only while a button is held, and hoverAt() would not
        // hear of a pointer passing over.
        setMouseTracking(true);
        setShouldExtendtVisibleRectByContentInsets(true);
    }
    QSize sizeHint() const override { return QSize(0, m_height); }
    // Minimum and maximum are both pinned so that a layout cannot stretch the content. The resize
    // is done at once because callers place rows and read the document's height right after,
    // before a posted layout request would run.
    void setContentHeight(int height)
    {
        if (m_height == height)
            return;
        m_height = height;
        setMinimumHeight(height);
        setMaximumHeight(height);
        updateGeometry();
        resize(width(), height);
    }

    int rowAtPoint(QPointF point) const override
    {
        const std::vector<qreal> &tops = m_owner->m_rowTops;
        if (point.y() < 0 || tops.empty() || point.y() >= tops.back())
            return -1;
        // upper_bound finds the first top past the point, and the row is the one before it. With
        // tops 0, 36, 92 (two rows) y = 36 gives index 2, so row 1, and y = 92 was already refused
        // above. A row of height zero is passed over, as the next row has the same top.
        return int(std::upper_bound(tops.begin(), tops.end(), point.y()) - tops.begin()) - 1;
    }

protected:
    int selectedRow() const override { return m_owner->m_selectedRow; }

private:
    ListViewController *m_owner;
    int m_height = 0;
};

// The row background (selection run and hover) holding the row controller's view; while the
// command-number indicators are up it shows the row's digit at its trailing edge.
class ListRowView : public InternalTableRowView
{
public:
    using InternalTableRowView::InternalTableRowView;

    int row = -1;
    // Id and reuse identifier are copies, not looked up through `row`: when reloadData() releases
    // the row widgets, m_rows already holds the new content, and the controller must still be
    // found and returned to the pool it belongs to.
    QString itemId;
    QString reuseIdentifier;
    // Borrowed from the row's controller. releaseRowView() takes it out of this widget again so
    // that it can go with the controller to another row.
    QPointer<QWidget> cell;
    QString indicator;

    void setIndicator(const QString &text)
    {
        // Placing rows sets the indicators again on each pass while they are up; the comparison
        // saves a repaint for rows whose digit stays.
        if (indicator == text)
            return;
        indicator = text;
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        InternalTableRowView::paintEvent(event);
        if (indicator.isEmpty())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // In a row 400 wide and 56 high with an inset of 8 the cap starts at x = 370 and y = 19
        // and ends at 388, 4 points inside the selection's edge at 392.
        const QRectF cap(width() - selectionHorizontalInset() - 22, (height() - 18) / 2.0, 18, 18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::current().color(ThemeColorName::tokenBackground).wrappedColor());
        painter.drawRoundedRect(cap, 4, 4);
        painter.setPen(Theme::current().color(ThemeColorName::secondaryText).wrappedColor());
        painter.setFont(Theme::currentFont(ThemeFontStyleName::hotkeyText, true));
        painter.drawText(cap, Qt::AlignCenter, indicator);
    }
};

} // namespace list_detail

using list_detail::ListDocumentView;
using list_detail::ListRowView;

ListViewController::ListViewController(QObject *parent)
    : ViewController(parent)
{
}

ListViewController::~ListViewController()
{
    if (m_keyFilterInstalled)
        qApp->removeEventFilter(this);
    // The scheduled action captures `this`, so it must not fire once the list is gone.
    if (m_commandNumberShortcutIndicatorTimer)
        Scheduler::shared().cancel(m_commandNumberShortcutIndicatorTimer);
    // Dropped before the controllers, so that a height announcement cannot start a measurement
    // while they are being deleted.
    m_rowHeightChangeNotificationTokens.clear();
    // Row controllers own their views; the views live in row widgets of our own view.
    for (ListItemViewController *controller : std::as_const(m_itemViews))
        delete controller;
    // A controller is either in m_itemViews or in one pool, and moving it takes it out of the
    // other place first. That is why the two loops together delete each one once.
    for (const QList<ListItemViewController *> &pool : std::as_const(m_unusedViewControllers))
        qDeleteAll(pool);
}

// Built on first use and not in loadView(), because sections, insets and the preferred height may
// be asked for before the list has a view. It is also what creates m_document, which
// recomputeGeometry() relies on.
ScrollView *ListViewController::scrollView()
{
    if (!m_scrollView) {
        m_scrollView = new ScrollView();
        m_scrollView->setIgnoresAlwaysShowScrollBarPreference(true);
        m_scrollView->setScrollerStyle(ScrollView::ScrollerStyle::overlay);
        m_scrollView->setIgnoreContentInsetsInHitTest(true);
        m_scrollView->setAutoscrollEnabled(false);
        m_scrollView->setFrameShape(QFrame::NoFrame);
        m_scrollView->setFocusPolicy(Qt::NoFocus);
        m_document = new ListDocumentView(this);
        m_scrollView->setDocumentView(m_document);
        m_scrollView->setContentInsets(EdgeInsets{8, 0, 8, 0});
        // Scrolling moves the document within the viewport, and a new width resizes it.
        // eventFilter() reads these events to place the rows again; without the filter, scrolling
        // would show empty space.
        m_document->installEventFilter(this);
        m_scrollView->viewport()->installEventFilter(this);
        // Applies a colour that was set earlier: setBackgroundColor() just stores it while there
        // is no scroll view. This has to follow the assignment of m_scrollView for the same
        // reason.
        setBackgroundColor(m_backgroundColor);
    }
    return m_scrollView;
}

EmptyStateView *ListViewController::emptyStateView()
{
    if (!m_emptyStateView)
        m_emptyStateView = new EmptyStateView();
    return m_emptyStateView;
}

void ListViewController::loadView()
{
    ViewController::loadView();
    QWidget *container = view();
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scrollView(), 1);
    EmptyStateView *empty = emptyStateView();
    empty->setParent(container);
    empty->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    empty->setTitleText(m_emptyState.title);
    empty->setDescriptionText(m_emptyState.description);
    empty->setImage(m_emptyState.imageResource);
    empty->hide();
    container->installEventFilter(this);
    // A new look may give rows new heights: they move there with the default animation.
    m_subscriptions.insert(Notifications::observe(Theme::didChangeNotification, nullptr,
                                                  [self = QPointer<ListViewController>(this)](const NotificationData &) {
                                                      if (self)
                                                          self->measureAllRowsAnimated();
                                                  }));
    // A header set before the view existed was only stored. Passing the same pointer again skips
    // the branch that detaches an old header and goes on to attachAccessory().
    if (m_headerView)
        setHeaderView(m_headerView);
    if (m_footerView)
        setFooterView(m_footerView);
    applyEmptyStateVisibility();
}

// Works before the view is loaded: the widget is made here and gets its texts, while its
// visibility is left to loadView().
void ListViewController::setEmptyState(EmptyState state)
{
    m_emptyState = std::move(state);
    EmptyStateView *empty = emptyStateView();
    applyEmptyStateVisibility();
    empty->setTitleText(m_emptyState.title);
    empty->setDescriptionText(m_emptyState.description);
    empty->setImage(m_emptyState.imageResource);
}

void ListViewController::setHeaderView(QWidget *header)
{
    // The old header is detached, not deleted: without a parent it belongs to whoever made it.
    // Setting the same header again must not detach it, as loadView() does just that.
    if (m_headerView && m_headerView != header) {
        m_headerView->removeEventFilter(this);
        m_headerView->setParent(nullptr);
    }
    m_headerView = header;
    if (!header || !isViewLoaded())
        return;
    attachAccessory(header, true);
}

void ListViewController::setFooterView(QWidget *footer)
{
    if (m_footerView && m_footerView != footer) {
        m_footerView->removeEventFilter(this);
        m_footerView->setParent(nullptr);
    }
    m_footerView = footer;
    if (!footer || !isViewLoaded())
        return;
    attachAccessory(footer, false);
}

void ListViewController::setHeaderAndFooterScroll(bool scrolls)
{
    if (scrolls == m_accessoriesScroll)
        return;
    // From here on the scroll view's own insets are the asked-for insets plus the room of header
    // and footer, so the asked-for ones are kept apart. With a top inset of 8 and a header 40 high
    // the scroll view has 48, while contentInsets() still answers 8.
    if (scrolls)
        m_baseContentInsets = scrollView()->contentInsets();
    m_accessoriesScroll = scrolls;
    // Bringing a row into view leaves room for the asked-for insets only: the header and footer
    // scroll away like rows.
    scrollView()->setScrollToVisibleRectInsetTop(scrolls ? std::optional<qreal>(m_baseContentInsets.top) : std::nullopt);
    scrollView()->setScrollToVisibleRectInsetBottom(scrolls ? std::optional<qreal>(m_baseContentInsets.bottom)
                                                            : std::nullopt);
    if (!scrolls)
        scrollView()->setContentInsets(m_baseContentInsets);
    if (!isViewLoaded())
        return;
    if (m_headerView)
        attachAccessory(m_headerView, true);
    if (m_footerView)
        attachAccessory(m_footerView, false);
    placeScrollingAccessories();
}

void ListViewController::attachAccessory(QWidget *accessory, bool isHeader)
{
    // The cast relies on loadView() having given the container a QVBoxLayout, so callers check
    // isViewLoaded() first. Index 0 puts the header above the scroll view and addWidget() puts the
    // footer below it.
    auto *layout = static_cast<QVBoxLayout *>(view()->layout());
    layout->removeWidget(accessory);
    if (!m_accessoriesScroll) {
        accessory->removeEventFilter(this);
        if (isHeader)
            layout->insertWidget(0, accessory);
        else
            layout->addWidget(accessory);
        return;
    }
    // A view the host hid stays hidden; reparenting hides every other one, so it is shown again.
    const bool hiddenByHost = accessory->isHidden() && accessory->testAttribute(Qt::WA_WState_ExplicitShowHide);
    // The accessory becomes a sibling of the document, not its child, since the document's height
    // is pinned to the rows. Scrolling therefore does not carry it along;
    // placeScrollingAccessories() puts it back beside the document after each move.
    QWidget *viewport = scrollView()->viewport();
    if (accessory->parentWidget() != viewport)
        accessory->setParent(viewport);
    accessory->installEventFilter(this);
    if (!hiddenByHost)
        accessory->show();
    placeScrollingAccessories();
}

void ListViewController::placeScrollingAccessories()
{
    // New insets and the scroll below can move the document, and its Move event leads back here
    // through eventFilter(). The flag ends that round.
    if (!m_accessoriesScroll || !m_scrollView || !m_document || m_placingAccessories)
        return;
    m_placingAccessories = true;
    const int width = m_scrollView->viewport()->width();
    const auto heightOf = [width](QWidget *accessory) {
        // A hidden accessory takes no room, so hiding a header closes its gap without removing it.
        if (!accessory || accessory->isHidden())
            return 0;
        return std::max(0, accessory->hasHeightForWidth() ? accessory->heightForWidth(width)
                                                          : accessory->sizeHint().height());
    };
    const int headerHeight = heightOf(m_headerView);
    const int footerHeight = heightOf(m_footerView);
    // Starts from the asked-for insets and not from the current ones, which already contain the
    // accessories; otherwise each call would add the header's height once more.
    EdgeInsets insets = m_baseContentInsets;
    insets.top += headerHeight;
    insets.bottom += footerHeight;
    if (m_scrollView->contentInsets() != insets) {
        // Content shown from its very top stays so: the header's new room shows in full.
        const bool atTop = m_scrollView->clipBounds().top() <= -m_scrollView->contentInsets().top + 0.5;
        m_scrollView->setContentInsets(insets);
        if (atTop && !m_scrollView->size().isEmpty())
            m_scrollView->scrollTo({0, -insets.top}, false, false);
    }
    // Read after the insets and the scroll have been applied, because both can move the document
    // that header and footer are placed against.
    const QRect document = m_document->geometry();
    if (m_headerView && headerHeight > 0)
        m_headerView->setGeometry(0, document.top() - headerHeight, width, headerHeight);
    if (m_footerView && footerHeight > 0)
        m_footerView->setGeometry(0, document.top() + document.height(), width, footerHeight);
    m_placingAccessories = false;
}

void ListViewController::setBackgroundColor(std::optional<ThemeColorName> color)
{
    m_backgroundColor = std::move(color);
    if (!m_scrollView)
        return;
    m_scrollView->viewport()->setAutoFillBackground(m_backgroundColor.has_value());
    QPalette palette = m_scrollView->viewport()->palette();
    palette.setColor(QPalette::Window, m_backgroundColor ? Theme::current().color(*m_backgroundColor).wrappedColor()
                                                         : QColor(Qt::transparent));
    m_scrollView->viewport()->setPalette(palette);
}

// Answers what the caller asked for, without the room that a scrolling header and footer take in
// the scroll view.
EdgeInsets ListViewController::contentInsets()
{
    return m_accessoriesScroll ? m_baseContentInsets : scrollView()->contentInsets();
}

void ListViewController::setContentInsets(const EdgeInsets &insets)
{
    if (m_accessoriesScroll) {
        m_baseContentInsets = insets;
        scrollView()->setScrollToVisibleRectInsetTop(insets.top);
        scrollView()->setScrollToVisibleRectInsetBottom(insets.bottom);
        placeScrollingAccessories();
    } else {
        scrollView()->setContentInsets(insets);
    }
    placeRowViews();
}

// Stores the item and shifts the empty state. The row itself enters the table with the next
// rebuildRows(), so set the item before the sections.
void ListViewController::setTableHeaderItem(ListItemPtr item)
{
    m_tableHeaderItem = std::move(item);
    updateEmptyStateOffset();
}

// MARK: rows

void ListViewController::setSections(QList<ListSectionPtr> sections)
{
    // The selection stays at its row index here, whatever item is now in that row, and is cleared
    // when the index lies past the end. updateSections() is the way to keep the selected item
    // instead.
    m_sections = std::move(sections);
    rebuildRows();
}

// Turns the content into one flat table: the table header, then for each section its header and
// items, then the loading placeholders. reloadData() then drops duplicates, measures and places. A
// section without items shows its header only with m_showsEmptySections.
void ListViewController::rebuildRows()
{
    // The table is filled again in place: a new one for every keystroke of a long menu would be
    // mapped and faulted in afresh each time.
    // The same content again (a menu whose search kept its items) leaves the table as it is.
    if (rowsMatchContent()) {
        // The ids of this very table were checked when it was filled, so the result carries over.
        m_rowsKnownUnique = m_previousRowsUnique;
        // Raised just for this one reload, where it lets recomputeGeometry() keep the row tops.
        // Left on, it would make a later reload with other rows trust old places.
        m_rowsUnchanged = true;
        reloadData();
        m_rowsUnchanged = false;
        return;
    }
    // The previous rows stay alive until the new ones are checked against them, so an item of
    // both is the very same object.
    std::swap(m_rows, m_previousRows);
    std::vector<TableRow> &rows = m_rows;
    rows.clear();
    QList<ListSectionPtr> all = m_sections;
    if (m_paginationPlaceholdersSection)
        all.append(m_paginationPlaceholdersSection);
    // An upper bound, with one place for a header per section whether it has one or not, so that
    // filling the table does not reallocate.
    size_t count = m_tableHeaderItem ? 1 : 0;
    for (const ListSectionPtr &section : std::as_const(all))
        count += size_t(section->items().size()) + 1;
    rows.reserve(count);
    for (const ListSectionPtr &section : std::as_const(all)) {
        const QList<ListItemPtr> items = section->items();
        const QString sectionId = section->id();
        if ((!items.isEmpty() || m_showsEmptySections))
            if (ListItemPtr header = section->headerItem())
                rows.push_back({sectionId, true, header});
        for (const ListItemPtr &item : items)
            rows.push_back({sectionId, false, item});
    }
    if (m_tableHeaderItem)
        rows.insert(rows.begin(), TableRow{tableHeaderSectionId, true, m_tableHeaderItem});
    // Rows that are the previous rows less some (a search typed further) cannot repeat an id when
    // those did not: the duplicate check can skip them.
    bool subset = m_previousRowsUnique;
    size_t previous = 0;
    // Both tables are walked once, side by side. With previous rows A B C D and new rows B D the
    // walk passes A, meets B, passes C and meets D: a subset. For D B nothing is left after D, so
    // the full check runs; a changed order costs time, not correctness.
    for (size_t index = 0; subset && index < rows.size(); ++index) {
        const ListItem *item = rows[index].item.get();
        while (previous < m_previousRows.size() && m_previousRows[previous].item.get() != item)
            ++previous;
        subset = previous < m_previousRows.size();
        ++previous;
    }
    m_rowsKnownUnique = subset;
    reloadData();
    // Lets go of the old items, which would otherwise live until the next rebuild. The vector
    // keeps its memory for the next swap.
    m_previousRows.clear();
}

bool ListViewController::rowsMatchContent() const
{
    // Compared by object, without copying a row.
    size_t index = 0;
    // Takes one row off the table for each piece of content and compares item pointer, header flag
    // and section id. A new item object with an old id counts as a change, so its row is bound
    // again.
    const auto next = [&](const QString &sectionId, bool isHeader, const ListItemPtr &item) {
        if (index >= m_rows.size())
            return false;
        const TableRow &row = m_rows[index++];
        return row.item == item && row.isHeader == isHeader && row.sectionId == sectionId;
    };
    if (m_tableHeaderItem && !next(tableHeaderSectionId, true, m_tableHeaderItem))
        return false;
    // Has to follow the same order and the same header condition as rebuildRows(). If the two
    // drift apart, equal content is rebuilt each time or changed content is left standing.
    const auto matchSection = [&](const ListSectionPtr &section) {
        const QList<ListItemPtr> items = section->items();
        const QString sectionId = section->id();
        if (!items.isEmpty() || m_showsEmptySections)
            if (ListItemPtr header = section->headerItem())
                if (!next(sectionId, true, header))
                    return false;
        for (const ListItemPtr &item : items)
            if (!next(sectionId, false, item))
                return false;
        return true;
    };
    for (const ListSectionPtr &section : m_sections)
        if (!matchSection(section))
            return false;
    if (m_paginationPlaceholdersSection && !matchSection(m_paginationPlaceholdersSection))
        return false;
    // Rows left over mean that content was removed. An empty table never counts as a match, so an
    // empty list takes the full path. A table that lost duplicate rows does not match its content
    // either, and is filled and checked again.
    return index == m_rows.size() && !m_rows.empty();
}

void ListViewController::reportDuplicatedIdsIfNeeded()
{
    // Rows, selection and clicks are keyed by id, so a duplicate would let a click on one row run
    // another: the first row of an id stays and every later one is dropped, in every build.
    // Ids are compared by hash first (sorted), and only rows whose hash repeats by their text.
    m_previousRowsUnique = true;
    // The flag holds for one check and is taken down as it is read, so a reload that did not come
    // through rebuildRows() checks for itself.
    if (std::exchange(m_rowsKnownUnique, false))
        return;
    std::vector<std::pair<size_t, size_t>> &hashes = m_idHashBuffer;
    hashes.clear();
    hashes.reserve(m_rows.size());
    std::vector<QString> &ids = m_idBuffer;
    ids.clear();
    ids.reserve(m_rows.size());
    for (size_t index = 0; index < m_rows.size(); ++index) {
        ids.push_back(m_rows[index].item->id());
        // The row index is the second part of the pair, so sorting puts rows of equal hash next to
        // each other and in row order. That order is what lets the first row of an id win.
        hashes.emplace_back(qHash(ids.back()), index);
    }
    std::sort(hashes.begin(), hashes.end());
    std::vector<bool> drop;
    for (size_t first = 0; first < hashes.size();) {
        size_t end = first + 1;
        while (end < hashes.size() && hashes[end].first == hashes[first].first)
            ++end;
        // Within one hash, in row order: a row is dropped when an earlier row has its id.
        for (size_t later = first + 1; later < end; ++later)
            for (size_t earlier = first; earlier < later; ++earlier) {
                const size_t earlierRow = hashes[earlier].second, laterRow = hashes[later].second;
                // Equal hashes are not enough, the texts decide: two different ids with one hash
                // both stay. For ids a, b, a, a rows 2 and 3 are both dropped on account of row 0.
                if (ids[earlierRow] == ids[laterRow] && (drop.empty() || !drop[earlierRow])) {
                    if (drop.empty())
                        drop.assign(m_rows.size(), false);
                    drop[laterRow] = true;
                    break;
                }
            }
        first = end;
    }
    QStringList dropped;
    if (!drop.empty()) {
        size_t kept = 0;
        for (size_t index = 0; index < m_rows.size(); ++index) {
            if (drop[index]) {
                dropped.append(ids[index]);
                continue;
            }
            // Moving a row onto itself could empty it, so rows before the first gap stay
            // untouched. With row 1 of four dropped, row 2 moves to 1 and row 3 to 2, and the tail
            // is then erased.
            if (kept != index)
                m_rows[kept] = std::move(m_rows[index]);
            ++kept;
        }
        m_rows.erase(m_rows.begin() + qsizetype(kept), m_rows.end());
    }
    if (dropped.isEmpty())
        return;
    CommonError error(Log::message("Found list item with duplicated ids: ", dropped.first(),
                                   ". This is not allowed. Make sure you provide items with different ids!"),
                      {.domain = Log::Domain::ui});
    // A handler takes the report over completely: neither the log entry nor the notification
    // follows.
    if (m_logHandler) {
        m_logHandler(error);
        return;
    }
    Log::error(Log::message("Dropped list rows with duplicated ids: ", dropped.join(QStringLiteral(", "))),
               {.domain = Log::Domain::ui});
    // Internal and debug builds also announce it, so that a developer's tools can stop on it; the
    // error is the sender, valid while the observers run.
    if (AppFlavor::isCurrent({AppFlavor::internal, AppFlavor::debug}))
        NotificationCenter::defaultCenter().post(assertNotification, &error);
}

void ListViewController::reloadData()
{
    // The controllers are about to be unbound, so there is none left whose old selection
    // selectionDidChange() would have to take back.
    m_lastSelectedItemId.reset();
    m_scrollTarget.reset();
    // Comes before the measurement because it can shorten m_rows, and m_rowTops must have one
    // entry more than the rows that remain. The shown rows are released next, over a copy of the
    // keys, since releasing takes entries out of the map.
    reportDuplicatedIdsIfNeeded();
    // A reload keeps the selected index, as a table does, but never past the end.
    for (int row : m_shownRows.keys())
        releaseRowView(row);
    if (m_selectedRow >= int(m_rows.size()))
        m_selectedRow = -1;
    m_hoveredRow = -1;
    recomputeGeometry();
    applyEmptyStateVisibility();
    placeRowViews();
    if (m_rows.empty()) {
        // An empty list announces in every case, even when nothing was selected before;
        // selectionDidChange() would compare with the last announced id first.
        m_announcedSelectedItemId.reset();
        Q_EMIT selectedItemIdChanged();
    } else {
        selectionDidChange();
    }
    if (m_commandNumberShortcutIndicatorsVisible)
        showCommandNumberIndicators(true);
}

// The text size is part of the key, so a new size misses the cache and measures afresh without
// anything being cleared. Items that share a reuse identifier and answer a constant height must
// have the same height, at whatever width.
QString ListViewController::heightCacheKey(const ListItem &item) const
{
    return item.reuseIdentifier() + QLatin1Char('_') + rawValue(TextSizeSetting::current());
}

qreal ListViewController::itemHeight(const ListItem &item)
{
    return itemHeight(item, TextSizeSetting::current());
}

// Tries the cheapest source first: the height remembered for this item, the item's own answer, the
// cache by key, and last a bound controller. The memory is keyed by address, and an address can be
// used again after an item dies; the weak pointer must therefore still lead to this item.
qreal ListViewController::itemHeight(const ListItem &item, TextSize textSize)
{
    // Items kept across updates (a menu's rows while its search changes) skip building their
    // reuse identifier: their constant height is remembered by the item itself while it lives.
    if (auto found = m_itemConstantHeights.constFind(&item); found != m_itemConstantHeights.cend()
        && found->textSize == textSize && found->item.lock().get() == &item)
        return found->height;
    // An item that tells its height itself (a row measured before, or its estimate) is asked
    // first: a long document's rows are placed without building a cache key for each of them.
    const qreal width = m_document ? m_document->width() : 0;
    if (const std::optional<qreal> known = item.heightWithoutView(width)) {
        // Tells recomputeGeometry() that at least one height may change by itself, so the row tops
        // cannot be kept for the next unchanged reload.
        m_measuredOnlyConstantHeights = false;
        return *known;
    }
    const QString key = heightCacheKey(item);
    if (auto found = m_constantHeights.constFind(key); found != m_constantHeights.cend()) {
        rememberConstantHeight(item, textSize, *found);
        return *found;
    }
    // Measuring binds a real controller, which stays in m_itemViews even for a row far off screen.
    // recomputeGeometry() sends such controllers back to the pools at its end.
    ListItemViewController *controller = viewControllerFor(std::const_pointer_cast<ListItem>(item.shared_from_this()));
    const ListItemViewHeight answer = controller->height(width, m_contextHeights.value(key));
    switch (answer.kind) {
    case ListItemViewHeight::Kind::constant:
        m_constantHeights.insert(key, answer.height);
        rememberConstantHeight(item, textSize, answer.height);
        break;
    case ListItemViewHeight::Kind::reusable:
        // For this kind the context is cached and not the height: the controller is asked each
        // time and gets its last context back. The first time the lookup yields an invalid
        // QVariant.
        m_contextHeights.insert(key, answer.context);
        m_measuredOnlyConstantHeights = false;
        break;
    case ListItemViewHeight::Kind::uncached:
        m_measuredOnlyConstantHeights = false;
        break;
    }
    return answer.height;
}

// With 200 rows the table is emptied once it holds more than 1800 entries. That costs just speed:
// the heights are still in m_constantHeights under their key.
void ListViewController::rememberConstantHeight(const ListItem &item, TextSize textSize, qreal height)
{
    // Entries of items gone are dropped now and then, not one by one.
    if (m_itemConstantHeights.size() > 4 * qsizetype(m_rows.size()) + 1000)
        m_itemConstantHeights.clear();
    m_itemConstantHeights.insert(&item, {item.weak_from_this(), textSize, height});
}

qreal ListViewController::rowHeight(int row, TextSize textSize)
{
    qreal height = itemHeight(*m_rows[size_t(row)].item, textSize);
    // The first header sits under the top inset, so the inset is taken off its height: 40 with an
    // inset of 8 becomes 32. An inset larger than the header gives a negative number, which
    // recomputeGeometry() raises to zero.
    if (m_compensateInsetHeightInFirstSectionHeader && row == 0 && m_rows[0].isHeader)
        height -= scrollView()->contentInsets().top;
    return height;
}

void ListViewController::recomputeGeometry()
{
    // New places end any movement of the rows towards the old ones.
    if (!m_movingRowTops.empty()) {
        Motion::stop(this, "rowHeights");
        // Without this, shownRowTops() would go on answering the half-moved places whenever the
        // number of rows stayed the same.
        m_movingRowTops.clear();
    }
    const TextSize textSize = TextSizeSetting::current();
    // Unchanged rows whose heights were all constant keep their places.
    const bool keep = m_rowsUnchanged && m_rowTopsAllConstant && m_rowTopsTextSize == textSize
        && !m_compensateInsetHeightInFirstSectionHeader && m_rowTops.size() == m_rows.size() + 1;
    if (!keep) {
        // One entry more than there are rows: row i lies between entries i and i + 1, and the last
        // entry is the height of the whole content. Heights 36, 56, 56 give 0, 36, 92, 148.
        m_rowTops.assign(m_rows.size() + 1, 0);
        qreal y = 0;
        m_measuredOnlyConstantHeights = true;
        for (size_t i = 0; i < m_rows.size(); ++i) {
            m_rowTops[i] = y;
            // Negative heights count as zero so that the tops never go down; the binary searches
            // for visible and clicked rows depend on sorted tops.
            y += std::max<qreal>(0, rowHeight(int(i), textSize));
        }
        m_rowTops[m_rows.size()] = y;
        m_rowTopsAllConstant = m_measuredOnlyConstantHeights;
        m_rowTopsTextSize = textSize;
    }
    const qreal y = m_rowTops.back();
    // A measurement may have made controllers for rows off screen: they go back to the pools.
    QList<QString> shownIds;
    for (ListRowView *rowView : std::as_const(m_shownRows))
        shownIds.append(rowView->itemId);
    // Controllers of rows on show are kept, as their views are in use. The others go to the pool
    // of their item's reuse identifier, where viewControllerFor() looks for them.
    for (auto it = m_itemViews.begin(); it != m_itemViews.end();) {
        if (shownIds.contains(it.key())) {
            ++it;
            continue;
        }
        ListItemViewController *controller = it.value();
        const ListItemPtr item = controller->representedObject();
        m_unusedViewControllers[item ? item->reuseIdentifier() : QString()].append(controller);
        it = m_itemViews.erase(it);
    }
    scrollView();
    // Rounded up, so that a last row ending at 148.4 is not cut at 148.
    m_document->setContentHeight(int(std::ceil(y)));
}

// The live controller is looked up by id and handed back as it is, without binding it again, so
// one id has at most one controller. A pooled controller is preferred to a new one, since making
// the views is the costly part.
ListItemViewController *ListViewController::viewControllerFor(const ListItemPtr &item)
{
    const QString id = item->id();
    if (ListItemViewController *live = m_itemViews.value(id))
        return live;
    ListItemViewController *controller = nullptr;
    QList<ListItemViewController *> &pool = m_unusedViewControllers[item->reuseIdentifier()];
    if (!pool.isEmpty())
        controller = pool.takeLast();
    else
        controller = item->viewType().make();
    // Entered before the binding, so a lookup of the same id from within update() finds this
    // controller and does not make a second.
    m_itemViews.insert(id, controller);
    controller->setRepresentedObject(item);
    const ListItemPtr selected = selectedItem();
    // A pooled controller still carries the selection state of its last row, so the state is set
    // for unselected rows too.
    controller->setSelected(selected && selected->id() == id);
    return controller;
}

ListItemViewController *ListViewController::itemView(const ListItem &item) const
{
    return m_itemViews.value(item.id());
}

void ListViewController::releaseRowView(int row)
{
    ListRowView *rowView = m_shownRows.take(row);
    if (!rowView)
        return;
    // The row is no longer on show, so its item's height announcements are not listened to until
    // it is placed again.
    m_rowHeightChangeNotificationTokens.remove(rowView->itemId);
    if (ListItemViewController *controller = m_itemViews.take(rowView->itemId)) {
        if (rowView->cell)
            rowView->cell->setParent(nullptr);
        // The view was taken out of the row widget first; a view left inside would be hidden or
        // reused together with that widget while its controller serves another row.
        m_unusedViewControllers[rowView->reuseIdentifier].append(controller);
    }
    rowView->itemId.clear();
    rowView->reuseIdentifier.clear();
    rowView->cell = nullptr;
    rowView->row = -1;
    rowView->setIndicator(QString());
    rowView->setSelected(false);
    rowView->prepareForReuse();
    rowView->hide();
    // The widget stays a hidden child of the document, with its event filter and mouse tracking,
    // and placeRowViews() takes it from here before making a new one.
    m_idleRowViews.append(rowView);
}

void ListViewController::placeRowViews()
{
    // Binding controllers and setting geometry can cause move and resize events that call back
    // into this method; the flag keeps such a call from changing the rows halfway through the
    // loop.
    if (!m_document || m_placing)
        return;
    m_placing = true;
    // The rows under the insets are placed too: the table's visible rectangle reaches into them.
    // Not under the room of a header or footer that scrolls with the rows (it lies before the first
    // row and after the last, and a long footer would place as many rows again as it is high): then
    // only the insets asked for count.
    QRectF shown = m_document->visibleRect();
    if (m_accessoriesScroll) {
        const EdgeInsets asked = contentInsets();
        shown = m_scrollView->clipBounds().adjusted(0, -asked.top, 0, asked.bottom);
    }
    const qreal top = shown.top();
    const qreal bottom = shown.bottom();
    // Before the first measurement there are no row tops (not even the content height): nothing
    // is placed yet, and the search below must not step before an empty range.
    const std::vector<qreal> &tops = shownRowTops();
    int first = 0;
    int last = -1;
    if (!tops.empty() && !m_rows.empty()) {
        // The last entry is left out, as it is the end and not a row. With tops 0, 36, 92, 148 and
        // a visible range from 40 to 100 the searches give index 2 and 3, so rows 1 and 2 are
        // placed. Had the range ended at 92, row 2 would merely touch the edge and stay out.
        first = int(std::upper_bound(tops.begin(), tops.end() - 1, top) - tops.begin()) - 1;
        // Above the first row, as when the top inset is showing, the search ends at -1.
        first = std::max(first, 0);
        last = int(std::lower_bound(tops.begin(), tops.end() - 1, bottom) - tops.begin()) - 1;
        last = std::min(last, int(m_rows.size()) - 1);
    }
    // Rows that went out of view are released before new ones are placed, so their widgets and
    // controllers serve the new rows in the same pass.
    for (int row : m_shownRows.keys())
        if (row < first || row > last)
            releaseRowView(row);
    QList<int> paginationChecks;
    bool remeasure = false;
    const int width = m_document->width();
    for (int row = first; row <= last; ++row) {
        // Both edges are rounded from the tops, not top and height apart, so neighbours meet
        // without gap or overlap. Tops 36.4 and 92.8 give a row from 36 that is 57 high, and the
        // next row starts at 93.
        const QRect rect(0, int(std::round(tops[size_t(row)])), width,
                         int(std::round(tops[size_t(row) + 1])) - int(std::round(tops[size_t(row)])));
        ListRowView *rowView = m_shownRows.value(row);
        if (!rowView) {
            const TableRow &tableRow = m_rows[size_t(row)];
            rowView = m_idleRowViews.isEmpty() ? nullptr : m_idleRowViews.takeLast();
            if (!rowView) {
                rowView = new ListRowView(m_document);
                rowView->setMouseTracking(true);
                rowView->installEventFilter(this);
            }
            rowView->row = row;
            rowView->setSelectionHorizontalInset(tableRow.item->selectionHorizontalInset());
            ListItemViewController *controller = viewControllerFor(tableRow.item);
            // Id and reuse identifier are taken at this moment and must match the controller just
            // fetched; releaseRowView() finds and files it by them.
            rowView->itemId = tableRow.item->id();
            rowView->reuseIdentifier = tableRow.item->reuseIdentifier();
            QWidget *cell = controller->view();
            if (cell->parent() != rowView) {
                cell->setParent(rowView);
                cell->setMouseTracking(true);
                cell->installEventFilter(this);
            }
            // Taking a widget to another parent hides it, so a recycled view has to be shown
            // again.
            cell->show();
            rowView->cell = cell;
            m_shownRows.insert(row, rowView);
            const QString id = rowView->itemId;
            // Observes this one item object as the sender and is kept by id, so that releasing the
            // row ends it. One changed row measures all rows again, since those below it move.
            m_rowHeightChangeNotificationTokens.insert(
                id, Notifications::observe(ListItem::itemHeightChangedNotification, tableRow.item.get(),
                                           [self = QPointer<ListViewController>(this), id](const NotificationData &) {
                                               if (self)
                                                   self->measureAllRowsAnimated();
                                           }));
            paginationChecks.append(row);
        }
        rowView->setGeometry(rect);
        if (rowView->cell)
            rowView->cell->setGeometry(QRect(QPoint(), rect.size()));
        // A row placed by an estimate is measured now that it shows; the rows below it move.
        if (ListItemViewController *controller = m_itemViews.value(rowView->itemId)) {
            // Compared with the final places and not with the moving ones, so a running height
            // animation does not look like a wrong estimate. Differences of up to half a point are
            // let go.
            if (const std::optional<qreal> shown = controller->heightOnceShown(width);
                shown && std::abs(std::max<qreal>(0, *shown) - (m_rowTops[size_t(row) + 1] - m_rowTops[size_t(row)])) > 0.5)
                remeasure = true;
        }
        rowView->setSelected(row == m_selectedRow);
        // For row 0 the row before is -1, which is also the value for no selection. Without the
        // second test the first row would be drawn as if a selected row stood above it.
        rowView->setPreviousRowSelected(row - 1 == m_selectedRow && m_selectedRow >= 0);
        rowView->setNextRowSelected(row + 1 == m_selectedRow);
        rowView->show();
    }
    if (m_commandNumberShortcutIndicatorsVisible)
        showCommandNumberIndicators(true);
    // Lowered before the second round below, which calls this method again and would otherwise
    // return at once.
    m_placing = false;
    // Shown rows that measured otherwise than placed: place again (a few times at most, as each
    // pass may bring further rows into view).
    if (remeasure && m_remeasureDepth < 4) {
        ++m_remeasureDepth;
        recomputeGeometry();
        // Rows shorter than their estimates may leave the view scrolled past the new end.
        const EdgeInsets shownInsets = m_scrollView->contentInsets();
        // The furthest scroll position. A document of 500 in a viewport of 300 with insets of 8
        // ends at 208; one of 100 would give -192, so the top position of -8 holds.
        const qreal end = std::max(-shownInsets.top, qreal(m_document->height()) - m_scrollView->viewport()->height()
                                                             + shownInsets.bottom);
        if (m_scrollView->clipBounds().top() > end + 0.5)
            m_scrollView->scrollTo({0, end}, false, false);
        placeRowViews();
        --m_remeasureDepth;
    }
    // A scroll to an item that has just ended lands on the item's measured place.
    if (m_scrollTarget && m_remeasureDepth == 0)
        landScrollToItem();
    // A row reached by the keyboard asks for the next page at once, so the key's own handling
    // (moving the selection on) already sees the placeholders; otherwise a turn later.
    if (paginationChecks.isEmpty())
        return;
    if (CurrentEvent::isKeyPress()) {
        // The first row that starts a page sets the placeholder section, and checkPagination()
        // then returns early for the remaining rows.
        for (const int row : paginationChecks)
            checkPagination(row);
        return;
    }
    // The row numbers are copied for the later turn. checkPagination() compares them with the row
    // count of that moment, and a list deleted in between is noticed by the guard.
    QMetaObject::invokeMethod(this, [self = QPointer<ListViewController>(this), paginationChecks] {
        for (const int row : paginationChecks) {
            if (self)
                self->checkPagination(row);
        }
    }, Qt::QueuedConnection);
}

// Runs a pending layout first. Otherwise the viewport still has its old size and the wrong rows
// would be placed.
void ListViewController::layoutRows()
{
    if (isViewLoaded() && view()->layout())
        view()->layout()->activate();
    placeRowViews();
}

void ListViewController::measureAllRowsAnimated()
{
    if (m_rows.empty())
        return;
    // Copied before the new measurement, which ends a running movement and clears its places.
    // Taking the places as shown lets a second change start from where the rows are at that
    // moment.
    const std::vector<qreal> before = shownRowTops();
    recomputeGeometry();
    const bool shown = isViewLoaded() && view()->isVisible();
    if (shown && before.size() == m_rowTops.size() && before != m_rowTops) {
        // The rows keep their old places for the first placement, while m_rowTops already holds
        // the goal. Old and new tops are paired by index, hence the condition that their number is
        // the same.
        m_movingRowTops = before;
        Motion::animate(this, "rowHeights", defaultAnimationDuration, QEasingCurve::InOutQuad,
                        [self = QPointer<ListViewController>(this), before](double progress) {
                            if (!self)
                                return;
                            // Rows added or removed during the movement leave nothing to pair up,
                            // so it ends and the rows go to their final places.
                            if (progress >= 1 || self->m_rowTops.size() != before.size()) {
                                self->m_movingRowTops.clear();
                            } else {
                                self->m_movingRowTops.resize(before.size());
                                // A row moving from 92 to 120 stands at 106 halfway through.
                                for (size_t i = 0; i < before.size(); ++i)
                                    self->m_movingRowTops[i] = before[i] + (self->m_rowTops[i] - before[i]) * progress;
                            }
                            self->placeRowViews();
                        });
    }
    placeRowViews();
    updateEmptyStateOffset();
}

// The moving places count only while there is one for each current row; once cleared, or left from
// another table, the final ones are used.
const std::vector<qreal> &ListViewController::shownRowTops() const
{
    return m_movingRowTops.size() == m_rowTops.size() ? m_movingRowTops : m_rowTops;
}

int ListViewController::rowAt(QPointF pointInView) const
{
    // view() would build the view on demand, which a const query must not cause; the test makes
    // sure it exists before the cast is used.
    if (!m_document || !isViewLoaded())
        return -1;
    return m_document->rowAtPoint(m_document->mapFrom(const_cast<ListViewController *>(this)->view(), pointInView));
}

QRectF ListViewController::rectOfRow(int row) const
{
    if (row < 0 || row >= int(m_rows.size()) || !m_document)
        return {};
    const QRectF inDocument(0, m_rowTops[size_t(row)], m_document->width(),
                            m_rowTops[size_t(row) + 1] - m_rowTops[size_t(row)]);
    // The result is in the list view's coordinates once there is a view, and in the document's
    // before that.
    if (!isViewLoaded())
        return inDocument;
    const QPoint offset = m_document->mapTo(const_cast<ListViewController *>(this)->view(), QPoint());
    return inDocument.translated(offset);
}

// MARK: dragging rows

void ListViewController::setDraggingSourceOperationMask(Qt::DropActions mask, bool forLocal)
{
    (forLocal ? m_localDragMask : m_externalDragMask) = mask;
}

QPixmap ListViewController::dragImage(int row) const
{
    auto *rowView = static_cast<ListRowView *>(m_shownRows.value(row));
    // A row out of sight has no widget to draw, so the drag goes on without a picture.
    if (!rowView || !rowView->cell)
        return {};
    QWidget *cell = rowView->cell;
    const qreal scale = cell->devicePixelRatioF();
    // Sized in device pixels: a cell of 300 by 56 at scale 2 needs 600 by 112, or the picture
    // would be blurred.
    QPixmap image((QSizeF(cell->size()) * scale).toSize());
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    cell->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

bool ListViewController::startDragIfNeeded(QPointF globalPos)
{
    if (!m_dragPress || m_dragging || !m_document)
        return false;
    const auto [row, pressPoint] = *m_dragPress;
    const QPoint point = m_document->mapFromGlobal(globalPos.toPoint());
    if ((point - pressPoint).manhattanLength() < QApplication::startDragDistance())
        return false;
    // The press is used up here, whatever follows. A row that gives no content is thus not asked
    // again on every further move with the button down.
    m_dragPress.reset();
    const Qt::DropActions actions = m_localDragMask | m_externalDragMask;
    if (actions == Qt::IgnoreAction || !isSafeToAccessRow(row, false))
        return false;
    // Asked for last, after the checks that can refuse the drag, because the content belongs to
    // this method from here until setMimeData() passes it to the QDrag.
    QMimeData *content = m_rows[size_t(row)].item->dragNDropContent();
    if (!content)
        return false;
    auto *drag = new QDrag(m_document);
    drag->setMimeData(content);
    const QPixmap image = dragImage(row);
    if (!image.isNull()) {
        drag->setPixmap(image);
        // Relative to the row, so the picture stays under the pointer where it was grabbed: a
        // press at y = 100 in a row that starts at 92 gives 8.
        drag->setHotSpot(pressPoint - QPoint(0, int(m_rowTops[size_t(row)])));
    }
    // Drop targets of this application see only the local actions (the filter below); other
    // applications are offered both sets, as the platform keeps one list for every target.
    QPointer<ListViewController> self(this);
    // Set before exec(), which runs its own event loop and returns after the drop; eventFilter()
    // handles drag events only while the flag is up. The filter is added to the application
    // because a drop target can be any of its widgets.
    m_dragging = true;
    if (!m_keyFilterInstalled)
        qApp->installEventFilter(this);
    drag->exec(actions, m_localDragMask & Qt::MoveAction ? Qt::MoveAction : Qt::CopyAction);
    // The list can be deleted while the drag's event loop runs, so no member may be touched until
    // this is known.
    if (!self)
        return true;
    m_dragging = false;
    // The same application filter serves the command numbers, so it stays when they need it.
    if (!m_keyFilterInstalled)
        qApp->removeEventFilter(this);
    return true;
}

bool ListViewController::filterLocalDragEvent(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) || !watched->isWidgetType())
        return false;
    auto *drop = static_cast<QDropEvent *>(event);
    // The drag was made with the document as its source, which tells this list's drags from others
    // in the application.
    if (drop->source() != m_document)
        return false;
    const Qt::DropActions allowed = drop->possibleActions() & m_localDragMask;
    // Nothing to narrow, so the event goes on as it is. The narrowed copy sent below also leaves
    // here, as its actions are already the allowed ones, and that ends the recursion. With copy
    // allowed outside and move inside, the drag offers both and a local target sees move.
    if (allowed == drop->possibleActions())
        return false;
    // No action is left for targets of this application: the event is refused here and the target
    // does not get it.
    if (allowed == Qt::IgnoreAction) {
        drop->setDropAction(Qt::IgnoreAction);
        drop->ignore();
        return true;
    }
    // The target gets the same event with only the allowed actions (it passes this filter).
    const auto forward = [&](QDropEvent &copy) {
        QCoreApplication::sendEvent(watched, &copy);
        // The drag system looks at the original event, so the target's answer to the copy is
        // carried back to it.
        drop->setDropAction(copy.dropAction());
        drop->setAccepted(copy.isAccepted());
    };
    if (type == QEvent::DragEnter) {
        QDragEnterEvent copy(drop->position().toPoint(), allowed, drop->mimeData(), drop->buttons(), drop->modifiers());
        forward(copy);
    } else if (type == QEvent::DragMove) {
        QDragMoveEvent copy(drop->position().toPoint(), allowed, drop->mimeData(), drop->buttons(), drop->modifiers());
        forward(copy);
    } else {
        QDropEvent copy(drop->position(), allowed, drop->mimeData(), drop->buttons(), drop->modifiers());
        forward(copy);
    }
    return true;
}

// MARK: empty state and sizes

void ListViewController::applyEmptyStateVisibility()
{
    // Before the list's view exists the empty state has no parent: showing it would open a window.
    if (!m_emptyStateView || !isViewLoaded())
        return;
    bool visible = false;
    switch (m_emptyState.display) {
    case EmptyState::Display::never:
        break;
    case EmptyState::Display::always:
        visible = true;
        break;
    case EmptyState::Display::whenEmpty:
        // The table header alone still counts as an empty list. The first row is checked too,
        // because the item may be set while its row has not been built.
        if (m_tableHeaderItem && !m_rows.empty() && m_rows[0].sectionId == tableHeaderSectionId)
            visible = m_rows.size() <= 1;
        else
            visible = m_rows.empty();
        break;
    }
    m_emptyStateView->setVisible(visible);
    if (visible && isViewLoaded()) {
        m_emptyStateView->setGeometry(view()->rect());
        m_emptyStateView->raise();
    }
}

void ListViewController::updateEmptyStateOffset()
{
    if (!m_emptyStateView)
        return;
    // A quarter of the header's height: a header of 48 moves the text down by 12.
    const qreal offset = m_tableHeaderItem ? std::round(itemHeight(*m_tableHeaderItem) * 0.25) : 0;
    // A positive offset moves the column down, below the table header row.
    m_emptyStateView->setContentInsetTop(offset);
}

// Answers the full height when it fits or nearly fits, and otherwise a height that cuts through a
// selectable row, so that one can see there is more. The result is a wish and can lie above
// maxHeight.
qreal ListViewController::preferredContentHeight(qreal maxHeight)
{
    ScrollView *scroll = scrollView();
    const EdgeInsets insets = scroll->contentInsets();
    qreal content = 0;
    // Without sections the table may not have been built, so the header item is measured directly
    // instead of reading the row tops.
    if (m_sections.isEmpty() && m_emptyState.display == EmptyState::Display::never && m_tableHeaderItem) {
        content = itemHeight(*m_tableHeaderItem) + insets.top + insets.bottom;
    } else {
        content = (m_rowTops.empty() ? 0 : m_rowTops.back()) + insets.top + insets.bottom;
        if (m_sections.isEmpty() && m_emptyState.display == EmptyState::Display::whenEmpty)
            content += m_minimumHeightForEmptyStateView;
    }
    // Zero or a negative number means no limit.
    const qreal limit = maxHeight > 0 ? maxHeight : std::numeric_limits<qreal>::infinity();
    const qreal result = std::ceil(content);
    // Up to 8 points over the limit are accepted rather than making the list scroll for so little:
    // content of 405 with a limit of 400 is answered in full.
    if (limit + 8 >= result)
        return result;
    const qreal tableHeight = m_rowTops.empty() ? 0 : m_rowTops.back();
    if (limit >= tableHeight)
        return tableHeight + insets.top + insets.bottom;
    const qreal y = limit - insets.top;
    int row = int(std::upper_bound(m_rowTops.begin(), m_rowTops.end() - 1, y) - m_rowTops.begin()) - 1;
    if (row < 0 || row >= int(m_rows.size()))
        row = int(m_rows.size()) - 1;
    // A cut through a header or separator would say little, so the next selectable row below takes
    // its place. If there is none, the row found first stays.
    if (!isRowSelectable(row)) {
        for (int next = row + 1; next < int(m_rows.size()); ++next)
            if (isRowSelectable(next)) {
                row = next;
                break;
            }
    }
    const qreal rowBottom = m_rowTops[size_t(row) + 1];
    const qreal height = rowBottom - m_rowTops[size_t(row)];
    // For the last row, cutting is not worth it when less than two thirds of its height is
    // missing.
    if (rowBottom == tableHeight && (result - limit) < height * 2.0 / 3.0)
        return result;
    // Leaves three fifths of the row visible. Ten rows of 56 with insets of 8 and a limit of 300:
    // the full 576 does not fit, y is 292, which is in row 5 from 280 to 336, and the answer is
    // 336 + 8 - 22.4, rounded up to 322.
    return std::ceil(rowBottom + insets.top - height * 2.0 / 5.0);
}

bool ListViewController::isSafeToAccessRow(int index, bool reportIfUnsafe) const
{
    if (index >= 0 && index < int(m_rows.size()))
        return true;
    if (reportIfUnsafe) {
        Log::error("Trying to access row",
                   {.domain = Log::Domain::ui,
                    .submit = Log::Submission{QStringLiteral("ui"), QStringLiteral("list"), QStringLiteral("row"),
                                              QStringLiteral("access")},
                    .configure = [&](Log::Event &event) {
                        event.metadata.set(QStringLiteral("Index"), index);
                        event.metadata.set(QStringLiteral("Allowed indices"), QStringLiteral("0..<%1").arg(m_rows.size()));
                    }});
    }
    return false;
}

// MARK: scrolling

bool ListViewController::scrollToItem(const ListItem &item, bool centered, bool animated)
{
    const QString id = item.id();
    const auto found = std::find_if(m_rows.begin(), m_rows.end(), [&](const TableRow &row) { return row.item->id() == id; });
    if (found == m_rows.end())
        return false;
    // True says that the item is in the list, not that something scrolled; without a size there is
    // nothing to scroll yet.
    if (!isViewLoaded() || view()->rect().isEmpty())
        return true;
    const int row = int(found - m_rows.begin());
    const QRectF rect(0, m_rowTops[size_t(row)], m_document->width(), m_rowTops[size_t(row) + 1] - m_rowTops[size_t(row)]);
    const QPointF origin = m_scrollView->visibleOrigin(rect, centered);
    // Remembered before scrolling, because the rows passed on the way may replace their estimates
    // and move the goal. Row, id and origin let landScrollToItem() tell later whether the target
    // still holds.
    m_scrollTarget = ScrollTarget{id, row, centered, origin};
    m_scrollView->scrollTo(origin, animated, true);
    landScrollToItem();
    return true;
}

void ListViewController::landScrollToItem()
{
    if (!m_scrollTarget || !m_scrollView || !m_document || m_placing)
        return;
    if (m_scrollView->isAnimatingScroll()) {
        // Looked at again after this turn: the animation's last step is taken while it still runs.
        if (!m_landingQueued) {
            // One queued look at a time, however often this is called. Each look queues the next
            // while the animation runs, and the call is dropped if the list is destroyed first.
            m_landingQueued = true;
            QMetaObject::invokeMethod(this, [this] {
                m_landingQueued = false;
                landScrollToItem();
            }, Qt::QueuedConnection);
        }
        return;
    }
    // Taken now: the corrections below place the rows again, which would land it a second time.
    const ScrollTarget target = *std::exchange(m_scrollTarget, std::nullopt);
    // Ended elsewhere (the user took the scroll bar) or the rows changed: nothing to correct.
    if ((m_scrollView->clipBounds().topLeft() - target.origin).manhattanLength() > 0.5 || target.row < 0
        || target.row >= int(m_rows.size()) || m_rows[size_t(target.row)].item->id() != target.id)
        return;
    // Where the row is now that the rows it passed are measured; a few passes at most, as the
    // rows shown at the new place are measured in turn.
    for (int pass = 0; pass < 4; ++pass) {
        const size_t row = size_t(target.row);
        const QRectF rect(0, m_rowTops[row], m_document->width(), m_rowTops[row + 1] - m_rowTops[row]);
        const QPointF origin = m_scrollView->visibleOrigin(rect, target.centered);
        // Settled: the row is where it was asked to be, and another pass would change nothing.
        if ((origin - m_scrollView->clipBounds().topLeft()).manhattanLength() <= 0.5)
            break;
        m_scrollView->scrollTo(origin, false, false);
        placeRowViews();
    }
}

void ListViewController::scrollToTop(bool animated)
{
    // Content starts below the top inset, so the top position is negative: -8 for an inset of 8.
    scrollView()->scrollTo(QPointF(0, -scrollView()->contentInsets().top), animated, true);
}

void ListViewController::scrollToBottom(bool animated)
{
    ScrollView *scroll = scrollView();
    scroll->scrollTo(QPointF(0, m_document->height() - scroll->height() + scroll->contentInsets().bottom), animated, false);
}

void ListViewController::scrollPageUp(bool animated, bool half)
{
    ScrollView *scroll = scrollView();
    // A whole page moves by nine tenths of the height, so the rows at the edge stay in sight as a
    // point of reference: 450 for a list 500 high.
    scroll->scrollTo(QPointF(0, scroll->clipBounds().y() - scroll->height() * (half ? 0.5 : 0.9)), animated, false);
}

void ListViewController::scrollPageDown(bool animated, bool half)
{
    ScrollView *scroll = scrollView();
    scroll->scrollTo(QPointF(0, scroll->clipBounds().y() + scroll->height() * (half ? 0.5 : 0.9)), animated, false);
}

void ListViewController::bringRowIntoView(int row, bool withHeader)
{
    if (row < 0 || row >= int(m_rows.size()))
        return;
    // A list without a size cannot scroll, so the row is kept and eventFilter() goes there at the
    // first resize to a real size. Just the latest row is remembered.
    if (!isViewLoaded() || view()->rect().isEmpty()) {
        m_scrollToRowOnDidAppear = row;
        return;
    }
    int shown = row;
    // The rectangle then runs from the top of the header to the bottom of the row, so a section's
    // first row appears with its title.
    if (withHeader && row > 0 && m_rows[size_t(row) - 1].isHeader)
        shown = row - 1;
    const QRectF rect(0, m_rowTops[size_t(shown)], m_document->width(), m_rowTops[size_t(row) + 1] - m_rowTops[size_t(shown)]);
    m_scrollView->scrollTo(m_scrollView->visibleOrigin(rect, false), false, true);
    // Places the rows of the new position at once, so the selection that callers change next finds
    // its row widget.
    placeRowViews();
}

// MARK: selection

bool ListViewController::isRowSelectable(int row) const
{
    return row >= 0 && row < int(m_rows.size()) && m_rows[size_t(row)].item->isSelectable();
}

ListItemPtr ListViewController::selectedItem() const
{
    if (m_selectedRow < 0 || m_selectedRow >= int(m_rows.size()))
        return nullptr;
    return m_rows[size_t(m_selectedRow)].item;
}

std::optional<QString> ListViewController::selectedItemId() const
{
    if (ListItemPtr item = selectedItem())
        return item->id();
    return std::nullopt;
}

// Counts the selected row among the selectable ones. For header, A, B, header, C with C selected,
// row 4 less two headers gives 2. No selection gives none, and a row past the end gives -1.
std::optional<int> ListViewController::selectedSelectableIndex() const
{
    if (m_selectedRow < 0)
        return std::nullopt;
    if (m_selectedRow >= int(m_rows.size()))
        return -1;
    int index = m_selectedRow;
    for (int row = 0; row <= m_selectedRow; ++row)
        if (!isRowSelectable(row))
            --index;
    return index;
}

ListItemPtr ListViewController::firstSelectableItem() const
{
    // Looks through the sections' items, so neither the table header, the section headers nor the
    // loading placeholders can be the answer.
    return ListSections::firstItem(m_sections, [](const ListItem &item) { return item.isSelectable(); });
}

bool ListViewController::isFirstSelectableItemSelected() const
{
    const std::optional<QString> selected = selectedItemId();
    for (int row = 0; row < int(m_rows.size()); ++row)
        if (isRowSelectable(row))
            return selected && m_rows[size_t(row)].item->id() == *selected;
    return false;
}

bool ListViewController::isLastSelectableItemSelected() const
{
    const std::optional<QString> selected = selectedItemId();
    for (int row = int(m_rows.size()) - 1; row >= 0; --row)
        if (isRowSelectable(row))
            return selected && m_rows[size_t(row)].item->id() == *selected;
    return false;
}

// Takes the row as it is, selectable or not: the check is up to the caller. A row past the end
// clears the selection, like -1.
void ListViewController::selectRow(int row)
{
    if (row >= int(m_rows.size()))
        row = -1;
    if (row == m_selectedRow)
        return;
    const int old = m_selectedRow;
    m_selectedRow = row;
    // A row also draws by the state of its neighbours, so three rows around the old and three
    // around the new selection are told. Numbers outside the shown rows find no widget and are
    // skipped.
    for (int touched : {old - 1, old, old + 1, row - 1, row, row + 1}) {
        if (ListRowView *rowView = m_shownRows.value(touched)) {
            rowView->setSelected(touched == row);
            // When the selection is cleared, `row` is -1 and would match the neighbour before row
            // 0; the first test prevents that.
            rowView->setPreviousRowSelected(row >= 0 && touched - 1 == row);
            rowView->setNextRowSelected(row >= 0 && touched + 1 == row);
        }
    }
    selectionDidChange();
}

void ListViewController::selectionDidChange()
{
    // A highlight left by the pointer would compete with a selection made by the keyboard, so it
    // fades out.
    if (m_selectionMode == SelectionMode::highlightOnHover)
        for (ListRowView *rowView : std::as_const(m_shownRows))
            rowView->setHighlighted(false, 0.15);
    // m_selectedRow has already changed, so the controller to deselect is found by the id noted
    // last time.
    if (m_lastSelectedItemId)
        if (ListItemViewController *controller = m_itemViews.value(*m_lastSelectedItemId))
            controller->setSelected(false);
    const std::optional<QString> selected = selectedItemId();
    if (selected != m_announcedSelectedItemId) {
        // Kept apart from m_lastSelectedItemId, which a reload clears, so a reload that ends on
        // the same id emits no signal. It is set before the signal, so a slot that selects again
        // is compared with the new value.
        m_announcedSelectedItemId = selected;
        Q_EMIT selectedItemIdChanged();
    }
    if (selected)
        if (ListItemViewController *controller = m_itemViews.value(*selected))
            controller->setSelected(true);
    m_lastSelectedItemId = selected;
}

bool ListViewController::selectPreviousItem(ModifierKeys modifiers)
{
    // With nothing selected the index is -1, and the search then starts at the end of the list.
    if (modifiers.isEmpty())
        return selectSelectableRowBefore(m_selectedRow, true, false);
    if (modifiers == ModifierKeys::command)
        return selectPreviousSection();
    if (modifiers == ModifierKeys::option) {
        // Moves five rows up, counting headers as rows. From row 12 the call below passes 8, and
        // the search starts at row 7; from row 5 or less it goes to the first selectable row.
        if (m_selectedRow - 5 <= 0)
            return selectSelectableRowAfter(-1, true);
        return selectSelectableRowBefore(m_selectedRow - 4, true, true);
    }
    return false;
}

bool ListViewController::selectNextItem(ModifierKeys modifiers)
{
    if (modifiers.isEmpty())
        return selectSelectableRowAfter(m_selectedRow, true);
    if (modifiers == ModifierKeys::command)
        return selectNextSection();
    if (modifiers == ModifierKeys::option) {
        const int count = int(m_rows.size());
        // The counterpart: from row 12 of 20 the search starts at row 17, and with fewer than five
        // rows left it takes the last selectable one.
        if (m_selectedRow + 5 >= count)
            return selectSelectableRowBefore(count, true, false);
        return selectSelectableRowAfter(m_selectedRow + 4, true);
    }
    return false;
}

// The index itself is not looked at: the search starts one above it. A negative index stands for
// the end of the list, and 0 finds nothing, as no row lies before it.
bool ListViewController::selectSelectableRowBefore(int index, bool scroll, bool revealHeader)
{
    int found = -1;
    if (index < 0) {
        for (int row = int(m_rows.size()) - 1; row >= 0 && found < 0; --row)
            if (isRowSelectable(row))
                found = row;
        if (found < 0)
            return false;
        if (scroll)
            bringRowIntoView(found, true);
    } else if (index == 0) {
        return false;
    } else {
        for (int row = std::min(index, int(m_rows.size())) - 1; row >= 0 && found < 0; --row)
            if (isRowSelectable(row))
                found = row;
        if (found < 0) {
            // Nothing selectable is left above, but the key should still reveal what is there: the
            // header just above, or, if that did not move the view, the very top.
            if (scroll && index - 1 < int(m_rows.size()) && m_rows[size_t(index) - 1].isHeader) {
                const qreal before = m_scrollView ? m_scrollView->clipBounds().y() : 0;
                // Only a list with a size shows the header now; none is remembered for later.
                if (isViewLoaded() && !view()->rect().isEmpty())
                    bringRowIntoView(index - 1, false);
                if (m_scrollView && m_scrollView->clipBounds().y() == before)
                    scrollToTop(false);
            }
            return false;
        }
        if (scroll)
            bringRowIntoView(found, revealHeader);
    }
    selectRow(found);
    return true;
}

// The mirror of the search upwards: it starts one below the index, and a negative index starts at
// row 0 and shows the section's header along with the row.
bool ListViewController::selectSelectableRowAfter(int index, bool scroll)
{
    int found = -1;
    if (index < 0) {
        for (int row = 0; row < int(m_rows.size()) && found < 0; ++row)
            if (isRowSelectable(row))
                found = row;
        if (found < 0)
            return false;
        if (scroll)
            bringRowIntoView(found, true);
    } else {
        if (index >= int(m_rows.size()) - 1)
            return false;
        for (int row = index + 1; row < int(m_rows.size()) && found < 0; ++row)
            if (isRowSelectable(row))
                found = row;
        if (found < 0)
            return false;
        if (scroll)
            bringRowIntoView(found, false);
    }
    selectRow(found);
    return true;
}

bool ListViewController::selectFirstItem(bool scroll)
{
    return selectSelectableRowAfter(-1, scroll);
}

bool ListViewController::selectLastItem(bool scroll)
{
    return selectSelectableRowBefore(int(m_rows.size()), scroll, false);
}

bool ListViewController::selectPreviousSection()
{
    if (m_rows.empty())
        return false;
    if (m_selectedRow < 0)
        return selectSelectableRowAfter(-1, true);
    const QString section = m_rows[size_t(m_selectedRow)].sectionId;
    // Goes back to where the run of rows with the same section id starts and gives the first
    // selectable row from there, up to and including the row asked about, or -1.
    auto firstSelectableOfRun = [&](int row) {
        const QString id = m_rows[size_t(row)].sectionId;
        int start = row;
        while (start > 0 && isSafeToAccessRow(start - 1, true) && m_rows[size_t(start) - 1].sectionId == id)
            --start;
        for (int r = start; r <= row; ++r)
            if (isRowSelectable(r))
                return r;
        return -1;
    };
    const int first = firstSelectableOfRun(m_selectedRow);
    // The first press goes to the top of the current section, the next one to the section before.
    // With header, A, B, header, C, D and D selected, it goes to C and then to A.
    if (first >= 0 && first != m_selectedRow) {
        bringRowIntoView(first, true);
        selectRow(first);
        return true;
    }
    for (int row = m_selectedRow - 1; row >= 0; --row) {
        if (m_rows[size_t(row)].sectionId == section)
            continue;
        const int candidate = firstSelectableOfRun(row);
        if (candidate >= 0) {
            bringRowIntoView(candidate, true);
            selectRow(candidate);
            return true;
        }
    }
    // Already at the first selectable row: the view still goes to the top, and true tells the
    // caller that the key has been used.
    scrollToTop(false);
    return true;
}

bool ListViewController::selectNextSection()
{
    if (m_rows.empty())
        return false;
    if (m_selectedRow < 0)
        return selectSelectableRowAfter(-1, true);
    if (m_selectedRow == int(m_rows.size()) - 1)
        return false;
    const QString section = m_rows[size_t(m_selectedRow)].sectionId;
    int lastSelectable = -1;
    int row = m_selectedRow + 1;
    for (; row < int(m_rows.size()) && m_rows[size_t(row)].sectionId == section; ++row)
        if (isRowSelectable(row))
            lastSelectable = row;
    // This is the last section, so the selection goes to its last selectable row, or nowhere if
    // there is none below.
    if (row >= int(m_rows.size())) {
        if (lastSelectable < 0)
            return false;
        bringRowIntoView(lastSelectable, false);
        selectRow(lastSelectable);
        return true;
    }
    if (isRowSelectable(row)) {
        bringRowIntoView(row, false);
        selectRow(row);
        return true;
    }
    // The next section starts with a header or another row that cannot be selected, so the first
    // selectable row after it is taken, even if it lies in a later section.
    return selectSelectableRowAfter(row, true);
}

bool ListViewController::selectItem(const QString &id, bool scroll)
{
    const auto found = std::find_if(m_rows.begin(), m_rows.end(), [&](const TableRow &row) { return row.item->id() == id; });
    if (found == m_rows.end())
        return false;
    const int row = int(found - m_rows.begin());
    if (scroll)
        bringRowIntoView(row, false);
    selectRow(row);
    return true;
}

// The index counts selectable rows from 0, as selectedSelectableIndex() does. A negative or too
// large index changes nothing and gives false.
bool ListViewController::selectItemAtSelectableIndex(int index)
{
    if (index < 0)
        return false;
    int count = 0;
    for (int row = 0; row < int(m_rows.size()); ++row) {
        if (!isRowSelectable(row))
            continue;
        if (count == index)
            return selectItem(m_rows[size_t(row)].item->id(), true);
        ++count;
    }
    return false;
}

bool ListViewController::performSelectedItemAction()
{
    if (!selectedItem() || !m_action)
        return false;
    m_action(*this);
    return true;
}

void ListViewController::performAction()
{
    // Runs without a selected item too, unlike performSelectedItemAction(), so the action has to
    // cope with none.
    if (m_action)
        m_action(*this);
}

void ListViewController::updateSections(QList<ListSectionPtr> sections, bool keepingSelectedItem, bool scrollToSelection,
                                        bool preferSelectionPosition)
{
    const int previousRow = m_selectedRow;
    std::optional<QString> previousSectionId;
    std::optional<QString> previousItemId;
    if (previousRow >= 0 && previousRow < int(m_rows.size())) {
        const TableRow &row = m_rows[size_t(previousRow)];
        // The placeholders vanish with this update, and what they stood for arrives at the end, so
        // the last new section takes the place of theirs.
        if (m_paginationPlaceholdersSection && row.sectionId == m_paginationPlaceholdersSection->id()) {
            if (!sections.isEmpty())
                previousSectionId = sections.last()->id();
        } else {
            previousSectionId = row.sectionId;
        }
        if (keepingSelectedItem || preferSelectionPosition)
            previousItemId = row.item->id();
    }
    // Also lets checkPagination() ask for a further page, which it refuses while placeholders are
    // present.
    m_paginationPlaceholdersSection.reset();
    m_sections = std::move(sections);
    // The new rows start without a selection; restoring picks one.
    m_selectedRow = -1;
    // Reloads with no selection, so listeners can hear of an empty selection before the restored
    // one is announced. The previous row, section and id were therefore read before this point.
    rebuildRows();
    restoreSelection(previousRow, previousSectionId, previousItemId, scrollToSelection, preferSelectionPosition);
}

void ListViewController::restoreSelection(int previousRow, const std::optional<QString> &sectionId,
                                          const std::optional<QString> &itemId, bool scroll, bool preferPosition)
{
    auto rowOfId = [&](const QString &id) {
        for (int row = 0; row < int(m_rows.size()); ++row)
            if (m_rows[size_t(row)].item->id() == id)
                return row;
        return -1;
    };
    auto restoredByPosition = [&]() {
        const int r = previousRow;
        if (r < 0)
            return false;
        // A row fits when it is selectable and belongs to the section that held the selection, so
        // a removed item is replaced by a neighbour and not by a row of another section.
        auto matches = [&](int row) {
            return sectionId && row >= 0 && row < int(m_rows.size()) && m_rows[size_t(row)].sectionId == *sectionId
                && isRowSelectable(row);
        };
        // The same index first, which holds the following item when the selected one was removed,
        // then the row above, then the one below.
        for (int candidate : {r, r - 1, r + 1}) {
            if (candidate == r - 1 && r <= 0)
                continue;
            if (matches(candidate)) {
                selectRow(candidate);
                return true;
            }
        }
        if (r == 0)
            return false;
        // The section offers nothing near, so the closest selectable row above is taken, whatever
        // its section, and failing that the first one in the list.
        if (!selectSelectableRowBefore(std::min(r, int(m_rows.size())), true, false))
            return selectSelectableRowAfter(-1, true);
        return true;
    };
    bool done = false;
    if (itemId) {
        const int row = rowOfId(*itemId);
        bool inView = false;
        if (row >= 0 && !preferPosition && m_scrollView && isViewLoaded() && !view()->rect().isEmpty()) {
            const QRectF rect(0, m_rowTops[size_t(row)], m_document->width(), m_rowTops[size_t(row) + 1] - m_rowTops[size_t(row)]);
            // If bringing the row into view would leave the scroll position as it is, the row is
            // already fully visible.
            inView = m_scrollView->visibleOrigin(rect, false).y() == m_scrollView->clipBounds().y();
        }
        // The item is followed when scrolling is allowed or it can be seen anyway. If it moved out
        // of sight and the view is to stay put, the selection stays at its position, where the
        // user is looking.
        if (row >= 0 && (scroll || (!preferPosition && inView))) {
            done = selectItem(*itemId, scroll);
        } else {
            done = restoredByPosition();
            if (!done)
                done = selectItem(*itemId, scroll);
        }
    }
    // A list that must have a selection falls back to its first selectable row.
    if (!done && !m_allowsEmptySelection && m_selectedRow < 0)
        selectSelectableRowAfter(-1, scroll);
}

// MARK: pointer

void ListViewController::setSelectionMode(SelectionMode mode)
{
    m_selectionMode = mode;
    if (mode != SelectionMode::highlightOnHover)
        for (ListRowView *rowView : std::as_const(m_shownRows))
            rowView->setHighlighted(false, 0);
}

void ListViewController::viewDidAppear()
{
    ViewController::viewDidAppear();
    // A list shown again starts without the hover it had when it was last hidden.
    if (m_selectionMode == SelectionMode::highlightOnHover)
        for (ListRowView *rowView : std::as_const(m_shownRows))
            rowView->setHighlighted(false, 0);
    // A list that opens under a resting pointer would otherwise take the row there as hovered.
    // hoverAt() ignores events at exactly this place until the pointer has moved.
    m_shouldIgnoreMouseOverEventAtLocation = QCursor::pos();
}

void ListViewController::checkHighlightAfterScroll()
{
    // The rows moved under a resting pointer: a highlight left on a row the pointer is no longer
    // over fades; the row now under it lights up at the next pointer move.
    if (m_selectionMode != SelectionMode::highlightOnHover || !isViewLoaded() || !view()->window()
        || !view()->isVisible())
        return;
    const int row = rowAt(view()->mapFromGlobal(QCursor::pos()));
    ListRowView *under = m_shownRows.value(row);
    if (row >= 0 && under && under->isHighlighted())
        return;
    for (ListRowView *rowView : std::as_const(m_shownRows))
        rowView->setHighlighted(false, 0.15);
}

void ListViewController::hoverAt(QPointF globalPos)
{
    if (m_shouldIgnoreMouseOverEventAtLocation) {
        if (*m_shouldIgnoreMouseOverEventAtLocation == globalPos)
            return;
        m_shouldIgnoreMouseOverEventAtLocation.reset();
    }
    int hovered = -1;
    if (m_scrollView && isViewLoaded()) {
        const QPointF inViewport = m_scrollView->viewport()->mapFromGlobal(globalPos);
        QWidget *window = view()->window();
        const QPoint inWindow = window->mapFromGlobal(globalPos.toPoint());
        QWidget *hit = window->childAt(inWindow);
        // Something outside this list's view, such as a popover in the same window, lies over the
        // pointer, so the row beneath is not hovered.
        const bool covered = hit && hit != view() && !view()->isAncestorOf(hit);
        // Rows scrolled out of the viewport still have a place in the document, so the viewport's
        // rectangle is checked before the row is looked up.
        if (m_scrollView->viewport()->rect().contains(inViewport.toPoint()) && !covered) {
            const int row = rowAt(view()->mapFromGlobal(globalPos));
            if (isRowSelectable(row))
                hovered = row;
        }
    }
    m_hoveredRow = hovered;
    switch (m_selectionMode) {
    case SelectionMode::highlightOnHover:
        for (auto it = m_shownRows.cbegin(); it != m_shownRows.cend(); ++it)
            it.value()->setHighlighted(it.key() == hovered, 0.07);
        break;
    case SelectionMode::selectOnHover:
        // The pointer left the rows, and the last selection stays unless the list may have none.
        if (hovered < 0 && !m_allowsEmptySelection)
            return;
        if (hovered == m_selectedRow)
            return;
        // Selects without scrolling: a list that moved under the pointer would bring another row
        // there and select that in turn.
        selectRow(hovered);
        break;
    case SelectionMode::regular:
        break;
    }
}

void ListViewController::handleClick(QPointF globalPos, bool doubleClick)
{
    const int row = rowAt(view()->mapFromGlobal(globalPos));
    if (!doubleClick) {
        // A click selects a selectable row (the pointer may not have moved over it yet).
        if (row >= 0 && isRowSelectable(row) && row != m_selectedRow)
            selectRow(row);
        else if (row >= 0 && !isRowSelectable(row) && m_allowsEmptySelection)
            selectRow(-1);
    }
    // The table reports a click only on the selected row.
    if (m_document->clickedRow(globalPos) < 0)
        return;
    // Where hovering already selects, a single click runs the action; in the other modes a click
    // selects and a double click runs it.
    if (!doubleClick && m_selectionMode == SelectionMode::selectOnHover)
        performAction();
    if (doubleClick && m_selectionMode != SelectionMode::selectOnHover)
        performAction();
}

void ListViewController::checkPagination(int row)
{
    auto provider = m_paginationStatusProvider.lock();
    // Placeholders on show mean that a page has been asked for, so no second request starts until
    // updateSections() removes them.
    if (!provider || m_rows.empty() || m_paginationPlaceholdersSection)
        return;
    const int threshold = provider->paginationThreshold();
    const int count = int(m_rows.size());
    // With 50 rows and a threshold of 10, rows 40 to 49 ask for a page. A list with no more rows
    // than the threshold does not ask at all.
    if (threshold >= count || row < count - threshold)
        return;
    const std::optional<ListPaginationStatus> status = provider->paginationStatus(m_rows.back().item->id());
    if (!status || !status->willLoad)
        return;
    class PlaceholderSection : public ListSection
    {
    public:
        // A new id for each page, so that the placeholder rows cannot be mixed up with a section
        // of the content.
        QString sectionId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        QList<ListItemPtr> placeholders;
        QString id() const override { return sectionId; }
        QList<ListItemPtr> items() const override { return placeholders; }
    };
    auto section = std::make_shared<PlaceholderSection>();
    for (const auto &placeholder : status->placeholders)
        section->placeholders.append(placeholder);
    m_paginationPlaceholdersSection = section;
    // Placeholders are added after the existing rows, so the index still means the same item after
    // the rebuild.
    const int selected = m_selectedRow;
    rebuildRows();
    if (selected >= 0)
        selectRow(selected);
}

// MARK: command numbers

void ListViewController::setDisplaysCommandNumberShortcuts(bool displays)
{
    if (m_displaysCommandNumberShortcuts == displays)
        return;
    m_displaysCommandNumberShortcuts = displays;
    if (displays) {
        // Keys go to whichever widget has the focus, often one outside the list, so they are
        // watched on the whole application.
        qApp->installEventFilter(this);
        m_keyFilterInstalled = true;
    } else {
        qApp->removeEventFilter(this);
        m_keyFilterInstalled = false;
        showCommandNumberIndicators(false);
    }
}

void ListViewController::showCommandNumberIndicators(bool show)
{
    // Showing and hiding both settle a pending timer; hiding without this would let the digits
    // appear a moment later.
    if (m_commandNumberShortcutIndicatorTimer) {
        Scheduler::shared().cancel(m_commandNumberShortcutIndicatorTimer);
        m_commandNumberShortcutIndicatorTimer = 0;
    }
    // placeRowViews() reads the flag to give digits to rows that scroll in later.
    m_commandNumberShortcutIndicatorsVisible = show;
    int number = 0;
    for (int row = 0; row < int(m_rows.size()); ++row) {
        QString text;
        if (isRowSelectable(row)) {
            // Selectable rows are counted through the whole table, not just the shown part, so a
            // digit stays with its row while scrolling. The tenth shows 0 and later ones nothing;
            // a row that does not support the shortcut still uses up its number.
            ++number;
            if (show && number <= 10 && m_rows[size_t(row)].item->supportsCommandNumberShortcut())
                text = QString::number(number % 10);
        }
        if (ListRowView *rowView = m_shownRows.value(row))
            rowView->setIndicator(text);
    }
}

// MARK: events

bool ListViewController::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Comes first: during a drag the filter sees events of the whole application, and a narrowed
    // drag event must not go any further.
    if (m_dragging && filterLocalDragEvent(watched, event))
        return true;
    if (m_keyFilterInstalled && (type == QEvent::KeyPress || type == QEvent::KeyRelease) && isViewLoaded()
        && view()->isVisible()) {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *widget = qobject_cast<QWidget *>(watched);
        // Keys meant for another window leave the indicators alone, and auto-repeat is skipped
        // because holding the key is not a new press.
        if (widget && widget->window() == view()->window() && !key->isAutoRepeat()) {
            // The modifier state after this key: a press adds its modifier, a release takes it away
            // (a platform may report the state from before the key).
            const Qt::KeyboardModifiers all = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;
            Qt::KeyboardModifier changed = Qt::NoModifier;
            switch (key->key()) {
            case Qt::Key_Control:
                changed = Qt::ControlModifier;
                break;
            case Qt::Key_Shift:
                changed = Qt::ShiftModifier;
                break;
            case Qt::Key_Alt:
                changed = Qt::AltModifier;
                break;
            case Qt::Key_Meta:
                changed = Qt::MetaModifier;
                break;
            default:
                break;
            }
            if (changed != Qt::NoModifier) {
                Qt::KeyboardModifiers now = key->modifiers() & all;
                if (type == QEvent::KeyPress)
                    now |= changed;
                else
                    now &= ~Qt::KeyboardModifiers(changed);
                // Control alone starts the wait of 0.4 seconds, so a quickly typed shortcut shows
                // no digits. Adding Shift makes the state Control and Shift, which ends it again.
                if (now == Qt::ControlModifier) {
                    if (!m_commandNumberShortcutIndicatorsVisible && !m_commandNumberShortcutIndicatorTimer) {
                        m_commandNumberShortcutIndicatorTimer = Scheduler::shared().schedule(0.4, [this] {
                            m_commandNumberShortcutIndicatorTimer = 0;
                            showCommandNumberIndicators(true);
                        }, this);
                    }
                } else if (m_commandNumberShortcutIndicatorsVisible || m_commandNumberShortcutIndicatorTimer) {
                    showCommandNumberIndicators(false);
                }
            } else if (type == QEvent::KeyPress
                       && (m_commandNumberShortcutIndicatorsVisible || m_commandNumberShortcutIndicatorTimer)) {
                // Another key means that a shortcut is being typed, so the digits go, or do not
                // appear in the first place.
                showCommandNumberIndicators(false);
            }
        }
        // The keys are watched and never taken, so the focused widget gets them as usual.
        return false;
    }
    if (watched == m_document || (m_scrollView && watched == m_scrollView->viewport())) {
        if (type == QEvent::Move && watched == m_document && m_selectionMode == SelectionMode::highlightOnHover)
            QMetaObject::invokeMethod(
                    this,
                    [self = QPointer<ListViewController>(this)] {
                        if (self)
                            self->checkHighlightAfterScroll();
                    },
                    Qt::QueuedConnection);
        if (type == QEvent::Move || type == QEvent::Resize) {
            if (type == QEvent::Resize && watched == m_document) {
                auto *resize = static_cast<QResizeEvent *>(event);
                // Only a new width can change heights; the document's height is set by the list
                // itself. One row without a cached constant height is enough to measure all rows
                // again.
                if (resize->oldSize().width() != resize->size().width() && !m_rows.empty()) {
                    bool remeasure = false;
                    for (const TableRow &row : m_rows)
                        if (!m_constantHeights.contains(heightCacheKey(*row.item))) {
                            remeasure = true;
                            break;
                        }
                    // A width the rows were already laid out at: the rows that change height
                    // move with the default animation; the first real width places them at once.
                    if (remeasure && !m_placing) {
                        // A previous width of zero means that the list is being laid out for the
                        // first time, so there are no places on screen to move from.
                        if (resize->oldSize().width() > 0) {
                            measureAllRowsAnimated();
                        } else {
                            recomputeGeometry();
                            updateEmptyStateOffset();
                        }
                    }
                }
            }
            placeRowViews();
            placeScrollingAccessories();
        }
    }
    if (m_accessoriesScroll && watched && (watched == m_headerView || watched == m_footerView)
        && (type == QEvent::LayoutRequest || type == QEvent::ShowToParent || type == QEvent::HideToParent)) {
        // A scrolling header or footer that changed its size or visibility takes its new room.
        QMetaObject::invokeMethod(this, [self = QPointer<ListViewController>(this)] {
            if (self)
                self->placeScrollingAccessories();
        }, Qt::QueuedConnection);
    }
    if (isViewLoaded() && watched == view() && type == QEvent::Resize) {
        // The empty state has no layout of its own in the container, so it takes the new size
        // here.
        applyEmptyStateVisibility();
        if (!view()->rect().isEmpty()) {
            // With a size for the first time and nothing selected, the first selectable row is
            // chosen. A remembered scroll is dropped, as the list should then open at its top.
            if (!selectedItem() && !m_allowsEmptySelection) {
                selectSelectableRowAfter(-1, false);
                m_scrollToRowOnDidAppear.reset();
            } else if (m_scrollToRowOnDidAppear) {
                const int row = *m_scrollToRowOnDidAppear;
                m_scrollToRowOnDidAppear.reset();
                // This event arrives before the container's layout has passed the size on; the
                // scroll below needs the viewport's real height and measured rows.
                layoutRows();
                if (row < int(m_rows.size())) {
                    const QRectF rect(0, m_rowTops[size_t(row)], m_document->width(),
                                      m_rowTops[size_t(row) + 1] - m_rowTops[size_t(row)]);
                    m_scrollView->scrollTo(m_scrollView->visibleOrigin(rect, true), false, true);
                }
            }
        }
    }
    auto *widget = qobject_cast<QWidget *>(watched);
    // Pointer events reach a row's own view first and then, unless it takes them, the row: they are
    // read at the row (and the document between rows) so that each counts once.
    const bool inRows = widget && m_document && (widget == m_document || dynamic_cast<ListRowView *>(widget));
    if (inRows && (type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick)) {
        // A click the row did not take goes on to the document as a new event of the same time.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const auto stamp = std::make_tuple(int(type), mouse->timestamp(), mouse->globalPosition());
        if (m_lastClick == stamp)
            return ViewController::eventFilter(watched, event);
        m_lastClick = stamp;
    }
    if (inRows) {
        switch (type) {
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            m_dragPress.reset();
            // Kept in the document's coordinates, the same ones startDragIfNeeded() measures the
            // distance in. Buttons other than the left give row -1 and leave no press to drag
            // from.
            const QPoint point = m_document->mapFromGlobal(mouse->globalPosition().toPoint());
            const int row = mouse->button() == Qt::LeftButton ? rowAt(view()->mapFromGlobal(mouse->globalPosition())) : -1;
            if (row >= 0)
                m_dragPress = std::pair(row, point);
            break;
        }
        case QEvent::MouseMove: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if ((mouse->buttons() & Qt::LeftButton) && startDragIfNeeded(mouse->globalPosition()))
                return true;
            hoverAt(mouse->globalPosition());
            break;
        }
        case QEvent::Leave:
            // Moving from the gap between rows onto a row widget also leaves the document; the
            // far-off point clears the hover, and the next move over a row sets it again.
            if (widget == m_document)
                hoverAt(QPointF(-1e9, -1e9));
            break;
        case QEvent::MouseButtonRelease: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            m_dragPress.reset();
            // Qt sends the release to the widget that was pressed, even when the pointer has left
            // it; such a release is not a click.
            if (mouse->button() == Qt::LeftButton && widget->rect().contains(mouse->position().toPoint()))
                handleClick(mouse->globalPosition(), false);
            break;
        }
        case QEvent::MouseButtonDblClick: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton)
                handleClick(mouse->globalPosition(), true);
            break;
        }
        default:
            break;
        }
    }
    return ViewController::eventFilter(watched, event);
}

} // namespace murvane
