// Paging, searching and deleting the user's chats.
#include "Murvane/Chat/ChatHistoryViewModel.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/AppServices/ApplicationManager.h"
#include "MurvaneAPI/API.h"
#include "MurvaneDataStore/DataStoreService.h"
#include "MurvaneExtensions/Task+Detached.h"
#include "MurvaneLog/Log.h"
#include "MurvaneLog/MurvaneError.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneExtensions/Graphemes.h"

#include <QPointer>
#include <QSet>

namespace murvane {

// Either service may be null: without m_api loading and deleting return at once and a search ends
// unasked, and without m_dataStore nothing is cached. The two toast functions set here are
// defaults; deleteChat tests them before each call, so they may also be empty.
ChatHistoryViewModel::ChatHistoryViewModel(std::shared_ptr<Authorized::Client> api,
                                           std::shared_ptr<DataStoreService> dataStore, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_dataStore(std::move(dataStore))
{
    showSuccessToast = [](const QString &title) {
        ApplicationManager::shared().showToast(Toast::Style::success, title);
    };
    showFailureToast = [](const CommonError &error, const QString &title) {
        ApplicationManager::FailureToastOptions options;
        options.showCopyErrorLogAction = true;
        ApplicationManager::shared().presentFailureToast(error, title, options);
    };
}

ChatHistoryViewModel::~ChatHistoryViewModel()
{
    // Only a search still waiting out its pause is cancelled here. Replies to requests already
    // sent find their QPointer null and stop.
    if (m_searchJob)
        Scheduler::shared().cancel(m_searchJob);
}

void ChatHistoryViewModel::restoreCached(QList<Authorized::ChatPreviewResponse> cached)
{
    // The cache only fills an empty list, so a cached copy that arrives late never replaces chats
    // already loaded.
    if (!cached.isEmpty() && m_chats.isEmpty())
        setChats(std::move(cached));
}

void ChatHistoryViewModel::setChats(QList<Authorized::ChatPreviewResponse> chats)
{
    // An equal list raises no signal, so a reload that brings nothing new leaves the views alone.
    // The other setters follow the same rule, and each stores its value before it emits.
    if (m_chats == chats)
        return;
    m_chats = std::move(chats);
    Q_EMIT chatsChanged();
}

void ChatHistoryViewModel::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void ChatHistoryViewModel::setSearching(bool searching)
{
    if (m_isSearching == searching)
        return;
    m_isSearching = searching;
    Q_EMIT isSearchingChanged();
}

void ChatHistoryViewModel::setSearchResults(std::optional<QList<Authorized::ChatPreviewResponse>> results)
{
    // No value means there are no results to show, as after a failure or a query that is too
    // short; an empty list means a search that found nothing. The two compare as different.
    if (m_searchResults == results)
        return;
    m_searchResults = std::move(results);
    Q_EMIT searchResultsChanged();
}

void ChatHistoryViewModel::finishPage()
{
    // Call this after setLoading(false): while the flag is still set, loadChats would only note
    // another reload and return.
    if (m_needsReload) {
        m_needsReload = false;
        loadChats();
    }
}

void ChatHistoryViewModel::loadChats()
{
    // Without a client (no session to ask with) there is nothing to load.
    if (!m_api)
        return;
    if (m_isLoading) {
        // However many calls arrive during one fetch, they lead to a single reload once it ends,
        // whether it succeeds or fails.
        m_needsReload = true;
        return;
    }
    setLoading(true);
    QPointer<ChatHistoryViewModel> self(this);
    executeAsync(m_api->fetchChats(pageSize), [self](Result<QList<Authorized::ChatPreviewResponse>> result) {
        if (!self)
            return;
        self->setLoading(false);
        if (!result) {
            Log::error(Log::message("Error loading chats: ", result.error().fullDescription()));
        } else {
            // A full page suggests there are more. When the total is an exact multiple of
            // pageSize, one further fetch comes back empty and clears the flag. A failed fetch
            // leaves it as it was.
            self->m_hasMore = result->size() > pageSize - 1;
            // Copied before the result is moved into the list, because the store saves the page
            // afterwards. Only this first page is cached; loadMore saves nothing.
            const QList<Authorized::ChatPreviewResponse> page = *result;
            self->setChats(std::move(*result));
            if (std::shared_ptr<DataStoreService> store = self->m_dataStore)
                runDetached([store, page]() -> QCoro::Task<void> { co_await store->saveChatPreviews(page); });
        }
        self->finishPage();
    });
}

void ChatHistoryViewModel::loadMore()
{
    // The check for an empty list also protects the call to last() below.
    if (!m_api || m_isLoading || !m_hasMore || m_chats.isEmpty())
        return;
    setLoading(true);
    QPointer<ChatHistoryViewModel> self(this);
    executeAsync(m_api->fetchChats(pageSize, m_chats.last().id),
                 [self](Result<QList<Authorized::ChatPreviewResponse>> result) {
                     if (!self)
                         return;
                     self->setLoading(false);
                     if (!result) {
                         Log::error(Log::message("Error loading more chats: ", result.error().fullDescription()));
                     } else {
                         self->m_hasMore = result->size() > pageSize - 1;
                         // A chat that moved between pages (updated meanwhile) is listed once.
                         QSet<QString> listed;
                         for (const Authorized::ChatPreviewResponse &chat : self->m_chats)
                             listed.insert(chat.id);
                         // Starts from the list as it stands when the reply arrives, so changes
                         // made during the fetch are kept. With A, B, C listed, a page of C, D
                         // gives A, B, C, D.
                         QList<Authorized::ChatPreviewResponse> chats = self->m_chats;
                         for (const Authorized::ChatPreviewResponse &chat : *result) {
                             if (!listed.contains(chat.id)) {
                                 listed.insert(chat.id);
                                 chats.append(chat);
                             }
                         }
                         self->setChats(std::move(chats));
                     }
                     self->finishPage();
                 });
}

void ChatHistoryViewModel::search(const QString &query)
{
    const QString trimmed = query.trimmed();
    // Raised for every call, also for a query too short to search, so that replies still on their
    // way for an older query are dropped.
    const quint64 generation = ++m_searchGeneration;
    if (m_searchJob) {
        Scheduler::shared().cancel(m_searchJob);
        m_searchJob = 0;
    }
    // Counts characters as a reader sees them, so an emoji made of several code units counts once.
    if (Graphemes::count(trimmed) < minimumSearchLength) {
        setSearching(false);
        setSearchResults(std::nullopt);
        return;
    }
    // Set before the pause, so the search shows as running while the user is still typing. Earlier
    // results stay until the new reply replaces them.
    setSearching(true);
    QPointer<ChatHistoryViewModel> self(this);
    m_searchJob = Scheduler::shared().schedule(
            searchPause,
            [self, trimmed, generation] {
                if (!self || self->m_searchGeneration != generation)
                    return;
                // This job has run, so a later search or the destructor has nothing left to
                // cancel.
                self->m_searchJob = 0;
                if (!self->m_api) {
                    self->setSearching(false);
                    return;
                }
                executeAsync(self->m_api->fetchChats(searchLimit, std::nullopt, trimmed),
                             [self, generation](Result<QList<Authorized::ChatPreviewResponse>> result) {
                                 // Checked again because cancelling the job cannot call back a
                                 // request already sent; a slow reply to an old query must not
                                 // overwrite a newer one.
                                 if (!self || self->m_searchGeneration != generation)
                                     return;
                                 self->setSearching(false);
                                 if (!result) {
                                     Log::error(Log::message("Chat search failed: ", result.error().fullDescription()));
                                     self->setSearchResults(std::nullopt);
                                     return;
                                 }
                                 self->setSearchResults(std::move(*result));
                             });
            },
            this);
}

void ChatHistoryViewModel::deleteChat(const QString &chatId)
{
    if (!m_api)
        return;
    // The chat leaves the list before the server answers. Its position and content are kept here
    // so that a failure can put it back.
    std::optional<std::pair<qsizetype, Authorized::ChatPreviewResponse>> removed;
    QList<Authorized::ChatPreviewResponse> chats;
    for (qsizetype i = 0; i < m_chats.size(); ++i) {
        if (m_chats.at(i).id == chatId) {
            if (!removed)
                removed.emplace(i, m_chats.at(i));
        } else {
            chats.append(m_chats.at(i));
        }
    }
    setChats(std::move(chats));
    QPointer<ChatHistoryViewModel> self(this);
    executeAsync(m_api->deleteChat(chatId), [self, removed](Result<bool> result) {
        if (!self)
            return;
        if (!result) {
            if (removed) {
                QList<Authorized::ChatPreviewResponse> restored = self->m_chats;
                // The list may have become shorter meanwhile: a chat removed from position 7 goes
                // to the end of a list that now holds 5.
                restored.insert(std::min(removed->first, restored.size()), removed->second);
                self->setChats(std::move(restored));
            }
            // A cancelled request puts the chat back and is logged, but shows no toast.
            if (!isCancellation(result.error()) && self->showFailureToast)
                self->showFailureToast(result.error(), localized(QStringLiteral("toast.chat.delete_failed")));
            Log::error(Log::message("Error deleting chat: ", result.error().fullDescription()));
            return;
        }
        if (self->showSuccessToast)
            self->showSuccessToast(localized(QStringLiteral("toast.chat.deleted")));
        // Clears the cached previews as a whole, not just this chat; the next successful loadChats
        // saves a page again.
        if (std::shared_ptr<DataStoreService> store = self->m_dataStore)
            runDetached([store]() -> QCoro::Task<void> { co_await store->clear(CachedEntityType::chatPreview); });
    });
}

} // namespace murvane
