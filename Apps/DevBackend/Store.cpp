// The development backend's SQLite file.
#include "Store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <utility>

namespace murvane::dev {

namespace store {

// Keeps the backend's state in one SQLite file: JSON bodies as compact text, beside the few
// columns that queries filter and sort on. open has to succeed before the other calls, since it
// makes the connection and the tables they use. Changes to rows go through write, which remembers
// the first error until takeWriteFailure collects it, because many of the setters return nothing.
// Reads report no error: a failed query gives the same empty result as a missing row. A caller
// groups several writes with transaction, then commit or rollback.
QByteArray compactObject(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Text that does not parse, or whose top level is not an object, gives an empty object, so a
// caller cannot tell a damaged body from a stored "{}".
QJsonObject parseObject(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// The text the content search looks in: title, preview and tags, then what the recording holds
// (its transcript and notes), lower-cased.
QString searchText(const QJsonObject &preview, const QString &contents)
{
    QStringList parts{preview.value(QStringLiteral("title")).toString(),
                      preview.value(QStringLiteral("preview")).toString()};
    for (const QJsonValue &tag : preview.value(QStringLiteral("tags")).toArray())
        parts.append(tag.toString());
    if (!contents.isEmpty())
        parts.append(contents);
    // Lower-casing here pairs with containsPattern, which lower-cases the searched word: SQLite's
    // LIKE ignores case for ASCII letters only, so "É" would otherwise not match "é".
    return parts.join(u' ').toLower();
}

// Every "text" of a document part, in order: the words of transcript blocks and the runs of notes.
void appendTexts(const QJsonValue &value, QStringList &texts)
{
    // Walks arrays and objects to any depth; a bare string, number or null reached by itself adds
    // nothing. For example {"blocks":[{"text":"Hi"},{"id":"b2","text":"there"}]} adds "Hi" and
    // "there" but not "b2". Array order is kept, while the keys of one object come in
    // QJsonObject's sorted order.
    if (value.isArray()) {
        for (const QJsonValue &item : value.toArray())
            appendTexts(item, texts);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.key() == u"text" && it.value().isString())
                texts.append(it.value().toString());
            else
                appendTexts(it.value(), texts);
        }
    }
}

} // namespace store

QString Store::recordingContents(const QJsonObject &recording)
{
    QStringList texts;
    // A part the recording lacks reads as an undefined value, which appendTexts passes over, so a
    // recording without a transcript still gives its notes and summary.
    for (const QString &part : {QStringLiteral("transcript"), QStringLiteral("notes"), QStringLiteral("summary")})
        store::appendTexts(recording.value(part), texts);
    return texts.join(u' ');
}

namespace store {

// A LIKE pattern that matches the text literally somewhere (with ESCAPE '\').
QString containsPattern(const QString &text)
{
    QString escaped = text.toLower();
    // The backslash has to be doubled first: done last, it would also double the ones put in front
    // of % and _. Thus "50%_a" becomes "50\%\_a", and the return wraps it as "%50\%\_a%".
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'%', QStringLiteral("\\%"));
    escaped.replace(u'_', QStringLiteral("\\_"));
    return u'%' + escaped + u'%';
}

} // namespace store

Store::~Store()
{
    if (m_database.isValid())
        m_database.close();
    // Qt wants no QSqlDatabase object to refer to a connection when it is removed, so the member
    // is replaced by an empty one first. The name is empty when open was never called, and then
    // there is nothing to remove.
    m_database = QSqlDatabase();
    if (!m_connection.isEmpty())
        QSqlDatabase::removeDatabase(m_connection);
}

// error is written without a check on both failure paths, so it must point to a string. After a
// failed open the connection stays registered under m_connection until the destructor removes it.
bool Store::open(const QString &path, QString *error)
{
    m_path = path;
    // Qt keeps connections in one list by name, and adding a name again replaces the earlier
    // connection. The random part lets several stores live in one process.
    m_connection = QStringLiteral("dev-backend-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    m_database.setDatabaseName(path);
    if (!m_database.open()) {
        *error = QStringLiteral("cannot open the database: ") + m_database.lastError().text();
        return false;
    }
    QSqlQuery query(m_database);
    const QStringList statements{
            QStringLiteral("PRAGMA journal_mode=WAL"),
            QStringLiteral("PRAGMA synchronous=NORMAL"),
            QStringLiteral("CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)"),
            QStringLiteral("CREATE TABLE IF NOT EXISTS documents (kind TEXT NOT NULL, id TEXT NOT NULL, "
                           "position INTEGER NOT NULL, body BLOB NOT NULL, PRIMARY KEY (kind, id))"),
            QStringLiteral("CREATE TABLE IF NOT EXISTS previews (id TEXT PRIMARY KEY, time TEXT NOT NULL, "
                           "folder_id TEXT, team_id TEXT, event_id TEXT, recurring_event_id TEXT, "
                           "search TEXT NOT NULL, body BLOB NOT NULL)"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS previews_time ON previews (time DESC, id DESC)"),
            QStringLiteral("CREATE TABLE IF NOT EXISTS chunks (recording_id TEXT NOT NULL, idx INTEGER NOT NULL, "
                           "body BLOB NOT NULL, PRIMARY KEY (recording_id, idx))"),
            // What recordings sent, as received (the recording tests read it with the sqlite3 tool).
            QStringLiteral("CREATE TABLE IF NOT EXISTS uploads (id INTEGER PRIMARY KEY, method TEXT, path TEXT, "
                           "received TEXT, body BLOB)"),
            QStringLiteral("CREATE TABLE IF NOT EXISTS settling (id TEXT PRIMARY KEY, reads INTEGER NOT NULL, "
                           "not_before INTEGER NOT NULL, outcome TEXT NOT NULL)"),
    };
    // Runs in list order, as the index needs its table first. IF NOT EXISTS keeps the data of a
    // file opened before, but also leaves the columns of an existing table as they are.
    for (const QString &statement : statements) {
        if (!query.exec(statement)) {
            *error = QStringLiteral("cannot create the tables: ") + query.lastError().text();
            return false;
        }
    }
    return true;
}

// The query must be prepared and bound already. A false result is the caller's to use at once; the
// text stays in m_writeFailure, and later failures do not overwrite it until it is taken.
bool Store::write(QSqlQuery &query)
{
    if (query.exec())
        return true;
    // The first failure of a request is the one worth telling (a full disk, a read-only file).
    if (!m_writeFailure)
        m_writeFailure = query.lastError().text();
    return false;
}

std::optional<QString> Store::takeWriteFailure()
{
    // Reading also clears it, so an error is told once and the next request starts with none.
    return std::exchange(m_writeFailure, std::nullopt);
}

bool Store::transaction()
{
    return m_database.transaction();
}

bool Store::commit()
{
    // A failed commit shows only in this result: it does not pass through write, so
    // takeWriteFailure does not learn of it.
    return m_database.commit();
}

void Store::rollback()
{
    m_database.rollback();
}

// A missing key, a failed query and a setting emptied on purpose all give empty text.
QString Store::setting(const QString &key) const
{
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("SELECT value FROM settings WHERE key = ?"));
    query.addBindValue(key);
    if (query.exec() && query.next())
        return query.value(0).toString();
    return {};
}

void Store::setSetting(const QString &key, const QString &value)
{
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)"));
    query.addBindValue(key);
    // A null text would bind as NULL, which the column refuses: an emptied setting is "".
    query.addBindValue(value.isNull() ? QStringLiteral("") : value);
    write(query);
}

std::optional<QJsonObject> Store::document(const QString &kind, const QString &id) const
{
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("SELECT body FROM documents WHERE kind = ? AND id = ?"));
    query.addBindValue(kind);
    query.addBindValue(id);
    if (query.exec() && query.next())
        return store::parseObject(query.value(0).toByteArray());
    return std::nullopt;
}

QList<QJsonObject> Store::documents(const QString &kind) const
{
    QList<QJsonObject> result;
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("SELECT body FROM documents WHERE kind = ? ORDER BY position"));
    query.addBindValue(kind);
    if (query.exec()) {
        while (query.next())
            result.append(store::parseObject(query.value(0).toByteArray()));
    }
    return result;
}

void Store::putDocument(const QString &kind, const QString &id, const QJsonObject &body)
{
    QSqlQuery query(m_database);
    // A new document gets the highest position of its kind plus one, so the first gets 1 and,
    // after 1, 2 and 5, the next gets 6. On a conflict only the body is set, which is what keeps
    // the old position.
    query.prepare(QStringLiteral(
            "INSERT INTO documents (kind, id, position, body) VALUES (?, ?, "
            "(SELECT COALESCE(MAX(position), 0) + 1 FROM documents WHERE kind = ?), ?) "
            "ON CONFLICT (kind, id) DO UPDATE SET body = excluded.body"));
    query.addBindValue(kind);
    query.addBindValue(id);
    // The kind is bound a second time for the subquery's placeholder; positional values must
    // follow the order of the question marks.
    query.addBindValue(kind);
    query.addBindValue(store::compactObject(body));
    write(query);
}

bool Store::removeDocument(const QString &kind, const QString &id)
{
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("DELETE FROM documents WHERE kind = ? AND id = ?"));
    query.addBindValue(kind);
    query.addBindValue(id);
    // False means either that there was no such document or that the delete failed; only the
    // second leaves an error for takeWriteFailure.
    return write(query) && query.numRowsAffected() > 0;
}

std::optional<QJsonObject> Store::preview(const QString &id) const
{
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("SELECT body FROM previews WHERE id = ?"));
    query.addBindValue(id);
    if (query.exec() && query.next())
        return store::parseObject(query.value(0).toByteArray());
    return std::nullopt;
}

// The search column is rebuilt from this call's arguments alone. An update that leaves contents
// out therefore drops the transcript and notes from the content search, so pass them again
// whenever they should stay findable.
void Store::putPreview(const QJsonObject &preview, const QString &eventId, const QString &recurringEventId,
                       const QString &contents)
{
    const QString id = preview.value(QStringLiteral("id")).toString();
    QSqlQuery query(m_database);
    // The event ids stay when an update does not name them (they come from the full recording).
    query.prepare(QStringLiteral(
            "INSERT INTO previews (id, time, folder_id, team_id, event_id, recurring_event_id, search, body) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET time = excluded.time, "
            "folder_id = excluded.folder_id, team_id = excluded.team_id, "
            "event_id = COALESCE(excluded.event_id, event_id), "
            "recurring_event_id = COALESCE(excluded.recurring_event_id, recurring_event_id), "
            "search = excluded.search, body = excluded.body"));
    // Empty text is stored as NULL for two reasons: previewList finds recordings of no team with
    // IS NULL, and the COALESCE above keeps an old event id only when the new one is NULL. The
    // folder and team have no COALESCE, so a preview without them clears them.
    auto orNull = [](const QString &text) { return text.isEmpty() ? QVariant() : QVariant(text); };
    query.addBindValue(id);
    query.addBindValue(preview.value(QStringLiteral("time")).toString());
    query.addBindValue(orNull(preview.value(QStringLiteral("folderId")).toString()));
    query.addBindValue(orNull(preview.value(QStringLiteral("teamId")).toString()));
    query.addBindValue(orNull(eventId));
    query.addBindValue(orNull(recurringEventId));
    query.addBindValue(store::searchText(preview, contents));
    query.addBindValue(store::compactObject(preview));
    write(query);
}

bool Store::removePreview(const QString &id)
{
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("DELETE FROM previews WHERE id = ?"));
    query.addBindValue(id);
    return write(query) && query.numRowsAffected() > 0;
}

// Each condition with a question mark adds its value in the same step, because the values are
// bound by position. All conditions must hold together. A query that fails gives "[]", like one
// that matches nothing.
QByteArray Store::previewList(const PreviewQuery &request) const
{
    QStringList conditions;
    QVariantList values;
    // A page before (older than) or after (newer than) a recording; an unknown one gives nothing.
    if (request.beforeRID) {
        // Comparing the pair (time, id) gives recordings of the same time a fixed order by id, so
        // paging neither repeats nor skips one of them. It is the same pair the sorting uses.
        conditions.append(QStringLiteral("(time, id) < (SELECT time, id FROM previews WHERE id = ?)"));
        values.append(*request.beforeRID);
    }
    if (request.afterRID) {
        conditions.append(QStringLiteral("(time, id) > (SELECT time, id FROM previews WHERE id = ?)"));
        values.append(*request.afterRID);
    }
    if (request.folderId) {
        conditions.append(QStringLiteral("folder_id = ?"));
        values.append(*request.folderId);
    }
    if (request.teamId) {
        conditions.append(QStringLiteral("team_id = ?"));
        values.append(*request.teamId);
    } else {
        // Without a team the list leaves out the recordings that carry a team id, even when they
        // are named in ids.
        conditions.append(QStringLiteral("team_id IS NULL"));
    }
    if (request.eventId || request.recurringEventId) {
        QStringList either;
        if (request.eventId) {
            either.append(QStringLiteral("event_id = ?"));
            values.append(*request.eventId);
        }
        if (request.recurringEventId) {
            either.append(QStringLiteral("recurring_event_id = ?"));
            values.append(*request.recurringEventId);
        }
        // The brackets are needed because AND binds tighter than OR in SQL; without them the
        // second event test would escape the other conditions.
        conditions.append(u'(' + either.join(QStringLiteral(" OR ")) + u')');
    }
    if (request.content) {
        // Words may stand anywhere and in any order, but each must be found: "alpha beta" gives
        // two LIKE conditions.
        for (const QString &word : request.content->split(u' ', Qt::SkipEmptyParts)) {
            conditions.append(QStringLiteral("search LIKE ? ESCAPE '\\'"));
            values.append(store::containsPattern(word));
        }
    }
    if (request.ids) {
        // One placeholder per id: only the count of question marks depends on the request.
        QStringList marks;
        for (const QString &id : *request.ids) {
            marks.append(QStringLiteral("?"));
            values.append(id);
        }
        // An empty id list asks for nothing, and the condition "0" is false for each row. No list
        // at all adds no condition.
        conditions.append(marks.isEmpty() ? QStringLiteral("0") : QStringLiteral("id IN (") + marks.join(u',') + u')');
    }
    // Newest first, except that a page after a recording is the one just newer than it.
    const bool after = request.afterRID && !request.beforeRID;
    QString sql = QStringLiteral("SELECT body FROM previews");
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    // For a page after a recording, ascending order makes LIMIT keep the nearest newer ones. With
    // recordings 1 to 10, after 3 and limit 2, it picks 4 and 5, where descending order would pick
    // 10 and 9.
    sql += after ? QStringLiteral(" ORDER BY time ASC, id ASC LIMIT ?") : QStringLiteral(" ORDER BY time DESC, id DESC LIMIT ?");
    values.append(request.limit);
    QSqlQuery query(m_database);
    query.setForwardOnly(true);
    query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    QList<QByteArray> bodies;
    if (query.exec()) {
        while (query.next())
            bodies.append(query.value(0).toByteArray());
    }
    // The page was read oldest first; turning it round gives 5, 4, newest first like the other
    // pages.
    if (after)
        std::reverse(bodies.begin(), bodies.end());
    QByteArray text = "[";
    for (qsizetype i = 0; i < bodies.size(); ++i) {
        if (i > 0)
            text += ',';
        // The bodies are JSON text already, so they are joined as they stand, without parsing and
        // writing them again.
        text += bodies.at(i);
    }
    text += ']';
    return text;
}

// Counts team recordings too, unlike previewList, which keeps them apart.
int Store::previewsInFolder(const QString &folderId) const
{
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM previews WHERE folder_id = ?"));
    query.addBindValue(folderId);
    if (query.exec() && query.next())
        return query.value(0).toInt();
    return 0;
}

// The ids come in no promised order. They are copied out before returning, so the caller can
// change those previews while going through the list.
QStringList Store::previewIdsInFolder(const QString &folderId) const
{
    QStringList ids;
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("SELECT id FROM previews WHERE folder_id = ?"));
    query.addBindValue(folderId);
    if (query.exec()) {
        while (query.next())
            ids.append(query.value(0).toString());
    }
    return ids;
}

void Store::putChunk(const QString &recordingId, int index, const QByteArray &json)
{
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO chunks (recording_id, idx, body) VALUES (?, ?, ?)"));
    query.addBindValue(recordingId);
    query.addBindValue(index);
    query.addBindValue(json);
    write(query);
}

void Store::logUpload(const QString &method, const QString &path, const QByteArray &body)
{
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("INSERT INTO uploads (method, path, received, body) VALUES (?, ?, ?, ?)"));
    query.addBindValue(method);
    query.addBindValue(path);
    // UTC to the second, so uploads within one second share a time; the row id still tells them
    // apart.
    query.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    query.addBindValue(body);
    write(query);
}

// Sorted by index, not by arrival. A gap does not show: chunks 0 and 2 give a list of two.
QList<QByteArray> Store::chunks(const QString &recordingId) const
{
    QList<QByteArray> result;
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("SELECT body FROM chunks WHERE recording_id = ? ORDER BY idx"));
    query.addBindValue(recordingId);
    if (query.exec()) {
        while (query.next())
            result.append(query.value(0).toByteArray());
    }
    return result;
}

// Adding an id that is already settling replaces its row, so its reads, time and outcome start
// afresh.
void Store::addSettling(const QString &id, int reads, qint64 notBeforeMs, const QString &outcome)
{
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO settling (id, reads, not_before, outcome) VALUES (?, ?, ?, ?)"));
    query.addBindValue(id);
    query.addBindValue(reads);
    query.addBindValue(notBeforeMs);
    query.addBindValue(outcome);
    write(query);
}

// Reading changes the table: a due recording's row is deleted as it is handed back, and the others
// have their count lowered.
QList<Store::Settling> Store::readSettling(const QStringList &ids, qint64 nowMs)
{
    QList<Settling> due;
    QSqlQuery query(m_database);
    if (!query.exec(QStringLiteral("SELECT id, reads, not_before, outcome FROM settling")))
        return due;
    struct Row
    {
        QString id;
        int reads;
        qint64 notBefore;
        QString outcome;
    };
    // The rows are collected first so that the updates and deletes below do not change the table
    // while the SELECT is still going through it.
    QList<Row> rows;
    while (query.next())
        rows.append({query.value(0).toString(), query.value(1).toInt(), query.value(2).toLongLong(),
                     query.value(3).toString()});
    for (const Row &row : rows) {
        if (!ids.isEmpty() && !ids.contains(row.id))
            continue;
        // Kept at 0 once the reads are used up but the time has not come. With 2 reads and a time
        // of 5000, a read at 1000 stores 1, one at 2000 stores 0, and one at 6000 finds it due.
        const int reads = std::max(0, row.reads - 1);
        QSqlQuery update(m_database);
        if (reads == 0 && nowMs >= row.notBefore) {
            update.prepare(QStringLiteral("DELETE FROM settling WHERE id = ?"));
            update.addBindValue(row.id);
            due.append({row.id, row.outcome});
        } else {
            update.prepare(QStringLiteral("UPDATE settling SET reads = ? WHERE id = ?"));
            update.addBindValue(reads);
            update.addBindValue(row.id);
        }
        write(update);
    }
    return due;
}

} // namespace murvane::dev
