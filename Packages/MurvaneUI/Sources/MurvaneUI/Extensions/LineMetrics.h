// The default line height and baseline offset of a font, as the text system lays out one line:
// lets controls size single-line text exactly.
#pragma once

#include <QFont>

#include "MurvaneUI/Extensions/RichTextAdditions.h"

#include <QList>

#include <functional>

class QTextDocument;

namespace murvane {

struct LineMetricsCalculator
{
    std::function<qreal(const QFont &)> lineHeight;
    std::function<qreal(const QFont &)> baselineOffset;

    // The shared calculator over Qt's text layout (one line laid out in the font).
    static const LineMetricsCalculator &standard();
};

class ImageTextAttachment;

// Finding an attachment in laid-out text and refreshing its places when its image arrives.
namespace LayoutManagerAdditions {
// Every place of the attachment in the document, in ascending order.
QList<RichTextAdditions::TextRange> ranges(const QTextDocument *document, const ImageTextAttachment *attachment);
// Repaints the attachment's places, last first.
void invalidateDisplay(QTextDocument *document, const ImageTextAttachment *attachment);
// Lays out and repaints the attachment's places, last first.
void invalidateLayoutAndDisplay(QTextDocument *document, const ImageTextAttachment *attachment);
} // namespace LayoutManagerAdditions

} // namespace murvane
