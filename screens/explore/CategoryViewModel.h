#pragma once

#include "Compendo/ComponentModel.h"
#include "Model/Category.h"
#include "Model/PreviewSegment.h"
#include "UI/GridViewModel.h"
#include "rx/AnyObserver.h"
#include "rx/DisposeBag.h"
#include "rx/Observable.h"
#include "rx/PublishSubject.h"
#include "rx/Unit.h"
#include "rx/qt/Driver.h"
#include "screens/explore/ExploreServices.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace velora {

// One collection preview of a category; a click opens the collection.
class CategoryItemViewModel : public GridElementViewModel {
public:
    CategoryItemViewModel(PreviewSegment segment, const ExploreServices& services);

    const ComponentModel& componentModel() const { return componentModel_; }
    const PreviewSegment& segment() const { return segment_; }

private:
    ComponentModel componentModel_;
    PreviewSegment segment_;
    rx::DisposeBag disposeBag_;
};

// One category: its collections, its header and background, and the placeholder while the
// network is down and nothing is shown. A download is asked each time the network is reachable
// again.
class CategoryViewModel {
public:
    using ItemViewModel = CategoryItemViewModel;
    using Element = ItemViewModel;
    using Elements = std::vector<std::shared_ptr<ItemViewModel>>;

    explicit CategoryViewModel(QString id);
    CategoryViewModel(QString id, ExploreServices services);

    // The screen is about to appear.
    rx::AnyObserver<rx::Unit> displayed() const { return displayed_.asObserver(); }
    const rx::Driver<Elements>& collections() const { return collections_; }
    const rx::Driver<std::optional<ComponentModel>>& componentModel() const { return componentModel_; }
    const rx::Observable<bool>& reachable() const { return reachable_; }
    // Built at each read.
    rx::Driver<bool> isPlaceholderHidden() const;

    const QString& id() const { return id_; }

private:
    QString id_;
    ExploreServices services_;
    rx::PublishSubject<rx::Unit> displayed_;
    rx::Observable<Category> category_ = rx::Observable<Category>::never();
    rx::Observable<bool> reachable_ = rx::Observable<bool>::never();
    rx::Driver<Elements> collections_{rx::Observable<Elements>::never(), Elements{}};
    rx::Driver<std::optional<ComponentModel>> componentModel_{rx::Observable<std::optional<ComponentModel>>::never(), std::nullopt};
    rx::DisposeBag disposeBag_;
};

} // namespace velora
