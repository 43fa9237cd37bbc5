// Recognisers of the providers' meeting links.
#include "MurvaneCore/ConferenceData.h"

#include "MurvaneExtensions/StringAdditions.h"

#include <QUrlQuery>

namespace murvane {

namespace conferencedata_detail {

struct Entry
{
    ConferenceDataType type;
    const char *raw;
    const char *name;
};

constexpr Entry kEntries[] = {
        {ConferenceDataType::around, "around", "Around"},
        {ConferenceDataType::bluejeans, "bluejeans", "BlueJeans"},
        {ConferenceDataType::google, "google", "Google Meet"},
        {ConferenceDataType::jitsi, "jitsi", "Jitsi"},
        {ConferenceDataType::skype, "skype", "Skype"},
        {ConferenceDataType::teams, "teams", "Teams"},
        {ConferenceDataType::webex, "webex", "Webex"},
        {ConferenceDataType::whereby, "whereby", "Whereby"},
        {ConferenceDataType::workplace, "workplace", "Workplace"},
        {ConferenceDataType::zoom, "zoom", "Zoom"},
};

const Entry &entry(ConferenceDataType type)
{
    return kEntries[int(type)];
}

QString lastPathComponent(const QUrl &url)
{
    const QStringList parts = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last();
}

// The Teams rules: meeting links on the Teams hosts as they are, and a redirect link that carries
// one in its "url" query item.
std::optional<QUrl> teamsJoinURL(const QUrl &url, const ConferenceHosts &hosts)
{
    const QString text = url.toString(QUrl::FullyEncoded).toLower();
    const QString business = hosts.teamsBusiness.toLower();
    const QString consumer = hosts.teamsConsumer.toLower();
    if (!text.contains(business + QStringLiteral("/l/meetup-join/"))
        && !text.contains(business + QStringLiteral("/meet/")) && !text.contains(consumer + QStringLiteral("/meet/")))
        return std::nullopt;
    if (url.host().isEmpty())
        return url;
    const QString host = url.host().toLower();
    if (host == business || host == consumer)
        return url;
    if (!url.hasQuery())
        return std::nullopt;
    const QUrlQuery query(url.query(QUrl::FullyEncoded));
    for (const auto &item : query.queryItems(QUrl::FullyEncoded)) {
        if (item.first != QStringLiteral("url"))
            continue;
        if (item.second.isEmpty())
            return std::nullopt;
        const QUrl wrapped(item.second, QUrl::StrictMode);
        if (!wrapped.isValid() || wrapped.scheme().isEmpty())
            return std::nullopt;
        return wrapped;
    }
    return std::nullopt;
}

bool isZoomLink(const QString &text, const ConferenceHosts &hosts)
{
    static const QStringList paths
            = {QStringLiteral("/j/"), QStringLiteral("/w/"), QStringLiteral("/join?"), QStringLiteral("/my/")};
    const QString lower = text.toLower();
    for (const QString &domain : hosts.zoom) {
        for (const QString &path : paths) {
            if (lower.contains(domain.toLower() + path))
                return true;
        }
    }
    return false;
}

QUrl withAuthUser(const QUrl &url, const QString &email, const ConferenceHosts &hosts)
{
    if (url.host().toLower() != hosts.googleMeet.toLower())
        return url;
    QUrl result = url;
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("authuser"), email);
    result.setQuery(query);
    return result.isValid() ? result : url;
}

std::optional<QUrl> withScheme(const QUrl &url, const QString &scheme)
{
    if (!url.isValid())
        return std::nullopt;
    QUrl result = url;
    result.setScheme(scheme);
    return result.isValid() ? std::optional<QUrl>(result) : std::nullopt;
}

} // namespace conferencedata_detail

using namespace conferencedata_detail;

QString ConferenceDataTypes::rawValue(ConferenceDataType type)
{
    return QString::fromLatin1(entry(type).raw);
}

std::optional<ConferenceDataType> ConferenceDataTypes::fromRaw(const QString &raw)
{
    for (const auto &e : kEntries) {
        if (raw == QLatin1String(e.raw))
            return e.type;
    }
    return std::nullopt;
}

const QList<ConferenceDataType> &ConferenceDataTypes::allCases()
{
    static const QList<ConferenceDataType> cases = [] {
        QList<ConferenceDataType> list;
        for (const auto &e : kEntries)
            list.append(e.type);
        return list;
    }();
    return cases;
}

QString ConferenceDataTypes::typeName(ConferenceDataType type)
{
    return QString::fromLatin1(entry(type).name);
}

const ConferenceHosts &ConferenceHosts::standard()
{
    static const ConferenceHosts hosts;
    return hosts;
}

std::optional<ConferenceData> ConferenceData::make(ConferenceDataType type, const QUrl &url,
                                                   const std::optional<QString> &email,
                                                   const std::optional<QString> &eventId)
{
    const ConferenceHosts &hosts = ConferenceHosts::standard();
    const QString text = url.toString(QUrl::FullyEncoded);
    auto accept = [&](QUrl join) { return ConferenceData(type, std::move(join), email, eventId); };
    switch (type) {
    case ConferenceDataType::around:
        if (String::containsIgnoringCase(text, hosts.around + QStringLiteral("/r/")))
            return accept(url);
        return std::nullopt;
    case ConferenceDataType::bluejeans:
        if (String::containsIgnoringCase(text, hosts.blueJeans))
            return accept(url);
        return std::nullopt;
    case ConferenceDataType::google:
        if (!String::containsIgnoringCase(text, hosts.googleMeet))
            return std::nullopt;
        return accept(email ? withAuthUser(url, *email, hosts) : url);
    case ConferenceDataType::jitsi:
        if (String::containsIgnoringCase(text, hosts.jitsi))
            return accept(url);
        return std::nullopt;
    case ConferenceDataType::skype:
        if (String::containsIgnoringCase(text, hosts.skype))
            return accept(url);
        return std::nullopt;
    case ConferenceDataType::teams:
        if (auto join = teamsJoinURL(url, hosts))
            return accept(*join);
        return std::nullopt;
    case ConferenceDataType::webex:
        for (const QString &domain : hosts.webex) {
            if (text.toLower().contains(domain.toLower()))
                return accept(url);
        }
        return std::nullopt;
    case ConferenceDataType::whereby:
        if (String::containsIgnoringCase(text, hosts.whereby))
            return accept(url);
        return std::nullopt;
    case ConferenceDataType::workplace:
        if (String::containsIgnoringCase(text, hosts.workplace + QStringLiteral("/groupcall")))
            return accept(url);
        return std::nullopt;
    case ConferenceDataType::zoom:
        if (isZoomLink(text, hosts))
            return accept(url);
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QUrl> ConferenceData::nativeAppJoinURL() const
{
    switch (m_type) {
    case ConferenceDataType::teams: return withScheme(m_joinURL, QStringLiteral("msteams"));
    case ConferenceDataType::around: return withScheme(m_joinURL, QStringLiteral("around"));
    case ConferenceDataType::skype: {
        if (!m_joinURL.isValid())
            return std::nullopt;
        QUrl result = m_joinURL;
        result.setScheme(QStringLiteral("skype"));
        result.setHost(lastPathComponent(m_joinURL));
        result.setPath(QString());
        return result;
    }
    case ConferenceDataType::zoom: {
        if (!m_joinURL.isValid())
            return std::nullopt;
        if (m_joinURL.scheme() == QLatin1String("zoommtg") || m_joinURL.path().startsWith(QLatin1String("/my/")))
            return m_joinURL;
        QString host = m_joinURL.host();
        if (host.isEmpty()) {
            const QStringList parts = m_joinURL.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
            if (parts.isEmpty())
                return std::nullopt;
            host = parts.first();
        }
        QUrl result;
        result.setScheme(QStringLiteral("zoommtg"));
        result.setHost(host);
        result.setPath(QStringLiteral("/join"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("confno"), lastPathComponent(m_joinURL));
        const QUrlQuery own(m_joinURL);
        for (const auto &item : own.queryItems(QUrl::FullyEncoded))
            query.addQueryItem(item.first, item.second);
        result.setQuery(query);
        return result.isValid() ? std::optional<QUrl>(result) : std::nullopt;
    }
    default: return std::nullopt;
    }
}

QList<ConferenceData> ConferenceDataTypes::conferences(const QList<QUrl> &urls, const std::optional<QString> &email,
                                                       const std::optional<QString> &eventId)
{
    QList<ConferenceData> result;
    for (const QUrl &url : urls) {
        for (const ConferenceDataType type : allCases()) {
            if (auto data = ConferenceData::make(type, url, email, eventId)) {
                result.append(*data);
                break;
            }
        }
    }
    return result;
}

} // namespace murvane
