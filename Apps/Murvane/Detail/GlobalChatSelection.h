// The chat detail's hold on the user's one global chat: the panel's selection read and driven
// through the global chat model, and the chat view the panel shows for a chat id.
#pragma once

#include "Murvane/Detail/ChatDetailPanelView.h"
#include "Murvane/GlobalChat/GlobalChatView.h"

#include <QPointer>

#include <functional>

namespace murvane::Detail {

class GlobalChatSelection : public ChatSelection
{
    Q_OBJECT
public:
    explicit GlobalChatSelection(GlobalChat::ViewModel *model, QObject *parent = nullptr);

    std::optional<QString> selectedChatId() const override;
    void startNewChat() override;
    // Opens the chat among the loaded history (no folders, templates or recordings to resolve its scope).
    bool openChat(const QString &id) override;

private:
    QPointer<GlobalChat::ViewModel> m_model;
};

// The detail column's chat: the global chat window made with the host's model, recordings, folders
// and templates, with no close or expand, and leaving the history's loading and the focus to its host.
std::function<QWidget *(const QString &chatId, QWidget *parent)> makeChatView(GlobalChat::MainView::Options options);

} // namespace murvane::Detail
