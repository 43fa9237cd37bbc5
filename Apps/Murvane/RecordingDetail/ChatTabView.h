// The chat tab of a recording: it makes a new recording chat for every showing, loads its history
// and shows the loading indicator until the chat can be shown. A replaced chat, and the chat of a
// tab that goes away, stop streaming.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class QVBoxLayout;

namespace murvane::Chat {
class ChatView;
class RecordingViewModel;
}

namespace murvane::RecordingDetail {

class ChatTabView : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        QString recordingId;
        // Makes the recording's chat (the signed-in client, placement recording).
        std::function<std::unique_ptr<Chat::RecordingViewModel>(const QString &recordingId)> makeViewModel;
    };
    explicit ChatTabView(Options options, QWidget *parent = nullptr);
    ~ChatTabView() override;

    Chat::RecordingViewModel *chatViewModel() const { return m_chat.get(); }
    // Sends through the chat and records the event, whatever the chat did with the text.
    void send(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void cancelStream();
    void trackSend(const QString &text);

    Options m_options;
    std::unique_ptr<Chat::RecordingViewModel> m_chat;
    QVBoxLayout *m_layout;
    QWidget *m_loading;
    Chat::ChatView *m_chatView = nullptr;
};

} // namespace murvane::RecordingDetail
