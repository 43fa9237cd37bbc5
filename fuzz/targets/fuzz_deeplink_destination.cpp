// Navigation links from other programs and notifications: any text gives a destination or none,
// never a failure, and only a link of the application's own schemes names a destination.
#include "FuzzSupport.h"

#include "MurvaneNavigation/DeepLink.h"

using namespace murvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const QString input = fuzz::text(data, size);
    for (const QUrl &url : {QUrl(input), QUrl(input, QUrl::StrictMode), QUrl::fromUserInput(input)}) {
        const std::optional<Destination> destination = DeepLink::destination(url);
        (void)DeepLink::pathComponents(url);
        (void)DeepLink::queryValue(url, QStringLiteral("id"));
        if (!destination)
            continue;
        fuzz::check(DeepLink::schemes().contains(url.scheme(), Qt::CaseInsensitive),
                    "only the application's own schemes name a destination", url.toString(QUrl::FullyEncoded));
        // The same link asked again names the same place.
        fuzz::check(DeepLink::destination(url) == destination, "a link names the same destination each time",
                    url.toString(QUrl::FullyEncoded));
    }
    return 0;
}
