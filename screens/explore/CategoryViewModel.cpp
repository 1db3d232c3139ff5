/*
 * Derives what a category screen shows from one repository stream: the item list, the header model
 * and, joined with the network state, the placeholder's visibility. The order in the constructor
 * matters, since category_ starts as never() and must be assigned before the other streams map it.
 * Selecting an item routes to its collection.
 */
#include "CategoryViewModel.h"

#include "UI/Appearance.h"
#include "data/Repository/EventOperators.h"
#include "data/Repository/RepositoryProtocol.h"
#include "foundation/Reachability.h"
#include "navigation/RouterProtocol.h"
#include "rx/Rx.h"
#include "screens/explore/BackOnAppearance.h"
#include "screens/explore/ComponentModels.h"
#include "screens/explore/EventValues.h"
#include "screens/explore/PlaceholderVisibility.h"

namespace velora {

// componentModel_ is declared before segment_, so it reads the parameter before the move. The body
// uses segment_ because the parameter has been moved from by then.
CategoryItemViewModel::CategoryItemViewModel(PreviewSegment segment, const ExploreServices& services)
    : componentModel_(velora::componentModel(segment, services.fotrel)), segment_(std::move(segment))
{
    selected()
        .asObservable()
        .map([id = segment_.id()](rx::Unit) { return Route::collection(id); })
        .subscribe(services.router->moveNext())
        .disposed(disposeBag_);
}

CategoryViewModel::CategoryViewModel(QString id) : CategoryViewModel(std::move(id), ExploreServices::shared()) {}

CategoryViewModel::CategoryViewModel(QString id, ExploreServices services) : id_(std::move(id)), services_(std::move(services))
{
    const auto& reachability = services_.reachability;
    // Only a report of true passes the test; false asks for nothing.
    const auto refresh = trigger(reachability->changes(), [](bool reachable) { return reachable; });
    category_ = nextValues(services_.repository->category(id_, false, refresh));
    // The network state is read once here and put in front of the changes: if it is false now and
    // true is reported later, a subscriber sees false, then true. The latest value is replayed to
    // later subscribers.
    reachable_ = reachability->changes().startWith(reachability->isReachable()).share(1);
    const ExploreServices itemServices = services_;
    collections_ = rx::asDriver(category_.map([itemServices](const Category& category) {
                                    Elements items;
                                    for (const PreviewSegment& segment : category.collections())
                                        items.push_back(std::make_shared<ItemViewModel>(segment, itemServices));
                                    return items;
                                }),
                                Elements{});
    componentModel_ = rx::asDriver(category_.map([fotrel = services_.fotrel](const Category& category) {
                                       return std::optional<ComponentModel>(velora::componentModel(category, fotrel));
                                   }),
                                   std::optional<ComponentModel>());
    showBackOnAppearance(displayed_.asObservable(), services_.appearance).disposed(disposeBag_);
}

rx::Driver<bool> CategoryViewModel::isPlaceholderHidden() const
{
    // An empty list counts as nothing shown: zero items give false, one or more give true.
    const auto hasCollections = collections_.asObservable().map([](const Elements& items) { return !items.empty(); });
    return rx::asDriver(placeholderHidden(reachable_, [hasCollections] { return hasCollections; }).share(1), false);
}

} // namespace velora
