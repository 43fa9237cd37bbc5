/*
 * Swaps in a fresh chat model and view whenever the tab is shown, and reports sent messages. A
 * showing runs in a fixed order: stop the old stream, delete the old view, replace the model,
 * build the view on it, then fetch the messages. The view holds a plain pointer to the model that
 * m_chat owns, so the view has to go first both here and in the destructor.
 */
#include "Murvane/RecordingDetail/ChatTabView.h"
#include "MurvaneExtensions/Graphemes.h"

#include "Murvane/Chat/RecordingChatViewModel.h"
#include "Murvane/Chat/StreamingChatService.h"
#include "Murvane/Chat/Views/ChatView.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/Recordings/RecordingsValues.h"
#include "Murvane/UIKit/LoadingView.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneAnalytics/AnalyticsEvent.h"

#include <QPainter>
#include <QVBoxLayout>

namespace murvane::RecordingDetail {

ChatTabView::ChatTabView(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("chatTab"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_loading = new LoadingView({}, std::nullopt, withOpacity(palette().color(QPalette::WindowText), 0.75), this);
    m_loading->setObjectName(QStringLiteral("chatLoading"));
    m_loading->setFixedSize(32, 32);
    m_layout->addWidget(m_loading, 0, Qt::AlignCenter);
}

ChatTabView::~ChatTabView()
{
    // m_chat is destroyed with the members, before QWidget deletes its children; left to that, the
    // view would outlive its model.
    cancelStream();
    // The view goes before the model it observes.
    delete m_chatView;
}

void ChatTabView::cancelStream()
{
    // There may be no chat yet, or a chat without a streaming service.
    if (m_chat && m_chat->streamingService())
        m_chat->streamingService()->cancel();
}

void ChatTabView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window restored from the task bar shows the tab again without the user coming back to it:
    // the chat on screen, and an answer still streaming into it, stay.
    if (!m_options.makeViewModel || (event->spontaneous() && m_chat))
        return;
    // A new chat for every showing; the one it replaces may still be streaming an answer.
    cancelStream();
    delete m_chatView;
    // Cleared at once, because the return below can leave the tab without a view and the
    // destructor deletes this pointer again.
    m_chatView = nullptr;
    // The assignment destroys the previous model. A null result keeps the loading view up, and the
    // next showing tries again.
    m_chat = m_options.makeViewModel(m_options.recordingId);
    m_loading->setVisible(!m_chat);
    if (!m_chat)
        return;
    Chat::ChatInputBar::Options bar;
    bar.inputCornerRadius = 16;
    // Sends go through the tab, which records them whatever the chat did with the text.
    m_chatView = new Chat::ChatView({.viewModel = m_chat.get(),
                                     .placeholder = localized(QStringLiteral("recording.detail.chat.placeholder")),
                                     .onSend =
                                             [this](const QString &text) {
                                                 // Looks up m_chat when the text is sent, and the
                                                 // answer tells the view whether the chat took it.
                                                 const bool taken = m_chat && m_chat->sendMessage(text);
                                                 trackSend(text);
                                                 return taken;
                                             },
                                     .inputBar = std::move(bar)},
                                    this);
    m_chatView->setObjectName(QStringLiteral("chatTabView"));
    m_layout->addWidget(m_chatView, 1);
    // Comes after the view is built, so the view is there when the messages arrive.
    m_chat->fetchMessages();
}

void ChatTabView::send(const QString &text)
{
    if (m_chat)
        m_chat->sendMessage(text);
    trackSend(text);
}

void ChatTabView::trackSend(const QString &text)
{
    // The event carries the length in graphemes, not the text itself.
    AnalyticsTracker::trackEvent(
            AnalyticsEvent(QStringLiteral("app_chat"),
                           {{QStringLiteral("meta.info"), QStringLiteral("Send Recording Chat Message")},
                            {QStringLiteral("meta.introduced_in"), QStringLiteral("3.5.1")},
                            {QStringLiteral("feature"), QStringLiteral("chat_message")},
                            {QStringLiteral("screen"), QStringLiteral("chat")},
                            {QStringLiteral("placement"), QStringLiteral("chat")},
                            {QStringLiteral("action"), QStringLiteral("send")},
                            {QStringLiteral("recording_id"), m_options.recordingId},
                            {QStringLiteral("characters"), qint64(Graphemes::count(text))}}));
}

void ChatTabView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), paletteColor(ColorToken::bg));
}

} // namespace murvane::RecordingDetail
