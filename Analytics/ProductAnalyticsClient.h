#pragma once

#include <QString>
#include <map>
#include <variant>

namespace velora {

// A property value as the product-analytics client takes it.
using ProductAnalyticsValue = std::variant<QString, qint64, double, bool>;
using ProductAnalyticsProperties = std::map<QString, ProductAnalyticsValue>;

// A client that queues named events with properties and delivers them to its own service on
// its own schedule. Called from any thread; never blocks the caller.
class ProductAnalyticsClient {
public:
    virtual ~ProductAnalyticsClient() = default;
    // Prepares the client for the project with `token`, with its default flush interval.
    virtual void initialise(const QString& token) = 0;
    // The id the client currently files events under.
    virtual QString distinctId() const = 0;
    virtual void identify(const QString& distinctId) = 0;
    virtual void track(const QString& event, const ProductAnalyticsProperties& properties) = 0;
    // Delivers what is queued now rather than at the next interval.
    virtual void flush() = 0;
};

} // namespace velora
