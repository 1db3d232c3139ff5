/*
 * Narrows a routing rule with a predicate on the request.
 */
#include "RefusedRequests.h"

namespace velora::catalogue::detail {

RefusedRequests::RefusedRequests(const QString& pathPattern, std::function<bool(const QHttpServerRequest&)> refused,
                                 RouterHandler handler)
    : AnsweringRule(pathPattern, std::move(handler)), refused_(std::move(refused))
{
}

bool RefusedRequests::matches(const QHttpServerRequest& request, QRegularExpressionMatch* match) const
{
    // The predicate is asked first; a request it does not hold for skips the path match and is
    // left to other rules.
    return refused_(request) && QHttpServerRouterRule::matches(request, match);
}

} // namespace velora::catalogue::detail
