#pragma once

#include "navigation/StrategyFactoryProtocol.h"

#include <memory>

namespace velora {

class CollectionStrategy;
class InitialStrategy;
class ModalStrategy;
class PreviewStrategy;
class SearchStrategy;
class TabStrategy;

// One strategy instance per kind of route for the router's life. Routes without a strategy of
// their own go to the search strategy, which pushes them through a stack strategy.
class StrategyFactory final : public StrategyFactoryProtocol {
public:
    StrategyFactory();
    ~StrategyFactory() override;

    RouterStrategy& create(const Route& route) const override;

private:
    std::unique_ptr<InitialStrategy> _initialStrategy;
    std::unique_ptr<TabStrategy> _tabStrategy;
    std::unique_ptr<SearchStrategy> _stackStrategy;
    std::unique_ptr<ModalStrategy> _modalStrategy;
    std::unique_ptr<PreviewStrategy> _previewStrategy;
    std::unique_ptr<CollectionStrategy> _collectionStrategy;
};

} // namespace velora
