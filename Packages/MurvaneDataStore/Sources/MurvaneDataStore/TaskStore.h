// The signed-in user's action items in memory: which are done, loading one recording's tasks,
// refreshing the recent ones, carrying over the older local ticks, and the user's ticks written to
// the backend optimistically.
#pragma once

#include "MurvaneAPI/Authorized/ActionItem.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace murvane {

// The backend no longer knows the task.
class TaskAPIError : public std::exception
{
public:
    enum class Kind { notFound };
    explicit TaskAPIError(Kind kind = Kind::notFound)
        : m_kind(kind)
    {
    }
    Kind kind() const { return m_kind; }
    const char *what() const noexcept override { return "The task no longer exists"; }

private:
    Kind m_kind;
};

// What the task store needs of the backend.
class TaskAPI
{
public:
    virtual ~TaskAPI() = default;
    // The user's tasks of recordings on or after the date, at most `limit`.
    virtual QCoro::Task<QList<Authorized::ActionItem>> fetchTasks(QDateTime since, int limit) = 0;
    virtual QCoro::Task<QList<Authorized::ActionItem>> fetchTasks(QString recordingId) = 0;
    // The task as the backend now holds it; throws TaskAPIError when it no longer exists.
    virtual QCoro::Task<Authorized::ActionItem> setTaskDone(QString id, bool done) = 0;
};

// The ticks an older, purely local store kept per recording (block ids).
class LegacyCompletionSource
{
public:
    virtual ~LegacyCompletionSource() = default;
    virtual QSet<QString> legacyCompletedTaskIds(const QString &recordingId) = 0;
    virtual void clearLegacyCompletions(const QString &recordingId) = 0;
};

// Lives on the GUI thread. Queries are map lookups; `changed()` tells observers that what the
// store answers may differ now.
class TaskStore final : public QObject
{
    Q_OBJECT
public:
    static constexpr int refreshLimit = 200;
    // A recording whose load failed is not asked for again sooner than this (seconds): views ask
    // at every redraw, and a recording the backend does not know would be asked for each time.
    static constexpr double retryAfterFailure = 60;

    TaskStore(std::shared_ptr<TaskAPI> api, std::shared_ptr<LegacyCompletionSource> legacy = nullptr,
              QObject *parent = nullptr);

    bool isRefreshing() const { return m_isRefreshing; }
    std::optional<QDateTime> lastRefresh() const { return m_lastRefresh; }
    void setOnChange(std::function<void()> onChange);

    bool isLoaded(const QString &recordingId) const { return m_loaded.contains(recordingId); }
    std::optional<Authorized::ActionItem> item(const QString &recordingId, const QString &taskId) const;
    bool isCompleted(const QString &recordingId, const QString &taskId) const;
    QSet<QString> completedTaskIds(const QString &recordingId) const;
    QList<Authorized::ActionItem> tasks(const QDateTime &since, bool includeCompleted) const;

    // Loads one recording's tasks once; a second call while one runs returns at once, and so does
    // one within `retryAfterFailure` of a failed load.
    QCoro::Task<void> load(QString recordingId);
    QCoro::Task<void> refresh(QDateTime since);
    void removeRecording(const QString &recordingId);
    void reset();

    // Flips what `isCompleted` answers at once and writes it to the backend in the background.
    void toggleCompletion(const QString &recordingId, const QString &taskId);
    // Makes `isCompleted` answer `done` and writes that to the backend; asking for the state the
    // item already has changes nothing, so a repeated or late request never flips it back.
    void setCompletion(const QString &recordingId, const QString &taskId, bool done);

Q_SIGNALS:
    void changed();

private:
    void apply(const QList<Authorized::ActionItem> &items, const QSet<QString> &loadedRecordingIds,
               const QDateTime &fetchStartedAt);
    void prune(const QList<Authorized::ActionItem> &fetched, const QDateTime &since, const QDateTime &fetchStartedAt);
    QCoro::Task<void> migrateLegacyCompletions(QList<QString> recordingIds);
    void removeTask(const QString &id);
    void setCompletion(const QString &taskId, bool done);
    QCoro::Task<void> writeCompletion(QString taskId, bool done, Authorized::ActionItem previous);
    void reconcileOverlay(const QString &recordingId);
    void notify();
    void setRefreshing(bool refreshing);

    QHash<QString, Authorized::ActionItem> m_tasksById;
    bool m_isRefreshing = false;
    std::optional<QDateTime> m_lastRefresh;
    std::function<void()> m_onChange;
    QHash<QString, QHash<QString, QString>> m_index;
    QSet<QString> m_loaded;
    QSet<QString> m_loadsInFlight;
    QHash<QString, QDateTime> m_failedAt;
    QHash<QString, bool> m_pending;
    QHash<QString, QHash<QString, bool>> m_overlay;
    QHash<QString, QDateTime> m_writtenAt;
    std::shared_ptr<TaskAPI> m_api;
    std::shared_ptr<LegacyCompletionSource> m_legacy;
};

} // namespace murvane
