// A whole chat for hosts that embed one (the recording's chat tab, the copilot): the messages list
// of a chat model above its input bar, wired to the model (send, stop, streaming flag).
//
//   auto *chat = new Chat::ChatView({.viewModel = recordingChat,
//                                    .placeholder = localized("recording.detail.chat.placeholder")}, parent);
#pragma once

#include "Murvane/Chat/Views/ChatInputBar.h"
#include "Murvane/Chat/Views/ChatMessagesList.h"

#include <QPointer>
#include <QWidget>

namespace murvane::Chat {

class ChatView : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        ViewModel *viewModel = nullptr;
        QString placeholder;
        // The list's handlers; by default commands run through the model and ratings go to it.
        std::function<void(const QString &)> onCategoryClick;
        std::function<void(const MessageCommand &)> onCommandClick;
        std::function<void(const QString &, const std::optional<QString> &)> onFeedback;
        // Sends a question; by default the model's send. Returns whether the text was taken.
        std::function<bool(const QString &)> onSend;
        // The input bar's look and extras (its send, stop and placeholder come from here).
        ChatInputBar::Options inputBar;
    };

    explicit ChatView(Options options, QWidget *parent = nullptr);

    ViewModel *viewModel() const { return m_model; }

private:
    QPointer<ViewModel> m_model;
    ChatMessagesList *m_list = nullptr;
    ChatInputBar *m_input = nullptr;
};

} // namespace murvane::Chat
