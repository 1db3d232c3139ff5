/*
 * Maps a route's kind to a newly built view model and the view controller that receives it. Which
 * part of the route reaches the model depends on the kind: an id, an id with a collection id, a
 * query, an auth route, or nothing. Web pages go through one helper and differ in their view model
 * alone. The factory keeps nothing it builds, so two calls with the same route give two separate
 * screens.
 */
#include "ControllerFactory.h"

#include "Menu/AskToKeepMenuAppViewController.h"
#include "Menu/AskToKeepMenuAppViewModel.h"
#include "account/AuthWebViewModel.h"
#include "account/TutorialWebViewModel.h"
#include "account/WebPages.h"
#include "foundation/Fatal.h"
#include "screens/explore/CategoryListViewController.h"
#include "screens/explore/CategoryListViewModel.h"
#include "screens/explore/CategoryViewController.h"
#include "screens/explore/CategoryViewModel.h"
#include "screens/explore/CollectionViewController.h"
#include "screens/explore/CollectionViewModel.h"
#include "screens/explore/ExploreSectionViewController.h"
#include "screens/explore/ExploreSectionViewModel.h"
#include "screens/explore/ExploreViewController.h"
#include "screens/explore/ExploreViewModel.h"
#include "screens/library/LibraryCollectionViewController.h"
#include "screens/library/LibraryCollectionViewModel.h"
#include "screens/library/LibraryViewController.h"
#include "screens/library/LibraryViewModel.h"
#include "screens/library/SearchViewController.h"
#include "screens/library/SearchViewModel.h"
#include "screens/preview/ImagePreviewViewController.h"
#include "screens/preview/ImagePreviewViewModel.h"
#include "screens/roll/RollViewController.h"
#include "screens/roll/RollViewModelImpl.h"

namespace velora {

std::shared_ptr<kit::ViewController> ControllerFactory::create(const Route& route) const
{
    using Kind = Route::Kind;
    // There is no default label, so compilers can warn when a newly added kind has no case here.
    switch (route.kind) {
    case Kind::section:
        return std::make_shared<ExploreSectionViewController>(std::make_shared<ExploreSectionViewModel>(route.id));
    case Kind::category:
        return std::make_shared<CategoryViewController>(std::make_shared<CategoryViewModel>(route.id));
    case Kind::collection:
        return std::make_shared<CollectionViewController>(std::make_shared<CollectionViewModel>(route.id));
    case Kind::favoritesCollection:
        return std::make_shared<LibraryCollectionViewController>(std::make_shared<LibraryCollectionViewModel>(route.id));
    case Kind::image:
        // services_ may be null, its default, and is dereferenced just below. A factory made
        // without it can still build the screens of the other kinds, which do not use it.
        if (!services_)
            fatal(QStringLiteral("The image preview needs the container"));
        return std::make_shared<ImagePreviewViewController>(std::make_shared<ImagePreviewViewModel>(
            route.id, route.collectionID, ImagePreviewViewModel::Mode::small, *services_));
    case Kind::search:
        return std::make_shared<SearchViewController>(std::make_shared<SearchViewModel>(route.query));
    case Kind::auth:
        // The page follows the route's own authRoute, unlike the profile kind below, which fixes
        // it.
        return makeWebViewController(std::make_shared<AuthWebViewModel>(route.authRoute));
    case Kind::explore:
        return std::make_shared<ExploreViewController>(std::make_shared<ExploreViewModel>());
    case Kind::roll:
        return std::make_shared<RollViewController>(std::make_shared<RollViewModelImpl>());
    case Kind::favorites:
        return std::make_shared<LibraryViewController>(std::make_shared<LibraryViewModel>());
    case Kind::initial:
        // Leaves the switch for the fatal call at the end, where a value outside the enumeration
        // would land too.
        break;
    case Kind::categories:
        return std::make_shared<CategoryListViewController>(std::make_shared<CategoryListViewModel>());
    case Kind::profile:
        // No screen of its own: the account profile page, as auth(profile) shows it.
        return makeWebViewController(std::make_shared<AuthWebViewModel>(AuthRoute::profile));
    case Kind::tutorial:
        // A null pointer is not passed on: without preferences the model's default constructor is
        // chosen instead.
        return makeWebViewController(preferences_ ? std::make_shared<TutorialWebViewModel>(preferences_)
                                                                 : std::make_shared<TutorialWebViewModel>());
    case Kind::askToKeepMenuApp:
        return std::make_shared<AskToKeepMenuAppViewController>(std::make_shared<AskToKeepMenuAppViewModel>());
    }
    fatal(QStringLiteral("undefined"));
}

} // namespace velora
