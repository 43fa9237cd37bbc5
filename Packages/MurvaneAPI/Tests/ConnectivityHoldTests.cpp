// A request that waits for connectivity, sent while the program's start holds the desktop's
// network information back: it goes out at once and loads no network information plugin (the
// plugin asks the system bus, which takes a second to give up where that bus is absent).
#include "MurvaneAPI/Network/URLSession.h"

#include <MurvaneTestSupport/HangGuard.h>
#include <MurvaneTestSupport/HttpServer.h>

#include <QFile>
#include <QNetworkInformation>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

using namespace murvane;

namespace {

// Runs in a process of its own: nothing else there has loaded the plugin.
[[noreturn]] void sendWhileHeld()
{
    test::HttpServer server;
    server.on("GET", QStringLiteral("/ping"), test::HttpReply::text(200, "pong"));
    URLSession::holdConnectivityInformation();
    SessionConfiguration configuration;
    configuration.waitsForConnectivity = true;
    const URLSession session(configuration);
    URLRequest request;
    request.url = server.url("/ping");
    std::optional<TaskOutcome> outcome;
    session.dataTask(request, [&](TaskOutcome result) { outcome = std::move(result); })->resume();
    test::waitUntil([&] { return outcome.has_value(); });
    if (!outcome || outcome->error || !outcome->response || outcome->response->statusCode != 200) {
        std::fprintf(stderr, "the held request was not answered 200\n");
        std::exit(1);
    }
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/networkinformation/")) {
        std::fprintf(stderr, "a network information plugin was opened while held\n");
        std::exit(3);
    }
    if (QNetworkInformation::instance()) {
        std::fprintf(stderr, "a network information plugin was loaded while held: %s\n",
                     qPrintable(QNetworkInformation::instance()->backendName()));
        std::exit(2);
    }
    std::exit(0);
}

} // namespace

TEST(ConnectivityHold, ARequestSentWhileHeldGoesOutWithoutLoadingTheNetworkInformation)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(sendWhileHeld(), ::testing::ExitedWithCode(0), "");
}
