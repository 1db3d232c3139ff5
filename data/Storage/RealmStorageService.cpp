/*
 * Builds one storage per entity type, sets the default store configuration and runs write jobs as
 * transactions on the working queue. A typed request reaches storageFor() as a type_info and gets
 * its storage back in a std::any, which storage<E>() casts to the typed pointer. What a job throws
 * is caught on the queue and handed on as a value, either to an error observer or to the job's end
 * callback.
 */
#include "data/Storage/RealmStorageService.h"

#include "data/Objects/CatalogueClasses.h"
#include "data/Storage/RealmStorage.h"
#include "data/Storage/StoreConfiguration.h"

namespace velora {

namespace {

template <class E, class O, class M>
std::shared_ptr<AnyStorage<E>> makeStorage(const std::shared_ptr<dispatch::ConcurrentQueue>& notifying)
{
    // RealmStorage needs a shared owner before a stream is asked of it: without one its weak
    // reference is empty and the stream completes with no value.
    return std::make_shared<AnyStorage<E>>(std::make_shared<RealmStorage<E, O>>(AnyMapper<E, O>(M()), notifying));
}

// One write job: a transaction around `closure`; a failure to open, of the closure or of the
// commit leaves nothing of it and goes to `errors`, if any.
void performWrite(const rx::ObserverPtr<std::exception_ptr>& errors, const std::function<void()>& closure)
{
    try {
        writeDefaultStore(closure);
    } catch (...) {
        // Sent with onNext, not onError, so the stream stays open for the failures of later jobs.
        if (errors)
            errors->onNext(std::current_exception());
    }
}

} // namespace

// The base constructor has already made the notifying queue, so the initializers can pass it on;
// the storages all share it.
RealmStorageService::RealmStorageService()
    : sectionStorage_(makeStorage<Section, RealmSection, SectionMapper>(notifyingQueue())),
      categoryStorage_(makeStorage<Category, RealmCategory, CategoryMapper>(notifyingQueue())),
      collectionStorage_(makeStorage<Collection, RealmCollection, CollectionMapper>(notifyingQueue())),
      segmentStorage_(makeStorage<PreviewSegment, RealmSegment, SegmentMapper>(notifyingQueue())),
      imageStorage_(makeStorage<Image, RealmImage, ImageMapper>(notifyingQueue())),
      packageStorage_(makeStorage<Package, RealmPackage, PackageMapper>(notifyingQueue())),
      wallpaperStorage_(makeStorage<Wallpaper, RealmWallpaper, WallpaperMapper>(notifyingQueue())),
      slotStorage_(makeStorage<Slot, RealmSlot, SlotMapper>(notifyingQueue()))
{
    // Migrating to version 1 has nothing to do: the store creates the tables it lacks.
    setDefaultStoreConfiguration(store::Configuration{QString(), store::Schema(catalogueClasses(), 1)});
}

// Each branch must return exactly the std::shared_ptr<AnyStorage<E>> of the type it tests, because
// std::any_cast does not convert. A new entity type needs a member and a branch here.
std::any RealmStorageService::storageFor(const std::type_info& entityType) const
{
    if (entityType == typeid(Section))
        return sectionStorage_;
    if (entityType == typeid(Category))
        return categoryStorage_;
    if (entityType == typeid(Collection))
        return collectionStorage_;
    if (entityType == typeid(PreviewSegment))
        return segmentStorage_;
    if (entityType == typeid(Image))
        return imageStorage_;
    if (entityType == typeid(Package))
        return packageStorage_;
    if (entityType == typeid(Wallpaper))
        return wallpaperStorage_;
    if (entityType == typeid(Slot))
        return slotStorage_;
    fatal(QStringLiteral("Must implement"));
}

void RealmStorageService::enqueueWriteJob(std::function<void()> job, rx::ObserverPtr<std::exception_ptr> errors) const
{
    // The queued job owns `errors`, so a receiver that existed when the value was pushed stays
    // alive until the job has run.
    workingQueue().async([job = std::move(job), errors = std::move(errors)] { performWrite(errors, job); });
}

void RealmStorageService::enqueueReportingWriteJob(std::function<void()> job, std::function<void(std::exception_ptr)> ended,
                                                   WriteKind kind) const
{
    workingQueue().async([job = std::move(job), ended = std::move(ended), kind] {
        std::exception_ptr failure;
        try {
            writeDefaultStore(job, kind);
        } catch (...) {
            failure = std::current_exception();
        }
        // Called outside the try block, after the transaction is over, so an exception from
        // `ended` is not mistaken for a failure of the job.
        ended(failure);
    });
}

bool RealmStorageService::jobHasChanges() const
{
    // Asks the store as opened on the calling thread, which is why this belongs inside the job's
    // own block.
    return openStore()->hasChanges();
}

} // namespace velora
