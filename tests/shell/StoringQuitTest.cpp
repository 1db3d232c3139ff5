#include "Preferences/PreferenceKeys.h"
#include "foundation/DefaultsStore.h"
#include "foundation/Paths.h"
#include "support/ChildProcess.h"
#include "support/FixtureServer.h"
#include "support/RunningProcess.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <optional>
#include <sqlite3.h>

namespace velora {
namespace {

using namespace std::chrono_literals;

constexpr int kSections = 20000;

// A catalogue of `kSections` sections of four collections each: its write outgrows SQLite's page
// cache, so part of it reaches the store's log before it commits.
QByteArray largeCatalogue()
{
    QByteArray json = "[";
    for (int i = 0; i < kSections; ++i) {
        const QByteArray id = QByteArray::number(i);
        if (i > 0)
            json += ',';
        json += R"({"id":"sec-)" + id + R"(","style":"grid","title":"Section )" + id + R"(","order":)" + id +
                R"(,"segments":[)";
        for (int s = 0; s < 4; ++s) {
            const QByteArray segment = id + '-' + QByteArray::number(s);
            json += (s ? "," : "") + QByteArray(R"({"id":"cln-)") + segment + R"(","type":"collection","title":"Collection )" +
                    segment + R"(","subtitle":"Four pictures of )" + segment + R"("})";
        }
        json += "]}";
    }
    return json + ']';
}

// A connection of the test's own to the store file, read-only; the program may be running.
class StoreFile {
public:
    explicit StoreFile(const QString& path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
        }
    }
    ~StoreFile() { sqlite3_close(db_); }
    StoreFile(const StoreFile&) = delete;
    StoreFile& operator=(const StoreFile&) = delete;

    // "ok" when SQLite finds the file sound, else what it found.
    QString integrity() const { return single("PRAGMA integrity_check").value_or(QStringLiteral("no store")); }
    // The committed sections; -1 before the store has its tables.
    std::int64_t sections() const
    {
        const auto count = single("SELECT count(*) FROM \"RealmSection\"");
        return count ? count->toLongLong() : -1;
    }

private:
    std::optional<QString> single(const char* sql) const
    {
        sqlite3_stmt* statement = nullptr;
        std::optional<QString> value;
        if (db_ && sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        return value;
    }

    sqlite3* db_ = nullptr;
};

// The seconds of the program's own monotonic clock at its milestone `name`, from what it said.
std::optional<double> milestoneAt(const QByteArray& said, const char* name)
{
    const QRegularExpression line(QStringLiteral("^milestone %1 ([0-9.]+)$").arg(QLatin1String(name)),
                                  QRegularExpression::MultilineOption);
    const auto match = line.match(QString::fromUtf8(said));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toDouble();
}

// The program itself, not at its first launch, over a catalogue of 20,000 sections that it stores
// as its Explore screen opens.
class StoringQuitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        DefaultsStore(paths::configDir() + QStringLiteral("/defaults.json")).setObject(preference_keys::isFirstLaunch, false);
        server.setReply("/api/v1/sections", test::FixtureServer::Reply(200, largeCatalogue()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("VELORA_CATALOGUE_URL"), server.url().toString());
        environment.insert(QStringLiteral("VELORA_MILESTONES"), QStringLiteral("1"));
    }

    void start(QProcess& program)
    {
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(VELORA_PROGRAM), {});
    }

    // Ends the program with a terminate signal; what it said on its error channel, once it ended.
    QByteArray terminate(QProcess& program)
    {
        EXPECT_GT(program.processId(), 0);
        if (program.processId() <= 0)
            return {};
        ::kill(pid_t(program.processId()), SIGTERM);
        EXPECT_TRUE(test::waitUntil([&] { return program.state() == QProcess::NotRunning; }, 60s))
            << "the program never ended";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        return program.readAllStandardError();
    }

    // Ends the program with a terminate signal; the seconds it took by the program's own clock,
    // from the signal's arrival to the end of its main function.
    std::optional<double> quitSeconds(QProcess& program)
    {
        const QByteArray said = terminate(program);
        const auto signalled = milestoneAt(said, "terminate");
        const auto ended = milestoneAt(said, "end");
        EXPECT_TRUE(signalled && ended) << said.toStdString();
        if (!signalled || !ended)
            return std::nullopt;
        return *ended - *signalled;
    }

    QString storeFile() const { return paths::dataDir() + QStringLiteral("/store.sqlite"); }

    using Connection = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;
    // Another program of the user (a sqlite3 shell) holding the store's write lock; none where it
    // could not take it.
    Connection holdStoreLock() const
    {
        sqlite3* other = nullptr;
        const int opened = sqlite3_open(QFile::encodeName(storeFile()).constData(), &other);
        Connection held(other, sqlite3_close);
        sqlite3_busy_timeout(other, 60000);
        if (opened != SQLITE_OK || sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return Connection(nullptr, sqlite3_close);
        return held;
    }

    test::TemporaryXdgDirs xdg;
    QTemporaryDir runtime;
    test::FixtureServer server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

TEST_F(StoringQuitTest, ATerminateSignalWhileAWriteWaitsForAnotherProgramsLockEndsWithinFiveSeconds)
{
    test::ChildProcess program;
    start(program);
    ASSERT_TRUE(test::waitUntil([&] { return StoreFile(storeFile()).sections() == 0; }, 120s)) << "the store never opened";
    const Connection other = holdStoreLock();
    ASSERT_NE(other, nullptr) << "the store's lock could not be taken";
    std::optional<bool> waits;
    test::waitUntil([&] { return (waits = test::RunningProcess::threadSleeps(program.processId(), "velora.storage")).value_or(true); }, 120s);
    if (!waits)
        GTEST_SKIP() << "the kernel does not tell what a thread waits in (/proc/<pid>/task/<tid>/syscall)";
    ASSERT_TRUE(*waits) << "no write of the program waited for the lock";

    const auto seconds = quitSeconds(program);
    EXPECT_LT(seconds.value_or(0), 5.0) << "seconds from the signal to the end of the program";
    ASSERT_EQ(sqlite3_exec(other.get(), "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    const StoreFile after(storeFile());
    EXPECT_EQ(after.integrity(), QStringLiteral("ok"));
    EXPECT_EQ(after.sections(), 0);
}

TEST_F(StoringQuitTest, ATerminateSignalWhileTheCatalogueIsStoredEndsWithinFiveSecondsAndTheNextStartStoresItWhole)
{
    {
        test::ChildProcess program;
        start(program);
        // Part of the catalogue's write has spilled into the log, not yet committed.
        ASSERT_TRUE(test::waitUntil([&] { return QFileInfo(storeFile() + QStringLiteral("-wal")).size() > 1024 * 1024; }, 120s))
            << "the program never stored the catalogue";
        const auto seconds = quitSeconds(program);
        EXPECT_LT(seconds.value_or(0), 5.0) << "seconds from the signal to the end of the program";
    }
    {
        // The previous catalogue (none) or the new one, whole.
        const StoreFile quit(storeFile());
        EXPECT_EQ(quit.integrity(), QStringLiteral("ok"));
        EXPECT_TRUE(quit.sections() == 0 || quit.sections() == kSections) << quit.sections() << " sections stored";
    }

    // The next start fetches the catalogue again and stores it whole.
    test::ChildProcess again;
    start(again);
    const auto requests = [this] { return server.requests().size(); };
    const qsizetype before = requests();
    EXPECT_TRUE(test::waitUntil([&] { return requests() > before && StoreFile(storeFile()).sections() == kSections; }, 300s))
        << "the catalogue was not stored on the next start";
    quitSeconds(again);
    const StoreFile restarted(storeFile());
    EXPECT_EQ(restarted.integrity(), QStringLiteral("ok"));
    EXPECT_EQ(restarted.sections(), kSections);
}

// A change of the user's (here the Roll's interval, kept from an earlier run) that waits for another
// program's lock as the program quits is neither made half nor lost: the quit keeps within its
// bound, and the next start makes it once the lock is gone.
TEST_F(StoringQuitTest, AUsersChangeWaitingForAnotherProgramsLockAtTheQuitIsKeptAndMadeAtTheNextStart)
{
    server.setReply("/api/v1/sections", test::FixtureServer::Reply(200, "[]"));
    {
        test::ChildProcess first;
        start(first);
        ASSERT_TRUE(test::waitUntil([&] { return StoreFile(storeFile()).sections() == 0; }, 120s)) << "the store never opened";
        quitSeconds(first);
    }
    const QString kept = paths::dataDir() + QStringLiteral("/player-changes.json");
    {
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        file.write(R"([{"change":"rotateInterval","seconds":1234,"meta":{}}])");
    }
    const auto interval = [] {
        return DefaultsStore(paths::configDir() + QStringLiteral("/defaults.json")).object(QStringLiteral("rotateInterval"));
    };
    ASSERT_NE(interval(), QVariant(1234.0));

    {
        const Connection other = holdStoreLock();
        ASSERT_NE(other, nullptr) << "the store's lock could not be taken";
        test::ChildProcess held;
        start(held);
        std::optional<bool> waits;
        // The store's thread comes a while after the start; it then sleeps between tries at the lock.
        test::waitUntil([&] { return (waits = test::RunningProcess::threadSleeps(held.processId(), "velora.storage")).value_or(false); }, 120s);
        if (!waits)
            GTEST_SKIP() << "the kernel does not tell what a thread waits in (/proc/<pid>/task/<tid>/syscall)";
        ASSERT_TRUE(*waits) << "the change never waited for the lock";
        const auto seconds = quitSeconds(held);
        EXPECT_LT(seconds.value_or(0), 5.0) << "seconds from the signal to the end of the program";
        ASSERT_EQ(sqlite3_exec(other.get(), "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ASSERT_TRUE(QFile::exists(kept)) << "the quit dropped the change that waited";
    EXPECT_NE(interval(), QVariant(1234.0)) << "made while another program held the store";

    test::ChildProcess again;
    start(again);
    EXPECT_TRUE(test::waitUntil([&] { return !QFile::exists(kept); }, 120s)) << "the next start never made the kept change";
    quitSeconds(again);
    EXPECT_EQ(interval().toDouble(), 1234.0);
}

} // namespace
} // namespace velora
