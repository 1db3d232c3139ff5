#pragma once

#include "Compendo/ComponentModel.h"
#include "UI/GridViewModel.h"
#include "rx/AnyObserver.h"
#include "rx/DisposeBag.h"
#include "rx/PublishSubject.h"
#include "rx/Unit.h"
#include "rx/qt/Driver.h"
#include "screens/explore/ExploreServices.h"

#include <QString>
#include <chrono>
#include <memory>

namespace velora {

class Collection;
class Image;
class SharingSource;

// One image cell of a collection screen: its Roll and favourite buttons, its preview and its
// sharing. Presses within 0.3 s of the last one that acted are dropped.
class CollectionItemViewModel : public GridElementViewModel {
public:
    static constexpr std::chrono::milliseconds pressThrottle{300};

    CollectionItemViewModel(const Collection& collection, const Image& image, const ExploreServices& services);
    ~CollectionItemViewModel() override;

    rx::AnyObserver<rx::Unit> addToRoll() const { return addToRoll_.asObserver(); }
    rx::AnyObserver<rx::Unit> toggleFavorite() const { return likeSubject_.asObserver(); }
    const rx::Driver<bool>& isFavorited() const { return isFavorited_; }
    const rx::Driver<bool>& isRolled() const { return isRolled_; }
    // None when the collection has no slug.
    const std::shared_ptr<SharingSource>& sharingSource() const { return sharingSource_; }
    const ComponentModel& attributes() const { return attributes_; }
    // The reachability now, then every change; read anew at each call.
    rx::Observable<bool> reachable() const;

    const QString& imgId() const { return imgId_; }
    const QString& clnId() const { return clnId_; }

private:
    QString imgId_;
    QString clnId_;
    ExploreServices services_;
    rx::PublishSubject<rx::Unit> addToRoll_;
    rx::PublishSubject<rx::Unit> likeSubject_;
    rx::Driver<bool> isFavorited_;
    rx::Driver<bool> isRolled_;
    std::shared_ptr<SharingSource> sharingSource_;
    ComponentModel attributes_;
    rx::DisposeBag disposeBag_;
};

} // namespace velora
