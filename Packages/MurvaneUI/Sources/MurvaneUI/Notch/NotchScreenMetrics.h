// Measuring a screen for the island, choosing the island's screen, and a stable name for a screen.
//
// Rectangles are in global screen coordinates with y growing upwards from the bottom of the primary
// screen (as the island's layout is written); NotchScreenMetrics::fromQt converts Qt's top-down ones.
#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class QScreen;

namespace murvane {

struct NotchScreenMetrics
{
    QRectF frame;
    std::optional<QRectF> notch;
    double menuBarHeight = 0;

    // Measures a screen from its raw values. Linux screens report no safe area and no auxiliary
    // areas, so they measure without notch.
    NotchScreenMetrics(QRectF frame, QRectF visibleFrame, double safeAreaTop = 0,
                       std::optional<QRectF> auxiliaryTopLeftArea = std::nullopt,
                       std::optional<QRectF> auxiliaryTopRightArea = std::nullopt);
    // Measures a Qt screen: its geometry and available geometry in bottom-up coordinates.
    explicit NotchScreenMetrics(const QScreen *screen);

    bool hasNotch() const { return notch.has_value(); }
    double centerX() const;
    double bandHeight() const;

    friend bool operator==(const NotchScreenMetrics &, const NotchScreenMetrics &) = default;
};

namespace NotchScreens {
// Height of the virtual desktop's reference (the primary screen's top-down origin) used to flip
// Qt's top-down rectangles into bottom-up ones.
double flipHeight();
// A Qt (top-down) rectangle in bottom-up coordinates, and back.
QRectF fromQt(const QRectF &rect, double flipHeight);
QRectF toQt(const QRectF &rect, double flipHeight);
// The frame of a screen in bottom-up coordinates.
QRectF frame(const QScreen *screen);
} // namespace NotchScreens

// A stable name of a screen, standing for the display's UUID: a name-based (version 5) UUID, in
// upper case without braces, of what the display's EDID tells through Qt: its manufacturer, model
// and serial number; without a serial number the output's name (the connector, "HDMI-1") takes
// its place, so two alike displays stay apart. Nothing when the screen tells none of them.
std::optional<QString> displayUUID(const QScreen *screen);

namespace NotchScreens {
// The connected screen a stored choice names by its display's UUID (the first in the system's
// order), or none. A choice stored when screens were named by their output's name is matched by
// that name, once, and handed to `rewrite` as that screen's UUID, so the saved choice keeps
// naming its screen.
QScreen *chosenScreen(const std::optional<QString> &stored, const std::function<void(const QString &uuid)> &rewrite);
} // namespace NotchScreens

namespace NotchScreenPolicy {

struct Inputs
{
    std::optional<QRectF> current;
    std::optional<QRectF> frontmostWindowScreen;
    std::optional<QRectF> pointerScreen;
    std::optional<QRectF> mainScreen;
    QList<QRectF> available;
    bool isInteracting = false;
    std::optional<QRectF> clickedScreen;
    std::optional<QRectF> chosen;

    friend bool operator==(const Inputs &, const Inputs &) = default;
};

// The frame of the screen the island must move to, or nothing when it stays.
std::optional<QRectF> target(const Inputs &inputs);

} // namespace NotchScreenPolicy

} // namespace murvane
