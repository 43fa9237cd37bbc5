// Line metrics from Qt's text layout.
#include "MurvaneUI/Extensions/LineMetrics.h"

#include "MurvaneUI/Controls/ImageTextAttachment.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace murvane {

namespace {

// One laid-out line of the font: its height (ascent + descent + leading) and its ascent.
QTextLine layOutLine(QTextLayout &layout)
{
    // createLine works only between beginLayout and endLayout. The returned line refers back into
    // the layout, so the caller must keep the layout alive while it reads the metrics.
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    return line;
}

} // namespace

const LineMetricsCalculator &LineMetricsCalculator::standard()
{
    // Built on the first call and shared from then on. Nothing is cached per font: each call of
    // either function lays out a new line.
    static const LineMetricsCalculator calculator{
            .lineHeight =
                    [](const QFont &font) {
                        QTextLayout layout(QStringLiteral(" "), font);
                        const QTextLine line = layOutLine(layout);
                        return line.isValid() ? line.height() : qreal(0);
                    },
            .baselineOffset =
                    [](const QFont &font) {
                        QTextLayout layout(QStringLiteral(" "), font);
                        const QTextLine line = layOutLine(layout);
                        return line.isValid() ? line.ascent() : qreal(0);
                    },
    };
    return calculator;
}

} // namespace murvane

namespace murvane::LayoutManagerAdditions {

QList<RichTextAdditions::TextRange> ranges(const QTextDocument *document, const ImageTextAttachment *attachment)
{
    QList<RichTextAdditions::TextRange> found;
    // Both refresh functions below lean on this: a null document or attachment gives no ranges, so
    // their loops do not run.
    if (!document || !attachment)
        return found;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Attachments match by identity, not by equal content. A fragment is a run of one
            // character format, so two adjacent copies sharing a format at positions 4 and 5 come
            // back as one range {4, 2}.
            if (ImageTextAttachment::fromFormat(fragment.charFormat()) == attachment)
                found.append({fragment.position(), fragment.length()});
        }
    }
    return found;
}

void invalidateDisplay(QTextDocument *document, const ImageTextAttachment *attachment)
{
    const auto places = ranges(document, attachment);
    auto *layout = document ? document->documentLayout() : nullptr;
    for (auto it = places.crbegin(); it != places.crend() && layout; ++it) {
        QTextCursor cursor(document);
        cursor.setPosition(it->location);
        const QTextBlock block = cursor.block();
        // Asks for a repaint of the whole block without laying it out again, which suits an
        // attachment whose size is unchanged. Two ranges in one block request the same rectangle
        // twice.
        Q_EMIT layout->update(layout->blockBoundingRect(block));
    }
}

void invalidateLayoutAndDisplay(QTextDocument *document, const ImageTextAttachment *attachment)
{
    // The document is used unchecked in the loop because a null one yields an empty list here.
    const auto places = ranges(document, attachment);
    for (auto it = places.crbegin(); it != places.crend(); ++it)
        document->markContentsDirty(it->location, it->length); // lays the range out again and repaints it
}

} // namespace murvane::LayoutManagerAdditions
