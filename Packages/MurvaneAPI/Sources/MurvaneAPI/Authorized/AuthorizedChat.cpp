// The chat endpoints of the signed-in client.
#include "MurvaneAPI/Authorized/Authorized.h"

namespace murvane::Authorized {

namespace authorizedchat_detail {
// Builds the requests that read, change and delete chats, reached either through a recording or by
// the chat's own id. The methods assemble their paths from the segments below, and those that send
// a body encode the request record into JSON first. The same path often serves several calls, so
// the HTTP method alone separates reading a chat from replacing or deleting it.
const QString kChat = QStringLiteral("chat");
const QString kRecording = QStringLiteral("recording");
const QString kMessage = QStringLiteral("message");
} // namespace authorizedchat_detail

using namespace authorizedchat_detail;

// Addresses the chat through its recording, so no chat id is needed: for recording r1 the path is
// recording/r1/chat.
ApiRequest<ChatResponse> Client::fetchRecordingChat(const QString &recordingId) const
{
    return standardRequest<ChatResponse>(QStringList{kRecording, recordingId, kChat}, HTTPMethod::get);
}

ApiRequest<ChatResponse> Client::updateRecordingChat(const QString &recordingId,
                                                     const UpdateRecordingChatReq &request) const
{
    return standardJSONRequest<ChatResponse>(QStringList{kRecording, recordingId, kChat}, HTTPMethod::put,
                                             request.encode());
}

ApiRequest<QList<ChatPreviewResponse>> Client::fetchChats(std::optional<int> limit,
                                                          const std::optional<QString> &beforeId,
                                                          const std::optional<QString> &q) const
{
    QueryParams params;
    // Tests for presence, not for zero, so a limit of 0 is still sent as limit=0.
    if (limit)
        params.append({QStringLiteral("limit"), QString::number(*limit)});
    if (beforeId)
        params.append({QStringLiteral("beforeId"), *beforeId});
    // A search text that is present but empty is still added as a parameter; pass no value to
    // leave it out.
    if (q)
        params.append({QStringLiteral("q"), *q});
    return standardRequest<QList<ChatPreviewResponse>>(QStringList{kChat}, HTTPMethod::get, params);
}

ApiRequest<ChatResponse> Client::fetchChat(const QString &chatId) const
{
    return standardRequest<ChatResponse>(QStringList{kChat, chatId}, HTTPMethod::get);
}

ApiRequest<bool> Client::deleteChat(const QString &chatId) const
{
    return standardRequest<bool>(QStringList{kChat, chatId}, HTTPMethod::delete_);
}

// Both ids are needed, since a message is addressed inside its chat: chat c1 and message m2 give
// chat/c1/message/m2.
ApiRequest<bool> Client::deleteChatMessage(const QString &chatId, const QString &messageId) const
{
    return standardRequest<bool>(QStringList{kChat, chatId, kMessage, messageId}, HTTPMethod::delete_);
}

// Extends the message path used for deletion with a feedback segment, and uses PUT with the
// encoded feedback as the body.
ApiRequest<bool> Client::sendMessageFeedback(const QString &chatId, const QString &messageId,
                                             const MessageFeedbackReq &feedback) const
{
    return standardJSONRequest<bool>(QStringList{kChat, chatId, kMessage, messageId, QStringLiteral("feedback")},
                                     HTTPMethod::put, feedback.encode());
}

ApiRequest<ChatResponse> Client::updateChat(const QString &chatId, const UpdateChatReq &request) const
{
    return standardJSONRequest<ChatResponse>(QStringList{kChat, chatId}, HTTPMethod::put, request.encode());
}

} // namespace murvane::Authorized
