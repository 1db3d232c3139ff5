/*
 * Checks what the storages behind the service read, write and stream. Writes go through job(),
 * since a write outside one throws, and reads then run directly on the test thread. The stream
 * tests subscribe a Recorder, wait for the first value and only then write, so that the initial
 * state and the change arrive as separate values. The last tests take away what a stream depends
 * on, first its storage and then a usable store file.
 */
#include "DataFixture.h"

#include "data/Queries/PreviewSegmentProperty.h"
#include "data/Queries/Queries.h"
#include "data/Storage/RealmStorage.h"
#include "rx/DisposeBag.h"
#include "store/StoreError.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

namespace velora::test {
namespace {

// Compares with the thread the application object lives in, so a QCoreApplication must exist when
// this is called.
bool onMainThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

using StorageTest = DataTest;

TEST_F(StorageTest, SynchronousReadsAndWrites)
{
    EXPECT_FALSE(service->exists<Image>(QStringLiteral("a")));
    EXPECT_EQ(service->select<Image>(QStringLiteral("a")), std::nullopt);
    EXPECT_EQ(service->count<Image>(), 0);

    job([&] {
        service->create(image(QStringLiteral("a")), true);
        service->create(image(QStringLiteral("b")), true);
        // Overwriting by primary key keeps one object, with the new fields.
        service->create(image(QStringLiteral("a"), true), true);
        // Reads inside a job see its own writes.
        EXPECT_EQ(service->count<Image>(), 2);
    });
    EXPECT_EQ(service->select<Image>(QStringLiteral("a")), image(QStringLiteral("a"), true));
    EXPECT_TRUE(service->exists<Image>(QStringLiteral("a")));
    // Overwriting "a" after "b" was created does not move it to the end: the row keeps its place.
    EXPECT_EQ(ids(service->select<Image>()), (QStringList{"a", "b"}));
    EXPECT_EQ(service->count<Image>(ImageQuery::isLiked(QStringLiteral("a"))), 1);

    // Both removals share one job. If removing the missing image threw, the job would roll back
    // and "a" would still be listed below.
    job([&] {
        service->remove(image(QStringLiteral("missing")));
        service->remove(image(QStringLiteral("a")));
    });
    EXPECT_EQ(ids(service->select<Image>()), QStringList{"b"});
    // Without an argument remove takes out every entity of the type, whereas the overload above
    // removes the one with the same id.
    job([&] { service->remove<Image>(); });
    EXPECT_EQ(service->count<Image>(), 0);
}

TEST_F(StorageTest, WritesOutsideAWriteJobFail)
{
    // Called on the test thread with no job around it. The write is refused with an exception and
    // does not open a transaction of its own.
    EXPECT_THROW(service->create(image(QStringLiteral("a")), true), store::StoreError);
}

TEST_F(StorageTest, PartialUpdatesKeepTheFieldsTheyDoNotName)
{
    job([&] { service->create(PreviewSegment(QStringLiteral("s"), QStringLiteral("Old"), QStringLiteral("slug"), SegmentType::category, QStringLiteral("sub")), true); });
    job([&] {
        // The title is named twice and the later one counts, so "New" is stored. An explicit
        // nullopt clears the subtitle "sub", whereas the slug and the type, which are not named,
        // keep their values.
        service->update<PreviewSegment>({PreviewSegmentProperty::id(QStringLiteral("s")), PreviewSegmentProperty::title(QStringLiteral("First")),
                                         PreviewSegmentProperty::subtitle(std::nullopt), PreviewSegmentProperty::title(QStringLiteral("New"))});
        // No segment "t" exists yet, so the update creates it. The fields not named get their
        // defaults, here an empty title and no slug.
        service->update<PreviewSegment>({PreviewSegmentProperty::id(QStringLiteral("t")), PreviewSegmentProperty::type(SegmentType::collection)});
    });
    EXPECT_EQ(service->select<PreviewSegment>(QStringLiteral("s")),
              PreviewSegment(QStringLiteral("s"), QStringLiteral("New"), QStringLiteral("slug"), SegmentType::category));
    EXPECT_EQ(service->select<PreviewSegment>(QStringLiteral("t")), PreviewSegment(QStringLiteral("t"), QString(), std::nullopt, SegmentType::collection));
}

TEST_F(StorageTest, WallpapersThatCannotBeRebuiltAreLeftOutOfListsButCounted)
{
    job([&] {
        service->create(package(QStringLiteral("p"), {wallpaper(QStringLiteral("w1"), 1)}), true);
        // Belongs to no package, and a wallpaper cannot be rebuilt without one. The list drops it
        // while the count, which goes by rows, still gives 2.
        service->create(wallpaper(QStringLiteral("orphan"), 2), true);
    });
    EXPECT_EQ(ids(service->select<Wallpaper>(WallpaperQuery::ordered())), QStringList{"w1"});
    EXPECT_EQ(service->count<Wallpaper>(WallpaperQuery::ordered()), 2);
}

TEST_F(StorageTest, CountsArriveAfterSubscribingAndFollowChanges)
{
    Recorder<std::int64_t> counts;
    std::atomic<bool> offMain{true};
    // The flag is combined with its previous value, so a single delivery on the main thread leaves
    // it false for good. Only then is the count recorded, which keeps the flag up to date once the
    // waits below succeed.
    const rx::Disposable subscription = service->number<Image>().subscribe([&](std::int64_t count) {
        offMain = offMain && !onMainThread();
        counts(count);
    });
    // Read straight after subscribing, with no wait: subscribing returns before the first count is
    // delivered.
    EXPECT_EQ(counts.size(), 0u);
    // The count of the still empty store must be in before the write. Otherwise the first count
    // could already be 1 and the expected 0 would be missing.
    ASSERT_TRUE(waitUntil([&] { return counts.size() == 1; }));
    job([&] { service->create(image(QStringLiteral("a")), true); });
    ASSERT_TRUE(waitUntil([&] { return counts.size() == 2; }));
    EXPECT_EQ(counts.values(), (std::vector<std::int64_t>{0, 1}));
    EXPECT_TRUE(offMain);
    subscription.dispose();
}

TEST_F(StorageTest, AnEntityStreamFollowsItsEntityInAndOut)
{
    Recorder<std::optional<Image>> values;
    const rx::Disposable subscription = service->entity<Image>(QStringLiteral("a")).subscribe(std::ref(values));
    // An entity that does not exist is delivered as nullopt, not left out, so the stream has a
    // first value even before the image is created. Its removal later gives nullopt again.
    ASSERT_TRUE(waitUntil([&] { return values.size() == 1; }));
    job([&] { service->create(image(QStringLiteral("a")), true); });
    ASSERT_TRUE(waitUntil([&] { return values.size() == 2; }));
    job([&] { service->remove(image(QStringLiteral("a"))); });
    ASSERT_TRUE(waitUntil([&] { return values.size() == 3; }));
    EXPECT_EQ(values.values(), (std::vector<std::optional<Image>>{std::nullopt, image(QStringLiteral("a")), std::nullopt}));
    subscription.dispose();
}

TEST_F(StorageTest, ALateSubscriberToASharedListGetsOnlyLaterLists)
{
    job([&] { service->create(image(QStringLiteral("a")), true); });
    const auto lists = service->entities<Image>();
    Recorder<std::vector<Image>> first;
    Recorder<std::vector<Image>> second;
    // Declared after the recorders and so destroyed before them, which ends the subscriptions
    // while the recorders they refer to still exist.
    rx::DisposeBag bag;
    lists.subscribe(std::ref(first)).disposed(bag);
    ASSERT_TRUE(waitUntil([&] { return first.size() == 1; }));
    // Joins after the first list has gone out. The shared stream does not repeat that list, so
    // what this subscriber sees first is the list with "b" in it.
    lists.subscribe(std::ref(second)).disposed(bag);
    job([&] { service->create(image(QStringLiteral("b")), true); });
    ASSERT_TRUE(waitUntil([&] { return first.size() == 2 && second.size() == 1; }));
    EXPECT_EQ(ids(first.values()[0]), QStringList{"a"});
    EXPECT_EQ(ids(second.values()[0]), (QStringList{"a", "b"}));
}

TEST_F(StorageTest, DifferencesIndexTheListsTheSubscriberReceives)
{
    job([&] {
        service->create(package(QStringLiteral("p"), {wallpaper(QStringLiteral("w1"), 1), wallpaper(QStringLiteral("w3"), 3)}), true);
        service->create(wallpaper(QStringLiteral("orphan"), 2), true);  // sorts between them, rebuilds to nothing
    });
    Recorder<EntitiesWithDifference<Wallpaper>> values;
    const rx::Disposable subscription = service->entitiesWithDifference<Wallpaper>(WallpaperQuery::ordered()).subscribe(std::ref(values));
    ASSERT_TRUE(waitUntil([&] { return values.size() == 1; }));
    EXPECT_EQ(ids(values.values()[0].first), (QStringList{"w1", "w3"}));
    // The first list has nothing to be compared with, so it comes without a difference.
    EXPECT_EQ(values.values()[0].second, std::nullopt);

    // A slot for w3 modifies its row; the orphan before it takes no position.
    job([&] { service->create(wallpaper(QStringLiteral("w3"), 3, {slot(QStringLiteral("1"))}), true); });
    ASSERT_TRUE(waitUntil([&] { return values.size() == 2; }));
    // Positions count the delivered list, not the stored rows. By order the rows are w1, orphan,
    // w3, which puts w3 at 2, but the list is w1, w3, so the modified position is 1.
    EXPECT_EQ(values.values()[1].second, (Difference{{}, {}, {1}}));

    job([&] { service->create(package(QStringLiteral("q"), {wallpaper(QStringLiteral("w4"), 4)}), true); });
    ASSERT_TRUE(waitUntil([&] { return values.size() == 3; }));
    EXPECT_EQ(ids(values.values()[2].first), (QStringList{"w1", "w3", "w4"}));
    // The same shift applies to an insertion: w4 is the fourth row, yet stands at position 2 of
    // the three wallpapers delivered.
    EXPECT_EQ(values.values()[2].second, (Difference{{2}, {}, {}}));
    subscription.dispose();
}

TEST_F(StorageTest, EverySubscriberOfTheDifferenceStreamGetsItsOwnFirstList)
{
    const auto lists = service->entitiesWithDifference<Image>();
    Recorder<EntitiesWithDifference<Image>> first;
    Recorder<EntitiesWithDifference<Image>> second;
    rx::DisposeBag bag;
    lists.subscribe(std::ref(first)).disposed(bag);
    ASSERT_TRUE(waitUntil([&] { return first.size() == 1; }));
    job([&] { service->create(image(QStringLiteral("a")), true); });
    ASSERT_TRUE(waitUntil([&] { return first.size() == 2; }));
    // Joins after two lists have gone out and, unlike with entities(), gets the current one
    // straight away. It comes without a difference, because for this subscriber it is the first.
    lists.subscribe(std::ref(second)).disposed(bag);
    ASSERT_TRUE(waitUntil([&] { return second.size() == 1; }));
    EXPECT_EQ(ids(second.values()[0].first), QStringList{"a"});
    EXPECT_EQ(second.values()[0].second, std::nullopt);
}

TEST_F(StorageTest, AStreamOfAStorageThatIsGoneCompletesWithoutValues)
{
    // Built directly and not taken from the service, so that the test holds the storage itself and
    // can let it go.
    auto storage = std::make_shared<RealmStorage<Image, RealmImage>>(AnyMapper<Image, RealmImage>(ImageMapper()),
                                                                     std::make_shared<dispatch::ConcurrentQueue>("test.notifying"));
    const auto lists = storage->entities(std::nullopt);
    // The stream was made before this and must not keep the storage alive. Subscribing afterwards
    // then finds no storage and completes, where it might otherwise hang or deliver an empty list.
    storage.reset();
    std::atomic<int> values{0};
    std::atomic<bool> completed{false};
    lists.subscribe([&](const std::vector<Image>&) { ++values; }, {}, [&] { completed = true; });
    EXPECT_TRUE(waitUntil([&] { return completed.load(); }));
    EXPECT_EQ(values.load(), 0);
}

TEST_F(StorageTest, AStoreThatCannotBeOpenedFailsReadsStreamsAndJobs)
{
    const QString path = dirs.root() + QStringLiteral("/not-a-store.sqlite");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // An SQLite file begins with a fixed header text, so 4096 bytes of 'x' are not taken for a
    // database.
    file.write(QByteArray(4096, 'x'));
    file.close();
    setDefaultStoreConfiguration(store::Configuration{path, defaultStoreConfiguration().schema});
    test::ConsoleCapture capture;

    EXPECT_THROW(service->select<Image>(), store::StoreError);

    // The stream reports the unusable store as its terminal error, while a job reports it as a
    // value of its error stream and never runs its body.
    std::atomic<bool> streamFailed{false};
    const rx::Disposable subscription = service->entities<Image>().subscribe([](const std::vector<Image>&) {}, [&](std::exception_ptr) { streamFailed = true; });
    EXPECT_TRUE(waitUntil([&] { return streamFailed.load(); }));

    Recorder<QString> failures;
    auto [errors, sink] = service->perform<bool>([](const bool&) { ADD_FAILURE() << "ran without a store"; });
    const rx::Disposable errorSubscription = errors.subscribe([&](const std::exception_ptr& error) { failures(describe(error)); });
    sink.onNext(true);
    EXPECT_TRUE(waitUntil([&] { return failures.size() == 1; }));

    // Said once, naming the file, which stays as it was.
    ASSERT_EQ(capture.lines().size(), 1) << capture.lines().join('|').toStdString();
    EXPECT_TRUE(capture.lines().front().startsWith("The store " + path + " cannot be used")) << capture.lines().front().toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(4096, 'x'));

    // The configuration set again is tried again, and its failure said again, once.
    setDefaultStoreConfiguration(store::Configuration{path, defaultStoreConfiguration().schema});
    EXPECT_THROW(service->select<Image>(), store::StoreError);
    // The repeated read fails like the one before it but adds no line, so the total rises from 1
    // to 2 and not to 3.
    EXPECT_THROW(service->select<Image>(), store::StoreError);
    EXPECT_EQ(capture.lines().size(), 2) << capture.lines().join('|').toStdString();
}

} // namespace
} // namespace velora::test
