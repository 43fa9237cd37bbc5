// Attribute-tracking text view.
#include "Murvane/UIKit/AttributeTrackableTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <cmath>

namespace murvane {

AttributeTrackableTextView::AttributeTrackableTextView(QWidget *parent)
    : QTextBrowser(parent)
{
    setReadOnly(true);
    setOpenLinks(false);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
}

void AttributeTrackableTextView::setLastClick(const std::optional<StringAttributeInfo> &info)
{
    const bool bothNone = !m_lastClick && !info;
    m_lastClick = info;
    if (!bothNone && didUpdateLastClick)
        didUpdateLastClick(info);
}

void AttributeTrackableTextView::mouseReleaseEvent(QMouseEvent *event)
{
    QTextBrowser::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        trackClick(event->position());
}

void AttributeTrackableTextView::trackClick(const QPointF &point)
{
    if (!m_trackedAttribute)
        return;
    QTextDocument *doc = document();
    const QPointF docPoint = point + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const int position = doc->documentLayout()->hitTest(docPoint, Qt::ExactHit);
    if (position < 0) {
        setLastClick(std::nullopt);
        return;
    }
    // The character under the point (hitTest answers the cursor position before it).
    QTextCursor cursor(doc);
    cursor.setPosition(position);
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    const QVariant value = cursor.charFormat().property(*m_trackedAttribute);
    if (!value.isValid()) {
        setLastClick(std::nullopt);
        return;
    }
    // The effective run: neighbouring characters with the same value.
    int start = position;
    int end = position + 1;
    auto valueAt = [doc, this](int at) {
        QTextCursor probe(doc);
        probe.setPosition(at);
        probe.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        return probe.charFormat().property(*m_trackedAttribute);
    };
    while (start > 0 && valueAt(start - 1) == value)
        --start;
    const int length = doc->characterCount() - 1;
    while (end < length && valueAt(end) == value)
        ++end;
    // The bounding rectangle over every line the run covers.
    QRectF bounds;
    for (QTextBlock block = doc->findBlock(start); block.isValid() && block.position() < end; block = block.next()) {
        const QTextLayout *layout = block.layout();
        const QPointF origin = doc->documentLayout()->blockBoundingRect(block).topLeft();
        for (int index = 0; index < layout->lineCount(); ++index) {
            const QTextLine line = layout->lineAt(index);
            const int lineStart = block.position() + line.textStart();
            const int lineEnd = lineStart + line.textLength();
            const int from = std::max(start, lineStart);
            const int to = std::min(end, lineEnd);
            if (from >= to)
                continue;
            const qreal x1 = line.cursorToX(from - block.position());
            const qreal x2 = line.cursorToX(to - block.position());
            const QRectF piece(origin.x() + std::min(x1, x2), origin.y() + line.y(), std::abs(x2 - x1), line.height());
            bounds = bounds.isNull() ? piece : bounds.united(piece);
        }
    }
    setLastClick(StringAttributeInfo{*m_trackedAttribute, value, start, end - start, start, end - start, bounds});
}

QSize AttributeTrackableTextView::intrinsicContentSize() const
{
    return QSize(0, int(std::ceil(document()->size().height())));
}

void AttributeTrackableTextView::setAttributedText(const QTextDocument &text)
{
    const QSizeF before = document()->size();
    document()->setTextWidth(viewport()->width());
    setDocument(text.clone(this));
    document()->setTextWidth(viewport()->width());
    if (document()->size() != before)
        viewport()->update();
}

} // namespace murvane
