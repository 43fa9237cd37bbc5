// The list mode's content: date section headers, one card per recording, and the paging footer,
// as a flat model that a QListView draws row by row (only the rows on screen are painted), with
// the painter of the cards.
#pragma once

#include "Murvane/Recordings/RecordingsViewModel.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

namespace murvane::NotesList {

class RecordingListState;

class RecordingListContent : public QAbstractListModel
{
    Q_OBJECT
public:
    enum class Kind { header, row, trigger, loading };
    enum Role { KindRole = Qt::UserRole + 1, PreviewRole, TargetIdRole };

    struct Entry
    {
        Kind kind = Kind::row;
        QString title;                       // header: the section's title
        QPointer<Recordings::Preview> preview; // row
        QString targetId;                    // the entry's scroll target
    };

    explicit RecordingListContent(QObject *parent = nullptr);

    // Rebuilds the entries from the sections the list shows and the paging state.
    void setContent(const Recordings::PreviewGroups &groups, bool showsTrigger, qint64 windowGrowth, bool loadingBottom);
    const QList<Entry> &entries() const { return m_entries; }
    // The row of a scroll target ("list-top", "section-…", a recording id); -1 when absent.
    int rowOfTarget(const QString &targetId) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<Entry> m_entries;
    QHash<QString, int> m_rowOfTarget;
};

// Paints headers, cards, the 1 px trigger and the loading dots.
class RecordingRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    struct RowFlags
    {
        bool selected = false;
        bool selectionMode = false;
        bool bulkSelected = false;
        bool hovered = false;
        // How far the card has eased into its hovered and its selected look (0 to 1); without
        // them the looks follow `hovered` and `selected` at once.
        std::optional<double> hoverLook;
        std::optional<double> selectedLook;
        // A merged source on its way out of the list: how far it has folded away (0 untouched,
        // 1 gone), drawn as a picture tube switching off.
        double collapse = 0;
        // A row coming into the list: how far it has come (1 in), drawn as transparent as it is
        // out and grown from 92 % of its size about its centre.
        double presence = 1;
        // How far the selection checkbox has come in place of the star (0 to 1), scaled from
        // nothing about its centre as it fades; without it `selectionMode` decides at once.
        std::optional<double> checkboxPresence;
    };
    // Per row: selected by the router, bulk-selected, hovered (the list answers).
    using FlagsFor = std::function<RowFlags(const Recordings::Preview &)>;

    // The size a row coming in grows from.
    static constexpr double arrivalScale = 0.92;

    explicit RecordingRowDelegate(FlagsFor flags, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The card inside a row's rectangle, and the star (or checkbox) inside the card.
    static QRect cardRect(const QRect &rowRect);
    static QRect starRect(const QRect &rowRect);
    static int rowHeight(const Recordings::Preview &preview);

    // Paints one card (benchmarks and renders call it too).
    static void paintCard(QPainter *painter, const QRect &rowRect, const Recordings::Preview &preview,
                          const RowFlags &flags, bool dark);

private:
    FlagsFor m_flags;
};

} // namespace murvane::NotesList
