// The streamed chat endpoints: questions about a recording or a scope, and command buttons.
#include "MurvaneAPI/Authorized/Authorized.h"

namespace murvane::Authorized {

// Opens event streams for chat questions and commands. The three public calls choose a path and
// encode their record, then all pass through this helper, which makes a JSON POST and hands it to
// ChatEventStream on the client's session.
std::shared_ptr<ChatEventStream> Client::makeEventStreamRequest(const QStringList &pieces, const QJsonValue &body) const
{
    URLRequest request = MurvaneAPI::makeJSONRequest(endpoint(pieces, {}), HTTPMethod::post, body);
    // Asks for server-sent events as the reply; the body sent is still JSON.
    request.setValue("text/event-stream", "Accept");
    return ChatEventStream::start(m_session, request);
}

std::shared_ptr<ChatEventStream> Client::streamRecordingChatMessage(const QString &recordingId,
                                                                    const SendRecordingChatMessageReq &request) const
{
    return makeEventStreamRequest(QStringList{QStringLiteral("recording"), recordingId, QStringLiteral("chat/message")},
                                  request.encode());
}

// No id appears in this path, so whatever ties the question to a chat or scope has to be in the
// encoded request.
std::shared_ptr<ChatEventStream> Client::streamChatMessage(const SendGeneralChatMessageReq &request) const
{
    return makeEventStreamRequest(QStringList{QStringLiteral("chat/message")}, request.encode());
}

std::shared_ptr<ChatEventStream> Client::sendChatCommand(const QString &chatId, const ChatCommandReq &command) const
{
    return makeEventStreamRequest(QStringList{QStringLiteral("chat"), chatId, QStringLiteral("command")},
                                  command.encode());
}

} // namespace murvane::Authorized
