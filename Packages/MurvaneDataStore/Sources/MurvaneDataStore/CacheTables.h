// How each cached kind sits in its SQLite table: columns, the statements over them, and reading
// and binding one row. Instants are whole milliseconds since 1970 (UTC).
#pragma once

#include "MurvaneDataStore/CacheEntities.h"
#include "MurvaneDataStore/SqliteDatabase.h"

namespace murvane::cachetables {

// Tables and schema of one store file; version and owner are recorded in the file's header.
constexpr int kApplicationId = 0x4D525643; // "MRVC"
constexpr int kSchemaVersion = 10000; // 1.0.0
void createSchema(sql::Database &db);
// Whether the file holds exactly our schema at our version.
bool hasCurrentSchema(sql::Database &db);
// A file with no tables and no owner: a store just created.
bool isEmptyFile(sql::Database &db);

qint64 toMillis(const QDateTime &instant);
QDateTime fromMillis(qint64 millis);

struct PreviewTable
{
    using Row = CachedRecordingPreview;
    // Every row, newest first (equal dates by id, from the last).
    static const char *selectAll();
    // The same columns in the table's own order.
    static const char *selectInStoredOrder();
    // The texts of the first rows that each entry gets a string of its own for (id, title and
    // summary; repeated values are shared): the number of rows sampled and their characters, to
    // size a whole load before it starts.
    static const char *sampleOwnTexts();
    static constexpr size_t ownTextsPerRow = 3;
    static const char *upsert();
    static const char *name() { return "CachedRecordingPreview"; }
    static void bind(sql::Statement &statement, const Row &row);
    static Row read(const sql::Statement &statement);
    // Steps through selectInStoredOrder() (or selectAll()), appends each row as a list entry, built
    // in place, and puts the appended entries in selectAll()'s order: the same entries, in the same
    // order, as read() over selectAll() and CachedRecordingPreview::toRecordingPreview() give.
    static void readPreviews(sql::Statement &statement, QList<Authorized::RecordingPreview> &previews);
};

struct FolderTable
{
    using Row = CachedFolder;
    static const char *selectAll();
    static const char *upsert();
    static const char *name() { return "CachedFolder"; }
    static void bind(sql::Statement &statement, const Row &row);
    static Row read(const sql::Statement &statement);
};

struct TemplateTable
{
    using Row = CachedTemplate;
    static const char *selectAll();
    static const char *upsert();
    static const char *name() { return "CachedTemplate"; }
    static void bind(sql::Statement &statement, const Row &row);
    static Row read(const sql::Statement &statement);
};

struct ChatPreviewTable
{
    using Row = CachedChatPreview;
    static const char *selectAll();
    static const char *upsert();
    static const char *name() { return "CachedChatPreview"; }
    static void bind(sql::Statement &statement, const Row &row);
    static Row read(const sql::Statement &statement);
};

struct RecapTable
{
    using Row = CachedRecap;
    static const char *selectAll();
    static const char *upsert();
    static const char *name() { return "CachedRecap"; }
    static void bind(sql::Statement &statement, const Row &row);
    static Row read(const sql::Statement &statement);
};

struct CalendarEventTable
{
    using Row = CachedCalendarEvent;
    static const char *selectAll();
    static const char *upsert();
    static const char *name() { return "CachedCalendarEvent"; }
    static void bind(sql::Statement &statement, const Row &row);
    static Row read(const sql::Statement &statement);
};

struct RecordingDetailTable
{
    using Row = CachedRecordingDetail;
    static const char *selectOne();
    static const char *upsert();
    static const char *name() { return "CachedRecordingDetail"; }
    static void bind(sql::Statement &statement, const Row &row);
    static Row read(const sql::Statement &statement);
};

} // namespace murvane::cachetables
