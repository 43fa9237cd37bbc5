// SQLite's functions the data store calls, over the library opened on the first database.
#include "MurvaneLibraries/Libraries.h"

#include <sqlite3.h>

// Stands in for a linked SQLite: the functions below carry the header's own names and pass their
// arguments on to the shared library. Their names are declared before main and checked together by
// open(), so a library lacking one of them is refused as a whole, before a database is touched.
// Code that uses a database asks sqlite().open() first, since a forwarder that cannot reach the
// library aborts instead of returning an SQLite error code.
MURVANE_LAZY_LIBRARY(sqlite, "SQLite", "libsqlite3.so.0")

#define MURVANE_SQLITE(result, name, parameters, arguments)                                                    \
    MURVANE_LAZY_FUNCTION(murvane::libraries::sqlite, result, name, parameters, arguments)

extern "C" {
// The parameters and the arguments each stand in their own parentheses, which keeps their commas
// inside one macro argument. The second list must repeat the names of the first in the same order:
// index and bytes are both int, so swapping them would still compile. Values pass through
// unchanged, and SQLite's own rules hold: bound parameters count from 1 while result columns count
// from 0, and the destructor argument decides whether SQLite copies the value or relies on the
// caller's memory.
MURVANE_SQLITE(int, sqlite3_bind_blob, (sqlite3_stmt * statement, int index, const void *value, int bytes,
                                         void (*destructor)(void *)),
               (statement, index, value, bytes, destructor))
MURVANE_SQLITE(int, sqlite3_bind_double, (sqlite3_stmt * statement, int index, double value), (statement, index, value))
MURVANE_SQLITE(int, sqlite3_bind_int, (sqlite3_stmt * statement, int index, int value), (statement, index, value))
MURVANE_SQLITE(int, sqlite3_bind_int64, (sqlite3_stmt * statement, int index, sqlite3_int64 value),
               (statement, index, value))
MURVANE_SQLITE(int, sqlite3_bind_null, (sqlite3_stmt * statement, int index), (statement, index))
MURVANE_SQLITE(int, sqlite3_bind_text, (sqlite3_stmt * statement, int index, const char *value, int bytes,
                                         void (*destructor)(void *)),
               (statement, index, value, bytes, destructor))
MURVANE_SQLITE(int, sqlite3_busy_timeout, (sqlite3 * db, int milliseconds), (db, milliseconds))
MURVANE_SQLITE(int, sqlite3_clear_bindings, (sqlite3_stmt * statement), (statement))
MURVANE_SQLITE(int, sqlite3_close_v2, (sqlite3 * db), (db))
MURVANE_SQLITE(const void *, sqlite3_column_blob, (sqlite3_stmt * statement, int column), (statement, column))
MURVANE_SQLITE(int, sqlite3_column_bytes, (sqlite3_stmt * statement, int column), (statement, column))
MURVANE_SQLITE(double, sqlite3_column_double, (sqlite3_stmt * statement, int column), (statement, column))
MURVANE_SQLITE(sqlite3_int64, sqlite3_column_int64, (sqlite3_stmt * statement, int column), (statement, column))
MURVANE_SQLITE(const unsigned char *, sqlite3_column_text, (sqlite3_stmt * statement, int column), (statement, column))
MURVANE_SQLITE(int, sqlite3_column_type, (sqlite3_stmt * statement, int column), (statement, column))
MURVANE_SQLITE(const char *, sqlite3_errmsg, (sqlite3 * db), (db))
MURVANE_SQLITE(const char *, sqlite3_errstr, (int code), (code))
MURVANE_SQLITE(int, sqlite3_exec, (sqlite3 * db, const char *sql, int (*callback)(void *, int, char **, char **),
                                    void *context, char **error),
               (db, sql, callback, context, error))
MURVANE_SQLITE(int, sqlite3_extended_result_codes, (sqlite3 * db, int on), (db, on))
MURVANE_SQLITE(int, sqlite3_finalize, (sqlite3_stmt * statement), (statement))
MURVANE_SQLITE(void, sqlite3_free, (void *memory), (memory))
MURVANE_SQLITE(int, sqlite3_open_v2, (const char *file, sqlite3 **db, int flags, const char *vfs), (file, db, flags, vfs))
MURVANE_SQLITE(int, sqlite3_prepare_v2, (sqlite3 * db, const char *sql, int bytes, sqlite3_stmt **statement,
                                          const char **tail),
               (db, sql, bytes, statement, tail))
MURVANE_SQLITE(int, sqlite3_reset, (sqlite3_stmt * statement), (statement))
MURVANE_SQLITE(int, sqlite3_step, (sqlite3_stmt * statement), (statement))
} // extern "C"
