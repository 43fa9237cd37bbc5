// The scrolling conversation of one chat model: a loading view while a chat is fetched and nothing
// is shown yet, the placement's empty state, or one bubble per message. Rows follow the model's
// inserts, removals and replacements one by one (a streamed token only changes its own bubble), and
// the newest message is kept in view.
#pragma once

#include "Murvane/Chat/ChatViewModel.h"
#include "Murvane/Chat/Views/ChatBubble.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace murvane::Chat {

class ChatMessagesList : public QWidget
{
    Q_OBJECT
public:
    // An animated scroll to the end (0.05 s after a change) eases out over this.
    static constexpr double scrollToEndSeconds = 0.2;
    struct Options
    {
        ViewModel *viewModel = nullptr;
        std::function<void(const QString &)> onCategoryClick;
        std::function<void(const MessageCommand &)> onCommandClick;
        // Without it the answers offer no rating.
        std::function<void(const QString &messageId, const std::optional<QString> &feedback)> onFeedback;
    };
    enum class Content { loading, empty, messages };

    explicit ChatMessagesList(Options options, QWidget *parent = nullptr);

    Content content() const { return m_content; }
    QWidget *emptyState() const { return m_empty; }

    // The message sent by clicking an example: the text without the pair of quotation marks it is
    // written between, if any.
    static QString suggestionMessage(const QString &text);
    // The example as shown: without the quotation marks around it.
    static QString suggestionDisplay(const QString &text);

    // The button of a message was clicked.
    void handleButton(const ChatMessagePtr &message, const Button &button);

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    void insertRow(int index);
    void removeRow(int index);
    void replaceRow(int index);
    ChatBubble *makeBubble(const ChatMessagePtr &message);
    BubbleActions actionsFor(const ChatMessagePtr &message, bool isLast) const;
    void refreshActions();
    void syncContent();
    void buildEmptyState();
    void scrollNow();
    void scrollSoon();
    void scrollToEnd(bool animated);
    void copy(const ChatMessagePtr &message);
    void clickSuggestion(const QString &text);

    Options m_options;
    QPointer<ViewModel> m_model;
    Content m_content = Content::empty;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_empty = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QList<ChatBubble *> m_bubbles;
    double m_lastStreamScroll = -1;
    bool m_streamScrollPending = false;
};

} // namespace murvane::Chat
