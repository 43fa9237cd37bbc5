// The development backend's database, seed and endpoints.
#include "DevBackend.h"

#include "MurvaneAPI/Anonymous/AnonymousAuth.h"
#include "MurvaneAPI/Authorized/AuthorizedFolders.h"
#include "MurvaneAPI/Authorized/AuthorizedRecordingModel.h"
#include "MurvaneAPI/Authorized/AuthorizedTemplates.h"
#include "MurvaneAPI/Authorized/User/MurvaneUser.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <cstdio>

namespace murvane::dev {

namespace {

QString randomToken()
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toHex());
}

QByteArray compact(const QJsonValue &value)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

QJsonObject doneProgress()
{
    const QJsonObject stage{{QStringLiteral("status"), QStringLiteral("completed")}, {QStringLiteral("pct"), 100}};
    return {{QStringLiteral("recording"), stage},
            {QStringLiteral("transcript"), stage},
            {QStringLiteral("summary"), stage}};
}

struct SampleMeeting
{
    QString id;
    QString title;
    int minutesAgo;
    double duration;
    QString preview;
};

} // namespace

test::HttpReply errorReply(int status, int code, const QString &error, const QString &message)
{
    QJsonObject object{{QStringLiteral("code"), code}, {QStringLiteral("error"), error}};
    if (!message.isEmpty())
        object.insert(QStringLiteral("message"), message);
    return test::HttpReply::json(status, compact(QJsonObject{{QStringLiteral("error"), object}}));
}

// Every answer of the backend carries its value under "data".
test::HttpReply dataReply(const QByteArray &json)
{
    return test::HttpReply::json(200, "{\"data\":" + json + '}');
}

bool DevBackend::open(const QString &databasePath, QString *error)
{
    m_database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dev-backend"));
    m_database.setDatabaseName(databasePath);
    if (!m_database.open()) {
        *error = QStringLiteral("cannot open the database: ") + m_database.lastError().text();
        return false;
    }
    QSqlQuery query(m_database);
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)"))
        || !query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS documents (kind TEXT NOT NULL, id TEXT NOT NULL, "
                                      "body BLOB NOT NULL, PRIMARY KEY (kind, id))"))
        || !query.exec(
                QStringLiteral("CREATE TABLE IF NOT EXISTS uploads (id INTEGER PRIMARY KEY, method TEXT, path TEXT, "
                               "received TEXT, body BLOB)"))) {
        *error = QStringLiteral("cannot create the tables: ") + query.lastError().text();
        return false;
    }
    if (setting(QStringLiteral("access_token")).isEmpty() && !seed(error))
        return false;
    m_accessToken = setting(QStringLiteral("access_token"));
    m_refreshToken = setting(QStringLiteral("refresh_token"));
    return true;
}

bool DevBackend::listen(QString *error)
{
    m_server = std::make_unique<test::HttpServer>();
    if (m_server->port() == 0) {
        *error = QStringLiteral("cannot listen on 127.0.0.1");
        return false;
    }
    m_server->setFallback([this](const test::HttpRequest &request) { return answer(request); });
    return true;
}

QUrl DevBackend::apiBaseURL() const
{
    return m_server->url(QStringLiteral("/api/"));
}

QUrl DevBackend::authLink(const QString &scheme, const QString &method) const
{
    QUrl link;
    link.setScheme(scheme);
    link.setHost(QStringLiteral("auth"));
    link.setQuery(QStringLiteral("access_token=%1&refresh_token=%2&auth_method=%3")
                          .arg(m_accessToken, m_refreshToken, method));
    return link;
}

QString DevBackend::setting(const QString &key) const
{
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("SELECT value FROM settings WHERE key = ?"));
    query.addBindValue(key);
    if (query.exec() && query.next())
        return query.value(0).toString();
    return {};
}

void DevBackend::setSetting(const QString &key, const QString &value)
{
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)"));
    query.addBindValue(key);
    query.addBindValue(value);
    query.exec();
}

std::optional<QByteArray> DevBackend::document(const QString &kind, const QString &id) const
{
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("SELECT body FROM documents WHERE kind = ? AND id = ?"));
    query.addBindValue(kind);
    query.addBindValue(id);
    if (query.exec() && query.next())
        return query.value(0).toByteArray();
    return std::nullopt;
}

QList<QByteArray> DevBackend::documents(const QString &kind) const
{
    QList<QByteArray> result;
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("SELECT body FROM documents WHERE kind = ? ORDER BY rowid"));
    query.addBindValue(kind);
    if (query.exec()) {
        while (query.next())
            result.append(query.value(0).toByteArray());
    }
    return result;
}

void DevBackend::putDocument(const QString &kind, const QString &id, const QByteArray &body)
{
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO documents (kind, id, body) VALUES (?, ?, ?)"));
    query.addBindValue(kind);
    query.addBindValue(id);
    query.addBindValue(body);
    query.exec();
}

bool DevBackend::seed(QString *error)
{
    if (!m_database.transaction()) {
        *error = QStringLiteral("cannot seed the database");
        return false;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    setSetting(QStringLiteral("access_token"), randomToken());
    setSetting(QStringLiteral("refresh_token"), randomToken());

    Authorized::MurvaneUser user;
    user.id = QStringLiteral("sample-user");
    user.name = QStringLiteral("Sam Sample");
    user.email = QStringLiteral("sam@example.com");
    user.joined = now.addDays(-30);
    user.profile.role = Authorized::MurvaneProfile::Role::user;
    putDocument(QStringLiteral("user"), user.id, compact(user.encode()));

    const QList<SampleMeeting> meetings{
            {QStringLiteral("rec-standup"), QStringLiteral("Team stand-up"), 90, 900,
             QStringLiteral("Release checklist reviewed; two blockers assigned.")},
            {QStringLiteral("rec-design"), QStringLiteral("Design review: onboarding"), 60 * 26, 2700,
             QStringLiteral("New sign-in screen agreed; copy to be shortened.")},
            {QStringLiteral("rec-customer"), QStringLiteral("Customer call with Northwind"), 60 * 50, 1800,
             QStringLiteral("Pilot extended by a month; export to CSV requested.")},
    };
    for (const SampleMeeting &meeting : meetings) {
        QJsonObject recording{{QStringLiteral("id"), meeting.id},
                              {QStringLiteral("version"), 1},
                              {QStringLiteral("title"), meeting.title},
                              {QStringLiteral("time"), now.addSecs(-60 * meeting.minutesAgo).toString(Qt::ISODate)},
                              {QStringLiteral("progress"), doneProgress()}};
        putDocument(QStringLiteral("recording"), meeting.id, compact(recording));
        QJsonObject preview = recording;
        preview.insert(QStringLiteral("duration"), meeting.duration);
        preview.insert(QStringLiteral("preview"), meeting.preview);
        putDocument(QStringLiteral("preview"), meeting.id, compact(preview));
    }

    for (const auto &[id, name] : {std::pair{QStringLiteral("folder-product"), QStringLiteral("Product")},
                                   std::pair{QStringLiteral("folder-customers"), QStringLiteral("Customers")}}) {
        Authorized::Folder folder;
        folder.id = id;
        folder.name = name;
        folder.time = now.addDays(-10);
        folder.recordingCount = 1;
        putDocument(QStringLiteral("folder"), id, compact(folder.encode()));
    }

    Authorized::Template meetingNotes;
    meetingNotes.id = QStringLiteral("template-notes");
    meetingNotes.name = QStringLiteral("Meeting notes");
    meetingNotes.time = now.addDays(-10);
    meetingNotes.context = QStringLiteral("Decisions, action items with owners, open questions.");
    putDocument(QStringLiteral("template"), *meetingNotes.id, compact(meetingNotes.encode()));

    if (!m_database.commit()) {
        *error = QStringLiteral("cannot seed the database: ") + m_database.lastError().text();
        return false;
    }
    return true;
}

bool DevBackend::isAuthorized(const test::HttpRequest &request) const
{
    return request.header("Authorization") == "Bearer " + m_accessToken.toUtf8();
}

test::HttpReply DevBackend::answer(const test::HttpRequest &request)
{
    const QString method = QString::fromLatin1(request.method);
    if (!request.path.startsWith(u"/api/"))
        return errorReply(404, 1001, QStringLiteral("Not found"));
    const QString path = request.path.mid(5);
    std::fprintf(stderr, "murvane-dev-backend: %s /api/%s\n", qPrintable(method), qPrintable(path));

    // Explicit return types: with the string builder, `body + ']'` would hand back an expression that
    // still refers to the lambda's local buffer.
    auto userBody = [this]() -> QByteArray { return documents(QStringLiteral("user")).value(0); };
    auto array = [this](const QString &kind) -> QByteArray {
        QByteArray body = "[";
        const QList<QByteArray> items = documents(kind);
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (i > 0)
                body += ',';
            body += items.at(i);
        }
        body += ']';
        return body;
    };

    if (method == u"POST" && path == u"auth/refresh-token") {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        if (body.value(QStringLiteral("token")).toString() != m_refreshToken)
            return errorReply(401, 2001, QStringLiteral("Invalid refresh token"));
        m_accessToken = randomToken();
        setSetting(QStringLiteral("access_token"), m_accessToken);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QJsonObject credentials{{QStringLiteral("accessToken"),
                                 QJsonObject{{QStringLiteral("token"), m_accessToken},
                                             {QStringLiteral("expiration"), now.addDays(45).toString(Qt::ISODate)}}},
                                {QStringLiteral("refreshToken"),
                                 QJsonObject{{QStringLiteral("token"), m_refreshToken},
                                             {QStringLiteral("expiration"), now.addDays(90).toString(Qt::ISODate)}}},
                                {QStringLiteral("user"), QJsonDocument::fromJson(userBody()).object()}};
        return dataReply(compact(credentials));
    }

    // The provider's page signs the sample user in at once and sends the browser on to the
    // application's link, as the real provider does after the user agreed.
    static const QStringList providers{QStringLiteral("google"), QStringLiteral("apple")};
    if (method == u"GET" && path.startsWith(u"sign-in/oauth2/") && providers.contains(path.mid(15))) {
        test::HttpReply reply;
        reply.status = 302;
        reply.headers.append(qMakePair(QByteArrayLiteral("Location"),
                                       authLink(m_linkScheme, path.mid(15)).toString(QUrl::FullyEncoded).toUtf8()));
        reply.headers.append(qMakePair(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("text/plain")));
        reply.body = "Signed in: back to Murvane.\n";
        return reply;
    }

    if (!isAuthorized(request))
        return errorReply(401, 2002, QStringLiteral("Invalid access token"));

    if (path == u"account" && (method == u"GET" || method == u"PUT" || method == u"PATCH"))
        return dataReply(userBody());
    if (method == u"GET" && path == u"account/calendar")
        return dataReply("[]");
    // The calendar's sync: no calendars yet (the seeded calendars and their events come later).
    if (method == u"POST" && path == u"account/calendar/sync")
        return dataReply("[]");
    if (method == u"GET" && path == u"recording/preview")
        return dataReply(array(QStringLiteral("preview")));
    if (method == u"GET" && path == u"folder")
        return dataReply(array(QStringLiteral("folder")));
    if (method == u"GET" && path == u"template")
        return dataReply(array(QStringLiteral("template")));

    // What a recording sends: creation, chunk and media uploads, finishing. Kept as received.
    if (path.startsWith(u"recording") && method != u"GET" && method != u"DELETE") {
        QSqlQuery query(m_database);
        query.prepare(QStringLiteral("INSERT INTO uploads (method, path, received, body) VALUES (?, ?, ?, ?)"));
        query.addBindValue(method);
        query.addBindValue(path);
        query.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        query.addBindValue(request.body);
        query.exec();
        QString id = path.section(u'/', 1, 1);
        if (path == u"recording/new" || id.isEmpty()) {
            id = QStringLiteral("rec-") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
            const QJsonObject recording{
                    {QStringLiteral("id"), id},
                    {QStringLiteral("version"), 1},
                    {QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                    {QStringLiteral("progress"), doneProgress()},
                    {QStringLiteral("uploadMediaLink"), m_server->url(QStringLiteral("/api/media/") + id).toString()}};
            putDocument(QStringLiteral("recording"), id, compact(recording));
            // Listed from now on, as the backend lists a recording once it exists.
            QJsonObject preview = recording;
            preview.remove(QStringLiteral("uploadMediaLink"));
            preview.insert(QStringLiteral("duration"), 0);
            putDocument(QStringLiteral("preview"), id, compact(preview));
        }
        if (auto recording = document(QStringLiteral("recording"), id))
            return dataReply(*recording);
        return dataReply("{}");
    }
    if (path.startsWith(u"media/") && (method == u"PUT" || method == u"POST")) {
        int failing = method == u"POST" ? m_failingChunkUploads.load() : 0;
        while (failing > 0 && !m_failingChunkUploads.compare_exchange_weak(failing, failing - 1)) {
        }
        if (failing > 0) {
            std::fprintf(stderr, "murvane-dev-backend: answered a server error to POST /api/%s on purpose\n", qPrintable(path));
            return errorReply(500, 1000, QStringLiteral("Internal server error"));
        }
        QSqlQuery query(m_database);
        query.prepare(QStringLiteral("INSERT INTO uploads (method, path, received, body) VALUES (?, ?, ?, ?)"));
        query.addBindValue(method);
        query.addBindValue(path);
        query.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        query.addBindValue(request.body);
        query.exec();
        // A chunk (multipart POST) is answered with its recording; the full audio (PUT) with nothing.
        if (method == u"POST") {
            if (auto recording = document(QStringLiteral("recording"), path.section(u'/', 1, 1)))
                return dataReply(*recording);
            return errorReply(404, 1001, QStringLiteral("Recording not found"));
        }
        return test::HttpReply::empty(200);
    }
    if (method == u"GET" && path.startsWith(u"recording/")) {
        if (auto recording = document(QStringLiteral("recording"), path.section(u'/', 1, 1)))
            return dataReply(*recording);
        return errorReply(404, 1001, QStringLiteral("Recording not found"));
    }

    std::fprintf(stderr, "murvane-dev-backend: no endpoint for %s /api/%s\n", qPrintable(method), qPrintable(path));
    return errorReply(404, 1001, QStringLiteral("Not found"),
                      QStringLiteral("No endpoint for ") + method + u' ' + path);
}

} // namespace murvane::dev
