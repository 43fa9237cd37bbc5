// The recordings list screen's state apart from its widgets: the filter, the folder shown, the
// selection of selection mode, what the list shows and whether more can come, the load owed until
// scrolling rests, and the refresh. Made afresh each time the notes section is entered.
#pragma once

#include "Murvane/NotesList/ListFilter.h"
#include "Murvane/Recordings/RecordingsViewModel.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

namespace murvane::NotesList {

class RecordingListState : public QObject
{
    Q_OBJECT
public:
    // The name under which the list's scroll view announces its start and end of scrolling.
    static inline const QString scrollLiveStateNotification = QStringLiteral("ai.murvane.scrollLiveStateChanged");

    RecordingListState(Recordings::ViewModel *viewModel, std::optional<QString> folderId, QObject *parent = nullptr);

    Recordings::ViewModel *viewModel() const { return m_viewModel; }
    const std::optional<QString> &folderId() const { return m_folderId; }
    void setFolderId(std::optional<QString> folderId);

    ListFilter selectedFilter() const { return m_selectedFilter; }
    // Leaves the selection alone: recordings selected before stay selected while the new filter
    // hides them.
    void selectFilter(ListFilter filter);

    // The date sections the list shows: the open folder's, else the main list's after the filter.
    Recordings::PreviewGroups visibleGroups() const;
    static QList<Recordings::Preview *> flattenedPreviews(const Recordings::PreviewGroups &groups);
    QStringList visibleIDs() const;

    // Whether the view model can still bring recordings into the list: beyond the window, an
    // older page, or one loading now.
    bool canLoadMore() const;
    // The empty state is for a list nothing more can come into; until then the list keeps paging.
    bool showsEmptyState() const;
    // The filter hides every loaded recording while older ones remain: load on without a trigger.
    bool wantsIdleLoadMore() const;

    // ---- Selection mode ----
    bool isSelectionMode() const { return m_isSelectionMode; }
    const QSet<QString> &selectedIDs() const { return m_selectedIDs; }
    void enterSelectionMode(const std::optional<QString> &selecting = std::nullopt);
    void exitSelectionMode();
    void toggleSelection(const QString &id);
    void toggleSelectAll();
    // The selected previews, oldest first (equal dates keep list order).
    QList<Recordings::Preview *> selectedPreviewsByDate() const;

    // ---- Paging ----
    bool isScrolling() const { return m_isScrolling; }
    bool pendingIdleLoadMore() const { return m_pendingIdleLoadMore; }
    // The paging trigger came into view; `windowGrowth` is the window's growth it was built at.
    void triggerAppeared(qint64 windowGrowth);
    // The scroll view started or stopped moving (posts the scroll-state notification).
    void setScrolling(bool scrolling);
    // Seconds on the monotonic clock since the last scroll movement (hover waits for rest).
    double secondsSinceLastScroll() const;

    // ---- Day digest ----
    // The timeline's day digest is shown (kept in the preferences).
    static inline const QString digestVisibleKey = QStringLiteral("notes.timeline.digest.visible");
    static constexpr double narrowWindowWidth = 1120;
    bool isDigestVisible() const;
    // Flips the digest; showing it in the timeline mode in a window narrower than 1120 points
    // also collapses the sidebar (stored, and asked of the window by notification). `windowWidth`
    // is the key window's, else the main window's; nothing without either.
    void toggleDigest(bool timelineMode, std::optional<double> windowWidth);

    // ---- Merge ----
    // Rows drawn collapsing after a merge that deletes its sources, and the merged recording the
    // list waits for meanwhile.
    const QSet<QString> &collapsingIDs() const { return m_collapsingIDs; }
    const std::optional<QString> &pendingMergedId() const { return m_pendingMergedId; }
    // Each increase asks the list to scroll to its top.
    int scrollToTopTrigger() const { return m_scrollToTopTrigger; }
    // A merge succeeded: with `deleteSources` its sources collapse until they leave the list; the
    // list goes to its top.
    void mergeSucceeded(const QString &mergedId, const QStringList &sourceIds, bool deleteSources);
    void requestScrollToTop();

    // ---- Refresh ----
    // Reloads the first page; `onSucceeded` runs only after a load that ran and succeeded (a
    // press while a load runs, or a failed load, shows no "refreshed").
    void refresh(std::function<void()> onSucceeded);

Q_SIGNALS:
    void folderIdChanged();
    void selectedFilterChanged();
    void selectionChanged();
    void contentChanged();
    void pendingIdleLoadMoreChanged();
    void isDigestVisibleChanged();
    void collapsingIDsChanged();
    void scrollToTopRequested();

private:
    void loadMore();
    // The loaded list changed: sources that left it stop collapsing; a merged recording that
    // failed brings its sources back.
    void followCollapse();
    void setCollapsingIDs(QSet<QString> ids);

    QPointer<Recordings::ViewModel> m_viewModel;
    std::optional<QString> m_folderId;
    ListFilter m_selectedFilter = ListFilter::all;
    bool m_isSelectionMode = false;
    QSet<QString> m_selectedIDs;
    bool m_isScrolling = false;
    bool m_pendingIdleLoadMore = false;
    double m_lastScrollTime = -1e9;
    QSet<QString> m_collapsingIDs;
    std::optional<QString> m_pendingMergedId;
    int m_scrollToTopTrigger = 0;
};

} // namespace murvane::NotesList
