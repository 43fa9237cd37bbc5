// The content model of the toolkit's lists: items and sections, the row controller interface and its
// height answer, loading placeholders and the pages they stand for.
#pragma once

#include "MurvaneCore/AnyCancellable.h"
#include "MurvaneUI/Views/ViewController.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <typeinfo>

class QMimeData;

namespace murvane {

class ListItemViewController;

// The class of a row's view controller: its name (the default reuse identifier) and how to make one.
struct ListItemViewType
{
    QString name;
    std::function<ListItemViewController *()> make;

    template<typename Controller>
    static ListItemViewType of()
    {
        return {QString::fromLatin1(typeid(Controller).name()), [] { return new Controller(); }};
    }
};

// One row's model. Items are shared reference objects; the lists compare them by id, except for
// height announcements, which are matched by the item's address.
class ListItem : public std::enable_shared_from_this<ListItem>
{
public:
    // "itemHeightChangedNotification": an item's row changed height; the item is the sender.
    static const QString itemHeightChangedNotification;

    virtual ~ListItem();
    virtual QString id() const = 0;
    virtual bool isSelectable() const { return false; }
    virtual qreal selectionHorizontalInset() const { return 8.0; }
    virtual bool supportsCommandNumberShortcut() const { return true; }
    virtual ListItemViewType viewType() const = 0;
    virtual QString reuseIdentifier() const { return viewType().name; }
    // What a drag of the row carries; nothing means the row cannot be dragged. The caller owns it.
    virtual QMimeData *dragNDropContent() const { return nullptr; }
    // The row's height when it can be told without a row controller (one measured before, or an
    // estimate for a row not shown yet, which its controller's `heightOnceShown` then corrects);
    // none asks the controller.
    virtual std::optional<qreal> heightWithoutView(qreal width) const
    {
        Q_UNUSED(width);
        return std::nullopt;
    }
};
using ListItemPtr = std::shared_ptr<ListItem>;

// One group of rows under an optional header row.
class ListSection
{
public:
    virtual ~ListSection();
    virtual QString id() const = 0;
    virtual ListItemPtr headerItem() const { return nullptr; }
    virtual QList<ListItemPtr> items() const = 0;
};
using ListSectionPtr = std::shared_ptr<ListSection>;

// A row controller's answer to "how high is your row at this width".
struct ListItemViewHeight
{
    enum class Kind { constant, reusable, uncached };
    Kind kind = Kind::constant;
    qreal height = 0;
    // Only for reusable answers: handed back at the next measurement.
    QVariant context;

    static ListItemViewHeight constant(qreal height) { return {Kind::constant, height, {}}; }
    static ListItemViewHeight reusable(QVariant context, qreal height) { return {Kind::reusable, height, std::move(context)}; }
    static ListItemViewHeight uncached(qreal height) { return {Kind::uncached, height, {}}; }
};

// Marks items that stand in for rows still loading.
class PlaceholderListItem : public ListItem
{
};

struct ListPaginationStatus
{
    // True: show the placeholders at the end while the next page loads; false: nothing to show.
    bool willLoad = false;
    QList<std::shared_ptr<PlaceholderListItem>> placeholders;

    static ListPaginationStatus loading(QList<std::shared_ptr<PlaceholderListItem>> placeholders)
    {
        return {true, std::move(placeholders)};
    }
    static ListPaginationStatus didLoad() { return {false, {}}; }
};

// Asked for the next page once a row near the end is shown; the list holds it weakly.
class ListPaginationStatusProvider
{
public:
    virtual ~ListPaginationStatusProvider();
    virtual int paginationThreshold() const = 0;
    virtual std::optional<ListPaginationStatus> paginationStatus(const QString &afterItemId) = 0;
};

// The row controller interface. The list binds an item by setting the represented object, tells
// the controller whether its row is selected and asks it for the row's height.
class ListItemViewController : public ViewController
{
    Q_OBJECT

public:
    explicit ListItemViewController(QObject *parent = nullptr);
    ~ListItemViewController() override;

    virtual bool isSelected() const { return m_isSelected; }
    virtual void setSelected(bool selected) { m_isSelected = selected; }
    virtual ListItemViewHeight height(qreal width, const QVariant &context);
    // The height of the shown row when it may differ from the answer the row was placed with (a
    // row placed by its item's estimate); none keeps the row as it is.
    virtual std::optional<qreal> heightOnceShown(qreal width)
    {
        Q_UNUSED(width);
        return std::nullopt;
    }

    const ListItemPtr &representedObject() const { return m_representedObject; }
    virtual void setRepresentedObject(ListItemPtr object) { m_representedObject = std::move(object); }

    // Observation tokens of the row; a controller is reused, so rows empty this when they rebind.
    QSet<AnyCancellable> &subscriptions() { return m_subscriptions; }

private:
    bool m_isSelected = false;
    ListItemPtr m_representedObject;
    QSet<AnyCancellable> m_subscriptions;
};

// The base of every row controller: turns the represented object into a typed item and calls
// update() when the item should be shown again.
template<typename Item>
class TypedListItemViewController : public ListItemViewController
{
public:
    using ListItemViewController::ListItemViewController;

    const std::shared_ptr<Item> &representedListItem() const { return m_item; }
    void setRepresentedListItem(std::shared_ptr<Item> item)
    {
        std::shared_ptr<Item> old = std::exchange(m_item, std::move(item));
        if (!shouldUpdate(old, m_item) || !m_item)
            return;
        view();
        update(*m_item);
    }

    // An object of another type unbinds; nothing keeps the item that is shown.
    void setRepresentedObject(ListItemPtr object) override
    {
        ListItemViewController::setRepresentedObject(object);
        if (!object)
            return;
        setRepresentedListItem(std::dynamic_pointer_cast<Item>(object));
    }

protected:
    virtual void update(const Item &) {}
    virtual bool shouldUpdate(const std::shared_ptr<Item> &, const std::shared_ptr<Item> &) { return true; }

private:
    std::shared_ptr<Item> m_item;
};

namespace ListSections {
// Every item of every section, in order; an exception from the body stops the walk.
void forEachItem(const QList<ListSectionPtr> &sections, const std::function<void(const ListItemPtr &)> &body);
ListItemPtr firstItem(const QList<ListSectionPtr> &sections, const std::function<bool(const ListItem &)> &predicate);
// Items of all sections; header items do not count.
int itemCount(const QList<ListSectionPtr> &sections);
} // namespace ListSections

} // namespace murvane
