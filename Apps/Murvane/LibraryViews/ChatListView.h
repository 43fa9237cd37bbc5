// The content column of the chat section: the user's conversations with the assistant, searched
// locally at once and on the backend after a pause, paged in as the last row comes into view, shown
// as a list, as tiles or on a timeline by the router's view mode. A click opens a conversation in
// the detail column; "+" starts a new one ("new"). Everything shown comes from the chat history
// model; the list keeps only its search text.
#pragma once

#include "MurvaneAPI/Authorized/Authorized.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace murvane {
class AuthorizedViewModel;
class ChatHistoryViewModel;
class Router;
} // namespace murvane

namespace murvane::LibraryViews {

// The conversations shown for a search text: all of them under 2 characters (spaces count);
// otherwise the local matches of title, else last message (case-insensitive), then the server's
// results not listed yet, each conversation once.
QList<Authorized::ChatPreviewResponse> filteredChats(const QList<Authorized::ChatPreviewResponse> &chats,
                                                     const std::optional<QList<Authorized::ChatPreviewResponse>> &searchResults,
                                                     const QString &searchText);
// "Recording" for one entity of that type, "3 items" for three; empty for none.
QString chatScopeLabel(const Authorized::ChatScope &scope);
// The abbreviated relative time of a date against now ("5 min. ago", "in 2 hr.").
QString abbreviatedRelativeTime(const QDateTime &date, const QDateTime &now);

class ChatListView : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        ChatHistoryViewModel *historyModel = nullptr;
        Router *router = nullptr;
        // Copies a title to the clipboard; the system clipboard when absent.
        std::function<void(const QString &)> copyText;
    };

    explicit ChatListView(Options options, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    const QString &searchText() const { return m_searchText; }
    QList<Authorized::ChatPreviewResponse> shownChats() const;

    void select(const Authorized::ChatPreviewResponse &chat);
    void startNewChat();
    void copyTitle(const Authorized::ChatPreviewResponse &chat);
    void deleteChat(const Authorized::ChatPreviewResponse &chat);
    // A row came into view: the last loaded conversation's row pages in the next ones.
    void rowAppeared(const QString &chatId);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void scheduleRebuild();
    void rebuild();
    QWidget *buildRow(const Authorized::ChatPreviewResponse &chat, bool filled);
    void checkVisibleRows();
    void showMenu(const Authorized::ChatPreviewResponse &chat, const QPoint &globalPosition);

    Options m_options;
    QPointer<ChatHistoryViewModel> m_model;
    QPointer<Router> m_router;
    QString m_searchText;
    QLineEdit *m_search = nullptr;
    QWidget *m_searchIndicator = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QPointer<QWidget> m_content;
    // The content shown is the empty state.
    bool m_showsEmpty = false;
    QPointer<QScrollArea> m_scroll;
    QList<QPointer<QWidget>> m_rows;
    QList<Authorized::ChatPreviewResponse> m_shown;
    bool m_rebuildPending = false;
};

ChatListView *makeChatList(AuthorizedViewModel *graph, Router *router, QWidget *parent);

} // namespace murvane::LibraryViews
