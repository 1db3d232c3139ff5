/*
 * Stands between a collection's data and its screen: observers take in presses and appearances,
 * drivers give out what is shown. The screen pushes into the subjects, the constructor's
 * subscriptions carry the presses on to the services, and the changed state returns through the
 * drivers. The stream members begin as streams that never emit and get their real sources in the
 * constructor's body.
 */
#pragma once

#include "Compendo/ComponentModel.h"
#include "Model/Collection.h"
#include "rx/AnyObserver.h"
#include "rx/DisposeBag.h"
#include "rx/Event.h"
#include "rx/Observable.h"
#include "rx/PublishSubject.h"
#include "rx/Unit.h"
#include "rx/qt/Driver.h"
#include "screens/explore/CollectionItemViewModel.h"
#include "screens/explore/ExploreServices.h"

#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace velora {

class SharingSource;

// One catalogue collection: its images, whether it is in the Roll and a favourite, adding or
// removing it as a whole, its favourite with an analytics event, and its sharing.
class CollectionViewModel {
public:
    using ItemViewModel = CollectionItemViewModel;
    using Element = ItemViewModel;
    using Elements = std::vector<std::shared_ptr<ItemViewModel>>;

    // Applies to the favourite and the Roll button separately. After a press that acted, one 200
    // ms later is dropped and one 400 ms later acts.
    static constexpr std::chrono::milliseconds pressThrottle{300};

    explicit CollectionViewModel(QString clnId);
    CollectionViewModel(QString clnId, ExploreServices services);
    ~CollectionViewModel();

    // Callers get only the observer side: they can send presses but cannot subscribe to them.
    rx::AnyObserver<rx::Unit> addToRoll() const { return addToRoll_.asObserver(); }
    rx::AnyObserver<bool> onscreen() const { return onscreen_.asObserver(); }
    rx::AnyObserver<rx::Unit> toggleFavorite() const { return likeSubject_.asObserver(); }

    const rx::Driver<std::shared_ptr<SharingSource>>& sharingSource() const { return sharingSource_; }
    const rx::Driver<bool>& isFavorited() const { return isFavorited_; }
    const rx::Driver<bool>& isRolled() const { return isRolled_; }
    const rx::Driver<Elements>& elements() const { return elements_; }
    // The reachability at creation, then every report.
    const rx::Observable<bool>& reachable() const { return reachable_; }

    // Built at each read.
    rx::Driver<std::optional<ComponentModel>> attributes() const;
    // Both are false for an empty collection while offline: nothing can be added and the
    // placeholder shows.
    rx::Driver<bool> isAddToRollAvailable() const;
    rx::Driver<bool> isPlaceholderHidden() const;

    const QString& clnId() const { return clnId_; }

private:
    rx::Observable<Collection> collectionValues() const;

    QString clnId_;
    // Kept beyond the constructor because attributes() takes the image manager from it at each
    // call.
    ExploreServices services_;
    rx::PublishSubject<rx::Unit> addToRoll_;
    rx::PublishSubject<bool> onscreen_;
    rx::PublishSubject<rx::Unit> likeSubject_;
    // never() makes the member valid before the constructor's body runs, but whatever is derived
    // from it before the assignment stays silent for good.
    rx::Observable<rx::Event<Collection>> collection_ = rx::Observable<rx::Event<Collection>>::never();
    rx::Observable<bool> reachable_ = rx::Observable<bool>::never();
    rx::Driver<std::shared_ptr<SharingSource>> sharingSource_{rx::Observable<std::shared_ptr<SharingSource>>::never(), nullptr};
    rx::Driver<bool> isFavorited_{rx::Observable<bool>::never(), false};
    rx::Driver<bool> isRolled_{rx::Observable<bool>::never(), false};
    rx::Driver<Elements> elements_{rx::Observable<Elements>::never(), Elements{}};
    // Declared last so that it is destroyed first, ending the subscriptions before the subjects
    // and drivers go.
    rx::DisposeBag disposeBag_;
};

} // namespace velora
