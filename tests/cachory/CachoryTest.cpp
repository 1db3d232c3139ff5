/*
 * Exercises a picture cache against real folders on disk while its work runs on virtual time. The
 * fixture's helpers subscribe to a stream, run the scheduler until the work is done and return the
 * recorded events, so a test reads as plain calls followed by checks on the files. Most checks
 * look at both sides: what the stream reported and what the folder then holds. Tests that count
 * console lines start capturing before the call that logs, and those that limit file size do so in
 * a scope that ends before room is expected again.
 */
#include "Cachory/Cachory.h"
#include "Cachory/CachoryError.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"
#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

using namespace velora;
using namespace velora::test;

namespace {

// A missing or unreadable file gives the same empty result as an empty file, so comparisons are
// meaningful against non-empty data.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the missing parent folders first, which lets tests place files the cache did not write.
// A failed ASSERT returns from this helper alone; the calling test carries on with the failure
// recorded.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Rethrowing is how the type behind an exception_ptr is reached. Anything that is not an Error
// gives an empty text, and a null pointer must not be passed, so callers assert on the failure
// first.
QString messageOf(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Error& error) {
        return error.message();
    } catch (...) {
        return {};
    }
}

// Hidden and system entries are listed too, so dot folders, leftover temporary files and dangling
// links show up in the comparisons. The result is sorted by name, and expected lists have to be in
// that order.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// The cache's queues run on virtual time: work happens when the test runs the scheduler.
class CachoryTest : public ::testing::Test {
protected:
    // Declaration order matters here: the scheduler's scope is in place before the cache is
    // created, and on destruction the cache is released before its folder is deleted.
    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    QTemporaryDir caches;
    std::shared_ptr<Cachory> cachory = Cachory::create(caches.path());

    QString root() const { return caches.path() + QStringLiteral("/pictures"); }

    // Subscribes before starting the scheduler, because the stream's work is queued and runs
    // inside start(). The virtual times of the recorded events are dropped, leaving values that
    // compare directly.
    template <class T>
    std::vector<rx::Event<T>> run(const rx::Observable<T>& stream)
    {
        auto observer = scheduler->createObserver<T>();
        stream.subscribe(rx::AnyObserver<T>(observer));
        scheduler->start();
        std::vector<rx::Event<T>> events;
        for (const auto& recorded : observer->events())
            events.push_back(recorded.value);
        return events;
    }

    // A miss is not an error: the stream sends one element holding nullopt and then completes,
    // which makes two events just like a hit. The expectations tell a real miss from a stream that
    // sent no element.
    std::optional<QUrl> lookup(const QString& id, PictureType type)
    {
        const auto events = run(cachory->url(id, type));
        EXPECT_EQ(events.size(), 2u);
        EXPECT_TRUE(events.back().isCompleted());
        return events.empty() || !events.front().isNext() ? std::nullopt : events.front().element();
    }

    // Success is one URL followed by completion. A refused picture ends in a single error event,
    // so it fails the count here and returns an empty URL; tests that expect a refusal use
    // addFailure instead.
    QUrl add(const QByteArray& data, const QString& id, PictureType type)
    {
        const auto events = run(cachory->add(data, id, type));
        EXPECT_EQ(events.size(), 2u);
        return events.empty() || !events.front().isNext() ? QUrl() : events.front().element();
    }

    // Returns null unless the stream is exactly one error event, so asserting on the result also
    // proves that no URL was sent before the failure.
    std::exception_ptr addFailure(const QByteArray& data, const QString& id, PictureType type)
    {
        const auto events = run(cachory->add(data, id, type));
        return events.size() == 1 && events.front().isError() ? events.front().error() : nullptr;
    }

    // The cache's clear returns no stream to wait on. Its work is queued, so the folders are still
    // there until the scheduler has run.
    void clear(const QSet<QString>& exceptIds)
    {
        cachory->clear(exceptIds);
        scheduler->start();
    }
};

} // namespace

TEST(PictureTypeTest, TextsAreTheFileNames)
{
    for (auto type : {PictureType::original, PictureType::large, PictureType::medium, PictureType::small})
        EXPECT_EQ(pictureTypeFromString(toString(type)), type);
    EXPECT_EQ(toString(PictureType::medium), "medium");
    // Parsing is exact: a different case, an empty text, an unknown word and a trailing space each
    // give nullopt instead of a nearest match.
    for (const char* text : {"Original", "", "tiny", "small "})
        EXPECT_EQ(pictureTypeFromString(QString::fromLatin1(text)), std::nullopt) << text;
}

TEST_F(CachoryTest, AddWritesOneFilePerSizeClassAndReplacesIt)
{
    // Looking something up must not create folders either, which is why the root is checked after
    // a lookup and before the first add.
    EXPECT_EQ(lookup(QStringLiteral("img-1"), PictureType::original), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(root())) << "nothing is created before the first add";

    const QString original = root() + QStringLiteral("/img-1/original");
    EXPECT_EQ(add("first", QStringLiteral("img-1"), PictureType::original), QUrl::fromLocalFile(original));
    EXPECT_EQ(contents(original), "first");
    // The URL is the same for both writes, so the changed contents are the only sign that the
    // picture was replaced.
    EXPECT_EQ(add("second", QStringLiteral("img-1"), PictureType::original), QUrl::fromLocalFile(original));
    EXPECT_EQ(contents(original), "second");

    add("thumb", QStringLiteral("img-1"), PictureType::small);
    // With original and small stored, medium is still a miss: a lookup does not fall back to
    // another size.
    EXPECT_EQ(lookup(QStringLiteral("img-1"), PictureType::medium), std::nullopt);
    EXPECT_EQ(lookup(QStringLiteral("img-1"), PictureType::small),
              QUrl::fromLocalFile(root() + QStringLiteral("/img-1/small")));
    EXPECT_EQ(entries(root() + QStringLiteral("/img-1")), QStringList({"original", "small"}));
}

TEST_F(CachoryTest, ClearRemovesEveryIdFolderButTheKeptOnes)
{
    struct Case {
        QSet<QString> keep;
        QStringList left;
    };
    // Folders of ids not kept go, while the plain file and the hidden folder stay in each case.
    // With b kept, a and c are removed; an unknown id in the set changes nothing; naming notes.txt
    // as an id protects no folder, so a, b and c all go.
    const Case cases[] = {
        {{}, {".hidden", "notes.txt"}},
        {{"b"}, {".hidden", "b", "notes.txt"}},
        {{"a", "c", "unknown"}, {".hidden", "a", "c", "notes.txt"}},
        {{"notes.txt"}, {".hidden", "notes.txt"}},
    };
    // The cases share one root, so each round adds the three ids again to start from the same
    // state whatever the round before removed.
    for (const auto& [keep, left] : cases) {
        for (const char* id : {"a", "b", "c"})
            add("bytes", QString::fromLatin1(id), PictureType::medium);
        writeFile(root() + QStringLiteral("/notes.txt"), "plain file");
        writeFile(root() + QStringLiteral("/.hidden/original"), "hidden");

        clear(keep);
        EXPECT_EQ(entries(root()), left) << QStringList(keep.begin(), keep.end()).join(',').toStdString();
    }
    EXPECT_EQ(contents(root() + QStringLiteral("/.hidden/original")), "hidden");
}

TEST_F(CachoryTest, ClearBeforeAnyAddOnlyWarns)
{
    // Capturing has to start before the clear, as the warning about the absent root is logged
    // while the scheduler runs.
    ConsoleCapture console;
    clear({});
    EXPECT_EQ(console.lines(), QStringList{"Warning: Cachory creating FileEnumerator failied"});
    EXPECT_FALSE(QFileInfo::exists(root()));
}

// Catalogue ids that are no plain visible name are stored under an encoded name inside the
// root, so they are found on disk and not fetched again; plain ids keep their own names.
TEST_F(CachoryTest, EveryIdIsStoredInItsOwnFolderInsideTheRoot)
{
    struct Case {
        QString id;
        QString folder;
    };
    // An id with a slash, a NUL or a leading dot gets a dot in front and has those characters and
    // its dots percent-encoded. A percent sign alone keeps an id plain, so "%2Fetc" and "/etc"
    // stay apart as "%2Fetc" and ".%2Fetc". Plain ids do not begin with a dot, so the two kinds of
    // name cannot meet.
    const Case cases[] = {
        {QStringLiteral("good"), QStringLiteral("good")},
        {QStringLiteral("%2Fetc"), QStringLiteral("%2Fetc")},
        {QStringLiteral("a b"), QStringLiteral("a b")},
        {QStringLiteral("a/b"), QStringLiteral(".a%2Fb")},
        {QStringLiteral("/etc"), QStringLiteral(".%2Fetc")},
        {QStringLiteral(".hidden"), QStringLiteral(".%2Ehidden")},
        {QStringLiteral("."), QStringLiteral(".%2E")},
        {QStringLiteral(".."), QStringLiteral(".%2E%2E")},
        {QStringLiteral("../outside"), QStringLiteral(".%2E%2E%2Foutside")},
        {QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"), QStringLiteral(".a%00b")},
    };
    // Taken before the first add, so the later comparison shows any folder created beside the
    // root, as "../outside" would do if used as a path.
    const QStringList before = entries(caches.path());
    QStringList folders;
    for (const auto& [id, folder] : cases) {
        SCOPED_TRACE(id.toStdString());
        const QString picture = root() + QLatin1Char('/') + folder + QStringLiteral("/original");
        // The id itself is the picture's data, which ties each file to the id it was stored for.
        EXPECT_EQ(add(id.toUtf8(), id, PictureType::original), QUrl::fromLocalFile(picture));
        EXPECT_EQ(contents(picture), id.toUtf8());
        EXPECT_EQ(lookup(id, PictureType::original), QUrl::fromLocalFile(picture));
        folders << folder;
    }
    // The listing on disk comes back sorted, so the expected names are sorted as well. Equal lists
    // also mean that no two ids shared a folder.
    folders.sort();
    EXPECT_EQ(entries(root()), folders);
    EXPECT_EQ(entries(caches.path()), before + QStringList{"pictures"});

    // Ids to keep are given as ids, not folder names: "a/b" must be matched to ".a%2Fb". Encoded
    // folders of other ids are removed although their names are hidden, unlike a hidden folder
    // that encodes no id.
    clear({QStringLiteral("a/b"), QStringLiteral("good")});
    EXPECT_EQ(entries(root()), (QStringList{".a%2Fb", "good"}));
}

// An id of any length the catalogue may send is stored once and found again: one too long for
// a file name is stored under a name that fits, in the hidden namespace of encoded ids.
TEST_F(CachoryTest, IdsTooLongForAFileNameAreStoredAndFoundAgain)
{
    struct Case {
        const char* name;
        QString id;
        bool ownName;
    };
    // The limit is 255 bytes, not letters: 128 letters of two UTF-8 bytes each make 256 and no
    // longer fit. A slash and 100 dots are short, but at three characters each plus the leading
    // dot they encode to 304. The last id shares its first 299 letters with the 300-byte one, so
    // cutting names short would make them collide.
    const Case cases[] = {
        {"255 bytes", QString(255, u'a'), true},
        {"256 bytes", QString(256, u'b'), false},
        {"300 bytes", QString(300, u'c'), false},
        {"4096 bytes", QString(4096, u'd'), false},
        {"256 bytes in 128 letters", QString(128, u'\u00e9'), false},
        {"short, with a long encoded name", QStringLiteral("/") + QString(100, u'.'), false},
        {"the same beginning", QString(299, u'c') + QStringLiteral("x"), false},
    };
    ConsoleCapture console;
    QSet<QString> folders;
    QSet<QString> ids;
    for (const auto& [name, id, ownName] : cases) {
        SCOPED_TRACE(name);
        const QUrl stored = add(id.toUtf8(), id, PictureType::original);
        // The rest of the loop takes the stored path apart, so there is no point in going on
        // without a local file.
        ASSERT_TRUE(stored.isLocalFile());
        const QFileInfo picture(stored.toLocalFile());
        EXPECT_EQ(picture.dir().absolutePath(), root() + QLatin1Char('/') + picture.dir().dirName()) << "one folder inside the root";
        // Measured on the encoded name because the file system counts bytes, while a QString's
        // size counts UTF-16 units.
        EXPECT_LE(QFile::encodeName(picture.dir().dirName()).size(), 255);
        EXPECT_EQ(picture.dir().dirName() == id, ownName);
        EXPECT_TRUE(picture.dir().dirName().startsWith(QLatin1Char('.')) || ownName) << "no plain id's name";
        EXPECT_EQ(contents(picture.filePath()), id.toUtf8());
        EXPECT_EQ(lookup(id, PictureType::original), stored) << "found again, not fetched again";
        folders.insert(picture.dir().dirName());
        ids.insert(id);
    }
    // A set drops duplicates, so seven names for seven cases prove that no folder was shared.
    EXPECT_EQ(folders.size(), qsizetype(std::size(cases))) << "each id in a folder of its own";
    EXPECT_TRUE(console.lines().isEmpty()) << console.lines().join('\n').toStdString();

    writeFile(root() + QStringLiteral("/.hidden/original"), "hidden");
    clear(ids);
    // Seven kept folders and the hand-made hidden one make eight. The cache has to derive the same
    // shortened name from an id when clearing as when adding, or kept pictures would be lost.
    EXPECT_EQ(entries(root()).size(), folders.size() + 1) << "the kept ids keep their folders";
    clear({QString(300, u'c')});
    // What remains is the folder of the one kept id and ".hidden". The id that differs from it in
    // the last letter is removed.
    EXPECT_EQ(entries(root()).size(), 2) << "the others go, a hidden folder of no id stays";
    EXPECT_TRUE(lookup(QString(300, u'c'), PictureType::original));
}

TEST_F(CachoryTest, TheEmptyIdIsRefused)
{
    ConsoleCapture console;
    const auto failure = addFailure("evil", QString(), PictureType::original);
    ASSERT_TRUE(failure);
    // The error's type matters as well as its code: an exception of another type leaves this block
    // uncaught and fails the test.
    try {
        std::rethrow_exception(failure);
    } catch (const CachoryError& error) {
        EXPECT_EQ(error.code(), CachoryError::Code::invalidImageId);
    }
    // Adding under the empty id is an error, but looking it up is an ordinary miss, and neither
    // creates the root.
    EXPECT_EQ(lookup(QString(), PictureType::original), std::nullopt);
    EXPECT_TRUE(console.contains(QStringLiteral("Warning: Cachory rejected image id"))) << console.lines().join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(root()));
}

TEST_F(CachoryTest, LinksOutOfTheRootAreNeitherWrittenNorSwept)
{
    QTemporaryDir outside;
    writeFile(outside.path() + QStringLiteral("/precious"), "mine");
    add("bytes", QStringLiteral("a"), PictureType::small);
    // Two places for a link are covered: one standing where an id's folder would be, and one
    // inside a real id folder that clearing will remove.
    ASSERT_TRUE(QFile::link(outside.path(), root() + QStringLiteral("/planted")));
    ASSERT_TRUE(QFile::link(outside.path(), root() + QStringLiteral("/a/inside")));

    ConsoleCapture console;
    EXPECT_TRUE(addFailure("evil", QStringLiteral("planted"), PictureType::small));
    EXPECT_TRUE(console.contains(QStringLiteral("[Cachory] catch error ")));
    // Removing folder "a" has to delete the link inside it as an entry, without descending into
    // the folder it points to.
    clear({});

    EXPECT_EQ(entries(outside.path()), QStringList{"precious"});
    EXPECT_EQ(contents(outside.path() + QStringLiteral("/precious")), "mine");
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/a")));
}

TEST_F(CachoryTest, ALinkPlantedAtThePicturePathIsReplacedNotWrittenThrough)
{
    QTemporaryDir outside;
    const QString precious = outside.path() + QStringLiteral("/precious");
    writeFile(precious, "mine");
    const QString picture = root() + QStringLiteral("/img/original");
    // The folder is made by hand because the link must be in place before the cache writes there
    // for the first time.
    QDir().mkpath(root() + QStringLiteral("/img"));
    ASSERT_TRUE(QFile::link(precious, picture));

    EXPECT_EQ(add("downloaded", QStringLiteral("img"), PictureType::original), QUrl::fromLocalFile(picture));
    EXPECT_EQ(contents(precious), "mine");
    // Reading the picture back would give "downloaded" even through a link, so the path itself
    // must be shown to be a regular file.
    EXPECT_FALSE(QFileInfo(picture).isSymLink());
    EXPECT_EQ(contents(picture), "downloaded");
    EXPECT_EQ(entries(root() + QStringLiteral("/img")), QStringList{"original"});
}

TEST_F(CachoryTest, AnInterruptedWriteKeepsThePreviousPicture)
{
    add("previous", QStringLiteral("img"), PictureType::medium);

    ConsoleCapture console;
    std::exception_ptr failure;
    {
        // The picture is 65536 bytes against a limit of 4096, so the write fails partway. The
        // limit ends with the block, before the results are checked.
        const FileSizeLimit full(4096);
        failure = addFailure(QByteArray(64 * 1024, 'n'), QStringLiteral("img"), PictureType::medium);
    }

    EXPECT_TRUE(failure);
    EXPECT_EQ(console.lines().size(), 1);
    EXPECT_TRUE(console.contains(QStringLiteral("[Cachory] catch error ")));
    // The old bytes survive only if the new ones stay away from this path until they are
    // completely written.
    EXPECT_EQ(contents(root() + QStringLiteral("/img/medium")), "previous");
    EXPECT_EQ(entries(root() + QStringLiteral("/img")), QStringList{"medium"}) << "no temporary file is left";
}

// A disk without room is named by its cause, once however many pictures it refuses; once a
// picture is stored again, the next lack of room is told again.
TEST_F(CachoryTest, ADiskWithoutRoomIsToldOnceByItsCause)
{
    // The system's own text is looked up at run time, since its wording depends on the platform
    // and locale.
    const QString cause = QString::fromLocal8Bit(std::strerror(EFBIG));
    ConsoleCapture console;
    {
        const FileSizeLimit full(4096);
        for (const char* id : {"a", "b", "c"}) {
            const auto failure = addFailure(QByteArray(64 * 1024, 'n'), QString::fromLatin1(id), PictureType::original);
            ASSERT_TRUE(failure) << id;
            EXPECT_TRUE(messageOf(failure).endsWith(cause)) << messageOf(failure).toStdString();
        }
    }
    // Three refusals, each an error to its own caller, leave one line on the console.
    ASSERT_EQ(console.lines().size(), 1);
    EXPECT_TRUE(console.lines().front().startsWith(QStringLiteral("[Cachory] catch error ")));
    EXPECT_TRUE(console.lines().front().endsWith(cause)) << console.lines().front().toStdString();

    // This success is what arms the report again: the refusal of "e" below then adds the second
    // line.
    EXPECT_FALSE(add("room again", QStringLiteral("d"), PictureType::original).isEmpty());
    {
        const FileSizeLimit full(4096);
        EXPECT_TRUE(addFailure(QByteArray(64 * 1024, 'n'), QStringLiteral("e"), PictureType::original));
    }
    EXPECT_EQ(console.lines().size(), 2);
}

// A picture refused for lack of room is not worth downloading again until one as large would fit;
// a smaller one stored meanwhile says nothing about that, and looking leaves nothing behind.
TEST_F(CachoryTest, ALackOfRoomIsKnownUntilAPictureAsLargeAsTheRefusedOneFits)
{
    EXPECT_FALSE(cachory->lacksRoom()) << "nothing refused yet";
    {
        const FileSizeLimit full(4096);
        ASSERT_TRUE(addFailure(QByteArray(64 * 1024, 'n'), QStringLiteral("large"), PictureType::original));
        EXPECT_TRUE(cachory->lacksRoom());
        EXPECT_FALSE(add("fits", QStringLiteral("small"), PictureType::small).isEmpty());
        // Four bytes fit under the limit, but the refused picture had 65536, so storing the small
        // one must not reset the answer.
        EXPECT_TRUE(cachory->lacksRoom()) << "a smaller picture stored";
    }
    // The answer changes with no add in between, so asking has to find out whether there is room
    // now and not merely repeat the last result.
    EXPECT_FALSE(cachory->lacksRoom()) << "room again";
    EXPECT_EQ(entries(root()), (QStringList{"large", "small"}));
    // The refused add leaves its id's folder behind, but neither it nor the checks for room leave
    // a file in it.
    EXPECT_TRUE(entries(root() + QStringLiteral("/large")).isEmpty());

    const FileSizeLimit full(4096);
    // The check that found room also forgot the refusal, so a new limit goes unnoticed until
    // another picture fails.
    EXPECT_FALSE(cachory->lacksRoom()) << "known again only once a picture is refused";
}

TEST_F(CachoryTest, APictureCutShortIsNotFoundSoItIsFetchedAgain)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    for (const char* format : {"JPEG", "PNG", "GIF", "WEBP"}) {
        QByteArray encoded;
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        // Which formats can be written depends on the installed image plugins, so a missing one is
        // skipped, not failed.
        if (!picture.save(&buffer, format))
            continue; // no writer for it here
        SCOPED_TRACE(format);
        const QUrl whole = add(encoded, QStringLiteral("whole"), PictureType::original);
        EXPECT_EQ(lookup(QStringLiteral("whole"), PictureType::original), whole);
        EXPECT_TRUE(Cachory::isCompletePicture(whole.toLocalFile()));

        // Two thirds of the file keep its beginning intact, so only a check of the end can notice
        // the loss. The add itself succeeds; completeness is judged when the picture is looked up.
        const QUrl cut = add(encoded.left(encoded.size() * 2 / 3), QStringLiteral("cut"), PictureType::original);
        EXPECT_EQ(lookup(QStringLiteral("cut"), PictureType::original), std::nullopt);
        EXPECT_FALSE(Cachory::isCompletePicture(cut.toLocalFile()));
    }
    // Formats without an end mark, and empty or missing files.
    EXPECT_TRUE(Cachory::isCompletePicture(add("BM plain", QStringLiteral("bmp"), PictureType::small).toLocalFile()));
    // Written directly to have a zero-byte file at a valid picture path; it counts as a miss
    // although it exists.
    writeFile(root() + QStringLiteral("/empty/small"), {});
    EXPECT_EQ(lookup(QStringLiteral("empty"), PictureType::small), std::nullopt);
    EXPECT_FALSE(Cachory::isCompletePicture(root() + QStringLiteral("/none/small")));
}

TEST_F(CachoryTest, StreamsOutlivingTheCacheEndEmpty)
{
    const auto url = cachory->url(QStringLiteral("a"), PictureType::small);
    const auto add = cachory->add("bytes", QStringLiteral("a"), PictureType::small);
    // The clear is queued but not run yet when the cache goes away, so it is tested along with the
    // two streams that have no subscriber yet.
    cachory->clear({});
    // Releases the last owner. Queued work and unsubscribed streams must not keep the cache alive,
    // or they would still touch the disk.
    cachory.reset();

    ConsoleCapture console;
    scheduler->start();
    // The streams complete without an element, so they go through run directly; lookup would
    // expect a value first.
    EXPECT_EQ(run(url), std::vector{rx::Event<std::optional<QUrl>>::completed()});
    EXPECT_EQ(run(add), std::vector{rx::Event<QUrl>::completed()});
    EXPECT_EQ(console.lines(), QStringList({"Warning: Cachory used after deinit", "Warning: Cachory used after deinit",
                                            "[Cachory] used after deinit"}));
    EXPECT_FALSE(QFileInfo::exists(root()));
}

TEST(CachoryLocationTest, LivesUnderTheUserCacheFolder)
{
    // The environment has to point at temporary folders before create() is called without a path,
    // as that is when the location is chosen.
    TemporaryXdgDirs xdg;
    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope(scheduler);
    const auto cachory = Cachory::create();
    // The add does its work on subscription, so a subscriber is needed even though the URL is of
    // no interest.
    cachory->add("bytes", QStringLiteral("img"), PictureType::large).subscribe([](const QUrl&) {});
    scheduler->start();
    EXPECT_EQ(contents(qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/Velora/pictures/img/large")), "bytes");

    // A regular file as the cache home means no folder can be created beneath it, which makes
    // create() throw.
    const QString notAFolder = xdg.root() + QStringLiteral("/file");
    writeFile(notAFolder, "x");
    qputenv("XDG_CACHE_HOME", notAFolder.toLocal8Bit());
    try {
        Cachory::create();
        ADD_FAILURE() << "a cache folder that cannot exist is refused";
    } catch (const CachoryError& error) {
        EXPECT_EQ(error.code(), CachoryError::Code::invalidCachesFolder);
    }
}
