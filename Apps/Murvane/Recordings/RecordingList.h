// The observable lists of recordings: items ordered by date (newest first), looked up by id through
// an index, changed row by row so that views redraw only what changed.
#pragma once

#include "Murvane/Recordings/RecordingsValues.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QAbstractListModel>
#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace murvane::Recordings {

// The list model part shared by every element type.
class ListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int version READ version NOTIFY versionChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { IdRole = Qt::UserRole + 1, DateRole, StarredRole, FolderIdRole, ObjectRole };

    using QAbstractListModel::QAbstractListModel;

    // Increases by one after every change of the items.
    int version() const { return m_version; }
    int count() const { return m_count; }
    QHash<int, QByteArray> roleNames() const override;

    // An item of this list changed a value the rows show (items call it on their parent; cheaper
    // than a connection per item and signal).
    virtual void itemDataChanged(QObject *item) = 0;
    static void notifyParentList(QObject *item)
    {
        if (auto *list = qobject_cast<ListModel *>(item->parent()))
            list->itemDataChanged(item);
    }

    // How long after the last change the date groups are rebuilt (a burst of changes costs one).
    static constexpr double kRegroupDelay = 0.3;

Q_SIGNALS:
    void versionChanged();
    void countChanged();
    void groupedRecordingsChanged();

protected:
    // Bookkeeping after each change of the items.
    void itemsChanged(int newCount);
    virtual void scheduleRegroup() {}

private:
    int m_version = 0;
    int m_count = 0;
};

// T is a QObject with id(), date(), title(), starred(), folderId(), version(), isUpToDate(B),
// update(B) and a constructor from B, its backend form.
template<typename T>
class List : public ListModel
{
public:
    using ListModel::ListModel;

    const QList<T *> &recordings() const { return m_items; }
    T *item(const QString &id) const { return m_index.value(id); }
    bool contains(const QString &id) const { return m_index.contains(id); }
    int rowOf(const T *item) const
    {
        // Not (or no longer) in the list: answered by the index, never by a scan.
        if (!item || m_index.value(item->id()) != item)
            return -1;
        auto it = std::lower_bound(m_items.cbegin(), m_items.cend(), item->date(),
                                   [](const T *a, const QDateTime &date) { return a->date() > date; });
        for (; it != m_items.cend(); ++it) {
            if (*it == item)
                return int(it - m_items.cbegin());
            if ((*it)->date() != item->date())
                break;
        }
        // Dates equal by value but not by ordering (invalid dates): fall back to a scan.
        return int(m_items.indexOf(const_cast<T *>(item)));
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_items.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_items.size())
            return {};
        const T *item = m_items.at(index.row());
        switch (role) {
        case Qt::DisplayRole: return item->title();
        case IdRole: return item->id();
        case DateRole: return item->date();
        case StarredRole: return item->starred();
        case FolderIdRole: return item->folderId() ? QVariant(*item->folderId()) : QVariant();
        case ObjectRole: return QVariant::fromValue(static_cast<QObject *>(const_cast<T *>(item)));
        default: return {};
        }
    }

    // Merges one backend object: an existing item takes its contents unless it already shows them
    // or holds a later version; a new one is inserted at its date position.
    template<typename B>
    T *upsert(const B &value, const std::function<void(const B &, T *)> &onUpdate = {},
              const std::function<void(T *)> &onInsert = {})
    {
        if (T *existing = item(value.id)) {
            if (existing->version() <= value.version && !existing->isUpToDate(value))
                updateItem(existing, [&] { existing->update(value); });
            if (onUpdate)
                onUpdate(value, existing);
            return existing;
        }
        T *created = new T(value, this);
        if (onInsert)
            onInsert(created);
        insertSorted(created);
        return created;
    }

    // Adds an item at the end, unsorted (the previews mirror of a loaded recording).
    void append(T *item)
    {
        item->setParent(this);
        const int row = int(m_items.size());
        beginInsertRows({}, row, row);
        m_items.append(item);
        m_index.insert(item->id(), item);
        endInsertRows();
        itemsChanged(int(m_items.size()));
    }

    void insertSorted(T *item)
    {
        item->setParent(this);
        auto it = std::upper_bound(m_items.begin(), m_items.end(), item->date(),
                                   [](const QDateTime &date, const T *b) { return date > b->date(); });
        const int row = int(it - m_items.begin());
        beginInsertRows({}, row, row);
        m_items.insert(row, item);
        m_index.insert(item->id(), item);
        endInsertRows();
        itemsChanged(int(m_items.size()));
    }

    // Removes every item with the id; one change also when none matched.
    void removeAll(const QString &id)
    {
        for (int row = int(m_items.size()) - 1; row >= 0; --row) {
            if (m_items.at(row)->id() != id)
                continue;
            beginRemoveRows({}, row, row);
            T *gone = m_items.takeAt(row);
            endRemoveRows();
            gone->deleteLater();
        }
        m_index.remove(id);
        itemsChanged(int(m_items.size()));
    }

    // Removes the item with the id without deleting it (the caller owns it); nothing when absent.
    T *take(const QString &id)
    {
        T *found = item(id);
        const int row = rowOf(found);
        if (row < 0)
            return nullptr;
        beginRemoveRows({}, row, row);
        m_items.removeAt(row);
        m_index.remove(id);
        found->setParent(nullptr);
        endRemoveRows();
        itemsChanged(int(m_items.size()));
        return found;
    }

    // Makes the list hold exactly `values` (a fresh server list or the cache's): gone items removed
    // (unless `keep` names them), known ones updated in place, new ones inserted at their date
    // positions, runs of neighbouring rows in one step. Applied in slices of at most about
    // `budgetMs` each with the event loop turning in between, so that a long list never holds up
    // the thread. `accept` is asked for each value when its slice runs (an id deleted meanwhile
    // stays out); `done` runs after the last slice. A later merge drops the rest of this one.
    template<typename B>
    void replaceAllInSlices(QList<B> values, std::function<bool(const QString &)> keep,
                            std::function<bool(const QString &)> accept, std::function<void()> done, int budgetMs = 4)
    {
        const quint64 generation = ++m_mergeGeneration;
        removeAbsent(values, keep);
        itemsChanged(int(m_items.size()));
        // Room for every incoming id at once: a first load of thousands does not grow the index
        // step by step.
        m_index.reserve(std::max(m_index.size(), values.size()));
        auto state = std::make_shared<SlicedMerge<B>>(
                SlicedMerge<B>{std::move(values), 0, std::move(accept), std::move(done), budgetMs});
        applySlice(state, generation);
    }

    // Brings a fetched page into the list without removing anything: known items take a changed
    // entry (never a lower version), new ones are inserted unless `shouldSkip` says their id is
    // being deleted. A page that changes nothing leaves the list (and its version) alone.
    template<typename B>
    void mergePage(const QList<B> &page, const std::function<bool(const QString &)> &shouldSkip = {},
                   const std::function<void(const B &)> &onUpdate = {}, const std::function<void(T *)> &onInsert = {})
    {
        if (page.isEmpty())
            return;
        QList<T *> created;
        bool changed = false;
        for (const B &value : page)
            changed = mergeEntry(value, shouldSkip, onUpdate, onInsert, created) || changed;
        if (!changed && created.isEmpty())
            return;
        insertCreated(created);
        itemsChanged(int(m_items.size()));
    }

    // Makes the page the list's content, keeping besides it only the recordings made on this
    // computer that the backend does not list yet (their ids hold "local_id_"), and those
    // `keepAbsent` names. Stored also for an empty page. An unfinished sliced merge (the cache's) is dropped: the page is newer.
    template<typename B>
    void replaceWithFirstPage(const QList<B> &page, const std::function<bool(const QString &)> &shouldSkip = {},
                              const std::function<void(const B &)> &onUpdate = {},
                              const std::function<void(T *)> &onInsert = {},
                              const std::function<bool(const QString &)> &keepAbsent = {})
    {
        ++m_mergeGeneration;
        removeAbsent(page, [&keepAbsent](const QString &id) {
            return id.contains(QLatin1String("local_id_")) || (keepAbsent && keepAbsent(id));
        });
        QList<T *> created;
        for (const B &value : page)
            mergeEntry(value, shouldSkip, onUpdate, onInsert, created);
        insertCreated(created);
        itemsChanged(int(m_items.size()));
    }

    // The items grouped by date (this week, last week, this month, one group per older month),
    // groups and items newest first. Rebuilt kRegroupDelay after the last change, off the GUI
    // thread, from a snapshot of the dates taken on it; a grouping that finishes after a newer
    // change is dropped (the newer one follows).
    using Group = std::pair<DateCategory, QList<T *>>;
    const QList<Group> &groupedRecordings() const { return m_groups; }

    // Runs a change of one item and reports its row, moving it when its date changed.
    void updateItem(T *item, const std::function<void()> &change) { updateItem(item, change, true); }

private:
    void updateItem(T *item, const std::function<void()> &change, bool countChange)
    {
        const int before = rowOf(item);
        const QDateTime oldDate = item->date();
        m_updating = item;
        change();
        m_updating = nullptr;
        if (before < 0)
            return;
        if (item->date() != oldDate) {
            m_items.removeAt(before);
            auto it = std::upper_bound(m_items.begin(), m_items.end(), item->date(),
                                       [](const QDateTime &date, const T *b) { return date > b->date(); });
            const int after = int(it - m_items.begin());
            m_items.insert(before, item);
            if (after != before) {
                beginMoveRows({}, before, before, {}, after > before ? after + 1 : after);
                m_items.move(before, after);
                endMoveRows();
            }
        }
        const int row = rowOf(item);
        Q_EMIT dataChanged(index(row), index(row));
        if (countChange)
            itemsChanged(int(m_items.size()));
    }

public:
    void itemDataChanged(QObject *changed) override
    {
        T *item = static_cast<T *>(changed);
        if (m_updating == item)
            return;
        const int row = rowOf(item);
        if (row >= 0)
            Q_EMIT dataChanged(index(row), index(row));
    }

private:
    // One entry of a fetched page: a known item takes it when it changed and is not older; a new
    // one waits in `created` unless skipped. True when a known item changed.
    template<typename B>
    bool mergeEntry(const B &value, const std::function<bool(const QString &)> &shouldSkip,
                    const std::function<void(const B &)> &onUpdate, const std::function<void(T *)> &onInsert,
                    QList<T *> &created)
    {
        if (T *existing = item(value.id)) {
            if (existing->version() > value.version || existing->isUpToDate(value))
                return false;
            if (onUpdate)
                onUpdate(value);
            updateItem(existing, [&] { existing->update(value); }, false);
            return true;
        }
        if (shouldSkip && shouldSkip(value.id))
            return false;
        T *fresh = new T(value, this);
        m_index.insert(fresh->id(), fresh);
        if (onInsert)
            onInsert(fresh);
        created.append(fresh);
        return false;
    }

    void scheduleRegroup() override
    {
        Scheduler &scheduler = Scheduler::shared();
        if (m_regroupWork)
            scheduler.cancel(m_regroupWork);
        m_regroupWork = scheduler.schedule(kRegroupDelay, [this] { regroup(); }, this);
    }

    void regroup()
    {
        m_regroupWork = 0;
        // The dates are read here, on the GUI thread that changes the items; the worker sees only
        // this copy.
        QList<QDateTime> dates;
        dates.reserve(m_items.size());
        for (const T *item : std::as_const(m_items))
            dates.append(item->date());
        const int version = this->version();
        const QDateTime now = Clock::shared().now();
        QPointer<List> self(this);
        QThreadPool::globalInstance()->start([self, dates = std::move(dates), version, now] {
            auto groups = std::make_shared<QList<DateGroupIndices>>(groupByDate(dates, now));
            QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, groups, version] {
                        if (self && self->version() == version)
                            self->applyGroups(*groups);
                    },
                    Qt::QueuedConnection);
        });
    }

    void applyGroups(const QList<DateGroupIndices> &indices)
    {
        QList<Group> groups;
        groups.reserve(indices.size());
        for (const DateGroupIndices &group : indices) {
            QList<T *> items;
            items.reserve(group.second.size());
            for (int row : group.second)
                items.append(m_items.at(row));
            groups.append({group.first, std::move(items)});
        }
        m_groups = std::move(groups);
        Q_EMIT groupedRecordingsChanged();
    }

    template<typename B>
    struct SlicedMerge
    {
        QList<B> values;
        qsizetype next = 0;
        std::function<bool(const QString &)> accept;
        std::function<void()> done;
        int budgetMs = 4;
    };

    template<typename B>
    void applySlice(const std::shared_ptr<SlicedMerge<B>> &state, quint64 generation)
    {
        if (generation != m_mergeGeneration)
            return;
        QElapsedTimer clock;
        clock.start();
        QList<T *> created;
        // A list handed over whole gives its values up to the items; one still shared is copied.
        const bool owned = state->values.isDetached();
        while (state->next < state->values.size()) {
            const qsizetype at = state->next++;
            const B &value = std::as_const(state->values).at(at);
            if (state->accept && !state->accept(value.id)) {
                // left out (being deleted)
            } else if (owned) {
                mergeValue(std::move(state->values[at]), created);
            } else {
                mergeValue(value, created);
            }
            // The clock is read every few values: reading it costs more than most merges.
            if ((state->next & 31) == 0 && clock.elapsed() >= state->budgetMs)
                break;
        }
        insertCreated(created);
        itemsChanged(int(m_items.size()));
        if (state->next < state->values.size()) {
            QTimer::singleShot(0, this, [this, state, generation] { applySlice(state, generation); });
            return;
        }
        if (state->done)
            state->done();
    }

    // Removes the items that `values` no longer holds (unless kept), as runs of neighbouring rows
    // from the end.
    template<typename B>
    void removeAbsent(const QList<B> &values, const std::function<bool(const QString &)> &keep)
    {
        if (m_items.isEmpty())
            return;
        QSet<QString> incoming;
        incoming.reserve(values.size());
        for (const B &value : values)
            incoming.insert(value.id);
        const auto stays = [&](int row) {
            const QString &id = m_items.at(row)->id();
            return incoming.contains(id) || (keep && keep(id));
        };
        for (int row = int(m_items.size()) - 1; row >= 0;) {
            if (stays(row)) {
                --row;
                continue;
            }
            int first = row;
            while (first > 0 && !stays(first - 1))
                --first;
            beginRemoveRows({}, first, row);
            for (int i = row; i >= first; --i) {
                T *gone = m_items.takeAt(i);
                m_index.remove(gone->id());
                gone->deleteLater();
            }
            endRemoveRows();
            row = first - 1;
        }
    }

    // One backend value: a known item takes it unless it already shows it or holds a later
    // version; a new one is created and indexed, and waits in `created` for insertCreated.
    template<typename V>
    void mergeValue(V &&value, QList<T *> &created)
    {
        if (T *existing = item(value.id)) {
            // Counted with the rest of the merge (its caller's itemsChanged), not once per row.
            if (existing->version() <= value.version && !existing->isUpToDate(value))
                updateItem(existing, [&] { existing->update(std::forward<V>(value)); }, false);
        } else {
            T *fresh = new T(std::forward<V>(value), this);
            m_index.insert(fresh->id(), fresh);
            created.append(fresh);
        }
    }

    // Inserts created items at their date positions; neighbours that land together go in one step.
    void insertCreated(QList<T *> &created)
    {
        std::stable_sort(created.begin(), created.end(), [](const T *a, const T *b) { return a->date() > b->date(); });
        int offset = 0;
        for (int i = 0; i < created.size();) {
            auto it = std::upper_bound(m_items.begin() + offset, m_items.end(), created.at(i)->date(),
                                       [](const QDateTime &date, const T *b) { return date > b->date(); });
            const int row = int(it - m_items.begin());
            const QDateTime limit = it == m_items.end() ? QDateTime() : (*it)->date();
            int last = i;
            while (last + 1 < created.size() && (it == m_items.end() || created.at(last + 1)->date() > limit))
                ++last;
            beginInsertRows({}, row, row + (last - i));
            for (int k = i; k <= last; ++k)
                m_items.insert(row + (k - i), created.at(k));
            endInsertRows();
            offset = row + (last - i) + 1;
            i = last + 1;
        }
    }

    QList<T *> m_items;
    QList<Group> m_groups;
    Scheduler::WorkId m_regroupWork = 0;
    QHash<QString, T *> m_index;
    T *m_updating = nullptr;
    quint64 m_mergeGeneration = 0;
};

} // namespace murvane::Recordings
