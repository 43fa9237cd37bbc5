// The model behind the notes browser's list of recordings: it pages the signed-in user's previews
// from the backend into the shared list, keeps a bounded, date-grouped window of it for the list
// view (the main list and the one folder shown), and searches the recordings.
#pragma once

#include "Murvane/Recordings/RecordingList.h"
#include "Murvane/Recordings/RecordingPreview.h"
#include "Murvane/Recordings/RecordingsValues.h"
#include "Murvane/Recordings/ToastPresenter.h"

#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneDataStore/DataStoreService.h"
#include "MurvaneLog/MurvaneError.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace murvane::Recordings {

class Model;

// Window and paging state of one list.
struct PaginationState
{
    qint64 windowStartIndex = 0;
    qint64 windowGrowth = 0;
    bool isLoadingTop = false;
    bool isLoadingBottom = false;
    bool hasMoreAtTop = true;
    bool hasMoreAtBottom = true;
    friend bool operator==(const PaginationState &, const PaginationState &) = default;
};

// Entries the list view draws; an entry the list has dropped meanwhile reads as null.
using PreviewEntries = QList<QPointer<Preview>>;
using PreviewGroups = QList<std::pair<DateCategory, PreviewEntries>>;

class ViewModel : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 windowSize = 100;
    static constexpr qint64 batchSize = 150;
    static constexpr qint64 windowShiftAmount = 50;
    static constexpr qint64 maxWindowSize = 500;
    static constexpr double windowShiftCooldown = 0.5;
    // Changes of the list of previews are followed by one window refresh this long after the last.
    static constexpr double windowRefreshDelay = 0.15;

    struct Options
    {
        // Borrowed; the signed-in object graph owns them and outlives the view model.
        Authorized::Client *api = nullptr;
        Model *recordingsModel = nullptr;
        List<Preview> *previews = nullptr;
        std::shared_ptr<DataStoreService> dataStore;
        std::shared_ptr<ToastPresenter> toasts;
    };

    explicit ViewModel(Options options, QObject *parent = nullptr);
    ~ViewModel() override;

    List<Preview> *previews() const { return m_previews; }

    // ---- The main list -------------------------------------------------------------------------
    // Loads one page (the first, or the next older one with `nextPage`); the completion runs
    // exactly once. A first-page call made while a page loads is answered at once and made again,
    // once, when that load ends (a refresh after a renewed sign-in token is never lost).
    void fetchRecordingsIfNeeded(bool nextPage = false, std::function<void()> completion = {});
    // Grows or slides the window, or fetches the next older page, or remembers the request.
    void loadMoreAtBottom();
    void updateWindowedGroupedRecordings();
    void resetWindowToTop();
    bool canScrollDownInCache() const;
    PreviewEntries mainWindowSlice() const;
    // Groups previews by date category at the clock's now, on the calling thread.
    static PreviewGroups groupedByDateCategory(const PreviewEntries &previews);

    // The union of the page, folder and search loads (each has its own flag).
    bool isLoading() const { return m_isPageLoading || m_isFolderLoading || m_isSearchLoading; }
    bool isPageLoading() const { return m_isPageLoading; }
    bool isFolderLoading() const { return m_isFolderLoading; }
    bool isLoadedRecordings() const { return m_isLoadedRecordings; }
    const std::optional<CommonError> &loadingRecordingsError() const { return m_loadingRecordingsError; }
    const PaginationState &mainPagination() const { return m_mainPagination; }
    const std::optional<QString> &mainPageAnchorId() const { return m_mainPageAnchorId; }
    const PreviewGroups &windowedGroupedRecordings() const { return m_windowedGroupedRecordings; }
    bool pendingLoadMoreAtBottom() const { return m_pendingLoadMoreAtBottom; }
    const QDateTime &lastWindowShiftTime() const { return m_lastWindowShiftTime; }
    const std::optional<QString> &savedScrollTargetID() const { return m_savedScrollTargetID; }
    void setSavedScrollTargetID(std::optional<QString> id);

    // ---- The folder shown ----------------------------------------------------------------------
    void fetchFolderRecordings(const QString &folderId);
    void clearFolderData();
    void loadMoreFolderAtBottom();
    void updateFolderWindowedGroupedRecordings();
    void syncFolderRecordingsWithPreviews();
    // Takes a recording out of the folder list at once (before a deletion or a move).
    void removeFromFolderCache(const QString &recordingId);
    const std::optional<QString> &currentFolderId() const { return m_currentFolderId; }
    const PreviewEntries &folderRecordings() const { return m_folderRecordings; }
    const PaginationState &folderPagination() const { return m_folderPagination; }
    const PreviewGroups &folderWindowedGroupedRecordings() const { return m_folderWindowedGroupedRecordings; }
    bool pendingLoadMoreFolderAtBottom() const { return m_pendingLoadMoreFolderAtBottom; }

    // ---- Search --------------------------------------------------------------------------------
    // Shows the loaded previews that hold every word of the query at once, then the backend's
    // answer. Only the latest query's answer counts: an older answer arriving later is dropped.
    void performSearch(const QString &query);
    // What the toolbar does when the text drops below two characters or is cleared.
    void clearSearch();
    bool isSearchActive() const { return m_isSearchActive; }
    const PreviewEntries &searchResults() const { return m_searchResults; }
    // The loaded previews whose title, tags and summary hold every word (lower-cased) of `query`,
    // in list order.
    static PreviewEntries localMatches(const QList<Preview *> &previews, const QString &query);

Q_SIGNALS:
    void isLoadingChanged();
    void isFolderLoadingChanged();
    void isLoadedRecordingsChanged();
    void loadingRecordingsErrorChanged();
    void mainPaginationChanged();
    void windowedGroupedRecordingsChanged();
    void pendingLoadMoreAtBottomChanged();
    void lastWindowShiftTimeChanged();
    void savedScrollTargetIDChanged();
    void currentFolderIdChanged();
    void folderRecordingsChanged();
    void folderPaginationChanged();
    void folderWindowedGroupedRecordingsChanged();
    void pendingLoadMoreFolderAtBottomChanged();
    void isSearchActiveChanged();
    void searchResultsChanged();

private:
    using Page = QList<Authorized::RecordingPreview>;
    void mergeIntoPreviews(const Page &page, bool replace);
    void scheduleWindowRefresh();
    void setLoadingFlag(bool &flag, bool value);
    void setMainPagination(const PaginationState &state);
    void setFolderPagination(const PaginationState &state);
    void setPendingLoadMoreAtBottom(bool value);
    void setPendingLoadMoreFolderAtBottom(bool value);
    void setIsSearchActive(bool value);
    void setSearchResults(PreviewEntries results);
    void setFolderRecordings(PreviewEntries entries);
    void setCurrentFolderId(std::optional<QString> id);
    // The members one of the two windowed lists (main, folder) works on.
    struct Side
    {
        PaginationState ViewModel::*pagination;
        void (ViewModel::*setPagination)(const PaginationState &);
        bool ViewModel::*pending;
        void (ViewModel::*setPending)(bool);
        void (ViewModel::*update)();
        void (ViewModel::*loadMore)();
        qint64 (*count)(const ViewModel &);
        const char *tag;
        bool logTrim;
    };
    static Side mainSide();
    static Side folderSide();
    // One step of a load-more request: grows or slides the window over what is loaded; true when
    // an older page is to be fetched now (its loading flag is then set), otherwise remembers a
    // request that came while one loads.
    bool advanceWindow(const Side &side);
    // An older page's load ended: with `hasMoreAtBottom` it was applied, without it it failed or
    // was dropped; a request remembered meanwhile runs again.
    void endBottomLoad(const Side &side, std::optional<bool> hasMoreAtBottom);
    // A growth skipped for the cooldown runs once when the cooldown ends: a reader who reached the
    // bottom within it would otherwise wait at a wall that stays (nothing asks again while the
    // bottom stays in view).
    void retrySkippedGrowth(const Side &side);
    // Expands a window by one step unless within the shared cooldown; false when skipped.
    bool expandWindow(PaginationState &state, bool logTrim, const char *tag);
    PreviewEntries sharedPreviewsFor(const Page &page) const;
    static PreviewEntries sortedByDate(PreviewEntries entries);
    static std::pair<qint64, qint64> windowBounds(qint64 n, const PaginationState &state);
    static PreviewEntries slice(const PreviewEntries &entries, const PaginationState &state);
    void applyFirstPageFailure(const CommonError &error);

    Authorized::Client *m_api = nullptr;
    QPointer<Model> m_recordingsModel;
    List<Preview> *m_previews = nullptr;
    std::shared_ptr<DataStoreService> m_dataStore;
    std::shared_ptr<ToastPresenter> m_toasts;

    std::optional<QString> m_savedScrollTargetID;
    bool m_isPageLoading = false;
    bool m_isFolderLoading = false;
    bool m_isSearchLoading = false;
    bool m_repeatFirstPage = false;
    bool m_isLoadedRecordings = false;
    std::optional<CommonError> m_loadingRecordingsError;
    bool m_isSearchActive = false;
    PreviewEntries m_searchResults;
    quint64 m_searchSerial = 0;
    PaginationState m_mainPagination;
    std::optional<QString> m_mainPageAnchorId;
    PreviewGroups m_windowedGroupedRecordings;
    // Grows with every first page applied: an older page asked before it is dropped on arrival
    // (merged onto the fresh page it would leave a gap of the recordings between the two).
    quint64 m_firstPageSerial = 0;

    std::optional<QString> m_currentFolderId;
    PreviewEntries m_folderRecordings;
    PaginationState m_folderPagination;
    PreviewGroups m_folderWindowedGroupedRecordings;
    QSet<QString> m_folderRestoreCandidates;
    quint64 m_folderSerial = 0;

    Scheduler::WorkId m_pendingWindowRefresh = 0;
    QDateTime m_lastWindowShiftTime;
    // The sides (by their load-more call) whose skipped growth waits for the cooldown's end.
    QList<void (ViewModel::*)()> m_growthRetries;
    bool m_inGrowthRetry = false;
    bool m_pendingLoadMoreAtBottom = false;
    bool m_pendingLoadMoreFolderAtBottom = false;
};

} // namespace murvane::Recordings
