/*
 * Opens SQLite store files and hands each thread its own connection to them. An open resolves the
 * configured path, then either returns the live Database registered under it or builds one,
 * prepares its tables through the opening thread's connection and registers it only once that
 * succeeded. Connections are kept by thread id and share one set of path, schema and table
 * layouts; a thread-local object drops them when the thread ends. One mutex guards the registry of
 * databases, another the connections of a single database.
 */
#include "store/Database.h"

#include "store/Connection.h"
#include "store/StoreError.h"
#include "store/detail/Shared.h"
#include "store/detail/Sqlite.h"

#include "foundation/Paths.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace velora::store {

namespace {

std::mutex registryMutex;
// Weak pointers let a database close once its last user drops it; its stale entry then locks to
// null and the next open of that path replaces it.
QHash<QString, std::weak_ptr<Database>>& registry()
{
    static QHash<QString, std::weak_ptr<Database>> databases;
    return databases;
}

// Text that is equal for two schemas only when version and create statements both match, so the
// same tables under versions 2 and 3 still count as different.
QString tablesSql(const detail::Shared& shared)
{
    QStringList statements;
    for (const auto& layout : shared.layouts)
        statements << layout.createStatements;
    return QString::number(shared.schema.version()) + QLatin1Char('\n') + statements.join(QLatin1Char('\n'));
}

} // namespace

// Closes the ending thread's connections.
struct ThreadConnections {
    std::vector<std::weak_ptr<Database>> databases;
    // Runs on the ending thread itself, so get_id() gives the key that connection() stored. A
    // database that is gone already is skipped.
    ~ThreadConnections()
    {
        for (const auto& weak : databases)
            if (const auto database = weak.lock())
                database->forgetThread(std::this_thread::get_id());
    }
};

namespace {
thread_local ThreadConnections threadConnections;
}

QString Database::filePath(const Configuration& configuration)
{
    return QFileInfo(configuration.path.isEmpty() ? paths::dataDir() + QStringLiteral("/store.sqlite") : configuration.path)
        .absoluteFilePath();
}

std::shared_ptr<Database> Database::open(const Configuration& configuration)
{
    const QString path = filePath(configuration);
    auto shared = std::make_shared<detail::Shared>(path, configuration.schema, configuration.lockWait);
    // Held until the new database is registered, so two threads opening the same path cannot both
    // create it.
    std::lock_guard lock(registryMutex);
    if (const auto existing = registry().value(path).lock()) {
        // Only the schema is compared: a different lockWait is ignored and the first one stays in
        // force.
        if (tablesSql(*existing->shared_) != tablesSql(*shared))
            throw StoreError(QStringLiteral("Store %1 is open already with another schema").arg(path));
        return existing;
    }
    std::shared_ptr<Database> database(new Database(std::move(shared)));
    database->createTables(*database->connection());
    registry().insert(path, database);
    return database;
}

Database::Database(std::shared_ptr<detail::Shared> shared) : shared_(std::move(shared)) {}

Database::~Database() = default;

const QString& Database::path() const { return shared_->path; }
const Schema& Database::schema() const { return shared_->schema; }

std::shared_ptr<Connection> Database::connection()
{
    const auto thread = std::this_thread::get_id();
    std::lock_guard lock(mutex_);
    // This inserts an empty entry for a new thread, which the catch below must take out again if
    // connecting fails.
    auto& connection = connections_[thread];
    if (!connection) {
        try {
            connection.reset(new Connection(shared_));
        } catch (...) {
            connections_.erase(thread);
            throw;
        }
        threadConnections.databases.push_back(weak_from_this());
    }
    return connection;
}

void Database::forgetThread(std::thread::id thread)
{
    // Declared before the lock so that it is destroyed after it: the connection closes, if this
    // was its last owner, with the mutex released already.
    std::shared_ptr<Connection> closing;
    std::lock_guard lock(mutex_);
    if (const auto it = connections_.find(thread); it != connections_.end()) {
        closing = std::move(it->second);
        connections_.erase(it);
    }
}

namespace {

int storedVersion(detail::Sqlite& db)
{
    detail::Statement statement(db, QStringLiteral("PRAGMA user_version"));
    // SQLite reports 0 for a file whose version was never set, such as a new one.
    return statement.step() ? int(statement.integer(0)) : 0;
}

void checkVersion(detail::Sqlite& db, const Schema& schema)
{
    if (const int version = storedVersion(db); version > schema.version())
        throw StoreError(QStringLiteral("Store %1 has schema version %2, newer than version %3 that this build reads")
                             .arg(db.path()).arg(version).arg(schema.version()));
}

// The columns each class's table must have, in order.
QStringList expectedColumns(const detail::Shared& shared, size_t c)
{
    QStringList expected{QStringLiteral("_rowid")};
    for (const int index : shared.layouts[c].columns)
        expected << shared.schema.objectClass(int(c)).properties()[size_t(index)].name;
    return expected;
}

QStringList storedColumns(detail::Sqlite& db, const QString& table)
{
    QStringList actual;
    // A missing table yields no rows, hence an empty list, which never equals the expected columns
    // because those start with _rowid.
    detail::Statement columns(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"));
    columns.bindText(1, table);
    while (columns.step())
        actual << columns.text(0);
    return actual;
}

// Whether the file has every table and index at this schema's version already. Read without a
// write lock, so that a store another program holds (a backup, the sqlite3 shell) still opens.
bool upToDate(detail::Sqlite& db, const detail::Shared& shared)
{
    if (storedVersion(db) != shared.schema.version())
        return false;
    // Captures the quoted name with its inner quotes still doubled; they are halved below, since
    // sqlite_master holds the plain name: "a""b" is looked up as a"b. A statement of another form
    // counts as not up to date.
    static const QRegularExpression named(QStringLiteral("^CREATE (?:TABLE|INDEX) IF NOT EXISTS \"((?:[^\"]|\"\")+)\""));
    for (size_t c = 0; c < shared.layouts.size(); ++c) {
        for (const QString& statement : shared.layouts[c].createStatements) {
            const auto match = named.match(statement);
            if (!match.hasMatch())
                return false;
            detail::Statement exists(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = ?"));
            exists.bindText(1, match.captured(1).replace(QStringLiteral("\"\""), QStringLiteral("\"")));
            if (!exists.step() || exists.integer(0) == 0)
                return false;
        }
        if (storedColumns(db, shared.schema.objectClass(int(c)).name()) != expectedColumns(shared, c))
            return false;
    }
    return true;
}

} // namespace

void Database::createTables(Connection& connection)
{
    detail::Sqlite& db = *connection.db_;
    const Schema& schema = shared_->schema;
    // Switching the journal rewrites the file header: a file this build refuses stays untouched.
    checkVersion(db, schema);
    // Must come before BEGIN, as SQLite cannot switch to WAL inside a transaction.
    db.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    if (upToDate(db, *shared_))
        return;
    db.exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        // Checked again under the write lock, because another program may have raised the version
        // since the first check.
        checkVersion(db, schema);
        for (const auto& layout : shared_->layouts)
            for (const QString& statement : layout.createStatements)
                db.exec(statement);
        // IF NOT EXISTS leaves an existing table as it is, so an older file gains new tables and
        // indexes here, but one whose columns differ in name or order is refused and rolled back.
        for (size_t c = 0; c < schema.classes().size(); ++c)
            if (storedColumns(db, schema.objectClass(int(c)).name()) != expectedColumns(*shared_, c))
                throw StoreError(QStringLiteral("Store %1 does not match class %2 of the schema").arg(db.path(), schema.objectClass(int(c)).name()));
        // Set in the same transaction as the tables, so the file never carries this version
        // without them.
        db.exec(QStringLiteral("PRAGMA user_version = %1").arg(schema.version()));
        db.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        db.exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

} // namespace velora::store
