/*
 * Holds what the recordings list shows and does, and turns the view model's signals and the user's
 * actions into a few signals of its own. Changes of the loaded pages arrive as contentChanged,
 * after which a listener asks visibleGroups again; the rows are not cached here. Paging goes
 * through triggerAppeared, which loads at once or, while the list moves, leaves a debt that
 * setScrolling settles when the list stops. After a merge, mergeSucceeded marks the sources as
 * collapsing and followCollapse releases them as the loaded list changes.
 */
#include "Murvane/NotesList/RecordingListState.h"

#include "Murvane/Tiles/NotesBrowserModeHost.h"

#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <algorithm>
#include <memory>

namespace murvane::NotesList {

RecordingListState::RecordingListState(Recordings::ViewModel *viewModel, std::optional<QString> folderId,
                                       QObject *parent)
    : QObject(parent)
    , m_viewModel(viewModel)
    , m_folderId(std::move(folderId))
{
    // Without a view model the state still answers: it shows no groups, can load nothing more and
    // ignores a refresh.
    if (!viewModel)
        return;
    connect(viewModel, &Recordings::ViewModel::windowedGroupedRecordingsChanged, this,
            &RecordingListState::contentChanged);
    connect(viewModel, &Recordings::ViewModel::folderWindowedGroupedRecordingsChanged, this,
            &RecordingListState::contentChanged);
    connect(viewModel, &Recordings::ViewModel::mainPaginationChanged, this, &RecordingListState::contentChanged);
    connect(viewModel, &Recordings::ViewModel::folderPaginationChanged, this, &RecordingListState::contentChanged);
    connect(viewModel, &Recordings::ViewModel::isLoadingChanged, this, &RecordingListState::contentChanged);
    if (Recordings::List<Recordings::Preview> *previews = viewModel->previews())
        connect(previews, &Recordings::ListModel::versionChanged, this, &RecordingListState::followCollapse);
    if (m_folderId)
        viewModel->fetchFolderRecordings(*m_folderId);
}

// An unchanged folder returns early, so no second fetch starts. The selection ends before the new
// rows are announced, because its ids were picked in the list being left. folderIdChanged goes out
// before contentChanged, so the header and the chips are asked to switch before the rows are.
void RecordingListState::setFolderId(std::optional<QString> folderId)
{
    if (m_folderId == folderId)
        return;
    m_folderId = std::move(folderId);
    exitSelectionMode();
    if (m_viewModel) {
        if (m_folderId)
            m_viewModel->fetchFolderRecordings(*m_folderId);
        else
            m_viewModel->clearFolderData();
    }
    Q_EMIT folderIdChanged();
    Q_EMIT contentChanged();
}

// Signals even when the filter is the one already set: a checkable chip unchecks itself when it is
// clicked a second time, and the listener of selectedFilterChanged is what checks it again.
void RecordingListState::selectFilter(ListFilter filter)
{
    m_selectedFilter = filter;
    Q_EMIT selectedFilterChanged();
    Q_EMIT contentChanged();
}

Recordings::PreviewGroups RecordingListState::visibleGroups() const
{
    if (!m_viewModel)
        return {};
    if (m_folderId)
        return m_viewModel->folderWindowedGroupedRecordings();
    return filteredGroups(m_viewModel->windowedGroupedRecordings(), m_selectedFilter, false);
}

QList<Recordings::Preview *> RecordingListState::flattenedPreviews(const Recordings::PreviewGroups &groups)
{
    QList<Recordings::Preview *> result;
    for (const auto &group : groups) {
        // The groups hold weak pointers; a preview destroyed since they were built is null here
        // and left out, so the result can be shorter than the groups together.
        for (const QPointer<Recordings::Preview> &entry : group.second) {
            if (entry)
                result.append(entry.data());
        }
    }
    return result;
}

QStringList RecordingListState::visibleIDs() const
{
    QStringList ids;
    for (const Recordings::Preview *preview : flattenedPreviews(visibleGroups()))
        ids.append(preview->id());
    return ids;
}

bool RecordingListState::canLoadMore() const
{
    if (!m_viewModel)
        return false;
    if (m_folderId) {
        const Recordings::PaginationState &state = m_viewModel->folderPagination();
        // Rows in the folder's window, compared below with the rows fetched: 50 shown of 80
        // fetched leaves 30 to come, so paging goes on even when hasMoreAtBottom is false.
        const qint64 shown = [&] {
            qint64 n = 0;
            for (const auto &group : m_viewModel->folderWindowedGroupedRecordings())
                n += group.second.size();
            return n;
        }();
        return state.hasMoreAtBottom || state.isLoadingBottom || m_viewModel->isFolderLoading()
               || shown < m_viewModel->folderRecordings().size();
    }
    const Recordings::PaginationState &state = m_viewModel->mainPagination();
    return m_viewModel->canScrollDownInCache() || state.hasMoreAtBottom || state.isLoadingBottom
           || m_viewModel->isPageLoading();
}

bool RecordingListState::showsEmptyState() const
{
    return visibleGroups().isEmpty() && !canLoadMore();
}

bool RecordingListState::wantsIdleLoadMore() const
{
    return !m_folderId && m_selectedFilter != ListFilter::all && visibleGroups().isEmpty() && canLoadMore();
}

void RecordingListState::enterSelectionMode(const std::optional<QString> &selecting)
{
    m_isSelectionMode = true;
    // A row's select action starts a selection of that row alone.
    if (selecting)
        m_selectedIDs = {*selecting};
    Q_EMIT selectionChanged();
}

void RecordingListState::exitSelectionMode()
{
    // With nothing to leave there is no signal, so setFolderId can call this whether or not a
    // selection is on.
    if (!m_isSelectionMode && m_selectedIDs.isEmpty())
        return;
    m_isSelectionMode = false;
    m_selectedIDs.clear();
    Q_EMIT selectionChanged();
}

void RecordingListState::toggleSelection(const QString &id)
{
    // remove returns false when the id was not in the set, so one call is both the test and the
    // removal.
    if (!m_selectedIDs.remove(id))
        m_selectedIDs.insert(id);
    Q_EMIT selectionChanged();
}

void RecordingListState::toggleSelectAll()
{
    const QStringList ids = visibleIDs();
    // With A and B visible and A, B and C selected the sets differ, so the first call leaves A and
    // B selected; the next one finds the sets equal and clears them.
    QSet<QString> visible(ids.cbegin(), ids.cend());
    // Recordings selected but no longer shown are dropped by selecting all.
    if (m_selectedIDs == visible)
        m_selectedIDs.clear();
    else
        m_selectedIDs = std::move(visible);
    Q_EMIT selectionChanged();
}

QList<Recordings::Preview *> RecordingListState::selectedPreviewsByDate() const
{
    // Every loaded recording counts, also those a filter hides now. The loaded list itself, in its
    // order (newest first), not its date groups: those are rebuilt a moment after each change.
    QList<Recordings::Preview *> selected;
    if (!m_viewModel || !m_viewModel->previews())
        return selected;
    for (Recordings::Preview *preview : m_viewModel->previews()->recordings()) {
        if (preview && m_selectedIDs.contains(preview->id()))
            selected.append(preview);
    }
    std::stable_sort(selected.begin(), selected.end(),
                     [](const Recordings::Preview *a, const Recordings::Preview *b) { return a->date() < b->date(); });
    return selected;
}

void RecordingListState::triggerAppeared(qint64 windowGrowth)
{
    Log::debug(Log::message("[Pagination UI] Trigger appeared (v", windowGrowth, "), loadMore"));
    // While the list moves the load is only noted, and the signal goes out once however many
    // triggers pass. setScrolling(false) then calls loadMore.
    if (m_isScrolling) {
        if (!m_pendingIdleLoadMore) {
            m_pendingIdleLoadMore = true;
            Q_EMIT pendingIdleLoadMoreChanged();
        }
        return;
    }
    loadMore();
}

void RecordingListState::loadMore()
{
    // The debt is cleared before the load starts, so the next stop of scrolling does not load
    // again for the same trigger.
    if (m_pendingIdleLoadMore) {
        m_pendingIdleLoadMore = false;
        Q_EMIT pendingIdleLoadMoreChanged();
    }
    if (!m_viewModel)
        return;
    if (m_folderId)
        m_viewModel->loadMoreFolderAtBottom();
    else
        m_viewModel->loadMoreAtBottom();
}

void RecordingListState::setScrolling(bool scrolling)
{
    // Stamped before the early return, so the time counts from the latest movement or stop and not
    // from the first movement of a long scroll.
    m_lastScrollTime = Clock::shared().monotonic();
    if (m_isScrolling == scrolling)
        return;
    m_isScrolling = scrolling;
    NotificationCenter::defaultCenter().post(scrollLiveStateNotification, nullptr,
                                             {{QStringLiteral("isScrolling"), scrolling}});
    if (!scrolling && m_pendingIdleLoadMore)
        loadMore();
}

double RecordingListState::secondsSinceLastScroll() const
{
    // Before any scroll the start value of -1e9 makes this a huge number, so a fresh list counts
    // as long at rest.
    return Clock::shared().monotonic() - m_lastScrollTime;
}

void RecordingListState::refresh(std::function<void()> onSucceeded)
{
    if (!m_viewModel)
        return;
    // A press while a page loads is answered at once without a load of its own: nothing refreshed.
    if (m_viewModel->isPageLoading())
        return;
    QPointer<Recordings::ViewModel> vm(m_viewModel);
    // Shared, because the signal handler and the completion both use the flag after this method
    // has returned. It remembers an error raised during the load even if the error is cleared
    // before the completion runs.
    auto failed = std::make_shared<bool>(false);
    auto watch = std::make_shared<QMetaObject::Connection>();
    *watch = connect(vm, &Recordings::ViewModel::loadingRecordingsErrorChanged, this, [vm, failed] {
        if (vm && vm->loadingRecordingsError())
            *failed = true;
    });
    vm->fetchRecordingsIfNeeded(false, [vm, failed, watch, onSucceeded = std::move(onSucceeded)] {
        // The watcher belongs to this one load; left connected, watchers would pile up with each
        // refresh.
        QObject::disconnect(*watch);
        if (!vm || *failed || vm->loadingRecordingsError())
            return;
        if (onSucceeded)
            onSucceeded();
    });
}

// ---- Day digest ---------------------------------------------------------------------------------

bool RecordingListState::isDigestVisible() const
{
    // One reading for the toggle and the rail: shown unless the user hid it.
    return Tiles::NotesBrowserModeHost::isDigestWanted();
}

void RecordingListState::toggleDigest(bool timelineMode, std::optional<double> windowWidth)
{
    // Read before the preference changes, since it decides both the value stored and whether the
    // sidebar goes. Showing the digest in the timeline at a width of 1000 collapses the sidebar;
    // hiding it, or showing it at 1120, does not.
    const bool wasVisible = isDigestVisible();
    PreferencesStore::standard().setValue(digestVisibleKey, !wasVisible);
    Q_EMIT isDigestVisibleChanged();
    if (wasVisible || !timelineMode || !windowWidth || *windowWidth >= narrowWindowWidth)
        return;
    // The digest takes the room of the sidebar in a narrow window.
    PreferencesStore::standard().setValue(QStringLiteral("app.sidebar_collapsed"), true);
    NotificationCenter::defaultCenter().post(Notification{QStringLiteral("murvane.sidebar.collapseRequested")});
}

// ---- Merge ---------------------------------------------------------------------------------------

void RecordingListState::setCollapsingIDs(QSet<QString> ids)
{
    if (m_collapsingIDs == ids)
        return;
    m_collapsingIDs = std::move(ids);
    Q_EMIT collapsingIDsChanged();
}

void RecordingListState::mergeSucceeded(const QString &mergedId, const QStringList &sourceIds, bool deleteSources)
{
    if (deleteSources) {
        // Set before the collapsing ids are announced, so a listener of that signal already finds
        // the merged id.
        m_pendingMergedId = mergedId;
        setCollapsingIDs(QSet<QString>(sourceIds.cbegin(), sourceIds.cend()));
    }
    requestScrollToTop();
}

void RecordingListState::requestScrollToTop()
{
    ++m_scrollToTopTrigger;
    // The remembered scroll place would take the list back down.
    if (m_viewModel && m_viewModel->savedScrollTargetID())
        m_viewModel->setSavedScrollTargetID(std::nullopt);
    Q_EMIT scrollToTopRequested();
}

// With sources A and B collapsing, the removal of A leaves B in the set; the removal of B empties
// it and ends the wait for the merged recording. The remaining ids are gathered in a set of their
// own because setCollapsingIDs replaces the one being walked.
void RecordingListState::followCollapse()
{
    if (!m_viewModel || !m_viewModel->previews())
        return;
    Recordings::List<Recordings::Preview> *previews = m_viewModel->previews();
    if (!m_collapsingIDs.isEmpty()) {
        QSet<QString> still;
        for (const QString &id : std::as_const(m_collapsingIDs)) {
            if (previews->contains(id))
                still.insert(id);
        }
        setCollapsingIDs(std::move(still));
        if (m_collapsingIDs.isEmpty())
            m_pendingMergedId.reset();
    }
    if (!m_pendingMergedId)
        return;
    // The merged recording failed: its sources come back.
    const Recordings::Preview *merged = previews->item(*m_pendingMergedId);
    // While the merged recording is not in the loaded list the lookup gives null and the wait goes
    // on.
    if (merged
        && (merged->progress().summary.status == Authorized::MurvaneRecording::StageStatus::failed
            || merged->progress().hasError())) {
        setCollapsingIDs({});
        m_pendingMergedId.reset();
    }
}

} // namespace murvane::NotesList
