// Screen measurement, the screen policy and screen names of the island.
#include "MurvaneUI/Notch/NotchScreenMetrics.h"

#include <QGuiApplication>
#include <QScreen>
#include <QUuid>

#include <algorithm>

namespace murvane {

// Measures screens in y-up coordinates and decides which one the island belongs on. The raw-value
// constructor does the arithmetic; the QScreen one flips Qt's rectangles and passes them on to it.
// The policy sees frames alone and recognises a screen by comparing rectangles, so all its inputs
// must come from the same flip.
NotchScreenMetrics::NotchScreenMetrics(QRectF frame, QRectF visibleFrame, double safeAreaTop,
                                       std::optional<QRectF> left, std::optional<QRectF> right)
    : frame(frame)
{
    // Bottom-up coordinates: the top of a rectangle is its largest y (QRectF::bottom()).
    const double top = frame.y() + frame.height();
    // The notch is the gap between the two top areas: with the left one ending at 600, the right
    // one starting at 800, a top of 900 and an inset of 32, it is x 600, y 868, 200 by 32.
    // Touching or overlapping areas leave no notch.
    if (safeAreaTop > 0 && left && right && left->x() + left->width() < right->x()) {
        const double x = left->x() + left->width();
        notch = QRectF(x, top - safeAreaTop, right->x() - x, safeAreaTop);
    }
    // Only space taken at the top counts; a panel at the bottom moves the visible frame's y but
    // not its upper edge.
    const double band = top - (visibleFrame.y() + visibleFrame.height());
    menuBarHeight = band >= 0 ? band : 0;
}

NotchScreenMetrics::NotchScreenMetrics(const QScreen *screen)
    : NotchScreenMetrics(QRectF(), QRectF())
{
    // A null screen keeps the empty frame, no notch and a zero menu bar from the delegated
    // constructor.
    if (!screen)
        return;
    const double flip = NotchScreens::flipHeight();
    *this = NotchScreenMetrics(NotchScreens::fromQt(screen->geometry(), flip),
                               NotchScreens::fromQt(screen->availableGeometry(), flip));
}

double NotchScreenMetrics::centerX() const
{
    return notch ? notch->center().x() : frame.center().x();
}

double NotchScreenMetrics::bandHeight() const
{
    if (notch)
        return std::max(notch->height(), menuBarHeight);
    if (menuBarHeight <= 0)
        return 30;
    // A bar of 28 is kept, one of 50 gives 34 and one of 10 gives 24; the limits do not apply
    // beside a notch.
    return std::clamp(menuBarHeight, 24.0, 34.0);
}

double NotchScreens::flipHeight()
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry().height() : 0;
}

QRectF NotchScreens::fromQt(const QRectF &rect, double flipHeight)
{
    // With a flip height of 1080, a 30-high rectangle at y 0 lands at 1050, and flipping that
    // again gives 0.
    return QRectF(rect.x(), flipHeight - rect.y() - rect.height(), rect.width(), rect.height());
}

QRectF NotchScreens::toQt(const QRectF &rect, double flipHeight)
{
    // The flip is its own inverse.
    return fromQt(rect, flipHeight);
}

QRectF NotchScreens::frame(const QScreen *screen)
{
    return screen ? fromQt(screen->geometry(), flipHeight()) : QRectF();
}

std::optional<QString> displayUUID(const QScreen *screen)
{
    if (!screen)
        return std::nullopt;
    const QString serial = screen->serialNumber();
    const QStringList parts{screen->manufacturer(), screen->model(), serial.isEmpty() ? screen->name() : serial};
    if (std::all_of(parts.begin(), parts.end(), [](const QString &part) { return part.isEmpty(); }))
        return std::nullopt;
    // This namespace must stay the same, as must the order of the parts and their separator: any
    // change gives every display another UUID, and stored choices stop matching. The separator
    // keeps "AB", "C" apart from "A", "BC".
    static const QUuid space(QStringLiteral("{3f0c7c2e-5b1d-4e55-9a43-6d2f8d1c0a71}"));
    return QUuid::createUuidV5(space, parts.join(QChar(0x1f))).toString(QUuid::WithoutBraces).toUpper();
}

QScreen *NotchScreens::chosenScreen(const std::optional<QString> &stored,
                                    const std::function<void(const QString &uuid)> &rewrite)
{
    if (!stored || stored->isEmpty())
        return nullptr;
    const QList<QScreen *> screens = QGuiApplication::screens();
    // All screens are tried by UUID before any is tried by name; a screen without a UUID never
    // equals the stored text.
    for (QScreen *screen : screens) {
        if (displayUUID(screen) == *stored)
            return screen;
    }
    for (QScreen *screen : screens) {
        if (screen->name() != *stored)
            continue;
        const std::optional<QString> uuid = displayUUID(screen);
        if (!uuid)
            return nullptr;
        if (rewrite)
            rewrite(*uuid);
        return screen;
    }
    return nullptr;
}

std::optional<QRectF> NotchScreenPolicy::target(const Inputs &inputs)
{
    const auto isAvailable = [&](const QRectF &rect) { return inputs.available.contains(rect); };
    // A connected chosen screen wins even while the user is interacting. A disconnected one is
    // ignored, and the automatic order below applies.
    if (inputs.chosen && isAvailable(*inputs.chosen)) {
        if (inputs.current && *inputs.current == *inputs.chosen)
            return std::nullopt;
        return inputs.chosen;
    }
    std::optional<QRectF> candidate;
    // First match wins, so a click beats the frontmost window, then the pointer, then the main
    // screen; the first available screen is the last resort. Frames no longer in the available
    // list are passed over.
    for (const auto &entry : {inputs.clickedScreen, inputs.frontmostWindowScreen, inputs.pointerScreen, inputs.mainScreen,
                              inputs.available.isEmpty() ? std::optional<QRectF>() : std::optional<QRectF>(inputs.available.first())}) {
        if (entry && isAvailable(*entry)) {
            candidate = entry;
            break;
        }
    }
    // With no current screen, or one that has gone, the island moves even during interaction; the
    // result is empty only when no screen is available.
    if (!inputs.current || !isAvailable(*inputs.current))
        return candidate;
    if (inputs.isInteracting || !candidate || *candidate == *inputs.current)
        return std::nullopt;
    return candidate;
}

} // namespace murvane
