// The island's layout numbers.
#include "MurvaneUI/Notch/NotchLayout.h"

#include "MurvaneUI/Notch/NotchTheme.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace murvane {

// Derives the island's measures from the screen metrics and the presentation. size() is the base
// that footprint() and panelSize() build on, and centerOffset() repeats the widths of its
// collapsed case, so the two must change together. The frames hang from the screen's top edge,
// which in these bottom-up coordinates is top() + height().
double NotchLayout::timerWidth(const QString &text, double fontSize)
{
    const QFont font = NotchTheme::Typeface::mono(fontSize, QFont::DemiBold, 0.2);
    return std::ceil(QFontMetricsF(font).horizontalAdvance(text));
}

double NotchLayout::cachedTimerWidth(bool showsHours, bool small)
{
    // Measured once, on the first call, and kept for the life of the process, so the application
    // object and the fonts must be there by then.
    static const double widths[2][2] = {
        {timerWidth(QStringLiteral("00:00"), 14), timerWidth(QStringLiteral("00:00"), 11)},
        {timerWidth(QStringLiteral("0:00:00"), 14), timerWidth(QStringLiteral("0:00:00"), 11)},
    };
    return widths[showsHours ? 1 : 0][small ? 1 : 0];
}

QSizeF NotchLayout::size(Presentation presentation, const NotchScreenMetrics &metrics, bool showsHours)
{
    const double band = metrics.bandHeight();
    const bool notch = metrics.hasNotch();
    switch (presentation) {
    case Presentation::hidden:
        // Without a notch the height of 0 makes the outline count as empty, so nothing is drawn.
        return notch ? metrics.notch->size() : QSizeF(24, 0);
    case Presentation::collapsed:
        // The notch keeps 44 on one side and the timer with 52.5 on the other; centerOffset()
        // makes up for the difference.
        if (notch)
            return {metrics.notch->width() + 44 + (cachedTimerWidth(showsHours, false) + 46.5 + 6), band};
        return {showsHours ? 172.0 : 150.0, band};
    case Presentation::minimized:
        if (notch)
            return size(Presentation::collapsed, metrics, showsHours);
        return {cachedTimerWidth(showsHours, true) + 18 + 6 + 16, 16};
    case Presentation::hover:
        return {620, band + 52};
    case Presentation::expanded:
        return {620, band + 52 + expandedBodyHeight(metrics)};
    case Presentation::banner:
        return {600, band + 64};
    case Presentation::stopped:
        return {600, band + 56};
    }
    return {};
}

double NotchLayout::expandedBodyHeight(const NotchScreenMetrics &metrics)
{
    // 500 points below the row, less on a screen too low for the panel (its shadow margin of 44
    // included): at a scale of 1.5 a 1280 by 800 screen is 533 points high, and the composer at
    // the body's foot was below the screen's edge.
    const double room = metrics.frame.height() - metrics.bandHeight() - 52 - 44;
    // A 533-point screen with a band of 32 leaves 405. The floor of 240 holds even where the
    // screen has less room.
    return std::clamp(room, 240.0, 500.0);
}

QSizeF NotchLayout::footprint(Presentation presentation, const NotchScreenMetrics &metrics, bool showsHours)
{
    return size(presentation == Presentation::minimized ? Presentation::collapsed : presentation, metrics, showsHours);
}

double NotchLayout::cornerRadius(Presentation presentation, const NotchScreenMetrics &metrics)
{
    switch (presentation) {
    case Presentation::hidden:
        return metrics.hasNotch() ? 10 : 14;
    case Presentation::collapsed:
        return 14;
    case Presentation::minimized:
        return metrics.hasNotch() ? 14 : 9;
    default:
        return 24;
    }
}

double NotchLayout::centerOffset(Presentation presentation, const NotchScreenMetrics &metrics, bool showsHours)
{
    if (presentation != Presentation::collapsed || !metrics.hasNotch())
        return 0;
    // Half the difference of the two sides keeps the notch's gap over the notch: a timer 44 wide
    // shifts the island by 26.25.
    return (cachedTimerWidth(showsHours, false) + 46.5 + 6 - 44) * 0.5;
}

QSizeF NotchLayout::panelSize(const NotchScreenMetrics &metrics)
{
    const QSizeF expanded = size(Presentation::expanded, metrics, false);
    // The margin is 44 on the left, the right and below; there is none above, where the panel
    // meets the screen's edge. The width is 620 + 88 = 708.
    return {expanded.width() + 88, expanded.height() + 44};
}

QRectF NotchLayout::panelFrame(const NotchScreenMetrics &metrics)
{
    const QSizeF panel = panelSize(metrics);
    const QRectF &screen = metrics.frame;
    double x = metrics.centerX() - panel.width() / 2;
    // A panel that fits is pushed back inside the screen: centred at 200 on a screen starting at 0
    // it would begin at -154 and is moved to 0. A wider one stays centred and overhangs.
    if (panel.width() <= screen.width()) {
        x = std::max(x, screen.left());
        x = std::min(x, screen.left() + screen.width() - panel.width());
    }
    const double y = screen.top() + screen.height() - panel.height();
    return {x, y, panel.width(), panel.height()};
}

QRectF NotchLayout::islandFrame(double width, double height, double offset, const NotchScreenMetrics &metrics)
{
    const QRectF &screen = metrics.frame;
    return {metrics.centerX() + offset - width / 2, screen.top() + screen.height() - height, width, height};
}

} // namespace murvane
