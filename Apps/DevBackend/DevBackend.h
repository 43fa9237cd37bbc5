// The development backend: the endpoints the client calls, answered from a SQLite file seeded with
// a sample user, meetings, folders, templates and today's events. Loopback only.
#pragma once

#include "MurvaneTestSupport/HttpServer.h"

#include <QSqlDatabase>
#include <QString>

#include <atomic>
#include <memory>

namespace murvane::dev {

class DevBackend
{
public:
    // Opens (and on first use seeds) the database; false with a message when it cannot.
    bool open(const QString &databasePath, QString *error);
    // The loopback server; its port is free and chosen at start.
    bool listen(QString *error);

    QUrl apiBaseURL() const;
    QString accessToken() const { return m_accessToken; }
    QString refreshToken() const { return m_refreshToken; }
    // The link the web sign-in ends with, for the sample user.
    QUrl authLink(const QString &scheme, const QString &method = QStringLiteral("email")) const;
    // The scheme of the link that the provider's sign-in page ("sign-in/oauth2/<provider>") sends
    // the browser on to.
    void setLinkScheme(const QString &scheme) { m_linkScheme = scheme; }
    // The next `count` chunk uploads are answered with a server error, as a backend in trouble
    // answers them (for trying the client's retries); they are not kept.
    void setFailingChunkUploads(int count) { m_failingChunkUploads = count; }

    test::HttpReply answer(const test::HttpRequest &request);

private:
    bool seed(QString *error);
    QString setting(const QString &key) const;
    void setSetting(const QString &key, const QString &value);
    std::optional<QByteArray> document(const QString &kind, const QString &id) const;
    QList<QByteArray> documents(const QString &kind) const;
    void putDocument(const QString &kind, const QString &id, const QByteArray &body);
    bool isAuthorized(const test::HttpRequest &request) const;

    QSqlDatabase m_database;
    std::unique_ptr<test::HttpServer> m_server;
    QString m_accessToken;
    QString m_refreshToken;
    QString m_linkScheme = QStringLiteral("murvane");
    std::atomic<int> m_failingChunkUploads{0};
};

// The backend's error envelope.
test::HttpReply errorReply(int status, int code, const QString &error, const QString &message = {});
test::HttpReply dataReply(const QByteArray &json);

} // namespace murvane::dev
