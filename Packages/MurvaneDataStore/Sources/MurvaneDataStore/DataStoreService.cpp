// The cache service over one user's store file, and the choice between it and the one that keeps
// nothing.
#include "MurvaneDataStore/DataStoreService.h"

#include "MurvaneDataStore/CacheTables.h"
#include "MurvaneDataStore/DataStoreContainer.h"
#include "MurvaneDataStore/LoadMemory.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Clock/Clock.h"

#include <QCoroFuture>
#include <QPromise>
#include <QSet>
#include <QThreadPool>

namespace murvane {

using namespace cachetables;

namespace {

// Runs inside the caller's transaction, so the kind's time and its rows are committed or rolled
// back together. isFresh() later reads this time.
void markFetched(sql::Database &db, CachedEntityType kind, const QDateTime &savedAt)
{
    // The first save of a kind inserts its row and later saves overwrite the time, so CacheMeta
    // holds one row per kind. SQLite accepts this conflict clause only with a unique constraint or
    // index on entityType.
    sql::Statement statement(db.handle(),
                             "INSERT INTO CacheMeta (entityType, lastFetchedAt) VALUES (?1, ?2) "
                             "ON CONFLICT (entityType) DO UPDATE SET lastFetchedAt = ?2");
    statement.bind(1, rawValue(kind)).bind(2, toMillis(savedAt));
    statement.run();
}

// Gives clear() and clearAll() the table to empty. A new kind needs a case here, or its clearing
// falls through to the last return.
const char *tableOf(CachedEntityType kind)
{
    switch (kind) {
    case CachedEntityType::recordingPreview: return PreviewTable::name();
    case CachedEntityType::folder: return FolderTable::name();
    case CachedEntityType::template_: return TemplateTable::name();
    case CachedEntityType::chatPreview: return ChatPreviewTable::name();
    case CachedEntityType::recap: return RecapTable::name();
    case CachedEntityType::calendarEvent: return CalendarEventTable::name();
    case CachedEntityType::recordingDetail: return RecordingDetailTable::name();
    }
    // Reached only by a value that matches no case above; the function must still return a name.
    return PreviewTable::name();
}

// Makes the cached rows of a kind the given rows: upserts each (a repeated id keeps the later
// values) and, when `replace`, deletes the rows whose id is not among them.
template<typename Table>
void storeRows(sql::Database &db, const QList<typename Table::Row> &rows, bool replace)
{
    // With stored ids a, b, c and incoming rows b, d, this step deletes a and c; the upserts below
    // then update b and insert d. An empty list with `replace` empties the table.
    if (replace) {
        QSet<QString> incoming;
        incoming.reserve(rows.size());
        for (const auto &row : rows)
            incoming.insert(row.id);
        // SQLite cannot bind a table name as a parameter, so it is joined into the text. It comes
        // from the constant name() of the table type, not from data.
        const QByteArray selectIds = QByteArray("SELECT id FROM ") + Table::name();
        const QByteArray deleteId = QByteArray("DELETE FROM ") + Table::name() + " WHERE id = ?1";
        sql::Statement ids(db.handle(), selectIds.constData());
        sql::Statement remove(db.handle(), deleteId.constData());
        // The ids to delete are gathered first and deleted after the walk ends: SQLite leaves it
        // undefined whether a SELECT still in progress sees changes made to its own table.
        QStringList stale;
        while (ids.step()) {
            QString id = ids.text(0);
            if (!incoming.contains(id))
                stale.append(std::move(id));
        }
        for (const QString &id : stale) {
            remove.bind(1, id);
            remove.run();
        }
    }
    // Prepared once and bound anew for each row, so a long list costs one parse of the SQL.
    sql::Statement upsert(db.handle(), Table::upsert());
    for (const auto &row : rows) {
        Table::bind(upsert, row);
        upsert.run();
    }
}

// Turns a list of records into work for performBackgroundWrite(). `make` maps a record and the
// save's time to an optional row.
template<typename Table, typename Record, typename Make>
std::function<void(sql::Database &, const QDateTime &)> listWrite(QList<Record> records, CachedEntityType kind,
                                                                  bool replace, Make make)
{
    // The closure owns the records, since it runs on the writer queue after the caller has moved
    // on. Building the rows happens there too, which keeps that cost off the calling thread.
    return [records = std::move(records), kind, replace, make](sql::Database &db, const QDateTime &savedAt) {
        QList<typename Table::Row> rows;
        rows.reserve(records.size());
        for (const Record &record : records) {
            // A record that yields no row is left out. With `replace` its id is then missing from
            // the incoming set, so a row stored for it earlier is deleted as well.
            if (auto row = make(record, savedAt))
                rows.append(std::move(*row));
        }
        storeRows<Table>(db, rows, replace);
        // Marked even when the list is empty: an empty answer is still an answer, and the kind
        // counts as fetched at savedAt.
        markFetched(db, kind, savedAt);
    };
}

// Bytes of memory for the own texts of `count` rows, from a sample of `sampledRows` rows holding
// `sampledCharacters`: UTF-16 units, and per text its header, terminator and the allocator's
// bookkeeping and rounding; an eighth more for rows longer than the sample's.
size_t estimatedTextBytes(qint64 count, qint64 sampledRows, double sampledCharacters, size_t textsPerRow)
{
    // In bytes, added once for each text. With 1000 rows, a sample of 100 rows holding 20000
    // characters and 3 texts per row: 200 characters take 400 bytes, plus 3 * 48 = 144, makes 544
    // per row; times 1000 and 9/8 gives 612000 bytes.
    constexpr double kPerTextOverhead = 48;
    // An empty table gives an empty sample; returning here also avoids dividing by zero below.
    if (count <= 0 || sampledRows <= 0)
        return 0;
    const double perRow = sampledCharacters / double(sampledRows) * double(sizeof(char16_t))
            + double(textsPerRow) * kPerTextOverhead;
    return size_t(double(count) * perRow * 9.0 / 8.0);
}

// Failed and skipped count as settled along with completed. saveRecordingDetail() stores a
// recording only when its three stages all pass this test.
bool isSettled(Authorized::MurvaneRecording::StageStatus status)
{
    using Status = Authorized::MurvaneRecording::StageStatus;
    return status == Status::completed || status == Status::failed || status == Status::skipped;
}

} // namespace

DataStoreServiceImpl::DataStoreServiceImpl(std::shared_ptr<StoreContainer> container)
    : m_container(std::move(container))
{
}

// The one path by which this service writes. The work runs as a single transaction on the
// container's writer queue, in the order the saves were asked for, and the task completes once
// that transaction has ended, whether it succeeded or not.
QCoro::Task<void>
DataStoreServiceImpl::performBackgroundWrite(std::function<void(sql::Database &, const QDateTime &savedAt)> work)
{
    // The save's time is taken here, on the caller's thread, when it is asked for: the rows and the
    // kind's freshness say when the answer came, however long the writer takes to get to it, and
    // the writer reads no clock (the one installed may be gone by the time it runs).
    const QDateTime savedAt = Clock::shared().now();
    // Shared because std::function needs a copyable closure and QPromise can only be moved.
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    // Captures no `this`: a queued write uses the connection it is handed, so it does not depend
    // on the service object still existing when its turn comes.
    m_container->enqueueWrite([promise, savedAt, work = std::move(work)](sql::Database &db) {
        try {
            db.transaction([&] { work(db, savedAt); });
        } catch (const std::exception &) {
            // A failed save leaves the store as it was; the cache never reports it.
        }
        // Reached after success and failure alike, so the awaiting caller resumes either way and
        // cannot tell the two apart.
        promise->finish();
        // Copies what the save left in the write-ahead log into the store, after the caller has
        // its answer: a reader that comes next reads the store's own pages instead of looking each
        // one up among thousands of log frames, which made a load's time depend on when the last
        // automatic checkpoint happened to run.
        try {
            // Must stay outside the transaction above, as SQLite refuses a checkpoint on a
            // connection that is in a write transaction. PASSIVE does not wait for readers; it
            // copies the frames it can and leaves the rest in the log.
            db.exec("PRAGMA wal_checkpoint(PASSIVE)");
        } catch (const std::exception &) {
            // a busy reader: the next write's checkpoint catches up
        }
    });
    co_await future;
}

template<typename Table, typename Result>
QCoro::Task<QList<Result>>
DataStoreServiceImpl::loadAll(std::function<std::optional<Result>(const typename Table::Row &)> rebuild)
{
    // Reads row by row in the order of selectAll(). A row for which `rebuild` returns nothing is
    // skipped, and the load goes on with the next one.
    return loadRows<Table, Result>(Table::selectAll(), [rebuild = std::move(rebuild)](sql::Statement &statement,
                                                                                      QList<Result> &results) {
        while (statement.step()) {
            if (auto result = rebuild(Table::read(statement)))
                results.append(std::move(*result));
        }
    });
}

// Common path of the list loads: opens a connection on a pool thread, counts the rows, prepares
// memory for them, then lets `readRows` step through `select`. `select` is kept as a bare pointer
// until the pool thread runs, so it must outlive this call.
template<typename Table, typename Result>
QCoro::Task<QList<Result>>
DataStoreServiceImpl::loadRows(const char *select, std::function<void(sql::Statement &, QList<Result> &)> readRows)
{
    // The list is handed back through its own box, not as the future's result: a future keeps a
    // copy of its result, which would leave the caller a shared list to copy on its first change.
    auto loaded = std::make_shared<QList<Result>>();
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    // The closure holds the container by shared pointer, which keeps the store open until the load
    // is done even if the service is released meanwhile.
    QThreadPool::globalInstance()->start([container = m_container, promise, loaded, select,
                                          readRows = std::move(readRows)] {
        QList<Result> &results = *loaded;
        try {
            // A connection of its own for this load, used on this thread alone. It is declared
            // before the statements, so they are finalized before it closes.
            const auto db = container->openReader();
            // One read transaction for the count and the rows, so the list is sized once.
            db->exec("BEGIN");
            const QByteArray countRows = QByteArray("SELECT count(*) FROM ") + Table::name();
            // Counts the whole table in the same snapshot the rows are read from, so a save that
            // commits in between cannot make the number wrong. Rows skipped later only make the
            // list shorter than the count.
            const qint64 count = db->scalar(countRows.constData());
            size_t textBytes = 0;
            // Chosen at compile time: a table type without sampleOwnTexts() skips this block and
            // passes 0 text bytes. Among the tables here, PreviewTable has one.
            if constexpr (requires { Table::sampleOwnTexts(); }) {
                sql::Statement sample(db->handle(), Table::sampleOwnTexts());
                if (sample.step())
                    textBytes = estimatedTextBytes(count, sample.integer(0), sample.real(1), Table::ownTextsPerRow);
            }
            // Has to exist before the list and the texts are allocated, as it is given the
            // expected size of both: the list for `count` entries and the estimate for their
            // strings.
            loadmemory::LoadMemory memory(loadmemory::LoadMemory::listBytes<Result>(count), textBytes);
            results = memory.emptyList<Result>(count);
            sql::Statement statement(db->handle(), select);
            readRows(statement, results);
            db->exec("COMMIT");
        } catch (const std::exception &) {
            // Drops rows read before the failure, so the caller gets the complete list or an empty
            // one. An empty result therefore means either nothing cached or a failed read. The
            // connection is closed by now, which ends a transaction left open.
            results.clear();
        }
        // Last use of the shared box on this side: the caller moves the list out as soon as it
        // resumes.
        promise->finish();
    });
    co_await future;
    co_return std::move(*loaded);
}

QCoro::Task<QList<Authorized::RecordingPreview>> DataStoreServiceImpl::loadRecordingPreviews()
{
    // Passes readPreviews() directly instead of going through loadAll(), so list entries are built
    // without a CachedRecordingPreview in between. The rows arrive in the table's order and
    // readPreviews() sorts the entries afterwards.
    return loadRows<PreviewTable, Authorized::RecordingPreview>(PreviewTable::selectInStoredOrder(),
                                                                &PreviewTable::readPreviews);
}

QCoro::Task<QList<Authorized::Folder>> DataStoreServiceImpl::loadFolders()
{
    return loadAll<FolderTable, Authorized::Folder>(
            [](const CachedFolder &row) { return std::optional(row.toFolder()); });
}

QCoro::Task<QList<Authorized::Template>> DataStoreServiceImpl::loadTemplates()
{
    return loadAll<TemplateTable, Authorized::Template>(
            [](const CachedTemplate &row) { return std::optional(row.toTemplate()); });
}

QCoro::Task<QList<Authorized::ChatPreviewResponse>> DataStoreServiceImpl::loadChatPreviews()
{
    return loadAll<ChatPreviewTable, Authorized::ChatPreviewResponse>(
            [](const CachedChatPreview &row) { return std::optional(row.toChatPreview()); });
}

QCoro::Task<QList<Authorized::Recap>> DataStoreServiceImpl::loadRecaps()
{
    return loadAll<RecapTable, Authorized::Recap>([](const CachedRecap &row) { return std::optional(row.toRecap()); });
}

QCoro::Task<QList<CachedCalendarEventResult>> DataStoreServiceImpl::loadCalendarEvents()
{
    return loadAll<CalendarEventTable, CachedCalendarEventResult>(
            [](const CachedCalendarEvent &row) { return row.toEventResult(); });
}

QCoro::Task<void> DataStoreServiceImpl::saveRecordingPreviews(QList<Authorized::RecordingPreview> previews,
                                                              PreviewPage page)
{
    // The first page replaces the cached list, so previews missing from it are deleted, including
    // those of later pages saved before. Other pages only add and update rows; fetching them in
    // order rebuilds the longer list.
    return performBackgroundWrite(
            listWrite<PreviewTable>(std::move(previews), CachedEntityType::recordingPreview, page == PreviewPage::first,
                                    [](const Authorized::RecordingPreview &p, const QDateTime &at) {
                                        return std::optional(CachedRecordingPreview::make(p, at));
                                    }));
}

QCoro::Task<void> DataStoreServiceImpl::saveFolders(QList<Authorized::Folder> folders)
{
    return performBackgroundWrite(listWrite<FolderTable>(
            std::move(folders), CachedEntityType::folder, true,
            [](const Authorized::Folder &f, const QDateTime &at) { return std::optional(CachedFolder::make(f, at)); }));
}

QCoro::Task<void> DataStoreServiceImpl::saveTemplates(QList<Authorized::Template> templates)
{
    // `make` passes on the result of CachedTemplate::make() as it is, without wrapping it, so a
    // template that gives no row is left out of the save.
    return performBackgroundWrite(listWrite<TemplateTable>(
            std::move(templates), CachedEntityType::template_, true,
            [](const Authorized::Template &t, const QDateTime &at) { return CachedTemplate::make(t, at); }));
}

QCoro::Task<void> DataStoreServiceImpl::saveChatPreviews(QList<Authorized::ChatPreviewResponse> chats)
{
    return performBackgroundWrite(
            listWrite<ChatPreviewTable>(std::move(chats), CachedEntityType::chatPreview, true,
                                        [](const Authorized::ChatPreviewResponse &c, const QDateTime &at) {
                                            return std::optional(CachedChatPreview::make(c, at));
                                        }));
}

QCoro::Task<void> DataStoreServiceImpl::saveRecaps(QList<Authorized::Recap> recaps)
{
    return performBackgroundWrite(listWrite<RecapTable>(
            std::move(recaps), CachedEntityType::recap, true,
            [](const Authorized::Recap &r, const QDateTime &at) { return std::optional(CachedRecap::make(r, at)); }));
}

QCoro::Task<void> DataStoreServiceImpl::saveCalendarEvents(QList<Authorized::CalendarRes::EventRes> events,
                                                           QString calendarId, QString calendarName,
                                                           QString calendarPlatform,
                                                           std::optional<QString> calendarColor)
{
    // Does not use listWrite(), whose replace would delete the rows of every other calendar. Here
    // the replaced set is the rows of one calendarId.
    return performBackgroundWrite([events = std::move(events), calendarId, calendarName, calendarPlatform,
                                   calendarColor](sql::Database &db, const QDateTime &savedAt) {
        // Deletion and inserts share one transaction, so readers see the calendar's old events or
        // its new ones, not a gap. An empty event list leaves the calendar without rows.
        sql::Statement remove(db.handle(), "DELETE FROM CachedCalendarEvent WHERE calendarId = ?1");
        remove.bind(1, calendarId);
        remove.run();
        QList<CachedCalendarEvent> rows;
        rows.reserve(events.size());
        for (const auto &event : events)
            rows.append(CachedCalendarEvent::make(event, calendarId, calendarName, calendarPlatform, calendarColor,
                                                  savedAt));
        sql::Statement upsert(db.handle(), CalendarEventTable::upsert());
        for (const auto &row : rows) {
            CalendarEventTable::bind(upsert, row);
            upsert.run();
        }
        // The time belongs to the kind, not to one calendar: a save for any calendar renews it for
        // all of them.
        markFetched(db, CachedEntityType::calendarEvent, savedAt);
    });
}

QCoro::Task<std::optional<Authorized::MurvaneRecording>> DataStoreServiceImpl::loadRecordingDetail(QString id)
{
    // A single recording travels as the future's own result, unlike the lists in loadRows().
    // Nothing is returned both for an id that is not stored and for a read that fails.
    auto promise = std::make_shared<QPromise<std::optional<Authorized::MurvaneRecording>>>();
    QFuture<std::optional<Authorized::MurvaneRecording>> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([container = m_container, promise, id] {
        std::optional<Authorized::MurvaneRecording> recording;
        try {
            const auto db = container->openReader();
            sql::Statement statement(db->handle(), RecordingDetailTable::selectOne());
            statement.bind(1, id);
            if (statement.step())
                recording = RecordingDetailTable::read(statement).toRecording();
        } catch (const std::exception &) {
            recording.reset();
        }
        promise->addResult(std::move(recording));
        promise->finish();
    });
    co_return co_await future;
}

QCoro::Task<void> DataStoreServiceImpl::saveRecordingDetail(Authorized::MurvaneRecording recording)
{
    const auto &progress = recording.progress;
    // One stage still running is enough to skip the save, and the task returned is already
    // complete. A detail stored earlier stays as it is, and the kind's time does not move.
    if (!isSettled(progress.recording.status) || !isSettled(progress.transcript.status)
        || !isSettled(progress.summary.status))
        return []() -> QCoro::Task<void> { co_return; }();
    // Dropped before the recording is moved into the write, so these values do not reach the
    // store.
    recording.debugValues.reset();
    return performBackgroundWrite([recording = std::move(recording)](sql::Database &db, const QDateTime &savedAt) {
        // An existing row keeps its content when the recording cannot be encoded.
        if (const auto row = CachedRecordingDetail::make(recording, savedAt)) {
            sql::Statement upsert(db.handle(), RecordingDetailTable::upsert());
            RecordingDetailTable::bind(upsert, *row);
            upsert.run();
        }
        // Details are not replaced by list saves, so they are bounded here: the oldest go first.
        sql::Statement evict(db.handle(),
                             "DELETE FROM CachedRecordingDetail WHERE id NOT IN (SELECT id FROM "
                             "CachedRecordingDetail ORDER BY cachedAt DESC, id DESC LIMIT ?1)");
        // Keeps the newest rows up to this limit. With a limit of 3 and rows saved at times 10,
        // 20, 30 and 40, the row of time 10 goes; equal times are decided by id, the larger one
        // staying.
        evict.bind(1, qint64(DataStoreServiceImpl::maxCachedRecordingDetails));
        evict.run();
        markFetched(db, CachedEntityType::recordingDetail, savedAt);
    });
}

QCoro::Task<void> DataStoreServiceImpl::deleteRecording(QString id)
{
    // Removes detail and preview in one transaction. CacheMeta is untouched, so the list keeps its
    // freshness after a single recording is deleted.
    return performBackgroundWrite([id](sql::Database &db, const QDateTime &) {
        for (const char *sqlText :
             {"DELETE FROM CachedRecordingDetail WHERE id = ?1", "DELETE FROM CachedRecordingPreview WHERE id = ?1"}) {
            sql::Statement remove(db.handle(), sqlText);
            remove.bind(1, id);
            remove.run();
        }
    });
}

QCoro::Task<void> DataStoreServiceImpl::clear(CachedEntityType kind)
{
    return performBackgroundWrite([kind](sql::Database &db, const QDateTime &) {
        // The time goes together with the rows; otherwise isFresh() could report an emptied table
        // as recently fetched.
        sql::Statement meta(db.handle(), "DELETE FROM CacheMeta WHERE entityType = ?1");
        meta.bind(1, rawValue(kind));
        meta.run();
        const QByteArray removeAll = QByteArray("DELETE FROM ") + tableOf(kind);
        db.exec(removeAll.constData());
    });
}

QCoro::Task<void> DataStoreServiceImpl::clearAll()
{
    return performBackgroundWrite([](sql::Database &db, const QDateTime &) {
        db.exec("DELETE FROM CacheMeta");
        // Walks the kinds themselves, so a new kind is covered here once tableOf() knows its
        // table. One transaction spans the loop: a failure part way leaves everything in place.
        for (CachedEntityType kind : allCases<CachedEntityType>()) {
            const QByteArray removeAll = QByteArray("DELETE FROM ") + tableOf(kind);
            db.exec(removeAll.constData());
        }
    });
}

// `maxAge` is in seconds. The query runs at once on the GUI thread's connection, so call it from
// that thread. A save still waiting in the writer queue does not count yet.
bool DataStoreServiceImpl::isFresh(CachedEntityType kind, double maxAge)
{
    try {
        sql::Statement statement(m_container->mainConnection().handle(),
                                 "SELECT lastFetchedAt FROM CacheMeta WHERE entityType = ?1 LIMIT 1");
        statement.bind(1, rawValue(kind));
        // No row means the kind was not saved yet or has been cleared, and both count as stale.
        if (!statement.step())
            return false;
        // Both sides are milliseconds. For a maxAge of 300, an age of 299999 ms gives 299.999 and
        // is fresh, while 300000 ms gives 300 and is not.
        const qint64 ageMs = toMillis(Clock::shared().now()) - statement.integer(0);
        // A clock that went back gives a negative age: that tells nothing about freshness.
        return ageMs >= 0 && double(ageMs) / 1000.0 < maxAge;
    } catch (const std::exception &) {
        // A failed read counts as stale, so the caller is led to fetch again rather than rely on
        // the cache.
        return false;
    }
}

// Falls back to the service that keeps nothing when the store cannot be opened, so callers get a
// working object either way and need no error path of their own.
std::shared_ptr<DataStoreService> makeDataStoreService(const QString &userId)
{
    try {
        return std::make_shared<DataStoreServiceImpl>(DataStoreContainer::makeContainer(userId));
    } catch (const std::exception &) {
        Log::warning("Failed to create DataStore container — using NoOp fallback", {.domain = Log::Domain::app});
        return std::make_shared<NoOpDataStoreService>();
    }
}

} // namespace murvane
