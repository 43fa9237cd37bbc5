// One event of the agenda: time and length, the calendar's colour bar, title and meta line, the
// automatic-recording pill, and on hover the join and dismiss buttons. A live event is red; the
// selected one is tinted with the accent.
#pragma once

#include "Murvane/Calendar/CalendarPresentation.h"

#include <QMenu>
#include <QWidget>

#include <functional>

class QPushButton;
class QToolButton;

namespace murvane::CalendarScreens {

class AutoRecordPill;

class EventRowView : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> select;
        // Absent: no pill.
        std::function<void()> toggleAutoRecord;
        // Absent: no dismiss button or menu entry.
        std::function<void()> dismiss;
        // Join the meeting, with or without a recording.
        std::function<void(bool record)> join;
        std::function<void()> copyTitle;
    };
    struct Options
    {
        HelperCalendarEvent event;
        bool isSelected = false;
        // Tiles and timeline draw rows as cards.
        bool cardMode = false;
        bool isAutoRecordOn = false;
        // A past day's row: drawn faded, its pill and buttons with it.
        bool isDimmed = false;
        QDateTime now;
        Actions actions;
    };

    explicit EventRowView(Options options, QWidget *parent = nullptr);
    static constexpr double hoverDuration = 0.12;

    const HelperCalendarEvent &event() const { return m_options.event; }
    void setHovered(bool hovered);
    bool isLive() const;
    RowLook look() const;
    // The context menu's entries (the caller owns the menu).
    QMenu *buildContextMenu(QWidget *parent) const;
    // The row's menu for any event with these actions (also the tiles' and the timeline's).
    static QMenu *contextMenu(const HelperCalendarEvent &event, const Actions &actions, QWidget *parent);

    QSize sizeHint() const override;
    // The height a row of this event takes, known without making the row.
    static int rowHeight(const HelperCalendarEvent &event, bool cardMode);

protected:
    using QWidget::event;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeButtons();

    Options m_options;
    bool m_hovered = false;
    double m_hoverLook = 0;
    AutoRecordPill *m_pill = nullptr;
    QPushButton *m_join = nullptr;
    QToolButton *m_dismiss = nullptr;
};

// The colour of a live event's time, bar and tint.
QColor liveRed();

} // namespace murvane::CalendarScreens
