// The action-item ticks: the shared store, the preference ticks and the backend's task requests.
#include "Murvane/Recordings/CompletedActionStore.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAPI/APIDecoder.h"
#include "MurvaneAnalytics/ApiTracker.h"
#include "MurvaneExtensions/Task+Detached.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

namespace murvane::Recordings {

namespace {

// The strings of a stored list; none when the value is not a list of strings only.
QSet<QString> completedStoredIds(const QVariant &value)
{
    QSet<QString> ids;
    if (value.typeId() != QMetaType::QStringList && value.typeId() != QMetaType::QVariantList)
        return ids;
    // toList() also converts a QStringList into a list of string variants, so this one loop reads
    // both accepted types.
    for (const QVariant &element : value.toList()) {
        if (element.typeId() != QMetaType::QString)
            return {};
        ids.insert(element.toString());
    }
    return ids;
}

// Runs one request, reports it to the API-call tracking, and hands back its value or throws its
// error.
template<typename B>
QCoro::Task<typename B::Response> completedTracked(B request, ClientSettings::ApiMethod method,
                                                   std::optional<QString> recordingId)
{
    // Taken before the request runs, so that the tracking can tell how long the call took.
    const QDateTime startedAt = Clock::shared().now();
    auto run = execute(std::move(request));
    Result<typename B::Response> result = co_await std::move(run);
    // Tracking comes before the throw, so a failed request is reported too, together with its
    // error; a success passes a null pointer.
    ApiTracker::track(startedAt, method, std::nullopt, recordingId, std::nullopt, std::nullopt,
                      result ? nullptr : &result.error());
    if (!result)
        throw result.error();
    co_return std::move(*result);
}

} // namespace

// ---- Preference ticks ---------------------------------------------------------------------------

QSet<QString> UserDefaultsCompletionTicks::completedIds(const QString &recordingId) const
{
    PreferencesStore &store = PreferencesStore::standard();
    return completedStoredIds(store.value(firstKey(recordingId)))
            .unite(completedStoredIds(store.value(secondKey(recordingId))));
}

void UserDefaultsCompletionTicks::clear(const QString &recordingId)
{
    PreferencesStore &store = PreferencesStore::standard();
    store.removeValue(firstKey(recordingId));
    store.removeValue(secondKey(recordingId));
}

void UserDefaultsCompletionTicks::setCompleted(const QString &actionId, const QString &recordingId, bool done)
{
    // Starting from the union of both lists carries ticks of the second key over to the first
    // before that key is removed. With "a" under the first key and "b" under the second, ticking
    // "c" leaves a, b and c under the first.
    QSet<QString> ids = completedIds(recordingId);
    if (done)
        ids.insert(actionId);
    else
        ids.remove(actionId);
    PreferencesStore &store = PreferencesStore::standard();
    store.setValue(firstKey(recordingId), QStringList(ids.cbegin(), ids.cend()));
    store.removeValue(secondKey(recordingId));
}

void UserDefaultsCompletionTicks::toggle(const QString &actionId, const QString &recordingId)
{
    // The state being inverted is that of the union, so a tick found only under the second key
    // counts as done and is cleared.
    setCompleted(actionId, recordingId, !completedIds(recordingId).contains(actionId));
}

// ---- Backend ------------------------------------------------------------------------------------

QCoro::Task<QList<Authorized::ActionItem>> AuthorizedTaskAPI::fetchTasks(QDateTime since, int limit)
{
    return completedTracked(m_api->fetchActionItems(std::nullopt, since, limit), ClientSettings::ApiMethod::get_tasks,
                            std::nullopt);
}

QCoro::Task<QList<Authorized::ActionItem>> AuthorizedTaskAPI::fetchTasks(QString recordingId)
{
    return completedTracked(m_api->fetchRecordingActionItems(recordingId),
                            ClientSettings::ApiMethod::get_recording_tasks, recordingId);
}

QCoro::Task<Authorized::ActionItem> AuthorizedTaskAPI::setTaskDone(QString id, bool done)
{
    Authorized::ActionItemPatch patch;
    patch.done = done;
    try {
        auto write = completedTracked(m_api->patchActionItem(id, patch), ClientSettings::ApiMethod::patch_task,
                                      std::nullopt);
        // Awaited inside the try block: returning the task unawaited would let its error bypass
        // the translation below.
        co_return co_await std::move(write);
    } catch (const CommonError &error) {
        const auto object = error.underlyingErrorOfType<ServerError::ErrorObject>();
        // Only this code becomes notFound. Other errors, and those without a server error object
        // inside, are rethrown unchanged.
        if (object && object->code == ServerError::ErrorObject::ApiErrorCode::entity_not_found)
            throw TaskAPIError(TaskAPIError::Kind::notFound);
        throw;
    }
}

// ---- Shared store -------------------------------------------------------------------------------

CompletedActionStore::CompletedActionStore(QObject *parent)
    : QObject(parent)
{
}

CompletedActionStore &CompletedActionStore::shared()
{
    // Created at the first call as a child of the application object, which must therefore exist
    // by then and which deletes the store with its other children.
    static CompletedActionStore *store = new CompletedActionStore(QCoreApplication::instance());
    return *store;
}

void CompletedActionStore::attach(std::shared_ptr<Authorized::Client> api)
{
    // The raw pointer is read before the move, which leaves `api` empty. It serves as the identity
    // that detach compares and is never dereferenced here.
    const Authorized::Client *client = api.get();
    install(std::make_shared<AuthorizedTaskAPI>(std::move(api)), client);
}

void CompletedActionStore::install(std::shared_ptr<TaskAPI> api, const Authorized::Client *client)
{
    // The store in use is reset and then retired before its successor takes over, so its callback
    // and its running work never meet a half-replaced member.
    if (m_store) {
        m_store->reset();
        m_retired.push_back(std::move(m_store));
    }
    m_store = std::make_shared<TaskStore>(std::move(api), m_legacy);
    m_client = client;
    // A detached load can hold a task store longer than this object lives; the guarded pointer
    // then turns the change callback into a no-op.
    QPointer<CompletedActionStore> self(this);
    m_store->setOnChange([self] {
        if (self)
            Q_EMIT self->willChange();
    });
    Q_EMIT willChange();
}

void CompletedActionStore::detach(const Authorized::Client *api)
{
    // A detach that names another client is ignored, so a late sign-out of an earlier client
    // cannot drop the store installed for a newer one. A null `api` matches whichever is attached.
    if (!m_store || (api && api != m_client))
        return;
    m_store->reset();
    m_retired.push_back(std::move(m_store));
    m_client = nullptr;
    Q_EMIT willChange();
}

void CompletedActionStore::loadIfNeeded(const QString &recordingId)
{
    if (!m_store || m_store->isLoaded(recordingId))
        return;
    // The task store asks the backend at most once a minute for a recording whose load failed.
    // The load holds its store: a sign-out meanwhile retires it, never destroys it under the load.
    std::shared_ptr<TaskStore> store = m_store;
    runDetached([store, recordingId]() -> QCoro::Task<void> {
        auto loading = store->load(recordingId);
        co_await std::move(loading);
    });
}

bool CompletedActionStore::isCompleted(const QString &actionId, const QString &recordingId)
{
    if (!m_store)
        return m_legacy->completedIds(recordingId).contains(actionId);
    // The load is started but not waited for: the answer below comes from what the task store
    // holds at this moment.
    loadIfNeeded(recordingId);
    // A preference tick counts only while the task store has no item with this id. Once it has
    // one, the item's own state decides, even if that is "not done".
    if (!m_store->item(recordingId, actionId) && m_legacy->completedIds(recordingId).contains(actionId))
        return true;
    return m_store->isCompleted(recordingId, actionId);
}

QSet<QString> CompletedActionStore::completedActionIds(const QString &recordingId)
{
    if (!m_store)
        return m_legacy->completedIds(recordingId);
    loadIfNeeded(recordingId);
    return m_store->completedTaskIds(recordingId);
}

void CompletedActionStore::toggle(const QString &actionId, const QString &recordingId)
{
    Q_EMIT willChange();
    if (!m_store) {
        m_legacy->toggle(actionId, recordingId);
        return;
    }
    // Both values are read before the toggle, since afterwards they could describe the new state.
    // `done` is the state being switched to, so the preference tick ends up the opposite of what
    // the user saw.
    const bool known = m_store->item(recordingId, actionId).has_value();
    const bool done = !isCompleted(actionId, recordingId);
    m_store->toggleCompletion(recordingId, actionId);
    // An item the backend does not hold (a recap's) would otherwise be ticked in memory only and
    // lost at quit: its tick is kept with the preference ticks too.
    if (!known)
        m_legacy->setCompleted(actionId, recordingId, done);
}

void CompletedActionStore::setCompleted(const QString &actionId, const QString &recordingId, bool done)
{
    Q_EMIT willChange();
    if (!m_store) {
        m_legacy->setCompleted(actionId, recordingId, done);
        return;
    }
    // Read before the write, as in toggle. Here the caller's state is passed on as given, so
    // nothing has to be inverted.
    const bool known = m_store->item(recordingId, actionId).has_value();
    m_store->setCompletion(recordingId, actionId, done);
    if (!known)
        m_legacy->setCompleted(actionId, recordingId, done);
}

void CompletedActionStore::forget(const QString &recordingId)
{
    if (m_store)
        m_store->removeRecording(recordingId);
    // The preference ticks go as well; otherwise isCompleted would find them again as soon as the
    // task store no longer has the item.
    m_legacy->clear(recordingId);
    Q_EMIT willChange();
}

bool CompletedActionStore::isCompletedLocally(const QString &actionId, const QString &ownerId) const
{
    return m_legacy->completedIds(ownerId).contains(actionId);
}

void CompletedActionStore::toggleLocally(const QString &actionId, const QString &ownerId)
{
    Q_EMIT willChange();
    m_legacy->toggle(actionId, ownerId);
}

} // namespace murvane::Recordings
