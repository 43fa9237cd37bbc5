// Image attachments in laid-out text: where they sit and refreshing those places.
#pragma once

#include <QFont>

#include "MurvaneUI/Extensions/RichTextAdditions.h"

#include <QList>

#include <functional>

class QTextDocument;

namespace murvane {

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
