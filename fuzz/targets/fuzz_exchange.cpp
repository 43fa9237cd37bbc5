// The exchange between the two programs: whatever the other program (or anything else able to
// write there) left in the container files or the shared suite reads as values or as nothing, a
// malformed event costs only itself, and what was read is written and read again unchanged.
#include "FuzzSupport.h"

#include "MurvaneMeetingKit/AppGroupExchange.h"
#include "MurvaneMeetingKit/MenuExchangeChannel.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QFile>
#include <QTemporaryDir>

using namespace murvane;

namespace {

struct Exchange
{
    QTemporaryDir container;
    std::shared_ptr<MemoryPreferencesStore> suite = std::make_shared<MemoryPreferencesStore>();
    AppGroupExchange exchange{AppGroupExchange::Locations{.defaults = suite, .containerURL = container.path()}};

    void leave(AppGroupExchange::ExchangeFile file, const QByteArray &contents)
    {
        QFile out(container.filePath(rawValue(file)));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fuzz::fail("the container file opens");
        out.write(contents);
    }
};

// How many array elements the document holds when it is an array.
qsizetype elementCount(const QByteArray &contents)
{
    const QJsonDocument document = QJsonDocument::fromJson(contents);
    return document.isArray() ? document.array().size() : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    // Kept for the whole run and destroyed at its end, so the container folder goes with it.
    static Exchange state;
    Exchange *shared = &state;
    AppGroupExchange &exchange = shared->exchange;
    const QByteArray contents = fuzz::bytes(data, size);

    // The events snapshot.
    shared->leave(AppGroupExchange::ExchangeFile::eventsSnapshot, contents);
    const QList<MenuEventSnapshot> events = exchange.readEventsSnapshot();
    fuzz::check(events.size() <= elementCount(contents), "no more events than elements");
    exchange.writeEventsSnapshot(events);
    fuzz::check(exchange.readEventsSnapshot() == events, "events read back as written");

    // The detection configuration.
    shared->leave(AppGroupExchange::ExchangeFile::detectionConfig, contents);
    if (const auto config = exchange.readDetectionConfig()) {
        exchange.writeDetectionConfig(*config);
        fuzz::check(exchange.readDetectionConfig() == config, "the configuration reads back as written");
    }

    // A reminder record in the shared suite.
    shared->suite->setValue(rawValue(AppGroupExchange::Key::lastHelperReminder), QVariant(contents));
    if (const auto record = exchange.lastHelperReminder()) {
        exchange.setLastHelperReminder(record);
        fuzz::check(exchange.lastHelperReminder() == record, "the reminder reads back as written");
    }

    // A command's name as it arrives on the bus.
    if (const auto command = fromRaw<MenuCommand>(fuzz::text(data, size)))
        fuzz::check(rawValue(*command) == fuzz::text(data, size), "a command is named exactly");
    return 0;
}
