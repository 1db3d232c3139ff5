#pragma once

#include "Compendo/ComponentModel.h"
#include "Model/PreviewSegment.h"
#include "UI/GridViewModel.h"
#include "rx/AnyObserver.h"
#include "rx/DisposeBag.h"
#include "rx/PublishSubject.h"
#include "rx/Unit.h"
#include "rx/qt/Driver.h"
#include "screens/explore/ExploreServices.h"

#include <memory>
#include <vector>

namespace velora {

// One category of the list; a click opens it.
class CategoryListItemViewModel : public GridElementViewModel {
public:
    CategoryListItemViewModel(const PreviewSegment& segment, const ExploreServices& services);

    const ComponentModel& componentModel() const { return componentModel_; }

private:
    ComponentModel componentModel_;
    rx::DisposeBag disposeBag_;
};

// Every category of the catalogue, as stored; the screen never asks for a download itself.
class CategoryListViewModel {
public:
    using ItemViewModel = CategoryListItemViewModel;
    using Element = ItemViewModel;
    using Elements = std::vector<std::shared_ptr<ItemViewModel>>;

    CategoryListViewModel();
    explicit CategoryListViewModel(ExploreServices services);

    const rx::Driver<Elements>& categories() const { return categories_; }
    // The screen is about to appear.
    rx::AnyObserver<rx::Unit> displayed() const { return displayed_.asObserver(); }

private:
    rx::Driver<Elements> categories_;
    rx::PublishSubject<rx::Unit> displayed_;
    rx::DisposeBag disposeBag_;
};

} // namespace velora
