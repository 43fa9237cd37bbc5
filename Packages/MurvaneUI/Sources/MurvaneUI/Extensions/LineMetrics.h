// The default line height and baseline offset of a font, as the text system lays out one line:
// lets controls size single-line text exactly.
#pragma once

#include <QFont>

#include <functional>

namespace murvane {

struct LineMetricsCalculator
{
    std::function<qreal(const QFont &)> lineHeight;
    std::function<qreal(const QFont &)> baselineOffset;

    // The shared calculator over Qt's text layout (one line laid out in the font).
    static const LineMetricsCalculator &standard();
};

} // namespace murvane
