// Keyboard-style selection over sections and items.
#include "MurvaneUI/Extensions/SelectionAdditions.h"

#include <QAbstractItemView>

namespace murvane {

// Moves a selection through a two-level model, as arrow keys would, and names scroll options for
// display. The public select methods work out a target path and go through select(), which updates
// the selection, then the current index, then the view. currentItem() reads that state back from
// the selection model, so the previous and next steps keep no position of their own.
// numberOfSections() is 0 without a selection or model, and that result guards the other calls.
QString ScrollPosition::description(quint32 position)
{
    static const std::pair<quint32, const char *> names[] = {
        {top, "top"}, {bottom, "bottom"}, {nearestHorizontalEdge, "nearestHorizontalEdge"},
        {nearestVerticalEdge, "nearestVerticalEdge"}, {centeredVertically, "centeredVertically"},
        {centeredHorizontally, "centeredHorizontally"}, {left, "left"}, {right, "right"},
        {leadingEdge, "leadingEdge"}, {trailingEdge, "trailingEdge"},
    };
    QStringList parts;
    for (const auto &[bits, name] : names) {
        // Tests bits, so combined options each give a name: 5 gives "top, bottom". Zero gives an
        // empty string, and bits without a name are ignored.
        if ((position & bits) == bits)
            parts.append(QString::fromLatin1(name));
    }
    return parts.join(QStringLiteral(", "));
}

// Keeps plain pointers and deletes neither, so both objects must outlive this one unless the view
// is null.
SectionedSelection::SectionedSelection(QItemSelectionModel *selection, QAbstractItemView *view)
    : m_selection(selection), m_view(view)
{
}

int SectionedSelection::numberOfSections() const
{
    return m_selection && m_selection->model() ? m_selection->model()->rowCount() : 0;
}

int SectionedSelection::numberOfItems(int section) const
{
    if (section < 0 || section >= numberOfSections())
        return 0;
    const QAbstractItemModel *model = m_selection->model();
    // Items are the children of the section's index in column 0.
    return model->rowCount(model->index(section, 0));
}

bool SectionedSelection::isEmpty() const
{
    for (int section = 0; section < numberOfSections(); ++section) {
        if (numberOfItems(section) > 0)
            return false;
    }
    return true;
}

// Needs a selection with a model and an existing section; select() checks numberOfSections()
// before calling this.
QModelIndex SectionedSelection::index(const IndexPath &path) const
{
    const QAbstractItemModel *model = m_selection->model();
    return model->index(path.item, 0, model->index(path.section, 0));
}

std::optional<IndexPath> SectionedSelection::currentItem() const
{
    if (!m_selection)
        return std::nullopt;
    auto toPath = [](const QModelIndex &index) -> std::optional<IndexPath> {
        // Top-level rows are sections, so a selected section header yields no item.
        if (!index.isValid() || !index.parent().isValid())
            return std::nullopt;
        return IndexPath{index.row(), index.parent().row()};
    };
    // The current index is preferred because a selection can hold several items, and steps should
    // start from the one moved to last. If it is not selected, the first selected index stands in.
    if (m_selection->isSelected(m_selection->currentIndex()))
        return toPath(m_selection->currentIndex());
    const QModelIndexList selected = m_selection->selectedIndexes();
    return selected.isEmpty() ? std::nullopt : toPath(selected.first());
}

void SectionedSelection::select(const IndexPath &path, quint32 scrollPosition, bool exclusively)
{
    if (numberOfSections() == 0)
        return;
    const QModelIndex target = index(path);
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::Select;
    // Clear empties the old selection in the same call; without it the target is added to what is
    // selected.
    if (exclusively)
        flags |= QItemSelectionModel::Clear;
    m_selection->select(target, flags);
    // select() does not move the current index, so it is set here, with NoUpdate to leave the
    // selection just made alone. currentItem() relies on this to find the new position.
    m_selection->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    if (scrollPosition != ScrollPosition::none && m_view) {
        QAbstractItemView::ScrollHint hint = QAbstractItemView::EnsureVisible;
        // The first match wins, so top combined with bottom scrolls to the top. Horizontal, edge
        // and side options alone just make the item visible.
        if (scrollPosition & ScrollPosition::top)
            hint = QAbstractItemView::PositionAtTop;
        else if (scrollPosition & ScrollPosition::bottom)
            hint = QAbstractItemView::PositionAtBottom;
        else if (scrollPosition & ScrollPosition::centeredVertically)
            hint = QAbstractItemView::PositionAtCenter;
        m_view->scrollTo(target, hint);
    }
}

bool SectionedSelection::selectFirstItem(int section, quint32 scrollPosition, bool exclusively)
{
    if (section < 0 || section >= numberOfSections() || numberOfItems(section) == 0)
        return false;
    // IndexPath takes the item first, then the section.
    select({0, section}, scrollPosition, exclusively);
    return true;
}

bool SectionedSelection::selectLastItem(int section, quint32 scrollPosition, bool exclusively)
{
    if (section < 0 || section >= numberOfSections() || numberOfItems(section) == 0)
        return false;
    select({numberOfItems(section) - 1, section}, scrollPosition, exclusively);
    return true;
}

void SectionedSelection::selectItem(const IndexPath &path, quint32 scrollPosition)
{
    select(path, scrollPosition, true);
}

bool SectionedSelection::selectPreviousItem(quint32 scrollPosition)
{
    if (numberOfSections() == 0)
        return false;
    const auto current = currentItem();
    // With nothing selected, both directions start at the first item of section 0. The result is
    // true even when that section is empty and nothing gets selected.
    if (!current) {
        if (numberOfItems(0) > 0)
            select({0, 0}, scrollPosition, true);
        return true;
    }
    std::optional<IndexPath> candidate;
    if (current->item > 0) {
        candidate = current->replacingItem(current->item - 1);
    } else {
        // Walks back over empty sections to the last item of the nearest filled one: with 2, 0 and
        // 3 items, the step from item 0 of section 2 lands on item 1 of section 0.
        for (int section = current->section - 1; section >= 0 && !candidate; --section) {
            if (const int count = numberOfItems(section); count > 0)
                candidate = IndexPath{count - 1, section};
        }
    }
    if (!candidate)
        return false;
    select(*candidate, scrollPosition, true);
    return true;
}

bool SectionedSelection::selectNextItem(quint32 scrollPosition)
{
    if (numberOfSections() == 0)
        return false;
    const auto current = currentItem();
    if (!current) {
        if (numberOfItems(0) > 0)
            select({0, 0}, scrollPosition, true);
        return true;
    }
    std::optional<IndexPath> candidate;
    if (current->item + 1 < numberOfItems(current->section)) {
        candidate = current->replacingItem(current->item + 1);
    } else {
        // The mirror of the backward walk, landing on the first item of the next filled section.
        // Past the last item there is no candidate, so the selection stays and the result is
        // false.
        for (int section = current->section + 1; section < numberOfSections() && !candidate; ++section) {
            if (numberOfItems(section) > 0)
                candidate = IndexPath{0, section};
        }
    }
    if (!candidate)
        return false;
    select(*candidate, scrollPosition, true);
    return true;
}

} // namespace murvane
