#pragma once

#include "AnsweringRule.h"

#include <functional>

namespace velora::catalogue::detail {

// A rule that takes every request `refused` holds for, ahead of the routes.
class RefusedRequests final : public AnsweringRule {
public:
    RefusedRequests(const QString& pathPattern, std::function<bool(const QHttpServerRequest&)> refused,
                    RouterHandler handler);

protected:
    bool matches(const QHttpServerRequest& request, QRegularExpressionMatch* match) const override;

private:
    std::function<bool(const QHttpServerRequest&)> refused_;
};

} // namespace velora::catalogue::detail
