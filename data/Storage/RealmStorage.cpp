/*
 * Instantiates RealmStorage for the pairs its header declares extern, so files that include the
 * header link to this code instead of compiling it again.
 */
#include "data/Storage/RealmStorage.h"

namespace velora {

template class RealmStorage<Section, RealmSection>;
template class RealmStorage<Category, RealmCategory>;
template class RealmStorage<Collection, RealmCollection>;
template class RealmStorage<PreviewSegment, RealmSegment>;
template class RealmStorage<Image, RealmImage>;
template class RealmStorage<Package, RealmPackage>;
template class RealmStorage<Wallpaper, RealmWallpaper>;
template class RealmStorage<Slot, RealmSlot>;

} // namespace velora
