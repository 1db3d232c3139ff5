/*
 * Exercises the store against real files: reopening, locks held by another connection, files it
 * must refuse, a write that runs out of room and a process killed in mid-write. Most cases open a
 * Database on a path in a temporary folder, then look at the same file through a plain SQLite
 * connection, so the store is not its own witness. The schema checks need no file, since bad
 * declarations throw while the Schema is being built.
 */
#include "StoreFixture.h"

#include "store/StoreError.h"
#include "support/ChildProcess.h"
#include "support/KilledRun.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <memory>
#include <sqlite3.h>
#include <sys/resource.h>

namespace velora::store::test {
namespace {

// Runs one statement on the file outside the store and returns the first column of the first row.
QString rawQuery(const QString& path, const char* sql)
{
    // sqlite3_open creates a missing file, so this helper also makes the files some tests start
    // from. A statement that returns no row, such as CREATE TABLE, is still carried out by the
    // single step and gives an empty string.
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_stmt* statement = nullptr;
    QString result;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    // The text was copied into the QString first, because finalizing frees SQLite's buffer. The
    // statement must go before the connection: sqlite3_close refuses to close while one is
    // outstanding.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return result;
}

// Google Test builds a new fixture for each test, so each one gets its own folder, deleted along
// with its files when the fixture is destroyed.
class FileTest : public ::testing::Test {
protected:
    QString path() const { return dir_.filePath(QStringLiteral("store.sqlite")); }
    QTemporaryDir dir_;
};

TEST_F(FileTest, RecordsSchemaVersionInAWalFileAndKeepsDataAcrossReopening)
{
    {
        // The block drops the handle before the raw queries and the reopening below. While it is
        // held, opening the same path with an equal schema gives back the same database.
        auto database = Database::open({path(), fixtureSchema()});
        EXPECT_EQ(Database::open({path(), fixtureSchema()}), database);
        database->connection()->write([&] { database->connection()->add(album(QStringLiteral("a"), QStringLiteral("t"), {photo(QStringLiteral("p"))})); });
    }
    EXPECT_EQ(rawQuery(path(), "PRAGMA user_version"), QStringLiteral("1"));
    EXPECT_EQ(rawQuery(path(), "PRAGMA journal_mode"), QStringLiteral("wal"));
    auto reopened = Database::open({path(), fixtureSchema()});
    EXPECT_EQ(ids(reopened->connection()->objects(QStringLiteral("Album"))), QStringList{"a"});
}

// Another program (a backup, the sqlite3 shell) holding the write lock keeps a store that has its
// tables from opening for no time at all, and reads go on; a store that still needs its tables
// made waits for the lock like any write.
TEST_F(FileTest, AStoreAnotherProgramHoldsOpensAtOnceWhenItHasItsTablesAndWaitsWhenItNeedsThem)
{
    using namespace std::chrono_literals;
    // BEGIN IMMEDIATE takes the write lock at once instead of at the first write. The returned
    // pointer holds that lock for as long as it lives; closing the connection rolls the empty
    // transaction back.
    const auto hold = [](const QString& file) {
        sqlite3* other = nullptr;
        sqlite3_open(file.toUtf8().constData(), &other);
        sqlite3_exec(other, "PRAGMA journal_mode = WAL; BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        return std::unique_ptr<sqlite3, int (*)(sqlite3*)>(other, sqlite3_close);
    };
    {
        const auto database = Database::open({path(), fixtureSchema()});
        database->connection()->write([&] { database->connection()->add(album(QStringLiteral("a"), QStringLiteral("t"), {})); });
    }
    {
        const auto other = hold(path());
        // The 50 ms bounds the wait for the lock, so the write below fails quickly with
        // StoreLockedError while opening and reading succeed beside the lock holder.
        const auto reopened = Database::open({path(), fixtureSchema(), 50ms});
        EXPECT_EQ(ids(reopened->connection()->objects(QStringLiteral("Album"))), QStringList{"a"});
        EXPECT_THROW(reopened->connection()->write([&] { reopened->connection()->add(album(QStringLiteral("b"), QStringLiteral("t"), {})); }),
                     StoreLockedError);
    }
    const QString fresh = dir_.filePath(QStringLiteral("fresh.sqlite"));
    // Here the lock is taken on a file that has no tables yet, so opening has to write and runs
    // into it.
    const auto other = hold(fresh);
    EXPECT_THROW(Database::open({fresh, fixtureSchema(), 50ms}), StoreLockedError);
}

TEST_F(FileTest, DefaultsToTheDataFolder)
{
    // Must be in place before the store is opened, because the default path is expected under its
    // root.
    velora::test::TemporaryXdgDirs xdg;
    auto database = Database::open({QString(), fixtureSchema()});
    EXPECT_EQ(database->path(), xdg.root() + QStringLiteral("/data/Velora/store.sqlite"));
    EXPECT_TRUE(QFile::exists(database->path()));
}

TEST_F(FileTest, RefusesFilesItCannotRead)
{
    // The returned handle is a temporary, gone by the end of the statement. The file is left with
    // its tables at version 1, and the raw query then raises it to 2, above what this schema
    // writes.
    Database::open({path(), fixtureSchema()});
    rawQuery(path(), "PRAGMA user_version = 2");
    // A try block instead of EXPECT_THROW, so that the message can be checked as well as the type.
    try {
        Database::open({path(), fixtureSchema()});
        ADD_FAILURE() << "a newer file opened";
    } catch (const StoreError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("newer"))) << error.what();
    }

    // A refused file is left byte for byte as it was, journal mode included.
    const QString newer = dir_.filePath(QStringLiteral("newer.sqlite"));
    rawQuery(newer, "PRAGMA user_version = 2");
    const auto contents = [](const QString& file) {
        QFile read(file);
        return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
    };
    const QByteArray before = contents(newer);
    // The reader returns an empty array when it can't open the file, so without this check two
    // failed reads would compare as equal.
    ASSERT_FALSE(before.isEmpty());
    EXPECT_THROW(Database::open({newer, fixtureSchema()}), StoreError);
    EXPECT_EQ(contents(newer), before);

    // An Album table without the schema's columns, in a file that carries no version of its own.
    const QString foreign = dir_.filePath(QStringLiteral("foreign.sqlite"));
    rawQuery(foreign, "CREATE TABLE Album (name TEXT)");
    EXPECT_THROW(Database::open({foreign, fixtureSchema()}), StoreError);

    const QString garbage = dir_.filePath(QStringLiteral("garbage.sqlite"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(8192, 'x'));
    file.close();
    EXPECT_THROW(Database::open({garbage, fixtureSchema()}), StoreError);

    // One file, one schema within the process.
    const QString shared = dir_.filePath(QStringLiteral("shared.sqlite"));
    // The handle stays alive on purpose: the second schema is refused while the file is open under
    // the first.
    auto open = Database::open({shared, fixtureSchema()});
    EXPECT_THROW(Database::open({shared, Schema({ClassSchema(QStringLiteral("Other"), QStringLiteral("id")).string(QStringLiteral("id"))})}), StoreError);
}

TEST_F(FileTest, AWriteThatFailsPartWayLeavesNothing)
{
    auto database = Database::open({path(), fixtureSchema()});
    auto store = database->connection();
    store->write([&] { store->add(album(QStringLiteral("kept"), QStringLiteral("t"))); });

    // A file-size limit makes SQLite's writes fail once the transaction spills to disk.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write call fail with an error that SQLite can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // The limit applies to each file separately; adding both sizes leaves at least 256 KiB of
    // growth for either. Only the soft limit is lowered, since an unprivileged process could not
    // raise the hard one again.
    small.rlim_cur = rlim_t(QFileInfo(path()).size() + QFileInfo(path() + QStringLiteral("-wal")).size() + 256 * 1024);
    setrlimit(RLIMIT_FSIZE, &small);
    bool failed = false;
    store->beginWrite();
    try {
        // 20000 titles of 500 characters come to about 10 MB, far beyond the room left, so the
        // loop is expected to throw long before its end.
        for (int i = 0; i < 20000; ++i)
            store->add(album(QStringLiteral("big%1").arg(i), QString(500, QLatin1Char('x'))));
    } catch (const StoreError&) {
        failed = true;
    }
    // Whether SQLite rolled back at once or left the transaction open, it cannot commit.
    EXPECT_THROW(store->commitWrite(), StoreError);
    // The limit covers the whole process, so it is lifted before anything else is checked, and
    // before the signal handler returns, as a write over the limit would then kill the run. The
    // check above is an EXPECT because an ASSERT would return and skip this.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_TRUE(failed);
    EXPECT_FALSE(store->isInWriteTransaction());
    EXPECT_EQ(ids(store->objects(QStringLiteral("Album"))), QStringList{"kept"});
    store->write([&] { store->add(album(QStringLiteral("after"), QStringLiteral("t"))); });
    EXPECT_EQ(store->count(QStringLiteral("Album")), 2);
}

TEST(SchemaTest, RejectsInconsistentDeclarations)
{
    const auto schema = [](ClassSchema cls) { return Schema({std::move(cls)}); };
    const auto key = [] { return ClassSchema(QStringLiteral("A"), QStringLiteral("id")).string(QStringLiteral("id")); };
    // The bare key class is valid, so each failure below comes from the one thing it adds or
    // changes: a key that is an integer or optional, a repeated property, a link or inverse to
    // something undeclared, an unusable name.
    EXPECT_NO_THROW(schema(key()));
    EXPECT_THROW(schema(ClassSchema(QStringLiteral("A"), QStringLiteral("id")).integer(QStringLiteral("id"))), StoreError);
    EXPECT_THROW(schema(ClassSchema(QStringLiteral("A"), QStringLiteral("id")).optionalString(QStringLiteral("id"))), StoreError);
    EXPECT_THROW(schema(key().string(QStringLiteral("id"))), StoreError);
    EXPECT_THROW(schema(key().link(QStringLiteral("l"), QStringLiteral("Missing"))), StoreError);
    EXPECT_THROW(schema(key().inverse(QStringLiteral("i"), QStringLiteral("A"), QStringLiteral("nothing"))), StoreError);
    EXPECT_THROW(schema(key().string(QStringLiteral("bad name\""))), StoreError);
    EXPECT_THROW(schema(ClassSchema(QStringLiteral("A.b"), QStringLiteral("id")).string(QStringLiteral("id"))), StoreError);
    // Thrown by the declaration itself, before any Schema is built from it.
    EXPECT_THROW(key().indexed(QStringLiteral("missing")), StoreError);
    EXPECT_THROW(Schema({key(), key()}), StoreError);
}

TEST_F(FileTest, SurvivesAKillInsideALargeWrite)
{
    velora::test::ChildProcess helper;
    // The helper program has to be built into the same folder as this test executable.
    helper.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/store_crash_helper"));
    helper.setArguments({path()});
    helper.start();
    ASSERT_TRUE(helper.waitForStarted());
    // Output is gathered over several reads because a pipe may deliver the marker line in pieces.
    QByteArray output;
    while (!output.contains("inside\n")) {
        ASSERT_TRUE(helper.waitForReadyRead(30000)) << "helper said: " << output.constData();
        output += helper.readAllStandardOutput();
    }
    helper.kill();  // SIGKILL
    ASSERT_TRUE(helper.waitForFinished());
    // Shows that the signal ended the helper; a normal exit would mean the write was not
    // interrupted.
    EXPECT_EQ(helper.exitStatus(), QProcess::CrashExit);

    // This opening has to recover what the killed process left behind. The rows expected below
    // must be kept in step with what the helper program writes.
    auto database = Database::open({path(), fixtureSchema()});
    auto store = database->connection();
    EXPECT_EQ(rawQuery(path(), "PRAGMA integrity_check"), QStringLiteral("ok"));
    EXPECT_EQ(ids(store->objects(QStringLiteral("Album"))), (QStringList{"a1", "a2"}));
    EXPECT_EQ(store->object(QStringLiteral("Album"), QStringLiteral("a1"))->string(QStringLiteral("title")), QStringLiteral("second"));
    EXPECT_EQ(store->count(QStringLiteral("Photo")), 3);
    EXPECT_EQ(ids(store->object(QStringLiteral("Album"), QStringLiteral("a2"))->list(QStringLiteral("photos"))), (QStringList{"p3"}));
}

// A run killed as a CI timeout kills it while the helper is inside its write: the helper, which
// waits to be killed, goes with it.
TEST(AKilledStoreRun, LeavesNoProcessOfItsOwn)
{
    // Its name as the system keeps it, cut at 15 characters.
    velora::test::expectKilledRunLeavesNothing("FileTest.SurvivesAKillInsideALargeWrite", {"store_crash_hel"});
}

} // namespace
} // namespace velora::store::test
