/*
 * Turns grouped ids into a painted, scrollable grid whose geometry is computed from the engine's
 * group tops and column count. The engine chooses where to scroll and the scroll animation moves
 * the bar; the bar's changes come back through offsetChanged, which tells the engine the new
 * offset and then the visible targets. Content coordinates start at the top of the scrolled page,
 * and subtracting the offset gives viewport coordinates. New inputs, a new footer, a resize and a
 * show all pass through relayout, which must run before the engine is asked to position anything.
 */
#include "Murvane/Tiles/TileGrid.h"

#include "MurvaneKit/ColorPalette.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Theme.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace murvane::Tiles {

namespace tile_grid {

// The margin left and right of the tiles. The engine's column count takes off 32 for the two
// sides, so both must change together.
constexpr double kSide = 16;

} // namespace tile_grid

TileGrid::TileGrid(Options options, QWidget *parent)
    : EngineScrollArea(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("tileGrid"));
    viewport()->setAutoFillBackground(false);
    m_hoverFade = new TileFade(
            hoverFadeSeconds, [this](const QString &id) { updateTile(id); }, this);
    m_scroll = new ScrollAnimation(verticalScrollBar(), this);
    m_engine = new TileGridEngine({.scrollTo = [this](double y, bool animated) { m_scroll->scrollTo(y, animated); },
                                   .release = [this] { m_scroll->release(); }},
                                  this);
    // Every move of the bar arrives here, whether the user or the animation caused it; telling
    // them apart is left to the engine.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TileGrid::offsetChanged);
    // The headers are painted in the palette's colours and the interface font.
    const auto repaint = [this] { viewport()->update(); };
    connect(&PaletteStore::shared(), &PaletteStore::versionChanged, this, repaint);
    connect(&FontStore::shared(), &FontStore::familyChanged, this, repaint);
    connect(&FontStore::shared(), &FontStore::textSizeChanged, this, repaint);
}

void TileGrid::setInputs(TileGridEngine::Inputs inputs)
{
    // Read before the inputs are replaced, as the comparison below needs the earlier count.
    const qsizetype oldCount = m_engine->inputs().groups.size();
    m_engine->setInputs(std::move(inputs));
    // Rebuilt from nothing so that ids which have gone no longer resolve to a place. An id listed
    // twice keeps its last place.
    m_places.clear();
    const auto &groups = m_engine->inputs().groups;
    for (int g = 0; g < groups.size(); ++g)
        for (int i = 0; i < groups.at(g).ids.size(); ++i)
            m_places.insert(groups.at(g).ids.at(i), {g, i});
    // The scroll range must match the new groups before the engine hears of the changed count, or
    // a scroll could be cut off at the old maximum.
    relayout();
    if (m_shown && m_engine->inputs().groups.size() != oldCount)
        m_engine->groupCountChanged();
    viewport()->update();
}

void TileGrid::setFooter(QWidget *footer)
{
    if (adoptFooter(footer))
        relayout();
}

void TileGrid::setJumpToCurrentRequest(quint64 request)
{
    // Only a changed value counts, so passing the same counter again with other updates asks for
    // nothing. The counter starts at 0, so a first request of 0 is ignored too.
    if (request == m_jumpRequest)
        return;
    m_jumpRequest = request;
    m_engine->jumpRequested();
}

double TileGrid::offset() const
{
    return verticalScrollBar()->value();
}

double TileGrid::contentBottom() const
{
    const int groups = int(m_engine->inputs().groups.size());
    // Asking for the top of the group after the last one gives the end of all groups, the place
    // where the footer begins.
    double bottom = m_engine->groupTop(groups);
    if (m_footer && groups > 0)
        bottom += m_footer->sizeHint().height();
    return bottom + TileGridEngine::margin;
}

void TileGrid::relayout()
{
    const QSize size = viewport()->size();
    // Comes first, because the column count, and with it every group top used below, depends on
    // the width.
    m_engine->setViewport(size.width(), size.height());
    // Rounded up so that a fraction of a point at the bottom can still be reached: a content
    // bottom of 1500.2 in a viewport 600 high gives 901.
    const int maximum = std::max(0, int(std::ceil(contentBottom())) - size.height());
    verticalScrollBar()->setRange(0, maximum);
    verticalScrollBar()->setPageStep(size.height());
    verticalScrollBar()->setSingleStep(40);
    if (m_footer) {
        const int groups = int(m_engine->inputs().groups.size());
        m_footer->setVisible(groups > 0);
        // The footer is a real child widget, not painted content, so it has to be placed in
        // viewport coordinates, here and again on each scroll.
        const int top = int(m_engine->groupTop(groups)) - verticalScrollBar()->value();
        m_footer->setGeometry(int(tile_grid::kSide), top, std::max(0, size.width() - int(2 * tile_grid::kSide)),
                              m_footer->sizeHint().height());
    }
    // Must follow setRange, since a scroll bar clamps its value to its range: a bound target
    // beyond the old maximum is reached only now.
    m_scroll->reapply();
    reportVisibleTargets();
}

QRectF TileGrid::headerRect(int group) const
{
    return QRectF(tile_grid::kSide, m_engine->groupTop(group), viewport()->width() - 2 * tile_grid::kSide, 32);
}

// The index is not checked against the group's ids, so index 0 gives the place of the first row
// even in an empty group. With three columns, index 4 lies in row 1, column 1.
QRectF TileGrid::tileRect(int group, int index) const
{
    const auto &groups = m_engine->inputs().groups;
    if (group < 0 || group >= groups.size())
        return {};
    const int columns = m_engine->columnCount();
    const double card = m_engine->inputs().cardHeight.value_or(132);
    const double width = viewport()->width() - 2 * tile_grid::kSide;
    // Columns share the width left after the gaps. A viewport 900 wide leaves 868; three columns
    // with two gaps of 12 make each tile about 281.3 wide.
    const double tileWidth = (width - TileGridEngine::spacing * (columns - 1)) / columns;
    const double top = m_engine->groupTop(group) + (groups.at(group).title.isEmpty() ? 0 : TileGridEngine::headerHeight);
    const int row = index / columns;
    const int column = index % columns;
    return QRectF(tile_grid::kSide + column * (tileWidth + TileGridEngine::spacing),
                  top + row * (card + TileGridEngine::spacing), tileWidth, card);
}

void TileGrid::updateTile(const QString &id)
{
    // A fade may still name an id that newer inputs have dropped; there is nothing to repaint for
    // it.
    const auto place = m_places.constFind(id);
    if (place == m_places.cend())
        return;
    const QRectF rect = tileRect(place->first, place->second).translated(0, -offset());
    // One point more on each side takes in the antialiased edges.
    if (rect.intersects(viewport()->rect()))
        viewport()->update(rect.toAlignedRect().adjusted(-1, -1, 1, 1));
}

std::optional<std::pair<int, int>> TileGrid::tileAt(QPoint position) const
{
    const double y = position.y() + offset();
    const auto &groups = m_engine->inputs().groups;
    const int columns = m_engine->columnCount();
    for (int g = 0; g < groups.size(); ++g) {
        // The lower bound belongs to the group and the upper one to the next, so a point falls
        // into at most one group.
        if (y < m_engine->groupTop(g) || y >= m_engine->groupTop(g + 1))
            continue;
        const QRectF first = tileRect(g, 0);
        const double card = m_engine->inputs().cardHeight.value_or(132);
        // Only a candidate row: a point in the gap below a row still yields that row, and one
        // slightly above the first row truncates to 0. The contains check below rejects both.
        const int row = int((y - first.top()) / (card + TileGridEngine::spacing));
        for (int c = 0; c < columns; ++c) {
            const int index = row * columns + c;
            if (row < 0 || index >= groups.at(g).ids.size())
                break;
            if (tileRect(g, index).contains(QPointF(position.x(), y)))
                return std::pair(g, index);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

QStringList TileGrid::visibleTargets() const
{
    QStringList ids;
    const double top = offset();
    const double bottom = top + viewport()->height();
    const auto &groups = m_engine->inputs().groups;
    const int columns = m_engine->columnCount();
    auto visible = [&](const QRectF &r) {
        const double shown = std::min(r.bottom(), bottom) - std::max(r.top(), top);
        // A row 132 high needs 1.32 points on screen, so one that merely touches the edge is not
        // counted.
        return r.height() > 0 && shown >= 0.01 * r.height();
    };
    for (int g = 0; g < groups.size(); ++g) {
        if (m_engine->groupTop(g + 1) < top)
            continue;
        if (m_engine->groupTop(g) > bottom)
            break;
        if (!groups.at(g).title.isEmpty() && visible(headerRect(g)))
            ids.append(TileGridEngine::headerID(g));
        for (int i = 0; i < groups.at(g).ids.size(); i += columns) {
            // Tiles of a row share their top and height, so the first one decides for the whole
            // row.
            const QRectF row = tileRect(g, i);
            if (row.top() > bottom)
                break;
            if (!visible(row))
                continue;
            for (int c = 0; c < columns && i + c < groups.at(g).ids.size(); ++c)
                ids.append(groups.at(g).ids.at(i + c));
        }
    }
    return ids;
}

void TileGrid::offsetChanged(int value)
{
    // The bar's signal carries only the new value, so the earlier one is remembered for the
    // engine.
    const int old = m_lastOffset;
    m_lastOffset = value;
    if (m_footer)
        m_footer->move(m_footer->x(), int(m_engine->groupTop(int(m_engine->inputs().groups.size()))) - value);
    // The offset goes first: if it makes the engine register a takeover, the target report that
    // follows already counts as the user's position.
    m_engine->offsetChanged(old, value);
    reportVisibleTargets();
    viewport()->update();
}

void TileGrid::reportVisibleTargets()
{
    // Told to the engine only when the list changed, as the scroll view reports it.
    QStringList visible = visibleTargets();
    if (visible == m_visibleTargets)
        return;
    // Stored before the engine is told, so that a nested call with the same list ends at the check
    // above.
    m_visibleTargets = visible;
    m_engine->visibleTargetsChanged(m_visibleTargets);
}

void TileGrid::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Theme::isDark();
    p.fillRect(viewport()->rect(), PaletteResolver::resolve(ColorToken::bg, dark));
    const double top = offset();
    const double bottom = top + viewport()->height();
    const auto &inputs = m_engine->inputs();
    const int columns = m_engine->columnCount();
    std::optional<int> pinned;
    for (int g = 0; g < inputs.groups.size(); ++g) {
        const double groupTop = m_engine->groupTop(g);
        const double groupEnd = m_engine->groupTop(g + 1);
        if (groupEnd < top)
            continue;
        if (groupTop > bottom)
            break;
        // The last titled group starting at or above the viewport's top wins. Groups that ended
        // above it were skipped, so an untitled group can leave nothing pinned.
        if (groupTop <= top && !inputs.groups.at(g).title.isEmpty())
            pinned = g;
        const qsizetype count = inputs.groups.at(g).ids.size();
        for (int i = 0; i < count; i += columns) {
            const QRectF row = tileRect(g, i);
            if (row.bottom() < top)
                continue;
            if (row.top() > bottom)
                break;
            for (int c = 0; c < columns && i + c < count; ++c) {
                QRectF rect = tileRect(g, i + c).translated(0, -top);
                // Saved and restored around each tile, so that the clip and whatever the owner
                // sets on the painter do not reach the next one.
                p.save();
                p.setClipRect(rect);
                if (m_options.paintTile)
                    m_options.paintTile(&p, rect, g, i + c,
                                        {.hovered = m_hovered == std::pair(g, i + c),
                                         .hover = m_hoverFade->amount(inputs.groups.at(g).ids.at(i + c))});
                p.restore();
            }
        }
    }
    // Headers last, so that a pinned one covers the tiles scrolling under it.
    auto paintHeader = [&](int g, double y) {
        // Spans the full viewport width, unlike headerRect, and is filled 2 points deeper, so that
        // no tile shows beside or just below the title.
        const QRectF rect(0, y, viewport()->width(), 32);
        p.fillRect(rect.adjusted(0, 0, 0, 2), PaletteResolver::resolve(ColorToken::bg, dark));
        const bool current = inputs.currentGroupIndex == g;
        p.setFont(current ? appFont(13, QFont::DemiBold) : appFont(10, QFont::Medium));
        // The current group's accent lightened where the page is dark, so that its title reads.
        p.setPen(current ? PaletteResolver::accentTextOver(PaletteResolver::resolve(ColorToken::bg, dark), dark)
                         : PaletteResolver::resolve(ColorToken::textMuted, dark));
        p.drawText(rect.adjusted(tile_grid::kSide, 0, -tile_grid::kSide, -4), Qt::AlignLeft | Qt::AlignBottom,
                   inputs.groups.at(g).title);
    };
    for (int g = 0; g < inputs.groups.size(); ++g) {
        if (inputs.groups.at(g).title.isEmpty() || g == pinned)
            continue;
        const QRectF header = headerRect(g);
        if (header.bottom() >= top && header.top() <= bottom)
            paintHeader(g, header.top() - top);
    }
    if (pinned) {
        const double next = m_engine->groupTop(*pinned + 1) - top;
        // The next group pushes the pinned header out. With the next top 20 points down, the
        // header is drawn at -14 and its 34-point band ends exactly where that group begins.
        paintHeader(*pinned, std::min(0.0, next - 34));
    }
}

void TileGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void TileGrid::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    // Gives the engine the current viewport size before it hears that the grid appeared.
    relayout();
    // Qt also sends show and hide events when a window is restored or minimised; the flag keeps
    // appeared and disappeared strictly alternating.
    if (!m_shown) {
        m_shown = true;
        m_engine->appeared();
    }
}

void TileGrid::hideEvent(QHideEvent *event)
{
    QAbstractScrollArea::hideEvent(event);
    if (m_shown) {
        m_shown = false;
        m_engine->disappeared();
    }
}

void TileGrid::userScrolls()
{
    m_engine->phaseChanged(true);
}

void TileGrid::hoverMoved(std::optional<QPoint> at)
{
    // Only the tile the pointer left and the one it came to are repainted, while their looks fade.
    const std::optional<std::pair<int, int>> hit = at ? tileAt(*at) : std::nullopt;
    if (hit == m_hovered)
        return;
    m_hovered = hit;
    const auto &groups = m_engine->inputs().groups;
    // The fade works with ids while the hover is held as a place, so the place is translated here;
    // no tile means every look fades out.
    m_hoverFade->setTarget(hit ? std::optional(groups.at(hit->first).ids.at(hit->second)) : std::nullopt);
}

void TileGrid::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    // The tile under the release point is the one reported, with the position relative to its own
    // corner, for any button.
    if (const auto tile = tileAt(at); tile && m_options.onTileClicked) {
        const QRectF rect = tileRect(tile->first, tile->second).translated(0, -offset());
        m_options.onTileClicked(tile->first, tile->second, at - rect.topLeft().toPoint(), event->button());
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TileGrid::contextMenuEvent(QContextMenuEvent *event)
{
    if (const auto tile = tileAt(event->pos()); tile && m_options.onTileContextMenu)
        m_options.onTileContextMenu(tile->first, tile->second, event->globalPos());
}

bool TileGrid::viewportEvent(QEvent *event)
{
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace murvane::Tiles
