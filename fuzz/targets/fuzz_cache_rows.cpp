// Rows of the local cache as another program (or a damaged file) may have left them: any value of
// any SQLite type in any column. Every row reads and turns into its record without failing, and a
// row that is written back and read again gives the same record, so a cache that was once read
// never changes what the lists show.
//
// Input: a table number, then for each of the table's columns a type byte (null, integer, real,
// text, blob) and its value (eight bytes for numbers, a length byte and that many bytes otherwise).
#include "FuzzSupport.h"

#include "MurvaneDataStore/CacheTables.h"

#include <sqlite3.h>

#include <cstring>
#include <tuple>

using namespace murvane;
using namespace murvane::cachetables;

namespace {

struct CacheRowInput
{
    const uint8_t *data;
    size_t size;
    size_t at = 0;

    bool empty() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    QByteArray take(size_t count)
    {
        count = std::min(count, size - std::min(at, size));
        QByteArray taken(reinterpret_cast<const char *>(data + at), qsizetype(count));
        at += count;
        return taken;
    }
    uint64_t word()
    {
        uint64_t value = 0;
        const QByteArray raw = take(8);
        std::memcpy(&value, raw.constData(), size_t(raw.size()));
        return value;
    }
};

QStringList cacheColumns(sql::Database &db, const char *table)
{
    const QByteArray pragma = QByteArray("PRAGMA table_info(") + table + ')';
    sql::Statement info(db.handle(), pragma.constData());
    QStringList columns;
    while (info.step())
        columns.append(QLatin1Char('"') + info.text(1) + QLatin1Char('"')); // "from" and "to" are keywords
    return columns;
}

// One row of fuzzed values in every column of the table; false when SQLite refuses it (a
// constraint), as it would refuse the other program's write.
bool insertCacheRow(sql::Database &db, const char *table, CacheRowInput &input)
{
    const QStringList columns = cacheColumns(db, table);
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks.append(QStringLiteral("?%1").arg(i + 1));
    const QByteArray insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(QString::fromLatin1(table), columns.join(QLatin1Char(',')),
                                           marks.join(QLatin1Char(',')))
                                      .toUtf8();
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db.handle(), insert.constData(), -1, &statement, nullptr) != SQLITE_OK)
        fuzz::fail("the cache's own columns take an insert", QString::fromUtf8(insert));
    for (int column = 1; column <= int(columns.size()); ++column) {
        switch (input.byte() % 5) {
        case 0: sqlite3_bind_null(statement, column); break;
        case 1: sqlite3_bind_int64(statement, column, sqlite3_int64(input.word())); break;
        case 2: {
            const uint64_t bits = input.word();
            double value = 0;
            std::memcpy(&value, &bits, sizeof value);
            sqlite3_bind_double(statement, column, value);
            break;
        }
        case 3: {
            const QByteArray text = input.take(input.byte());
            sqlite3_bind_text(statement, column, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray blob = input.take(input.byte());
            sqlite3_bind_blob(statement, column, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    const bool inserted = sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_finalize(statement);
    return inserted;
}

std::unique_ptr<sql::Database> freshCache()
{
    auto db = std::make_unique<sql::Database>(QStringLiteral(":memory:"), sql::Database::Mode::readWrite);
    createSchema(*db);
    return db;
}

// Reads every row of the table, turns each into its record, writes the row into a fresh cache and
// checks that it reads back as the same record.
template<typename Table, typename Convert>
void readCacheRows(sql::Database &db, Convert convert)
{
    sql::Statement select(db.handle(), Table::selectAll());
    while (select.step()) {
        const typename Table::Row row = Table::read(select);
        const auto record = convert(row);
        const auto again = freshCache();
        sql::Statement upsert(again->handle(), Table::upsert());
        Table::bind(upsert, row);
        upsert.run();
        sql::Statement reread(again->handle(), Table::selectAll());
        fuzz::check(reread.step(), "a written row is there to read", QString::fromLatin1(Table::name()));
        fuzz::check(convert(Table::read(reread)) == record, "a row written back reads as the same record",
                    QString::fromLatin1(Table::name()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    CacheRowInput input{data, size};
    const auto db = freshCache();
    const uint8_t table = input.byte() % 7;
    const char *names[] = {PreviewTable::name(), FolderTable::name(),       TemplateTable::name(),
                           ChatPreviewTable::name(), RecapTable::name(), CalendarEventTable::name(),
                           RecordingDetailTable::name()};
    if (!insertCacheRow(*db, names[table], input))
        return 0;
    switch (table) {
    case 0:
        readCacheRows<PreviewTable>(*db, [](const auto &row) {
            const Authorized::RecordingPreview p = row.toRecordingPreview();
            return std::make_tuple(p.id, p.time, p.version, p.tags, p.progress, p.duration, p.title, p.preview, p.topics,
                                   p.tasks, p.lang, p.platform, p.participants, p.folderId, p.starred, p.visibility,
                                   p.teamId, p.owner, p.source);
        });
        break;
    case 1: readCacheRows<FolderTable>(*db, [](const auto &row) { return row.toFolder(); }); break;
    case 2: readCacheRows<TemplateTable>(*db, [](const auto &row) { return row.toTemplate(); }); break;
    case 3: readCacheRows<ChatPreviewTable>(*db, [](const auto &row) { return row.toChatPreview(); }); break;
    case 4: readCacheRows<RecapTable>(*db, [](const auto &row) { return row.toRecap(); }); break;
    case 5: readCacheRows<CalendarEventTable>(*db, [](const auto &row) { return row.toEventResult(); }); break;
    default: {
        // The detail is read by id, as the recording's page asks for it.
        sql::Statement ids(db->handle(), "SELECT id FROM CachedRecordingDetail");
        while (ids.step()) {
            sql::Statement select(db->handle(), RecordingDetailTable::selectOne());
            select.bind(1, ids.text(0));
            while (select.step()) {
                const std::optional<Authorized::MurvaneRecording> recording
                        = RecordingDetailTable::read(select).toRecording();
                if (!recording)
                    continue;
                // What the page shows is what a fresh row made from it holds.
                const std::optional<CachedRecordingDetail> row
                        = CachedRecordingDetail::make(*recording, QDateTime::currentDateTimeUtc());
                if (row)
                    fuzz::check(row->toRecording() == recording, "a recording written to the cache reads back as itself",
                                QString::fromUtf8(row->jsonData));
            }
        }
        break;
    }
    }
    return 0;
}
