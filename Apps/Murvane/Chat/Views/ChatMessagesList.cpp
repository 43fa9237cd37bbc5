/*
 * Shows one chat model as a stack of three pages and turns the model's signals into edits of its
 * rows. An insert, removal, replacement or reset changes m_bubbles and the m_rows layout together,
 * then refreshActions hands out the buttons' callbacks and syncContent picks the page. m_bubbles
 * runs parallel to the model's messages, index for index, and an index out of range falls back to
 * rebuild. Scrolls are posted to the main queue and end in scrollToEnd, which settles the layout
 * before it reads the bar. Clicks travel the other way, through actionsFor, to the model or to the
 * host's handlers in Options.
 */
#include "Murvane/Chat/Views/ChatMessagesList.h"

#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/Chat/RecordingChatViewModel.h"
#include "Murvane/Chat/Views/CommandChips.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/UIKit/LoadingView.h"
#include "Murvane/UIKit/PageScrollArea.h"
#include "Murvane/UIKit/Symbols.h"
#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/Graphemes.h"
#include "MurvaneExtensions/Pasteboard.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Workspace/Workspace.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/Views/Motion.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

namespace murvane::Chat {

namespace chatmessageslist_detail {

// How often the streaming text moves the list at most (seconds).
constexpr double streamScrollInterval = 0.15;

// QLabel draws its text in the palette's WindowText role, so that is the role given the token.
void colorLabel(QLabel *label, ColorToken token, double opacity = 1)
{
    setTokenColor(label, QPalette::WindowText, token, opacity);
}

// The format is fixed to plain text because QLabel otherwise guesses it, and a string that looks
// like markup would be rendered instead of shown as written.
QLabel *plainLabel(const QString &text, const QFont &font, ColorToken token, QWidget *parent, double opacity = 1)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    colorLabel(label, token, opacity);
    return label;
}

// One example question of the general empty state.
class SuggestionRow : public HoverButton
{
public:
    SuggestionRow(QString display, QWidget *parent) : HoverButton(parent), m_display(std::move(display))
    {
        setAccessibleName(m_display);
        setObjectName(QStringLiteral("suggestionRow"));
        // A row takes the column's width but keeps the height of its hint, so spare height in the
        // column does not stretch it.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // As wide as the whole question with its padding and chevron; narrower, the text is elided.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(appFont(13, QFont::Normal));
        // A question 200 px wide asks for 200 + 12 + 32 = 244 px, which leaves paintEvent exactly
        // 200 px for the text, so nothing is elided at the hinted width.
        return QSize(metrics.horizontalAdvance(m_display) + textInsets, metrics.height() + 20);
    }
    // A row may shrink to 120 px because its text can be elided; its height is not given up.
    QSize minimumSizeHint() const override { return QSize(120, sizeHint().height()); }
    // Text from the left edge, room for the chevron at the right.
    static constexpr int textInsets = 12 + 32;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Drawn in by half a pixel, the 1 px outline runs along pixel centres and stays inside the
        // widget instead of being cut at its edge.
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(paletteColor(isHovered() ? ColorToken::border : ColorToken::borderSubtle), 1));
        painter.setBrush(isHovered() ? paletteColor(ColorToken::surface) : paletteColor(ColorToken::text, 0.02));
        painter.drawRoundedRect(bounds, 9, 9);
        painter.setFont(appFont(13, QFont::Normal));
        painter.setPen(paletteColor(ColorToken::textMuted));
        // With insets of 12 and 32, a row 244 px wide has its text from 12 to 212, and the chevron
        // starts at 222, clear of it.
        const QRectF text = QRectF(rect()).adjusted(12, 0, -(textInsets - 12), 0);
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(painter.font()).elidedText(m_display, Qt::ElideRight, int(text.width())));
        // A faint mark, though one that still shows over the row (3:1).
        Symbols::draw(painter, QStringLiteral("chevron.right"), QRectF(width() - 22, height() / 2.0 - 5, 10, 10),
                      readableOnPage(paletteColor(ColorToken::textTertiary, 0.6), 3.0, painter.brush().color()));
    }
private:
    QString m_display;
};

// A recording's chat is reported under the plain name chat. The switch has no default, so a
// compiler can warn when a placement is added and not mapped; the return after it covers a value
// outside the enum.
analytics::Placement analyticsPlacement(Placement placement)
{
    switch (placement) {
    case Placement::copilot: return analytics::Placement::copilot;
    case Placement::recording: return analytics::Placement::chat;
    case Placement::general: return analytics::Placement::general_chat;
    }
    return analytics::Placement::general_chat;
}

} // namespace chatmessageslist_detail

using namespace chatmessageslist_detail;

// m_model is read from m_options and not from the parameter, which has been moved from by then, so
// m_options has to stay declared before m_model. Later code goes through m_model: it turns null
// when the model is destroyed, while the raw pointer in m_options does not.
ChatMessagesList::ChatMessagesList(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_model(m_options.viewModel)
{
    setObjectName(QStringLiteral("chatMessagesList"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_loading = new QWidget(this);
    auto *loadingLayout = new QVBoxLayout(m_loading);
    auto *spinner = new LoadingView(QString(), 4, withOpacity(palette().color(QPalette::WindowText), 0.75), m_loading);
    spinner->setFixedSize(100, 100);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    loadingLayout->addStretch(1);
    m_stack->addWidget(m_loading);

    buildEmptyState();
    // The empty state's texts and example questions are built in the theme's colours: a change of
    // theme builds it again, in its place.
    onThemeChange(this, [this] {
        // buildEmptyState overwrites m_empty, so the old page, and whether it is the one on
        // screen, are noted first.
        QWidget *old = m_empty;
        const bool shown = m_stack->currentWidget() == old;
        buildEmptyState();
        if (shown)
            m_stack->setCurrentWidget(m_empty);
        // The old page leaves the stack only after the new one has been made current; removing the
        // current page would let the stack switch to another by itself. The position in the stack
        // does not matter, since pages are chosen by pointer.
        m_stack->removeWidget(old);
        old->deleteLater();
    });

    m_scroll = pageScrollArea(QStringLiteral("chatScroll"), this);
    // Only the bar's look is switched off. Its value and maximum still exist, and scrollToEnd
    // works through them.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The conversation lies on its host's ground.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_column = new QWidget(m_scroll);
    m_column->setAutoFillBackground(false);
    m_rows = new QVBoxLayout(m_column);
    m_rows->setContentsMargins(0, 8, 0, 8);
    m_rows->setSpacing(10);
    // The copilot's conversation sits at the bottom of its area; the others start at the top.
    const bool bottomAnchored = m_model && m_model->placement() == Placement::copilot;
    // The layout holds one stretch: first for the copilot, pushing the bubbles down, and last
    // otherwise. Two messages lie as stretch, 0, 1 in the copilot and as 0, 1, stretch elsewhere.
    // rebuild and insertRow compute their positions from this while asking the model for its
    // placement again, so the placement must not change after construction.
    m_rows->addStretch(1);
    if (!bottomAnchored) {
        m_rows->removeItem(m_rows->itemAt(0));
        m_rows->addStretch(1);
    }
    m_scroll->setWidget(m_column);
    m_stack->addWidget(m_scroll);

    if (m_model) {
        // insertRow and replaceRow read the message back from the model by index, so these signals
        // have to come after the model's list has changed.
        connect(m_model, &ViewModel::messageInserted, this, &ChatMessagesList::insertRow);
        connect(m_model, &ViewModel::messageRemoved, this, &ChatMessagesList::removeRow);
        connect(m_model, &ViewModel::messageReplaced, this, &ChatMessagesList::replaceRow);
        connect(m_model, &ViewModel::messagesReset, this, &ChatMessagesList::rebuild);
        connect(m_model, &ViewModel::isLoadingChanged, this, &ChatMessagesList::syncContent);
        connect(m_model, &ViewModel::shouldScrollToBottomChanged, this, [this] {
            if (!m_model || !m_model->shouldScrollToBottom())
                return;
            // The flag is a request that is used up here: cleared at once, it can be raised again
            // for the next scroll, and a signal that finds it false ends at the check above. A
            // request made while another page shows is dropped, as syncContent jumps to the end
            // when messages appear.
            m_model->setShouldScrollToBottom(false);
            if (m_content == Content::messages)
                scrollSoon();
        });
        connect(m_model->streamingService(), &StreamingChatService::streamTextChanged, this, [this] {
            // At most one look per 150 ms, the latest text of each interval.
            if (m_streamScrollPending)
                return;
            // A token that arrives 0.05 s after the last look waits 0.15 - 0.05 = 0.10 s; one that
            // arrives after 0.15 s or more, or as the first of all (m_lastStreamScroll is -1),
            // waits 0 s. Tokens that come during the wait return early, as the pending look will
            // find their text too.
            const double now = Clock::shared().monotonic();
            const double wait = m_lastStreamScroll < 0 ? 0 : std::max(0.0, streamScrollInterval - (now - m_lastStreamScroll));
            m_streamScrollPending = true;
            QPointer<ChatMessagesList> self(this);
            DispatchQueue::runOnMain(wait, [self] {
                if (!self)
                    return;
                // Cleared before the checks below, because an early return with the flag still set
                // would stop the list from following any later text.
                self->m_streamScrollPending = false;
                self->m_lastStreamScroll = Clock::shared().monotonic();
                // The state is asked again because the model may have gone, or the page changed,
                // during the wait.
                if (!self->m_model || self->m_content != Content::messages)
                    return;
                // The service's text can still change when this list holds no streaming message,
                // and then there is nothing to follow.
                const QList<ChatMessagePtr> &messages = self->m_model->messages();
                if (std::any_of(messages.cbegin(), messages.cend(),
                                [](const ChatMessagePtr &m) { return dynamic_cast<StreamingMessage *>(m.get()); }))
                    self->scrollSoon();
            });
        });
    }
    // Comes last because it fills m_rows and selects among the pages, so all three must already be
    // in the stack.
    rebuild();
}

// Takes off at most one mark at each end, and only if both ends have one: “Sum up” is sent as Sum
// up, while a question that merely ends in a quoted word is sent whole. The size check keeps a
// lone quotation mark from counting as both ends of a pair.
QString ChatMessagesList::suggestionMessage(const QString &text)
{
    // An example written between one pair of quotation marks is sent without them; any other
    // example is sent as it reads, so its first and last letters stay.
    static const QString opening = QStringLiteral("\"\u201C");
    static const QString closing = QStringLiteral("\"\u201D");
    if (text.size() >= 2 && opening.contains(text.front()) && closing.contains(text.back()))
        return text.mid(1, text.size() - 2);
    return text;
}

// Trims each end on its own, however many marks stand there. The bounds stop at each other, so a
// text of nothing but marks gives an empty string. The result is for display only; the click sends
// what suggestionMessage makes of the original text.
QString ChatMessagesList::suggestionDisplay(const QString &text)
{
    static const QString quotes = QStringLiteral("\"\u201C\u201D");
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && quotes.contains(text.at(start)))
        ++start;
    while (end > start && quotes.contains(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// Builds a page for the model's placement, adds it to the stack and points m_empty at it. A page
// built earlier stays in the stack, so a caller that builds again has to remove it, as the theme
// handler does. The example questions are read here and stay as they are until the next build.
void ChatMessagesList::buildEmptyState()
{
    // The page scrolls when the column is shorter than it (a large scale factor under tall
    // banners): its texts and example questions keep their height instead of being pressed into
    // one another. It lies on its host's ground, like the conversation.
    QScrollArea *scroll = pageScrollArea(QStringLiteral("chatEmptyState"), this);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_empty = scroll;
    auto *page = new QWidget(scroll);
    page->setAutoFillBackground(false);
    auto *outer = new QVBoxLayout(page);
    // Without a model the general page is built, but with no example questions, since those come
    // from the model.
    const Placement placement = m_model ? m_model->placement() : Placement::general;
    if (placement == Placement::general) {
        outer->setContentsMargins(28, 32, 28, 32);
        auto *block = new QWidget(page);
        block->setMaximumWidth(560);
        auto *column = new QVBoxLayout(block);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        QFont title = appFont(20, QFont::Bold);
        title.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
        column->addWidget(plainLabel(localized(QStringLiteral("chat.empty_title")), title, ColorToken::text, block));
        column->addSpacing(8);
        QLabel *subtitle = plainLabel(localized(QStringLiteral("chat.empty_subtitle_pro")), appFont(13, QFont::Normal),
                                      ColorToken::textTertiary, block);
        subtitle->setWordWrap(true);
        column->addWidget(subtitle);
        column->addSpacing(22);
        const QStringList texts = m_model ? m_model->emptyState().texts : QStringList();
        if (!texts.isEmpty()) {
            QFont tryFont = appFont(10, QFont::Medium);
            tryFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
            // The tertiary text's own colour, as the subtitle above: at three quarters of it the
            // small capitals read at 2.3:1 over the sheet, too faint to read.
            column->addWidget(plainLabel(localized(QStringLiteral("chat.empty.try")), tryFont, ColorToken::textTertiary,
                                         block));
            column->addSpacing(8);
            auto *rows = new QVBoxLayout;
            rows->setSpacing(6);
            // At most the first three examples are shown; mid also copes with a shorter list.
            for (const QString &text : texts.mid(0, 3)) {
                auto *row = new SuggestionRow(suggestionDisplay(text), block);
                // The click carries the original text, not the trimmed one on the row, because
                // suggestionMessage has to see the quotation marks to decide about them.
                connect(row, &QAbstractButton::clicked, this, [this, text] { clickSuggestion(text); });
                rows->addWidget(row);
            }
            column->addLayout(rows);
        }
        // The block takes the column's width up to its own maximum, from the left: aligned, it
        // would keep its size hint and elide the example questions in a column with room for them.
        outer->addStretch(1);
        outer->addWidget(block);
        outer->addStretch(1);
    } else {
        outer->setSpacing(12);
        outer->addStretch(1);
        auto *icon = new QLabel(page);
        icon->setFixedSize(64, 64);
        QImage disc(64, 64, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so without this the corners outside the disc would
        // show whatever was in memory.
        disc.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the image is turned into a pixmap.
            QPainter painter(&disc);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(paletteColor(ColorToken::surface));
            painter.drawEllipse(QRectF(0, 0, 64, 64));
            // An inset of 16 on both sides centres the 32 px symbol in the 64 px disc.
            Symbols::draw(painter, QStringLiteral("bubble.left"), QRectF(16, 16, 32, 32), paletteColor(ColorToken::textMuted));
        }
        icon->setPixmap(QPixmap::fromImage(disc));
        outer->addWidget(icon, 0, Qt::AlignHCenter);
        outer->addSpacing(4);
        // Both lines wrap, centred, in a narrow column (the chat dock at a large scale factor).
        QLabel *start = plainLabel(localized(QStringLiteral("chat.start_conversation")), appFont(14, QFont::Medium),
                                   ColorToken::textMuted, page);
        start->setAlignment(Qt::AlignCenter);
        start->setWordWrap(true);
        outer->addWidget(start);
        QLabel *hint = plainLabel(localized(QStringLiteral("chat.select_command")), appFont(12, QFont::Normal),
                                  ColorToken::textMuted, page);
        hint->setAlignment(Qt::AlignCenter);
        hint->setWordWrap(true);
        hint->setContentsMargins(40, 0, 40, 0);
        outer->addWidget(hint);
        outer->addStretch(1);
    }
    scroll->setWidget(page);
    m_stack->addWidget(m_empty);
}

void ChatMessagesList::clickSuggestion(const QString &text)
{
    if (!m_model)
        return;
    // The same stripped text is sent and counted, so the reported length leaves out the quotation
    // marks around the example.
    const QString message = suggestionMessage(text);
    m_model->sendMessage(message);
    analytics::AppChat event{.meta = analytics::Meta{QStringLiteral("Send Suggested Chat Message"), Version(3, 5, 1)}};
    event.feature = analytics::AppFeature::chat_message;
    event.placement = analyticsPlacement(m_model->placement());
    event.action = analytics::UserAction::send;
    // Only a recording's chat has a recording to name; for other models the cast gives null and
    // the field keeps its default.
    if (auto *recording = qobject_cast<RecordingViewModel *>(m_model.data()))
        event.recordingId = recording->recordingId();
    // Counts what a reader sees as characters: an emoji built from several code points is one
    // here, whereas QString::size would count its UTF-16 units.
    event.characters = int(Graphemes::count(message));
    event.metadata = QStringLiteral("suggestion");
    AnalyticsTracker::trackEvent(AnalyticsEvent::appChat(event));
}

// Builds the callbacks of one bubble from its message and its place in the list. An action left
// unset is one the message does not offer, so the result goes stale when rows change and
// refreshActions has to build it again.
BubbleActions ChatMessagesList::actionsFor(const ChatMessagePtr &message, bool isLast) const
{
    QPointer<const ChatMessagesList> self(this);
    // The callbacks are stored in the bubble, so they hold the message weakly and do not prolong
    // its life; a click after it has gone does nothing.
    std::weak_ptr<ChatMessage> weak = message;
    BubbleActions actions;
    actions.onCopy = [self, weak] {
        if (ChatMessagePtr m = weak.lock(); m && self)
            const_cast<ChatMessagesList *>(self.data())->copy(m);
    };
    if (m_options.onFeedback) {
        // The handler and the id are copied, so a rating needs neither the list nor the message to
        // be alive.
        auto onFeedback = m_options.onFeedback;
        const QString id = message->id();
        actions.onFeedback = [onFeedback, id](const std::optional<QString> &feedback) { onFeedback(id, feedback); };
    }
    actions.onCommand = [self, weak](const Button &button) {
        if (ChatMessagePtr m = weak.lock(); m && self)
            const_cast<ChatMessagesList *>(self.data())->handleButton(m, button);
    };
    // A message still being streamed can be neither deleted nor restored to; both are offered once
    // a finished message stands in its place.
    const bool streaming = dynamic_cast<StreamingMessage *>(message.get()) != nullptr;
    QPointer<ViewModel> model = m_model;
    const QString id = message->id();
    if (!streaming) {
        actions.onDelete = [model, id] {
            if (model)
                model->deleteMessage(id);
        };
    }
    // Restoring to the last entry would have nothing after it to take back, so it is left out
    // there.
    if (message->messageType() == MessageType::assistant && !streaming && !isLast) {
        actions.onRestore = [model, id] {
            if (model)
                model->restoreToMessage(id);
        };
    }
    return actions;
}

// Routes a click by the button's kind. Links go out through the workspace, and commands go to the
// host, except the back button of a message with a command history, which is handled here. A
// category first opens its children inside the message, if that keeps a history, and is reported
// to the host in either case.
void ChatMessagesList::handleButton(const ChatMessagePtr &message, const Button &button)
{
    switch (button.kind) {
    case Button::Kind::link:
        // Only web pages and mail addresses leave the application; our own scheme, files and
        // anything else stay unopened.
        static_cast<void>(Workspace::shared().openOutsideLink(button.url, OutsideLinkKind::webPageOrMail));
        return;
    case Button::Kind::command:
        if (button.id == QStringLiteral("copilot_backButton") && message->hasCommandHistory()) {
            message->popCommands();
            // The message object was changed in place, so no row signal tells the list; the bubble
            // that shows it is found by identity and refreshed by hand.
            for (ChatBubble *bubble : std::as_const(m_bubbles))
                if (bubble->message() == message)
                    bubble->refreshCommands();
            // Raised on the model's behalf for whoever else listens; this list does not connect to
            // it.
            if (m_model)
                Q_EMIT m_model->messagesChanged();
            return;
        }
        if (m_options.onCommandClick)
            m_options.onCommandClick(MessageCommand{button.id, button.metadata});
        return;
    case Button::Kind::category:
        if (message->hasCommandHistory()) {
            // The level opened is labelled with the button's metadata, or with its title when it
            // has none.
            message->pushCommands(button.children, button.metadata.value_or(button.title));
            for (ChatBubble *bubble : std::as_const(m_bubbles))
                if (bubble->message() == message)
                    bubble->refreshCommands();
            if (m_model)
                Q_EMIT m_model->messagesChanged();
        }
        if (m_options.onCategoryClick)
            m_options.onCategoryClick(button.title);
        return;
    }
}

void ChatMessagesList::copy(const ChatMessagePtr &message)
{
    copyToClipboard(message->text());
    ApplicationManager::shared().showToast(Toast::Style::success, localized(QStringLiteral("app.action.copied")),
                                           std::nullopt, nullptr);
}

// Creates the bubble inside the column but leaves its place and its actions to the caller.
// refreshActions has to follow, because what a bubble offers depends on where it stands. Whether
// it streams is settled here from the message's type, so another message object needs another
// bubble.
ChatBubble *ChatMessagesList::makeBubble(const ChatMessagePtr &message)
{
    const bool streaming = dynamic_cast<StreamingMessage *>(message.get()) != nullptr;
    auto *bubble = new ChatBubble(message, streaming, {}, m_column);
    return bubble;
}

// Throws the rows away and makes them again from the model. This is also the way back to a
// consistent state when a signal's index does not fit, and with no model it leaves the list empty.
void ChatMessagesList::rebuild()
{
    for (ChatBubble *bubble : std::as_const(m_bubbles)) {
        m_rows->removeWidget(bubble);
        bubble->deleteLater();
    }
    m_bubbles.clear();
    if (m_model) {
        for (const ChatMessagePtr &message : m_model->messages()) {
            ChatBubble *bubble = makeBubble(message);
            // With the stretch last, count() - 1 is the place just before it; with the copilot's
            // stretch first, count() is the end. The first message thus goes to 0 or to 1, and
            // later ones follow in order.
            m_rows->insertWidget(m_rows->count() - 1 + (m_model->placement() == Placement::copilot ? 1 : 0), bubble);
            m_bubbles.append(bubble);
        }
    }
    refreshActions();
    syncContent();
    scrollSoon();
}

// An index that does not fit the model's list means the rows are out of step, so they are made
// again instead of patched.
void ChatMessagesList::insertRow(int index)
{
    if (!m_model || index < 0 || index >= m_model->messages().size())
        return rebuild();
    ChatBubble *bubble = makeBubble(m_model->messages().at(index));
    // Row 0 of the layout is the top stretch of the copilot's bottom-anchored list.
    const int offset = m_model->placement() == Placement::copilot ? 1 : 0;
    m_rows->insertWidget(index + offset, bubble);
    m_bubbles.insert(index, bubble);
    // Runs over all bubbles, not just the new one: the answer that was last until now may gain its
    // restore action.
    refreshActions();
    syncContent();
    scrollSoon();
}

// Checked against m_bubbles and not the model, whose list has already lost the message. The bubble
// is found through m_bubbles, so the copilot's leading stretch needs no offset here.
void ChatMessagesList::removeRow(int index)
{
    if (index < 0 || index >= m_bubbles.size())
        return rebuild();
    ChatBubble *bubble = m_bubbles.takeAt(index);
    m_rows->removeWidget(bubble);
    // Leaving the layout does not hide a widget, and deleteLater waits for the event loop; until
    // then the bubble would still be painted over the rows that move up.
    bubble->hide();
    // Deferred because this can run inside the bubble's own delete action, and the widget must
    // outlive that call.
    bubble->deleteLater();
    refreshActions();
    syncContent();
    scrollSoon();
}

// Swaps one bubble in place, so the row keeps its position whichever end the stretch is at. Unlike
// an insert or a removal it asks for no scroll of its own; the list moves only if syncContent
// brings the messages on screen.
void ChatMessagesList::replaceRow(int index)
{
    if (!m_model || index < 0 || index >= m_bubbles.size() || index >= m_model->messages().size())
        return rebuild();
    ChatBubble *old = m_bubbles.at(index);
    ChatBubble *bubble = makeBubble(m_model->messages().at(index));
    m_rows->replaceWidget(old, bubble);
    m_bubbles[index] = bubble;
    old->hide();
    old->deleteLater();
    refreshActions();
    syncContent();
}

void ChatMessagesList::refreshActions()
{
    // Restore is offered by every finished answer except the last visible entry.
    int lastVisible = -1;
    // System messages are passed over: with answer, answer, system the last visible entry is 1, so
    // only answer 0 offers restore. With no visible message it stays -1 and matches no row.
    for (int i = int(m_bubbles.size()) - 1; i >= 0; --i) {
        if (m_bubbles.at(i)->message()->messageType() != MessageType::system) {
            lastVisible = i;
            break;
        }
    }
    for (int i = 0; i < m_bubbles.size(); ++i)
        m_bubbles.at(i)->setActions(actionsFor(m_bubbles.at(i)->message(), i == lastVisible));
}

// Chooses the page from the bubbles, so it has to run after m_bubbles has changed. System messages
// have bubbles but do not count: a chat holding nothing else shows as empty or loading.
void ChatMessagesList::syncContent()
{
    const bool anyVisible = std::any_of(m_bubbles.cbegin(), m_bubbles.cend(), [](ChatBubble *bubble) {
        return bubble->message()->messageType() != MessageType::system;
    });
    // A visible message wins over the loading flag, so a reload does not hide a conversation that
    // is already there.
    Content content = Content::empty;
    if (anyVisible)
        content = Content::messages;
    else if (m_model && m_model->isLoading())
        content = Content::loading;
    // Compared before m_content is overwritten. Only the step from another page to the messages
    // jumps to the end; later changes scroll with an animation.
    const bool cameOnScreen = content == Content::messages && m_content != Content::messages;
    m_content = content;
    m_stack->setCurrentWidget(content == Content::messages ? static_cast<QWidget *>(m_scroll)
                              : content == Content::loading ? m_loading
                                                            : m_empty);
    if (cameOnScreen)
        scrollNow();
}

// Jumps without animation, but from the main queue, so the code that is still changing rows
// finishes first.
void ChatMessagesList::scrollNow()
{
    QPointer<ChatMessagesList> self(this);
    DispatchQueue::runOnMain(0, [self] {
        if (self)
            self->scrollToEnd(false);
    });
}

// Reads m_content, so callers run syncContent first; otherwise the first message of a chat would
// find the old page and not scroll. Each call posts its own scroll, and a later one takes over the
// animation of an earlier one.
void ChatMessagesList::scrollSoon()
{
    if (m_content != Content::messages)
        return;
    QPointer<ChatMessagesList> self(this);
    DispatchQueue::runOnMain(0.05, [self] {
        if (self)
            self->scrollToEnd(true);
    });
}

// The page is checked again because it may have changed between posting and running.
void ChatMessagesList::scrollToEnd(bool animated)
{
    if (m_content != Content::messages)
        return;
    // The newest height first, so the bar's maximum is the end. The column keeps the viewport's
    // width: sizing it to its own hint would lay every text out at another width and back again.
    if (QLayout *rows = m_column->layout())
        rows->activate();
    // QScrollArea resizes its widget and sets the bar's range in answer to this event. It is sent,
    // not posted, so that maximum() below already includes the newest row.
    QEvent settle(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(m_scroll, &settle);
    QScrollBar *bar = m_scroll->verticalScrollBar();
    const int target = bar->maximum();
    // Animated, the list eases out to its end over 0.2 s (at once under reduced motion); a new
    // scroll takes over from where a running one stands.
    const int from = bar->value();
    QPointer<QScrollBar> guard(bar);
    // From 200 to 1000, a progress of 0.5 sets the bar to 600. The target is fixed at the start,
    // so text that grows during the run is reached by the next scroll. A hidden list gets a
    // duration of 0, as nobody would see it move.
    Motion::animate(this, "scrollToEnd", animated && isVisible() ? scrollToEndSeconds : 0, QEasingCurve::OutCubic,
                    [guard, from, target](double v) {
                        if (guard)
                            guard->setValue(int(std::lround(from + (target - from) * v)));
                    });
}

void ChatMessagesList::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}

} // namespace murvane::Chat
