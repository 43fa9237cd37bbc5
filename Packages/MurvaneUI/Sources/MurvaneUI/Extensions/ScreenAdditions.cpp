// Screen lookup and order.
#include "MurvaneUI/Extensions/ScreenAdditions.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace murvane::ScreenAdditions {

// Picks a screen for a rectangle and steps between screens, with the geometry kept in functions on
// plain rectangles and thin wrappers that feed them Qt's screen list. bestScreen() passes the
// available areas to bestFrameIndex(), while screenStep() passes full geometries to
// physicalOrder(). Both get back indices into the list they supplied, so the frames must stay in
// the same order as the screens.
qreal overlapRatio(const QRectF &a, const QRectF &b)
{
    const QRectF meet = a.intersected(b);
    if (meet.isEmpty())
        return 0;
    // Equal rectangles give 1. Two 10 by 10 squares shifted by 5 share 50 over a mean of 100, so
    // 0.5.
    const qreal mean = (a.width() * a.height() + b.width() * b.height()) * 0.5;
    return mean > 0 ? meet.width() * meet.height() / mean : 0;
}

QRect flippedVisibleFrame(const QScreen *screen)
{
    return screen ? screen->availableGeometry() : QRect();
}

QPoint keptInside(const QRect &frame, const QRect &available)
{
    // right() is left + width - 1 in QRect, hence the + 1. In an area 1920 wide from 0, a frame at
    // 1800 of width 300 moves to 1620. The outer max wins for a frame wider than the area, pinning
    // it to the left edge.
    return {std::max(available.left(), std::min(frame.left(), available.right() + 1 - frame.width())),
            std::max(available.top(), std::min(frame.top(), available.bottom() + 1 - frame.height()))};
}

int bestFrameIndex(const QList<QRect> &visibleFrames, const QRectF &rect)
{
    int best = -1;
    qreal bestRatio = 0;
    for (int i = 0; i < visibleFrames.size(); ++i) {
        const QRectF frame(visibleFrames[i]);
        if (frame.contains(rect.center()))
            return i;
        const qreal ratio = overlapRatio(frame, rect);
        // Starting from 0 with a strict comparison keeps the earlier frame on a tie and never
        // picks one without overlap.
        if (ratio > bestRatio) {
            bestRatio = ratio;
            best = i;
        }
    }
    return best;
}

QList<int> physicalOrder(const QList<QRect> &frames)
{
    QList<int> order(frames.size());
    std::iota(order.begin(), order.end(), 0);
    // Bottom edges compare in bottom-left-origin terms: a lower display has a larger bottom here.
    std::stable_sort(order.begin(), order.end(), [&frames](int left, int right) {
        const QRect &a = frames[left];
        const QRect &b = frames[right];
        const int aBottom = a.y() + a.height();
        const int bBottom = b.y() + b.height();
        // The larger of the two distances decides whether a pair counts as stacked or side by
        // side: bottoms 1080 apart at the same x put the lower one first.
        if (std::abs(aBottom - bBottom) > std::abs(a.x() - b.x()))
            return aBottom > bBottom;
        return a.x() < b.x();
    });
    return order;
}

QScreen *bestScreen(const QRectF &rect)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    QList<QRect> frames;
    for (QScreen *screen : screens)
        frames.append(flippedVisibleFrame(screen));
    const int index = bestFrameIndex(frames, rect);
    return index >= 0 ? screens[index] : nullptr;
}

QScreen *screenContaining(const QRectF &rect)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.size() == 1)
        return screens.first();
    return bestScreen(rect);
}

namespace {

QScreen *screenStep(QScreen *screen, bool wrapping, int step)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    QList<QRect> frames;
    for (QScreen *each : screens)
        frames.append(each->geometry());
    const QList<int> order = physicalOrder(frames);
    const qsizetype at = std::find_if(order.begin(), order.end(), [&](int i) { return screens[i] == screen; })
            - order.begin();
    // A null screen, or one not in the list, ends here.
    if (at >= order.size())
        return nullptr;
    const qsizetype target = at + step;
    if (target >= 0 && target < order.size())
        return screens[order[target]];
    if (!wrapping)
        return nullptr;
    // Past the last screen leads to the first and the reverse; a lone screen wraps to itself.
    return screens[order[step > 0 ? 0 : order.size() - 1]];
}

} // namespace

QScreen *nextScreen(QScreen *screen, bool wrapping)
{
    return screenStep(screen, wrapping, 1);
}

QScreen *previousScreen(QScreen *screen, bool wrapping)
{
    return screenStep(screen, wrapping, -1);
}

} // namespace murvane::ScreenAdditions
