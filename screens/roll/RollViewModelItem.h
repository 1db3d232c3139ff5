#pragma once

#include "Compendo/ComponentModel.h"
#include "player/PaperState.h"
#include "rx/AnyObserver.h"
#include "rx/Observable.h"
#include "rx/Unit.h"
#include "rx/qt/Driver.h"

#include <memory>

namespace velora {

class SharingSource;

// One picture cell of the Roll screen: its picture, download and favourite state, and its
// open, favourite, remove and share buttons.
class RollViewModelItem {
public:
    virtual ~RollViewModelItem() = default;

    virtual rx::Driver<PaperState> paperState() const = 0;
    virtual rx::Observable<ComponentModel> componentModel() const = 0;
    virtual rx::AnyObserver<rx::Unit> opened() const = 0;
    virtual rx::AnyObserver<rx::Unit> favorited() const = 0;
    virtual rx::AnyObserver<rx::Unit> removed() const = 0;
    virtual rx::Driver<bool> favoriting() const = 0;
    // None when the picture's collection has no slug to be shared by.
    virtual std::shared_ptr<SharingSource> sharingSource() const = 0;
    // Starts with the reachability at the moment of the read.
    virtual rx::Observable<bool> isAddToFavoriteAvailable() const = 0;
};

} // namespace velora
