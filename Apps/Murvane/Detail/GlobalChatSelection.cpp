/*
 * Ties the detail panel's chat selection to the global chat model. The model is held weakly: once
 * it is gone, nothing is selected and opening fails.
 */
#include "Murvane/Detail/GlobalChatSelection.h"

#include "Murvane/GlobalChat/GlobalChatViewModel.h"

namespace murvane::Detail {

GlobalChatSelection::GlobalChatSelection(GlobalChat::ViewModel *model, QObject *parent)
    : ChatSelection(parent)
    , m_model(model)
{
    if (model)
        connect(model, &GlobalChat::ViewModel::selectedChatIdChanged, this, &ChatSelection::selectedChatIdChanged);
}

std::optional<QString> GlobalChatSelection::selectedChatId() const
{
    return m_model ? m_model->selectedChatId() : std::nullopt;
}

void GlobalChatSelection::startNewChat()
{
    if (m_model)
        m_model->startNewChat();
}

bool GlobalChatSelection::openChat(const QString &id)
{
    if (!m_model || id.isEmpty())
        return false;
    // Only a chat in the loaded history can be opened; another id returns false and leaves the
    // model untouched.
    for (const Authorized::ChatPreviewResponse &chat : m_model->historyModel()->chats()) {
        if (chat.id == id) {
            m_model->openChat(chat, {}, {}, {});
            return true;
        }
    }
    return false;
}

std::function<QWidget *(const QString &chatId, QWidget *parent)> makeChatView(GlobalChat::MainView::Options options)
{
    options.onClose = {};
    options.onExpand = {};
    options.loadsHistoryOnAppear = false;
    options.focusesInputOnAppear = false;
    // The chat id goes unused: the view is made from the captured options alone, and without a
    // view model the caller gets null.
    return [options = std::move(options)](const QString &, QWidget *parent) -> QWidget * {
        if (!options.viewModel)
            return nullptr;
        return new GlobalChat::MainView(options, parent);
    };
}

} // namespace murvane::Detail
