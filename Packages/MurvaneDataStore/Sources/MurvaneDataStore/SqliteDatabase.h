// A thin owner of one SQLite connection and its prepared statements; every value goes in through
// a bound parameter, never through the text of a statement.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace murvane::sql {

// A failure of the database, with SQLite's primary result code and its message.
class SqlError : public std::runtime_error
{
public:
    SqlError(int code, const QString &message);
    int code() const { return m_code; }
    // The file is not a database, or its content is damaged.
    bool isDamagedFile() const;

private:
    int m_code;
};

class Statement
{
public:
    Statement(sqlite3 *db, const char *sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Bind parameters by their 1-based position; absent values bind NULL.
    Statement &bind(int index, const QString &text);
    Statement &bind(int index, const std::optional<QString> &text);
    Statement &bind(int index, const QByteArray &bytes);
    Statement &bind(int index, const std::optional<QByteArray> &bytes);
    Statement &bind(int index, qint64 value);
    Statement &bind(int index, const std::optional<qint64> &value);
    Statement &bind(int index, double value);
    Statement &bind(int index, bool value);
    Statement &bindNull(int index);

    // One step: true while a row is there to read.
    bool step();
    // Runs to the end, then resets the statement and clears its bindings for the next use.
    void run();
    void reset();

    bool isNull(int column) const;
    QString text(int column) const;
    std::optional<QString> optionalText(int column) const;
    // The column's UTF-8 text in place (empty for NULL); valid until the next step or reset.
    QByteArrayView textView(int column) const;
    QByteArray bytes(int column) const;
    std::optional<QByteArray> optionalBytes(int column) const;
    qint64 integer(int column) const;
    std::optional<qint64> optionalInteger(int column) const;
    double real(int column) const;

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
};

class Database
{
public:
    enum class Mode { readWrite, readOnly };

    // Opens (and for readWrite creates) the file. Throws SqlError.
    Database(const QString &path, Mode mode);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    sqlite3 *handle() const { return m_db; }
    void exec(const char *sql);
    qint64 scalar(const char *sql);

    // BEGIN IMMEDIATE ... COMMIT around the work; a throw rolls everything back.
    template<typename F>
    void transaction(F &&work)
    {
        exec("BEGIN IMMEDIATE");
        try {
            work();
            exec("COMMIT");
        } catch (...) {
            rollback();
            throw;
        }
    }

private:
    void rollback() noexcept;
    sqlite3 *m_db = nullptr;
};

} // namespace murvane::sql
