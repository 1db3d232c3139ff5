/*
 * Checks how entities are turned into stored objects and back. A test adds an object built from an
 * entity, reads the row again by its id and compares the entity rebuilt from it. Other tests count
 * the rows, because objects with equal keys share one row and rows dropped from a list stay in the
 * store. The roll tests also follow links backwards, since a wallpaper finds its package, and a
 * slot its wallpapers, through the owners that list them.
 */
#include "DataFixture.h"

#include "data/Objects/RealmCategory.h"
#include "data/Objects/RealmCollection.h"
#include "data/Objects/RealmPackage.h"
#include "data/Objects/RealmSection.h"

namespace velora::test {
namespace {

class StoredObjectsTest : public DataTest {
protected:
    // Each call is a write of its own, so a later add in a test meets rows that are already
    // committed. O is named by the caller and E follows from the argument.
    template <class O, class E>
    void add(const E& entity)
    {
        write([&] { openStore()->add(O(entity)); });
    }

    template <class O>
    O read(const QString& id)
    {
        // A missing row is reported as a failure and replaced by a default object, so the test
        // goes on without reading an empty optional.
        const auto object = openStore()->object(O::className(), id);
        EXPECT_TRUE(object.has_value()) << id.toStdString();
        return O(object.value_or(O()));
    }

    // The return type is left to the object: some give back the entity itself, while those that
    // may lack a relation give an optional.
    template <class O, class E>
    auto roundTrip(const E& entity)
    {
        add<O>(entity);
        return read<O>(entity.id()).entity();
    }

    // Counts the rows of a class, including those that no owner links to any longer. That makes
    // both sharing and leftovers visible.
    std::int64_t rows(const QString& className) { return openStore()->count(className); }
};

const QUrl kPage(QStringLiteral("https://example.org/people/ana"));

struct ImageCase {
    const char* name;
    Image stored;
    Image readBack;
};

TEST_F(StoredObjectsTest, ImagesReadBackAsStored)
{
    // The query and the percent-encoded space have to come back unchanged, since the comparison
    // covers the URLs.
    const QMap<Image::Kind, QUrl> allSizes{
        {Image::Kind::original, QUrl(QStringLiteral("https://cdn.example/o.jpg"))},
        {Image::Kind::small, QUrl(QStringLiteral("https://cdn.example/s.jpg?w=200"))},
        {Image::Kind::medium, QUrl(QStringLiteral("https://cdn.example/m%20x.jpg"))},
        {Image::Kind::large, QUrl(QStringLiteral("https://cdn.example/l.jpg"))},
    };
    const Image::Palette palette{QStringLiteral("#102030"), QStringLiteral("#f0f0f0")};
    const QStringList tags{QStringLiteral("sea"), QStringLiteral("blue")};
    // No like state and a state of false are separate cases, because they must not become the same
    // thing in the store. The tag cases do the same for an image without a source or an author.
    const ImageCase cases[] = {
        {"everything", Image("full", allSizes, palette, QStringLiteral("slug"), QStringLiteral("src"), Image::Author{"Ana", kPage}, tags, true),
         Image("full", allSizes, palette, QStringLiteral("slug"), QStringLiteral("src"), Image::Author{"Ana", kPage}, tags, true)},
        {"liked false", Image("no", allSizes, palette, std::nullopt, std::nullopt, std::nullopt, {}, false),
         Image("no", allSizes, palette, std::nullopt, std::nullopt, std::nullopt, {}, false)},
        {"liked absent", Image("unset", allSizes, palette), Image("unset", allSizes, palette)},
        {"tags without source or author", Image("tags", allSizes, palette, std::nullopt, std::nullopt, std::nullopt, tags),
         Image("tags", allSizes, palette, std::nullopt, std::nullopt, std::nullopt, tags)},
        {"source without author", Image("source", allSizes, palette, std::nullopt, QStringLiteral("src"), std::nullopt, tags),
         Image("source", allSizes, palette, std::nullopt, QStringLiteral("src"), std::nullopt, tags)},
        {"no sizes", Image("bare", {}, palette), Image("bare", {}, palette)},
        // Two sizes at one URL keep both sizes.
        {"two sizes, one URL",
         Image("shared", {{Image::Kind::small, allSizes[Image::Kind::small]}, {Image::Kind::medium, allSizes[Image::Kind::small]}}, palette),
         Image("shared", {{Image::Kind::small, allSizes[Image::Kind::small]}, {Image::Kind::medium, allSizes[Image::Kind::small]}}, palette)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(roundTrip<RealmImage>(c.stored), c.readBack);
    }
}

TEST_F(StoredObjectsTest, SatellitesAreSharedByTheirKeys)
{
    const QUrl url(QStringLiteral("https://cdn.example/same.jpg"));
    // Gives every image the same author page and the same tag, so that these rows are shared
    // whatever the name, palette and URLs passed in.
    const auto withAuthor = [&](const QString& id, const QString& name, Image::Palette palette, QMap<Image::Kind, QUrl> urls) {
        return Image(id, std::move(urls), std::move(palette), std::nullopt, std::nullopt, Image::Author{name, kPage}, {QStringLiteral("tag")});
    };
    add<RealmImage>(withAuthor("a", "First", {"#ab", "#c"}, {{Image::Kind::small, url}, {Image::Kind::large, url}}));
    add<RealmImage>(withAuthor("b", "Second", {"#ab", "#c"}, {{Image::Kind::small, url}}));
    // Joined without a separator these two palettes would be one row.
    add<RealmImage>(withAuthor("c", "Second", {"#a", "b#c"}, {}));

    // The key of a source joins the size and the URL. Image "a" brings a small and a large one,
    // "b" brings the same small one again and "c" brings none, which makes 2 rows.
    EXPECT_EQ(rows(RealmImageSource::className()), 2);  // small and large of one URL
    EXPECT_EQ(read<RealmImage>("a").sources().front().id(), QStringLiteral("small https://cdn.example/same.jpg"));
    EXPECT_EQ(read<RealmImage>("b").sources().front(), read<RealmImage>("a").sources().front());

    EXPECT_EQ(rows(RealmImagePalette::className()), 2);
    // The key is the two colours written as a JSON array, whose quotes keep them apart. Simply
    // joined, "#ab" with "#c" and "#a" with "b#c" would both give "#ab#c".
    EXPECT_EQ(read<RealmImage>("a").palette()->id(), QStringLiteral(R"(["#ab","#c"])"));
    EXPECT_EQ(read<RealmImage>("c").entity().palette(), (Image::Palette{"#a", "b#c"}));
    // An empty colour keeps its place in the key, so it cannot be mistaken for a palette with the
    // colours the other way round.
    EXPECT_EQ(RealmImagePalette::key(QString(), QStringLiteral("#fff")), QStringLiteral(R"(["","#fff"])"));

    // One author row per page and one tag row per text; the last write names the author.
    EXPECT_EQ(rows(RealmImageAuthor::className()), 1);
    EXPECT_EQ(rows(RealmImageTag::className()), 1);
    // Image "a" was stored with "First" and not written since. Its author changes because "b" and
    // "c" wrote the shared row after it.
    EXPECT_EQ(read<RealmImage>("a").entity().author()->name, QStringLiteral("Second"));
}

TEST_F(StoredObjectsTest, SectionsCategoriesAndCollectionsReadBackAsStored)
{
    const Image thumbnail = image(QStringLiteral("thumb"));
    const PreviewSegment withAll(QStringLiteral("s1"), QStringLiteral("One"), QStringLiteral("one"), SegmentType::category,
                                 QStringLiteral("sub"), thumbnail);
    const Section full(QStringLiteral("sec"), Section::Style::carousel, QStringLiteral("T"), QStringLiteral("S"), 7, thumbnail,
                       {withAll, segment(QStringLiteral("s2")), segment(QStringLiteral("s3"))});
    EXPECT_EQ(roundTrip<RealmSection>(full), full);

    // Without an order a section is stored, and reads back, with order 0.
    const auto unordered = roundTrip<RealmSection>(section(QStringLiteral("plain"), std::nullopt));
    EXPECT_EQ(unordered, section(QStringLiteral("plain"), 0));
    EXPECT_EQ(read<RealmSection>("plain").thumbnail(), std::nullopt);

    // The segments are given as c2, c1, so a list that came back sorted by id would not compare
    // equal. The collection below does the same with i2 and i1.
    const Category category(segment(QStringLiteral("cat"), SegmentType::category), {segment(QStringLiteral("c2")), segment(QStringLiteral("c1"))});
    EXPECT_EQ(roundTrip<RealmCategory>(category), category);
    const Category empty(segment(QStringLiteral("empty"), SegmentType::category), {});
    EXPECT_EQ(roundTrip<RealmCategory>(empty), empty);

    const Collection pictures = collection(QStringLiteral("cln"), {image(QStringLiteral("i2")), image(QStringLiteral("i1"), true)});
    EXPECT_EQ(roundTrip<RealmCollection>(pictures), pictures);
}

TEST_F(StoredObjectsTest, RowsAreSharedByPrimaryKeyAndTheLastWriteDefinesThem)
{
    add<RealmSection>(section(QStringLiteral("a"), 1, {segment(QStringLiteral("shared"), SegmentType::collection, QStringLiteral("Old"))}));
    const PreviewSegment renamed(QStringLiteral("shared"), QStringLiteral("New"), QStringLiteral("slug"), SegmentType::category,
                                 QStringLiteral("sub"), image(QStringLiteral("t")));
    add<RealmSection>(section(QStringLiteral("b"), 2, {renamed}));

    EXPECT_EQ(rows(RealmSegment::className()), 1);
    // Section "a" was not written again, but it links to the same segment row and so shows each
    // field that the write of "b" gave it.
    EXPECT_EQ(read<RealmSection>("a").entity().segments(), std::vector<PreviewSegment>{renamed});
}

TEST_F(StoredObjectsTest, RewritingReplacesListsAndLeavesDroppedRows)
{
    add<RealmCollection>(collection(QStringLiteral("c"), {image(QStringLiteral("1")), image(QStringLiteral("2")), image(QStringLiteral("3"))}));
    add<RealmCollection>(collection(QStringLiteral("c"), {image(QStringLiteral("3"))}));

    EXPECT_EQ(ids(read<RealmCollection>("c").entity().images()), QStringList{"3"});
    EXPECT_EQ(rows(RealmCollection::className()), 1);
    // Images 1 and 2 have left the collection but keep their rows, which makes 3 with the one
    // still listed. Only the link is gone, as the empty owner list below shows.
    EXPECT_EQ(rows(RealmImage::className()), 3);
    EXPECT_TRUE(read<RealmImage>("1").collections().empty());
}

TEST_F(StoredObjectsTest, InverseLinksListOwnersInDatabaseOrder)
{
    add<RealmCollection>(collection(QStringLiteral("second"), {}));
    add<RealmCollection>(collection(QStringLiteral("first"), {}));
    // Rewriting keeps each row's place, so "second" stays the first owner.
    add<RealmCollection>(collection(QStringLiteral("first"), {image(QStringLiteral("i"))}));
    // The image joins "first" before "second", so owners listed by the time of linking would come
    // out the other way round.
    add<RealmCollection>(collection(QStringLiteral("second"), {image(QStringLiteral("i"))}));

    QStringList owners;
    for (const RealmCollection& owner : read<RealmImage>("i").collections())
        owners << owner.id();
    EXPECT_EQ(owners, (QStringList{"second", "first"}));
}

TEST_F(StoredObjectsTest, TheRollReadsBackThroughItsOwners)
{
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/velora/w1.jpg"));
    const Package roll = package(QStringLiteral("p"), {wallpaper(QStringLiteral("w1"), 10, {slot(QStringLiteral("1"), true, file), slot(QStringLiteral("2"))}),
                                                       wallpaper(QStringLiteral("w2"), 11)});
    add<RealmPackage>(roll);

    const auto storedRoll = read<RealmPackage>("p").entity();
    ASSERT_TRUE(storedRoll);
    EXPECT_EQ(storedRoll->segment(), roll.segment());
    ASSERT_EQ(ids(storedRoll->wallpapers()), (QStringList{"w1", "w2"}));
    const Wallpaper& first = storedRoll->wallpapers().front();
    EXPECT_EQ(first.image(), image(QStringLiteral("w1")));
    // The package is not part of what the wallpaper's own fields hold; it is found through the
    // package that lists the wallpaper.
    EXPECT_EQ(first.package(), roll.segment());
    EXPECT_EQ(first.orderDateInUse(), at(10));
    EXPECT_EQ(first.orderDateCache(), at(110));
    ASSERT_EQ(ids(first.slotList()), (QStringList{"1", "2"}));
    EXPECT_EQ(first.slotList()[0].original(), file);
    EXPECT_TRUE(first.slotList()[0].isMain());
    EXPECT_EQ(first.slotList()[0].createDate(), at(2));
    EXPECT_EQ(first.slotList()[1].original(), std::nullopt);
    // Read by itself the wallpaper gives the same entity as through its package, so both ways of
    // reading have to find the same owner and slots.
    EXPECT_EQ(read<RealmWallpaper>("w1").entity(), first);

    // Fewer slots: the dropped slot row stays, linked to nothing.
    add<RealmWallpaper>(wallpaper(QStringLiteral("w1"), 10, {slot(QStringLiteral("1"), true, file)}));
    // The new list replaces the old one, but slot "2" keeps its row, so the count stays at 2
    // although one slot is in use.
    EXPECT_EQ(rows(RealmSlot::className()), 2);
    EXPECT_TRUE(read<RealmSlot>("2").wallpapers().empty());
}

TEST_F(StoredObjectsTest, RollObjectsMissingARelationReadBackAsNothing)
{
    // The objects are built and damaged by hand, because the entity constructors used elsewhere
    // give complete ones. Each lacks a single thing, so each check below has one cause.
    write([] {
        const auto store = openStore();
        store->add(RealmWallpaper(wallpaper(QStringLiteral("orphan"), 1)));
        RealmWallpaper imageless(wallpaper(QStringLiteral("imageless"), 2));
        imageless.setLink(QStringLiteral("image"), std::nullopt);
        RealmPackage holder(package(QStringLiteral("holder"), {wallpaper(QStringLiteral("kept"), 3)}));
        // Gives the wallpaper a package, which leaves the image as the only relation it lacks. It
        // also puts it beside "kept", to show that the holder drops it and still reads back.
        holder.append(QStringLiteral("wallpapers"), imageless);
        store->add(holder);
        RealmPackage segmentless(package(QStringLiteral("segmentless"), {}));
        segmentless.setLink(QStringLiteral("segment"), std::nullopt);
        store->add(segmentless);
        RealmSlot damaged(slot(QStringLiteral("9")));
        damaged.set(QStringLiteral("path"), QStringLiteral("not a url"));
        store->add(damaged);
    });

    EXPECT_EQ(read<RealmWallpaper>("orphan").entity(), std::nullopt);
    EXPECT_EQ(read<RealmWallpaper>("imageless").entity(), std::nullopt);
    EXPECT_EQ(ids(read<RealmPackage>("holder").entity()->wallpapers()), QStringList{"kept"});
    EXPECT_EQ(read<RealmPackage>("segmentless").entity(), std::nullopt);
    // A path that is no URL costs the slot its original, not its existence: with a segment to
    // refer to, the slot is still rebuilt.
    EXPECT_EQ(read<RealmSlot>("9").entity(read<RealmWallpaper>("kept").entitySegment(packageSegment(QStringLiteral("p"))))->original(), std::nullopt);
    // The same slot without a segment gives nothing at all, as a slot entity needs the segment it
    // belongs to.
    EXPECT_EQ(read<RealmSlot>("9").entity(std::nullopt), std::nullopt);
}

TEST_F(StoredObjectsTest, AWallpaperOfTwoPackagesTakesTheFirst)
{
    add<RealmPackage>(package(QStringLiteral("first"), {wallpaper(QStringLiteral("w"), 1)}));
    add<RealmPackage>(package(QStringLiteral("second"), {wallpaper(QStringLiteral("w"), 1)}));

    EXPECT_EQ(rows(RealmWallpaper::className()), 1);
    // Both packages list the one row. The owner stored first is taken, so the later package does
    // not take the wallpaper over.
    EXPECT_EQ(read<RealmWallpaper>("w").entity()->package().id(), QStringLiteral("first"));
}

TEST_F(StoredObjectsTest, ConstructorsSetTheDefaults)
{
    // Taken before the object is made. Its default date must lie between this and a second reading
    // of the clock, which checks for "now" without fixing a moment.
    const Date before = Date::now();
    const RealmWallpaper fresh;
    EXPECT_EQ(fresh.id(), QString());
    EXPECT_GE(fresh.orderDateInUse(), before);
    EXPECT_LE(fresh.orderDateInUse(), Date::now());
    EXPECT_TRUE(fresh.slotList().empty());
    // A new image has no like state, which differs from the false that a new slot has for being
    // the main one.
    EXPECT_EQ(RealmImage().liked(), std::nullopt);
    EXPECT_EQ(RealmSection().order(), 0);
    EXPECT_FALSE(RealmSlot().isMain());
}

} // namespace
} // namespace velora::test
