// The model behind the global chat (sheet, home ask dock, chat detail): the chat on screen and the
// history of chats, the scope the chat is aimed at, the composer's draft with its "@" mention, and
// the server search of recordings for the scope picker. One instance per signed-in user.
#pragma once

#include "Murvane/Chat/ChatHistoryViewModel.h"
#include "Murvane/Chat/ChatViewModel.h"
#include "Murvane/GlobalChat/ScopeOption.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QObject>

#include <memory>

namespace murvane {
class DataStoreService;
}

namespace murvane::GlobalChat {

class ViewModel : public QObject
{
    Q_OBJECT
public:
    // The pause after the last keystroke of a filter before recordings are searched (seconds).
    static constexpr double searchDebounce = 0.3;

    ViewModel(std::shared_ptr<Authorized::Client> api, std::shared_ptr<DataStoreService> dataStore,
              QObject *parent = nullptr);
    ~ViewModel() override;

    Chat::ViewModel *chatModel() const { return m_chatModel; }
    ChatHistoryViewModel *historyModel() const { return m_historyModel; }
    const QList<ScopeOption> &selectedScopes() const { return m_selectedScopes; }
    bool isScopeLocked() const { return m_isScopeLocked; }
    const std::optional<QString> &selectedChatId() const { return m_selectedChatId; }
    const QString &draftText() const { return m_draftText; }
    void setDraftText(const QString &text);
    bool showScopePicker() const { return m_showScopePicker; }
    void setShowScopePicker(bool show);
    const QString &scopeFilterText() const { return m_scopeFilterText; }
    void setScopeFilterText(const QString &text);
    const QList<RecordingChoice> &scopeRecordingResults() const { return m_scopeRecordingResults; }

    void startNewChat();
    void openChat(const Authorized::ChatPreviewResponse &chat, const QList<Authorized::Folder> &folders,
                  const QList<Authorized::Template> &templates, const QList<RecordingChoice> &recordings);
    void addScope(const ScopeOption &option);
    void removeScope(const ScopeOption &option);
    void applyScopeToChat();
    // The composer's text changed: an "@" at a word start with no space after it opens the picker.
    void updateDraft(const QString &text);
    // Sends the question; false when the chat model refused it (too long).
    bool send(const QString &text);
    void renameChat(const QString &title);
    void searchRecordings(const QString &filter);

Q_SIGNALS:
    // Anything shown changed (the chat, its streaming, the history or a field below).
    void changed();
    void selectedScopesChanged();
    void isScopeLockedChanged();
    void selectedChatIdChanged();
    void draftTextChanged();
    void showScopePickerChanged();
    void scopeFilterTextChanged();
    void scopeRecordingResultsChanged();

private:
    void setSelectedScopes(QList<ScopeOption> scopes);
    void setScopeLocked(bool locked);
    void setSelectedChatId(const std::optional<QString> &id);
    void closePicker();

    std::shared_ptr<Authorized::Client> m_api;
    Chat::ViewModel *m_chatModel = nullptr;
    ChatHistoryViewModel *m_historyModel = nullptr;
    QList<ScopeOption> m_selectedScopes;
    bool m_isScopeLocked = false;
    std::optional<QString> m_selectedChatId;
    QString m_draftText;
    bool m_showScopePicker = false;
    QString m_scopeFilterText;
    QList<RecordingChoice> m_scopeRecordingResults;
    Scheduler::WorkId m_searchWork = 0;
    std::optional<QString> m_lastDebouncedFilter;
};

} // namespace murvane::GlobalChat
