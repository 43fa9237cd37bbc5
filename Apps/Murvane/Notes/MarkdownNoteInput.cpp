// The note composer.
#include "Murvane/Notes/MarkdownNoteInput.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/Notes/FormatShortcutTextView.h"
#include "Murvane/Notes/NoteBlockViews.h"
#include "Murvane/Notes/NoteCommands.h"
#include "Murvane/Notes/NoteTextFormat.h"
#include "Murvane/UIKit/SharedStyles.h"
#include "Murvane/UIKit/Symbols.h"
#include "MurvaneUI/FontStore.h"

#include <QAbstractTextDocumentLayout>
#include <QBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTextDocument>

#include <algorithm>
#include <tuple>
#include <cmath>

namespace murvane {

namespace markdown_note_input {

// Around the editor's text, inside its block.
constexpr int blockPadding = 8;

QFont editorFont()
{
    return appFont(13, QFont::Normal);
}

// A button of the composer's toolbar, drawn by the composer's own rules: a format or list button
// (28 x 28, its symbol or letter in the accent colour on a faint accent fill while active, muted
// otherwise) or the send button (white on the accent while a note can go, tertiary on the
// secondary surface otherwise).
class ComposerButton final : public QPushButton
{
public:
    enum class Kind { format, send };

    ComposerButton(Kind kind, const QString &title, QWidget *parent)
        : QPushButton(title, parent)
        , m_kind(kind)
    {
        setFlat(true);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        if (kind == Kind::format)
            setFixedSize(28, 28);
    }

    void setSymbol(const QString &symbol) { m_symbol = symbol; }
    void setActive(bool active)
    {
        if (active == m_active)
            return;
        m_active = active;
        update();
    }

    QSize sizeHint() const override
    {
        if (m_kind == Kind::format)
            return {28, 28};
        const QFontMetrics metrics(font());
        return {16 + metrics.horizontalAdvance(text()) + 16, 6 + metrics.height() + 6};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange)
            updateGeometry();
        QPushButton::changeEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = Qt::transparent;
        QColor ink;
        if (m_kind == Kind::format) {
            fill = m_active ? paletteColor(ColorToken::accent, 0.15) : QColor(Qt::transparent);
            ink = m_active ? paletteColor(ColorToken::accent) : paletteColor(ColorToken::textMuted);
        } else {
            fill = isEnabled() ? paletteColor(ColorToken::accent) : paletteColor(ColorToken::surfaceSecondary);
            ink = isEnabled() ? QColor(Qt::white) : paletteColor(ColorToken::textTertiary);
        }
        fillRoundedRect(painter, QRectF(rect()), 6, fill);
        if (!m_symbol.isEmpty()) {
            const QRectF symbol(QPointF(0, 0), QSizeF(14, 14));
            Symbols::draw(painter, m_symbol, symbol.translated(QRectF(rect()).center() - symbol.center()), ink);
            return;
        }
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }

private:
    Kind m_kind;
    QString m_symbol;
    bool m_active = false;
};

// The editor's block: 8 around the text, on a rounded fill of the secondary surface.
class EditorBlock final : public QWidget
{
public:
    explicit EditorBlock(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("noteComposerBlock"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        fillRoundedRect(painter, QRectF(rect()), 8, paletteColor(ColorToken::surfaceSecondary));
    }
};

} // namespace markdown_note_input

using namespace markdown_note_input;

MarkdownNoteInput::MarkdownNoteInput(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("markdownNoteInput"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    auto *block = new EditorBlock(this);
    auto *blockLayout = new QVBoxLayout(block);
    blockLayout->setContentsMargins(blockPadding, blockPadding, blockPadding, blockPadding);
    m_editor = new FormatShortcutTextView(block);
    m_editor->setObjectName(QStringLiteral("noteComposerEditor"));
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->setAutoFillBackground(false);
    // The text sits 2 below the block's padding; the placeholder 4 in and 2 down from it.
    m_editor->setVerticalInset(2);
    m_editor->document()->setDocumentMargin(0);
    blockLayout->addWidget(m_editor);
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
    stack->addWidget(block);
    m_placeholder = new QLabel(NoteRenderer::noteText(QStringLiteral("recording.detail.notes.placeholder")), m_editor->viewport());
    m_placeholder->setObjectName(QStringLiteral("noteComposerPlaceholder"));
    m_editor->setAccessibleName(m_placeholder->text());
    m_placeholder->setTextFormat(Qt::PlainText);
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_placeholder->setFont(editorFont());
    m_placeholder->move(4, 0);
    m_placeholder->adjustSize();
    QPalette palette = m_placeholder->palette();
    palette.setColor(QPalette::WindowText, paletteColor(ColorToken::textTertiary));
    m_placeholder->setPalette(palette);

    auto *toolbar = new QHBoxLayout;
    toolbar->setSpacing(2);
    auto addButton = [&](const QString &name, const QString &title, std::function<void()> action) {
        auto *button = new ComposerButton(ComposerButton::Kind::format, title, this);
        button->setObjectName(name);
        connect(button, &QPushButton::clicked, this, [this, action = std::move(action)] {
            action();
            syncMarkdown();
            updateState();
        });
        toolbar->addWidget(button);
        return button;
    };
    ComposerButton *bold = addButton(QStringLiteral("noteComposerBold"), QStringLiteral("B"),
                                  [this] { NoteCommands::toggleFontTrait(NoteCommands::FontTrait::bold, m_editor); });
    QFont boldFont = appFont(12, QFont::Bold);
    bold->setFont(boldFont);
    ComposerButton *italic = addButton(QStringLiteral("noteComposerItalic"), QStringLiteral("I"),
                                    [this] { NoteCommands::toggleFontTrait(NoteCommands::FontTrait::italic, m_editor); });
    QFont italicFont = appFont(12, QFont::Normal);
    italicFont.setItalic(true);
    italic->setFont(italicFont);
    ComposerButton *strike = addButton(QStringLiteral("noteComposerStrike"), QStringLiteral("S"), [this] { NoteCommands::toggleStrikethrough(m_editor); });
    QFont strikeFont = appFont(12, QFont::Medium);
    strikeFont.setStrikeOut(true);
    strike->setFont(strikeFont);
    m_formatButtons = {bold, italic, strike};
    // A divider 16 high, 4 clear on either side.
    auto *divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("noteComposerDivider"));
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedHeight(16);
    toolbar->addSpacing(4);
    toolbar->addWidget(divider);
    toolbar->addSpacing(4);
    const QList<std::tuple<const char *, const char *, const char *, std::function<void()>>> lists = {
            {"noteComposerBullets", "list.bullet", "recording.detail.notes.bullets",
             [this] { insertListPrefix(QStringLiteral("- "), false); }},
            {"noteComposerNumbers", "list.number", "recording.detail.notes.numbers",
             [this] { insertListPrefix(QStringLiteral("1. "), true); }},
            {"noteComposerChecklist", "checklist", "recording.detail.notes.checklist",
             [this] { NoteCommands::insertChecklist(m_editor); }},
    };
    for (const auto &[name, symbol, spoken, action] : lists) {
        ComposerButton *button = addButton(QLatin1String(name), QString(), action);
        button->setSymbol(QLatin1String(symbol));
        button->setAccessibleName(NoteRenderer::noteText(QLatin1String(spoken)));
    }
    toolbar->addStretch(1);
    m_send = new ComposerButton(ComposerButton::Kind::send, QString(), this);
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
    // The text's height and the 2 above and below it.
    const int content = int(std::ceil(m_editor->document()->size().height())) + 4;
    const int height = std::clamp(content, int(leastEditorHeight), int(greatestEditorHeight));
    m_editor->setFixedHeight(height);
    // The block around it is as tall at once, so the composer's own height follows in the same turn.
    m_editor->parentWidget()->setFixedHeight(height + 2 * blockPadding);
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
        static_cast<ComposerButton *>(m_formatButtons[i])->setActive(active[i]);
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
