// The in-memory task store and its optimistic completion writes.
#include "MurvaneDataStore/TaskStore.h"

#include "MurvaneExtensions/Task+Detached.h"
#include "MurvanePlatform/Clock/Clock.h"

#include <QPointer>

#include <algorithm>

namespace murvane {

namespace {

// Keeps action items by task id, with an index from recording and block id to that id, and answers
// completion from the user's unsent choice first, then the stored item, then the older local
// ticks. Fetched items pass through apply(), which leaves alone those whose write is pending or
// newer than the fetch; a complete refresh then prunes. A tick changes the item at once, marks it
// pending and starts a coroutine that confirms or restores it. A coroutine that resumes after a
// wait checks that the store still exists before touching its members.
QDateTime taskNow()
{
    return Clock::shared().now();
}

} // namespace

TaskStore::TaskStore(std::shared_ptr<TaskAPI> api, std::shared_ptr<LegacyCompletionSource> legacy, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_legacy(std::move(legacy))
{
}

void TaskStore::setOnChange(std::function<void()> onChange)
{
    m_onChange = std::move(onChange);
    Q_EMIT changed();
}

void TaskStore::notify()
{
    Q_EMIT changed();
}

void TaskStore::setRefreshing(bool refreshing)
{
    // An unchanged flag returns without a signal, so observers are not woken for nothing.
    if (m_isRefreshing == refreshing)
        return;
    m_isRefreshing = refreshing;
    notify();
}

std::optional<Authorized::ActionItem> TaskStore::item(const QString &recordingId, const QString &taskId) const
{
    const auto recording = m_index.constFind(recordingId);
    if (recording == m_index.constEnd())
        return std::nullopt;
    const auto id = recording->constFind(taskId);
    if (id == recording->constEnd())
        return std::nullopt;
    const auto found = m_tasksById.constFind(*id);
    if (found == m_tasksById.constEnd())
        return std::nullopt;
    return *found;
}

// The first source that knows the task decides. The local ticks count only while no item is
// stored: a task ticked there but open in its item is answered as open.
bool TaskStore::isCompleted(const QString &recordingId, const QString &taskId) const
{
    const auto overlay = m_overlay.constFind(recordingId);
    if (overlay != m_overlay.constEnd()) {
        const auto choice = overlay->constFind(taskId);
        if (choice != overlay->constEnd())
            return *choice;
    }
    if (const auto found = item(recordingId, taskId))
        return found->isDone();
    if (m_legacy)
        return m_legacy->legacyCompletedTaskIds(recordingId).contains(taskId);
    return false;
}

QSet<QString> TaskStore::completedTaskIds(const QString &recordingId) const
{
    const auto recording = m_index.constFind(recordingId);
    // Both conditions are needed: single items can be indexed by a refresh that was cut short, and
    // then the index alone would give an incomplete set.
    if (m_loaded.contains(recordingId) && recording != m_index.constEnd()) {
        QSet<QString> result;
        for (auto it = recording->constBegin(); it != recording->constEnd(); ++it) {
            if (isCompleted(recordingId, it.key()))
                result.insert(it.key());
        }
        return result;
    }
    return m_legacy ? m_legacy->legacyCompletedTaskIds(recordingId) : QSet<QString>();
}

QList<Authorized::ActionItem> TaskStore::tasks(const QDateTime &since, bool includeCompleted) const
{
    QList<Authorized::ActionItem> result;
    for (const auto &task : m_tasksById) {
        if (task.recordingTime >= since && (includeCompleted || !isCompleted(task.recordingId, task.blockId)))
            result.append(task);
    }
    // The hash has no useful order, so equal times are settled by id, highest first, which keeps
    // the list the same from call to call.
    std::sort(result.begin(), result.end(), [](const Authorized::ActionItem &a, const Authorized::ActionItem &b) {
        if (a.recordingTime != b.recordingTime)
            return a.recordingTime > b.recordingTime;
        return a.id > b.id;
    });
    return result;
}

void TaskStore::apply(const QList<Authorized::ActionItem> &items, const QSet<QString> &loadedRecordingIds,
                      const QDateTime &fetchStartedAt)
{
    for (const auto &task : items) {
        // The index is filled even when the item itself is skipped below, so the block id can
        // still be resolved to its task.
        m_index[task.recordingId].insert(task.blockId, task.id);
        const auto pending = m_pending.constFind(task.id);
        // An answer that contradicts an unfinished write would undo the user's tick on screen; one
        // that agrees with it is stored.
        if (pending != m_pending.constEnd() && *pending != task.isDone())
            continue;
        const auto written = m_writtenAt.constFind(task.id);
        // The answer may have been read before the write. With a fetch begun at 10:00:00 and a
        // write confirmed at 10:00:02, an answer arriving at 10:00:03 does not replace the written
        // item.
        if (written != m_writtenAt.constEnd() && *written > fetchStartedAt)
            continue;
        m_tasksById.insert(task.id, task);
    }
    m_loaded.unite(loadedRecordingIds);
    notify();
}

void TaskStore::prune(const QList<Authorized::ActionItem> &fetched, const QDateTime &since,
                      const QDateTime &fetchStartedAt)
{
    QSet<QString> fetchedIds;
    for (const auto &task : fetched)
        fetchedIds.insert(task.id);
    QStringList doomed;
    for (auto it = m_tasksById.constBegin(); it != m_tasksById.constEnd(); ++it) {
        // Absence from the answer means something only for tasks within its date range, and a task
        // with a write still running is left to that write.
        if (it->recordingTime < since || fetchedIds.contains(it.key()) || m_pending.contains(it.key()))
            continue;
        const auto written = m_writtenAt.constFind(it.key());
        if (written != m_writtenAt.constEnd() && *written > fetchStartedAt)
            continue;
        doomed.append(it.key());
    }
    // The ids were collected first because removeTask() erases from the hash that the loop above
    // iterates.
    for (const QString &id : doomed)
        removeTask(id);
}

QCoro::Task<void> TaskStore::load(QString recordingId)
{
    if (m_loaded.contains(recordingId) || m_loadsInFlight.contains(recordingId))
        co_return;
    // A failure at 12:00:00 makes a call at 12:00:45 return here; at 12:01:00 the difference is
    // 60.0, no longer below the limit, and the fetch runs.
    if (const auto failed = m_failedAt.constFind(recordingId);
        failed != m_failedAt.cend() && double(failed->msecsTo(taskNow())) / 1000.0 < retryAfterFailure)
        co_return;
    // Marked before the first wait, so that a second call made meanwhile returns at the check
    // above.
    m_loadsInFlight.insert(recordingId);
    notify();
    // Taken before the request goes out: apply() compares it with the times of confirmed writes.
    const QDateTime startedAt = taskNow();
    // The pointer turns null when the store is destroyed, which can happen during any of the waits
    // below.
    QPointer<TaskStore> self(this);
    std::optional<QList<Authorized::ActionItem>> answer;
    try {
        auto fetch = m_api->fetchTasks(recordingId);
        answer = co_await std::move(fetch);
    } catch (const std::exception &) {
        answer.reset();
    }
    if (!self)
        co_return;
    if (!answer)
        m_failedAt.insert(recordingId, taskNow());
    if (answer) {
        m_failedAt.remove(recordingId);
        // The recording is named explicitly, so an empty answer also marks it as loaded and it is
        // not fetched again.
        apply(*answer, {recordingId}, startedAt);
        auto migrate = migrateLegacyCompletions({recordingId});
        co_await std::move(migrate);
        if (!self)
            co_return;
        // Runs after the migration so that the user's newer choice has the last word: a task
        // ticked locally but unticked in the overlay is first written as done and then set back to
        // open.
        reconcileOverlay(recordingId);
    }
    m_loadsInFlight.remove(recordingId);
    notify();
    if (m_onChange)
        m_onChange();
}

QCoro::Task<void> TaskStore::refresh(QDateTime since)
{
    setRefreshing(true);
    const QDateTime startedAt = taskNow();
    QPointer<TaskStore> self(this);
    std::optional<QList<Authorized::ActionItem>> answer;
    try {
        auto fetch = m_api->fetchTasks(since, refreshLimit);
        answer = co_await std::move(fetch);
    } catch (const std::exception &) {
        answer.reset();
    }
    if (!self)
        co_return;
    if (answer) {
        QSet<QString> recordingIds;
        // The set only answers whether an id was seen; the list keeps the order of first
        // appearance, in which the migration then works.
        QList<QString> orderedRecordingIds;
        for (const auto &task : *answer) {
            if (!recordingIds.contains(task.recordingId)) {
                recordingIds.insert(task.recordingId);
                orderedRecordingIds.append(task.recordingId);
            }
        }
        // With a limit of 200, an answer of 200 items marks no recording as loaded and prunes
        // nothing, while one of 199 is taken as complete.
        if (answer->size() >= refreshLimit) {
            // Possibly cut short: it tells nothing about what it does not hold.
            apply(*answer, {}, startedAt);
        } else {
            apply(*answer, recordingIds, startedAt);
            prune(*answer, since, startedAt);
        }
        // Reached only with an answer, so a failed refresh leaves the previous time in place.
        m_lastRefresh = taskNow();
        auto migrate = migrateLegacyCompletions(orderedRecordingIds);
        co_await std::move(migrate);
        if (!self)
            co_return;
    }
    setRefreshing(false);
    if (m_onChange)
        m_onChange();
}

// The older local ticks of a recording are cleared only once each was written to the backend or
// its task is done already; a tick whose write failed, or whose task is not known yet, stays for
// the next load or refresh.
QCoro::Task<void> TaskStore::migrateLegacyCompletions(QList<QString> recordingIds)
{
    if (!m_legacy)
        co_return;
    QPointer<TaskStore> self(this);
    const auto legacy = m_legacy;
    for (const QString &recordingId : recordingIds) {
        const QSet<QString> ticks = legacy->legacyCompletedTaskIds(recordingId);
        if (ticks.isEmpty())
            continue;
        bool allCarried = true;
        for (const QString &blockId : ticks) {
            // This is a copy, so its id stays valid across the wait below even if the stored item
            // is replaced or removed.
            const auto task = item(recordingId, blockId);
            if (!task) {
                allCarried = false;
                continue;
            }
            if (task->isDone())
                continue;
            try {
                auto write = m_api->setTaskDone(task->id, true);
                const Authorized::ActionItem written = co_await std::move(write);
                if (!self)
                    co_return;
                m_tasksById.insert(task->id, written);
                m_writtenAt.insert(task->id, taskNow());
                notify();
            } catch (const std::exception &) {
                if (!self)
                    co_return;
                allCarried = false;
            }
        }
        // The ticks are cleared together or not at all. If two of three were written and one task
        // is unknown, all three stay; the next run skips those already done and tries the third
        // again.
        if (allCarried)
            legacy->clearLegacyCompletions(recordingId);
    }
}

void TaskStore::removeTask(const QString &id)
{
    const auto found = m_tasksById.find(id);
    if (found == m_tasksById.end())
        return;
    // Copied before the erase, since the recording and block ids are still needed to clean the
    // index.
    const Authorized::ActionItem task = *found;
    m_tasksById.erase(found);
    const auto recording = m_index.find(task.recordingId);
    if (recording != m_index.end()) {
        recording->remove(task.blockId);
        if (recording->isEmpty())
            m_index.erase(recording);
    }
    m_pending.remove(id);
    m_writtenAt.remove(id);
    notify();
}

void TaskStore::removeRecording(const QString &recordingId)
{
    // A copy, because removeTask() edits the index entry while this loop runs.
    const auto recording = m_index.value(recordingId);
    for (const QString &id : recording)
        removeTask(id);
    // An index entry can name an item that was never stored; removeTask() returns early for it, so
    // what is left of the row goes here.
    m_index.remove(recordingId);
    m_overlay.remove(recordingId);
    m_loaded.remove(recordingId);
    m_failedAt.remove(recordingId);
    notify();
}

void TaskStore::reset()
{
    // Worked out before anything is cleared. The failure times are left out because they only
    // delay load() and change no query's answer.
    const bool empty = m_tasksById.isEmpty() && m_index.isEmpty() && m_loaded.isEmpty() && m_loadsInFlight.isEmpty()
            && m_pending.isEmpty() && m_overlay.isEmpty() && m_writtenAt.isEmpty() && !m_lastRefresh;
    m_tasksById.clear();
    m_index.clear();
    m_loaded.clear();
    m_loadsInFlight.clear();
    m_failedAt.clear();
    m_pending.clear();
    m_overlay.clear();
    m_writtenAt.clear();
    m_lastRefresh.reset();
    if (!empty)
        notify();
}

void TaskStore::toggleCompletion(const QString &recordingId, const QString &taskId)
{
    setCompletion(recordingId, taskId, !isCompleted(recordingId, taskId));
}

void TaskStore::setCompletion(const QString &recordingId, const QString &taskId, bool done)
{
    if (isCompleted(recordingId, taskId) == done)
        return;
    const auto task = item(recordingId, taskId);
    if (!task) {
        // Without an item there is no task id to write to, so the choice waits in the overlay,
        // where isCompleted() finds it first, until reconcileOverlay() replays it.
        m_overlay[recordingId].insert(taskId, done);
        notify();
        QPointer<TaskStore> self(this);
        runDetached([self, recordingId]() -> QCoro::Task<void> {
            if (!self)
                co_return;
            auto loading = self->load(recordingId);
            co_await std::move(loading);
        });
        return;
    }
    setCompletion(task->id, done);
}

void TaskStore::setCompletion(const QString &taskId, bool done)
{
    const auto found = m_tasksById.constFind(taskId);
    if (found == m_tasksById.constEnd())
        return;
    // The state before the tick goes along with the write, which puts it back if the backend call
    // fails.
    const Authorized::ActionItem previous = *found;
    m_tasksById.insert(taskId, previous.withDone(done ? std::optional(taskNow()) : std::nullopt));
    // Must be set before writeCompletion() starts, since that coroutine recognises its own result
    // by this entry.
    m_pending.insert(taskId, done);
    notify();
    runDetached(writeCompletion(taskId, done, previous));
}

QCoro::Task<void> TaskStore::writeCompletion(QString taskId, bool done, Authorized::ActionItem previous)
{
    QPointer<TaskStore> self(this);
    // The coroutine holds its own reference, so the API object outlives the call even if the store
    // is destroyed meanwhile.
    const auto api = m_api;
    std::optional<Authorized::ActionItem> answer;
    bool notFound = false;
    try {
        auto write = api->setTaskDone(taskId, done);
        answer = co_await std::move(write);
    } catch (const TaskAPIError &) {
        notFound = true;
    } catch (const std::exception &) {
        answer.reset();
    }
    if (!self)
        co_return;
    const auto pending = m_pending.constFind(taskId);
    // A later tick may have replaced this one. After tick and then untick the entry holds false,
    // so the answer to the first write, with done true, neither overwrites the item nor clears the
    // entry.
    const bool stillWanted = pending != m_pending.constEnd() && *pending == done;
    if (answer) {
        if (stillWanted) {
            m_tasksById.insert(taskId, *answer);
            m_writtenAt.insert(taskId, taskNow());
        }
    } else if (notFound) {
        removeTask(taskId);
    } else if (stillWanted) {
        m_tasksById.insert(taskId, previous);
    }
    if (stillWanted)
        m_pending.remove(taskId);
    notify();
    if (m_onChange)
        m_onChange();
}

void TaskStore::reconcileOverlay(const QString &recordingId)
{
    const auto overlay = m_overlay.find(recordingId);
    if (overlay == m_overlay.end())
        return;
    // Copied and erased before the replay: a choice left in the overlay would keep outranking the
    // item, whatever the backend answered.
    const QHash<QString, bool> choices = *overlay;
    m_overlay.erase(overlay);
    notify();
    for (auto it = choices.constBegin(); it != choices.constEnd(); ++it) {
        const auto task = item(recordingId, it.key());
        // A choice whose task is still unknown is dropped here, and one that the item already
        // matches needs no write.
        if (!task || task->isDone() == it.value())
            continue;
        setCompletion(task->id, it.value());
    }
}

} // namespace murvane
