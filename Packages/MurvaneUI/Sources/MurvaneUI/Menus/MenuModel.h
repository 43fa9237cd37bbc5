// The data source of one menu level: its sections of items, the texts around the list, the none
// item, remembered additional items, and the search that turns a text into the sections to show.
#pragma once

#include "MurvaneCore/AnyCancellable.h"
#include "MurvaneLog/Result.h"
#include "MurvaneUI/Menus/MenuItem.h"

#include <QList>
#include <QRect>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace murvane {

class Popover;

// Models are shared reference objects compared by identity; make them with create().
class MenuModel : public std::enable_shared_from_this<MenuModel>
{
public:
    using SearchCompletion = std::function<void(Result<QList<MenuSection>>)>;

    struct Options
    {
        std::optional<QString> id;
        QList<MenuSection> sections;
        std::optional<QString> searchFieldPlaceholder;
        std::optional<QString> initiallyHighlightedItemId;
    };

    // Every item of the sections links to the new model.
    static std::shared_ptr<MenuModel> create(Options options);
    // No id and one untitled section, with a new random id, holding the items.
    static std::shared_ptr<MenuModel> create(QList<std::shared_ptr<MenuItem>> items,
                                             std::optional<QString> searchFieldPlaceholder = std::nullopt,
                                             std::optional<QString> initiallyHighlightedItemId = std::nullopt);
    virtual ~MenuModel();

    MenuModel(const MenuModel &) = delete;
    MenuModel &operator=(const MenuModel &) = delete;

    virtual const std::optional<QString> &id() const { return m_id; }
    virtual void setId(std::optional<QString> id) { m_id = std::move(id); }
    virtual const QList<MenuSection> &sections() const { return m_sections; }
    // A different value unlinks every old item, then links every new one; an equal one changes nothing.
    virtual void setSections(QList<MenuSection> sections);
    virtual const std::optional<QString> &headerTitle() const { return m_headerTitle; }
    virtual void setHeaderTitle(std::optional<QString> title) { m_headerTitle = std::move(title); }
    virtual const std::optional<QString> &headerDescription() const { return m_headerDescription; }
    virtual void setHeaderDescription(std::optional<QString> text) { m_headerDescription = std::move(text); }
    virtual bool hidesSearchBar() const { return m_hidesSearchBar; }
    virtual void setHidesSearchBar(bool hides) { m_hidesSearchBar = hides; }
    virtual const std::shared_ptr<MenuItem> &noneItem() const { return m_noneItem; }
    virtual void setNoneItem(std::shared_ptr<MenuItem> item);
    virtual const std::optional<QString> &searchFieldPlaceholder() const { return m_searchFieldPlaceholder; }
    virtual void setSearchFieldPlaceholder(std::optional<QString> text) { m_searchFieldPlaceholder = std::move(text); }
    virtual const std::optional<QString> &initiallyHighlightedItemId() const { return m_initiallyHighlightedItemId; }
    virtual void setInitiallyHighlightedItemId(std::optional<QString> id) { m_initiallyHighlightedItemId = std::move(id); }
    virtual bool wantsItemsPrefetch() const { return m_wantsItemsPrefetch; }
    virtual void setWantsItemsPrefetch(bool wants) { m_wantsItemsPrefetch = wants; }
    virtual const std::optional<QString> &emptyStateDescription() const { return m_emptyStateDescription; }
    virtual void setEmptyStateDescription(std::optional<QString> text) { m_emptyStateDescription = std::move(text); }
    // Cap of the list's content height in a menu; 0 or less means none.
    virtual qreal maxHeight() const { return m_maxHeight; }
    virtual void setMaxHeight(qreal height) { m_maxHeight = height; }
    const QList<std::shared_ptr<MenuItem>> &additionalItems() const { return m_additionalItems; }

    // The sections for a text: titles matched case-insensitively as substrings, sections without a
    // match left out, additional items merged and the none item added. This model completes before
    // it returns; its token does nothing.
    [[nodiscard]] virtual AnyCancellable search(const QString &text, SearchCompletion completion);
    virtual void prefetchItems() {}
    virtual QList<MenuSection> sectionsAddingNoneItem(QList<MenuSection> sections, const QString &searchText) const;
    virtual QList<MenuSection> sectionsAddingAdditionalItems(QList<MenuSection> sections,
                                                             const QString &searchText) const;
    // Remembers an item at the front (once per id), keeping at most `limit` (0 or more).
    virtual void addAdditionalItem(const std::shared_ptr<MenuItem> &item, int limit);

    std::shared_ptr<MenuItem> itemWithId(const QString &id) const;
    std::shared_ptr<MenuItem> firstItem() const;
    std::shared_ptr<MenuItem> itemAfter(const MenuItem &item) const;
    std::shared_ptr<MenuItem> itemBefore(const MenuItem &item) const;
    bool hasNoItems() const;
    // This model under its id and every submenu model with an id reachable from it.
    std::map<std::optional<QString>, std::shared_ptr<MenuModel>> menuModelsById();

    // Presents the model in a transient popover without arrow, under the rectangle of `view`
    // (Qt coordinates of the view), closed when an item of this model has run.
    std::shared_ptr<Popover> showInPopover(const QRect &rect, QWidget *view, std::optional<qreal> preferredWidth);

    // Whether an item's title matches a search text.
    static bool matches(const MenuItem &item, const QString &text);

    // Points every item of the sections at this model.
    void linkItems(const QList<MenuSection> &sections);

protected:
    explicit MenuModel(Options options);

private:
    std::optional<QString> m_id;
    QList<MenuSection> m_sections;
    std::optional<QString> m_headerTitle;
    std::optional<QString> m_headerDescription;
    bool m_hidesSearchBar = false;
    std::shared_ptr<MenuItem> m_noneItem;
    std::optional<QString> m_searchFieldPlaceholder;
    std::optional<QString> m_initiallyHighlightedItemId;
    bool m_wantsItemsPrefetch = true;
    std::optional<QString> m_emptyStateDescription;
    qreal m_maxHeight = 206.0;
    QList<std::shared_ptr<MenuItem>> m_additionalItems;
    // The results of the texts typed on the way to the last search (each a prefix of the next),
    // for the sections they were taken from: a longer text filters the result of its longest
    // prefix instead of every item again.
    struct SearchStep
    {
        QString text;
        QList<MenuSection> result;
    };
    QList<MenuSection> m_searchSource;
    std::vector<SearchStep> m_searchSteps;
    QList<MenuSection> filteredSections(const QString &text);
};

} // namespace murvane
