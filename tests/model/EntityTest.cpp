/*
 * Checks the model types as plain values: two objects are equal when their contents are, and a
 * changed copy leaves its source alone. Accessors share their name with the copying methods, so a
 * call without an argument reads a field and a call with one returns a new object. Small builders
 * supply fully filled images and segments, from which the tests vary one field at a time.
 */
#include "Model/Category.h"
#include "Model/Collection.h"
#include "Model/Package.h"
#include "Model/Section.h"

#include <gtest/gtest.h>

using namespace velora;

namespace {

// Fills every field, so that clearing or changing one gives a real difference. Each call builds a
// new object, which makes comparing two results a test of content, not identity.
Image image(const QString& id = "img")
{
    return Image(id, {{Image::Kind::small, QUrl("https://cdn.test/s.jpg")}}, {"#111", "#222"}, "slug", "source",
                 Image::Author{"name", QUrl("https://a.test")}, {"one", "two"}, false);
}

PreviewSegment segment(const QString& id, SegmentType type = SegmentType::collection)
{
    return PreviewSegment(id, "Title", "slug", type, "Subtitle", image());
}

} // namespace

// The section refresh replaces stored data only when a download differs, so equality must
// see a change in any field, however deep.
TEST(Entity, EqualityComparesEveryField)
{
    const Image base = image();
    // Each entry differs from base in one field, and often in a small part of it: the same address
    // under another size, one character of the second colour, or only the author's page. The last
    // entry has no liked value, which must not count as equal to false.
    const std::vector<Image> changedImages{
        Image("other", base.urls(), base.palette(), base.slug(), base.source(), base.author(), base.tags(), false),
        Image("img", {{Image::Kind::large, QUrl("https://cdn.test/s.jpg")}}, base.palette(), base.slug(),
              base.source(), base.author(), base.tags(), false),
        Image("img", base.urls(), {"#111", "#223"}, base.slug(), base.source(), base.author(), base.tags(), false),
        Image("img", base.urls(), base.palette(), std::nullopt, base.source(), base.author(), base.tags(), false),
        Image("img", base.urls(), base.palette(), base.slug(), "else", base.author(), base.tags(), false),
        Image("img", base.urls(), base.palette(), base.slug(), base.source(),
              Image::Author{"name", QUrl("https://b.test")}, base.tags(), false),
        Image("img", base.urls(), base.palette(), base.slug(), base.source(), base.author(), {"one"}, false),
        base.like(std::nullopt),
    };
    // Without this check, a comparison that called everything different would pass the loop below.
    EXPECT_EQ(base, image());
    for (const Image& changed : changedImages)
        EXPECT_NE(base, changed);

    const Section section("s", Section::Style::grid, "t", std::nullopt, 1, std::nullopt, {segment("a"), segment("b")});
    EXPECT_EQ(section, Section("s", Section::Style::grid, "t", std::nullopt, 1, std::nullopt,
                               {segment("a"), segment("b")}));
    // The same segments in another order make a different section.
    EXPECT_NE(section, Section("s", Section::Style::grid, "t", std::nullopt, 1, std::nullopt,
                               {segment("b"), segment("a")}));
    EXPECT_NE(section, Section("s", Section::Style::grid, "t", std::nullopt, std::nullopt, std::nullopt,
                               {segment("a"), segment("b")}));
    // The difference lies two levels down, in the liked flag of the second segment's thumbnail.
    const PreviewSegment deepChange("b", "Title", "slug", SegmentType::collection, "Subtitle", image().like(true));
    EXPECT_NE(section, Section("s", Section::Style::grid, "t", std::nullopt, 1, std::nullopt,
                               {segment("a"), deepChange}));

    EXPECT_NE(Collection(segment("c"), {image()}), Collection(segment("c"), {image().like(true)}));
    EXPECT_NE(Category(segment("c", SegmentType::category), {segment("x")}),
              Category(segment("c", SegmentType::category), {}));
}

TEST(Entity, CopiesReplaceOneFieldAndKeepIds)
{
    const Image liked = image().like(true);
    EXPECT_EQ(liked.liked(), true);
    // Changing the flag and setting it back must give an equal image, which shows that like()
    // touched nothing else.
    EXPECT_EQ(liked.like(false), image());

    // The five dates all differ, so a constructor or copy that mixed two of them up would show in
    // the checks below.
    const PackageSegment package(segment("cln"), Date::fromMicroseconds(1), Date::fromMicroseconds(2));
    const WallpaperSegment wallpaperSegment(image("img"), package, Date::fromMicroseconds(3),
                                            Date::fromMicroseconds(4), Date::fromMicroseconds(5));
    const Slot slot("42", wallpaperSegment);
    const Wallpaper wallpaper(wallpaperSegment, {slot});
    EXPECT_EQ(wallpaper.id(), "img");
    EXPECT_EQ(wallpaper.package().id(), "cln");

    const Wallpaper moved = wallpaper.orderDateInUse(Date::fromMicroseconds(40));
    // Only the in-use date becomes 40; the cache date stays 5 and the creation date 3. The check
    // on orderDateCache(50) is the mirror image, with the in-use date staying 4.
    EXPECT_EQ(moved.orderDateInUse(), Date::fromMicroseconds(40));
    EXPECT_EQ(moved.orderDateCache(), Date::fromMicroseconds(5));
    EXPECT_EQ(moved.createDate(), Date::fromMicroseconds(3));
    EXPECT_EQ(moved.slotList(), wallpaper.slotList());
    EXPECT_EQ(wallpaper.orderDateCache(Date::fromMicroseconds(50)).orderDateInUse(), Date::fromMicroseconds(4));
    EXPECT_TRUE(wallpaper.slotList({}).slotList().empty());

    // The new address applies to the copy, which keeps the slot's id and wallpaper.
    const Slot cached = slot.original(QUrl::fromLocalFile("/tmp/p.jpg"));
    EXPECT_EQ(cached.original(), QUrl::fromLocalFile("/tmp/p.jpg"));
    EXPECT_EQ(cached.id(), "42");
    EXPECT_EQ(cached.wallpaper(), slot.wallpaper());

    // A package made from its segment starts without wallpapers. Setting the list returns a filled
    // copy that keeps the segment's creation date of 1.
    const Package roll(package);
    EXPECT_EQ(roll.id(), "cln");
    EXPECT_TRUE(roll.wallpapers().empty());
    EXPECT_EQ(roll.wallpapers({wallpaper}).wallpapers().size(), 1u);
    EXPECT_EQ(roll.wallpapers({wallpaper}).createDate(), Date::fromMicroseconds(1));
}
