/*
 * Checks how the program finds out where it was downloaded from. QBQuarantine reads records from
 * an SQLite store or from a file's extended attributes, QBDownloadSourceTracker picks one of them,
 * and UserIdentificator takes the campaign id from an address. The tests build their stores and
 * files in temporary directories, and skip the attribute checks where the file system refuses user
 * attributes. Two tests set APPIMAGE and APPDIR for the whole process and must unset them, as
 * later tests would see them.
 */
#include "Analytics/QBDownloadSourceTracker.h"
#include "Analytics/SystemLog.h"
#include "Analytics/UserIdentificator.h"
#include "foundation/DefaultsStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QDir>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace velora;

namespace {

// Collects system-log lines while alive.
class SystemLogCapture {
public:
    SystemLogCapture()
    {
        // The sink keeps a pointer to this object, so the capture must stay where it was made and
        // must not be copied.
        setSystemLogSink([this](const QString& line) { lines << line; });
    }
    // Removes the sink before the lines it writes to are gone. It does not bring back an earlier
    // sink, so captures must not be nested: the end of the inner one would leave the outer one
    // deaf.
    ~SystemLogCapture() { setSystemLogSink({}); }
    QStringList lines;
};

// A store file made with the given statements.
QString makeStore(const QTemporaryDir& dir, const char* sql)
{
    // The file name is fixed, so a second call with the same directory would run its statements on
    // the first store. Use one directory for each store.
    const QString path = dir.filePath(QStringLiteral("events.db"));
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    char* error = nullptr;
    // One call runs all the statements in the text. A failure is recorded and the function goes
    // on, since the fatal assertions cannot be used in a function that returns a value.
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK)
        ADD_FAILURE() << error;
    // The message belongs to SQLite and has to go back to it. After success it is still null,
    // which sqlite3_free accepts.
    sqlite3_free(error);
    sqlite3_close(db);
    return path;
}

// The columns in an order of their own, with some the reader does not want: it must pick by name.
constexpr const char* kTable =
    "CREATE TABLE LSQuarantineEvent (LSQuarantineTimeStamp REAL, LSQuarantineAgentName TEXT, "
    "LSQuarantineDataURLString TEXT, LSQuarantineSenderName TEXT, LSQuarantineEventIdentifier TEXT);";

// The part of an entry that the tests compare. The optional fields keep an absent value apart from
// an empty text.
struct Row {
    std::optional<QString> id;
    double timestamp;
    std::optional<QString> url;
};

std::vector<Row> rows(const QList<QBQuarantineEntry>& entries)
{
    std::vector<Row> result;
    // The order of the entries is kept, so comparing rows also checks the order in which they were
    // read.
    for (const auto& entry : entries)
        result.push_back({entry.eventIdentifier(), entry.timestamp(), entry.dataURLString()});
    return result;
}

// The times are compared exactly, which is sound for the values used here, as 300.5 and the whole
// numbers have exact binary forms.
bool operator==(const Row& a, const Row& b)
{
    return a.id == b.id && a.timestamp == b.timestamp && a.url == b.url;
}

// GoogleTest finds this by its name and the namespace of Row, and prints the fields with it when a
// comparison fails.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << "{" << row.id.value_or(QStringLiteral("<none>")).toStdString() << ", " << row.timestamp << ", "
         << row.url.value_or(QStringLiteral("<none>")).toStdString() << "}";
}

// Sets a user attribute, or says why the file system refuses it.
std::optional<std::string> setAttribute(const QString& path, const char* name, const QByteArray& value)
{
    // With flags 0 the attribute is created or replaced, so a test can set the same name again
    // with another value. Callers use the returned text as the reason for skipping.
    if (setxattr(QFile::encodeName(path).constData(), name, value.constData(), size_t(value.size()), 0) == 0)
        return std::nullopt;
    return std::string("user attributes are refused here: ") + std::strerror(errno);
}

// Opening for writing is enough to create the empty file, and the QFile closes it on leaving the
// function.
QString touch(const QTemporaryDir& dir, const QString& name)
{
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    return file.fileName();
}

} // namespace

TEST(QBQuarantine, ReadsIdentifierTimeAndUrlColumnsByName)
{
    QTemporaryDir dir;
    // The values follow the column order of kTable: time, agent, address, sender, identifier. The
    // byte C3 must be followed by a continuation byte and 28 is none, so both CAST values are text
    // that is not valid UTF-8.
    const QString store = makeStore(dir, (QByteArray(kTable) + R"(
        INSERT INTO LSQuarantineEvent VALUES (300.5, 'Browser', 'https://a.example/velora.AppImage', 's', 'A');
        INSERT INTO LSQuarantineEvent VALUES (100, 'Browser', 'https://b.example/b', 's', NULL);
        INSERT INTO LSQuarantineEvent VALUES (200, 'Browser', NULL, 's', 'C');
        INSERT INTO LSQuarantineEvent VALUES ('late', 'Browser', 'https://d.example/d', 's', 'D');
        INSERT INTO LSQuarantineEvent VALUES (5, 'Browser', CAST(X'68C328' AS TEXT), 's', 'E');
        INSERT INTO LSQuarantineEvent VALUES (6, 'Browser', 'https://f.example/f', 's', CAST(X'C328' AS TEXT));
        INSERT INTO LSQuarantineEvent VALUES (7, 'Browser', X'68747470', 's', 'G');
    )").constData());
    // A row stands or falls with its address: a NULL one (C), a badly encoded one (E) and a blob
    // (G) drop the row. An unusable identifier only becomes empty, and the time 'late' reads as 0.
    // The rows come in the order they were inserted, not by time.
    const std::vector<Row> expected{
        {QStringLiteral("A"), 300.5, QStringLiteral("https://a.example/velora.AppImage")},
        {QString(), 100, QStringLiteral("https://b.example/b")},
        {QStringLiteral("D"), 0, QStringLiteral("https://d.example/d")},
        {QString(), 6, QStringLiteral("https://f.example/f")},
    };
    EXPECT_EQ(rows(QBQuarantine(store).entries()), expected);
}

TEST(QBQuarantine, StoresThatCannotBeReadGiveNoEntries)
{
    QTemporaryDir dir;
    SystemLogCapture log;
    const QString missing = dir.filePath(QStringLiteral("missing.db"));
    EXPECT_TRUE(QBQuarantine(missing).entries().isEmpty());
    // The store is the system's: a reader never creates it.
    EXPECT_FALSE(QFileInfo::exists(missing));

    // SQLite puts off reading the file header, so a file of this kind opens without an error and
    // fails only at the first statement.
    QFile garbage(dir.filePath(QStringLiteral("garbage.db")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    EXPECT_TRUE(QBQuarantine(garbage.fileName()).entries().isEmpty());

    // This one is a sound database that merely lacks the table, so the query is what fails.
    const QString noTable = makeStore(dir, "CREATE TABLE other (x TEXT);");
    EXPECT_TRUE(QBQuarantine(noTable).entries().isEmpty());
    // None of the three cases may write to the log. Only a store that exists but cannot be opened
    // is reported, as the next test shows.
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join(QLatin1Char('\n')).toStdString();
}

// Root reads any file, so the unreadable store is checked in a child without root's rights.
TEST(QBQuarantine, AnUnreadableStoreIsReported)
{
    QTemporaryDir dir;
    // QTemporaryDir makes its directory for the owner alone. It is opened to others so that the
    // child, under another user id, can reach the store and is stopped by the permissions of the
    // file itself.
    const QString store = makeStore(dir, kTable);
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    ::chmod(QFile::encodeName(store).constData(), 0);
    // The child reports through its exit code: 0 when there are no entries and exactly the one log
    // line, 1 when either differs, 2 when it could not give up root's rights. _exit skips the
    // destructors, so the child does not delete the temporary directory that the parent still
    // owns.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && setuid(65534) != 0)
                _exit(2);
            SystemLogCapture log;
            const bool empty = QBQuarantine(store).entries().isEmpty();
            _exit(empty && log.lines == QStringList{QStringLiteral("Failed to open database!")} ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(QBQuarantine, QuarantineAttributeFields)
{
    QTemporaryDir dir;
    const QString file = touch(dir, QStringLiteral("app"));
    // A file without the attribute, a path without a file and a null path all give the same
    // answer, nothing.
    EXPECT_EQ(QBQuarantine::quarantineXATTRsForPath(file), std::nullopt);
    EXPECT_EQ(QBQuarantine::quarantineXATTRsForPath(dir.filePath(QStringLiteral("none"))), std::nullopt);
    EXPECT_EQ(QBQuarantine::quarantineXATTRsForPath(QString()), std::nullopt);
    if (const auto refused = setAttribute(file, "user.com.apple.quarantine", "0083;5f3a;Browser;EVENT-1"))
        GTEST_SKIP() << *refused;
    EXPECT_EQ(QBQuarantine::quarantineXATTRsForPath(file),
              (QStringList{"0083", "5f3a", "Browser", "EVENT-1"}));
    // An attribute that is present but empty is not the same as none: splitting it gives one empty
    // field.
    setAttribute(file, "user.com.apple.quarantine", "");
    EXPECT_EQ(QBQuarantine::quarantineXATTRsForPath(file), QStringList{QString()});
    // One badly encoded field voids the whole attribute; the good fields around it are not
    // returned.
    setAttribute(file, "user.com.apple.quarantine", "00;\xC3\x28;x;y");
    EXPECT_EQ(QBQuarantine::quarantineXATTRsForPath(file), std::nullopt);
}

TEST(QBQuarantine, TheSystemRecordIsTheOriginOfTheDownloadedFile)
{
    QTemporaryDir dir;
    const QString file = touch(dir, QStringLiteral("Velora.AppImage"));
    // originOfFile returns an object even for a file without an origin, so the result can be used
    // directly and simply has no entries.
    EXPECT_TRUE(QBQuarantine::originOfFile(file)->entries().isEmpty());
    if (const auto refused = setAttribute(file, "user.xdg.origin.url", "https://get.example/velora?cid=abc"))
        GTEST_SKIP() << *refused;
    const auto entries = QBQuarantine::originOfFile(file)->entries();
    // This check has to be fatal, because the next lines read the first entry.
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].dataURLString(), QStringLiteral("https://get.example/velora?cid=abc"));
    // The origin attribute holds just an address, so the identifier is absent, unlike a NULL
    // identifier in a store, which reads as an empty text.
    EXPECT_EQ(entries[0].eventIdentifier(), std::nullopt);
    // The byte FF never occurs in UTF-8, so the address is refused and no entry is made.
    setAttribute(file, "user.xdg.origin.url", "https://get.example/\xFF");
    EXPECT_TRUE(QBQuarantine::originOfFile(file)->entries().isEmpty());
}

TEST(QBQuarantine, TheApplicationFileIsTheAppImageItRunsFrom)
{
    const QString executable = QCoreApplication::applicationFilePath();
    const QString folder = QFileInfo(executable).path();
    // APPIMAGE counts only when APPDIR is the folder the running executable lies in. With APPDIR
    // at /elsewhere the variables describe some other program, perhaps the one that started this
    // one, and the executable's own path is used. An empty APPIMAGE falls back the same way.
    const std::vector<std::tuple<const char*, QString, QString>> cases{
        {"/downloads/Velora.AppImage", folder, QStringLiteral("/downloads/Velora.AppImage")},
        {"/downloads/Velora.AppImage", QStringLiteral("/elsewhere"), executable},
        {"", folder, executable},
    };
    for (const auto& [image, mount, expected] : cases) {
        qputenv("APPIMAGE", image);
        qputenv("APPDIR", mount.toUtf8());
        EXPECT_EQ(QBQuarantine::applicationPath(), expected) << image << " " << mount.toStdString();
    }
    qunsetenv("APPIMAGE");
    qunsetenv("APPDIR");
}

TEST(QBQuarantineEntry, BuiltFromADictionary)
{
    // Values of the wrong type are not converted: a QUrl in a text field reads as absent, although
    // a QVariant could turn it into text, and a word as the type reads as 0. A key that is left
    // out, here the bundle identifier, is absent too. The alias is handed back as the variant it
    // came in.
    const auto entry = QBQuarantineEntry::entryWithDictionary({
        {QBQuarantineEntry::eventIdentifierKey, QStringLiteral("E")},
        {QBQuarantineEntry::agentNameKey, QStringLiteral("Browser")},
        {QBQuarantineEntry::timestampKey, 12.5},
        {QBQuarantineEntry::dataURLStringKey, QUrl(QStringLiteral("https://not.a/string"))},
        {QBQuarantineEntry::typeKey, QStringLiteral("seven")},
        {QBQuarantineEntry::originURLStringKey, QStringLiteral("https://origin.example/")},
        {QBQuarantineEntry::originAliasKey, QByteArray("alias")},
    });
    EXPECT_EQ(entry.eventIdentifier(), QStringLiteral("E"));
    EXPECT_EQ(entry.agentName(), QStringLiteral("Browser"));
    EXPECT_EQ(entry.agentBundleIdentifier(), std::nullopt);
    EXPECT_EQ(entry.timestamp(), 12.5);
    EXPECT_EQ(entry.dataURLString(), std::nullopt);
    EXPECT_EQ(entry.type(), 0);
    EXPECT_EQ(entry.originURLString(), QStringLiteral("https://origin.example/"));
    EXPECT_EQ(entry.originAlias(), QVariant(QByteArray("alias")));
}

namespace {

// A store and an application file with the given quarantine attribute (none when null).
struct Installation {
    // Declared first so that it exists before the files are made in it; when the object goes, the
    // directory and its files go too.
    QTemporaryDir dir;
    QString store;
    QString application;

    Installation(const char* insertRows, const QByteArray& attribute)
    {
        store = makeStore(dir, (std::string(kTable) + insertRows).c_str());
        application = touch(dir, QStringLiteral("velora"));
        // Null and empty differ here: QByteArray() leaves the file without an attribute, while ""
        // would set an empty one.
        if (!attribute.isNull())
            refused = setAttribute(application, "user.com.apple.quarantine", attribute);
    }

    // Gives nothing both when no entry was chosen and when the chosen one has no address.
    std::optional<QString> chosenUrl() const
    {
        const auto entry = QBDownloadSourceTracker(std::make_shared<QBQuarantine>(store), application).installSourceEntry();
        return entry ? entry->dataURLString() : std::nullopt;
    }

    // Why the attribute could not be set. The constructor cannot skip a test itself, so each test
    // looks at this before it trusts the outcome.
    std::optional<std::string> refused;
};

// MINE is neither the newest nor does its address name the product, so only the attribute can
// select it. NEWEST has the latest time but no product name in its address, and NEWER spells the
// name in capitals, so it wins over OLD (500 against 300) only if case is ignored.
constexpr const char* kEvents = R"(
    INSERT INTO LSQuarantineEvent VALUES (300, 'B', 'https://a.example/Velora-2.AppImage', 's', 'OLD');
    INSERT INTO LSQuarantineEvent VALUES (100, 'B', 'https://b.example/setup?cid=x', 's', 'MINE');
    INSERT INTO LSQuarantineEvent VALUES (500, 'B', 'https://c.example/VELORA_beta', 's', 'NEWER');
    INSERT INTO LSQuarantineEvent VALUES (900, 'B', 'https://d.example/other', 's', 'NEWEST');
)";

} // namespace

TEST(QBDownloadSourceTracker, TheEventNamedByTheAttributeWins)
{
    // The event identifier is the fourth of the fields separated by semicolons.
    Installation installation(kEvents, "0083;5f3a;Browser;MINE");
    if (installation.refused)
        GTEST_SKIP() << *installation.refused;
    EXPECT_EQ(installation.chosenUrl(), QStringLiteral("https://b.example/setup?cid=x"));
}

TEST(QBDownloadSourceTracker, ElseTheNewestUrlNamingTheProduct)
{
    // With three fields MINE stands in the agent's place and is not taken for an identifier. An
    // address with "vel-ora" does not name the product, so that store yields nothing although it
    // has a record.
    const std::vector<std::tuple<const char*, QByteArray, std::optional<QString>>> cases{
        // No attribute, an unknown event, too few fields, an identifier that differs in case.
        {kEvents, QByteArray(), QStringLiteral("https://c.example/VELORA_beta")},
        {kEvents, "0083;5f3a;Browser;GONE", QStringLiteral("https://c.example/VELORA_beta")},
        {kEvents, "0083;5f3a;MINE", QStringLiteral("https://c.example/VELORA_beta")},
        {kEvents, "0083;5f3a;Browser;mine", QStringLiteral("https://c.example/VELORA_beta")},
        // Equally old records keep the store's order.
        {R"(INSERT INTO LSQuarantineEvent VALUES (0, 'B', 'https://first.example/velora', 's', 'A');
            INSERT INTO LSQuarantineEvent VALUES (0, 'B', 'https://second.example/velora', 's', 'B');)",
         QByteArray(), QStringLiteral("https://first.example/velora")},
        {"INSERT INTO LSQuarantineEvent VALUES (1, 'B', 'https://x.example/vel-ora', 's', 'A');", QByteArray(),
         std::nullopt},
        {"", QByteArray(), std::nullopt},
    };
    for (const auto& [insert, attribute, expected] : cases) {
        Installation installation(insert, attribute);
        if (installation.refused)
            GTEST_SKIP() << *installation.refused;
        EXPECT_EQ(installation.chosenUrl(), expected) << attribute.toStdString();
    }
    // A tracker with no quarantine object and an empty path must still answer, with no entry.
    EXPECT_FALSE(QBDownloadSourceTracker(nullptr, QString()).installSourceEntry().has_value());
}

TEST(QBDownloadSourceTracker, TheProgramFilesOwnOriginGivesItsCampaignIdWhateverTheAddressNames)
{
    QTemporaryDir dir;
    const QString image = touch(dir, QStringLiteral("Velora.AppImage"));
    // Tries the attribute before the environment is touched, so that a skip leaves no variables
    // behind.
    if (const auto refused = setAttribute(image, "user.xdg.origin.url", "probe"))
        GTEST_SKIP() << *refused;
    // Running from the AppImage: the program file is the image, as the program finds it.
    qputenv("APPIMAGE", QFile::encodeName(image));
    // The image is accepted as the program file only if APPDIR is the folder of the running
    // executable, so the test names its own folder.
    qputenv("APPDIR", QFile::encodeName(QFileInfo(QCoreApplication::applicationFilePath()).path()));
    // The first address does not name the product and still gives "abc": the file's own origin
    // needs no match by name. An address without a cid, or no origin at all, gives no id.
    const std::vector<std::pair<QByteArray, std::optional<QString>>> rows{
        {"https://cdn.example/download?cid=abc", QStringLiteral("abc")},
        {"https://get.example/Velora.AppImage?cid=named", QStringLiteral("named")},
        {"https://cdn.example/download", std::nullopt},
        {QByteArray(), std::nullopt},
    };
    // The attribute is removed before each case, or the last one, which sets none, would still
    // find the address of the case before it.
    for (const auto& [origin, expected] : rows) {
        ::removexattr(QFile::encodeName(image).constData(), "user.xdg.origin.url");
        if (!origin.isNull())
            setAttribute(image, "user.xdg.origin.url", origin);
        // Each case starts with an empty defaults file, so no id saved by an earlier case can
        // answer for this one.
        QTemporaryDir config;
        UserIdentificator identificator(std::make_shared<DefaultsStore>(config.filePath("defaults.json")), dir.path());
        EXPECT_EQ(identificator.cid(), expected) << origin.toStdString();
    }
    qunsetenv("APPIMAGE");
    qunsetenv("APPDIR");
}
