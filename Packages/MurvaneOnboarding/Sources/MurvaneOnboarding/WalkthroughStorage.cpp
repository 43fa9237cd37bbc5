// The walkthrough's stored facts.
#include "MurvaneOnboarding/WalkthroughStorage.h"

#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

namespace murvane::WalkthroughStorage {

namespace {

// Keeps the walkthrough's facts in the standard preferences, each under a prefixed key built here.
// The typed accessors go through a few read and write helpers, and the mark, clear and increment
// functions read a value, change it and write it back whole. Nothing is cached, so a read sees
// what the store holds at that moment. The shared prefix lets resetAll find the keys without a
// list of them.
QString walkthroughKey(const char *key)
{
    return QStringLiteral("walkthrough_") + QString::fromLatin1(key);
}

QSet<WalkthroughBlockId> readBlocks(const char *key)
{
    QSet<WalkthroughBlockId> blocks;
    for (const QVariant &item : PreferencesStore::standard().value(walkthroughKey(key)).toList()) {
        // Names that fromRaw does not know are left out of the set, and so of the list the next
        // write stores.
        if (auto block = fromRaw<WalkthroughBlockId>(item.toString()))
            blocks.insert(*block);
    }
    return blocks;
}

void writeBlocks(const char *key, const QSet<WalkthroughBlockId> &blocks)
{
    QVariantList raw;
    for (WalkthroughBlockId block : blocks)
        raw.append(rawValue(block));
    PreferencesStore::standard().setValue(walkthroughKey(key), raw);
}

bool readFlag(const char *key)
{
    // An invalid variant converts to false, and to 0 in readCount.
    return PreferencesStore::standard().value(walkthroughKey(key)).toBool();
}

void writeFlag(const char *key, bool value)
{
    PreferencesStore::standard().setValue(walkthroughKey(key), value);
}

int readCount(const char *key)
{
    return PreferencesStore::standard().value(walkthroughKey(key)).toInt();
}

void writeCount(const char *key, int value)
{
    PreferencesStore::standard().setValue(walkthroughKey(key), qint64(value));
}

} // namespace

QSet<WalkthroughBlockId> completedBlocks() { return readBlocks("completedBlocks"); }
void setCompletedBlocks(const QSet<WalkthroughBlockId> &blocks) { writeBlocks("completedBlocks", blocks); }
QSet<WalkthroughBlockId> skippedBlocks() { return readBlocks("skippedBlocks"); }
void setSkippedBlocks(const QSet<WalkthroughBlockId> &blocks) { writeBlocks("skippedBlocks", blocks); }
int dismissalCount() { return readCount("dismissalCount"); }
void setDismissalCount(int count) { writeCount("dismissalCount", count); }
int completedRecordingsCount() { return readCount("completedRecordingsCount"); }
void setCompletedRecordingsCount(int count) { writeCount("completedRecordingsCount", count); }
bool hasCalendarEvents() { return readFlag("hasCalendarEvents"); }
void setHasCalendarEvents(bool value) { writeFlag("hasCalendarEvents", value); }
bool hasTeam() { return readFlag("hasTeam"); }
void setHasTeam(bool value) { writeFlag("hasTeam", value); }
bool homeWelcomeDismissed() { return readFlag("homeWelcomeDismissed"); }
void setHomeWelcomeDismissed(bool value) { writeFlag("homeWelcomeDismissed", value); }
bool userDismissedWalkthroughs() { return readFlag("userDismissedWalkthroughs"); }
void setUserDismissedWalkthroughs(bool value) { writeFlag("userDismissedWalkthroughs", value); }

std::optional<QDateTime> firstAuthDate()
{
    const QVariant stored = PreferencesStore::standard().value(walkthroughKey("firstAuthTimestamp"));
    bool ok = false;
    const double seconds = stored.toDouble(&ok);
    // A missing or non-numeric value means no date; without this test it would read as 0, the
    // start of 1970.
    if (!stored.isValid() || !ok)
        return std::nullopt;
    // Stored in seconds with a fraction: 1.5 becomes 1500 milliseconds.
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000), Qt::UTC);
}

void setFirstAuthDate(const std::optional<QDateTime> &date)
{
    // Dividing by 1000.0 keeps the milliseconds: 1500 is stored as 1.5, where integer division
    // would give 1. No date removes the key, so firstAuthDate is empty again.
    if (date)
        PreferencesStore::standard().setValue(walkthroughKey("firstAuthTimestamp"), double(date->toMSecsSinceEpoch()) / 1000.0);
    else
        PreferencesStore::standard().removeValue(walkthroughKey("firstAuthTimestamp"));
}

void markCompleted(WalkthroughBlockId block)
{
    auto blocks = completedBlocks();
    blocks.insert(block);
    setCompletedBlocks(blocks);
}

void markSkipped(WalkthroughBlockId block)
{
    auto blocks = skippedBlocks();
    blocks.insert(block);
    setSkippedBlocks(blocks);
    // Counts skips, not blocks: skipping the same block twice leaves one entry in the set but
    // raises the count by 2.
    setDismissalCount(dismissalCount() + 1);
}

void unmarkSkipped(WalkthroughBlockId block)
{
    auto blocks = skippedBlocks();
    blocks.remove(block);
    // The dismissal count stays as it was, so neither this nor clear takes back a step towards the
    // opt-out.
    setSkippedBlocks(blocks);
}

void clear(WalkthroughBlockId block)
{
    auto completed = completedBlocks();
    completed.remove(block);
    setCompletedBlocks(completed);
    unmarkSkipped(block);
}

bool isCompleted(WalkthroughBlockId block)
{
    return completedBlocks().contains(block);
}

void incrementCompletedRecordings()
{
    setCompletedRecordingsCount(completedRecordingsCount() + 1);
}

void recordFirstAuthIfNeeded()
{
    // Keeps the earliest date: later calls change nothing until the key is removed.
    if (!firstAuthDate())
        setFirstAuthDate(Clock::shared().now());
}

void resetAll()
{
    PreferencesStore &store = PreferencesStore::standard();
    for (const QString &key : store.keys()) {
        // The store is shared with other preferences, so only keys with the prefix may go.
        if (key.startsWith(QStringLiteral("walkthrough_")))
            store.removeValue(key);
    }
}

} // namespace murvane::WalkthroughStorage
