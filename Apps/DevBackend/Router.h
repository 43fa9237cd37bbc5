// The development backend's routes: a method and a path pattern whose "*" segments are the ids the
// handler receives, with what the route asks of the caller (an access token) and of the body.
#pragma once

#include "MurvaneTestSupport/HttpServer.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace murvane::dev {

// One request as a handler sees it.
struct Call
{
    const test::HttpRequest &http;
    QStringList args; // the path segments the pattern's "*" matched, in order
    QJsonValue json; // the JSON body; undefined when the body is empty or not JSON by its route

    std::optional<QString> query(const QString &key) const;
    std::optional<int> intQuery(const QString &key) const;
    QJsonObject object() const { return json.toObject(); }
};

using Handler = std::function<test::HttpReply(const Call &)>;

class Router
{
public:
    enum class Access { token, open };
    // A JSON body is parsed before the handler runs (malformed: 400, nothing changes); a raw
    // body (uploads) is the handler's.
    enum class Body { json, raw };

    struct Route
    {
        QByteArray method;
        QStringList pattern;
        Handler handler;
        Access access = Access::token;
        Body body = Body::json;
    };
    struct Match
    {
        const Route *route = nullptr;
        QStringList args;
    };

    void add(const QByteArray &method, const QString &pattern, Handler handler, Access access = Access::token,
             Body body = Body::json);
    // The route for the method and path (below "/api/"), the most literal one when several match.
    std::optional<Match> match(const QByteArray &method, const QString &path) const;
    const QList<Route> &routes() const { return m_routes; }

private:
    QList<Route> m_routes;
};

} // namespace murvane::dev
