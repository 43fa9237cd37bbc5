// The detail column for one assistant chat: the chat view on the user's one global chat model,
// with two selections kept in step: a new chat id makes the model show that chat ("new" starts an
// empty one), and a chat the user picks inside the chat view becomes the router's selection.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace murvane {
class Router;
}

namespace murvane::Detail {

// What the panel needs of the global chat model.
class ChatSelection : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual std::optional<QString> selectedChatId() const = 0;
    virtual void startNewChat() = 0;
    // Opens a chat of the loaded history; false when it is not among them.
    virtual bool openChat(const QString &id) = 0;

Q_SIGNALS:
    void selectedChatIdChanged();
};

class ChatDetailPanelView : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        QString chatId;
        Router *router = nullptr;
        ChatSelection *selection = nullptr;
        // The chat view for a chat id; without it (or without a model) a placeholder shows.
        std::function<QWidget *(const QString &chatId, QWidget *parent)> makeChatView;
    };

    explicit ChatDetailPanelView(Options options, QWidget *parent = nullptr);

    const QString &chatId() const { return m_options.chatId; }
    QWidget *placeholder() const { return m_placeholder; }

private:
    void openChat();
    void followModel();

    Options m_options;
    QPointer<QWidget> m_chatView;
    QWidget *m_placeholder = nullptr;
};

} // namespace murvane::Detail
