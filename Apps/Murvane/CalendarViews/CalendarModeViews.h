// The agenda's two other layouts on the notes browser's engines: tiles (a grid of event cards by
// day, today's day group as the engine's current group, with its placeholder when today is empty)
// and the timeline (the days along a rail, oldest first, resting on today). Both paint only what is
// on screen, leave positioning and the hand-scroll takeover to their engines, open an event on a
// click and offer the row's menu on a right click.
#pragma once

#include "Murvane/Calendar/CalendarPresentation.h"
#include "Murvane/Tiles/TileGrid.h"
#include "Murvane/Tiles/TimelineRail.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace murvane::CalendarScreens {

struct ModeViewActions
{
    std::function<void(const HelperCalendarEvent &)> select;
    // The row's context menu for an event at a global position.
    std::function<void(const HelperCalendarEvent &, QPoint globalPosition)> contextMenu;
    std::function<bool(const HelperCalendarEvent &)> isAutoRecordOn;
    // The monotonic time of the user's last wheel turn: an offset change shortly after it is the
    // user's scrolling (the engines' wheel takeover); none counts without it.
    std::function<double()> gestureProbe;
    // The day the user last scrolled to (none: today), and where to keep a new one.
    std::function<std::optional<QDateTime>()> savedScrollDay;
    std::function<void(const QDateTime &)> rememberDay;
};

class CalendarTilesView : public QWidget
{
    Q_OBJECT
public:
    static constexpr double cardHeight = 92;

    explicit CalendarTilesView(ModeViewActions actions, QWidget *parent = nullptr);

    void setContent(const DayGroups &past, const DayGroups &coming, const QDateTime &now,
                    const std::optional<QString> &selectedOccurrence);
    void jumpToToday();
    const TileGroups &groups() const { return m_groups; }

private:
    std::optional<QDateTime> restDay(const QString &id) const;
    void paintCard(QPainter *painter, const QRectF &rect, int group, int index, bool hovered) const;
    const CardItem *cardAt(int group, int index) const;

    ModeViewActions m_actions;
    Tiles::TileGrid *m_grid;
    TileGroups m_groups;
    std::optional<QString> m_selected;
    QDateTime m_now;
    quint64 m_jumps = 0;
};

class CalendarTimelineView : public QWidget
{
    Q_OBJECT
public:
    static constexpr double timedRowHeight = 54;
    static constexpr double allDayRowHeight = 30;

    explicit CalendarTimelineView(ModeViewActions actions, QWidget *parent = nullptr);

    void setContent(const DayGroups &past, const DayGroups &coming, const QDateTime &now,
                    const std::optional<QString> &selectedOccurrence);
    void jumpToToday();
    const QList<TimelineItem> &items() const { return m_items; }

private:
    void paintRow(QPainter *painter, const QRectF &rect, int index, bool hovered) const;

    ModeViewActions m_actions;
    Tiles::TimelineRail *m_rail;
    QList<TimelineItem> m_items;
    std::optional<QString> m_selected;
    QDateTime m_now;
    quint64 m_jumps = 0;
};

} // namespace murvane::CalendarScreens
