/*
 * Decodes catalogue JSON into images, sections, categories, collections and search results, and
 * checks that malformed documents end in a DecodingError that tells where the trouble is. Valid
 * sample documents are kept as constants and a small builder, and many of the bad ones are made
 * from them by replacing a single piece of text. The bad documents sit in one table, where small
 * function wrappers hide which type is being decoded, so a single loop can run them.
 */
#include "Model/Category.h"
#include "Model/Collection.h"
#include "Model/JsonReader.h"
#include "Model/SearchResult.h"
#include "Model/Section.h"

#include <gtest/gtest.h>
#include <functional>

using namespace velora;

namespace {

// Has every optional field filled in. The medium address uses plain http, which must be accepted
// beside https, and "extra" is an unknown key that must be ignored. The table of bad documents
// replaces pieces of this text by exact match, so its spelling and spacing matter there.
const QByteArray kFullImage = R"({
  "id": "img-1", "slug": "dawn", "source": "Field notes", "liked": true,
  "urls": {"original": "https://cdn.test/img-1/o.jpg", "small": "https://cdn.test/img-1/s.jpg",
           "medium": "http://cdn.test/img-1/m.jpg", "large": "https://cdn.test/img-1/l.jpg"},
  "palette": {"dominant": "#102030", "bottom": "#405060"},
  "author": {"name": "A. Painter", "page": "https://painter.test/"},
  "tags": ["sky", "morning"],
  "extra": "ignored"
})";

// Shows both ways to leave an optional field out: slug is null, while source, author and liked are
// absent. The address map and the tag list are present but empty.
const QByteArray kBareImage = R"({"id": "img-2", "urls": {}, "palette": {"dominant": "#000", "bottom": "#fff"},
  "tags": [], "slug": null})";

// The argument is pasted right after the opening brace and before "id", so any fields passed must
// end with a comma, as in "order": 1.5 followed by one. The first segment has no optional fields,
// the second has them all.
QByteArray section(const QByteArray& fieldsBefore)
{
    return "{" + fieldsBefore + R"("id": "sec-1", "style": "carousel", "segments": [
        {"id": "cat-1", "type": "category", "title": "Nature"},
        {"id": "cln-1", "type": "collection", "title": "Dawn", "slug": "dawn", "subtitle": "12 pictures",
         "thumbnail": )" + kBareImage + "}]}";
}

} // namespace

TEST(CatalogueDecoding, CompleteImageKeepsEveryField)
{
    const Image image = json::decode<Image>(kFullImage);
    EXPECT_EQ(image.id(), "img-1");
    EXPECT_EQ(image.slug(), QString("dawn"));
    EXPECT_EQ(image.source(), QString("Field notes"));
    EXPECT_EQ(image.liked(), true);
    ASSERT_EQ(image.urls().size(), 4);
    EXPECT_EQ(image.url(Image::Kind::medium), QUrl("http://cdn.test/img-1/m.jpg"));
    EXPECT_EQ(image.palette(), (Image::Palette{"#102030", "#405060"}));
    EXPECT_EQ(image.author(), (Image::Author{"A. Painter", QUrl("https://painter.test/")}));
    EXPECT_EQ(image.tags(), QStringList({"sky", "morning"}));
}

TEST(CatalogueDecoding, OptionalFieldsMayBeAbsentOrNull)
{
    const Image image = json::decode<Image>(kBareImage);
    // A single value among the four would make the whole expression true, so this one check covers
    // the null slug and the three absent fields.
    EXPECT_FALSE(image.slug() || image.source() || image.author() || image.liked());
    EXPECT_TRUE(image.urls().isEmpty());
    // Asking for a size that the image lacks gives an empty URL, not an error.
    EXPECT_TRUE(image.url(Image::Kind::large).isEmpty());

    const Section bare = json::decode<Section>(section(""));
    EXPECT_FALSE(bare.title() || bare.subtitle() || bare.order() || bare.thumbnail());
    ASSERT_EQ(bare.segments().size(), 2u);
    EXPECT_EQ(bare.segments()[0].type(), SegmentType::category);
    EXPECT_FALSE(bare.segments()[0].slug() || bare.segments()[0].subtitle() || bare.segments()[0].thumbnail());
    EXPECT_EQ(bare.segments()[1].thumbnail()->id(), "img-2");
}

TEST(CatalogueDecoding, SectionWithEveryField)
{
    // The closing comma joins the extra fields to the "id" that section() writes next.
    const Section full = json::decode<Section>(
        section(R"("title": "Picks", "subtitle": "Weekly", "order": 3, "thumbnail": )" + kFullImage + ","));
    EXPECT_EQ(full.style(), Section::Style::carousel);
    EXPECT_EQ(full.title(), QString("Picks"));
    EXPECT_EQ(full.subtitle(), QString("Weekly"));
    EXPECT_EQ(full.order(), 3);
    // Compares whole images, so a thumbnail nested in a section must decode just as the same text
    // does alone.
    EXPECT_EQ(full.thumbnail(), json::decode<Image>(kFullImage));
    EXPECT_EQ(full.segments()[1].slug(), QString("dawn"));
    EXPECT_EQ(full.segments()[1].subtitle(), QString("12 pictures"));
}

TEST(CatalogueDecoding, CategoryCollectionSearchAndLists)
{
    const Category category = json::decode<Category>(R"({
      "segment": {"id": "cat-1", "type": "category", "title": "Nature"},
      "collections": [{"id": "cln-1", "type": "collection", "title": "Dawn"},
                      {"id": "cln-2", "type": "collection", "title": "Dusk"}]})");
    // The id and title come from the nested "segment" object; the category document has none at
    // its top level.
    EXPECT_EQ(category.id(), "cat-1");
    EXPECT_EQ(category.title(), "Nature");
    ASSERT_EQ(category.collections().size(), 2u);
    EXPECT_EQ(category.collections()[1].id(), "cln-2");

    const Collection collection = json::decode<Collection>(
        R"({"segment": {"id": "cln-1", "type": "collection", "title": "Dawn"}, "images": [)" + kFullImage + "," +
        kBareImage + "]}");
    EXPECT_EQ(collection.id(), "cln-1");
    // The document carries no count field, so the number follows from its two images.
    EXPECT_EQ(collection.count(), 2);
    EXPECT_EQ(collection.images()[1].id(), "img-2");

    const SearchResult found = json::decode<SearchResult>(R"({"segments": [{"id": "cln-1", "type": "collection",
        "title": "Dawn"}]})");
    ASSERT_EQ(found.segments().size(), 1u);
    EXPECT_EQ(found.segments()[0].title(), "Dawn");

    const auto segments = json::decodeList<PreviewSegment>(R"([{"id": "a", "type": "category", "title": "A"},
        {"id": "b", "type": "collection", "title": "B"}])");
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[1].type(), SegmentType::collection);
    // A list with no elements is valid and must not be treated as an error.
    EXPECT_TRUE(json::decodeList<Section>("[]").empty());
}

namespace {

// One bad document with the decoder to try on it. pathInMessage is searched for anywhere in the
// error's message, so the wording around the path may change freely.
struct HostileCase {
    const char* name;
    std::function<void(const QByteArray&)> decode;
    QByteArray document;
    const char* pathInMessage;
};

// Wraps decoding to T in a plain function type, so that cases for different types fit in one
// table. The decoded value is dropped, as only the exception matters.
template <class T>
std::function<void(const QByteArray&)> one()
{
    return [](const QByteArray& data) { json::decode<T>(data); };
}

template <class T>
std::function<void(const QByteArray&)> many()
{
    return [](const QByteArray& data) { json::decodeList<T>(data); };
}

// Replaces every occurrence of the text in a copy. If nothing matches, the document stays valid
// and its case fails with "decoded without error", which is a hint to compare the search text with
// kFullImage.
QByteArray imageWith(const QByteArray& from, const QByteArray& to)
{
    QByteArray copy = kFullImage;
    return copy.replace(from, to);
}

// Fills "tags" with arrays inside each other: a depth of 2 gives [[]]. At 500 the expected error
// names tags[0], so the text was parsed and its first tag refused for not being text. At 100000
// the outcome must still be a DecodingError, not an exhausted stack.
QByteArray nested(int depth)
{
    return R"({"id": "x", "urls": {}, "palette": {"dominant": "a", "bottom": "b"}, "tags": )" +
           QByteArray(depth, '[') + QByteArray(depth, ']') + "}";
}

} // namespace

TEST(CatalogueDecoding, HostileDocumentsAreDecodingErrors)
{
    // The quotes are part of the value because it takes the place of "dawn" with its quotes. That
    // makes a well-formed string of 204800 letters, which must be refused on length.
    const QByteArray huge = "\"" + QByteArray(200 * 1024, 'x') + "\"";
    // Paths join keys with dots and put list positions, counted from zero, in brackets, so
    // "[1].title" is the title of the second element in a top-level list. Several rows are
    // well-formed JSON that breaks a rule of the model: 1.5 and 1e300 are valid numbers but not
    // usable as an order, and a category may hold only collections.
    const std::vector<HostileCase> cases{
        {"truncated", one<Image>(), kFullImage.left(kFullImage.size() / 2), ""},
        {"empty body", one<Image>(), "", ""},
        {"not JSON", one<Image>(), "<html>oops</html>", ""},
        {"array for object", one<Image>(), "[]", ""},
        {"object for list", many<Section>(), section(""), ""},
        {"id of wrong type", one<Image>(), imageWith(R"("id": "img-1")", R"("id": 7)"), "id"},
        {"empty id", one<Image>(), imageWith(R"("id": "img-1")", R"("id": "")"), "id"},
        {"missing urls", one<Image>(), imageWith(R"("urls")", R"("urlz")"), "urls"},
        {"unknown size class", one<Image>(), imageWith(R"("small")", R"("tiny")"), "urls.tiny"},
        {"file url", one<Image>(), imageWith("https://cdn.test/img-1/s.jpg", "file:///etc/passwd"), "urls.small"},
        {"relative url", one<Image>(), imageWith("https://cdn.test/img-1/s.jpg", "/img-1/s.jpg"), "urls.small"},
        {"liked as text", one<Image>(), imageWith(R"("liked": true)", R"("liked": "yes")"), "liked"},
        {"tag not a text", one<Image>(), imageWith(R"("morning")", "42"), "tags[1]"},
        {"author page missing", one<Image>(), imageWith(R"(, "page": "https://painter.test/")", ""), "author.page"},
        {"huge text", one<Image>(), imageWith(R"("dawn")", huge), "slug"},
        {"deep nesting", one<Image>(), nested(100000), ""},
        {"nesting inside limits", one<Image>(), nested(500), "tags[0]"},
        {"unknown style", one<Section>(), section("").replace("carousel", "spiral"), "style"},
        {"unknown segment type", one<Section>(), section("").replace(R"("category")", R"("genre")"),
         "segments[0].type"},
        {"fractional order", one<Section>(), section(R"("order": 1.5,)"), "order"},
        {"order beyond integers", one<Section>(), section(R"("order": 1e300,)"), "order"},
        {"thumbnail broken deep inside", one<Section>(), section("").replace(R"("#fff")", "null"),
         "segments[1].thumbnail.palette.bottom"},
        {"category holding a category", one<Category>(),
         R"({"segment": {"id": "c", "type": "category", "title": "C"},
             "collections": [{"id": "d", "type": "category", "title": "D"}]})",
         "collections[0].type"},
        {"collection of wrong type", one<Collection>(),
         R"({"segment": {"id": "c", "type": "category", "title": "C"}, "images": []})", "segment.type"},
        {"search without segments", one<SearchResult>(), "{}", "segments"},
        {"list with one bad element", many<PreviewSegment>(), R"([{"id": "a", "type": "category", "title": "A"},
            {"id": "b", "type": "collection"}])", "[1].title"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A document that decodes is recorded as a failure and the loop goes on, so the remaining
        // cases still run. An exception of another type is not caught here and ends the test as
        // failed.
        try {
            c.decode(c.document);
            ADD_FAILURE() << "decoded without error";
        } catch (const DecodingError& error) {
            EXPECT_TRUE(error.message().contains(QLatin1String(c.pathInMessage))) << error.what();
        }
    }
}
