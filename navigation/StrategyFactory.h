#pragma once

namespace velora {

// Stand-in: holds no strategy yet; the navigation issue brings them.
class StrategyFactory {
};

} // namespace velora
