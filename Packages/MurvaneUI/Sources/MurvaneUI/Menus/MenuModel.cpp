// Menu models: the links of their items, the local search, none and additional items, lookups.
#include "MurvaneUI/Menus/MenuModel.h"

#include <QSet>
#include <QUuid>

#include <deque>

namespace murvane {

std::shared_ptr<MenuModel> MenuModel::create(Options options)
{
    // The model must belong to a shared_ptr before its items are linked: linkItems() calls
    // shared_from_this(), which throws std::bad_weak_ptr when called from the constructor.
    std::shared_ptr<MenuModel> model(new MenuModel(std::move(options)));
    model->linkItems(model->m_sections);
    return model;
}

std::shared_ptr<MenuModel> MenuModel::create(QList<std::shared_ptr<MenuItem>> items,
                                             std::optional<QString> searchFieldPlaceholder,
                                             std::optional<QString> initiallyHighlightedItemId)
{
    // A fresh UUID keeps the section ids of two such models apart.
    const MenuSection section{.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                              .title = std::nullopt,
                              .items = std::move(items)};
    return create({.sections = {section},
                   .searchFieldPlaceholder = std::move(searchFieldPlaceholder),
                   .initiallyHighlightedItemId = std::move(initiallyHighlightedItemId)});
}

MenuModel::MenuModel(Options options)
    : m_id(std::move(options.id)),
      m_sections(std::move(options.sections)),
      m_searchFieldPlaceholder(std::move(options.searchFieldPlaceholder)),
      m_initiallyHighlightedItemId(std::move(options.initiallyHighlightedItemId))
{
}

MenuModel::~MenuModel() = default;

void MenuModel::linkItems(const QList<MenuSection> &sections)
{
    const std::shared_ptr<MenuModel> self = shared_from_this();
    for (const MenuSection &section : sections)
        for (const auto &item : section.items)
            item->setParentMenuModel(self);
}

void MenuModel::setSections(QList<MenuSection> sections)
{
    if (sections == m_sections)
        return;
    // The old items are unlinked before the new ones are linked, so an item present in both lists
    // ends up pointing at this model; the other order would leave it without a parent.
    const QList<MenuSection> old = std::exchange(m_sections, std::move(sections));
    for (const MenuSection &section : old)
        for (const auto &item : section.items)
            item->setParentMenuModel(nullptr);
    linkItems(m_sections);
}

void MenuModel::setNoneItem(std::shared_ptr<MenuItem> item)
{
    if (item == m_noneItem)
        return;
    // The old none item is unlinked only while it still points here; another model may have linked
    // it since.
    if (m_noneItem && m_noneItem->parentMenuModel().get() == this)
        m_noneItem->setParentMenuModel(nullptr);
    m_noneItem = std::move(item);
    if (m_noneItem)
        m_noneItem->setParentMenuModel(shared_from_this());
}

bool MenuModel::matches(const MenuItem &item, const QString &text)
{
    // Compared in place: lowering both texts made two copies per item and keystroke.
    return text.isEmpty() || item.title().contains(text, Qt::CaseInsensitive);
}

// Each result is kept as a step for the next keystroke. After "s", "se" and "set", typing "sea"
// drops "set" and filters the result of "se"; going back to "se" returns its kept result.
QList<MenuSection> MenuModel::filteredSections(const QString &text)
{
    // m_searchSource shares the list's data, so that address cannot be reused while it is held,
    // and a change to the model's list detaches to a new one. Comparing address and size is
    // therefore enough.
    const QList<MenuSection> &source = sections();
    // Titles never change, so results stay good while the very same sections are searched.
    if (source.constData() != m_searchSource.constData() || source.size() != m_searchSource.size()) {
        m_searchSteps.clear();
        m_searchSource = source;
    }
    // Keep the steps that lead to this text; the longest of them holds every item that can match.
    while (!m_searchSteps.empty() && !text.startsWith(m_searchSteps.back().text))
        m_searchSteps.pop_back();
    if (!m_searchSteps.empty() && m_searchSteps.back().text == text)
        return m_searchSteps.back().result;
    // `from` may refer into m_searchSteps, so nothing may be pushed there until the loop is done:
    // growing the vector would leave the reference dangling.
    const QList<MenuSection> &from = m_searchSteps.empty() ? source : m_searchSteps.back().result;
    QList<MenuSection> result;
    for (const MenuSection &section : from) {
        MenuSection filtered{.id = section.id, .title = section.title, .items = {}};
        // Until an item fails, the section's own list is shared instead of copied item by item.
        qsizetype matched = 0;
        const qsizetype count = section.items.size();
        while (matched < count && matches(*section.items[matched], text))
            ++matched;
        if (matched == count) {
            filtered.items = section.items;
        } else {
            // The item at `matched` has just failed, so the scan resumes one after it: with a
            // failure at index 2, items 0 and 1 are copied and the loop starts at 3.
            filtered.items.reserve(count);
            filtered.items.append(section.items.cbegin(), section.items.cbegin() + matched);
            for (qsizetype index = matched + 1; index < count; ++index)
                if (matches(*section.items[index], text))
                    filtered.items.append(section.items[index]);
        }
        if (!filtered.items.isEmpty())
            result.append(std::move(filtered));
    }
    m_searchSteps.push_back({text, result});
    return result;
}

AnyCancellable MenuModel::search(const QString &text, SearchCompletion completion)
{
    // An empty text returns the sections unfiltered, empty ones included, and leaves the kept
    // steps alone.
    QList<MenuSection> result = text.isEmpty() ? sections() : filteredSections(text);
    // Additional items may have come from elsewhere; linking makes this model their parent, which
    // is what showInPopover() compares before it closes.
    if (!m_additionalItems.isEmpty()) {
        result = sectionsAddingAdditionalItems(std::move(result), text);
        linkItems(result);
    }
    result = sectionsAddingNoneItem(std::move(result), text);
    if (completion)
        completion(std::move(result));
    return AnyCancellable::empty();
}

QList<MenuSection> MenuModel::sectionsAddingAdditionalItems(QList<MenuSection> sections,
                                                            const QString &searchText) const
{
    if (sections.isEmpty() || !searchText.isEmpty() || m_additionalItems.isEmpty())
        return sections;
    const MenuSection first = sections.takeFirst();
    // Additional items go first and win over an item with the same id: additional [b] and a first
    // section [a, b, c] give [b, a, c].
    QList<std::shared_ptr<MenuItem>> kept;
    QSet<QString> ids;
    for (const auto &candidates : {m_additionalItems, first.items})
        for (const auto &item : candidates)
            if (!ids.contains(item->id())) {
                ids.insert(item->id());
                kept.append(item);
            }
    sections.prepend({.id = first.id, .title = first.title, .items = std::move(kept)});
    return sections;
}

QList<MenuSection> MenuModel::sectionsAddingNoneItem(QList<MenuSection> sections, const QString &searchText) const
{
    const std::shared_ptr<MenuItem> &none = noneItem();
    if (!none || (!searchText.isEmpty() && !matches(*none, searchText)))
        return sections;
    // The count is taken after filtering: the none item joins a lone section, but gets a section
    // under its own id when there are none or several. `sections` is a copy, so the model's lists
    // and the kept steps stay unchanged.
    if (sections.size() == 1)
        sections.first().items.prepend(none);
    else
        sections.prepend({.id = none->id(), .title = std::nullopt, .items = {none}});
    return sections;
}

// An item whose id is already remembered keeps its place. With [a, b, c] and a limit of 3, adding
// d gives [d, a, b]; adding a new item with a limit of 0 or less empties the list.
void MenuModel::addAdditionalItem(const std::shared_ptr<MenuItem> &item, int limit)
{
    for (const auto &existing : m_additionalItems)
        if (existing->id() == item->id())
            return;
    m_additionalItems.prepend(item);
    if (m_additionalItems.size() > qMax(0, limit))
        m_additionalItems.resize(qMax(0, limit));
}

// Looks through the sections only: the none item and additional items are not found unless a
// section holds them too.
std::shared_ptr<MenuItem> MenuModel::itemWithId(const QString &id) const
{
    for (const MenuSection &section : sections())
        for (const auto &item : section.items)
            if (item->id() == id)
                return item;
    return nullptr;
}

std::shared_ptr<MenuItem> MenuModel::firstItem() const
{
    for (const MenuSection &section : sections())
        if (!section.items.isEmpty())
            return section.items.first();
    return nullptr;
}

// Goes by id and crosses section borders: in [a, b], [c] the item after b is c. The last item and
// an unknown id give null.
std::shared_ptr<MenuItem> MenuModel::itemAfter(const MenuItem &item) const
{
    bool found = false;
    for (const MenuSection &section : sections())
        for (const auto &candidate : section.items) {
            if (found)
                return candidate;
            found = candidate->id() == item.id();
        }
    return nullptr;
}

// `previous` trails one item behind across sections; the first item and an unknown id give null.
std::shared_ptr<MenuItem> MenuModel::itemBefore(const MenuItem &item) const
{
    std::shared_ptr<MenuItem> previous;
    for (const MenuSection &section : sections())
        for (const auto &candidate : section.items) {
            if (candidate->id() == item.id())
                return previous;
            previous = candidate;
        }
    return nullptr;
}

bool MenuModel::hasNoItems() const
{
    for (const MenuSection &section : sections())
        if (!section.items.isEmpty())
            return false;
    return true;
}

std::map<std::optional<QString>, std::shared_ptr<MenuModel>> MenuModel::menuModelsById()
{
    std::map<std::optional<QString>, std::shared_ptr<MenuModel>> result;
    // The root is entered even without an id, under std::nullopt, so a screen showing a model
    // without an id can find it.
    result[id()] = shared_from_this();
    std::deque<std::shared_ptr<MenuModel>> work{shared_from_this()};
    // Menus are trees; a model reached twice is walked once, so a mistaken cycle cannot hang.
    QSet<const MenuModel *> walked;
    while (!work.empty()) {
        const std::shared_ptr<MenuModel> model = work.front();
        work.pop_front();
        if (walked.contains(model.get()))
            continue;
        walked.insert(model.get());
        for (const MenuSection &section : model->sections())
            for (const auto &item : section.items) {
                // A submenu without an id is neither entered nor walked, so the menus below it are
                // not reached through it.
                const auto *submenu = std::get_if<MenuItem::ShowSubmenu>(&item->action());
                if (!submenu || !submenu->menuModel || !submenu->menuModel->id())
                    continue;
                // Of two models with the same id, the one met later replaces the earlier.
                result[submenu->menuModel->id()] = submenu->menuModel;
                work.push_front(submenu->menuModel);
            }
    }
    return result;
}

} // namespace murvane
