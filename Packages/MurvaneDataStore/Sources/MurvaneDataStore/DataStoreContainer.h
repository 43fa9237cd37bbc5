// The per-user cache store files: opening one (checked, with one fresh start for a damaged or
// foreign file), their size, and their removal at sign-out.
#pragma once

#include "MurvaneDataStore/SqliteDatabase.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {

class SerialQueue;

// An open store: one writer connection on its own serial queue (every write in call order), one
// reading connection for the GUI thread, and fresh reading connections for work off it.
class StoreContainer
{
public:
    ~StoreContainer();
    StoreContainer(const StoreContainer &) = delete;
    StoreContainer &operator=(const StoreContainer &) = delete;

    // Runs the work on the writer queue with the writer connection, after every write queued before.
    void enqueueWrite(std::function<void(sql::Database &)> work);
    // The reading connection of the GUI thread.
    sql::Database &mainConnection() { return *m_main; }
    // A new reading connection, for one read off the GUI thread. Throws sql::SqlError.
    std::unique_ptr<sql::Database> openReader() const;

private:
    friend struct StoreContainerAccess;
    StoreContainer(QString path, std::unique_ptr<sql::Database> writer, std::unique_ptr<sql::Database> main);

    QString m_path;
    std::shared_ptr<sql::Database> m_writer;
    std::unique_ptr<sql::Database> m_main;
    std::unique_ptr<SerialQueue> m_queue;
};

namespace DataStoreContainer {

// The "MurvaneCache" folder of the cache folder (created when missing); nothing when there is no
// cache folder. A store left in the application-support folder by an earlier version moves there.
std::optional<QString> storeDirectory();
// The user's store file; nothing for an id that cannot be one file name or without a folder.
std::optional<QString> storeFilePath(const QString &userId);
// Opens the user's store, creating it when missing. A file that is not a store of this schema is
// kept aside (renamed with ".unreadable") and the store is created anew once. Throws CommonError.
std::shared_ptr<StoreContainer> makeContainer(const QString &userId);
// The store file and its "-wal" and "-shm" companions, in bytes; 0 for what is missing.
qint64 storeSize(const QString &userId);
// Removes the store file, its companions and a kept-aside copy; failures are ignored.
void deleteStore(const QString &userId);

} // namespace DataStoreContainer

} // namespace murvane
