// The ticks of action items: one shared store that every view asks whether an item is done and
// tells when the user toggles one. While a user is signed in the task store (backed by the
// backend) answers; before the first sign-in, and for ticks of earlier versions, the ticks kept in
// the preferences do ("completed_actions_<recording>" and "actions_completed_<recording>").
#pragma once

#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneDataStore/TaskStore.h"

#include <QObject>
#include <QSet>

#include <memory>

namespace murvane::Recordings {

// The ticks kept in the preferences, one list of action ids per recording.
class UserDefaultsCompletionTicks final : public LegacyCompletionSource
{
public:
    static QString firstKey(const QString &recordingId) { return QStringLiteral("completed_actions_") + recordingId; }
    static QString secondKey(const QString &recordingId) { return QStringLiteral("actions_completed_") + recordingId; }

    // The union of both lists; a list with anything but strings counts as none.
    QSet<QString> completedIds(const QString &recordingId) const;
    void clear(const QString &recordingId);
    void toggle(const QString &actionId, const QString &recordingId);
    // Stores one tick as given (written to the first key, the second removed).
    void setCompleted(const QString &actionId, const QString &recordingId, bool done);

    QSet<QString> legacyCompletedTaskIds(const QString &recordingId) override { return completedIds(recordingId); }
    void clearLegacyCompletions(const QString &recordingId) override { clear(recordingId); }
};

// The backend client as the task store's source: each request reported to the API-call tracking;
// a write to an item the backend does not have fails as "not found".
class AuthorizedTaskAPI final : public TaskAPI
{
public:
    // Keeps the client alive while its requests run (the signed-in graph's).
    explicit AuthorizedTaskAPI(std::shared_ptr<Authorized::Client> api)
        : m_api(api.get())
        , m_owned(std::move(api))
    {
    }
    QCoro::Task<QList<Authorized::ActionItem>> fetchTasks(QDateTime since, int limit) override;
    QCoro::Task<QList<Authorized::ActionItem>> fetchTasks(QString recordingId) override;
    QCoro::Task<Authorized::ActionItem> setTaskDone(QString id, bool done) override;

private:
    Authorized::Client *m_api;
    std::shared_ptr<Authorized::Client> m_owned;
};

class CompletedActionStore final : public QObject
{
    Q_OBJECT
public:
    explicit CompletedActionStore(QObject *parent = nullptr);
    static CompletedActionStore &shared();

    // The signed-in graph's client, kept while its requests run.
    void attach(std::shared_ptr<Authorized::Client> api);
    // Leaves the store it was attached with for `api` (none: any).
    void detach(const Authorized::Client *api = nullptr);
    TaskStore *store() const { return m_store.get(); }

    bool isCompleted(const QString &actionId, const QString &recordingId);
    QSet<QString> completedActionIds(const QString &recordingId);
    void toggle(const QString &actionId, const QString &recordingId);
    // Stores the state the user chose (repeating it changes nothing).
    void setCompleted(const QString &actionId, const QString &recordingId, bool done);
    void forget(const QString &recordingId);
    // Ticks of items the backend does not hold (a recap's, keyed by the recap's id): kept in the
    // preferences only, so they survive a restart and never send a request.
    bool isCompletedLocally(const QString &actionId, const QString &ownerId) const;
    void toggleLocally(const QString &actionId, const QString &ownerId);

Q_SIGNALS:
    // What the store answers may have changed (sent before a toggle changes anything).
    void willChange();

private:
    void loadIfNeeded(const QString &recordingId);

    std::shared_ptr<UserDefaultsCompletionTicks> m_legacy = std::make_shared<UserDefaultsCompletionTicks>();
    void install(std::shared_ptr<TaskAPI> api, const Authorized::Client *client);

    std::shared_ptr<TaskStore> m_store;
    const Authorized::Client *m_client = nullptr;
    // Stores left by a sign-out stay until the process ends: loads and writes they started may
    // still be running and hold them.
    std::vector<std::shared_ptr<TaskStore>> m_retired;
};

} // namespace murvane::Recordings
