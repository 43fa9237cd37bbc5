// The development backend's routes.
#include "Router.h"

namespace murvane::dev {

// A key that is present with an empty value gives an empty string, so only a missing key is
// nullopt.
std::optional<QString> Call::query(const QString &key) const
{
    if (!http.query.hasQueryItem(key))
        return std::nullopt;
    return http.query.queryItemValue(key, QUrl::FullyDecoded);
}

// Absent, empty and non-numeric values all end as nullopt, because toInt clears ok for the empty
// string too.
std::optional<int> Call::intQuery(const QString &key) const
{
    bool ok = false;
    const int value = query(key).value_or(QString()).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

void Router::add(const QByteArray &method, const QString &pattern, Handler handler, Access access, Body body)
{
    m_routes.append({method, pattern.split(u'/'), std::move(handler), access, body});
}

std::optional<Router::Match> Router::match(const QByteArray &method, const QString &path) const
{
    // The path is decoded, so an id holding "%2F" has become two segments here and matches nothing.
    const QStringList segments = path.split(u'/');
    std::optional<Match> best;
    // Starting below zero lets a pattern made only of "*", with no literals, still win.
    int bestLiterals = -1;
    for (const Route &route : m_routes) {
        if (route.method != method || route.pattern.size() != segments.size())
            continue;
        QStringList args;
        int literals = 0;
        bool matches = true;
        for (qsizetype i = 0; i < segments.size() && matches; ++i) {
            if (route.pattern.at(i) == u"*") {
                matches = !segments.at(i).isEmpty();
                args.append(segments.at(i));
            } else {
                matches = route.pattern.at(i) == segments.at(i);
                ++literals;
            }
        }
        // On a tie the route added first stays, as only a higher count replaces it.
        if (matches && literals > bestLiterals) {
            // The pointer leads into m_routes, so a match must not be kept across a later add().
            best = Match{&route, args};
            bestLiterals = literals;
        }
    }
    return best;
}

} // namespace murvane::dev
