#pragma once

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerRouterRule>
#include <utility>

namespace velora::catalogue::detail {

// Whether the client asked to close the connection after this answer.
bool closeAsked(const QHttpServerRequest& request);

// A route whose connection is closed once its answer is sent, when the request asked for it.
class AnsweringRule : public QHttpServerRouterRule {
public:
    AnsweringRule(const QString& pathPattern, RouterHandler handler);
    AnsweringRule(const QString& pathPattern, QHttpServerRequest::Methods methods, RouterHandler handler);

private:
    static RouterHandler closing(RouterHandler handler);
};

// Every route of the service is added so.
template<class... Args>
void addRoute(QHttpServer& server, Args&&... args)
{
    server.route<AnsweringRule>(std::forward<Args>(args)...);
}

} // namespace velora::catalogue::detail
