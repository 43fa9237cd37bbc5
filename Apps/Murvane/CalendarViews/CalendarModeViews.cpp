/*
 * Turns the agenda's past and coming days into a grid of cards or a rail of rows and paints them
 * by hand with one shared card painter. On new content a view first stores the time, the selection
 * and its own grouped items, then gives its engine little more than ids, group titles and dates.
 * The engine calls back later with a position, which is looked up in the stored items to paint,
 * select or open a menu. Stored items and engine inputs must therefore keep the same order. Where
 * the user's scrolling stops is reported back as a day to remember.
 */
#include "Murvane/CalendarViews/CalendarModeViews.h"

#include "Murvane/CalendarViews/CalendarWidgets.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/UIKit/Symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace murvane::CalendarScreens {

namespace calendar_mode_views {

// The card of one event (tiles) or one row of the timeline: the calendar's colour bar, the title,
// the time and length, and the live, selected and hovered looks of the list's rows.
enum class CardLines { one, two, three };

// Whether the card is live is worked out here from `now`, while `past` comes from the caller, as
// the two layouts decide it differently. The painter's state is saved on entry and restored on
// both ways out, the early return of the one-line form included, so that the font, pen and opacity
// don't leak into the next card.
void paintEventCard(QPainter *painter, const QRectF &rect, const HelperCalendarEvent &event, const QDateTime &now,
                    bool selected, bool hovered, bool past, bool autoRecord, CardLines lines)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // This opacity covers the fill, the border and the colour bar only. It is set back to 1 before
    // the texts, whose fading goes into their ink colours instead.
    if (past)
        painter->setOpacity(0.72);
    const bool live = isRowLive(event, now);
    const RowLook look = rowLook(selected, live, hovered, true);
    // There is no default case, so a compiler can warn when a new kind of fill is added without a
    // colour here. `none` leaves the switch and ends up transparent.
    const auto fill = [](RowLook::Fill kind) -> QColor {
        switch (kind) {
        case RowLook::Fill::selected: return paletteColor(ColorToken::accent, 0.14);
        case RowLook::Fill::live: return paletteColor(ColorToken::danger, 0.10);
        case RowLook::Fill::hovered: return paletteColor(ColorToken::text, 0.06);
        case RowLook::Fill::card: return paletteColor(ColorToken::surface);
        case RowLook::Fill::none: break;
        }
        return Qt::transparent;
    };
    // Half a pixel in on each side puts the 1-wide border on whole pixels: for a rect from 0 to
    // 100 the path runs from 0.5 to 99.5 and its stroke covers 0 to 1 and 99 to 100.
    const QRectF box = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 10, 10);
    painter->fillPath(path, fill(look.background));
    // Only the selected and live looks have a border colour of their own; a hovered card changes
    // its fill and keeps the ordinary border.
    QColor border = look.border == RowLook::Fill::selected ? paletteColor(ColorToken::accent, 0.6)
                    : look.border == RowLook::Fill::live   ? paletteColor(ColorToken::danger, 0.5)
                                                           : paletteColor(ColorToken::border);
    painter->setPen(QPen(border, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
    // The calendar's colour along the leading edge.
    painter->fillRect(QRectF(box.left() + 8, box.top() + 10, 3, box.height() - 20), eventColor(event));
    // The texts read over the card's own fill (live, selected, hovered), a past one's faded ones too:
    // each ink moved just as far from that fill as it needs to read.
    const double faded = past ? 0.72 : 1.0;
    const QColor tint = withOpacity(fill(look.background), faded);
    const auto ink = [&](const QColor &color) { return readableOnPage(withOpacity(color, faded), 4.5, tint); };
    // The inks already carry the fade. Leaving the painter at 0.72 would fade a past event's text
    // a second time and undo the contrast worked out above.
    painter->setOpacity(1);

    // The colour bar ends 11 from the box's left edge (8 + 3), so text starting at 20 clears it by
    // 9. Taking 30 off the width leaves 10 free on the right.
    const qreal left = box.left() + 20;
    const qreal width = box.width() - 30;
    QString meta = event.isAllDay ? text(QStringLiteral("calendar.all_day"))
                                  : rowStartTime(event.start) + QStringLiteral(" · ") + rowDuration(event.start, event.end);
    if (autoRecord)
        meta += QStringLiteral(" · ") + text(QStringLiteral("calendar.auto_record.on"));
    const QFont titleFont = calendarFont(lines == CardLines::three ? 13 : 12, QFont::DemiBold);
    const QFont metaFont = calendarFont(11, QFont::Normal);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF metaMetrics(metaFont);
    const QColor metaColor = ink(live ? paletteColor(ColorToken::danger) : paletteColor(ColorToken::textMuted));
    if (lines == CardLines::one) {
        // Title and meta side by side, centred in the row.
        const qreal metaWidth = std::min(width * 0.45, metaMetrics.horizontalAdvance(meta) + 2);
        painter->setFont(titleFont);
        painter->setPen(ink(paletteColor(ColorToken::text)));
        painter->drawText(QRectF(left, box.top(), width - metaWidth - 8, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          titleMetrics.elidedText(event.title, Qt::ElideRight, width - metaWidth - 8));
        painter->setFont(metaFont);
        painter->setPen(metaColor);
        painter->drawText(QRectF(left + width - metaWidth, box.top(), metaWidth, box.height()), Qt::AlignRight | Qt::AlignVCenter,
                          metaMetrics.elidedText(meta, Qt::ElideRight, metaWidth));
        painter->restore();
        return;
    }
    const qreal textHeight = titleMetrics.height() + 4 + metaMetrics.height();
    // Three-line cards start at a fixed 12 from the top, so titles line up whether or not a
    // location follows. Two lines are centred instead: a text 34 high in a box 53 high starts 9.5
    // down.
    const qreal titleTop = lines == CardLines::three ? box.top() + 12 : box.top() + (box.height() - textHeight) / 2;
    painter->setFont(titleFont);
    painter->setPen(ink(paletteColor(ColorToken::text)));
    painter->drawText(QRectF(left, titleTop, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(event.title, Qt::ElideRight, width));
    painter->setFont(metaFont);
    painter->setPen(metaColor);
    painter->drawText(QRectF(left, titleTop + titleMetrics.height() + 4, width, metaMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, metaMetrics.elidedText(meta, Qt::ElideRight, width));
    // A location of nothing but spaces counts as none. The 8 in the offset below is the two gaps
    // of 4, one under the title and one under the meta line.
    if (lines == CardLines::three && event.location && !event.location->trimmed().isEmpty()) {
        painter->setPen(ink(paletteColor(ColorToken::textTertiary)));
        painter->drawText(QRectF(left, titleTop + titleMetrics.height() + metaMetrics.height() + 8, width, metaMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          metaMetrics.elidedText(event.location->trimmed(), Qt::ElideRight, width));
    }
    painter->restore();
}

// Stands in for a card or row that has no event. It has the same inset and corner radius as a real
// card, so the two line up side by side.
void paintPlaceholder(QPainter *painter, const QRectF &rect)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter->setPen(QPen(paletteColor(ColorToken::border), 1, Qt::DashLine));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
    painter->setFont(calendarFont(12, QFont::Medium));
    painter->setPen(paletteColor(ColorToken::textTertiary));
    painter->drawText(rect, Qt::AlignCenter, text(QStringLiteral("calendar.today.empty")));
    painter->restore();
}

} // namespace calendar_mode_views

// The grid's callbacks carry positions, not cards. Each one looks its card up at the moment of the
// call, so none of them holds on to a card that a later setContent has replaced.
CalendarTilesView::CalendarTilesView(ModeViewActions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("calendarTiles"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_grid = new Tiles::TileGrid(
            {.paintTile =
                     [this](QPainter *p, const QRectF &rect, int group, int index, const Tiles::TileGrid::TileState &state) {
                         paintCard(p, rect, group, index, state.hovered);
                     },
             .onTileClicked =
                     [this](int group, int index, QPoint, Qt::MouseButton button) {
                         const CardItem *card = cardAt(group, index);
                         // The placeholder card has no event, so a click on it does nothing; the
                         // callback itself may also be unset.
                         if (button == Qt::LeftButton && card && card->event && m_actions.select)
                             m_actions.select(*card->event);
                     },
             .onTileContextMenu =
                     [this](int group, int index, QPoint global) {
                         const CardItem *card = cardAt(group, index);
                         if (card && card->event && m_actions.contextMenu)
                             m_actions.contextMenu(*card->event, global);
                     }},
            this);
    m_grid->setObjectName(QStringLiteral("calendarTileGrid"));
    layout->addWidget(m_grid);
}

// Gives null for a position outside the current groups, which callers must check. The pointer
// leads into m_groups and is good only until setContent replaces them.
const CardItem *CalendarTilesView::cardAt(int group, int index) const
{
    if (group < 0 || group >= m_groups.groups.size() || index < 0 || index >= m_groups.groups.at(group).items.size())
        return nullptr;
    return &m_groups.groups.at(group).items.at(index);
}

void CalendarTilesView::setContent(const DayGroups &past, const DayGroups &coming, const QDateTime &now,
                                   const std::optional<QString> &selectedOccurrence)
{
    // The stored state is replaced before the grid gets its inputs, because the grid's callbacks
    // read it by the positions those inputs define.
    m_now = now;
    m_selected = selectedOccurrence;
    m_groups = tileGroups(past, coming, now);
    Tiles::TileGridEngine::Inputs inputs;
    // One id is added per card, in order, so a group and index from the grid mean the same place
    // in m_groups.
    for (const TileGroup &group : std::as_const(m_groups.groups)) {
        Tiles::TileGridEngine::Group engineGroup{group.title, {}};
        for (const CardItem &card : group.items)
            engineGroup.ids.append(card.id());
        inputs.groups.append(std::move(engineGroup));
    }
    // Today's group is the one the grid centres on; it rests there only below past days. It opens
    // on the latest day not after the one the user last scrolled to.
    inputs.currentGroupIndex = int(m_groups.todayIndex);
    inputs.anchorGroupIndex = int(m_groups.todayIndex);
    if (const std::optional<QDateTime> saved
        = offscreenDay(m_actions.savedScrollDay ? m_actions.savedScrollDay() : std::nullopt, now)) {
        const QDate savedDate = saved->toLocalTime().date();
        // Days run from oldest to newest, so the first match from the end is the latest one. With
        // groups on the 3rd, 5th and 9th and the 6th saved, the 9th is passed over and the 5th,
        // index 1, is taken. A saved day before the first group matches nothing and leaves the
        // anchor on today. Local dates are compared, so the hour plays no part.
        for (qsizetype i = m_groups.days.size() - 1; i >= 0; --i)
            if (m_groups.days.at(i).toLocalTime().date() <= savedDate) {
                inputs.anchorGroupIndex = int(i);
                break;
            }
    }
    inputs.restsOnCurrent = !past.empty();
    inputs.cardHeight = cardHeight;
    inputs.gestureProbe = m_actions.gestureProbe;
    // An id that leads to no day leaves the remembered one as it was.
    inputs.onUserRest = [this](const QString &id) {
        if (m_actions.rememberDay)
            if (const std::optional<QDateTime> day = restDay(id))
                m_actions.rememberDay(*day);
    };
    m_grid->setInputs(std::move(inputs));
    // Asks for a repaint of its own, since the selection, the time and the events' texts are read
    // from this view while painting and are not part of the grid's inputs.
    m_grid->viewport()->update();
}

std::optional<QDateTime> CalendarTilesView::restDay(const QString &id) const
{
    // A group's header names the group by its index; a card belongs to the day of its group.
    static const QString headerPrefix = QStringLiteral("tile-grid-header-");
    // For example, "tile-grid-header-2" gives index 2 and so the third day. An id with the prefix
    // but no usable index falls through to the search among the cards.
    if (id.startsWith(headerPrefix)) {
        const QStringView number = QStringView(id).mid(headerPrefix.size());
        // The digits are checked first because toLongLong would also take a sign or surrounding
        // spaces. The empty case needs its own test, as all_of holds for an empty range. A number
        // too large clears isNumber in the conversion below.
        bool isNumber = !number.isEmpty()
                && std::all_of(number.cbegin(), number.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        const qsizetype index = isNumber ? number.toLongLong(&isNumber) : -1;
        if (isNumber && index >= 0 && index < m_groups.days.size())
            return m_groups.days.at(index);
    }
    for (qsizetype group = 0; group < m_groups.groups.size() && group < m_groups.days.size(); ++group)
        for (const CardItem &card : m_groups.groups.at(group).items)
            if (card.id() == id)
                return m_groups.days.at(group);
    return std::nullopt;
}

void CalendarTilesView::jumpToToday()
{
    // The number grows with each call, so a second jump is a different request from the first even
    // when nothing else has changed.
    m_grid->setJumpToCurrentRequest(++m_jumps);
}

void CalendarTilesView::paintCard(QPainter *painter, const QRectF &rect, int group, int index, bool hovered) const
{
    const CardItem *card = cardAt(group, index);
    if (!card)
        return;
    if (!card->event) {
        calendar_mode_views::paintPlaceholder(painter, rect);
        return;
    }
    // The selection is matched by occurrence identifier. With nothing selected the empty optional
    // equals no identifier, not even an empty one.
    const HelperCalendarEvent &event = *card->event;
    calendar_mode_views::paintEventCard(painter, rect, event, m_now, m_selected == event.occurrenceIdentifier(), hovered,
                                        card->isPast, m_actions.isAutoRecordOn && m_actions.isAutoRecordOn(event),
                                        calendar_mode_views::CardLines::three);
}

CalendarTimelineView::CalendarTimelineView(ModeViewActions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("calendarTimeline"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_rail = new Tiles::TimelineRail(
            {.newestFirst = false,
             .restsOnToday = false,
             .pastDaysOpacity = 0.72,
             .rowHeight =
                     [this](int index, double) {
                         // The height is read from m_items, with the timed height for an index
                         // outside it. Today's empty row is not a timed one, so it gets the low
                         // height of 30 like an all-day row.
                         if (index < 0 || index >= m_items.size())
                             return timedRowHeight;
                         return m_items.at(index).kind == TimelineItem::Kind::timed ? timedRowHeight : allDayRowHeight;
                     },
             .paintRow
             = [this](QPainter *p, const QRectF &rect, int index, bool hovered) { paintRow(p, rect, index, hovered); },
             .onRowClicked =
                     [this](int index, QPoint) {
                         // A row of several all-day events acts for its first event only, on a
                         // click as well as in the menu.
                         if (index >= 0 && index < m_items.size() && !m_items.at(index).events.isEmpty() && m_actions.select)
                             m_actions.select(m_items.at(index).events.constFirst());
                     },
             .onRowContextMenu =
                     [this](int index, QPoint global) {
                         if (index >= 0 && index < m_items.size() && !m_items.at(index).events.isEmpty() && m_actions.contextMenu)
                             m_actions.contextMenu(m_items.at(index).events.constFirst(), global);
                     }},
            this);
    m_rail->setObjectName(QStringLiteral("calendarTimelineRail"));
    layout->addWidget(m_rail);
}

void CalendarTimelineView::setContent(const DayGroups &past, const DayGroups &coming, const QDateTime &now,
                                      const std::optional<QString> &selectedOccurrence)
{
    m_now = now;
    m_selected = selectedOccurrence;
    // Must come before setItems below: the rail's row heights and painting read m_items by the
    // index of the items it is given.
    m_items = timelineItems(past, coming, now);
    QList<Tiles::TimelineRail::Item> items;
    items.reserve(m_items.size());
    for (const TimelineItem &item : std::as_const(m_items))
        items.append({item.id, item.date});
    Tiles::TimelineRailEngine::Inputs callbacks;
    // The rail opens on the day the user last scrolled to, and remembers the one the user stops at.
    // It rests on today only below past days: without them it begins at its top, today's day.
    m_rail->setRestsOnToday(!past.empty());
    callbacks.anchorDayOverride = m_actions.savedScrollDay ? m_actions.savedScrollDay() : std::nullopt;
    // The rail reports the day itself, where the grid reports an id, so the callback is passed on
    // with no lookup between.
    callbacks.onUserRest = m_actions.rememberDay;
    callbacks.gestureProbe = m_actions.gestureProbe;
    m_rail->setItems(std::move(items), std::move(callbacks));
    m_rail->viewport()->update();
}

void CalendarTimelineView::jumpToToday()
{
    m_rail->setJumpToTodayRequest(++m_jumps);
}

void CalendarTimelineView::paintRow(QPainter *painter, const QRectF &rect, int index, bool hovered) const
{
    if (index < 0 || index >= m_items.size())
        return;
    const TimelineItem &item = m_items.at(index);
    // The test for no events also guards the constFirst below, which needs at least one.
    if (item.kind == TimelineItem::Kind::todayEmpty || item.events.isEmpty()) {
        calendar_mode_views::paintPlaceholder(painter, rect);
        return;
    }
    const HelperCalendarEvent &event = item.events.constFirst();
    // The count is added to a copy, for painting only: three all-day events led by "Fair" read
    // "Fair  +2". Selection and auto-record are still looked up with the first event itself.
    HelperCalendarEvent shown = event;
    // A day's all-day events share one row: the first title and how many more.
    if (item.kind == TimelineItem::Kind::allDay && item.events.size() > 1)
        shown.title = event.title + QStringLiteral("  +") + QString::number(item.events.size() - 1);
    // A row fades by its day, not by its end: one dated today keeps its full colour even if its
    // event is already over.
    const bool past = item.date < startOfDay(m_now);
    calendar_mode_views::paintEventCard(painter, rect, shown, m_now, m_selected == event.occurrenceIdentifier(), hovered,
                                        past, m_actions.isAutoRecordOn && m_actions.isAutoRecordOn(event),
                                        item.kind == TimelineItem::Kind::timed ? calendar_mode_views::CardLines::two
                                                                               : calendar_mode_views::CardLines::one);
}

} // namespace murvane::CalendarScreens
