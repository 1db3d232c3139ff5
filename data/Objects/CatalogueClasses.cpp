/*
 * Collects the schemas of the stored classes into one list, taking them from the classes' own
 * schema() functions.
 */
#include "data/Objects/CatalogueClasses.h"

#include "data/Objects/RealmCategory.h"
#include "data/Objects/RealmCollection.h"
#include "data/Objects/RealmImage.h"
#include "data/Objects/RealmPackage.h"
#include "data/Objects/RealmSection.h"
#include "data/Objects/RealmSegment.h"
#include "data/Objects/RealmSlot.h"
#include "data/Objects/RealmWallpaper.h"

namespace velora {

std::vector<store::ClassSchema> catalogueClasses()
{
    // Links name their target class by text, so the targets are listed as well: RealmSection, for
    // example, refers to RealmSegment and RealmImage.
    return {
        RealmSection::schema(),     RealmSegment::schema(),      RealmCategory::schema(),    RealmCollection::schema(),
        RealmImage::schema(),       RealmImagePalette::schema(), RealmImageDetails::schema(), RealmImageAuthor::schema(),
        RealmImageTag::schema(),    RealmImageSource::schema(),  RealmPackage::schema(),     RealmWallpaper::schema(),
        RealmSlot::schema(),
    };
}

} // namespace velora
