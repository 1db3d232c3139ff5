/*
 * Tests a persistent key-value store that keeps its values, each with a type tag, in one JSON
 * file. Most tests write through one store and then open a second one on the same path, or read
 * the raw bytes, to tell what reached the disk from what is only in memory. Others plant a
 * damaged, newer or mislabelled file first and check what the store makes of it. Console capture
 * is set up before the store is constructed, so that messages logged while loading are caught.
 */
#include "foundation/DefaultsStore.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>
#include <thread>
#include <vector>

using namespace velora;

namespace {

// Each test gets a fixture of its own and so a fresh temporary folder, removed with it; no stored
// value carries over to another test.
class DefaultsStoreTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath("defaults.json"); }
    // Gives an empty array when the file cannot be opened, so a missing file and an empty one look
    // alike to the caller.
    QByteArray fileBytes() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A failed ASSERT leaves only this helper, not the calling test. The QFile destructor flushes
    // and closes, so the bytes are on disk when it returns.
    void writeFile(const QByteArray& bytes) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(DefaultsStoreTest, EveryTypeSurvivesAReopenWithItsType)
{
    // Mixes a time before the epoch with a list of three element types, so tags have to be kept at
    // every depth.
    const QVariantMap nested{{"flag", false}, {"when", QVariant::fromValue(Date::fromMicroseconds(-1))},
                             {"list", QVariantList{qint64(1), QStringLiteral("two"), 3.5}}};
    // Values that a plain JSON round trip could change: the largest qint64 has no exact double,
    // 2.0 could come back as an integer, and the date needs microseconds. The byte array holds a
    // zero byte, so its length is passed explicitly.
    const std::vector<std::pair<QString, QVariant>> values{
        {"bool", true},
        {"integer", qint64(std::numeric_limits<qint64>::max())},
        {"negative", qint64(-7)},
        {"double", 0.1},
        {"wholeDouble", 2.0},
        {"text", QStringLiteral("naïve \"quoted\"\n")},
        {"date", QVariant::fromValue(Date::fromMicroseconds(1'700'000'000'123'457))},
        {"distantPast", QVariant::fromValue(Date::distantPast())},
        {"data", QByteArray("\0\xff\x01zz", 5)},
        {"list", QVariantList{true, QVariantMap{{"a", qint64(1)}}}},
        {"map", nested},
    };
    {
        // The block destroys this store before the file is reopened, so the values below have to
        // come from disk.
        DefaultsStore store(path());
        for (const auto& [key, value] : values)
            store.setObject(key, value);
    }
    DefaultsStore reopened(path());
    for (const auto& [key, value] : values) {
        SCOPED_TRACE(key.toStdString());
        const QVariant read = reopened.object(key);
        // Compared separately because QVariant equality converts between numeric types: qint64(2)
        // equals 2.0.
        EXPECT_EQ(read.metaType(), value.metaType());
        EXPECT_EQ(read, value);
    }
    EXPECT_EQ(reopened.value<Date>("distantPast"), Date::distantPast());
    EXPECT_EQ(reopened.value<double>("wholeDouble"), 2.0);
    EXPECT_EQ(reopened.object("wholeDouble").metaType().id(), QMetaType::Double);
}

TEST_F(DefaultsStoreTest, SmallIntegersAreWidenedAndForeignTypesRefused)
{
    DefaultsStore store(path());
    store.setObject("int", 5);
    EXPECT_EQ(store.object("int").metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(store.integer("int"), 5);
    // Widening reaches into containers: the int inside the list is stored as a 64-bit integer too.
    store.setObject("nestedInt", QVariantList{int(3)});
    EXPECT_EQ(store.object("nestedInt").toList().at(0).metaType().id(), QMetaType::LongLong);

    EXPECT_THROW(store.setObject("point", QPoint(1, 2)), DefaultsError);
    EXPECT_THROW(store.setObject("nan", std::numeric_limits<double>::quiet_NaN()), DefaultsError);
    // One unsupported element refuses the whole list, not just that element.
    EXPECT_THROW(store.setObject("deep", QVariantList{QPoint()}), DefaultsError);
    // The largest quint64 does not fit the signed 64-bit integer that the store uses.
    EXPECT_THROW(store.setObject("huge", quint64(std::numeric_limits<quint64>::max())), DefaultsError);
    // A refused write leaves no partial entry behind.
    EXPECT_FALSE(store.object("point").isValid());
    EXPECT_FALSE(store.object("deep").isValid());
}

TEST_F(DefaultsStoreTest, RegisteredFallbacksApplyWhileNothingIsStoredAndAreNeverWritten)
{
    DefaultsStore store(path());
    store.registerDefaults({{"flag", true}, {"count", 2}});
    EXPECT_EQ(store.value<bool>("flag"), true);
    EXPECT_EQ(store.integer("count"), 2);
    EXPECT_EQ(store.registeredValue("count"), QVariant(qint64(2)));

    // A stored false must win over the registered true: what counts is whether a value is stored,
    // not what it is. Removing it brings the fallback back.
    store.setObject("flag", false);
    EXPECT_EQ(store.value<bool>("flag"), false);
    store.removeObject("flag");
    EXPECT_EQ(store.value<bool>("flag"), true);

    // This store has registered nothing, so a value found here could only have come from the file.
    DefaultsStore reopened(path());
    EXPECT_FALSE(reopened.object("flag").isValid());
    EXPECT_FALSE(reopened.object("count").isValid());
}

TEST_F(DefaultsStoreTest, AValueOfAnotherTypeReadsAsTheFallback)
{
    DefaultsStore store(path());
    store.registerDefaults({{"flag", true}, {"when", QVariant::fromValue(Date::distantPast())}});
    // Each type differs from the registered one, so the reads below give the fallback and do not
    // convert "no" or 12.
    store.setObject("flag", QStringLiteral("no"));
    store.setObject("when", qint64(12));
    store.setObject("plain", QStringLiteral("text"));
    store.setObject("whole", qint64(900));
    store.setObject("fraction", 1.5);

    EXPECT_EQ(store.value<bool>("flag"), true);
    EXPECT_EQ(store.value<Date>("when"), Date::distantPast());
    // With no fallback registered, value() gives nullopt, while integer() gives 0.
    EXPECT_EQ(store.value<bool>("plain"), std::nullopt);
    EXPECT_EQ(store.integer("plain"), 0);
    EXPECT_EQ(store.value<QVariantMap>("plain"), std::nullopt);
    // A whole number may be read as a real, but not the reverse: 1.5 read as an integer gives 0,
    // not a truncated 1.
    EXPECT_EQ(store.real("whole"), 900.0);
    EXPECT_EQ(store.integer("fraction"), 0);
    EXPECT_EQ(store.value<QString>("plain"), QStringLiteral("text"));
}

TEST_F(DefaultsStoreTest, EachWriteReplacesTheFileWholeAndLeavesNothingBeside)
{
    DefaultsStore store(path());
    store.setObject("a", qint64(1));
    store.setObject("b", QStringLiteral("x"));
    store.removeObject("a");

    QJsonParseError error;
    // Parsing the raw bytes checks the file itself: text left over from a longer earlier write
    // would make this fail.
    const QJsonDocument document = QJsonDocument::fromJson(fileBytes(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    const QJsonObject values = document.object().value("values").toObject();
    EXPECT_EQ(values.keys(), QStringList{"b"});
    // A temporary file left by one of the three writes would show up in this listing.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"defaults.json"});
}

TEST_F(DefaultsStoreTest, AnUnreadableFileIsMovedAsideAndTheStoreStartsAfresh)
{
    // In order: truncated JSON, an array at the root, no format, a format that is a string, and
    // format 0. The last three hold a well-formed entry "a", which must still not be read.
    const QByteArray cases[] = {
        R"({"format": 1, "values": {"a": {"type": "bool")",
        R"([{"format": 1}])",
        R"({"values": {"a": {"type": "bool", "value": true}}})",
        R"({"format": "1", "values": {"a": {"type": "bool", "value": true}}})",
        R"({"format": 0, "values": {"a": {"type": "bool", "value": true}}})",
    };
    for (const QByteArray& garbage : cases) {
        SCOPED_TRACE(garbage.toStdString());
        // A folder for each case, so that exactly one file moved aside can be expected below.
        QTemporaryDir folder;
        const QString file = folder.filePath("defaults.json");
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(garbage);
        }
        test::ConsoleCapture capture;
        DefaultsStore store(file);
        EXPECT_FALSE(store.object("a").isValid());
        // Starting afresh includes writing: this has to create a new file under the original name
        // while the old bytes stay in the one moved aside.
        store.setObject("b", true);

        // The end of the name varies, so the file is found by pattern.
        const QStringList aside = QDir(folder.path()).entryList({"defaults.json.unreadable-*"}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        QFile kept(folder.filePath(aside.front()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), garbage);
        ASSERT_EQ(capture.lines().size(), 1);
        EXPECT_TRUE(capture.contains(aside.front()));
        EXPECT_EQ(DefaultsStore(file).value<bool>("b"), true);
    }
}

TEST_F(DefaultsStoreTest, ANewerFormatIsReadButNeverWritten)
{
    // Holds a type and a root key, "polygon" and "extra", that a rewrite could lose, which is why
    // a newer file has to stay as it is.
    const QByteArray newer = R"({"format": 2, "values": {
        "count": {"type": "integer", "value": 3},
        "name": {"type": "text", "value": "kept"},
        "shape": {"type": "polygon", "value": [1, 2]}
    }, "extra": true})";
    writeFile(newer);
    test::ConsoleCapture capture;
    {
        DefaultsStore store(path());
        EXPECT_EQ(store.value<qint64>("count"), 3);
        EXPECT_EQ(store.value<QString>("name"), QStringLiteral("kept"));
        // Changes take effect in memory only: count reads as 4 from this store, but a store opened
        // later still reads 3 from the file.
        store.setObject("count", qint64(4));
        store.removeObject("name");
        EXPECT_EQ(store.value<qint64>("count"), 4);
        EXPECT_FALSE(store.object("name").isValid());
    }
    EXPECT_EQ(fileBytes(), newer);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"defaults.json"});
    // One message for the whole session, although both a write and a removal were kept from the
    // file.
    ASSERT_EQ(capture.lines().size(), 1);
    EXPECT_TRUE(capture.contains("newer format"));
    EXPECT_EQ(DefaultsStore(path()).value<qint64>("count"), 3);
}

TEST_F(DefaultsStoreTest, EntriesWhoseTagDoesNotMatchTheirValueAreDropped)
{
    // Each entry is judged by itself, so "good" survives its neighbours. In "badList" the list is
    // sound but its element is a number tagged as text, and that drops the entire list.
    writeFile(R"({"format": 1, "values": {
        "good": {"type": "integer", "value": 3},
        "fraction": {"type": "integer", "value": 3.5},
        "mislabelled": {"type": "bool", "value": "yes"},
        "badData": {"type": "data", "value": "%%%"},
        "badList": {"type": "list", "value": [{"type": "text", "value": 1}]},
        "unknown": {"type": "colour", "value": "red"}
    }})");
    DefaultsStore store(path());
    EXPECT_EQ(store.object("good"), QVariant(qint64(3)));
    for (const char* key : {"fraction", "mislabelled", "badData", "badList", "unknown"})
        EXPECT_FALSE(store.object(key).isValid()) << key;
}

TEST_F(DefaultsStoreTest, FailedWriteIsReportedAndTheValueStaysReadable)
{
    // Creates the file that stands where the blocked path needs a folder.
    writeFile("");
    const QString blocked = path() + "/defaults.json"; // its folder is a file
    test::ConsoleCapture capture;
    DefaultsStore store(blocked);
    // The failure is logged, not thrown, and the value stays in memory for this store.
    store.setObject("a", true);
    EXPECT_TRUE(capture.contains("could not be written"));
    EXPECT_EQ(store.value<bool>("a"), true);
}

TEST_F(DefaultsStoreTest, ChangesAreAnnouncedPerWriteOnTheWritingThread)
{
    DefaultsStore store(path());
    std::vector<std::pair<QString, std::thread::id>> seen;
    std::mutex mutex;
    // Connecting a lambda without a context object calls it directly on the emitting thread, hence
    // the mutex and the recorded thread id.
    QObject::connect(&store, &DefaultsStore::changed, [&](const QString& key) {
        std::lock_guard lock(mutex);
        seen.emplace_back(key, std::this_thread::get_id());
    });
    std::thread::id writer;
    std::thread thread([&] {
        writer = std::this_thread::get_id();
        store.setObject("a", true);
        // Writing an equal value is announced again, and so is removing "b", which was never
        // stored.
        store.setObject("a", true);
        store.removeObject("b");
    });
    // Both writer and seen are filled on the other thread, so they may be read only after this
    // join.
    thread.join();
    const std::vector<std::pair<QString, std::thread::id>> expected{{"a", writer}, {"a", writer}, {"b", writer}};
    EXPECT_EQ(seen, expected);
}

TEST_F(DefaultsStoreTest, ConcurrentWritersLoseNothing)
{
    constexpr int kThreads = 4;
    constexpr int kWrites = 10;
    {
        DefaultsStore store(path());
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&store, t] {
                // Each thread writes keys of its own, such as "k2-7" with the value 7, so a
                // missing key means that one write was saved over another.
                for (int i = 0; i < kWrites; ++i)
                    store.setObject(QStringLiteral("k%1-%2").arg(t).arg(i), qint64(i));
            });
        }
        for (auto& thread : threads)
            thread.join();
    }
    // Reading through a new store checks all 40 entries in the file, not the first store's memory.
    DefaultsStore reopened(path());
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kWrites; ++i)
            EXPECT_EQ(reopened.integer(QStringLiteral("k%1-%2").arg(t).arg(i)), i);
}
