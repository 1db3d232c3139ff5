/*
 * Creates the write queue and the live-result queue in the base constructor, before subclass
 * members that need them.
 */
#include "data/Storage/StorageService.h"

namespace velora {

StorageService::StorageService()
    : workingQueue_(std::make_shared<dispatch::SerialQueue>("velora.storage.working", dispatch::Qos::UserInitiated)),
      notifyingQueue_(std::make_shared<dispatch::ConcurrentQueue>("velora.storage.notifying"))
{
}

} // namespace velora
