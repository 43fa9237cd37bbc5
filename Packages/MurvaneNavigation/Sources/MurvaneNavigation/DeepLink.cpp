// Deep-link parsing: the flavour's schemes, path components, query values and the route parsers.
#include "MurvaneNavigation/DeepLink.h"

#include "MurvaneCore/AppFlavor.h"
#include "MurvaneNavigation/Router.h"


namespace murvane {

// Recognises links that carry one of the running flavour's two schemes and turns them into
// destinations for a Router. handle() calls destination(), which checks the scheme and then tries
// the parsers of DeepLinkParser::all() in list order until one answers. The parsers share no
// mutable state: they read the URL through pathComponents() and queryValue() and do not look at
// the scheme themselves. A link that no parser accepts goes to the caller's fallback.
QStringList DeepLink::schemes()
{
    switch (AppFlavor::current()) {
    case AppFlavor::debug:
        return {QStringLiteral("murvanedebug"), QStringLiteral("murvane.ai.debug")};
    case AppFlavor::internal:
        return {QStringLiteral("murvaneinternal"), QStringLiteral("murvane.ai.internal")};
    default:
        return {QStringLiteral("murvane"), QStringLiteral("murvane.ai")};
    }
}

QStringList DeepLink::pathComponents(const QUrl &url)
{
    const QString scheme = url.scheme();
    if (scheme.isEmpty())
        return {};
    QString rest = url.toString(QUrl::FullyEncoded);
    rest.remove(scheme + QStringLiteral("://"));
    const QStringList pieces = rest.split(u'?', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return {};
    return pieces.first().split(u'/', Qt::SkipEmptyParts);
}

std::optional<QString> DeepLink::queryValue(const QUrl &url, const QString &name)
{
    if (!url.isValid() || !url.hasQuery())
        return std::nullopt;
    // Read item by item: "k=" carries an empty value, a bare "k" carries none.
    const QStringList items = url.query(QUrl::FullyEncoded).split(u'&');
    // The first item with the name decides, so k&k=1 gives no value for k. Names are decoded
    // before the comparison.
    for (const QString &item : items) {
        const qsizetype equals = item.indexOf(u'=');
        const QString key = QUrl::fromPercentEncoding(item.left(equals < 0 ? item.size() : equals).toUtf8());
        if (key != name)
            continue;
        if (equals < 0)
            return std::nullopt;
        // Cut at the first equals sign, so k=a=b gives a=b. Percent decoding leaves a plus sign as
        // it is.
        QString value = item.mid(equals + 1);
        return QUrl::fromPercentEncoding(value.toUtf8());
    }
    return std::nullopt;
}

// Matches the whole path, unlike the parsers below, which compare the first component. Path and
// destination are captured by value because the parser outlives the arguments.
DeepLinkParser DeepLinkParser::fixedPath(const QStringList &path, const Destination &destination)
{
    return {[path, destination](const QUrl &url) -> std::optional<Destination> {
        if (DeepLink::pathComponents(url) == path)
            return destination;
        return std::nullopt;
    }};
}

const DeepLinkParser &DeepLinkParser::recording()
{
    static const DeepLinkParser parser{[](const QUrl &url) -> std::optional<Destination> {
        const QStringList path = DeepLink::pathComponents(url);
        if (path.isEmpty() || path.first() != u"recording")
            return std::nullopt;
        const auto id = DeepLink::queryValue(url, QStringLiteral("recording_id"));
        if (!id)
            return std::nullopt;
        return Destination::push(PushDestination::recordingDetail(*id));
    }};
    return parser;
}

const DeepLinkParser &DeepLinkParser::recap()
{
    static const DeepLinkParser parser{[](const QUrl &url) -> std::optional<Destination> {
        const QStringList path = DeepLink::pathComponents(url);
        if (path.isEmpty() || path.first() != u"recap")
            return std::nullopt;
        // Without a recap_id value the parser declines, and the search in destination() goes on.
        const auto id = DeepLink::queryValue(url, QStringLiteral("recap_id"));
        if (!id)
            return std::nullopt;
        return Destination::push(PushDestination::recapDetail(*id));
    }};
    return parser;
}

// The tab comes from settings_tab, not from further path components. A link without it still opens
// the sheet, with an empty category.
const DeepLinkParser &DeepLinkParser::settings()
{
    static const DeepLinkParser parser{[](const QUrl &url) -> std::optional<Destination> {
        const QStringList path = DeepLink::pathComponents(url);
        if (path.isEmpty() || path.first() != u"settings")
            return std::nullopt;
        return Destination::sheet(SheetDestination::settings(DeepLink::queryValue(url, QStringLiteral("settings_tab"))));
    }};
    return parser;
}

const QList<DeepLinkParser> &DeepLinkParser::all()
{
    static const QList<DeepLinkParser> parsers{
            recording(),
            recap(),
            fixedPath({QStringLiteral("permission_reminder")}, Destination::sheet(SheetDestination::permissions())),
            fixedPath({QStringLiteral("permissions")}, Destination::sheet(SheetDestination::permissions())),
            settings(),
    };
    return parsers;
}

std::optional<Destination> DeepLink::destination(const QUrl &url)
{
    const QString scheme = url.scheme();
    const QStringList ours = schemes();
    // Both at() calls rely on schemes() returning two entries in each branch.
    if (scheme != ours.at(0) && scheme != ours.at(1))
        return std::nullopt;
    for (const DeepLinkParser &parser : DeepLinkParser::all()) {
        if (auto destination = parser.parse(url))
            return destination;
    }
    return std::nullopt;
}

// True means that the link was recognised, even if the router's guard then keeps the current
// selection.
bool DeepLink::handle(const QUrl &url, Router &router, const std::function<bool(const QUrl &)> &fallback)
{
    if (auto destination = DeepLink::destination(url)) {
        router.navigate(*destination);
        return true;
    }
    // Calling an empty std::function would throw, hence the test.
    return fallback ? fallback(url) : false;
}

} // namespace murvane
