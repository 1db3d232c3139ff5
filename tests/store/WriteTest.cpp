/*
 * Exercises changes to the store: adding object trees, overwriting, partial updates, deletion,
 * rollback and use from several threads. Tests change rows inside a write, then read them back
 * through the connection to see what was stored. Many also count the photos, because a row left by
 * a failed write or a duplicate of a shared one shows up there. The last two tests open further
 * connections from the same database, one for each extra thread, since a connection and the
 * objects read from it work only on their own thread.
 */
#include "StoreFixture.h"

#include "store/StoreError.h"

#include <thread>

namespace velora::store::test {
namespace {

using WriteTest = StoreTest;

std::int64_t photos(Connection& store) { return store.count(QStringLiteral("Photo")); }

TEST_F(WriteTest, AddWritesTheWholeTreeAndReadsItBack)
{
    // The last six digits are a fraction of 123456 microseconds, so storage that rounded to
    // milliseconds would fail the comparison below.
    const Date taken = Date::fromMicroseconds(1'700'000'000'123'456);
    write([&] {
        store->add(album(QStringLiteral("a1"), QStringLiteral("Sea"),
                         {photo(QStringLiteral("p1"), QStringLiteral("one"), true).set(QStringLiteral("taken"), taken), photo(QStringLiteral("p2"))},
                         photo(QStringLiteral("c"), QStringLiteral("cover")))
                       .set(QStringLiteral("rank"), std::int64_t(-7)));
    });
    const auto a1 = store->object(QStringLiteral("Album"), QStringLiteral("a1"));
    ASSERT_TRUE(a1);
    EXPECT_EQ(a1->string(QStringLiteral("title")), QStringLiteral("Sea"));
    EXPECT_EQ(a1->optionalString(QStringLiteral("note")), std::nullopt);
    EXPECT_EQ(a1->integer(QStringLiteral("rank")), -7);
    EXPECT_EQ(a1->link(QStringLiteral("cover"))->string(QStringLiteral("caption")), QStringLiteral("cover"));
    const auto list = a1->list(QStringLiteral("photos"));
    EXPECT_EQ(ids(list), (QStringList{"p1", "p2"}));
    EXPECT_EQ(list[0].date(QStringLiteral("taken")), taken);
    EXPECT_EQ(list[0].optionalBoolean(QStringLiteral("liked")), true);
    // An unset optional field reads as no value, while the unset hidden field, which is not
    // optional, reads as false.
    EXPECT_EQ(list[1].optionalBoolean(QStringLiteral("liked")), std::nullopt);
    EXPECT_FALSE(list[1].boolean(QStringLiteral("hidden")));
    // albums is never set on a photo: it is worked out from the albums whose photos list holds it.
    EXPECT_EQ(ids(list[0].inverse(QStringLiteral("albums"))), QStringList{"a1"});
    // Two listed photos and the cover, which is stored as a row of its own though no list holds
    // it.
    EXPECT_EQ(photos(*store), 3);
    EXPECT_EQ(store->object(QStringLiteral("Album"), QStringLiteral("missing")), std::nullopt);

    // An unset date takes the time of the write.
    const Date before = Date::now();
    write([&] { store->add(Object(QStringLiteral("Photo")).set(QStringLiteral("id"), QStringLiteral("undated"))); });
    const Date stamped = store->object(QStringLiteral("Photo"), QStringLiteral("undated"))->date(QStringLiteral("taken"));
    // The stamp must lie between two clock readings taken around the write. Both bounds are
    // inclusive because the readings may be equal.
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, Date::now());
}

// An overwrite must update the existing row. Deleting and inserting it again could move a1 behind
// a3 in database order.
TEST_F(WriteTest, OverwriteKeepsTheRowAndItsPlace)
{
    write([&] {
        for (const char* id : {"a1", "a2", "a3"})
            store->add(album(QLatin1String(id), QStringLiteral("old")));
    });
    write([&] { store->add(album(QStringLiteral("a1"), QStringLiteral("new"))); });
    const Results all = store->objects(QStringLiteral("Album"));
    EXPECT_EQ(ids(all), (QStringList{"a1", "a2", "a3"}));
    EXPECT_EQ(all.at(0).string(QStringLiteral("title")), QStringLiteral("new"));
    // The overwrite writes every field: what the new object leaves unset takes its default.
    write([&] { store->add(album(QStringLiteral("a2"), QStringLiteral("x")).set(QStringLiteral("note"), QStringLiteral("n"))); });
    write([&] { store->add(album(QStringLiteral("a2"), QStringLiteral("x"))); });
    EXPECT_EQ(store->object(QStringLiteral("Album"), QStringLiteral("a2"))->optionalString(QStringLiteral("note")), std::nullopt);
    // With false as the first option, an add whose primary key is already stored throws instead of
    // overwriting.
    EXPECT_THROW(write([&] { store->add(album(QStringLiteral("a3"), QStringLiteral("dup")), AddOptions{false, {}}); }), StoreError);
    EXPECT_EQ(store->count(QStringLiteral("Album")), 3);
}

// The photos list of the incoming object replaces the stored one, order included; the two are not
// merged.
TEST_F(WriteTest, ListsAreReplacedAsAWholeAndDroppedRowsStay)
{
    write([&] { store->add(album(QStringLiteral("a1"), QStringLiteral("t"), {photo(QStringLiteral("p1")), photo(QStringLiteral("p2")), photo(QStringLiteral("p3"))})); });
    write([&] { store->add(album(QStringLiteral("a1"), QStringLiteral("t"), {photo(QStringLiteral("p3")), photo(QStringLiteral("p1"))})); });
    const auto a1 = store->object(QStringLiteral("Album"), QStringLiteral("a1"));
    EXPECT_EQ(ids(a1->list(QStringLiteral("photos"))), (QStringList{"p3", "p1"}));
    // p2 left the list but not the store: dropping an entry removes the link, not the photo.
    EXPECT_EQ(photos(*store), 3);
    EXPECT_TRUE(store->object(QStringLiteral("Photo"), QStringLiteral("p2"))->inverse(QStringLiteral("albums")).empty());
    // No photos are given here, and that empties the stored list instead of keeping it.
    write([&] { store->add(album(QStringLiteral("a1"), QStringLiteral("t"))); });
    EXPECT_TRUE(store->object(QStringLiteral("Album"), QStringLiteral("a1"))->list(QStringLiteral("photos")).empty());
}

// Objects with the same primary key in one write end up as one row, and its fields come from the
// last one added.
TEST_F(WriteTest, RowsAreSharedByPrimaryKeyAndTheLastWriteWins)
{
    write([&] {
        // The list names p twice and keeps both entries, though they lead to a single row. The
        // captions are written in turn, so "third", from the cover of a2, is what remains.
        store->add(album(QStringLiteral("a1"), QStringLiteral("t"), {photo(QStringLiteral("p"), QStringLiteral("first")), photo(QStringLiteral("p"), QStringLiteral("second"))}));
        store->add(album(QStringLiteral("a2"), QStringLiteral("t"), {}, photo(QStringLiteral("p"), QStringLiteral("third"))));
    });
    EXPECT_EQ(photos(*store), 1);
    const auto list = store->object(QStringLiteral("Album"), QStringLiteral("a1"))->list(QStringLiteral("photos"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], list[1]);
    EXPECT_EQ(list[0].string(QStringLiteral("caption")), QStringLiteral("third"));
    // a1 appears once although it lists p twice, and a2 is absent because a cover link does not
    // count towards albums.
    EXPECT_EQ(ids(store->object(QStringLiteral("Photo"), QStringLiteral("p"))->inverse(QStringLiteral("albums"))), QStringList{"a1"});
}

TEST_F(WriteTest, OverwriteCanKeepAStoredOptionalFieldWhenTheIncomingOneIsAbsent)
{
    // Fields to keep are named as class and field, so the option also reaches photos nested inside
    // an album.
    const AddOptions keepLike{true, {QStringLiteral("Photo.liked")}};
    const auto liked = [&] { return store->object(QStringLiteral("Photo"), QStringLiteral("p"))->optionalBoolean(QStringLiteral("liked")); };
    write([&] { store->add(photo(QStringLiteral("p"), QStringLiteral("c"), true)); });
    // The incoming photo has no liked value, so the stored true survives, while its caption is
    // overwritten as usual.
    write([&] { store->add(album(QStringLiteral("a"), QStringLiteral("t"), {photo(QStringLiteral("p"), QStringLiteral("c2"))}), keepLike); });
    EXPECT_EQ(liked(), true);
    EXPECT_EQ(store->object(QStringLiteral("Photo"), QStringLiteral("p"))->string(QStringLiteral("caption")), QStringLiteral("c2"));
    // The option protects only against an absent value: a false that is really given replaces the
    // stored true.
    write([&] { store->add(photo(QStringLiteral("p"), QStringLiteral("c"), false), keepLike); });
    EXPECT_EQ(liked(), false);
    // Without the option the absent value overwrites the stored one with nil.
    write([&] { store->add(photo(QStringLiteral("p"), QStringLiteral("c"))); });
    EXPECT_EQ(liked(), std::nullopt);
}

TEST_F(WriteTest, DeletingRemovesFromListsAndClearsLinks)
{
    write([&] {
        const Object p1 = photo(QStringLiteral("p1"));
        const Object p2 = photo(QStringLiteral("p2"));
        // p1 is listed on both sides of p2, so that deleting p2 must close the gap and still keep
        // both entries of p1. p2 is also the cover, to test the single link.
        store->add(album(QStringLiteral("a1"), QStringLiteral("t"), {p1, p2, p1}, p2));
        store->add(album(QStringLiteral("a2"), QStringLiteral("t"), {p2}));
        store->add(photo(QStringLiteral("p3")));
    });
    write([&] { store->remove(*store->object(QStringLiteral("Photo"), QStringLiteral("p2"))); });
    auto a1 = store->object(QStringLiteral("Album"), QStringLiteral("a1"));
    EXPECT_EQ(ids(a1->list(QStringLiteral("photos"))), (QStringList{"p1", "p1"}));
    EXPECT_EQ(a1->link(QStringLiteral("cover")), std::nullopt);
    EXPECT_TRUE(store->object(QStringLiteral("Album"), QStringLiteral("a2"))->list(QStringLiteral("photos")).empty());

    // Deleting an owner leaves the objects it listed.
    write([&] { store->remove(QStringLiteral("Album"), Query{QStringLiteral("id == %@"), {QStringLiteral("a1")}, {}}); });
    EXPECT_EQ(ids(store->objects(QStringLiteral("Album"))), QStringList{"a2"});
    EXPECT_EQ(ids(store->objects(QStringLiteral("Photo"))), (QStringList{"p1", "p3"}));
    EXPECT_TRUE(store->object(QStringLiteral("Photo"), QStringLiteral("p1"))->inverse(QStringLiteral("albums")).empty());

    write([&] { store->removeAll(QStringLiteral("Photo")); });
    EXPECT_EQ(photos(*store), 0);
    // p9 was never stored, so there is no row to remove and the call throws.
    EXPECT_THROW(write([&] { store->remove(photo(QStringLiteral("p9"))); }), StoreError);
}

// The last argument of create chooses between updating a stored row, with true, and requiring a
// new one, with false.
TEST_F(WriteTest, CreateFromNamedValuesAndPartialUpdate)
{
    write([&] {
        store->create(QStringLiteral("Photo"), {{QStringLiteral("id"), QStringLiteral("p")}, {QStringLiteral("caption"), QStringLiteral("c")}, {QStringLiteral("liked"), true}}, false);
    });
    // An update touches only the fields it names: caption keeps its value, while the explicit Null
    // clears liked.
    write([&] { store->create(QStringLiteral("Photo"), {{QStringLiteral("id"), QStringLiteral("p")}, {QStringLiteral("liked"), Null{}}}, true); });
    auto p = store->object(QStringLiteral("Photo"), QStringLiteral("p"));
    EXPECT_EQ(p->string(QStringLiteral("caption")), QStringLiteral("c"));
    EXPECT_EQ(p->optionalBoolean(QStringLiteral("liked")), std::nullopt);
    EXPECT_FALSE(p->boolean(QStringLiteral("hidden")));

    // Each map must be refused even as an update of an existing row. The fourth gives text for a
    // boolean, and the last has no primary key to find or create a row by.
    const std::vector<ValueMap> bad = {
        {{QStringLiteral("id"), QStringLiteral("p")}, {QStringLiteral("favorited"), true}},    // unknown name
        {{QStringLiteral("id"), QStringLiteral("p")}, {QStringLiteral("albums"), Null{}}},     // not a value
        {{QStringLiteral("id"), QStringLiteral("p")}, {QStringLiteral("caption"), Null{}}},    // not optional
        {{QStringLiteral("id"), QStringLiteral("p")}, {QStringLiteral("hidden"), QStringLiteral("yes")}},
        {{QStringLiteral("caption"), QStringLiteral("no key")}},
    };
    for (const auto& values : bad)
        EXPECT_THROW(write([&] { store->create(QStringLiteral("Photo"), values, true); }), StoreError);
    EXPECT_THROW(write([&] { store->create(QStringLiteral("Photo"), {{QStringLiteral("id"), QStringLiteral("p")}}, false); }), StoreError);
    // The refused calls also tried to change p, so its caption and the photo count show that none
    // of them left a trace.
    EXPECT_EQ(store->object(QStringLiteral("Photo"), QStringLiteral("p"))->string(QStringLiteral("caption")), QStringLiteral("c"));
    EXPECT_EQ(photos(*store), 1);
}

TEST_F(WriteTest, AFailedOrCancelledWriteLeavesNothingBehind)
{
    write([&] { store->add(album(QStringLiteral("kept"), QStringLiteral("t"))); });

    // Reads inside a write see its changes; a cancel drops them.
    store->beginWrite();
    store->add(album(QStringLiteral("a"), QStringLiteral("t"), {photo(QStringLiteral("p"))}));
    EXPECT_EQ(store->count(QStringLiteral("Album")), 2);
    // Takes back the album and also the photo that was stored with it.
    store->cancelWrite();
    EXPECT_EQ(store->count(QStringLiteral("Album")), 1);
    EXPECT_EQ(photos(*store), 0);

    // A throwing body cancels the whole write.
    EXPECT_THROW(write([&] {
        // The add succeeds before the throw, so there is something to undo. The exception must
        // also reach the caller after the cancel.
        store->add(album(QStringLiteral("a"), QStringLiteral("t"), {photo(QStringLiteral("p"))}));
        throw StoreError("stop");
    }), StoreError);
    EXPECT_EQ(store->count(QStringLiteral("Album")), 1);
    EXPECT_EQ(photos(*store), 0);

    // A bad object deep in a tree leaves none of the tree, and the write can go on.
    const std::vector<Object> badTrees = {
        album(QStringLiteral("a"), QStringLiteral("t"), {photo(QStringLiteral("p")), Object(QStringLiteral("Photo")).set(QStringLiteral("nope"), true)}),
        album(QStringLiteral("a"), QStringLiteral("t"), {photo(QStringLiteral("p")).set(QStringLiteral("taken"), QStringLiteral("today"))}),
        album(QStringLiteral("a"), QStringLiteral("t"), {album(QStringLiteral("b"), QStringLiteral("not a photo"))}),
        album(QStringLiteral("a"), QStringLiteral("t")).set(QStringLiteral("photos"), true),
        Object(QStringLiteral("Unknown")),
    };
    // Opened by hand and not through write, where an exception leaving the body would cancel
    // everything. Here each failed add is caught and the same write carries on.
    store->beginWrite();
    // The first two trees hold a valid photo p ahead of or around the fault. The lists read after
    // the commit show neither p nor album a, so each failed add undid its own partial work.
    for (const auto& tree : badTrees)
        EXPECT_THROW(store->add(tree), StoreError);
    store->add(photo(QStringLiteral("good")));
    store->commitWrite();
    EXPECT_EQ(ids(store->objects(QStringLiteral("Album"))), QStringList{"kept"});
    EXPECT_EQ(ids(store->objects(QStringLiteral("Photo"))), QStringList{"good"});

    // Changes need an open write, and a second beginWrite is refused instead of nesting. The
    // refusal leaves the first write open, so it still has to be cancelled.
    EXPECT_THROW(store->add(photo(QStringLiteral("outside"))), StoreError);
    store->beginWrite();
    EXPECT_THROW(store->beginWrite(), StoreError);
    store->cancelWrite();
}

// A write that changed no row commits without touching the disk, even a full one: the one
// whose commit shows that the disk takes writes is one that changed something.
TEST_F(WriteTest, AWriteTellsWhetherItHasChangedARowYet)
{
    write([&] { store->add(photo(QStringLiteral("p"))); });
    EXPECT_FALSE(store->hasChanges()) << "outside a write";
    store->beginWrite();
    EXPECT_FALSE(store->hasChanges());
    EXPECT_EQ(photos(*store), 1);
    // The query matches no album. Removing nothing is not an error, and it does not count as a
    // change.
    store->remove(QStringLiteral("Album"), Query{QStringLiteral("id == %@"), {QStringLiteral("none")}, {}});
    store->add(photo(QStringLiteral("p")));
    EXPECT_FALSE(store->hasChanges()) << "reading, removing nothing and writing the stored values again";
    // Only the caption differs from the stored row, and that is enough to count.
    store->add(photo(QStringLiteral("p"), QStringLiteral("new")));
    EXPECT_TRUE(store->hasChanges());
    store->commitWrite();
    // The flag belongs to the open write and is false again once that write is committed.
    EXPECT_FALSE(store->hasChanges());
}

// Objects read from the store are views of their rows. They cannot be edited, but they can be
// linked into new objects.
TEST_F(WriteTest, ManagedObjectsAreReadOnlyAndLinkAsTheyAre)
{
    write([&] { store->add(photo(QStringLiteral("p"), QStringLiteral("stored"))); });
    const Object stored = *store->object(QStringLiteral("Photo"), QStringLiteral("p"));
    // The copy refers to the same stored row, so it is as read-only as the original.
    EXPECT_THROW(Object(stored).set(QStringLiteral("caption"), QStringLiteral("x")), StoreError);
    // Reading a field as the wrong type, or by an unknown name, throws instead of returning a
    // default.
    EXPECT_THROW(stored.integer(QStringLiteral("caption")), StoreError);
    EXPECT_THROW(stored.string(QStringLiteral("nope")), StoreError);
    // The stored photo is linked as it stands, so its caption must come through unchanged.
    write([&] { store->add(album(QStringLiteral("a"), QStringLiteral("t"), {stored})); });
    EXPECT_EQ(store->object(QStringLiteral("Album"), QStringLiteral("a"))->list(QStringLiteral("photos"))[0].string(QStringLiteral("caption")), QStringLiteral("stored"));

    // A result taken before a deletion gives the deleted row back invalid.
    const Results before = store->objects(QStringLiteral("Photo"));
    write([&] { store->remove(stored); });
    // The result keeps its place for the deleted row and returns an invalid object there, whose
    // fields cannot be read. objects() leaves such rows out, so here it comes back empty.
    EXPECT_FALSE(before.at(0).isValid());
    EXPECT_THROW(before.at(0).string(QStringLiteral("caption")), StoreError);
    EXPECT_TRUE(before.objects().empty());
    // Linking to a deleted row fails the write, and album b must not remain without its cover.
    EXPECT_THROW(write([&] { store->add(album(QStringLiteral("b"), QStringLiteral("t"), {}, stored)); }), StoreError);
    EXPECT_EQ(store->object(QStringLiteral("Album"), QStringLiteral("b")), std::nullopt);
}

// Two threads raise the same counter 50 times each, so the writes must run one after the other for
// the total to reach 100.
TEST_F(WriteTest, TwoThreadsWriteInTurn)
{
    write([&] { store->create(QStringLiteral("Album"), {{QStringLiteral("id"), QStringLiteral("counter")}}, false); });
    constexpr int kRounds = 50;
    const auto worker = [&](const QString& prefix) {
        // Taken inside the thread that uses it, because a connection refuses calls from any other
        // thread.
        auto connection = database->connection();
        for (int i = 0; i < kRounds; ++i) {
            connection->write([&] {
                // Read-modify-write: a lost update would show in the final count.
                const auto counter = connection->object(QStringLiteral("Album"), QStringLiteral("counter"));
                // The read and the update share one write. If both threads could read 7 before
                // either stored 8, one step would be lost and the total would fall short.
                connection->create(QStringLiteral("Album"), {{QStringLiteral("id"), QStringLiteral("counter")}, {QStringLiteral("rank"), counter->integer(QStringLiteral("rank")) + 1}}, true);
                // The prefix keeps the ids apart, a0 to a49 and b0 to b49, so no photo overwrites
                // another and the count must also be 100.
                connection->add(photo(prefix + QString::number(i)));
            });
        }
    };
    std::thread first(worker, QStringLiteral("a"));
    std::thread second(worker, QStringLiteral("b"));
    // Both threads use database and the worker's captures, so they must end before this test reads
    // the result or returns.
    first.join();
    second.join();
    EXPECT_EQ(store->object(QStringLiteral("Album"), QStringLiteral("counter"))->integer(QStringLiteral("rank")), 2 * kRounds);
    EXPECT_EQ(photos(*store), 2 * kRounds);
}

// A result or object works only on the thread it was read on. A reference made there can be handed
// to another thread and resolved on that thread's own connection.
TEST_F(WriteTest, ReferencesCrossThreadsAndConnectionsDoNot)
{
    write([&] {
        store->add(album(QStringLiteral("a1"), QStringLiteral("t"), {photo(QStringLiteral("p1")), photo(QStringLiteral("p2"))}));
        store->add(photo(QStringLiteral("p3")));
    });
    // Descending by id, unlike the database order, so the result also shows that the sort travels
    // with the reference.
    const Results sorted = store->objects(QStringLiteral("Photo"), Query{{}, {}, {{QStringLiteral("id"), false}}});
    const ResultsReference resultsReference = sorted.threadSafeReference();
    const Object p1 = *store->object(QStringLiteral("Photo"), QStringLiteral("p1"));
    const ObjectReference objectReference = p1.threadSafeReference();
    // Made while p3 still exists and resolved after it is gone, which must give no object instead
    // of an error.
    const ObjectReference deletedReference = store->object(QStringLiteral("Photo"), QStringLiteral("p3"))->threadSafeReference();
    write([&] { store->remove(*store->object(QStringLiteral("Photo"), QStringLiteral("p3"))); });

    QStringList resolvedIds;
    QStringList albumsOfP1;
    // Starts as true so that the check fails if the resolve never runs.
    bool deletedResolved = true;
    int wrongThreadErrors = 0;
    // Joined at once, so the locals it fills need no lock. Checks are made after the join, from
    // values copied out of the thread.
    std::thread([&] {
        auto connection = database->connection();
        // The reference carries the query, and the deletion made since then shows in what it
        // yields here.
        const Results results = connection->resolve(resultsReference);
        resolvedIds = ids(results.objects());
        albumsOfP1 = ids(connection->resolve(objectReference)->inverse(QStringLiteral("albums")));
        deletedResolved = connection->resolve(deletedReference).has_value();
        try { store->count(QStringLiteral("Photo")); } catch (const StoreError&) { ++wrongThreadErrors; }
        try { p1.string(QStringLiteral("id")); } catch (const StoreError&) { ++wrongThreadErrors; }
        try { sorted.at(0); } catch (const StoreError&) { ++wrongThreadErrors; }
        // The connection is the right one for this thread, but p1 belongs to the other thread's
        // connection. The add throws, the write is cancelled and album x is never stored.
        try { connection->write([&] { connection->add(album(QStringLiteral("x"), QStringLiteral("t"), {p1})); }); } catch (const StoreError&) { ++wrongThreadErrors; }
    }).join();
    EXPECT_EQ(resolvedIds, (QStringList{"p2", "p1"}));  // p3 was deleted since
    EXPECT_EQ(albumsOfP1, QStringList{"a1"});
    EXPECT_FALSE(deletedResolved);
    // One for each of the four attempts above: the foreign connection, object and result, and the
    // foreign object inside an add.
    EXPECT_EQ(wrongThreadErrors, 4);
    EXPECT_EQ(store->object(QStringLiteral("Album"), QStringLiteral("x")), std::nullopt);

    QTemporaryDir otherDir;
    // It has the same schema but another file, so a reference is tied to its database and not just
    // to matching classes.
    auto other = Database::open({otherDir.filePath(QStringLiteral("other.sqlite")), fixtureSchema()});
    EXPECT_THROW(other->connection()->resolve(resultsReference), StoreError);
}

} // namespace
} // namespace velora::store::test
