// Line metrics from Qt's text layout.
#include "MurvaneUI/Extensions/LineMetrics.h"

#include <QTextLayout>

namespace murvane {

namespace {

// One laid-out line of the font: its height (ascent + descent + leading) and its ascent.
QTextLine layOutLine(QTextLayout &layout)
{
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    return line;
}

} // namespace

const LineMetricsCalculator &LineMetricsCalculator::standard()
{
    static const LineMetricsCalculator calculator{
        .lineHeight = [](const QFont &font) {
            QTextLayout layout(QStringLiteral(" "), font);
            const QTextLine line = layOutLine(layout);
            return line.isValid() ? line.height() : qreal(0);
        },
        .baselineOffset = [](const QFont &font) {
            QTextLayout layout(QStringLiteral(" "), font);
            const QTextLine line = layOutLine(layout);
            return line.isValid() ? line.ascent() : qreal(0);
        },
    };
    return calculator;
}

} // namespace murvane
