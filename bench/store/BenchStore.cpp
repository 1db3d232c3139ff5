// Store write throughput against raw SQLite, and commit-to-delivery latency of a live query
// against the same query re-run and compared in raw SQLite.
#include "store/ChangeSet.h"
#include "store/Connection.h"
#include "store/Database.h"

#include "Smoke.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>

using namespace velora::store;

namespace {

// Counts parents. Each brings one child and three items, so 10,000 of them make 50,000 rows and
// 30,000 list entries, in the store benchmarks and the raw ones alike.
constexpr int kObjects = 10000;
using Clock = std::chrono::steady_clock;

// createRawTables() spells out the same three classes by hand. A change here has to be made there
// too, or the two sides no longer write the same data.
Schema benchSchema()
{
    return Schema({
        ClassSchema(QStringLiteral("Parent"), QStringLiteral("id"))
            .string(QStringLiteral("id")).string(QStringLiteral("name"))
            .link(QStringLiteral("child"), QStringLiteral("Child")).list(QStringLiteral("items"), QStringLiteral("Item")),
        ClassSchema(QStringLiteral("Child"), QStringLiteral("id")).string(QStringLiteral("id")).string(QStringLiteral("name")),
        ClassSchema(QStringLiteral("Item"), QStringLiteral("id")).string(QStringLiteral("id")).string(QStringLiteral("name")),
    });
}

// Builds a whole tree: parent(7) has the id p7, the child c7 and the items i7-0, i7-1 and i7-2.
// insertRaw() writes the same ids and names, and the rename benchmarks rely on the c prefix to
// find a child.
Object parent(int i)
{
    const QString id = QString::number(i);
    Object object(QStringLiteral("Parent"));
    object.set(QStringLiteral("id"), QStringLiteral("p") + id).set(QStringLiteral("name"), QStringLiteral("parent ") + id);
    object.setLink(QStringLiteral("child"), Object(QStringLiteral("Child")).set(QStringLiteral("id"), QStringLiteral("c") + id).set(QStringLiteral("name"), QStringLiteral("child ") + id));
    for (int k = 0; k < 3; ++k) {
        const QString item = id + QLatin1Char('-') + QString::number(k);
        object.append(QStringLiteral("items"), Object(QStringLiteral("Item")).set(QStringLiteral("id"), QStringLiteral("i") + item).set(QStringLiteral("name"), QStringLiteral("item ") + item));
    }
    return object;
}

// Mean seconds per iteration. They stay at zero until their benchmark has run, which is how main()
// knows whether a pair can be compared.
double storeSeconds = 0;
double rawSeconds = 0;
double latencySeconds = 0;
double requerySeconds = 0;

void BM_StoreUpsert(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        // Opening the database and building the objects stay out of the library's timing. The
        // separate clock below covers the write alone and supplies the figure for the summary.
        state.PauseTiming();
        QTemporaryDir dir;
        {
            // The enclosing block ends while the timer is paused, so letting go of the objects,
            // the connection and the database is not timed.
            auto database = Database::open({dir.filePath(QStringLiteral("bench.sqlite")), benchSchema()});
            auto store = database->connection();
            std::vector<Object> objects;
            for (int i = 0; i < kObjects; ++i)
                objects.push_back(parent(i));
            state.ResumeTiming();
            const auto start = Clock::now();
            // One write around all the adds, to match the single transaction in insertRaw().
            store->write([&] {
                for (const auto& object : objects)
                    store->add(object);
            });
            total += std::chrono::duration<double>(Clock::now() - start).count();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    storeSeconds = total / double(state.iterations());
}

// Accepts the results of a successful prepare, exec or step, so it can follow each of them.
// Anything else aborts the program, because timings taken after a failed statement would mean
// nothing. Call it straight after the statement: the message belongs to the connection's latest
// call.
void check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

// The store's tables for benchSchema(), made by hand.
void createRawTables(sqlite3* db)
{
    for (const char* sql : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL",
                            "CREATE TABLE Parent (_rowid INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, name TEXT NOT NULL, child INTEGER)",
                            "CREATE INDEX ParentChild ON Parent (child)",
                            "CREATE TABLE Child (_rowid INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, name TEXT NOT NULL)",
                            "CREATE TABLE Item (_rowid INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, name TEXT NOT NULL)",
                            "CREATE TABLE ParentItems (owner INTEGER NOT NULL, position INTEGER NOT NULL, target INTEGER NOT NULL, PRIMARY KEY (owner, position)) WITHOUT ROWID",
                            "CREATE INDEX ParentItemsTarget ON ParentItems (target)"})
        check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db);
}

// The rows of `parent(i)` for every i, in one transaction, through plain prepared statements.
void insertRaw(sqlite3* db)
{
    // Prepared once and reused, so SQL is parsed four times for 80,000 executions: 10,000
    // children, 30,000 items, 10,000 parents and 30,000 list entries.
    sqlite3_stmt* insertParent = nullptr;
    sqlite3_stmt* insertChild = nullptr;
    sqlite3_stmt* insertItem = nullptr;
    sqlite3_stmt* insertEntry = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO Parent (id, name, child) VALUES (?, ?, ?)", -1, &insertParent, nullptr), db);
    check(sqlite3_prepare_v2(db, "INSERT INTO Child (id, name) VALUES (?, ?)", -1, &insertChild, nullptr), db);
    check(sqlite3_prepare_v2(db, "INSERT INTO Item (id, name) VALUES (?, ?)", -1, &insertItem, nullptr), db);
    check(sqlite3_prepare_v2(db, "INSERT INTO ParentItems (owner, position, target) VALUES (?, ?, ?)", -1, &insertEntry, nullptr), db);
    // Binds the first two parameters and does not step. SQLITE_TRANSIENT makes SQLite copy the
    // text, which is needed because both byte arrays are gone when the lambda returns, before the
    // statement runs.
    const auto insert = [&](sqlite3_stmt* statement, const QString& id, const QString& name) {
        const QByteArray idUtf8 = id.toUtf8();
        const QByteArray nameUtf8 = name.toUtf8();
        sqlite3_bind_text(statement, 1, idUtf8.constData(), int(idUtf8.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 2, nameUtf8.constData(), int(nameUtf8.size()), SQLITE_TRANSIENT);
    };
    // Without an explicit transaction every insert would commit on its own, and the time would be
    // mostly commits.
    check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
    for (int i = 0; i < kObjects; ++i) {
        const QString id = QString::number(i);
        // Child and items go in before the parent, whose row stores the child's rowid. The list
        // entries come last, since they need the parent's rowid as well as the items'.
        insert(insertChild, QStringLiteral("c") + id, QStringLiteral("child ") + id);
        check(sqlite3_step(insertChild), db);
        // A statement that has been stepped must be reset before it can be bound again for the
        // next row.
        sqlite3_reset(insertChild);
        // Has to be read before the next insert on this connection replaces it.
        const sqlite3_int64 child = sqlite3_last_insert_rowid(db);
        sqlite3_int64 items[3];
        for (int k = 0; k < 3; ++k) {
            const QString item = id + QLatin1Char('-') + QString::number(k);
            insert(insertItem, QStringLiteral("i") + item, QStringLiteral("item ") + item);
            check(sqlite3_step(insertItem), db);
            sqlite3_reset(insertItem);
            items[k] = sqlite3_last_insert_rowid(db);
        }
        insert(insertParent, QStringLiteral("p") + id, QStringLiteral("parent ") + id);
        // The third parameter is the link, which the lambda does not bind.
        sqlite3_bind_int64(insertParent, 3, child);
        check(sqlite3_step(insertParent), db);
        sqlite3_reset(insertParent);
        const sqlite3_int64 owner = sqlite3_last_insert_rowid(db);
        for (int k = 0; k < 3; ++k) {
            sqlite3_bind_int64(insertEntry, 1, owner);
            // The position runs from 0 to 2 within each owner, so the pair of owner and position
            // is unique, as the primary key demands.
            sqlite3_bind_int64(insertEntry, 2, k);
            sqlite3_bind_int64(insertEntry, 3, items[k]);
            check(sqlite3_step(insertEntry), db);
            sqlite3_reset(insertEntry);
        }
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    // sqlite3_close() refuses to close a connection that still has unfinalized statements, so they
    // must go before the caller closes it.
    for (auto* statement : {insertParent, insertChild, insertItem, insertEntry})
        sqlite3_finalize(statement);
}

// The same rows and tables, written through plain prepared statements.
void BM_RawSqliteInsert(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        sqlite3* db = nullptr;
        check(sqlite3_open(dir.filePath(QStringLiteral("raw.sqlite")).toUtf8().constData(), &db), db);
        createRawTables(db);
        state.ResumeTiming();
        // Covers the same span as in BM_StoreUpsert: the transaction, but not opening, creating
        // tables or closing.
        const auto start = Clock::now();
        insertRaw(db);
        total += std::chrono::duration<double>(Clock::now() - start).count();
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    rawSeconds = total / double(state.iterations());
}

// One child renamed: its parent, one of 10,000 in a live query, is reported modified.
void BM_LiveQueryCommitToDelivery(benchmark::State& state)
{
    // Declared first and so destroyed last, after the store and the database that use its files.
    QTemporaryDir dir;
    auto database = Database::open({dir.filePath(QStringLiteral("live.sqlite")), benchSchema()});
    auto store = database->connection();
    // The objects are in place before observe() is called, so the loop starts from a full result.
    store->write([&] {
        for (int i = 0; i < kObjects; ++i)
            store->add(parent(i));
    });
    Clock::time_point delivered;
    int deliveries = 0;
    // Every parent has three items, so the condition holds for all 10,000, and renaming a child
    // does not change that. The query has the full set to deal with in each round.
    const Query query{QStringLiteral("items.@count > 0"), {}, {{QStringLiteral("name"), true}}};
    auto token = store->observe(QStringLiteral("Parent"), query, FirstResult::Synchronous, [&](const ResultsUpdate& update) {
        // Only updates that carry changes are counted, so one without them cannot end the wait
        // below.
        if (update.changes) {
            delivered = Clock::now();
            ++deliveries;
        }
    });
    double total = 0;
    int round = 0;
    for (auto _ : state) {
        // Fixed before the write, so a delivery made while write() is still running would be
        // counted as well.
        const int expected = deliveries + 1;
        // 7919 has no factor in common with 10,000, so the picks are scattered and none repeats
        // within 10,000 rounds: c0, c7919, c5838 and so on. BM_RawSqliteRequery picks the same
        // sequence.
        const QString child = QStringLiteral("c") + QString::number((round * 7919) % kObjects);
        store->write([&] {
            // The round number makes each name new, so every write is a real change. It is raised
            // only here, after the child has been chosen.
            store->create(QStringLiteral("Child"), {{QStringLiteral("id"), child}, {QStringLiteral("name"), QStringLiteral("renamed %1").arg(round++)}}, true);
        });
        // Taken once write() has returned, so the cost of the write is not part of the latency.
        const auto committed = Clock::now();
        while (deliveries < expected)
            QCoreApplication::processEvents();
        // Uses the moment noted inside the callback, not the end of the wait, so events handled
        // after the delivery do not add to it.
        const double seconds = std::chrono::duration<double>(delivered - committed).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    latencySeconds = total / double(state.iterations());
}

// The reference for the live query: after the same one-child rename, the same query re-run in
// raw SQLite, its rows compared with the previous ones and the renamed child's parent found.
void BM_RawSqliteRequery(benchmark::State& state)
{
    QTemporaryDir dir;
    sqlite3* db = nullptr;
    check(sqlite3_open(dir.filePath(QStringLiteral("requery.sqlite")).toUtf8().constData(), &db), db);
    createRawTables(db);
    insertRaw(db);
    sqlite3_stmt* query = nullptr;
    sqlite3_stmt* rename = nullptr;
    sqlite3_stmt* owners = nullptr;
    // The hand-written counterpart of the live query: the same condition and order by name, with
    // the rowid settling ties so that the order is the same on each run.
    check(sqlite3_prepare_v2(db, "SELECT t0._rowid FROM Parent AS t0 WHERE (SELECT COUNT(*) FROM ParentItems t1 "
                                 "WHERE t1.owner = t0._rowid) > 0 ORDER BY t0.name ASC, t0._rowid", -1, &query, nullptr), db);
    // RETURNING hands back the child's rowid from the update itself, which saves a lookup. The id
    // is unique, so there is one row at most.
    check(sqlite3_prepare_v2(db, "UPDATE Child SET name = ? WHERE id = ? RETURNING _rowid", -1, &rename, nullptr), db);
    check(sqlite3_prepare_v2(db, "SELECT _rowid FROM Parent WHERE child = ?", -1, &owners, nullptr), db);
    // Steps through the whole result and then resets the statement, so the next round can run it
    // afresh and see the new commit.
    const auto rows = [&] {
        std::vector<std::int64_t> result;
        while (sqlite3_step(query) == SQLITE_ROW)
            result.push_back(sqlite3_column_int64(query, 0));
        sqlite3_reset(query);
        return result;
    };
    // The rows to compare with in the first round, read outside the timing.
    std::vector<std::int64_t> previous = rows();
    double total = 0;
    int round = 0;
    std::size_t modified = 0;
    for (auto _ : state) {
        const QByteArray child = (QStringLiteral("c") + QString::number((round * 7919) % kObjects)).toUtf8();
        const QByteArray name = QStringLiteral("renamed %1").arg(round++).toUtf8();
        check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
        sqlite3_bind_text(rename, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(rename, 2, child.constData(), int(child.size()), SQLITE_TRANSIENT);
        check(sqlite3_step(rename), db);
        // The column has to be read before the reset, which discards the current row.
        const std::int64_t renamed = sqlite3_column_int64(rename, 0);
        sqlite3_reset(rename);
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        // Starts after the commit, as in the live query benchmark, so both leave the rename out.
        const auto start = Clock::now();
        std::vector<std::int64_t> current = rows();
        QSet<std::int64_t> changed;
        // Finds the parents that link to the renamed child, here a single one.
        sqlite3_bind_int64(owners, 1, renamed);
        while (sqlite3_step(owners) == SQLITE_ROW)
            changed.insert(sqlite3_column_int64(owners, 0));
        sqlite3_reset(owners);
        // The rename touches only Child, so both lists hold the same rowids in the same order. The
        // parent can be recognised as modified only through the set passed along.
        modified += ChangeSet::between(previous, current, changed).modifications.size();
        previous = std::move(current);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    benchmark::DoNotOptimize(modified);
    requerySeconds = total / double(state.iterations());
    for (auto* statement : {query, rename, owners})
        sqlite3_finalize(statement);
    sqlite3_close(db);
}

} // namespace

BENCHMARK(BM_StoreUpsert)->Unit(benchmark::kMillisecond)->Iterations(velora::bench::iterations(5));
BENCHMARK(BM_RawSqliteInsert)->Unit(benchmark::kMillisecond)->Iterations(velora::bench::iterations(5));
// The last two benchmarks report the times they set themselves, so the rename is left out of the
// library's figures too.
BENCHMARK(BM_LiveQueryCommitToDelivery)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(velora::bench::iterations(50));
BENCHMARK(BM_RawSqliteRequery)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(velora::bench::iterations(50));

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (storeSeconds > 0 && rawSeconds > 0)
        std::printf("store upsert of %d objects: %.1f ms; raw SQLite: %.1f ms; ratio %.2f (goal: within 2x)\n",
                    kObjects, storeSeconds * 1e3, rawSeconds * 1e3, storeSeconds / rawSeconds);
    if (latencySeconds > 0 && requerySeconds > 0)
        std::printf("one change reaching a live query over %d objects: %.2f ms; the query re-run and compared in raw SQLite: "
                    "%.2f ms; ratio %.2f (goal: within 2x)\n",
                    kObjects, latencySeconds * 1e3, requerySeconds * 1e3, latencySeconds / requerySeconds);
    return 0;
}
