// Items along a vertical rail of calendar days: each day one row with its date header, a marker dot
// on the rail line and the day's items painted by the owner; one footer after the last day. Days
// are regrouped only when the items change; only the days on screen are painted. The positioning
// engine scrolls to days by their identifiers and reads the visible days back.
#pragma once

#include "Murvane/Tiles/ScrollAnimation.h"
#include "Murvane/Tiles/TimelineRailEngine.h"

#include "Murvane/Tiles/EngineScrollArea.h"

#include <QDateTime>
#include <QPointer>

#include <functional>
#include <optional>

namespace murvane::Tiles {

class TimelineRail : public EngineScrollArea
{
    Q_OBJECT
public:
    struct Item
    {
        QString id;
        QDateTime date;
    };
    struct Day
    {
        QDateTime id; // start of the day
        QString label;
        QString weekday;
        QList<int> items; // indices into the items, sorted
    };
    struct Options
    {
        bool newestFirst = true;
        bool restsOnToday = false;
        std::optional<double> pastDaysOpacity;
        // The height of item `index`'s row at the item column's width.
        std::function<double(int index, double width)> rowHeight;
        std::function<void(QPainter *, const QRectF &rect, int index, bool hovered)> paintRow;
        std::function<void(int index, QPoint positionInRow)> onRowClicked;
        std::function<void(int index, QPoint globalPosition)> onRowContextMenu;
    };

    static constexpr double rowSpacing = 8;

    explicit TimelineRail(Options options, QWidget *parent = nullptr);

    TimelineRailEngine *engine() const { return m_engine; }
    // Whether the rail's own target is today (its first day from today on, else its last day).
    void setRestsOnToday(bool restsOnToday) { m_options.restsOnToday = restsOnToday; }
    // Items and the engine's callbacks; the first call decides the initial position.
    void setItems(QList<Item> items, TimelineRailEngine::Inputs callbacks);
    void setFooter(QWidget *footer);
    void setJumpToTodayRequest(quint64 request);

    const QList<Day> &days() const { return m_days; }
    const QList<Item> &items() const { return m_items; }
    // Groups items into days (newest or oldest first), labelled "Today", "Yesterday" or the date.
    static QList<Day> groupDays(const QList<Item> &items, bool newestFirst, const QDateTime &now);
    int dayIndex(const QDateTime &dayStart) const;
    QRectF rowRect(int itemIndex) const;
    std::optional<int> rowAt(QPoint viewportPosition) const;
    QStringList visibleTargets() const;
    QList<TimelineRailEngine::DayOffset> dayOffsets() const;
    double offset() const;
    double headerWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void userScrolls() override;
    void hoverMoved(std::optional<QPoint> at) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void relayout();
    void offsetChanged(int value);
    void report();
    double itemColumnX() const;
    QList<QDateTime> dayStarts() const;

    Options m_options;
    TimelineRailEngine *m_engine;
    ScrollAnimation *m_scroll;
    QList<Item> m_items;
    QList<Day> m_days;
    QList<double> m_dayTops; // one more than days: the footer's top
    QHash<int, QRectF> m_rowRects;
    std::optional<QDateTime> m_pendingDay;
    std::optional<int> m_hovered;
    quint64 m_jumpRequest = 0;
    int m_lastOffset = 0;
    int m_paintedDays = 0;
    bool m_started = false;
    bool m_shown = false;
};

} // namespace murvane::Tiles
