#pragma once

#include "store/ChangeSet.h"
#include "store/NotificationToken.h"
#include "store/Object.h"
#include "store/Query.h"
#include "store/Results.h"
#include "store/Schema.h"
#include "store/ThreadSafeReference.h"

#include <QSet>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace velora::store {

namespace detail {
struct Shared;
class Sqlite;
struct Changes;
struct LiveQuery;
class Notifier;
} // namespace detail

struct AddOptions {
    // False: adding an object whose primary key is stored already is an error.
    bool overwrite = true;
    // Optional fields, as "Class.property", whose stored value an overwrite keeps when the
    // incoming object has none.
    QSet<QString> keepWhenAbsent;
};

enum class FirstResult {
    Synchronous,   // delivered inside observe()
    Asynchronous,  // delivered as the first notification from the event loop
};

struct ResultsUpdate {
    Results results;
    std::optional<ChangeSet> changes;  // absent on the first result
};

// One thread's connection to a store file (from Database::connection). Every call must come
// from that thread; a call from another throws StoreError.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const Schema& schema() const;

    // Write transactions. Reads inside one see its uncommitted changes; a cancelled or failed
    // write leaves nothing behind. Committed changes reach live queries on the main thread.
    void beginWrite();
    void commitWrite();
    void cancelWrite();
    bool isInWriteTransaction() const { return inWrite_; }
    // Whether the open write transaction has changed any row: one that has not commits without
    // writing to the disk.
    bool hasChanges() const;
    // Runs `body` inside a write transaction; an exception cancels it and propagates.
    template <class Body>
    void write(Body&& body)
    {
        beginWrite();
        try {
            body();
        } catch (...) {
            if (inWrite_)
                cancelWrite();
            throw;
        }
        commitWrite();
    }

    // The only calls from another thread. interrupt() makes the work running here fail at its
    // next store call (a wait for another program's lock included), and every later call but a
    // cancel, until resume(): an open write can then only be cancelled, and leaves nothing.
    void interrupt();
    void resume();

    // Writes an unmanaged object tree: links and lists are written too (lists replaced as a
    // whole), and a stored primary key is overwritten in place, so its row keeps its place
    // in database order. Managed objects in the tree are linked as they are. A tree that breaks
    // the schema is refused before anything is written; a failure of SQLite part-way leaves a
    // transaction that can only be cancelled (committing it rolls it back and throws).
    void add(const Object& object, const AddOptions& options = {});
    // An object from named values; the others take their defaults. With `update`, a stored
    // primary key gets only the named fields overwritten; without, it is an error. An unknown
    // name or a link or list name is an error.
    Object create(const QString& className, const ValueMap& values, bool update);
    // Deleting removes the object from every list holding it and clears every link to it.
    void remove(const Object& object);
    void remove(const QString& className, const Query& query);
    void removeAll(const QString& className);

    Results objects(const QString& className, const Query& query = {});
    std::int64_t count(const QString& className, const Query& query = {});
    std::optional<Object> object(const QString& className, const QString& primaryKey);

    Results resolve(const ResultsReference& reference);
    std::optional<Object> resolve(const ObjectReference& reference);

    // A live query; only on the main thread. `onUpdate` gets the first result (inside this call
    // or from the event loop, per `first`), then a new result with its changes after every
    // commit that changes it, on the main thread. A failure to re-run the query ends the
    // registration with `onError`.
    NotificationToken observe(const QString& className, const Query& query, FirstResult first,
                              std::function<void(const ResultsUpdate&)> onUpdate,
                              std::function<void(std::exception_ptr)> onError = {});

private:
    friend class Database;
    friend class Object;
    friend class Results;
    friend class detail::Notifier;
    struct WriteContext;

    explicit Connection(std::shared_ptr<detail::Shared> shared);
    void checkThread() const;
    void requireWrite() const;
    // Runs the row changes of one write call; a failure part-way marks the transaction failed.
    template <class Operation>
    auto changing(Operation&& operation);
    void validate(const Object& object, WriteContext& context);

    std::vector<std::int64_t> rows(int classIndex, const Query& query);
    Object load(int classIndex, std::int64_t row);
    std::vector<std::int64_t> listTargets(int classIndex, int property, std::int64_t owner);
    std::vector<std::int64_t> inverseOwners(int classIndex, int property, std::int64_t target);
    std::int64_t write(const Object& object, WriteContext& context);
    std::int64_t storeRow(int classIndex, const std::vector<Value>& columns, std::optional<std::int64_t> existing);
    void removeRows(int classIndex, const std::vector<std::int64_t>& rows);
    void touchMembershipChanges(int owner, int property, int targetClass, const std::vector<std::int64_t>& before,
                                const std::vector<std::int64_t>& after);
    std::vector<std::int64_t> rowsFor(const QString& sql, const QSet<std::int64_t>& rows);
    // Rows that changed, that link or list a changed row, or that a changed row lists where they
    // read their owners back, transitively, for the classes in `interest`.
    std::vector<QSet<std::int64_t>> changedRows(const detail::Changes& changes, const std::vector<bool>& interest);

    std::shared_ptr<detail::Shared> shared_;
    std::unique_ptr<detail::Sqlite> db_;
    std::unique_ptr<detail::Changes> changes_;
    std::thread::id thread_;
    bool inWrite_ = false;
    bool failed_ = false;
};

} // namespace velora::store
