/*
 * Translates query values into filters and sort keys for the store. The factories record a case
 * and its ids, and no format text is built until predicate() or descriptors() is called, for
 * instance when AnyQuery copies both results. Outside values travel as bound arguments, while
 * property names sit in the format texts and must match the names the stored classes declare.
 */
#include "data/Queries/Queries.h"

namespace velora {

namespace {

// The arguments fill the %@ marks in order, so their number and sequence must follow the format
// text.
Predicate fixed(const char* format, std::vector<store::Value> arguments = {})
{
    return Predicate{QString::fromLatin1(format), std::move(arguments)};
}

std::vector<SortDescriptor> ascending(const char* key)
{
    return {SortDescriptor{QString::fromLatin1(key), true}};
}

} // namespace

std::optional<Predicate> SectionQuery::predicate() const { return std::nullopt; }
std::vector<SortDescriptor> SectionQuery::descriptors() const { return ascending("order"); }

PreviewSegmentQuery PreviewSegmentQuery::byType(SegmentType type) { return PreviewSegmentQuery(Case::byType, type); }
// The type only fills the constructor's parameter: for this case predicate() has the type written
// in its format and does not read type_.
PreviewSegmentQuery PreviewSegmentQuery::favorited() { return PreviewSegmentQuery(Case::favorited, SegmentType::collection); }

std::optional<Predicate> PreviewSegmentQuery::predicate() const
{
    switch (case_) {
    case Case::byType: return fixed("type == %@", {toString(type_)});
    case Case::favorited: return fixed("type == 'collection'");
    }
    // Each named case returns above. None stands for every stored object, so a new case needs its
    // own return in the switch to be filtered.
    return std::nullopt;
}

std::vector<SortDescriptor> PreviewSegmentQuery::descriptors() const { return {}; }

CollectionQuery CollectionQuery::isLiked(const QString& id) { return CollectionQuery(Case::isLiked, id); }
CollectionQuery CollectionQuery::liked() { return CollectionQuery(Case::liked, QString()); }

std::optional<Predicate> CollectionQuery::predicate() const
{
    switch (case_) {
    case Case::isLiked:
        // The subquery counts liked images: with liked values nil, false and true the count is 1
        // and the collection can match, with only nil and false it is 0.
        return fixed("id == %@ AND SUBQUERY(images, $image, $image.liked != nil AND $image.liked == true).@count > 0", {id_});
    case Case::liked: return fixed("SUBQUERY(images, $image, $image.liked != nil AND $image.liked == true).@count > 0");
    }
    return std::nullopt;
}

std::vector<SortDescriptor> CollectionQuery::descriptors() const { return {}; }

ImageQuery ImageQuery::byClnId(const QString& id) { return ImageQuery(Case::byClnId, id); }
ImageQuery ImageQuery::isLiked(const QString& id) { return ImageQuery(Case::isLiked, id); }

std::optional<Predicate> ImageQuery::predicate() const
{
    switch (case_) {
    case Case::byClnId: return fixed("SUBQUERY(collections, $collection, $collection.id == %@).@count > 0", {id_});
    case Case::isLiked: return fixed("(id == %@) AND (liked != nil) AND (liked == true)", {id_});
    }
    return std::nullopt;
}

std::vector<SortDescriptor> ImageQuery::descriptors() const { return {}; }

PackageQuery PackageQuery::ids(const QString& clnId, const QString& imgId) { return PackageQuery(clnId, imgId); }

std::optional<Predicate> PackageQuery::predicate() const
{
    // Both ids are QStrings, so swapping them would still compile; the package id must come first
    // and the wallpaper id second.
    return fixed("id == %@ AND SUBQUERY(wallpapers, $wallpaper, $wallpaper.id == %@).@count > 0", {clnId_, imgId_});
}

std::vector<SortDescriptor> PackageQuery::descriptors() const { return {}; }

WallpaperQuery WallpaperQuery::byPkgId(const QString& id) { return WallpaperQuery(Case::byPkgId, id); }
WallpaperQuery WallpaperQuery::playing() { return WallpaperQuery(Case::playing, QString()); }
WallpaperQuery WallpaperQuery::waiting() { return WallpaperQuery(Case::waiting, QString()); }
WallpaperQuery WallpaperQuery::ordered() { return WallpaperQuery(Case::ordered, QString()); }

std::optional<Predicate> WallpaperQuery::predicate() const
{
    switch (case_) {
    case Case::byPkgId: return fixed("SUBQUERY(packages, $package, $package.id == %@).@count > 0", {id_});
    case Case::playing: return fixed("slots.@count > 0");
    case Case::waiting: return fixed("slots.@count = 0");
    case Case::ordered: return std::nullopt;
    }
    return std::nullopt;
}

std::vector<SortDescriptor> WallpaperQuery::descriptors() const
{
    if (case_ == Case::byPkgId)
        return {};
    // Playing, waiting and ordered share this key, earliest date first; RealmWallpaper declares an
    // index on it.
    return ascending("orderDateInUse");
}

SlotQuery SlotQuery::byImgIdWithUrl(const QString& id) { return SlotQuery(Case::byImgIdWithUrl, id); }
SlotQuery SlotQuery::sorted() { return SlotQuery(Case::sorted, QString()); }

std::optional<Predicate> SlotQuery::predicate() const
{
    switch (case_) {
    case Case::byImgIdWithUrl: return fixed("ANY wallpapers.id == %@ && path != nil", {id_});
    case Case::sorted: return std::nullopt;
    }
    return std::nullopt;
}

std::vector<SortDescriptor> SlotQuery::descriptors() const
{
    // Descending order on a flag puts true before false, so the main slot leads; slots with equal
    // flags have no further sort key.
    if (case_ == Case::sorted)
        return {SortDescriptor{QStringLiteral("isMain"), false}};
    return {};
}

std::optional<Predicate> Identity::predicate() const { return fixed("id == %@", {id}); }

} // namespace velora
