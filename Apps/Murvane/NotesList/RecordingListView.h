// The notes section's recordings list: the toolbar (or the open folder's back header, or the
// selection bar in selection mode), the filter chips, and the list of date sections with one card
// per recording, paged in from the view model as the user scrolls.
#pragma once

#include "Murvane/NotesList/BulkOperationController.h"
#include "Murvane/NotesList/JoinFromEventBanner.h"
#include "Murvane/NotesList/RecordingListContent.h"
#include "Murvane/NotesList/RecordingListState.h"
#include "Murvane/Recordings/ToastPresenter.h"
#include "Murvane/Tiles/NotesBrowserModeHost.h"

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QDialog>
#include <QHash>
#include <QListView>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QHBoxLayout;
class QVBoxLayout;

namespace murvane {

class Router;
class FoldersViewModel;
class BackNavigationButton;
namespace Recordings {
class Model;
}
} // namespace murvane

namespace murvane::NotesList {

// The toolbar's refresh arrow: it turns for as long as the list loads and eases back upright after.
// The turn follows the shared clock; under reduced motion the arrow stays upright.
class RefreshArrowButton : public QToolButton
{
public:
    // One whole turn, linear, while loading; the way back upright, eased in and out.
    static constexpr double turnDuration = 0.8;
    static constexpr double restDuration = 0.35;

    explicit RefreshArrowButton(QWidget *parent = nullptr);
    void setSpinning(bool spinning);
    bool isSpinning() const { return m_spinning; }
    // Degrees clockwise, 0 upright, below 360.
    double angle() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool turns() const;

    // When the turn started (decoration time), set so that it goes on from where the arrow stood.
    double m_turnStart = 0;
    // Where the arrow stands while it does not turn.
    double m_restAngle = 0;
    bool m_spinning = false;
};

// The list itself: rows under the pointer, the star's hit area and the context menu.
class RecordingListWidget : public QListView
{
    Q_OBJECT
public:
    explicit RecordingListWidget(QWidget *parent = nullptr);
    std::optional<int> hoveredRow() const { return m_hoveredRow; }

Q_SIGNALS:
    void rowClicked(int row, QPoint position);
    void rowContextMenuRequested(int row, QPoint globalPosition);
    void hoveredRowChanged();

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void setHoveredRow(std::optional<int> row);
    std::optional<int> m_hoveredRow;
};

class RecordingListView : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        Recordings::ViewModel *viewModel = nullptr;
        Recordings::Model *recordingsModel = nullptr;
        Router *router = nullptr;
        FoldersViewModel *folders = nullptr;
        BulkOperationController *bulk = nullptr;
        std::shared_ptr<Recordings::ToastPresenter> toasts;
        std::optional<QString> folderId;
        // Opens the main window's import sheet.
        std::function<void()> openImport;
        // Asks before a deletion; true to go ahead. The list asks with a message box by default.
        std::function<bool(QWidget *parent, const QString &title, const QString &message)> confirm;
        // The coming calendar events for the join banner (the calendar service's), and what joining
        // or opening one does.
        std::function<QList<UpcomingEvent>()> upcomingEvents;
        JoinFromEventBanner::Options banner;
        // Whether the list's window is the active one: the banner counts down every minute only
        // then (in an inactive window it is redone when the list redraws). The window's own state
        // when left empty.
        std::function<bool()> isWindowActive;
        // Asks for a new title starting from the current one; nothing when cancelled.
        std::function<std::optional<QString>(QWidget *parent, const QString &current)> askTitle;
    };

    static constexpr double kScrollEndDelay = 0.15;
    static constexpr double kHoverAfterScroll = 0.18;
    // A card eases into and out of its hovered and selected looks over this.
    static constexpr double kRowLookDuration = 0.12;
    // Entering and leaving selection mode: the bars trade places, sliding 8 points with a fade.
    static constexpr double kSelectionDuration = 0.22;
    static constexpr double kBarSlide = 8;
    // Scrolls to the top ease out: when a recording starts, and when asked (after a merge).
    static constexpr double kRecordingStartScrollDuration = 0.25;
    static constexpr double kScrollToTopDuration = 0.3;
    // A recording coming into a list that changed (another page, a filter, a new recording) grows
    // from 92 % of its size as it fades in (the delegate's arrivalScale), and one leaving it fades
    // out shrinking to 92 %, on a spring of 0.5 s without overshoot.
    static constexpr double kRowSpringResponse = 0.5;
    static constexpr double kRowSpringDamping = 1.0;
    // After the list comes on screen its remembered place is scrolled to at once and again after
    // these delays (seconds), while the user has not scrolled it.
    static constexpr double kRestoreRetryDelays[] = {0.05, 0.45};

    explicit RecordingListView(Options options, QWidget *parent = nullptr);
    ~RecordingListView() override;
    // How far the recording's row has come into the list: 1 once in (or never moving), 0 to 1 while
    // it fades and grows in.
    double rowPresence(const QString &recordingId) const;
    double checkboxPresence() const { return m_checkboxPresence; }

    RecordingListState *state() const { return m_state; }
    RecordingListContent *content() const { return m_content; }
    RecordingListWidget *list() const { return m_list; }
    QWidget *toolbar() const { return m_toolbar; }
    QWidget *folderHeader() const { return m_folderHeader; }
    QWidget *selectionBar() const { return m_selectionBar; }
    // Offers the next meeting again (every minute while the list is shown).
    void refreshBanner();
    QPushButton *chip(ListFilter filter) const;

    // The first recording at least partly on screen (the scroll place remembered).
    std::optional<QString> firstVisibleRecordingId() const;
    // Scrolls so that the target is at the top; false when it is not in the list.
    bool scrollToTarget(const QString &targetId);
    void setFolderId(std::optional<QString> folderId);

    // The context menu of a row (nothing for headers and the footer); the caller owns it.
    QMenu *contextMenuForRow(int row);
    void editTitle(const QString &recordingId);

    // Bulk actions over the selection (the selection bar's buttons).
    void performBulkDelete();
    void performBulkMove(const std::optional<QString> &folderId);
    // The bulk-delete question for the current selection; deletes when confirmed.
    void confirmBulkDelete();
    // Presents the folder picker for the selection; a pick moves it.
    void showMoveSheet();
    // The merge dialog for the selection, oldest first.
    void showMergeDialog();
    QDialog *mergeDialog() const { return m_mergeDialog; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildHeader(QWidget *parent, QVBoxLayout *layout);
    void buildChips(QWidget *parent, QVBoxLayout *layout);
    void syncHeader();
    void syncChips();
    void syncSelectionBar();
    void rebuildContent();
    // The empty list: the loading dots while the first recordings load, else its message.
    void syncEmptyState(bool nothingShown);
    // The empty list's symbol, title and subtitle for the filter (or the failed first page).
    void showEmptyMessage(bool failedToLoad);
    void afterLayout();
    void checkTrigger();
    void restoreScrollPlaceIfNeeded();
    void autoSelectFirstRecordingIfNeeded();
    // A click on a tile or a timeline row: selects the recording and shows it full screen.
    void openRecording(const QString &id);
    void onRecordingStarted();
    // The same for a list mode shown while a recording already runs.
    void followRunningRecording();
    void onScrolled();
    // The scroll view moves: scrolling until it has rested for a moment.
    void noteScrolling();
    // The trigger of the tiles' or the timeline's footer when it is on screen; empty otherwise.
    QString modeTriggerOnScreen() const;
    void onRowClicked(int row, QPoint position);
    void scheduleIdleLoadMore();
    // The growth of the paging window the list shows (the folder's or the main list's).
    qint64 windowGrowth() const;
    RecordingRowDelegate::RowFlags flagsFor(const Recordings::Preview &preview) const;
    void animateCollapse();
    QHash<QString, double> m_collapse;
    // How far the cards' selection checkboxes are in (0 to 1), the stars the other way.
    bool m_checkboxesShown = false;
    double m_checkboxPresence = 0;
    // The rows fading in, by recording, and the spring that brings them in.
    QHash<QString, double> m_arrivals;
    void bringIn(const QSet<QString> &arrived);
    // The rows that left a list that changed fade out in place as they shrink to 92 %, drawn as
    // pictures taken before they went, on the rows' spring.
    void letRowsGo(const QSet<QString> &left);
    QPointer<QWidget> m_rowsLeaving;
    // The recording under the pointer when hover counts (not while the list moves), if any.
    QString hoveredRecordingId() const;
    // Eases the cards' looks towards the hovered and the selected recording.
    void syncRowLooks();
    void easeLooks(QHash<QString, double> &looks, QString &shown, const QString &target, const char *key);
    QHash<QString, double> m_hoverLooks;
    QHash<QString, double> m_selectedLooks;
    QString m_hoverShown;
    QString m_selectedShown;
    // The bar over the list (selection bar, folder header or toolbar) and the swap between two.
    QWidget *m_shownBar = nullptr;
    void swapBars(QWidget *from, QWidget *to);
    void scrollListToTop(double duration);
    bool confirm(const QString &title, const QString &message);
    std::function<void()> sheetCloser(QPointer<QDialog> RecordingListView::*sheet);
    static std::function<void(bool)> itemCompletion(QPointer<BulkOperationController> bulk, std::shared_ptr<int> failures,
                                                    std::function<void()> next);
    // One bulk action over the selected ids: selection mode ends, each item runs and one toast ends
    // the run. An item that sends a request takes its completion from `begin` (the item's time-out
    // starts then); one with nothing to do calls `skip`.
    using BulkRequest = std::function<std::function<void(bool)>()>;
    using BulkItem = std::function<void(const QString &id, const BulkRequest &begin, const std::function<void()> &skip)>;
    void runBulk(BulkOperationController::Action action, const QStringList &ids, BulkItem item,
                 const QString &failureTitleKey, std::function<QString(int done, int selected)> successTitle);

    Options m_options;
    RecordingListState *m_state;
    RecordingListContent *m_content;
    RecordingListWidget *m_list;
    QWidget *m_headerSlot = nullptr;
    // The header bars' crossing under way: its picture layer and the bar kept out of sight beneath it.
    QPointer<QWidget> m_barSwapLayer;
    QPointer<QWidget> m_barSwapTarget;
    QWidget *m_toolbar = nullptr;
    QWidget *m_folderHeader = nullptr;
    BackNavigationButton *m_backButton = nullptr;
    QWidget *m_selectionBar = nullptr;
    QLabel *m_selectionCount = nullptr;
    QPushButton *m_selectAllButton = nullptr;
    QPushButton *m_moveButton = nullptr;
    QPushButton *m_deleteButton = nullptr;
    QPushButton *m_doneButton = nullptr;
    QWidget *m_chipsRow = nullptr;
    std::vector<QPushButton *> m_chips;
    QToolButton *m_digestToggle = nullptr;
    QLabel *m_emptyState = nullptr; // the empty list's title
    QLabel *m_emptyIcon = nullptr;
    QLabel *m_emptySubtitle = nullptr;
    bool m_emptyShowsFailure = false;
    QWidget *m_emptyMessage = nullptr; // symbol, title and subtitle
    QPointer<QWidget> m_emptyLoading; // the loading dots while nothing is shown yet
    QVBoxLayout *m_emptyArea = nullptr;
    QWidget *m_emptyHolder = nullptr; // keeps m_emptyState in the middle of the list's space
    QToolButton *m_selectButton = nullptr;
    RefreshArrowButton *m_refreshButton = nullptr;
    QToolButton *m_importButton = nullptr;
    int m_selectTapTick = 0;
    int m_importTapTick = 0;
    // The trigger id seen on screen last; it asks again only after leaving the screen.
    QString m_triggerOnScreen;
    bool m_userScrolled = false;
    bool m_hasAutoSelected = false;
    bool m_programmaticScroll = false;
    QList<Scheduler::WorkId> m_restoreWork;
    Scheduler::WorkId m_scrollEndWork = 0;
    Scheduler::WorkId m_idleLoadWork = 0;
    QPointer<QDialog> m_moveSheet;
    QPointer<QDialog> m_mergeDialog;
    QPushButton *m_mergeButton = nullptr;
    JoinFromEventBanner *m_banner = nullptr;
    Scheduler::WorkId m_bannerWork = 0;
    Tiles::NotesBrowserModeHost *m_modes = nullptr;
    // What the rows were last built from.
    struct ShownRows
    {
        Recordings::PreviewGroups groups;
        bool trigger = false;
        qint64 growth = 0;
        bool loading = false;
    };
    std::optional<ShownRows> m_shownRows;
    // What the tiles' and the timeline's footers were last built from: trigger, growth, loading.
    std::optional<std::tuple<bool, qint64, bool>> m_shownFooter;
};

} // namespace murvane::NotesList
