/*
 * Lays calendar days out from top to bottom in content coordinates, paints the visible ones
 * shifted by the scroll bar's value, and maps pointer positions back to rows. New items are
 * grouped into days and measured by relayout(), whose day tops and row rectangles are what
 * painting, hit testing and the reports to the engine read. Control runs in a circle with the
 * engine: it asks for a scroll to a day, the scroll bar moves, offsetChanged() passes the move on,
 * and report() tells the engine which days are now visible. Whatever changes the geometry has to
 * call relayout() before report(), or the engine judges its landing by old positions.
 */
#include "Murvane/Tiles/TimelineRail.h"

#include "Murvane/Tiles/TilesPalette.h"

#include "MurvaneExtensions/Formatters.h"
#include "MurvaneKit/ColorPalette.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/TextSize.h"
#include "MurvaneUI/Theme.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <map>

namespace murvane::Tiles {

namespace timeline_rail {

constexpr double kSide = 16;
// This gap is used twice: above the first day and below the footer.
constexpr double kTop = 8;
constexpr double kColumnSpacing = 20;
// The marker's width of 9 puts its centre 4.5 from its left edge, the value the painting uses for
// the circles.
constexpr double kMarkerWidth = 9;
constexpr double kHeaderMinHeight = 48;


} // namespace timeline_rail

using namespace timeline_rail;

TimelineRail::TimelineRail(Options options, QWidget *parent)
    : EngineScrollArea(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("timelineRail"));
    m_scroll = new ScrollAnimation(verticalScrollBar(), this);
    m_engine = new TimelineRailEngine(
            {.scrollToDay =
                     [this](const QDateTime &day, bool animated) {
                         // The engine knows days only by their start, so the index is looked up at
                         // the time of the scroll. A day no longer in the list scrolls nowhere.
                         const int index = dayIndex(day);
                         if (index < 0)
                             return;
                         // A day near the end may not be able to reach the top of the viewport:
                         // with a day top of 900 and a maximum of 700, the target is 700.
                         m_scroll->scrollTo(std::min(m_dayTops.value(index), double(verticalScrollBar()->maximum())),
                                            animated);
                     },
             .release = [this] { m_scroll->release(); }},
            this);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TimelineRail::offsetChanged);
    // The days are painted in the palette's colours and the interface font; the rows' heights
    // follow the font's size.
    connect(&PaletteStore::shared(), &PaletteStore::versionChanged, this, [this] { viewport()->update(); });
    // A font change moves the days under an unchanged scroll value, so no valueChanged signal can
    // be relied on, and the new positions are reported explicitly.
    const auto relaid = [this] {
        relayout();
        report();
        viewport()->update();
    };
    connect(&FontStore::shared(), &FontStore::familyChanged, this, relaid);
    connect(&FontStore::shared(), &FontStore::textSizeChanged, this, relaid);
}

QList<TimelineRail::Day> TimelineRail::groupDays(const QList<Item> &items, bool newestFirst, const QDateTime &now)
{
    // Days are calendar days in local time, for the items as well as for now, so an item stored in
    // UTC shortly before midnight may belong to the next day here.
    const QDate today = now.toLocalTime().date();
    // The map keeps its keys in ascending order, so the days come out oldest first and need no
    // sorting; the reversal at the end serves the newest-first order.
    std::map<QDate, QList<int>> byDay;
    for (int i = 0; i < items.size(); ++i)
        byDay[items.at(i).date.toLocalTime().date()].append(i);
    QList<Day> days;
    days.reserve(qsizetype(byDay.size()));
    for (auto &[date, indices] : byDay) {
        Day day;
        // startOfDay() gives the first moment that exists on that date, which is not midnight
        // where a clock change skips it. Lookups compare this value, so it must be computed the
        // same way everywhere.
        day.id = date.startOfDay();
        // The shared formatters of the localized templates "MMM d" and "MMM d, yyyy", and "EEEE".
        const QString dateText = (date.year() == today.year() ? DateFormatter::monthDate() : DateFormatter::monthDateYear())
                                         .string(day.id);
        // The year is shown only when it differs from today's. On 1 January, yesterday's row
        // therefore reads "Yesterday" with a date that includes the old year.
        if (date == today) {
            day.label = QStringLiteral("Today");
            day.weekday = dateText;
        } else if (date == today.addDays(-1)) {
            day.label = QStringLiteral("Yesterday");
            day.weekday = dateText;
        } else {
            day.label = dateText;
            day.weekday = DateFormatter::day().string(day.id);
        }
        // The sort is stable, so items with the same moment keep the order in which the owner
        // passed them.
        std::stable_sort(indices.begin(), indices.end(), [&](int a, int b) {
            return newestFirst ? items.at(a).date > items.at(b).date : items.at(a).date < items.at(b).date;
        });
        day.items = std::move(indices);
        days.append(std::move(day));
    }
    if (newestFirst)
        std::reverse(days.begin(), days.end());
    return days;
}

QList<QDateTime> TimelineRail::dayStarts() const
{
    QList<QDateTime> starts;
    starts.reserve(m_days.size());
    for (const Day &day : m_days)
        starts.append(day.id);
    return starts;
}

// The rail fills in the days and restsOnToday itself, overwriting whatever the owner set in those
// two fields.
void TimelineRail::setItems(QList<Item> items, TimelineRailEngine::Inputs callbacks)
{
    m_items = std::move(items);
    m_days = groupDays(m_items, m_options.newestFirst, Clock::shared().now());
    callbacks.days = dayStarts();
    callbacks.restsOnToday = m_options.restsOnToday;
    // This layout has to come before the engine gets its inputs, because start() may scroll at
    // once and needs the new day tops and scroll range.
    relayout();
    if (!m_started) {
        m_started = true;
        m_engine->start(std::move(callbacks));
    } else {
        m_engine->setInputs(std::move(callbacks));
    }
    // The second layout is needed because the new callbacks decide whether the engine asks for
    // space at the bottom; the first one still used the previous inputs.
    relayout();
    report();
    viewport()->update();
}

void TimelineRail::setFooter(QWidget *footer)
{
    if (adoptFooter(footer))
        relayout();
}

// The request is a counter, not a flag: only a number different from the last one triggers a jump,
// and the initial 0 does nothing. A number counts as used even when there are no days to jump to.
void TimelineRail::setJumpToTodayRequest(quint64 request)
{
    if (request == m_jumpRequest)
        return;
    m_jumpRequest = request;
    m_engine->jumpRequested();
}

int TimelineRail::dayIndex(const QDateTime &dayStart) const
{
    for (int i = 0; i < m_days.size(); ++i) {
        if (m_days.at(i).id == dayStart)
            return i;
    }
    return -1;
}

double TimelineRail::headerWidth() const
{
    switch (TextSizeSetting::current()) {
    case TextSize::small:
        return 96;
    case TextSize::large:
        return 124;
    case TextSize::medium:
        break;
    }
    return 108;
}

// At medium text size the items start at 16 + 108 + 20 + 9 + 20 = 173.
double TimelineRail::itemColumnX() const
{
    return kSide + headerWidth() + kColumnSpacing + kMarkerWidth + kColumnSpacing;
}

double TimelineRail::offset() const
{
    return verticalScrollBar()->value();
}

// Computes all positions in content coordinates, independent of the scroll value. Two rows of 40
// on the first day give a day top of 8, rows at 18 and 66, and a next day at 8 + max(48, 106 - 8 +
// 18) = 124.
void TimelineRail::relayout()
{
    const double width = std::max(0.0, viewport()->width() - itemColumnX() - kSide);
    m_dayTops.clear();
    m_rowRects.clear();
    double y = kTop;
    for (const Day &day : m_days) {
        m_dayTops.append(y);
        double itemY = y + 10;
        for (int i = 0; i < day.items.size(); ++i) {
            const int index = day.items.at(i);
            const double h = m_options.rowHeight ? m_options.rowHeight(index, width) : 40;
            m_rowRects.insert(index, QRectF(itemColumnX(), itemY, width, h));
            // The spacing goes between rows only; the last row is followed by the 18 added to the
            // day's height.
            itemY += h + (i + 1 < day.items.size() ? rowSpacing : 0);
        }
        y += std::max(kHeaderMinHeight, itemY - y + 18);
    }
    // This closing entry lets every day read its bottom as the top at d + 1. Without it the last
    // day would be read past the end of the list.
    m_dayTops.append(y);
    const double footerHeight = m_footer && !m_days.isEmpty() ? m_footer->sizeHint().height() : 0;
    // The engine derives its bottom inset from this height, so it must be told before
    // bottomInset() is read.
    m_engine->viewportHeightChanged(viewport()->height());
    const double content = y + footerHeight + kTop + m_engine->bottomInset();
    // Shrinking the range can clamp the scroll value, which calls offsetChanged() from inside this
    // line. The day tops and rows must be complete by now.
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(content)) - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(40);
    if (m_footer) {
        m_footer->setVisible(!m_days.isEmpty() || true);
        m_footer->setGeometry(int(kSide), int(y - offset()), std::max(0, viewport()->width() - int(2 * kSide)),
                              m_footer->sizeHint().height());
    }
    m_scroll->reapply();
}

QRectF TimelineRail::rowRect(int itemIndex) const
{
    return m_rowRects.value(itemIndex);
}

// Takes viewport coordinates and adds the offset to compare with the stored rectangles. Each day
// covers its top but not its bottom, so a border belongs to one day only; the date column and the
// gaps between rows give no row.
std::optional<int> TimelineRail::rowAt(QPoint position) const
{
    const QPointF at(position.x(), position.y() + offset());
    for (int d = 0; d < m_days.size(); ++d) {
        if (at.y() < m_dayTops.at(d) || at.y() >= m_dayTops.at(d + 1))
            continue;
        for (int index : m_days.at(d).items) {
            if (m_rowRects.value(index).contains(at))
                return index;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

QStringList TimelineRail::visibleTargets() const
{
    QStringList ids;
    const double top = offset();
    const double bottom = top + viewport()->height();
    for (int d = 0; d < m_days.size(); ++d) {
        const double a = m_dayTops.at(d);
        const double b = m_dayTops.at(d + 1);
        if (b < top)
            continue;
        if (a > bottom)
            break;
        // A day counts as visible once at least 1% of its height shows: a day 500 high needs 5.
        // This keeps a day that merely touches the edge out of the list.
        const double shown = std::min(b, bottom) - std::max(a, top);
        if (shown >= 0.01 * (b - a))
            ids.append(TimelineRailEngine::dayID(m_days.at(d).id));
    }
    return ids;
}

QList<TimelineRailEngine::DayOffset> TimelineRail::dayOffsets() const
{
    // The days laid out near the visible area (one screen above and below) report.
    QList<TimelineRailEngine::DayOffset> offsets;
    // With an offset of 1000 and a height of 600, days between 400 and 2200 are reported. The
    // offsets are relative to the viewport's top, so a day scrolled past it has a negative one.
    const double top = offset();
    const double h = viewport()->height();
    for (int d = 0; d < m_days.size(); ++d) {
        if (m_dayTops.at(d + 1) < top - h)
            continue;
        if (m_dayTops.at(d) > top + 2 * h)
            break;
        offsets.append({m_days.at(d).id, m_dayTops.at(d) - top});
    }
    return offsets;
}

void TimelineRail::report()
{
    m_engine->visibleTargetsChanged(visibleTargets());
    m_engine->dayOffsetsChanged(dayOffsets());
}

// The footer is a child widget and not painted content, so it has to be moved by hand with each
// scroll step.
void TimelineRail::offsetChanged(int value)
{
    const int old = m_lastOffset;
    m_lastOffset = value;
    if (m_footer && !m_dayTops.isEmpty())
        m_footer->move(m_footer->x(), int(m_dayTops.last() - value));
    m_engine->offsetChanged(old, value);
    report();
    viewport()->update();
}

void TimelineRail::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Theme::isDark();
    p.fillRect(viewport()->rect(), tileColor(ColorToken::bg, dark));
    const double top = offset();
    const double bottom = top + viewport()->height();
    const QDate today = Clock::shared().now().toLocalTime().date();
    m_paintedDays = 0;
    const double markerX = kSide + headerWidth() + kColumnSpacing;
    for (int d = 0; d < m_days.size(); ++d) {
        const double a = m_dayTops.at(d);
        const double b = m_dayTops.at(d + 1);
        if (b < top)
            continue;
        if (a > bottom)
            break;
        ++m_paintedDays;
        const Day &day = m_days.at(d);
        const bool isToday = day.id.date() == today;
        const double y = a - top;
        // Date header, trailing-aligned.
        p.setFont(appFont(13, QFont::DemiBold));
        // Today's accent as text, lightened where the page is dark so that its small labels read.
        const QColor page = tileColor(ColorToken::bg, dark);
        const QColor todayInk = PaletteResolver::accentTextOver(page, dark);
        p.setPen(isToday ? todayInk : tileColor(ColorToken::text, dark));
        p.drawText(QRectF(kSide, y + 14, headerWidth(), 18), Qt::AlignRight | Qt::AlignVCenter, day.label);
        p.setFont(appFont(10, QFont::Medium));
        QColor weekdayColor = isToday ? todayInk : tileColor(ColorToken::textMuted, dark);
        // The fainter ink is made translucent first and then passed through readableOver() with
        // the page colour, so the adjustment starts from the faded colour.
        if (isToday) {
            weekdayColor.setAlphaF(0.75);
            weekdayColor = PaletteResolver::readableOver(weekdayColor, page);
        }
        p.setPen(weekdayColor);
        p.drawText(QRectF(kSide, y + 34, headerWidth(), 14), Qt::AlignRight | Qt::AlignVCenter, day.weekday);
        // Rail line and marker: both circles centre 22.5 below the row's top.
        p.fillRect(QRectF(markerX + 4, y, 1, b - a), tileColor(ColorToken::border, dark));
        const double diameter = isToday ? 11 : 9;
        p.setBrush(tileColor(isToday ? ColorToken::accent : ColorToken::bg, dark));
        p.setPen(QPen(tileColor(ColorToken::accent, dark), 2));
        p.drawEllipse(QPointF(markerX + 4.5, y + 22.5), diameter / 2, diameter / 2);
        // The day's items, dimmed for past days when asked.
        const bool dim = m_options.pastDaysOpacity && day.id.date() < today;
        // Saving here confines the dimming to this day's items; otherwise the next day's header
        // would be painted faded too.
        p.save();
        if (dim)
            p.setOpacity(*m_options.pastDaysOpacity);
        for (int index : day.items) {
            const QRectF rect = m_rowRects.value(index).translated(0, -top);
            if (rect.bottom() < 0 || rect.top() > viewport()->height())
                continue;
            p.save();
            // The clip leaves 2 on each side for outlines that reach past the row, and the inner
            // save and restore keep it and the owner's painter changes from the next row.
            p.setClipRect(rect.adjusted(-2, -2, 2, 2));
            if (m_options.paintRow)
                m_options.paintRow(&p, rect, index, m_hovered == index);
            p.restore();
        }
        p.restore();
    }
}

void TimelineRail::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
    report();
}

void TimelineRail::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    m_shown = true;
    relayout();
    report();
}

void TimelineRail::hideEvent(QHideEvent *event)
{
    QAbstractScrollArea::hideEvent(event);
    // The flag pairs each hide with an earlier show, so the engine is told only once per
    // appearance.
    if (m_shown) {
        m_shown = false;
        m_engine->disappeared();
    }
}

void TimelineRail::userScrolls()
{
    m_engine->phaseChanged(true);
}

void TimelineRail::hoverMoved(std::optional<QPoint> at)
{
    trackHover(m_hovered, at ? rowAt(*at) : std::nullopt);
}

void TimelineRail::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        // The owner gets the position relative to the row: a row at content top 66 with an offset
        // of 50 sits at 16, so a click at y 20 arrives as 4.
        if (const auto row = rowAt(at); row && m_options.onRowClicked)
            m_options.onRowClicked(*row, at - rowRect(*row).translated(0, -offset()).topLeft().toPoint());
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TimelineRail::contextMenuEvent(QContextMenuEvent *event)
{
    if (const auto row = rowAt(event->pos()); row && m_options.onRowContextMenu)
        m_options.onRowContextMenu(*row, event->globalPos());
}

} // namespace murvane::Tiles
