/*
 * Works out the scroll offset that shows a restored tile or a chosen group, and gives way once the
 * user scrolls. A pass binds the scroller to its target and schedules a release shortly after. A
 * generation counter ties that release to its pass: a newer pass, a takeover or a disappearance
 * makes it stale. After a takeover, passes are refused until a jump is requested or the grid
 * disappears.
 */
#include "Murvane/Tiles/TileGridEngine.h"

#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace murvane::Tiles {

TileGridEngine::TileGridEngine(Scroller scroller, QObject *parent)
    : QObject(parent)
    , m_scroller(std::move(scroller))
    , m_logTag(QUuid::createUuid().toString(QUuid::WithoutBraces).left(4).toUpper())
{
}

void TileGridEngine::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
}

void TileGridEngine::setViewport(double width, double height)
{
    // Measuring never starts a pass.
    m_viewportWidth = width;
    m_viewportHeight = height;
}

int TileGridEngine::columnCount(double viewportWidth)
{
    const double w = viewportWidth - 32;
    if (w <= minColumnWidth)
        return 1;
    // A gap is added to the width because n columns have only n - 1 gaps: a viewport of 900 leaves
    // 868, and 880 / 272 gives 3 columns.
    return std::max(1, int((w + spacing) / (minColumnWidth + spacing)));
}

double TileGridEngine::groupTop(int n) const
{
    const double card = m_inputs.cardHeight.value_or(0);
    const int columns = columnCount();
    double top = margin;
    for (int i = 0; i < n && i < m_inputs.groups.size(); ++i) {
        const Group &group = m_inputs.groups.at(i);
        // Rounded up: 7 ids in 3 columns take 3 rows.
        const qsizetype rows = (group.ids.size() + columns - 1) / columns;
        top += (group.title.isEmpty() ? 0 : headerHeight) + (card + spacing) * double(rows);
    }
    return top;
}

double TileGridEngine::groupHeight(int i) const
{
    if (i < 0 || i >= m_inputs.groups.size())
        return 0;
    const Group &group = m_inputs.groups.at(i);
    const int columns = columnCount();
    const qsizetype rows = (group.ids.size() + columns - 1) / columns;
    const double height = (group.title.isEmpty() ? 0 : headerHeight)
            + (m_inputs.cardHeight.value_or(0) + spacing) * double(rows) - spacing;
    // An untitled group without ids would come out at minus one spacing.
    return std::max(0.0, height);
}

bool TileGridEngine::position(bool animated, bool jumpToCurrent)
{
    if (m_userTookOver || !m_inputs.cardHeight)
        return false;
    if (!m_inputs.restsOnCurrent && !m_inputs.restoreTargetID)
        return false;
    if (m_viewportHeight <= 100 || m_viewportWidth <= 100)
        return false;
    const int columns = columnCount();
    const double card = *m_inputs.cardHeight;
    const double maxOffset = std::max(0.0, groupTop(int(m_inputs.groups.size())) + margin - m_viewportHeight);
    double y = 0;
    bool centred = false;
    if (m_inputs.restoreTargetID) {
        std::optional<std::pair<int, int>> found;
        for (int g = 0; g < m_inputs.groups.size() && !found; ++g) {
            const qsizetype index = m_inputs.groups.at(g).ids.indexOf(*m_inputs.restoreTargetID);
            if (index >= 0)
                found = std::pair(g, int(index));
        }
        if (!found)
            return false;
        // The header's height is left out on purpose of the sum: in a titled group the row then
        // lands that far below the viewport's top, clear of the pinned header.
        y = groupTop(found->first) + (card + spacing) * double(found->second / columns);
    } else {
        // A jump prefers the current group, other passes the anchor; each falls back to the other.
        const std::optional<int> target = jumpToCurrent
                ? (m_inputs.currentGroupIndex ? m_inputs.currentGroupIndex : m_inputs.anchorGroupIndex)
                : (m_inputs.anchorGroupIndex ? m_inputs.anchorGroupIndex : m_inputs.currentGroupIndex);
        if (!target || *target < 0 || *target >= m_inputs.groups.size())
            return false;
        y = groupTop(*target);
        if (m_inputs.currentGroupIndex == target) {
            // Puts the group's middle at the viewport's middle: top 1000, height 300 and a
            // viewport of 600 give 850.
            y = groupTop(*target) + groupHeight(*target) / 2 - m_viewportHeight / 2;
            centred = !m_inputs.groups.at(*target).ids.isEmpty();
        }
    }
    y = std::min(std::max(y, 0.0), maxOffset);
    const int generation = ++m_generation;
    m_startedAt = Clock::shared().monotonic();
    log(QStringLiteral("] grid position y=%1 centred=%2 animated=%3 cols=%4")
                .arg(qint64(std::trunc(y)))
                .arg(centred ? QStringLiteral("true") : QStringLiteral("false"))
                .arg(animated ? QStringLiteral("true") : QStringLiteral("false"))
                .arg(columns));
    if (m_scroller.scrollTo)
        m_scroller.scrollTo(y, animated);
    QPointer<TileGridEngine> self(this);
    // The animated delay outlasts the 0.35 s scroll. Until the release, the target stays bound and
    // follows changes of the content's size.
    Scheduler::shared().schedule(animated ? 0.45 : 0.15, [self, generation] {
        if (!self || self->m_generation != generation || self->m_userTookOver)
            return;
        if (self->m_scroller.release)
            self->m_scroller.release();
    }, this);
    return true;
}

void TileGridEngine::registerTakeover(const QString &reason)
{
    if (m_userTookOver)
        return;
    m_userTookOver = true;
    // Cancels the pending release of the pass, which is done at once below and leaves the bar
    // where it is.
    ++m_generation;
    if (m_scroller.release)
        m_scroller.release();
    log(QStringLiteral("] grid takeover via ") + reason + QStringLiteral(" top=") + m_topTargetIDs.mid(0, 2).join(u','));
}

void TileGridEngine::phaseChanged(bool interactingOrDecelerating)
{
    if (interactingOrDecelerating)
        registerTakeover(QStringLiteral("phase"));
}

void TileGridEngine::offsetChanged(double oldValue, double newValue)
{
    if (oldValue == newValue || !m_inputs.gestureProbe)
        return;
    const double t = m_inputs.gestureProbe();
    // The engine's own scrolls arrive here too, so a gesture must be under a second old and later
    // than the pass. For a pass at 10.0, a gesture at 9.8 is ignored and one at 10.2 takes over.
    if (Clock::shared().monotonic() - t < 1.0 && t > m_startedAt)
        registerTakeover(QStringLiteral("wheel"));
}

void TileGridEngine::jumpRequested()
{
    log(QStringLiteral("] grid jump requested"));
    // Cleared first, as position refuses to run after a takeover.
    m_userTookOver = false;
    position(true, true);
}

void TileGridEngine::visibleTargetsChanged(const QStringList &ids)
{
    if (ids.isEmpty())
        return;
    m_topTargetIDs = ids.mid(0, 4);
    // Reported only after a takeover, so that the engine's own scrolling is not taken for the
    // user's resting place.
    if (m_userTookOver && m_inputs.onUserRest)
        m_inputs.onUserRest(ids.first());
}

void TileGridEngine::disappeared()
{
    if (m_scroller.release)
        m_scroller.release();
    ++m_generation;
    m_userTookOver = false;
}

void TileGridEngine::log(const QString &line) const
{
    // The lines passed in begin with the bracket that closes the tag opened here.
    Log::info(Log::message("CALSCROLL[", m_logTag, line), {.domain = Log::Domain::calendar});
}

} // namespace murvane::Tiles
