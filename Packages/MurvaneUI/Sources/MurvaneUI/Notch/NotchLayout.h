// Sizes, radii, offsets and frames of the island's presentations on one screen.
#pragma once

#include "MurvaneUI/Notch/NotchPresentation.h"
#include "MurvaneUI/Notch/NotchScreenMetrics.h"

#include <QRectF>
#include <QSizeF>

namespace murvane::NotchLayout {

QSizeF size(Presentation presentation, const NotchScreenMetrics &metrics, bool showsHours);
// The expanded island's body below its live row: 500 points, less where the screen is too low.
double expandedBodyHeight(const NotchScreenMetrics &metrics);
// As size(), with minimized measured as collapsed (the island's hit rectangle).
QSizeF footprint(Presentation presentation, const NotchScreenMetrics &metrics, bool showsHours);
double cornerRadius(Presentation presentation, const NotchScreenMetrics &metrics);
double centerOffset(Presentation presentation, const NotchScreenMetrics &metrics, bool showsHours);
QSizeF panelSize(const NotchScreenMetrics &metrics);
// Bottom-up screen coordinates.
QRectF panelFrame(const NotchScreenMetrics &metrics);
QRectF islandFrame(double width, double height, double offset, const NotchScreenMetrics &metrics);
// Width of a text in the island's monospaced timer font, rounded up to a whole point.
double timerWidth(const QString &text, double fontSize);
// The four cached timer widths: "00:00" or "0:00:00" at 14 or 11 points.
double cachedTimerWidth(bool showsHours, bool small);

} // namespace murvane::NotchLayout
