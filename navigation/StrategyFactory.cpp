/*
 * Maps each kind of route to a strategy that is built once and shared by the routes using it. The
 * strategies take their state from the context passed in.
 */
#include "StrategyFactory.h"

#include "navigation/Strategies/CollectionStrategy.h"
#include "navigation/Strategies/InitialStrategy.h"
#include "navigation/Strategies/ModalStrategy.h"
#include "navigation/Strategies/PreviewStrategy.h"
#include "navigation/Strategies/SearchStrategy.h"
#include "navigation/Strategies/TabStrategy.h"

namespace velora {

StrategyFactory::StrategyFactory()
    : _initialStrategy(std::make_unique<InitialStrategy>())
    , _tabStrategy(std::make_unique<TabStrategy>())
    , _stackStrategy(std::make_unique<SearchStrategy>(std::make_unique<StackStrategy>()))
    , _modalStrategy(std::make_unique<ModalStrategy>())
    , _previewStrategy(std::make_unique<PreviewStrategy>())
    , _collectionStrategy(std::make_unique<CollectionStrategy>())
{
}

// Defined where the strategy classes are complete, as the header only declares them and unique_ptr
// must delete them.
StrategyFactory::~StrategyFactory() = default;

// The factory keeps ownership. ModalStrategy::leave compares the returned address with itself, so
// a new instance per call would break it.
RouterStrategy& StrategyFactory::create(const Route& route) const
{
    switch (route.kind) {
    case Route::Kind::collection: return *_collectionStrategy;
    case Route::Kind::image: return *_previewStrategy;
    case Route::Kind::auth:
    case Route::Kind::tutorial:
    case Route::Kind::askToKeepMenuApp: return *_modalStrategy;
    case Route::Kind::explore:
    case Route::Kind::roll:
    case Route::Kind::favorites: return *_tabStrategy;
    case Route::Kind::initial: return *_initialStrategy;
    // Listed without a default, so a compiler can warn about a kind added later.
    case Route::Kind::section:
    case Route::Kind::category:
    case Route::Kind::favoritesCollection:
    case Route::Kind::search:
    case Route::Kind::categories:
    case Route::Kind::profile: break;
    }
    return *_stackStrategy;
}

} // namespace velora
