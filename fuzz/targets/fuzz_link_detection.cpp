// Link detection in any text: matches lie inside the text (the detector looks at its first
// maxCharacters characters, which may be more UTF-16 units), give usable addresses, and the yes/no
// answers agree with the matches.
#include "FuzzSupport.h"

#include "MurvaneCore/LinkDetection.h"

#include <QUrl>

using namespace murvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = fuzz::text(data, size);
    const auto links = LinkDetection::links(input);
    for (const auto &[url, range] : links) {
        fuzz::check(range.first >= 0 && range.second > 0 && range.first + range.second <= input.size(),
                    "a match lies inside the text", input);
        fuzz::check(url.isValid() && !url.scheme().isEmpty(), "a match has an address with a scheme", input);
    }
    const QList<QUrl> urls = LinkDetection::urls(input);
    fuzz::check(LinkDetection::containsLink(input) == !urls.isEmpty(), "containsLink agrees with urls", input);
    if (LinkDetection::isLink(input))
        fuzz::check(urls.size() == 1, "a text that is one link holds one link", input);
    return 0;
}
