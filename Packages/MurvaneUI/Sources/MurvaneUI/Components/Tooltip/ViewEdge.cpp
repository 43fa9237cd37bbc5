// Edge placement of floating cards over the nine cells an anchor cuts its screen into.
#include "MurvaneUI/Components/Tooltip/ViewEdge.h"

#include "MurvaneLog/Log.h"

#include <QScreen>
#include <QWidget>

namespace murvane::ViewEdgePlacement {

namespace {

// A rectangle from its edges; a piece cut outside the source is empty.
QRectF edgeRect(qreal left, qreal top, qreal right, qreal bottom)
{
    // Inverted edges collapse to a zero-length side at the left or top edge. The pieces therefore
    // never have a negative size, which keeps the min and max arithmetic in unite and the test in
    // isEmptyRegion simple.
    if (right < left)
        right = left;
    if (bottom < top)
        bottom = top;
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Bounding rectangle of pieces, empty pieces included as lines so that an empty side stays empty.
QRectF unite(std::initializer_list<QRectF> parts)
{
    qreal left = 0, top = 0, right = 0, bottom = 0;
    bool first = true;
    for (const QRectF &part : parts) {
        // The first piece seeds the bounds. Starting from the zeros above would stretch the union
        // to the global origin: pieces spanning 100 to 300 and 300 to 400 would give 0 to 400
        // instead of 100 to 400.
        if (first) {
            left = part.left();
            top = part.top();
            right = part.right();
            bottom = part.bottom();
            first = false;
            continue;
        }
        left = std::min(left, part.left());
        top = std::min(top, part.top());
        right = std::max(right, part.right());
        bottom = std::max(bottom, part.bottom());
    }
    return edgeRect(left, top, right, bottom);
}

// One flat side is enough to rule a region out: with the anchor touching the top of the screen,
// the strip above it is full width but has no height.
bool isEmptyRegion(const QRectF &rect)
{
    return rect.width() <= 0 || rect.height() <= 0;
}

// Relies on the declaration order of ViewEdge: center and everything after it lies over the
// anchor, everything before it goes around the anchor. A new enumerator has to be added on the
// right side of center.
bool isCentreFamily(ViewEdge edge)
{
    return int(edge) >= int(ViewEdge::center);
}

} // namespace

// Cuts the visible frame into a 3 by 3 grid along the anchor's edges, joins cells into regions,
// and lists magnet points with regions for the edge. screenRect takes the first region that fits,
// so the order of the add calls is the order of preference.
QList<Placeholder> placeholders(ViewEdge edge, const ScreenGeometry &g)
{
    const QRectF &R = g.anchor;
    const QRectF &S = g.visibleFrame;
    // The anchor's edges are clamped into the visible frame, so the grid lines stay in ascending
    // order. With a frame from 0 to 1920 and an anchor from 1900 to 2000, x1 is 1900 while x2 and
    // x3 are both 1920, and the right column comes out empty.
    const qreal x0 = S.left(), x1 = std::clamp(R.left(), S.left(), S.right()), x2 = std::clamp(R.right(), S.left(), S.right()),
                x3 = S.right();
    const qreal y0 = S.top(), y1 = std::clamp(R.top(), S.top(), S.bottom()), y2 = std::clamp(R.bottom(), S.top(), S.bottom()),
                y3 = S.bottom();
    const QRectF TL = edgeRect(x0, y0, x1, y1), T = edgeRect(x1, y0, x2, y1), TR = edgeRect(x2, y0, x3, y1);
    const QRectF L = edgeRect(x0, y1, x1, y2), A = edgeRect(x1, y1, x2, y2), RT = edgeRect(x2, y1, x3, y2);
    const QRectF BL = edgeRect(x0, y2, x1, y3), B = edgeRect(x1, y2, x2, y3), BR = edgeRect(x2, y2, x3, y3);
    // Example used below: a frame of 1000 by 800 at the origin and an anchor from 400 to 500
    // across and 300 to 340 down give 1000 by 300 above, 1000 by 460 below, a left column 400 wide
    // and a right column 500 wide.
    const QRectF above = unite({TL, T, TR}), below = unite({BL, B, BR});
    const QRectF leftColumn = unite({TL, L, BL}), rightColumn = unite({TR, RT, BR});
    // Full-height regions that include the anchor's own column, for cards that lie over the anchor
    // and line up with one of its sides.
    const QRectF fromLeftEdge = edgeRect(x1, y0, x3, y3), fromRightEdge = edgeRect(x0, y0, x2, y3);
    const bool rtl = g.rightToLeft;
    // From here on, left and right become lead and trail, so the switch needs no case for
    // right-to-left layouts. In the example this region runs from 400 to 1000, or from 0 to 500
    // when mirrored.
    const QRectF aboveFromLead = rtl ? unite({TL, T}) : unite({T, TR});
    const QRectF aboveFromTrail = rtl ? unite({T, TR}) : unite({TL, T});
    const QRectF belowFromLead = rtl ? unite({BL, B}) : unite({B, BR});
    const QRectF belowFromTrail = rtl ? unite({B, BR}) : unite({BL, B});
    const QRectF leadColumn = rtl ? rightColumn : leftColumn;
    const QRectF trailColumn = rtl ? leftColumn : rightColumn;
    // "Down" reaches below the anchor's top, "Up" above its bottom (screen directions).
    const QRectF leadColumnDown = rtl ? unite({RT, BR}) : unite({L, BL});
    const QRectF leadColumnUp = rtl ? unite({TR, RT}) : unite({TL, L});
    const QRectF trailColumnDown = rtl ? unite({L, BL}) : unite({RT, BR});
    const QRectF trailColumnUp = rtl ? unite({TL, L}) : unite({TR, RT});
    const QRectF fromLeadEdge = rtl ? fromRightEdge : fromLeftEdge;
    const QRectF fromTrailEdge = rtl ? fromLeftEdge : fromRightEdge;

    // Magnets are taken from the clamped cell A, not the raw anchor, so they lie within the
    // visible frame even when the anchor sticks out of it.
    const qreal lead = rtl ? A.right() : A.left();
    const qreal trail = rtl ? A.left() : A.right();
    const qreal mid = A.center().x();
    const qreal top = A.top(), bottom = A.bottom(), middle = A.center().y();
    // Last resort for every edge: the whole visible frame, with the card pulled towards the
    // anchor's middle. It may cover the anchor.
    const Placeholder centre{QPointF(mid, middle), S};

    QList<Placeholder> list;
    auto add = [&](qreal x, qreal y, const QRectF &region) { list.append({QPointF(x, y), region}); };
    switch (edge) {
    case ViewEdge::top:
        add(mid, top, above);
        add(mid, bottom, below);
        break;
    case ViewEdge::topLeadingHorizontal:
        // The narrow region that starts at the leading edge comes first, because it pushes the
        // card flush with that edge. The full strip then lets the card slide along, and only after
        // that is the opposite side tried.
        add(lead, top, aboveFromLead);
        add(lead, top, above);
        add(lead, bottom, belowFromLead);
        add(lead, bottom, below);
        break;
    case ViewEdge::topLeadingVertical:
        // The region begins at the anchor's top, so a card centred on that line is pushed down
        // until the two tops align. The full column drops the alignment but stays beside the
        // anchor.
        add(lead, top, leadColumnDown);
        add(lead, top, leadColumn);
        add(trail, top, trailColumnDown);
        add(trail, top, trailColumn);
        break;
    case ViewEdge::leading:
        add(lead, middle, leadColumn);
        add(trail, middle, trailColumn);
        break;
    case ViewEdge::bottomLeadingVertical:
        add(lead, bottom, leadColumnUp);
        add(lead, bottom, leadColumn);
        add(trail, bottom, trailColumnUp);
        add(trail, bottom, trailColumn);
        break;
    case ViewEdge::bottomLeadingHorizontal:
        add(lead, bottom, belowFromLead);
        add(lead, bottom, below);
        add(lead, top, aboveFromLead);
        add(lead, top, above);
        break;
    case ViewEdge::bottom:
        add(mid, bottom, below);
        add(mid, top, above);
        break;
    case ViewEdge::bottomTrailingHorizontal:
        add(trail, bottom, belowFromTrail);
        add(trail, bottom, below);
        add(trail, top, aboveFromTrail);
        add(trail, top, above);
        break;
    case ViewEdge::bottomTrailingVertical:
        add(trail, bottom, trailColumnUp);
        add(trail, bottom, trailColumn);
        add(lead, bottom, leadColumnUp);
        add(lead, bottom, leadColumn);
        break;
    case ViewEdge::trailing:
        add(trail, middle, trailColumn);
        add(lead, middle, leadColumn);
        break;
    case ViewEdge::topTrailingVertical:
        add(trail, top, trailColumnDown);
        add(trail, top, trailColumn);
        add(lead, top, leadColumnDown);
        add(lead, top, leadColumn);
        break;
    case ViewEdge::topTrailingHorizontal:
        add(trail, top, aboveFromTrail);
        add(trail, top, above);
        add(trail, bottom, belowFromTrail);
        add(trail, bottom, below);
        break;
    case ViewEdge::center:
        // Fits only a card no larger than the visible part of the anchor; a larger one falls
        // through to the whole-frame candidate.
        add(mid, middle, A);
        break;
    case ViewEdge::centerLeading:
        add(lead, middle, fromLeadEdge);
        break;
    case ViewEdge::centerTrailing:
        add(trail, middle, fromTrailEdge);
        break;
    case ViewEdge::centerBottom:
        // Inside A the card is pushed up until its bottom meets the anchor's bottom. If it is too
        // large for A, the second entry centres it on that bottom edge instead, as far as the
        // screen allows.
        add(mid, bottom, A);
        add(mid, bottom, S);
        break;
    case ViewEdge::centerBottomLeading:
        add(lead, bottom, fromLeadEdge);
        add(lead, bottom, S);
        break;
    case ViewEdge::centerBottomTrailing:
        add(trail, bottom, fromTrailEdge);
        break;
    case ViewEdge::centerTop:
        add(mid, top, A);
        add(mid, top, S);
        break;
    case ViewEdge::centerTopLeading:
        add(lead, top, fromLeadEdge);
        add(lead, top, S);
        break;
    case ViewEdge::centerTopTrailing:
        add(trail, top, fromTrailEdge);
        break;
    }
    // Added before the filter, so the list comes back empty only when the visible frame itself has
    // no area.
    list.append(centre);
    list.removeIf([](const Placeholder &p) { return isEmptyRegion(p.availableSpace); });
    return list;
}

std::optional<QRectF> screenRect(ViewEdge edge, QSizeF size, const ScreenGeometry &g)
{
    const QList<Placeholder> candidates = placeholders(edge, g);
    if (candidates.isEmpty()) {
        Log::error("Cannot show tooltip because its position on screen cannot be calculated", {.domain = Log::Domain::ui});
        return std::nullopt;
    }
    // Capping lets the closing whole-frame candidate hold a card requested larger than the screen;
    // the returned card is then smaller than the size asked for.
    qreal w = std::min(size.width(), g.visibleFrame.width());
    qreal h = std::min(size.height(), g.visibleFrame.height());
    // A zero dimension means "fill the preferred region". It is resolved once from the first
    // candidate and kept for the later ones, so width 0 with the edge top gives 1000 in the
    // example.
    if (w == 0)
        w = candidates.first().availableSpace.width();
    if (h == 0)
        h = candidates.first().availableSpace.height();
    std::optional<QRectF> chosen;
    for (const Placeholder &candidate : candidates) {
        const QRectF &a = candidate.availableSpace;
        // Centred on the magnet, then pushed into the region. In the example, a 200 by 100 card
        // for topLeadingHorizontal starts at 300 to 500 by 250 to 350 and ends at 400 to 600 by
        // 200 to 300, flush above the anchor.
        QRectF card(candidate.magnetLocation.x() - w / 2, candidate.magnetLocation.y() - h / 2, w, h);
        if (card.left() < a.left())
            card.moveLeft(a.left());
        if (card.right() > a.right())
            card.moveRight(a.right());
        // Vertically the top edge wins, as the upper edge does on screen.
        if (card.bottom() > a.bottom())
            card.moveBottom(a.bottom());
        if (card.top() < a.top())
            card.moveTop(a.top());
        // A moved edge is recomputed from position plus size, so rounding can leave it a hair
        // outside the region it was just aligned to.
        const qreal eps = 1e-9;
        if (card.left() >= a.left() - eps && card.right() <= a.right() + eps && card.top() >= a.top() - eps
            && card.bottom() <= a.bottom() + eps) {
            chosen = card;
            break;
        }
    }
    if (!chosen) {
        Log::error(QString::fromUtf8("Cannot show tooltip because there\u2019s not enough space on the screen"),
                   {.domain = Log::Domain::ui});
        return std::nullopt;
    }
    QRectF card = *chosen;
    if (isCentreFamily(edge)) {
        // The band is taller than the window by half a card at each end, which keeps the card's
        // vertical centre within the window. For a window from 100 to 500 and a card 80 high it
        // runs from 60 to 540.
        const QRectF band(g.visibleFrame.left(), g.windowFrame.top() - h / 2, g.visibleFrame.width(), g.windowFrame.height() + h);
        if (card.width() > band.width()) {
            card.setLeft(band.left());
            card.setWidth(band.width());
        } else if (card.left() < band.left()) {
            card.moveLeft(band.left());
        } else if (card.right() > band.right()) {
            card.moveRight(band.right());
        }
        if (card.height() > band.height()) {
            card.setTop(band.top());
            card.setHeight(band.height());
        } else if (card.top() < band.top()) {
            card.moveTop(band.top());
        } else if (card.bottom() > band.bottom()) {
            card.moveBottom(band.bottom());
        }
    } else if (card.intersects(g.anchor)) {
        // Only logged, and the card is still returned. A card that merely touches the anchor's
        // edge does not count as intersecting.
        Log::error("The tooltip may cover its parent view", {.domain = Log::Domain::ui});
    }
    return card;
}

std::optional<ScreenGeometry> screenGeometry(const QRectF &rect, const QWidget *view)
{
    if (!view || !view->window() || !view->window()->isWindow())
        return std::nullopt;
    const QWidget *window = view->window();
    QScreen *screen = window->screen();
    if (!screen)
        return std::nullopt;
    const QRectF frame(window->frameGeometry());
    // Clipping to the window's frame makes a partly scrolled-out rectangle anchor by the part that
    // lies inside the window.
    const QRectF anchor = QRectF(view->mapToGlobal(rect.topLeft()), rect.size()).intersected(frame);
    // The available geometry leaves out space reserved by panels and docks. The direction comes
    // from the view itself, so a mirrored view in an unmirrored application is placed correctly.
    return ScreenGeometry{anchor, QRectF(screen->availableGeometry()), frame,
                          view->layoutDirection() == Qt::RightToLeft};
}

QList<Placeholder> placeholders(ViewEdge edge, const QRectF &rect, const QWidget *view)
{
    const std::optional<ScreenGeometry> geometry = screenGeometry(rect, view);
    if (!geometry) {
        Log::error("Parent window for positioning view is missed", {.domain = Log::Domain::ui});
        return {};
    }
    return placeholders(edge, *geometry);
}

std::optional<QRectF> screenRectWithSize(ViewEdge edge, QSizeF size, const QRectF &rect, const QWidget *view)
{
    const std::optional<ScreenGeometry> geometry = screenGeometry(rect, view);
    if (!geometry) {
        Log::error("Cannot show tooltip because the parent view is not on the screen", {.domain = Log::Domain::ui});
        return std::nullopt;
    }
    return screenRect(edge, size, *geometry);
}

} // namespace murvane::ViewEdgePlacement
