// Links of the application's own schemes turned into destinations of the main window.
#pragma once

#include "MurvaneNavigation/Destination.h"

#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace murvane {

class Router;

// One route parser: pure, reads only the URL.
struct DeepLinkParser
{
    std::function<std::optional<Destination>(const QUrl &)> parse;

    static DeepLinkParser fixedPath(const QStringList &path, const Destination &destination);
    static const DeepLinkParser &recording();
    static const DeepLinkParser &recap();
    static const DeepLinkParser &settings();
    // Asked in order by DeepLink::destination().
    static const QList<DeepLinkParser> &all();
};

namespace DeepLink {

// The running flavour's two schemes, its own first.
QStringList schemes();

// The path components of a link, the host first: murvane://settings/general/ gives settings, general.
QStringList pathComponents(const QUrl &url);
// The value of the first query item of that name (exact), percent-decoded.
std::optional<QString> queryValue(const QUrl &url, const QString &name);

std::optional<Destination> destination(const QUrl &url);
// Navigates when the link names a destination; otherwise the fallback's answer (false without one).
bool handle(const QUrl &url, Router &router, const std::function<bool(const QUrl &)> &fallback = {});

} // namespace DeepLink

} // namespace murvane
