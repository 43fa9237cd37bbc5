// The prep-notes block of a calendar event.
#include "Murvane/Notes/MeetingPrepNotesSection.h"

#include "Murvane/Notes/NoteBlockViews.h"
#include "Murvane/Notes/NoteCommands.h"
#include "Murvane/Notes/NoteTextFormat.h"
#include "Murvane/Notes/PrepNotesEditor.h"
#include "Murvane/UIKit/SharedStyles.h"
#include "Murvane/UIKit/Symbols.h"
#include "Murvane/UIKit/TokenLabel.h"

#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/Views/Motion.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QFrame>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>

#include <cmath>

namespace murvane {

namespace meeting_prep_notes_section {

// Turns edits in the prep-notes editor into delayed saves and keeps the header, the toolbar and
// the placeholder in step with them. Typing, toolbar clicks and format shortcuts all reach
// editorChanged, which records the note and calls scheduleSave; that reports the edit at once,
// restarts the save timer and flashes the saved label. m_saveWork is set only while a save waits,
// so flushPendingSave can run it early on hide, destruction or quit and otherwise does nothing.
// m_showSaved chooses between the saved label and the hint, and m_flashId lets only the latest
// flash end the label.
constexpr double kSaveDelay = 0.6;
// Counted from the last change, since each change starts a new flash.
constexpr double kSavedLabelSeconds = 1.5;

QLabel *tokenLabel(const QString &text, ColorToken token, const QFont &font, QWidget *parent)
{
    return new TokenLabel(text, token, font, parent);
}

// The card behind the editor and the toolbar.
class Card final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintOutlinedRoundedRect(painter, QRectF(rect()), 10, paletteColor(ColorToken::surfaceSecondary),
                                 paletteColor(ColorToken::borderSubtle));
    }
};

QString buttonStyle(bool active)
{
    const QColor accent = QColor::fromRgbF(0.078f, 0.557f, 1.0f);
    QColor fill = accent;
    fill.setAlphaF(0.15f);
    return QStringLiteral("QPushButton { border: none; border-radius: 6px; color: %1; background: %2; }")
            .arg((active ? accent : paletteColor(ColorToken::textMuted)).name(QColor::HexArgb),
                 active ? fill.name(QColor::HexArgb) : QStringLiteral("transparent"));
}

} // namespace meeting_prep_notes_section

using namespace meeting_prep_notes_section;

// m_markdown and m_isEmpty read m_options, not the parameter, which has been moved from by then.
// This relies on m_options being declared before them.
MeetingPrepNotesSection::MeetingPrepNotesSection(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_markdown(m_options.initialMarkdown)
    , m_isEmpty(m_options.initialMarkdown.isEmpty())
{
    setObjectName(QStringLiteral("meetingPrepNotes"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    QFont titleFont = appFont(10, QFont::DemiBold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
    header->addWidget(tokenLabel(NoteRenderer::noteText(QStringLiteral("calendar.prepnotes.title")).toUpper(),
                                 ColorToken::textTertiary, titleFont, this));
    header->addStretch(1);
    // The check mark and the text share one widget, so that they fade together.
    m_savedLabel = new QWidget(this);
    m_savedLabel->setObjectName(QStringLiteral("prepNotesSaved"));
    auto *saved = new QHBoxLayout(m_savedLabel);
    saved->setContentsMargins(0, 0, 0, 0);
    saved->setSpacing(3);
    auto *check = new QLabel(m_savedLabel);
    check->setPixmap(QPixmap::fromImage(
            Symbols::image(QStringLiteral("checkmark.circle.fill"), 10, paletteColor(ColorToken::textTertiary))));
    saved->addWidget(check);
    saved->addWidget(tokenLabel(NoteRenderer::noteText(QStringLiteral("calendar.prepnotes.saved")),
                                ColorToken::textTertiary, appFont(11, QFont::Medium), m_savedLabel));
    header->addWidget(m_savedLabel);
    m_hint = tokenLabel(NoteRenderer::noteText(QStringLiteral("calendar.prepnotes.affects_summary")),
                        ColorToken::textTertiary, appFont(10, QFont::Normal), this);
    m_hint->setObjectName(QStringLiteral("prepNotesHint"));
    header->addWidget(m_hint);
    stack->addLayout(header);

    auto *card = new Card(this);
    card->setObjectName(QStringLiteral("prepNotesCard"));
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(12, 12, 12, 12);
    cardLayout->setSpacing(8);
    QPointer<MeetingPrepNotesSection> self(this);
    // The shortcuts' counterpart of the toolbar handler below: run the command, read the format
    // back for the buttons, then record the note. m_editor is still null while the editor is being
    // constructed, hence the test.
    auto formatCommand = [this](NoteFormatCommand command) {
        PrepNoteTextView *view = m_editor ? m_editor->textView() : nullptr;
        if (!view)
            return;
        switch (command) {
        case NoteFormatCommand::bold:
            NoteCommands::toggleFontTrait(NoteCommands::FontTrait::bold, view);
            break;
        case NoteFormatCommand::italic:
            NoteCommands::toggleFontTrait(NoteCommands::FontTrait::italic, view);
            break;
        case NoteFormatCommand::strikethrough:
            NoteCommands::toggleStrikethrough(view);
            break;
        }
        refreshFormattingState();
        syncMarkdownFromTextView();
    };
    m_editor = new PrepNotesEditor(
            {.initialMarkdown = m_options.initialMarkdown,
             .onChange = [this](const PrepNoteMarkdown &markdown) { editorChanged(markdown); },
             .onHeightChange = [this](int height) { updateHeight(height); },
             .onFormatCommand = formatCommand},
            card);
    // A height reported from within the editor's constructor could only be stored in
    // m_editorHeight, as m_editor was not yet set; it takes effect here.
    m_editor->setFixedHeight(m_editorHeight);
    cardLayout->addWidget(m_editor);
    m_placeholder = tokenLabel(NoteRenderer::noteText(QStringLiteral("calendar.prepnotes.info")),
                               ColorToken::textTertiary, appFont(13, QFont::Normal), m_editor->textView()->viewport());
    m_placeholder->setObjectName(QStringLiteral("prepNotesPlaceholder"));
    // The label lies over the text area, so clicks on it must fall through to place the caret.
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_placeholder->move(4, 0);
    connect(m_editor->textView(), &QTextEdit::cursorPositionChanged, this, [this] { refreshFormattingState(); });

    auto *toolbar = new QHBoxLayout;
    toolbar->setSpacing(2);
    auto addButton = [&](const QString &name, const QString &title, const QFont &font, std::function<void()> action,
                         bool formats) {
        auto *button = new QPushButton(title, card);
        button->setObjectName(name);
        button->setFixedSize(28, 28);
        // A click must not take the focus from the editor, or typing could not go on after a
        // format is chosen.
        button->setFocusPolicy(Qt::NoFocus);
        button->setFont(font);
        button->setStyleSheet(buttonStyle(false));
        // The list and checklist buttons pass false for formats: they have no on and off look to
        // refresh. The note is recorded after either kind.
        connect(button, &QPushButton::clicked, this, [this, action = std::move(action), formats] {
            if (!m_editor || !m_editor->textView())
                return;
            action();
            if (formats)
                refreshFormattingState();
            syncMarkdownFromTextView();
        });
        toolbar->addWidget(button);
        // refreshFormattingState takes the first three entries as bold, italic and strike, so
        // these must be added first and in that order.
        m_buttons.append(button);
    };
    QFont italic = appFont(12, QFont::Medium);
    italic.setItalic(true);
    QFont struck = appFont(12, QFont::Medium);
    struck.setStrikeOut(true);
    auto view = [this] { return m_editor->textView(); };
    addButton(QStringLiteral("prepNotesBold"), QStringLiteral("B"), appFont(12, QFont::Bold),
              [view] { NoteCommands::toggleFontTrait(NoteCommands::FontTrait::bold, view()); }, true);
    addButton(QStringLiteral("prepNotesItalic"), QStringLiteral("I"), italic,
              [view] { NoteCommands::toggleFontTrait(NoteCommands::FontTrait::italic, view()); }, true);
    addButton(QStringLiteral("prepNotesStrike"), QStringLiteral("S"), struck,
              [view] { NoteCommands::toggleStrikethrough(view()); }, true);
    auto *divider = new QFrame(card);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedHeight(16);
    toolbar->addSpacing(4);
    toolbar->addWidget(divider);
    toolbar->addSpacing(4);
    addButton(QStringLiteral("prepNotesBullets"), QStringLiteral("•"), appFont(12, QFont::Medium),
              [view] { NoteCommands::toggleList(QStringLiteral("- "), false, view()); }, false);
    addButton(QStringLiteral("prepNotesNumbers"), QStringLiteral("1."), appFont(12, QFont::Medium),
              [view] { NoteCommands::toggleList(QStringLiteral("1. "), true, view()); }, false);
    addButton(QStringLiteral("prepNotesChecklist"), QStringLiteral("☐"), appFont(12, QFont::Medium),
              [view] { NoteCommands::toggleChecklist(view()); }, false);
    toolbar->addStretch(1);
    cardLayout->addLayout(toolbar);
    stack->addWidget(card);
    stack->addStretch(1);

    // A quit between a change and its save still saves it.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { flushPendingSave(); });
    // Sets the starting state without a fade: hint shown, saved label hidden, placeholder shown
    // only for an empty note.
    updateHeader();
}

MeetingPrepNotesSection::~MeetingPrepNotesSection()
{
    flushPendingSave();
}

void MeetingPrepNotesSection::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, as when the window is minimised; the save
    // timer then simply runs on.
    if (!event->spontaneous())
        flushPendingSave();
}

void MeetingPrepNotesSection::editorChanged(const PrepNoteMarkdown &markdown)
{
    PrepNoteTextView *view = m_editor ? m_editor->textView() : nullptr;
    // An empty note from a document that still holds something is not taken as a clearing: the
    // last note and any waiting save stay as they are. Once the document is empty too, the empty
    // note is recorded and saved.
    if (markdown.isEmpty() && view && !view->document()->isEmpty())
        return;
    m_markdown = markdown;
    m_isEmpty = markdown.isEmpty();
    scheduleSave();
}

void MeetingPrepNotesSection::scheduleSave()
{
    // Each change replaces the waiting save, so a burst is saved once: changes at 0, 0.4 and 0.8 s
    // call onEdit three times and onSave once, at 1.4 s.
    if (m_saveWork)
        Scheduler::shared().cancel(*m_saveWork);
    if (m_options.onEdit)
        m_options.onEdit(m_markdown);
    const PrepNoteMarkdown markdown = m_markdown;
    m_saveWork = Scheduler::shared().schedule(
            kSaveDelay,
            [this, markdown] {
                // Cleared before onSave runs, so that a flush set off from inside the callback
                // finds nothing waiting and does not save again.
                m_saveWork.reset();
                if (m_options.onSave)
                    m_options.onSave(markdown);
            },
            this);
    flashSaved();
}

void MeetingPrepNotesSection::flashSaved()
{
    // Earlier timers are not cancelled but outdated by the number. With changes at 0 and 1 s, the
    // timer at 1.5 s carries 1 while m_flashId is 2 and does nothing; the one at 2.5 s hides the
    // label.
    const quint64 flash = ++m_flashId;
    // The label fades in over 0.15 s in the hint's place and back out over 0.4 s. While it shows
    // (the keys of a word), a key only keeps it longer: its fade is not begun again.
    if (!m_showSaved) {
        m_showSaved = true;
        updateHeader(kSavedFadeInSeconds);
    } else if (m_placeholder) {
        // updateHeader is not called on this path, so the placeholder has to follow the text here.
        m_placeholder->setVisible(m_isEmpty);
    }
    Scheduler::shared().schedule(
            kSavedLabelSeconds,
            [this, flash] {
                if (m_flashId != flash)
                    return;
                m_showSaved = false;
                updateHeader(kSavedFadeOutSeconds);
            },
            this);
}

void MeetingPrepNotesSection::refreshFormattingState()
{
    PrepNoteTextView *view = m_editor ? m_editor->textView() : nullptr;
    if (!view)
        return;
    QTextCharFormat format = view->currentCharFormat();
    const QTextCursor cursor = view->textCursor();
    if (cursor.hasSelection()) {
        QTextCursor first(view->document());
        first.setPosition(cursor.selectionStart());
        // A cursor's charFormat is that of the character before its position, so the cursor steps
        // over the first selected character: a selection from 5 to 9 is read at 6. A mixed
        // selection thus shows the state of its first character.
        first.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        format = first.charFormat();
    }
    m_isBold = format.fontWeight() >= QFont::Bold;
    m_isItalic = format.fontItalic();
    // Struck-out text that carries the murvaneRenderedStrike property does not light the strike
    // button.
    m_isStrike = format.fontStrikeOut() && !format.boolProperty(murvaneRenderedStrike);
    const bool states[] = {m_isBold, m_isItalic, m_isStrike};
    // A style sheet set again polishes the button again: only a state that changed (the caret moves
    // at every key).
    for (int i = 0; i < 3 && i < m_buttons.size(); ++i) {
        const QString style = buttonStyle(states[i]);
        if (m_buttons[i]->styleSheet() != style)
            m_buttons[i]->setStyleSheet(style);
    }
}

// Takes the same path as typing and does not compare with the last note, so a toolbar click
// schedules a save even if its command changed nothing.
void MeetingPrepNotesSection::syncMarkdownFromTextView()
{
    PrepNoteTextView *view = m_editor ? m_editor->textView() : nullptr;
    if (!view)
        return;
    editorChanged(m_editor->note());
}

void MeetingPrepNotesSection::flushPendingSave()
{
    if (!m_saveWork)
        return;
    // Without the cancel the delayed callback would save a second time. As the work is also reset,
    // a hide followed by the destructor saves once.
    Scheduler::shared().cancel(*m_saveWork);
    m_saveWork.reset();
    if (m_options.onSave)
        m_options.onSave(m_markdown);
}

void MeetingPrepNotesSection::updateHeight(int height)
{
    const int clamped = std::clamp(height, 100, 500);
    // The stored height is compared, not the one on screen, so a running animation does not
    // matter. From 100, a report of 101 is dropped and 102 is taken; 620 is held to 500.
    if (std::abs(clamped - m_editorHeight) <= 1)
        return;
    m_editorHeight = clamped;
    if (!m_editor)
        return;
    // The editor eases to its new height over 0.12 s, from wherever it stands.
    const int from = m_editor->height();
    QPointer<PrepNotesEditor> editor(m_editor);
    // A hidden section gets a duration of 0, as there is nothing to watch. The QPointer covers an
    // editor destroyed while the height still eases.
    Motion::animate(this, "prepEditorHeight", isVisible() ? kEditorHeightSeconds : 0, QEasingCurve::InOutQuad,
                    [editor, from, clamped](double v) {
                        // Linear between the two heights: from 100 to 160, v = 0.5 gives 130.
                        if (editor)
                            editor->setFixedHeight(int(std::lround(from + (clamped - from) * v)));
                    });
}

void MeetingPrepNotesSection::updateHeader(double fadeSeconds)
{
    // The label and the hint get opposite states from one flag, so the header settles on exactly
    // one of them.
    Motion::fadeVisible(m_savedLabel, m_showSaved, fadeSeconds);
    Motion::fadeVisible(m_hint, !m_showSaved, fadeSeconds);
    if (m_placeholder)
        m_placeholder->setVisible(m_isEmpty);
}

} // namespace murvane
