/*
 * Builds the column around one chat id, fixed for the panel's life, and keeps the chat model and
 * the router in step. The constructor takes the host's chat view or a loading placeholder, then
 * openChat() pushes the id to the model. In the other direction, the model's change signal runs
 * followModel(), which passes the model's choice to the router. Comparisons on both paths stop the
 * two from answering each other endlessly.
 */
#include "Murvane/Detail/ChatDetailPanelView.h"

#include "Murvane/Tiles/TilesTexts.h"
#include "Murvane/UIKit/LoadingView.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneNavigation/Router.h"

#include <QLabel>
#include <QVBoxLayout>

namespace murvane::Detail {

ChatDetailPanelView::ChatDetailPanelView(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("chatDetail"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_options.selection && m_options.makeChatView)
        m_chatView = m_options.makeChatView(m_options.chatId, this);
    // The host's function may also return null, which leads to the placeholder as well.
    if (m_chatView) {
        layout->addWidget(m_chatView);
    } else {
        // Until the chat view joins: the signed-in graph's loading state.
        m_placeholder = new QWidget(this);
        m_placeholder->setObjectName(QStringLiteral("chatDetailPlaceholder"));
        auto *column = new QVBoxLayout(m_placeholder);
        QColor color = paletteColor(ColorToken::text);
        color.setAlphaF(0.75);
        auto *loading = new LoadingView({}, std::nullopt, color, m_placeholder);
        loading->setFixedSize(32, 32);
        column->addStretch();
        column->addWidget(loading, 0, Qt::AlignCenter);
        column->addStretch();
        layout->addWidget(m_placeholder);
    }
    // Connected before openChat(), so that a selection change made by that call already reaches
    // the router.
    if (m_options.selection)
        connect(m_options.selection, &ChatSelection::selectedChatIdChanged, this, &ChatDetailPanelView::followModel);
    openChat();
}

void ChatDetailPanelView::openChat()
{
    ChatSelection *model = m_options.selection;
    if (!model)
        return;
    if (m_options.chatId == u"new") {
        model->startNewChat();
        return;
    }
    // Already selected, as when the router's choice came from the model: opening it again is
    // skipped.
    if (model->selectedChatId() == m_options.chatId)
        return;
    // A chat not among the loaded ones leaves the model where it is.
    model->openChat(m_options.chatId);
}

void ChatDetailPanelView::followModel()
{
    if (!m_options.selection || !m_options.router)
        return;
    const std::optional<QString> selected = m_options.selection->selectedChatId();
    // No selection leaves the router where it is. With the router on "a" and the model on "b", the
    // router moves to "b"; the next signal for "b" then ends here.
    if (!selected || selected == m_options.router->selectedChatId())
        return;
    m_options.router->selectChat(*selected);
}

} // namespace murvane::Detail
