// The notes browser's list model: paging, the windows of the main and the folder list, search.
#include "Murvane/Recordings/RecordingsViewModel.h"

#include "Murvane/Recordings/CallFailureLog.h"

#include "Murvane/Recordings/RecordingsModel.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAPI/APIDecoder.h"
#include "MurvaneAnalytics/ApiTracker.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/Task+Detached.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QPointer>
#include <QStringMatcher>

#include <algorithm>
#include <vector>

namespace murvane::Recordings {

namespace {

// Keeps the recordings list and the list of one open folder in step with the backend and publishes
// a limited, date-grouped window of each. Fetched pages are merged into one shared preview list,
// whose version signal schedules a delayed refresh of both windows. Scrolling down first widens
// the window over entries already held and asks for a page once it reaches their end. Both lists
// take the same steps, parameterised by a Side, and share one cooldown. Serial numbers noted when
// a request starts let late answers be dropped after a refresh, a folder change or a newer search.
const char *viewModelBool(bool value)
{
    return value ? "true" : "false";
}

bool viewModelRejectedToken(const CommonError &error)
{
    // Looks for the backend's own error object beneath the general error. Without one, as when no
    // answer came, the result is false and the failure is reported like any other.
    const auto object = error.underlyingErrorOfType<ServerError::ErrorObject>();
    return object && object->code == ServerError::ErrorObject::ApiErrorCode::invalid_access_token;
}

CommonError viewModelError(const char *message, const CommonError &underlying)
{
    return CommonError(Log::message(message), {.domain = Log::Domain::api, .underlyingError = makeErrorPtr(underlying)});
}

// `entries` followed by those of `more` whose recording it does not show yet.
PreviewEntries appendingNew(PreviewEntries entries, const PreviewEntries &more)
{
    // Keeps the order of entries and adds each new id once, also when more repeats it: A, B
    // followed by B, C, C gives A, B, C. Previews that no longer exist are skipped in more, but
    // left where they are in entries.
    QSet<QString> shown;
    for (const QPointer<Preview> &preview : std::as_const(entries)) {
        if (preview)
            shown.insert(preview->id());
    }
    for (const QPointer<Preview> &preview : more) {
        if (preview && !shown.contains(preview->id())) {
            shown.insert(preview->id());
            entries.append(preview);
        }
    }
    return entries;
}

QDateTime viewModelDistantPast()
{
    // Two thousand years before 1970. As the starting value of the last window shift it makes the
    // first growth pass the cooldown test without a special case.
    return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC).addYears(-2000);
}

} // namespace

ViewModel::ViewModel(Options options, QObject *parent)
    : QObject(parent)
    , m_api(options.api)
    , m_recordingsModel(options.recordingsModel)
    , m_previews(options.previews)
    , m_dataStore(std::move(options.dataStore))
    , m_toasts(std::move(options.toasts))
    , m_lastWindowShiftTime(viewModelDistantPast())
{
    // Any change of the shared list, whichever request or model caused it, reaches the windows
    // through this one connection.
    connect(m_previews, &ListModel::versionChanged, this, &ViewModel::scheduleWindowRefresh);
    // The signed-in start loads the first page through the model: its answer counts as this list's
    // first load (Home's setup and dashboard wait for it).
    if (m_recordingsModel) {
        connect(m_recordingsModel, &Model::firstPreviewsAnswered, this, [this] {
            // Whichever first answer comes first, this one or that of fetchRecordingsIfNeeded,
            // sets the flag and emits; the later one finds it set and stays silent.
            if (m_isLoadedRecordings)
                return;
            m_isLoadedRecordings = true;
            Q_EMIT isLoadedRecordingsChanged();
        });
    }
}

ViewModel::~ViewModel()
{
    // The scheduled call uses this object directly, so it must not outlive it. An id of 0 means
    // that nothing is scheduled.
    if (m_pendingWindowRefresh)
        Scheduler::shared().cancel(m_pendingWindowRefresh);
}

void ViewModel::setSavedScrollTargetID(std::optional<QString> id)
{
    if (m_savedScrollTargetID == id)
        return;
    m_savedScrollTargetID = std::move(id);
    Q_EMIT savedScrollTargetIDChanged();
}

// The flag is a reference to one of this object's own loading members, so writing it may change
// what isLoading() returns. Both public states are read before the write and compared after it,
// and each signal goes out only if its own state changed: a second load that starts while
// isLoading() is already true emits nothing for it.
void ViewModel::setLoadingFlag(bool &flag, bool value)
{
    if (flag == value)
        return;
    const bool before = isLoading();
    const bool folderBefore = m_isFolderLoading;
    flag = value;
    if (m_isFolderLoading != folderBefore)
        Q_EMIT isFolderLoadingChanged();
    if (isLoading() != before)
        Q_EMIT isLoadingChanged();
}

// Compares the new state with the member and emits on a difference. Callers therefore change a
// copy and pass it in; a change written to the member beforehand would look like no change here.
void ViewModel::setMainPagination(const PaginationState &state)
{
    if (m_mainPagination == state)
        return;
    m_mainPagination = state;
    Q_EMIT mainPaginationChanged();
}

void ViewModel::setFolderPagination(const PaginationState &state)
{
    if (m_folderPagination == state)
        return;
    m_folderPagination = state;
    Q_EMIT folderPaginationChanged();
}

void ViewModel::setPendingLoadMoreAtBottom(bool value)
{
    if (m_pendingLoadMoreAtBottom == value)
        return;
    m_pendingLoadMoreAtBottom = value;
    Q_EMIT pendingLoadMoreAtBottomChanged();
}

void ViewModel::setPendingLoadMoreFolderAtBottom(bool value)
{
    if (m_pendingLoadMoreFolderAtBottom == value)
        return;
    m_pendingLoadMoreFolderAtBottom = value;
    Q_EMIT pendingLoadMoreFolderAtBottomChanged();
}

void ViewModel::setIsSearchActive(bool value)
{
    if (m_isSearchActive == value)
        return;
    m_isSearchActive = value;
    Q_EMIT isSearchActiveChanged();
}

void ViewModel::setSearchResults(PreviewEntries results)
{
    if (m_searchResults == results)
        return;
    m_searchResults = std::move(results);
    Q_EMIT searchResultsChanged();
}

void ViewModel::setFolderRecordings(PreviewEntries entries)
{
    if (m_folderRecordings == entries)
        return;
    m_folderRecordings = std::move(entries);
    Q_EMIT folderRecordingsChanged();
}

void ViewModel::setCurrentFolderId(std::optional<QString> id)
{
    if (m_currentFolderId == id)
        return;
    m_currentFolderId = std::move(id);
    Q_EMIT currentFolderIdChanged();
}

// ---- Merging ------------------------------------------------------------------------------------

void ViewModel::mergeIntoPreviews(const Page &page, bool replace)
{
    // Held weakly by the lambdas below. Without a model nothing is skipped, reported or followed,
    // and the page is still merged.
    QPointer<Model> model = m_recordingsModel;
    // Recordings being deleted are kept out, since a page put together before the deletion reached
    // the backend would bring them back.
    const auto shouldSkip = [model](const QString &id) { return model && model->recordingsToRemove().contains(id); };
    const auto onUpdate = [model](const Authorized::RecordingPreview &entry) {
        if (model)
            model->handleProgressUpdate(entry.id, entry.progress);
    };
    // A recording the model follows from its upload (a kept one created as this page came) may be
    // too new for the page: it stays.
    const auto followed = [model](const QString &id) {
        return model && model->recentlyUploadedRecordings().contains(id);
    };
    if (replace)
        m_previews->replaceWithFirstPage<Authorized::RecordingPreview>(page, shouldSkip, onUpdate, {}, followed);
    else
        m_previews->mergePage<Authorized::RecordingPreview>(page, shouldSkip, onUpdate);
    // Every entry still in processing is followed, also one the list already held unchanged (a
    // restored session shows the cached list first, so the page's entries are rarely new rows);
    // the model skips settled ones and ones already followed.
    if (!model)
        return;
    for (const Authorized::RecordingPreview &entry : page) {
        // The same test as in the merge: an entry kept out of the list must not be followed
        // either.
        if (!shouldSkip(entry.id))
            model->watchProcessingIfNeeded(entry.id, entry.progress, entry.time);
    }
}

void ViewModel::scheduleWindowRefresh()
{
    Scheduler &scheduler = Scheduler::shared();
    // Each change puts the refresh off again, so a burst of changes, such as a merge touching many
    // entries, ends in one rebuild, windowRefreshDelay after the last of them.
    if (m_pendingWindowRefresh)
        scheduler.cancel(m_pendingWindowRefresh);
    m_pendingWindowRefresh = scheduler.schedule(
            windowRefreshDelay,
            [this] {
                // Cleared first: this call has now run, and a change made during the updates below
                // must schedule a new one instead of cancelling a finished id.
                m_pendingWindowRefresh = 0;
                updateWindowedGroupedRecordings();
                syncFolderRecordingsWithPreviews();
            },
            this);
}

// ---- Windows ------------------------------------------------------------------------------------

ViewModel::Side ViewModel::mainSide()
{
    // Pointers to the members that make up the main list, so that advanceWindow,
    // retrySkippedGrowth and endBottomLoad can serve both lists. The order must match the fields
    // of Side and the table in folderSide. The closing true lets expandWindow log what it trims;
    // the folder list passes false.
    return {&ViewModel::m_mainPagination,
            &ViewModel::setMainPagination,
            &ViewModel::m_pendingLoadMoreAtBottom,
            &ViewModel::setPendingLoadMoreAtBottom,
            &ViewModel::updateWindowedGroupedRecordings,
            &ViewModel::loadMoreAtBottom,
            [](const ViewModel &vm) { return qint64(vm.m_previews->recordings().size()); },
            "[Pagination]",
            true};
}

ViewModel::Side ViewModel::folderSide()
{
    // Same order as in mainSide. The count is that of the folder's own list, not of the shared
    // one, because it sets how far the folder window can grow.
    return {&ViewModel::m_folderPagination,
            &ViewModel::setFolderPagination,
            &ViewModel::m_pendingLoadMoreFolderAtBottom,
            &ViewModel::setPendingLoadMoreFolderAtBottom,
            &ViewModel::updateFolderWindowedGroupedRecordings,
            &ViewModel::loadMoreFolderAtBottom,
            [](const ViewModel &vm) { return qint64(vm.m_folderRecordings.size()); },
            "[Folder Pagination]",
            false};
}

// Makes more rows visible and tells the caller whether a page must be fetched. On true the side is
// already marked as loading, so the caller has to start a request and close it with endBottomLoad.
// On false there is nothing to start: rows were still hidden, the cooldown refused, a load is
// running or the end is reached.
bool ViewModel::advanceWindow(const Side &side)
{
    // True while entries lie beyond the window's end. Were windowSize 40, a start of 0 and a
    // growth of 20 would end the window at 60, so 75 entries leave some to show and 60 leave none.
    // It reads the member anew on each call, since it is asked again after the growth.
    const auto canScroll = [this, &side] {
        const PaginationState &state = this->*side.pagination;
        return state.windowStartIndex + windowSize + state.windowGrowth < side.count(*this);
    };
    if (canScroll()) {
        // A copy, so that a growth refused by the cooldown leaves the shown window as it was.
        PaginationState state = this->*side.pagination;
        if (!expandWindow(state, side.logTrim, side.tag)) {
            retrySkippedGrowth(side);
            return false;
        }
        (this->*side.setPagination)(state);
        (this->*side.update)();
        Log::debug(Log::message(side.tag, " Expanded window by ", windowShiftAmount,
                                ". effectiveSize=", windowSize + (this->*side.pagination).windowGrowth));
        // Rows are still hidden, so no page is needed yet. When this growth has uncovered the last
        // of them, the code goes on and fetches the next page in the same call.
        if (canScroll())
            return false;
    }
    const PaginationState &state = this->*side.pagination;
    if (state.hasMoreAtBottom && !state.isLoadingBottom) {
        (this->*side.setPending)(false);
        // state refers to the member itself. The change is made in a copy because the setter
        // compares with the member and would otherwise emit nothing.
        PaginationState loading = state;
        loading.isLoadingBottom = true;
        (this->*side.setPagination)(loading);
        return true;
    }
    // A request that comes during a load is remembered, not dropped: endBottomLoad sees the
    // pending mark and calls loadMore once more.
    if (state.isLoadingBottom)
        (this->*side.setPending)(true);
    return false;
}

// Asks again, once the cooldown has passed, for a growth it refused; otherwise the request would
// be lost until something else called loadMore. The list of waiting functions holds at most one
// entry for each side, so repeated requests do not pile up timers while main and folder list can
// still wait side by side.
void ViewModel::retrySkippedGrowth(const Side &side)
{
    // Once per skip: a retry that finds the cooldown still running (a clock set back) stops there.
    if (m_inGrowthRetry || m_growthRetries.contains(side.loadMore))
        return;
    m_growthRetries.append(side.loadMore);
    // Negative if the clock was set back, and huge before the first shift; the clamp keeps the
    // wait between nothing and one full cooldown. Were the cooldown 0.5 s with 0.2 s gone, the
    // wait would be 0.3 + 0.02 = 0.32 s.
    const double elapsed = double(m_lastWindowShiftTime.msecsTo(Clock::shared().now())) / 1000.0;
    // A little past the end: a coarse timer may fire a few milliseconds early.
    const double wait = std::clamp(windowShiftCooldown - elapsed, 0.0, windowShiftCooldown) + 0.02;
    QPointer<ViewModel> self(this);
    Scheduler::shared().schedule(wait, [self, loadMore = side.loadMore] {
        if (!self)
            return;
        // Taken off the list before the call, so that a later skip can schedule its own retry. The
        // flag set next covers only this call and keeps the retry from scheduling another.
        self->m_growthRetries.removeAll(loadMore);
        self->m_inGrowthRetry = true;
        (self.data()->*loadMore)();
        self->m_inGrowthRetry = false;
    }, this);
}

// Closes a load begun by advanceWindow. Without a value for hasMoreAtBottom, after a failure or a
// dropped page, the earlier answer stays and the window is not rebuilt. The loading mark has to be
// cleared before a pending request runs, or advanceWindow would merely mark it as pending again.
void ViewModel::endBottomLoad(const Side &side, std::optional<bool> hasMoreAtBottom)
{
    PaginationState state = this->*side.pagination;
    state.isLoadingBottom = false;
    if (hasMoreAtBottom)
        state.hasMoreAtBottom = *hasMoreAtBottom;
    (this->*side.setPagination)(state);
    if (hasMoreAtBottom)
        (this->*side.update)();
    if (this->*side.pending)
        (this->*side.loadMore)();
}

// ---- The main list ------------------------------------------------------------------------------

void ViewModel::fetchRecordingsIfNeeded(bool nextPage, std::function<void()> completion)
{
    // A signed-in graph without a backend client (rendered on its own) has nothing to ask.
    if (!m_api) {
        if (completion)
            completion();
        return;
    }
    // One page load at a time. The completion is called on this path as well, so a caller that
    // waits for it is not left hanging.
    if (m_isPageLoading) {
        Log::debug("Skip fetch recordings because it's already loading");
        // The running load may be an older page or started before a new sign-in token: a first
        // page asked for now is asked for again once it ends.
        if (!nextPage)
            m_repeatFirstPage = true;
        if (completion)
            completion();
        return;
    }
    setLoadingFlag(m_isPageLoading, true);
    std::optional<QString> cursor;
    // Without a cursor the newest page is asked for. For an older page the end of the last page
    // fetched here is preferred to the end of the list: folder and search pages are merged into
    // the same list, so its last entry may lie further back than this paging has come.
    if (nextPage) {
        if (m_mainPageAnchorId)
            cursor = m_mainPageAnchorId;
        else if (!m_previews->recordings().isEmpty())
            cursor = m_previews->recordings().last()->id();
    }
    const QDateTime startedAt = Clock::shared().now();
    // Compared when the answer comes, to tell whether a first page has replaced the list in the
    // meantime.
    const quint64 serial = m_firstPageSerial;
    QPointer<ViewModel> self(this);
    const auto prepared = m_api->getRecordingPreviews(int(batchSize), cursor);
    const URLRequest sent = prepared.request;
    executeAsync(prepared,
                 [self, completion, startedAt, nextPage, serial, sent](Result<Page> result) {
                     // Recorded ahead of the check on the model, so the call is counted even when
                     // its answer finds nobody left.
                     ApiTracker::track(startedAt, ClientSettings::ApiMethod::get_recordings, std::nullopt,
                                       std::nullopt, std::nullopt, std::nullopt, result ? nullptr : &result.error());
                     if (!self) {
                         if (completion)
                             completion();
                         return;
                     }
                     ViewModel *vm = self.data();
                     // Runs last on both the success and the failure path, after the loading flag
                     // is cleared; with the flag still set, the repeated first page would not
                     // start. The completion may destroy the model, hence the new check of self.
                     // The repeat mark is cleared before the fetch, so one mark leads to one
                     // repeat.
                     const auto finish = [self, completion] {
                         if (completion)
                             completion();
                         if (self && self->m_repeatFirstPage && !self->m_isPageLoading) {
                             self->m_repeatFirstPage = false;
                             self->fetchRecordingsIfNeeded(false);
                         }
                     };
                     if (!result) {
                         // Copied, because the work posted to the main queue runs after this
                         // result is gone.
                         const CommonError error = result.error();
                         if (viewModelRejectedToken(error)) {
                             Log::warning("Recording previews fetch hit a rejected access token — refetching after "
                                          "the refresh",
                                          {.domain = Log::Domain::api});
                         } else {
                             logCallFailure(Log::Level::error, "Failed to fetch recording previews", error,
                                            httpKind(sent, error));
                         }
                         // The failure is applied before finish in the same posted step, since
                         // applying it is what clears the loading flag that finish tests.
                         DispatchQueue::runOnMain(0, [self, error, finish] {
                             if (self)
                                 self->applyFirstPageFailure(error);
                             finish();
                         });
                         return;
                     }
                     const Page page = std::move(*result);
                     // The cached list, should it arrive after this page, is older.
                     if (vm->m_recordingsModel)
                         vm->m_recordingsModel->noteBackendPreviewsLoaded();
                     // An older page asked for before the list was replaced by a fresh first page
                     // does not continue that page: it is dropped.
                     const bool stale = nextPage && serial != vm->m_firstPageSerial;
                     if (!stale) {
                         vm->mergeIntoPreviews(page, !nextPage);
                         // From here on, older pages asked for against the previous list are
                         // recognised as stale, both here and in loadMoreAtBottom.
                         if (!nextPage)
                             ++vm->m_firstPageSerial;
                     }
                     if (vm->m_loadingRecordingsError) {
                         vm->m_loadingRecordingsError.reset();
                     }
                     Q_EMIT vm->loadingRecordingsErrorChanged();
                     if (!vm->m_isLoadedRecordings) {
                         vm->m_isLoadedRecordings = true;
                         Q_EMIT vm->isLoadedRecordingsChanged();
                     }
                     vm->setLoadingFlag(vm->m_isPageLoading, false);
                     if (!stale) {
                         // An empty page has no last entry, so the anchor stays where it was.
                         if (!page.isEmpty())
                             vm->m_mainPageAnchorId = page.last().id;
                         // Starts from the current state, not an empty one, so the loading mark of
                         // a bottom load still under way is kept. The window returns to the top.
                         // Any entry in the page counts as a sign of more below; only an empty
                         // page marks the end.
                         PaginationState state = vm->m_mainPagination;
                         state.windowStartIndex = 0;
                         state.windowGrowth = 0;
                         state.hasMoreAtTop = false;
                         state.hasMoreAtBottom = !page.isEmpty();
                         vm->setMainPagination(state);
                         vm->updateWindowedGroupedRecordings();
                         // Only a first page is cached, as it is what a restored session shows
                         // before the backend answers. The store and the page are captured by
                         // value because the detached task may outlive this model.
                         if (!nextPage && vm->m_dataStore) {
                             std::shared_ptr<DataStoreService> store = vm->m_dataStore;
                             runDetached([store, page]() -> QCoro::Task<void> {
                                 auto task = store->saveRecordingPreviews(page, PreviewPage::first);
                                 co_await std::move(task);
                             });
                         }
                     }
                     finish();
                 });
}

void ViewModel::applyFirstPageFailure(const CommonError &error)
{
    // A rejected token is followed by a new fetch after the refresh, so it clears the shown error
    // and raises no toast. Any other failure is kept as the list's loading error and shown.
    const bool rejected = viewModelRejectedToken(error);
    if (rejected)
        m_loadingRecordingsError.reset();
    else
        m_loadingRecordingsError = CommonError(Log::message("Meetings Load Failed"),
                                               {.underlyingError = makeErrorPtr(error)});
    Q_EMIT loadingRecordingsErrorChanged();
    // A failure counts as the first load too, so whatever waits for that load can go on.
    if (!m_isLoadedRecordings) {
        m_isLoadedRecordings = true;
        Q_EMIT isLoadedRecordingsChanged();
    }
    setLoadingFlag(m_isPageLoading, false);
    // The presenter shows nothing for a cancellation and says so in the log.
    if (!rejected && m_toasts)
        m_toasts->presentFailureToast(error, QStringLiteral("Failed to load meetings"), std::nullopt);
}

bool ViewModel::canScrollDownInCache() const
{
    return m_mainPagination.windowStartIndex + windowSize + m_mainPagination.windowGrowth
            < qint64(m_previews->recordings().size());
}

// The window over a list of `n`: from its start (at most the last item) up to its effective size;
// a start at or beyond the end shows the last item alone.
std::pair<qint64, qint64> ViewModel::windowBounds(qint64 n, const PaginationState &state)
{
    // Handled first, because with no items the limit n - 1 below would be -1.
    if (n == 0)
        return {0, 0};
    // With 10 items and a start of 12, as after many deletions, end is cut to 10 and lower to 9,
    // which gives the last item alone. The final max keeps the range from being empty or reversed.
    const qint64 end = std::min(n, state.windowStartIndex + windowSize + state.windowGrowth);
    const qint64 lower = std::min(std::max<qint64>(state.windowStartIndex, 0), n - 1);
    return {lower, std::max(end, lower + 1)};
}

PreviewEntries ViewModel::slice(const PreviewEntries &entries, const PaginationState &state)
{
    const auto [lower, end] = windowBounds(entries.size(), state);
    return entries.mid(lower, end - lower);
}

PreviewEntries ViewModel::mainWindowSlice() const
{
    const QList<Preview *> &all = m_previews->recordings();
    const auto [lower, end] = windowBounds(all.size(), m_mainPagination);
    PreviewEntries entries;
    entries.reserve(end - lower);
    // Copies the window's entries alone, so a rebuild costs as much as the window is long, not the
    // whole list. They become weak pointers, which turn null if a preview is destroyed while a
    // group still holds it.
    for (qint64 at = lower; at < end; ++at)
        entries.append(all.at(at));
    return entries;
}

PreviewGroups ViewModel::groupedByDateCategory(const PreviewEntries &previews)
{
    // groupByDate answers with positions in the list of dates, and dates holds no entry for a
    // preview that is gone. The positions therefore refer to present, not to previews: from A,
    // null, B the list present is A, B, and position 1 means B.
    PreviewGroups groups;
    PreviewEntries present;
    present.reserve(previews.size());
    QList<QDateTime> dates;
    dates.reserve(previews.size());
    for (const QPointer<Preview> &preview : previews) {
        if (!preview)
            continue;
        present.append(preview);
        dates.append(preview->date());
    }
    const QList<DateGroupIndices> indices = groupByDate(dates, Clock::shared().now());
    groups.reserve(indices.size());
    for (const DateGroupIndices &group : indices) {
        PreviewEntries items;
        items.reserve(group.second.size());
        for (int at : group.second)
            items.append(present.at(at));
        groups.append({group.first, std::move(items)});
    }
    return groups;
}

void ViewModel::updateWindowedGroupedRecordings()
{
    // The groups are rebuilt from the window alone, so a heading appears only for rows inside it,
    // and the signal goes out on every call.
    const PreviewEntries window = mainWindowSlice();
    m_windowedGroupedRecordings = groupedByDateCategory(window);
    Q_EMIT windowedGroupedRecordingsChanged();
    Log::debug(Log::message("[Pagination] Window updated: start=", m_mainPagination.windowStartIndex,
                            ", size=", qint64(window.size()), ", total=", qint64(m_previews->recordings().size())));
}

// Changes the caller's copy and, when it returns false, leaves it untouched. The time of the last
// shift is shared by both lists, so growing one also holds back the other for the length of the
// cooldown.
bool ViewModel::expandWindow(PaginationState &state, bool logTrim, const char *tag)
{
    const QDateTime now = Clock::shared().now();
    if (double(m_lastWindowShiftTime.msecsTo(now)) / 1000.0 < windowShiftCooldown) {
        Log::debug(Log::message(tag, " Skipping expand due to cooldown"));
        return false;
    }
    m_lastWindowShiftTime = now;
    Q_EMIT lastWindowShiftTimeChanged();
    qint64 growth = state.windowGrowth + windowShiftAmount;
    // Past the maximum the window slides instead of growing. Were windowSize 40, the shift 20 and
    // the maximum 100, a growth of 60 would become 80, making 120; the trim of 20 moves the start
    // from 0 to 20 and sets growth back to 60. The window then covers 20 to 120 instead of 0 to
    // 100.
    if (windowSize + growth > maxWindowSize) {
        const qint64 trim = windowSize + growth - maxWindowSize;
        state.windowStartIndex += trim;
        growth = std::max<qint64>(growth - trim, 0);
        if (logTrim)
            Log::debug(Log::message(tag, " Trimmed ", trim, " from top. New start=", state.windowStartIndex));
    }
    state.windowGrowth = growth;
    return true;
}

void ViewModel::loadMoreAtBottom()
{
    Log::debug(Log::message("[Pagination] loadMoreAtBottom called. canScrollDownInCache=",
                            viewModelBool(canScrollDownInCache()),
                            ", hasMoreAtBottom=", viewModelBool(m_mainPagination.hasMoreAtBottom),
                            ", isLoadingBottom=", viewModelBool(m_mainPagination.isLoadingBottom)));
    // Reached with true only when the side has been marked as loading; every path of the answer
    // below must therefore end in endBottomLoad, or the bottom would stay marked and load no more.
    if (advanceWindow(mainSide())) {
        std::optional<QString> cursor;
        if (!m_previews->recordings().isEmpty())
            cursor = m_previews->recordings().last()->id();
        Log::debug(Log::message("[Pagination] Fetching older recordings with beforeRID=",
                                cursor.value_or(QStringLiteral("nil"))));
        const QDateTime startedAt = Clock::shared().now();
        const quint64 serial = m_firstPageSerial;
        QPointer<ViewModel> self(this);
        executeAsync(m_api->getRecordingPreviews(int(batchSize), cursor), [self, startedAt, serial](Result<Page> result) {
            if (!self)
                return;
            ApiTracker::track(startedAt, ClientSettings::ApiMethod::get_recordings, std::nullopt, std::nullopt,
                              std::nullopt, std::nullopt, result ? nullptr : &result.error());
            ViewModel *vm = self.data();
            if (!result) {
                Log::error(viewModelError("Failed to fetch older recordings", result.error()));
                // Ended with no word on whether more exists, so the bottom can be asked again.
                // endBottomLoad may itself start a request that was waiting.
                DispatchQueue::runOnMain(0, [self] {
                    if (self)
                        self->endBottomLoad(self->mainSide(), std::nullopt);
                });
                return;
            }
            const Page page = std::move(*result);
            if (serial != vm->m_firstPageSerial) {
                // The list was replaced by a fresh first page meanwhile: this page would not follow
                // on from it. The next request at the bottom asks from the fresh list's end.
                Log::debug("[Pagination] Dropped an older page asked for before the list was refreshed");
                // The page is dropped, but the load it belonged to still has to be closed.
                vm->endBottomLoad(vm->mainSide(), std::nullopt);
                return;
            }
            vm->mergeIntoPreviews(page, false);
            Log::debug(Log::message("[Pagination] Loaded ", qint64(page.size()), " older recordings"));
            // After the merge, because the window is rebuilt from the shared list and has to find
            // the new entries there. An empty page is what marks the end of the list.
            vm->endBottomLoad(vm->mainSide(), !page.isEmpty());
        });
    }
}

void ViewModel::resetWindowToTop()
{
    // Written straight to the member with a signal after each field, so the signals go out even if
    // the window was at the top already. Loading marks and the knowledge of more pages are left
    // alone, and nothing is fetched.
    m_mainPagination.windowStartIndex = 0;
    Q_EMIT mainPaginationChanged();
    m_mainPagination.windowGrowth = 0;
    Q_EMIT mainPaginationChanged();
    updateWindowedGroupedRecordings();
    if (m_currentFolderId) {
        m_folderPagination.windowStartIndex = 0;
        Q_EMIT folderPaginationChanged();
        m_folderPagination.windowGrowth = 0;
        Q_EMIT folderPaginationChanged();
        updateFolderWindowedGroupedRecordings();
    }
}

// ---- The folder list ----------------------------------------------------------------------------

void ViewModel::clearFolderData()
{
    // Puts every part of the folder state back to empty, including the ids remembered for a
    // return, so that nothing of one folder shows up in the next.
    setCurrentFolderId(std::nullopt);
    setFolderRecordings({});
    m_folderRestoreCandidates.clear();
    setFolderPagination({});
    m_folderWindowedGroupedRecordings.clear();
    Q_EMIT folderWindowedGroupedRecordingsChanged();
    // Cleared here because the answer of a running request will be dropped by its serial and will
    // not clear the flag itself.
    setLoadingFlag(m_isFolderLoading, false);
    // A folder answer still on its way belongs to the folder shown before.
    ++m_folderSerial;
    Log::debug("[Folder] Cleared folder data");
}

PreviewEntries ViewModel::sortedByDate(PreviewEntries entries)
{
    // Must come before the sort, whose comparison uses both pointers without a test. Entries with
    // equal dates keep the order they came in.
    entries.removeIf([](const QPointer<Preview> &preview) { return preview.isNull(); });
    std::stable_sort(entries.begin(), entries.end(),
                     [](const QPointer<Preview> &a, const QPointer<Preview> &b) { return a->date() > b->date(); });
    return entries;
}

// The shared list's previews of a fetched page (one object per recording, whichever list shows
// it); an entry being deleted is not in the shared list and so not shown.
PreviewEntries ViewModel::sharedPreviewsFor(const Page &page) const
{
    PreviewEntries entries;
    entries.reserve(page.size());
    for (const Authorized::RecordingPreview &entry : page) {
        // Finds a preview only after mergeIntoPreviews has taken in the page, so callers merge
        // first and then look up.
        if (Preview *preview = m_previews->item(entry.id))
            entries.append(preview);
    }
    return entries;
}

void ViewModel::fetchFolderRecordings(const QString &folderId)
{
    // Empties the list and raises the serial, so that answers for the folder shown before are
    // ignored from now on.
    clearFolderData();
    setCurrentFolderId(folderId);
    setLoadingFlag(m_isFolderLoading, true);
    // Read after clearFolderData, which has just raised it; an earlier reading would make this
    // request's own answer look outdated.
    const quint64 serial = m_folderSerial;
    Log::debug(Log::message("[Folder] Fetching recordings for folder: ", folderId));
    const QDateTime startedAt = Clock::shared().now();
    QPointer<ViewModel> self(this);
    executeAsync(m_api->getRecordingPreviews(int(batchSize), std::nullopt, std::nullopt, std::nullopt, folderId),
                 [self, startedAt, folderId, serial](Result<Page> result) {
                     if (!self)
                         return;
                     ApiTracker::track(startedAt, ClientSettings::ApiMethod::get_recordings, std::nullopt,
                                       std::nullopt, std::nullopt, std::nullopt, result ? nullptr : &result.error());
                     ViewModel *vm = self.data();
                     // Cleared or switched meanwhile: the newer state owns the flags.
                     if (serial != vm->m_folderSerial || vm->m_currentFolderId != folderId)
                         return;
                     if (!result) {
                         Log::error(viewModelError("Failed to fetch folder recordings", result.error()));
                         // The serial is tested again in the posted step, since another folder may
                         // have been opened between the answer and this moment, and its loading
                         // flag must stay set.
                         DispatchQueue::runOnMain(0, [self, serial] {
                             if (self && serial == self->m_folderSerial)
                                 self->setLoadingFlag(self->m_isFolderLoading, false);
                         });
                         return;
                     }
                     const Page page = std::move(*result);
                     vm->mergeIntoPreviews(page, false);
                     vm->setFolderRecordings(sortedByDate(vm->sharedPreviewsFor(page)));
                     // The window starts at the top with no growth. The last value holds for a
                     // page of at least batchSize entries; a shorter first page counts as the
                     // whole folder, which saves a request that would come back empty.
                     vm->setFolderPagination({0, 0, false, false, false, page.size() >= batchSize});
                     vm->setLoadingFlag(vm->m_isFolderLoading, false);
                     vm->updateFolderWindowedGroupedRecordings();
                     Log::debug(Log::message("[Folder] Loaded ", qint64(page.size()), " recordings for folder ", folderId));
                 });
}

void ViewModel::loadMoreFolderAtBottom()
{
    if (!m_currentFolderId)
        return;
    const bool canScroll = m_folderPagination.windowStartIndex + windowSize + m_folderPagination.windowGrowth
            < qint64(m_folderRecordings.size());
    Log::debug(Log::message("[Folder Pagination] loadMoreFolderAtBottom called. canFolderScrollDownInCache=",
                            viewModelBool(canScroll),
                            ", hasFolderMoreAtBottom=", viewModelBool(m_folderPagination.hasMoreAtBottom)));
    if (advanceWindow(folderSide())) {
        std::optional<QString> cursor;
        // Walks back from the end to the last preview that still exists. The list is sorted newest
        // first, so this is the oldest recording shown, and the next page continues after it.
        for (qsizetype at = m_folderRecordings.size() - 1; at >= 0 && !cursor; --at) {
            if (m_folderRecordings.at(at))
                cursor = m_folderRecordings.at(at)->id();
        }
        Log::debug(Log::message("[Folder Pagination] Fetching older folder recordings with beforeRID=",
                                cursor.value_or(QStringLiteral("nil"))));
        const QString folderId = *m_currentFolderId;
        const quint64 serial = m_folderSerial;
        const QDateTime startedAt = Clock::shared().now();
        QPointer<ViewModel> self(this);
        executeAsync(m_api->getRecordingPreviews(int(batchSize), cursor, std::nullopt, std::nullopt, folderId),
                     [self, startedAt, folderId, serial](Result<Page> result) {
                         if (!self)
                             return;
                         ApiTracker::track(startedAt, ClientSettings::ApiMethod::get_recordings, std::nullopt,
                                           std::nullopt, std::nullopt, std::nullopt, result ? nullptr : &result.error());
                         ViewModel *vm = self.data();
                         // Returns without closing the load: clearFolderData has already reset the
                         // folder's pagination, and a loading mark set since then belongs to the
                         // newer folder.
                         if (serial != vm->m_folderSerial || vm->m_currentFolderId != folderId)
                             return;
                         if (!result) {
                             Log::error(viewModelError("Failed to fetch older folder recordings", result.error()));
                             DispatchQueue::runOnMain(0, [self, serial] {
                                 if (self && serial == self->m_folderSerial)
                                     self->endBottomLoad(self->folderSide(), std::nullopt);
                             });
                             return;
                         }
                         const Page page = std::move(*result);
                         vm->mergeIntoPreviews(page, false);
                         // A page that overlaps what is shown (the folder changed on the backend
                         // between two pages) adds no second row for a recording.
                         PreviewEntries entries = appendingNew(vm->m_folderRecordings, vm->sharedPreviewsFor(page));
                         // Sorted again as a whole, because the added entries may carry dates that
                         // fall between those already shown.
                         vm->setFolderRecordings(sortedByDate(std::move(entries)));
                         Log::debug(Log::message("[Folder Pagination] Loaded ", qint64(page.size()),
                                                 " older folder recordings"));
                         vm->endBottomLoad(vm->folderSide(), !page.isEmpty());
                     });
    }
}

void ViewModel::updateFolderWindowedGroupedRecordings()
{
    const PreviewEntries window = slice(m_folderRecordings, m_folderPagination);
    m_folderWindowedGroupedRecordings = groupedByDateCategory(window);
    Q_EMIT folderWindowedGroupedRecordingsChanged();
    Log::debug(Log::message("[Folder Pagination] Window updated: start=", m_folderPagination.windowStartIndex,
                            ", size=", qint64(window.size()), ", total=", qint64(m_folderRecordings.size())));
}

// Brings the open folder's list in line with the shared one after a change there. Entries that
// were moved to another folder or dropped from the shared list leave it, and remembered ones that
// are back in this folder return. It works on what is already loaded and sends no request.
void ViewModel::syncFolderRecordingsWithPreviews()
{
    if (!m_currentFolderId)
        return;
    if (m_folderRecordings.isEmpty() && m_folderRestoreCandidates.isEmpty())
        return;
    const qsizetype before = m_folderRecordings.size();
    PreviewEntries kept;
    kept.reserve(before);
    QSet<QString> keptIds;
    for (const QPointer<Preview> &preview : std::as_const(m_folderRecordings)) {
        // A preview the shared list dropped is gone; its id may come back with a later page.
        if (!preview || m_previews->item(preview->id()) != preview.data()) {
            // The id is remembered so that the recording can return to this folder. A preview that
            // is already destroyed has no id left to remember.
            if (preview)
                m_folderRestoreCandidates.insert(preview->id());
            continue;
        }
        // Moved to another folder: it leaves the list and is not remembered.
        if (preview->folderId() != m_currentFolderId)
            continue;
        kept.append(preview);
        keptIds.insert(preview->id());
    }
    PreviewEntries restore;
    if (!m_folderRestoreCandidates.isEmpty()) {
        for (Preview *preview : m_previews->recordings()) {
            // A remembered id returns only if the shared list holds it again under this folder,
            // and only once. Ids that do not qualify stay remembered for a later run.
            if (m_folderRestoreCandidates.contains(preview->id()) && !keptIds.contains(preview->id())
                && preview->folderId() == m_currentFolderId)
                restore.append(preview);
        }
    }
    if (!restore.isEmpty()) {
        for (const QPointer<Preview> &preview : std::as_const(restore))
            m_folderRestoreCandidates.remove(preview->id());
        kept.append(restore);
        // Restored entries were added at the end and have to be put back in their place by date.
        kept = sortedByDate(std::move(kept));
    }
    // Size alone is not enough: with five entries, one lost and one restored still make five, yet
    // the rows differ.
    const bool changed = !restore.isEmpty() || kept.size() != before;
    setFolderRecordings(std::move(kept));
    if (changed) {
        Log::debug(Log::message("[Folder] Synced folder recordings: ", qint64(before), " -> ",
                                qint64(m_folderRecordings.size()), " items (", qint64(restore.size()), " restored)"));
        updateFolderWindowedGroupedRecordings();
    }
}

void ViewModel::removeFromFolderCache(const QString &recordingId)
{
    if (!m_currentFolderId)
        return;
    // Works on a copy, so that the setter sees a difference and emits.
    PreviewEntries entries = m_folderRecordings;
    const qsizetype removed = entries.removeIf(
            [&recordingId](const QPointer<Preview> &preview) { return preview && preview->id() == recordingId; });
    if (removed == 0)
        return;
    setFolderRecordings(std::move(entries));
    // Remembered, so the removal can be undone: if the shared list still holds the recording under
    // this folder at the next sync, for instance because a move did not go through, it appears
    // again.
    m_folderRestoreCandidates.insert(recordingId);
    Log::debug(Log::message("[Folder] Optimistically removed recording ", recordingId, " from folder cache"));
    updateFolderWindowedGroupedRecordings();
}

// ---- Search -------------------------------------------------------------------------------------

PreviewEntries ViewModel::localMatches(const QList<Preview *> &previews, const QString &query)
{
    // Splits at spaces and drops empty parts, so "plan  May" asks for "plan" and "may". Every word
    // has to occur, each in whichever field it likes.
    const QStringList words = query.toLower().trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    PreviewEntries matches;
    // A query of nothing but spaces matches nothing instead of everything.
    if (words.isEmpty())
        return matches;
    // A word holds no space, so it never spans the space that joins title, tags and summary: each
    // field is searched on its own, without building and lower-casing a text per preview.
    std::vector<QStringMatcher> matchers;
    matchers.reserve(size_t(words.size()));
    for (const QString &word : words)
        matchers.emplace_back(word, Qt::CaseInsensitive);
    for (Preview *preview : previews) {
        const QStringList *tags = preview->tags() ? &*preview->tags() : nullptr;
        const QString *summary = preview->summaryPreview() ? &*preview->summaryPreview() : nullptr;
        bool all = true;
        for (const QStringMatcher &matcher : matchers) {
            // The cheapest field comes first; tags and summary are searched only if the title does
            // not hold the word, and the first word found nowhere ends the work on this preview.
            bool found = matcher.indexIn(preview->title()) >= 0;
            if (!found && tags) {
                for (const QString &tag : *tags) {
                    if (matcher.indexIn(tag) >= 0) {
                        found = true;
                        break;
                    }
                }
            }
            if (!found && summary)
                found = matcher.indexIn(*summary) >= 0;
            if (!found) {
                all = false;
                break;
            }
        }
        if (all)
            matches.append(preview);
    }
    return matches;
}

void ViewModel::clearSearch()
{
    // Makes the answer of a running search outdated. As that answer then returns before it touches
    // the loading flag, the flag is cleared here.
    ++m_searchSerial;
    setIsSearchActive(false);
    setSearchResults({});
    setLoadingFlag(m_isSearchLoading, false);
}

void ViewModel::performSearch(const QString &query)
{
    if (query.isEmpty()) {
        clearSearch();
        return;
    }
    // Each search takes a new number, and only the answer that carries the latest one may change
    // the results, whatever order the answers arrive in.
    const quint64 serial = ++m_searchSerial;
    setIsSearchActive(true);
    // The results of the query before are cleared first, so they do not stand under the new one
    // when nothing matches locally.
    setSearchResults({});
    setLoadingFlag(m_isSearchLoading, true);
    const QString normalized = query.toLower().trimmed();
    // Matches among the previews already loaded are shown at once, before the backend is asked.
    const PreviewEntries local = localMatches(m_previews->recordings(), normalized);
    if (!local.isEmpty())
        setSearchResults(local);
    const QDateTime startedAt = Clock::shared().now();
    QPointer<ViewModel> self(this);
    executeAsync(m_api->getRecordingPreviews(std::nullopt, std::nullopt, std::nullopt, normalized),
                 [self, startedAt, serial, local](Result<Page> result) {
                     if (!self)
                         return;
                     ApiTracker::track(startedAt, ClientSettings::ApiMethod::search_recordings, std::nullopt,
                                       std::nullopt, std::nullopt, std::nullopt, result ? nullptr : &result.error());
                     ViewModel *vm = self.data();
                     // A newer query (or a cleared search) owns the results now.
                     if (serial != vm->m_searchSerial)
                         return;
                     vm->setLoadingFlag(vm->m_isSearchLoading, false);
                     if (!result) {
                         Log::error(viewModelError("Failed to search recordings", result.error()));
                         // A failed search is logged and keeps the local matches on show, putting
                         // them back if the results have become empty.
                         if (vm->m_searchResults.isEmpty())
                             vm->setSearchResults(local);
                         return;
                     }
                     const Page page = std::move(*result);
                     vm->mergeIntoPreviews(page, false);
                     // The local matches stay on top in their order and the backend's further
                     // finds follow, so rows already on screen do not jump. The merge before it
                     // gives each find an object in the shared list to point to.
                     vm->setSearchResults(appendingNew(vm->m_searchResults, vm->sharedPreviewsFor(page)));
                 });
}

} // namespace murvane::Recordings
