// The calendar section's agenda: a header (title, layout switch, sync, rail toggle, settings), the
// events day by day, the rail beside the timeline layout, and the button back to today. The list
// opens on the day last looked at (or today) and never moves by itself once the user scrolled.
#pragma once

#include "Murvane/Calendar/CalendarPresentation.h"
#include "Murvane/CalendarViews/CalendarWidgets.h"
#include "Murvane/CalendarViews/EventRowView.h"

#include "MurvaneNavigation/Destination.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QGraphicsOpacityEffect;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace murvane {
class Router;
class TemplatesViewModel;
} // namespace murvane

namespace murvane::Tiles {
class WheelGestureMonitor;
} // namespace murvane::Tiles

namespace murvane::CalendarScreens {

class AgendaColumn;
class CalendarRail;
class CalendarTilesView;
class CalendarTimelineView;

class CalendarEventListView : public QWidget
{
    Q_OBJECT
public:
    // The sync button's check mark fades in and out over this.
    static constexpr double syncMarkFadeDuration = 0.2;
    // While a sync runs its icon turns once every this many seconds (linear; upright under reduced
    // motion), and once it is over turns back upright over `syncSettleSeconds` (the default animation).
    static constexpr double syncTurnSeconds = 0.8;
    static constexpr double syncSettleSeconds = 0.35;
    // The empty state fades in over this (ease in and out).
    static constexpr double emptyStateFadeSeconds = 0.2;
    struct Options
    {
        CalendarScheduleViewModel *viewModel = nullptr;
        Router *router = nullptr;
        TemplatesViewModel *templates = nullptr;
        // The shared calendar service's answer by default.
        SeriesQuestion isRecurring;
        std::function<std::optional<QString>(const HelperCalendarEvent &)> pendingPrepNote;
        // The window's width, for making room for the rail (the top-level window's by default).
        std::function<int()> windowWidth;
    };

    static constexpr int railMinimumHostWidth = 840;
    // The today button comes in from the bottom edge and leaves to it, fading, over 0.2 s (ease in
    // and out; at once with reduced motion).
    static constexpr double todaySlideSeconds = 0.2;
    // The list's scroll back to today, eased in and out.
    static constexpr double todayScrollSeconds = 0.35;
    static constexpr int todayShadowRoom = 12;

    explicit CalendarEventListView(Options options, QWidget *parent = nullptr);
    ~CalendarEventListView() override;

    // State the tests and the positioning read.
    bool isSyncing() const { return m_isSyncing; }
    bool showsSuccess() const { return m_showSuccess; }
    bool isRailVisible() const;
    bool isListTakenOver() const { return m_takenOver; }
    NotesViewMode viewMode() const;
    // The today anchor, in the content's coordinates.
    int todayAnchorTop() const;
    // The user's wheel turns while the agenda is on screen, for the list and both engines.
    const Tiles::WheelGestureMonitor *wheelMonitor() const { return m_wheel; }

    void syncNow();
    void toggleRail();
    void switchViewMode();
    void openCalendarSettings();
    void openEvent(const HelperCalendarEvent &event);
    void selectEvent(const HelperCalendarEvent &event);
    void toggleAutoRecord(const HelperCalendarEvent &event);
    void dismissEvent(const HelperCalendarEvent &event);
    void jumpToToday();
    // The user scrolled: by the wheel ("wheel") or the scroll bar ("drag").
    void registerListTakeover(const QString &reason);
    void autoSelectFirstEventIfNeeded();
    void rebuild();
    // The same on the next turn of the event loop (coalesced).
    void requestRebuild();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuildHeader();
    void paintSyncIcon();
    void paintRailToggle();
    void setSyncSpinning(bool spinning);
    void fadeOutEmptyState(QWidget &state);
    EventRowView::Actions rowActions(const HelperCalendarEvent &event);
    // The occurrence-or-series question, on the list (the rail's too).
    void askAutoRecordScope(const AutoRecordScopePrompt &prompt);
    // The days' headers and rows, made as they come near the viewport.
    AgendaColumn *buildColumn(const QList<AgendaSection> &sections, const QDateTime &now, bool cardMode,
                              const std::optional<QString> &selected);
    void showModeViews(bool anyEvent);
    void positionList();
    void rememberScrolledDay();
    void placeOverlay();
    void syncRail();
    void syncMinuteTimer();
    void setTodayHovered(bool hovered);
    void slideToday(bool wanted);

    Options m_options;
    Tiles::WheelGestureMonitor *m_wheel; // child
    QLabel *m_title = nullptr;
    QToolButton *m_modeButton = nullptr;
    QToolButton *m_syncButton = nullptr;
    QToolButton *m_railToggle = nullptr;
    QToolButton *m_settingsButton = nullptr;
    QLabel *m_successMark = nullptr;
    QHBoxLayout *m_body = nullptr;
    QScrollArea *m_scroll = nullptr;
    CalendarTilesView *m_tiles = nullptr;
    CalendarTimelineView *m_timeline = nullptr;
    // Deleted by the scroll area when the next build takes its place.
    QPointer<QWidget> m_content;
    std::optional<int> m_todayAnchorTop;
    CalendarRail *m_rail = nullptr;
    QPushButton *m_today = nullptr;
    // The today button's frame: room for its shadow, faded and slid in from the bottom edge.
    QWidget *m_todayHost = nullptr;
    QGraphicsOpacityEffect *m_todayOpacity = nullptr;
    // How far the button has come in (0: gone below the bottom edge, 1: in its place) and where
    // it is going.
    double m_todayPresence = 0;
    bool m_todayWanted = false;
    // Each day's header top, in the content's coordinates.
    QList<std::pair<QDateTime, int>> m_headers;
    bool m_isSyncing = false;
    // The sync icon's turn, in degrees.
    double m_syncAngle = 0;
    bool m_syncSpinning = false;
    // The last build showed the empty state.
    bool m_showedEmpty = false;
    bool m_showSuccess = false;
    bool m_takenOver = false;
    bool m_positionPending = false;
    bool m_listWasReset = false;
    bool m_positioning = false;
    bool m_hasAutoSelected = false;
    bool m_rebuildQueued = false;
    bool m_todayHovered = false;
    std::size_t m_pastDayCount = 0;
    MinuteTicker m_minuteTicker;
    std::optional<AutoRecordScopePrompt> m_prompt;
};

} // namespace murvane::CalendarScreens
