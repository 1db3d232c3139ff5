/*
 * Runs predicate strings and sort descriptors against a small set of albums and photos and
 * compares the ids that come back. The fixture stores the same rows before each test and the tests
 * only read them, so an expected list can be traced by hand from the data in SetUp. Accepted
 * queries must give matching results from objects and count, and rejected ones must throw
 * StoreError from both. The expected order follows the order in which SetUp adds the rows, so
 * adding or moving a row there can change many expectations.
 */
#include "StoreFixture.h"

#include "store/StoreError.h"

namespace velora::store::test {
namespace {

// Pasted into query text, the quote would end the string literal and the rest would match every
// row. It also serves as the id of a stored album, so a query for it must find exactly that album.
const QString kInjection = QStringLiteral("x' OR 1=1 --");

class PredicateTest : public StoreTest {
protected:
    void SetUp() override
    {
        // The base opens the database and sets store, which the write below needs.
        StoreTest::SetUp();
        write([&] {
            const Object p1 = photo(QStringLiteral("p1"), QStringLiteral("sunset"), true);
            const Object p2 = photo(QStringLiteral("p2"), QStringLiteral("beach"), false);
            // p3 has no liked value, which lets the cases tell nil from false: liked == NO finds
            // only p2, while liked != true finds p2, p3 and p5.
            const Object p3 = photo(QStringLiteral("p3"), QStringLiteral("fog"));
            const Object p4 = photo(QStringLiteral("p4"), QStringLiteral("quote"), true);
            // a1 and a3 share rank 2, so sorting by rank leaves a tie for the next key or the
            // database order to settle.
            store->add(album(QStringLiteral("a1"), QStringLiteral("Sea"), {p1, p2}, p1).set(QStringLiteral("rank"), std::int64_t(2)));
            store->add(album(QStringLiteral("a2"), QStringLiteral("Hills"), {p2, p3}).set(QStringLiteral("note"), QStringLiteral("n")).set(QStringLiteral("rank"), std::int64_t(1)));
            store->add(album(QStringLiteral("a3"), QStringLiteral("Empty"), {}, p3).set(QStringLiteral("rank"), std::int64_t(2)));
            // With no cover, note or rank set, this album belongs in the results of the nil cases
            // and sorts below rank 1.
            store->add(album(kInjection, QStringLiteral("Quotes"), {p4}));
            // p5 is in no album, which makes it the one match for albums.@count == 0.
            store->add(photo(QStringLiteral("p5"), QStringLiteral("alone")).set(QStringLiteral("hidden"), true));
        });
    }
};

// One accepted query with the ids it must return. The arguments fill the %@ marks from left to
// right.
struct Case {
    const char* cls;
    const char* predicate;
    std::vector<Value> arguments;
    QStringList expected;  // in database order
};

TEST_F(PredicateTest, EveryPredicateFormMatchesExactlyItsObjects)
{
    // The nested SUBQUERY case shows how to trace a row: a1 holds the liked p1 and the quoted
    // album holds the liked p4, so the photos of those two albums match, giving p1, p2 and p4. p3
    // is only in a2, whose photos are false and nil, and p5 is in no album.
    const std::vector<Case> cases = {
        {"Album", "id == %@", {QStringLiteral("a1")}, {"a1"}},
        {"Album", "id = %@", {QStringLiteral("a2")}, {"a2"}},
        {"Album", "id != %@", {QStringLiteral("a1")}, {"a2", "a3", kInjection}},
        // Injection-shaped arguments match only themselves.
        {"Album", "id == %@", {kInjection}, {kInjection}},
        {"Album", "id == %@", {QStringLiteral("a1' OR '1'='1")}, {}},
        {"Photo", "id == %@", {QStringLiteral("p1\" OR \"1\"=\"1")}, {}},
        {"Album", "title == 'Sea'", {}, {"a1"}},
        {"Album", "title == \"Hills\"", {}, {"a2"}},
        {"Album", "title == 'It\\'s'", {}, {}},
        {"Album", "note == nil", {}, {"a1", "a3", kInjection}},
        {"Album", "note != nil", {}, {"a2"}},
        {"Album", "note == %@", {Null{}}, {"a1", "a3", kInjection}},
        {"Album", "cover == nil", {}, {"a2", kInjection}},
        {"Album", "cover != nil", {}, {"a1", "a3"}},
        // Through a link; an absent link reads as nil.
        {"Album", "cover.caption == %@", {QStringLiteral("sunset")}, {"a1"}},
        {"Album", "cover.liked == nil", {}, {"a2", "a3", kInjection}},
        {"Album", "cover.liked != nil", {}, {"a1"}},
        {"Album", "cover.caption != %@", {QStringLiteral("fog")}, {"a1", "a2", kInjection}},
        {"Album", "photos.@count > 0", {}, {"a1", "a2", kInjection}},
        {"Album", "photos.@count = 0", {}, {"a3"}},
        {"Album", "photos.@count == 2", {}, {"a1", "a2"}},
        {"Album", "photos.@count >= %@", {std::int64_t(1)}, {"a1", "a2", kInjection}},
        {"Album", "photos.@count < 2", {}, {"a3", kInjection}},
        {"Album", "SUBQUERY(photos, $p, $p.liked != nil AND $p.liked == true).@count > 0", {}, {"a1", kInjection}},
        {"Album", "id == %@ AND SUBQUERY(photos, $p, $p.liked != nil AND $p.liked == true).@count > 0", {QStringLiteral("a1")}, {"a1"}},
        {"Album", "id == %@ AND SUBQUERY(photos, $p, $p.liked != nil AND $p.liked == true).@count > 0", {QStringLiteral("a2")}, {}},
        {"Album", "SUBQUERY(photos, $p, $p.id == %@).@count > 0", {QStringLiteral("p2")}, {"a1", "a2"}},
        {"Album", "SUBQUERY(photos, $p, $p.caption == 'nothing').@count == 0", {}, {"a1", "a2", "a3", kInjection}},
        {"Album", "ANY photos.id == %@", {QStringLiteral("p3")}, {"a2"}},
        {"Album", "photos.caption == %@", {QStringLiteral("beach")}, {"a1", "a2"}},
        {"Album", "(id == %@) && (title == %@)", {QStringLiteral("a1"), QStringLiteral("Sea")}, {"a1"}},
        {"Album", "((title == 'Sea')) AND rank = %@", {std::int64_t(2)}, {"a1"}},
        {"Album", "((title == 'Sea')) AND rank = %@", {std::int64_t(1)}, {}},
        {"Photo", "(id == %@) AND (liked != nil) AND (liked == true)", {QStringLiteral("p1")}, {"p1"}},
        {"Photo", "(id == %@) AND (liked != nil) AND (liked == true)", {QStringLiteral("p2")}, {}},
        {"Photo", "(id == %@) AND (liked != nil) AND (liked == true)", {QStringLiteral("p3")}, {}},
        {"Photo", "liked == true", {}, {"p1", "p4"}},
        {"Photo", "liked == NO", {}, {"p2"}},
        {"Photo", "liked != true", {}, {"p2", "p3", "p5"}},
        {"Photo", "hidden == %@", {true}, {"p5"}},
        {"Photo", "SUBQUERY(albums, $a, $a.id == %@).@count > 0", {QStringLiteral("a2")}, {"p2", "p3"}},
        {"Photo", "SUBQUERY(albums, $a, $a.id == %@).@count > 0", {kInjection}, {"p4"}},
        {"Photo", "ANY albums.id == %@ && liked != nil", {QStringLiteral("a2")}, {"p2"}},
        {"Photo", "albums.@count > 1", {}, {"p2"}},
        {"Photo", "albums.@count == 0", {}, {"p5"}},
        {"Photo", "SUBQUERY(albums, $a, SUBQUERY($a.photos, $q, $q.liked == true).@count > 0).@count > 0", {}, {"p1", "p2", "p4"}},
    };
    for (const auto& c : cases) {
        // Names the predicate in a failure message, since the checks below share the same lines
        // for each case.
        SCOPED_TRACE(c.predicate);
        // The empty third member means no sort keys, so results come in database order, as the
        // expected lists assume.
        const Query query{QString::fromUtf8(c.predicate), c.arguments, {}};
        const QString cls = QLatin1String(c.cls);
        EXPECT_EQ(ids(store->objects(cls, query)), c.expected);
        // Checked apart from objects so that the two calls cannot disagree about what matches.
        EXPECT_EQ(store->count(cls, query), c.expected.size());
    }
}

TEST_F(PredicateTest, SortsByKeysThenDatabaseOrder)
{
    const auto sorted = [&](std::vector<SortDescriptor> sort) {
        // An empty predicate selects all albums, which leaves the sort as the only thing under
        // test.
        return ids(store->objects(QStringLiteral("Album"), Query{{}, {}, std::move(sort)}));
    };
    EXPECT_EQ(sorted({}), (QStringList{"a1", "a2", "a3", kInjection}));
    EXPECT_EQ(sorted({{QStringLiteral("rank"), true}}), (QStringList{kInjection, "a2", "a1", "a3"}));
    // Descending order reverses the ranks but not the tie: a1 still comes before a3, as in the
    // database.
    EXPECT_EQ(sorted({{QStringLiteral("rank"), false}}), (QStringList{"a1", "a3", "a2", kInjection}));
    // The second key settles the tie at rank 2: "Empty" sorts before "Sea", so a3 now leads a1.
    EXPECT_EQ(sorted({{QStringLiteral("rank"), false}, {QStringLiteral("title"), true}}), (QStringList{"a3", "a1", "a2", kInjection}));
    // Through a link; objects without one sort as nil, first.
    EXPECT_EQ(sorted({{QStringLiteral("cover.caption"), true}}), (QStringList{"a2", kInjection, "a3", "a1"}));
    // The filter drops p3 and p5, which have no value. In descending order true comes before
    // false, and p1 and p4 keep their database order.
    EXPECT_EQ(ids(store->objects(QStringLiteral("Photo"), Query{QStringLiteral("liked != nil"), {}, {{QStringLiteral("liked"), false}}})),
              (QStringList{"p1", "p4", "p2"}));
}

// One query that must be rejected, for its class, predicate, arguments or sort key. A null sortKey
// means no sort at all, while an empty string is itself a bad key.
struct BadQuery {
    const char* cls;
    const char* predicate;
    std::vector<Value> arguments;
    const char* sortKey;
};

TEST_F(PredicateTest, MalformedQueriesAreErrors)
{
    // Besides broken syntax and unknown names, these cover too few and too many arguments, values
    // of the wrong type, and sort keys that name a list or an object instead of a plain value.
    const std::vector<BadQuery> cases = {
        {"Album", "nope == %@", {QStringLiteral("x")}, nullptr},
        {"Album", "cover.nope == nil", {}, nullptr},
        {"Album", "id ==", {}, nullptr},
        {"Album", "id == %@ AND", {QStringLiteral("x")}, nullptr},
        {"Album", "id == 'open", {}, nullptr},
        {"Album", "(id == %@", {QStringLiteral("x")}, nullptr},
        {"Album", "id > %@", {QStringLiteral("x")}, nullptr},
        {"Album", "id == %@ OR 1 == 1", {QStringLiteral("x")}, nullptr},
        {"Album", "photos == nil", {}, nullptr},
        {"Album", "title.@count > 0", {}, nullptr},
        {"Album", "title.caption == 'x'", {}, nullptr},
        {"Album", "SUBQUERY(photos, $p, $q.id == 'x').@count > 0", {}, nullptr},
        {"Album", "SUBQUERY(cover, $p, $p.id == 'x').@count > 0", {}, nullptr},
        {"Album", "SUBQUERY(photos, $p, $p.id == 'x') > 0", {}, nullptr},
        {"Album", "photos.@count > 'x'", {}, nullptr},
        {"Album", "id == %@", {}, nullptr},
        {"Album", "id == %@", {QStringLiteral("a"), QStringLiteral("b")}, nullptr},
        {"Photo", "liked == %@", {QStringLiteral("true")}, nullptr},
        {"Photo", "caption == true", {}, nullptr},
        {"Album", "photos.@count > %@", {QStringLiteral("1")}, nullptr},
        {"Album", "cover == %@", {QStringLiteral("p1")}, nullptr},
        {"Album", "", {}, "nope"},
        {"Album", "", {}, ""},
        {"Album", "", {}, "photos"},
        {"Album", "", {}, "cover"},
        {"Album", "", {}, "photos.caption"},
        {"Nothing", "", {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.predicate) + " / " + (c.sortKey ? c.sortKey : "-"));
        Query query{QString::fromUtf8(c.predicate), c.arguments, {}};
        // Tests the pointer and not the text, so that the empty key still reaches the query.
        if (c.sortKey)
            query.sort.push_back({QString::fromUtf8(c.sortKey), true});
        const QString cls = QLatin1String(c.cls);
        EXPECT_THROW(store->objects(cls, query), StoreError);
        // A bad sort key must fail here too, although order has no effect on a count.
        EXPECT_THROW(store->count(cls, query), StoreError);
    }
}

} // namespace
} // namespace velora::store::test
