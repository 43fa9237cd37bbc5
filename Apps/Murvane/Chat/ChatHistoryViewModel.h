// The user's past general chats: paged from the backend newest first, searched on the backend,
// deleted with immediate feedback; the first page is kept in the local cache.
#pragma once

#include "MurvaneAPI/Authorized/Authorized.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {

class DataStoreService;

class ChatHistoryViewModel : public QObject
{
    Q_OBJECT
public:
    static constexpr int pageSize = 25;
    static constexpr int searchLimit = 50;
    static constexpr int minimumSearchLength = 2;
    static constexpr double searchPause = 0.3;

    ChatHistoryViewModel(std::shared_ptr<Authorized::Client> api, std::shared_ptr<DataStoreService> dataStore,
                         QObject *parent = nullptr);
    ~ChatHistoryViewModel() override;

    const QList<Authorized::ChatPreviewResponse> &chats() const { return m_chats; }
    bool isLoading() const { return m_isLoading; }
    bool hasMore() const { return m_hasMore; }
    const std::optional<QList<Authorized::ChatPreviewResponse>> &searchResults() const { return m_searchResults; }
    bool isSearching() const { return m_isSearching; }

    // The list read from the cache at start: taken when it holds any and no list is here yet (the
    // backend's answer, once it came, stands).
    void restoreCached(QList<Authorized::ChatPreviewResponse> cached);
    virtual void search(const QString &query);
    virtual void loadChats();
    virtual void loadMore();
    virtual void deleteChat(const QString &chatId);

    // Where the outcome of a deletion is told; the application's toasts unless a test listens.
    std::function<void(const QString &title)> showSuccessToast;
    std::function<void(const CommonError &error, const QString &title)> showFailureToast;

Q_SIGNALS:
    void chatsChanged();
    void isLoadingChanged();
    void searchResultsChanged();
    void isSearchingChanged();

private:
    void setChats(QList<Authorized::ChatPreviewResponse> chats);
    void setLoading(bool loading);
    void setSearching(bool searching);
    void setSearchResults(std::optional<QList<Authorized::ChatPreviewResponse>> results);
    void finishPage();

    std::shared_ptr<Authorized::Client> m_api;
    std::shared_ptr<DataStoreService> m_dataStore;
    QList<Authorized::ChatPreviewResponse> m_chats;
    bool m_isLoading = false;
    bool m_hasMore = true;
    bool m_needsReload = false;
    std::optional<QList<Authorized::ChatPreviewResponse>> m_searchResults;
    bool m_isSearching = false;
    // The current search; a newer one (or a cleared query) makes older answers stale.
    quint64 m_searchGeneration = 0;
    quint64 m_searchJob = 0;
};

} // namespace murvane
