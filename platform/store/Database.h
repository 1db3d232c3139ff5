#pragma once

#include "store/Schema.h"

#include <QString>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace velora::store {

class Connection;
namespace detail { struct Shared; }

struct Configuration {
    QString path;  // empty: store.sqlite in $XDG_DATA_HOME/Velora
    Schema schema;
    // How long one write waits for another program's write lock before it fails with
    // StoreLockedError.
    std::chrono::milliseconds lockWait{std::chrono::seconds(30)};
};

// One store file in this process: its schema, its live-query notifier and one connection per
// thread. Opening the same file twice gives the same instance.
class Database : public std::enable_shared_from_this<Database> {
public:
    // Creates or opens the file in WAL mode and records the schema version in it. Throws
    // StoreError when the file is not a store, was written by a newer schema version, or holds
    // tables that do not match the schema.
    static std::shared_ptr<Database> open(const Configuration& configuration);
    // The absolute path of the file `configuration` names.
    static QString filePath(const Configuration& configuration);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The calling thread's connection, opened on first use and closed when the thread ends.
    std::shared_ptr<Connection> connection();

    const QString& path() const;
    const Schema& schema() const;

private:
    explicit Database(std::shared_ptr<detail::Shared> shared);
    void forgetThread(std::thread::id thread);
    void createTables(Connection& connection);
    friend struct ThreadConnections;

    std::shared_ptr<detail::Shared> shared_;
    std::mutex mutex_;
    std::unordered_map<std::thread::id, std::shared_ptr<Connection>> connections_;
};

} // namespace velora::store
