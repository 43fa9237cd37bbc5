// The general chat's conversation: questions and their streamed answers, loading, commands and the
// message actions.
#include "Murvane/Chat/ChatViewModel.h"
#include "MurvaneExtensions/Graphemes.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/AppServices/ErrorReportContextService.h"
#include "MurvaneAnalytics/ApiTracker.h"
#include "MurvaneAPI/API.h"
#include "MurvaneCore/AppFlavor.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/Task+Detached.h"
#include "MurvaneLog/Log.h"
#include "MurvaneLog/MurvaneError.h"
#include "MurvanePlatform/Clock/Clock.h"

#include <algorithm>

namespace murvane::Chat {

namespace chatviewmodel_detail {

EmptyStateModel emptyStateFor(Placement placement)
{
    // The keys are turned into their localized texts here, in the order given, so the examples
    // appear as they are listed below.
    const auto texts = [](std::initializer_list<const char *> keys) {
        QStringList out;
        for (const char *key : keys)
            out.append(localized(QString::fromLatin1(key)));
        return out;
    };
    switch (placement) {
    case Placement::general:
        return {localized(QStringLiteral("chat.empty_title")),
                texts({"chat.general_example_1", "chat.general_example_2", "chat.general_example_3",
                       "chat.general_example_4"})};
    case Placement::recording:
        return {localized(QStringLiteral("chat.ask_me_anything_meeting")),
                texts({"chat.meeting_example_1", "chat.meeting_example_2", "chat.meeting_example_3"})};
    case Placement::copilot:
        return {localized(QStringLiteral("chat.ask_me_anything")),
                texts({"chat.copilot_example_1", "chat.copilot_example_2", "chat.copilot_example_3"})};
    }
    return {};
}

} // namespace chatviewmodel_detail

using namespace chatviewmodel_detail;

ViewModel::ViewModel(std::shared_ptr<Authorized::Client> api, Placement placement, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_placement(placement)
    , m_streamingService(new StreamingChatService(m_api, this))
    , m_emptyState(emptyStateFor(placement))
{
    // The streamed text goes to the placeholder of the answer now running, never to an older one
    // still in the list.
    connect(m_streamingService, &StreamingChatService::streamTextChanged, this, [this] {
        // The target is held weakly and is cleared when the answer ends or its conversation is
        // left. Text that arrives after that finds no placeholder and is dropped.
        if (std::shared_ptr<StreamingMessage> target = m_streamingTarget.lock()) {
            target->update(m_streamingService->streamText());
            scrollToBottom();
        }
    });
    connect(m_streamingService, &StreamingChatService::isStreamingChanged, this, &ViewModel::reportChatState);
    connect(this, &ViewModel::messagesChanged, this, [this] {
        updateEmptyScreen();
        reportChatState();
    });
    // The connection above reacts only to later changes, so the state of the still empty list has
    // to be worked out once by hand.
    updateEmptyScreen();
}

ViewModel::~ViewModel() = default;

// A request to scroll raises the signal only when the flag goes from false to true. Until it is
// set back to false, further requests from scrollToBottom() pass unnoticed.
void ViewModel::setShouldScrollToBottom(bool scroll)
{
    if (m_shouldScrollToBottom == scroll)
        return;
    m_shouldScrollToBottom = scroll;
    Q_EMIT shouldScrollToBottomChanged();
}

void ViewModel::setSelectedAiProvider(Authorized::AIEngine engine)
{
    if (m_selectedAiProvider == engine)
        return;
    m_selectedAiProvider = engine;
    Q_EMIT selectedAiProviderChanged();
}

void ViewModel::setActiveChatId(const std::optional<QString> &chatId)
{
    if (m_activeChatId == chatId)
        return;
    // The running answer is given up while the old id is still in place. The messages already
    // listed stay, apart from the placeholder; setting the id loads nothing, which is the task of
    // fetchMessages().
    beginConversation();
    m_activeChatId = chatId;
    Q_EMIT activeChatIdChanged();
}

void ViewModel::beginConversation()
{
    // The number goes up before the stream is cancelled, so an answer that resumes because of the
    // cancelling already sees that its conversation is over and delivers nothing.
    ++m_conversation;
    // The target is checked as well as the service, since answer() sets it before the stream has
    // been opened.
    if (m_streamingService->isStreaming() || m_streamingTarget.lock())
        m_streamingService->cancel();
    // The placeholder of the answer left behind goes with it.
    if (std::shared_ptr<StreamingMessage> target = std::exchange(m_streamingTarget, {}).lock())
        removeMessagesWithId(target->id());
    m_pendingQuestion.reset();
}

void ViewModel::setCurrentScope(const std::optional<Authorized::ChatScope> &scope)
{
    if (m_currentScope == scope)
        return;
    m_currentScope = scope;
    Q_EMIT currentScopeChanged();
}

bool ViewModel::isTooLong(const QString &text)
{
    // Exactly 2000 characters still pass and 2001 do not. Graphemes does the counting because
    // QString::size() counts UTF-16 units, of which one visible character may take several. In
    // flavors other than those named, no question is too long.
    return AppFlavor::isCurrent({AppFlavor::release, AppFlavor::iOS}) && Graphemes::count(text) > maxQuestionCharacters;
}

void ViewModel::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void ViewModel::updateEmptyScreen()
{
    const bool empty = m_messages.isEmpty();
    // Signals only when the list turns from empty to filled or back; a second or third message
    // changes nothing here.
    if (m_showEmptyScreen == empty)
        return;
    m_showEmptyScreen = empty;
    Q_EMIT showEmptyScreenChanged();
}

void ViewModel::reportChatState()
{
    const int count = int(m_messages.size());
    const bool streaming = m_streamingService->isStreaming();
    // messagesChanged also fires when a message is merely replaced. The count is then the same,
    // and nothing is reported unless streaming has changed too.
    if (count == m_reportedCount && streaming == m_reportedStreaming)
        return;
    m_reportedCount = count;
    m_reportedStreaming = streaming;
    ErrorReportContextService::shared().updateChatState(streaming, count);
}

// ---- The list -------------------------------------------------------------------------------------

bool ViewModel::addMessage(ChatMessagePtr message)
{
    // Replacing, removing and cutting all find messages by id, so a second message with the same
    // id is refused instead of being appended.
    const QString &id = message->id();
    if (std::any_of(m_messages.cbegin(), m_messages.cend(), [&](const ChatMessagePtr &m) { return m->id() == id; })) {
        Log::warning(Log::message("Trying to add a message with duplicate id: ", id, ", ", message->text()));
        return false;
    }
    insertMessage(int(m_messages.size()), std::move(message));
    // The view model may be destroyed before the delayed call runs; the QPointer is null by then
    // and the call does nothing.
    QPointer<ViewModel> self(this);
    DispatchQueue::runOnMain(0.15, [self] {
        if (self)
            self->scrollToBottom();
    });
    return true;
}

// The list is changed before the signals go out, so slots read the new state. The row signal comes
// first, then messagesChanged, on which the empty screen and the reported state depend; every edit
// of the list has to end with it. The index must lie between 0 and the size, and duplicates are
// not checked here.
void ViewModel::insertMessage(int index, ChatMessagePtr message)
{
    m_messages.insert(index, std::move(message));
    Q_EMIT messageInserted(index);
    Q_EMIT messagesChanged();
}

void ViewModel::setMessages(QList<ChatMessagePtr> messages)
{
    m_messages = std::move(messages);
    Q_EMIT messagesReset();
    Q_EMIT messagesChanged();
}

void ViewModel::removeMessagesWithId(const QString &id)
{
    bool removed = false;
    // Going backwards keeps the indexes still to be visited valid. With the ids a, b, a, removing
    // a signals row 2, then row 0, then messagesChanged once. The id may belong to a listed
    // message, so the caller must hold that message: removeAt() can release the list's own
    // reference while the loop still compares.
    for (int i = int(m_messages.size()) - 1; i >= 0; --i) {
        if (m_messages.at(i)->id() == id) {
            m_messages.removeAt(i);
            Q_EMIT messageRemoved(i);
            removed = true;
        }
    }
    if (removed)
        Q_EMIT messagesChanged();
}

void ViewModel::cutAfter(const QString &id)
{
    const auto it = std::find_if(m_messages.cbegin(), m_messages.cend(), [&](const ChatMessagePtr &m) { return m->id() == id; });
    if (it == m_messages.cend())
        return;
    // The named message itself is kept. Of five messages with the id at index 1, two stay, and
    // rows 4, 3 and 2 are removed from the end, each index being valid when it is signalled.
    const int keep = int(it - m_messages.cbegin()) + 1;
    if (keep == m_messages.size())
        return;
    while (m_messages.size() > keep) {
        const int last = int(m_messages.size()) - 1;
        m_messages.removeAt(last);
        Q_EMIT messageRemoved(last);
    }
    Q_EMIT messagesChanged();
}

void ViewModel::replaceMessage(const ChatMessagePtr &message, ChatMessagePtr with)
{
    // The match is made by id, not by pointer, so any message carrying the right id can name the
    // row; handleStreamResult() relies on this.
    const QString id = message->id();
    for (int i = 0; i < m_messages.size(); ++i) {
        if (m_messages.at(i)->id() == id) {
            m_messages[i] = std::move(with);
            Q_EMIT messageReplaced(i);
            Q_EMIT messagesChanged();
            return;
        }
    }
    // The row may have gone in the meantime, for example through deleteMessage(). The new message
    // is then appended, so an answer or an error notice still shows.
    insertMessage(int(m_messages.size()), std::move(with));
}

void ViewModel::removeLastMessage()
{
    if (!m_messages.isEmpty()) {
        const int last = int(m_messages.size()) - 1;
        m_messages.removeLast();
        Q_EMIT messageRemoved(last);
        Q_EMIT messagesChanged();
    }
    scrollToBottom();
}

void ViewModel::scrollToBottom()
{
    QPointer<ViewModel> self(this);
    // Streaming asks for a scroll at each change of the text, and the throttler thins these
    // requests out. As it may run the call later, the view model is checked again inside.
    m_scrollThrottler.throttle([self] {
        if (!self)
            return;
        Log::debug("Chat scrollToBottom");
        self->setShouldScrollToBottom(true);
    });
}

void ViewModel::applyLoadedMessages(QList<ChatMessagePtr> loaded)
{
    // The stable sort leaves messages with equal dates in the order the backend sent them.
    std::stable_sort(loaded.begin(), loaded.end(),
                     [](const ChatMessagePtr &a, const ChatMessagePtr &b) { return a->date() < b->date(); });
    // A load during an answer keeps the question and its placeholder: the answer lands in it.
    if (std::shared_ptr<StreamingMessage> placeholder = m_streamingTarget.lock()) {
        // Commands have no question, so this may be null. With Q1 and A1 loaded and Q2 pending,
        // the list becomes Q1, A1, Q2, placeholder. When the last loaded question already reads
        // like Q2, the local copy is left out so that it does not show twice.
        if (std::shared_ptr<UserMessage> question = m_pendingQuestion.lock()) {
            const auto lastUser = std::find_if(loaded.crbegin(), loaded.crend(), [](const ChatMessagePtr &m) {
                return m->messageType() == MessageType::user;
            });
            if (lastUser == loaded.crend() || (*lastUser)->text() != question->text())
                loaded.append(question);
        }
        // Appended after sorting, so the placeholder stays last even if this device's clock
        // differs from the backend's.
        loaded.append(placeholder);
    }
    setMessages(std::move(loaded));
}

// ---- Answers --------------------------------------------------------------------------------------

void ViewModel::answer(AnswerOptions options, Opener open)
{
    // Both are set before the coroutine starts, so the first piece of text already finds its
    // placeholder and a load in between knows what to keep.
    m_streamingTarget = options.placeholder;
    m_pendingQuestion = options.question;
    QPointer<ViewModel> self(this);
    // Taken by value now and compared after the wait: any beginConversation() in between makes the
    // two numbers differ.
    const quint64 conversation = m_conversation;
    runDetached([self, options = std::move(options), open = std::move(open), conversation]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        const QDateTime startedAt = Clock::shared().now();
        const StreamOutcome outcome = co_await open(*self->m_streamingService);
        // The view model can be destroyed while the coroutine is suspended, so it is checked again
        // before any member is touched.
        if (!self)
            co_return;
        // Tracked before the conversation is compared, so calls whose answer is discarded are
        // counted too.
        ApiTracker::track(startedAt, options.apiMethod, std::nullopt, options.recordingId);
        // An answer of a conversation the user has left lands nowhere.
        if (self->m_conversation != conversation)
            co_return;
        // The first question of a new chat leaves without an id and learns it from the result. The
        // id is assigned directly, because setActiveChatId() would begin another conversation and
        // remove the placeholder this answer is about to replace.
        if (options.takesChatId && outcome.result && outcome.result->chatId && self->m_activeChatId != outcome.result->chatId) {
            self->m_activeChatId = outcome.result->chatId;
            Q_EMIT self->activeChatIdChanged();
        }
        self->handleStreamResult(outcome, options.placeholder);
    });
}

std::optional<ViewModel::Question> ViewModel::addQuestion(const QString &text, const std::optional<QString> &modeId)
{
    // A question that is too long is not listed at all; the notice alone appears and nothing is
    // sent.
    if (isTooLong(text)) {
        addMessage(AssistantMessage::notice(localized(QStringLiteral("chat.message_too_long"))));
        return std::nullopt;
    }
    Question asked{UserMessage::typed(text, modeId), StreamingMessage::make()};
    addMessage(asked.question);
    addMessage(asked.placeholder);
    return asked;
}

// False means the question was refused for its length. True says only that it is listed and on its
// way; a later failure shows up in the conversation, through handleStreamResult().
bool ViewModel::sendMessage(const QString &text)
{
    std::optional<Question> asked = addQuestion(text, std::nullopt);
    if (!asked)
        return false;
    // Engine and scope are fixed at this moment, so changing the selection while the request is
    // under way does not affect this question.
    const Authorized::AIEngine engine = m_selectedAiProvider;
    const Authorized::ChatScope scope = m_currentScope.value_or(Authorized::ChatScope{});
    QPointer<ViewModel> self(this);
    answer({.placeholder = asked->placeholder,
            .question = asked->question,
            .apiMethod = ClientSettings::ApiMethod::send_message,
            .takesChatId = true},
           [self, text, engine, scope](StreamingChatService &service) {
               // The chat id is read when the question leaves.
               return service.streamChatMessage(text, scope, self ? self->m_activeChatId : std::nullopt, engine);
           });
    return true;
}

void ViewModel::runCommand(const MessageCommand &command, const std::optional<QString> &target,
                           const std::optional<QString> &recordingId)
{
    Log::debug(Log::message("Performing command ", command.command));
    std::shared_ptr<StreamingMessage> placeholder = StreamingMessage::make();
    // The placeholder is listed even when there is no chat to run the command in, so the notice
    // below takes over its row and the user sees a reply in either case.
    addMessage(placeholder);
    if (!target) {
        replaceMessage(placeholder, AssistantMessage::notice(localized(QStringLiteral("chat.processing_question_error"))));
        return;
    }
    // Unlike a question, a command keeps the chat it was started for and does not adopt an id from
    // the result.
    const QString chatId = *target;
    answer({.placeholder = placeholder,
            .apiMethod = ClientSettings::ApiMethod::execute_copilot_command,
            .recordingId = recordingId},
           [chatId, command](StreamingChatService &service) {
               return service.streamCommand(chatId, command.command, command.metadata);
           });
}

void ViewModel::performCommand(const MessageCommand &command)
{
    runCommand(command, m_activeChatId, std::nullopt);
}

// A result goes before an error, and an error before a cancellation. Answers of an abandoned
// conversation do not get this far, because answer() stops them first.
void ViewModel::handleStreamResult(const StreamOutcome &outcome, const std::shared_ptr<StreamingMessage> &streamingMsg)
{
    // A newer answer may have become the target since; its placeholder and question must stay, so
    // only this answer's own are released.
    if (m_streamingTarget.lock() == streamingMsg) {
        m_streamingTarget.reset();
        m_pendingQuestion.reset();
    }
    if (outcome.result) {
        const StreamResult &result = *outcome.result;
        const QList<Button> buttons = Button::buttons(result.attachments);
        // Without an id from the backend the answer keeps that of its placeholder. The search
        // below therefore leaves out the placeholder itself, which would otherwise count as an
        // existing copy.
        const QString id = result.messageId.isEmpty() ? streamingMsg->id() : result.messageId;
        auto message = std::make_shared<AssistantMessage>(
                id, result.text, Clock::shared().now(),
                buttons.isEmpty() ? MessageData::text() : MessageData::withButtons(buttons), result.finishReason);
        // A load during the answer may already list it: that copy gives way, the placeholder takes its place.
        const bool listed = std::any_of(m_messages.cbegin(), m_messages.cend(), [&](const ChatMessagePtr &m) {
            return m->id() == id && m.get() != streamingMsg.get();
        });
        if (listed) {
            // The temporary message serves only as a carrier of the id. With the rows question,
            // loaded copy, placeholder, the answer replaces row 1 and the placeholder is then
            // removed from row 2.
            replaceMessage(std::make_shared<StreamingMessage>(id, QDateTime()), message);
            removeMessagesWithId(streamingMsg->id());
        } else {
            replaceMessage(streamingMsg, message);
        }
    } else if (outcome.error) {
        const QString text = errorText(outcome.error, outcome.streamErrorCode, outcome.errorCode);
        // The notice takes the whole row, so text that had already arrived in the placeholder
        // disappears with it.
        replaceMessage(streamingMsg, AssistantMessage::notice(text));
        Log::error(Log::message("Stream error: ", *outcome.error), {.domain = Log::Domain::api});
    } else if (outcome.cancelled) {
        // Only a stop leaves no trace; partial text stays as it was received.
        if (streamingMsg->text().isEmpty())
            removeMessagesWithId(streamingMsg->id());
    } else {
        // The stream ended without a word: the question is not left without an answer.
        replaceMessage(streamingMsg, AssistantMessage::notice(localized(QStringLiteral("chat.processing_question_error"))));
    }
    scrollToBottom();
}

// The stream's own code is considered first, then the API code, then the wording of the error. An
// unknown stream code with the error "Busy" gives "Busy", and the API code is not looked at. If
// nothing matches and there is no text, the general error message is returned, so the notice is
// not empty.
QString ViewModel::errorText(const std::optional<QString> &error, const std::optional<QString> &streamErrorCode,
                             const std::optional<ServerError::ErrorObject::ApiErrorCode> &errorCode)
{
    using Code = ServerError::ErrorObject::ApiErrorCode;
    const QString e = error.value_or(QString());
    const QString s = streamErrorCode.value_or(QString());
    if (s == QStringLiteral("service_timeout"))
        return localized(QStringLiteral("chat.error_rate_limit"));
    if (s == QStringLiteral("message_limit_exceeded"))
        return localized(QStringLiteral("chat.error_limit_reached"));
    if (!s.isEmpty())
        return e.isEmpty() ? localized(QStringLiteral("chat.processing_question_error")) : e;
    if (errorCode == Code::server_throttling)
        return localized(QStringLiteral("chat.error_rate_limit"));
    if (errorCode == Code::entity_not_found)
        return localized(QStringLiteral("chat.error_not_found"));
    // Only the copy used for the search is in lower case, so "LIMIT_REACHED" is recognized too,
    // while an error shown as it stands keeps its own spelling.
    const QString lower = e.toLower();
    if (lower.contains(QStringLiteral("limit_reached")) || lower.contains(QStringLiteral("limit reached")))
        return localized(QStringLiteral("chat.error_limit_reached"));
    if (!e.isEmpty())
        return e;
    return localized(QStringLiteral("chat.processing_question_error"));
}

// ---- Loading and message actions -----------------------------------------------------------------

void ViewModel::fetchMessages()
{
    if (!m_activeChatId)
        return;
    // The copy is what the reply is compared with, since the active chat may have changed by then.
    const QString chatId = *m_activeChatId;
    Log::debug(Log::message("Loading messages for chat: ", chatId));
    setLoading(true);
    const QDateTime startedAt = Clock::shared().now();
    QPointer<ViewModel> self(this);
    executeAsync(m_api->fetchChat(chatId), [self, chatId, startedAt](Result<Authorized::ChatResponse> result) {
        if (!self)
            return;
        // Cleared before anything else is examined, so failure, cancellation and an outdated reply
        // all end the loading state.
        self->setLoading(false);
        ApiTracker::track(startedAt, ClientSettings::ApiMethod::get_messages, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, result ? nullptr : &result.error());
        if (!result) {
            if (isCancellation(result.error())) {
                Log::warning("Request was cancelled");
                return;
            }
            Log::error(Log::message("Error loading chat messages: ", result.error().fullDescription()),
                       {.submit = Log::Submission{QStringLiteral("app"), QStringLiteral("chat"), QStringLiteral("messages"),
                                                  QStringLiteral("get")}});
            return;
        }
        // The user has moved to another chat: its list must not be overwritten with these
        // messages.
        if (self->m_activeChatId != chatId)
            return;
        self->applyLoadedMessages(loadedMessages(*result));
        DispatchQueue::runOnMain(0.5, [self] {
            if (self)
                self->scrollToBottom();
        });
    });
}

void ViewModel::removeAll()
{
    // The request has to take the id before it is cleared below. The list is emptied without
    // waiting for the reply, and a failed deletion is only logged.
    if (m_activeChatId) {
        executeAsync(m_api->deleteChat(*m_activeChatId), [](Result<bool> result) {
            if (!result)
                Log::error(Log::message("Error deleting chat: ", result.error().fullDescription()));
        });
    }
    // An answer still running belongs to the conversation being emptied.
    beginConversation();
    setActiveChatId(std::nullopt);
    if (!m_messages.isEmpty())
        setMessages({});
    scrollToBottom();
}

std::optional<QString> ViewModel::actionChatId() const
{
    // Deleting, restoring and feedback ask here which chat they act on, while loading reads the
    // active id directly.
    return m_activeChatId;
}

QList<ChatMessagePtr> ViewModel::loadedMessages(const Authorized::ChatResponse &response)
{
    QList<ChatMessagePtr> loaded;
    for (const Authorized::ChatMessageResponse &message : response.messages) {
        // Messages without a visible form come back as null and are left out: three messages, one
        // of them with the function role, give two. Sorting is left to applyLoadedMessages().
        if (ChatMessagePtr converted = chatMessage(message))
            loaded.append(std::move(converted));
    }
    return loaded;
}

void ViewModel::deleteMessage(const QString &messageId)
{
    const std::optional<QString> chatId = actionChatId();
    if (!chatId)
        return;
    QPointer<ViewModel> self(this);
    // The message stays listed until the backend confirms, so a failure leaves the list as it was.
    // If another list has taken its place by then, the id is not found and nothing is removed.
    executeAsync(m_api->deleteChatMessage(*chatId, messageId), [self, messageId](Result<bool> result) {
        if (!result) {
            Log::error(Log::message("Error deleting message: ", result.error().fullDescription()));
            return;
        }
        if (self)
            self->removeMessagesWithId(messageId);
    });
}

void ViewModel::restoreToMessage(const QString &messageId)
{
    const std::optional<QString> chatId = actionChatId();
    if (!chatId)
        return;
    QPointer<ViewModel> self(this);
    // Only the message id is filled in; the other field stays empty. The chat that comes back is
    // not read: on success the local list is cut after the named message instead.
    executeAsync(m_api->updateChat(*chatId, Authorized::UpdateChatReq{std::nullopt, messageId}),
                 [self, messageId](Result<Authorized::ChatResponse> result) {
                     if (!result) {
                         Log::error(Log::message("Error restoring to message: ", result.error().fullDescription()));
                         return;
                     }
                     if (self)
                         self->cutAfter(messageId);
                 });
}

void ViewModel::sendFeedback(const QString &messageId, const std::optional<QString> &feedback)
{
    const std::optional<QString> chatId = actionChatId();
    if (!chatId)
        return;
    // The reply changes nothing in the list, so the view model is not captured. An absent feedback
    // value is passed on as it is.
    executeAsync(m_api->sendMessageFeedback(*chatId, messageId, Authorized::MessageFeedbackReq{feedback}),
                 [](Result<bool> result) {
                     if (!result)
                         Log::error(Log::message("Error sending feedback: ", result.error().fullDescription()));
                 });
}

} // namespace murvane::Chat
