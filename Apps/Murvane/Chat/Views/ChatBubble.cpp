/*
 * Shows one chat message as a bubble: questions in a tinted box on the right, answers on the left,
 * system messages as an empty widget of zero height. ChatBubble builds its parts once from the
 * message type and the streaming flag, then showText() fills in the text and decides whether it
 * has to be rendered again. Below the text, an ActionOverlay holds the date and the buttons that
 * fade in on hover; a streaming bubble has none. Clicks run through callbacks the owner passes in,
 * and feedback is also remembered in the bubble so that the buttons can show it.
 */
#include "Murvane/Chat/Views/ChatBubble.h"

#include "Murvane/Chat/Views/CommandChips.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/UIKit/Motion.h"
#include "Murvane/UIKit/Symbols.h"
#include "MurvaneExtensions/Formatters.h"
#include "MurvaneExtensions/Markdown.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/Views/AttributedTextView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace murvane::Chat {

namespace chatbubble_detail {

constexpr int userBoxMaxWidth = 560;

AttributedTextView::Style textStyle(double lineSpacing)
{
    // The view takes a factor, so the extra points are turned into a share of the font height.
    // With a font 16 high, a spacing of 6 gives 1 + 6/16 = 1.375. The lower bound of 1 prevents a
    // division by zero.
    const QFont font = appFont(13, QFont::Normal);
    // Line spacing in points added to the font's own line height.
    const double lineHeight = 1 + lineSpacing / std::max(1.0, double(QFontMetrics(font).height()));
    return {.font = font,
            .color = paletteColor(ColorToken::text),
            .linkColor = paletteColor(ColorToken::accent),
            .lineHeight = lineHeight};
}

// Changes WindowText, the role a QLabel draws its text with, and keeps the rest of the label's
// palette. The colour is a fixed copy, so it has to be set again when the theme changes.
void setLabelColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// The tinted box of a question.
class UserBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A stroke of width 1 reaches half a unit to each side of its path. The inset keeps the
        // whole border inside the widget: a 100 by 40 box is outlined as 99 by 39.
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(paletteColor(ColorToken::accent, 0.22), 1));
        painter.setBrush(paletteColor(ColorToken::accent, 0.1));
        painter.drawRoundedRect(bounds, 12, 12);
    }
};

} // namespace chatbubble_detail

using namespace chatbubble_detail;

// ---- ActionButton ----

ActionButton::ActionButton(QString id, QString symbol, QString activeSymbol, bool danger, QWidget *parent)
    : HoverButton(parent), m_id(std::move(id)), m_symbol(std::move(symbol)), m_activeSymbol(std::move(activeSymbol)),
      m_danger(danger)
{
    setObjectName(m_id);
    setAccessibleName(m_id);
    setFixedSize(18, 18);
}

void ActionButton::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    update();
}

// The active state wins over hovering, and a dangerous button turns red only while hovered. The
// colour is worked out at each paint, so a palette change needs no more than update().
QColor ActionButton::inkColor() const
{
    if (m_active)
        return paletteColor(ColorToken::text);
    if (isHovered())
        return m_danger ? QColor(0xFF, 0x3B, 0x30) : paletteColor(ColorToken::text);
    return paletteColor(ColorToken::textMuted);
}

void ActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Buttons without an active symbol, such as copy, keep their normal one. The 10 by 10 symbol
    // sits in the middle of the fixed 18 by 18 button, with 4 on each side.
    const QString symbol = m_active && !m_activeSymbol.isEmpty() ? m_activeSymbol : m_symbol;
    Symbols::draw(painter, symbol, QRectF(4, 4, 10, 10), inkColor());
}

// ---- ActionOverlay ----

ActionOverlay::ActionOverlay(Qt::Alignment alignment, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(4);
    setMinimumHeight(14);
    m_group = new QWidget(this);
    auto *buttons = new QHBoxLayout(m_group);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    struct Spec
    {
        const char *id;
        const char *symbol;
        const char *active;
        bool danger;
    };
    // The ids link this table to m_actions and to the lookups by button(). Renaming one here means
    // renaming it in setActions() and setActiveFeedback() too.
    const Spec specs[] = {{"copy", "doc.on.doc", "", false},
                          {"like", "hand.thumbsup", "hand.thumbsup.fill", false},
                          {"dislike", "hand.thumbsdown", "hand.thumbsdown.fill", false},
                          {"restore", "arrow.counterclockwise", "", false},
                          {"delete", "trash", "", true}};
    for (const Spec &spec : specs) {
        auto *button = new ActionButton(QString::fromLatin1(spec.id), QString::fromLatin1(spec.symbol),
                                        QString::fromLatin1(spec.active), spec.danger, m_group);
        connect(button, &QAbstractButton::clicked, this, [this, id = button->id()] {
            // Ignores a click that comes while the buttons are fading out, when they are still
            // shown and could be triggered from the keyboard.
            if (!m_actionsVisible)
                return;
            // value() returns a copy, so the running callback stays intact even if it leads to
            // setActions() replacing the map. An id without a callback yields an empty function
            // and the click does nothing.
            if (const std::function<void()> action = m_actions.value(id))
                action();
        });
        buttons->addWidget(button);
        m_buttons.append(button);
    }
    m_date = new QLabel(this);
    m_date->setTextFormat(Qt::PlainText);
    m_date->setObjectName(QStringLiteral("date"));
    // The buttons keep their room while faded out, so the date does not move when they show; once
    // faded out they are hidden too, so neither the keyboard nor a screen reader reaches them.
    m_group->setObjectName(QStringLiteral("actionButtons"));
    m_group->setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy keep = m_group->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_group->setSizePolicy(keep);
    Motion::fade(m_group, 0, 0);
    m_group->setVisible(false);
    // The date stays at the outer edge in both layouts, and the buttons appear on its inner side.
    if (alignment & Qt::AlignRight) {
        row->addStretch(1);
        row->addWidget(m_group);
        row->addWidget(m_date);
    } else {
        row->addWidget(m_date);
        row->addWidget(m_group);
        row->addStretch(1);
    }
    restyle();
}

void ActionOverlay::setActions(bool showFeedback, std::function<void()> onCopy, std::function<void()> onLike,
                               std::function<void()> onDislike, std::function<void()> onDelete,
                               std::function<void()> onRestore)
{
    // Replaces all callbacks at once. Restore and delete are shown only when they have a callback,
    // the two feedback buttons follow showFeedback, and copy is shown in every case.
    m_actions = {{QStringLiteral("copy"), onCopy},
                 {QStringLiteral("like"), onLike},
                 {QStringLiteral("dislike"), onDislike},
                 {QStringLiteral("delete"), onDelete},
                 {QStringLiteral("restore"), onRestore}};
    button(QStringLiteral("copy"))->setVisible(true);
    button(QStringLiteral("like"))->setVisible(showFeedback);
    button(QStringLiteral("dislike"))->setVisible(showFeedback);
    button(QStringLiteral("restore"))->setVisible(bool(onRestore));
    button(QStringLiteral("delete"))->setVisible(bool(onDelete));
}

void ActionOverlay::setDateText(const QString &text)
{
    m_date->setText(text);
}

void ActionOverlay::setActiveFeedback(const std::optional<QString> &feedback)
{
    // An empty optional equals neither string, so nullopt switches both buttons off, and at most
    // one of them can be active.
    button(QStringLiteral("like"))->setActive(feedback == QStringLiteral("like"));
    button(QStringLiteral("dislike"))->setActive(feedback == QStringLiteral("dislike"));
}

// Clicks are blocked or allowed at once, while the look follows in a fade. When showing, the group
// is made visible before its fade begins; when hiding, it is hidden only after the fade has run.
void ActionOverlay::setActionsVisible(bool visible)
{
    if (visible == m_actionsVisible)
        return;
    m_actionsVisible = visible;
    m_group->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    if (visible)
        m_group->setVisible(true);
    Motion::fade(m_group, visible ? 1 : 0, actionsFadeSeconds, QEasingCurve::InOutQuad);
    Motion::animate(m_group, "hideFaded", visible ? 0 : actionsFadeSeconds, QEasingCurve::Linear,
                    [this, group = QPointer<QWidget>(m_group)](double progress) {
                        // The state is looked at again at the end, so a pointer that came back
                        // during the fade keeps the buttons visible. The group is checked first,
                        // as it may have been deleted by then.
                        if (progress >= 1 && group && !m_actionsVisible)
                            group->setVisible(false);
                    });
}

// Returns null for an unknown id. The callers here use the result unchecked, so they may only ask
// for ids from the constructor's table.
ActionButton *ActionOverlay::button(const QString &id) const
{
    for (ActionButton *button : m_buttons)
        if (button->id() == id)
            return button;
    return nullptr;
}

// The label holds copies of its font and colour, so both are assigned anew; the buttons look up
// theirs while painting.
void ActionOverlay::restyle()
{
    m_date->setFont(appFont(10, QFont::Normal));
    setLabelColor(m_date, paletteColor(ColorToken::textTertiary));
    for (ActionButton *button : m_buttons)
        button->update();
}

// ---- ChatBubble ----

ChatBubble::ChatBubble(ChatMessagePtr message, bool isStreaming, BubbleActions actions, QWidget *parent)
    : QWidget(parent), m_message(std::move(message)), m_isStreaming(isStreaming), m_actions(std::move(actions)),
      m_displayText(m_message->text())
{
    setAttribute(Qt::WA_Hover);
    setObjectName(QStringLiteral("chatBubble"));
    build();
    // Only a streaming message is followed as its text changes. Other bubbles read the text at
    // construction and again in refreshCommands(). The connection ends with the bubble, which is
    // its context object.
    if (dynamic_cast<StreamingMessage *>(m_message.get())) {
        connect(m_message.get(), &ChatMessage::textChanged, this, [this] {
            m_displayText = m_message->text();
            showText();
        });
    }
}

QString ChatBubble::dateText(const QDateTime &date)
{
    return Date::smartTimestamp(date, Clock::shared().now());
}

// Runs once, from the constructor. A system message returns early without text view or action row,
// which is why the other methods test those pointers for null.
void ChatBubble::build()
{
    m_column = new QVBoxLayout(this);
    m_column->setSpacing(0);
    const MessageType type = m_message->messageType();
    if (type == MessageType::system) {
        m_column->setContentsMargins(0, 0, 0, 0);
        setFixedHeight(0);
        return;
    }
    if (type == MessageType::user) {
        m_column->setContentsMargins(68, 8, 8, 8);
        auto *boxRow = new QHBoxLayout;
        boxRow->setContentsMargins(0, 0, 0, 0);
        boxRow->addStretch(1);
        m_box = new UserBox(this);
        m_box->setObjectName(QStringLiteral("questionBox"));
        m_box->setMaximumWidth(userBoxMaxWidth);
        auto *inBox = new QVBoxLayout(m_box);
        inBox->setContentsMargins(14, 10, 14, 10);
        m_text = new AttributedTextView(OutsideLinkKind::webPageOrMail, m_box);
        m_text->setObjectName(QStringLiteral("chatBubbleText"));
        inBox->addWidget(m_text);
        boxRow->addWidget(m_box);
        m_column->addLayout(boxRow);
        m_actionRow = new ActionOverlay(Qt::AlignRight, this);
        m_column->addWidget(m_actionRow);
    } else {
        m_column->setContentsMargins(8, 8, 88, 8);
        m_thinking = new ThinkingIndicator(this);
        m_thinking->setObjectName(QStringLiteral("thinkingIndicator"));
        m_column->addWidget(m_thinking);
        m_text = new AttributedTextView(OutsideLinkKind::webPageOrMail, this);
        m_text->setObjectName(QStringLiteral("chatBubbleText"));
        m_column->addWidget(m_text);
        m_column->addSpacing(0);
        // The truncation note, command chips and action row belong to a finished answer, so a
        // bubble built as streaming never gets them from here.
        if (!m_isStreaming) {
            // StreamingChatService sets this same finish reason, "length", when an answer reaches
            // its size or attachment limit.
            if (auto *answer = dynamic_cast<AssistantMessage *>(m_message.get());
                answer && answer->finishReason() == QStringLiteral("length")) {
                m_note = new QWidget(this);
                m_note->setObjectName(QStringLiteral("truncationNote"));
                auto *noteRow = new QHBoxLayout(m_note);
                noteRow->setContentsMargins(0, 4, 0, 0);
                noteRow->setSpacing(5);
                auto *icon = new QLabel(m_note);
                icon->setPixmap(QPixmap::fromImage(
                        Symbols::image(QStringLiteral("info.circle"), 11, paletteColor(ColorToken::textMuted))));
                auto *label = new QLabel(localized(QStringLiteral("chat.response_truncated")), m_note);
                label->setTextFormat(Qt::PlainText);
                label->setFont(appFont(12, QFont::Normal));
                setLabelColor(label, paletteColor(ColorToken::textMuted));
                noteRow->addWidget(icon);
                noteRow->addWidget(label);
                noteRow->addStretch(1);
            }
            // Comes before the closing showText(), which picks the padding below the text by
            // whether there are chips.
            refreshCommands();
            if (m_note)
                m_column->addWidget(m_note);
            m_actionRow = new ActionOverlay(Qt::AlignLeft, this);
            m_column->addWidget(m_actionRow);
        }
    }
    if (m_actionRow) {
        m_actionRow->setDateText(dateText(m_message->date()));
        wireActions();
    }
    showText();
}

void ChatBubble::showText()
{
    if (!m_text)
        return;
    // The indicator stands in for the text until the first characters arrive, then the two swap. A
    // finished answer with empty text shows no indicator.
    const bool thinking = m_isStreaming && m_displayText.isEmpty();
    if (m_thinking)
        m_thinking->setVisible(thinking);
    m_text->setVisible(!thinking);
    // While an answer streams, its text is shown plain, with any markup visible as typed.
    // Questions are shown plain as well.
    const bool markdown = !m_isStreaming && m_message->messageType() == MessageType::assistant;
    // Avoids rendering the same text again. An empty QTextDocument counts one character, so the
    // last test lets a view that holds nothing yet be filled even when the remembered text already
    // matches.
    if (thinking || (m_shownText == m_displayText && m_shownMarkdown == markdown && m_text->document()->characterCount() > 1))
        return;
    m_shownText = m_displayText;
    m_shownMarkdown = markdown;
    const AttributedTextView::Style style = textStyle(m_message->messageType() == MessageType::user ? 6 : 7);
    if (markdown)
        m_text->setAttributed(Markdown::attributedString(m_displayText), style);
    else
        m_text->setPlain(m_displayText, style);
    // The answer is padded 4 above and 4 (with chips) or 6 below.
    if (m_message->messageType() != MessageType::user)
        m_text->setContentsMargins(0, 4, 0, m_chips ? 4 : 6);
    updateGeometry();
}

// Rebuilds the chips from the message's current commands and takes up text that has changed since.
// Streaming bubbles and questions are left alone.
void ChatBubble::refreshCommands()
{
    if (m_isStreaming || m_message->messageType() == MessageType::user || !m_column)
        return;
    if (m_chips) {
        // Deleted later rather than at once, because the refresh may come from a click on one of
        // these chips, whose handler would still be running.
        m_chips->deleteLater();
        m_column->removeWidget(m_chips);
        m_chips = nullptr;
    }
    const std::optional<QList<Button>> commands = m_message->currentCommands();
    if (commands && !commands->isEmpty()) {
        std::function<void(const Button &)> onCommand = m_actions.onCommand;
        m_chips = new CommandChipsView(*commands, onCommand, this);
        m_chips->setContentsMargins(0, 0, 0, 6);
        // After the text, before the note and the action row.
        m_column->insertWidget(m_column->indexOf(m_text) + 1, m_chips);
    }
    // Forgetting the shown text makes showText() render again, which also moves the bottom padding
    // between 4 with chips and 6 without. Before the first Markdown rendering there is nothing to
    // redo.
    if (m_text && m_shownMarkdown) {
        m_shownText.clear();
        m_displayText = m_message->text();
        showText();
    }
}

void ChatBubble::setActions(BubbleActions actions)
{
    m_actions = std::move(actions);
    wireActions();
}

void ChatBubble::wireActions()
{
    if (!m_actionRow)
        return;
    // The feedback callbacks are stored in the overlay and go through a guarded pointer, so they
    // do nothing once the bubble is gone.
    QPointer<ChatBubble> self(this);
    const bool user = m_message->messageType() == MessageType::user;
    // Rating is offered only on messages that are not questions, and only if the owner wants
    // feedback. Restore is likewise withheld from questions, while delete is passed on for both.
    const bool rates = !user && bool(m_actions.onFeedback);
    m_actionRow->setActions(
            rates, m_actions.onCopy,
            rates ? std::function<void()>([self] { if (self) self->toggleFeedback(QStringLiteral("like")); }) : nullptr,
            rates ? std::function<void()>([self] { if (self) self->toggleFeedback(QStringLiteral("dislike")); }) : nullptr,
            m_actions.onDelete, user ? nullptr : m_actions.onRestore);
    // Feedback and hover state live in the bubble and are passed on again here, so the row matches
    // them after every change of actions.
    m_actionRow->setActiveFeedback(m_activeFeedback);
    m_actionRow->setActionsVisible(m_hovered);
}

// Choosing the active value again withdraws it: like gives like, a second like gives nullopt, and
// dislike after like gives dislike. The buttons change before the owner is told and do not wait
// for its reply.
void ChatBubble::toggleFeedback(const QString &value)
{
    m_activeFeedback = m_activeFeedback == value ? std::nullopt : std::optional<QString>(value);
    if (m_actionRow)
        m_actionRow->setActiveFeedback(m_activeFeedback);
    if (m_actions.onFeedback)
        m_actions.onFeedback(m_activeFeedback);
}

// The state is kept even without an action row.
void ChatBubble::setHovered(bool hovered)
{
    m_hovered = hovered;
    if (m_actionRow)
        m_actionRow->setActionsVisible(hovered);
}

void ChatBubble::enterEvent(QEnterEvent *event)
{
    setHovered(true);
    QWidget::enterEvent(event);
}

void ChatBubble::leaveEvent(QEvent *event)
{
    setHovered(false);
    QWidget::leaveEvent(event);
}

void ChatBubble::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The text was rendered with the old theme's colours, so the remembered text is cleared to
    // have it rendered anew. System messages have no text view and skip this.
    if (event->type() == QEvent::PaletteChange && m_text) {
        m_shownText.clear();
        showText();
        if (m_actionRow)
            m_actionRow->restyle();
    }
}

} // namespace murvane::Chat
