/*
 * Decides which day the rail should rest on and keeps scrolling until that day is reported
 * visible, the attempts run out or the user takes over. position() starts a pass, delayed
 * confirmations repeat the scroll, and checkLanded() compares the target with the days last
 * reported by the view. The generation counter ties confirmations to their pass: finishing, a
 * takeover or a disappearance raises it, and pending ones then do nothing. After a takeover the
 * engine stays passive until a jump is requested or the view disappears.
 */
#include "Murvane/Tiles/TimelineRailEngine.h"

#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QPointer>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace murvane::Tiles {

TimelineRailEngine::TimelineRailEngine(Scroller scroller, QObject *parent)
    : QObject(parent)
    , m_scroller(std::move(scroller))
    , m_logTag(QUuid::createUuid().toString(QUuid::WithoutBraces).left(4).toUpper())
{
}

QDateTime TimelineRailEngine::startOfDay(const QDateTime &moment)
{
    return moment.toLocalTime().date().startOfDay();
}

QDateTime TimelineRailEngine::todayStart() const
{
    return startOfDay(Clock::shared().now());
}

// The number after the prefix is what dayFromID() reads back, so both must change together.
QString TimelineRailEngine::dayID(const QDateTime &dayStart)
{
    return QStringLiteral("rail-day-") + QString::number(dayStart.toSecsSinceEpoch());
}

std::optional<QDateTime> TimelineRailEngine::dayFromID(const QString &id)
{
    static const QString prefix = QStringLiteral("rail-day-");
    if (!id.startsWith(prefix))
        return std::nullopt;
    bool ok = false;
    const qint64 seconds = QStringView(id).mid(prefix.size()).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(seconds);
}

// Picks the earliest day from today on, else the latest day, whatever the list's order. With days
// on the 1st, 5th and 9th, both the 7th and the 10th give the 9th. Only an empty list gives none.
std::optional<QDateTime> TimelineRailEngine::todayTarget(const QList<QDateTime> &days, const QDateTime &today)
{
    std::optional<QDateTime> earliestLater;
    std::optional<QDateTime> latest;
    for (const QDateTime &d : days) {
        if (d >= today && (!earliestLater || d < *earliestLater))
            earliestLater = d;
        if (!latest || d > *latest)
            latest = d;
    }
    return earliestLater ? earliestLater : latest;
}

// An anchor selects the latest day not after it: days on the 5th and 9th with an anchor on the 7th
// give the 5th. If the 7th is today and the rail rests on today, the anchor is passed over and the
// 9th is chosen.
std::optional<QDateTime> TimelineRailEngine::targetDay(const QList<QDateTime> &days, const QDateTime &today,
                                                       const std::optional<QDateTime> &anchor, bool restsOnToday)
{
    const bool anchorIsToday = anchor && startOfDay(*anchor) == today;
    if (anchor && !(anchorIsToday && restsOnToday)) {
        std::optional<QDateTime> best;
        for (const QDateTime &d : days) {
            if (d <= *anchor && (!best || d > *best))
                best = d;
        }
        if (best)
            return best;
    }
    return restsOnToday ? todayTarget(days, today) : std::nullopt;
}

std::optional<QDateTime> TimelineRailEngine::targetDay() const
{
    return targetDay(m_inputs.days, todayStart(), m_inputs.anchorDayOverride, m_inputs.restsOnToday);
}

std::optional<QDateTime> TimelineRailEngine::todayTarget() const
{
    return todayTarget(m_inputs.days, todayStart());
}

// A jump ignores the anchor for its whole pass, including the repeated scrolls, until position()
// sets the flag again.
std::optional<QDateTime> TimelineRailEngine::effectiveTarget() const
{
    return m_jumpOverridesAnchor ? todayTarget() : targetDay();
}

// Schedules no confirmation; the landing is noticed when the view reports its visible days.
void TimelineRailEngine::start(Inputs inputs)
{
    m_inputs = std::move(inputs);
    if (const auto target = targetDay()) {
        m_isPositioning = true;
        if (m_scroller.scrollToDay)
            m_scroller.scrollToDay(*target, false);
    }
}

void TimelineRailEngine::setInputs(Inputs inputs)
{
    const qsizetype oldCount = m_inputs.days.size();
    const bool hadFocus = bool(m_inputs.onFocusedDayChange);
    m_inputs = std::move(inputs);
    if (hadFocus && !m_inputs.onFocusedDayChange)
        m_viewportHeight = 0;
    // Only a changed number of days moves the rail again; other new inputs leave the offset alone.
    if (m_inputs.days.size() == oldCount)
        return;
    if (!targetDay() || m_userTookOver)
        return;
    log(QStringLiteral("] rail re-pin on data change"));
    position(false, false);
}

void TimelineRailEngine::position(bool animated, bool jumpToToday)
{
    m_jumpOverridesAnchor = jumpToToday;
    m_isPositioning = true;
    ++m_generation;
    m_startedAt = Clock::shared().monotonic();
    // An animated pass may not land before 0.45 has passed, since the target can come into view
    // while the animation is still running. The first confirmation follows at 0.5.
    m_confirmNotBefore = animated ? m_startedAt + 0.45 : 0;
    scrollToTarget(animated);
    scheduleConfirmation(1);
}

void TimelineRailEngine::scrollToTarget(bool animated)
{
    const auto target = effectiveTarget();
    if (!target) {
        finish(false);
        return;
    }
    if (m_scroller.scrollToDay)
        m_scroller.scrollToDay(*target, animated);
}

void TimelineRailEngine::scheduleConfirmation(int attempt)
{
    const int generation = m_generation;
    QPointer<TimelineRailEngine> self(this);
    Scheduler::shared().schedule(attempt == 1 ? 0.5 : 0.4, [self, generation, attempt] {
        if (self)
            self->confirm(generation, attempt);
    }, this);
}

// Attempts 1 to 9 scroll again without animation and the tenth gives up, after a delay of 0.5 + 9
// × 0.4 = 4.1 in all.
void TimelineRailEngine::confirm(int generation, int attempt)
{
    if (generation != m_generation || !m_isPositioning || m_userTookOver)
        return;
    if (checkLanded())
        return;
    if (attempt < 10) {
        scrollToTarget(false);
        // Without a target the scroll above has already finished the pass, so nothing more may be
        // scheduled.
        if (m_isPositioning)
            scheduleConfirmation(attempt + 1);
    } else {
        finish(false);
    }
}

bool TimelineRailEngine::checkLanded()
{
    if (!m_isPositioning || m_userTookOver)
        return false;
    const auto target = effectiveTarget();
    if (!target)
        return false;
    for (const QDateTime &day : m_topDays) {
        if (startOfDay(day) == startOfDay(*target)) {
            if (Clock::shared().monotonic() >= m_confirmNotBefore) {
                finish(true);
                return true;
            }
            return false;
        }
    }
    return false;
}

void TimelineRailEngine::finish(bool snap)
{
    // Cleared before the snap, so that reports caused by that scroll cannot land a second time.
    m_isPositioning = false;
    ++m_generation;
    // Visible does not mean aligned: the last scroll brings the target to its resting place.
    if (snap) {
        if (const auto target = effectiveTarget(); target && m_scroller.scrollToDay)
            m_scroller.scrollToDay(*target, false);
    }
    log(QStringLiteral("] rail landed snap=") + (snap ? QStringLiteral("true") : QStringLiteral("false")));
}

void TimelineRailEngine::registerTakeover(const QString &reason)
{
    if (m_userTookOver)
        return;
    m_userTookOver = true;
    m_isPositioning = false;
    ++m_generation;
    if (m_scroller.release)
        m_scroller.release();
    log(QStringLiteral("] rail takeover via ") + reason);
}

void TimelineRailEngine::phaseChanged(bool interactingOrDecelerating)
{
    if (interactingOrDecelerating)
        registerTakeover(QStringLiteral("phase"));
}

void TimelineRailEngine::offsetChanged(double oldValue, double newValue)
{
    if (oldValue == newValue || !m_inputs.gestureProbe)
        return;
    const double t = m_inputs.gestureProbe();
    if (Clock::shared().monotonic() - t < 1.0 && (!m_isPositioning || t > m_startedAt))
        registerTakeover(QStringLiteral("wheel"));
}

void TimelineRailEngine::jumpRequested()
{
    if (!todayTarget())
        return;
    log(QStringLiteral("] rail jump requested"));
    // The takeover must be lifted first, because confirmations and landing checks do nothing while
    // it stands.
    m_userTookOver = false;
    position(true, true);
}

void TimelineRailEngine::visibleTargetsChanged(const QStringList &ids)
{
    QList<QDateTime> found;
    for (const QString &id : ids.mid(0, 4)) {
        if (const auto day = dayFromID(id))
            found.append(*day);
    }
    // An empty report keeps the previous days instead of erasing them.
    if (found.isEmpty())
        return;
    m_topDays = found;
    checkLanded();
    if (m_userTookOver && m_inputs.onUserRest)
        m_inputs.onUserRest(found.first());
}

// The focused day is the one whose top is lowest without passing below the focus line. If no day
// qualifies, the owner hears nothing and keeps its last value.
void TimelineRailEngine::dayOffsetsChanged(const QList<DayOffset> &offsets)
{
    if (!m_inputs.onFocusedDayChange)
        return;
    const DayOffset *best = nullptr;
    for (const DayOffset &offset : offsets) {
        if (offset.minY <= focusLine && (!best || offset.minY > best->minY))
            best = &offset;
    }
    if (best)
        m_inputs.onFocusedDayChange(best->day);
}

void TimelineRailEngine::viewportHeightChanged(double height)
{
    if (!m_inputs.onFocusedDayChange)
        return;
    // Rounding to steps of 20 keeps the inset steady during small resizes: 709 becomes 700 and 711
    // becomes 720.
    const double stepped = std::round(height / 20) * 20;
    if (stepped != m_viewportHeight)
        m_viewportHeight = stepped;
}

// Lets the last days scroll up towards the focus line: at the end of the range, the content above
// this space stops about 80 below the line. Short viewports get no inset.
double TimelineRailEngine::bottomInset() const
{
    if (!m_inputs.onFocusedDayChange)
        return 0;
    return std::max(0.0, m_viewportHeight - focusLine - 80);
}

// Also forgets a takeover, so a later data change may position the rail again.
void TimelineRailEngine::disappeared()
{
    if (m_scroller.release)
        m_scroller.release();
    m_isPositioning = false;
    ++m_generation;
    m_userTookOver = false;
}

void TimelineRailEngine::log(const QString &line) const
{
    // The callers' lines begin with "]" to close the bracket opened here around the tag.
    Log::info(Log::message("CALSCROLL[", m_logTag, line), {.domain = Log::Domain::calendar});
}

} // namespace murvane::Tiles
