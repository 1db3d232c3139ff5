#pragma once

#include "Compendo/ComponentModel.h"
#include "ImageMetaInfoViewModel.h"
#include "ImagePreviewMode.h"
#include "player/PaperState.h"
#include "rx/AnyObserver.h"
#include "rx/DisposeBag.h"
#include "rx/Observable.h"
#include "rx/PublishSubject.h"
#include "rx/Unit.h"
#include "rx/qt/Driver.h"

#include <QString>

#include <memory>

namespace velora {

class Collection;
class DIProtocol;
class Image;
class SharingSource;

// One image of the previewed collection with every action on it: favourite, Roll, desktop,
// stepping to a neighbour and the full-screen overlay.
class ImagePreviewItem {
public:
    enum class Location { start, middle, end };

    // Where an item stands and where its left and right steps lead, with wrap-around.
    struct Place {
        Location location;
        int left;
        int right;
        bool operator==(const Place&) const = default;
    };
    static Place place(int index, int count);

    ImagePreviewItem(const Image& image, const Collection& collection, int index, int count,
                     rx::Observable<QString> idSource, ImagePreviewMode mode, DIProtocol& services);
    ~ImagePreviewItem();
    ImagePreviewItem(const ImagePreviewItem&) = delete;
    ImagePreviewItem& operator=(const ImagePreviewItem&) = delete;

    const QString& id() const { return id_; }
    int index() const { return index_; }
    Location location() const { return location_; }
    const ComponentModel& componentModel() const { return componentModel_; }
    const ImageMetaInfoViewModel& metaInfoViewModel() const { return metaInfoViewModel_; }
    // None when the collection has no slug.
    const std::shared_ptr<SharingSource>& sharingSource() const { return sharingSource_; }

    rx::Driver<bool> favoriting() const { return favoriting_; }
    rx::Driver<bool> queueing() const { return queueing_; }
    rx::Driver<PaperState> paperState() const { return paperState_; }
    // Whether the catalogue can be reached, so that a favourite can be kept.
    rx::Driver<bool> isFavoriteAvailable() const { return favoriteAvailable_; }
    // One value, then it ends.
    rx::Observable<bool> metaInfoButtonEnabled() const { return rx::Observable<bool>::just(metaInfoButtonEnabled_); }

    rx::AnyObserver<rx::Unit> queued() const { return queued_.asObserver(); }
    rx::AnyObserver<rx::Unit> favorited() const { return favorited_.asObserver(); }
    // A screen's display number.
    rx::AnyObserver<QString> desktoped() const { return desktoped_.asObserver(); }
    rx::AnyObserver<rx::Unit> expand() const { return expand_.asObserver(); }
    rx::AnyObserver<rx::Unit> left() const { return left_.asObserver(); }
    rx::AnyObserver<rx::Unit> right() const { return right_.asObserver(); }

private:
    QString id_;
    int index_;
    Location location_;
    ComponentModel componentModel_;
    ImageMetaInfoViewModel metaInfoViewModel_;
    bool metaInfoButtonEnabled_;
    std::shared_ptr<SharingSource> sharingSource_;
    rx::PublishSubject<rx::Unit> queued_;
    rx::PublishSubject<rx::Unit> favorited_;
    rx::PublishSubject<QString> desktoped_;
    rx::PublishSubject<rx::Unit> expand_;
    rx::PublishSubject<rx::Unit> left_;
    rx::PublishSubject<rx::Unit> right_;
    rx::Driver<bool> favoriting_;
    rx::Driver<bool> queueing_;
    rx::Driver<PaperState> paperState_;
    rx::Driver<bool> favoriteAvailable_;
    rx::DisposeBag disposeBag_;
};

} // namespace velora
