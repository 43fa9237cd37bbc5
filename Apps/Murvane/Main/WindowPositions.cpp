// Window positions per screen.
#include "Murvane/Main/WindowPositions.h"

#include "Murvane/AppServices/ScreenLookup.h"

#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace murvane::WindowPositions {

namespace {

// Remembers window positions in a cache the caller owns, and computes a default place for a
// window. Storing and looking up both build their key through positionKey, so the number format
// here is part of the key: change it and positions stored under the old text are no longer found.
QString positionNumberText(double value)
{
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e16)
        return QString::number(value, 'f', 1);
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

QString rectText(const QRectF &rect)
{
    return QStringLiteral("(%1, %2, %3, %4)")
            .arg(positionNumberText(rect.x()), positionNumberText(rect.y()), positionNumberText(rect.width()),
                 positionNumberText(rect.height()));
}

QString positionKey(const QString &screenName, const QRectF &frame)
{
    // "DP-1" at (0, 0) sized 1920 by 1080 gives "DP-1(0.0, 0.0, 1920.0, 1080.0)".
    return screenName + rectText(frame);
}

QString positionKey(const QScreen *screen)
{
    return screen ? positionKey(screen->name(), screen->geometry()) : QString();
}

void storeOrigin(const QWidget *window, PositionCache &cache)
{
    if (!window)
        return;
    const QScreen *screen = ScreenLookup::currentScreen(window);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    cache.insert(positionKey(screen), QPointF(window->frameGeometry().topLeft()));
}

std::optional<QPointF> storedOrigin(const QScreen *screen, const PositionCache &cache)
{
    const auto found = cache.constFind(positionKey(screen));
    // A null screen yields an empty key above, and this test makes it count as not found whatever
    // the cache holds.
    if (!screen || found == cache.constEnd())
        return std::nullopt;
    return *found;
}

QPointF defaultOrigin(const QSizeF &windowSize, const QRectF &container, std::optional<double> nominalHeight)
{
    const double h = nominalHeight.value_or(windowSize.height());
    const double x = std::floor(container.left() + (container.width() - windowSize.width()) * 0.5);
    // With h = 300 the limit is 540: a container 1080 high takes 0.73, one 500 high takes 0.54.
    const double f = container.height() < 1.8 * h ? 0.54 : 0.73;
    // Measured from the top: the free space above the top edge is the share (1 - f) of it.
    const double y = container.top() + (container.height() - h) - std::round(f * (container.height() - h));
    // A 400 by 300 window in a 1920 by 1080 container at (0, 0) lands at x = 760, y = 780 - 569 =
    // 211.
    return {x, y};
}

} // namespace murvane::WindowPositions
