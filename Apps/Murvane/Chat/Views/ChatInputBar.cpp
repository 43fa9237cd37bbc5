/*
 * Builds the chat composer as one row of child widgets and keeps their size, look and enabled
 * state in step with the text, the focus and the streaming flag. Edits arrive through textChanged
 * in textEdited, which enforces the length limit, tells the owner, then calls syncControls and
 * syncHeight; text set by the owner skips the first two steps through m_settingText. Return and
 * the send button meet in submit, which hands trimmed text to onSend. Colours are read again at
 * each paint or in restyle, so a change of look needs no rebuilt widgets. Focus and resize events
 * of the editor reach the bar through its event filter.
 */
#include "Murvane/Chat/Views/ChatInputBar.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/UIKit/Symbols.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/Graphemes.h"
#include "MurvaneKit/ColorPalette.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Views/Motion.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextBlock>
#include <QtMath>

#include <algorithm>

namespace murvane::Chat {

namespace chatinputbar_detail {

// Applies the user's text scale to a length and rounds to whole pixels: 28 at a scale of 1.1 is
// 30.8 and gives 31. The constructor uses it for the sides of the scope and send buttons, which
// keep that size afterwards.
int scaled(double points)
{
    return int(std::lround(points * FontStore::textScale()));
}

// A button drawn by a paint function (the bar's small square and chip controls).
class PaintedButton : public QAbstractButton
{
public:
    using Painter = std::function<void(QPainter &, const PaintedButton &)>;
    // The size is fixed here, so the row's layout cannot stretch the button; the paint function
    // receives the button and must place its drawing by the button's rect.
    PaintedButton(QSize size, Painter painter, QWidget *parent) : QAbstractButton(parent), m_painter(std::move(painter))
    {
        setFixedSize(size);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        m_painter(painter, *this);
    }

private:
    Painter m_painter;
};

// Shared by submit and syncControls, so the test that enables the send button is the one submit
// applies. Spaces, tabs and line breaks at both ends go; those inside the text stay.
QString trimmed(const QString &text)
{
    return text.trimmed();
}

} // namespace chatinputbar_detail

using namespace chatinputbar_detail;

// ---- ChatInputEditor ----

ChatInputEditor::ChatInputEditor(QWidget *parent) : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("background: transparent;"));
    // editorHeight also measures with a zero margin. The two must agree, or the field would come
    // out taller or shorter than its text.
    document()->setDocumentMargin(0);
    // No inset at the sides and 3 points above and below, as the height is measured.
    setViewportMargins(0, 3, 0, 3);
    // Tab types a tab character instead of moving the focus on.
    setTabChangesFocus(false);
}

// The main Return key and the keypad's Enter are separate key codes, and both submit. Return never
// reaches the base class, which would add a line break of its own; other keys pass through.
void ChatInputEditor::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier)) {
            textCursor().insertText(QStringLiteral("\n"));
            return;
        }
        Q_EMIT submitRequested();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// Tries cuts at spaces from the end backwards and strips trailing commas and spaces before adding
// the ellipsis. With "Ask about notes, tasks" too wide, the first try is "Ask about notes…" and
// the next "Ask about…".
QString ChatInputEditor::shownPlaceholder() const
{
    const QFontMetrics metrics(font());
    // The 2 points taken off here are the left indent paintEvent gives the placeholder; change
    // both together.
    const int width = viewport()->width() - 2;
    if (metrics.horizontalAdvance(m_placeholder) <= width)
        return m_placeholder;
    const QString ellipsis(QChar(0x2026));
    // The longest run of whole words that fits with the ellipsis; a first word too long for the
    // line is cut where it must be.
    for (qsizetype end = m_placeholder.lastIndexOf(QLatin1Char(' ')); end > 0;
         end = m_placeholder.lastIndexOf(QLatin1Char(' '), end - 1)) {
        QString head = m_placeholder.left(end);
        while (head.endsWith(QLatin1Char(',')) || head.endsWith(QLatin1Char(' ')))
            head.chop(1);
        if (!head.isEmpty() && metrics.horizontalAdvance(head + ellipsis) <= width)
            return head + ellipsis;
    }
    // Reached when there is no usable space to cut at or even the first word is too wide; this cut
    // may fall inside a word.
    return metrics.elidedText(m_placeholder, Qt::ElideRight, width);
}

void ChatInputEditor::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    // The placeholder shows only while the text has no characters at all (whitespace hides it).
    if (!document()->isEmpty() || m_placeholder.isEmpty())
        return;
    // The text area of a scroll area is its viewport, so the painter opens on that and not on the
    // editor itself.
    QPainter painter(viewport());
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(viewport()->rect().adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     shownPlaceholder());
}

// ---- ChatInputBar ----

ChatInputBar::ChatInputBar(Options options, QWidget *parent) : QWidget(parent), m_options(std::move(options))
{
    setObjectName(QStringLiteral("chatInputBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 8, 8);
    row->setSpacing(8);

    // Handed to the paint functions as a function, not a colour, so the ink is worked out at each
    // paint and follows the palette and setInputColours.
    const auto muted = [this] { return mutedInk(); };
    // Whether this button exists is settled here, once. Without onAtScope m_at stays null, so
    // later code must check it before use.
    if (m_options.onAtScope) {
        const int side = scaled(24);
        m_at = new PaintedButton(QSize(side, side), [muted](QPainter &painter, const PaintedButton &button) {
            QFont font = QFont();
            font.setPixelSize(14);
            font.setWeight(QFont::DemiBold);
            painter.setFont(font);
            painter.setPen(muted());
            painter.drawText(button.rect(), Qt::AlignCenter, QStringLiteral("@"));
        }, this);
        m_at->setObjectName(QStringLiteral("scopeButton"));
        m_at->setToolTip(localized(QStringLiteral("chat.scope.at_hint")));
        connect(m_at, &QAbstractButton::clicked, this, [this] {
            if (m_options.onAtScope)
                m_options.onAtScope();
        });
        row->addWidget(m_at);
    }
    // The icon and the trailing chip exclude each other through commandsAsTrailingChip, so at most
    // one of m_commands and m_commandsChip is set; with no onCommands both stay null.
    if (m_options.onCommands && !m_options.commandsAsTrailingChip) {
        m_commands = new PaintedButton(QSize(24, 24), [muted](QPainter &painter, const PaintedButton &button) {
            Symbols::draw(painter, QStringLiteral("sparkles"), QRectF(button.rect()).adjusted(5, 5, -5, -5), muted());
        }, this);
        m_commands->setObjectName(QStringLiteral("commandsButton"));
        m_commands->setAccessibleName(localized(QStringLiteral("copilot.commands.inline")));
        connect(m_commands, &QAbstractButton::clicked, this, [this] {
            if (m_options.onCommands)
                m_options.onCommands();
        });
        row->addWidget(m_commands);
    }
    m_editor = new ChatInputEditor(this);
    m_editor->setObjectName(QStringLiteral("chatInputEditor"));
    m_editor->setPlaceholder(m_options.placeholder);
    m_editor->setAccessibleName(m_options.placeholder);
    // The editor alone has a stretch factor, so it takes the width the other controls leave.
    row->addWidget(m_editor, 1);
    connect(m_editor, &ChatInputEditor::submitRequested, this, &ChatInputBar::submit);
    connect(m_editor, &QPlainTextEdit::textChanged, this, &ChatInputBar::textEdited);
    m_editor->installEventFilter(this);

    if (m_options.onCommands && m_options.commandsAsTrailingChip) {
        const QString title = localized(QStringLiteral("copilot.commands.inline"));
        QFont font;
        font.setPixelSize(10);
        font.setWeight(QFont::DemiBold);
        // Leaves 7 points at each side of the title and 3 above and below it: a title 50 wide and
        // 12 high gives a chip of 64 by 18.
        const QSize size(QFontMetrics(font).horizontalAdvance(title) + 14, QFontMetrics(font).height() + 6);
        m_commandsChip = new PaintedButton(size, [this, title, font, muted](QPainter &painter, const PaintedButton &button) {
            const QRectF bounds = QRectF(button.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            painter.setPen(QPen(paletteColor(ColorToken::border), 1));
            painter.setBrush(paletteColor(m_options.foregroundOverride ? ColorToken::surface : ColorToken::bg));
            painter.drawRoundedRect(bounds, 5, 5);
            painter.setFont(font);
            // The brush still holds the chip's fill at this point, so the title's ink is fitted to
            // what lies behind it. The badge below replaces the brush and has to come later.
            painter.setPen(PaletteResolver::readableOver(muted(), painter.brush().color()));
            painter.drawText(button.rect(), Qt::AlignCenter, title);
            if (m_options.showCommandsBadge) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(Color::Murvane::orange());
                painter.drawEllipse(QRectF(button.width() - 3, -3 + 2, 5, 5).translated(-2, 0));
            }
        }, this);
        m_commandsChip->setObjectName(QStringLiteral("commandsChip"));
        m_commandsChip->setAccessibleName(title);
        connect(m_commandsChip, &QAbstractButton::clicked, this, [this] {
            if (m_options.onCommands)
                m_options.onCommands();
        });
        row->addWidget(m_commandsChip);
    }
    m_scopeLabel = new QLabel(this);
    m_scopeLabel->setObjectName(QStringLiteral("scopeLabel"));
    m_scopeLabel->setTextFormat(Qt::PlainText);
    row->addWidget(m_scopeLabel);

    const int sendSide = scaled(28);
    m_send = new PaintedButton(QSize(sendSide, sendSide), [this](QPainter &painter, const PaintedButton &button) {
        // Dimmed while there is nothing to send, on its way between the looks as the text empties
        // or fills.
        const QColor fill = withOpacity(paletteColor(ColorToken::accent), 0.4 + 0.6 * std::clamp(m_sendLook, 0.0, 1.0));
        QPainterPath path;
        path.addRoundedRect(QRectF(button.rect()), 8, 8);
        painter.fillPath(path, fill);
        // The stop mark gets the larger inset and so draws smaller: on a button 28 wide it is
        // about 9 across, the arrow about 13.
        const double inset = m_isStreaming ? button.width() * 0.34 : button.width() * 0.27;
        Symbols::draw(painter, m_isStreaming ? QStringLiteral("stop.fill") : QStringLiteral("arrow.up"),
                      QRectF(button.rect()).adjusted(inset, inset, -inset, -inset), paletteColor(ColorToken::textInverse));
    }, this);
    m_send->setObjectName(QStringLiteral("sendButton"));
    m_send->setAccessibleName(localized(QStringLiteral("chat.send")));
    // One button serves both roles, and the flag is read at the click, not when the connection is
    // made. Without onStop a click while streaming does nothing.
    connect(m_send, &QAbstractButton::clicked, this, [this] {
        if (m_isStreaming) {
            if (m_options.onStop)
                m_options.onStop();
        } else {
            submit();
        }
    });
    // Aligned to the bottom, the button stays beside the last line as the editor grows.
    row->addWidget(m_send, 0, Qt::AlignBottom);
    setScopeLabel(m_options.scopeLabel);
    // Must follow the creation of the editor and the scope label, and come before syncHeight,
    // which measures with the font set here.
    restyle();
    // The editor's palette is its own: it takes the new look's text and placeholder colours at a
    // change of look even where no palette change reaches the bar (the desktop's switch).
    onThemeChange(this, [this] { restyle(); });
    syncControls();
    syncHeight();
}

void ChatInputBar::setStreaming(bool streaming)
{
    if (m_isStreaming == streaming)
        return;
    m_isStreaming = streaming;
    m_send->setAccessibleName(localized(streaming ? QStringLiteral("chat.stop") : QStringLiteral("chat.send")));
    syncControls();
}

void ChatInputBar::setPlaceholder(const QString &placeholder)
{
    m_options.placeholder = placeholder;
    m_editor->setPlaceholder(placeholder);
    m_editor->setAccessibleName(placeholder);
}

// No value hides the label; an empty string is still a value and leaves it visible without text.
void ChatInputBar::setScopeLabel(const std::optional<QString> &label)
{
    m_options.scopeLabel = label;
    m_scopeLabel->setText(label.value_or(QString()));
    m_scopeLabel->setVisible(label.has_value());
}

void ChatInputBar::setShowCommandsBadge(bool show)
{
    m_options.showCommandsBadge = show;
    if (m_commandsChip)
        m_commandsChip->update();
}

// restyle covers the editor, the label and the bar's own painting. The scope and commands controls
// draw themselves with mutedInk and need their own repaint; those that were not created are null.
void ChatInputBar::setInputColours(const std::optional<QColor> &background, const std::optional<QColor> &foreground)
{
    m_options.inputBackgroundColor = background;
    m_options.foregroundOverride = foreground;
    restyle();
    for (QAbstractButton *control : {m_at, m_commands, m_commandsChip})
        if (control)
            control->update();
}

QString ChatInputBar::text() const
{
    return m_editor->toPlainText();
}

// An owner may hand back the text it just received from onTextChange. Returning on equal text
// matters then, because setPlainText would drop the undo history and move the cursor.
void ChatInputBar::setText(const QString &text)
{
    if (text == m_editor->toPlainText())
        return;
    // setPlainText emits textChanged at once, so the flag has to be up around it. While it is up
    // neither the character limit nor onTextChange applies.
    m_settingText = true;
    m_editor->setPlainText(text);
    m_editor->moveCursor(QTextCursor::End);
    m_settingText = false;
    syncControls();
    syncHeight();
}

// For "  hi " onSend receives "hi", while a refusal puts back "  hi " with its spaces. Whitespace
// alone goes to onEmptyText and stays in the field. Without an onSend the text counts as taken.
void ChatInputBar::submit()
{
    const QString current = text();
    const QString message = trimmed(current);
    if (message.isEmpty()) {
        if (m_options.onEmptyText)
            m_options.onEmptyText();
        return;
    }
    // Cleared before onSend runs, so the owner is called with the field already empty, and
    // onTextChange has reported the empty text first. Restoring a refused text is an ordinary edit
    // too and is reported again.
    m_editor->clear();
    const bool taken = m_options.onSend ? m_options.onSend(message) : true;
    // A refused text comes back, so nothing typed is lost.
    if (!taken) {
        m_editor->setPlainText(current);
        m_editor->moveCursor(QTextCursor::End);
    }
}

// The editor's own document layout counts its height in lines rather than pixels, so a separate
// QTextDocument with the same font, margin and width does the measuring.
int ChatInputBar::editorHeight() const
{
    // The text laid out at the editor's width, 3 points above and below; an empty field is one line.
    QTextDocument measure;
    measure.setDocumentMargin(0);
    measure.setDefaultFont(m_editor->font());
    measure.setPlainText(m_editor->document()->isEmpty() ? QStringLiteral(" ") : m_editor->toPlainText());
    // Before the first layout the viewport may have no width, and a negative text width would turn
    // wrapping off. A height measured that early is replaced when the editor is resized or the bar
    // shown.
    const int width = std::max(1, m_editor->viewport()->width());
    measure.setTextWidth(width);
    const int height = qCeil(measure.size().height()) + 6;
    return std::clamp(height, minEditorHeight, maxEditorHeight);
}

void ChatInputBar::textEdited()
{
    // Setting text from inside this handler emits textChanged again. The flag lets that nested
    // call refresh the controls and height without checking the limit or calling the owner a
    // second time.
    if (!m_settingText) {
        const QString current = text();
        if (m_options.maxCharacterLimit && Graphemes::count(current) > *m_options.maxCharacterLimit) {
            // The limit counts graphemes while left() counts UTF-16 units, so the cut needs a
            // converted offset. With a limit of 5, pasting "abcdefg" leaves "abcde", calls
            // onLongText once and then onTextChange with "abcde".
            const qsizetype cut = Graphemes::offsetAfter(current, *m_options.maxCharacterLimit);
            m_settingText = true;
            m_editor->setPlainText(current.left(cut));
            m_editor->moveCursor(QTextCursor::End);
            m_settingText = false;
            if (m_options.onLongText)
                m_options.onLongText();
        }
        // Read again from the editor, since the text may have just been cut.
        if (m_options.onTextChange)
            m_options.onTextChange(text());
    }
    syncControls();
    syncHeight();
}

void ChatInputBar::syncControls()
{
    // A change between an empty and a non-empty text eases the controls in and out over 0.15 s;
    // any other change (streaming, the first look) is made at once.
    const bool empty = m_editor->document()->isEmpty();
    // On the first call m_shownEmpty has no value, so the controls take their first look without
    // easing.
    const bool eased = m_shownEmpty && *m_shownEmpty != empty;
    m_shownEmpty = empty;
    const double duration = eased ? emptinessDuration : 0;
    const bool commands = empty && !m_isStreaming;
    // An optional without a value differs from both true and false, so the first call applies the
    // state whichever it is.
    if (m_commandsShown != commands) {
        m_commandsShown = commands;
        // The icon grows from nothing about its centre as it fades in; the chip only fades.
        if (m_commands)
            Motion::scaleFade(m_commands, commands, 0.00001, duration, QEasingCurve::InOutQuad);
        if (m_commandsChip)
            Motion::fadeVisible(m_commandsChip, commands, duration, QEasingCurve::InOutQuad);
    }
    // Emptiness and having something to send differ for whitespace: a single space hides the
    // commands but leaves send disabled. Typing "a" after it enables send at once, as emptiness
    // did not change. While streaming the button stays enabled so that it can stop the answer.
    const bool enabled = m_isStreaming || !trimmed(text()).isEmpty();
    m_send->setEnabled(enabled);
    if (m_sendShownEnabled == enabled)
        return;
    m_sendShownEnabled = enabled;
    // Starts from the look reached so far, so turning back midway does not jump: from 0.3 towards
    // 1, the halfway step gives 0.65.
    const double from = m_sendLook;
    const double to = enabled ? 1.0 : 0.0;
    // The step function may run after the bar is gone; the guarded pointer then reads null and the
    // step does nothing.
    QPointer<ChatInputBar> self(this);
    Motion::animate(this, "sendLook", isVisible() ? duration : 0, QEasingCurve::InOutQuad, [self, from, to](double v) {
        if (!self)
            return;
        self->m_sendLook = from + (to - from) * v;
        self->m_send->update();
    });
}

void ChatInputBar::syncFocusLook()
{
    const bool focused = m_editor->hasFocus();
    update();
    if (m_shownFocus == focused)
        return;
    // Eased in and out; at once while hidden or under reduced motion.
    const bool eased = isVisible();
    // Recorded before the animation starts, so a repeated focus event for the same state returns
    // above and does not restart it.
    m_shownFocus = focused;
    const double from = m_focusLook;
    const double to = focused ? 1.0 : 0.0;
    QPointer<ChatInputBar> self(this);
    Motion::animate(this, "focusLook", eased ? focusDuration : 0, QEasingCurve::InOutQuad, [self, from, to](double v) {
        if (!self)
            return;
        self->m_focusLook = from + (to - from) * v;
        self->update();
    });
}

void ChatInputBar::syncHeight()
{
    const int height = editorHeight();
    // setFixedHeight sends the editor a resize, which the event filter routes back here. Skipping
    // an unchanged height ends that loop.
    if (m_editor->height() != height)
        m_editor->setFixedHeight(height);
    // Past its tallest the editor scrolls inside its frame.
    m_editor->setVerticalScrollBarPolicy(height >= maxEditorHeight ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

// Used for the placeholder and, at each paint, for the scope and commands controls. With an
// override, the fill passed along is the one paintEvent gives the field, so readability is judged
// against the real background.
QColor ChatInputBar::mutedInk() const
{
    if (!m_options.foregroundOverride)
        return paletteColor(ColorToken::textMuted);
    // The given foreground faded, as far as it still reads over the field.
    return readableOnPage(withOpacity(*m_options.foregroundOverride, 0.55), 4.5,
                          m_options.inputBackgroundColor.value_or(paletteColor(ColorToken::surface)));
}

void ChatInputBar::restyle()
{
    // Starts from the editor's present palette, so the roles not set below keep their colours.
    QPalette palette = m_editor->palette();
    palette.setColor(QPalette::Text, m_options.foregroundOverride.value_or(paletteColor(ColorToken::text)));
    palette.setColor(QPalette::PlaceholderText, mutedInk());
    m_editor->setPalette(palette);
    m_editor->setFont(appFont(13, QFont::Normal));
    m_scopeLabel->setFont(appFont(11, QFont::Normal));
    QPalette labelPalette = m_scopeLabel->palette();
    labelPalette.setColor(QPalette::WindowText, paletteColor(ColorToken::textTertiary));
    m_scopeLabel->setPalette(labelPalette);
    update();
}

// The fill goes down first without a pen, then one kind of outline over it. The half-point inset
// puts a one-point line on whole pixels and keeps it inside the widget.
void ChatInputBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = m_options.inputCornerRadius;
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_options.inputBackgroundColor.value_or(paletteColor(ColorToken::surface)));
    painter.drawRoundedRect(bounds, radius, radius);
    if (m_options.showGradientBorder) {
        // The muted line and the gradient blend into each other as the focus comes and goes.
        const double look = focusLook();
        painter.setBrush(Qt::NoBrush);
        // At a look of 0.25 the muted line is drawn at 0.75 and the gradient at 0.25; at 0 or 1
        // one of them is skipped altogether.
        if (look < 1) {
            painter.setOpacity(1 - look);
            painter.setPen(QPen(paletteColor(ColorToken::textMuted), 1.3));
            painter.drawRoundedRect(bounds, 16, 16);
        }
        if (look > 0) {
            QLinearGradient gradient(bounds.topLeft(), bounds.topRight());
            gradient.setColorAt(0, QColor(0x70, 0xB7, 0xFF, 204));
            gradient.setColorAt(0.5, QColor(0x65, 0xF1, 0xE8, 204));
            gradient.setColorAt(1, QColor(0xBF, 0x4D, 0xF4, 204));
            painter.setOpacity(look);
            painter.setPen(QPen(QBrush(gradient), 1.3));
            painter.drawRoundedRect(bounds, 16, 16);
        }
        painter.setOpacity(1);
    } else {
        painter.setPen(QPen(paletteColor(ColorToken::border), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(bounds, radius, radius);
    }
}

// restyle sets palettes on the children and not on the bar, so it does not bring a palette change
// back here.
void ChatInputBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void ChatInputBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The width may have been settled while the bar was hidden, so the height is measured again
    // for it.
    syncHeight();
    if (m_options.focusesOnAppear && !m_hasTakenInitialFocus) {
        // Set before the work is queued, so hiding and showing the bar again neither queues it
        // twice nor takes the focus later on.
        m_hasTakenInitialFocus = true;
        QPointer<ChatInputEditor> editor(m_editor);
        // Runs on a later turn of the main loop, once the show has been handled; the editor may
        // have been destroyed by then, hence the guarded pointer.
        DispatchQueue::runOnMain(0, [editor] {
            if (!editor)
                return;
            if (editor->window())
                editor->setFocus(Qt::OtherFocusReason);
            editor->moveCursor(QTextCursor::End);
        });
    }
}

void ChatInputBar::hideEvent(QHideEvent *event)
{
    m_editor->clearFocus();
    QWidget::hideEvent(event);
}

// Watches without consuming: the base filter's answer lets the editor handle the same events
// itself. A new width can wrap the text differently, so a resize calls for a new height.
bool ChatInputBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        syncFocusLook();
    if (watched == m_editor && event->type() == QEvent::Resize)
        syncHeight();
    return QWidget::eventFilter(watched, event);
}

} // namespace murvane::Chat
