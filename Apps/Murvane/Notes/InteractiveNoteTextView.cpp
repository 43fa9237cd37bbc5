// One note's read-only text with tickable boxes.
#include "Murvane/Notes/InteractiveNoteTextView.h"

#include "Murvane/Notes/NoteTextFormat.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace murvane {

namespace interactive_note_text_view {

std::unique_ptr<QTextDocument> noteDocument(const QString &text)
{
    auto document = std::make_unique<QTextDocument>();
    fillNoteDocument(*document, text, noteStyleFont());
    document->setDocumentMargin(0);
    return document;
}

QColor labelColor()
{
    return QGuiApplication::palette().color(QPalette::Text);
}

} // namespace interactive_note_text_view

using namespace interactive_note_text_view;

bool toggleNoteCheckbox(QTextDocument &document, int position, bool marksRenderedStrike)
{
    QTextCursor box(&document);
    box.setPosition(position);
    box.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    if (!NoteCheckboxCell::isCheckbox(box.charFormat()))
        return false;
    const bool checked = !NoteCheckboxCell::isChecked(box.charFormat());
    box.beginEditBlock();
    QTextCharFormat tick = box.charFormat();
    tick.setProperty(noteCheckboxCheckedProperty, checked);
    box.setCharFormat(tick);
    // The rest of the line after the box.
    const QTextBlock line = document.findBlock(position);
    const int start = position + 1;
    const int end = line.position() + line.length() - 1;
    if (end > start) {
        // The runs are collected first: restyling splits the fragments being walked.
        QList<std::tuple<int, int, QTextCharFormat>> runs;
        for (auto it = line.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int from = std::max(start, fragment.position());
            const int to = std::min(end, fragment.position() + fragment.length());
            if (from < to)
                runs.append({from, to, fragment.charFormat()});
        }
        for (auto [from, to, format] : runs) {
            QTextCursor run(&document);
            run.setPosition(from);
            run.setPosition(to, QTextCursor::KeepAnchor);
            if (checked) {
                if (marksRenderedStrike && !format.fontStrikeOut())
                    format.setProperty(murvaneRenderedStrike, true);
                format.setFontStrikeOut(true);
                QColor dimmed = labelColor();
                dimmed.setAlphaF(0.5f);
                format.setForeground(dimmed);
            } else {
                if (!marksRenderedStrike || format.boolProperty(murvaneRenderedStrike))
                    format.setFontStrikeOut(false);
                format.clearProperty(murvaneRenderedStrike);
                format.setForeground(labelColor());
            }
            run.setCharFormat(format);
        }
    }
    box.endEditBlock();
    return true;
}

InteractiveNoteTextView::InteractiveNoteTextView(const QString &text, QWidget *parent)
    : NoteTextView(noteDocument(text), parent)
    , m_text(text)
{
    setObjectName(QStringLiteral("interactiveNoteText"));
}

void InteractiveNoteTextView::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    fillNoteDocument(*document(), text, noteStyleFont());
    document()->setDocumentMargin(0);
    updateGeometry();
}

int InteractiveNoteTextView::heightForWidth(int width) const
{
    QTextDocument *text = document();
    const qreal previous = text->textWidth();
    text->setTextWidth(std::max(100, width));
    const int height = int(std::ceil(text->documentLayout()->documentSize().height())) + 4;
    text->setTextWidth(previous);
    return std::max(height, 16);
}

void InteractiveNoteTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const QPointF point = event->position() + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
        const int position = document()->documentLayout()->hitTest(point, Qt::ExactHit);
        if (position >= 0 && toggleNoteCheckbox(*document(), position, false)) {
            viewport()->update();
            event->accept();
            return;
        }
    }
    NoteTextView::mouseReleaseEvent(event);
}

} // namespace murvane
