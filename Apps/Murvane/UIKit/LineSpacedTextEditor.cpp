// Line-spaced text editor.
#include "Murvane/UIKit/LineSpacedTextEditor.h"

#include "Murvane/UIKit/Symbols.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

namespace murvane {

LineSpacedTextEditor::LineSpacedTextEditor(Binding text, double lineSpacing, QWidget *parent)
    : QTextEdit(parent)
    , m_text(std::move(text))
    , m_lineSpacing(lineSpacing)
{
    // Pasted text loses its formatting, in keeping with a binding that carries plain text only.
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    QFont font = this->font();
    font.setPointSizeF(10);
    font.setWeight(QFont::Normal);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, paletteColor(ColorToken::text));
    setPalette(palette);
    // Filled before the signal is connected, so the first text is not written back through the
    // binding.
    rebuild(m_text.get ? m_text.get() : QString());
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (m_text.set)
            m_text.set(toPlainText());
    });
}

void LineSpacedTextEditor::rebuild(const QString &text)
{
    // Replacing the text resets the cursor, so the selection is remembered as plain positions.
    const QTextCursor old = textCursor();
    const int anchor = old.anchor();
    const int position = old.position();
    {
        // Keeps the replacement from reaching the binding as if the user had typed it.
        const QSignalBlocker blocker(this);
        setPlainText(text);
        QTextCursor all(document());
        all.select(QTextCursor::Document);
        QTextBlockFormat format;
        format.setLineHeight(m_lineSpacing, QTextBlockFormat::LineDistanceHeight);
        all.mergeBlockFormat(format);
    }
    // The remembered selection, kept within the new text.
    const int length = document()->characterCount() - 1;
    QTextCursor restored(document());
    // Setting the anchor first and then moving with it kept preserves the direction of the
    // selection.
    restored.setPosition(std::min(anchor, length));
    restored.setPosition(std::min(position, length), QTextCursor::KeepAnchor);
    setTextCursor(restored);
}

void LineSpacedTextEditor::applyFocusRule()
{
    QWidget *window = this->window();
    if (!window || !window->isVisible())
        return;
    bool sheetOpen = false;
    // Only a visible modal dialog that descends from this window counts as an open sheet.
    for (QDialog *dialog : window->findChildren<QDialog *>()) {
        if (dialog->isVisible() && dialog->isModal())
            sheetOpen = true;
    }
    if (!sheetOpen)
        return;
    // Text views of any kind, a text field being edited included (on the desktop this was designed
    // for, its editor is a text view too).
    QWidget *focused = window->focusWidget();
    if (focused
        && (qobject_cast<QPlainTextEdit *>(focused) || qobject_cast<QTextEdit *>(focused)
            || qobject_cast<QLineEdit *>(focused)))
        focused->clearFocus();
}

void LineSpacedTextEditor::updateView(double lineSpacing)
{
    applyFocusRule();
    // The spacing is applied to the editor's own text first; the binding is compared afterwards.
    if (lineSpacing != m_lineSpacing) {
        m_lineSpacing = lineSpacing;
        rebuild(toPlainText());
    }
    const QString bound = m_text.get ? m_text.get() : QString();
    // Typed text has already gone through the setter, so it normally matches and the rebuild,
    // which would discard the undo history, is skipped.
    if (bound != toPlainText())
        rebuild(bound);
}

} // namespace murvane
