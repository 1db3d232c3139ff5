/*
 * Covers live queries: a query registered on a store reports its first result, then a new result
 * with a ChangeSet after commits that affect it. A commit only queues the notification; it reaches
 * the callback once the main thread's event loop runs, so tests commit, call deliver() and then
 * look at the recorded updates. A registration lasts as long as its NotificationToken, which is
 * why tokens are kept in locals even when nothing reads them. The later tests do the same through
 * subscribable streams and through a second schema with chains of inverse properties.
 */
#include "StoreFixture.h"

#include "store/LiveResults.h"
#include "store/StoreError.h"

#include <QCoreApplication>
#include <QThread>
#include <thread>

namespace velora::store::test {
namespace {

// One recorded callback. The ids are taken out at delivery, so later commits can't alter what was
// seen; changes is empty for a first result, which has nothing to be compared with.
struct Update {
    QStringList ids;
    std::optional<ChangeSet> changes;
    bool onMainThread = false;
};

class LiveQueryTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // Rows the tests count on: a1 lists p1 and p2, a2 lists p2 and has c2 as its cover, a3 has
        // no photos, and no album refers to loose. Since p2 is shared, a change to it touches two
        // albums. No photo is liked: p2 is false, the others unset.
        write([&] {
            store->add(album(QStringLiteral("a1"), QStringLiteral("t"), {photo(QStringLiteral("p1")), photo(QStringLiteral("p2"))}).set(QStringLiteral("rank"), std::int64_t(1)));
            store->add(album(QStringLiteral("a2"), QStringLiteral("t"), {photo(QStringLiteral("p2"), {}, false)}, photo(QStringLiteral("c2"))).set(QStringLiteral("rank"), std::int64_t(2)));
            store->add(album(QStringLiteral("a3"), QStringLiteral("t")).set(QStringLiteral("rank"), std::int64_t(3)));
            store->add(photo(QStringLiteral("loose")));
        });
        // Empties the event queue, so the setup commit can't mix with what a test observes.
        deliver();
    }

    // Commits post their notifications to the main thread's event queue; this hands them out.
    static void deliver() { QCoreApplication::processEvents(); }

    NotificationToken observe(const QString& cls, const Query& query, FirstResult first = FirstResult::Synchronous)
    {
        // The callback writes to this fixture. Tokens are locals of the test body, so they end
        // their registrations before the fixture is destroyed.
        return store->observe(cls, query, first, [this](const ResultsUpdate& update) {
            updates.push_back({ids(update.results), update.changes, QThread::currentThread() == QCoreApplication::instance()->thread()});
        });
    }

    void update(const QString& cls, ValueMap values)
    {
        // The last argument makes this an update of the object with the given id; properties left
        // out of the values keep what they had.
        write([&] { store->create(cls, values, true); });
    }

    std::vector<Update> updates;
};

// No filter and no arguments, sorted by ascending rank, so a change of rank moves a row.
const Query kByRank{{}, {}, {{QStringLiteral("rank"), true}}};

TEST_F(LiveQueryTest, FirstResultComesAtRegistrationOrFromTheEventLoop)
{
    // With a synchronous first result the callback has already run when observe returns, without
    // any turn of the event loop.
    auto sync = observe(QStringLiteral("Album"), kByRank);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].ids, (QStringList{"a1", "a2", "a3"}));
    EXPECT_EQ(updates[0].changes, std::nullopt);

    // Arguments are checked at registration, whichever way the first result comes.
    EXPECT_THROW(observe(QStringLiteral("Album"), Query{QStringLiteral("rank == %@"), {QStringLiteral("1")}, {}}, FirstResult::Asynchronous), StoreError);
}

TEST_F(LiveQueryTest, AsynchronousFirstResult)
{
    // Matches a1 and a2 for now; a3 has no photos.
    auto token = observe(QStringLiteral("Album"), Query{QStringLiteral("photos.@count > 0"), {}, {}}, FirstResult::Asynchronous);
    EXPECT_TRUE(updates.empty());
    // A commit before the first delivery is part of the first result, not a change.
    write([&] { store->add(album(QStringLiteral("a4"), QStringLiteral("t"), {photo(QStringLiteral("p4"))})); });
    deliver();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].ids, (QStringList{"a1", "a2", "a4"}));
    EXPECT_EQ(updates[0].changes, std::nullopt);
    // Running the loop again shows that the earlier commit is not reported a second time as a
    // change.
    deliver();
    EXPECT_EQ(updates.size(), 1u);
}

TEST_F(LiveQueryTest, ChangeSetsForInsertModifyReorderAndDelete)
{
    auto token = observe(QStringLiteral("Album"), kByRank);
    updates.clear();
    struct Step {
        const char* name;
        std::function<void()> commit;
        QStringList ids;
        ChangeSet changes;
    };
    // The steps build on each other. The new a0 has no rank and sorts ahead of rank 1, so it
    // enters at row 0, which puts a2 at row 2 for the next step. Rank 9 then takes a1 from row 1
    // to row 3, a deletion plus an insertion, and a3 is removed from row 2 of the resulting a0,
    // a2, a3, a1.
    const std::vector<Step> steps = {
        {"insert", [&] { write([&] { store->add(album(QStringLiteral("a0"), QStringLiteral("t"))); }); }, {"a0", "a1", "a2", "a3"}, {{}, {0}, {}}},
        {"modify", [&] { update(QStringLiteral("Album"), {{QStringLiteral("id"), QStringLiteral("a2")}, {QStringLiteral("title"), QStringLiteral("new")}}); },
         {"a0", "a1", "a2", "a3"}, {{}, {}, {2}}},
        {"reorder", [&] { update(QStringLiteral("Album"), {{QStringLiteral("id"), QStringLiteral("a1")}, {QStringLiteral("rank"), std::int64_t(9)}}); },
         {"a0", "a2", "a3", "a1"}, {{1}, {3}, {}}},
        {"delete", [&] { write([&] { store->remove(QStringLiteral("Album"), Query{QStringLiteral("id == 'a3'"), {}, {}}); }); }, {"a0", "a2", "a1"}, {{2}, {}, {}}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        updates.clear();
        step.commit();
        EXPECT_TRUE(updates.empty()) << "delivered before the event loop ran";
        deliver();
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_EQ(updates[0].ids, step.ids);
        EXPECT_EQ(updates[0].changes, step.changes);
        EXPECT_TRUE(updates[0].onMainThread);
    }
}

TEST_F(LiveQueryTest, AnUnchangedResultNotifiesNothing)
{
    auto token = observe(QStringLiteral("Album"), Query{QStringLiteral("title == 't'"), {}, {}});
    updates.clear();
    // Rewriting identical values, a row outside the result, and an unlinked photo.
    write([&] { store->add(album(QStringLiteral("a3"), QStringLiteral("t")).set(QStringLiteral("rank"), std::int64_t(3))); });
    // The new album's title keeps it out of the query. It rewrites p1 with the values it already
    // has, so a1, which lists p1, must not count as modified.
    write([&] { store->add(album(QStringLiteral("other"), QStringLiteral("x"), {photo(QStringLiteral("p1"))})); });
    update(QStringLiteral("Photo"), {{QStringLiteral("id"), QStringLiteral("loose")}, {QStringLiteral("caption"), QStringLiteral("c")}});
    // Even a write transaction that changes nothing must not cause a callback.
    write([] {});
    deliver();
    EXPECT_TRUE(updates.empty());

    // A commit still pending when a query registers is already in its first result.
    update(QStringLiteral("Album"), {{QStringLiteral("id"), QStringLiteral("a1")}, {QStringLiteral("note"), QStringLiteral("n")}});
    // Registered before deliver(), while the update of a1 is still queued. The synchronous first
    // result already holds a1, so the queued commit must reach the first query alone: one update
    // now, two after delivery.
    auto second = observe(QStringLiteral("Album"), Query{QStringLiteral("note != nil"), {}, {}});
    ASSERT_EQ(updates.size(), 1u);
    deliver();
    EXPECT_EQ(updates.size(), 2u) << "the first query sees a1 modified; the second, nothing new";
}

TEST_F(LiveQueryTest, ObjectsAreModifiedWhenWhatTheyLinkOrListChanges)
{
    auto token = observe(QStringLiteral("Album"), Query{});
    // Changes one photo's caption and returns the album rows reported as modified, or -1, which
    // can't be a row, when no callback came. The caption must differ from the stored one, as
    // rewriting an equal value notifies nothing.
    const auto modifiedBy = [&](const QString& photoId) {
        updates.clear();
        update(QStringLiteral("Photo"), {{QStringLiteral("id"), photoId}, {QStringLiteral("caption"), QStringLiteral("changed ") + photoId}});
        deliver();
        return updates.empty() ? std::vector<qsizetype>{-1} : updates[0].changes->modifications;
    };
    // Rows 0 and 1 are a1 and a2. p1 is listed by a1, p2 by both, c2 is reached through a2's cover
    // link, and loose through nothing.
    EXPECT_EQ(modifiedBy(QStringLiteral("p1")), (std::vector<qsizetype>{0}));
    EXPECT_EQ(modifiedBy(QStringLiteral("p2")), (std::vector<qsizetype>{0, 1}));
    EXPECT_EQ(modifiedBy(QStringLiteral("c2")), (std::vector<qsizetype>{1}));
    EXPECT_EQ(modifiedBy(QStringLiteral("loose")), (std::vector<qsizetype>{-1}));

    // Deleting a listed photo changes the list that held it.
    updates.clear();
    write([&] { store->remove(*store->object(QStringLiteral("Photo"), QStringLiteral("p1"))); });
    deliver();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].changes->modifications, (std::vector<qsizetype>{0}));
}

TEST_F(LiveQueryTest, LikedQueryFollowsALikeChangeAlone)
{
    // Two queries look at the same photo from both ends: albums by their photos' liked value, and
    // photos by the album that lists them. Updates are expected in order of registration, so index
    // 0 is the album query and index 1 the photo query.
    auto token = observe(QStringLiteral("Album"), Query{QStringLiteral("SUBQUERY(photos, $p, $p.liked != nil AND $p.liked == true).@count > 0"), {}, {}});
    auto byAlbum = observe(QStringLiteral("Photo"), Query{QStringLiteral("SUBQUERY(albums, $a, $a.id == %@).@count > 0"), {QStringLiteral("a2")}, {}});
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_TRUE(updates[0].ids.isEmpty());
    EXPECT_EQ(updates[1].ids, QStringList{"p2"});

    updates.clear();
    update(QStringLiteral("Photo"), {{QStringLiteral("id"), QStringLiteral("p2")}, {QStringLiteral("liked"), true}});
    deliver();
    ASSERT_EQ(updates.size(), 2u);
    // Both albums list p2, so one like brings both into the first query, while the photo query,
    // whose members stay the same, reports p2 as modified.
    EXPECT_EQ(updates[0].ids, (QStringList{"a1", "a2"}));
    EXPECT_EQ(updates[0].changes, (ChangeSet{{}, {0, 1}, {}}));
    EXPECT_EQ(updates[1].changes, (ChangeSet{{}, {}, {0}}));

    // The inverse side: listing a photo in a2 adds it to the photo query.
    updates.clear();
    // The album is given in full because its list is set as a whole: p2 has to be named again to
    // stay in it, and the cover and rank are repeated to keep them as they were. The album query
    // reports too, since the list of a2 changed.
    write([&] { store->add(album(QStringLiteral("a2"), QStringLiteral("t"), {photo(QStringLiteral("p2"), {}, true), photo(QStringLiteral("loose"))}, photo(QStringLiteral("c2"))).set(QStringLiteral("rank"), std::int64_t(2))); });
    deliver();
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[1].ids, (QStringList{"p2", "loose"}));
    EXPECT_EQ(updates[1].changes, (ChangeSet{{}, {1}, {}}));

    updates.clear();
    // Null unsets the value instead of making it false. Both albums drop out, reported as rows 0
    // and 1 of the old result.
    update(QStringLiteral("Photo"), {{QStringLiteral("id"), QStringLiteral("p2")}, {QStringLiteral("liked"), Null{}}});
    deliver();
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_TRUE(updates[0].ids.isEmpty());
    EXPECT_EQ(updates[0].changes, (ChangeSet{{0, 1}, {}, {}}));
}

TEST_F(LiveQueryTest, CommitsFromOtherThreadsArriveOnTheMainThreadTogether)
{
    auto token = observe(QStringLiteral("Album"), Query{});
    updates.clear();
    // The thread asks the database for a connection of its own. Joining before deliver() means all
    // three commits are waiting when the event loop runs, so they must arrive as a single update.
    std::thread([&] {
        auto connection = database->connection();
        connection->write([&] { connection->add(album(QStringLiteral("a4"), QStringLiteral("t"))); });
        connection->write([&] { connection->create(QStringLiteral("Album"), {{QStringLiteral("id"), QStringLiteral("a1")}, {QStringLiteral("title"), QStringLiteral("x")}}, true); });
        connection->write([&] { connection->removeAll(QStringLiteral("Photo")); });
    }).join();
    deliver();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_TRUE(updates[0].onMainThread);
    EXPECT_EQ(updates[0].ids, (QStringList{"a1", "a2", "a3", "a4"}));
    // The changes sum up all three commits: a4 is new at row 3, a1 has another title and lost its
    // photos, and a2 lost its photos and cover. a3 had none, so it is not reported.
    EXPECT_EQ(updates[0].changes, (ChangeSet{{}, {3}, {0, 1}}));
}

TEST_F(LiveQueryTest, RegistrationEndsWithItsTokenOrAnError)
{
    {
        // Moving hands the registration over, and invalidating the new token ends it. The empty
        // updates list checked further down shows that no later commit reached it.
        auto token = observe(QStringLiteral("Album"), Query{});
        NotificationToken moved = std::move(token);
        moved.invalidate();
    }
    // Cancelling from inside a callback stops that registration at once.
    NotificationToken self;
    int calls = 0;
    // The first result has to be asynchronous here: a synchronous one would run the callback
    // before self had been assigned, and there would be nothing to cancel yet.
    self = store->observe(QStringLiteral("Album"), Query{}, FirstResult::Asynchronous, [&](const ResultsUpdate&) {
        ++calls;
        self.invalidate();
    });
    updates.clear();
    write([&] { store->add(album(QStringLiteral("a4"), QStringLiteral("t"))); });
    deliver();
    write([&] { store->add(album(QStringLiteral("a5"), QStringLiteral("t"))); });
    deliver();
    EXPECT_TRUE(updates.empty());
    // One call for the first result, and none for a5, committed after the callback had cancelled
    // itself.
    EXPECT_EQ(calls, 1);

    EXPECT_THROW(observe(QStringLiteral("Album"), Query{QStringLiteral("nope == 1"), {}, {}}), StoreError);
    // Observing is refused on a thread other than the main one, even with a connection obtained
    // there.
    std::thread([&] {
        auto connection = database->connection();
        EXPECT_THROW(connection->observe(QStringLiteral("Album"), Query{}, FirstResult::Synchronous, [](const ResultsUpdate&) {}), StoreError);
    }).join();
}

TEST_F(LiveQueryTest, StreamsCarryResultsAndChangesUntilDisposed)
{
    std::vector<QStringList> results;
    std::vector<std::optional<ChangeSet>> changes;
    // Two streams on the same query: plain has its value as soon as subscribe returns, while
    // withChanges waits for the event loop.
    auto plain = liveResults(database, QStringLiteral("Album"), kByRank, FirstResult::Synchronous)
                     .subscribe([&](const Results& value) { results.push_back(ids(value)); });
    auto withChanges = liveUpdates(database, QStringLiteral("Album"), kByRank, FirstResult::Asynchronous)
                           .subscribe([&](const ResultsUpdate& update) { changes.push_back(update.changes); });
    EXPECT_EQ(results, (std::vector<QStringList>{{"a1", "a2", "a3"}}));
    EXPECT_TRUE(changes.empty());
    deliver();
    EXPECT_EQ(changes, (std::vector<std::optional<ChangeSet>>{std::nullopt}));

    write([&] { store->add(album(QStringLiteral("a0"), QStringLiteral("t"))); });
    deliver();
    EXPECT_EQ(results.back(), (QStringList{"a0", "a1", "a2", "a3"}));
    EXPECT_EQ(changes.back(), (ChangeSet{{}, {0}, {}}));

    plain.dispose();
    withChanges.dispose();
    write([&] { store->add(album(QStringLiteral("a4"), QStringLiteral("t"))); });
    deliver();
    // Both stay at two entries, the first result and the insertion of a0, so the commit of a4
    // after disposal reached neither.
    EXPECT_EQ(results.size(), 2u);
    EXPECT_EQ(changes.size(), 2u);

    std::exception_ptr error;
    // A bad query does not throw out of subscribe as it does out of observe; the exception goes to
    // the error callback.
    liveResults(database, QStringLiteral("Album"), Query{QStringLiteral("nope == 'x'"), {}, {}}, FirstResult::Synchronous)
        .subscribe([](const Results&) {}, [&](std::exception_ptr e) { error = e; });
    EXPECT_TRUE(error);
}

// Packages list wallpapers, wallpapers show an image and list slots; wallpapers and slots read
// their owners back through inverse properties.
Schema playerSchema()
{
    // Image declares no inverse. A wallpaper reaches its image by a direct link, and a slot gets
    // there in two steps, through its inverse wallpapers and then their image.
    return Schema({
        ClassSchema(QStringLiteral("Package"), QStringLiteral("id")).string(QStringLiteral("id")).list(QStringLiteral("wallpapers"), QStringLiteral("Wallpaper")),
        ClassSchema(QStringLiteral("Wallpaper"), QStringLiteral("id"))
            .string(QStringLiteral("id"))
            .link(QStringLiteral("image"), QStringLiteral("Image"))
            .list(QStringLiteral("slots"), QStringLiteral("Slot"))
            .inverse(QStringLiteral("packages"), QStringLiteral("Package"), QStringLiteral("wallpapers")),
        ClassSchema(QStringLiteral("Slot"), QStringLiteral("id"))
            .string(QStringLiteral("id"))
            .optionalString(QStringLiteral("path"))
            .inverse(QStringLiteral("wallpapers"), QStringLiteral("Wallpaper"), QStringLiteral("slots")),
        ClassSchema(QStringLiteral("Image"), QStringLiteral("id")).string(QStringLiteral("id")).optionalBoolean(QStringLiteral("liked")),
    });
}

Object keyed(const char* cls, const char* id)
{
    Object object{QString::fromLatin1(cls)};
    object.set(QStringLiteral("id"), QString::fromLatin1(id));
    return object;
}

Object wallpaper(const char* id, const char* image, std::vector<Object> members = {})
{
    // The slots list is set even when members is empty, so adding a wallpaper again without slots
    // takes away those it had. The image is given by its id alone, with liked left unset.
    return keyed("Wallpaper", id).setLink(QStringLiteral("image"), keyed("Image", image)).setList(QStringLiteral("slots"), std::move(members));
}

// The path is set so that a slot passes the "path != nil" part of a query below.
Object slot(const char* id) { return keyed("Slot", id).set(QStringLiteral("path"), QStringLiteral("/p")); }

Object package(const char* id, std::vector<Object> wallpapers)
{
    return keyed("Package", id).setList(QStringLiteral("wallpapers"), std::move(wallpapers));
}

TEST(LiveListTest, InverseLinksAndListEditsReachLiveLists)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* name;
        const char* cls;
        Query query;
        std::function<void(Connection&)> commit;
        QStringList ids;
        ChangeSet changes;
    };
    const Query all;
    // No package k2 exists in the starting data, so this query begins empty.
    const Query inPackage{QStringLiteral("SUBQUERY(packages, $p, $p.id == 'k2').@count > 0"), {}, {}};
    // Begins with s2 alone, the one slot listed by w2.
    const Query ofW2{QStringLiteral("ANY wallpapers.id == 'w2' && path != nil"), {}, {}};
    const auto remove = [](const char* cls, const char* id) {
        // The object is looked up when the commit runs, in the store of that case. It is
        // dereferenced without a check, so the id must be among the starting rows.
        return [=](Connection& store) { store.remove(*store.object(QString::fromLatin1(cls), QString::fromLatin1(id))); };
    };
    const auto like = [](Connection& store) {
        store.create(QStringLiteral("Image"), {{QStringLiteral("id"), QStringLiteral("i1")}, {QStringLiteral("liked"), true}}, true);
    };
    // w2 is repeated with the image and slot it already has, so what changes for it is the package
    // that now lists it.
    const auto listW2InK2 = [](Connection& store) { store.add(package("k2", {wallpaper("w2", "i2", {slot("s2")})})); };
    const auto moveS1ToW2 = [](Connection& store) {
        // Adding w1 without slots takes s1 out of its list, and the next line lists it under w2.
        // The slot's own values stay the same; just its owner differs.
        store.add(wallpaper("w1", "i1"));
        store.add(wallpaper("w2", "i2", {slot("s2"), slot("s1")}));
    };
    // Rows follow the order in which the starting data is added: w1, w2, w3 and s1, s2. A like on
    // i1 therefore marks wallpaper rows 0 and 2, as w1 and w3 both show it, but slot row 0 alone,
    // because s1 belongs to w1, s2 belongs to w2 with image i2, and w3 has no slots.
    const std::vector<Case> cases = {
        {"wallpaper listed by a new package", "Wallpaper", all, listW2InK2, {"w1", "w2", "w3"}, {{}, {}, {1}}},
        {"wallpaper listed by a new package, filtered by package", "Wallpaper", inPackage, listW2InK2, {"w2"}, {{}, {0}, {}}},
        {"package deleted", "Wallpaper", all, remove("Package", "k1"), {"w1", "w2", "w3"}, {{}, {}, {0}}},
        {"slot moved between wallpapers", "Slot", all, moveS1ToW2, {"s1", "s2"}, {{}, {}, {0}}},
        {"slot moved between wallpapers, filtered by wallpaper", "Slot", ofW2, moveS1ToW2, {"s1", "s2"}, {{}, {0}, {}}},
        {"wallpaper of a slot deleted", "Slot", all, remove("Wallpaper", "w1"), {"s1", "s2"}, {{}, {}, {0}}},
        {"like on a shown wallpaper's image", "Wallpaper", all, like, {"w1", "w2", "w3"}, {{}, {}, {0, 2}}},
        {"like on the image of a slot's wallpaper", "Slot", all, like, {"s1", "s2"}, {{}, {}, {0}}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new file named by its index, so one case's commit can't show up in the
        // next.
        auto database = Database::open({dir.filePath(QString::number(index++)), playerSchema()});
        auto store = database->connection();
        store->write([&] {
            store->add(package("k1", {wallpaper("w1", "i1", {slot("s1")})}));
            store->add(wallpaper("w2", "i2", {slot("s2")}));
            store->add(wallpaper("w3", "i1"));
        });
        // Hands out the notifications of the starting data before anything is observed, leaving
        // the case's own commit as the one source of the second update.
        QCoreApplication::processEvents();
        // Declared before the token, so it is destroyed after it and the callback never refers to
        // a vector that is gone.
        std::vector<ResultsUpdate> updates;
        auto token = store->observe(QString::fromLatin1(c.cls), c.query, FirstResult::Synchronous,
                                    [&](const ResultsUpdate& update) { updates.push_back(update); });
        store->write([&] { c.commit(*store); });
        QCoreApplication::processEvents();
        EXPECT_EQ(updates.size(), 2u);
        // Skips to the next case instead of ending the test, and keeps updates[1] from being read
        // when it isn't there.
        if (updates.size() != 2)
            continue;
        EXPECT_EQ(ids(updates[1].results), c.ids);
        EXPECT_EQ(updates[1].changes, c.changes);
    }
}

} // namespace
} // namespace velora::store::test
