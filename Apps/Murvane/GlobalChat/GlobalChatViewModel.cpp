/*
 * Runs the state of the global chat by forwarding what the chat and history models report and
 * combining it with the scope, the draft and the picker. User actions are built from small setters
 * that emit their own signal and then changed(), so listening to changed() is enough to refresh a
 * view. Scopes are pushed into the chat model when they are set and again before a question is
 * sent. Filter text passes through a debounced job to a server search, whose answer fills the
 * picker's results. The delayed and asynchronous callbacks hold a QPointer, because they may run
 * after this object is gone.
 */
#include "Murvane/GlobalChat/GlobalChatViewModel.h"

#include "Murvane/Recordings/RecordingPreview.h"
#include "MurvaneAPI/API.h"
#include "MurvaneExtensions/Graphemes.h"
#include "MurvaneLog/Log.h"

#include <QPointer>

namespace murvane::GlobalChat {

ViewModel::ViewModel(std::shared_ptr<Authorized::Client> api, std::shared_ptr<DataStoreService> dataStore,
                     QObject *parent)
    : QObject(parent), m_api(api)
{
    m_chatModel = new Chat::ViewModel(api, Chat::Placement::general, this);
    m_historyModel = new ChatHistoryViewModel(api, std::move(dataStore), this);
    connect(m_chatModel, &Chat::ViewModel::messagesChanged, this, &ViewModel::changed);
    connect(m_chatModel, &Chat::ViewModel::isLoadingChanged, this, &ViewModel::changed);
    connect(m_chatModel, &Chat::ViewModel::selectedAiProviderChanged, this, &ViewModel::changed);
    connect(m_chatModel->streamingService(), &StreamingChatService::isStreamingChanged, this, &ViewModel::changed);
    connect(m_historyModel, &ChatHistoryViewModel::chatsChanged, this, &ViewModel::changed);
    // A new chat learns the id the backend gave it when its first answer began, and joins the history.
    connect(m_chatModel, &Chat::ViewModel::activeChatIdChanged, this, [this] {
        const std::optional<QString> id = m_chatModel->activeChatId();
        // openChat selects its chat before activating it, so its id stops here and isn't taken for
        // a new chat's. The empty id set by startNewChat stops here too.
        if (!id || m_selectedChatId)
            return;
        setSelectedChatId(id);
        m_historyModel->loadChats();
    });
}

ViewModel::~ViewModel()
{
    // An id of 0 means that no search is scheduled.
    if (m_searchWork)
        Scheduler::shared().cancel(m_searchWork);
}

void ViewModel::setDraftText(const QString &text)
{
    if (m_draftText == text)
        return;
    m_draftText = text;
    Q_EMIT draftTextChanged();
    Q_EMIT changed();
}

void ViewModel::setShowScopePicker(bool show)
{
    if (m_showScopePicker == show)
        return;
    m_showScopePicker = show;
    Q_EMIT showScopePickerChanged();
    Q_EMIT changed();
}

void ViewModel::setScopeFilterText(const QString &text)
{
    if (m_scopeFilterText == text)
        return;
    m_scopeFilterText = text;
    Q_EMIT scopeFilterTextChanged();
    Q_EMIT changed();
    // Each change restarts the pause: "a", "ab" and "abc" typed less than 0.3 seconds apart give
    // one search, for "abc".
    if (m_searchWork)
        Scheduler::shared().cancel(m_searchWork);
    QPointer<ViewModel> self(this);
    m_searchWork = Scheduler::shared().schedule(searchDebounce, [self] {
        if (!self)
            return;
        // The job is running now, so its id is cleared and nothing later tries to cancel it.
        self->m_searchWork = 0;
        // Going from "abc" to "abcd" and back within the pause doesn't search "abc" a second time.
        if (self->m_lastDebouncedFilter == self->m_scopeFilterText)
            return;
        self->m_lastDebouncedFilter = self->m_scopeFilterText;
        self->searchRecordings(self->m_scopeFilterText);
    }, this);
}

// Doesn't compare with the old scopes as the other setters do: setting equal ones still signals
// and updates the chat model.
void ViewModel::setSelectedScopes(QList<ScopeOption> scopes)
{
    m_selectedScopes = std::move(scopes);
    Q_EMIT selectedScopesChanged();
    Q_EMIT changed();
    applyScopeToChat();
}

void ViewModel::setScopeLocked(bool locked)
{
    if (m_isScopeLocked == locked)
        return;
    m_isScopeLocked = locked;
    Q_EMIT isScopeLockedChanged();
    Q_EMIT changed();
}

void ViewModel::setSelectedChatId(const std::optional<QString> &id)
{
    if (m_selectedChatId == id)
        return;
    m_selectedChatId = id;
    Q_EMIT selectedChatIdChanged();
    Q_EMIT changed();
}

// Clearing a non-empty filter also schedules a search for the empty text, which is how old results
// get emptied after the pause.
void ViewModel::closePicker()
{
    setShowScopePicker(false);
    setScopeFilterText(QString());
}

// Merges the entities of the selected options into one scope, so a folder and a tag give one scope
// with two entities. With no entities the chat model gets no scope at all, not an empty one.
void ViewModel::applyScopeToChat()
{
    QList<Authorized::ChatScopeEntity> entities;
    for (const ScopeOption &option : std::as_const(m_selectedScopes))
        if (const std::optional<Authorized::ChatScope> scope = option.chatScope())
            entities.append(scope->entities);
    m_chatModel->setCurrentScope(entities.isEmpty() ? std::nullopt
                                                    : std::optional<Authorized::ChatScope>(Authorized::ChatScope{entities}));
}

void ViewModel::startNewChat()
{
    // The selection has to be empty for the constructor's handler to adopt the id of the next new
    // chat.
    setSelectedChatId(std::nullopt);
    setSelectedScopes({});
    setScopeLocked(false);
    closePicker();
    // The id goes first, so emptying the chat deletes nothing: the previous chat stays in the history.
    m_chatModel->setActiveChatId(std::nullopt);
    m_chatModel->removeAll();
}

void ViewModel::openChat(const Authorized::ChatPreviewResponse &chat, const QList<Authorized::Folder> &folders,
                         const QList<Authorized::Template> &templates, const QList<RecordingChoice> &recordings)
{
    setSelectedChatId(chat.id);
    // Switching stops an answer still coming for the chat left behind.
    m_chatModel->setActiveChatId(chat.id);
    m_chatModel->setMessages({});
    m_chatModel->scrollToBottom();
    m_chatModel->fetchMessages();
    QList<ScopeOption> options;
    for (const Authorized::ChatScopeEntity &entity : chat.scope.entities)
        if (std::optional<ScopeOption> option = ScopeOption::fromEntity(entity, folders, templates, recordings))
            options.append(*option);
    // Read before the move below, which may empty the list. A chat whose entities give no option,
    // such as a lone recap, stays unlocked.
    const bool locked = !options.isEmpty();
    setSelectedScopes(std::move(options));
    setScopeLocked(locked);
    closePicker();
}

void ViewModel::addScope(const ScopeOption &option)
{
    if (!m_selectedScopes.contains(option)) {
        QList<ScopeOption> scopes = m_selectedScopes;
        scopes.append(option);
        setSelectedScopes(std::move(scopes));
    }
    // The mention that opened the picker leaves the draft.
    const qsizetype at = m_draftText.lastIndexOf(QLatin1Char('@'));
    // Everything from the last "@" on is dropped and spaces and tabs are trimmed from both ends of
    // the rest: "compare @pla" becomes "compare". Line breaks are kept.
    if (at >= 0) {
        QString before = m_draftText.left(at);
        qsizetype start = 0;
        qsizetype end = before.size();
        const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
        while (start < end && blank(before.at(start)))
            ++start;
        while (end > start && blank(before.at(end - 1)))
            --end;
        setDraftText(before.mid(start, end - start));
    } else {
        setDraftText(QString());
    }
    closePicker();
}

void ViewModel::removeScope(const ScopeOption &option)
{
    // Works on a copy so that the change goes through the setter, which signals it and updates the
    // chat model.
    QList<ScopeOption> scopes = m_selectedScopes;
    scopes.removeAll(option);
    setSelectedScopes(std::move(scopes));
}

void ViewModel::updateDraft(const QString &text)
{
    setDraftText(text);
    // The picker opens only while the scope can still be chosen: not once it is locked, nor in a
    // chat from the history.
    if (!m_isScopeLocked && !m_selectedChatId) {
        const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
        // "ask @pla" opens the picker with the filter "pla", while "a@b" doesn't, as a letter
        // precedes the "@". Testing for position 0 first keeps at(at - 1) inside the text.
        if (at >= 0 && (at == 0 || text.at(at - 1).isSpace())) {
            const QString after = text.mid(at + 1);
            if (!after.contains(QLatin1Char(' '))) {
                setShowScopePicker(true);
                setScopeFilterText(after);
                return;
            }
        }
    }
    // Any draft without an open mention ends up here, so typing a space after "@pla" closes the
    // picker.
    closePicker();
}

// A refused question leaves the lock and the picker as they were. The draft isn't cleared here in
// either case.
bool ViewModel::send(const QString &text)
{
    applyScopeToChat();
    const bool taken = m_chatModel->sendMessage(text);
    if (!taken)
        return false;
    setScopeLocked(true);
    closePicker();
    return true;
}

void ViewModel::renameChat(const QString &title)
{
    if (!m_selectedChatId || title.isEmpty())
        return;
    QPointer<ViewModel> self(this);
    executeAsync(m_api->updateChat(*m_selectedChatId, Authorized::UpdateChatReq{title, std::nullopt}),
                 [self](Result<Authorized::ChatResponse> result) {
                     if (!self)
                         return;
                     if (!result) {
                         Log::warning(Log::message("Renaming the chat failed: ", result.error().fullDescription()));
                         return;
                     }
                     // The new title isn't stored locally, so the history is loaded again to show
                     // it. After a failure the old title stays.
                     self->m_historyModel->loadChats();
                 });
}

void ViewModel::searchRecordings(const QString &filter)
{
    const QString query = filter.trimmed();
    // Counts user-perceived characters after trimming, so "a " or a single emoji is too short.
    // Such a query clears the results without a request and signals only if there were any.
    if (Graphemes::count(query) < 2) {
        if (!m_scopeRecordingResults.isEmpty()) {
            m_scopeRecordingResults.clear();
            Q_EMIT scopeRecordingResultsChanged();
            Q_EMIT changed();
        }
        return;
    }
    QPointer<ViewModel> self(this);
    // The trimmed query is captured to be compared with the filter when the answer comes, so a
    // space added at the end meanwhile doesn't discard it. A failed request keeps the previous
    // results.
    executeAsync(m_api->getRecordingPreviews(std::nullopt, std::nullopt, std::nullopt, query),
                 [self, query](Result<QList<Authorized::RecordingPreview>> result) {
                     // A result for a filter the user has moved on from is dropped.
                     if (!self || self->m_scopeFilterText.trimmed() != query || !result)
                         return;
                     QList<RecordingChoice> choices;
                     for (const Authorized::RecordingPreview &value : *result) {
                         const Recordings::Preview preview(value);
                         choices.append({preview.id(), preview.title(), preview.dateRepresentable()});
                     }
                     self->m_scopeRecordingResults = std::move(choices);
                     Q_EMIT self->scopeRecordingResultsChanged();
                     Q_EMIT self->changed();
                 });
}

} // namespace murvane::GlobalChat
