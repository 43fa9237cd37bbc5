// The development backend's request handling and the recording documents its areas share.
#include "DevBackend.h"

#include "SampleAudio.h"
#include "Seed.h"
#include "TranscriptAttribution.h"

#include "MurvaneCore/AppURLs.h"
#include "MurvanePlatform/Json/IsoDate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

#include <cstdio>

namespace murvane::dev {

namespace devbackend {

// Gives the shape shared by all the progress stages here. Callers insert further keys into the
// returned object, such as "reanalysis" in startProcessing() or "error" in finishSettling().
QJsonObject stage(const QString &status, int pct)
{
    return {{QStringLiteral("status"), status}, {QStringLiteral("pct"), pct}};
}

QJsonObject progress(const QString &recording, const QString &transcript, const QString &summary)
{
    // The percentage follows from the status alone. The statuses completed, in_flight and
    // not_started, as startProcessing() passes them, give 100, 40 and 0; any other word also gives
    // 0.
    auto pct = [](const QString &status) { return status == u"completed" ? 100 : status == u"in_flight" ? 40 : 0; };
    return {{QStringLiteral("recording"), stage(recording, pct(recording))},
            {QStringLiteral("transcript"), stage(transcript, pct(transcript))},
            {QStringLiteral("summary"), stage(summary, pct(summary))}};
}

// The fields a preview mirrors from its recording.
const QStringList kMirrored{QStringLiteral("version"), QStringLiteral("title"),    QStringLiteral("time"),
                            QStringLiteral("tags"),    QStringLiteral("progress"), QStringLiteral("folderId"),
                            QStringLiteral("starred"), QStringLiteral("visibility"), QStringLiteral("teamId"),
                            QStringLiteral("owner"),   QStringLiteral("source")};

// Keys of the stored documents that are the backend's own bookkeeping, never sent.
QJsonObject withoutPrivateKeys(QJsonObject object)
{
    // keys() returns a list of its own, so removing from the object does not disturb the loop.
    // Only the top level is cleaned: a nested object keeps its underscore keys unless it is passed
    // through here itself, as present() does with "audio".
    for (const QString &key : object.keys()) {
        if (key.startsWith(u'_'))
            object.remove(key);
    }
    return object;
}

QString speakerText(const QJsonObject &segment)
{
    // A segment of nothing but whitespace comes out empty, which is how finishSettling()
    // recognises segments to skip.
    return segment.value(QStringLiteral("text")).toString().trimmed();
}

// A block of text segments (rich text, quote, header, topic): its content is the segment list.
QJsonObject textBlock(const QString &id, const QString &kind, const QString &text)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("kind"), kind},
            {QStringLiteral("content"), QJsonArray{QJsonObject{{QStringLiteral("text"), text}}}}};
}

// The short notes document of a recording made under `make run`: its title and first sentences,
// marked as the development backend's sample notes.
QJsonObject sampleNotes(const QString &title, const QStringList &sentences)
{
    QJsonObject heading = textBlock(QStringLiteral("n-title"), QStringLiteral("header"), title);
    heading.insert(QStringLiteral("properties"), QJsonObject{{QStringLiteral("text_size"), QStringLiteral("h2")}});
    const QJsonArray blocks{heading,
                            textBlock(QStringLiteral("n-sample"), QStringLiteral("rich_text"),
                                      QStringLiteral("Sample notes of the development backend: no summary is made here.")),
                            // One topic, so the list counts what the notes hold instead of calling them empty.
                            textBlock(QStringLiteral("n-topic"), QStringLiteral("topic"), QStringLiteral("What was said")),
                            textBlock(QStringLiteral("n-words"), QStringLiteral("quote"),
                                      sentences.isEmpty() ? QStringLiteral("(Nothing was said.)") : sentences.join(u' '))};
    return {{QStringLiteral("blocks"), blocks}, {QStringLiteral("kind"), QStringLiteral("default")}};
}

} // namespace devbackend

// Returns 64 lowercase hexadecimal characters: 32 bytes from the system generator, two characters
// per byte. open() cuts the sample password from the first 16 of them.
QString randomToken()
{
    QByteArray bytes(32, Qt::Uninitialized);
    // fillRange counts 32-bit words, not bytes: 32 / 4 = 8 words fill the whole array. The length
    // must stay a multiple of 4, or the last bytes would remain uninitialized.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toHex());
}

QString newId(const QString &prefix)
{
    // Keeps the first eight hexadecimal digits of the UUID, so an identifier looks like
    // "attempt-1a2b3c4d".
    return prefix + u'-' + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
}

QByteArray compact(const QJsonValue &value)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    // A bare value: wrapped in a list to write it, then unwrapped.
    const QByteArray list = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Drops the brackets of the list: true is written as [true] and comes back as true. An
    // undefined value becomes null, because a JSON array stores it that way.
    return list.mid(1, list.size() - 2);
}

// Whole seconds, as the client reads dates.
QString isoDate(const QDateTime &time)
{
    return formatIsoDate(time);
}

// The HTTP status and the code in the body are separate numbers: notFound() sends status 404 with
// code 1001. An empty message leaves its key out instead of sending an empty string.
test::HttpReply errorReply(int status, int code, const QString &error, const QString &message)
{
    QJsonObject object{{QStringLiteral("code"), code}, {QStringLiteral("error"), error}};
    if (!message.isEmpty())
        object.insert(QStringLiteral("message"), message);
    return test::HttpReply::json(status, compact(QJsonObject{{QStringLiteral("error"), object}}));
}

test::HttpReply dataReply(const QByteArray &json)
{
    // The bytes go into the envelope as they are, so they must already be one complete JSON value.
    // The overload below gets them from compact().
    return test::HttpReply::json(200, "{\"data\":" + json + '}');
}

test::HttpReply dataReply(const QJsonValue &value)
{
    return dataReply(compact(value));
}

test::HttpReply notFound(const QString &what)
{
    return errorReply(404, 1001, what + QStringLiteral(" not found"));
}

test::HttpReply badRequest(const QString &message)
{
    return errorReply(400, 1002, QStringLiteral("Bad request"), message);
}

// Reads "METHOD:prefix=number". For example "post:/api/media/=2" gives method POST, prefix
// "media/" and value 2. What the value means depends on the list the knob is in: a delay for
// m_slowness, a count of requests for m_drops and m_failures.
std::optional<Knob> Knob::parse(const QString &text)
{
    const qsizetype colon = text.indexOf(u':');
    // The last "=" is taken, so the prefix may contain one itself. A missing "=" gives -1, which
    // is below any accepted colon position and is refused by the check that follows, as is an
    // empty method.
    const qsizetype equals = text.lastIndexOf(u'=');
    if (colon <= 0 || equals < colon)
        return std::nullopt;
    bool ok = false;
    const int value = text.mid(equals + 1).toInt(&ok);
    if (!ok || value < 0)
        return std::nullopt;
    QString prefix = text.mid(colon + 1, equals - colon - 1);
    // The slash goes first so that "/api/recording", "api/recording" and "/recording" all end up
    // as "recording", the form in which answer() passes paths to matches(). An empty prefix is
    // allowed and matches every path.
    if (prefix.startsWith(u'/'))
        prefix = prefix.mid(1);
    if (prefix.startsWith(u"api/"))
        prefix = prefix.mid(4);
    return Knob{text.left(colon).toUpper().toLatin1(), prefix, value};
}

bool Knob::matches(const QByteArray &requestMethod, const QString &path) const
{
    if (method != "*" && method != requestMethod)
        return false;
    if (!pathPrefix.contains(u'*'))
        return path.startsWith(pathPrefix);
    // A "*" segment stands for any one segment ("recording/*/transcription/import"): the knob
    // reaches a recording whose identifier is only known once it exists.
    const QStringList wanted = pathPrefix.split(u'/');
    const QStringList given = path.split(u'/');
    // A path may have more segments than the pattern, since the pattern is only a prefix, but not
    // fewer.
    if (given.size() < wanted.size())
        return false;
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        const bool last = i == wanted.size() - 1;
        if (wanted.at(i) == u"*")
            continue;
        if (last ? !given.at(i).startsWith(wanted.at(i)) : given.at(i) != wanted.at(i))
            return false;
    }
    return true;
}

DevBackend::DevBackend()
    : m_audio(std::make_unique<SampleAudio>())
{
    // Each area adds its own endpoints to this backend. answer() looks them up in m_router for
    // each request, so they have to be in place before listen() lets requests in.
    addAccountRoutes(*this);
    addRecordingRoutes(*this);
    addNotesRoutes(*this);
    addChatRoutes(*this);
    addCalendarRoutes(*this);
    addLibraryRoutes(*this);
    addSettingsRoutes(*this);
}

DevBackend::~DevBackend() = default;

bool DevBackend::open(const QString &databasePath, QString *error)
{
    if (!m_store.open(databasePath, error))
        return false;
    // The access token doubles as the mark of a seeded database. It is written in the same
    // transaction as the sample workspace, so a seeding that fails is rolled back together with
    // the mark, and the next open() seeds again.
    if (m_store.setting(QStringLiteral("access_token")).isEmpty()) {
        if (!m_store.transaction()) {
            *error = QStringLiteral("cannot seed the database");
            return false;
        }
        m_store.setSetting(QStringLiteral("access_token"), randomToken());
        m_store.setSetting(QStringLiteral("refresh_token"), randomToken());
        m_store.setSetting(QStringLiteral("media_key"), randomToken());
        m_store.setSetting(QStringLiteral("password"), randomToken().left(16));
        if (!seedWorkspace(*this, now(), error)) {
            m_store.rollback();
            return false;
        }
        if (!m_store.commit()) {
            *error = QStringLiteral("cannot seed the database");
            return false;
        }
    }
    // Read back from the store whether or not it was seeded just now, so a database opened again
    // keeps the tokens and media links that clients already hold.
    m_accessToken = m_store.setting(QStringLiteral("access_token"));
    m_refreshToken = m_store.setting(QStringLiteral("refresh_token"));
    m_mediaKey = m_store.setting(QStringLiteral("media_key"));
    return true;
}

bool DevBackend::listen(QString *error)
{
    m_server = std::make_unique<test::HttpServer>();
    // Port 0 means that the server did not get a port to listen on.
    if (m_server->port() == 0) {
        *error = QStringLiteral("cannot listen on 127.0.0.1");
        return false;
    }
    m_server->setFallback([this](const test::HttpRequest &request) { return answer(request); });
    return true;
}

QUrl DevBackend::apiBaseURL() const
{
    // Needs listen() to have been called first: unlike serverUrl(), it has no fallback for a
    // missing server.
    return m_server->url(QStringLiteral("/api/"));
}

QUrl DevBackend::serverUrl(const QString &path) const
{
    // Before listen() there is no port to name, so the address is built without one.
    return m_server ? m_server->url(path) : QUrl(QStringLiteral("http://127.0.0.1") + path);
}

QUrl DevBackend::authLink(const QString &scheme, const QString &method) const
{
    QUrl link;
    link.setScheme(scheme);
    link.setHost(QStringLiteral("auth"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("access_token"), m_accessToken);
    query.addQueryItem(QStringLiteral("refresh_token"), m_refreshToken);
    query.addQueryItem(QStringLiteral("auth_method"), method);
    link.setQuery(query);
    return link;
}

void DevBackend::setAccessToken(const QString &token)
{
    // Both copies have to change together: isAuthorized() compares with the member, while the next
    // open() reads the stored setting.
    m_accessToken = token;
    m_store.setSetting(QStringLiteral("access_token"), token);
}

QString DevBackend::audioFolder() const
{
    // The folder lies beside the database and takes its name from it: "dev.db" gets
    // "dev.db.audio". Each database therefore has audio of its own.
    return m_store.path() + QStringLiteral(".audio");
}

bool DevBackend::isAuthorized(const test::HttpRequest &request) const
{
    // Without the check for an empty token, a bare "Bearer " header would match while no token is
    // loaded.
    return !m_accessToken.isEmpty() && request.header("Authorization") == "Bearer " + m_accessToken.toUtf8();
}

int DevBackend::takeFailingChunkUpload()
{
    int failing = m_failingChunkUploads.load();
    // Takes one from the counter without a lock. When another thread changed it in between,
    // compare_exchange_weak reloads "failing" and the loop tries again, so no count is taken twice
    // and zero is not passed. The value from before the decrement is returned: with 2 set,
    // successive calls give 2, 1, 0, 0.
    while (failing > 0 && !m_failingChunkUploads.compare_exchange_weak(failing, failing - 1)) {
    }
    return failing;
}

// A request passes the knobs, then the route lookup, the token check, the size limit and the JSON
// parsing before its handler runs. The knobs come first, so they also act on requests that would
// be refused later for a bad token or an unknown endpoint. Each refusal on the way carries the
// knob's delay.
test::HttpReply DevBackend::answer(const test::HttpRequest &request)
{
    // The fixture keeps every request for the tests that script it; a backend that runs for hours
    // keeps none (uploads would pile up in memory).
    if (m_server)
        m_server->clearRequests();
    const QString method = QString::fromLatin1(request.method);
    if (!request.path.startsWith(u"/api/")) {
        std::fprintf(stderr, "murvane-dev-backend: no endpoint for %s %s\n", qPrintable(method), qPrintable(request.path));
        return errorReply(404, 1001, QStringLiteral("Not found"));
    }
    // Removes the five characters of "/api/": "/api/recording/r1" becomes "recording/r1", the form
    // that the routes and knobs use.
    const QString path = request.path.mid(5);
    std::fprintf(stderr, "murvane-dev-backend: %s /api/%s\n", qPrintable(method), qPrintable(path));

    int delay = 0;
    // Where several knobs match, the longest delay counts, not the sum: 200 and 500 give 500.
    for (const Knob &knob : std::as_const(m_slowness)) {
        if (knob.matches(request.method, path))
            delay = std::max(delay, knob.value);
    }
    // Each hit uses up one count, so a knob of 2 drops the first two matching requests and lets
    // the third through. Only the first matching knob is charged, and a dropped request leaves the
    // failure knobs below untouched.
    for (Knob &knob : m_drops) {
        if (knob.value > 0 && knob.matches(request.method, path)) {
            --knob.value;
            std::fprintf(stderr, "murvane-dev-backend: dropped %s /api/%s on purpose\n", qPrintable(method), qPrintable(path));
            return test::HttpReply::closeWithoutAnswer().withDelay(delay);
        }
    }
    for (Knob &knob : m_failures) {
        if (knob.value > 0 && knob.matches(request.method, path)) {
            --knob.value;
            std::fprintf(stderr, "murvane-dev-backend: answered a server error to %s /api/%s on purpose\n",
                         qPrintable(method), qPrintable(path));
            return errorReply(500, 1000, QStringLiteral("Internal server error")).withDelay(delay);
        }
    }

    const std::optional<Router::Match> match = m_router.match(request.method, path);
    if (!match) {
        std::fprintf(stderr, "murvane-dev-backend: no endpoint for %s /api/%s\n", qPrintable(method), qPrintable(path));
        return errorReply(404, 1001, QStringLiteral("Not found"), QStringLiteral("No endpoint for ") + method + u' ' + path)
                .withDelay(delay);
    }
    const Router::Route &route = *match->route;
    // Checked before the body is looked at, so a request without a valid token gets 401 even when
    // its body is too large or malformed.
    if (route.access == Router::Access::token && !isAuthorized(request))
        return errorReply(401, 2002, QStringLiteral("Invalid access token")).withDelay(delay);
    const qsizetype limit = route.body == Router::Body::raw ? maxUploadBytes : maxJsonBodyBytes;
    if (request.body.size() > limit)
        return errorReply(413, 1002, QStringLiteral("Payload too large"),
                          QStringLiteral("The body is larger than %1 bytes").arg(limit))
                .withDelay(delay);
    // The JSON value stays undefined when the body is blank or the route takes raw bytes. A
    // handler can thus tell "nothing sent" from an empty object.
    Call call{request, match->args, QJsonValue(QJsonValue::Undefined)};
    if (route.body == Router::Body::json && !request.body.trimmed().isEmpty()) {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
        if (parseError.error != QJsonParseError::NoError)
            return badRequest(QStringLiteral("Malformed JSON: ") + parseError.errorString()).withDelay(delay);
        call.json = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    }
    // One transaction per request: a write that fails (a full disk) takes back the request's other
    // changes, and the client hears of it instead of a success.
    const bool inTransaction = m_store.transaction();
    // Discards a failure left over from earlier work, so that the one read after the handler
    // belongs to this request.
    m_store.takeWriteFailure();
    test::HttpReply reply = route.handler(call);
    // Only calls that send something are logged: anything but GET and DELETE on paths that start
    // with "recording", and POST or PUT under "media/". Calls that were refused or cut off are
    // left out.
    const bool sentByRecording = (path.startsWith(u"recording") && method != u"GET" && method != u"DELETE")
            || (path.startsWith(u"media/") && (method == u"POST" || method == u"PUT"));
    if (sentByRecording && reply.kind == test::HttpReply::Kind::Complete && reply.status < 300)
        m_store.logUpload(method, path, request.body);
    // Read after logUpload(), so a log entry that cannot be written fails the request like any
    // other write.
    std::optional<QString> failure = m_store.takeWriteFailure();
    // The commit depends on the writes, not on the reply's status: what a handler wrote before it
    // answered with an error of its own is still kept.
    if (inTransaction && !failure && !m_store.commit())
        failure = QStringLiteral("cannot commit");
    if (failure) {
        if (inTransaction)
            m_store.rollback();
        std::fprintf(stderr, "murvane-dev-backend: %s /api/%s not kept: %s\n", qPrintable(method), qPrintable(path),
                     qPrintable(*failure));
        // Replaces the handler's whole reply, including any delay set on it. This is why the
        // knob's delay is applied only afterwards.
        reply = errorReply(507, 1000, QStringLiteral("Insufficient storage"), QStringLiteral("The change could not be kept: ") + *failure);
    }
    // The longer delay wins: a handler that asked for 300 keeps it under a knob of 200.
    if (delay > 0)
        reply.delayMs = std::max(reply.delayMs, delay);
    return reply;
}

// ---- Recording documents --------------------------------------------------------------------------

std::optional<QJsonObject> DevBackend::recording(const QString &id)
{
    // A stored document takes precedence. The form built below from the preview is not stored
    // here; it becomes a document only when a caller passes it to saveRecording().
    if (auto stored = m_store.document(QStringLiteral("recording"), id))
        return stored;
    const std::optional<QJsonObject> preview = m_store.preview(id);
    if (!preview)
        return std::nullopt;
    // A list-only recording: its full form from what the list shows.
    QJsonObject recording;
    // A key missing from the preview stays missing here rather than becoming null, because
    // saveRecording() decides by a key's presence whether the preview keeps it.
    for (const QString &key : devbackend::kMirrored) {
        if (preview->contains(key))
            recording.insert(key, preview->value(key));
    }
    recording.insert(QStringLiteral("id"), id);
    const QString text = preview->value(QStringLiteral("preview")).toString();
    QJsonArray summary;
    if (!text.isEmpty()) {
        summary.append(devbackend::textBlock(id + QStringLiteral("-summary"), QStringLiteral("rich_text"), text));
    }
    // As many topics and action items as the list counts: the row reads the same once it is opened.
    const int topics = preview->value(QStringLiteral("topics")).toInt();
    // The block identifiers derive from the recording's id and the position, such as "r1-topic-1",
    // so building the same recording again yields the same blocks. A missing count reads as 0 and
    // adds none.
    for (int i = 1; i <= topics; ++i)
        summary.append(devbackend::textBlock(id + QStringLiteral("-topic-%1").arg(i), QStringLiteral("topic"),
                                             QStringLiteral("Topic %1").arg(i)));
    const int tasks = preview->value(QStringLiteral("tasks")).toInt();
    // A task's content is an object with name, context and links, not a list of text segments, so
    // textBlock() cannot make it.
    for (int i = 1; i <= tasks; ++i) {
        QJsonObject task;
        task.insert(QStringLiteral("name"), QStringLiteral("Follow-up %1").arg(i));
        task.insert(QStringLiteral("context"), QString());
        task.insert(QStringLiteral("links"), QJsonArray());
        QJsonObject block;
        block.insert(QStringLiteral("id"), QString(id + QStringLiteral("-task-%1").arg(i)));
        block.insert(QStringLiteral("kind"), QStringLiteral("task"));
        block.insert(QStringLiteral("content"), task);
        summary.append(block);
    }
    recording.insert(QStringLiteral("summary"), QJsonObject{{QStringLiteral("blocks"), summary}});
    recording.insert(QStringLiteral("transcript"), QJsonObject{{QStringLiteral("blocks"), QJsonArray()}});
    recording.insert(QStringLiteral("audio"),
                     QJsonObject{{QStringLiteral("duration"), preview->value(QStringLiteral("duration")).toDouble()}});
    return recording;
}

// Stores the document and brings its list preview into line with it; changes to a recording go
// through here so that the two do not drift apart. The returned copy carries the new "_updated"
// time and, with bump, the raised version. A recording without a version counts as 0 and becomes
// 1.
QJsonObject DevBackend::saveRecording(QJsonObject recording, bool bump)
{
    const QString id = recording.value(QStringLiteral("id")).toString();
    if (bump)
        recording.insert(QStringLiteral("version"), recording.value(QStringLiteral("version")).toInt() + 1);
    recording.insert(QStringLiteral("_updated"), isoDate(now()));
    m_store.putDocument(QStringLiteral("recording"), id, recording);
    // Starts from the existing preview, so keys that this method does not handle survive. A
    // recording saved for the first time starts with just its id.
    QJsonObject preview = m_store.preview(id).value_or(QJsonObject{{QStringLiteral("id"), id}});
    // A key gone from the recording must go from the preview too: clearFolder() relies on this to
    // take a recording out of its folder in the list.
    for (const QString &key : devbackend::kMirrored) {
        if (recording.contains(key))
            preview.insert(key, recording.value(key));
        else
            preview.remove(key);
    }
    const double duration = recording.value(QStringLiteral("audio")).toObject().value(QStringLiteral("duration")).toDouble();
    // The listed duration never shrinks here: a recording whose audio says 0 keeps the 600 its
    // preview already had.
    preview.insert(QStringLiteral("duration"), std::max(duration, preview.value(QStringLiteral("duration")).toDouble()));
    // The counts the list shows, from the notes the recording holds now.
    int topics = 0;
    int tasks = 0;
    for (const QJsonValue &block : recording.value(QStringLiteral("summary")).toObject().value(QStringLiteral("blocks")).toArray()) {
        const QString kind = block.toObject().value(QStringLiteral("kind")).toString();
        topics += kind == u"topic";
        tasks += kind == u"task";
    }
    // A recording without notes leaves the listed counts and text as they were, instead of
    // resetting them to zero.
    if (recording.contains(QStringLiteral("summary"))) {
        preview.insert(QStringLiteral("topics"), topics);
        preview.insert(QStringLiteral("tasks"), tasks);
        // The list's short text is the notes' first paragraph, as for the sample meetings.
        for (const QJsonValue &block :
             recording.value(QStringLiteral("summary")).toObject().value(QStringLiteral("blocks")).toArray()) {
            // Only the first rich_text block is used, with its segments joined. Notes without such
            // a block leave the previous preview text in place.
            if (block.toObject().value(QStringLiteral("kind")).toString() != u"rich_text")
                continue;
            QString text;
            for (const QJsonValue &segment : block.toObject().value(QStringLiteral("content")).toArray())
                text += segment.toObject().value(QStringLiteral("text")).toString();
            preview.insert(QStringLiteral("preview"), text);
            break;
        }
    }
    // A recording without a calendar event yields an empty object here, and so empty event
    // identifiers.
    const QJsonObject event = recording.value(QStringLiteral("calendar")).toObject();
    m_store.putPreview(preview, event.value(QStringLiteral("eventId")).toString(),
                       event.value(QStringLiteral("recurringEventId")).toString(), Store::recordingContents(recording));
    return recording;
}

bool DevBackend::removeRecording(const QString &id)
{
    // Both removals run before the results are combined. Joined directly with ||, the second would
    // be skipped after the first succeeded, and recording() would then rebuild the recording from
    // the preview left behind.
    const bool hadDocument = m_store.removeDocument(QStringLiteral("recording"), id);
    const bool hadPreview = m_store.removePreview(id);
    return hadDocument || hadPreview;
}

void DevBackend::clearFolder(const QString &folderId)
{
    for (const QString &id : m_store.previewIdsInFolder(folderId)) {
        // recording() also finds recordings that exist only in the list, so clearing a folder
        // turns those into stored documents as well.
        if (std::optional<QJsonObject> found = recording(id)) {
            found->remove(QStringLiteral("folderId"));
            saveRecording(*found);
        }
    }
}

// Turns a stored recording into the form that is sent. Links and expiry times are worked out anew
// for each reply and are not stored, since the server's address can differ from one run to the
// next. It works on a copy, so the stored document does not change.
QJsonObject DevBackend::present(QJsonObject recording) const
{
    const QString id = recording.value(QStringLiteral("id")).toString();
    if (recording.contains(QStringLiteral("audio"))) {
        QJsonObject audio = recording.value(QStringLiteral("audio")).toObject();
        QUrl link = serverUrl(QStringLiteral("/api/media-file/") + id);
        link.setQuery(QStringLiteral("key=") + m_mediaKey);
        audio.insert(QStringLiteral("link"), link.toString(QUrl::FullyEncoded));
        // One seeded meeting keeps a link that expired a day ago, as an old link the app cached.
        if (audio.value(QStringLiteral("_expired")).toBool())
            audio.insert(QStringLiteral("expirationTime"), isoDate(now().addDays(-1)));
        else
            audio.insert(QStringLiteral("expirationTime"), isoDate(now().addSecs(6 * 3600)));
        // The private keys go last, after "_expired" has been read. The same order holds at the
        // end of the method, where "_recorded" and "_takesChunks" have done their work by then.
        recording.insert(QStringLiteral("audio"), devbackend::withoutPrivateKeys(audio));
    }
    if (recording.contains(QStringLiteral("transcript")))
        recording.insert(QStringLiteral("transcript"),
                         attribution::presented(recording.value(QStringLiteral("transcript")).toObject()));
    // A recorded meeting takes chunks for as long as it exists: one that a quit left behind comes
    // late, after the notes were made, at the address the backend has now.
    if (recording.value(QStringLiteral("_recorded")).toBool()
        || recording.value(QStringLiteral("_takesChunks")).toBool())
        recording.insert(QStringLiteral("uploadMediaLink"), serverUrl(QStringLiteral("/api/media/") + id).toString());
    // Every note has its page in the web application, where "View on Murvane" of the copied notes
    // leads (never the meeting's call link).
    recording.insert(QStringLiteral("webLink"), AppURLs::noteWebURL(id).toString(QUrl::FullyEncoded));
    return devbackend::withoutPrivateKeys(recording);
}

// Marks the recording as in flight and queues the outcome that finishSettling() will apply once
// the store reports it due. The two reanalyse outcomes touch one stage only; any other outcome
// resets all three, with the transcript under way and the summary not started.
void DevBackend::startProcessing(QJsonObject recording, const QString &outcome, int reads)
{
    const QString id = recording.value(QStringLiteral("id")).toString();
    if (outcome == u"reanalyse-summary" || outcome == u"reanalyse-transcript") {
        // The stage itself stays done while its new run is in flight.
        const QString stageKey = outcome == u"reanalyse-summary" ? QStringLiteral("summary") : QStringLiteral("transcript");
        QJsonObject progress = recording.value(QStringLiteral("progress")).toObject();
        QJsonObject stage = devbackend::stage(QStringLiteral("completed"), 100);
        stage.insert(QStringLiteral("reanalysis"),
                     QJsonObject{{QStringLiteral("status"), QStringLiteral("in_flight")},
                                 {QStringLiteral("pct"), 10},
                                 {QStringLiteral("attemptId"), newId(QStringLiteral("attempt"))},
                                 {QStringLiteral("submittedAt"), isoDate(now())}});
        progress.insert(stageKey, stage);
        recording.insert(QStringLiteral("progress"), progress);
    } else {
        recording.insert(QStringLiteral("progress"),
                         devbackend::progress(QStringLiteral("completed"), QStringLiteral("in_flight"),
                                              QStringLiteral("not_started")));
    }
    saveRecording(recording);
    // The due time is absolute, in milliseconds: 3 seconds of processing adds 3000 to the current
    // time. settle() passes the same clock to the store when it asks what is due.
    m_store.addSettling(id, reads, now().toMSecsSinceEpoch() + qint64(m_processingSeconds * 1000), outcome);
}

void DevBackend::settle(const QStringList &ids)
{
    for (const Store::Settling &due : m_store.readSettling(ids, now().toMSecsSinceEpoch()))
        finishSettling(due.id, due.outcome);
}

// Applies a queued outcome. "failed" and "transcribe" have steps of their own; every other
// outcome, the reanalyses included, only sets all stages to completed. The progress object is
// built afresh, which also drops the "reanalysis" entry that startProcessing() added.
void DevBackend::finishSettling(const QString &id, const QString &outcome)
{
    std::optional<QJsonObject> found = recording(id);
    // The recording may have been removed while it was being processed; nothing is left to finish
    // then.
    if (!found)
        return;
    QJsonObject recording = *found;
    QJsonObject progress = devbackend::progress(QStringLiteral("completed"), QStringLiteral("completed"),
                                                QStringLiteral("completed"));
    if (outcome == u"failed") {
        QJsonObject transcript = devbackend::stage(QStringLiteral("failed"), 0);
        transcript.insert(QStringLiteral("error"),
                          QJsonObject{{QStringLiteral("code"), QStringLiteral("no_transcript")},
                                      {QStringLiteral("message"), QStringLiteral("No speech was found in the audio.")},
                                      {QStringLiteral("retryable"), false}});
        progress.insert(QStringLiteral("transcript"), transcript);
        // Without a transcript there is nothing to summarise, so the summary counts as skipped,
        // not failed.
        progress.insert(QStringLiteral("summary"), devbackend::stage(QStringLiteral("skipped"), 0));
    }
    if (outcome == u"transcribe") {
        // The transcript from the on-device segments the chunks carried, one block per segment, a
        // speaker per channel (or per diarised speaker when the chunks named them).
        QJsonArray blocks;
        QJsonArray speakers;
        QStringList speakerIds;
        QStringList sentences;
        const QString userName = m_store.documents(QStringLiteral("user")).value(0).value(QStringLiteral("name")).toString();
        // Registers a speaker the first time its key turns up and returns the key. The name
        // matters only on that first call; later ones are ignored, so a speaker is listed once.
        auto speakerFor = [&](const QString &key, const QString &name) {
            if (!speakerIds.contains(key)) {
                speakerIds.append(key);
                speakers.append(QJsonObject{{QStringLiteral("id"), key}, {QStringLiteral("name"), name}});
            }
            return key;
        };
        int diarizedSpeakers = 0;
        // The end of the latest segment, carried across chunks: a segment without times of its own
        // is placed here.
        double offset = 0;
        for (const QByteArray &chunkText : m_store.chunks(id)) {
            const QJsonObject chunk = QJsonDocument::fromJson(chunkText).object();
            const QJsonObject transcript = chunk.value(QStringLiteral("ondeviceTranscript")).toObject();
            const QJsonObject diarization = transcript.value(QStringLiteral("diarization")).toObject();
            for (const QJsonValue &value : transcript.value(QStringLiteral("segments")).toArray()) {
                const QJsonObject segment = value.toObject();
                const QString text = devbackend::speakerText(segment);
                if (text.isEmpty())
                    continue;
                // Its own times, else its words': none is made up. One without any keeps its place
                // in the order of the chunk, without a length.
                double wordsFrom = offset, wordsTo = offset;
                // Each entry reads "start-end word", with bars between entries. "1.20-1.55
                // hello|1.60-2.00 there" gives 1.2 from the first entry and 2.0 from the last. If
                // either fails to match, both times stay at the offset.
                static const QRegularExpression timed(QStringLiteral("^\\s*(\\d+(?:\\.\\d*)?)-(\\d+(?:\\.\\d*)?) "));
                const QStringList entries = segment.value(QStringLiteral("words")).toString().split(u'|', Qt::SkipEmptyParts);
                if (!entries.isEmpty()) {
                    const QRegularExpressionMatch first = timed.match(entries.first());
                    const QRegularExpressionMatch last = timed.match(entries.last());
                    if (first.hasMatch() && last.hasMatch()) {
                        wordsFrom = first.captured(1).toDouble();
                        wordsTo = last.captured(2).toDouble();
                    }
                }
                // The words' times serve only as the default when startTime or endTime is missing
                // or not a number.
                const double start = segment.value(QStringLiteral("startTime")).toDouble(wordsFrom);
                // Keeps a block from ending before it starts: a start of 5 with an end of 4 gives
                // 5 to 5.
                const double end = std::max(start, segment.value(QStringLiteral("endTime")).toDouble(wordsTo));
                offset = end;
                QString speaker;
                for (const QJsonValue &turn : diarization.value(QStringLiteral("segments")).toArray()) {
                    const QJsonObject t = turn.toObject();
                    // A turn includes its start but not its end: with turns 0 to 4 and 4 to 9, a
                    // segment starting at 4 belongs to the second. Only the segment's start
                    // decides, even if it runs on into the next turn.
                    if (t.value(QStringLiteral("startTime")).toDouble() <= start && start < t.value(QStringLiteral("endTime")).toDouble()) {
                        const QString speakerId = t.value(QStringLiteral("speakerId")).toString();
                        // A speaker the chunk does not name is numbered in the order people first
                        // speak ("Speaker 1" first), as a backend names them, not by the label's own number.
                        const QString key = QStringLiteral("spk-") + speakerId;
                        // The counter rises for each new speaker, including one who gets a name
                        // just below. If the first is named Ana, the next unnamed one becomes
                        // "Speaker 2". A speaker already known needs no name, as speakerFor()
                        // ignores it.
                        QString name = speakerIds.contains(key) ? QString()
                                                                : QStringLiteral("Speaker %1").arg(++diarizedSpeakers);
                        for (const QJsonValue &s : diarization.value(QStringLiteral("speakers")).toArray()) {
                            if (s.toObject().value(QStringLiteral("speakerId")).toString() == speakerId)
                                name = s.toObject().value(QStringLiteral("name")).toString(name);
                        }
                        speaker = speakerFor(key, name);
                    }
                }
                // No turn covers the start, or the chunk has no diarization, so the channel
                // decides. Anything other than "system", a missing channel included, counts as the
                // user's microphone.
                if (speaker.isEmpty()) {
                    speaker = segment.value(QStringLiteral("channel")).toString() == u"system"
                            ? speakerFor(QStringLiteral("spk-system"), QStringLiteral("Speaker 2"))
                            : speakerFor(QStringLiteral("spk-microphone"), userName.isEmpty() ? QStringLiteral("You") : userName);
                }
                QJsonObject content{{QStringLiteral("speaker_id"), speaker},
                                    {QStringLiteral("start_time"), start},
                                    {QStringLiteral("end_time"), end},
                                    {QStringLiteral("text"), text}};
                // The word timings stay with the block: a diarization uploaded later gives each
                // word its speaker.
                if (const QString words = segment.value(QStringLiteral("words")).toString(); !words.isEmpty())
                    content.insert(attribution::wordsKey, words);
                // Numbered by the blocks kept so far, so skipped blank segments leave no gaps:
                // t-1, t-2, t-3.
                blocks.append(QJsonObject{
                        {QStringLiteral("id"), QString(QStringLiteral("t-") + QString::number(blocks.size() + 1))},
                        {QStringLiteral("kind"), QStringLiteral("transcript")},
                        {QStringLiteral("content"), content}});
                // The first three spoken segments become the quote in the sample notes.
                if (sentences.size() < 3)
                    sentences.append(text);
            }
        }
        QJsonObject transcript{{QStringLiteral("blocks"), blocks},
                               {QStringLiteral("speakers"), speakers},
                               {QStringLiteral("engine"), QStringLiteral("local")}};
        // The application's diarization of the whole recording came before the transcript was done.
        if (const QJsonObject diarization = recording.value(QStringLiteral("_diarization")).toObject(); !diarization.isEmpty())
            transcript = attribution::attributed(transcript, diarization);
        recording.insert(QStringLiteral("transcript"), transcript);
        // The title has to be settled before the notes are made, because they use it as their
        // heading.
        if (!recording.contains(QStringLiteral("title")) || recording.value(QStringLiteral("title")).toString().isEmpty())
            recording.insert(QStringLiteral("title"), QStringLiteral("Recorded meeting"));
        recording.insert(QStringLiteral("summary"), devbackend::sampleNotes(recording.value(QStringLiteral("title")).toString(), sentences));
        // From here on present() offers an upload link only if "_takesChunks" is set.
        recording.remove(QStringLiteral("_recorded"));
        // With no speech the transcript counts as skipped, but the summary stays completed: its
        // notes exist and say that nothing was said.
        if (blocks.isEmpty()) {
            QJsonObject transcript = devbackend::stage(QStringLiteral("skipped"), 0);
            transcript.insert(QStringLiteral("error"),
                              QJsonObject{{QStringLiteral("code"), QStringLiteral("no_transcript")},
                                          {QStringLiteral("message"), QStringLiteral("The recording carried no speech.")},
                                          {QStringLiteral("retryable"), false}});
            progress.insert(QStringLiteral("transcript"), transcript);
        }
    }
    recording.insert(QStringLiteral("progress"), progress);
    saveRecording(recording);
}

// Returns the whole audio file, making it on the first request; later requests read the file
// already on disk. Failure shows as empty bytes with the reason in *error.
QByteArray DevBackend::audioFile(const QString &recordingId, QString *error)
{
    const std::optional<QJsonObject> found = recording(recordingId);
    if (!found) {
        *error = QStringLiteral("Recording not found");
        return {};
    }
    const QString path = audioPathFor(recordingId);
    if (!QFileInfo::exists(path)) {
        QDir().mkpath(audioFolder());
        if (!m_audio->synthesise(*found, path, error))
            return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the audio file");
        return {};
    }
    return file.readAll();
}

// The file's name is a digest of the id: the id never becomes part of a path.
QString DevBackend::audioPathFor(const QString &recordingId) const
{
    // The first 32 hexadecimal digits of the digest are used. The same id always yields the same
    // name, which is how audioFile() finds what synthesiseAudioInBackground() made earlier.
    const QString name = QString::fromLatin1(
            QCryptographicHash::hash(recordingId.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
    return audioFolder() + u'/' + name + QStringLiteral(".m4a");
}

void DevBackend::synthesiseAudioInBackground()
{
    QList<std::pair<QJsonObject, QString>> meetings;
    for (const QJsonObject &recording : m_store.documents(QStringLiteral("recording"))) {
        if (recording.value(QStringLiteral("_sampleAudio")).toBool())
            meetings.append({recording, audioPathFor(recording.value(QStringLiteral("id")).toString())});
    }
    // The newest first: the ones a person opens first.
    std::sort(meetings.begin(), meetings.end(), [](const auto &a, const auto &b) {
        // The times are compared as text, which matches their order in time as long as they share
        // one ISO format and time zone.
        return a.first.value(QStringLiteral("time")).toString() > b.first.value(QStringLiteral("time")).toString();
    });
    // The folder is created before the background work starts, as audioFile() also does before it
    // synthesises.
    QDir().mkpath(audioFolder());
    m_audio->synthesiseInBackground(meetings);
}

} // namespace murvane::dev
