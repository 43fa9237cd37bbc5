// The cache's tables and the binding of rows to their statements.
#include "MurvaneDataStore/CacheTables.h"

#include "MurvaneAPI/ApiLang.h"
#include "MurvanePlatform/Json/EnumTable.h"

#include <QTimeZone>

#include <algorithm>
#include <numeric>
#include <vector>

namespace murvane::cachetables {

namespace {

// Schema of version 1.0.0. Calendar events are keyed by calendar and event, so an event shared
// by two calendars stays in both.
constexpr const char *kSchema = R"sql(
CREATE TABLE CacheMeta (entityType TEXT NOT NULL PRIMARY KEY, lastFetchedAt INTEGER NOT NULL);
CREATE TABLE CachedRecordingPreview (id TEXT NOT NULL PRIMARY KEY, version INTEGER NOT NULL, title TEXT,
  date INTEGER NOT NULL, duration REAL NOT NULL, statusRaw TEXT NOT NULL, summaryPreview TEXT, topics INTEGER,
  tasks INTEGER, participants INTEGER, folderId TEXT, starred INTEGER NOT NULL, platformRaw TEXT, languageMain TEXT,
  tagsJSON TEXT, sourceRaw TEXT, cachedAt INTEGER NOT NULL);
CREATE TABLE CachedFolder (id TEXT NOT NULL PRIMARY KEY, name TEXT NOT NULL, time INTEGER NOT NULL,
  folderDescription TEXT, icon TEXT, color TEXT, recordingCount INTEGER, cachedAt INTEGER NOT NULL);
CREATE TABLE CachedTemplate (id TEXT NOT NULL PRIMARY KEY, name TEXT NOT NULL, time INTEGER NOT NULL, tagsData BLOB,
  context TEXT NOT NULL, kindRaw TEXT NOT NULL, eventIdsData BLOB, folderId TEXT, engineRaw TEXT, used INTEGER,
  language TEXT, cachedAt INTEGER NOT NULL);
CREATE TABLE CachedChatPreview (id TEXT NOT NULL PRIMARY KEY, title TEXT, scopeData BLOB NOT NULL,
  messageCount INTEGER NOT NULL, lastMessage TEXT, created REAL NOT NULL, updated REAL NOT NULL,
  cachedAt INTEGER NOT NULL);
CREATE TABLE CachedRecap (id TEXT NOT NULL PRIMARY KEY, title TEXT NOT NULL, preview TEXT, tagsData BLOB,
  "from" INTEGER NOT NULL, "to" INTEGER NOT NULL, kindRaw TEXT NOT NULL, cachedAt INTEGER NOT NULL);
CREATE TABLE CachedCalendarEvent (id TEXT NOT NULL, recurringId TEXT, title TEXT NOT NULL,
  startTime INTEGER NOT NULL, endTime INTEGER NOT NULL, isAllDay INTEGER NOT NULL, status TEXT NOT NULL,
  joinMeetingLink TEXT, eventLink TEXT, notes TEXT, attendeesData BLOB, calendarId TEXT NOT NULL, calendarColor TEXT,
  calendarName TEXT NOT NULL, calendarPlatform TEXT NOT NULL, cachedAt INTEGER NOT NULL, PRIMARY KEY (calendarId, id));
CREATE TABLE CachedRecordingDetail (id TEXT NOT NULL PRIMARY KEY, jsonData BLOB NOT NULL, statusRaw TEXT NOT NULL,
  cachedAt INTEGER NOT NULL);
)sql";

// The values of one column that repeat across the rows of a load (folder ids, enumeration texts):
// each distinct text is converted once, and equal texts share one string.
template<typename V>
class CacheRepeatedColumn
{
public:
    // Runs make only when the text is not among those held. The returned reference points into the
    // vector and lasts only until the next call, which may erase or reallocate; callers copy the
    // value at once.
    template<typename Make>
    const V &value(QByteArrayView text, Make make)
    {
        // A linear scan is enough for at most 16 entries. It compares the raw UTF-8 bytes, so a
        // hit costs no conversion to QString.
        for (const auto &[seen, value] : m_seen) {
            if (seen == text)
                return value;
        }
        // Drops the entry that was added first, however often it has been used. With 16 texts
        // held, a 17th pushes out the first; if that one turns up again it is converted anew and
        // no longer shares its string with the earlier rows.
        if (m_seen.size() >= kLimit)
            m_seen.erase(m_seen.begin());
        // The bytes are copied because the view points at memory of the current row, which SQLite
        // may reuse on the next step.
        m_seen.emplace_back(text.toByteArray(), make(QString::fromUtf8(text)));
        return m_seen.back().second;
    }

private:
    static constexpr size_t kLimit = 16;
    std::vector<std::pair<QByteArray, V>> m_seen;
};

// The order of two texts by code point, which is the order of their UTF-8 bytes that SQLite's
// text comparison uses: UTF-16 units order the same except that surrogates (code points above
// U+FFFF) come after every other unit.
int cacheCompareByCodePoint(QStringView a, QStringView b)
{
    // Swaps the two upper ranges of UTF-16 units: E000 to FFFF move down to D800 to F7FF,
    // surrogates D800 to DFFF move up to F800 to FFFF. So U+FF5E ranks as F75E and stays below
    // U+1F600, whose first unit D83D ranks as F83D; compared as plain units the two would come out
    // the wrong way round.
    const auto rank = [](char16_t unit) {
        if (unit < 0xD800)
            return unit;
        // The arithmetic is done in int; the cast brings it back to char16_t, since both returns
        // of the lambda must have the same type.
        return char16_t(unit >= 0xE000 ? unit - 0x800 : unit + 0x2000);
    };
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        // The first differing unit decides. Two pairs with the same high surrogate differ in the
        // low one, and both low ones shift by the same amount, so their order holds.
        if (x != y)
            return rank(x) < rank(y) ? -1 : 1;
    }
    // With one text a prefix of the other, the shorter comes first: "ab" before "abc".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Puts the previews from `first` on newest first, equal dates by id from the last, as the table's
// ordered select gives them. Sorting here instead of in SQLite spares its sorter a copy of every
// row, megabytes a first load would touch for the first time. Each entry is moved at most once.
void cacheSortNewestFirst(QList<Authorized::RecordingPreview> &previews, qsizetype first,
                          const std::vector<qint64> &dates)
{
    // Requires one date per preview from `first` to the end, in the same order: dates[i] belongs
    // to entries[i].
    const size_t count = dates.size();
    // The pointer is taken once, after any detach of the list, and stays valid because nothing
    // below changes the list's size.
    Authorized::RecordingPreview *entries = previews.data() + first;
    // Sorts 4-byte positions instead of the previews themselves, so the many swaps of the sort
    // never touch the large entries.
    std::vector<quint32> order(count);
    std::iota(order.begin(), order.end(), quint32(0));
    std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
        // Dates are compared as the raw stored milliseconds, which avoids going through QDateTime
        // for each comparison.
        if (dates[a] != dates[b])
            return dates[a] > dates[b];
        // Greater than zero puts the higher id first, matching "id DESC". Ids are the table's
        // primary key, so no two rows of a load tie and it does not matter that std::sort is
        // unstable.
        return cacheCompareByCodePoint(entries[a].id, entries[b].id) > 0;
    });
    // Position i takes the entry at order[i]; each cycle of the permutation is walked once.
    for (size_t start = 0; start < count; ++start) {
        // Skips entries already in place, and also every position settled by an earlier cycle,
        // since those were marked by pointing at themselves.
        if (order[start] == start)
            continue;
        // Dates 10, 30, 20 give order 1, 2, 0. Entry 0 is held aside, entry 1 moves to position 0,
        // entry 2 to position 1, and the held one fills position 2, which leaves 30, 20, 10.
        Authorized::RecordingPreview held = std::move(entries[start]);
        size_t at = start;
        // The cycle ends at the position that wants the entry from `start`; that slot has been
        // moved from by then, so the held entry goes there after the loop.
        while (order[at] != start) {
            const size_t from = order[at];
            entries[at] = std::move(entries[from]);
            // Marks the position as done, after its old value was read into `from`; the outer loop
            // relies on this mark.
            order[at] = quint32(at);
            at = from;
        }
        entries[at] = std::move(held);
        order[at] = quint32(at);
    }
}

// Must name the same tables as the schema. A name listed here but not created would make
// hasCurrentSchema reject even a freshly created database.
constexpr const char *kTableNames[]
        = {"CacheMeta",   "CachedRecordingPreview", "CachedFolder",         "CachedTemplate", "CachedChatPreview",
           "CachedRecap", "CachedCalendarEvent",    "CachedRecordingDetail"};

} // namespace

// Meant for a database without these tables: the CREATE statements have no IF NOT EXISTS and fail
// on a table that is already there.
void createSchema(sql::Database &db)
{
    db.transaction([&] {
        db.exec(kSchema);
        db.exec(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
        db.exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
    });
}

// Checks the two stamps and then that each table exists by name. Columns are not compared, so a
// change to a table's columns is noticed only if kSchemaVersion changes with it.
bool hasCurrentSchema(sql::Database &db)
{
    if (db.scalar("PRAGMA application_id") != kApplicationId || db.scalar("PRAGMA user_version") != kSchemaVersion)
        return false;
    sql::Statement count(db.handle(), "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?");
    for (const char *table : kTableNames) {
        count.bind(1, QString::fromLatin1(table));
        // count(*) gives one row even when nothing matches, so a missing table shows up as 0, not
        // as an absent row.
        const bool present = count.step() && count.integer(0) == 1;
        // Has to come before the next bind, which SQLite refuses on a statement that is still
        // running, and it is done before the early return as well.
        count.reset();
        if (!present)
            return false;
    }
    return true;
}

bool isEmptyFile(sql::Database &db)
{
    return db.scalar("PRAGMA application_id") == 0 && db.scalar("PRAGMA user_version") == 0
            && db.scalar("SELECT count(*) FROM sqlite_master") == 0;
}

qint64 toMillis(const QDateTime &instant)
{
    // The time columns are NOT NULL, so an invalid time is written as 0. It reads back as a valid
    // time, the start of 1970 in UTC, and can no longer be told from that instant.
    return instant.isValid() ? instant.toMSecsSinceEpoch() : 0;
}

QDateTime fromMillis(qint64 millis)
{
    // Gives UTC whatever zone the stored time had; only the instant is kept. 1700000000000 becomes
    // 2023-11-14 22:13:20 UTC.
    return QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC);
}

// ---- Recording previews ---------------------------------------------------------------------------

#define MURVANE_PREVIEW_COLUMNS                                                                                   \
    "SELECT id, version, title, date, duration, statusRaw, summaryPreview, topics, tasks, participants, "           \
    "folderId, starred, platformRaw, languageMain, tagsJSON, sourceRaw, cachedAt FROM CachedRecordingPreview"

const char *PreviewTable::selectAll()
{
    // The id settles equal dates, so the order is the same on each load. cacheSortNewestFirst
    // reproduces this order and has to change along with it.
    return MURVANE_PREVIEW_COLUMNS " ORDER BY date DESC, id DESC";
}

// The same columns without a sort, for readPreviews, which sorts after loading. Both selects share
// one column list because read and readPreviews address columns by position.
const char *PreviewTable::selectInStoredOrder()
{
    return MURVANE_PREVIEW_COLUMNS;
}

#undef MURVANE_PREVIEW_COLUMNS

const char *PreviewTable::sampleOwnTexts()
{
    // Looks at no more than 256 rows, whichever SQLite yields first. total() skips NULL titles and
    // summaries and gives 0.0 for an empty table, where sum() would give NULL and make the whole
    // addition NULL. The lengths are in characters, not bytes.
    return "SELECT count(*), total(length(id)) + total(length(title)) + total(length(summaryPreview)) "
           "FROM (SELECT id, title, summaryPreview FROM CachedRecordingPreview LIMIT 256)";
}

const char *PreviewTable::upsert()
{
    // The numbered parameters let the insert and the update share one set of bound values. On a
    // known id the existing row is changed in place and not deleted and inserted again; the id
    // itself is left out of the SET list because it is what matched.
    return "INSERT INTO CachedRecordingPreview (id, version, title, date, duration, statusRaw, summaryPreview, "
           "topics, tasks, participants, folderId, starred, platformRaw, languageMain, tagsJSON, sourceRaw, cachedAt) "
           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17) "
           "ON CONFLICT (id) DO UPDATE SET version = ?2, title = ?3, date = ?4, duration = ?5, statusRaw = ?6, "
           "summaryPreview = ?7, topics = ?8, tasks = ?9, participants = ?10, folderId = ?11, starred = ?12, "
           "platformRaw = ?13, languageMain = ?14, tagsJSON = ?15, sourceRaw = ?16, cachedAt = ?17";
}

// Parameter numbers start at 1 and follow the column list of upsert, so each is one above the
// column index used in read: version is 2 here and 1 there. Every parameter is bound on each call,
// absent values included, because SQLite keeps earlier bindings across a reset and a skipped one
// would carry over from the previous row.
void PreviewTable::bind(sql::Statement &s, const Row &row)
{
    s.bind(1, row.id).bind(2, row.version).bind(3, row.title).bind(4, toMillis(row.date)).bind(5, row.duration);
    s.bind(6, row.statusRaw).bind(7, row.summaryPreview).bind(8, row.topics).bind(9, row.tasks);
    s.bind(10, row.participants).bind(11, row.folderId).bind(12, row.starred).bind(13, row.platformRaw);
    s.bind(14, row.languageMain).bind(15, row.tagsJSON).bind(16, row.sourceRaw).bind(17, toMillis(row.cachedAt));
}

// Column indexes start at 0 and follow the shared select list; a column inserted in its middle
// shifts all later ones here and in readPreviews.
PreviewTable::Row PreviewTable::read(const sql::Statement &s)
{
    Row row;
    row.id = s.text(0);
    row.version = s.integer(1);
    row.title = s.optionalText(2);
    row.date = fromMillis(s.integer(3));
    row.duration = s.real(4);
    row.statusRaw = s.text(5);
    row.summaryPreview = s.optionalText(6);
    row.topics = s.optionalInteger(7);
    row.tasks = s.optionalInteger(8);
    row.participants = s.optionalInteger(9);
    row.folderId = s.optionalText(10);
    row.starred = s.integer(11) != 0;
    row.platformRaw = s.optionalText(12);
    row.languageMain = s.optionalText(13);
    row.tagsJSON = s.optionalText(14);
    row.sourceRaw = s.optionalText(15);
    row.cachedAt = fromMillis(s.integer(16));
    return row;
}

// Appends one preview per row of the statement and then sorts just the appended part; entries
// already in the list keep their places. Works straight from the columns, without building a Row
// in between.
void PreviewTable::readPreviews(sql::Statement &s, QList<Authorized::RecordingPreview> &previews)
{
    using Preview = Authorized::RecordingPreview;
    // The table has no progress column, so every cached preview gets the completed progress; it is
    // built once and copied into each.
    const auto progress = Authorized::MurvaneRecording::RecordingProgress::allCompleted();
    // These live as long as the call, so texts are shared between the rows of one load but not
    // between loads.
    CacheRepeatedColumn<std::optional<QString>> folders;
    CacheRepeatedColumn<std::optional<Authorized::MeetingPlatform>> platforms;
    CacheRepeatedColumn<std::optional<ApiLang>> languages;
    CacheRepeatedColumn<std::optional<AppSource>> sources;
    CacheRepeatedColumn<std::optional<QStringList>> tagLists;
    // Keeps NULL apart from 0 and narrows the 64-bit column to the int of the preview.
    const auto narrowed
            = [&s](int column) { return s.isNull(column) ? std::nullopt : std::optional<int>(int(s.integer(column))); };
    // Taken before the loop, as it marks where the new rows begin for the sort.
    const qsizetype first = previews.size();
    std::vector<qint64> dates;
    // Uses the room the caller reserved in the list as the guess for the row count: capacity 500
    // with 20 entries present reserves 480 dates. It is only a hint, and more rows still fit. The
    // lower bound of 0 keeps a negative number out of the unsigned cast.
    dates.reserve(size_t(std::max<qsizetype>(previews.capacity() - first, 0)));
    while (s.step()) {
        // The reference is good only until the next emplaceBack, which may reallocate, so it is
        // taken anew for each row.
        Preview &p = previews.emplaceBack();
        p.id = s.text(0);
        p.version = int(s.integer(1));
        p.title = s.optionalText(2);
        // One date is pushed for each preview, without exception; the sort pairs the two by
        // position.
        dates.push_back(s.integer(3));
        p.time = fromMillis(dates.back());
        p.duration = s.real(4);
        // Column 5, the status, is passed over here, as is column 16, the save time: neither goes
        // into the preview.
        p.preview = s.optionalText(6);
        p.topics = narrowed(7);
        p.tasks = narrowed(8);
        p.participants = narrowed(9);
        // On NULL the field keeps its default and the column cache is not asked. Otherwise all
        // rows of a folder hold copies of one implicitly shared QString instead of a buffer each.
        if (!s.isNull(10))
            p.folderId = folders.value(s.textView(10), [](QString text) { return std::optional(std::move(text)); });
        p.starred = s.integer(11) != 0;
        // The conversion result is held as an optional, so a text that yields no platform is
        // remembered like any other and not converted again for each row.
        if (!s.isNull(12))
            p.platform = platforms.value(
                    s.textView(12), [](const QString &text) { return fromRaw<Authorized::MeetingPlatform>(text); });
        if (!s.isNull(13))
            p.lang = languages.value(s.textView(13), [](QString text) { return asApiLang(std::move(text)); });
        // The key is the whole stored text, so only rows with an identical list share a decoded
        // one; the same tags in another order are decoded separately.
        if (!s.isNull(14))
            p.tags = tagLists.value(s.textView(14),
                                    [](QString text) { return CachedRecordingPreview::decodeTags(std::move(text)); });
        if (!s.isNull(15))
            p.source = sources.value(s.textView(15), [](const QString &text) { return AppSource::fromRaw(text); });
        p.progress = progress;
    }
    // Runs once all rows are in, since it takes a pointer into the list that a later append could
    // invalidate.
    cacheSortNewestFirst(previews, first, dates);
}

// ---- Folders --------------------------------------------------------------------------------------

const char *FolderTable::selectAll()
{
    // Newest first, with the id deciding between folders of the same time. The column order is the
    // one read counts on.
    return "SELECT id, name, time, folderDescription, icon, color, recordingCount, cachedAt "
           "FROM CachedFolder ORDER BY time DESC, id DESC";
}

const char *FolderTable::upsert()
{
    return "INSERT INTO CachedFolder (id, name, time, folderDescription, icon, color, recordingCount, cachedAt) "
           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT (id) DO UPDATE SET name = ?2, time = ?3, "
           "folderDescription = ?4, icon = ?5, color = ?6, recordingCount = ?7, cachedAt = ?8";
}

// The eight numbers follow the column list of upsert; adding a field means extending the schema,
// select, upsert, bind and read together.
void FolderTable::bind(sql::Statement &s, const Row &row)
{
    s.bind(1, row.id).bind(2, row.name).bind(3, toMillis(row.time)).bind(4, row.folderDescription);
    s.bind(5, row.icon).bind(6, row.color).bind(7, row.recordingCount).bind(8, toMillis(row.cachedAt));
}

FolderTable::Row FolderTable::read(const sql::Statement &s)
{
    Row row;
    row.id = s.text(0);
    row.name = s.text(1);
    row.time = fromMillis(s.integer(2));
    row.folderDescription = s.optionalText(3);
    row.icon = s.optionalText(4);
    row.color = s.optionalText(5);
    // NULL comes back as absent, so an unknown count does not turn into 0.
    row.recordingCount = s.optionalInteger(6);
    row.cachedAt = fromMillis(s.integer(7));
    return row;
}

// ---- Templates ------------------------------------------------------------------------------------

const char *TemplateTable::selectAll()
{
    // Twelve columns, read by index below; tagsData and eventIdsData are blobs that may be NULL.
    return "SELECT id, name, time, tagsData, context, kindRaw, eventIdsData, folderId, engineRaw, used, language, "
           "cachedAt FROM CachedTemplate ORDER BY time DESC, id DESC";
}

const char *TemplateTable::upsert()
{
    return "INSERT INTO CachedTemplate (id, name, time, tagsData, context, kindRaw, eventIdsData, folderId, engineRaw, "
           "used, language, cachedAt) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12) "
           "ON CONFLICT (id) DO UPDATE SET name = ?2, time = ?3, tagsData = ?4, context = ?5, kindRaw = ?6, "
           "eventIdsData = ?7, folderId = ?8, engineRaw = ?9, used = ?10, language = ?11, cachedAt = ?12";
}

// Parameter 12, the save time, is part of the update list too, so saving a known template again
// also renews its cachedAt.
void TemplateTable::bind(sql::Statement &s, const Row &row)
{
    s.bind(1, row.id).bind(2, row.name).bind(3, toMillis(row.time)).bind(4, row.tagsData).bind(5, row.context);
    s.bind(6, row.kindRaw).bind(7, row.eventIdsData).bind(8, row.folderId).bind(9, row.engineRaw).bind(10, row.used);
    s.bind(11, row.language).bind(12, toMillis(row.cachedAt));
}

TemplateTable::Row TemplateTable::read(const sql::Statement &s)
{
    Row row;
    row.id = s.text(0);
    row.name = s.text(1);
    row.time = fromMillis(s.integer(2));
    // Read as optional bytes so that NULL stays apart from an empty blob; the same holds for
    // eventIdsData.
    row.tagsData = s.optionalBytes(3);
    row.context = s.text(4);
    row.kindRaw = s.text(5);
    row.eventIdsData = s.optionalBytes(6);
    row.folderId = s.optionalText(7);
    row.engineRaw = s.optionalText(8);
    row.used = s.optionalInteger(9);
    row.language = s.optionalText(10);
    row.cachedAt = fromMillis(s.integer(11));
    return row;
}

// ---- Chat previews --------------------------------------------------------------------------------

const char *ChatPreviewTable::selectAll()
{
    // Sorts by the REAL column updated, so the chat changed last comes first; the id settles ties.
    return "SELECT id, title, scopeData, messageCount, lastMessage, created, updated, cachedAt "
           "FROM CachedChatPreview ORDER BY updated DESC, id DESC";
}

const char *ChatPreviewTable::upsert()
{
    return "INSERT INTO CachedChatPreview (id, title, scopeData, messageCount, lastMessage, created, updated, "
           "cachedAt) "
           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT (id) DO UPDATE SET title = ?2, scopeData = ?3, "
           "messageCount = ?4, lastMessage = ?5, created = ?6, updated = ?7, cachedAt = ?8";
}

void ChatPreviewTable::bind(sql::Statement &s, const Row &row)
{
    s.bind(1, row.id).bind(2, row.title).bind(3, row.scopeData).bind(4, row.messageCount).bind(5, row.lastMessage);
    // created and updated are bound as the doubles they are; only the save time goes through
    // toMillis.
    s.bind(6, row.created).bind(7, row.updated).bind(8, toMillis(row.cachedAt));
}

ChatPreviewTable::Row ChatPreviewTable::read(const sql::Statement &s)
{
    Row row;
    row.id = s.text(0);
    row.title = s.optionalText(1);
    // The column is NOT NULL, so the plain read suffices where the other tables need the optional
    // one for their blobs.
    row.scopeData = s.bytes(2);
    row.messageCount = s.integer(3);
    row.lastMessage = s.optionalText(4);
    row.created = s.real(5);
    row.updated = s.real(6);
    row.cachedAt = fromMillis(s.integer(7));
    return row;
}

// ---- Recaps ---------------------------------------------------------------------------------------

const char *RecapTable::selectAll()
{
    // The names from and to are SQL keywords and have to stay in double quotes wherever a
    // statement uses them, the ORDER BY included. Unquoted, the statement would not parse.
    return "SELECT id, title, preview, tagsData, \"from\", \"to\", kindRaw, cachedAt FROM CachedRecap "
           "ORDER BY \"from\" DESC, id DESC";
}

const char *RecapTable::upsert()
{
    return "INSERT INTO CachedRecap (id, title, preview, tagsData, \"from\", \"to\", kindRaw, cachedAt) "
           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT (id) DO UPDATE SET title = ?2, preview = ?3, "
           "tagsData = ?4, \"from\" = ?5, \"to\" = ?6, kindRaw = ?7, cachedAt = ?8";
}

// Both ends of the period pass through toMillis, so an invalid one is stored as 0, and such a
// recap sorts behind those that start after 1970.
void RecapTable::bind(sql::Statement &s, const Row &row)
{
    s.bind(1, row.id).bind(2, row.title).bind(3, row.preview).bind(4, row.tagsData).bind(5, toMillis(row.from));
    s.bind(6, toMillis(row.to)).bind(7, row.kindRaw).bind(8, toMillis(row.cachedAt));
}

RecapTable::Row RecapTable::read(const sql::Statement &s)
{
    Row row;
    row.id = s.text(0);
    row.title = s.text(1);
    row.preview = s.optionalText(2);
    row.tagsData = s.optionalBytes(3);
    row.from = fromMillis(s.integer(4));
    row.to = fromMillis(s.integer(5));
    row.kindRaw = s.text(6);
    row.cachedAt = fromMillis(s.integer(7));
    return row;
}

// ---- Calendar events ------------------------------------------------------------------------------

const char *CalendarEventTable::selectAll()
{
    // Earliest first, unlike the other lists. Since an id can occur in several calendars, the
    // calendar id comes before it in the order; together they are the primary key, which leaves no
    // ties.
    return "SELECT id, recurringId, title, startTime, endTime, isAllDay, status, joinMeetingLink, eventLink, notes, "
           "attendeesData, calendarId, calendarColor, calendarName, calendarPlatform, cachedAt "
           "FROM CachedCalendarEvent ORDER BY startTime ASC, calendarId ASC, id ASC";
}

const char *CalendarEventTable::upsert()
{
    // The conflict target must be the table's two-column primary key. With event e1 stored for
    // calendars A and B, saving it again for A updates that row and leaves B's alone. Parameters 1
    // and 12, the two key parts, are therefore missing from the SET list.
    return "INSERT INTO CachedCalendarEvent (id, recurringId, title, startTime, endTime, isAllDay, status, "
           "joinMeetingLink, eventLink, notes, attendeesData, calendarId, calendarColor, calendarName, "
           "calendarPlatform, cachedAt) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16) "
           "ON CONFLICT (calendarId, id) DO UPDATE SET recurringId = ?2, title = ?3, startTime = ?4, endTime = ?5, "
           "isAllDay = ?6, status = ?7, joinMeetingLink = ?8, eventLink = ?9, notes = ?10, attendeesData = ?11, "
           "calendarColor = ?13, calendarName = ?14, calendarPlatform = ?15, cachedAt = ?16";
}

void CalendarEventTable::bind(sql::Statement &s, const Row &row)
{
    s.bind(1, row.id).bind(2, row.recurringId).bind(3, row.title).bind(4, toMillis(row.startTime));
    s.bind(5, toMillis(row.endTime)).bind(6, row.isAllDay).bind(7, row.status).bind(8, row.joinMeetingLink);
    // calendarId is parameter 12, in the middle of the list, though it is half of the key.
    s.bind(9, row.eventLink).bind(10, row.notes).bind(11, row.attendeesData).bind(12, row.calendarId);
    s.bind(13, row.calendarColor).bind(14, row.calendarName).bind(15, row.calendarPlatform);
    s.bind(16, toMillis(row.cachedAt));
}

CalendarEventTable::Row CalendarEventTable::read(const sql::Statement &s)
{
    Row row;
    row.id = s.text(0);
    row.recurringId = s.optionalText(1);
    row.title = s.text(2);
    row.startTime = fromMillis(s.integer(3));
    row.endTime = fromMillis(s.integer(4));
    // SQLite has no boolean type; any nonzero integer counts as true.
    row.isAllDay = s.integer(5) != 0;
    row.status = s.text(6);
    row.joinMeetingLink = s.optionalText(7);
    row.eventLink = s.optionalText(8);
    row.notes = s.optionalText(9);
    row.attendeesData = s.optionalBytes(10);
    row.calendarId = s.text(11);
    row.calendarColor = s.optionalText(12);
    row.calendarName = s.text(13);
    row.calendarPlatform = s.text(14);
    row.cachedAt = fromMillis(s.integer(15));
    return row;
}

// ---- Recording details ----------------------------------------------------------------------------

const char *RecordingDetailTable::selectOne()
{
    // The id is the primary key, so there is at most one row. The caller binds it as parameter 1
    // before stepping; no rows means the recording is not cached.
    return "SELECT id, jsonData, statusRaw, cachedAt FROM CachedRecordingDetail WHERE id = ?1 LIMIT 1";
}

// Replaces the stored bytes, the status and the save time together, so the three belong to the
// same save.
const char *RecordingDetailTable::upsert()
{
    return "INSERT INTO CachedRecordingDetail (id, jsonData, statusRaw, cachedAt) VALUES (?1, ?2, ?3, ?4) "
           "ON CONFLICT (id) DO UPDATE SET jsonData = ?2, statusRaw = ?3, cachedAt = ?4";
}

void RecordingDetailTable::bind(sql::Statement &s, const Row &row)
{
    s.bind(1, row.id).bind(2, row.jsonData).bind(3, row.statusRaw).bind(4, toMillis(row.cachedAt));
}

// Hands back the recording still encoded; decoding is left to toRecording, so a row can be read
// here and still yield no recording there.
RecordingDetailTable::Row RecordingDetailTable::read(const sql::Statement &s)
{
    Row row;
    row.id = s.text(0);
    row.jsonData = s.bytes(1);
    row.statusRaw = s.text(2);
    row.cachedAt = fromMillis(s.integer(3));
    return row;
}

} // namespace murvane::cachetables
