// A fixed list of items without a table: each item's row controller sits in its own container, the
// containers are stacked top to bottom on the toolkit's scroll view, and each container is as high
// as its row answers. Containers and their controllers are kept by item id across reloads.
#pragma once

#include "MurvaneCore/AnyCancellable.h"
#include "MurvaneUI/Components/List/ListModel.h"
#include "MurvaneUI/Views/MurvaneView.h"
#include "MurvaneUI/Views/ViewController.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace murvane {

class ScrollView;

namespace list_detail {

// Hosts one item's row controller and is as high as the row answers.
class StaticListItemContainer : public MurvaneView
{
    Q_OBJECT

public:
    StaticListItemContainer(ListItemPtr item, const QRect &frame);
    ~StaticListItemContainer() override;

    const ListItemPtr &item() const { return m_item; }
    ListItemViewController *itemViewController() const { return m_itemViewController.get(); }
    // The row's height at the container's width; a constant answer is asked once.
    qreal height();
    qreal heightAt(qreal width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    ListItemPtr m_item;
    std::unique_ptr<ListItemViewController> m_itemViewController;
    QSet<AnyCancellable> m_subscriptions;
    std::optional<ListItemViewHeight> m_heightData;
};

} // namespace list_detail

class StaticListViewController : public ViewController
{
    Q_OBJECT

public:
    explicit StaticListViewController(QObject *parent = nullptr);
    ~StaticListViewController() override;

    ScrollView *scrollView();
    QWidget *verticalStackView();

    const QList<ListItemPtr> &items() const { return m_items; }
    // Stores the items and reloads.
    void setItems(QList<ListItemPtr> items);

    // The row controller shown for the item's id, if a container exists; makes nothing.
    ListItemViewController *itemView(const ListItem &item) const;
    bool scrollToItem(const ListItem &item, bool centered, bool animated);
    // The sum of every item's row height, at most maxHeight when that is above 0.
    qreal contentHeight(qreal maxHeight);
    // Brings containers and stack in line with the items; put off until the view is shown with a size.
    void reload();
    list_detail::StaticListItemContainer *container(const ListItemPtr &item);

    // Whether a reload waits for a size.
    bool reloadWhenNonEmptyBounds() const { return m_reloadWhenNonEmptyBounds; }

protected:
    void loadView() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void viewDidLayout();
    bool hasLaidOutSize();

    QPointer<ScrollView> m_scrollView;
    QPointer<MurvaneView> m_documentView;
    QPointer<QWidget> m_verticalStackView;
    QVBoxLayout *m_stackLayout = nullptr;
    QList<ListItemPtr> m_items;
    QHash<QString, QPointer<list_detail::StaticListItemContainer>> m_itemContainers;
    bool m_reloadWhenNonEmptyBounds = false;
};

} // namespace murvane
