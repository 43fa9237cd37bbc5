// Deep links from other programs: any text is accepted or refused whole, and an accepted link built
// again from its route and values reads back as the same link.
#include "FuzzSupport.h"

#include "MurvaneCore/DeepLinkRoutes.h"

#include <QUrl>

using namespace murvane;
using namespace murvane::AppURLs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = fuzz::text(data, size);
    const QUrl asUrl(input);
    for (DeeplinkParam param : {DeeplinkParam::recordingId, DeeplinkParam::accessToken, DeeplinkParam::eventReference})
        (void)deeplinkValue(asUrl, param);
    const auto link = parseDeeplink(input);
    if (!link)
        return 0;
    const QUrl rebuilt = appendingDeeplinkParams(url(link->route), link->params);
    const auto again = parseDeeplink(rebuilt);
    fuzz::check(again.has_value(), "a rebuilt link is accepted", input + " -> " + rebuilt.toString(QUrl::FullyEncoded));
    fuzz::check(again->route == link->route && again->params == link->params, "a rebuilt link reads back the same",
                input + " -> " + rebuilt.toString(QUrl::FullyEncoded));
    for (const auto &[param, value] : link->params)
        fuzz::check(deeplinkValue(rebuilt, param) == value, "deeplinkValue reads a written value", value);
    return 0;
}
