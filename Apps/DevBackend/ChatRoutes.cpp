// Chat: the chats and their messages, a recording's chat with its modes and commands, and the
// answers streamed as server-sent events (stream start, a token every 30 ms, an attachment, done).
#include "DevBackend.h"

#include <QJsonArray>

namespace murvane::dev {

namespace chatroutes {

// A missing config document reads as an empty object, so lookups in it give empty values or the
// defaults the callers name.
QJsonObject config(DevBackend &backend)
{
    return backend.store().document(QStringLiteral("config"), QStringLiteral("chat")).value_or(QJsonObject());
}

// JSON numbers are doubles; milliseconds since the epoch are far below 2^53, so the value stays
// exact.
double nowMs(DevBackend &backend)
{
    return double(backend.now().toMSecsSinceEpoch());
}

// List entry of a chat: it carries the number of messages and the last text in place of the
// messages themselves.
QJsonObject previewOf(const QJsonObject &chat)
{
    const QJsonArray messages = chat.value(QStringLiteral("messages")).toArray();
    QJsonObject preview{{QStringLiteral("id"), chat.value(QStringLiteral("id"))},
                        {QStringLiteral("scope"), chat.value(QStringLiteral("scope"))},
                        {QStringLiteral("message_count"), messages.size()},
                        {QStringLiteral("created"), chat.value(QStringLiteral("created"))},
                        {QStringLiteral("updated"), chat.value(QStringLiteral("updated"))}};
    if (chat.contains(QStringLiteral("title")))
        preview.insert(QStringLiteral("title"), chat.value(QStringLiteral("title")));
    // last() needs a non-empty array, so an empty chat has no "last_message" field. The text may
    // be the user's or the assistant's, whichever came last.
    if (!messages.isEmpty())
        preview.insert(QStringLiteral("last_message"), messages.last().toObject().value(QStringLiteral("text")));
    return preview;
}

// The chat of a recording, made on its first read.
QJsonObject recordingChat(DevBackend &backend, const QString &recordingId)
{
    // These chats are stored under the recording's id, while their own id has "chat-" in front:
    // recording "r1" has chat "chat-r1" under the key "r1". The command route has to bridge the
    // two.
    if (std::optional<QJsonObject> chat = backend.store().document(QStringLiteral("recording-chat"), recordingId))
        return *chat;
    // The selected mode is the first configured one, so the config must list at least one mode.
    // The commands are copied into the chat, and later changes to the config do not reach a chat
    // already made.
    const QJsonObject settings = config(backend);
    const double now = nowMs(backend);
    QJsonObject chat{{QStringLiteral("id"), QString(QStringLiteral("chat-") + recordingId)},
                     {QStringLiteral("scope"),
                      QJsonObject{{QStringLiteral("entities"),
                                   QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("recording")},
                                                          {QStringLiteral("id"), recordingId}}}}}},
                     {QStringLiteral("messages"), QJsonArray()},
                     {QStringLiteral("created"), now},
                     {QStringLiteral("updated"), now},
                     {QStringLiteral("selectedMode"), settings.value(QStringLiteral("modes")).toArray().first()},
                     {QStringLiteral("commands"), settings.value(QStringLiteral("commands"))}};
    // Stored at once, so a second read gives the same chat with the same creation time.
    backend.store().putDocument(QStringLiteral("recording-chat"), recordingId, chat);
    return chat;
}

// A server-sent event: the empty line ends it. The data has a single "data:" prefix, so the JSON
// must stay on one line.
QByteArray event(const QByteArray &name, const QJsonObject &data)
{
    return "event: " + name + "\ndata: " + compact(data) + "\n\n";
}

// The streamed answer; the question and the whole answer are in the chat before the first byte,
// so that a reload during the stream shows them.
test::HttpReply stream(DevBackend &backend, QJsonObject chat, const QString &kind, const QString &key,
                       const QString &question, const QString &answerText)
{
    // Takes the chat by value, adds to it and stores it under kind and key, which lets one
    // function serve plain chats and recordings' chats. The caller must pass the place the chat
    // really lives, or a second copy would appear.
    const QJsonObject answer = config(backend).value(QStringLiteral("answer")).toObject();
    // One time for the question, the answer, the chat's "updated" and the start event.
    const double now = nowMs(backend);
    // Made in advance because the stored message, the start event and the done event must all name
    // the same id.
    const QString messageId = newId(QStringLiteral("msg"));
    QJsonArray messages = chat.value(QStringLiteral("messages")).toArray();
    // Commands pass an empty question, so they add only an answer and no user message.
    if (!question.isEmpty())
        messages.append(QJsonObject{{QStringLiteral("id"), newId(QStringLiteral("msg"))},
                                    {QStringLiteral("role"), QStringLiteral("user")},
                                    {QStringLiteral("text"), question},
                                    {QStringLiteral("timestamp"), now}});
    const QJsonObject attachment = answer.value(QStringLiteral("attachment")).toObject();
    messages.append(QJsonObject{{QStringLiteral("id"), messageId},
                                {QStringLiteral("role"), QStringLiteral("assistant")},
                                {QStringLiteral("text"), answerText},
                                {QStringLiteral("timestamp"), now},
                                {QStringLiteral("model"), QStringLiteral("sample")},
                                {QStringLiteral("attachments"), QJsonArray{attachment}}});
    chat.insert(QStringLiteral("messages"), messages);
    chat.insert(QStringLiteral("updated"), now);
    // The first question titles an untitled chat with at most its first 60 characters. A command
    // never does, as it has no question.
    if (!chat.contains(QStringLiteral("title")) && !question.isEmpty())
        chat.insert(QStringLiteral("title"), question.left(60));
    backend.store().putDocument(kind, key, chat);

    // The events are all prepared here; the reply then sends them one by one at the configured
    // interval.
    QList<QByteArray> chunks;
    chunks.append(event("stream_start", {{QStringLiteral("chat_id"), chat.value(QStringLiteral("id"))},
                                         {QStringLiteral("message_id"), messageId},
                                         {QStringLiteral("timestamp"), now}}));
    const QStringList words = answerText.split(u' ');
    // Each word but the last gets its space back, so the tokens joined give exactly the stored
    // answer: "a b c" is sent as "a ", "b ", "c". An empty answer still sends one empty token.
    for (qsizetype i = 0; i < words.size(); ++i)
        chunks.append(event("token", {{QStringLiteral("t"), i + 1 < words.size() ? words.at(i) + u' ' : words.at(i)}}));
    if (!attachment.isEmpty())
        chunks.append(event("attachment", attachment));
    // Closes the answer under the id announced at the start, so the client can match the two.
    chunks.append(event("done", {{QStringLiteral("message_id"), messageId},
                                 {QStringLiteral("model"), QStringLiteral("sample")},
                                 {QStringLiteral("finish_reason"), QStringLiteral("stop")}}));
    return test::HttpReply::chunked(200, chunks, answer.value(QStringLiteral("tokenIntervalMs")).toInt(30));
}

} // namespace chatroutes

void addChatRoutes(DevBackend &backend)
{
    using namespace chatroutes;
    DevBackend *b = &backend;

    backend.addRoutes("GET", QStringLiteral("chat"), [b](const Call &call) {
        QList<QJsonObject> chats = b->store().documents(QStringLiteral("chat"));
        // Newest first. The sort is stable, so chats with equal times keep the store's order and
        // do not swap places because of the sort.
        std::stable_sort(chats.begin(), chats.end(), [](const QJsonObject &a, const QJsonObject &c) {
            return a.value(QStringLiteral("updated")).toDouble() > c.value(QStringLiteral("updated")).toDouble();
        });
        const QString q = call.query(QStringLiteral("q")).value_or(QString()).trimmed();
        const std::optional<QString> beforeId = call.query(QStringLiteral("beforeId"));
        // Twenty by default and kept within 1 to 200: a limit of 0 gives 1, and 1000 gives 200.
        const int limit = std::clamp(call.intQuery(QStringLiteral("limit")).value_or(20), 1, 200);
        QJsonArray result;
        bool started = !beforeId;
        for (const QJsonObject &chat : chats) {
            // Skips everything up to and including the named chat. With c5, c4, c3 and beforeId c4
            // the page starts at c3. An id that is not in the list leaves the page empty.
            if (!started) {
                started = chat.value(QStringLiteral("id")).toString() == *beforeId;
                continue;
            }
            // The search comes after the cursor, so the cursor is found even if that chat does not
            // match the text. A match in the title or in any message is enough.
            if (!q.isEmpty()) {
                bool matches = chat.value(QStringLiteral("title")).toString().contains(q, Qt::CaseInsensitive);
                for (const QJsonValue &message : chat.value(QStringLiteral("messages")).toArray())
                    matches = matches || message.toObject().value(QStringLiteral("text")).toString().contains(q, Qt::CaseInsensitive);
                if (!matches)
                    continue;
            }
            // Counted on the result and not on the chats visited, so the limit applies to matches.
            if (result.size() >= limit)
                break;
            result.append(previewOf(chat));
        }
        return dataReply(result);
    });
    backend.addRoutes("GET", QStringLiteral("chat/*"), [b](const Call &call) {
        if (std::optional<QJsonObject> chat = b->store().document(QStringLiteral("chat"), call.args.at(0)))
            return dataReply(*chat);
        return notFound(QStringLiteral("Chat"));
    });
    backend.addRoutes("PUT", QStringLiteral("chat/*"), [b](const Call &call) {
        std::optional<QJsonObject> chat = b->store().document(QStringLiteral("chat"), call.args.at(0));
        if (!chat)
            return notFound(QStringLiteral("Chat"));
        const QJsonObject change = call.object();
        // A blank title is ignored instead of clearing the one that is there.
        if (const QString title = change.value(QStringLiteral("title")).toString().trimmed(); !title.isEmpty())
            chat->insert(QStringLiteral("title"), title);
        if (change.contains(QStringLiteral("restoreToMessageId"))) {
            // The conversation back to that message: the later ones are gone.
            const QString id = change.value(QStringLiteral("restoreToMessageId")).toString();
            QJsonArray kept;
            bool found = false;
            for (const QJsonValue &message : chat->value(QStringLiteral("messages")).toArray()) {
                // The test comes before the append, so the named message itself is kept: with m1,
                // m2, m3, restoring to m2 leaves m1 and m2.
                if (found)
                    break;
                kept.append(message);
                found = message.toObject().value(QStringLiteral("id")).toString() == id;
            }
            // Returns before the put, so a new title sent in the same request is not stored
            // either.
            if (!found)
                return notFound(QStringLiteral("Message"));
            chat->insert(QStringLiteral("messages"), kept);
        }
        // Moves the chat to the top of the list, after a mere renaming as well.
        chat->insert(QStringLiteral("updated"), nowMs(*b));
        b->store().putDocument(QStringLiteral("chat"), call.args.at(0), *chat);
        return dataReply(*chat);
    });
    backend.addRoutes("DELETE", QStringLiteral("chat/*"), [b](const Call &call) {
        // The result of the removal tells whether the chat was there, so no lookup is needed
        // first.
        if (!b->store().removeDocument(QStringLiteral("chat"), call.args.at(0)))
            return notFound(QStringLiteral("Chat"));
        return dataReply(QJsonValue(true));
    });
    backend.addRoutes("DELETE", QStringLiteral("chat/*/message/*"), [b](const Call &call) {
        std::optional<QJsonObject> chat = b->store().document(QStringLiteral("chat"), call.args.at(0));
        if (!chat)
            return notFound(QStringLiteral("Chat"));
        QJsonArray messages = chat->value(QStringLiteral("messages")).toArray();
        for (qsizetype i = 0; i < messages.size(); ++i) {
            if (messages.at(i).toObject().value(QStringLiteral("id")).toString() == call.args.at(1)) {
                // Changing the array inside the loop does no harm, as the handler returns right
                // after. Only this message goes: an answer to it stays, and "updated" is left
                // alone, so the chat keeps its place in the list.
                messages.removeAt(i);
                chat->insert(QStringLiteral("messages"), messages);
                b->store().putDocument(QStringLiteral("chat"), call.args.at(0), *chat);
                return dataReply(QJsonValue(true));
            }
        }
        return notFound(QStringLiteral("Message"));
    });
    backend.addRoutes("PUT", QStringLiteral("chat/*/message/*/feedback"), [b](const Call &call) {
        std::optional<QJsonObject> chat = b->store().document(QStringLiteral("chat"), call.args.at(0));
        if (!chat)
            return notFound(QStringLiteral("Chat"));
        const QJsonValue feedback = call.object().value(QStringLiteral("feedback"));
        // Missing and null both mean "no feedback" and pass. Other types, such as a number, read
        // as an empty string and are refused along with unknown words.
        if (!feedback.isUndefined() && !feedback.isNull() && feedback.toString() != u"like" && feedback.toString() != u"dislike")
            return badRequest(QStringLiteral("Feedback is like, dislike or none"));
        QJsonArray messages = chat->value(QStringLiteral("messages")).toArray();
        for (qsizetype i = 0; i < messages.size(); ++i) {
            QJsonObject message = messages.at(i).toObject();
            if (message.value(QStringLiteral("id")).toString() != call.args.at(1))
                continue;
            // After the check above a string can only be "like" or "dislike"; what remains is
            // missing or null, and that takes the mark away.
            if (feedback.isString())
                message.insert(QStringLiteral("_feedback"), feedback);
            else
                message.remove(QStringLiteral("_feedback"));
            // The message is a copy, so it has to go back into the array, the array into the chat
            // and the chat into the store.
            messages.replace(i, message);
            chat->insert(QStringLiteral("messages"), messages);
            b->store().putDocument(QStringLiteral("chat"), call.args.at(0), *chat);
            return dataReply(QJsonValue(true));
        }
        return notFound(QStringLiteral("Message"));
    });

    // ---- A recording's chat ------------------------------------------------------------------------------
    backend.addRoutes("GET", QStringLiteral("recording/*/chat"), [b](const Call &call) {
        // Checked first because recordingChat creates and stores a chat for whatever id it is
        // given.
        if (!b->recording(call.args.at(0)))
            return notFound(QStringLiteral("Recording"));
        return dataReply(recordingChat(*b, call.args.at(0)));
    });
    backend.addRoutes("PUT", QStringLiteral("recording/*/chat"), [b](const Call &call) {
        if (!b->recording(call.args.at(0)))
            return notFound(QStringLiteral("Recording"));
        QJsonObject chat = recordingChat(*b, call.args.at(0));
        // Without "mode" the chat is stored and returned as it was.
        if (call.object().contains(QStringLiteral("mode"))) {
            const QString mode = call.object().value(QStringLiteral("mode")).toString();
            bool known = false;
            for (const QJsonValue &value : config(*b).value(QStringLiteral("modes")).toArray()) {
                if (value.toObject().value(QStringLiteral("id")).toString() == mode) {
                    // The whole mode object from the config is stored, not just its id, so the
                    // client can show it without another lookup.
                    chat.insert(QStringLiteral("selectedMode"), value);
                    known = true;
                }
            }
            // An unknown mode returns before the put, and the stored chat keeps its earlier mode.
            if (!known)
                return notFound(QStringLiteral("Mode"));
        }
        b->store().putDocument(QStringLiteral("recording-chat"), call.args.at(0), chat);
        return dataReply(chat);
    });

    // ---- Streamed answers ----------------------------------------------------------------------------------
    auto answerText = [b]() {
        return config(*b).value(QStringLiteral("answer")).toObject().value(QStringLiteral("text")).toString();
    };
    backend.addRoutes("POST", QStringLiteral("recording/*/chat/message"), [b, answerText](const Call &call) {
        if (!b->recording(call.args.at(0)))
            return notFound(QStringLiteral("Recording"));
        const QString text = call.object().value(QStringLiteral("text")).toString().trimmed();
        if (text.isEmpty())
            return badRequest(QStringLiteral("The question is empty"));
        // Kind and key name the document that recordingChat has read or just made, so the answer
        // lands in the same chat.
        return stream(*b, recordingChat(*b, call.args.at(0)), QStringLiteral("recording-chat"), call.args.at(0), text, answerText());
    });
    backend.addRoutes("POST", QStringLiteral("chat/message"), [b, answerText](const Call &call) {
        const QJsonObject body = call.object();
        const QString text = body.value(QStringLiteral("text")).toString().trimmed();
        if (text.isEmpty())
            return badRequest(QStringLiteral("The question is empty"));
        QJsonObject chat;
        // An id that is given must exist: an unknown one is a 404 and does not start a new chat.
        if (const QString chatId = body.value(QStringLiteral("chat_id")).toString(); !chatId.isEmpty()) {
            std::optional<QJsonObject> existing = b->store().document(QStringLiteral("chat"), chatId);
            if (!existing)
                return notFound(QStringLiteral("Chat"));
            chat = *existing;
        } else {
            const double now = nowMs(*b);
            // A new chat is not stored here; stream() puts it together with its first question and
            // answer. The client learns the new id from "chat_id" in the start event. Without a
            // proper scope object the chat gets an empty list of entities.
            chat = {{QStringLiteral("id"), newId(QStringLiteral("chat"))},
                    {QStringLiteral("scope"), body.value(QStringLiteral("scope")).isObject()
                                                      ? body.value(QStringLiteral("scope"))
                                                      : QJsonValue(QJsonObject{{QStringLiteral("entities"), QJsonArray()}})},
                    {QStringLiteral("messages"), QJsonArray()},
                    {QStringLiteral("created"), now},
                    {QStringLiteral("updated"), now}};
        }
        return stream(*b, chat, QStringLiteral("chat"), chat.value(QStringLiteral("id")).toString(), text, answerText());
    });
    backend.addRoutes("POST", QStringLiteral("chat/*/command"), [b, answerText](const Call &call) {
        std::optional<QJsonObject> chat = b->store().document(QStringLiteral("chat"), call.args.at(0));
        // Kind and key remember where the chat was found, since stream() has to write it back to
        // that same place.
        QString kind = QStringLiteral("chat");
        QString key = call.args.at(0);
        if (!chat) {
            // A recording's chat is addressed by its own id too.
            for (const QJsonObject &candidate : b->store().documents(QStringLiteral("recording-chat"))) {
                // The lookup by key misses these chats, as they are stored by recording id; so
                // they are searched by their own "id" field.
                if (candidate.value(QStringLiteral("id")).toString() == call.args.at(0)) {
                    chat = candidate;
                    kind = QStringLiteral("recording-chat");
                    // The first entity of the scope is the recording, as recordingChat wrote it,
                    // and its id is the key: "chat-r1" leads back to "r1".
                    key = candidate.value(QStringLiteral("scope")).toObject().value(QStringLiteral("entities")).toArray().first().toObject().value(QStringLiteral("id")).toString();
                }
            }
        }
        if (!chat)
            return notFound(QStringLiteral("Chat"));
        const QString command = call.object().value(QStringLiteral("command")).toString();
        if (command.isEmpty())
            return badRequest(QStringLiteral("The command is missing"));
        // "Turn this into notes": the chat's last answer becomes a note of the chat's recording.
        if (command == u"create_note") {
            // A chat may have no entities, and first() needs a non-empty array. With an empty
            // scope the type does not match and no recording is looked up.
            const QJsonArray entities = chat->value(QStringLiteral("scope")).toObject().value(QStringLiteral("entities")).toArray();
            const QJsonObject scope = entities.isEmpty() ? QJsonObject() : entities.first().toObject();
            std::optional<QJsonObject> recording = scope.value(QStringLiteral("type")).toString() == u"recording"
                    ? b->recording(scope.value(QStringLiteral("id")).toString())
                    : std::nullopt;
            const QJsonArray messages = chat->value(QStringLiteral("messages")).toArray();
            QString answer;
            // Runs through to the end, so the last assistant message wins. It comes before
            // stream() adds the command's own reply, so the note gets the answer the user was
            // looking at and not the confirmation.
            for (const QJsonValue &message : messages) {
                if (message.toObject().value(QStringLiteral("role")).toString() == u"assistant")
                    answer = message.toObject().value(QStringLiteral("text")).toString();
            }
            // Returns before anything is streamed, so a refused command leaves no message in the
            // chat.
            if (!recording || answer.isEmpty())
                return badRequest(QStringLiteral("Notes come from an answer in a recording's chat"));
            b->addNote(*recording, answer);
        }
        const QJsonObject answers = config(*b).value(QStringLiteral("answer")).toObject().value(QStringLiteral("commandAnswers")).toObject();
        // The answer is chosen by the command's name. A command without a configured text gets the
        // general sample answer, and the empty question keeps a user message out of the chat.
        return stream(*b, *chat, kind, key, QString(), answers.value(command).toString(answerText()));
    });
}

} // namespace murvane::dev
