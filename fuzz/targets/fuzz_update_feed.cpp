// The update feed from the update address: any bytes offer a version or none, never a failure; an
// offered version is newer than the running one, is the one a channel of the feed names, and is
// the newest of those channels.
#include "FuzzSupport.h"

#include "Murvane/AppServices/AppUpdater.h"

using namespace murvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray feed = fuzz::bytes(data, size);
    const QJsonObject object = QJsonDocument::fromJson(feed).object();
    const Version current(1, 4, 0);
    for (const QStringList &channels : {QStringList{QStringLiteral("stable")},
                                        QStringList{QStringLiteral("stable"), QStringLiteral("beta")}}) {
        const std::optional<Version> newest = AppUpdater::newestOffered(feed, current, channels);
        if (!newest)
            continue;
        fuzz::check(current < *newest, "an offered version is newer than this build", newest->description());
        bool named = false;
        for (const QString &channel : channels) {
            const std::optional<Version> version = Version::parse(object.value(channel).toString());
            named = named || version == newest;
            if (version)
                fuzz::check(!(*newest < *version), "no channel offers a newer one", version->description());
        }
        fuzz::check(named, "the offered version is one a channel names", newest->description());
        // Its text is what the update banner shows, and it reads back as itself.
        fuzz::check(Version::parse(newest->description()) == newest, "the offered version's text reads back",
                    newest->description());
    }
    return 0;
}
