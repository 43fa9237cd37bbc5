// The fixed list: containers per item id, stacked on the scroll view.
#include "MurvaneUI/Components/List/StaticListViewController.h"

#include "MurvaneCore/NotificationObservation.h"
#include "MurvaneUI/Views/ScrollView.h"

#include <QEvent>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace murvane {

namespace list_detail {

// The item's view type makes the row controller, which gets its item before view() is first
// called. The row widget sits in no layout: it is sized here and again in resizeEvent. The frame
// is only a starting size, since the fixed vertical policy makes the stack use the height from
// sizeHint or heightForWidth.
StaticListItemContainer::StaticListItemContainer(ListItemPtr item, const QRect &frame)
    : m_item(std::move(item))
{
    m_itemViewController.reset(m_item->viewType().make());
    setGeometry(frame);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_itemViewController->setRepresentedObject(m_item);
    QWidget *row = m_itemViewController->view();
    row->setParent(this);
    row->setGeometry(rect());
    row->show();
    QPointer<StaticListItemContainer> guard(this);
    // A height change only calls updateGeometry, which makes the enclosing layout ask for the
    // height again. The guard turns the callback into a no-op once the container is gone.
    m_subscriptions.insert(Notifications::observe(ListItem::itemHeightChangedNotification, m_item.get(),
                                                  [guard](const NotificationData &) {
                                                      if (guard)
                                                          guard->updateGeometry();
                                                  }));
}

StaticListItemContainer::~StaticListItemContainer()
{
    // The height observation ends before the row controller goes, while m_item still holds the
    // observed item.
    m_subscriptions.clear();
    m_itemViewController.reset();
}

qreal StaticListItemContainer::height()
{
    return heightAt(width());
}

// The last answer decides whether the row is asked again. A constant one is returned for every
// width: after a constant 32 at width 200, a call with width 500 gives 32 without asking. A
// reusable one is asked again and gets its own earlier context back; any other kind is asked with
// an empty context.
qreal StaticListItemContainer::heightAt(qreal width)
{
    if (m_heightData && m_heightData->kind == ListItemViewHeight::Kind::constant)
        return m_heightData->height;
    const QVariant context = m_heightData && m_heightData->kind == ListItemViewHeight::Kind::reusable
                                     ? m_heightData->context
                                     : QVariant();
    m_heightData = m_itemViewController->height(width, context);
    return m_heightData->height;
}

QSize StaticListItemContainer::sizeHint() const
{
    // Width 0 leaves the width to the stack. The height is rounded up so that a row of 31.2 gets
    // 32 and is not cut off. The cast is needed because height() stores its answer in
    // m_heightData.
    return QSize(0, int(std::ceil(const_cast<StaticListItemContainer *>(this)->height())));
}

int StaticListItemContainer::heightForWidth(int width) const
{
    return int(std::ceil(const_cast<StaticListItemContainer *>(this)->heightAt(width)));
}

void StaticListItemContainer::resizeEvent(QResizeEvent *event)
{
    MurvaneView::resizeEvent(event);
    if (QWidget *row = m_itemViewController->view())
        row->setGeometry(rect());
}

} // namespace list_detail

using list_detail::StaticListItemContainer;

StaticListViewController::StaticListViewController(QObject *parent)
    : ViewController(parent)
{
}

// Containers that have already gone with their widget tree read as null here, and deleting null
// does nothing.
StaticListViewController::~StaticListViewController()
{
    for (const auto &container : std::as_const(m_itemContainers))
        delete container.data();
    m_itemContainers.clear();
}

// Made on first use, and made again if the widget has been destroyed, because the QPointer then
// reads null.
ScrollView *StaticListViewController::scrollView()
{
    if (!m_scrollView) {
        m_scrollView = new ScrollView();
        m_scrollView->setIgnoresAlwaysShowScrollBarPreference(true);
        m_scrollView->setScrollerStyle(ScrollView::ScrollerStyle::overlay);
        m_scrollView->setIgnoreContentInsetsInHitTest(true);
        m_scrollView->setAutoscrollEnabled(false);
        m_scrollView->setFrameShape(QFrame::NoFrame);
        m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_scrollView->setAutoFillBackground(false);
        m_scrollView->viewport()->setAutoFillBackground(false);
    }
    return m_scrollView;
}

QWidget *StaticListViewController::verticalStackView()
{
    if (!m_verticalStackView) {
        m_verticalStackView = new QWidget();
        m_stackLayout = new QVBoxLayout(m_verticalStackView);
        m_stackLayout->setContentsMargins(0, 0, 0, 0);
        m_stackLayout->setSpacing(0);
    }
    return m_verticalStackView;
}

void StaticListViewController::loadView()
{
    ScrollView *scroll = scrollView();
    m_documentView = new MurvaneView();
    auto *documentLayout = new QVBoxLayout(m_documentView);
    documentLayout->setContentsMargins(0, 0, 0, 0);
    documentLayout->setSpacing(0);
    documentLayout->addWidget(verticalStackView());
    // The stretch takes up spare height below the rows, so a short list stays at the top of a tall
    // viewport.
    documentLayout->addStretch(1);
    scroll->setDocumentView(m_documentView);
    scroll->installEventFilter(this);
    setView(scroll);
}

bool StaticListViewController::eventFilter(QObject *watched, QEvent *event)
{
    // These events are the moments when the view may first be visible with a size, which is what a
    // postponed reload waits for.
    if (watched == m_scrollView
        && (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest))
        viewDidLayout();
    return ViewController::eventFilter(watched, event);
}

void StaticListViewController::viewDidLayout()
{
    if (!m_reloadWhenNonEmptyBounds || !hasLaidOutSize())
        return;
    // Cleared before the reload, because reload() sets the flag again if it has to wait once more.
    m_reloadWhenNonEmptyBounds = false;
    reload();
}

void StaticListViewController::setItems(QList<ListItemPtr> items)
{
    m_items = std::move(items);
    reload();
}

// Finds the container by item id, so a new item object with a known id keeps its row controller,
// which is merely given the new object. Otherwise a container is made with a provisional height of
// 32; it is not in the stack until reload() inserts it.
StaticListItemContainer *StaticListViewController::container(const ListItemPtr &item)
{
    const QString id = item->id();
    if (StaticListItemContainer *found = m_itemContainers.value(id)) {
        ListItemViewController *controller = found->itemViewController();
        if (controller->representedObject() != item)
            controller->setRepresentedObject(item);
        return found;
    }
    const QRect bounds = view()->rect();
    auto *made = new StaticListItemContainer(item, QRect(bounds.x(), bounds.y(), bounds.width(), 32));
    m_itemContainers.insert(id, made);
    return made;
}

bool StaticListViewController::hasLaidOutSize()
{
    // A widget that was never shown has a made-up size, not one its window gave it.
    return isViewLoaded() && view()->isVisible() && !view()->rect().isEmpty();
}

// Walks the items in order and moves only containers that are out of place. With a and c shown and
// a, b, c wanted, b is inserted at 1, which already puts c at 2, so c is not touched. Containers
// whose id is no longer among the items are removed at the end.
void StaticListViewController::reload()
{
    if (!hasLaidOutSize()) {
        m_reloadWhenNonEmptyBounds = true;
        return;
    }
    verticalStackView();
    QSet<QString> stale(m_itemContainers.keyBegin(), m_itemContainers.keyEnd());
    for (int index = 0; index < m_items.size(); ++index) {
        const ListItemPtr &item = m_items[index];
        StaticListItemContainer *shown = container(item);
        stale.remove(item->id());
        const int position = m_stackLayout->indexOf(shown);
        if (position >= 0) {
            if (position == index)
                continue;
            m_stackLayout->removeWidget(shown);
        }
        // The index is held to the layout's count. Two items with the same id share one container:
        // at index 1 it is found at 0 and taken out, leaving a count of 0, so it goes back in at
        // 0.
        m_stackLayout->insertWidget(std::min(m_stackLayout->count(), index), shown);
        shown->show();
    }
    for (const QString &id : std::as_const(stale)) {
        StaticListItemContainer *gone = m_itemContainers.take(id);
        if (!gone)
            continue;
        m_stackLayout->removeWidget(gone);
        delete gone;
    }
}

ListItemViewController *StaticListViewController::itemView(const ListItem &item) const
{
    const StaticListItemContainer *found = m_itemContainers.value(item.id());
    return found ? found->itemViewController() : nullptr;
}

bool StaticListViewController::scrollToItem(const ListItem &item, bool centered, bool animated)
{
    StaticListItemContainer *found = m_itemContainers.value(item.id());
    // mapTo needs the document to be an ancestor. A container that contentHeight() made before the
    // first reload is not in the stack yet, so the answer is false.
    if (!found || !m_documentView || !m_documentView->isAncestorOf(found))
        return false;
    const QRectF rect(found->mapTo(m_documentView, QPoint(0, 0)), QSizeF(found->size()));
    m_scrollView->scrollTo(m_scrollView->visibleOrigin(rect, centered), animated, true);
    return true;
}

// Asks every item's container for its height, making those that do not exist yet, so it also works
// before a reload. Rows of 32, 32 and 40 give 104; a maxHeight of 80 gives 80, and 0 or less means
// no limit.
qreal StaticListViewController::contentHeight(qreal maxHeight)
{
    qreal sum = 0;
    for (const ListItemPtr &item : std::as_const(m_items))
        sum += container(item)->height();
    const qreal cap = maxHeight > 0 ? maxHeight : std::numeric_limits<qreal>::max();
    return std::min(sum, cap);
}

} // namespace murvane
