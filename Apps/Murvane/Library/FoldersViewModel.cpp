// The user's folder list: one fetch in flight at a time, a watchdog that unblocks a stuck one, and
// local changes applied at once and kept when an older list answer lands after them.
#include "Murvane/Library/FoldersViewModel.h"
#include "Murvane/Library/LibrarySupport.h"

#include "Murvane/Localization/Localization.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneDataStore/DataStoreService.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/Task+Detached.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QCollator>
#include <QPointer>

#include <algorithm>

namespace murvane {

namespace FoldersViewModelFile {

// A missing or unrecognised stored value falls through to dateCreated, and so does "date_created"
// itself. The strings compared here have to match those in the EnumTable of FolderSortOption, or a
// choice stored by setSortOption is read back as oldest first at the next start.
FolderSortOption storedSortOption()
{
    const QString stored = PreferencesStore::standard().value(QString::fromUtf8(FoldersViewModelImpl::sortOptionKey)).toString();
    if (stored == QLatin1String("name"))
        return FolderSortOption::name;
    if (stored == QLatin1String("date_created_desc"))
        return FolderSortOption::dateCreatedDesc;
    return FolderSortOption::dateCreated;
}

// One string fills screen, placement and tab; callers vary just the label and the verb. The
// callers track before they send their request, so an event counts an attempt, including one the
// backend then refuses.
void trackFolderAction(const char *info, const char *action)
{
    const QString folders = QStringLiteral("folders");
    AnalyticsEvent(QStringLiteral("app_navigation"),
                   {{QStringLiteral("meta.info"), QString::fromUtf8(info)},
                    {QStringLiteral("meta.introduced_in"), QStringLiteral("3.1.0")},
                    {QStringLiteral("screen"), folders},
                    {QStringLiteral("placement"), folders},
                    {QStringLiteral("tab"), folders},
                    {QStringLiteral("action"), QString::fromUtf8(action)}})
            .track();
}

using Library::wrappedError;

// Elapsed time with its fraction kept: 1500 ms gives 1.5, so comparisons with freshSeconds are not
// rounded to whole seconds. It reads the same shared clock that stamps the fetch times, which
// keeps both ends of the difference comparable.
double foldersSecondsSince(const QDateTime &start)
{
    return double(start.msecsTo(Clock::shared().now())) / 1000.0;
}

} // namespace FoldersViewModelFile

using namespace FoldersViewModelFile;

QString folderSortOptionTitle(FolderSortOption option)
{
    switch (option) {
    case FolderSortOption::dateCreated:
        return localized(QStringLiteral("folders.sort.oldest_first"));
    case FolderSortOption::name:
        return localized(QStringLiteral("folders.sort.name"));
    case FolderSortOption::dateCreatedDesc:
        return localized(QStringLiteral("folders.sort.newest_first"));
    }
    // Reached just for a value outside the enum. With no default case in the switch, the compiler
    // can warn when a new option has no title.
    return {};
}

// A missing toast presenter is replaced by a NullToastPresenter, which is why the operations below
// use m_toasts without a null check. The client is a plain pointer that this class does not
// delete, and it may be null; each operation that calls the backend tests for that first.
FoldersViewModelImpl::FoldersViewModelImpl(Options options, QObject *parent)
    : FoldersViewModel(parent)
    , m_api(options.api)
    , m_dataStore(std::move(options.dataStore))
    , m_toasts(options.toasts ? std::move(options.toasts) : std::make_shared<Recordings::NullToastPresenter>())
    , m_sortOption(storedSortOption())
{
}

FoldersViewModelImpl::~FoldersViewModelImpl()
{
    // A watchdog may still be pending if the object goes away during a fetch.
    if (m_fetchWatchdog)
        Scheduler::shared().cancel(*m_fetchWatchdog);
}

void FoldersViewModelImpl::setSortOption(FolderSortOption option)
{
    PreferencesStore::standard().setValue(QString::fromUtf8(sortOptionKey), rawValue(option));
    const bool changed = m_sortOption != option;
    m_sortOption = option;
    // The list is sorted before sortOptionChanged goes out, so a listener to that signal finds
    // folders() in the new order. Conversely, foldersChanged, emitted from within applySort, comes
    // when sortOption() already returns the new choice.
    applySort();
    if (changed)
        Q_EMIT sortOptionChanged();
}

void FoldersViewModelImpl::fetchFolders(bool forceRefresh, std::function<void()> completion)
{
    // Adapts the plain callback to the overload that delivers a result. The wrapper itself is
    // never empty, so the caller's possibly empty callback has to be tested inside it.
    fetchFolders(forceRefresh, [completion = std::move(completion)](const Result<QList<Authorized::Folder>> &) {
        if (completion)
            completion();
    });
}

void FoldersViewModelImpl::fetchFolders(bool forceRefresh,
                                        std::function<void(Result<QList<Authorized::Folder>>)> completion)
{
    if (!m_api)
        return;
    // Captures by reference, so it may be called just within this function and must not be handed
    // to the request below. It delivers m_folders, which is in the chosen sort order, unlike a
    // backend answer.
    const auto answerNow = [&] {
        if (completion)
            completion(m_folders);
    };
    // With three folders fetched 12 s ago, an unforced call is answered from memory; at 30 s or
    // more it goes to the backend. An empty list does not count as fresh, so a user without
    // folders is asked about again on each call that finds no fetch in flight.
    if (!forceRefresh && m_lastFetchTime && foldersSecondsSince(*m_lastFetchTime) < freshSeconds && !m_folders.isEmpty()) {
        answerNow();
        return;
    }
    // This applies to forced calls too: while a fetch is in flight, forceRefresh does not send a
    // second one. The exception is a fetch older than freshSeconds whose state was not reset by
    // the watchdog; it is given up here and the call goes on to send its own.
    if (m_isFetchingFolders) {
        if (m_fetchStartedAt && foldersSecondsSince(*m_fetchStartedAt) > freshSeconds) {
            Log::warning(Log::message("FoldersViewModel.fetchFolders: stuck in-flight request detected (",
                                      qint64(foldersSecondsSince(*m_fetchStartedAt)), "s), forcing reset"));
            resetFetchState();
        }
        // Tested again because the reset above may just have cleared the flag.
        if (m_isFetchingFolders) {
            answerNow();
            return;
        }
    }

    const QDateTime startedAt = Clock::shared().now();
    const quint64 fetchId = ++m_lastFetchId;
    // A snapshot for the answer to compare with. If the count is 4 now and a folder is deleted
    // while the request is under way, the answer finds 5 and knows that its list may predate the
    // deletion.
    const quint64 changesAtStart = m_localChanges;
    // The in-flight state and the watchdog are set up before the request is sent, so that its
    // answer finds them in place and can end them.
    m_isFetchingFolders = true;
    m_inFlightFetchId = fetchId;
    m_fetchStartedAt = startedAt;
    setLoading(true);
    scheduleFetchWatchdog(fetchId);

    QPointer<FoldersViewModelImpl> self(this);
    executeAsync(m_api->fetchFolders(), [self, startedAt, fetchId, changesAtStart,
                                         completion = std::move(completion)](Result<QList<Authorized::Folder>> result) {
        // The members belong to the main thread, so nothing of the object is touched until the
        // answer has been moved there. The QPointer is tested there as well, since the object may
        // be gone by then.
        DispatchQueue::runOnMain([self, startedAt, fetchId, changesAtStart, completion, result = std::move(result)] {
            if (!self)
                return;
            const double elapsed = foldersSecondsSince(startedAt);
            if (elapsed > freshSeconds)
                Log::warning(Log::message("FoldersViewModel.fetchFolders: late response after ", qint64(elapsed), "s"));
            // Only the fetch that is in flight ends the in-flight state: a late answer of an
            // earlier one leaves a newer request and its watchdog alone.
            if (self->m_isFetchingFolders && self->m_inFlightFetchId == fetchId)
                self->resetFetchState();
            // The caller hears the result before the list is applied, so folders() still returns
            // the previous list at this point. The in-flight state has already ended, so the
            // callback can start another fetch; that raises m_lastFetchId, and this answer's list
            // is then dropped below.
            if (completion)
                completion(result);
            // The completion may have destroyed this object, so the pointer is tested a second
            // time.
            if (!self)
                return;
            // A failed fetch leaves the folders and m_lastFetchTime as they were: the user keeps
            // seeing the last known list along with the error.
            if (!result) {
                self->setError(result.error());
                Log::error(wrappedError("Failed to fetch folders", result.error()));
                return;
            }
            if (fetchId != self->m_lastFetchId) {
                // A newer fetch was sent after this one: its answer holds the newer list.
                Log::debug(Log::message("FoldersViewModel.fetchFolders: dropping the answer of an older fetch"));
                return;
            }
            // The in-flight state has ended by now and this is the newest fetch, so the forced
            // call is not turned away as a duplicate. It takes a new snapshot of the change count,
            // and repeats itself just when yet another local change lands during it.
            if (changesAtStart != self->m_localChanges) {
                // A folder was created, changed or deleted here after this list was asked for: it
                // would bring a deleted folder back or drop a new one. Ask again.
                self->fetchFolders(true, std::function<void(Result<QList<Authorized::Folder>>)>());
                return;
            }
            self->m_unsortedFolders = *result;
            self->applySort();
            // Freshness counts from the arrival of the answer, not from the sending of the
            // request.
            self->m_lastFetchTime = Clock::shared().now();
            if (self->m_dataStore) {
                // Captures the store and a copy of the list instead of this, so the write does not
                // depend on the view model staying alive. What is saved is the backend's order,
                // not the sorted one.
                runDetached([store = self->m_dataStore, list = *result]() -> QCoro::Task<void> {
                    co_await store->saveFolders(list);
                });
            }
        });
    });
}

// Ends the waiting state but does not abort the request. Its answer still reaches its completion,
// and its list is still applied if no newer fetch was sent in the meantime.
void FoldersViewModelImpl::cancelInFlightFetch()
{
    if (!m_isFetchingFolders)
        return;
    Log::debug("FoldersViewModel: cancelling in-flight fetch state (external trigger)");
    resetFetchState();
}

// Keeps at most one watchdog pending by cancelling the previous one. When it fires it unblocks the
// loading state and lets a new fetch be sent; the slow request itself goes on, and its answer can
// still be applied if it remains the newest.
void FoldersViewModelImpl::scheduleFetchWatchdog(quint64 fetchId)
{
    if (m_fetchWatchdog)
        Scheduler::shared().cancel(*m_fetchWatchdog);
    QPointer<FoldersViewModelImpl> self(this);
    m_fetchWatchdog = Scheduler::shared().schedule(
            watchdogSeconds,
            [self, fetchId] {
                if (!self)
                    return;
                // This work item has already run, so its id is forgotten first; otherwise
                // resetFetchState would try to cancel it.
                self->m_fetchWatchdog.reset();
                // The id ties the watchdog to its own fetch: one set for fetch 3 does nothing once
                // fetch 4 is in flight.
                if (self->m_isFetchingFolders && self->m_inFlightFetchId == fetchId) {
                    Log::warning(Log::message("FoldersViewModel watchdog: folder fetch exceeded ",
                                              qint64(watchdogSeconds), "s, unblocking UI"));
                    self->resetFetchState();
                }
            },
            this);
}

// m_inFlightFetchId keeps its old value, which is why it has to be read together with
// m_isFetchingFolders. The loading signal comes last, so a listener that fetches at once finds the
// state already cleared.
void FoldersViewModelImpl::resetFetchState()
{
    if (m_fetchWatchdog) {
        Scheduler::shared().cancel(*m_fetchWatchdog);
        m_fetchWatchdog.reset();
    }
    m_fetchStartedAt.reset();
    m_isFetchingFolders = false;
    setLoading(false);
}

void FoldersViewModelImpl::applySort()
{
    // Sorts a copy, so m_unsortedFolders keeps its base order. The sorts are stable, so ties
    // follow that order whatever option was active before. With B and A both at time 5 and C at
    // time 2, oldest first gives C, B, A and newest first gives B, A, C, which is not the exact
    // reverse.
    QList<Authorized::Folder> sorted = m_unsortedFolders;
    switch (m_sortOption) {
    case FolderSortOption::dateCreated:
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.time < b.time; });
        break;
    case FolderSortOption::name: {
        // Compares by language rules and ignores case, so "beta" comes between "Alpha" and
        // "Gamma"; a plain string comparison would put it after both.
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(sorted.begin(), sorted.end(),
                         [&](const auto &a, const auto &b) { return collator.compare(a.name, b.name) < 0; });
        break;
    }
    case FolderSortOption::dateCreatedDesc:
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.time > b.time; });
        break;
    }
    setFolders(std::move(sorted));
}

// Does not set m_lastFetchTime, so cached folders do not count as fresh by themselves and the
// first unforced fetch still goes to the backend.
void FoldersViewModelImpl::restoreCached(QList<Authorized::Folder> cached)
{
    if (cached.isEmpty() || !m_folders.isEmpty())
        return;
    std::stable_sort(cached.begin(), cached.end(),
                     [](const Authorized::Folder &a, const Authorized::Folder &b) { return a.time < b.time; });
    setFolders(std::move(cached));
}

void FoldersViewModelImpl::setFolders(QList<Authorized::Folder> folders)
{
    // A refetch that brings the same folders in the same order emits nothing, which spares the
    // views a needless rebuild.
    if (m_folders == folders)
        return;
    m_folders = std::move(folders);
    Q_EMIT foldersChanged();
}

void FoldersViewModelImpl::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

// Emits on each call, even when the same error comes again, unlike the setters for folders and
// loading.
void FoldersViewModelImpl::setError(const CommonError &error)
{
    m_error = error;
    Q_EMIT errorChanged();
}

// Belongs in the same main-thread step that handles a successful create, update, team change or
// delete, so that no list answer can be handled between the two. A change left uncounted could be
// overwritten by a list requested before it.
void FoldersViewModelImpl::noteLocalChange()
{
    ++m_localChanges;
}

// Clears the stored folder list because it no longer matches after a local change; the next fetch
// whose list is applied writes it again.
void FoldersViewModelImpl::invalidateCache()
{
    if (!m_dataStore)
        return;
    runDetached([store = m_dataStore]() -> QCoro::Task<void> { co_await store->clear(CachedEntityType::folder); });
}

void FoldersViewModelImpl::createFolder(const QString &name, const std::optional<QString> &description,
                                        const std::optional<QString> &icon, const std::optional<QString> &teamId,
                                        std::function<void(std::optional<Authorized::Folder>)> completion)
{
    // One creation at a time. A second call during the first gets nullopt, the same answer as a
    // failed creation.
    if (!m_api || m_isCreatingFolder) {
        if (completion)
            completion(std::nullopt);
        return;
    }
    m_isCreatingFolder = true;
    // Drops freshness before the request goes out, so a fetch made after a failed creation asks
    // the backend. Success sets the time again below.
    m_lastFetchTime.reset();
    trackFolderAction("Create Folder", "create");
    Authorized::CreateFolderReq request{.name = name, .description = description, .icon = icon, .teamId = teamId};
    QPointer<FoldersViewModelImpl> self(this);
    executeAsync(m_api->createFolder(request), [self, completion](Result<Authorized::Folder> result) {
        if (!self)
            return;
        if (!result)
            Log::error(wrappedError("Failed to create folder", result.error()));
        DispatchQueue::runOnMain(0, [self, completion, result = std::move(result)] {
            if (!self)
                return;
            // Cleared ahead of both outcomes and before the completion runs, so the completion can
            // start the next creation.
            self->m_isCreatingFolder = false;
            if (!result) {
                self->setError(result.error());
                self->m_toasts->presentFailureToast(result.error(), localized(QStringLiteral("toast.folder.create_failed")),
                                                    std::nullopt);
                if (completion)
                    completion(std::nullopt);
                return;
            }
            // The new folder goes first and an entry with the same id is skipped, because a list
            // fetched meanwhile may already hold it: [B, N, C] with result N becomes [N, B, C],
            // not a list with N twice.
            QList<Authorized::Folder> folders{*result};
            for (const Authorized::Folder &folder : std::as_const(self->m_unsortedFolders)) {
                if (folder.id != result->id)
                    folders.append(folder);
            }
            self->m_unsortedFolders = std::move(folders);
            // Counted before applySort emits foldersChanged. A fetch started by a listener then
            // already has the new count; in the other order its answer would be thrown away and
            // asked for again.
            self->noteLocalChange();
            self->applySort();
            self->m_lastFetchTime = Clock::shared().now();
            self->invalidateCache();
            self->m_toasts->showToast(Recordings::ToastStyle::success, localized(QStringLiteral("toast.folder.created")),
                                      std::nullopt);
            if (completion)
                completion(*result);
        });
    });
}

void FoldersViewModelImpl::updateFolder(const QString &id, const QString &name,
                                        const std::optional<QString> &description, const std::optional<QString> &icon,
                                        std::function<void(bool)> completion)
{
    // Freshness is dropped and, unlike after a creation, not restored on success, so the next
    // unforced fetch asks the backend unless another operation has renewed the time.
    m_lastFetchTime.reset();
    if (!m_api)
        return;
    trackFolderAction("Update Folder", "edit");
    // The team is left out of the request, so editing a folder does not move it between the team
    // and the personal space.
    Authorized::UpdateFolderReq request{.id = id, .name = name, .description = description, .icon = icon};
    QPointer<FoldersViewModelImpl> self(this);
    executeAsync(m_api->updateFolder(request), [self, completion = std::move(completion)](Result<Authorized::Folder> result) {
        if (!self)
            return;
        if (!result)
            Log::error(wrappedError("Failed to update folder", result.error()));
        DispatchQueue::runOnMain(0, [self, completion, result = std::move(result)] {
            if (!self)
                return;
            if (!result) {
                self->setError(result.error());
                self->m_toasts->presentFailureToast(result.error(), localized(QStringLiteral("toast.folder.rename_failed")),
                                                    std::nullopt);
                if (completion)
                    completion(false);
                return;
            }
            // Takes over the whole folder as the backend returned it, not just the fields sent,
            // and keeps its place so that ties in the sort do not shift.
            for (Authorized::Folder &folder : self->m_unsortedFolders) {
                if (folder.id == result->id) {
                    folder = *result;
                    break;
                }
            }
            self->noteLocalChange();
            self->applySort();
            self->invalidateCache();
            self->m_toasts->showToast(Recordings::ToastStyle::success, localized(QStringLiteral("toast.folder.renamed")),
                                      std::nullopt);
            if (completion)
                completion(true);
        });
    });
}

void FoldersViewModelImpl::shareFolderWithTeam(const QString &folderId, const QString &teamId,
                                               std::function<void()> onComplete)
{
    changeTeam(folderId, teamId, true, std::move(onComplete));
}

void FoldersViewModelImpl::unshareFolderFromTeam(const QString &folderId, std::function<void()> onComplete)
{
    // The empty team moves the folder back to the personal space; an absent one would change nothing.
    changeTeam(folderId, QString(""), false, std::move(onComplete));
}

// The team id decides what happens; the sharing flag selects just the log and toast texts. The
// local list is not edited: dropping m_lastFetchTime makes the next unforced fetch bring the
// changed folder. The callback runs on success alone.
void FoldersViewModelImpl::changeTeam(const QString &folderId, const QString &teamId, bool sharing,
                                      std::function<void()> onComplete)
{
    if (!m_api)
        return;
    Authorized::UpdateFolderReq request{.id = folderId, .teamId = teamId};
    QPointer<FoldersViewModelImpl> self(this);
    executeAsync(m_api->updateFolder(request), [self, sharing, onComplete](Result<Authorized::Folder> result) {
        DispatchQueue::runOnMain([self, sharing, onComplete, result = std::move(result)] {
            if (!self)
                return;
            if (!result) {
                self->setError(result.error());
                Log::error(wrappedError(sharing ? "Failed to share folder with team" : "Failed to unshare folder from team",
                                   result.error()));
                self->m_toasts->showToast(Recordings::ToastStyle::failure,
                                          localized(QString::fromUtf8(sharing ? "toast.folder.share_failed"
                                                                               : "toast.folder.move_failed")),
                                          std::nullopt);
                return;
            }
            self->m_lastFetchTime.reset();
            // Makes the answer of a list request sent before the change ask again instead of
            // applying a list with the old team.
            self->noteLocalChange();
            self->invalidateCache();
            self->m_toasts->showToast(Recordings::ToastStyle::success,
                                      localized(QString::fromUtf8(sharing ? "toast.folder.shared"
                                                                           : "toast.folder.moved_to_personal")),
                                      std::nullopt);
            if (onComplete)
                onComplete();
        });
    });
}

// The completion runs after success and after failure without telling which; a failure shows in
// error() and in a toast.
void FoldersViewModelImpl::deleteFolder(const QString &id, bool showToast, std::function<void()> completion)
{
    if (!m_api)
        return;
    m_lastFetchTime.reset();
    trackFolderAction("Delete Folder", "delete");
    QPointer<FoldersViewModelImpl> self(this);
    executeAsync(m_api->deleteFolder(id), [self, id, showToast, completion](Result<bool> result) {
        if (!self)
            return;
        if (!result)
            Log::error(wrappedError("Failed to delete folder", result.error()));
        DispatchQueue::runOnMain(0, [self, id, showToast, completion, result = std::move(result)] {
            if (!self)
                return;
            if (!result) {
                self->setError(result.error());
                self->m_toasts->presentFailureToast(result.error(), localized(QStringLiteral("toast.folder.delete_failed")),
                                                    std::nullopt);
                if (completion)
                    completion();
                return;
            }
            // The folder leaves both lists: the base list, so that the next sort does not bring it
            // back, and the visible one. Removing an entry keeps the rest in order, so no new sort
            // is needed.
            self->m_unsortedFolders.removeIf([&](const Authorized::Folder &folder) { return folder.id == id; });
            QList<Authorized::Folder> folders = self->m_folders;
            const auto found = std::find_if(folders.begin(), folders.end(),
                                            [&](const Authorized::Folder &folder) { return folder.id == id; });
            // A folder absent from the visible list is logged but does not stop the steps below,
            // since the backend has already deleted it.
            if (found != folders.end())
                folders.erase(found);
            else
                Log::error(CommonError(Log::message("Failed to delete folder. Folder ID not found.")));
            self->noteLocalChange();
            self->setFolders(std::move(folders));
            self->m_lastFetchTime = Clock::shared().now();
            self->invalidateCache();
            if (showToast)
                self->m_toasts->showToast(Recordings::ToastStyle::success,
                                          localized(QStringLiteral("toast.folder.deleted")), std::nullopt);
            if (completion)
                completion();
        });
    });
}

void FoldersViewModelImpl::handleFolderContentsChanged()
{
    // Forced, because a list still counted as fresh may predate the change in the contents. The
    // spelled-out function type selects the overload; nullptr would fit both and not compile.
    fetchFolders(true, std::function<void(Result<QList<Authorized::Folder>>)>());
}

} // namespace murvane
