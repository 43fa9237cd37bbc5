// Screen lookup.
#include "Murvane/AppServices/ScreenLookup.h"

#include "MurvaneUI/Extensions/ScreenAdditions.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace murvane::ScreenLookup {

namespace {

QScreen *screenLookupContaining(const QPoint &point)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    QList<QRect> frames;
    frames.reserve(screens.size());
    for (const QScreen *screen : screens)
        frames.append(screen->geometry());
    const int index = frameIndexContaining(frames, point);
    return index < 0 ? nullptr : screens.at(index);
}

} // namespace

int frameIndexContaining(const QList<QRect> &frames, const QPoint &point)
{
    for (int i = 0; i < frames.size(); ++i) {
        if (frames.at(i).contains(point))
            return i;
    }
    return -1;
}

QScreen *withMouse()
{
    return screenLookupContaining(QCursor::pos());
}

QScreen *currentScreen(const QWidget *window)
{
    if (!window)
        return nullptr;
    return screenLookupContaining(window->frameGeometry().topLeft());
}

QScreen *screenFor(const QRectF &rect)
{
    return ScreenAdditions::screenContaining(rect);
}

QRect flippedVisibleFrame(const QScreen *screen)
{
    return ScreenAdditions::flippedVisibleFrame(screen);
}

QPoint keptInside(const QRect &frame, const QRect &available)
{
    return ScreenAdditions::keptInside(frame, available);
}

} // namespace murvane::ScreenLookup
