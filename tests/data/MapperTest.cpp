/*
 * Checks the conversion between stored objects and entities, for single objects and for whole
 * collections. Wallpapers and slots are rebuilt by following links back to their owners, so an
 * object without an owner yields nothing. Fixtures are written directly to the store, then read
 * back through a mapper. A counting mapper shows how many conversions a call really makes.
 */
#include "DataFixture.h"

#include "data/Mappers/AnyMapper.h"
#include "data/Mappers/Mappers.h"

#include <atomic>

namespace velora::test {
namespace {

// Counts the stored objects it is asked to convert.
class CountingMapper final : public Mapper<Image, RealmImage> {
public:
    using Mapper::entity;
    // The counter is shared because the mapper is handed over to an AnyMapper, and the test still
    // has to read the count afterwards. It also lets the const entity() count.
    explicit CountingMapper(std::shared_ptr<std::atomic<int>> calls) : calls_(std::move(calls)) {}
    std::optional<RealmImage> object(const Image& entity) const override { return RealmImage(entity); }
    std::optional<Image> entity(const RealmImage& object) const override
    {
        ++*calls_;
        return object.entity();
    }

private:
    std::shared_ptr<std::atomic<int>> calls_;
};

using MapperTest = DataTest;

TEST_F(MapperTest, ConversionsOverCollectionsKeepOrderAndLeaveOutWhatCannotBeRebuilt)
{
    write([] {
        const auto store = openStore();
        store->add(RealmPackage(package(QStringLiteral("p"), {wallpaper(QStringLiteral("w1"), 1)})));
        store->add(RealmWallpaper(wallpaper(QStringLiteral("w2"), 2)));  // in no package
        store->add(RealmPackage(package(QStringLiteral("q"), {wallpaper(QStringLiteral("w3"), 3)})));
    });
    const WallpaperMapper mapper;
    const store::Results all = openStore()->objects(RealmWallpaper::className());
    ASSERT_EQ(all.size(), 3);

    std::vector<qsizetype> positions;
    // w2 has no package and is left out, but it keeps its entry in `positions`: rows w1, w2, w3
    // give 0, -1, 1. DifferenceTest takes its lists in this form.
    EXPECT_EQ(ids(mapper.entitiesIn(all, &positions)), (QStringList{"w1", "w3"}));
    EXPECT_EQ(positions, (std::vector<qsizetype>{0, -1, 1}));

    const std::vector<RealmWallpaper> none;
    EXPECT_TRUE(mapper.entitiesIn(none).empty());
    EXPECT_EQ(mapper.entityFirstIn(none), std::nullopt);
}

TEST_F(MapperTest, SingleConversionsReadOnlyWhatTheyNeed)
{
    auto calls = std::make_shared<std::atomic<int>>(0);
    const AnyMapper<Image, RealmImage> mapper{CountingMapper(calls)};

    // An absent object gives an absent entity without the wrapped mapper being asked, hence the
    // count of 0.
    EXPECT_EQ(mapper.entity(std::optional<RealmImage>()), std::nullopt);
    EXPECT_EQ(calls->load(), 0);

    const std::vector<RealmImage> three{RealmImage(image("a")), RealmImage(image("b")), RealmImage(image("c"))};
    // Three objects go in and one conversion is made: the work stops at the first.
    EXPECT_EQ(mapper.entityFirstIn(three), image("a"));
    EXPECT_EQ(calls->load(), 1);

    // A fresh object is not in the store until a storage adds it.
    const auto object = mapper.object(image("new"));
    ASSERT_TRUE(object);
    EXPECT_FALSE(object->isManaged());
    EXPECT_FALSE(openStore()->object(RealmImage::className(), QStringLiteral("new")));
}

TEST_F(MapperTest, ASlotIsRebuiltThroughItsFirstWallpaperAndThatWallpapersFirstPackage)
{
    // Slot 2 is put on two wallpapers, first on w in package p and then on v in package q, so the
    // order of these writes decides which one it is rebuilt with.
    write([] {
        const auto store = openStore();
        store->add(RealmSlot(slot(QStringLiteral("0"))));  // on no wallpaper
        store->add(RealmWallpaper(wallpaper(QStringLiteral("loose"), 1, {slot(QStringLiteral("1"))})));
        store->add(RealmPackage(package(QStringLiteral("p"), {wallpaper(QStringLiteral("w"), 2, {slot(QStringLiteral("2"), true)})})));
        store->add(RealmPackage(package(QStringLiteral("q"), {wallpaper(QStringLiteral("v"), 3, {slot(QStringLiteral("2"), true)})})));
    });
    const SlotMapper mapper;
    // The lookup is dereferenced unchecked, so the id must be one of those stored above.
    const auto read = [&](const char* id) { return mapper.entity(RealmSlot(*openStore()->object(RealmSlot::className(), QString::fromLatin1(id)))); };

    // A gap at either step gives nullopt: slot 0 has no wallpaper, and slot 1 has one that is in
    // no package.
    EXPECT_EQ(read("0"), std::nullopt);
    EXPECT_EQ(read("1"), std::nullopt);
    const auto shared = read("2");
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->wallpaper().id(), QStringLiteral("w"));
    EXPECT_EQ(shared->wallpaper().package().id(), QStringLiteral("p"));
    EXPECT_TRUE(shared->isMain());
}

} // namespace
} // namespace velora::test
