// Keyboard-style selection in sectioned item views: a two-level model whose top rows are sections
// and whose children are items, selected through a QItemSelectionModel.
#pragma once

#include <QItemSelectionModel>
#include <QString>

#include <optional>

class QAbstractItemView;

namespace murvane {

// An item and the section it belongs to.
struct IndexPath
{
    int item = 0;
    int section = 0;

    static IndexPath firstItemInSection(int section) { return {0, section}; }
    IndexPath replacingItem(int newItem) const { return {newItem, section}; }
    IndexPath replacingSection(int newSection) const { return {item, newSection}; }
    friend bool operator==(const IndexPath &, const IndexPath &) = default;
};

// Where a selected item is scrolled to; an option set with the platform's raw values.
namespace ScrollPosition {
inline constexpr quint32 none = 0;
inline constexpr quint32 top = 1;
inline constexpr quint32 centeredVertically = 2;
inline constexpr quint32 bottom = 4;
inline constexpr quint32 left = 8;
inline constexpr quint32 centeredHorizontally = 16;
inline constexpr quint32 right = 32;
inline constexpr quint32 leadingEdge = 64;
inline constexpr quint32 trailingEdge = 128;
inline constexpr quint32 nearestVerticalEdge = 256;
inline constexpr quint32 nearestHorizontalEdge = 512;
// The names of the options the value holds, in the fixed order of descriptions, joined by ", ".
QString description(quint32 position);
} // namespace ScrollPosition

// The selection operations over a selection model of a sectioned model. With a view, selections
// that name a scroll position also scroll the view to the item.
class SectionedSelection
{
public:
    explicit SectionedSelection(QItemSelectionModel *selection, QAbstractItemView *view = nullptr);

    bool isEmpty() const;
    int numberOfSections() const;
    int numberOfItems(int section) const;
    QModelIndex index(const IndexPath &path) const;
    // One member of the selection (the current index when selected), or none.
    std::optional<IndexPath> currentItem() const;

    bool selectFirstItem(int section, quint32 scrollPosition, bool exclusively);
    bool selectLastItem(int section, quint32 scrollPosition, bool exclusively);
    void selectItem(const IndexPath &path, quint32 scrollPosition);
    bool selectPreviousItem(quint32 scrollPosition);
    bool selectNextItem(quint32 scrollPosition);

private:
    void select(const IndexPath &path, quint32 scrollPosition, bool exclusively);

    QItemSelectionModel *m_selection;
    QAbstractItemView *m_view;
};

} // namespace murvane
