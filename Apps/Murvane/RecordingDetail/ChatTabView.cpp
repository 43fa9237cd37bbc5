#include "Murvane/RecordingDetail/ChatTabView.h"

#include "Murvane/Chat/RecordingChatViewModel.h"
#include "Murvane/Chat/StreamingChatService.h"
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
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    m_loading = new LoadingView({}, std::nullopt, withOpacity(palette().color(QPalette::WindowText), 0.75), this);
    m_loading->setObjectName(QStringLiteral("chatLoading"));
    m_loading->setFixedSize(32, 32);
    layout->addWidget(m_loading, 0, Qt::AlignCenter);
}

ChatTabView::~ChatTabView()
{
    cancelStream();
}

bool ChatTabView::showsLoading() const
{
    // The chat's message list and input bar are not part of this build yet: the indicator stays.
    return m_loading->isVisibleTo(this);
}

void ChatTabView::cancelStream()
{
    if (m_chat && m_chat->streamingService())
        m_chat->streamingService()->cancel();
}

void ChatTabView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_options.makeViewModel)
        return;
    // A new chat for every showing; the one it replaces may still be streaming an answer.
    cancelStream();
    m_chat = m_options.makeViewModel(m_options.recordingId);
    if (m_chat)
        m_chat->fetchMessages();
}

void ChatTabView::send(const QString &text)
{
    if (m_chat)
        m_chat->sendMessage(text);
    AnalyticsTracker::trackEvent(AnalyticsEvent(QStringLiteral("app_chat"),
                                                {{QStringLiteral("meta.info"), QStringLiteral("Send Recording Chat Message")},
                                                 {QStringLiteral("meta.introduced_in"), QStringLiteral("3.5.1")},
                                                 {QStringLiteral("feature"), QStringLiteral("chat_message")},
                                                 {QStringLiteral("screen"), QStringLiteral("chat")},
                                                 {QStringLiteral("placement"), QStringLiteral("chat")},
                                                 {QStringLiteral("action"), QStringLiteral("send")},
                                                 {QStringLiteral("recording_id"), m_options.recordingId},
                                                 {QStringLiteral("characters"), int(text.size())}}));
}

void ChatTabView::stop()
{
    cancelStream();
}

void ChatTabView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), paletteColor(ColorToken::bg));
}

} // namespace murvane::RecordingDetail
