// Shared set-up of the chat tests: a signed-in client against the loopback server, a fake clock,
// and the pieces of a streamed answer as the backend writes them.
#pragma once

#include "Murvane/Chat/ChatMessage.h"
#include "MurvaneAPI/API.h"
#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneCore/Bundle.h"
#include "MurvanePlatform/Activity/SystemActivity.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/FakeSystemActivity.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <MurvaneTestSupport/HttpServer.h>
#include <MurvaneTestSupport/Printers.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace murvane::test::chat {

// The empty line ends the event. Compact JSON is needed because it contains no line breaks, so the
// whole object fits on the single data line; an indented document would be split over several
// lines.
inline QByteArray sseEvent(const char *name, const QJsonObject &data)
{
    return QByteArray("event: ") + name + "\ndata: " + QJsonDocument(data).toJson(QJsonDocument::Compact) + "\n\n";
}
// The default message id matches the one in done(), so start() and done() without arguments belong
// to the same answer. A second answer in a conversation needs its own id in both.
inline QByteArray start(const QString &chatId = QStringLiteral("c1"), const QString &messageId = QStringLiteral("m1"))
{
    return sseEvent("stream_start", {{QStringLiteral("chat_id"), chatId}, {QStringLiteral("message_id"), messageId},
                                     {QStringLiteral("timestamp"), 1}});
}
inline QByteArray token(const QString &text)
{
    return sseEvent("token", {{QStringLiteral("t"), text}});
}
// Read as UTF-8, so a literal such as "…" arrives intact.
inline QByteArray token(const char *text)
{
    return token(QString::fromUtf8(text));
}
inline QByteArray done(const QString &messageId = QStringLiteral("m1"), const std::optional<QString> &finishReason = {})
{
    QJsonObject data{{QStringLiteral("message_id"), messageId}, {QStringLiteral("model"), QStringLiteral("gpt")}};
    // Without a reason the key is left out entirely, not sent as null.
    if (finishReason)
        data.insert(QStringLiteral("finish_reason"), *finishReason);
    return sseEvent("done", data);
}
inline QByteArray errorEvent(const QString &code, const QString &message)
{
    return sseEvent("error", {{QStringLiteral("code"), code}, {QStringLiteral("message"), message}});
}
// Built in the form Button::fromAttachment() turns into a command button: the kind and a content
// with a name and a command.
inline QJsonObject commandAttachment(const QString &name, const QString &command)
{
    return {{QStringLiteral("kind"), QStringLiteral("command_button")},
            {QStringLiteral("content"), QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("command"), command}}}};
}
inline QByteArray attachment(const QJsonObject &object)
{
    return sseEvent("attachment", object);
}
// The body of a request refused as a whole, sent with an HTTP error status. A failure in the
// middle of an answer is told by errorEvent() inside a stream.
inline QByteArray errorEnvelope(int code, const QString &error, const QString &message)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), code},
                                                                          {QStringLiteral("error"), error},
                                                                          {QStringLiteral("message"), message}}}})
            .toJson(QJsonDocument::Compact);
}
// Taking a QJsonValue lets one helper wrap a list of chats, a single chat or the plain `true` that
// answers a deletion.
inline QByteArray dataEnvelope(const QJsonValue &data)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("data"), data}}).toJson(QJsonDocument::Compact);
}

// The texts of a conversation, each with its kind: "user: Hi", "assistant: Hello", "streaming: …".
inline QStringList transcript(const QList<Chat::ChatMessagePtr> &messages)
{
    QStringList out;
    for (const Chat::ChatMessagePtr &message : messages) {
        QString kind;
        // The class is asked before messageType(), so a placeholder is labelled as streaming
        // whatever type it reports. What is neither streaming, user nor system counts as an
        // answer.
        if (dynamic_cast<const Chat::StreamingMessage *>(message.get()))
            kind = QStringLiteral("streaming");
        else if (message->messageType() == Chat::MessageType::user)
            kind = QStringLiteral("user");
        else if (message->messageType() == Chat::MessageType::system)
            kind = QStringLiteral("system");
        else
            kind = QStringLiteral("assistant");
        out.append(kind + QStringLiteral(": ") + message->text());
    }
    return out;
}

// A client signed in until 2030 as the mock user.
inline std::shared_ptr<Authorized::Client> signedInClient()
{
    return std::make_shared<Authorized::Client>(
            UserCredentials{{QStringLiteral("a"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                            {QStringLiteral("r"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                            Authorized::MurvaneUser::mockUser()},
            nullptr);
}

// Preferences, system activity and clock are replaced for the lifetime of a test. A derived
// fixture can build its model as a member, because this constructor has finished by then.
class ChatBackendTest : public ::testing::Test
{
public:
    ChatBackendTest()
        : m_preferences(store)
        , m_activity(activity)
        , m_clock(clock)
    {
        // The server's address is put in as the production base URL, so requests go to the
        // loopback server. It has to be stored before a test sends its first request.
        store.setValue(ApiSettings::prodBaseURLKey, server.url(QStringLiteral("/api/")).toString());
    }
    // A build flavour chosen by a test must not outlive it.
    ~ChatBackendTest() override { Bundle::setMainForTesting(std::nullopt); }

    // The build flavour decides whether long questions are refused.
    static void useReleaseBuild() { Bundle::setMainForTesting(Bundle(QStringLiteral("murvane.ai.macos"), {})); }
    static void useInternalBuild()
    {
        Bundle::setMainForTesting(Bundle(QStringLiteral("murvane.ai.macos.internal"), {}));
    }

    MemoryPreferencesStore store;
    HttpServer server;
    FakeSystemActivity activity;
    FakeClock clock;
    std::shared_ptr<Authorized::Client> client = signedInClient();

private:
    // These guards refer to the store, activity and clock above, so they are declared after them:
    // members are built in order of declaration and destroyed in reverse, which ends each
    // replacement before the object behind it is gone.
    ScopedPreferences m_preferences;
    ScopedSystemActivity m_activity;
    ScopedClock m_clock;
};

} // namespace murvane::test::chat
