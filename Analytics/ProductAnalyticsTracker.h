#pragma once

#include "Analytics/ProductAnalyticsClient.h"
#include "Analytics/TrackerServiceProtocol.h"

#include <memory>
#include <utility>

namespace velora {

// A second analytics sink: hands each event, as a name with typed properties, to a
// product-analytics client. In extension mode every event is flushed at once, since an
// extension may end before the client's next interval.
class ProductAnalyticsTracker final : public TrackerServiceProtocol {
public:
    // The client's project token, a build setting (32 lower-case hex digits; empty when unset).
    static QString token();

    // Initialises `client` with the token and identifies it under its own distinct id.
    explicit ProductAnalyticsTracker(std::shared_ptr<ProductAnalyticsClient> client, bool extensionMode = false);

    void send(const TrackerService::Event& event) noexcept override;

    // The event's name and properties as the client receives them.
    static std::pair<QString, ProductAnalyticsProperties> productAnalytics(const TrackerService::Event& event);

private:
    const bool extensionMode_;
    const std::shared_ptr<ProductAnalyticsClient> client_;
};

} // namespace velora
