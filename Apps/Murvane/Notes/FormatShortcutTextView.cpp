// The editable text view of the note editors.
#include "Murvane/Notes/FormatShortcutTextView.h"

#include "Murvane/Notes/NoteRichText.h"
#include "Murvane/Notes/NoteTextFormat.h"
#include "MurvanePlatform/Keyboard/KeyboardLayoutService.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>

namespace murvane {

namespace format_shortcut_text_view {

// The Mac key codes of the X, B and I keys (their places on a US keyboard).
constexpr quint16 kKeyCodeX = 7;
constexpr quint16 kKeyCodeB = 11;
constexpr quint16 kKeyCodeI = 34;

// Pasted HTML is read into a document that never fetches what it names (images, style sheets).
class InertDocument final : public QTextDocument
{
protected:
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

// Only text, bold, italic, strike and openable links of pasted rich text; no images, no objects.
void insertSanitised(QTextCursor &cursor, const QString &html)
{
    InertDocument pasted;
    pasted.setHtml(html);
    const QTextCharFormat typing = cursor.charFormat();
    bool firstBlock = true;
    for (QTextBlock block = pasted.begin(); block.isValid(); block = block.next()) {
        if (!firstBlock)
            cursor.insertBlock(cursor.blockFormat(), typing);
        firstBlock = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment piece = it.fragment();
            const QTextCharFormat source = piece.charFormat();
            QString text = piece.text();
            text.remove(QChar::ObjectReplacementCharacter);
            if (text.isEmpty())
                continue;
            QTextCharFormat format = typing;
            format.clearProperty(QTextFormat::ObjectType);
            format.setFontWeight(source.fontWeight() >= QFont::DemiBold ? QFont::Bold : QFont::Normal);
            format.setFontItalic(source.fontItalic());
            format.setFontStrikeOut(source.fontStrikeOut());
            format.setAnchor(false);
            format.setAnchorHref(QString());
            format.clearProperty(noteLinkProperty);
            format.setFontUnderline(false);
            const QUrl link(source.anchorHref(), QUrl::StrictMode);
            if (source.isAnchor() && NoteRenderer::isOpenableLink(link)) {
                format.setAnchor(true);
                format.setAnchorHref(link.toString(QUrl::FullyEncoded));
                format.setProperty(noteLinkProperty, link.toString(QUrl::FullyEncoded));
                format.setForeground(QColor::fromRgbF(0.078f, 0.557f, 1.0f));
                format.setFontUnderline(true);
            }
            cursor.insertText(text, format);
        }
    }
}

} // namespace format_shortcut_text_view

using namespace format_shortcut_text_view;

FormatShortcutTextView::FormatShortcutTextView(QWidget *parent)
    : QTextEdit(parent)
{
    NoteCheckboxCell::install(*document());
    connect(this, &QTextEdit::textChanged, this, [this] { NoteCheckboxCell::install(*document()); });
}

std::optional<NoteFormatCommand> FormatShortcutTextView::formatCommand(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers held = event.modifiers() & ~Qt::KeypadModifier;
    QChar character;
    if (event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z)
        character = QChar(u'a' + (event.key() - Qt::Key_A));
    std::optional<quint16> place;
    if (event.nativeScanCode() > 8)
        place = virtualKeyCode(int(event.nativeScanCode()) - 8);
    if (held == (Qt::ControlModifier | Qt::ShiftModifier)) {
        if (character == u'x' || place == kKeyCodeX)
            return NoteFormatCommand::strikethrough;
        return std::nullopt;
    }
    if (held == Qt::ControlModifier) {
        if (character == u'b' || place == kKeyCodeB)
            return NoteFormatCommand::bold;
        if (character == u'i' || place == kKeyCodeI)
            return NoteFormatCommand::italic;
    }
    return std::nullopt;
}

bool FormatShortcutTextView::event(QEvent *event)
{
    // Ctrl+Shift+X and the others must reach us before a window shortcut or the editor's own
    // Cut takes them.
    if (event->type() == QEvent::ShortcutOverride && onFormatCommand && hasFocus()
        && formatCommand(*static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    return QTextEdit::event(event);
}

void FormatShortcutTextView::keyPressEvent(QKeyEvent *event)
{
    if (onFormatCommand && hasFocus()) {
        if (const std::optional<NoteFormatCommand> command = formatCommand(*event)) {
            onFormatCommand(*command);
            event->accept();
            return;
        }
    }
    QTextEdit::keyPressEvent(event);
}

void FormatShortcutTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const QPointF point = event->position() + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
        const int position = document()->documentLayout()->hitTest(point, Qt::ExactHit);
        if (position >= 0) {
            QTextCursor at(document());
            at.setPosition(position);
            at.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
            const QTextCharFormat format = at.charFormat();
            if (NoteCheckboxCell::isCheckbox(format) && onCheckboxClicked) {
                onCheckboxClicked(position);
                event->accept();
                return;
            }
            const QString link = format.hasProperty(noteLinkProperty) ? format.stringProperty(noteLinkProperty) : format.anchorHref();
            if (!link.isEmpty() && !textCursor().hasSelection()) {
                if (onLinkClicked)
                    onLinkClicked(link);
                else
                    NoteRenderer::openNoteLink(link);
            }
        }
    }
    QTextEdit::mouseReleaseEvent(event);
}

bool FormatShortcutTextView::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasText() || source->hasHtml();
}

void FormatShortcutTextView::insertFromMimeData(const QMimeData *source)
{
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    if (source->hasHtml())
        insertSanitised(cursor, source->html());
    else if (source->hasText())
        cursor.insertText(source->text(), cursor.charFormat());
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

QVariant FormatShortcutTextView::loadResource(int, const QUrl &)
{
    // A note holds no image or style sheet; nothing is fetched for it.
    return {};
}

} // namespace murvane
