/*
 * Maps the stored categories to item view models and sends a category route to the router when an
 * item is selected. The list model also passes its appearance events to the helper that resets the
 * back button image.
 */
#include "CategoryListViewModel.h"

#include "data/Repository/RepositoryProtocol.h"
#include "navigation/RouterProtocol.h"
#include "rx/Rx.h"
#include "screens/explore/BackOnAppearance.h"
#include "screens/explore/ComponentModels.h"
#include "screens/explore/EventValues.h"

namespace velora {

CategoryListItemViewModel::CategoryListItemViewModel(const PreviewSegment& segment, const ExploreServices& services)
    : componentModel_(velora::componentModel(segment, services.fotrel))
{
    // The id is copied into the closure, so the route does not depend on the segment, which is
    // only a reference here.
    selected()
        .asObservable()
        .map([id = segment.id()](rx::Unit) { return Route::category(id); })
        .subscribe(services.router->moveNext())
        .disposed(disposeBag_);
}

CategoryListViewModel::CategoryListViewModel() : CategoryListViewModel(ExploreServices::shared()) {}

// empty() completes without emitting, so the repository gets no refresh request from here. The
// services are captured by copy because items can be made after the constructor returns.
CategoryListViewModel::CategoryListViewModel(ExploreServices services)
    : categories_(rx::asDriver(nextValues(services.repository->categories(rx::Observable<rx::Unit>::empty()))
                                   .map([services](const std::vector<PreviewSegment>& segments) {
                                       Elements items;
                                       for (const PreviewSegment& segment : segments)
                                           items.push_back(std::make_shared<ItemViewModel>(segment, services));
                                       return items;
                                   }),
                               Elements{}))
{
    showBackOnAppearance(displayed_.asObservable(), services.appearance).disposed(disposeBag_);
}

} // namespace velora
