/*
 * Translates a query into the store's own query type: predicate text, arguments and sort keys are
 * copied across, and whatever the query lacks stays at its default.
 */
#include "data/Storage/StoreQuery.h"

#include "foundation/Console.h"

namespace velora {

store::Query storeQuery(const std::optional<AnyQuery>& query)
{
    store::Query converted;
    if (!query)
        return converted;
    if (const auto predicate = query->predicate()) {
        converted.predicate = predicate->format;
        converted.arguments = predicate->arguments;
    }
    for (const SortDescriptor& descriptor : query->descriptors()) {
        if (!descriptor.key) {
            console(QStringLiteral("Use invalid sort descriptor"));
            continue;
        }
        // Appending keeps the relative order of the keyed descriptors.
        converted.sort.push_back(store::SortDescriptor{*descriptor.key, descriptor.ascending});
    }
    return converted;
}

} // namespace velora
