#pragma once

#include "data/Storage/AnyStorage.h"
#include "data/Storage/StorageService.h"

#include "Model/Category.h"
#include "Model/Collection.h"
#include "Model/Image.h"
#include "Model/Package.h"
#include "Model/PreviewSegment.h"
#include "Model/Section.h"
#include "Model/Slot.h"
#include "Model/Wallpaper.h"

namespace velora {

// The storage service over the object store: one storage per stored entity type, the store's
// default configuration (every stored class, schema version 1, at the default location), and
// write jobs on the working queue. The store opens on first use, not here. As the application
// ends, the job running is interrupted and the ones still queued fail, all leaving nothing.
class RealmStorageService final : public StorageService {
public:
    RealmStorageService();

protected:
    std::any storageFor(const std::type_info& entityType) const override;
    void enqueueWriteJob(std::function<void()> job, rx::ObserverPtr<std::exception_ptr> errors) const override;
    void enqueueReportingWriteJob(std::function<void()> job, std::function<void(std::exception_ptr)> ended,
                                  WriteKind kind) const override;
    bool jobHasChanges() const override;

private:
    std::shared_ptr<AnyStorage<Section>> sectionStorage_;
    std::shared_ptr<AnyStorage<Category>> categoryStorage_;
    std::shared_ptr<AnyStorage<Collection>> collectionStorage_;
    std::shared_ptr<AnyStorage<PreviewSegment>> segmentStorage_;
    std::shared_ptr<AnyStorage<Image>> imageStorage_;
    std::shared_ptr<AnyStorage<Package>> packageStorage_;
    std::shared_ptr<AnyStorage<Wallpaper>> wallpaperStorage_;
    std::shared_ptr<AnyStorage<Slot>> slotStorage_;
};

} // namespace velora
