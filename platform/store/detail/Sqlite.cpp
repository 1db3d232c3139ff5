/*
 * Wraps one SQLite connection and its statements, turning failed calls into exceptions. Sqlite
 * owns the handle and the compiled statements, cached by SQL text; a Statement borrows one, binds
 * it, steps through it and hands it back reset. The interruption flag is shared by the lock wait,
 * stepping and error reporting. A Statement must therefore end before its Sqlite, and two with the
 * same text must not be in use at once.
 */
#include "store/detail/Sqlite.h"

#include "store/StoreError.h"

#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>
#include <thread>

namespace velora::store::detail {

QString quoted(const QString& identifier)
{
    QString escaped = identifier;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString listTable(const QString& className, const QString& property)
{
    // The dot is inside the quotes, so Set and images give the single name "Set.images", not table
    // images of a database called Set.
    return quoted(className + QLatin1Char('.') + property);
}

Sqlite::Sqlite(const QString& path, std::chrono::milliseconds lockWait) : path_(path), lockWait_(lockWait)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db_, flags, nullptr) != SQLITE_OK) {
        const QString message = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory");
        // A failed open can still leave a handle, which holds the message and needs closing here:
        // the destructor does not run when the constructor throws.
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw StoreError(QStringLiteral("Cannot open store %1: %2").arg(path, message));
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_handler(db_, &Sqlite::waitForLock, this);
}

// A writer waits for another thread's or program's write transaction instead of failing at
// once, for lockWait_, in short turns so that an interruption ends the wait.
int Sqlite::waitForLock(void* self, int turns)
{
    using namespace std::chrono_literals;
    auto* sqlite = static_cast<Sqlite*>(self);
    const auto now = std::chrono::steady_clock::now();
    // SQLite counts turns from 0 for each new wait, so the time limit starts afresh with every
    // lock.
    if (turns == 0)
        sqlite->lockWaitStarted_ = now;
    // Returning 0 makes SQLite give up with SQLITE_BUSY, which exec() and fail() turn into
    // StoreLockedError.
    if (sqlite->interrupted_ || now - sqlite->lockWaitStarted_ >= sqlite->lockWait_)
        return 0;
    std::this_thread::sleep_for(turns < 10 ? 1ms : 10ms);
    return 1;
}

void Sqlite::interrupt()
{
    // The flag goes first: sqlite3_interrupt() stops only statements already running, and those
    // started after it must find the flag set in step().
    interrupted_ = true;
    sqlite3_interrupt(db_);
}

Sqlite::~Sqlite()
{
    // With statements left unfinalized, sqlite3_close_v2() would keep the connection open.
    for (auto* statement : std::as_const(statements_))
        sqlite3_finalize(statement);
    // An open transaction (a write abandoned by a dying thread) rolls back on close.
    sqlite3_close_v2(db_);
}

void Sqlite::exec(const QString& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QStringLiteral("Store %1 failed: %2").arg(path_, QString::fromUtf8(error ? error : sqlite3_errmsg(db_)));
        sqlite3_free(error);
        // Extended codes are on, and the low byte holds the primary code: SQLITE_BUSY_SNAPSHOT is
        // 517, and 517 & 0xff is 5, SQLITE_BUSY.
        if ((sqlite3_errcode(db_) & 0xff) == SQLITE_BUSY)
            throw StoreLockedError(message);
        throw StoreError(message);
    }
}

// The cache keeps ownership of the returned statement, so callers must not finalize it.
sqlite3_stmt* Sqlite::prepared(const QString& sql)
{
    if (auto* cached = statements_.value(sql))
        return cached;
    sqlite3_stmt* statement = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v3(db_, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
        fail(QStringLiteral("prepare"));
    statements_.insert(sql, statement);
    return statement;
}

void Sqlite::fail(const QString& action) const
{
    // Checked first because step() refuses interrupted work without calling SQLite, whose message
    // would then describe some earlier call.
    if (interrupted_)
        throw StoreError(QStringLiteral("Store %1 failed to %2: the work was interrupted").arg(path_, action));
    const QString message = QStringLiteral("Store %1 failed to %2: %3").arg(path_, action, QString::fromUtf8(sqlite3_errmsg(db_)));
    if ((sqlite3_errcode(db_) & 0xff) == SQLITE_BUSY)
        throw StoreLockedError(message);
    throw StoreError(message);
}

Statement::Statement(Sqlite& db, const QString& sql) : db_(db), statement_(db.prepared(sql)) {}

Statement::~Statement()
{
    // Ends the read. The result is ignored because it only repeats the error of the last step,
    // which step() has already thrown.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

Statement& Statement::bind(int index, const Value& value)
{
    int rc = SQLITE_OK;
    if (std::holds_alternative<Null>(value))
        rc = sqlite3_bind_null(statement_, index);
    else if (const auto* text = std::get_if<QString>(&value))
        return bindText(index, *text);
    else if (const auto* number = std::get_if<std::int64_t>(&value))
        rc = sqlite3_bind_int64(statement_, index, *number);
    else if (const auto* flag = std::get_if<bool>(&value))
        rc = sqlite3_bind_int64(statement_, index, *flag ? 1 : 0);
    else
        rc = sqlite3_bind_int64(statement_, index, std::get<Date>(value).microseconds());
    if (rc != SQLITE_OK)
        db_.fail(QStringLiteral("bind"));
    return *this;
}

Statement& Statement::bind(int index, std::int64_t number)
{
    if (sqlite3_bind_int64(statement_, index, number) != SQLITE_OK)
        db_.fail(QStringLiteral("bind"));
    return *this;
}

Statement& Statement::bindText(int index, const QString& text)
{
    // A null QString becomes empty text, not NULL; only the Null alternative of Value binds NULL.
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which are gone once this method returns.
    if (sqlite3_bind_text(statement_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        db_.fail(QStringLiteral("bind"));
    return *this;
}

bool Statement::step()
{
    if (db_.isInterrupted())
        db_.fail(QStringLiteral("run a statement"));
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    db_.fail(QStringLiteral("run a statement"));
}

void Statement::run()
{
    while (step()) {
    }
    // Ready to be bound and run again.
    sqlite3_reset(statement_);
}

bool Statement::isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

QString Statement::text(int column) const
{
    // The text must be fetched before its size, so that the byte count is that of the UTF-8 form.
    // A NULL column gives a null pointer and size 0, hence a null QString.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(statement_, column));
}

} // namespace velora::store::detail
