// The SQLite connection and statement owners.
#include "MurvaneDataStore/SqliteDatabase.h"

#include "MurvaneLibraries/Libraries.h"

#include <sqlite3.h>

namespace murvane::sql {

namespace {

[[noreturn]] void throwSqlError(sqlite3 *db, int code)
{
    const char *message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    // Masking to the low byte turns an extended code into its primary one: 267, a corrupt virtual
    // table, becomes 11, SQLITE_CORRUPT, which isDamagedFile() compares with.
    throw SqlError(code & 0xff, QString::fromUtf8(message));
}

// Milliseconds a connection waits for a lock another connection (or process) holds.
constexpr int kBusyTimeoutMs = 5000;

} // namespace

SqlError::SqlError(int code, const QString &message)
    : std::runtime_error(message.toStdString())
    , m_code(code)
{
}

bool SqlError::isDamagedFile() const
{
    return m_code == SQLITE_NOTADB || m_code == SQLITE_CORRUPT;
}

Statement::Statement(sqlite3 *db, const char *sql)
    : m_db(db)
{
    // A failed prepare leaves m_statement null, so the throw below leaks nothing although the
    // destructor won't run.
    const int code = sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr);
    if (code != SQLITE_OK)
        throwSqlError(db, code);
}

Statement::~Statement()
{
    sqlite3_finalize(m_statement);
}

// Bind before the first step or after reset(): SQLite refuses new values while a statement is in
// mid-run.
Statement &Statement::bind(int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, needed because utf8 is gone once this
    // returns.
    sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement &Statement::bind(int index, const std::optional<QString> &text)
{
    return text ? bind(index, *text) : bindNull(index);
}

Statement &Statement::bind(int index, const QByteArray &bytes)
{
    // A zero-length blob, never NULL: empty bytes are a value of their own.
    sqlite3_bind_blob(m_statement, index, bytes.isEmpty() ? "" : bytes.constData(), int(bytes.size()),
                      SQLITE_TRANSIENT);
    return *this;
}

Statement &Statement::bind(int index, const std::optional<QByteArray> &bytes)
{
    return bytes ? bind(index, *bytes) : bindNull(index);
}

Statement &Statement::bind(int index, qint64 value)
{
    sqlite3_bind_int64(m_statement, index, value);
    return *this;
}

Statement &Statement::bind(int index, const std::optional<qint64> &value)
{
    return value ? bind(index, *value) : bindNull(index);
}

Statement &Statement::bind(int index, double value)
{
    sqlite3_bind_double(m_statement, index, value);
    return *this;
}

// A string literal prefers this overload to the QString one, as pointer to bool is a built-in
// conversion; pass text as a QString.
Statement &Statement::bind(int index, bool value)
{
    sqlite3_bind_int(m_statement, index, value ? 1 : 0);
    return *this;
}

Statement &Statement::bindNull(int index)
{
    sqlite3_bind_null(m_statement, index);
    return *this;
}

bool Statement::step()
{
    const int code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    // Ends the failed run so the statement can be stepped again; the connection still has the
    // step's error message for the throw.
    sqlite3_reset(m_statement);
    throwSqlError(m_db, code);
}

void Statement::run()
{
    // When a step throws, the reset below is skipped: step() has rewound the statement, but its
    // bindings stay.
    while (step()) {}
    reset();
}

void Statement::reset()
{
    sqlite3_reset(m_statement);
    // sqlite3_reset keeps bound values; clearing them makes a parameter that the next use leaves
    // out NULL instead of the previous value.
    sqlite3_clear_bindings(m_statement);
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

QString Statement::text(int column) const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    // The size is asked for after the text, since fetching the text may convert the value and
    // change its length.
    return QString::fromUtf8(data, sqlite3_column_bytes(m_statement, column));
}

QByteArrayView Statement::textView(int column) const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return QByteArrayView(data, data ? sqlite3_column_bytes(m_statement, column) : 0);
}

std::optional<QString> Statement::optionalText(int column) const
{
    // The type is checked before the read, because SQLite leaves it undefined once a value has
    // been converted.
    if (isNull(column))
        return std::nullopt;
    return text(column);
}

QByteArray Statement::bytes(int column) const
{
    const auto *data = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
    // A zero-length blob gives a null pointer and size 0, just as NULL does, so optionalBytes()
    // goes by the column type.
    return QByteArray(data, sqlite3_column_bytes(m_statement, column));
}

std::optional<QByteArray> Statement::optionalBytes(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return bytes(column);
}

qint64 Statement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

std::optional<qint64> Statement::optionalInteger(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return integer(column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

Database::Database(const QString &path, Mode mode)
{
    // SQLite is opened with the first database: without it the file cannot be opened (and is kept).
    if (const std::string &missing = libraries::sqlite().open(); !missing.empty())
        throw SqlError(SQLITE_CANTOPEN, QString::fromStdString(missing));
    // SQLITE_OPEN_NOMUTEX drops the connection's own lock, so two threads must not use one
    // Database at the same time.
    const int flags = (mode == Mode::readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
            | SQLITE_OPEN_NOMUTEX;
    const int code = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
    if (code != SQLITE_OK) {
        // A failed open usually still yields a handle, which owns the message: copy the text
        // first, then close, as the destructor won't run.
        const SqlError error(code & 0xff, QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code)));
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw error;
    }
    sqlite3_extended_result_codes(m_db, 0);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
}

Database::~Database()
{
    // With a Statement still alive, close_v2 puts off the real close until that one is finalized.
    sqlite3_close_v2(m_db);
}

void Database::exec(const char *sql)
{
    char *message = nullptr;
    const int code = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
    if (code != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : sqlite3_errstr(code));
        sqlite3_free(message);
        throw SqlError(code & 0xff, text);
    }
}

qint64 Database::scalar(const char *sql)
{
    Statement statement(m_db, sql);
    // No row and a NULL value both give 0.
    return statement.step() ? statement.integer(0) : 0;
}

void Database::rollback() noexcept
{
    // The result is ignored because SQLite may have rolled back by itself after the error, and
    // transaction() must rethrow the first failure.
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

} // namespace murvane::sql
