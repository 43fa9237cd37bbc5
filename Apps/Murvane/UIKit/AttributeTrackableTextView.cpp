// Attribute-tracking text view.
#include "Murvane/UIKit/AttributeTrackableTextView.h"

#include "MurvanePlatform/Workspace/Workspace.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace murvane {

namespace {

// The document position of the character whose glyph is under the point; -1 when the point is
// outside the used rectangle of every line.
int characterAt(QTextDocument *doc, const QPointF &point)
{
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QRectF blockRect = layout->blockBoundingRect(block);
        if (point.y() < blockRect.top() || point.y() >= blockRect.bottom())
            continue;
        const QTextLayout *text = block.layout();
        const QPointF inBlock = point - blockRect.topLeft();
        for (int index = 0; index < text->lineCount(); ++index) {
            const QTextLine line = text->lineAt(index);
            const QRectF used(line.x(), line.y(), line.naturalTextWidth(), line.height());
            if (line.textLength() == 0 || !used.contains(inBlock))
                continue;
            const int cursor = line.xToCursor(inBlock.x(), QTextLine::CursorOnCharacter);
            const int last = line.textStart() + line.textLength() - 1;
            return block.position() + std::clamp(cursor, line.textStart(), last);
        }
        return -1;
    }
    return -1;
}

} // namespace

AttributeTrackableTextView::AttributeTrackableTextView(QWidget *parent)
    : QTextBrowser(parent)
{
    setReadOnly(true);
    setOpenLinks(false);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    // The view is as tall as its text and wraps at its width: no scrolling, no margin around the
    // text, so that points in the view are points in the laid-out text.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    document()->setDocumentMargin(0);
    // A link in the text opens in the browser (or the mail program) when clicked.
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl &url) {
        static_cast<void>(Workspace::shared().openOutsideLink(url, OutsideLinkKind::webPageOrMail));
    });
}

void AttributeTrackableTextView::setLastClick(const std::optional<StringAttributeInfo> &info)
{
    const bool bothNone = !m_lastClick && !info;
    m_lastClick = info;
    if (!bothNone && didUpdateLastClick)
        didUpdateLastClick(info);
}

void AttributeTrackableTextView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressPoint = event->position();
    QTextBrowser::mousePressEvent(event);
}

void AttributeTrackableTextView::mouseReleaseEvent(QMouseEvent *event)
{
    QTextBrowser::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && m_pressPoint)
        trackClick(*std::exchange(m_pressPoint, std::nullopt));
}

void AttributeTrackableTextView::trackClick(const QPointF &point)
{
    if (!m_trackedAttribute)
        return;
    QTextDocument *doc = document();
    const QPointF docPoint = point + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // The character under the point, and only where the point lies on the used part of its line:
    // right of a line's end, below the last line or in empty space nothing is hit.
    const int position = characterAt(doc, docPoint);
    if (position < 0) {
        setLastClick(std::nullopt);
        return;
    }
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

QSize AttributeTrackableTextView::sizeHint() const
{
    return intrinsicContentSize();
}

void AttributeTrackableTextView::setAttributedText(const QTextDocument &text)
{
    document()->setTextWidth(viewport()->width());
    const QSizeF before = document()->size();
    QTextDocument *shown = text.clone(this);
    shown->setDocumentMargin(0);
    setDocument(shown);
    document()->setTextWidth(viewport()->width());
    if (document()->size() != before) {
        viewport()->update();
        updateGeometry();
    }
}

} // namespace murvane
