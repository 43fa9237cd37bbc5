// The note composer.
#include "Murvane/Notes/MarkdownNoteInput.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/Notes/FormatShortcutTextView.h"
#include "Murvane/Notes/NoteBlockViews.h"
#include "Murvane/Notes/NoteCommands.h"
#include "Murvane/Notes/NoteTextFormat.h"
#include "Murvane/UIKit/Symbols.h"
#include "MurvaneUI/FontStore.h"

#include <QAbstractTextDocumentLayout>
#include <QBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace murvane {

namespace markdown_note_input {

QFont editorFont()
{
    return appFont(13, QFont::Normal);
}

} // namespace markdown_note_input

using namespace markdown_note_input;

MarkdownNoteInput::MarkdownNoteInput(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("markdownNoteInput"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    m_editor = new FormatShortcutTextView(this);
    m_editor->setObjectName(QStringLiteral("noteComposerEditor"));
    m_editor->setAcceptRichText(true);
    m_editor->setFont(editorFont());
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->installEventFilter(this);
    // The editor is as tall as its text, within its least and greatest heights (then the text
    // scrolls): a layout short of room (a short column at a large scale) must not press it to one
    // line under a longer note, nor give an empty one more than its line.
    connect(m_editor->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitEditorHeight(); });
    fitEditorHeight();
    m_editor->onFormatCommand = [this](NoteFormatCommand command) {
        switch (command) {
        case NoteFormatCommand::bold:
            NoteCommands::toggleFontTrait(NoteCommands::FontTrait::bold, m_editor);
            break;
        case NoteFormatCommand::italic:
            NoteCommands::toggleFontTrait(NoteCommands::FontTrait::italic, m_editor);
            break;
        case NoteFormatCommand::strikethrough:
            NoteCommands::toggleStrikethrough(m_editor);
            break;
        }
        syncMarkdown();
        updateState();
    };
    stack->addWidget(m_editor);
    m_placeholder = new QLabel(NoteRenderer::noteText(QStringLiteral("recording.detail.notes.placeholder")), m_editor->viewport());
    m_placeholder->setObjectName(QStringLiteral("noteComposerPlaceholder"));
    m_placeholder->setTextFormat(Qt::PlainText);
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_placeholder->move(4, 2);
    QPalette palette = m_placeholder->palette();
    palette.setColor(QPalette::WindowText, paletteColor(ColorToken::textTertiary));
    m_placeholder->setPalette(palette);

    auto *toolbar = new QHBoxLayout;
    toolbar->setSpacing(2);
    auto addButton = [&](const QString &name, const QString &title, std::function<void()> action) {
        auto *button = new QPushButton(title, this);
        button->setObjectName(name);
        button->setFlat(true);
        button->setFixedSize(28, 28);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, [this, action = std::move(action)] {
            action();
            syncMarkdown();
            updateState();
        });
        toolbar->addWidget(button);
        m_formatButtons.append(button);
        return button;
    };
    QPushButton *bold = addButton(QStringLiteral("noteComposerBold"), QStringLiteral("B"),
                                  [this] { NoteCommands::toggleFontTrait(NoteCommands::FontTrait::bold, m_editor); });
    QFont boldFont = appFont(12, QFont::Bold);
    bold->setFont(boldFont);
    QPushButton *italic = addButton(QStringLiteral("noteComposerItalic"), QStringLiteral("I"),
                                    [this] { NoteCommands::toggleFontTrait(NoteCommands::FontTrait::italic, m_editor); });
    QFont italicFont = appFont(12, QFont::Normal);
    italicFont.setItalic(true);
    italic->setFont(italicFont);
    QPushButton *strike = addButton(QStringLiteral("noteComposerStrike"), QStringLiteral("S"), [this] { NoteCommands::toggleStrikethrough(m_editor); });
    QFont strikeFont = appFont(12, QFont::Medium);
    strikeFont.setStrikeOut(true);
    strike->setFont(strikeFont);
    toolbar->addSpacing(8);
    addButton(QStringLiteral("noteComposerBullets"), QStringLiteral("•"), [this] { insertListPrefix(QStringLiteral("- "), false); });
    addButton(QStringLiteral("noteComposerNumbers"), QStringLiteral("1."), [this] { insertListPrefix(QStringLiteral("1. "), true); });
    addButton(QStringLiteral("noteComposerChecklist"), QStringLiteral("☐"),
              [this] { NoteCommands::insertChecklist(m_editor); });
    toolbar->addStretch(1);
    m_send = new QPushButton(this);
    m_send->setObjectName(QStringLiteral("noteComposerSend"));
    m_send->setFont(appFont(12, QFont::Medium));
    connect(m_send, &QPushButton::clicked, this, [this] { send(); });
    auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    connect(shortcut, &QShortcut::activated, this, [this] { send(); });
    toolbar->addWidget(m_send);
    stack->addLayout(toolbar);

    connect(m_editor, &QTextEdit::textChanged, this, [this] {
        if (m_loading)
            return;
        syncMarkdown();
        updateState();
    });
    connect(m_editor, &QTextEdit::cursorPositionChanged, this, [this] { updateState(); });
    updateState();
}

void MarkdownNoteInput::fitEditorHeight()
{
    const int content = int(std::ceil(m_editor->document()->size().height())) + 2 * m_editor->frameWidth();
    m_editor->setFixedHeight(std::clamp(content, int(leastEditorHeight), int(greatestEditorHeight)));
}

void MarkdownNoteInput::insertListPrefix(const QString &prefix, bool numbered)
{
    // At the caret the prefix goes in where it stands, on a line of its own; a selection is
    // numbered or marked line by line, also where a line has a marker already.
    QTextCursor cursor = m_editor->textCursor();
    if (cursor.hasSelection()) {
        NoteCommands::insertListMarkers(prefix, numbered, m_editor);
        return;
    }
    const int at = cursor.position();
    const bool lineStart = at == 0 || m_editor->document()->characterAt(at - 1) == QChar::ParagraphSeparator;
    cursor.insertText(lineStart ? prefix : u'\n' + prefix);
}

void MarkdownNoteInput::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_loading = true;
    if (text.isEmpty())
        m_editor->clear();
    else
        fillNoteDocument(*m_editor->document(), text, editorFont());
    m_editor->moveCursor(QTextCursor::End);
    m_loading = false;
    updateState();
}

void MarkdownNoteInput::setSending(bool sending)
{
    m_sending = sending;
    updateState();
}

void MarkdownNoteInput::setEditing(bool editing)
{
    m_editing = editing;
    updateState();
}

bool MarkdownNoteInput::canSend() const
{
    QString plain = m_editor->document()->toPlainText();
    plain.remove(QChar::ObjectReplacementCharacter);
    return !m_editor->document()->isEmpty() && !plain.trimmed().isEmpty() && !m_sending;
}

void MarkdownNoteInput::syncMarkdown()
{
    const QString markdown = noteMarkdown(*m_editor->document());
    if (markdown == m_text)
        return;
    m_text = markdown;
    if (onTextChange)
        onTextChange(m_text);
}

void MarkdownNoteInput::send()
{
    if (!canSend())
        return;
    syncMarkdown();
    if (onSend)
        onSend();
}

void MarkdownNoteInput::updateState()
{
    m_placeholder->setVisible(m_editor->document()->isEmpty());
    m_send->setText(NoteRenderer::noteText(m_editing ? QStringLiteral("recording.detail.notes.save") : QStringLiteral("recording.detail.notes.add")));
    m_send->setEnabled(canSend());
    const QTextCharFormat format = m_editor->currentCharFormat();
    m_boldActive = format.fontWeight() >= QFont::DemiBold;
    const bool active[] = {m_boldActive, format.fontItalic(), format.fontStrikeOut()};
    for (int i = 0; i < 3 && i < m_formatButtons.size(); ++i) {
        QPalette palette = m_formatButtons[i]->palette();
        palette.setColor(QPalette::ButtonText, active[i] ? paletteColor(ColorToken::accent) : paletteColor(ColorToken::textMuted));
        m_formatButtons[i]->setPalette(palette);
        m_formatButtons[i]->setProperty("active", active[i]);
    }
}

bool MarkdownNoteInput::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ControlModifier)) {
            if (key->modifiers() & Qt::ShiftModifier) {
                if (!continueNoteList(*m_editor))
                    m_editor->textCursor().insertText(QStringLiteral("\n"));
            } else {
                send();
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace murvane
