/*
 * Runs the predefined queries against a small stored data set and compares the ids found, order
 * included. SetUp fills the store in an order that differs from the sorted ones, so a missing sort
 * shows up. Most checks read the store's objects directly through idsOf(), while the sort
 * descriptor tests go through the service's select(). The last test needs no store and checks the
 * name and value pairs that segment properties produce.
 */
#include "DataFixture.h"

#include "data/Objects/RealmCategory.h"
#include "data/Objects/RealmCollection.h"
#include "data/Objects/RealmPackage.h"
#include "data/Objects/RealmSection.h"
#include "data/Queries/PreviewSegmentProperty.h"
#include "data/Queries/Queries.h"
#include "data/Storage/StoreQuery.h"

namespace velora::test {
namespace {

class QueryTest : public DataTest {
protected:
    // The data differ in just the points the queries ask about. Images i1, i2 and i3 have a like
    // of true, unset and false, and i2 is in both collections. Wallpaper w2 has no slot, and of
    // the three slots only "1" has a file and only "3" is main.
    void SetUp() override
    {
        const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/1.jpg"));
        // One job for everything: job() returns once it has committed, so a test body starts with
        // the full data set.
        job([&] {
            service->create(section(QStringLiteral("late"), 9, {segment(QStringLiteral("cat1"), SegmentType::category)}), true);
            service->create(section(QStringLiteral("early"), 1), true);
            service->create(Category(segment(QStringLiteral("cat2"), SegmentType::category), {segment(QStringLiteral("seg1"))}), true);
            service->create(collection(QStringLiteral("c1"), {image(QStringLiteral("i1"), true), image(QStringLiteral("i2"))}), true);
            service->create(collection(QStringLiteral("c2"), {image(QStringLiteral("i3"), false), image(QStringLiteral("i2"))}), true);
            service->create(package(QStringLiteral("p1"), {wallpaper(QStringLiteral("w2"), 5), wallpaper(QStringLiteral("w1"), 3, {slot(QStringLiteral("1"), false, file), slot(QStringLiteral("2"))})}), true);
            service->create(package(QStringLiteral("p2"), {wallpaper(QStringLiteral("w3"), 1, {slot(QStringLiteral("3"), true)})}), true);
        });
    }

    // Reads the ids from the stored objects without a mapper, so an object that couldn't be
    // rebuilt as an entity would still be listed, and the order is the store's own.
    QStringList idsOf(const QString& className, const std::optional<AnyQuery>& query)
    {
        QStringList found;
        for (const store::Object& object : openStore()->objects(className, storeQuery(query)).objects())
            found << object.string(QStringLiteral("id"));
        return found;
    }
};

// `expected` is an ordered list: a query that finds the right objects in the wrong order fails.
struct QueryCase {
    const char* name;
    QString className;
    AnyQuery query;
    QStringList expected;
};

TEST_F(QueryTest, EachQueryFindsWhatItAsksFor)
{
    // An id containing a quote and an OR clause. Treated as a plain value it equals no stored id,
    // so both queries using it expect an empty list.
    const QString hostile = QStringLiteral("c1' OR 1=1 --");
    // The wallpapers have orders w3 = 1, w1 = 3 and w2 = 5. Playing ones fill a slot and come
    // sorted, w3 then w1; waiting ones have none, which leaves w2; `ordered` is the first list
    // followed by the second. Without a sort the stored order stays, so package p1 gives w2 before
    // w1. Sorted slots start with "3", the main one, and then go on with "1" and "2".
    const QueryCase cases[] = {
        {"sections by order", RealmSection::className(), SectionQuery::byOrder(), {"early", "late"}},
        {"segments by category type", RealmSegment::className(), PreviewSegmentQuery::byType(SegmentType::category), {"cat1", "cat2"}},
        {"segments by collection type", RealmSegment::className(), PreviewSegmentQuery::byType(SegmentType::collection), {"seg1", "c1", "c2", "p1", "p2"}},
        {"favorited segments", RealmSegment::className(), PreviewSegmentQuery::favorited(), {"seg1", "c1", "c2", "p1", "p2"}},
        {"liked collections", RealmCollection::className(), CollectionQuery::liked(), {"c1"}},
        {"collection liked", RealmCollection::className(), CollectionQuery::isLiked(QStringLiteral("c1")), {"c1"}},
        {"collection with only false or unset likes", RealmCollection::className(), CollectionQuery::isLiked(QStringLiteral("c2")), {}},
        {"images of a collection", RealmImage::className(), ImageQuery::byClnId(QStringLiteral("c2")), {"i2", "i3"}},
        {"images of a hostile id", RealmImage::className(), ImageQuery::byClnId(hostile), {}},
        {"image liked", RealmImage::className(), ImageQuery::isLiked(QStringLiteral("i1")), {"i1"}},
        {"image like unset", RealmImage::className(), ImageQuery::isLiked(QStringLiteral("i2")), {}},
        {"image like false", RealmImage::className(), ImageQuery::isLiked(QStringLiteral("i3")), {}},
        {"package holding the image", RealmPackage::className(), PackageQuery::ids(QStringLiteral("p1"), QStringLiteral("w1")), {"p1"}},
        {"package not holding the image", RealmPackage::className(), PackageQuery::ids(QStringLiteral("p1"), QStringLiteral("w3")), {}},
        {"wallpapers of a package, database order", RealmWallpaper::className(), WallpaperQuery::byPkgId(QStringLiteral("p1")), {"w2", "w1"}},
        {"playing", RealmWallpaper::className(), WallpaperQuery::playing(), {"w3", "w1"}},
        {"waiting", RealmWallpaper::className(), WallpaperQuery::waiting(), {"w2"}},
        {"ordered", RealmWallpaper::className(), WallpaperQuery::ordered(), {"w3", "w1", "w2"}},
        {"slots of an image with a file", RealmSlot::className(), SlotQuery::byImgIdWithUrl(QStringLiteral("w1")), {"1"}},
        {"slots, main first", RealmSlot::className(), SlotQuery::sorted(), {"3", "1", "2"}},
        {"identity", RealmImage::className(), Identity(QStringLiteral("i2")), {"i2"}},
        {"identity of a hostile id", RealmCollection::className(), Identity(hostile), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(idsOf(c.className, c.query), c.expected);
    }
}

TEST_F(QueryTest, WaitingIsEmptyWhenEveryWallpaperFillsASlot)
{
    // Clears the wallpapers of SetUp first, since w2 has no slot and would still be waiting.
    job([&] { service->remove<Package>(); service->remove<Wallpaper>(); });
    // b is stored first but has the later order, so stored order and sorted order differ here too.
    job([&] { service->create(package(QStringLiteral("p"), {wallpaper(QStringLiteral("b"), 2, {slot(QStringLiteral("1"))}), wallpaper(QStringLiteral("a"), 1, {slot(QStringLiteral("2"))})}), true); });

    EXPECT_TRUE(idsOf(RealmWallpaper::className(), WallpaperQuery::waiting()).isEmpty());
    // With nothing waiting, the ordered list is just the playing one.
    EXPECT_EQ(idsOf(RealmWallpaper::className(), WallpaperQuery::ordered()), idsOf(RealmWallpaper::className(), WallpaperQuery::playing()));
}

// A query with a keyless sort descriptor before a valid one.
struct KeylessFirst final : QueryProtocol {
    // No predicate means no filtering, so both sections remain and the descriptors are what is
    // tested.
    std::optional<Predicate> predicate() const override { return std::nullopt; }
    std::vector<SortDescriptor> descriptors() const override
    {
        // The keyless descriptor stands first, so the valid one has to be reached past it.
        return {SortDescriptor{std::nullopt, true}, SortDescriptor{QStringLiteral("order"), false}};
    }
};

TEST_F(QueryTest, AKeylessSortDescriptorIsSkippedWithAConsoleLine)
{
    // Set up before the select so that it catches the line printed during it. One line is expected
    // in total: the valid descriptor adds none.
    ConsoleCapture console;
    EXPECT_EQ(ids(service->select<Section>(KeylessFirst())), (QStringList{"late", "early"}));
    EXPECT_EQ(console.lines(), QStringList{"Use invalid sort descriptor"});
}

TEST_F(QueryTest, NoQueryKeepsDatabaseOrderWhileASortOnlyQuerySorts)
{
    // "late" was created first, so it leads in database order. Sorting by order puts "early"
    // first, 1 before 9.
    EXPECT_EQ(ids(service->select<Section>()), (QStringList{"late", "early"}));
    EXPECT_EQ(ids(service->select<Section>(SectionQuery::byOrder())), (QStringList{"early", "late"}));
    // Two separately made queries must be equal by content, and equal ones must hash alike under
    // the same seed, or they couldn't serve as keys in a Qt hash.
    EXPECT_EQ(SectionQuery::byOrder(), SectionQuery::byOrder());
    EXPECT_EQ(qHash(SectionQuery::byOrder(), 7), qHash(SectionQuery::byOrder(), 7));
}

TEST(PreviewSegmentPropertyTest, PairsNameTheStoredFields)
{
    struct Case {
        PreviewSegmentProperty property;
        QString name;
        store::Value value;
    };
    // An absent subtitle or favourite becomes an explicit Null rather than an empty string or
    // false, and a segment type is stored as its name in text.
    const Case cases[] = {
        {PreviewSegmentProperty::id(QStringLiteral("x")), QStringLiteral("id"), QStringLiteral("x")},
        {PreviewSegmentProperty::title(QStringLiteral("T")), QStringLiteral("title"), QStringLiteral("T")},
        {PreviewSegmentProperty::subtitle(QStringLiteral("S")), QStringLiteral("subtitle"), QStringLiteral("S")},
        {PreviewSegmentProperty::subtitle(std::nullopt), QStringLiteral("subtitle"), store::Null{}},
        {PreviewSegmentProperty::type(SegmentType::collection), QStringLiteral("type"), QStringLiteral("collection")},
        {PreviewSegmentProperty::favorited(true), QStringLiteral("favorited"), true},
        {PreviewSegmentProperty::favorited(std::nullopt), QStringLiteral("favorited"), store::Null{}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.property.pair().name, c.name);
        // Prints the field name on failure, because the loop sets no trace for the case it is on.
        EXPECT_EQ(c.property.pair().value, c.value) << c.name.toStdString();
    }
}

} // namespace
} // namespace velora::test
