#pragma once

#include "store/Value.h"

#include <QHash>
#include <QString>
#include <atomic>
#include <chrono>

struct sqlite3;
struct sqlite3_stmt;

namespace velora::store::detail {

QString quoted(const QString& identifier);
// The quoted name of the table that holds list `property` of class `className`.
QString listTable(const QString& className, const QString& property);

// One open SQLite handle with a cache of prepared statements; used by one thread at a time.
class Sqlite {
public:
    // A write waits `lockWait` for another program's write lock, then fails with StoreLockedError.
    Sqlite(const QString& path, std::chrono::milliseconds lockWait);
    ~Sqlite();
    Sqlite(const Sqlite&) = delete;
    Sqlite& operator=(const Sqlite&) = delete;

    // Runs `sql` whatever the interruption: a rollback must go through.
    void exec(const QString& sql);
    sqlite3_stmt* prepared(const QString& sql);
    [[noreturn]] void fail(const QString& action) const;
    const QString& path() const { return path_; }
    sqlite3* handle() const { return db_; }

    // From any thread: the statement running stops, and every statement started from now on
    // fails, a wait for another program's lock included, until resume().
    void interrupt();
    void resume() { interrupted_ = false; }
    bool isInterrupted() const { return interrupted_; }

private:
    static int waitForLock(void* self, int turns);

    QString path_;
    std::chrono::milliseconds lockWait_;
    sqlite3* db_ = nullptr;
    QHash<QString, sqlite3_stmt*> statements_;
    std::atomic<bool> interrupted_{false};
    std::chrono::steady_clock::time_point lockWaitStarted_;
};

// A cached statement in use: bound on construction, reset and cleared when it goes out of scope,
// so no read transaction outlives the statement.
class Statement {
public:
    Statement(Sqlite& db, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const Value& value);  // 1-based
    Statement& bind(int index, std::int64_t number);
    Statement& bindText(int index, const QString& text);
    // True while a row is available.
    bool step();
    // Runs to completion, then resets for the next use.
    void run();

    bool isNull(int column) const;
    std::int64_t integer(int column) const;
    QString text(int column) const;

private:
    Sqlite& db_;
    sqlite3_stmt* statement_;
};

} // namespace velora::store::detail
