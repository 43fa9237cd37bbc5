// The prep-notes editor and the read-only prep notes.
#include "Murvane/Notes/PrepNotesEditor.h"

#include "Murvane/Notes/InteractiveNoteTextView.h"
#include "Murvane/Notes/NoteCommands.h"
#include "Murvane/Notes/NoteRichText.h"
#include "Murvane/Notes/NoteTextFormat.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneCore/LinkDetection.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QAbstractTextDocumentLayout>
#include <QBoxLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace murvane {

namespace prep_notes_editor {

// Marks a link that detection made (not one the note or a paste brought).
constexpr int kDetectedLinkProperty = QTextFormat::UserProperty + 373;

QColor linkColor()
{
    return QColor::fromRgbF(0.078f, 0.557f, 1.0f);
}

QString linkOf(const QTextCharFormat &format)
{
    if (format.hasProperty(noteLinkProperty))
        return format.stringProperty(noteLinkProperty);
    return format.isAnchor() ? format.anchorHref() : QString();
}

QTextCharFormat formatAt(QTextDocument &document, int position)
{
    QTextCursor probe(&document);
    probe.setPosition(position);
    probe.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    return probe.charFormat();
}

// Links of a text the desktop may not open are kept as the note's but not drawn as links.
bool drawsAsLink(const QTextCharFormat &format)
{
    return format.isAnchor() && !format.anchorHref().isEmpty();
}

// The longest address looked for on either side of an edit.
constexpr int kAddressReach = 2048;
// The length of text handed to link detection at once, within what it reads.
constexpr qsizetype kDetectionPiece = LinkDetection::maxCharacters - 1000;

// A paragraph's note text, kept with it until the paragraph is edited.
class BlockMarkdown final : public QTextBlockUserData
{
public:
    explicit BlockMarkdown(QString markdown)
        : markdown(std::move(markdown))
    {
    }
    const QString markdown;
};

void forgetMarkdown(QTextDocument &document, int from, int to)
{
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() <= to; block = block.next())
        block.setUserData(nullptr);
}

void scheduleOnce(QObject *context, std::function<void()> work)
{
    Scheduler::shared().schedule(0, std::move(work), context);
}

} // namespace prep_notes_editor

using namespace prep_notes_editor;

struct PrepNoteMarkdown::Source
{
    // The editor whose note this is; none once it is gone, and `text` then holds its last note.
    const PrepNotesEditor *editor = nullptr;
    QString text;
};

PrepNoteMarkdown::PrepNoteMarkdown(QString text)
    : m_text(std::move(text))
{
}

PrepNoteMarkdown::PrepNoteMarkdown(std::shared_ptr<Source> source)
    : m_source(std::move(source))
{
}

bool PrepNoteMarkdown::isEmpty() const
{
    if (!m_source)
        return m_text.isEmpty();
    return m_source->editor ? m_source->editor->isMarkdownEmpty() : m_source->text.isEmpty();
}

QString PrepNoteMarkdown::toString() const
{
    if (!m_source)
        return m_text;
    return m_source->editor ? m_source->editor->markdown() : m_source->text;
}

bool linkifyNoteDocument(QTextDocument &document, bool joinEdit, int from, int to)
{
    QTextCursor cursor(&document);
    bool began = false;
    // Every cursor placed from here on lies inside the edit block, where Qt does not ask the
    // paragraph's layout for the caret's place: one paragraph of megabytes is laid out once, at the end.
    auto begin = [&] {
        if (began)
            return;
        began = true;
        if (joinEdit)
            cursor.joinPreviousEditBlock();
        else
            cursor.beginEditBlock();
    };
    // The paragraphs of the range, and no further than an address reaches past it.
    const int length = document.characterCount() - 1;
    to = to < 0 ? length : std::min(to, length);
    from = std::clamp(from, 0, to);
    const QTextBlock first = document.findBlock(from), last = document.findBlock(to);
    const int start = std::max(first.position(), from - kAddressReach);
    const int end = std::min({last.position() + last.length() - 1, to + kAddressReach, length});
    // Where the text is cut inside a paragraph, an address at the cut may go on past it.
    const bool openStart = start > first.position(), openEnd = end < last.position() + last.length() - 1;
    // The text of the range and its runs of one format, read in one walk over the paragraphs'
    // fragments (a cursor moved through a long paragraph asks its layout at every step).
    struct Run
    {
        int position;
        int length;
        QTextCharFormat format;
    };
    QList<Run> runs;
    QString text;
    text.reserve(end - start);
    for (QTextBlock block = first; block.isValid() && block.position() <= end; block = block.next()) {
        if (block != first)
            text += QLatin1Char('\n');
        auto it = block.begin();
        int position = it.atEnd() ? block.position() : it.fragment().position();
        for (; !it.atEnd() && position < end; ++it) {
            const QTextFragment fragment = it.fragment();
            const int size = fragment.length();
            if (position + size > start) {
                const int cutBefore = std::max(0, start - position);
                const int cutAfter = std::max(0, position + size - end);
                text += QStringView(fragment.text()).sliced(cutBefore, size - cutBefore - cutAfter);
                runs.append({position, size, fragment.charFormat()});
            }
            position += size;
        }
    }
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    // The format of the character at `at`, from the runs read.
    auto formatAt = [&](int at) -> QTextCharFormat {
        const auto after = std::upper_bound(runs.cbegin(), runs.cend(), at,
                                            [](int position, const Run &run) { return position < run.position; });
        if (after == runs.cbegin() || (after - 1)->position + (after - 1)->length <= at)
            return {};
        return (after - 1)->format;
    };
    QTextCharFormat look;
    look.setForeground(linkColor());
    look.setFontUnderline(true);
    // Each format set in a paragraph drops its layout, walking the lines it had: the lines go once,
    // before the first, and the paragraph is laid out again when the edit ends.
    const auto merge = [&](int from, int to, const QTextCharFormat &format) {
        begin();
        if (QTextLayout *layout = document.findBlock(from).layout(); layout && layout->lineCount() > 0)
            layout->clearLayout();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
    };
    // Link detection reads a few thousand characters at a time: the text goes to it in pieces cut
    // at a space, so that a paste is linked all through.
    for (qsizetype piece = 0, pieceOpen = openStart; piece < text.size();) {
        qsizetype stop = std::min(text.size(), piece + kDetectionPiece);
        bool stopOpen = stop == text.size() ? openEnd : true;
        for (qsizetype back = stop; stop < text.size() && back > piece + kDetectionPiece / 2; --back)
            if (text[back - 1].isSpace()) {
                stop = back;
                stopOpen = false;
                break;
            }
        const qsizetype pieceLength = stop - piece;
        // A word cut at an open side may be the rest of an address ("ple.com/p12" of
        // "https://example.com/p12"): nothing found in it is judged, or the link's tail would be
        // given an address of its own.
        const QStringView pieceText = QStringView(text).sliced(piece, pieceLength);
        const auto isSpace = [](QChar c) { return c.isSpace(); };
        const qsizetype firstWordEnd
                = pieceOpen ? std::find_if(pieceText.cbegin(), pieceText.cend(), isSpace) - pieceText.cbegin() : 0;
        const qsizetype lastWordStart = stopOpen
                ? pieceLength - (std::find_if(pieceText.crbegin(), pieceText.crend(), isSpace) - pieceText.crbegin())
                : pieceLength;
        for (const auto &[url, range] : LinkDetection::links(pieceText.toString())) {
            const auto [offset, size] = range;
            if (size <= 0 || offset + size > pieceLength || offset < firstWordEnd || offset + size > lastWordStart)
                continue;
            const int at = start + int(piece + offset);
            const QTextCharFormat format = formatAt(at);
            const QString href = url.toString(QUrl::FullyEncoded);
            // A link found while its address was still being typed grows with it; a link the note
            // or a paste brought is left alone.
            if (!linkOf(format).isEmpty() && (!format.boolProperty(kDetectedLinkProperty) || format.anchorHref() == href))
                continue;
            if (!NoteRenderer::isOpenableLink(url))
                continue;
            QTextCharFormat link = look;
            link.setAnchor(true);
            link.setAnchorHref(href);
            link.setProperty(noteLinkProperty, href);
            link.setProperty(kDetectedLinkProperty, true);
            merge(at, at + int(size), link);
        }
        piece = stop;
        pieceOpen = stopOpen;
    }
    // The look of every drawable link read from the note or pasted (the runs were read before the
    // links found now were set, and those carry their look already).
    for (const Run &each : std::as_const(runs)) {
        const QTextCharFormat &format = each.format;
        if (!drawsAsLink(format) || (format.fontUnderline() && format.foreground().color() == linkColor()))
            continue;
        merge(each.position, each.position + each.length, look);
    }
    if (began)
        cursor.endEditBlock();
    return began;
}

PrepNoteTextView::PrepNoteTextView(QWidget *parent)
    : FormatShortcutTextView(parent)
{
    // The 2 pt insets above and below the text.
    setVerticalInset(2);
    // The pointer follows what it is over (a link or text) without a button held.
    viewport()->setMouseTracking(true);
}

void PrepNoteTextView::keyPressEvent(QKeyEvent *event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && continueNoteList(*this)) {
        event->accept();
        return;
    }
    // A key that goes on typing a link found and the link's growth are one change of the document:
    // in a long note Qt lays out what follows a change once for each change. (Other keys stay
    // changes of their own, so that the editor's undo takes back a typed word at once.)
    const bool typesText = !isReturn && !event->text().isEmpty() && event->text().front().isPrint()
            && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const int caret = textCursor().position();
    if (onTyped && typesText && !textCursor().hasSelection() && caret > 0
        && noteCharacterFormat(*document(), caret - 1).boolProperty(kDetectedLinkProperty)) {
        QTextCursor edit = textCursor();
        const int before = edit.selectionStart();
        edit.beginEditBlock();
        FormatShortcutTextView::keyPressEvent(event);
        const int after = textCursor().position();
        onTyped(std::min(before, after), std::max(before, after));
        edit.endEditBlock();
        // Placed while the layout still had the text before the key.
        ensureCursorVisible();
        return;
    }
    FormatShortcutTextView::keyPressEvent(event);
}

void PrepNoteTextView::mouseMoveEvent(QMouseEvent *event)
{
    FormatShortcutTextView::mouseMoveEvent(event);
    const QPointF point = event->position() + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const int position = document()->documentLayout()->hitTest(point, Qt::ExactHit);
    const bool overLink = position >= 0 && drawsAsLink(formatAt(*document(), position));
    viewport()->setCursor(overLink ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

void PrepNoteTextView::mouseReleaseEvent(QMouseEvent *event)
{
    // With a modifier held the click is the editor's own (extending a selection, say).
    if (event->modifiers() != Qt::NoModifier) {
        QTextEdit::mouseReleaseEvent(event);
        return;
    }
    FormatShortcutTextView::mouseReleaseEvent(event);
}

PrepNotesEditor::PrepNotesEditor(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_textView(new PrepNoteTextView(this))
    , m_source(std::make_shared<PrepNoteMarkdown::Source>())
{
    m_source->editor = this;
    setObjectName(QStringLiteral("prepNotesEditor"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_textView);
    m_textView->setObjectName(QStringLiteral("prepNoteTextView"));
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->setAcceptRichText(true);
    m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->setLineWrapMode(QTextEdit::WidgetWidth);
    m_textView->viewport()->setAutoFillBackground(false);
    m_textView->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    m_textView->document()->setDocumentMargin(0);
    m_textView->setFont(noteStyleFont());
    m_textView->onFormatCommand = m_options.onFormatCommand;
    m_textView->onLinkClicked = [](const QString &link) { NoteCommands::openNoteLink(link); };
    if (!m_options.initialMarkdown.isEmpty()) {
        fillNoteDocument(*m_textView->document(), m_options.initialMarkdown, noteStyleFont());
        m_textView->document()->setDocumentMargin(0);
        NoteCheckboxCell::install(*m_textView->document());
        linkifyNoteDocument(*m_textView->document());
        m_textView->document()->clearUndoRedoStacks();
        m_textView->moveCursor(QTextCursor::End);
    }
    NoteCommands::resetTypingAttributes(m_textView);
    m_lastRevision = m_textView->document()->revision();
    connect(m_textView->document(), &QTextDocument::contentsChange, this, &PrepNotesEditor::contentsChanged);
    connect(m_textView, &QTextEdit::textChanged, this, &PrepNotesEditor::textDidChange);
    connect(m_textView, &QTextEdit::cursorPositionChanged, this, &PrepNotesEditor::caretMoved);
    m_textView->onCheckboxClicked = [this](int position) { toggleNoteCheckbox(*m_textView->document(), position, true); };
    m_textView->onTyped = [this](int from, int to) {
        linkifyNoteDocument(*m_textView->document(), true, from, to);
        m_linkedFrom = from;
        m_linkedTo = to;
    };
    QPointer<PrepNotesEditor> self(this);
    scheduleOnce(this, [self] {
        if (self)
            self->reportHeight();
    });
}

PrepNotesEditor::~PrepNotesEditor()
{
    // A note reported and not yet read (a save still to come) keeps the text it stood for.
    if (m_source.use_count() > 1)
        m_source->text = markdown();
    m_source->editor = nullptr;
}

PrepNoteMarkdown PrepNotesEditor::note() const
{
    return PrepNoteMarkdown(m_source);
}

int PrepNotesEditor::contentHeight() const
{
    QTextDocument *document = m_textView->document();
    // A new width lays the whole text out again: set only when it changed.
    if (const int width = m_textView->viewport()->width(); width > 0 && document->textWidth() != width)
        document->setTextWidth(width);
    return int(std::ceil(document->documentLayout()->documentSize().height())) + 4;
}

void PrepNotesEditor::textDidChange()
{
    if (m_linkifying)
        return;
    // Only what the edit touched is looked at again: a key costs the same in a long note.
    // (A key that typed text was linked inside its own edit.)
    m_linkifying = true;
    if (m_changedTo >= 0 && !(m_linkedFrom <= m_changedFrom && m_changedTo <= m_linkedTo))
        linkifyNoteDocument(*m_textView->document(), true, m_changedFrom, m_changedTo);
    m_linkifying = false;
    m_changedTo = -1;
    m_linkedTo = -1;
    m_lastRevision = m_textView->document()->revision();
    NoteCommands::resetTypingAttributesUnlessAfterLink(m_textView);
    // Text typed right after a link is not part of it (the editor would carry the anchor on).
    QTextCharFormat typing = m_textView->currentCharFormat();
    if (typing.isAnchor() || typing.hasProperty(noteLinkProperty)) {
        typing.setAnchor(false);
        typing.setAnchorHref(QString());
        typing.clearProperty(noteLinkProperty);
        typing.clearProperty(kDetectedLinkProperty);
        typing.setFontUnderline(false);
        typing.setForeground(QGuiApplication::palette().color(QPalette::Text));
        m_textView->setCurrentCharFormat(typing);
    }
    if (m_options.onChange)
        m_options.onChange(note());
    reportHeight();
}

void PrepNotesEditor::contentsChanged(int position, int, int added)
{
    QTextDocument &document = *m_textView->document();
    m_markdown.reset();
    forgetMarkdown(document, position, position + added);
    // Link detection's own restyling touches only what is being looked at already.
    if (m_linkifying)
        return;
    m_changedFrom = m_changedTo < 0 ? position : std::min(m_changedFrom, position);
    m_changedTo = std::max(m_changedTo, position + added);
}

QString PrepNotesEditor::markdown() const
{
    if (m_markdown)
        return *m_markdown;
    QString text;
    bool first = true;
    for (QTextBlock block = m_textView->document()->begin(); block.isValid(); block = block.next()) {
        auto *kept = static_cast<BlockMarkdown *>(block.userData());
        if (!kept) {
            kept = new BlockMarkdown(noteBlockMarkdown(block));
            block.setUserData(kept);
        }
        if (!first)
            text += QLatin1Char('\n');
        first = false;
        text += kept->markdown;
    }
    m_markdown = text;
    return text;
}

bool PrepNotesEditor::isMarkdownEmpty() const
{
    // Paragraphs are joined by line breaks: a note of two is never empty. A paragraph with any
    // character writes it out (a check box as "- [ ]"): the note is empty when its text is, and the
    // paragraph is not written out to tell (at every key, in a note of one long paragraph).
    return m_textView->document()->isEmpty();
}

void PrepNotesEditor::caretMoved()
{
    // Typing moves the caret too; only a move of its own brings the typing format back to plain.
    const int revision = m_textView->document()->revision();
    if (revision != m_lastRevision) {
        m_lastRevision = revision;
        return;
    }
    NoteCommands::resetTypingAttributes(m_textView);
}

void PrepNotesEditor::reportHeight()
{
    if (m_options.onHeightChange)
        m_options.onHeightChange(contentHeight());
}

PrepNotesReadOnlyView::PrepNotesReadOnlyView(const QString &markdown, QWidget *parent)
    : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("prepNotesReadOnly"));
    setFrameShape(QFrame::NoFrame);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    fillDisplayText(*document(), markdown);
    m_lastMarkdown = markdown;
    // The text holds the colours of the look it was filled in.
    onThemeChange(this, [this] { fillDisplayText(*document(), m_lastMarkdown); });
}

void PrepNotesReadOnlyView::fillDisplayText(QTextDocument &document, const QString &markdown)
{
    fillNoteDocument(document, markdown, noteStyleFont());
    document.setDocumentMargin(0);
    NoteCheckboxCell::install(document);
    linkifyNoteDocument(document);
}

bool PrepNotesReadOnlyView::handleLinkClick(const QVariant &link)
{
    NoteCommands::openNoteLink(link);
    return true;
}

void PrepNotesReadOnlyView::setMarkdown(const QString &markdown)
{
    if (markdown == m_lastMarkdown)
        return;
    fillDisplayText(*document(), markdown);
    m_lastMarkdown = markdown;
}

QVariant PrepNotesReadOnlyView::loadResource(int, const QUrl &)
{
    return {};
}

void PrepNotesReadOnlyView::mouseReleaseEvent(QMouseEvent *event)
{
    QTextBrowser::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || textCursor().hasSelection())
        return;
    const QPointF point = event->position() + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const int position = document()->documentLayout()->hitTest(point, Qt::ExactHit);
    if (position < 0)
        return;
    const QString link = linkOf(formatAt(*document(), position));
    if (!link.isEmpty())
        handleLinkClick(link);
}

} // namespace murvane
